# Sourced by build.sh and release.sh: a refused build ends with its reason as the last lines.
#
# Ninja shows a failed step as "FAILED: <outputs>", the step's command line, then what the step
# printed, and more lines follow (other steps, "ninja: build stopped"). A refusal of one of our
# build scripts goes through CMake's message(FATAL_ERROR), which adds a "CMake Error at" line
# and indents the text; cmake/refusal.cmake keeps it on one line.

# pel_refusal_reason <log>: what the first failed step of the build in <log> printed, without
# ninja's and CMake's framing; for a failed configure, CMake's errors; else the log's last lines.
pel_refusal_reason() {
  local log=$1 reason
  reason=$(awk '
    /^FAILED: / { if (!found) { found = 1; skip = 1; next } }
    found && skip { skip = 0; next }
    found && (/^ninja: / || /^\[[0-9]+\/[0-9]+\] / || /^FAILED: /) { exit }
    found { print }
  ' "$log")
  if [ -z "$reason" ]; then
    reason=$(awk '/^CMake Error/ { keep = 1 } /^-- / { keep = 0 } keep { print }' "$log")
  fi
  [ -n "$reason" ] || reason=$(tail -n 15 "$log")
  # CMake's framing: its header line, its call stack (indented lines after "Call Stack"), blank
  # lines and the configure's closing note.
  awk '
    /^CMake Error at .*:$/ || /^ *$/ || /^-- Configuring incomplete/ { next }
    /^Call Stack/ { stack = 1; next }
    stack && /^  / { next }
    { stack = 0; sub(/^ +/, ""); print }
  ' <<<"$reason"
}

# pel_refused <who> <log>: ends a failed build: the log's place, then the reason, last.
pel_refused() {
  local who=$1 log=$2
  echo "$who: the build failed (the whole log is $log). Why:" >&2
  pel_refusal_reason "$log" | sed "s/^/$who: /" >&2
}
