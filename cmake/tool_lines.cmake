# Reads the machine-readable form of pelmora-payload's and the scripts' output (`--format=lines`:
# one key=value a line, "%", CR and LF in values written %25, %0D, %0A):
#
#   pel_tool_lines(<text> <prefix>)
#
# sets, for every key (hyphens become underscores), <prefix>_<key>_count and <prefix>_<key>_<i>
# (i from 0) for each of its values in order, and <prefix>_<key> to the last one; a key that is
# absent leaves its variables unset. A value keeps its semicolons and brackets as written.
function(pel_tool_lines text prefix)
  # Row by row with string(FIND), not as a list: a value may hold ";" or an unbalanced "[", which
  # a CMake list would split or join wrongly.
  set(keys)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      set(row "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} row)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    if(NOT row MATCHES "^([a-z0-9-]+)=")
      continue()
    endif()
    string(REPLACE "-" "_" key "${CMAKE_MATCH_1}")
    string(LENGTH "${CMAKE_MATCH_1}=" skip)
    string(SUBSTRING "${row}" ${skip} -1 value)
    string(REPLACE "%0A" "\n" value "${value}")
    string(REPLACE "%0D" "\r" value "${value}")
    string(REPLACE "%25" "%" value "${value}")
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      list(APPEND keys ${key})
    endif()
    set(${prefix}_${key}_${count_${key}} "${value}" PARENT_SCOPE)
    set(${prefix}_${key} "${value}" PARENT_SCOPE)
    math(EXPR count_${key} "${count_${key}} + 1")
  endwhile()
  foreach(key IN LISTS keys)
    set(${prefix}_${key}_count ${count_${key}} PARENT_SCOPE)
  endforeach()
endfunction()
