#include "payload/payload_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "payload/payload_format.h"
#include "payload/payload_memory_sink.h"
#include "payload/test/payload_test_cases.h"

namespace pel {
namespace {

const std::string target = "C:\\stage";

std::string nameBelowTarget(const std::string& path) {
  std::string name = path.substr(target.size() + 1);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// The files below the target, by entry name.
std::map<std::string, std::string> filesIn(const memorySink& sink) {
  std::map<std::string, std::string> files;
  for (const auto& [path, node] : sink.nodes())
    if (!node.folder) files[nameBelowTarget(path)] = node.data;
  return files;
}

// The folders below the target, by entry name.
std::set<std::string> foldersIn(const memorySink& sink) {
  std::set<std::string> folders;
  for (const auto& [path, node] : sink.nodes())
    if (node.folder && path.starts_with(target + "\\")) folders.insert(nameBelowTarget(path));
  return folders;
}

TEST(PayloadReader, CaseTable) {
  for (const payloadCase& c : payloadCases()) {
    memorySink sink(target);
    error err = readPayload(c.payload, target, sink);
    expectOutcome(c, err, filesIn(sink), foldersIn(sink));
  }
}

TEST(PayloadReader, DotNamesTheTargetAndFailsAtTheCreate) {
  std::vector<payloadEntry> entries = requiredEntries();
  entries.insert(entries.begin(), {".", "x", std::nullopt});
  memorySink sink(target);
  error err = readPayload(deflated(containerOf(entries)), target, sink);
  EXPECT_EQ(err.systemCode(), memoryFileExists);
  EXPECT_TRUE(sink.written().empty());
}

TEST(PayloadReader, CorruptDataKeepsTheDecoderTextAsTheCauseOnly) {
  for (const payloadCase& c : payloadCases()) {
    if (c.name != "reserved block type after two entries") continue;
    memorySink sink(target);
    error err = readPayload(c.payload, target, sink);
    EXPECT_EQ(err.message(), "安装包数据已损坏：压缩数据无效");
    EXPECT_EQ(err.cause().message(), "压缩数据无效");
    EXPECT_EQ(err.cause().cause().message(), "invalid block type");  // zlib's own words
    return;
  }
  FAIL() << "case not found";
}

// Records the order of the sink calls and can spoil what is read back.
class recordingSink : public memorySink {
 public:
  recordingSink() : memorySink(target) {}
  error createFolders(const std::string& path) override {
    log.push_back("folder " + path);
    return memorySink::createFolders(path);
  }
  error writeNewFile(const std::string& path, std::string_view data) override {
    log.push_back("write " + path);
    return memorySink::writeNewFile(path, data);
  }
  result<std::string> readFile(const std::string& path) override {
    log.push_back("read " + path);
    result<std::string> data = memorySink::readFile(path);
    if (data.ok() && path == spoil) spoiling(data.value());
    if (path == fail) return systemError(5);
    return data;
  }
  error stat(const std::string& path) override {
    log.push_back("stat " + path);
    return memorySink::stat(path);
  }
  std::vector<std::string> log;
  std::string spoil, fail;
  std::function<void(std::string&)> spoiling = [](std::string& data) { data += "?"; };
};

TEST(PayloadReader, EachEntryIsWrittenAndReadBackBeforeTheNextAndRequiredOnesLast) {
  recordingSink sink;
  std::vector<payloadEntry> entries = requiredEntries();
  EXPECT_FALSE(readPayload(deflated(containerOf(entries)), target, sink));
  std::vector<std::string> want;
  for (const payloadEntry& e : entries) {
    std::string path = entryPath(target, e.name);
    want.push_back("folder " + path.substr(0, path.rfind('\\')));
    want.push_back("write " + path);
    want.push_back("read " + path);
  }
  for (std::string_view name : payloadRequiredEntries)
    want.push_back("stat " + entryPath(target, name));
  EXPECT_EQ(sink.log, want);
}

// Bytes that differ say only that, whether the file came back longer, shorter or changed in place
// at its own length; a read that fails keeps the platform's reason, so that a file a scanner
// blocked reads as that and not as a damaged download.
TEST(PayloadReader, ReadBackThatDiffersOrFails) {
  const std::string spoiled = entryPath(target, "host/bridge.jsxbin");
  const std::vector<std::function<void(std::string&)>> spoilings = {
      [](std::string& data) { data += "?"; },
      [](std::string& data) { data.pop_back(); },
      [](std::string& data) { data[data.size() / 2] ^= 1; },
  };
  for (const auto& spoiling : spoilings) {
    recordingSink sink;
    sink.spoil = spoiled;
    sink.spoiling = spoiling;
    error err = readPayload(deflated(containerOf(requiredEntries())), target, sink);
    EXPECT_EQ(err.message(), "安装文件写入校验失败 host/bridge.jsxbin");
    EXPECT_EQ(err.systemCode(), 0u);
    // Nothing after the failing entry is touched.
    EXPECT_EQ(sink.log.back(), "read " + spoiled);
  }

  recordingSink sink;
  sink.fail = spoiled;
  error err = readPayload(deflated(containerOf(requiredEntries())), target, sink);
  EXPECT_EQ(err.message(), "安装文件写入校验失败 host/bridge.jsxbin：" + systemError(5).message());
  EXPECT_TRUE(isSystemError(err, 5));
  EXPECT_EQ(sink.log.back(), "read " + spoiled);
}

TEST(PayloadReader, EntryPathUsesBackslashes) {
  EXPECT_EQ(entryPath("C:\\stage", "a/b/c.txt"), "C:\\stage\\a\\b\\c.txt");
  EXPECT_EQ(entryPath("C:\\stage\\", "x"), "C:\\stage\\x");
  EXPECT_EQ(entryPath("C:\\stage", "."), "C:\\stage");
}

}  // namespace
}  // namespace pel
