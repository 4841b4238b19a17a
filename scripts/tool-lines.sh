# Sourced by scripts that read or write the tools' machine-readable form (`--format=lines`): one
# key=value a line, UTF-8, LF; keys lower-case with hyphens, a key may repeat; in values "%", CR
# and LF are written %25, %0D and %0A. Scripts read only this form, never the tools' wording.

# pel_tool_value <variable> <text> <key>: sets <variable> to the last value of <key> in <text>,
# decoded; fails, leaving <variable> alone, when <text> has no such key.
pel_tool_value() {
  # Local names of their own: the caller's variable is reached by name and must not be shadowed.
  local -n pel_tool_out=$1
  local pel_tool_text=$2 pel_tool_key=$3 pel_tool_row pel_tool_v pel_tool_found=
  while IFS= read -r pel_tool_row || [ -n "$pel_tool_row" ]; do
    [[ $pel_tool_row == "$pel_tool_key="* ]] || continue
    pel_tool_v=${pel_tool_row#"$pel_tool_key="}
    pel_tool_found=1
  done <<<"$pel_tool_text"
  [ -n "$pel_tool_found" ] || return 1
  # %25 last: every other "%" of the text starts an escape of its own.
  pel_tool_v=${pel_tool_v//"%0A"/$'\n'}
  pel_tool_v=${pel_tool_v//"%0D"/$'\r'}
  pel_tool_out=${pel_tool_v//"%25"/%}
}

# pel_tool_line <key> <value>: writes one line of the form, the value escaped.
pel_tool_line() {
  local value=${2//"%"/%25}
  value=${value//$'\r'/%0D}
  printf '%s=%s\n' "$1" "${value//$'\n'/%0A}"
}
