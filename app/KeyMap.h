#pragma once

#include <QKeyEvent>
#include <optional>
#include <string>

#include "platform/Device.h"

namespace kadrel {

// What a key press of the window means to the core.
struct KeyAction {
  enum class Kind { None, Device, Code, Text };
  Kind kind = Kind::None;
  DeviceKey deviceKey = DeviceKey::Back;  // Kind::Device
  int keyCode = 0;                        // Kind::Code: Enter or Backspace
  std::string text;                       // Kind::Text: printable characters, UTF-8
};

// Back is Esc or Alt+Left, Menu is F11 or the Menu key, Home is the Home key, Search is Ctrl+F;
// the window acts on the first press of a held key only.
// Enter and Backspace go to the focused field as key codes; other printable text is typed.
KeyAction keyActionFor(int key, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace kadrel
