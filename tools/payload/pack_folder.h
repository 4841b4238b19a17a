// The packer's file side: a folder on disk in, a payload file out.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "payload/payload_writer.h"

namespace pel {

// Every file below `folder`, named by its "/"-separated path relative to it and sorted by name
// in byte order. Links and other non-regular entries are refused, naming the file.
result<std::vector<payloadEntry>> collectFolder(const std::filesystem::path& folder);

// The compressed container of `folder`, refusing (with a message naming the file) whatever an
// extraction would refuse. Same folder, same bytes.
result<std::string> packFolder(const std::filesystem::path& folder);

result<std::string> readWholeFile(const std::filesystem::path& path);
// Writes through a temporary file beside `path` and renames it into place, so a failed run
// never leaves a half-written payload that a build would take for a finished one.
error writeWholeFile(const std::filesystem::path& path, std::string_view data);

}  // namespace pel
