/*
 * Checks the host test on real processes, on invented ones and on the test's own process. For the
 * real ones a sleeper program is copied under names like or unlike a host's, and fakeHost keeps
 * each copy running while the Win32 queries are asked. For the invented ones lambdas over a table
 * answer instead. The first test needs a machine where no host of this user runs.
 */
#include <gtest/gtest.h>
#include <windows.h>
// tlhelp32.h needs windows.h first.
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "prefs/host_processes.h"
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

// Reads the same kind of snapshot as the real process list, so a process found here can be
// expected there. A snapshot that cannot be taken counts as not listed.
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
  // A constructor cannot return an error, so a failed start is recorded as a test failure and
  // leaves process_ empty; the caller asks started() before going on.
  explicit fakeHost(const std::string& executable) {
    // Quoted because the path may contain spaces, and held in a variable because CreateProcessW
    // may write to its command line.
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
    // Waits at most 200 times 50 ms, about 10 seconds: a check made before the process is listed
    // could find no host.
    for (int i = 0; i < 200 && !listed(pid_); ++i) Sleep(50);
    EXPECT_TRUE(listed(pid_)) << executable;
  }
  ~fakeHost() {
    if (!process_) return;
    TerminateProcess(process_.get(), 0);
    // TerminateProcess does not wait for the end, and the next check expects no host to be
    // running.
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
  // The whole name must match apart from letter case: "afterfx.EXE" becomes "afterfx.exe" and
  // blocks, while "afterfx beta.exe" equals none of the host names although it begins like one.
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

// On a shared computer another user's host keeps nothing of ours unchanged: only this user's host
// counts. The owner of another user's process cannot be read as a rule; then the session decides.
TEST(CanWriteAEPreferences, CountsOnlyThisUsersHost) {
  constexpr uint32_t accessDenied = 5;
  struct fakeProcess {
    uint32_t owner;    // 1 this user, 2 another user, 0 unreadable
    uint32_t session;  // 1 this session, 2 another, 0 unreadable
  };
  struct ownerCase {
    const char* what;
    std::vector<fakeProcess> hosts;  // running as AfterFX.exe, in this order
    bool expected;
  };
  // The session matters only when the owner is unreadable: {2, 1} is settled by the owner and
  // gives true, {0, 1} falls back to the session and gives false. With {0, 0} both queries fail,
  // and doubt counts as a host. In {2, 2}, {1, 1} the loop must go on past a host that does not
  // count.
  const std::vector<ownerCase> cases = {
      {"our user", {{1, 1}}, false},
      {"our user in another session", {{1, 2}}, false},
      {"another user", {{2, 1}}, true},
      {"another user in another session", {{2, 2}}, true},
      {"owner unreadable, our session", {{0, 1}}, false},
      {"owner unreadable, another session", {{0, 2}}, true},
      {"owner and session unreadable", {{0, 0}}, false},
      {"another user's host, then ours", {{2, 2}, {1, 1}}, false},
      {"no host", {}, true},
  };
  for (const ownerCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Ids below 1000 are not hosts, so hostOf notices when an owner or session is asked for one of
    // them.
    std::vector<processEntry> entries = {{4, L"System"}, {100, L"explorer.exe"}};
    for (size_t i = 0; i < c.hosts.size(); ++i)
      entries.push_back({static_cast<uint32_t>(1000 + i), L"AfterFX.exe"});
    auto hostOf = [&](uint32_t id) -> const fakeProcess& {
      EXPECT_GE(id, 1000u) << "only host processes are looked at";
      // An id of 4 would wrap round to a huge index, for which at() throws instead of reading
      // outside the vector.
      return c.hosts.at(id - 1000);
    };
    processQueries queries;
    queries.list = [&]() -> result<std::vector<processEntry>> { return entries; };
    queries.ownedByThisUser = [&](uint32_t id) -> result<bool> {
      if (hostOf(id).owner == 0) return systemError(accessDenied);
      return hostOf(id).owner == 1;
    };
    queries.inThisSession = [&](uint32_t id) -> result<bool> {
      if (hostOf(id).session == 0) return systemError(accessDenied);
      return hostOf(id).session == 1;
    };
    EXPECT_EQ(canWriteAEPreferences(queries), c.expected);
  }
  processQueries unreadable;
  // The other two queries stay empty, and calling an empty std::function throws: the answer must
  // come from the failed list alone.
  unreadable.list = []() -> result<std::vector<processEntry>> { return systemError(accessDenied); };
  EXPECT_FALSE(canWriteAEPreferences(unreadable)) << "a list not read to its end";
}

TEST(CanWriteAEPreferences, RealQueriesSeeThisProcessAsOurs) {
  const processQueries& real = realProcessQueries();
  result<std::vector<processEntry>> processes = real.list();
  ASSERT_TRUE(processes.ok()) << processes.err().message();
  const uint32_t self = GetCurrentProcessId();
  EXPECT_TRUE(std::any_of(processes->begin(), processes->end(),
                          [&](const processEntry& p) { return p.id == self; }));
  result<bool> ours = real.ownedByThisUser(self);
  ASSERT_TRUE(ours.ok()) << ours.err().message();
  EXPECT_TRUE(ours.value());
  result<bool> here = real.inThisSession(self);
  ASSERT_TRUE(here.ok()) << here.err().message();
  EXPECT_TRUE(here.value());
  // A process that does not exist has no owner to read.
  EXPECT_FALSE(real.ownedByThisUser(0xFFFFFFF0u).ok());
}

}  // namespace
}  // namespace pel
