# The build's check of the payload it embeds: `pelmora-payload verify`, whose report the build
# shows. A payload that would not install, or whose panel signature the host would refuse, stops
# the build with the tool's message and what to do about it.
#
#   cmake -DPACKER=<pelmora-payload> -DPAYLOAD=<payload file> [-DADVICE=<what to do>]
#         -P verify_payload.cmake
include(${CMAKE_CURRENT_LIST_DIR}/refusal.cmake)
foreach(var PACKER PAYLOAD)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT ADVICE)
  set(ADVICE "Build from a payload that `pelmora-payload verify ${PAYLOAD}` accepts")
endif()

execute_process(COMMAND ${PACKER} verify ${PAYLOAD} RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  string(STRIP "${out}" out)
  string(REPLACE "\n" " " out "${out}")
  pel_refuse("${PAYLOAD} would not install or load: ${out}. ${ADVICE}")
endif()
