#include "FontBook.h"

#include <QFontMetricsF>
#include <QStringList>

namespace kadrel {

QFont FontBook::font(const std::string& family, double sizePx, bool bold) {
  QStringList families;
  if (!family.empty()) families << QString::fromStdString(family);
  families << "Droid Sans"
           << "DejaVu Sans"
           << "Liberation Sans"
           << "Noto Sans";
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, static_cast<int>(sizePx + 0.5)));
  font.setBold(bold);
  return font;
}

Point FontBook::measure(const std::string& text, double sizePx, const std::string& family,
                        bool bold) {
  const QFontMetricsF metrics(font(family, sizePx, bold));
  return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

}  // namespace kadrel
