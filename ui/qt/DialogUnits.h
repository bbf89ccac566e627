// Window fonts and dialog units. A definition names a font the way the
// program's original desktop did; here the nearest installed font stands in.
// A dialog unit is a quarter of the font's average character width across
// and an eighth of its height down.
#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>

#include "platform/WindowDefinition.h"

namespace songloft::ui {

// The definition's font, matched to an installed one; `base` where it names
// no font or size.
QFont MatchFont(const platform::FontDefinition& definition, const QFont& base);

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int Across(int units) const;
  int Down(int units) const;
  QPoint Point(int x, int y) const { return {Across(x), Down(y)}; }
  QSize Size(int width, int height) const { return {Across(width), Down(height)}; }
  double CharacterWidth() const { return character_width_; }
  int CharacterHeight() const { return character_height_; }

 private:
  double character_width_;
  int character_height_;
};

}  // namespace songloft::ui
