// Writing containers: the packer's core, also used by tests to build damaged containers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "payload/payload_digest.h"

namespace pel {

struct payloadEntry {
  std::string name;  // "/"-separated, relative
  std::string data;
  std::optional<sha256Digest> digest;  // stored instead of the data's own digest (tests only)
};

enum class payloadRules { enforce, ignore };

// The packer's message for a name that Windows takes for one already in the container.
inline constexpr std::string_view payloadDuplicateName = "安装包文件重复 %s";

// The packer's rules for the entries of one container, naming the entry that breaks one: a count
// outside 5..128, a name that is not packable (isPackableEntryName) or over 512 bytes, a name that
// Windows takes for one already there (equal but for letter case, or below a file), data over
// 8,388,608 bytes, a stored digest that is not the data's, and a missing required entry.
error checkPackedEntries(const std::vector<payloadEntry>& entries);

// The inflated container of `entries` in the order given. With payloadRules::enforce it
// refuses, naming the entry, anything an extraction would refuse: whatever checkPackedEntries
// refuses, and a container of 8,388,608 bytes or more. With payloadRules::ignore it writes
// whatever it is given.
result<std::string> encodeContainer(const std::vector<payloadEntry>& entries, payloadRules rules);

// Raw DEFLATE (no zlib header or trailer) at level 9, memory level 9. Same input, same bytes.
result<std::string> compressPayload(std::string_view container);

}  // namespace pel
