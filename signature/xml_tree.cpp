/*
 * Parses a UTF-8 XML document into a tree of nodes by recursive descent and answers questions
 * about names, namespaces and text in that tree. parseXml first normalises and checks the whole
 * text, so the reader meets only valid characters and LF line ends. The reader's methods share one
 * position, leave it just after what they consumed, and return at the first error. Namespace
 * scopes pass from parent to child during parsing but are not put into the nodes, so namespaceOf
 * needs a scope rebuilt with enterElement from the root down.
 */
#include "signature/xml_tree.h"

#include <utility>

#include "base/utf.h"

namespace pel {

namespace {

// CR is left out because normalizedText has already turned each one into LF.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Each byte from 0x80 up counts, so a multi-byte UTF-8 character passes whole. A colon counts too;
// splitting off the prefix is left to checkPrefixes and namespaceOf.
bool isNameStart(char c) {
  auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}

bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// XML 1.0 Char, less what line-end handling already removed.
bool isXmlChar(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Line ends become LF before anything else, as XML requires; then every character must be
// valid UTF-8 and an XML character. A U+FFFD from decodeUtf8 that took one byte is a bad byte.
result<std::string> normalizedText(std::string_view document) {
  if (document.starts_with("\xEF\xBB\xBF")) document.remove_prefix(3);
  std::string out;
  out.reserve(document.size());
  for (size_t i = 0; i < document.size(); ++i) {
    if (document[i] == '\r') {
      out += '\n';
      // CR LF gives one LF and a lone CR gives one as well: "a\r\n\rb" becomes "a\n\nb".
      if (i + 1 < document.size() && document[i + 1] == '\n') ++i;
    } else {
      out += document[i];
    }
  }
  for (size_t pos = 0; pos < out.size();) {
    size_t start = pos;
    char32_t c = decodeUtf8(out, pos);
    if ((c == 0xFFFD && pos - start == 1) || !isXmlChar(c))
      return errorf("XML 在第 %d 字节处有无效字符", start);
  }
  return out;
}

// Holds a view, so the text must outlive the reader; the nodes it builds copy what they keep into
// their own strings.
class reader {
 public:
  explicit reader(std::string_view text) : text_(text) {}

  result<xmlNode> document() {
    if (text_.substr(pos_).starts_with("<?xml")) {
      if (error err = declaration()) return err;
    }
    if (error err = miscellany()) return err;
    // Comments have been skipped by now, so anything but a start tag is an error, and so is an
    // empty document.
    if (!at("<") || at("<!") || at("<?")) return fail("缺少根元素");
    xmlNode root;
    if (error err = element(root, xmlScope{}, 1)) return err;
    if (error err = miscellany()) return err;
    if (pos_ != text_.size()) return fail("根元素之后还有内容");
    return root;
  }

 private:
  // At the end of the text the rest is empty and no test matches. substr throws beyond the end, so
  // pos_ must never pass text_.size().
  bool at(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  // The offset counts bytes of the normalised text, so it falls behind the file's by one for each
  // CR LF before it and by three for a byte order mark.
  error fail(std::string_view what) const {
    return errorf("XML 在第 %d 字节处出错：%s", pos_, what);
  }

  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  error declaration() {
    size_t end = text_.find("?>", pos_);
    if (end == std::string_view::npos) return fail("XML 声明没有结束");
    std::string_view decl = text_.substr(pos_, end - pos_);
    size_t enc = decl.find("encoding");
    // A declaration without an encoding passes, since UTF-8 is then the default; normalizedText
    // has checked the bytes either way.
    if (enc != std::string_view::npos) {
      std::string_view rest = decl.substr(enc);
      if (rest.find("UTF-8") == std::string_view::npos &&
          rest.find("utf-8") == std::string_view::npos)
        return fail("只接受 UTF-8 编码");
    }
    pos_ = end + 2;
    return {};
  }

  // White space and comments around the document element.
  error miscellany() {
    for (;;) {
      skipSpace();
      if (at("<!--")) {
        if (error err = comment()) return err;
      } else if (at("<!DOCTYPE")) {
        // Without a DOCTYPE no entity can be defined, which is why reference() needs to know just
        // the five predefined names and character references.
        return fail("不接受文档类型声明");
      } else if (at("<?")) {
        return fail("不接受处理指令");
      } else {
        return {};
      }
    }
  }

  error comment() {
    // Starting after "<!--" keeps the opening hyphens from closing the comment. The first "--"
    // found must begin "-->", so "<!-- a -- b -->" is refused, as XML demands.
    size_t end = text_.find("--", pos_ + 4);
    if (end == std::string_view::npos || !text_.substr(end).starts_with("-->"))
      return fail("注释没有正确结束");
    pos_ = end + 3;
    return {};
  }

  result<std::string> name() {
    size_t start = pos_;
    if (pos_ >= text_.size() || !isNameStart(text_[pos_])) return fail("缺少名称");
    while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // One reference after "&", appended to `out` as UTF-8.
  error reference(std::string& out) {
    size_t end = text_.find(';', pos_);
    // The limit stops a stray "&" from pairing with a distant semicolon. The longest plain forms,
    // "&#x10FFFF;" and "&#1114111;", have a distance of 9, which leaves room for a few leading
    // zeros.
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
        int v = (d >= '0' && d <= '9')          ? d - '0'
                : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                : -1;
        if (v < 0) return fail("字符引用无效");
        // "&#xE9;" gives 14, then 14 * 16 + 9 = 233, which is U+00E9. Testing the limit after
        // every digit keeps the next multiplication within 32 bits.
        c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
        if (c > 0x10FFFF) return fail("字符引用超出范围");
      }
      // "&#0;" is refused here, while "&#13;" passes and is the one way a CR gets into the tree.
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
      char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        return {};
      }
      if (c == '<') return fail("属性值中有 <");
      if (c == '&') {
        // reference() has already moved past the semicolon, so the step at the end of the loop
        // must be skipped.
        if (error err = reference(out)) return err;
        continue;
      }
      // Attribute-value normalisation: literal white space becomes a space, references stay.
      out += (c == '\t' || c == '\n') ? ' ' : c;
      ++pos_;
    }
  }

  // Joins neighbouring pieces into one text node: "a&amp;b<![CDATA[c]]>" becomes the single text
  // "a&bc". Comments leave no node, so they do not split text either.
  static void appendText(xmlNode& parent, std::string_view text) {
    if (text.empty()) return;
    if (parent.children.empty() || !parent.children.back().isText) {
      xmlNode node;
      node.isText = true;
      parent.children.push_back(std::move(node));
    }
    parent.children.back().text += text;
  }

  // Expects pos_ at "<" and leaves it after the end tag or "/>". The depth limit bounds the
  // recursion, and so the stack a deeply nested document can use. After an error `out` may be
  // partly filled.
  error element(xmlNode& out, const xmlScope& outer, int depth) {
    if (depth > xmlMaxDepth) return fail("嵌套过深");
    ++pos_;  // '<'
    result<std::string> tag = name();
    if (!tag.ok()) return tag.err();
    out.name = std::move(tag).value();
    for (;;) {
      size_t before = pos_;
      skipSpace();
      if (at("/>") || at(">")) break;
      // In a="1"b="2" no space is skipped before b, so the position has not moved and the missing
      // separator is noticed.
      if (pos_ == before) return fail("属性之间缺少空白");
      xmlAttribute attribute;
      result<std::string> attributeName = name();
      if (!attributeName.ok()) return attributeName.err();
      attribute.name = std::move(attributeName).value();
      skipSpace();
      if (!at("=")) return fail("属性缺少 =");
      ++pos_;
      skipSpace();
      if (error err = attributeValue(attribute.value)) return err;
      // Must be tested before the push, or the attribute would find itself.
      if (findAttribute(out, attribute.name) != nullptr) return fail("属性重复");
      out.attributes.push_back(std::move(attribute));
    }
    // The scope is built after all attributes are read, because a declaration may follow its first
    // use, as in <p:a p:b="1" xmlns:p="u">.
    xmlScope inside = enterElement(outer, out);
    if (error err = checkPrefixes(out, inside)) return err;
    if (at("/>")) {
      pos_ += 2;
      return {};
    }
    ++pos_;  // '>'
    for (;;) {
      if (pos_ >= text_.size()) return fail("元素 " + out.name + " 没有结束");
      if (at("</")) {
        pos_ += 2;
        result<std::string> end = name();
        if (!end.ok()) return end.err();
        if (end.value() != out.name) return fail("结束标签与 " + out.name + " 不符");
        skipSpace();
        if (!at(">")) return fail("结束标签缺少 >");
        ++pos_;
        return {};
      }
      // Comments and CDATA are tested before the general "<!" branch, which would otherwise refuse
      // them.
      if (at("<!--")) {
        if (error err = comment()) return err;
      } else if (at("<![CDATA[")) {
        size_t end = text_.find("]]>", pos_);
        if (end == std::string_view::npos) return fail("CDATA 没有结束");
        // 9 is the length of "<![CDATA[". The content is added as it stands, so an "&" in it is
        // not decoded.
        appendText(out, text_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
      } else if (at("<!") || at("<?")) {
        return fail("不接受的标记");
      } else if (at("<")) {
        xmlNode child;
        if (error err = element(child, inside, depth + 1)) return err;
        out.children.push_back(std::move(child));
      } else if (at("&")) {
        std::string decoded;
        if (error err = reference(decoded)) return err;
        appendText(out, decoded);
      } else {
        size_t end = text_.find_first_of("<&", pos_);
        // Without another "<" or "&" the run takes the rest of the text, and the next pass reports
        // the element as not closed.
        if (end == std::string_view::npos) end = text_.size();
        std::string_view run = text_.substr(pos_, end - pos_);
        if (run.find("]]>") != std::string_view::npos) return fail("文本中有 ]]>");
        appendText(out, run);
        pos_ = end;
      }
    }
  }

  error checkPrefixes(const xmlNode& e, const xmlScope& inside) const {
    // Names without a prefix pass, and xml and xmlns need no declaration. A prefix whose URI is
    // empty counts as undeclared.
    auto bound = [&](std::string_view qualified) {
      size_t colon = qualified.find(':');
      if (colon == std::string_view::npos) return true;
      std::string prefix(qualified.substr(0, colon));
      if (prefix == "xml" || prefix == "xmlns") return true;
      auto it = inside.namespaces.find(prefix);
      return it != inside.namespaces.end() && !it->second.empty();
    };
    if (!bound(e.name)) return fail("前缀未声明：" + e.name);
    for (const xmlAttribute& a : e.attributes) {
      if (!bound(a.name)) return fail("前缀未声明：" + a.name);
      // xmlns="" is still allowed, since it takes back the default namespace; this refusal is for
      // named prefixes.
      if (a.name.starts_with("xmlns:") && a.value.empty()) return fail("前缀不能取消声明");
    }
    return {};
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

result<xmlNode> parseXml(std::string_view document) {
  result<std::string> text = normalizedText(document);
  if (!text.ok()) return text.err();
  return reader(text.value()).document();
}

// Works on a copy of the outer scope, so an inner declaration replaces an outer one for this
// element and its descendants without reaching its siblings. xmlns:p is stored under "p" and the
// default namespace under the empty key, while xml: attributes keep their full name.
xmlScope enterElement(const xmlScope& outer, const xmlNode& element) {
  xmlScope inside = outer;
  for (const xmlAttribute& a : element.attributes) {
    if (a.name == "xmlns") {
      inside.namespaces[""] = a.value;
    } else if (a.name.starts_with("xmlns:")) {
      inside.namespaces[a.name.substr(6)] = a.value;
    } else if (a.name.starts_with("xml:")) {
      inside.xmlAttributes[a.name] = a.value;
    }
  }
  return inside;
}

std::string_view localName(std::string_view qualifiedName) {
  size_t colon = qualifiedName.find(':');
  return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

// `inside` must be the scope of the element itself, not its parent's, or its own declarations are
// missed. An undeclared prefix gives an empty string, as does having no default namespace.
// Unsuited to attributes, which do not take the default namespace.
std::string namespaceOf(const xmlNode& element, const xmlScope& inside) {
  size_t colon = element.name.find(':');
  std::string prefix = colon == std::string::npos ? "" : element.name.substr(0, colon);
  if (prefix == "xml") return std::string(xmlNamespaceUri);
  auto it = inside.namespaces.find(prefix);
  return it == inside.namespaces.end() ? "" : it->second;
}

// Compares the name as written, prefix included. The pointer leads into the element and lasts only
// as long as its attributes stay unchanged; null means absent, while an empty value gives a
// pointer to an empty string.
const std::string* findAttribute(const xmlNode& element, std::string_view name) {
  for (const xmlAttribute& a : element.attributes)
    if (a.name == name) return &a.value;
  return nullptr;
}

// Takes direct text children only: <a>x<b>y</b>z</a> gives "xz".
std::string textOf(const xmlNode& element) {
  std::string text;
  for (const xmlNode& child : element.children)
    if (child.isText) text += child.text;
  return text;
}

}  // namespace pel
