#include "payload/file_name_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "base/utf.h"

namespace pel {

namespace {

struct caseRow {
  char32_t first;
  uint32_t count;
  uint32_t stride;
  int32_t delta;
};

constexpr caseRow caseRows[] = {
#include "payload/file_name_case_table.inc"
};

char32_t fold(char32_t c) {
  if (c >= 0x10000) return c;
  auto row = std::upper_bound(std::begin(caseRows), std::end(caseRows), c,
                              [](char32_t value, const caseRow& r) { return value < r.first; });
  if (row == std::begin(caseRows)) return c;
  --row;
  char32_t offset = c - row->first;
  if (offset % row->stride != 0 || offset / row->stride >= row->count) return c;
  return static_cast<char32_t>(static_cast<int32_t>(c) + row->delta);
}

}  // namespace

std::string fileNameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  // A byte that is not UTF-8 becomes U+FFFD, as it does on its way to a Win32 call.
  for (size_t pos = 0; pos < name.size();) appendUtf8(key, fold(decodeUtf8(name, pos)));
  return key;
}

}  // namespace pel
