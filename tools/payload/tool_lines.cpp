/*
 * Builds one output line; "%" is escaped too, so a literal "%0A" becomes "%250A", distinct from a
 * newline.
 */
#include "tools/payload/tool_lines.h"

namespace pel {

std::string toolLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  for (char c : value) {
    if (c == '%')
      line += "%25";
    else if (c == '\r')
      line += "%0D";
    else if (c == '\n')
      line += "%0A";
    else
      line += c;
  }
  line += '\n';
  return line;
}

}  // namespace pel
