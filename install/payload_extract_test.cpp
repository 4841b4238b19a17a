#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "install/payload.h"
#include "install/payload_test_cases.h"

#ifndef PEL_EXTENSION_DIR
#error "PEL_EXTENSION_DIR names the extension folder that the compiled-in payload was packed from"
#endif

namespace pel {
namespace {

// Listing, reading and removal go through Win32 with "\\?\" paths: the C++ library's file
// system calls stop at MAX_PATH, and the 512-byte entry names go far beyond it.
std::wstring longPath(const std::string& path) {
  return L"\\\\?\\" + widen(path);
}

std::string readAll(const std::wstring& path) {
  uniqueFile file{
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
  std::string data;
  char buffer[65536];
  DWORD n = 0;
  while (file && ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
    data.append(buffer, n);
  return data;
}

// Calls visit(path, isFolder) for everything below `folder`, a folder's contents before it.
template <class F>
void walk(const std::wstring& folder, const F& visit) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder) walk(path, visit);
    visit(path, isFolder);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Every file below `folder`, by "/"-separated name relative to it.
std::map<std::string, std::string> filesBelow(const std::string& folder) {
  std::wstring root = longPath(folder);
  std::map<std::string, std::string> files;
  walk(root, [&](const std::wstring& path, bool isFolder) {
    if (isFolder) return;
    std::string name = narrow(std::wstring_view(path).substr(root.size() + 1));
    for (char& c : name)
      if (c == '\\') c = '/';
    files[name] = readAll(path);
  });
  return files;
}

// Every folder below `folder`, by "/"-separated name relative to it.
std::set<std::string> foldersBelow(const std::string& folder) {
  std::wstring root = longPath(folder);
  std::set<std::string> folders;
  walk(root, [&](const std::wstring& path, bool isFolder) {
    if (!isFolder) return;
    std::string name = narrow(std::wstring_view(path).substr(root.size() + 1));
    for (char& c : name)
      if (c == '\\') c = '/';
    folders.insert(name);
  });
  return folders;
}

void removeTree(const std::string& folder) {
  walk(longPath(folder), [](const std::wstring& path, bool isFolder) {
    if (isFolder)
      RemoveDirectoryW(path.c_str());
    else
      DeleteFileW(path.c_str());
  });
  RemoveDirectoryW(longPath(folder).c_str());
}

// A fresh folder below the test's temporary folder per test, removed with its contents.
class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_NE(length, 0u);
    root = joinPath(narrow(std::wstring_view(temp, length)),
                    "pel-extract-" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(CreateDirectoryW(widen(root).c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override { removeTree(root); }

  // A new empty folder below the root for one extraction.
  std::string freshTarget() {
    std::string target = joinPath(root, std::to_string(++targets));
    EXPECT_TRUE(CreateDirectoryW(widen(target).c_str(), nullptr)) << GetLastError();
    return target;
  }

  std::string root;
  int targets = 0;
};

// The source folder of the shipped payload. The build passes a path of the build machine; under
// Wine the Unix root is drive Z:.
std::string extensionFolder() {
  std::string dir = PEL_EXTENSION_DIR;
  if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
  return cleanPath(dir);
}

TEST_F(Extraction, ShippedPayloadGivesEveryFileOfTheExtensionFolder) {
  std::string_view payload = compiledPayload();
  ASSERT_FALSE(payload.empty()) << "the payload resource is not linked in";
  std::map<std::string, std::string> source = filesBelow(extensionFolder());
  ASSERT_GE(source.size(), 5u) << "extension folder not found";

  std::string target = freshTarget();
  error err = extractPayload(payload, target);
  ASSERT_FALSE(err) << err.message();
  // Same names, same bytes: every digest matched on the way, and nothing is missing or extra.
  EXPECT_EQ(filesBelow(target), source);
}

TEST_F(Extraction, CaseTableOnDisk) {
  for (const payloadCase& c : payloadCases()) {
    std::string target = freshTarget();
    error err = extractPayload(c.payload, target);
    if (c.wantCode != 0) {
      EXPECT_EQ(err.systemCode(), c.wantCode) << c.name << ": " << err.message();
      EXPECT_EQ(err.message(), systemError(c.wantCode).message()) << c.name;
    } else {
      EXPECT_EQ(err.message(), c.wantMessage) << c.name;
    }
    EXPECT_EQ(filesBelow(target), c.wantFiles) << c.name;
    EXPECT_EQ(foldersBelow(target), foldersOf(c.wantFiles)) << c.name;
    removeTree(target);  // what a failure leaves is the caller's to remove
  }
}

TEST_F(Extraction, FilesAreWritableAndNamesWithNulAreRefused) {
  std::vector<payloadEntry> entries = requiredEntries();
  std::string target = freshTarget();
  ASSERT_FALSE(extractPayload(deflated(containerOf(entries)), target));
  DWORD attributes = GetFileAttributesW(widen(joinPath(target, "index.html")).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);

  // A NUL would cut the Win32 path short and write under another name.
  entries.insert(entries.begin(), {std::string("a\0b", 3), "x", std::nullopt});
  target = freshTarget();
  error err = extractPayload(deflated(containerOf(entries)), target);
  EXPECT_EQ(err.systemCode(), uint32_t{ERROR_INVALID_NAME}) << err.message();
  EXPECT_TRUE(filesBelow(target).empty());
}

}  // namespace
}  // namespace pel
