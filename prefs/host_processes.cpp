// The host-process test that guards every preference replacement.
#include "prefs/host_processes.h"

#include <windows.h>
// tlhelp32.h needs windows.h first.
#include <tlhelp32.h>

#include <cwchar>
#include <string>
#include <string_view>

#include "base/handles.h"
#include "prefs/preference_files.h"

namespace pel {

namespace {

#ifdef _WIN64
static_assert(sizeof(PROCESSENTRY32W) == 568);
#endif

// Executable names compare by Unicode lower-casing, not by the user's locale, so that a Turkish
// dotted or dotless I cannot hide a host.
std::wstring lowerCase(std::wstring_view name) {
  if (name.empty()) return {};
  int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, name.data(),
                             static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return std::wstring(name);
  std::wstring lowered(static_cast<size_t>(length), L'\0');
  length =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, name.data(),
                    static_cast<int>(name.size()), lowered.data(), length, nullptr, nullptr, 0);
  if (length <= 0) return std::wstring(name);
  lowered.resize(static_cast<size_t>(length));
  return lowered;
}

bool isHostExecutable(std::wstring_view executable) {
  std::wstring name = lowerCase(executable);
  return name == L"afterfx.exe" || name == L"aerender.exe" || name == L"aerendercore.exe";
}

result<std::vector<processEntry>> listProcesses() {
  uniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return lastError();
  std::vector<processEntry> processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry))
    processes.push_back(
        {entry.th32ProcessID, std::wstring(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH))});
  // Only the regular end of the list proves that no host was missed.
  if (GetLastError() != ERROR_NO_MORE_FILES) return lastError();
  return processes;
}

// The user SID of a process's token, as bytes.
result<std::string> tokenUser(HANDLE process) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) return lastError();
  uniqueKernelHandle token(opened);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return lastError();
  std::string buffer(size, '\0');
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return lastError();
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return systemError(ERROR_INVALID_SID);
  return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

result<bool> ownedByThisUser(uint32_t id) {
  // The limited right is granted for most processes of other users too; their token is not.
  uniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) return lastError();
  result<std::string> theirs = tokenUser(process.get());
  if (!theirs.ok()) return std::move(theirs).err();
  result<std::string> ours = tokenUser(GetCurrentProcess());
  if (!ours.ok()) return std::move(ours).err();
  return theirs.value() == ours.value();
}

result<bool> inThisSession(uint32_t id) {
  DWORD theirs = 0, ours = 0;
  if (!ProcessIdToSessionId(id, &theirs)) return lastError();
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &ours)) return lastError();
  return theirs == ours;
}

// Whether a host process keeps this user's preferences from being rewritten now. When in doubt it
// does: the preferences then stay as they are, which is always safe.
bool counts(const processQueries& queries, uint32_t id) {
  result<bool> ours = queries.ownedByThisUser(id);
  if (ours.ok()) return ours.value();
  result<bool> here = queries.inThisSession(id);
  return !here.ok() || here.value();
}

}  // namespace

const processQueries& realProcessQueries() {
  static const processQueries queries{
      .list = listProcesses,
      .ownedByThisUser = ownedByThisUser,
      .inThisSession = inThisSession,
  };
  return queries;
}

bool canWriteAEPreferences(const processQueries& queries) {
  result<std::vector<processEntry>> processes = queries.list();
  if (!processes.ok()) return false;
  for (const processEntry& process : processes.value())
    if (isHostExecutable(process.executable) && counts(queries, process.id)) return false;
  return true;
}

bool canWriteAEPreferences() {
  return canWriteAEPreferences(realProcessQueries());
}

}  // namespace pel
