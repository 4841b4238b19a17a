# What the installer needs to know about the panel's signature to refuse a panel that the host
# would refuse on the user's day: the certificate's validity and whether the signature carries a
# time stamp that verifies, as `pelmora-payload verify` reports them for the payload it embeds.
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

execute_process(COMMAND ${PACKER} verify ${PAYLOAD} RESULT_VARIABLE status OUTPUT_VARIABLE report
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}")
endif()

# seconds(<out> <field>): the "yyyy-mm-dd hh:mm:ss UTC" time of a report line, as Unix seconds.
function(seconds out field)
  string(REGEX MATCH "${field}: ([0-9-]+ [0-9:]+) UTC" line "${report}")
  if(NOT line)
    message(FATAL_ERROR "pelmora-payload verify reports no \"${field}\":\n${report}")
  endif()
  execute_process(COMMAND date -u -d "${CMAKE_MATCH_1} UTC" +%s RESULT_VARIABLE status
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT value MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "cannot read the time \"${CMAKE_MATCH_1}\" of \"${field}\"")
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

seconds(not_before "not before")
seconds(not_after "not after")
# A verified time stamp is reported with its time; "none" and "not used (...)" are not.
if(report MATCHES "\ntime stamp: [0-9]")
  set(stamped 1)
else()
  set(stamped 0)
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "${not_before} ${not_after} ${stamped}\n")
