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
};

}  // namespace vantelo
