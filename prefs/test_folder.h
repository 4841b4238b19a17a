// Throw-away folders and small file helpers for the preference tests. Everything lives below the
// test process's own temp folder and is removed when the test ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pel {

class testFolder {
 public:
  testFolder();  // a new, empty folder below GetTempPathW
  ~testFolder();
  testFolder(const testFolder&) = delete;
  testFolder& operator=(const testFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes the whole file, creating missing parent folders; a failure fails the current test.
void putFile(const std::string& path, std::string_view data);
// Creates the folder and missing parents; a failure fails the current test.
void putFolder(const std::string& path);
// A file of `size` bytes, quickly: the file is extended, not written.
void putSizedFile(const std::string& path, unsigned long long size);
// The whole file, or nothing when it cannot be read.
std::optional<std::string> fileContents(const std::string& path);
bool pathExists(const std::string& path);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> folderNames(const std::string& folder);
// Removes a file or a folder with everything in it.
void removeTree(const std::string& path);

}  // namespace pel
