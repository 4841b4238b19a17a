#include "install/file_status.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "install/plain_path.h"

namespace pel {
namespace {

// A fresh folder below the test's temporary folder, removed with everything in it afterwards.
class SystemMetadata : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_NE(length, 0u);
    root = joinPath(narrow(std::wstring_view(temp, length)),
                    "pel-file-status-" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(CreateDirectoryW(widen(root).c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override {
    DeleteFileW(widen(joinPath(root, "five.txt")).c_str());
    RemoveDirectoryW(widen(joinPath(root, "sub")).c_str());
    RemoveDirectoryW(widen(root).c_str());
  }

  void writeFile(const std::string& path, std::string_view data) {
    uniqueFile file{CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    ASSERT_TRUE(file) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), data.data(), DWORD(data.size()), &written, nullptr));
  }

  std::string root;
};

TEST_F(SystemMetadata, FolderAndFile) {
  const fileMetadataReader& reader = systemMetadata();
  ASSERT_TRUE(CreateDirectoryW(widen(joinPath(root, "sub")).c_str(), nullptr));
  writeFile(joinPath(root, "five.txt"), "12345");

  result<fileStatus> folder = reader.statNoFollow(joinPath(root, "sub"));
  ASSERT_TRUE(folder.ok()) << folder.err().message();
  EXPECT_TRUE(isFolder(folder.value()));
  EXPECT_FALSE(isReparsePoint(folder.value()));

  result<fileStatus> file = reader.statNoFollow(joinPath(root, "five.txt"));
  ASSERT_TRUE(file.ok()) << file.err().message();
  EXPECT_TRUE(isRegularFile(file.value()));
  EXPECT_EQ(file->size, 5u);

  result<uint32_t> attributes = reader.attributes(joinPath(root, "sub"));
  ASSERT_TRUE(attributes.ok());
  EXPECT_NE(attributes.value() & attributeDirectory, 0u);
  EXPECT_EQ(attributes.value() & attributeReparsePoint, 0u);
}

TEST_F(SystemMetadata, MissingEntriesAreNotFound) {
  const fileMetadataReader& reader = systemMetadata();
  for (const std::string& path : {joinPath(root, "missing"), joinPath(root, "a", "b", "c")}) {
    result<fileStatus> status = reader.statNoFollow(path);
    ASSERT_FALSE(status.ok()) << path;
    EXPECT_TRUE(isNotFound(status.err())) << path << ": " << status.err().message();
    result<uint32_t> attributes = reader.attributes(path);
    ASSERT_FALSE(attributes.ok()) << path;
    EXPECT_TRUE(isNotFound(attributes.err())) << path;
  }
}

TEST_F(SystemMetadata, PlainPathsPassTheRealCheck) {
  writeFile(joinPath(root, "five.txt"), "12345");
  for (const std::string& path : {root, joinPath(root, "five.txt"),
                                  joinPath(root, "not", "yet", "made"), std::string("C:\\")}) {
    error err = verifyPlainPath(path);
    EXPECT_FALSE(err) << path << ": " << err.message();
  }
}

}  // namespace
}  // namespace pel
