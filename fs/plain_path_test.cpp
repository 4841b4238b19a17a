#include "fs/plain_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/paths.h"

namespace pel {
namespace {

constexpr uint32_t fileNotFound = 2, pathNotFound = 3, accessDenied = 5, badNetPath = 53;

// One path of the fake file system. A path that is not in the table does not exist.
struct fakeEntry {
  fileStatus status;
  uint32_t statError = 0;         // system error of the status read, 0 for success
  uint32_t attributesError = 0;   // system error of the attribute read
  bool attributesDiffer = false;  // report `attributes` instead of status.attributes
  uint32_t attributes = 0;
};

struct fakeFileSystem {
  std::map<std::string, fakeEntry> entries;
  std::vector<std::string> reads;  // "stat <path>" and "attr <path>", in order
};

// An operation table whose two metadata reads answer from `fake`; nothing else is reached.
fileSystemOperations readerOf(fakeFileSystem& fake) {
  fileSystemOperations ops;
  ops.statNoFollow = [&fake](const std::string& path) -> result<fileStatus> {
    fake.reads.push_back("stat " + path);
    auto it = fake.entries.find(path);
    if (it == fake.entries.end()) return systemError(pathNotFound);
    if (it->second.statError != 0) return systemError(it->second.statError);
    return it->second.status;
  };
  ops.attributes = [&fake](const std::string& path) -> result<uint32_t> {
    fake.reads.push_back("attr " + path);
    auto it = fake.entries.find(path);
    if (it == fake.entries.end()) return systemError(fileNotFound);
    if (it->second.attributesError != 0) return systemError(it->second.attributesError);
    return it->second.attributesDiffer ? it->second.attributes : it->second.status.attributes;
  };
  return ops;
}

fakeEntry folder() {
  return {fileStatus{attributeDirectory, 0, 0}};
}
fakeEntry junction() {
  return {fileStatus{attributeDirectory | attributeReparsePoint, reparseTagMountPoint, 0}};
}
fakeEntry fileLink() {
  return {fileStatus{attributeReparsePoint, reparseTagSymlink, 0}};
}

class PlainPath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.reads.clear();
    fs.entries = {{"C:\\", folder()},
                  {"C:\\Users", folder()},
                  {"C:\\Users\\name", folder()},
                  {"C:\\Users\\name\\AppData", folder()},
                  {"C:\\Users\\name\\AppData\\Roaming", folder()}};
  }

  fakeFileSystem fs;
  const fileSystemOperations fakeReader = readerOf(fs);
};

const std::string roaming = "C:\\Users\\name\\AppData\\Roaming";

TEST_F(PlainPath, MissingTailCostsOneReadEachAndEveryExistingAncestorTwo) {
  error err = verifyPlainPath(roaming + "\\Adobe\\CEP\\extensions", fakeReader);
  EXPECT_FALSE(err) << err.message();
  std::vector<std::string> want = {
      "stat C:\\Users\\name\\AppData\\Roaming\\Adobe\\CEP\\extensions",
      "stat C:\\Users\\name\\AppData\\Roaming\\Adobe\\CEP",
      "stat C:\\Users\\name\\AppData\\Roaming\\Adobe",
      "stat C:\\Users\\name\\AppData\\Roaming",
      "attr C:\\Users\\name\\AppData\\Roaming",
      "stat C:\\Users\\name\\AppData",
      "attr C:\\Users\\name\\AppData",
      "stat C:\\Users\\name",
      "attr C:\\Users\\name",
      "stat C:\\Users",
      "attr C:\\Users",
      "stat C:\\",
      "attr C:\\",
  };
  EXPECT_EQ(fs.reads, want);
}

TEST_F(PlainPath, VolumeRootIsExaminedOnce) {
  EXPECT_FALSE(verifyPlainPath("C:\\", fakeReader));
  EXPECT_EQ(fs.reads, (std::vector<std::string>{"stat C:\\", "attr C:\\"}));
}

TEST_F(PlainPath, RelativePathEndsAtDot) {
  fs.entries = {{".", folder()}, {"a", folder()}};
  EXPECT_FALSE(verifyPlainPath("a\\b", fakeReader));
  EXPECT_EQ(fs.reads,
            (std::vector<std::string>{"stat a\\b", "stat a", "attr a", "stat .", "attr ."}));
}

TEST_F(PlainPath, EveryNotFoundCodeSkipsTheElement) {
  for (uint32_t code : {fileNotFound, pathNotFound, badNetPath}) {
    fs.entries["C:\\Users\\name\\AppData\\Roaming\\x"] = fakeEntry{{}, code};
    fs.reads.clear();
    EXPECT_FALSE(verifyPlainPath(roaming + "\\x", fakeReader)) << code;
    EXPECT_EQ(fs.reads.size(), 11u) << code;
  }
}

// Each row turns one element into something that is not plain and names the element that the
// message must report.
TEST_F(PlainPath, LinksAndReparsePointsAreRefusedAtTheirOwnElement) {
  fakeEntry statusHidesJunction = folder();  // only the attribute read reveals it
  statusHidesJunction.attributesDiffer = true;
  statusHidesJunction.attributes = attributeDirectory | attributeReparsePoint;
  fakeEntry otherReparsePoint{fileStatus{attributeReparsePoint, reparseTagDedup, 0}};
  fakeEntry symlinkOnlyByTag = fileLink();  // the tag test fires before the attribute test
  symlinkOnlyByTag.attributesDiffer = true;
  symlinkOnlyByTag.attributes = 0;

  struct {
    const char* name;
    std::string element;
    fakeEntry entry;
    std::string path;
  } rows[] = {
      {"roaming is a junction", roaming, junction(), roaming + "\\Adobe\\CEP\\extensions"},
      {"file link as last element", roaming + "\\prefs.txt", fileLink(), roaming + "\\prefs.txt"},
      {"junction seen by attributes only", roaming + "\\j", statusHidesJunction, roaming + "\\j"},
      {"other reparse point", roaming + "\\d", otherReparsePoint, roaming + "\\d\\missing"},
      {"symlink by its tag", roaming + "\\s", symlinkOnlyByTag, roaming + "\\s"},
  };
  for (auto& r : rows) {
    SetUp();
    fs.entries[r.element] = r.entry;
    error err = verifyPlainPath(r.path, fakeReader);
    EXPECT_EQ(err.message(), "无法使用链接或重解析点 " + r.element) << r.name;
    // The walk stops at the element: its two reads are the last ones.
    ASSERT_GE(fs.reads.size(), 2u) << r.name;
    EXPECT_EQ(fs.reads.back(), "attr " + r.element) << r.name;
    EXPECT_EQ(fs.reads[fs.reads.size() - 2], "stat " + r.element) << r.name;
  }
}

TEST_F(PlainPath, StatusErrorOtherThanMissingIsReturnedUnchanged) {
  fs.entries["C:\\Users\\name"].statError = accessDenied;
  error err = verifyPlainPath(roaming + "\\Adobe", fakeReader);
  EXPECT_EQ(err.systemCode(), accessDenied);
  EXPECT_EQ(err.message(), systemError(accessDenied).message());
  EXPECT_EQ(fs.reads.back(), "stat C:\\Users\\name");
}

TEST_F(PlainPath, AttributeErrorComesBeforeTheLinkTests) {
  fakeEntry link = fileLink();
  link.attributesError = accessDenied;
  fs.entries[roaming + "\\link"] = link;
  error err = verifyPlainPath(roaming + "\\link", fakeReader);
  EXPECT_EQ(err.systemCode(), accessDenied);
  EXPECT_EQ(fs.reads,
            (std::vector<std::string>{"stat " + roaming + "\\link", "attr " + roaming + "\\link"}));
}

// The walk ends at the stop folder, the roaming application-data folder: links above it (a
// profile moved by a junction, a share whose volume junctions are reparse points) are not
// examined, while the stop folder itself and everything below it are. Every element of the
// checked path exists; the one named carries the reparse bit.
TEST(PlainPathBelowAppData, ALinkCountsOnlyInTheStopFolderAndBelowIt) {
  const std::string local = "C:\\Users\\name\\AppData\\Roaming";
  const std::string shared = "\\\\filer\\home\\name\\AppData\\Roaming";
  const std::string extensions = "\\Adobe\\CEP\\extensions";
  const std::string installed = extensions + "\\com.tovaneae.pelmora";
  const std::string version = "\\Adobe\\After Effects\\24.0";
  const std::string preferenceFile = version + "\\Prefs.txt";
  struct row {
    const char* what;
    std::string stop;
    std::string linked;  // the element with the reparse bit
    std::string path;
    bool refused;
  };
  const std::vector<row> rows = {
      {"share root", shared, "\\\\filer\\home\\", shared + extensions, false},
      {"C:\\Users", local, "C:\\Users", local + extensions, false},
      {"profile folder", local, "C:\\Users\\name", local + preferenceFile, false},
      {"AppData above the stop", local, "C:\\Users\\name\\AppData", local + installed, false},
      {"%APPDATA%", local, local, local + extensions, true},
      {"%APPDATA% on the share", shared, shared, shared + extensions, true},
      {"Adobe", local, local + "\\Adobe", local + extensions, true},
      {"CEP", local, local + "\\Adobe\\CEP", local + extensions, true},
      {"extensions", local, local + extensions, local + installed, true},
      {"com.*", local, local + installed, local + installed, true},
      {"version folder", local, local + version, local + preferenceFile, true},
      {"preference file", shared, shared + preferenceFile, shared + preferenceFile, true},
      // Spelt otherwise than the paths below it, the stop folder still ends the walk.
      {"stop in other letter case", "c:\\users\\NAME\\appdata\\roaming\\", "C:\\Users",
       local + extensions, false},
      // Paths outside the stop folder are walked to their volume root as before.
      {"path outside the stop folder", local, "C:\\Users", "C:\\Users\\other\\Adobe", true},
      {"a sibling that shares the stop's name as prefix", local, "C:\\Users", local + "Old\\Adobe",
       true},
      {"no stop folder", "", "C:\\Users", local + extensions, true},
      {"share root, no stop folder", "", "\\\\filer\\home\\", shared + extensions, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> reads;
    fileSystemOperations ops;
    ops.statNoFollow = [&](const std::string& path) -> result<fileStatus> {
      reads.push_back(path);
      return path == r.linked ? junction().status : folder().status;
    };
    ops.attributes = [&](const std::string& path) -> result<uint32_t> {
      return path == r.linked ? junction().status.attributes : folder().status.attributes;
    };
    error err = verifyPlainPath(r.path, r.stop, ops);
    if (r.refused) {
      EXPECT_EQ(err.message(), "无法使用链接或重解析点 " + r.linked);
    } else {
      EXPECT_FALSE(err) << err.message();
      ASSERT_FALSE(reads.empty());
      EXPECT_EQ(reads.back(), r.path.substr(0, cleanPath(r.stop).size()))
          << "the walk ends at the stop folder";
      EXPECT_EQ(std::count(reads.begin(), reads.end(), r.linked), 0);
    }
  }
}

}  // namespace
}  // namespace pel
