/*
 * Turns a UTF-8 document into a tree of xmlNode and answers namespace questions about that tree.
 * parseXml first makes a normalised copy of the text, then a recursive-descent reader walks it
 * once with a single position, returning an error at the first thing it refuses. While reading,
 * prefixes are looked up in a stack of bindings that is pushed and popped with each element;
 * afterwards the free functions find the same bindings again from a chain of ancestor elements.
 * Both ways take declarations from one helper, which leaves out the xml prefix, so callers that
 * need xml handle it themselves. The finished tree owns its strings, whereas the bindings and
 * scopes only point into it.
 */
#include "xml/xml_tree.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/scope_guard.h"
#include "base/utf.h"
#include "xml/uri_syntax.h"

namespace pel {

namespace {

// CR is left out because normalizedText has turned each one into LF before the reader sees the
// text.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// XML 1.0 (fifth edition) NameStartChar and NameChar, the colon aside: qualified names place it.
bool isNameStart(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Wider than isNameStart by digits, "-", "." and a few marks, so "a1" is a name and "1a" is not.
bool isNameChar(char32_t c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// XML 1.0 Char, less what line-end handling already removed.
bool isXmlChar(char32_t c) {
  // The reader's text holds no CR by now, so CR counts here for references: "&#13;" is accepted
  // through this test.
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Line ends become LF before anything else, as XML requires; then every character must be
// valid UTF-8 and an XML character. A U+FFFD from decodeUtf8 that took one byte is a bad byte.
result<std::string> normalizedText(std::string_view document) {
  // The byte order mark goes first, so the byte offsets in messages count from after it. They are
  // offsets into the normalised text, where a CRLF is one byte.
  if (document.starts_with("\xEF\xBB\xBF")) document.remove_prefix(3);
  std::string out;
  out.reserve(document.size());
  for (size_t i = 0; i < document.size(); ++i) {
    if (document[i] == '\r') {
      out += '\n';
      // Skips the LF of a CRLF so that the pair gives one LF; a CR alone gives one too.
      if (i + 1 < document.size() && document[i + 1] == '\n') ++i;
    } else {
      out += document[i];
    }
  }
  // Runs over the finished copy, so the reader may decode names later without meeting malformed
  // UTF-8.
  for (size_t pos = 0; pos < out.size();) {
    size_t start = pos;
    char32_t c = decodeUtf8(out, pos);
    // A U+FFFD really written in the document takes three bytes and passes; the width alone tells
    // it from a decoding failure.
    if ((c == 0xFFFD && pos - start == 1) || !isXmlChar(c))
      return errorf("XML 在第 %d 字节处有无效字符", start);
  }
  return out;
}

// Folds ASCII letters only and does not depend on the locale: "utf-8" equals "UTF-8".
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The namespace declarations of `e` as (prefix, URI), the one of xml, which always holds, aside.
template <class F>
void forEachNamespaceDeclaration(const xmlNode& e, F f) {
  // The default namespace is reported with an empty prefix, "xmlns:p" with prefix "p". The views
  // passed to `f` point into the attributes of `e` and are good only while those stay unchanged.
  for (const xmlAttribute& a : e.attributes) {
    if (a.name == "xmlns")
      f(std::string_view(), std::string_view(a.value));
    else if (prefixOf(a.name) == "xmlns" && localName(a.name) != "xml")
      f(localName(a.name), std::string_view(a.value));
  }
}

// A qualified attribute name (second empty) or an expanded one (namespace URI, local name).
struct namePair {
  std::string_view first;
  std::string_view second;
  bool operator==(const namePair&) const = default;
  bool operator<(const namePair& o) const {
    return first != o.first ? first < o.first : second < o.second;
  }
};

// A recursive-descent parser over one text. Its methods share pos_: each begins at the construct
// it reads and on success leaves pos_ just behind it. After an error pos_ is only good for the
// message, and the callers return at once.
class reader {
 public:
  explicit reader(std::string_view text) : text_(text) {}

  result<xmlNode> document() {
    // The white space is required so that "<?xml-stylesheet" is not taken for a declaration; it
    // falls through to miscellany and is refused as a processing instruction. A declaration is
    // accepted only at the very first byte, since nothing has been skipped yet.
    if (at("<?xml") && pos_ + 5 < text_.size() && isSpace(text_[pos_ + 5])) {
      if (error err = declaration()) return err;
    }
    if (error err = miscellany()) return err;
    // miscellany stops at whatever it does not know, so an empty document, stray text and a CDATA
    // section outside the root all end here.
    if (!at("<") || at("<!") || at("<?")) return fail("缺少根元素");
    xmlNode root;
    // The root has depth 1, so with xmlMaxDepth at 64 the 64th level is read and the 65th refused.
    if (error err = element(root, 1)) return err;
    if (error err = miscellany()) return err;
    if (pos_ != text_.size()) return fail("根元素之后还有内容");
    return root;
  }

 private:
  // Needs pos_ <= text_.size(), as substr throws beyond that. The methods keep to it by moving
  // pos_ only over characters they have already matched. At the end of the text this is simply
  // false.
  bool at(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  error fail(std::string_view what) const {
    return errorf("XML 在第 %d 字节处出错：%s", pos_, what);
  }

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  // One pseudo-attribute of the declaration, `name` = quoted value; false where it is not next.
  result<bool> pseudoAttribute(std::string_view name, std::string_view& value) {
    // White space must come before the name. When it or the name is missing, pos_ goes back to
    // where it was, so the caller can try the next optional name from the same place; `value` is
    // then left as it was.
    size_t start = pos_;
    skipSpace();
    if (pos_ == start || !at(name)) {
      pos_ = start;
      return false;
    }
    pos_ += name.size();
    skipSpace();
    if (!at("=")) return fail("XML 声明中缺少 =");
    ++pos_;
    skipSpace();
    char quote = pos_ < text_.size() ? text_[pos_] : '\0';
    // At the end of the text `quote` is NUL, which counts as a missing quote. A value closes only
    // with the kind of quote that opened it.
    size_t end = quote == '"' || quote == '\'' ? text_.find(quote, pos_ + 1) : std::string::npos;
    if (end == std::string_view::npos) return fail("XML 声明中的值缺少引号");
    value = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return true;
  }

  // <?xml version="1.0" [encoding="UTF-8"] [standalone="yes"|"no"] ?>, read as attributes.
  error declaration() {
    // Passes "<?xml" but not the white space after it, which pseudoAttribute insists on. The three
    // names are tried in a fixed order, so an encoding written after standalone is still unread at
    // the "?>" test and is refused there.
    pos_ += 5;
    std::string_view value;
    result<bool> version = pseudoAttribute("version", value);
    if (!version.ok()) return version.err();
    if (!version.value() || value != "1.0") return fail("XML 声明必须是 version=\"1.0\"");
    result<bool> encoding = pseudoAttribute("encoding", value);
    if (!encoding.ok()) return encoding.err();
    // encoding.value() has to be tested first: without an encoding, `value` still holds the "1.0"
    // of the version.
    if (encoding.value() && !equalsIgnoringCase(value, "UTF-8")) return fail("只接受 UTF-8 编码");
    result<bool> standalone = pseudoAttribute("standalone", value);
    if (!standalone.ok()) return standalone.err();
    if (standalone.value() && value != "yes" && value != "no") return fail("standalone 的值无效");
    skipSpace();
    if (!at("?>")) return fail("XML 声明无效");
    pos_ += 2;
    return {};
  }

  // White space and comments around the document element.
  error miscellany() {
    for (;;) {
      skipSpace();
      if (at("<!--")) {
        if (error err = comment()) return err;
      } else if (at("<!DOCTYPE")) {
        return fail("不接受文档类型声明");
      } else if (at("<?")) {
        return fail("不接受处理指令");
      } else {
        return {};
      }
    }
  }

  error comment() {
    // The search starts behind "<!--", so the opening dashes cannot also close the comment. The
    // first "--" found must belong to "-->", which refuses "<!-- x -- y -->" and a comment ending
    // in "--->".
    size_t end = text_.find("--", pos_ + 4);
    if (end == std::string_view::npos || !text_.substr(end).starts_with("-->"))
      return fail("注释没有正确结束");
    pos_ = end + 3;
    return {};
  }

  // A qualified name: a name without a colon, or two joined by one.
  result<std::string_view> qualifiedName() {
    size_t start = pos_;
    size_t colon = std::string_view::npos;
    // True where a name start is due: at the beginning and right after the colon. For "a:b" it
    // goes true, false, true, false. ":a" stops at once as a missing name, while "a:" and "a:1"
    // stop with it still true and are invalid.
    bool expectStart = true;
    while (pos_ < text_.size()) {
      size_t next = pos_;
      char32_t c = decodeUtf8(text_, next);
      if (c == ':' && colon == std::string_view::npos && !expectStart) {
        colon = pos_;
        expectStart = true;
      } else if (expectStart ? isNameStart(c) : isNameChar(c)) {
        expectStart = false;
      } else {
        break;
      }
      pos_ = next;
    }
    if (pos_ == start) return fail("缺少名称");
    // A colon here is a second one, as in "a:b:c"; the loop stops at it.
    if (expectStart || (pos_ < text_.size() && text_[pos_] == ':')) return fail("名称无效");
    return text_.substr(start, pos_ - start);
  }

  // One reference after "&", appended to `out` as UTF-8.
  error reference(std::string& out) {
    size_t end = text_.find(';', pos_);
    // The longest reference needed, "&#x10FFFF;", has its semicolon 9 bytes after "&", so 12
    // leaves room for a few leading zeros. A stray "&" thus does not take a far-off semicolon for
    // its own.
    if (end == std::string_view::npos || end - pos_ > 12) return fail("引用没有以 ; 结束");
    std::string_view ref = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "amp")
      out += '&';
    else if (ref == "quot")
      out += '"';
    else if (ref == "apos")
      out += '\'';
    else if (ref.starts_with("#")) {
      bool hex = ref.starts_with("#x");
      std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return fail("字符引用为空");
      char32_t c = 0;
      for (char d : digits) {
        int v = hexValue(d);
        // hexValue also accepts letters, so decimal digits need their own bound: "&#1A;" is
        // refused.
        if (v < 0 || (!hex && v > 9)) return fail("字符引用无效");
        // "&#x41;" gives 4, then 4 * 16 + 1 = 65, "A". Because the range is tested after each
        // digit, `c` is at most 0x10FFFF before the multiplication and cannot overflow 32 bits,
        // however many digits follow.
        c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
        if (c > 0x10FFFF) return fail("字符引用超出范围");
      }
      // Refuses what is in range but no character of XML, such as "&#0;" and the surrogate
      // "&#xD800;".
      if (!isXmlChar(c)) return fail("字符引用不是 XML 字符");
      appendUtf8(out, c);
    } else {
      return fail("未知实体");
    }
    return {};
  }

  error attributeValue(std::string& out) {
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
      return fail("属性值缺少引号");
    }
    char quote = text_[pos_++];
    for (;;) {
      if (pos_ >= text_.size()) return fail("属性值没有结束");
      // Going byte by byte is enough: in UTF-8 the bytes of a multi-byte character never equal an
      // ASCII quote, "<" or "&".
      char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        return {};
      }
      if (c == '<') return fail("属性值中有 <");
      if (c == '&') {
        // The decoded character goes straight to `out`, past the tests around it: "&#10;" stays a
        // line feed where a literal one becomes a space, and "&lt;" gives the "<" that may not be
        // written literally.
        if (error err = reference(out)) return err;
        continue;
      }
      // Attribute-value normalisation: literal white space becomes a space, references stay.
      out += (c == '\t' || c == '\n') ? ' ' : c;
      ++pos_;
    }
  }

  // Text joins the text node before it among the children being gathered (from `first` on).
  void appendText(size_t first, std::string_view text) {
    // An empty CDATA section therefore leaves no text node.
    if (text.empty()) return;
    // With nothing above `first`, the node on top belongs to an ancestor and must not be extended.
    // In "<a>x<b>y</b></a>" the stack holds "x" when "y" arrives with first = 1, so "y" gets a
    // node of its own.
    if (pending_.size() == first || !pending_.back().isText) {
      xmlNode node;
      node.isText = true;
      pending_.push_back(std::move(node));
    }
    pending_.back().text += text;
  }

  // The children of the open elements are gathered on one stack of the reader's, each element's
  // above those of its ancestors, and moved into the element's vector once their number is
  // known: a vector grown child by child would move every node again at each doubling, and most
  // of the time would go to that and to the memory it touches.
  error content(xmlNode& out, int depth) {
    size_t first = pending_.size();
    // The error is kept rather than returned at once, so that the stack is cut back to `first`
    // either way.
    error err = contentInto(out, first, depth);
    out.children.reserve(pending_.size() - first);
    std::move(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end(),
              std::back_inserter(out.children));
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end());
    return err;
  }

  // Whether two of `names` are equal; sorts them.
  static bool hasDuplicate(std::vector<namePair>& names) {
    // Sorting brings equal names together, so comparing neighbours finds them without testing each
    // pair.
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
  }

  // The attributes of a start tag, each qualified name once.
  error attributes(xmlNode& out) {
    // names_ is shared with checkNames. That works because the two run one after the other for an
    // element and neither recurses into children.
    std::vector<namePair>& names = names_;
    names.clear();
    for (;;) {
      size_t before = pos_;
      skipSpace();
      if (at("/>") || at(">")) return hasDuplicate(names) ? fail("属性重复") : error{};
      // Refuses attributes that touch, as in x="1"y="2".
      if (pos_ == before) return fail("属性之间缺少空白");
      result<std::string_view> name = qualifiedName();
      if (!name.ok()) return name.err();
      names.push_back({name.value(), {}});
      // Tested before the value is read, so an oversized tag stops at attribute 257 instead of
      // being gathered whole.
      if (names.size() > xmlMaxAttributes) return fail("属性过多");
      xmlAttribute attribute{std::string(name.value()), {}};
      skipSpace();
      if (!at("=")) return fail("属性缺少 =");
      ++pos_;
      skipSpace();
      if (error err = attributeValue(attribute.value)) return err;
      out.attributes.push_back(std::move(attribute));
    }
  }

  error element(xmlNode& out, int depth) {
    if (depth > xmlMaxDepth) return fail("嵌套过深");
    ++pos_;  // '<'
    result<std::string_view> tag = qualifiedName();
    if (!tag.ok()) return tag.err();
    out.name = tag.value();
    // The order of these steps matters. The declarations are checked before they are pushed, and
    // pushed before checkNames, because an element's own declarations already apply to its own
    // name and attributes.
    if (error err = attributes(out)) return err;
    if (error err = checkDeclarations(out)) return err;
    forEachNamespaceDeclaration(
        out, [&](std::string_view prefix, std::string_view uri) { bindings_.push(prefix, uri); });
    // Pops on every way out, errors included, and only after the content has been read, so the
    // children see these bindings. The views pushed point into out.attributes, so `out` must
    // neither move nor change its attributes until then; contentInto moves the child away only
    // after element has returned.
    scopeGuard leave{[&] {
      forEachNamespaceDeclaration(
          out, [&](std::string_view prefix, std::string_view) { bindings_.pop(prefix); });
    }};
    if (error err = checkNames(out)) return err;
    if (at("/>")) {
      pos_ += 2;
      return {};
    }
    ++pos_;  // '>'
    return content(out, depth);
  }

  // Reads up to and including the end tag of `out`, leaving the children on pending_ from `first`
  // on. The longer openings are tested before the shorter ones they begin with: "<!--" and
  // "<![CDATA[" before "<!", and that before "<".
  error contentInto(const xmlNode& out, size_t first, int depth) {
    for (;;) {
      if (pos_ >= text_.size()) return fail("元素 " + out.name + " 没有结束");
      if (at("</")) {
        pos_ += 2;
        result<std::string_view> end = qualifiedName();
        if (!end.ok()) return end.err();
        // Compared as written, prefix included: "<p:a>" is not closed by "</q:a>" even where both
        // prefixes have one URI.
        if (end.value() != out.name) return fail("结束标签与 " + out.name + " 不符");
        skipSpace();
        if (!at(">")) return fail("结束标签缺少 >");
        ++pos_;
        return {};
      }
      if (at("<!--")) {
        if (error err = comment()) return err;
      } else if (at("<![CDATA[")) {
        size_t end = text_.find("]]>", pos_);
        if (end == std::string_view::npos) return fail("CDATA 没有结束");
        // 9 is the length of "<![CDATA[". The text is taken as it stands, so "<" and "&" in it are
        // plain characters.
        appendText(first, text_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
      } else if (at("<!") || at("<?")) {
        return fail("不接受的标记");
      } else if (at("<")) {
        // Placed once it is complete: its own children go above it on the stack meanwhile.
        xmlNode child;
        // The recursion is bounded by the depth test at the top of element.
        if (error err = element(child, depth + 1)) return err;
        pending_.push_back(std::move(child));
      } else if (at("&")) {
        std::string decoded;
        if (error err = reference(decoded)) return err;
        appendText(first, decoded);
      } else {
        // The run is never empty, as the character at pos_ is neither "<" nor "&", so each turn of
        // the loop moves forward.
        size_t end = text_.find_first_of("<&", pos_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view run = text_.substr(pos_, end - pos_);
        if (run.find("]]>") != std::string_view::npos) return fail("文本中有 ]]>");
        appendText(first, run);
        pos_ = end;
      }
    }
  }

  // Namespace declarations that canonical XML can render: absolute URIs, the default namespace
  // undeclared at most, xml bound only to its own namespace and nothing else bound to it or to
  // that of xmlns.
  error checkDeclarations(const xmlNode& e) const {
    // Walks the attributes itself, since forEachNamespaceDeclaration leaves out bindings of xml,
    // and those have to be checked too.
    for (const xmlAttribute& a : e.attributes) {
      std::string_view prefix;
      if (a.name == "xmlns") {
        prefix = "";
      } else if (prefixOf(a.name) == "xmlns") {
        prefix = localName(a.name);
      } else {
        continue;
      }
      if (prefix == "xml" && a.value == xmlNamespaceUri) continue;
      if (prefix == "xml" || prefix == "xmlns") return fail("不能重新绑定前缀：" + a.name);
      if (a.value == xmlNamespaceUri || a.value == xmlnsNamespaceUri)
        return fail("保留的命名空间不能绑定到其他前缀：" + a.name);
      // xmlns="" passes and undeclares the default namespace; xmlns:p="" does not.
      if (a.value.empty() && !prefix.empty()) return fail("前缀不能取消声明");
      if (!a.value.empty() && !isAbsoluteUri(a.value))
        return fail("命名空间不是绝对 URI：" + a.value);
    }
    return {};
  }

  // Every prefix bound, element names without xmlns, each expanded attribute name once.
  error checkNames(const xmlNode& e) {
    auto uriOf = [&](std::string_view prefix) -> std::optional<std::string_view> {
      // xml needs no declaration and is never pushed on bindings_, so it is answered here.
      if (prefix == "xml") return xmlNamespaceUri;
      std::optional<std::string_view> uri = bindings_.find(prefix);
      if (!uri || uri->empty()) return std::nullopt;
      return uri;
    };
    std::string_view elementPrefix = prefixOf(e.name);
    if (elementPrefix == "xmlns") return fail("元素名不能用 xmlns 前缀：" + e.name);
    // An element without a prefix needs no binding: with no default namespace it is simply in
    // none.
    if (!elementPrefix.empty() && !uriOf(elementPrefix)) return fail("前缀未声明：" + e.name);
    std::vector<namePair>& expanded = names_;
    expanded.clear();
    for (const xmlAttribute& a : e.attributes) {
      std::string_view prefix = prefixOf(a.name);
      // The default namespace does not apply to attributes, so a name without a prefix has nothing
      // to expand, and attributes() has already refused its repetition.
      if (prefix.empty() || prefix == "xmlns") continue;
      std::optional<std::string_view> uri = uriOf(prefix);
      if (!uri) return fail("前缀未声明：" + a.name);
      // With p and q both bound to "urn:x", p:a and q:a both become ("urn:x", "a") and are found
      // as duplicates, though their qualified names differ.
      expanded.push_back({*uri, localName(a.name)});
    }
    if (hasDuplicate(expanded)) return fail("属性的扩展名重复");
    return {};
  }

  // Only a view: the normalised text belongs to parseXml and must outlive the reader.
  std::string_view text_;
  size_t pos_ = 0;
  // Made once per parse and reused by every element.
  std::vector<xmlNode> pending_;
  // Holds views into the attributes of the elements being read at the moment.
  xmlBindingStack bindings_;
  std::vector<namePair> names_;  // an element's attribute names, or its expanded ones
};

}  // namespace

result<xmlNode> parseXml(std::string_view document) {
  // `text` has to stay alive while the reader runs. The nodes copy what they keep, so the tree
  // does not depend on it afterwards.
  result<std::string> text = normalizedText(document);
  if (!text.ok()) return text.err();
  return reader(text.value()).document();
}

// Copies the chain, so `outer` stays usable for the element's siblings. The pointer is good only
// while `element` stays where it is in memory.
xmlScope enterElement(const xmlScope& outer, const xmlNode& element) {
  xmlScope inside = outer;
  inside.elements.push_back(&element);
  return inside;
}

// Walks from the innermost element outwards and stops at the first declaration. An empty URI
// counts as one: below <b xmlns=""> the result is "", not the default of an outer element. The
// prefix xml is never found here, even when declared.
std::optional<std::string_view> namespaceBinding(const xmlScope& scope, std::string_view prefix) {
  for (auto e = scope.elements.rbegin(); e != scope.elements.rend(); ++e) {
    std::optional<std::string_view> found;
    forEachNamespaceDeclaration(**e, [&](std::string_view p, std::string_view uri) {
      if (p == prefix) found = uri;
    });
    if (found) return found;
  }
  return std::nullopt;
}

// emplace leaves an existing entry alone, so walking from the inside out lets the nearer
// declaration win. An undeclared default namespace stays in the map as "" to "".
xmlNameMap namespacesInScope(const xmlScope& scope) {
  xmlNameMap out;
  for (auto e = scope.elements.rbegin(); e != scope.elements.rend(); ++e)
    forEachNamespaceDeclaration(**e, [&](std::string_view prefix, std::string_view uri) {
      out.emplace(prefix, uri);  // keeps the nearer
    });
  return out;
}

xmlNameMap xmlAttributesInScope(const xmlScope& scope) {
  xmlNameMap out;
  for (auto e = scope.elements.rbegin(); e != scope.elements.rend(); ++e)
    for (const xmlAttribute& a : (*e)->attributes)
      if (prefixOf(a.name) == "xml") out.emplace(a.name, a.value);  // keeps the nearer
  return out;
}

xmlNameMap namespaceDeclarations(const xmlNode& element) {
  xmlNameMap out;
  forEachNamespaceDeclaration(
      element, [&](std::string_view prefix, std::string_view uri) { out.emplace(prefix, uri); });
  return out;
}

// Removing a list once it is empty keeps the rule that find relies on: a prefix in bound_ has at
// least one URI. The key is the view given by the outermost push, which is also the last to be
// popped, so it lives long enough.
void xmlBindingStack::pop(std::string_view prefix) {
  auto it = bound_.find(prefix);
  if (it == bound_.end()) programmingError("xmlBindingStack::pop of a prefix never pushed");
  it->second.pop_back();
  if (it->second.empty()) bound_.erase(it);
}

std::optional<std::string_view> xmlBindingStack::find(std::string_view prefix) const {
  auto it = bound_.find(prefix);
  if (it == bound_.end()) return std::nullopt;
  return it->second.back();
}

// Splits at the first colon; names from parseXml have one at most.
std::string_view localName(std::string_view qualifiedName) {
  size_t colon = qualifiedName.find(':');
  return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

std::string_view prefixOf(std::string_view qualifiedName) {
  size_t colon = qualifiedName.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualifiedName.substr(0, colon);
}

// `inside` must already include the element, or its own declarations are missed. No binding and an
// undeclared default both give "".
std::string namespaceOf(const xmlNode& element, const xmlScope& inside) {
  std::string_view prefix = prefixOf(element.name);
  if (prefix == "xml") return std::string(xmlNamespaceUri);
  return std::string(namespaceBinding(inside, prefix).value_or(""));
}

// Compares the name as written, so "p:x" and "x" are different. The pointer leads into the element
// and lasts only as long as its attributes are unchanged.
const std::string* findAttribute(const xmlNode& element, std::string_view name) {
  for (const xmlAttribute& a : element.attributes)
    if (a.name == name) return &a.value;
  return nullptr;
}

// Takes direct children only: "<a>x<b>y</b>z</a>" gives "xz".
std::string textOf(const xmlNode& element) {
  std::string text;
  for (const xmlNode& child : element.children)
    if (child.isText) text += child.text;
  return text;
}

}  // namespace pel
