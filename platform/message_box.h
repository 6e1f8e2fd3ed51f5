#pragma once

#include <string>

namespace vantelo {

// The buttons of a message box: OK alone, or Yes and No. The first button is
// the default one.
enum class Buttons { Ok, YesNo };

// The button the user pressed.
enum class Answer { Ok, Yes, No };

// Shows the system's own messages: a modal box over the main window with an
// empty caption and no icon. A Yes/No box closes only through its buttons.
// Every message a pass raises goes through here; the call blocks until the
// user has answered.
class Messenger {
public:
  virtual ~Messenger() = default;
  virtual Answer messageBox(const std::string& text, Buttons buttons) = 0;

  // The same message, told which file it concerns and, after a failed system
  // call, the error number that call left (0 when there is none). A box over
  // the window shows the text alone, so by default this is messageBox; the
  // command line names the file and adds the system's reason.
  virtual Answer fileMessageBox(const std::string& path, int error, const std::string& text, Buttons buttons) {
    (void)path;
    (void)error;
    return messageBox(text, buttons);
  }

  // A file refused for its header, with what the header reader found in it
  // (one line, may be empty). By default the box is any other message about
  // the file: the command line gives the reason in its own words.
  virtual Answer refusalMessageBox(const std::string& path, const std::string& reason, const std::string& text) {
    (void)reason;
    return fileMessageBox(path, 0, text, Buttons::Ok);
  }
};

}  // namespace vantelo
