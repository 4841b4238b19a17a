# Checks the build's signing of the panel (pel_signed_payload) on a scratch project of its own: a
# certificate of the build's own, made once and kept; the source folder never written to; the
# signed copy holding the extension's files and the two signature files; a repack after a change
# with the same key; a given certificate; a time-stamp authority that does not answer, which fails
# the build; two missing required files, both named; half a certificate setting refused. Run as
# a test of the native build:
#
#   cmake -DPACKER=<pelmora-payload> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -P sign_in_build_test.cmake
foreach(var PACKER SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
set(extension ${WORK_DIR}/extension)
set(build ${WORK_DIR}/build)
file(COPY ${SOURCE_DIR}/assets/extension/ DESTINATION ${extension})
file(WRITE ${WORK_DIR}/project/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(sign_in_build NONE)
include(${SOURCE_DIR}/cmake/pel.cmake)
set(PEL_PANEL_SIGN_PFX \"\" CACHE FILEPATH \"\")
set(PEL_PANEL_SIGN_PASSWORD_FILE \"\" CACHE FILEPATH \"\")
set(PEL_TIMESTAMP_URL \"\" CACHE STRING \"\")
pel_signed_payload(PAYLOAD \${CMAKE_BINARY_DIR}/payload.bin PACKER ${PACKER}
                   SOURCE ${extension} SIGNED \${CMAKE_BINARY_DIR}/signed-extension
                   PFX \"\${PEL_PANEL_SIGN_PFX}\" PASSWORD_FILE \"\${PEL_PANEL_SIGN_PASSWORD_FILE}\"
                   KEY_FOLDER \${CMAKE_BINARY_DIR}/panel-key TIMESTAMP_URL \"\${PEL_TIMESTAMP_URL}\")
pel_verify_payload(checked PAYLOAD \${CMAKE_BINARY_DIR}/payload.bin PACKER ${PACKER})
add_custom_target(everything ALL DEPENDS checked)
")

function(configure want_success want_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/project -B ${build} -G ${GENERATOR}
                          ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(want_success AND NOT status EQUAL 0)
    message(FATAL_ERROR "configuring failed:\n${out}")
  endif()
  if(NOT want_success AND status EQUAL 0)
    message(FATAL_ERROR "configuring passed, but should have failed:\n${out}")
  endif()
  string(FIND "${out}" "${want_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the configure output lacks \"${want_text}\":\n${out}")
  endif()
endfunction()

# build(<text>...): builds, which must succeed with every text in its output.
function(build)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the build failed:\n${out}")
  endif()
  foreach(text ${ARGN})
    string(FIND "${out}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the build output lacks \"${text}\":\n${out}")
    endif()
  endforeach()
endfunction()

# build_fails(<text>): builds, which must fail with the text in its output.
function(build_fails text)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    message(FATAL_ERROR "the build passed, but should have failed:\n${out}")
  endif()
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the build output lacks \"${text}\":\n${out}")
  endif()
endfunction()

function(expect_same_files folder want)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*)
  list(SORT files)
  if(NOT files STREQUAL want)
    message(FATAL_ERROR "${folder} holds\n  ${files}\ninstead of\n  ${want}")
  endif()
endfunction()

file(GLOB_RECURSE source_files LIST_DIRECTORIES false RELATIVE ${extension} ${extension}/*)
set(signed_files ${source_files} mimetype META-INF/signatures.xml)
list(SORT source_files)
list(SORT signed_files)
set(own "signer: /O=Pelmora/CN=Pelmora panel (self-signed by its build)")
set(throwaway "signer: /C=CN/O=Tovane test/CN=Pelmora panel throw-away test key")

# No certificate: the build makes its own and signs a copy.
configure(TRUE "")
build("Making the build's own certificate" "${own}" "time stamp: none")
expect_same_files(${extension} "${source_files}")
expect_same_files(${build}/signed-extension "${signed_files}")
file(SHA256 ${build}/panel-key/panel.p12 key)

# A changed file is signed and packed again, with the same key.
file(APPEND ${extension}/js/panel.js "\n// changed\n")
build("Signing a copy of the extension" "${own}")
file(SHA256 ${build}/panel-key/panel.p12 key_again)
if(NOT key STREQUAL key_again)
  message(FATAL_ERROR "the build made a new certificate of its own for a rebuild")
endif()
file(READ ${build}/signed-extension/js/panel.js copied)
string(FIND "${copied}" "// changed" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the signed copy does not hold the changed file")
endif()
expect_same_files(${extension} "${source_files}")

# A certificate given.
set(testdata ${SOURCE_DIR}/signature/testdata)
configure(TRUE "" -DPEL_PANEL_SIGN_PFX=${testdata}/throwaway.p12
          -DPEL_PANEL_SIGN_PASSWORD_FILE=${testdata}/throwaway.password)
build("${throwaway}")

# An authority that does not answer (a closed port here): a time stamp was asked for, so the
# build fails with the network error, and no payload is left where the new one would be: the
# last good build's, signed without the asked-for time stamp, must not pass for this one.
execute_process(COMMAND python3 -c
  "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
  OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS ${build}/payload.bin)
  message(FATAL_ERROR "the good build left no payload")
endif()
configure(TRUE "" -DPEL_TIMESTAMP_URL=http://127.0.0.1:${port}/)
build_fails("the panel gets no time stamp from http://127.0.0.1:${port}/")
if(EXISTS ${build}/payload.bin OR EXISTS ${build}/signed-extension)
  message(FATAL_ERROR "the failed build left a payload or a signed copy behind")
endif()

# Two required files missing: the packer names both (pack --format=lines), and the build says to
# add them.
configure(TRUE "" -DPEL_TIMESTAMP_URL=)
file(RENAME ${extension}/index.html ${WORK_DIR}/index.html)
file(RENAME ${extension}/js/panel.js ${WORK_DIR}/panel.js)
build_fails("Add ${extension}/js/panel.js, ${extension}/index.html, then build again")
file(RENAME ${WORK_DIR}/index.html ${extension}/index.html)
file(RENAME ${WORK_DIR}/panel.js ${extension}/js/panel.js)

# Half a certificate.
configure(FALSE "PEL_PANEL_SIGN_PFX and PEL_PANEL_SIGN_PASSWORD_FILE go together"
          -DPEL_TIMESTAMP_URL= -DPEL_PANEL_SIGN_PASSWORD_FILE=)
