#pragma once
// Message boxes go through one injectable function: the console shows them,
// tests answer them, and the service, which has no desktop, writes them to
// standard error.

#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace corvane::platform {

enum class MessageIcon { kNone, kInformation, kWarning, kStop };

enum class MessageButtons { kOk, kRetryCancel };

enum class MessageAnswer { kOk, kRetry, kCancel };

struct MessageBoxRequest {
  std::string text;
  std::string title;
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
};

// The answer a box gets when it is closed without a choice: OK for an OK
// box, Cancel for one that offers it.
constexpr MessageAnswer ClosedAnswer(MessageButtons buttons) {
  return buttons == MessageButtons::kOk ? MessageAnswer::kOk : MessageAnswer::kCancel;
}

// Shows a box and returns the button chosen. A function that returns
// nothing (one that only shows or records boxes) answers each as closed.
class MessageBoxFunction {
 public:
  MessageBoxFunction() = default;
  MessageBoxFunction(std::nullptr_t) {}
  template <class F>
  requires std::invocable<F&, const MessageBoxRequest&> &&
      (!std::same_as<std::remove_cvref_t<F>, MessageBoxFunction>)MessageBoxFunction(F function) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, const MessageBoxRequest&>>) {
      function_ = [function = std::move(function)](const MessageBoxRequest& request) mutable {
        function(request);
        return ClosedAnswer(request.buttons);
      };
    } else {
      function_ = std::move(function);
    }
  }

  MessageAnswer operator()(const MessageBoxRequest& request) const {
    return function_ ? function_(request) : ClosedAnswer(request.buttons);
  }
  explicit operator bool() const { return static_cast<bool>(function_); }

 private:
  std::function<MessageAnswer(const MessageBoxRequest&)> function_;
};

// Writes "title: text" to standard error; a box with a choice is cancelled.
MessageBoxFunction StderrMessageBox();

}  // namespace corvane::platform
