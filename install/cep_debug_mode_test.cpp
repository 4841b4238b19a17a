#include "install/cep_debug_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/utf.h"
#include "install/test/install_fixture.h"

namespace pel {
namespace {

using test::observedRegistry;
using test::operationCall;
using test::readValue;
using test::registryValue;
using test::setValue;
using test::snapshotDifference;
using test::snapshotRegistry;

const std::string modeOn("1\0\0\0", 4);  // REG_SZ "1" with its NUL, UTF-16LE
const std::string valueName = "PlayerDebugMode";

class debugModeTest : public ::testing::Test {
 protected:
  void SetUp() override { test::createKey(registry.prefix()); }
  std::string key(int version) const {
    return registry.prefix() + "\\CSXS." + std::to_string(version);
  }
  void expectModeOn(int first, int last) {
    for (int version = first; version <= last; ++version)
      EXPECT_EQ(readValue(key(version), valueName), (registryValue{REG_SZ, modeOn}))
          << "CSXS." << version;
  }

  test::temporaryRegistryKey registry;
};

// What a version key holds before enableCEP runs.
struct foundState {
  int version;
  bool keyPresent;
  std::optional<registryValue> value;
  bool changed;  // expects an undo action
};

TEST_F(debugModeTest, everyStateIsSetAndTheRollbackRestoresTypeAndBytes) {
  const foundState states[] = {
      {5, false, std::nullopt, true},                                         // key missing
      {6, true, std::nullopt, true},                                          // value missing
      {7, true, registryValue{REG_SZ, modeOn}, false},                        // already on
      {8, true, registryValue{REG_DWORD, std::string("\1\0\0\0", 4)}, true},  // a number 1
      {9, true, registryValue{REG_SZ, std::string("1\0", 2)}, true},          // "1" without its NUL
      {10, true, registryValue{REG_SZ, std::string("0\0\0\0", 4)}, true},
      {11, true, registryValue{REG_EXPAND_SZ, modeOn}, true},  // right bytes, other type
      {12, true, registryValue{REG_BINARY, ""}, true},         // empty value
      {13, true, registryValue{REG_SZ, std::string("1\0\0\0\0\0", 6)}, true},
      {14, true, std::nullopt, true},
      {15, true, registryValue{REG_SZ, modeOn}, false},
      {16, false, std::nullopt, true},
  };
  for (const foundState& s : states) {
    if (s.keyPresent) test::createKey(key(s.version));
    if (s.value) setValue(key(s.version), valueName, {s.value->type, s.value->bytes});
  }
  // Neighbours that must survive both the change and the rollback.
  setValue(key(14), "Other", {REG_SZ, std::string("x\0\0\0", 4)});
  test::createKey(key(14) + "\\Child");
  const auto before = snapshotRegistry(registry.root());

  int creates = 0;
  registryOperations ops = realRegistry();
  ops.createKey = [&](HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                      REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY out,
                      LPDWORD disposition) -> LSTATUS {
    ++creates;
    EXPECT_EQ(root, HKEY_CURRENT_USER);
    EXPECT_EQ(access, REGSAM{3});  // query and set only
    EXPECT_EQ(options, DWORD{REG_OPTION_NON_VOLATILE});
    return RegCreateKeyExW(root, subKey, reserved, keyClass, options, access, security, out,
                           disposition);
  };

  undoList undo;
  ASSERT_FALSE(enableCEP(registry.prefix(), undo, ops));
  EXPECT_EQ(creates, 12);
  expectModeOn(5, 16);
  int changed = 0;
  for (const foundState& s : states) changed += s.changed;
  EXPECT_EQ(undo.size(), size_t(changed));
  EXPECT_EQ(readValue(key(14), "Other"), (registryValue{REG_SZ, std::string("x\0\0\0", 4)}));

  EXPECT_FALSE(runUndoList(undo, {}));
  const auto after = snapshotRegistry(registry.root());
  EXPECT_EQ(after, before) << snapshotDifference(before, after);
  // Spelled out for the cases that matter most: a number stays a number, the short text keeps
  // its two bytes, the new keys are gone.
  EXPECT_EQ(readValue(key(8), valueName), (registryValue{REG_DWORD, std::string("\1\0\0\0", 4)}));
  EXPECT_EQ(readValue(key(9), valueName), (registryValue{REG_SZ, std::string("1\0", 2)}));
  EXPECT_FALSE(test::keyExists(key(5)));
  EXPECT_FALSE(test::keyExists(key(16)));
  EXPECT_TRUE(test::keyExists(key(6)));
  EXPECT_FALSE(readValue(key(6), valueName));
}

TEST_F(debugModeTest, keysAlreadyOnAreNeitherWrittenNorRecorded) {
  for (int version = 5; version <= 16; ++version)
    setValue(key(version), valueName, {REG_SZ, modeOn});
  int writes = 0;
  auto hook = [&](const operationCall& call) -> std::optional<uint32_t> {
    writes += call.name == "RegSetValueExW";
    return std::nullopt;
  };
  registryOperations ops = observedRegistry(realRegistry(), hook);
  undoList undo;
  EXPECT_FALSE(enableCEP(registry.prefix(), undo, ops));
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(undo.empty());
}

TEST_F(debugModeTest, aRefusedKeyStopsTheRunAndNamesTheKey) {
  setValue(key(7), valueName, {REG_DWORD, std::string("\1\0\0\0", 4)});
  test::createKey(key(9));
  const auto before = snapshotRegistry(registry.root());
  auto hook = [&](const operationCall& call) -> std::optional<uint32_t> {
    if (call.name == "RegCreateKeyExW" && call.path == key(11)) return ERROR_ACCESS_DENIED;
    return std::nullopt;
  };
  registryOperations ops = observedRegistry(realRegistry(), hook);
  undoList undo;
  error e = enableCEP(registry.prefix(), undo, ops);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.message(), key(11) + "：" + systemError(ERROR_ACCESS_DENIED).message());
  EXPECT_TRUE(isSystemError(e, ERROR_ACCESS_DENIED));
  expectModeOn(5, 10);
  for (int version = 11; version <= 16; ++version)
    EXPECT_FALSE(test::keyExists(key(version))) << version;
  EXPECT_EQ(undo.size(), 6u);

  EXPECT_FALSE(runUndoList(undo, {}));
  const auto after = snapshotRegistry(registry.root());
  EXPECT_EQ(after, before) << snapshotDifference(before, after);
}

// Every registry call of a run over keys in all states fails once in turn: the run stops with
// the failing key's message, every key handle opened is closed, and the undo actions recorded
// so far put the subtree back.
TEST_F(debugModeTest, everyFailingCallClosesItsKeyAndRollsBack) {
  test::createKey(key(6));
  setValue(key(7), valueName, {REG_SZ, modeOn});
  setValue(key(8), valueName, {REG_DWORD, std::string("\1\0\0\0", 4)});
  setValue(key(9), valueName, {REG_SZ, std::string("1\0", 2)});
  const auto before = snapshotRegistry(registry.root());

  int total = 0;
  {
    auto count = [&](const operationCall&) -> std::optional<uint32_t> {
      ++total;
      return std::nullopt;
    };
    registryOperations ops = observedRegistry(realRegistry(), count);
    undoList undo;
    ASSERT_FALSE(enableCEP(registry.prefix(), undo, ops));
    const int calls = total;
    ASSERT_FALSE(runUndoList(undo, {}));
    ASSERT_EQ(snapshotRegistry(registry.root()), before);
    total = calls;
  }
  int failedRuns = 0;
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    int call = 0;
    int opened = 0;
    int closed = 0;
    std::string failedCall;
    std::string failedKey;
    auto hook = [&](const operationCall& c) -> std::optional<uint32_t> {
      if (c.name == "RegCloseKey") ++closed;
      if (++call != n) {
        if (c.name == "RegCreateKeyExW" || c.name == "RegOpenKeyExW") ++opened;
        return std::nullopt;
      }
      failedCall = c.name;
      failedKey = c.path;
      return ERROR_ACCESS_DENIED;
    };
    registryOperations ops = observedRegistry(realRegistry(), hook);
    undoList undo;
    error e = enableCEP(registry.prefix(), undo, ops);
    if (failedCall == "RegCloseKey") {
      EXPECT_FALSE(e);  // nobody can act on a failed close
    } else {
      ++failedRuns;
      EXPECT_EQ(e.message(), failedKey + "：" + systemError(ERROR_ACCESS_DENIED).message())
          << failedCall;
    }
    EXPECT_EQ(closed, opened) << failedCall;
    EXPECT_FALSE(runUndoList(undo, {}));
    const auto after = snapshotRegistry(registry.root());
    EXPECT_EQ(after, before) << failedCall << "\n" << snapshotDifference(before, after);
  }
  EXPECT_EQ(failedRuns, total - 12);  // every call but the twelve closes
}

TEST_F(debugModeTest, aNewKeyWhoseWriteFailsIsStillRemoved) {
  auto hook = [&](const operationCall& call) -> std::optional<uint32_t> {
    if (call.name == "RegSetValueExW" && call.path == key(5)) return ERROR_ACCESS_DENIED;
    return std::nullopt;
  };
  registryOperations ops = observedRegistry(realRegistry(), hook);
  undoList undo;
  ASSERT_TRUE(enableCEP(registry.prefix(), undo, ops));
  EXPECT_TRUE(test::keyExists(key(5)));
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_FALSE(runUndoList(undo, {}));
  EXPECT_FALSE(test::keyExists(key(5)));
}

TEST_F(debugModeTest, failingUndoActionsReportTheSystemError) {
  test::createKey(key(6));  // its value will be written, then the key taken away
  undoList undo;
  ASSERT_FALSE(enableCEP(registry.prefix(), undo, realRegistry()));
  ASSERT_EQ(undo.size(), 12u);
  // A created key that gained a subkey cannot be deleted by the key-removal action.
  test::createKey(key(5) + "\\Added");
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, widen(key(6)).c_str()), ERROR_SUCCESS);

  // Undo runs last first: 16 .. 7 succeed, then CSXS.6 (value restoration, key gone), then
  // CSXS.5 (key removal, refused).
  error e = runUndoList(undo, newError("step"));
  ASSERT_EQ(e.members().size(), 3u) << e.message();
  EXPECT_EQ(e.members()[0].message(), "step");
  EXPECT_TRUE(isNotFound(e.members()[1])) << e.members()[1].message();
  EXPECT_NE(e.members()[2].systemCode(), 0u) << e.members()[2].message();
  EXPECT_TRUE(test::keyExists(key(5)));
  for (int version = 7; version <= 16; ++version)
    EXPECT_FALSE(test::keyExists(key(version))) << version;
}

}  // namespace
}  // namespace pel
