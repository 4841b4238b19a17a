/*
 * Lists a folder's files in a fixed order, decides which names can be signed, and converts names
 * to manifest URIs and back. The listing sorts each folder's entries before descending, so the
 * order in which the file system returns them has no effect. Decoding a URI comes before the check
 * of its path elements, so escaped dots and separators are judged like plain ones.
 */
#include "signature/package_files.h"

#include <algorithm>
#include <system_error>

#include "base/ascii_case.h"
#include "signature/file_io.h"
#include "xml/uri_syntax.h"

namespace pel {

namespace fs = std::filesystem;

namespace {

// Appends to out as it goes, so out may be partly filled on an error; filesBelow then drops it.
error listFolder(const fs::path& folder, const std::string& prefix, std::vector<std::string>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) return errorf("%s：%s", displayPath(folder), ec.message());
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return listedBefore(displayPath(a.path().filename()), displayPath(b.path().filename()));
  });
  for (const fs::directory_entry& entry : entries) {
    std::string name = prefix + displayPath(entry.path().filename());
    // The link itself is examined, not its target: a link to a folder is refused below and cannot
    // lead the recursion out of the tree or round in a circle.
    fs::file_status status = entry.symlink_status(ec);
    if (ec) return errorf("%s：%s", displayPath(entry.path()), ec.message());
    if (fs::is_directory(status)) {
      // The prefix carries the path down: inside "d/", the entry "e" recurses with "d/e/" and its
      // file "f" is listed as "d/e/f".
      if (error err = listFolder(entry.path(), name + "/", out)) return err;
    } else if (fs::is_regular_file(status)) {
      out.push_back(std::move(name));
    } else {
      return errorf("%s：不是普通文件或文件夹", displayPath(entry.path()));
    }
  }
  return {};
}

}  // namespace

result<std::vector<std::string>> filesBelow(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(folder, ec)))
    return errorf("%s：不是文件夹", displayPath(folder));
  std::vector<std::string> files;
  if (error err = listFolder(folder, "", files)) return err;
  return files;
}

bool listedBefore(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Upper case, as Windows sorts: "_" and "[" come after the letters, not before them.
    auto x = static_cast<unsigned char>(asciiUpper(a[i]));
    auto y = static_cast<unsigned char>(asciiUpper(b[i]));
    if (x != y) return x < y;
  }
  // A name that is the beginning of another comes first, so the folder "a" sorts before "a b.txt"
  // and its files are listed there.
  if (a.size() != b.size()) return a.size() < b.size();
  // Keeps the order strict for distinct names: "aB" precedes "ab" because 0x42 is less than 0x62.
  return a < b;  // names that differ only in letter case: byte order
}

bool isSignableElement(std::string_view element) {
  if (element.empty()) return false;
  for (char c : element) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
    if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool isSignableName(std::string_view name) {
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    // The part after the last "/" is tested as well, so "a/" fails on its empty last element.
    if (!isSignableElement(name.substr(start, end == std::string_view::npos ? end : end - start)))
      return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string uriOf(std::string_view name) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string uri;
  for (char c : name) {
    if (isUnreserved(c) || c == '/') {
      uri += c;
    } else {
      auto u = static_cast<unsigned char>(c);
      uri += '%';
      // High half first: "+" is 0x2B, which gives hex[2] and hex[11], so "%2b".
      uri += hex[u >> 4];
      uri += hex[u & 15];
    }
  }
  return uri;
}

result<std::string> nameOfUri(std::string_view uri) {
  if (uri.find_first_of("#?:") != std::string_view::npos || uri.starts_with("/"))
    return errorf("清单中的 URI 不是相对路径：%s", uri);
  std::string name;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] != '%') {
      name += uri[i];
      continue;
    }
    // Both digits must lie inside the text: in "a%2" the "%" is at 1 and the size is 3, so 3 < 3
    // fails and the escape is refused.
    int high = i + 2 < uri.size() ? hexValue(uri[i + 1]) : -1;
    int low = i + 2 < uri.size() ? hexValue(uri[i + 2]) : -1;
    if (high < 0 || low < 0) return errorf("清单中的 URI 转义无效：%s", uri);
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Runs on the decoded name, so "%2e%2e/a" is refused as "../a". An empty URI fails too, on its
  // one empty element.
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view element = std::string_view(name).substr(
        start, end == std::string::npos ? std::string::npos : end - start);
    if (element.empty() || element == "." || element == ".." ||
        element.find('\\') != std::string_view::npos ||
        element.find('\0') != std::string_view::npos)
      return errorf("清单中的 URI 不是包内文件：%s", uri);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return name;
}

}  // namespace pel
