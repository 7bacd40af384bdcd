#include "KeyMap.h"

#include "ui/Event.h"

namespace kadrel {

namespace {

std::optional<DeviceKey> deviceKeyFor(int key, Qt::KeyboardModifiers modifiers) {
  const bool alt = modifiers & Qt::AltModifier;
  const bool control = modifiers & Qt::ControlModifier;
  if (key == Qt::Key_Escape || (alt && key == Qt::Key_Left)) return DeviceKey::Back;
  if (key == Qt::Key_F11 || key == Qt::Key_Menu) return DeviceKey::Menu;
  if (key == Qt::Key_Home && !alt && !control) return DeviceKey::Home;
  if (control && key == Qt::Key_F) return DeviceKey::Search;
  return std::nullopt;
}

bool printable(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (!c.isPrint()) return false;
  }
  return true;
}

}  // namespace

KeyAction keyActionFor(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  if (const auto deviceKey = deviceKeyFor(key, modifiers)) {
    return {KeyAction::Kind::Device, *deviceKey, 0, {}};
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    return {KeyAction::Kind::Code, DeviceKey::Back, KEY_ENTER, {}};
  }
  if (key == Qt::Key_Backspace) return {KeyAction::Kind::Code, DeviceKey::Back, KEY_BACKSPACE, {}};
  const bool shortcut = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (!shortcut) {
    if (key == Qt::Key_Space) return {KeyAction::Kind::Code, DeviceKey::Back, KEY_SPACE, {}};
    if (key == Qt::Key_Left) return {KeyAction::Kind::Code, DeviceKey::Back, KEY_LEFT, {}};
    if (key == Qt::Key_Right) return {KeyAction::Kind::Code, DeviceKey::Back, KEY_RIGHT, {}};
  }
  if (!shortcut && printable(text)) {
    return {KeyAction::Kind::Text, DeviceKey::Back, 0, text.toStdString()};
  }
  return {};
}

}  // namespace kadrel
