# Project helpers shared by every folder. The same folders are built twice: natively
# (build/host: the pure code under sanitizers, build-time tools, fuzzers) and for Windows
# (build/win: everything, tests run through Wine).

set(PEL_FUZZ_SECONDS 30 CACHE STRING "How long each fuzzer runs as a test")

# pel_library(name SOURCES ... [LIBS ...])
function(pel_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_LIBS})
endfunction()

# pel_executable(name SOURCES ... [LIBS ...] [GUI])
# Windows executables use wmain/wWinMain (-municode); GUI ones are in the Windows subsystem.
function(pel_executable name)
  cmake_parse_arguments(arg "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LIBS})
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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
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
