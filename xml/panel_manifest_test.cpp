/*
 * Tests manifest reading from whole documents, along with version parsing, version comparison and
 * the host range rules. The manifest() helper builds a document around three pieces of text, and
 * the ordinary constants fill the pieces a test does not vary. Most tests walk a table of rows and
 * add the row's label or input to the failure message. The refusal tests start from a document
 * that is otherwise accepted, damage one spot or add one byte, and expect an error.
 */
#include "xml/panel_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pel {
namespace {

// A manifest as panels ship it, with `root` as the attributes of <ExtensionManifest>, `hosts`
// inside <HostList> and `menu` as the whole <Menu> element.
std::string manifest(std::string_view root, std::string_view hosts, std::string_view menu) {
  // The three pieces are inserted as they are, without escaping, so a caller must pass text that
  // is already XML, or deliberately broken XML.
  std::string m = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExtensionManifest ";
  m += root;
  m += ">\n<ExtensionList><Extension Id=\"com.a.panel\" Version=\"5.0.0\"/>"
       "<Extension Id='com.a.helper'/></ExtensionList>\n"
       "<ExecutionEnvironment><HostList>";
  m += hosts;
  m += "</HostList><RequiredRuntimeList><RequiredRuntime Name=\"CSXS\" Version=\"6.0\"/>"
       "</RequiredRuntimeList></ExecutionEnvironment>\n<DispatchInfoList>"
       "<Extension Id=\"com.a.panel\"><DispatchInfo><UI><Type>Panel</Type>";
  m += menu;
  // The second extension carries its own menu so that a reader taking any menu but the first
  // extension's would return "second" and fail.
  m += "</UI></DispatchInfo></Extension>"
       "<Extension Id=\"com.a.helper\"><DispatchInfo><UI><Menu>second</Menu></UI></DispatchInfo>"
       "</Extension></DispatchInfoList>\n</ExtensionManifest>\n";
  return m;
}

// RefusesDamagedDocuments searches for parts of these constants by their exact text, so a change
// here must be made in its rows too.
constexpr std::string_view ordinaryRoot =
    "Version=\"6.0\" ExtensionBundleId=\"com.a\" ExtensionBundleVersion=\"5.0.0\"";
constexpr std::string_view ordinaryHost = "<Host Name=\"AEFT\" Version=\"[13.0,99.9]\"/>";
constexpr std::string_view ordinaryMenu = "<Menu>Pelmora V5</Menu>";

TEST(PanelManifest, ReadsEveryFact) {
  result<manifestFacts> facts =
      readManifestFacts(manifest(ordinaryRoot,
                                 "<Host Name=\"AEFT\" Version=\"[13.0,99.9]\"/>"
                                 "<!-- <Host Name=\"OLD\" Version=\"1\"/> -->"
                                 "<Host Name=\"PHXS\" Version=\"14\"/>",
                                 ordinaryMenu));
  ASSERT_TRUE(facts.ok()) << facts.err().message();
  EXPECT_EQ(facts->bundleId, "com.a");
  EXPECT_EQ(facts->bundleVersion, "5.0.0");
  EXPECT_EQ(facts->extensionIds, (std::vector<std::string>{"com.a.panel", "com.a.helper"}));
  // The host inside the comment must not count, or there would be three. The assertion also guards
  // the indexing below.
  ASSERT_EQ(facts->hosts.size(), 2u);
  EXPECT_EQ(facts->hosts[0].name, "AEFT");
  EXPECT_EQ(facts->hosts[0].version, "[13.0,99.9]");
  EXPECT_EQ(facts->hosts[1].name, "PHXS");
  EXPECT_EQ(facts->hosts[1].version, "14");
  // A single version sets no upper bound, which is what lets it accept later hosts.
  EXPECT_FALSE(facts->hosts[1].high.has_value());
  EXPECT_EQ(facts->runtimes, std::vector<std::string>{"CSXS 6.0"});
  EXPECT_EQ(facts->menu, "Pelmora V5");
}

// What XML allows around the values: any attribute order, either quote, white space around "=",
// attributes over lines, references, comments holding old values, CDATA.
TEST(PanelManifest, ReadsWhatXmlAllows) {
  struct row {
    const char* what;
    std::string root;
    std::string menu;
    const char* bundleVersion;
    const char* wantMenu;
  };
  // A row without ExtensionBundleVersion expects "", as the attribute may be absent. In the
  // references row, "&#x2E;" is a dot, so "5&#x2E;3" must read as "5.3". In the CDATA row the line
  // breaks and indentation around the text go, but the space before "V5" stays because only the
  // ends are trimmed. The last row expects "" although the second extension has a menu.
  const row rows[] = {
      {"version first", "ExtensionBundleVersion=\"5.1.0\" ExtensionBundleId=\"com.a\"",
       std::string(ordinaryMenu), "5.1.0", "Pelmora V5"},
      {"single quotes, lines, spaces around =",
       "\n  ExtensionBundleId = 'com.a'\n\tExtensionBundleVersion\n=\n'5.2'",
       std::string(ordinaryMenu), "5.2", "Pelmora V5"},
      {"a quote of the other kind inside", "ExtensionBundleId='com.a' ExtensionBundleVersion=\"5\"",
       "<Menu>It's \"ours\"</Menu>", "5", "It's \"ours\""},
      {"references", "ExtensionBundleId=\"com.a\" ExtensionBundleVersion=\"5&#x2E;3\"",
       "<Menu>A &amp; B &lt;x&gt; &#20462;&#x590D;</Menu>", "5.3", "A & B <x> 修复"},
      {"comments", "ExtensionBundleId=\"com.a\"",
       "<!-- <Menu>old</Menu> --><Menu><!-- x -->Pel<!-- y -->mora</Menu>", "", "Pelmora"},
      {"CDATA", "ExtensionBundleId=\"com.a\"",
       "<Menu Placement=\"x\">\n  <![CDATA[A & <B>]]> V5\n</Menu>", "", "A & <B> V5"},
      {"no menu", "ExtensionBundleId=\"com.a\"", "", "", ""},
  };
  for (const row& r : rows) {
    result<manifestFacts> facts = readManifestFacts(manifest(r.root, ordinaryHost, r.menu));
    ASSERT_TRUE(facts.ok()) << r.what << ": " << facts.err().message();
    EXPECT_EQ(facts->bundleId, "com.a") << r.what;
    EXPECT_EQ(facts->bundleVersion, r.bundleVersion) << r.what;
    EXPECT_EQ(facts->menu, r.wantMenu) << r.what;
  }
}

TEST(PanelManifest, ReadsHostRangesWithTheBracketRules) {
  struct row {
    const char* version;
    const char* written;  // as kept
    const char* accepted;
    const char* refused;
  };
  // Each accepted and refused list is a space-separated set of host versions.
  const row rows[] = {
      {"[13.0,99.9]", "[13.0,99.9]", "13 13.0.0.0 13.0.1 50 99.9", "12.9 12.99.99 99.9.0.1 100"},
      {"[13.0,14.0)", "[13.0,14.0)", "13 13.9.9", "12 14 14.0.0.0 14.0.1"},
      {"(13.0,14.0]", "(13.0,14.0]", "13.0.0.1 13.5 14", "13 13.0.0.0 14.0.0.1"},
      {"(13.0,14.0)", "(13.0,14.0)", "13.1 13.99", "13 14"},
      {"13.0", "13.0", "13 13.0.1 99 4000000", "12 12.9.9.9"},
      {" [ 13 , 99 ] ", "[13,99]", "13 99", "12 99.0.0.1"},
      {"[13.0,12.0]", "[13.0,12.0]", "", "12 12.5 13"},
  };
  for (const row& r : rows) {
    std::string host = std::string("<Host Name=\"AEFT\" Version=\"") + r.version + "\"/>";
    result<manifestFacts> facts = readManifestFacts(manifest(ordinaryRoot, host, ordinaryMenu));
    ASSERT_TRUE(facts.ok()) << r.version << ": " << facts.err().message();
    ASSERT_EQ(facts->hosts.size(), 1u);
    const hostVersionRange& range = facts->hosts[0];
    EXPECT_EQ(range.version, r.written);
    // Takes one version off the front of the list per turn; an empty list, as in the row whose low
    // bound lies above its high one, checks nothing. A failed ASSERT_TRUE leaves only this lambda,
    // not the test, but it does keep the empty optional from being dereferenced.
    auto check = [&](std::string_view list, bool want) {
      while (!list.empty()) {
        size_t end = list.find(' ');
        std::string_view text = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        std::optional<panelVersion> v = parsePanelVersion(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(hostRangeAccepts(range, *v), want) << r.version << " of host " << text;
      }
    };
    check(r.accepted, true);
    check(r.refused, false);
  }
}

TEST(PanelManifest, ParsesAndComparesVersionsNumberByNumber) {
  EXPECT_EQ(parsePanelVersion("5"), (panelVersion{5, 0, 0, 0}));
  EXPECT_EQ(parsePanelVersion("5.1"), (panelVersion{5, 1, 0, 0}));
  // Leading zeros do not mean octal: "010" is ten.
  EXPECT_EQ(parsePanelVersion("05.010.3"), (panelVersion{5, 10, 3, 0}));
  EXPECT_EQ(parsePanelVersion("1.2.3.999999999"), (panelVersion{1, 2, 3, 999999999}));
  // Nothing around the numbers is tolerated, not even a space, since white space is removed by
  // parseHostVersionRange and not by parsePanelVersion. "1234567890" fails for its tenth digit and
  // "1.2.3.4.5" for its fifth number.
  for (const char* bad : {"", ".", "5.", ".5", "5..1", "1.2.3.4.5", "5.1-beta", "v5", "+5", "-5",
                          " 5", "5 ", "5,1", "1234567890", "5.0x1", "\xEF\xBC\x95"})
    EXPECT_FALSE(parsePanelVersion(bad).has_value()) << bad;

  struct row {
    const char* a;
    const char* b;
    int want;
  };
  const row rows[] = {
      {"5", "5.0.0.0", 0}, {"5.0.1", "5.0.0.9", 1},    {"5.10", "5.9", 1},
      {"4.99", "5", -1},   {"1.2.3.4", "1.2.3.5", -1}, {"999999999", "1000", 1},
  };
  for (const row& r : rows) {
    panelVersion a = parsePanelVersion(r.a).value();
    panelVersion b = parsePanelVersion(r.b).value();
    // Exactly -1, 0 or 1 is expected here, which is stricter than the sign the header promises;
    // swapping the arguments must negate the result.
    EXPECT_EQ(comparePanelVersions(a, b), r.want) << r.a << " vs " << r.b;
    EXPECT_EQ(comparePanelVersions(b, a), -r.want) << r.b << " vs " << r.a;
  }
}

// Manifests that are not a panel's, or are damaged: refused with a message, never half read.
TEST(PanelManifest, RefusesDamagedDocuments) {
  std::string shipped = manifest(ordinaryRoot, ordinaryHost, ordinaryMenu);
  // Replaces the first occurrence of `from` in a copy, so each row carries its own damage and
  // `shipped` stays whole. If `from` is not there, the expectation reports it and replace() then
  // throws, so a row cannot pass by testing an undamaged document.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string m = shipped;
    size_t at = m.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return m.replace(at, from.size(), to);
  };
  struct row {
    const char* what;
    std::string document;
  };
  // The document type row drops the first line, the XML declaration, so that the DOCTYPE opens the
  // document and is not refused for following a misplaced declaration. The other root does have an
  // ExtensionBundleId, which leaves its name as the only reason to refuse it.
  const row rows[] = {
      {"empty", ""},
      {"cut short", shipped.substr(0, shipped.size() / 2)},
      {"mismatched quotes",
       with("ExtensionBundleVersion=\"5.0.0\"", "ExtensionBundleVersion=\"5.0.0'")},
      {"unquoted", with("ExtensionBundleVersion=\"5.0.0\"", "ExtensionBundleVersion=5.0.0")},
      {"unknown entity", with("Pelmora V5", "Pelmora &nbsp;V5")},
      {"document type", "<!DOCTYPE ExtensionManifest>" + shipped.substr(shipped.find('\n') + 1)},
      {"unclosed CDATA", with("Pelmora V5", "<![CDATA[Pelmora V5")},
      {"unclosed comment", with("<HostList>", "<HostList><!-- ")},
      {"bad UTF-8", with("Pelmora V5", "Pelmora \xC0\xAF")},
      {"another root", "<Manifest ExtensionBundleId=\"com.a\"/>"},
      {"no bundle ID", with("ExtensionBundleId=\"com.a\"", "")},
      {"blank bundle ID", with("ExtensionBundleId=\"com.a\"", "ExtensionBundleId=\"  \"")},
      {"extension without Id", with("<Extension Id='com.a.helper'/>", "<Extension/>")},
      {"host without version", with(ordinaryHost, "<Host Name=\"AEFT\"/>")},
      {"host without name", with(ordinaryHost, "<Host Version=\"13\"/>")},
      {"runtime without version", with("<RequiredRuntime Name=\"CSXS\" Version=\"6.0\"/>",
                                       "<RequiredRuntime Name=\"CSXS\"/>")},
  };
  for (const row& r : rows) {
    result<manifestFacts> facts = readManifestFacts(r.document);
    EXPECT_FALSE(facts.ok()) << r.what;
  }
  // These fail at different steps: "[13.0,99.9" and "(13.0,99.9}" at the closing bracket, "[13.0]"
  // for want of a comma, "[13.0,]" and "[,99]" at an empty bound, and "latest" as a single
  // version.
  for (const char* range : {"[13.0,99.9", "13.0,99.9]", "[13.0]", "[13.0,]", "[,99]", "[13,14,15]",
                            "(13.0,99.9}", "13.x", "", "[]", "latest"}) {
    std::string host = std::string("<Host Name=\"AEFT\" Version=\"") + range + "\"/>";
    result<manifestFacts> facts = readManifestFacts(manifest(ordinaryRoot, host, ordinaryMenu));
    ASSERT_FALSE(facts.ok()) << range;
    // An empty Version is refused earlier, as a missing attribute, so that message quotes no range
    // to look for.
    if (*range != '\0')
      EXPECT_NE(facts.err().message().find(range), std::string::npos) << facts.err().message();
  }
}

// A manifest is read whole only up to manifestMaxBytes; a larger one is refused before parsing.
TEST(PanelManifest, RefusesADocumentAboveTheBound) {
  std::string shipped = manifest(ordinaryRoot, ordinaryHost, ordinaryMenu);
  // The 7 is the length of "<!--" plus "-->", which brings the total to exactly manifestMaxBytes.
  // A comment may follow the root element in XML, so the padded document is still well formed.
  std::string padding = "<!--" + std::string(manifestMaxBytes - shipped.size() - 7, 'x') + "-->";
  std::string atBound = shipped + padding;
  ASSERT_EQ(atBound.size(), manifestMaxBytes);
  EXPECT_TRUE(readManifestFacts(atBound).ok());
  // White space after the root is also allowed, so the size is the only reason to refuse this one:
  // 1048577 bytes against a limit of 1048576.
  result<manifestFacts> over = readManifestFacts(atBound + " ");
  ASSERT_FALSE(over.ok());
  EXPECT_NE(over.err().message().find(std::to_string(manifestMaxBytes)), std::string::npos)
      << over.err().message();
}

}  // namespace
}  // namespace pel
