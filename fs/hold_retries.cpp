#include "fs/hold_retries.h"

#include <algorithm>
#include <utility>

#include "base/paths.h"

namespace pel {

namespace {

// System error codes, spelled out so that the policy builds and is tested natively too.
constexpr uint32_t accessDenied = 5;               // ERROR_ACCESS_DENIED
constexpr uint32_t sharingViolation = 32;          // ERROR_SHARING_VIOLATION
constexpr uint32_t lockViolation = 33;             // ERROR_LOCK_VIOLATION
constexpr uint32_t folderNotEmpty = 145;           // ERROR_DIR_NOT_EMPTY
constexpr uint32_t unableToRemoveReplaced = 1175;  // ERROR_UNABLE_TO_REMOVE_REPLACED

bool isHoldCode(uint32_t code) {
  return code == accessDenied || code == sharingViolation || code == lockViolation;
}

// A hold's error on `subject`, unless the refusal is its read-only attribute: Windows denies the
// replacement of a read-only file for as long as the attribute is set, and no wait changes that.
// (The removals clear the attribute themselves and say when they could not: ERROR_FILE_READ_ONLY,
// which is no hold.)
std::function<bool(const error&)> heldUnlessReadOnly(const fileSystemOperations& raw,
                                                     const std::string& subject) {
  return [attributes = raw.attributes, subject](const error& e) {
    if (!isHoldCode(e.systemCode())) return false;
    if (e.systemCode() != accessDenied) return true;
    result<uint32_t> found = attributes(subject);
    return !found.ok() || (found.value() & attributeReadOnly) == 0;
  };
}

// Tries `attempt` until it succeeds, fails with an error for which `held` is false, or the waits
// have used up the budget; gives its last result. `mayTryAgain` is asked after each wait, before
// the next try.
template <class Attempt, class Held, class MayTryAgain>
error retryWhileHeld(const std::function<void(uint32_t)>& wait, const Attempt& attempt,
                     const Held& held, const MayTryAgain& mayTryAgain) {
  error last = attempt();
  uint32_t waited = 0;
  uint32_t next = firstHoldWaitMs;
  while (last && waited < holdWaitBudgetMs && held(last)) {
    const uint32_t pause = std::min(next, holdWaitBudgetMs - waited);
    wait(pause);
    waited += pause;
    next = std::min(2 * next, longestHoldWaitMs);
    if (!mayTryAgain()) break;
    last = attempt();
  }
  return last;
}

bool alwaysTryAgain() {
  return true;
}

// True while nothing that `folder` lists is there to stay: each entry's status read fails as
// missing, or as denied, which is what a file removed while it is held gives until the hold
// ends.
bool holdsOnlyLeavingEntries(const fileSystemOperations& raw, const std::string& folder) {
  result<std::vector<directoryEntry>> entries = raw.list(folder);
  if (!entries.ok()) return false;
  for (const directoryEntry& entry : entries.value()) {
    result<fileStatus> status = raw.statNoFollow(joinPath(folder, entry.name));
    if (status.ok()) return false;
    if (!isNotFound(status.err()) && status.err().systemCode() != accessDenied) return false;
  }
  return true;
}

}  // namespace

fileSystemOperations withHoldRetries(const fileSystemOperations& raw) {
  fileSystemOperations retried = raw;
  const auto wait = raw.wait;

  // Windows renames read-only files and folders, and the removals have cleared the attribute
  // before they were denied: a denial is a hold whatever the attributes say.
  const auto held = [](const error& e) { return isHoldCode(e.systemCode()); };
  retried.rename = [wait, held, rename = raw.rename, stat = raw.statNoFollow](
                       const std::string& from, const std::string& to) {
    // A source that has gone or a destination that has appeared meanwhile would make the next
    // try fail for another reason, and hide why this one failed.
    auto stillApplies = [&] {
      if (!stat(from).ok()) return false;
      result<fileStatus> destination = stat(to);
      return !destination.ok() && isNotFound(destination.err());
    };
    return retryWhileHeld(
        wait, [&] { return rename(from, to); }, held, stillApplies);
  };

  retried.replace = [wait, raw, replace = raw.replace](const std::string& replaced,
                                                       const std::string& replacement) {
    const auto held = heldUnlessReadOnly(raw, replaced);
    auto heldOrUnmoved = [&](const error& e) {
      return held(e) || e.systemCode() == unableToRemoveReplaced;
    };
    return retryWhileHeld(
        wait, [&] { return replace(replaced, replacement); }, heldOrUnmoved, alwaysTryAgain);
  };

  retried.removeFile = [wait, held, removeFile = raw.removeFile](const std::string& path) {
    return retryWhileHeld(
        wait, [&] { return removeFile(path); }, held, alwaysTryAgain);
  };

  retried.removeTree = [wait, held, removeTree = raw.removeTree](const std::string& path) {
    // Everything inside was removed by this very try: what the folder still holds is held.
    auto heldOrNotEmpty = [&](const error& e) {
      return held(e) || e.systemCode() == folderNotEmpty;
    };
    return retryWhileHeld(
        wait, [&] { return removeTree(path); }, heldOrNotEmpty, alwaysTryAgain);
  };

  retried.removeEmptyFolder = [wait, held, raw](const std::string& path) {
    auto heldOrLeaving = [&](const error& e) {
      if (held(e)) return true;
      return e.systemCode() == folderNotEmpty && holdsOnlyLeavingEntries(raw, path);
    };
    return retryWhileHeld(
        wait, [&] { return raw.removeEmptyFolder(path); }, heldOrLeaving, alwaysTryAgain);
  };
  return retried;
}

}  // namespace pel
