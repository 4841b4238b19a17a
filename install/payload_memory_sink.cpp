/*
 * Stands in for a disk with one map from full path to node, where a folder is a flagged node and a
 * file carries its bytes. Each write first looks up the parent in that map, so folders must be
 * created before the files in them. Paths are compared as exact keys.
 */
#include "install/payload_memory_sink.h"

#include "base/paths.h"

namespace pel {

memorySink::memorySink(std::string root) {
  // The root and every ancestor of it exist, as they do on a disk.
  std::string path = cleanPath(root);
  // Ends where parentPath returns its own argument, at the top of the path.
  for (;;) {
    nodes_[path].folder = true;
    std::string parent = parentPath(path);
    if (parent == path) break;
    path = std::move(parent);
  }
}

error memorySink::createFolders(const std::string& path) {
  return makeFolders(path);
}

error memorySink::makeFolders(const std::string& path) {
  auto it = nodes_.find(path);
  if (it != nodes_.end()) return it->second.folder ? error{} : systemError(memoryAlreadyExists);
  std::string parent = parentPath(path);
  if (parent == path) return systemError(memoryPathNotFound);  // a root that is not there
  // Climbs to the nearest existing entry before adding a node, so a failure there leaves the map
  // unchanged.
  if (error err = makeFolders(parent)) return err;
  nodes_[path].folder = true;
  return {};
}

error memorySink::writeNewFile(const std::string& path, std::string_view data) {
  if (nodes_.count(path) != 0) return systemError(memoryFileExists);
  auto parent = nodes_.find(parentPath(path));
  if (parent == nodes_.end() || !parent->second.folder) return systemError(memoryPathNotFound);
  nodes_[path] = node{false, std::string(data)};
  written_.push_back(path);
  return {};
}

result<std::string> memorySink::readFile(const std::string& path) {
  auto it = nodes_.find(path);
  if (it == nodes_.end() || it->second.folder) return systemError(memoryPathNotFound);
  return it->second.data;
}

error memorySink::stat(const std::string& path) {
  return nodes_.count(path) != 0 ? error{} : systemError(memoryPathNotFound);
}

}  // namespace pel
