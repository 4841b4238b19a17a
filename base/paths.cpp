#include "base/paths.h"

#include <vector>

namespace pel {

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string_view volumeName(std::string_view path) {
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') return path.substr(0, 2);
  // \\server\share: two separators, a server name, a separator, a share name.
  if (path.size() >= 5 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
    size_t server = 2;
    while (server < path.size() && !isSeparator(path[server])) ++server;
    if (server + 1 < path.size() && !isSeparator(path[server + 1])) {
      size_t share = server + 1;
      while (share < path.size() && !isSeparator(path[share])) ++share;
      return path.substr(0, share);
    }
  }
  return {};
}

std::string cleanPath(std::string_view path) {
  std::string_view volume = volumeName(path);
  std::string_view rest = path.substr(volume.size());
  bool rooted = !rest.empty() && isSeparator(rest.front());

  std::vector<std::string_view> elements;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t end = pos;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string_view element = rest.substr(pos, end - pos);
    if (element.empty() || element == ".") {
      // nothing to keep
    } else if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);
      }
    } else {
      elements.push_back(element);
    }
    pos = end + 1;
  }

  std::string out;
  for (char c : volume) out += c == '/' ? '\\' : c;
  if (rooted) out += '\\';
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += '\\';
    out += elements[i];
  }
  // A new string rather than assigning "." to the empty one: GCC 12 warns (-Wrestrict) about
  // an overlap in the inlined assignment that cannot happen.
  if (out.empty()) return ".";
  return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (any) joined += '\\';
    joined += part;
    any = true;
  }
  return any ? cleanPath(joined) : std::string();
}

std::string parentPath(std::string_view path) {
  std::string clean = cleanPath(path);
  size_t volume = volumeName(clean).size();
  size_t last = clean.find_last_of('\\');
  if (last == std::string::npos || last < volume) {
    // A single relative element, or a drive-relative one such as "C:a".
    return volume == 0 ? std::string(".") : clean.substr(0, volume);
  }
  return cleanPath(std::string_view(clean).substr(0, last + 1));
}

std::string baseName(std::string_view path) {
  std::string clean = cleanPath(path);
  size_t volume = volumeName(clean).size();
  size_t last = clean.find_last_of('\\');
  size_t start = last == std::string::npos || last < volume ? volume : last + 1;
  return clean.substr(start);
}

bool isAbsolutePath(std::string_view path) {
  if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSeparator(path[2])) return true;
  std::string_view volume = volumeName(path);
  if (volume.size() < 2 || !isSeparator(volume[0])) return false;
  std::string_view server = volume.substr(2, volume.find_first_of("\\/", 2) - 2);
  return server != "?" && server != ".";
}

}  // namespace pel
