# Sourced by the release tests.
# pel_copy_tree <root> <folder>: the source tree at <root> as it is now (uncommitted changes
# included), without build output, into <folder>.
pel_copy_tree() {
  local root=$1
  mkdir -p "$2"
  (cd "$root" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' f; do [ -e "$root/$f" ] && printf '%s\0' "$f"; done |
    tar -C "$root" --null -T - -cf - | tar -xf - -C "$2"
}
