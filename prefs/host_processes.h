// The host-process test's view of the running processes, in one replaceable record: a test stands
// in for another user's processes and for processes whose owner cannot be read, which it cannot
// start itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace pel {

struct processEntry {
  uint32_t id = 0;
  std::wstring executable;  // the executable's file name, without its folder
};

struct processQueries {
  // Every process of the system (CreateToolhelp32Snapshot); an error when the list could not be
  // read to its end.
  std::function<result<std::vector<processEntry>>()> list;
  // Whether the process's token user is this process's user; an error when the process or its
  // token cannot be opened (another user's process, as a rule, or one that has ended).
  std::function<result<bool>(uint32_t id)> ownedByThisUser;
  // Whether the process runs in this process's session (ProcessIdToSessionId).
  std::function<result<bool>(uint32_t id)> inThisSession;
};

// The queries on the Win32 API. The record lives for the whole program.
const processQueries& realProcessQueries();

// True only when the whole process list could be read and no host process ("afterfx.exe",
// "aerender.exe", "aerendercore.exe" in any letter case) of this user runs: one whose token user
// is ours, or, when its owner cannot be read, one in our session (or whose session cannot be
// read either). Another user's host on a shared computer (fast user switching, a terminal server)
// keeps nothing of ours unchanged, and this user could not close it.
[[nodiscard]] bool canWriteAEPreferences(const processQueries& queries);

}  // namespace pel
