// A throw-away folder below the temporary folder, removed with everything in it when its owner
// goes.
#pragma once

#include <string>
#include <string_view>

namespace pel::test {

class temporaryFolder {
 public:
  // A new, empty folder named `prefix` and a random part.
  explicit temporaryFolder(std::string_view prefix = "pelmora-test-");
  ~temporaryFolder();
  temporaryFolder(const temporaryFolder&) = delete;
  temporaryFolder& operator=(const temporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace pel::test
