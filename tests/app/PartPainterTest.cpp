#include "PartPainter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "FontBook.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"
#include "ui/Theme.h"

namespace kadrel {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kGrey = 0xFF808080;
constexpr std::uint32_t kBackground = theme::kBackgroundBottom;

Part& shape(Part& parent, double x, double y, double width, double height, std::uint32_t fill) {
  Part& part = parent.add("shape", PartKind::Shape);
  part.x = x;
  part.y = y;
  part.width = width;
  part.height = height;
  part.looks = {Look{fill, {}, {}, 0, {}, {}}};
  return part;
}

// Paints a 100 x 100 stage whose tree the case builds, with artwork from a folder of its own.
class Canvas {
 public:
  Canvas() : stage_(loop_, 100, 100), artwork_(assets_.path() / "assets") {
    std::filesystem::create_directories(assets_.path() / "assets");
    writeSquare(assets_.path() / "assets" / "square.svg");
    writeSquare(assets_.path() / "outside.svg");
  }

  static void writeSquare(const std::filesystem::path& path) {
    std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                           "<rect width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>";
  }

  Stage& stage() { return stage_; }
  Part& root() { return stage_.screenLayer(); }

  QImage paint() {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    PartPainter(artwork_).paint(painter, stage_);
    painter.end();
    return image;
  }

 private:
  TempDir assets_;
  VirtualLoop loop_;
  Stage stage_;
  ArtworkLibrary artwork_;
};

int channelDistance(QRgb a, std::uint32_t b) {
  return std::max({std::abs(qRed(a) - static_cast<int>(b >> 16 & 0xFF)),
                   std::abs(qGreen(a) - static_cast<int>(b >> 8 & 0xFF)),
                   std::abs(qBlue(a) - static_cast<int>(b & 0xFF))});
}

struct Probe {
  int x;
  int y;
  std::uint32_t rgb;
  int tolerance = 2;
};

struct PaintCase {
  const char* name;
  std::function<void(Canvas&)> build;
  std::vector<Probe> probes;
};

TEST(PartPainter, DrawsPartsWhereTheirTransformsPutThem) {
  const std::vector<PaintCase> cases = {
      {"filled shape",
       [](Canvas& c) { shape(c.root(), 10, 10, 20, 20, kRed); },
       {{20, 20, kRed}, {5, 5, kBackground}, {35, 20, kBackground}}},
      {"translation then scale of the parent",
       [](Canvas& c) {
         Part& group = c.root().add("group");
         group.x = 50;
         group.scaleX = group.scaleY = 2;
         shape(group, 5, 5, 10, 10, kGreen);
       },
       {{70, 20, kGreen}, {58, 20, kBackground}, {82, 20, kBackground}, {70, 32, kBackground}}},
      {"rotation clockwise about the part's origin",
       [](Canvas& c) { shape(c.root(), 40, 10, 30, 10, kBlue).rotation = 90; },
       {{35, 30, kBlue}, {55, 15, kBackground}, {45, 30, kBackground}}},
      {"hidden parent hides its children",
       [](Canvas& c) {
         Part& group = c.root().add("group");
         group.visible = false;
         shape(group, 0, 0, 100, 100, kRed);
       },
       {{50, 50, kBackground}}},
      {"alpha multiplied down the tree",
       [](Canvas& c) {
         Part& outer = c.root().add("outer");
         outer.alpha = 0.5;
         Part& inner = outer.add("inner");
         inner.alpha = 0.5;
         shape(inner, 0, 0, 50, 50, kWhite);
       },
       // A quarter of the way from the background to white.
       {{25, 25, 0xFF484C51, 3}}},
      {"vertical gradient from fill to fill2",
       [](Canvas& c) { shape(c.root(), 0, 0, 100, 100, kRed).looks[0].fill2 = kBlue; },
       {{50, 0, kRed, 8}, {50, 99, kBlue, 8}, {50, 50, 0xFF800080, 8}}},
      {"outline only",
       [](Canvas& c) {
         Part& part = shape(c.root(), 10, 10, 40, 40, kRed);
         part.looks[0] = Look{{}, {}, kRed, 4, {}, {}};
       },
       {{10, 30, kRed, 40}, {30, 30, kBackground}}},
      {"children cut to a clipping part",
       [](Canvas& c) {
         Part& clip = c.root().add("clip");
         clip.x = clip.y = 10;
         clip.width = clip.height = 20;
         clip.clipChildren = true;
         shape(clip, 0, 0, 60, 60, kRed);
       },
       {{20, 20, kRed}, {40, 40, kBackground}}},
      {"hover shows look 2",
       [](Canvas& c) {
         Part& part = shape(c.root(), 0, 0, 50, 50, kRed);
         part.looks.push_back(Look{kGreen, {}, {}, 0, {}, {}});
         part.highlightOnHover = true;
         part.hovered = true;
       },
       {{25, 25, kGreen}}},
      {"artwork drawn at the part's size",
       [](Canvas& c) {
         Part& picture = shape(c.root(), 60, 60, 30, 30, kRed);
         picture.kind = PartKind::Picture;
         picture.looks[0].artwork = "square";
       },
       {{75, 75, kGreen}, {61, 61, kGreen}, {89, 89, kGreen}, {55, 75, kBackground}}},
      {"missing artwork falls back to the look's fill",
       [](Canvas& c) {
         Part& picture = shape(c.root(), 10, 10, 20, 20, kRed);
         picture.kind = PartKind::Picture;
         picture.looks[0].artwork = "noSuchArtwork";
       },
       {{20, 20, kRed}}},
      {"artwork names never leave the assets folder",
       [](Canvas& c) {
         Part& picture = shape(c.root(), 10, 10, 20, 20, kRed);
         picture.kind = PartKind::Picture;
         picture.looks[0].artwork = "../outside";
       },
       {{20, 20, kRed}}},
      {"bitmap scaled without smoothing, rows from the top",
       [](Canvas& c) {
         auto bitmap = std::make_shared<Bitmap>(2, 2, true);
         bitmap->setPixel(0, 0, kRed);
         bitmap->setPixel(1, 0, kGreen);
         bitmap->setPixel(0, 1, kBlue);
         bitmap->setPixel(1, 1, kWhite);
         Part& view = c.root().add("view", PartKind::BitmapView);
         view.width = view.height = 40;
         view.smoothing = false;
         view.bitmap = bitmap;
       },
       {{10, 10, kRed},
        {30, 10, kGreen},
        {10, 30, kBlue},
        {30, 30, kWhite},
        {50, 10, kBackground}}},
      {"transparent bitmap pixels show what is below",
       [](Canvas& c) {
         shape(c.root(), 0, 0, 100, 100, kGrey);
         auto bitmap = std::make_shared<Bitmap>(2, 1, false, 0x00FF0000);
         bitmap->setPixel(1, 0, kBlue);
         Part& view = c.root().add("view", PartKind::VideoSurface);
         view.width = 40;
         view.height = 20;
         view.smoothing = false;
         view.bitmap = bitmap;
       },
       {{10, 10, kGrey}, {30, 10, kBlue}}},
      {"drop shadow below and right of the part, not over it",
       [](Canvas& c) {
         shape(c.root(), 0, 0, 100, 100, kGrey);
         shape(c.root(), 30, 30, 30, 30, kWhite).shadow = true;
       },
       {{45, 45, kWhite}, {10, 10, kGrey}, {62, 62, 0xFF5A5A5A, 24}}},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    c.build(canvas);
    const QImage image = canvas.paint();
    for (const Probe& probe : c.probes) {
      const QRgb pixel = image.pixel(probe.x, probe.y);
      EXPECT_LE(channelDistance(pixel, probe.rgb), probe.tolerance)
          << "at " << probe.x << "," << probe.y << ": " << std::hex << pixel << " wanted "
          << probe.rgb;
    }
  }
}

// The bounding box of the pixels much brighter than the background.
QRect inkedArea(const QImage& image) {
  QRect area;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) > 100) area = area.united(QRect(x, y, 1, 1));
    }
  }
  return area;
}

TEST(PartPainter, TextIsAlignedInItsBoxAndCentredVertically) {
  const std::vector<std::pair<TextAlign, std::pair<int, int>>> cases = {
      {TextAlign::Left, {10, 40}}, {TextAlign::Center, {30, 70}}, {TextAlign::Right, {60, 90}}};
  for (const auto& [align, span] : cases) {
    SCOPED_TRACE(static_cast<int>(align));
    Canvas canvas;
    Part& text = canvas.root().add("label", PartKind::Text);
    text.x = 10;
    text.y = 30;
    text.width = 80;
    text.height = 40;
    text.text = "IIII";
    text.fontSize = 16;
    text.bold = true;
    text.align = align;
    const QRect ink = inkedArea(canvas.paint());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), span.first);
    EXPECT_LE(ink.right(), span.second);
    EXPECT_NEAR(ink.center().y(), 50, 3);
  }
}

TEST(PartPainter, BlocksOfLinesStartAtTheTopOfTheirBox) {
  for (const bool wrap : {false, true}) {
    SCOPED_TRACE(wrap);
    Canvas canvas;
    Part& text = canvas.root().add("block", PartKind::Text);
    text.y = 10;
    text.width = 100;
    text.height = 80;
    text.fontSize = 14;
    text.wrap = wrap;
    text.text = wrap ? "IIII IIII IIII IIII IIII IIII IIII IIII" : "IIII\nIIII";
    const QRect ink = inkedArea(canvas.paint());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.top(), 16);
    EXPECT_GE(ink.height(), 25) << "two lines or more";
  }
}

TEST(PartPainter, FocusedTextFieldShowsACaret) {
  Canvas canvas;
  Part& field = canvas.root().add("field", PartKind::TextField);
  field.x = 10;
  field.y = 10;
  field.width = 80;
  field.height = 30;
  EXPECT_TRUE(inkedArea(canvas.paint()).isEmpty());
  canvas.stage().setFocus(&field);
  const QRect caret = inkedArea(canvas.paint());
  ASSERT_FALSE(caret.isEmpty());
  EXPECT_LE(caret.width(), 3);
  EXPECT_GE(caret.height(), 10);
  EXPECT_NEAR(caret.left(), 10 + PartPainter::kFieldPadding, 2);
}

TEST(FontBook, MeasuresOneLineWithThePaintersFont) {
  const Point short_ = FontBook::measure("Press", 13, "Droid Sans", false);
  const Point long_ =
      FontBook::measure("Press BACK one more time to exit", 13, "Droid Sans", false);
  EXPECT_GT(short_.x, 20);
  EXPECT_GT(long_.x, 4 * short_.x);
  EXPECT_NEAR(long_.y, 15, 4);
  EXPECT_GT(FontBook::measure("Press", 13, "", true).x, short_.x);
}

}  // namespace
}  // namespace kadrel
