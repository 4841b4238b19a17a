#include "prefs/test_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/utf.h"

// Built on std::filesystem and fstreams rather than on the code under test, so that a fault in
// the preference file operations cannot hide itself in the fixtures.
namespace pel {

namespace fs = std::filesystem;

namespace {

fs::path wide(const std::string& path) {
  return fs::path(widen(path));
}

}  // namespace

testFolder::testFolder() {
  static int counter = 0;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  EXPECT_FALSE(ec) << ec.message();
  for (;;) {
    fs::path candidate = temp / (L"pelmora-prefs-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(++counter));
    if (fs::create_directory(candidate, ec)) {
      path_ = narrow(candidate.wstring());
      return;
    }
    if (ec) {
      ADD_FAILURE() << "cannot create a test folder: " << ec.message();
      return;
    }
  }
}

testFolder::~testFolder() {
  removeTree(path_);
  EXPECT_FALSE(pathExists(path_)) << path_;
}

void putFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(wide(path), ec);
  if (ec) ADD_FAILURE() << path << ": " << ec.message();
}

void putFile(const std::string& path, std::string_view data) {
  putFolder(narrow(wide(path).parent_path().wstring()));
  std::ofstream out(wide(path), std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void putSizedFile(const std::string& path, unsigned long long size) {
  putFile(path, "");
  std::error_code ec;
  fs::resize_file(wide(path), size, ec);
  if (ec) ADD_FAILURE() << path << ": " << ec.message();
}

std::optional<std::string> fileContents(const std::string& path) {
  std::ifstream in(wide(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(wide(path), ec));
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(wide(folder), ec))
    names.push_back(narrow(entry.path().filename().wstring()));
  std::sort(names.begin(), names.end());
  return names;
}

void removeTree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(wide(path), ec);
  if (ec) ADD_FAILURE() << "cannot remove " << path << ": " << ec.message();
}

}  // namespace pel
