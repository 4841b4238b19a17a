# pel_refuse(text...): stops a build script with `text` as its reason. A message with a leading
# space is printed as it is, where CMake would otherwise wrap it mid-sentence; scripts/build.sh
# and scripts/release.sh repeat the reason as their last lines.
function(pel_refuse)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR " ${text}")
endfunction()
