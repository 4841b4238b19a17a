// The tool's one machine-readable form, for scripts (`--format=lines`): one `key=value` per line,
// UTF-8, LF; keys lower-case with hyphens, a key may repeat; in a value "%", CR and LF are
// written "%25", "%0D" and "%0A"; times are Unix seconds, UTC. Scripts read only this form, never
// the wording of the report written for people.
#pragma once

#include <string>
#include <string_view>

namespace pel {

// `key=value\n` with the value's "%", CR and LF escaped.
std::string toolLine(std::string_view key, std::string_view value);

}  // namespace pel
