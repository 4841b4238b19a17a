// The Win32 layer over fake system calls that stand for what Windows does and Wine 8 does not: the
// path-length limits without the LongPathsEnabled policy, names that are not valid UTF-16, and a
// scanner that refuses to open an infected file. The fakes wrap the real calls, so everything else
// happens on Wine's disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "fs/plain_path.h"
#include "fs/test/windows_path_limits.h"
#include "fs/win32_operations.h"
#include "testing/files.h"
#include "testing/temporary_folder.h"

namespace pel {
namespace {

using test::folderCreationLimit;
using test::pathLimit;
using test::withoutLongPathPolicy;

// A roaming AppData folder as deep as a long user name and a redirected profile make it: the
// extension's folder passes the folder-creation limit, its longest file the path limit.
class LongPaths : public ::testing::Test {
 protected:
  LongPaths() {
    const std::string tail = "\\AppData\\Roaming";
    std::string padding = "Users\\";
    padding.append(215 - temp.path().size() - 1 - padding.size() - tail.size(), 'u');
    appData = temp.path() + "\\" + padding + tail;
  }

  // Everything the install does to files and folders, below `appData`, through `fs`; each result
  // is checked on the disk through the test helpers.
  void installAndRemove(const fileSystemOperations& fs) {
    const std::string extension =
        joinPath(appData, "Adobe", "CEP", "extensions", "com.tovaneae.pelmora");
    const std::string dictionaries = joinPath(extension, "dictionaries");
    const std::string file = joinPath(dictionaries, "properties-en.txt");
    ASSERT_EQ(appData.size(), 215u);
    ASSERT_GE(extension.size(), folderCreationLimit);
    ASSERT_GE(file.size(), pathLimit);

    ASSERT_FALSE(fs.createFolderTree(dictionaries));
    ASSERT_FALSE(fs.writeNewFile(file, "first"));
    EXPECT_EQ(test::readFile(file), "first");
    result<std::string> read = fs.readFile(file, 100);
    ASSERT_TRUE(read.ok()) << read.err().message();
    EXPECT_EQ(read.value(), "first");

    result<std::vector<directoryEntry>> entries = fs.list(dictionaries);
    ASSERT_TRUE(entries.ok()) << entries.err().message();
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "properties-en.txt");
    result<fileStatus> status = fs.statNoFollow(file);
    ASSERT_TRUE(status.ok()) << status.err().message();
    EXPECT_TRUE(isRegularFile(status.value()));
    EXPECT_EQ(status->size, 5u);
    EXPECT_TRUE(fs.attributes(extension).ok());
    EXPECT_FALSE(fs.statFollow(file));
    EXPECT_FALSE(verifyPlainPath(file, fs));
    // A real absence is still "not found".
    EXPECT_TRUE(isNotFound(fs.statNoFollow(joinPath(dictionaries, "missing")).err()));

    result<std::string> temporary = fs.createUniqueFile(dictionaries, ".pelmora-settings-");
    ASSERT_TRUE(temporary.ok()) << temporary.err().message();
    ASSERT_FALSE(fs.writeFile(temporary.value(), "second"));
    ASSERT_FALSE(fs.replace(file, temporary.value()));
    EXPECT_EQ(test::listNames(dictionaries), std::vector<std::string>{"properties-en.txt"});
    EXPECT_EQ(test::readFile(file), "second");

    const std::string backups = joinPath(appData, "Tovane", "PelmoraInstaller", "backups");
    ASSERT_FALSE(fs.createFolderTree(backups));
    result<std::string> backup = fs.createUniqueFolder(backups, "v5-");
    ASSERT_TRUE(backup.ok()) << backup.err().message();
    const std::string moved = joinPath(backup.value(), "com.tovaneae.pelmora");
    ASSERT_FALSE(fs.rename(extension, moved));
    EXPECT_FALSE(test::exists(extension));
    EXPECT_EQ(test::readFile(joinPath(moved, "dictionaries", "properties-en.txt")), "second");

    ASSERT_FALSE(fs.removeFile(joinPath(moved, "dictionaries", "properties-en.txt")));
    ASSERT_FALSE(fs.removeEmptyFolder(joinPath(moved, "dictionaries")));
    EXPECT_EQ(test::listNames(moved), std::vector<std::string>{});
    ASSERT_FALSE(fs.removeTree(appData));
    EXPECT_FALSE(test::exists(appData));
  }

  test::temporaryFolder temp;
  std::string appData;
};

TEST_F(LongPaths, TheRealTableWorksBelowADeepAppDataFolder) {
  installAndRemove(realFileSystem());
}

TEST_F(LongPaths, NoCallDependsOnTheLongPathPolicy) {
  size_t longestSeen = 0;
  const win32::systemCalls calls = withoutLongPathPolicy(longestSeen);
  // The fake does refuse such a path when it comes without the prefix.
  test::makeFolder(appData);
  const std::wstring deep = widen(joinPath(appData, std::string(40, 'd')));
  ASSERT_FALSE(calls.createDirectory(deep.c_str()));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
  ASSERT_EQ(calls.getFileAttributes(widen(joinPath(appData, std::string(50, 'f'))).c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});

  installAndRemove(win32FileSystem(calls));
  EXPECT_GT(longestSeen, pathLimit);
}

TEST_F(LongPaths, APathTooLongEvenForThePrefixIsNeverMissing) {
  const std::string path = joinPath(temp.path(), std::string(40000, 'a'));
  result<fileStatus> status = realFileSystem().statNoFollow(path);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.err().systemCode(), DWORD{ERROR_FILENAME_EXCED_RANGE});
  EXPECT_FALSE(isNotFound(status.err()));
}

// --- NTFS keeps any 16-bit units in a name, unpaired surrogates too; Wine refuses to make such a
// name (its Unix names are UTF-8). The fake keeps U+E000 on Wine's disk for a lone U+D800 on the
// disk it stands for: paths going in are translated one way, names coming out of an enumeration
// the other. Every removal is recorded with the path that the layer gave.
constexpr wchar_t loneSurrogate = 0xD800, standIn = 0xE000;

struct diskPath {
  std::wstring text;
  operator const wchar_t*() const { return text.c_str(); }
};
diskPath onDisk(const wchar_t* path) {
  std::wstring text = path;
  std::replace(text.begin(), text.end(), loneSurrogate, standIn);
  return {text};
}
template <class T>
T onDisk(T other) {
  return other;
}

template <class R, class... A>
void translatePaths(std::function<R(A...)>& call) {
  call = [real = std::move(call)](A... args) -> R { return real(onDisk(args)...); };
}

template <class R, class... A>
void translateFound(std::function<R(A...)>& call) {
  call = [real = std::move(call)](A... args) -> R {
    R found = real(args...);
    WIN32_FIND_DATAW* data = std::get<sizeof...(A) - 1>(std::tie(args...));
    std::replace(std::begin(data->cFileName), std::end(data->cFileName), standIn, loneSurrogate);
    return found;
  };
}

win32::systemCalls withAnyUtf16Names(std::vector<std::wstring>& removed) {
  win32::systemCalls calls = win32::realSystemCalls();
  translatePaths(calls.createFile);
  translatePaths(calls.getFileAttributes);
  translatePaths(calls.getFileAttributesEx);
  translatePaths(calls.setFileAttributes);
  translatePaths(calls.findFirstFile);
  translatePaths(calls.createDirectory);
  translatePaths(calls.removeDirectory);
  translatePaths(calls.deleteFile);
  translatePaths(calls.moveFile);
  translatePaths(calls.replaceFile);
  translateFound(calls.findFirstFile);
  translateFound(calls.findNextFile);
  for (auto* call : {&calls.removeDirectory, &calls.deleteFile}) {
    *call = [real = std::move(*call), &removed](const wchar_t* path) {
      removed.push_back(path);
      return real(path);
    };
  }
  return calls;
}

// The tree removal names every entry with the units that the enumeration gave. Through UTF-8, the
// lone surrogate would turn into U+FFFD and name the sibling "x\uFFFDy" instead.
TEST(TreeRemoval, RemovesANameThatIsNotValidUtf16AsItselfAndNeverItsLookAlike) {
  for (bool siblingHeld : {false, true}) {
    SCOPED_TRACE(siblingHeld ? "sibling held open" : "both removed");
    test::temporaryFolder temp;
    const std::string parent = joinPath(temp.path(), "p");
    test::writeFile(joinPath(parent, narrow(L"x\xE000y"), "inner.txt"), "surrogate");
    const std::string sibling = joinPath(parent, narrow(L"x\xFFFDy"));
    test::writeFile(sibling, "sibling");
    // Windows refuses to remove a file that is open without FILE_SHARE_DELETE, and so does Wine.
    uniqueFile hold;
    if (siblingHeld)
      hold.reset(CreateFileW(test::longPath(sibling).c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_EQ(bool(hold), siblingHeld);

    std::vector<std::wstring> removed;
    error e = win32FileSystem(withAnyUtf16Names(removed)).removeTree(parent);

    const std::wstring root = test::longPath(parent);
    std::vector<std::wstring> expected = {root + L"\\x\xD800y\\inner.txt", root + L"\\x\xD800y",
                                          root + L"\\x\xFFFDy", root};
    std::sort(removed.begin(), removed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    if (siblingHeld) {
      EXPECT_EQ(e.systemCode(), DWORD{ERROR_SHARING_VIOLATION}) << e.message();
      EXPECT_EQ(test::listNames(parent), std::vector<std::string>{narrow(L"x\xFFFDy")});
      EXPECT_EQ(test::readFile(sibling), "sibling");
    } else {
      EXPECT_FALSE(e) << e.message();
      EXPECT_FALSE(test::exists(parent));
    }
  }
}

// --- A real-time scanner refuses to open a file that it found infected (ERROR_VIRUS_INFECTED) or
// has just removed (ERROR_VIRUS_DELETED); Wine has no scanner. The read gives that code, so that
// the caller can show the system's text for it.
// (MinGW's headers do not name the two codes.)
constexpr DWORD virusInfected = 225, virusDeleted = 226;

TEST(ReadFailures, KeepTheSystemsReason) {
  test::temporaryFolder temp;
  const std::string file = joinPath(temp.path(), "index.html");
  test::writeFile(file, "<html>");
  for (DWORD code : {virusInfected, virusDeleted}) {
    win32::systemCalls calls = win32::realSystemCalls();
    calls.createFile = [code](const wchar_t*, DWORD, DWORD, DWORD, DWORD) {
      SetLastError(code);
      return INVALID_HANDLE_VALUE;
    };
    result<std::string> read = win32FileSystem(calls).readFile(file, 100);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.err().systemCode(), code);
    EXPECT_EQ(read.err().message(), systemError(code).message());
  }
}

}  // namespace
}  // namespace pel
