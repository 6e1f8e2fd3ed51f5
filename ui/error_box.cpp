#include "ui/error_box.h"

#include <QApplication>
#include <QString>
#include <exception>

#include "ui/dialogs.h"
#include "ui/file_system.h"

namespace vantelo {
namespace {

// What the error box says of an error that carries no text of its own.
constexpr char kUnknownError[] = "原因不明のエラー";

}  // namespace

std::string errorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
    return message + ".";
  }
  return message;
}

std::string errorMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return kUnknownError;
  }
}

std::string errorDetail(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const IoError& e) {
    return e.folder();
  } catch (...) {
    return {};
  }
}

std::string errorBoxTextOf(std::exception_ptr error) {
  const std::string text = errorBoxText(errorMessage(error));
  const std::string detail = errorDetail(error);
  return detail.empty() ? text : text + "\n" + detail;
}

void showErrorBox(Dialogs& dialogs, std::exception_ptr error) noexcept {
  try {
    const std::string text = errorBoxTextOf(error);
    dialogs.errorBox(QApplication::activeWindow(), QString::fromStdString(text));
  } catch (...) {
    // Nothing is left to show an error with (out of memory); the program goes on.
  }
}

}  // namespace vantelo
