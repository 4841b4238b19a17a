// The installer's extraction: the container reader writing through the Win32 file API.
#include <windows.h>

#include <memory>

#include "base/handles.h"
#include "base/paths.h"
#include "base/utf.h"
#include "install/folders.h"
#include "install/payload.h"
#include "install/payload_reader.h"

namespace pel {

namespace {

// A NUL would end the wide string early and the call would act on a shorter path; refused as
// the invalid name it is.
bool hasNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

class fileSystemSink : public payloadSink {
 public:
  error createFolders(const std::string& path) override {
    if (hasNul(path)) return systemError(ERROR_INVALID_NAME);
    return createFolderTree(path);
  }

  error writeNewFile(const std::string& path, std::string_view data) override {
    if (hasNul(path)) return systemError(ERROR_INVALID_NAME);
    // CREATE_NEW is the exclusive create: an existing file (or folder) of that name fails.
    uniqueFile file{CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) return lastError();
    error writeError;
    DWORD written = 0;
    // One request for the whole file; entries are at most 8 MiB, well inside a DWORD.
    if (!WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr))
      writeError = lastError();
    else if (written != data.size())
      writeError = systemError(ERROR_WRITE_FAULT);
    error closeError;
    if (!CloseHandle(file.release())) closeError = lastError();
    return joinErrors({writeError, closeError});
  }

  result<std::string> readFile(const std::string& path) override {
    if (hasNul(path)) return systemError(ERROR_INVALID_NAME);
    uniqueFile file{CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (!file) return lastError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return lastError();
    // The reader compares the digest, so a file that grew beyond an entry's limit just fails.
    if (size.QuadPart > 0x800000) return systemError(ERROR_FILE_TOO_LARGE);
    std::string data(static_cast<size_t>(size.QuadPart), '\0');
    size_t got = 0;
    while (got < data.size()) {
      DWORD n = 0;
      if (!ReadFile(file.get(), data.data() + got, static_cast<DWORD>(data.size() - got), &n,
                    nullptr))
        return lastError();
      if (n == 0) break;
      got += n;
    }
    data.resize(got);
    return data;
  }

  error stat(const std::string& path) override {
    if (hasNul(path)) return systemError(ERROR_INVALID_NAME);
    // Opening follows links, as a status read that follows them must; no access is asked for.
    uniqueFile file{CreateFileW(widen(path).c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    if (!file) return lastError();
    return {};
  }
};

}  // namespace

error extractPayload(std::string_view payload, const std::string& target) {
  fileSystemSink sink;
  return readPayload(payload, target, sink);
}

}  // namespace pel
