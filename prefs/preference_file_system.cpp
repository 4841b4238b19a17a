/*
 * Lists folders, reads files up to a bound, writes them and swaps one for another through Win32,
 * handing failures back as error values. Listing, reading and replacing are reached through the
 * record that tests can alter; the writing functions are called directly. A replacement runs from
 * createTemporaryFile through writeFlushAndClose to replaceFile, in that order, because the
 * temporary file is opened without sharing and must be closed before it can be moved.
 */
#include "prefs/preference_file_system.h"

#include <windows.h>
// bcrypt.h needs windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <string_view>

#include "base/paths.h"
#include "base/utf.h"
#include "install/folders.h"

namespace pel {

namespace {

fileStatus statusOf(const WIN32_FIND_DATAW& data) {
  fileStatus status;
  status.attributes = data.dwFileAttributes;
  // dwReserved0 holds the reparse tag only for entries that are reparse points.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    status.reparseTag = data.dwReserved0;
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32. High
  // 1 and low 5 give 4,294,967,301.
  status.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return status;
}


}  // namespace

result<std::vector<directoryEntry>> listFolder(const std::string& folder) {
  std::vector<directoryEntry> entries;
  WIN32_FIND_DATAW data;
  uniqueFind find(FindFirstFileW(widen(joinPath(folder, "*")).c_str(), &data));
  if (!find) {
    // A volume root with nothing in it has no "." entry to find either.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return entries;
    return lastError();
  }
  // FindFirstFileW has already delivered an entry, so each round stores one before asking for the
  // next. An error midway discards the whole list, so a caller never takes part of a folder for
  // all of it.
  for (;;) {
    std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") entries.push_back({narrow(name), statusOf(data)});
    if (!FindNextFileW(find.get(), &data)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return entries;
      return lastError();
    }
  }
}

result<std::string> readFileBounded(const std::string& path, uint64_t maxBytes) {
  // The host may have its preference file open; sharing everything keeps it undisturbed.
  uniqueFile file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return lastError();
  std::string data;
  // One byte more than allowed reveals a longer file: with maxBytes 10, a 10-byte file gives 10
  // bytes and a 5,000-byte file gives 11.
  const uint64_t wanted = maxBytes + 1;
  char buffer[65536];
  while (data.size() < wanted) {
    DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(sizeof buffer, wanted - data.size()));
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, chunk, &got, nullptr)) return lastError();
    if (got == 0) break;
    data.append(buffer, got);
  }
  return data;
}

// Without a backup name ReplaceFileW keeps no copy of the old file, so a caller that needs one
// must make it first.
error replaceFile(const std::string& replaced, const std::string& replacement) {
  if (!ReplaceFileW(widen(replaced).c_str(), widen(replacement).c_str(), nullptr, 0, nullptr,
                    nullptr))
    return lastError();
  return {};
}

const preferenceFileSystem& systemPreferenceFileSystem() {
  static const preferenceFileSystem fs{systemMetadata(), listFolder, readFileBounded, replaceFile};
  return fs;
}


namespace {

error writeAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB. A short
    // write is continued from where it stopped.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return lastError();
    // A disk write that succeeds without progress would loop for ever.
    if (written == 0) return systemError(ERROR_WRITE_FAULT);
    data.remove_prefix(written);
  }
  return {};
}

}  // namespace

error writeFlushAndClose(uniqueFile file, std::string_view data) {
  error written = writeAll(file.get(), data);
  error flushed;
  if (!FlushFileBuffers(file.get())) flushed = lastError();
  error closed;
  // release() gives up ownership, so the handle is closed once and a failed close can still be
  // reported.
  if (!CloseHandle(file.release())) closed = lastError();
  return joinErrors({written, flushed, closed});
}

error writeWholeFile(const std::string& path, std::string_view data) {
  uniqueFile file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return lastError();
  return writeFlushAndClose(std::move(file), data);
}

result<temporaryFile> createTemporaryFile(const std::string& folder, std::string_view prefix) {
  // With 64 random bits a clash means someone made the name on purpose; a few tries suffice.
  constexpr int attempts = 8;
  for (int i = 0;; ++i) {
    result<std::string> suffix = randomHexName();
    if (!suffix.ok()) return std::move(suffix).err();
    std::string path = joinPath(folder, std::string(prefix) + suffix.value());
    uniqueFile file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return temporaryFile{std::move(file), std::move(path)};
    DWORD code = GetLastError();
    // Only a name clash is worth another random name; other errors, such as a denied folder,
    // return at once. The eighth clash, at i = 7, is returned as the error.
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || i + 1 == attempts)
      return systemError(code);
  }
}

}  // namespace pel
