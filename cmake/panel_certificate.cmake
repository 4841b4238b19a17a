# What the installer needs to know about the panel's signature to refuse a panel that the host
# would refuse on the user's day: the certificate's validity and whether the signature carries a
# time stamp that verifies, as `pelmora-payload verify --format=lines` gives them for the payload
# it embeds.
#
#   cmake -DPACKER=<pelmora-payload> -DPAYLOAD=<payload file> -DOUTPUT=<file> -P panel_certificate.cmake
#
# writes "<not before> <not after> <time stamped>" to OUTPUT: Unix seconds, and 1 or 0. A time
# stamp that is there but does not verify counts as none, as the host treats it. The file is left
# alone when it would not change, so that a rebuild recompiles nothing.
foreach(var PACKER PAYLOAD OUTPUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/tool_lines.cmake)
execute_process(COMMAND ${PACKER} verify --format=lines ${PAYLOAD} RESULT_VARIABLE status
                OUTPUT_VARIABLE report ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()
pel_tool_lines("${report}" signature)
foreach(key not_before not_after time_stamp_usable)
  if(NOT signature_${key} MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "pelmora-payload verify --format=lines gives no number for ${key}:\n${report}")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${OUTPUT}
     CONTENT "${signature_not_before} ${signature_not_after} ${signature_time_stamp_usable}\n")
