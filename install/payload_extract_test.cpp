#include "install/payload_extract.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <set>

#include "base/paths.h"
#include "base/utf.h"
#include "install/payload_resource.h"
#include "payload/test/payload_test_cases.h"
#include "testing/files.h"
#include "testing/snapshots.h"
#include "testing/temporary_folder.h"

#ifndef PEL_EXTENSION_DIR
#error "PEL_EXTENSION_DIR names the extension folder that the compiled-in payload was packed from"
#endif

namespace pel {
namespace {

// Every file below `folder`, by "/"-separated name relative to it.
std::map<std::string, std::string> filesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (auto& [name, contents] : test::filesBelow(folder)) {
    std::string slashed = name;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    files[slashed] = contents;
  }
  return files;
}

// Every folder below `folder`, by "/"-separated name relative to it.
std::set<std::string> foldersBelow(const std::string& folder) {
  std::set<std::string> folders;
  for (const auto& [name, kind] : test::snapshotFolder(folder)) {
    if (kind != "dir") continue;
    std::string slashed = name;
    for (char& c : slashed)
      if (c == '\\') c = '/';
    folders.insert(slashed);
  }
  return folders;
}

// A fresh folder below the test's temporary folder per extraction.
class Extraction : public ::testing::Test {
 protected:
  std::string freshTarget() {
    std::string target = joinPath(temp.path(), std::to_string(++targets));
    test::makeFolder(target);
    return target;
  }

  test::temporaryFolder temp{"pel-extract-"};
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
    expectOutcome(c, err, filesBelow(target), foldersBelow(target));
    test::removeTree(target);  // what a failure leaves is the caller's to remove
  }
}

TEST_F(Extraction, FilesAreWritableAndNamesWithNulAreRefused) {
  std::vector<payloadEntry> entries = requiredEntries();
  std::string target = freshTarget();
  ASSERT_FALSE(extractPayload(deflated(containerOf(entries)), target));
  DWORD attributes = GetFileAttributesW(test::longPath(joinPath(target, "index.html")).c_str());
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
