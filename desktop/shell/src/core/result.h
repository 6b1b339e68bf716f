#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zul {

// A failure carries one plain text, as the page receives it.
struct Failure {
  std::string text;
};

// A value or a failure text; the shell's operations report errors as text only.
template <class T>
class Result {
 public:
  Result(T given) : state_(std::move(given)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return std::holds_alternative<T>(state_); }
  [[nodiscard]] const T& value() const { return std::get<T>(state_); }
  [[nodiscard]] T& value() { return std::get<T>(state_); }
  [[nodiscard]] const std::string& error() const { return std::get<Failure>(state_).text; }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};
using Status = Result<Done>;

inline Status success() { return Done{}; }
inline Failure fail(std::string text) { return Failure{std::move(text)}; }

// An operating system error as the page reads it: the system's message for the code, without
// trailing line breaks or spaces ("Unknown error" when the system has none), then
// " (os error {code})".
std::string os_error_text(std::string system_message, long long code);

}  // namespace zul
