// Error values: the result of every operation that can fail. A default-constructed error is
// "none" (success). An error carries a message, optionally the system error code it was made
// from, optionally the error it wraps (its cause) and, when joined, an ordered list of members.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pel {

class [[nodiscard]] error {
 public:
  error() = default;

  // True when this is an error, false for none.
  explicit operator bool() const noexcept { return node_ != nullptr; }

  // The full message; empty for none. A joined error's message is its members' messages
  // separated by a line feed.
  const std::string& message() const noexcept;
  // The system error code this error was made from, 0 when it was not made from one.
  uint32_t systemCode() const noexcept;
  // The wrapped cause (none when nothing is wrapped).
  const error& cause() const noexcept;
  // The members of a joined error, in order; empty for any other error.
  const std::vector<error>& members() const noexcept;

 private:
  struct node;
  explicit error(std::shared_ptr<const node> n) : node_(std::move(n)) {}
  std::shared_ptr<const node> node_;

  friend error newError(std::string message);
  friend error systemError(uint32_t code);
  friend error wrapError(std::string message, error cause);
  friend error joinErrors(std::vector<error> errors);
};

// A plain error with the given message.
error newError(std::string message);
// An error for a system error code; its message is the system's text for that code.
error systemError(uint32_t code);
#ifdef _WIN32
// systemError(GetLastError()): call it right after the failing call, before anything else
// can overwrite the thread's last-error value.
error lastError();
#endif
// An error whose message is given in full and that keeps `cause` as what it wraps.
error wrapError(std::string message, error cause);
// The joined error of the given errors in order; none members are left out, the members of a
// joined member are taken over one by one, and no member at all gives none.
error joinErrors(std::vector<error> errors);
inline error joinErrors(std::initializer_list<error> errors) {
  return joinErrors(std::vector<error>(errors));
}

// True when `e`, or any error it wraps or joins, was made from the system error `code`.
bool isSystemError(const error& e, uint32_t code);
// True for the "does not exist" family: file not found, path not found, bad network path.
bool isNotFound(const error& e);

// One argument of errorf/formatText: %s takes a text, %d a number, %w an error.
class formatArg {
 public:
  formatArg(std::string_view text) : text_(text) {}
  formatArg(const std::string& text) : text_(text) {}
  formatArg(const char* text) : text_(text) {}
  template <class T>
  requires std::is_integral_v<T> formatArg(T number)
      : number_(static_cast<long long>(number)), kind_(kind::number) {}
  formatArg(const error& e) : error_(&e), kind_(kind::wrapped) {}

 private:
  enum class kind { text, number, wrapped };
  std::string_view text_;
  long long number_ = 0;
  const error* error_ = nullptr;
  kind kind_ = kind::text;
  friend std::string formatText(std::string_view format, std::initializer_list<formatArg> args);
  friend error formatError(std::string_view format, std::initializer_list<formatArg> args);
};

// Fills %s, %d and %w in order from `args`; "%%" is a percent sign. A %w inserts the error's
// message. Missing arguments leave the directive as it stands.
std::string formatText(std::string_view format, std::initializer_list<formatArg> args);
// As formatText; the error made wraps the argument of the first %w (if any).
error formatError(std::string_view format, std::initializer_list<formatArg> args);

template <class... A>
error errorf(std::string_view format, const A&... args) {
  return formatError(format, {formatArg(args)...});
}

// Ends the program with `what` on the standard error stream: for misuse of these types, which
// is a fault of the calling code and never a condition to recover from.
[[noreturn]] void programmingError(const char* what) noexcept;

// A value or an error. Made from a none error, or asked for the value of an error, it ends the
// program: either would otherwise pass for a success without a value.
template <class T>
class [[nodiscard]] result {
 public:
  result(T value) : value_(std::move(value)) {}
  result(error e) : err_(std::move(e)) {
    if (!err_) programmingError("result<T> made from a none error");
  }

  bool ok() const noexcept { return !err_; }
  const error& err() const& noexcept { return err_; }
  error err() && noexcept { return std::move(err_); }
  T& value() & { return checked(); }
  const T& value() const& { return checked(); }
  T&& value() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

 private:
  T& checked() {
    if (!value_) programmingError("value of a failed result<T> read");
    return *value_;
  }
  const T& checked() const {
    if (!value_) programmingError("value of a failed result<T> read");
    return *value_;
  }

  std::optional<T> value_;
  error err_;
};

}  // namespace pel
