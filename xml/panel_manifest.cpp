/*
 * Turns a manifest's text into manifestFacts and decides which host versions a range accepts.
 * readManifestFacts checks the size, parses the tree, then collects the bundle's attributes, the
 * extension IDs, the hosts and runtimes, and last the menu. It returns at the first error, so
 * half-filled facts never reach a caller. Host ranges are parsed while the hosts are collected,
 * which leaves hostRangeAccepts with nothing but number comparisons.
 */
#include "xml/panel_manifest.h"

#include "xml/xml_tree.h"

namespace pel {

namespace {

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the storage behind `s`, so it must not outlive that storage.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The element children of `parent` named `name` (qualified, as written: manifests use no
// prefixes), in document order.
template <class F>
void forEachChild(const xmlNode& parent, std::string_view name, F f) {
  for (const xmlNode& child : parent.children)
    if (!child.isText && child.name == name) f(child);
}

// The pointer refers to a node inside `parent`, so it is good only while that tree stays alive and
// unchanged.
const xmlNode* firstChild(const xmlNode& parent, std::string_view name) {
  for (const xmlNode& child : parent.children)
    if (!child.isText && child.name == name) return &child;
  return nullptr;
}

// The text of an attribute that must be there and hold more than white space.
result<std::string> required(const xmlNode& element, std::string_view attribute) {
  const std::string* value = findAttribute(element, attribute);
  if (value == nullptr || trimmed(*value).empty())
    return errorf("清单的 <%s> 缺少 %s", element.name, attribute);
  // The value goes back untrimmed although the check trims it; callers trim it themselves or pass
  // it to parseHostVersionRange, which drops white space.
  return *value;
}

// What a Name and Version pair, as written, adds to the facts; an error refuses it.
using nameAndVersionUse = error (*)(manifestFacts& facts, const std::string& name,
                                    const std::string& version);

// Calls `use` with the Name and Version of each <item> in each <list> of `environment`, in
// document order, until one is refused: by `use`, or for lacking either (the refusal names Name
// when both are missing). One function, not a template: the installer's code size is counted.
error forEachNameAndVersion(const xmlNode& environment, std::string_view list,
                            std::string_view item, manifestFacts& facts, nameAndVersionUse use) {
  error err;
  forEachChild(environment, list, [&](const xmlNode& listed) {
    forEachChild(listed, item, [&](const xmlNode& element) {
      // The walk cannot be stopped from inside the callback, so later items are skipped here;
      // otherwise a good item after a bad one would overwrite the error.
      if (err) return;
      result<std::string> name = required(element, "Name");
      result<std::string> version = required(element, "Version");
      if (!name.ok() || !version.ok())
        err = name.ok() ? version.err() : name.err();
      else
        err = use(facts, name.value(), version.value());
    });
  });
  return err;
}

error readHosts(const xmlNode& environment, manifestFacts& facts) {
  // The lambda must capture nothing, or it would not convert to the plain function pointer
  // nameAndVersionUse; that is why the facts come in as a parameter.
  auto add = [](manifestFacts& to, const std::string& name, const std::string& version) -> error {
    result<hostVersionRange> range = parseHostVersionRange(trimmed(name), version);
    if (!range.ok()) return range.err();
    to.hosts.push_back(std::move(range.value()));
    return {};
  };
  return forEachNameAndVersion(environment, "HostList", "Host", facts, add);
}

error readRuntimes(const xmlNode& environment, manifestFacts& facts) {
  auto add = [](manifestFacts& to, const std::string& name, const std::string& version) -> error {
    // The runtime's version is not parsed, so text that is no version is kept as it stands.
    to.runtimes.push_back(std::string(trimmed(name)) + " " + std::string(trimmed(version)));
    return {};
  };
  return forEachNameAndVersion(environment, "RequiredRuntimeList", "RequiredRuntime", facts, add);
}

// DispatchInfoList/Extension/DispatchInfo/UI/Menu of the first DispatchInfo; "" when it has none.
std::string firstMenu(const xmlNode& root) {
  const xmlNode* dispatchList = firstChild(root, "DispatchInfoList");
  if (dispatchList == nullptr) return {};
  for (const xmlNode& extension : dispatchList->children) {
    if (extension.isText || extension.name != "Extension") continue;
    const xmlNode* dispatch = firstChild(extension, "DispatchInfo");
    if (dispatch == nullptr) continue;
    const xmlNode* ui = firstChild(*dispatch, "UI");
    const xmlNode* menu = ui == nullptr ? nullptr : firstChild(*ui, "Menu");
    // The first Extension with a DispatchInfo settles the answer, even when it has no menu; a
    // later extension's menu is not used instead.
    return menu == nullptr ? std::string() : std::string(trimmed(textOf(*menu)));
  }
  return {};
}

}  // namespace

std::optional<panelVersion> parsePanelVersion(std::string_view text) {
  panelVersion version{};
  size_t count = 0;
  size_t pos = 0;
  for (;;) {
    size_t digits = 0;
    uint32_t number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Nine digits reach at most 999999999, which fits in 32 bits; ten could overflow. Leading
      // zeros count towards the nine.
      if (++digits > 9) return std::nullopt;
      number = number * 10 + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
    }
    // No digits here means empty text or a dot at the start, at the end or doubled. The count test
    // stops a fifth number before it is written past the array.
    if (digits == 0 || count == version.size()) return std::nullopt;
    version[count++] = number;
    if (pos == text.size()) return version;
    if (text[pos] != '.') return std::nullopt;
    ++pos;
  }
}

int comparePanelVersions(const panelVersion& a, const panelVersion& b) {
  // The first number that differs decides, so 5.10 is higher than 5.9.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

result<hostVersionRange> parseHostVersionRange(std::string_view name, std::string_view version) {
  hostVersionRange range{std::string(name), {}, {}, std::nullopt, true, true};
  for (char c : version)
    if (!isXmlSpace(c)) range.version += c;
  // `text` views range.version, so that string must not change while `text` and the pieces cut
  // from it are in use.
  std::string_view text = range.version;
  auto bad = [&] {
    return errorf("清单中 %s 的版本范围“%s”不是一个版本，也不是 [低,高] 形式的范围", range.name,
                  range.version);
  };
  if (!text.empty() && (text.front() == '[' || text.front() == '(')) {
    if (text.size() < 2 || (text.back() != ']' && text.back() != ')')) return bad();
    range.lowInclusive = text.front() == '[';
    range.highInclusive = text.back() == ']';
    // At least two characters are certain here, so the subtraction cannot wrap; "[]" leaves an
    // empty `inner`, refused for its missing comma.
    std::string_view inner = text.substr(1, text.size() - 2);
    size_t comma = inner.find(',');
    if (comma == std::string_view::npos) return bad();
    std::optional<panelVersion> low = parsePanelVersion(inner.substr(0, comma));
    // Only the first comma splits: "[13,14,15]" leaves "14,15" as the high bound, which the parser
    // refuses.
    std::optional<panelVersion> high = parsePanelVersion(inner.substr(comma + 1));
    if (!low || !high) return bad();
    range.low = *low;
    range.high = *high;
    return range;
  }
  // Text with a closing bracket only, such as "13.0,99.9]", also arrives here and is refused at
  // its comma.
  std::optional<panelVersion> single = parsePanelVersion(text);
  if (!single) return bad();
  range.low = *single;
  return range;
}

// Both bounds are tested on their own, so "[13.0,12.0]" needs no special case: 12.5 fails the low
// bound and 13 the high one.
bool hostRangeAccepts(const hostVersionRange& range, const panelVersion& host) {
  int low = comparePanelVersions(host, range.low);
  if (low < 0 || (low == 0 && !range.lowInclusive)) return false;
  if (!range.high) return true;
  int high = comparePanelVersions(host, *range.high);
  return high < 0 || (high == 0 && range.highInclusive);
}

result<manifestFacts> readManifestFacts(std::string_view document) {
  // The size is checked before parsing, so the parser never works on a document over the limit.
  if (document.size() > manifestMaxBytes)
    return errorf("清单有 %d 字节，超过上限 %d 字节", document.size(), manifestMaxBytes);
  result<xmlNode> parsed = parseXml(document);
  if (!parsed.ok()) return errorf("清单无法读取：%w", parsed.err());
  const xmlNode& root = parsed.value();
  if (root.name != "ExtensionManifest")
    return errorf("清单的根元素是 <%s>，不是 <ExtensionManifest>", root.name);

  manifestFacts facts;
  result<std::string> bundleId = required(root, "ExtensionBundleId");
  if (!bundleId.ok()) return bundleId.err();
  facts.bundleId = trimmed(bundleId.value());
  // A missing version is no error and leaves the field empty; a version that is there is not
  // checked for its form.
  if (const std::string* version = findAttribute(root, "ExtensionBundleVersion"))
    facts.bundleVersion = trimmed(*version);

  error err;
  forEachChild(root, "ExtensionList", [&](const xmlNode& list) {
    forEachChild(list, "Extension", [&](const xmlNode& extension) {
      if (err) return;
      result<std::string> id = required(extension, "Id");
      if (!id.ok())
        err = id.err();
      else
        facts.extensionIds.emplace_back(trimmed(id.value()));
    });
  });
  if (err) return err;

  forEachChild(root, "ExecutionEnvironment", [&](const xmlNode& environment) {
    // The tests of `err` keep the first failure: without them, a second environment that reads
    // well would clear the error of the first.
    if (!err) err = readHosts(environment, facts);
    if (!err) err = readRuntimes(environment, facts);
  });
  if (err) return err;

  facts.menu = firstMenu(root);
  return facts;
}

}  // namespace pel
