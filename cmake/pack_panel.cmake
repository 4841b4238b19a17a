# The panel as the installer carries it: a fresh copy of the extension folder, signed with the
# host's package signature, then packed. The copy stays where it is made: it is exactly the set
# of files that the payload holds and an install writes (the tests compare with it). The source
# folder is never written to.
#
#   cmake -DPACKER=<pelmora-payload> -DSOURCE=<extension folder> -DSIGNED=<the copy>
#         -DPFX=<PKCS#12 file> -DPASSWORD_FILE=<its password file> [-DTIMESTAMP_URL=<url>]
#         -DPAYLOAD=<payload file> -P pack_panel.cmake
#
# With TIMESTAMP_URL the signature gets that authority's RFC 3161 time stamp, or the build fails
# with the authority's answer or the network error: a time stamp that was asked for is never
# dropped silently, since without it the panel stops loading when the certificate expires. A time
# stamp that the host would not use (one that does not chain to the system's roots) fails it too.
foreach(var PACKER SOURCE SIGNED PFX PASSWORD_FILE PAYLOAD)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${SIGNED})
file(MAKE_DIRECTORY ${SIGNED})
file(COPY ${SOURCE}/ DESTINATION ${SIGNED})

set(sign ${PACKER} sign --pfx ${PFX} --password-file ${PASSWORD_FILE})
if(TIMESTAMP_URL)
  list(APPEND sign --timestamp ${TIMESTAMP_URL})
endif()
execute_process(COMMAND ${sign} ${SIGNED} RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  string(STRIP "${out}" out)
  if(TIMESTAMP_URL)
    message(FATAL_ERROR "the panel gets no time stamp from ${TIMESTAMP_URL}: ${out}")
  endif()
  message(FATAL_ERROR "signing the panel with ${PFX} failed: ${out}")
endif()
if(TIMESTAMP_URL)
  execute_process(COMMAND ${PACKER} verify ${SIGNED} RESULT_VARIABLE status OUTPUT_VARIABLE report
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the signed panel does not verify: ${out}")
  endif()
  string(REGEX MATCH "time stamp: [^\n]*" stamp "${report}")
  if(NOT stamp MATCHES "^time stamp: [0-9]")
    message(FATAL_ERROR "the panel's time stamp from ${TIMESTAMP_URL} is of no use to the host "
                        "(${stamp})")
  endif()
endif()

execute_process(COMMAND ${PACKER} pack ${SIGNED} ${PAYLOAD} RESULT_VARIABLE status
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing the panel failed: ${out}")
endif()
