// The hold retries over a fake table: a scripted number of tries fail as a scanner's hold makes
// them fail on Windows, and every wait is counted instead of slept.
#include "fs/hold_retries.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pel {
namespace {

constexpr uint32_t fileNotFound = 2, accessDenied = 5, sharingViolation = 32, lockViolation = 33,
                   invalidName = 123, dirNotEmpty = 145, alreadyExists = 183,
                   unableToRemoveReplaced = 1175, unableToMoveReplacement = 1176,
                   unableToMoveReplacement2 = 1177;

const std::string from = "C:\\p\\from", to = "C:\\p\\to", folder = "C:\\p\\folder";

// A raw table whose changing members fail with `code` for their first `held` tries (every try
// when `held` is negative) and then succeed. Status reads answer from `statuses`: a path that is
// not there is missing.
struct heldDisk {
  heldDisk(uint32_t code, int held) : code(code), held(held) {}

  uint32_t code;
  int held;
  int tries = 0;
  std::vector<uint32_t> waits;
  std::map<std::string, uint32_t> statuses{{from, 0}};  // path -> status read's error, 0 for none
  std::map<std::string, uint32_t> attributes;           // path -> attributes; absent: 0
  std::vector<std::string> listed;                      // what `folder` lists
  uint32_t listError = 0;
  std::function<void(int tries)> afterTry;  // changes the disk between tries

  error attempt() {
    ++tries;
    error e = held < 0 || tries <= held ? systemError(code) : error();
    if (afterTry) afterTry(tries);
    return e;
  }

  fileSystemOperations table() {
    fileSystemOperations ops;
    auto fail = [this](auto&&...) { return attempt(); };
    auto failWithValue = [this](auto&&...) -> result<std::string> {
      if (error e = attempt()) return e;
      return std::string();
    };
    ops.rename = fail;
    ops.replace = fail;
    ops.removeFile = fail;
    ops.removeTree = fail;
    ops.removeEmptyFolder = fail;
    ops.createFolderTree = fail;
    ops.writeNewFile = fail;
    ops.writeFile = fail;
    ops.createUniqueFile = failWithValue;
    ops.createUniqueFolder = failWithValue;
    ops.readFile = failWithValue;
    ops.statNoFollow = [this](const std::string& path) -> result<fileStatus> {
      auto it = statuses.find(path);
      if (it == statuses.end()) return systemError(fileNotFound);
      if (it->second != 0) return systemError(it->second);
      return fileStatus{};
    };
    ops.attributes = [this](const std::string& path) -> result<uint32_t> {
      auto it = attributes.find(path);
      return it == attributes.end() ? 0u : it->second;
    };
    ops.list = [this](const std::string& path) -> result<std::vector<directoryEntry>> {
      EXPECT_EQ(path, folder);
      if (listError != 0) return systemError(listError);
      std::vector<directoryEntry> entries;
      for (const std::string& name : listed) entries.push_back({name, {}});
      return entries;
    };
    ops.wait = [this](uint32_t milliseconds) { waits.push_back(milliseconds); };
    return ops;
  }
};

error run(const fileSystemOperations& fs, const std::string& operation) {
  auto errorOf = [](auto made) { return made.ok() ? error() : std::move(made).err(); };
  if (operation == "rename") return fs.rename(from, to);
  if (operation == "replace") return fs.replace(from, to);
  if (operation == "removeFile") return fs.removeFile(from);
  if (operation == "removeTree") return fs.removeTree(folder);
  if (operation == "removeEmptyFolder") return fs.removeEmptyFolder(folder);
  if (operation == "createFolderTree") return fs.createFolderTree(folder);
  if (operation == "writeNewFile") return fs.writeNewFile(from, "x");
  if (operation == "writeFile") return fs.writeFile(from, "x");
  if (operation == "createUniqueFile") return errorOf(fs.createUniqueFile(folder, "x"));
  if (operation == "createUniqueFolder") return errorOf(fs.createUniqueFolder(folder, "x"));
  if (operation == "readFile") return errorOf(fs.readFile(from, 10));
  ADD_FAILURE() << "no such operation " << operation;
  return {};
}

// Ten, doubling to 250, then 250 until 5,000 in all, the last one cut to fit.
std::vector<uint32_t> wholeBudget() {
  std::vector<uint32_t> waits = {10, 20, 40, 80, 160};
  waits.insert(waits.end(), 18, 250);
  waits.push_back(190);
  return waits;
}

struct holdCase {
  const char* operation;
  uint32_t code;
  int held;
  std::vector<std::string> listed = {};  // for removeEmptyFolder: what the folder still lists
};

TEST(HoldRetries, AHoldThatEndsIsWaitedOut) {
  // A file removed while it is held still has its name until the hold ends, and its status read
  // is denied meanwhile; "gone" has ended its hold since it was listed.
  const std::vector<std::string> leaving = {"held.txt", "gone"};
  const std::vector<holdCase> cases = {
      {"rename", accessDenied, 1},
      {"rename", sharingViolation, 3},
      {"rename", lockViolation, 2},
      {"replace", sharingViolation, 1},
      {"replace", unableToRemoveReplaced, 6},
      {"removeFile", accessDenied, 2},
      {"removeFile", lockViolation, 1},
      {"removeTree", sharingViolation, 1},
      {"removeTree", dirNotEmpty, 7},
      {"removeEmptyFolder", accessDenied, 1},
      {"removeEmptyFolder", dirNotEmpty, 2, leaving},
      {"removeEmptyFolder", dirNotEmpty, 1, {}},
  };
  const std::vector<uint32_t> schedule = {10, 20, 40, 80, 160, 250, 250};
  for (const holdCase& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.code));
    heldDisk disk(c.code, c.held);
    disk.listed = c.listed;
    disk.statuses[folder + "\\held.txt"] = accessDenied;
    error e = run(withHoldRetries(disk.table()), c.operation);
    EXPECT_FALSE(e) << e.message();
    EXPECT_EQ(disk.tries, c.held + 1);
    EXPECT_EQ(disk.waits, std::vector<uint32_t>(schedule.begin(), schedule.begin() + c.held));
  }
}

TEST(HoldRetries, AHoldThatNeverEndsGivesItsErrorAfterFiveSecondsOfWaits) {
  const std::vector<holdCase> cases = {
      {"rename", sharingViolation, -1},
      {"replace", unableToRemoveReplaced, -1},
      {"removeFile", accessDenied, -1},
      {"removeTree", dirNotEmpty, -1},
      {"removeEmptyFolder", lockViolation, -1},
      {"removeEmptyFolder", dirNotEmpty, -1, {"held.txt"}},
  };
  for (const holdCase& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.code));
    heldDisk disk(c.code, c.held);
    disk.listed = c.listed;
    disk.statuses[folder + "\\held.txt"] = accessDenied;
    error e = run(withHoldRetries(disk.table()), c.operation);
    EXPECT_EQ(e.systemCode(), c.code) << e.message();
    EXPECT_EQ(disk.waits, wholeBudget());
    EXPECT_EQ(disk.tries, 25);
  }
}

TEST(HoldRetries, OtherErrorsAndCreationsEndAtOnce) {
  const std::vector<holdCase> cases = {
      {"rename", alreadyExists, -1},
      {"rename", fileNotFound, -1},
      {"rename", dirNotEmpty, -1},
      {"replace", unableToMoveReplacement, -1},
      {"replace", unableToMoveReplacement2, -1},
      {"removeFile", fileNotFound, -1},
      {"removeFile", dirNotEmpty, -1},
      {"removeTree", invalidName, -1},
      {"removeEmptyFolder", fileNotFound, -1},
      // A folder that really holds something: the install's removal of a backup folder only
      // if it is empty.
      {"removeEmptyFolder", dirNotEmpty, -1, {"held.txt", "kept"}},
      {"createFolderTree", accessDenied, -1},
      {"createUniqueFolder", sharingViolation, -1},
      {"createUniqueFile", accessDenied, -1},
      {"writeNewFile", sharingViolation, -1},
      {"writeFile", lockViolation, -1},
      {"readFile", sharingViolation, -1},
  };
  for (const holdCase& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.code));
    heldDisk disk(c.code, c.held);
    disk.listed = c.listed;
    disk.statuses[folder + "\\held.txt"] = accessDenied;
    disk.statuses[folder + "\\kept"] = 0;
    error e = run(withHoldRetries(disk.table()), c.operation);
    EXPECT_EQ(e.systemCode(), c.code) << e.message();
    EXPECT_EQ(disk.tries, 1);
    EXPECT_TRUE(disk.waits.empty());
  }
}

TEST(HoldRetries, AFolderThatCannotBeListedIsNotWaitedFor) {
  heldDisk disk(dirNotEmpty, -1);
  disk.listError = accessDenied;
  error e = withHoldRetries(disk.table()).removeEmptyFolder(folder);
  EXPECT_EQ(e.systemCode(), dirNotEmpty);
  EXPECT_EQ(disk.tries, 1);
  EXPECT_TRUE(disk.waits.empty());
}

// Another program may move the source away, or make the destination, while the rename waits: the
// next try would fail for that reason and hide the hold.
TEST(HoldRetries, ARenameEndsWithItsHoldWhenItsSourceGoesOrItsDestinationAppears) {
  struct change {
    const char* name;
    int afterTries;
    std::function<void(std::map<std::string, uint32_t>&)> apply;
  };
  const std::vector<change> changes = {
      {"source moved away", 1, [](auto& statuses) { statuses.erase(from); }},
      {"source unreadable", 2, [](auto& statuses) { statuses[from] = accessDenied; }},
      {"destination made", 1, [](auto& statuses) { statuses[to] = 0; }},
      {"destination made later", 3, [](auto& statuses) { statuses[to] = 0; }},
      {"destination unreadable", 1, [](auto& statuses) { statuses[to] = accessDenied; }},
  };
  const std::vector<uint32_t> schedule = {10, 20, 40};
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    heldDisk disk(sharingViolation, -1);
    disk.afterTry = [&](int tries) {
      if (tries == c.afterTries) c.apply(disk.statuses);
    };
    error e = withHoldRetries(disk.table()).rename(from, to);
    EXPECT_EQ(e.systemCode(), sharingViolation) << e.message();
    EXPECT_EQ(disk.tries, c.afterTries);
    EXPECT_EQ(disk.waits, std::vector<uint32_t>(schedule.begin(), schedule.begin() + c.afterTries));
  }
}

// Windows refuses to remove or replace a read-only entry with ERROR_ACCESS_DENIED for as long as
// the attribute is set, which a scanner's hold gives too. The replacement tells them apart by the
// attribute; the removals clear it before they try, so a denial that they give is a hold, and one
// whose attribute could not be cleared comes as ERROR_FILE_READ_ONLY and ends at once.
TEST(HoldRetries, AReadOnlyEntryEndsAtOnceOnlyWhenItsAttributeStays) {
  constexpr uint32_t readOnly = 0x1, directory = 0x10, archive = 0x20, fileReadOnly = 6009;
  struct readOnlyCase {
    const char* what;
    const char* operation;
    std::string subject;  // the entry whose attributes decide
    uint32_t attributes;
    uint32_t code;
    int held;  // -1: every try fails
    int tries;
    size_t waits;
  };
  const size_t wholeBudgetWaits = wholeBudget().size();
  const std::vector<readOnlyCase> cases = {
      {"read-only file replaced", "replace", from, readOnly | archive, accessDenied, -1, 1, 0},
      {"read-only file removed, attribute kept", "removeFile", from, readOnly, fileReadOnly, -1, 1,
       0},
      {"read-only folder removed, attribute kept", "removeEmptyFolder", folder,
       directory | readOnly, fileReadOnly, -1, 1, 0},
      {"read-only tree removed, attribute kept", "removeTree", folder, directory | readOnly,
       fileReadOnly, -1, 1, 0},
      // The removal cleared the attribute and was denied: someone holds the entry.
      {"held read-only file removed", "removeFile", from, readOnly, accessDenied, 2, 3, 2},
      {"read-only file held past the bound", "removeFile", from, readOnly, accessDenied, -1, 25,
       wholeBudgetWaits},
      {"held read-only folder removed", "removeEmptyFolder", folder, directory | readOnly,
       accessDenied, 1, 2, 1},
      {"held read-only tree removed", "removeTree", folder, directory | readOnly, accessDenied, 2,
       3, 2},
      // Windows renames a read-only entry: a denied rename is a hold.
      {"held read-only source renamed", "rename", from, readOnly, accessDenied, 1, 2, 1},
      // A hold on a writable entry is waited out as before.
      {"held writable file replaced", "replace", from, archive, accessDenied, 2, 3, 2},
      {"held writable folder removed", "removeEmptyFolder", folder, directory, accessDenied, 1, 2,
       1},
      // A sharing violation is a hold whatever the attributes say.
      {"read-only file shared", "removeFile", from, readOnly, sharingViolation, 1, 2, 1},
  };
  for (const readOnlyCase& c : cases) {
    SCOPED_TRACE(c.what);
    heldDisk disk(c.code, c.held);
    disk.attributes[c.subject] = c.attributes;
    error e = run(withHoldRetries(disk.table()), c.operation);
    if (c.held < 0) {
      EXPECT_EQ(e.systemCode(), c.code) << e.message();
    } else {
      EXPECT_FALSE(e) << e.message();
    }
    EXPECT_EQ(disk.tries, c.tries);
    EXPECT_EQ(disk.waits.size(), c.waits);
  }
}

}  // namespace
}  // namespace pel
