/*
 * Writes a package's XML signature as text, and reads such text back into its values and the
 * canonical bytes that digests and signatures are computed over. Writing appends fixed markup to a
 * string in one pass; reading parses a tree and walks down it from the root. The walk carries
 * `placed` values that point into that tree, so the tree must outlive them. Repeated Ids are
 * refused before anything is looked up, and SignedInfo is read before the Objects because it names
 * the Manifest to take. Only structure is judged here: no digest or signature is compared.
 */
#include "signature/signature_document.h"

#include <set>
#include <utility>

#include "signature/base64.h"
#include "signature/canonical_xml.h"
#include "signature/package_files.h"
#include "signature/package_format.h"
#include "xml/xml_tree.h"

namespace pel {

// Whitespace inside SignedInfo and Manifest belongs to their canonical forms, so a change of
// layout there changes the bytes that are digested or signed. The values in `parts` are encoded as
// given and not checked against each other.
std::string renderSignatures(const signatureParts& parts) {
  std::string dsig(dsigNamespace);
  std::string c14n(c14nAlgorithm);
  std::string sha256(sha256Algorithm);
  std::string x;
  x += "<signatures>\r\n";
  x += "<Signature xmlns=\"" + dsig + "\" Id=\"" + std::string(signatureId) + "\">\r\n";
  x += "<SignedInfo>\r\n";
  x += "<CanonicalizationMethod Algorithm=\"" + c14n + "\"/>\r\n";
  x += "<SignatureMethod Algorithm=\"" + std::string(rsaSha1Algorithm) + "\"/>\r\n";
  // This URI and the Id written on the Manifest below come from the same constant and must stay
  // equal: readSignatures finds the Manifest through this reference.
  x += "<Reference Type=\"" + std::string(manifestType) + "\" URI=\"#" + std::string(manifestId) +
       "\">\r\n";
  x += "<Transforms>\r\n";
  x += "<Transform Algorithm=\"" + c14n + "\"/>\r\n";
  x += "</Transforms>\r\n";
  x += "<DigestMethod Algorithm=\"" + sha256 + "\"/>\r\n";
  x += "<DigestValue>" + base64Encode(parts.manifestDigest) + "</DigestValue>\r\n";
  x += "</Reference>\r\n";
  x += "</SignedInfo>\r\n";
  x += "<SignatureValue Id=\"" + std::string(signatureValueId) + "\">" +
       base64Encode(parts.signatureValue, 64) + "</SignatureValue>\r\n";
  x += "\r\n";
  x += "<KeyInfo>\r\n";
  x += "<X509Data>\r\n";
  // The last argument of base64Encode leaves a line end after the last base64 line too, so the
  // closing tag starts a line of its own.
  for (const std::string& der : parts.certificates)
    x += "<X509Certificate>" + base64Encode(der, 64, "\r\n", true) + "</X509Certificate>\r\n";
  x += "</X509Data>\r\n";
  x += "</KeyInfo>\r\n";
  x += "<Object>\r\n";
  x += "<Manifest Id=\"" + std::string(manifestId) + "\">\r\n";
  // The entries follow each other without line ends, in the order of `parts.manifest`, so both the
  // order and the missing line ends are covered by the Manifest's digest.
  for (const manifestEntry& e : parts.manifest) {
    // URIs are made of unreserved characters, "/" and %xx only: nothing to escape for XML.
    x += "<Reference URI=\"" + uriOf(e.name) + "\"><DigestMethod Algorithm=\"" + sha256 +
         "\"/><DigestValue>" + base64Encode(e.digest) + "</DigestValue></Reference>";
  }
  x += "</Manifest>\r\n";
  x += "</Object>\r\n";
  // Without a stamp the whole Object is left out. It lies outside SignedInfo and Manifest, so
  // adding or replacing a stamp leaves the signature valid.
  if (!parts.timeStamp.empty()) {
    x += "<Object xmlns:xades=\"" + std::string(xadesNamespace) + "\" >\r\n";
    x += "<xades:QualifyingProperties>\r\n";
    x += "<xades:UnsignedProperties>\r\n";
    x += "<xades:UnsignedSignatureProperties>\r\n";
    x += "<xades:SignatureTimeStamp>\r\n";
    x += "<xades:HashDataInfo uri=\"SignatureValue\">\r\n";
    // Transforms has no prefix, so it stays in the default namespace declared on Signature, unlike
    // the xades: elements around it.
    x += "<Transforms>\r\n";
    x += "<Transform Algorithm=\"" + c14n + "\"/>\r\n";
    x += "</Transforms>\r\n";
    x += "</xades:HashDataInfo>\r\n";
    x += "<xades:EncapsulatedTimeStamp>\r\n" + base64Encode(parts.timeStamp, 64, "\r\n", true) +
         "</xades:EncapsulatedTimeStamp>\r\n";
    x += "</xades:SignatureTimeStamp>\r\n";
    x += "</xades:UnsignedSignatureProperties>\r\n";
    x += "</xades:UnsignedProperties>\r\n";
    x += "</xades:QualifyingProperties>\r\n";
    x += "</Object>\r\n";
  }
  x += "</Signature>\r\n";
  x += "</signatures>";
  return x;
}

namespace {

// An element with the scope of its parent, which its canonical form needs.
struct placed {
  // Points into the parsed tree and does not own the node.
  const xmlNode* node = nullptr;
  xmlScope parentScope;
};

// Each child gets the parent's scope with the parent's own declarations applied. Text nodes, such
// as the line ends between tags, are left out.
std::vector<placed> childElements(const placed& parent) {
  xmlScope inside = enterElement(parent.parentScope, *parent.node);
  std::vector<placed> out;
  for (const xmlNode& child : parent.node->children)
    if (!child.isText) out.push_back({&child, inside});
  return out;
}

// The element's own declarations count as well: the Signature element that renderSignatures writes
// declares its namespace on itself, so its parent's scope alone would not show it. Prefixes do not
// matter, only the namespace they are bound to.
bool is(const placed& e, std::string_view ns, std::string_view local) {
  return localName(e.node->name) == local &&
         namespaceOf(*e.node, enterElement(e.parentScope, *e.node)) == ns;
}

bool isDsig(const placed& e, std::string_view local) {
  return is(e, dsigNamespace, local);
}

// The only child `local` in the XML Signature namespace.
result<placed> onlyChild(const placed& parent, std::string_view local) {
  // The loop goes on after a match so that a second one becomes an error instead of being ignored.
  // Elements with other names or namespaces are passed over.
  std::optional<placed> found;
  for (placed& child : childElements(parent)) {
    if (!isDsig(child, local)) continue;
    if (found) return errorf("%s 中有多个 %s", parent.node->name, local);
    found = std::move(child);
  }
  if (!found) return errorf("%s 中缺少 %s", parent.node->name, local);
  return std::move(*found);
}

// A missing or repeated element and a missing Algorithm are errors; the algorithm's value is
// returned unjudged.
result<std::string> algorithmOf(const placed& parent, std::string_view local) {
  result<placed> e = onlyChild(parent, local);
  if (!e.ok()) return std::move(e).err();
  const std::string* algorithm = findAttribute(*e->node, "Algorithm");
  if (algorithm == nullptr) return errorf("%s 缺少 Algorithm", local);
  return *algorithm;
}

result<std::string> textOfChild(const placed& parent, std::string_view local) {
  result<placed> e = onlyChild(parent, local);
  if (!e.ok()) return std::move(e).err();
  return textOf(*e->node);
}

// Every Id in the document once: a reference by Id must not have two elements to choose from.
error checkIds(const xmlNode& node, std::set<std::string>& seen) {
  // `seen` is shared by the whole recursion, so equal Ids clash even when they stand in distant
  // branches.
  if (const std::string* id = findAttribute(node, "Id")) {
    if (!seen.insert(*id).second) return errorf("Id 重复：%s", *id);
  }
  for (const xmlNode& child : node.children)
    if (!child.isText)
      if (error err = checkIds(child, seen)) return err;
  return {};
}

error readReferenceInSignedInfo(const placed& signedInfo, signatureReading& out,
                                std::string& manifestRef) {
  result<placed> reference = onlyChild(signedInfo, "Reference");
  if (!reference.ok()) return std::move(reference).err();
  const xmlNode& r = *reference->node;
  const std::string* uri = findAttribute(r, "URI");
  // A lone "#" is refused as well, so `manifestRef` is not empty after this: "#abc" gives "abc".
  if (uri == nullptr || !uri->starts_with("#") || uri->size() < 2)
    return newError("SignedInfo 的 Reference 没有指向本文件中的 Manifest");
  manifestRef = uri->substr(1);
  // Type is optional here; without it `referenceType` stays empty, and the caller of
  // readSignatures can see that.
  if (const std::string* type = findAttribute(r, "Type")) out.referenceType = *type;
  for (placed& child : childElements(reference.value())) {
    if (!isDsig(child, "Transforms")) continue;
    for (placed& transform : childElements(child)) {
      const std::string* algorithm = findAttribute(*transform.node, "Algorithm");
      // An unknown element or a Transform without Algorithm is refused rather than skipped, so the
      // list in `out` does not hide a step that the document asks for.
      if (!isDsig(transform, "Transform") || algorithm == nullptr)
        return newError("Transforms 中有无效的 Transform");
      out.referenceTransforms.push_back(*algorithm);
    }
  }
  result<std::string> method = algorithmOf(reference.value(), "DigestMethod");
  if (!method.ok()) return std::move(method).err();
  out.referenceDigestMethod = std::move(method).value();
  result<std::string> digest = textOfChild(reference.value(), "DigestValue");
  if (!digest.ok()) return std::move(digest).err();
  out.referenceDigestValue = std::move(digest).value();
  return {};
}

// Appends to `out.manifest` in document order, with URIs still percent-encoded as written.
// Repeated URIs are not looked for here.
error readManifest(const placed& manifest, signatureReading& out) {
  for (placed& reference : childElements(manifest)) {
    if (!isDsig(reference, "Reference")) return newError("Manifest 中有 Reference 以外的元素");
    const std::string* uri = findAttribute(*reference.node, "URI");
    if (uri == nullptr) return newError("Manifest 中的 Reference 缺少 URI");
    // Manifest digests are taken over a file's raw bytes, so an entry that asks for a transform
    // first cannot be honoured.
    for (placed& child : childElements(reference))
      if (isDsig(child, "Transforms")) return errorf("不支持文件的 Transforms：%s", *uri);
    result<std::string> method = algorithmOf(reference, "DigestMethod");
    if (!method.ok()) return std::move(method).err();
    result<std::string> digest = textOfChild(reference, "DigestValue");
    if (!digest.ok()) return std::move(digest).err();
    out.manifest.push_back({*uri, std::move(method).value(), std::move(digest).value()});
  }
  return {};
}

// The first SignatureTimeStamp of an XAdES QualifyingProperties in `object`, if any.
std::optional<std::string> timeStampIn(const placed& object) {
  // The whole Object is searched for one namespace before the other is tried, so a stamp in
  // `xadesNamespace` wins even if one in the other namespace stands earlier.
  for (const std::string_view ns :
       {xadesNamespace, std::string_view("http://uri.etsi.org/01903/v1.3.2#")}) {
    for (placed& qualifying : childElements(object)) {
      if (!is(qualifying, ns, "QualifyingProperties")) continue;
      for (placed& unsignedProperties : childElements(qualifying)) {
        if (!is(unsignedProperties, ns, "UnsignedProperties")) continue;
        for (placed& signatureProperties : childElements(unsignedProperties)) {
          if (!is(signatureProperties, ns, "UnsignedSignatureProperties")) continue;
          for (placed& stamp : childElements(signatureProperties)) {
            if (!is(stamp, ns, "SignatureTimeStamp")) continue;
            for (placed& token : childElements(stamp))
              if (is(token, ns, "EncapsulatedTimeStamp")) return textOf(*token.node);
          }
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

result<signatureReading> readSignatures(std::string_view document) {
  result<xmlNode> root = parseXml(document);
  if (!root.ok()) return std::move(root).err();
  if (root->name != "signatures") return newError("signatures.xml 的根元素不是 signatures");
  std::set<std::string> ids;
  if (error err = checkIds(root.value(), ids)) return err;

  // The root has no parent, so its walk starts from an empty scope.
  placed top{&root.value(), xmlScope{}};
  result<placed> signature = onlyChild(top, "Signature");
  if (!signature.ok()) return std::move(signature).err();
  // Both lists point into the same tree, so comparing addresses tells whether this is the
  // Signature found above.
  for (const placed& other : childElements(top))
    if (other.node != signature->node) return newError("signatures 中有 Signature 以外的元素");

  signatureReading out;
  result<placed> signedInfo = onlyChild(signature.value(), "SignedInfo");
  if (!signedInfo.ok()) return std::move(signedInfo).err();
  // The parent's scope is needed because SignedInfo inherits its namespace from Signature, and the
  // canonical form has to show that declaration.
  out.canonicalSignedInfo = canonicalXml(*signedInfo->node, signedInfo->parentScope);
  result<std::string> c14n = algorithmOf(signedInfo.value(), "CanonicalizationMethod");
  if (!c14n.ok()) return std::move(c14n).err();
  out.canonicalizationMethod = std::move(c14n).value();
  result<std::string> method = algorithmOf(signedInfo.value(), "SignatureMethod");
  if (!method.ok()) return std::move(method).err();
  out.signatureMethod = std::move(method).value();
  std::string manifestRef;
  if (error err = readReferenceInSignedInfo(signedInfo.value(), out, manifestRef)) return err;

  result<placed> value = onlyChild(signature.value(), "SignatureValue");
  if (!value.ok()) return std::move(value).err();
  out.signatureValue = textOf(*value->node);
  // Works on a copy, which keeps the Id attribute but gets a single text child without whitespace:
  // a value wrapped as "AB", line end, "CD" becomes "ABCD". `out.signatureValue` keeps the text as
  // written.
  xmlNode unwrapped = *value->node;
  unwrapped.children.clear();
  xmlNode flat;
  flat.isText = true;
  flat.text = withoutSpace(out.signatureValue);
  unwrapped.children.push_back(std::move(flat));
  out.timeStampedData = canonicalXml(unwrapped, value->parentScope);

  result<placed> keyInfo = onlyChild(signature.value(), "KeyInfo");
  if (!keyInfo.ok()) return std::move(keyInfo).err();
  for (placed& data : childElements(keyInfo.value())) {
    if (!isDsig(data, "X509Data")) continue;
    for (placed& certificate : childElements(data))
      if (isDsig(certificate, "X509Certificate"))
        out.certificates.push_back(textOf(*certificate.node));
  }
  if (out.certificates.empty()) return newError("KeyInfo 中没有 X509Certificate");

  bool manifestFound = false;
  // Ids are unique by now, so at most one Manifest can match and `out.manifest` is filled once.
  // Other Manifests are passed over. The first Object that yields a stamp supplies it.
  for (placed& object : childElements(signature.value())) {
    if (!isDsig(object, "Object")) continue;
    for (placed& manifest : childElements(object)) {
      const std::string* id = findAttribute(*manifest.node, "Id");
      if (!isDsig(manifest, "Manifest") || id == nullptr || *id != manifestRef) continue;
      out.canonicalManifest = canonicalXml(*manifest.node, manifest.parentScope);
      if (error err = readManifest(manifest, out)) return err;
      manifestFound = true;
    }
    if (!out.timeStamp) out.timeStamp = timeStampIn(object);
  }
  if (!manifestFound) return errorf("找不到 SignedInfo 引用的 Manifest：%s", manifestRef);
  return out;
}

}  // namespace pel
