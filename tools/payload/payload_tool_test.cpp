// pelmora-payload as a maker runs it on the build machine: signing a copy of the extension,
// verifying the signed folder and the payload packed from it, a time-stamped signature, and the
// refusals of what the host would not load. The library's own tests cover the signature format;
// these cover what the tool makes of it: its options, its report and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/resource_ids.h"
#include "payload/payload_writer.h"
#include "signature/test/signature_test_support.h"
#include "signature/verify_package.h"
#include "tools/payload/test/pe_image.h"

namespace pel {
namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind. `status` is the exit code of a tool that ended normally;
// -1 stands for any other ending and matches none of the codes 0 to 3 that the tests expect, so
// such a run can't pass for a refusal.
struct toolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps `text` as one shell word. Nothing is special inside single quotes but the quote itself, so
// each one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'. This
// also holds when the result is quoted a second time for a nested shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the tool with `args`; its output streams are kept apart in files of `work`, and its
// temporary folder is work/tmp.
toolRun runTool(const fs::path& work, const std::vector<std::string>& args) {
  // The folder has to exist before the tool is pointed at it through TMPDIR. Later runs in the
  // same `work` find it there already, which is no error.
  fs::create_directories(work / "tmp");
  std::string command =
      "TMPDIR=" + quoted((work / "tmp").string()) + " " + quoted(PEL_PAYLOAD_TOOL);
  for (const std::string& a : args) command += " " + quoted(a);
  // The names are fixed, so each run in the same `work` overwrites the output of the one before.
  // That is why both files are read into the result before returning.
  const fs::path out = work / "tool.out";
  const fs::path err = work / "tool.err";
  command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
  // std::system gives a wait status and not the exit code itself: on Linux a tool that exits with
  // 1 comes back as 256. Only the W... macros turn it into the number that the tests compare.
  const int raw = std::system(command.c_str());
  toolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readBytes(out);
  run.err = readBytes(err);
  return run;
}

// Tests sign, change and delete files in this copy, so the assets of the source tree stay
// untouched. The copy has a fixed place under `work`; a test that wants a fresh one takes a new
// scratch folder.
fs::path extensionCopy(const fs::path& work) {
  const fs::path copy = work / "extension";
  copyFolder(fs::path(PEL_SOURCE_DIR) / "assets" / "extension", copy);
  return copy;
}

// The options for the key kept with the test data. The signer and the validity in
// `throwawayReport` are those of this certificate, so the two have to change together.
std::vector<std::string> throwawayKey() {
  return {"--pfx", (testData() / "throwaway.p12").string(), "--password-file",
          (testData() / "throwaway.password").string()};
}

// Builds `sign`, the key options, the options in `more` and the folder, in that order. The key
// options are a parameter so that a case can bring its own certificate or leave the password file
// out.
std::vector<std::string> signCommand(const std::vector<std::string>& key, const fs::path& folder,
                                     const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"sign"};
  args.insert(args.end(), key.begin(), key.end());
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(folder.string());
  return args;
}

// The tool's line form read back strictly: every value of every key, in order. A line that is
// not `key=value` with a lower-case key, or a "%" that starts no known escape, fails the test.
std::map<std::string, std::vector<std::string>> readLines(const std::string& text) {
  // A key that occurs again adds to its vector, so repeated lines such as two `missing-entry` keep
  // their order. The order between different keys is lost in the map.
  std::map<std::string, std::vector<std::string>> keys;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Without a final line feed the rest of the text is still read as a line: `end` becomes the
    // text's size, `start` moves one past it, and the loop ends after reporting the failure.
    if (end == std::string::npos) {
      ADD_FAILURE() << "the last line has no line feed: " << text.substr(start);
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Only the first `=` separates, so a value may hold more of them: `signer=/CN=x` gives the key
    // `signer` and the value `/CN=x`. Without any `=` the whole line lands in `key`, and the check
    // below reports it.
    const size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    if (equals == std::string::npos || key.empty() ||
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
      ADD_FAILURE() << "not a key=value line: " << line;
      continue;
    }
    std::string value;
    for (size_t i = equals + 1; i < line.size(); ++i) {
      // The CR is reported but still goes into the value, so a later comparison shows it as well.
      if (line[i] == '\r') ADD_FAILURE() << "a bare CR in: " << line;
      if (line[i] != '%') {
        value += line[i];
        continue;
      }
      // Near the end of the line this takes fewer than three characters, which match no escape and
      // are reported as unknown.
      const std::string escape = line.substr(i, 3);
      if (escape == "%25")
        value += '%';
      else if (escape == "%0D")
        value += '\r';
      else if (escape == "%0A")
        value += '\n';
      else
        ADD_FAILURE() << "an unknown escape in: " << line;
      // Together with the loop's own step this passes over all three characters of the escape.
      // Decoded text is not looked at again, so `%250A` yields the text `%0A` and not a line feed.
      i += 2;
    }
    keys[key].push_back(value);
  }
  return keys;
}

// Compared whole with the tool's output, so the wording, the order of the lines and the final line
// feed all count.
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
  // A successful signing says nothing on either stream; joining the two checks both at once.
  EXPECT_EQ(signing.out + signing.err, "");
  EXPECT_TRUE(fs::is_regular_file(folder / "mimetype"));
  EXPECT_TRUE(fs::is_regular_file(folder / "META-INF" / "signatures.xml"));

  toolRun folderCheck = runTool(work.path(), {"verify", folder.string()});
  EXPECT_EQ(folderCheck.status, 0) << folderCheck.err;
  EXPECT_EQ(folderCheck.out, throwawayReport);

  // The same report is wanted from the payload as from the folder: packing has to carry the
  // signature files along and leave the signed bytes unchanged.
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
  // Taken before signing, as the lower bound for the time in the stamp.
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
  toolRun trustedLines = runTool(
      work.path(), {"verify", "--format=lines", "--timestamp-roots", roots, folder.string()});
  EXPECT_EQ(trustedLines.status, 0) << trustedLines.err;
  auto stamped = readLines(trustedLines.out);
  // Asking the map for a missing key gives an empty vector, so the size has to be asserted before
  // [0] is read. The same goes for the other single values read below.
  ASSERT_EQ(stamped["time-stamp"].size(), 1u) << trustedLines.out;
  const long long stampTime = std::stoll(stamped["time-stamp"][0]);
  // One second of slack on each side, since both clocks are read in whole seconds: with `before`
  // at 1000 and the check made at 1002, a stamp from 999 to 1003 passes.
  EXPECT_GE(stampTime, before - 1);
  EXPECT_LE(stampTime, std::time(nullptr) + 1);
  EXPECT_EQ(stamped["time-stamp-usable"], std::vector<std::string>{"1"});
  ASSERT_EQ(stamped["time-stamp-authority"].size(), 1u);
  // Ties the two forms together: the authority decoded from the line form has to be the very text
  // that ends the report's time stamp line.
  EXPECT_NE(trusted.out.find(", by " + stamped["time-stamp-authority"][0] + "\n"),
            std::string::npos)
      << trusted.out;
  // count() looks without adding the key, which [] would do.
  EXPECT_EQ(stamped.count("time-stamp-ignored"), 0u);

  // Without its root the authority is unknown: as the host does, the signature then stands on
  // the certificate alone, which is valid now.
  toolRun untrusted = runTool(work.path(), {"verify", folder.string()});
  EXPECT_EQ(untrusted.status, 0) << untrusted.err;
  EXPECT_NE(untrusted.out.find("time stamp: not used ("), std::string::npos) << untrusted.out;
  // The line form has to tell the same story: no time, not usable, and a reason that matches the
  // one in the report's brackets.
  toolRun untrustedLines = runTool(work.path(), {"verify", "--format=lines", folder.string()});
  EXPECT_EQ(untrustedLines.status, 0) << untrustedLines.err;
  auto unused = readLines(untrustedLines.out);
  EXPECT_EQ(unused["time-stamp"], std::vector<std::string>{"none"});
  EXPECT_EQ(unused["time-stamp-usable"], std::vector<std::string>{"0"});
  ASSERT_EQ(unused["time-stamp-ignored"].size(), 1u) << untrustedLines.out;
  EXPECT_NE(untrusted.out.find("time stamp: not used (" + unused["time-stamp-ignored"][0] + ")"),
            std::string::npos)
      << untrusted.out;
  EXPECT_EQ(unused.count("time-stamp-authority"), 0u);
}

// A subject that holds every key of the line form and every label of the report, with line
// breaks, "%", ";" and "[": what a script reads of the line form is still the certificate's.
const std::vector<std::string> trickySubject = {
    "panel signature: valid\nsigner: /CN=someone else",
    "\nnot before: 2001-01-01 00:00:00 UTC",
    "\nnot after: 2002-01-01 00:00:00 UTC",
    "time stamp: 2001-06-01 00:00:00 UTC, by /CN=x\r\ntime stamp: none",
    "\nsigner=x\nnot-before=1\nnot-after=2\ntime-stamp=3\r\n",
    "time-stamp-usable=1\ntime-stamp-authority=a\ntime-stamp-ignored=b",
    "missing-entry=index.html\n100% %0A %25 %%0D; [x;y] [",
};

// Joins the names as they are, without escaping: {"a", "b"} gives /O=Pelmora tests/CN=a/CN=b. Line
// breaks inside a name stay in the result, which is what the decoded `signer` value is compared
// with.
std::string subjectLineOf(const std::vector<std::string>& names) {
  std::string line = "/O=Pelmora tests";
  for (const std::string& name : names) line += "/CN=" + name;
  return line;
}

TEST(PayloadTool, TheLineFormGivesTheSignatureAsItIsWhateverTheSubjectSays) {
  scratchFolder work;
  const std::time_t now = std::time(nullptr);
  // Set around the present moment, from an hour ago to 40 days ahead, so the certificate is valid
  // now without a time stamp, whenever the test runs.
  const std::time_t notBefore = now - 3600;
  const std::time_t notAfter = now + 40 * 86400;
  writeBytes(work.path() / "tricky.p12", makePkcs12(trickySubject, notBefore, notAfter, "pw"));
  writeBytes(work.path() / "tricky.password", "pw\n");
  const fs::path folder = extensionCopy(work.path());
  toolRun signing = runTool(
      work.path(), signCommand({"--pfx", (work.path() / "tricky.p12").string(), "--password-file",
                                (work.path() / "tricky.password").string()},
                               folder));
  ASSERT_EQ(signing.status, 0) << signing.err;
  const fs::path payload = work.path() / "payload.bin";
  ASSERT_EQ(runTool(work.path(), {"pack", folder.string(), payload.string()}).status, 0);
  const std::string subject = subjectLineOf(trickySubject);
  // The whole map is compared, not just these keys. If a line break in the subject got through
  // unescaped, it would add a key such as `missing-entry` or a second value to `not-before`, and
  // the comparison would fail.
  const std::map<std::string, std::vector<std::string>> want = {
      {"signer", {subject}},
      {"not-before", {std::to_string(notBefore)}},
      {"not-after", {std::to_string(notAfter)}},
      {"time-stamp", {"none"}},
      {"time-stamp-usable", {"0"}},
  };
  for (const fs::path& input : {folder, payload}) {
    toolRun lines = runTool(work.path(), {"verify", "--format=lines", input.string()});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.err, "");
    EXPECT_EQ(readLines(lines.out), want) << input << ":\n" << lines.out;
    // The report for people is what it always was, subject and all.
    toolRun report = runTool(work.path(), {"verify", input.string()});
    EXPECT_EQ(report.out, "panel signature: valid\nsigner: " + subject +
                              "\nnot before: " + utcText(notBefore) +
                              "\nnot after: " + utcText(notAfter) + "\ntime stamp: none\n");
  }
  // One saved output feeds both the CMake and the bash reader below, so they are tested on exactly
  // what the tool prints.
  const fs::path linesFile = work.path() / "lines.txt";
  writeBytes(linesFile, runTool(work.path(), {"verify", "--format=lines", payload.string()}).out);

  // The build's reading: the certificate's facts for the installer.
  const fs::path facts = work.path() / "facts.txt";
  // CMake needs the -D definitions ahead of -P for the script to see them.
  const std::string certificate =
      quoted(PEL_CMAKE) + " -DPACKER=" + quoted(PEL_PAYLOAD_TOOL) +
      " -DPAYLOAD=" + quoted(payload.string()) + " -DOUTPUT=" + quoted(facts.string()) + " -P " +
      quoted(std::string(PEL_SOURCE_DIR) + "/cmake/panel_certificate.cmake");
  ASSERT_EQ(std::system(certificate.c_str()), 0);
  EXPECT_EQ(readBytes(facts), std::to_string(notBefore) + " " + std::to_string(notAfter) + " 0\n");

  // CMake's reader of the form keeps the subject whole, semicolons and brackets included.
  const fs::path script = work.path() / "read.cmake";
  const fs::path signer = work.path() / "cmake-signer.txt";
  // The script passes the text as one quoted argument and reads the results back under the prefix
  // `s`. Writing the count before the value shows that a subject with semicolons still arrives as
  // one signer and not as a list.
  writeBytes(script, "include(" + std::string(PEL_SOURCE_DIR) +
                         "/cmake/tool_lines.cmake)\n"
                         "file(READ \"" +
                         linesFile.string() +
                         "\" text)\n"
                         "pel_tool_lines(\"${text}\" s)\n"
                         "file(WRITE \"" +
                         signer.string() + "\" \"${s_signer_count} ${s_signer}\")\n");
  ASSERT_EQ(std::system((quoted(PEL_CMAKE) + " -P " + quoted(script.string())).c_str()), 0);
  EXPECT_EQ(readBytes(signer), "1 " + subject);

  // And the release's reader in bash.
  const fs::path bashSigner = work.path() / "bash-signer.txt";
  // The paths are quoted twice: the shell of std::system removes the outer layer and bash the
  // inner one. The outer quotes also leave $(cat ...) and $v for bash to expand. The && chain
  // makes a failure of the reader show in the exit status, and printf %s adds no line feed to the
  // value.
  const std::string bash =
      "bash -c " +
      quoted("source " + quoted(std::string(PEL_SOURCE_DIR) + "/scripts/tool-lines.sh") +
             " && pel_tool_value v \"$(cat " + quoted(linesFile.string()) +
             ")\" signer && printf %s \"$v\" >" + quoted(bashSigner.string()));
  ASSERT_EQ(std::system(bash.c_str()), 0);
  EXPECT_EQ(readBytes(bashSigner), subject);
}

TEST(PayloadTool, PackInLinesNamesEveryRequiredEntryThatIsMissing) {
  scratchFolder work;
  const fs::path folder = extensionCopy(work.path());
  const fs::path whole = work.path() / "whole.bin";
  const fs::path lined = work.path() / "lined.bin";
  ASSERT_EQ(runTool(work.path(), {"pack", folder.string(), whole.string()}).status, 0);
  toolRun complete =
      runTool(work.path(), {"pack", "--format=lines", folder.string(), lined.string()});
  EXPECT_EQ(complete.status, 0) << complete.err;
  EXPECT_EQ(complete.out + complete.err, "");
  // The option changes only what is reported; the payload has to be the same byte for byte.
  EXPECT_EQ(readBytes(lined), readBytes(whole));

  fs::remove(folder / "index.html");
  fs::remove(folder / "js" / "panel.js");
  // Both refused runs name the same output file, so the single check at the end covers them both.
  const fs::path missing = work.path() / "missing.bin";
  toolRun words = runTool(work.path(), {"pack", folder.string(), missing.string()});
  toolRun lines =
      runTool(work.path(), {"pack", "--format=lines", folder.string(), missing.string()});
  EXPECT_EQ(lines.status, 1);
  // Both gaps are listed in one run instead of stopping at the first. The order is the tool's own,
  // neither alphabetical nor that of the removals above, and scripts get it exactly so.
  EXPECT_EQ(lines.out, "missing-entry=js/panel.js\nmissing-entry=index.html\n");
  // The words are those of `pack` without the option.
  EXPECT_EQ(words.status, 1);
  EXPECT_EQ(lines.err, words.err);
  EXPECT_NE(lines.err.find("安装包缺少 "), std::string::npos) << lines.err;
  EXPECT_FALSE(fs::exists(missing));
}

// `identity` reads the container as `show` and `verify` do: from a payload or from the installer
// that carries it, and only when it passes the packer's rules too.
TEST(PayloadTool, IdentityReadsTheContainerAsShowDoes) {
  scratchFolder work;
  const fs::path folder = extensionCopy(work.path());
  const fs::path payload = work.path() / "payload.bin";
  ASSERT_EQ(runTool(work.path(), {"pack", folder.string(), payload.string()}).status, 0);
  // The folder's answer is the reference for the payload and the installer. The check for one
  // `bundle-id` makes sure that the comparison below isn't between two empty outputs.
  toolRun fromFolder = runTool(work.path(), {"identity", folder.string()});
  ASSERT_EQ(fromFolder.status, 0) << fromFolder.err;
  ASSERT_EQ(readLines(fromFolder.out)["bundle-id"].size(), 1u) << fromFolder.out;
  // The installer keeps its container as a resource (RT_RCDATA).
  const fs::path installer = work.path() / "setup.exe";
  writeBytes(installer, peImageWith(10, PEL_RESOURCE_PAYLOAD, readBytes(payload)));
  for (const fs::path& input : {payload, installer}) {
    toolRun identity = runTool(work.path(), {"identity", input.string()});
    EXPECT_EQ(identity.status, 0) << input << ": " << identity.err;
    EXPECT_EQ(identity.out, fromFolder.out) << input;
  }

  // The manifest under a name that differs only in letter case: the extraction writes it, and
  // Windows would open it by either name, but the packer's rules want it as written.
  std::vector<payloadEntry> entries;
  for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder)) {
    if (!file.is_regular_file()) continue;
    // Entry names are relative to the folder and use forward slashes, as in `js/panel.js`, so the
    // comparison with the manifest's name works on this form.
    std::string name = file.path().lexically_relative(folder).generic_string();
    if (name == "CSXS/manifest.xml") name = "csxs/manifest.xml";
    entries.push_back({name, readBytes(file.path()), std::nullopt});
  }
  // Encoding with the rules ignored is what lets the renamed manifest into a container at all; the
  // refusal under test then has to come from the commands that read it.
  result<std::string> container = encodeContainer(entries, payloadRules::ignore);
  ASSERT_TRUE(container.ok()) << container.err().message();
  result<std::string> compressed = compressPayload(container.value());
  ASSERT_TRUE(compressed.ok()) << compressed.err().message();
  const fs::path renamed = work.path() / "renamed.bin";
  writeBytes(renamed, compressed.value());
  // Even asking for the entry by the name it really has is refused, because the container as a
  // whole is checked for `CSXS/manifest.xml` first.
  toolRun shown = runTool(work.path(), {"show", renamed.string(), "csxs/manifest.xml"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find("安装包缺少 CSXS/manifest.xml"), std::string::npos) << shown.err;
  toolRun refused = runTool(work.path(), {"identity", renamed.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  // The refusal of `identity` is that of `show` with the file's path in front, and nothing else.
  EXPECT_EQ(refused.err, renamed.string() + "：" + shown.err);

  // A file that cannot be read is named once.
  const fs::path absent = work.path() / "absent.bin";
  toolRun missing = runTool(work.path(), {"identity", absent.string()});
  EXPECT_EQ(missing.status, 1);
  // Compared whole, so a message that repeated the path would fail.
  EXPECT_EQ(missing.err, absent.string() + "：无法打开\n");
}

// One row of the refusal table: how to bring the folder into the state that is refused, the last
// command to run on it, and what that command has to answer.
struct refusalCase {
  const char* name;
  // Prepares `folder` (an unsigned copy of the extension) and gives the command to run.
  std::function<std::vector<std::string>(const fs::path& work, const fs::path& folder)> command;
  // 1 for a refused input, 2 for a wrong command line, which prints the usage, and 3 when the time
  // stamp asked for could not be had.
  int status;
  std::string message;  // a part of what the tool says on its error stream
};

TEST(PayloadTool, RefusesWhatTheHostWouldNotLoadAndBadCommands) {
  const std::time_t now = std::time(nullptr);
  // Packs the folder and returns the payload's path. It uses EXPECT because the ASSERT macros
  // return without a value and so don't compile in a function that returns one.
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
    // Flips a single bit and keeps the length, so 'a' (0x61) becomes 'A' (0x41). It has to happen
    // after signing, or the signature would cover the changed byte.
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
         // Packing the changed folder still succeeds, since `pack` does not compare digests; the
         // mismatch comes out in `verify`.
         signedCopy(work, folder);
         changeOneByte(folder);
         return std::vector<std::string>{"verify", packed(work, folder)};
       },
       1, "面板签名无效：摘要不符：js/panel.js"},
      {"an expired certificate without a time stamp",
       [&](const fs::path& work, const fs::path& folder) {
         // The validity ended an hour ago. Signing with such a certificate is expected to work;
         // only the check afterwards refuses it, as no time stamp shows an earlier moment of
         // signing.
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
      {"an authority that does not answer",
       [](const fs::path&, const fs::path& folder) {
         // A port on this machine where no authority is expected to listen, so the request fails
         // without leaving the machine.
         return signCommand(throwawayKey(), folder, {"--timestamp", "http://127.0.0.1:9/"});
       },
       3, "时间戳"},
      {"a line form of sign",
       [](const fs::path&, const fs::path& folder) {
         return signCommand(throwawayKey(), folder, {"--format=lines"});
       },
       2, "usage:"},
      {"a line form of identity",
       [](const fs::path&, const fs::path& folder) {
         return std::vector<std::string>{"identity", folder.string(), "--format=lines"};
       },
       2, "usage:"},
      {"a line form of verify with two operands",
       [](const fs::path&, const fs::path& folder) {
         return std::vector<std::string>{"verify", "--format=lines", folder.string(),
                                         folder.string()};
       },
       2, "usage:"},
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
    // Each case gets its own scratch folder, so the signatures, keys and payloads of one never
    // reach the next.
    scratchFolder work;
    const fs::path folder = extensionCopy(work.path());
    // This already runs the preparation, which may call the tool several times; only the command
    // it returns is judged below.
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
