#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/Bitmap.h"
#include "platform/Lifetime.h"
#include "ui/EventDispatcher.h"

namespace kadrel {

class Tween;

enum class PartKind {
  Group,        // holds parts; takes touches only through its children
  Shape,        // a filled and outlined rectangle with rounded corners
  Picture,      // artwork from assets/ (SVG)
  Text,         // a label
  TextField,    // editable text
  BitmapView,   // shows a bitmap
  VideoSurface  // shows the live camera picture (a bitmap updated by its screen)
};

enum class TextAlign { Left, Center, Right };

// How a part looks in one of its numbered looks (1 normal/off, 2 selected/on/pressed).
struct Look {
  std::optional<std::uint32_t> fill;    // 0xAARRGGBB
  std::optional<std::uint32_t> fill2;   // bottom colour of a vertical gradient
  std::optional<std::uint32_t> stroke;  // 0xAARRGGBB
  double strokeWidth = 0;
  std::string artwork;  // asset name, without folder and extension
  std::optional<std::uint32_t> textColor;

  static Look filled(std::uint32_t fill, std::optional<std::uint32_t> stroke = std::nullopt,
                     double strokeWidth = 0) {
    return Look{fill, std::nullopt, stroke, strokeWidth, {}, std::nullopt};
  }
  // Artwork, drawn as the fill when the asset is missing.
  static Look picture(std::string artwork, std::optional<std::uint32_t> fallback = std::nullopt) {
    return Look{fallback, std::nullopt, std::nullopt, 0, std::move(artwork), std::nullopt};
  }
  static Look gradient(std::uint32_t top, std::uint32_t bottom, std::string artwork = {}) {
    return Look{top, bottom, std::nullopt, 0, std::move(artwork), std::nullopt};
  }
};

struct Point {
  double x = 0;
  double y = 0;
};

// A named node of a screen: geometry, looks, text, opacity, visibility and touchability.
// Parts own their children; x and y are in the parent's coordinates.
class Part : public EventDispatcher {
 public:
  explicit Part(std::string name = {}, PartKind kind = PartKind::Group);
  virtual ~Part();
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  std::string name;
  PartKind kind;
  double x = 0, y = 0, width = 0, height = 0;
  double scaleX = 1, scaleY = 1;
  double rotation = 0;  // degrees clockwise about the part's origin
  double alpha = 1;
  bool visible = true;
  bool touchable = true;          // takes touches itself
  bool childrenTouchable = true;  // its children take touches
  bool handCursor = false;
  bool highlightOnHover = false;  // shows look 2 while the pointer is over it
  bool hovered = false;           // set by the stage
  int look = 1;
  std::vector<Look> looks;  // looks[look - 1]; empty: nothing drawn but text and bitmap

  // Shapes.
  double cornerRadius = 0;
  bool shadow = false;

  // Texts and text fields.
  std::string text;
  std::uint32_t textColor = 0xFFFFFF;
  double fontSize = 16;
  bool bold = false;
  std::string fontFamily;
  TextAlign align = TextAlign::Left;
  bool wrap = false;
  std::string restrict;  // characters a text field accepts; empty: any
  int maxChars = 0;      // 0: no limit
  bool masked = false;   // a password field: every character drawn as a bullet

  // Bitmap views, video surfaces and pictures with a bitmap.
  BitmapPtr bitmap;
  bool smoothing = true;

  // Children are cut to the part's own rectangle (scrollers, list viewports).
  bool clipChildren = false;

  Part* parent() const { return parent_; }
  const std::vector<std::unique_ptr<Part>>& children() const { return children_; }
  Part& add(std::unique_ptr<Part> child);
  Part& add(std::string name, PartKind kind = PartKind::Group);
  Part& addAt(std::size_t index, std::unique_ptr<Part> child);
  std::unique_ptr<Part> remove(Part& child);
  void removeChildren();
  // The first part of that name in this subtree, depth first (this part included).
  Part* find(const std::string& name);
  const Part* find(const std::string& name) const;
  // Like find, but a missing part is a programming error that names the part.
  Part& get(const std::string& name);

  // The look in effect: looks[look - 1] (or look 2 while hovered), clamped to what exists.
  const Look* currentLook() const;
  // Visible here and in every ancestor.
  bool shownOnStage() const;
  Point toLocal(Point stagePoint) const;
  Point toStage(Point local) const;
  // Where a tap lands on its centre, in stage coordinates.
  Point stageCentre() const;

  // Places the part in its parent's coordinates and sizes it; returns the part.
  Part& setBounds(double left, double top, double w, double h) {
    x = left;
    y = top;
    width = w;
    height = h;
    return *this;
  }

  // Shows or hides a button: transparent and deaf to touches, or opaque and touchable.
  void setShown(bool shown);

  // Tweens running on this part, by property, so a new one replaces an old one.
  std::weak_ptr<Tween> tweens[3];
  // Expires when the part is destroyed: lets late work (a tween, a decode) notice.
  Lifetime::Watch lifetime() const { return lifetime_.watch(); }

 private:
  Lifetime lifetime_;
  Part* parent_ = nullptr;
  std::vector<std::unique_ptr<Part>> children_;
};

}  // namespace kadrel
