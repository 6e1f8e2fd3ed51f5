#pragma once

#include <exception>
#include <string>

namespace vantelo {

class Dialogs;

// The application's title: the main window's caption and the error box's.
inline constexpr char kApplicationTitle[] = "Vantelo";

// The text of an error as the error box shows it: the message with a "."
// appended when it is not empty and its last byte sorts after "." (so ")"
// and "." get none, a Japanese character gets one).
[[nodiscard]] std::string errorBoxText(const std::string& message);

// The message of a caught error: what() of a standard exception, a fixed
// text for anything else.
[[nodiscard]] std::string errorMessage(std::exception_ptr error);

// What the error box says below the error's own text: the folder of a
// folder that cannot be read; empty for every other error.
[[nodiscard]] std::string errorDetail(std::exception_ptr error);

// The whole text of the error box: errorBoxText of the message, then the
// detail, when there is one, on a line of its own.
[[nodiscard]] std::string errorBoxTextOf(std::exception_ptr error);

// Shows error in the error box of dialogs over the active window. Never throws.
void showErrorBox(Dialogs& dialogs, std::exception_ptr error) noexcept;

// Runs handler; an error escaping it ends it and is shown in the error box
// of dialogs, after which the program goes on. Every event handler of the
// window runs through here, because an exception must not unwind through
// the toolkit.
template <class Handler>
void reportErrors(Dialogs& dialogs, Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    showErrorBox(dialogs, std::current_exception());
  }
}

}  // namespace vantelo
