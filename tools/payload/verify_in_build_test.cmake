# Checks that pel_verify_payload stops a build on a payload that would not install or whose panel
# signature the host would refuse, with pelmora-payload's message, and lets a good one through;
# run as a test of the native build (Linux: it sets a file's time with touch):
#
#   cmake -DPACKER=<pelmora-payload> -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder>
#         -DGENERATOR=<generator> -P verify_in_build_test.cmake
#
# The project it builds holds nothing but the verification step, on one payload file that the
# script replaces between builds, as a developer switching PEL_PAYLOAD would.
foreach(var PACKER SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/project)
set(payload ${WORK_DIR}/payload.bin)
file(WRITE ${WORK_DIR}/project/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(verify_in_build NONE)
include(${SOURCE_DIR}/cmake/pel.cmake)
pel_verify_payload(checked PAYLOAD ${payload} PACKER ${PACKER})
add_custom_target(everything ALL DEPENDS checked)
")

# build(<success> <text>...): builds, which must succeed or fail as said with every text in its
# output.
function(build want_success)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(want_success AND NOT status EQUAL 0)
    message(FATAL_ERROR "the build failed on a good payload:\n${out}")
  endif()
  if(NOT want_success AND status EQUAL 0)
    message(FATAL_ERROR "the build passed a bad payload:\n${out}")
  endif()
  foreach(want_text ${ARGN})
    string(FIND "${out}" "${want_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the build output lacks \"${want_text}\":\n${out}")
    endif()
  endforeach()
endfunction()

# pack(<how>): the extension packed into the payload file, signed with the throw-away test key
# ("signed"), as it is ("unsigned"), or signed and then one file changed ("tampered").
function(pack how)
  set(copy ${WORK_DIR}/extension)
  file(REMOVE_RECURSE ${copy})
  file(COPY ${SOURCE_DIR}/assets/extension/ DESTINATION ${copy})
  if(NOT how STREQUAL "unsigned")
    execute_process(COMMAND ${PACKER} sign
                            --pfx ${SOURCE_DIR}/signature/testdata/throwaway.p12
                            --password-file ${SOURCE_DIR}/signature/testdata/throwaway.password
                            ${copy}
                    RESULT_VARIABLE status ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "signing the extension failed: ${out}")
    endif()
  endif()
  if(how STREQUAL "tampered")
    file(APPEND ${copy}/js/panel.js " ")
  endif()
  execute_process(COMMAND ${PACKER} pack ${copy} ${payload} RESULT_VARIABLE status
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "packing the extension failed: ${out}")
  endif()
endfunction()

set(signer "signer: /C=CN/O=Tovane test/CN=Pelmora panel throw-away test key")
pack(signed)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/project -B ${WORK_DIR}/build
                -G ${GENERATOR} RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the test project failed")
endif()
build(TRUE "${signer}")

# A payload with an entry named NUL, which Windows would open as its null device.
file(COPY_FILE ${SOURCE_DIR}/tools/payload/testdata/device-name.bin ${payload})
# The tool's message, and what to do about it.
build(FALSE "安装包包含无效文件 NUL" "${payload} would not install or load"
      "Build from a payload that `pelmora-payload verify ${payload}` accepts")
# Still refused at the next build: a failed check leaves nothing behind that counts as done.
build(FALSE "安装包包含无效文件 NUL")

file(WRITE ${payload} "not a payload")
build(FALSE "安装包无法读取")

# A container that installs, but a panel that the host would not load.
pack(unsigned)
build(FALSE "面板未签名：安装包中没有 META-INF/signatures.xml")
pack(tampered)
build(FALSE "面板签名无效：摘要不符：js/panel.js")

pack(signed)
build(TRUE "${signer}")
# A bad payload moved into place keeps its own, older time; it is refused all the same.
file(COPY_FILE ${SOURCE_DIR}/tools/payload/testdata/device-name.bin ${payload})
execute_process(COMMAND touch -d "2000-01-01 00:00" ${payload})
build(FALSE "安装包包含无效文件 NUL")
