#include "PartPainter.h"

#include <QPainterPath>
#include <cmath>

#include "FontBook.h"
#include "StageChanges.h"
#include "StageFit.h"
#include "ui/TextFit.h"
#include "ui/Theme.h"

namespace kadrel {

namespace {

// Rasterised artwork beyond this size is drawn straight from the vector data.
constexpr int kMaxRasterSide = 8192;

QColor colourOf(std::uint32_t argb) {
  return QColor::fromRgba(argb);
}

QColor textColourOf(std::uint32_t rgb) {
  return QColor::fromRgb(rgb & 0xFFFFFF);
}

int horizontalFlag(TextAlign align) {
  switch (align) {
    case TextAlign::Center:
      return Qt::AlignHCenter;
    case TextAlign::Right:
      return Qt::AlignRight;
    case TextAlign::Left:
      break;
  }
  return Qt::AlignLeft;
}

// What a text shows: a masked field one bullet per character, never the characters.
QString shownText(const Part& part) {
  const QString text = QString::fromStdString(part.text);
  return part.masked ? QString(text.size(), QChar(0x2022)) : text;
}

QSizeF ownSize(const Part& part) {
  if (part.width > 0 || part.kind != PartKind::Text || part.text.empty()) {
    return {part.width, part.height};
  }
  const Point measured = FontBook::measure(part.text, part.fontSize, part.fontFamily, part.bold);
  return {measured.x, std::max(part.height, measured.y)};
}

}  // namespace

void PartPainter::paint(QPainter& painter, Stage& stage) {
  painter.fillRect(QRectF(0, 0, stage.width(), stage.height()), colourOf(theme::kBackgroundBottom));
  focus_ = stage.focus();
  ++paintNumber_;
  paintTree(painter, stage.root());
  focus_ = nullptr;
  // Layers of parts that were not painted this time belong to parts that may be gone.
  std::erase_if(layers_,
                [this](const auto& entry) { return entry.second.usedInPaint != paintNumber_; });
}

void PartPainter::paintFitted(QPainter& painter, Stage& stage, QSizeF window) {
  painter.fillRect(QRectF(QPointF(0, 0), window), colourOf(theme::kBackgroundBottom));
  const StageFit fit(QSizeF(stage.width(), stage.height()), window, stage.facing());
  painter.save();
  painter.setTransform(fit.toWindow(), true);
  // Nothing of the stage shows outside it, as on a screen of the stage's own size.
  painter.setClipRect(QRectF(0, 0, stage.width(), stage.height()), Qt::IntersectClip);
  paint(painter, stage);
  painter.restore();
}

void PartPainter::paintTree(QPainter& painter, const Part& part, double parentAlpha) {
  const double alpha = parentAlpha * part.alpha;
  if (!part.visible || alpha <= 0 || part.scaleX == 0 || part.scaleY == 0) return;
  painter.save();
  painter.setTransform(localTransform(part), true);
  if (part.shadow) {
    paintLayered(painter, part, alpha);
  } else {
    paintContent(painter, part, alpha);
  }
  painter.restore();
}

void PartPainter::paintLayered(QPainter& painter, const Part& part, double alpha) {
  const QTransform toWindow = painter.combinedTransform();
  const int margin = shadow_.margin();
  const QRect area = bounds(part, toWindow)
                         .toAlignedRect()
                         .adjusted(-margin, -margin, margin, margin)
                         .intersected(painter.window().adjusted(-margin, -margin, margin, margin));
  if (area.isEmpty()) return;
  const double ratio = painter.device()->devicePixelRatioF();
  const QTransform transform = toWindow * QTransform::fromTranslate(-area.x(), -area.y());
  const QSize size = area.size() * ratio;
  const std::uint64_t subtree = StageChanges::subtreeOf(part, focus_);
  Layer& layer = layers_[&part];
  if (layer.content.isNull() || layer.subtree != subtree || layer.transform != transform ||
      layer.size != size) {
    layer.subtree = subtree;
    layer.transform = transform;
    layer.size = size;
    layer.content = QImage(size, QImage::Format_ARGB32_Premultiplied);
    layer.content.setDevicePixelRatio(ratio);
    layer.content.fill(Qt::transparent);
    {
      QPainter layerPainter(&layer.content);
      layerPainter.setRenderHints(painter.renderHints());
      layerPainter.setTransform(transform);
      paintContent(layerPainter, part, 1);
    }
    layer.shade = shadow_.of(layer.content);
    ++layersRendered_;
  }
  layer.usedInPaint = paintNumber_;
  painter.save();
  painter.setWorldTransform(QTransform());
  painter.setOpacity(alpha);
  painter.drawImage(QPointF(area.topLeft()) + shadow_.offset(), layer.shade);
  painter.drawImage(QPointF(area.topLeft()), layer.content);
  painter.restore();
}

void PartPainter::paintContent(QPainter& painter, const Part& part, double alpha) {
  painter.setOpacity(alpha);
  paintSelf(painter, part);
  if (part.children().empty()) return;
  painter.save();
  if (part.clipChildren)
    painter.setClipRect(QRectF(0, 0, part.width, part.height), Qt::IntersectClip);
  for (const auto& child : part.children()) paintTree(painter, *child, alpha);
  painter.restore();
}

void PartPainter::paintSelf(QPainter& painter, const Part& part) {
  const Look* look = part.currentLook();
  switch (part.kind) {
    case PartKind::Group:
      return;
    case PartKind::Shape:
      if (look) paintShape(painter, part, *look);
      return;
    case PartKind::Picture:
      paintPicture(painter, part, look);
      return;
    case PartKind::Text:
      if (look) paintShape(painter, part, *look);
      paintText(painter, part, 0);
      return;
    case PartKind::TextField:
      if (look) paintShape(painter, part, *look);
      paintText(painter, part, kFieldPadding);
      if (&part == focus_) paintCaret(painter, part);
      return;
    case PartKind::BitmapView:
    case PartKind::VideoSurface:
      if (look) paintShape(painter, part, *look);
      paintBitmap(painter, part);
      return;
  }
}

void PartPainter::paintShape(QPainter& painter, const Part& part, const Look& look) {
  if (part.width <= 0 || part.height <= 0 || (!look.fill && !look.stroke)) return;
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.fill && look.fill2) {
    QLinearGradient gradient(0, 0, 0, part.height);
    gradient.setColorAt(0, colourOf(*look.fill));
    gradient.setColorAt(1, colourOf(*look.fill2));
    painter.setBrush(gradient);
  } else if (look.fill) {
    painter.setBrush(colourOf(*look.fill));
  } else {
    painter.setBrush(Qt::NoBrush);
  }
  if (look.stroke && look.strokeWidth > 0) {
    painter.setPen(QPen(colourOf(*look.stroke), look.strokeWidth));
  } else {
    painter.setPen(Qt::NoPen);
  }
  const QRectF rect(0, 0, part.width, part.height);
  const double radius = std::min(part.cornerRadius, std::min(part.width, part.height) / 2);
  if (radius > 0) {
    painter.drawRoundedRect(rect, radius, radius);
  } else {
    painter.drawRect(rect);
  }
}

void PartPainter::paintPicture(QPainter& painter, const Part& part, const Look* look) {
  if (part.bitmap) {
    paintBitmap(painter, part);
    return;
  }
  if (!look) return;
  if (!look->artwork.empty() && paintArtwork(painter, part, look->artwork)) return;
  // Missing artwork: the look's colours still show where the picture is.
  paintShape(painter, part, *look);
}

bool PartPainter::paintArtwork(QPainter& painter, const Part& part, const std::string& name) {
  QSvgRenderer* svg = artwork_.renderer(name);
  if (!svg) return false;
  QSizeF size(part.width, part.height);
  if (size.isEmpty()) size = svg->defaultSize();
  const QRectF target(QPointF(0, 0), size);
  const QTransform transform = painter.combinedTransform();
  const double ratio = painter.device()->devicePixelRatioF();
  const QSize pixels(static_cast<int>(std::ceil(
                         size.width() * std::hypot(transform.m11(), transform.m12()) * ratio)),
                     static_cast<int>(std::ceil(
                         size.height() * std::hypot(transform.m21(), transform.m22()) * ratio)));
  if (pixels.width() > kMaxRasterSide || pixels.height() > kMaxRasterSide) {
    svg->render(&painter, target);
    return true;
  }
  if (const QImage* image = artwork_.raster(name, pixels)) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *image);
  }
  return true;
}

PartPainter::TextLayout PartPainter::textLayout(const Part& part, double padding) {
  TextLayout layout{FontBook::font(part.fontFamily, part.fontSize, part.bold), shownText(part),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QRectF(0, 0, 1e6, 1e6)};
  if (part.width <= 0) return layout;
  int flags = horizontalFlag(part.align);
  // A label sits in the middle of its box; a block of lines starts at its top.
  const bool block = part.wrap || part.text.find('\n') != std::string::npos;
  flags |= part.height > 0 && !block ? Qt::AlignVCenter : Qt::AlignTop;
  if (part.wrap) flags |= Qt::TextWordWrap;
  const double height = part.height > 0 ? part.height : 1e6;
  layout.area = QRectF(padding, 0, part.width - 2 * padding, height);
  layout.flags = flags;
  const bool label = part.kind == PartKind::Text && !part.wrap;
  if (label && QFontMetricsF(layout.font).horizontalAdvance(layout.text) > layout.area.width()) {
    // Too long for one line: the label's lines fill its box, so the message shows whole.
    const FittedText fitted = TextFit::fit(part.text, layout.area.width(), height, part.fontSize,
                                           part.fontFamily, part.bold, FontBook::measurer());
    layout.font = FontBook::font(part.fontFamily, fitted.fontSize, part.bold);
    layout.text = QString::fromStdString(fitted.joined());
    layout.flags = horizontalFlag(part.align) | (part.height > 0 ? Qt::AlignVCenter : Qt::AlignTop);
  }
  return layout;
}

void PartPainter::paintText(QPainter& painter, const Part& part, double padding) {
  if (part.text.empty()) return;
  const TextLayout layout = textLayout(part, padding);
  painter.setFont(layout.font);
  painter.setPen(textColourOf(part.textColor));
  painter.drawText(layout.area, layout.flags, layout.text);
}

void PartPainter::paintCaret(QPainter& painter, const Part& part) {
  const QFontMetricsF metrics(FontBook::font(part.fontFamily, part.fontSize, part.bold));
  const double advance = metrics.horizontalAdvance(shownText(part));
  const double inner = part.width - 2 * kFieldPadding;
  double x = kFieldPadding + std::min(advance, inner);
  if (part.align == TextAlign::Center) x = kFieldPadding + (inner + std::min(advance, inner)) / 2;
  if (part.align == TextAlign::Right) x = part.width - kFieldPadding;
  const double top = part.height > 0 ? (part.height - metrics.height()) / 2 : 0;
  painter.setPen(QPen(textColourOf(part.textColor), 1.5));
  painter.drawLine(QPointF(x, top), QPointF(x, top + metrics.height()));
}

void PartPainter::paintBitmap(QPainter& painter, const Part& part) {
  const Bitmap* bitmap = part.bitmap.get();
  if (!bitmap || bitmap->empty()) return;
  // 0xAARRGGBB words are exactly Qt's 32-bit formats; the pixels are shown without a copy.
  const QImage image(reinterpret_cast<const uchar*>(bitmap->pixels().data()), bitmap->width(),
                     bitmap->height(), bitmap->width() * 4,
                     bitmap->opaque() ? QImage::Format_RGB32 : QImage::Format_ARGB32);
  const QSizeF size = part.width > 0 && part.height > 0 ? QSizeF(part.width, part.height)
                                                        : QSizeF(bitmap->width(), bitmap->height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, part.smoothing);
  painter.drawImage(QRectF(QPointF(0, 0), size), image);
}

QRectF PartPainter::bounds(const Part& part, const QTransform& transform) const {
  const QSizeF size = ownSize(part);
  QRectF area = size.isEmpty() ? QRectF() : transform.mapRect(QRectF(QPointF(0, 0), size));
  for (const auto& child : part.children()) {
    if (!child->visible) continue;
    const QRectF childArea = bounds(*child, localTransform(*child) * transform);
    area = area.isNull() ? childArea : area.united(childArea);
  }
  return area;
}

QTransform PartPainter::localTransform(const Part& part) {
  QTransform transform;
  transform.translate(part.x, part.y);
  transform.rotate(part.rotation);
  transform.scale(part.scaleX, part.scaleY);
  return transform;
}

}  // namespace kadrel
