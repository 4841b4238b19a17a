/*
 * Runs the payload tool as a child process and collects what it prints through a pipe. The text is
 * then split into key=value lines, and the version and menu entry are picked out as wide strings.
 * A failure at one stage skips the later ones and reaches the caller as the result's error.
 */
#include "e2e/panel_identity.h"

#include <windows.h>

#include <map>
#include <vector>

#include "base/handles.h"
#include "base/utf.h"

namespace pel::e2e {

namespace {

std::wstring windowsPath(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return widen(path);
}

// The standard output of `program arguments`, once it has ended with status 0.
result<std::string> outputOf(const std::wstring& program, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return lastError();
  uniqueKernelHandle reading(readEnd), writing(writeEnd);
  // The pipe made both ends inheritable, but the child needs only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // CreateProcessW may write into the command line, so it gets a mutable string of its own.
  std::wstring command = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started))
    return errorf("%s：%w", narrow(program), lastError());
  uniqueKernelHandle process(started.hProcess), thread(started.hThread);
  writing.reset();  // the pipe ends when the child's copy closes
  std::string out;
  char buffer[4096];
  DWORD got = 0;
  // Drained before the wait below: a child that fills the pipe blocks until someone reads, and
  // would not exit.
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
    out.append(buffer, got);
  // After 60 seconds a child still running reports STILL_ACTIVE (259), which the status check
  // turns into an error.
  WaitForSingleObject(started.hProcess, 60000);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  if (status != 0)
    return errorf("%s %s：exit status %d", narrow(program), narrow(arguments), status);
  return out;
}

// The last value of each key of the tool's line form, decoded.
std::map<std::string, std::string> linesOf(const std::string& text) {
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string value;
    // One pass, so nothing is decoded twice: "%250D" becomes the text "%0D", not a carriage
    // return. Other sequences, such as "%41", stay as they are.
    for (size_t i = equals + 1; i < line.size(); ++i) {
      const std::string escape = line.substr(i, 3);
      if (escape == "%25" || escape == "%0D" || escape == "%0A") {
        value += escape == "%25" ? '%' : escape == "%0D" ? '\r' : '\n';
        i += 2;
      } else {
        value += line[i];
      }
    }
    values[line.substr(0, equals)] = value;
  }
  return values;
}

result<panelIdentity> readPanel() {
  result<std::string> lines = outputOf(windowsPath(PEL_PAYLOAD_TOOL_EXE),
                                       L"identity \"" + windowsPath(PEL_EMBEDDED_PAYLOAD) + L"\"");
  if (!lines.ok()) return lines.err();
  std::map<std::string, std::string> values = linesOf(lines.value());
  // operator[] adds an empty string for an absent key, so absent and empty values are refused
  // alike.
  if (values["bundle-version"].empty() || values["menu"].empty())
    return errorf("pelmora-payload identity names no bundle-version or menu: %s", lines.value());
  return panelIdentity{widen(values["bundle-version"]), widen(values["menu"])};
}

}  // namespace

const result<panelIdentity>& panelFromPayload() {
  // Initialised on the first call only; a failure is kept too, without another try.
  static const result<panelIdentity> panel = readPanel();
  return panel;
}

}  // namespace pel::e2e
