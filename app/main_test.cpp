// Runs the built pelmora-setup.exe as a child process: its window at several system DPIs, its
// exit status and its resources. The system DPI is what Wine reads at process start from
// HKCU\Control Panel\Desktop\LogPixels (which wins over the hardware profile's value), so each
// DPI needs a new process; the value is put back as soon as the window exists.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/launch_guide.h"
#include "app/window_constants.h"
#include "assets/panel_identity.h"
#include "assets/resource_ids.h"
#include "base/handles.h"
#include "base/scope_guard.h"
#include "base/utf.h"

namespace pel {
namespace {

// Looks for the program in the folder of the running test. The + 1 keeps the separator; if there
// is none, npos + 1 wraps to 0 and the bare file name remains.
std::wstring programPath() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"pelmora-setup.exe";
}

// The per-user LogPixels value as it was, to be put back after the test.
struct savedDpi {
  // Empty means that the value did not exist, which is not the same as zero: writeLogPixels then
  // deletes it.
  std::optional<DWORD> value;
};

constexpr const wchar_t* desktopKey = L"Control Panel\\Desktop";

// A failed read, including one of a value that is not a DWORD, gives the empty state.
savedDpi readLogPixels() {
  DWORD value = 0, size = sizeof(value), type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, desktopKey, L"LogPixels", RRF_RT_REG_DWORD, &type, &value,
                   &size) == ERROR_SUCCESS) {
    return {value};
  }
  return {};
}

// Returns void because the ASSERT macros leave the function with a plain return. A caller
// therefore goes on after a failure here.
void writeLogPixels(const savedDpi& dpi) {
  HKEY raw = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, desktopKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &raw, nullptr),
            ERROR_SUCCESS);
  // Takes over the opened key, so that it is closed on both paths below.
  uniqueKey key(raw);
  if (dpi.value) {
    DWORD v = *dpi.value;
    EXPECT_EQ(RegSetValueExW(key.get(), L"LogPixels", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&v), sizeof(v)),
              ERROR_SUCCESS);
  } else {
    // The result is not checked, because the value may already be absent, and that is the state
    // wanted here.
    RegDeleteValueW(key.get(), L"LogPixels");
  }
}

// Carries the process id into the EnumWindows callback and the window handle out of it, through
// the single LPARAM.
struct windowSearch {
  DWORD processId;
  HWND found;
};

HWND mainWindowOf(DWORD processId) {
  windowSearch search{processId, nullptr};
  // Also lists hidden top-level windows, so the main window can be found before it is shown.
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* s = reinterpret_cast<windowSearch*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        // The process id alone is not enough, since a process can own further top-level windows;
        // the class name picks out the main one.
        if (owner == s->processId && std::wstring(name) == mainClassName) {
          s->found = window;
          // Ends the enumeration at the first match.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

RECT childRect(HWND window, const wchar_t* text) {
  HWND control = FindWindowExW(window, nullptr, L"Button", text);
  RECT r{};
  GetWindowRect(control, &r);
  // Treats the rectangle as two points and converts both from screen coordinates to the window's
  // client coordinates, in which the layout is expected.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class Program : public ::testing::TestWithParam<int> {};

TEST_P(Program, WindowFollowsTheSystemDpiAndClosingEndsWithStatusZero) {
  const int dpi = GetParam();
  const savedDpi before = readLogPixels();
  writeLogPixels({static_cast<DWORD>(dpi)});
  // Set up right after the write, so that the user's setting also comes back when an assertion
  // ends the test early.
  scopeGuard restore{[&] { writeLogPixels(before); }};

  // Quoted because the path may contain spaces. It is a named string because CreateProcessW needs
  // a command line it may write to.
  std::wstring command = L"\"" + programPath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process))
      << GetLastError();
  uniqueKernelHandle processHandle(process.hProcess);
  uniqueKernelHandle threadHandle(process.hThread);
  // Declared after the two handles and so run before them: the process handle is still open when a
  // child left over from a failed check is ended.
  scopeGuard stop{[&] {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 1);
    }
  }};

  HWND window = nullptr;
  // Polls for up to 300 * 50 ms = 15 seconds.
  for (int i = 0; i < 300 && window == nullptr; ++i) {
    window = mainWindowOf(process.dwProcessId);
    if (window == nullptr) Sleep(50);
  }
  ASSERT_NE(window, nullptr);
  writeLogPixels(before);  // the child has read its DPI; nobody else should see ours
  // The window exists, hidden, before its controls do; it is shown once they are made.
  for (int i = 0; i < 200 && !IsWindowVisible(window); ++i) Sleep(50);

  // Scales from 96 DPI and rounds to the nearest pixel: 306 at 120 DPI is 382.5 and becomes (36720
  // + 48) / 96 = 383.
  auto s = [&](int v) { return (v * dpi + 48) / 96; };
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, s(468));
  EXPECT_EQ(client.bottom, s(286));
  EXPECT_TRUE(IsWindowVisible(window));
  const RECT action = childRect(window, L"安装");
  EXPECT_EQ(action.left, s(306));
  EXPECT_EQ(action.top, s(232));
  EXPECT_EQ(action.right - action.left, s(134));
  EXPECT_EQ(action.bottom - action.top, s(38));
  const RECT site = childRect(window, L"访问官网");
  EXPECT_EQ(site.left, s(28));
  EXPECT_EQ(site.right - site.left, s(90));

  // Posted, not sent, so a child that hangs while closing cannot block the test; the wait below
  // has a time limit.
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  // Starts at a value other than 0, so a failed query cannot pass for a successful exit.
  DWORD status = 99;
  GetExitCodeProcess(process.hProcess, &status);
  EXPECT_EQ(status, 0u);
}

INSTANTIATE_TEST_SUITE_P(Dpi, Program, ::testing::Values(96, 120, 144));

// Gives a view straight into the loaded module, without a copy, so it must not be used after
// FreeLibrary. A missing resource gives an empty view.
std::string_view resourceBytes(HMODULE module, const wchar_t* type, int id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

TEST(ProgramResources, ManifestIconPictureAndVersion) {
  const std::wstring path = programPath();
  // Loaded as a data file: the resources can be read, but none of the program's code runs.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  scopeGuard unload{[&] { FreeLibrary(module); }};

  // The panel's version and title as the build compiled them in from its manifest.
  const std::string versionAttribute = "version=\"" PEL_PANEL_VERSION_TEXT "\"";
  const std::string description = "<description>" + narrow(PEL_PANEL_TITLE) + "</description>";
  const std::string manifest(resourceBytes(module, RT_MANIFEST, PEL_RESOURCE_MANIFEST));
  for (const char* part :
       {"name=\"Tovane.Pelmora.SetupWindow\"", versionAttribute.c_str(), "type=\"win32\"",
        "processorArchitecture=\"amd64\"", description.c_str(), "level=\"asInvoker\"",
        "uiAccess=\"false\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
        "http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
        "http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>"}) {
    // Searches for fragments, so the order of attributes and the white space in the manifest do
    // not matter.
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
  // The manifest must not ask for any side-by-side assembly.
  EXPECT_EQ(manifest.find("dependency"), std::string::npos);

  // The icon group: 16, 24, 32, 48 and 64 pixels.
  const std::string_view group = resourceBytes(module, RT_GROUP_ICON, PEL_RESOURCE_ICON);
  ASSERT_GE(group.size(), 6u);
  // An icon group starts with a 6-byte header that holds the number of images at offset 4, low
  // byte first. An entry of 14 bytes follows for each image, so five images make 6 + 70 = 76
  // bytes.
  const uint16_t count = static_cast<uint8_t>(group[4]) | (static_cast<uint8_t>(group[5]) << 8);
  ASSERT_EQ(count, 5);
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::vector<int> sizes;
  // The first byte of an entry is the image's width in pixels.
  for (int i = 0; i < count; ++i) sizes.push_back(static_cast<uint8_t>(group[6 + 14 * i]));
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64}));

  // Decodes the picture from the built program itself, whereas loadGuide would take the one in the
  // test's own executable.
  const guideImage picture = decodeGuide(resourceBytes(module, RT_RCDATA, PEL_RESOURCE_GUIDE));
  EXPECT_EQ(picture.width, 1280);
  EXPECT_EQ(picture.height, 545);

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> version(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, version.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointer leads into the version buffer and is valid only as long as that buffer.
  ASSERT_TRUE(VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  const DWORD numbers[] = {PEL_PANEL_VERSION_NUMBERS};
  EXPECT_EQ(fixed->dwFileVersionMS, numbers[0] << 16 | numbers[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, numbers[2] << 16 | numbers[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, numbers[0] << 16 | numbers[1]);
  EXPECT_EQ(fixed->dwProductVersionLS, numbers[2] << 16 | numbers[3]);
  const std::wstring versionText = widen(PEL_PANEL_VERSION_TEXT);
  const std::wstring descriptionText = widen(PEL_PANEL_DESCRIPTION_TEXT);
  struct {
    const wchar_t* name;
    const wchar_t* value;
  } const strings[] = {{L"ProductName", L"Pelmora"},
                       {L"ProductVersion", versionText.c_str()},
                       {L"FileVersion", versionText.c_str()},
                       {L"FileDescription", descriptionText.c_str()},
                       {L"CompanyName", L"Tovane"}};
  for (const auto& s : strings) {
    // The strings are filed under a key of eight hex digits, four for the language and four for
    // the code page. It must match the one in the resource exactly, or the query finds nothing.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + s.name;
    wchar_t* value = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(version.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << s.name;
    EXPECT_STREQ(value, s.value);
  }
}

}  // namespace
}  // namespace pel
