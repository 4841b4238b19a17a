#include <gtest/gtest.h>
#include <windows.h>
// tlhelp32.h needs windows.h first.
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "prefs/preference_files.h"
#include "testing/files.h"
#include "testing/temporary_folder.h"

namespace pel {
namespace {

std::string ownFolder() {
  wchar_t buffer[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return parentPath(narrow(std::wstring_view(buffer, length)));
}

bool listed(DWORD pid) {
  uniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID == pid) return true;
  return false;
}

// A stand-in host: the sleeper program started from a copy with the given file name, ended
// when the object goes.
class fakeHost {
 public:
  explicit fakeHost(const std::string& executable) {
    std::wstring commandLine = L"\"" + widen(executable) + L"\"";
    // No console: under Wine a console child gets a conhost.exe that outlives it.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(widen(executable).c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS, nullptr, nullptr, &startup, &info)) {
      ADD_FAILURE() << "cannot start " << executable << ": " << GetLastError();
      return;
    }
    process_.reset(info.hProcess);
    CloseHandle(info.hThread);
    pid_ = info.dwProcessId;
    for (int i = 0; i < 200 && !listed(pid_); ++i) Sleep(50);
    EXPECT_TRUE(listed(pid_)) << executable;
  }
  ~fakeHost() {
    if (!process_) return;
    TerminateProcess(process_.get(), 0);
    EXPECT_EQ(WaitForSingleObject(process_.get(), 30000), WAIT_OBJECT_0);
  }
  fakeHost(const fakeHost&) = delete;
  fakeHost& operator=(const fakeHost&) = delete;

  bool started() const { return static_cast<bool>(process_); }

 private:
  uniqueKernelHandle process_;
  DWORD pid_ = 0;
};

TEST(CanWriteAEPreferences, FalseOnlyWhileAHostExecutableRuns) {
  ASSERT_TRUE(canWriteAEPreferences()) << "a host process is running before the test";
  const std::string sleeper = joinPath(ownFolder(), "prefs_sleeper.exe");
  test::temporaryFolder scratch;

  struct hostCase {
    const char* fileName;
    bool expected;
  };
  const std::vector<hostCase> cases = {
      {"AfterFX.exe", false},      {"afterfx.EXE", false},     {"AERender.exe", false},
      {"aerenderCore.exe", false}, {"AfterFX Beta.exe", true}, {"afterfx.exe.exe", true},
      {"xafterfx.exe", true},
  };
  int n = 0;
  for (const hostCase& c : cases) {
    // One folder per copy: names that differ only in letter case are one file on Windows.
    const std::string copy = joinPath(scratch.path(), std::to_string(++n), c.fileName);
    test::makeFolder(parentPath(copy));
    ASSERT_TRUE(CopyFileW(widen(sleeper).c_str(), widen(copy).c_str(), TRUE)) << GetLastError();
    {
      fakeHost host(copy);
      ASSERT_TRUE(host.started());
      EXPECT_EQ(canWriteAEPreferences(), c.expected) << c.fileName;
    }
    EXPECT_TRUE(canWriteAEPreferences()) << "after " << c.fileName << " ended";
  }
}

}  // namespace
}  // namespace pel
