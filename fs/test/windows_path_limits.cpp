/*
 * Wraps the path-taking entries in a copy of the real system calls with a length check. limitPaths
 * serves them all: it measures the wide-string arguments, then returns the call's own failure
 * value or passes the arguments on.
 */
#include "fs/test/windows_path_limits.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <type_traits>

namespace pel::test {

namespace {

template <class R, class... A>
void limitPaths(std::function<R(A...)>& call, size_t limit, std::type_identity_t<R> failure,
                size_t& longestSeen) {
  // `longestSeen` is held by reference, so the caller's variable must outlive the table and its
  // copies.
  call = [real = std::move(call), limit, failure, &longestSeen](A... args) -> R {
    bool refused = false;
    // The length leaves out the NUL: with a limit of 260, 259 characters pass and 260 are refused.
    // A prefixed path is measured but not refused.
    auto check = [&](auto arg) {
      if constexpr (std::is_same_v<decltype(arg), const wchar_t*>) {
        const std::wstring_view path = arg;
        longestSeen = std::max(longestSeen, path.size());
        if (!path.starts_with(L"\\\\?\\") && path.size() >= limit) refused = true;
      }
    };
    (check(args), ...);
    // Decided after the fold, so both paths of a move are measured even when the first is too
    // long.
    if (refused) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return failure;
    }
    return real(args...);
  };
}

}  // namespace

win32::systemCalls withoutLongPathPolicy(size_t& longestSeen) {
  win32::systemCalls calls = win32::realSystemCalls();
  limitPaths(calls.createFile, pathLimit, INVALID_HANDLE_VALUE, longestSeen);
  limitPaths(calls.getFileAttributes, pathLimit, INVALID_FILE_ATTRIBUTES, longestSeen);
  limitPaths(calls.getFileAttributesEx, pathLimit, FALSE, longestSeen);
  limitPaths(calls.setFileAttributes, pathLimit, FALSE, longestSeen);
  limitPaths(calls.findFirstFile, pathLimit, INVALID_HANDLE_VALUE, longestSeen);
  // An unprefixed path of 250 characters fails here, yet passes the other calls.
  limitPaths(calls.createDirectory, folderCreationLimit, FALSE, longestSeen);
  limitPaths(calls.removeDirectory, pathLimit, FALSE, longestSeen);
  limitPaths(calls.deleteFile, pathLimit, FALSE, longestSeen);
  limitPaths(calls.moveFile, pathLimit, FALSE, longestSeen);
  limitPaths(calls.replaceFile, pathLimit, FALSE, longestSeen);
  return calls;
}

}  // namespace pel::test
