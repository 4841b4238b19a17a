#include "fs/file_system.h"
#include "fs/win32_operations.h"

namespace pel {

const fileSystemOperations& realFileSystem() {
  static const fileSystemOperations operations{
      .statNoFollow = win32::statNoFollow,
      .attributes = win32::attributes,
      .statFollow = win32::statFollow,
      .list = win32::listFolder,
      .createFolderTree = win32::createFolderTree,
      .createUniqueFolder = win32::createUniqueFolder,
      .removeEmptyFolder = win32::removeEmptyFolder,
      .removeTree = win32::removeTree,
      .readFile = win32::readFile,
      .writeNewFile = win32::writeNewFile,
      .writeFile = win32::writeFile,
      .createUniqueFile = win32::createUniqueFile,
      .removeFile = win32::removeFile,
      .rename = win32::rename,
      .replace = win32::replace,
  };
  return operations;
}

}  // namespace pel
