// An in-memory file system for the container reader: the fuzzer and `pelmora-payload verify`
// run every check of an extraction without touching the disk. It behaves as Windows does where
// an extraction can tell: names that differ only in letter case are one name, a file cannot
// stand where a folder is needed, and a name that Windows would change or open as a device (or
// cannot hold at all) is refused, so that what passes here extracts on Windows as it did here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "payload/payload_reader.h"

namespace pel {

// Error codes of the in-memory file system, the Windows values of the same conditions.
inline constexpr uint32_t memoryPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
inline constexpr uint32_t memoryFileExists = 80;      // ERROR_FILE_EXISTS
inline constexpr uint32_t memoryInvalidName = 123;    // ERROR_INVALID_NAME
inline constexpr uint32_t memoryAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

class memorySink : public payloadSink {
 public:
  // `root` exists as an empty folder.
  explicit memorySink(std::string root);

  error createFolders(const std::string& path) override;
  error writeNewFile(const std::string& path, std::string_view data) override;
  result<std::string> readFile(const std::string& path) override;
  error stat(const std::string& path) override;

  struct node {
    bool folder = false;
    std::string data;
  };
  // Everything that exists, by the path it was created under.
  const std::map<std::string, node>& nodes() const { return nodes_; }
  // Files in the order they were written.
  const std::vector<std::string>& written() const { return written_; }
  // The path of the last call that failed, as it was given; empty before any failure.
  const std::string& lastRefusedPath() const { return lastRefused_; }

 private:
  node* find(const std::string& path);
  error makeFolders(const std::string& path);
  // Whether every element of `path` below the root is a Windows file name.
  bool keepsItsNames(const std::string& path) const;
  error refuse(const std::string& path, uint32_t code);

  std::string below_;  // the root and a separator: what every path inside it starts with
  std::map<std::string, node> nodes_;
  std::map<std::string, std::string> paths_;  // fileNameKey of a path -> the path as created
  std::vector<std::string> written_;
  std::string lastRefused_;
};

}  // namespace pel
