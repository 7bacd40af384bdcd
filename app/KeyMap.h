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
  int keyCode = 0;                        // Kind::Code: Enter, Backspace, Space, Left, Right
  std::string text;                       // Kind::Text: printable characters, UTF-8
};

// Back is Esc or Alt+Left, Menu is F11 or the Menu key, Home is the Home key, Search is Ctrl+F;
// the window acts on the first press of a held key only.
// Enter, Backspace, Space and the Left and Right arrows go to the core as key codes (Space types
// a blank into a focused field); other printable text is typed.
KeyAction keyActionFor(int key, Qt::KeyboardModifiers modifiers, const QString& text);

}  // namespace kadrel
