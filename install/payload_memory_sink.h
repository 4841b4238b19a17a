// An in-memory file system for the container reader: the fuzzer and `pelmora-payload verify`
// run every check of an extraction without touching the disk.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "install/payload_reader.h"

namespace pel {

// Error codes of the in-memory file system, the Windows values of the same conditions.
inline constexpr uint32_t memoryPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
inline constexpr uint32_t memoryFileExists = 80;      // ERROR_FILE_EXISTS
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
  const std::map<std::string, node>& nodes() const { return nodes_; }
  // Files in the order they were written.
  const std::vector<std::string>& written() const { return written_; }

 private:
  error makeFolders(const std::string& path);
  std::map<std::string, node> nodes_;
  std::vector<std::string> written_;
};

}  // namespace pel
