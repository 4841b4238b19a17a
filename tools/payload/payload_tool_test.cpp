// pelmora-payload as a maker runs it on the build machine: signing a copy of the extension,
// verifying the signed folder and the payload packed from it, a time-stamped signature, and the
// refusals of what the host would not load. The library's own tests cover the signature format;
// these cover what the tool makes of it: its options, its report and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "signature/test/signature_test_support.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

struct toolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the tool with `args`; its output streams are kept apart in files of `work`, and its
// temporary folder is work/tmp.
toolRun runTool(const fs::path& work, const std::vector<std::string>& args) {
  fs::create_directories(work / "tmp");
  std::string command =
      "TMPDIR=" + quoted((work / "tmp").string()) + " " + quoted(PEL_PAYLOAD_TOOL);
  for (const std::string& a : args) command += " " + quoted(a);
  const fs::path out = work / "tool.out";
  const fs::path err = work / "tool.err";
  command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
  const int raw = std::system(command.c_str());
  toolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readBytes(out);
  run.err = readBytes(err);
  return run;
}

fs::path extensionCopy(const fs::path& work) {
  const fs::path copy = work / "extension";
  copyFolder(fs::path(PEL_SOURCE_DIR) / "assets" / "extension", copy);
  return copy;
}

std::vector<std::string> throwawayKey() {
  return {"--pfx", (testData() / "throwaway.p12").string(), "--password-file",
          (testData() / "throwaway.password").string()};
}

std::vector<std::string> signCommand(const std::vector<std::string>& key, const fs::path& folder,
                                     const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"sign"};
  args.insert(args.end(), key.begin(), key.end());
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(folder.string());
  return args;
}

constexpr const char* throwawayReport =
    "panel signature: valid\n"
    "signer: /C=CN/O=Tovane test/CN=Pelmora panel throw-away test key\n"
    "not before: 2026-12-16 07:45:33 UTC\n"
    "not after: 2046-12-11 07:45:33 UTC\n"
    "time stamp: none\n";

TEST(PayloadTool, SignsAFolderAndVerifiesItAndThePayloadPackedFromIt) {
  scratchFolder work;
  const fs::path folder = extensionCopy(work.path());
  toolRun signing = runTool(work.path(), signCommand(throwawayKey(), folder));
  ASSERT_EQ(signing.status, 0) << signing.err;
  EXPECT_EQ(signing.out + signing.err, "");
  EXPECT_TRUE(fs::is_regular_file(folder / "mimetype"));
  EXPECT_TRUE(fs::is_regular_file(folder / "META-INF" / "signatures.xml"));

  toolRun folderCheck = runTool(work.path(), {"verify", folder.string()});
  EXPECT_EQ(folderCheck.status, 0) << folderCheck.err;
  EXPECT_EQ(folderCheck.out, throwawayReport);

  const fs::path payload = work.path() / "payload.bin";
  ASSERT_EQ(runTool(work.path(), {"pack", folder.string(), payload.string()}).status, 0);
  toolRun payloadCheck = runTool(work.path(), {"verify", payload.string()});
  EXPECT_EQ(payloadCheck.status, 0) << payloadCheck.err;
  EXPECT_EQ(payloadCheck.out, throwawayReport);
  // The files are checked in a temporary folder that is gone again.
  EXPECT_TRUE(fs::is_empty(work.path() / "tmp"));
}

TEST(PayloadTool, ATimeStampIsReportedWhenItsAuthorityIsTrusted) {
  loopbackAuthority authority;
  ASSERT_TRUE(authority.running()) << "the loopback time-stamp authority did not start";
  scratchFolder work;
  const fs::path folder = extensionCopy(work.path());
  const std::string roots = authority.rootFile().string();
  const std::time_t before = std::time(nullptr);
  toolRun signing = runTool(
      work.path(), signCommand(throwawayKey(), folder,
                               {"--timestamp", authority.url(), "--timestamp-roots", roots}));
  ASSERT_EQ(signing.status, 0) << signing.err;

  toolRun trusted = runTool(work.path(), {"verify", "--timestamp-roots", roots, folder.string()});
  EXPECT_EQ(trusted.status, 0) << trusted.err;
  std::tm parts{};
  gmtime_r(&before, &parts);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
  EXPECT_NE(trusted.out.find(std::string("time stamp: ") + day), std::string::npos) << trusted.out;
  EXPECT_NE(trusted.out.find("UTC, by /"), std::string::npos) << trusted.out;

  // Without its root the authority is unknown: as the host does, the signature then stands on
  // the certificate alone, which is valid now.
  toolRun untrusted = runTool(work.path(), {"verify", folder.string()});
  EXPECT_EQ(untrusted.status, 0) << untrusted.err;
  EXPECT_NE(untrusted.out.find("time stamp: not used ("), std::string::npos) << untrusted.out;
}

struct refusalCase {
  const char* name;
  // Prepares `folder` (an unsigned copy of the extension) and gives the command to run.
  std::function<std::vector<std::string>(const fs::path& work, const fs::path& folder)> command;
  int status;
  std::string message;  // a part of what the tool says on its error stream
};

TEST(PayloadTool, RefusesWhatTheHostWouldNotLoadAndBadCommands) {
  const std::time_t now = std::time(nullptr);
  auto packed = [](const fs::path& work, const fs::path& folder) {
    const fs::path payload = work / "payload.bin";
    EXPECT_EQ(runTool(work, {"pack", folder.string(), payload.string()}).status, 0);
    return payload.string();
  };
  auto signedCopy = [](const fs::path& work, const fs::path& folder) {
    EXPECT_EQ(runTool(work, signCommand(throwawayKey(), folder)).status, 0);
  };
  auto changeOneByte = [](const fs::path& folder) {
    std::string script = readBytes(folder / "js" / "panel.js");
    script[0] ^= 0x20;
    writeBytes(folder / "js" / "panel.js", script);
  };
  const std::vector<refusalCase> cases = {
      {"an unsigned payload",
       [&](const fs::path& work, const fs::path& folder) {
         return std::vector<std::string>{"verify", packed(work, folder)};
       },
       1, "面板未签名：安装包中没有 META-INF/signatures.xml"},
      {"a signed folder with one byte changed",
       [&](const fs::path& work, const fs::path& folder) {
         signedCopy(work, folder);
         changeOneByte(folder);
         return std::vector<std::string>{"verify", folder.string()};
       },
       1, "面板签名无效：摘要不符：js/panel.js"},
      {"a payload packed from it",
       [&](const fs::path& work, const fs::path& folder) {
         signedCopy(work, folder);
         changeOneByte(folder);
         return std::vector<std::string>{"verify", packed(work, folder)};
       },
       1, "面板签名无效：摘要不符：js/panel.js"},
      {"an expired certificate without a time stamp",
       [&](const fs::path& work, const fs::path& folder) {
         writeBytes(work / "expired.p12",
                    makePkcs12("Pelmora expired key", now - 7200, now - 3600, "pw"));
         writeBytes(work / "expired.password", "pw\n");
         std::vector<std::string> key = {"--pfx", (work / "expired.p12").string(),
                                         "--password-file", (work / "expired.password").string()};
         EXPECT_EQ(runTool(work, signCommand(key, folder)).status, 0);
         return std::vector<std::string>{"verify", packed(work, folder)};
       },
       1, "不在有效期内"},
      {"a wrong password",
       [](const fs::path& work, const fs::path& folder) {
         writeBytes(work / "wrong", "not the password\n");
         return signCommand({"--pfx", (testData() / "throwaway.p12").string(), "--password-file",
                             (work / "wrong").string()},
                            folder);
       },
       1, "throwaway.p12：证书密码不正确"},
      {"no password file",
       [](const fs::path&, const fs::path& folder) {
         return signCommand({"--pfx", (testData() / "throwaway.p12").string()}, folder);
       },
       2, "usage:"},
      {"an unknown option",
       [](const fs::path&, const fs::path& folder) {
         return std::vector<std::string>{"verify", "--roots", "x", folder.string()};
       },
       2, "usage:"},
  };
  for (const refusalCase& c : cases) {
    scratchFolder work;
    const fs::path folder = extensionCopy(work.path());
    const std::vector<std::string> command = c.command(work.path(), folder);
    const bool signing = command.front() == "sign";
    toolRun run = runTool(work.path(), command);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    // A refused signing leaves the folder as it was.
    if (signing) EXPECT_FALSE(fs::exists(folder / "mimetype")) << c.name;
  }
}

}  // namespace
}  // namespace pel
