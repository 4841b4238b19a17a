#!/usr/bin/env bash
# check-release-flags.sh <ninja> <build folder> <configuration> <-O3 object>...: fails when a C++
# compile command of the build does not follow the optimisation rule of the top CMakeLists.txt.
# Every command carries the configuration's cached CMAKE_CXX_FLAGS_<CONFIG> as they stand; in a
# Release build the last -O after them is -O3 for the objects named (by the start of their path
# in the build folder, "payload/CMakeFiles/pel_payload.dir/" for a whole target) and -Os for every
# other, and in any other configuration the build adds no -O of its own.
set -euo pipefail
ninja=$1 build=$2 config=$3
shift 3
upper=$(echo "$config" | tr 'a-z' 'A-Z')
cached() { sed -n "s/^CMAKE_$1_FLAGS_$upper:STRING=//p" "$build/CMakeCache.txt"; }
cxxFlags=$(cached CXX)
bad=0 seen=0
while IFS= read -r command; do
  source=$(echo "$command" | sed -n 's/.* -o \([^ ]*\.cpp\.o[bj]*\) -c .*/\1/p')
  [ -n "$source" ] || continue
  seen=$((seen + 1))
  case " $command " in
    *" $cxxFlags "*) ;;
    *) echo "$source: without the cached flags \"$cxxFlags\""; bad=1 ;;
  esac
  ours=$(echo " $command " | sed "s| $cxxFlags | |" | { grep -o ' -O[^ ]*' || true; } | tail -n 1 | tr -d ' ')
  fast=0
  for wanted in "$@"; do
    case "$source" in "$wanted"*) fast=1 ;; esac
  done
  if [ "$config" = Release ]; then
    expected=-Os
    [ $fast = 1 ] && expected=-O3
    [ "$ours" = "$expected" ] || { echo "$source: $ours after the cached flags, not $expected"; bad=1; }
  elif [ -n "$ours" ]; then
    echo "$source: $ours in a $config build"
    bad=1
  fi
done < <("$ninja" -C "$build" -t commands)
[ $seen -gt 0 ] || { echo "no C++ compile command found in $build"; exit 1; }
echo "$seen compile commands follow the $config rule"
exit $bad
