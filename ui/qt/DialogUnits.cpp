// Font matching and the dialog-unit scale.
#include "ui/qt/DialogUnits.h"

#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <cmath>

namespace songloft::ui {

// Starts from the base font, so whatever the definition leaves unset, including an empty name,
// keeps the base's value.
QFont MatchFont(const platform::FontDefinition& definition, const QFont& base) {
  QFont font = base;
  const QString name = QString::fromLatin1(definition.name).toLower();
  if (name == "ms sans serif" || name == "arial") {
    // Qt tries these families in order and takes the first one installed.
    font.setFamilies(QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                 QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
  } else if (name == "fixedsys") {
    font.setFamilies(QStringList{QStringLiteral("Liberation Mono"),
                                 QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
  } else if (!name.isEmpty()) {
    font.setFamily(QString::fromLatin1(definition.name));
  }
  // Bold and italic are only ever switched on, so a bold base stays bold.
  if (definition.points > 0) font.setPointSize(definition.points);
  if (definition.bold) font.setBold(true);
  if (definition.italic) font.setItalic(true);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetricsF metrics(font);
  static const QString letters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average stays fractional so that rounding happens once, after multiplying by the units.
  character_width_ = metrics.horizontalAdvance(letters) / static_cast<double>(letters.size());
  character_height_ = static_cast<int>(std::ceil(metrics.height()));
  // Without these fallbacks, a font that reports no size would collapse every measurement to zero.
  if (character_width_ <= 0) character_width_ = 6;
  if (character_height_ <= 0) character_height_ = 13;
}

// Four units span one average character: at width 6, 50 units give 75 pixels.
int DialogUnits::Across(int units) const {
  return static_cast<int>(std::lround(units * character_width_ / 4.0));
}

// Eight units span one character height: at height 13, 14 units give 22.75, rounded to 23.
int DialogUnits::Down(int units) const {
  return static_cast<int>(std::lround(units * character_height_ / 8.0));
}

}  // namespace songloft::ui
