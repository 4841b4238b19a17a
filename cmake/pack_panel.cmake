# The panel as the installer carries it: a fresh copy of the extension folder, signed with the
# host's package signature, then packed. The copy stays where it is made: it is exactly the set
# of files that the payload holds and an install writes (the tests compare with it). The source
# folder is never written to.
#
#   cmake -DPACKER=<pelmora-payload> -DSOURCE=<extension folder> -DSIGNED=<the copy>
#         -DPFX=<PKCS#12 file> -DPASSWORD_FILE=<its password file> [-DTIMESTAMP_URL=<url>]
#         -DPAYLOAD=<payload file> [-DSOURCE_NAME=<the source folder as the maker knows it>]
#         -P pack_panel.cmake
#
# A refusal names the file under SOURCE_NAME (assets/extension), the folder the maker edits,
# rather than its copy, and says what to do; it leaves neither the copy nor a payload behind, so
# that no earlier payload passes for this one.
# With TIMESTAMP_URL the signature gets that authority's RFC 3161 time stamp, or the build fails
# with the authority's answer or the network error: a time stamp that was asked for is never
# dropped silently, since without it the panel stops loading when the certificate expires. A time
# stamp that the host would not use (one that does not chain to the system's roots) fails it too.
include(${CMAKE_CURRENT_LIST_DIR}/refusal.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/tool_lines.cmake)
foreach(var PACKER SOURCE SIGNED PFX PASSWORD_FILE PAYLOAD)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT SOURCE_NAME)
  set(SOURCE_NAME ${SOURCE})
endif()

# refuse(what, output [missing entry...]): the tool's message with the copy's paths as the
# source's, and what to do about the file it names: one of the folder's files is renamed or
# removed, a missing one (as `pack --format=lines` names them) added.
function(refuse what out)
  file(REMOVE_RECURSE ${SIGNED})
  string(STRIP "${out}" out)
  string(REPLACE "${SIGNED}/" "${SOURCE_NAME}/" out "${out}")
  string(REPLACE "${SIGNED}" "${SOURCE_NAME}" out "${out}")
  string(REPLACE "\n" " " out "${out}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE} ${SOURCE}/*)
  set(named "")
  foreach(f ${files})
    string(FIND "${out}" "${f}" at)
    string(LENGTH "${f}" length)
    string(LENGTH "${named}" longest)
    if(NOT at EQUAL -1 AND length GREATER longest)
      set(named "${f}")
    endif()
  endforeach()
  if(named)
    set(advice "Rename or remove ${SOURCE_NAME}/${named}, then build again")
  elseif(ARGN)
    list(TRANSFORM ARGN PREPEND "${SOURCE_NAME}/")
    string(JOIN ", " missing ${ARGN})
    set(advice "Add ${missing}, then build again")
  else()
    set(advice "Change ${SOURCE_NAME} as the message says, then build again")
  endif()
  pel_refuse("${what}: ${out}. ${advice}")
endfunction()
file(REMOVE ${PAYLOAD})
file(REMOVE_RECURSE ${SIGNED})
file(MAKE_DIRECTORY ${SIGNED})
file(COPY ${SOURCE}/ DESTINATION ${SIGNED})

set(sign ${PACKER} sign --pfx ${PFX} --password-file ${PASSWORD_FILE})
if(TIMESTAMP_URL)
  list(APPEND sign --timestamp ${TIMESTAMP_URL})
endif()
execute_process(COMMAND ${sign} ${SIGNED} RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  # Status 3: the time stamp asked for did not come back; the message says why.
  if(status EQUAL 3)
    file(REMOVE_RECURSE ${SIGNED})
    string(STRIP "${out}" out)
    string(REPLACE "\n" " " out "${out}")
    pel_refuse("the panel gets no time stamp from ${TIMESTAMP_URL} (PEL_TIMESTAMP_URL): ${out}. "
               "Build again when the authority answers, or name another one")
  endif()
  refuse("signing the panel in ${SOURCE_NAME} with ${PFX} failed" "${out}")
endif()
if(TIMESTAMP_URL)
  execute_process(COMMAND ${PACKER} verify --format=lines ${SIGNED} RESULT_VARIABLE status
                  OUTPUT_VARIABLE report ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    refuse("the signed panel in ${SOURCE_NAME} does not verify" "${out}")
  endif()
  pel_tool_lines("${report}" signature)
  if(NOT signature_time_stamp_usable STREQUAL "1")
    file(REMOVE_RECURSE ${SIGNED})
    if(DEFINED signature_time_stamp_ignored)
      set(why "it does not verify: ${signature_time_stamp_ignored}")
    else()
      set(why "the signature has none")
    endif()
    pel_refuse("the panel's time stamp from ${TIMESTAMP_URL} (PEL_TIMESTAMP_URL) is of no use "
               "to the host (${why}). Name an authority whose time stamps chain to the "
               "system's roots")
  endif()
endif()

execute_process(COMMAND ${PACKER} pack --format=lines ${SIGNED} ${PAYLOAD} RESULT_VARIABLE status
                OUTPUT_VARIABLE lines ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  pel_tool_lines("${lines}" pack)
  set(missing)
  if(DEFINED pack_missing_entry_count)
    math(EXPR last "${pack_missing_entry_count} - 1")
    foreach(i RANGE ${last})
      list(APPEND missing "${pack_missing_entry_${i}}")
    endforeach()
  endif()
  refuse("packing the panel in ${SOURCE_NAME} failed" "${out}" ${missing})
endif()
