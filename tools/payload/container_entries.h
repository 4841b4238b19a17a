// The entries of a payload as an install would write them, for the tool's commands that read
// one: the container comes from a payload file or from the resources of a built installer, goes
// through every check of an extraction into memory (where names behave as Windows file names),
// then through the packer's rules. What passes installs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "payload/payload_writer.h"

namespace pel {

// The container in `input`: the file itself, or the one compiled into it when it is an
// installer (an executable). A refusal names `input`.
result<std::string> readContainer(const std::filesystem::path& input);

// Told of each entry that passed the extraction's checks, in the container's order, also when a
// later entry fails; a refusal it returns ends the reading with that refusal.
using passedEntry = std::function<error(const payloadEntry&)>;

// The entries of `container` when every check passes; a refusal names the entry, not a file.
result<std::vector<payloadEntry>> checkedContainerEntries(std::string_view container,
                                                          const passedEntry& passed = {});

// readContainer, then checkedContainerEntries.
result<std::vector<payloadEntry>> checkedEntries(const std::filesystem::path& input,
                                                 const passedEntry& passed = {});

}  // namespace pel
