/*
 * Builds error values as shared, immutable nodes and reads them back. A node holds a message and,
 * depending on which function made it, a system code, a cause or members; copying an error only
 * shares its node. Searches such as isSystemError follow causes and members down that tree, and
 * formatError combines formatText with wrapError so that a formatted message keeps the error it
 * mentions.
 */
#include "base/error.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#endif

namespace pel {

// Defined only here: the header needs just the incomplete type behind its shared_ptr. Nodes are
// held as const, so references into one stay valid as long as some error holds it.
struct error::node {
  std::string message;
  uint32_t code = 0;
  error cause;
  std::vector<error> members;
};

namespace {

const std::string& emptyText() {
  static const std::string text;
  return text;
}

// Stands in for the cause of an error that wraps nothing. It has no node itself, so
// cause().cause() can be followed to any depth.
const error& noError() {
  static const error none;
  return none;
}

const std::vector<error>& noMembers() {
  static const std::vector<error> none;
  return none;
}

std::string systemMessage(uint32_t code) {
#ifdef _WIN32
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address here,
  // hence the cast below and the LocalFree.
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length != 0 && buffer != nullptr) text = narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  // System texts end in a line break (and often a full stop before it); keep the stop.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (!text.empty()) return text;
#endif
  std::string fallback = "system error ";
  fallback += std::to_string(code);
  return fallback;
}

}  // namespace

void programmingError(const char* what) noexcept {
  std::fputs("programming error: ", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

const std::string& error::message() const noexcept {
  return node_ ? node_->message : emptyText();
}

uint32_t error::systemCode() const noexcept {
  return node_ ? node_->code : 0;
}

const error& error::cause() const noexcept {
  return node_ ? node_->cause : noError();
}

const std::vector<error>& error::members() const noexcept {
  return node_ ? node_->members : noMembers();
}

error newError(std::string message) {
  return error(std::make_shared<const error::node>(error::node{std::move(message), 0, {}, {}}));
}

error systemError(uint32_t code) {
  return error(std::make_shared<const error::node>(error::node{systemMessage(code), code, {}, {}}));
}

#ifdef _WIN32
error lastError() {
  return systemError(GetLastError());
}
#endif

error wrapError(std::string message, error cause) {
  return error(std::make_shared<const error::node>(
      error::node{std::move(message), 0, std::move(cause), {}}));
}

error joinErrors(std::vector<error> errors) {
  std::vector<error> members;
  for (error& e : errors) {
    if (!e) continue;
    // Flattening one level is enough: only this function sets members, and it never stores a
    // joined error among them. A wrapped joined error has no members of its own and stays one
    // entry.
    if (!e.members().empty()) {
      members.insert(members.end(), e.members().begin(), e.members().end());
    } else {
      members.push_back(std::move(e));
    }
  }
  if (members.empty()) return {};
  std::string message;
  for (const error& e : members) {
    if (!message.empty()) message += '\n';
    message += e.message();
  }
  return error(std::make_shared<const error::node>(
      error::node{std::move(message), 0, {}, std::move(members)}));
}

bool isSystemError(const error& e, uint32_t code) {
  if (!e) return false;
  if (e.systemCode() == code) return true;
  if (isSystemError(e.cause(), code)) return true;
  for (const error& member : e.members())
    if (isSystemError(member, code)) return true;
  return false;
}

bool isNotFound(const error& e) {
  constexpr uint32_t fileNotFound = 2, pathNotFound = 3, badNetPath = 53;
  return isSystemError(e, fileNotFound) || isSystemError(e, pathNotFound) ||
         isSystemError(e, badNetPath);
}

std::string formatText(std::string_view format, std::initializer_list<formatArg> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char verb = format[i + 1];
    if (verb == '%') {
      out += '%';
      ++i;
      continue;
    }
    if ((verb != 's' && verb != 'd' && verb != 'w') || next == args.end()) {
      // Only the percent sign is copied and i is not moved on, so the next round copies the
      // letter: "left %s" without arguments comes out unchanged.
      out += c;
      continue;
    }
    const formatArg& arg = *next++;
    // The argument's own kind picks the text; the letter is not compared with it.
    switch (arg.kind_) {
      case formatArg::kind::text:
        out += arg.text_;
        break;
      case formatArg::kind::number:
        out += std::to_string(arg.number_);
        break;
      case formatArg::kind::wrapped:
        out += arg.error_->message();
        break;
    }
    ++i;
  }
  return out;
}

error formatError(std::string_view format, std::initializer_list<formatArg> args) {
  error cause;
  for (const formatArg& arg : args) {
    if (arg.kind_ == formatArg::kind::wrapped) {
      // Copying shares the node, so the cause outlives the argument, which only points at the
      // caller's error.
      cause = *arg.error_;
      break;
    }
  }
  return wrapError(formatText(format, args), std::move(cause));
}

}  // namespace pel
