// The installer's container format: a raw DEFLATE stream that inflates to "PLM3", an entry
// count and the entries back to back (name length, data length, name, SHA-256, data; all
// integers unsigned 32-bit little-endian). Shared by the reader, the packer and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pel {

inline constexpr std::string_view payloadMagic = "PLM3";
inline constexpr uint32_t payloadMinEntries = 5;
inline constexpr uint32_t payloadMaxEntries = 128;
inline constexpr uint32_t payloadMaxNameLength = 512;
inline constexpr uint32_t payloadMaxDataLength = 8388608;  // 0x800000
// Everything is read through this limit on the inflated stream, so a whole container is always
// shorter than it (the end rule needs allowance left over).
inline constexpr size_t payloadInflatedLimit = 8388608;
inline constexpr size_t payloadHeaderSize = 8;
inline constexpr size_t payloadEntryHeaderSize = 8;
inline constexpr size_t payloadDigestSize = 32;

// Without these the extension cannot load; checked on disk in this order after extraction.
inline constexpr std::array<std::string_view, 5> payloadRequiredEntries = {
    "CSXS/manifest.xml", "host/bridge.jsxbin", "host/core.generated.jsxbin", "js/panel.js",
    "index.html"};

// The installer's messages about the container, exactly as the user sees them.
inline constexpr std::string_view payloadUnreadable = "安装包无法读取";
inline constexpr std::string_view payloadBadCount = "安装包文件数量异常";
inline constexpr std::string_view payloadBadLength = "安装包文件长度异常";
inline constexpr std::string_view payloadInvalidName = "安装包包含无效文件 %s";
inline constexpr std::string_view payloadDigestMismatch = "安装文件校验失败 %s";
inline constexpr std::string_view payloadWriteMismatch = "安装文件写入校验失败 %s";
// The same, when the written file cannot be read back at all: the platform's reason follows (a
// scanner that blocked or removed the file says so in its own words).
inline constexpr std::string_view payloadWriteUnreadable = "安装文件写入校验失败 %s：%w";
inline constexpr std::string_view payloadExtraData = "安装包包含多余数据";
inline constexpr std::string_view payloadMissingEntry = "安装包缺少 %s";

}  // namespace pel
