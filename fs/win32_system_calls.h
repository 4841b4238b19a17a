// The Win32 calls of the file-system layer that take or give a path, gathered in one replaceable
// record: a test stands in for what Windows does and Wine does not (the path-length limits without
// the LongPathsEnabled policy, names that are not valid UTF-16, a file that a scanner refuses to
// open). Each member is the W call with the arguments that the layer always passes left out; like
// the real call, a member that fails sets the thread's last-error value. The other calls on
// handles (ReadFile, WriteFile, FindClose, ...) are made directly. A test builds the operation
// table on calls of its own with win32FileSystem, and puts withHoldRetries over it where the
// install's retries belong in what it checks.
#pragma once

#include <windows.h>

#include <functional>

#include "fs/file_system.h"

namespace pel::win32 {

struct systemCalls {
  // CreateFileW without security attributes or template.
  std::function<HANDLE(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags)>
      createFile;
  std::function<DWORD(const wchar_t* path)> getFileAttributes;
  // GetFileAttributesExW for GetFileExInfoStandard.
  std::function<BOOL(const wchar_t* path, WIN32_FILE_ATTRIBUTE_DATA* data)> getFileAttributesEx;
  std::function<BOOL(const wchar_t* path, DWORD attributes)> setFileAttributes;
  std::function<HANDLE(const wchar_t* pattern, WIN32_FIND_DATAW* data)> findFirstFile;
  std::function<BOOL(HANDLE search, WIN32_FIND_DATAW* data)> findNextFile;
  // CreateDirectoryW without security attributes.
  std::function<BOOL(const wchar_t* path)> createDirectory;
  std::function<BOOL(const wchar_t* path)> removeDirectory;
  std::function<BOOL(const wchar_t* path)> deleteFile;
  // MoveFileExW.
  std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> moveFile;
  // ReplaceFileW without a backup name, flags or reserved arguments.
  std::function<BOOL(const wchar_t* replaced, const wchar_t* replacement)> replaceFile;
};

// The calls on the Win32 API. The record lives for the whole program.
const systemCalls& realSystemCalls();

}  // namespace pel::win32

namespace pel {

// The operation table on `calls`, without the retries of withHoldRetries: each member makes one
// try. `wait` is Sleep. The table keeps its own copy of `calls`.
fileSystemOperations win32FileSystem(const win32::systemCalls& calls);

}  // namespace pel
