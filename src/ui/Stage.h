#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "ui/Part.h"

namespace kadrel {

// Measures one line of text: width and height in pixels. The front end supplies the real one.
using TextMeasure = std::function<Point(const std::string& text, double fontSize,
                                        const std::string& fontFamily, bool bold)>;

// How the active screen lays out its content on the portrait display: upright, or turned a
// quarter turn clockwise for a phone held sideways. A desktop window shows a turned stage turned
// back, so that it reads upright in a landscape area.
enum class Facing { Upright, QuarterTurned };

// The drawing surface: its size, the frame rate, the layers of parts (screens below, toasts
// on top), pointer routing and the keyboard focus. Loop thread only.
//
// Pointer routing: a press goes to the deepest visible, touchable part under the point and
// bubbles up; the release goes to the part under the point, then to the stage's own listeners
// (a release "anywhere"); a click follows when press and release hit the same part. Moves go
// to the stage's own MOUSE_MOVE listeners (drags).
class Stage : public EventDispatcher {
 public:
  Stage(EventLoop& loop, int width, int height);

  EventLoop& loop() { return loop_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Changes the size and tells the stage's RESIZE listeners.
  void resize(int width, int height);
  Facing facing() const { return facing_; }
  // Changes the facing and tells the stage's FACING_CHANGE listeners.
  void setFacing(Facing facing);
  // The display as the user sees it: the stage's size, or its sides swapped when it is turned.
  int viewWidth() const { return facing_ == Facing::Upright ? width_ : height_; }
  int viewHeight() const { return facing_ == Facing::Upright ? height_ : width_; }
  double frameRate() const { return loop_.frameRate(); }
  void setFrameRate(double framesPerSecond) { loop_.setFrameRate(framesPerSecond); }

  Part& root() { return root_; }
  Part& screenLayer() { return *screenLayer_; }
  Part& overlayLayer() { return *overlayLayer_; }

  // The deepest part that takes a touch at the point, or nothing.
  Part* hitTest(Point stagePoint);
  void pointerDown(Point stagePoint);
  void pointerMove(Point stagePoint);
  void pointerUp(Point stagePoint);
  // A turn of the mouse wheel over the point: a MOUSE_WHEEL event to the part under it, bubbling.
  void wheel(Point stagePoint, double distance);

  // Keyboard focus: a text field, or nothing. Moving it sends focusOut and focusIn.
  Part* focus() const { return focus_; }
  void setFocus(Part* part);
  // Types text into the focused field, keeping only allowed characters up to its limit.
  void typeText(const std::string& text);
  // A key on the focused part (Enter, Backspace, Space, the arrows): Backspace deletes the last
  // character of a text field, Space types a blank into it. With nothing focused the key goes to
  // the stage's own KEY_DOWN listeners (a screen's keyboard controls).
  void keyDown(int keyCode, KeyRepeat repeat = KeyRepeat::First);
  // Forgets a part that is going away (a screen being destroyed), so no event reaches it.
  void forget(const Part& subtree);

  // Keeps an object that lives on the stage by itself (a toast) until detach() or the end of
  // the stage.
  void attach(std::shared_ptr<void> object) { attached_.push_back(std::move(object)); }
  void detach(const void* object);

  void setTextMeasure(TextMeasure measure) { measure_ = std::move(measure); }
  Point measureText(const std::string& text, double fontSize, const std::string& fontFamily,
                    bool bold = false) const;

 private:
  Part* hitTestIn(Part& part, Point stagePoint);
  void dispatch(Part* target, Event& event);
  void sendPointer(const char* type, Part* target, Point stagePoint);
  void setHovered(Part* part);

  EventLoop& loop_;
  int width_;
  int height_;
  Facing facing_ = Facing::Upright;
  Part root_{"stage"};
  Part* screenLayer_;
  Part* overlayLayer_;
  Part* pressed_ = nullptr;
  Part* hovered_ = nullptr;
  Part* focus_ = nullptr;
  TextMeasure measure_;
  std::vector<std::shared_ptr<void>> attached_;
};

}  // namespace kadrel
