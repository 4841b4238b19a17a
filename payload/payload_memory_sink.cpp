#include "payload/payload_memory_sink.h"

#include "base/paths.h"
#include "payload/file_name_case.h"
#include "payload/payload_name.h"

namespace pel {

memorySink::memorySink(std::string root) {
  // The root and every ancestor of it exist, as they do on a disk.
  std::string path = cleanPath(root);
  below_ = path.ends_with('\\') ? path : path + "\\";
  for (;;) {
    nodes_[path].folder = true;
    paths_[fileNameKey(path)] = path;
    std::string parent = parentPath(path);
    if (parent == path) break;
    path = std::move(parent);
  }
}

memorySink::node* memorySink::find(const std::string& path) {
  auto created = paths_.find(fileNameKey(path));
  return created == paths_.end() ? nullptr : &nodes_.at(created->second);
}

error memorySink::refuse(const std::string& path, uint32_t code) {
  lastRefused_ = path;
  return systemError(code);
}

bool memorySink::keepsItsNames(const std::string& path) const {
  if (!path.starts_with(below_)) return true;
  std::string_view rest = std::string_view(path).substr(below_.size());
  for (size_t start = 0;;) {
    size_t end = rest.find('\\', start);
    if (!isWindowsFileName(rest.substr(start, end == std::string_view::npos ? end : end - start)))
      return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

error memorySink::createFolders(const std::string& path) {
  if (!keepsItsNames(path)) return refuse(path, memoryInvalidName);
  if (error err = makeFolders(path)) return refuse(path, err.systemCode());
  return {};
}

error memorySink::makeFolders(const std::string& path) {
  if (const node* existing = find(path))
    return existing->folder ? error{} : systemError(memoryAlreadyExists);
  std::string parent = parentPath(path);
  if (parent == path) return systemError(memoryPathNotFound);  // a root that is not there
  if (error err = makeFolders(parent)) return err;
  nodes_[path].folder = true;
  paths_[fileNameKey(path)] = path;
  return {};
}

error memorySink::writeNewFile(const std::string& path, std::string_view data) {
  if (!keepsItsNames(path)) return refuse(path, memoryInvalidName);
  if (find(path) != nullptr) return refuse(path, memoryFileExists);
  const node* parent = find(parentPath(path));
  if (parent == nullptr || !parent->folder) return refuse(path, memoryPathNotFound);
  nodes_[path] = node{false, std::string(data)};
  paths_[fileNameKey(path)] = path;
  written_.push_back(path);
  return {};
}

result<std::string> memorySink::readFile(const std::string& path) {
  const node* existing = find(path);
  if (existing == nullptr || existing->folder) return refuse(path, memoryPathNotFound);
  return existing->data;
}

error memorySink::stat(const std::string& path) {
  return find(path) != nullptr ? error{} : refuse(path, memoryPathNotFound);
}

}  // namespace pel
