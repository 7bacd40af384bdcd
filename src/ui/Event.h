#pragma once

#include <string>

namespace kadrel {

class Part;

// Event types of the screen model.
namespace events {
inline constexpr const char* MOUSE_DOWN = "mouseDown";
inline constexpr const char* MOUSE_UP = "mouseUp";
inline constexpr const char* CLICK = "click";
inline constexpr const char* MOUSE_OVER = "mouseOver";
inline constexpr const char* MOUSE_OUT = "mouseOut";
inline constexpr const char* MOUSE_MOVE = "mouseMove";
inline constexpr const char* MOUSE_WHEEL = "mouseWheel";
inline constexpr const char* FOCUS_IN = "focusIn";
inline constexpr const char* FOCUS_OUT = "focusOut";
inline constexpr const char* KEY_DOWN = "keyDown";
inline constexpr const char* CHANGE = "change";
inline constexpr const char* RESIZE = "resize";
// The stage's facing changed (Stage::setFacing).
inline constexpr const char* FACING_CHANGE = "facingChange";
}  // namespace events

inline constexpr int KEY_ENTER = 13;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_SPACE = 32;
inline constexpr int KEY_LEFT = 37;
inline constexpr int KEY_RIGHT = 39;

// Whether a key press is the first of a press or one the system repeats while the key is held.
enum class KeyRepeat { First, Held };

// An event: a type text, the part it happened on, and where it is being handled. Event classes
// with a payload derive from it.
struct Event {
  explicit Event(std::string type, bool bubbles = false)
      : type(std::move(type)), bubbles(bubbles) {}
  virtual ~Event() = default;

  std::string type;
  bool bubbles;
  Part* target = nullptr;
  Part* currentTarget = nullptr;
  double stageX = 0;
  double stageY = 0;
  int keyCode = 0;
  KeyRepeat keyRepeat = KeyRepeat::First;
  // MOUSE_WHEEL: how far to scroll in stage pixels; positive brings later content into view.
  double wheelDistance = 0;
  bool propagationStopped = false;

  void stopPropagation() { propagationStopped = true; }
};

}  // namespace kadrel
