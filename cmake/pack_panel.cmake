# The panel as the installer carries it: a fresh copy of the extension folder, signed with the
# host's package signature, then packed. The copy stays where it is made: it is exactly the set
# of files that the payload holds and an install writes (the tests compare with it). The source
# folder is never written to.
#
#   cmake -DPACKER=<pelmora-payload> -DSOURCE=<extension folder> -DSIGNED=<the copy>
#         -DPFX=<PKCS#12 file> -DPASSWORD_FILE=<its password file> [-DTIMESTAMP_URL=<url>]
#         -DPAYLOAD=<payload file> -P pack_panel.cmake
#
# With TIMESTAMP_URL the signature gets that authority's RFC 3161 time stamp; when the authority
# does not give one, the build says so and signs without it, as the release's Authenticode
# signing does.
foreach(var PACKER SOURCE SIGNED PFX PASSWORD_FILE PAYLOAD)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${SIGNED})
file(MAKE_DIRECTORY ${SIGNED})
file(COPY ${SOURCE}/ DESTINATION ${SIGNED})

set(sign ${PACKER} sign --pfx ${PFX} --password-file ${PASSWORD_FILE})
set(status 1)
if(TIMESTAMP_URL)
  execute_process(COMMAND ${sign} --timestamp ${TIMESTAMP_URL} ${SIGNED}
                  RESULT_VARIABLE status ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(STRIP "${out}" out)
    message(WARNING "the panel gets no time stamp from ${TIMESTAMP_URL} (${out}); "
                    "signing it without one")
  endif()
endif()
if(NOT status EQUAL 0)
  # The signer writes nothing when it fails, so the copy is still unsigned here.
  execute_process(COMMAND ${sign} ${SIGNED} RESULT_VARIABLE status ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "signing the panel with ${PFX} failed: ${out}")
  endif()
endif()

execute_process(COMMAND ${PACKER} pack ${SIGNED} ${PAYLOAD} RESULT_VARIABLE status
                ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packing the panel failed: ${out}")
endif()
