# Project helpers shared by every folder. The same folders are built twice: natively
# (build/host: the pure code under sanitizers, build-time tools, fuzzers) and for Windows
# (build/win: everything, tests run through Wine).

set(PEL_FUZZ_SECONDS 30 CACHE STRING "How long each fuzzer runs as a test")

# pel_layer_folders(out file): the folders that `file` (layers.txt) names, bottom layer first.
function(pel_layer_folders out file)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines REGEX "^[^#]")
  set(folders)
  foreach(line ${lines})
    string(REGEX MATCHALL "[^ \t]+" names "${line}")
    list(APPEND folders ${names})
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

# pel_include_root(out): an include folder that shows the current source folder, and nothing else
# of the tree, under its path from the source root: <build>/include/<folder>/<folder> links to
# it, so "<folder>/x.h" is found there. A target sees only its own folder's headers and those of
# the libraries it links, and an include from a layer it does not link fails to compile.
function(pel_include_root out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# pel_without_exceptions(target): Windows program code throws and catches nothing (errors are
# values, and a failure inside the standard library ends the process: standard_library_aborts.cpp)
# and is compiled without exception handling. No landing pads, and none of the exception runtime
# in the installer: its allocation pool and its per-thread state (emulated TLS) would bring in
# winpthread. Test code keeps exceptions for GoogleTest; linking it with this code is fine, as
# nothing is thrown through it.
function(pel_without_exceptions target)
  if(WIN32 AND NOT target MATCHES "test")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  endif()
endfunction()

# pel_library(name SOURCES ... [LIBS ...]): exposes its own folder's headers.
function(pel_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  pel_include_root(root)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${arg_LIBS})
  pel_without_exceptions(${name})
endfunction()

# pel_executable(name SOURCES ... [LIBS ...] [GUI])
# Windows executables use wmain/wWinMain (-municode); GUI ones are in the Windows subsystem.
function(pel_executable name)
  cmake_parse_arguments(arg "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  pel_include_root(root)
  target_include_directories(${name} PRIVATE ${root})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  pel_without_exceptions(${name})
  if(WIN32)
    target_link_options(${name} PRIVATE -municode)
    if(arg_GUI)
      target_link_options(${name} PRIVATE -mwindows)
    endif()
  endif()
endfunction()

# pel_test(name SOURCES ... [LIBS ...] [TIMEOUT seconds])
# One GoogleTest program, registered with CTest as one test. Under Wine CTest runs it through
# the emulator; each program writes its case counts to build/<kind>/test-results/<name>.xml.
function(pel_test name)
  cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  pel_include_root(root)
  target_include_directories(${name} PRIVATE ${root})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(report ${CMAKE_BINARY_DIR}/test-results/${name}.xml)
  if(WIN32)
    # Under Wine the Unix root is drive Z:, and Windows programs need a Windows path.
    string(REPLACE "/" "\\" report "Z:${report}")
  endif()
  add_test(NAME ${name}
           COMMAND ${name} --gtest_output=xml:${report}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
endfunction()

# pel_fuzzer(name SOURCES ... [LIBS ...] CORPUS dir): host build only. The fuzzer is also a
# test that runs for PEL_FUZZ_SECONDS on a copy of its seed corpus. Not without the sanitizers.
function(pel_fuzzer name)
  if(WIN32 OR NOT PEL_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(arg "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  pel_include_root(root)
  target_include_directories(${name} PRIVATE ${root})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env ${CMAKE_SOURCE_DIR}/scripts/run-fuzzer.sh
                   $<TARGET_FILE:${name}> ${arg_CORPUS} ${work} ${PEL_FUZZ_SECONDS})
  math(EXPR limit "${PEL_FUZZ_SECONDS} + 120")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
endfunction()

# pel_shipped(target ...): executables that reach users; the import check covers them.
# Shipped executables carry no symbol table: users need none, and it is most of the file.
function(pel_shipped)
  set_property(GLOBAL APPEND PROPERTY PEL_SHIPPED ${ARGN})
  foreach(t ${ARGN})
    target_link_options(${t} PRIVATE -s)
  endforeach()
endfunction()

# pel_verify_payload(name PAYLOAD file PACKER program): a target that runs `program verify file`
# at every build, so that a payload that would not install stops the build with the tool's
# message. Every build, not only when the file looks newer: a payload moved into place keeps its
# old time, and one switched for another by path may be older than any mark of a past check.
function(pel_verify_payload name)
  cmake_parse_arguments(arg "" "PAYLOAD;PACKER" "" ${ARGN})
  add_custom_target(${name}
    COMMAND ${arg_PACKER} verify ${arg_PAYLOAD}
    DEPENDS ${arg_PACKER} ${arg_PAYLOAD}
    COMMENT "Verifying ${arg_PAYLOAD}"
    VERBATIM)
endfunction()

# pel_signed_payload(PAYLOAD file PACKER program SOURCE folder [SOURCE_NAME name] SIGNED folder
#                    [PFX file PASSWORD_FILE file] KEY_FOLDER folder [TIMESTAMP_URL url])
# The custom command that makes the payload `file`: a fresh copy of the extension folder SOURCE in
# SIGNED, signed with the host's package signature and packed by `program`
# (cmake/pack_panel.cmake); SIGNED is then exactly what an install writes. Refusals name files as
# under SOURCE_NAME, the folder as the maker knows it. The certificate is PFX,
# with a file whose first line is its password (PEL_PANEL_SIGN_PFX and
# PEL_PANEL_SIGN_PASSWORD_FILE), both or neither; with neither, a certificate of the build's own
# is made once in KEY_FOLDER (cmake/make_panel_key.cmake) and kept there. With TIMESTAMP_URL the
# signature is time stamped.
function(pel_signed_payload)
  cmake_parse_arguments(arg ""
    "PAYLOAD;PACKER;SOURCE;SOURCE_NAME;SIGNED;PFX;PASSWORD_FILE;KEY_FOLDER;TIMESTAMP_URL" "" ${ARGN})
  if(arg_PFX AND arg_PASSWORD_FILE)
    get_filename_component(pfx "${arg_PFX}" ABSOLUTE)
    get_filename_component(password_file "${arg_PASSWORD_FILE}" ABSOLUTE)
  elseif(arg_PFX OR arg_PASSWORD_FILE)
    message(FATAL_ERROR "PEL_PANEL_SIGN_PFX and PEL_PANEL_SIGN_PASSWORD_FILE go together: "
                        "give both, or neither for a certificate of the build's own")
  else()
    find_program(PEL_OPENSSL openssl REQUIRED)
    set(pfx ${arg_KEY_FOLDER}/panel.p12)
    set(password_file ${arg_KEY_FOLDER}/password)
    # Its only inputs are the script: the key is made when it is missing, never again after.
    add_custom_command(
      OUTPUT ${pfx} ${password_file}
      COMMAND ${CMAKE_COMMAND} -DOPENSSL=${PEL_OPENSSL} -DFOLDER=${arg_KEY_FOLDER}
              -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/make_panel_key.cmake
      COMMENT "Making the build's own certificate for the panel's signature"
      VERBATIM)
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${arg_SOURCE}/*)
  add_custom_command(
    OUTPUT ${arg_PAYLOAD}
    COMMAND ${CMAKE_COMMAND} -DPACKER=${arg_PACKER} -DSOURCE=${arg_SOURCE}
            -DSIGNED=${arg_SIGNED} -DPFX=${pfx} -DPASSWORD_FILE=${password_file}
            -DTIMESTAMP_URL=${arg_TIMESTAMP_URL} -DPAYLOAD=${arg_PAYLOAD}
            -DSOURCE_NAME=${arg_SOURCE_NAME} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pack_panel.cmake
    DEPENDS ${arg_PACKER} ${files} ${pfx} ${password_file}
            ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pack_panel.cmake
    COMMENT "Signing a copy of the extension and packing it into ${arg_PAYLOAD}"
    VERBATIM)
endfunction()

# pel_panel_certificate_resource(target PAYLOAD file PACKER program FOLDER folder)
# Adds to the object library `target` the resource with the payload's certificate facts (its
# validity and whether its signature carries a time stamp), which the installer compares with the
# user's clock before it installs. The facts are read by `program verify` into FOLDER
# (cmake/panel_certificate.cmake), beside a header naming the file for the resource compiler.
function(pel_panel_certificate_resource target)
  cmake_parse_arguments(arg "" "PAYLOAD;PACKER;FOLDER" "" ${ARGN})
  set(facts ${arg_FOLDER}/panel_certificate.txt)
  add_custom_command(
    OUTPUT ${facts}
    COMMAND ${CMAKE_COMMAND} -DPACKER=${arg_PACKER} -DPAYLOAD=${arg_PAYLOAD} -DOUTPUT=${facts}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/panel_certificate.cmake
    DEPENDS ${arg_PACKER} ${arg_PAYLOAD} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/panel_certificate.cmake
    COMMENT "Reading the panel's certificate in ${arg_PAYLOAD}"
    VERBATIM)
  file(CONFIGURE OUTPUT ${arg_FOLDER}/panel_certificate_file.h
       CONTENT "#define PEL_PANEL_CERTIFICATE_FILE \"${facts}\"\n")
  set(script ${PROJECT_SOURCE_DIR}/assets/panel_certificate.rc)
  target_sources(${target} PRIVATE ${script} ${facts})
  target_include_directories(${target} PRIVATE ${arg_FOLDER})
  # The resource compiler reports no dependencies.
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS
                              "${facts};${arg_FOLDER}/panel_certificate_file.h")
endfunction()
