// Prompts and texts, and progress bars: the controls that only show.
#include "ui/qt/ControlKinds.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QResizeEvent>
#include <algorithm>
#include <utility>

#include "ui/qt/Cp1252.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;
using platform::Property;

namespace {

// A field's prompt stands on one line: where the drawn font is wider than
// the one the window was laid out for, its letters are narrowed to fit.
class OneLinePrompt : public QLabel {
 public:
  OneLinePrompt(QFont drawn, QWidget* parent) : QLabel(parent), drawn_(std::move(drawn)) {}

  void Fit() {
    if (fitting_) return;
    fitting_ = true;
    QFont narrowed = drawn_;
    const int natural = QFontMetrics(drawn_).horizontalAdvance(text());
    constexpr int kNarrowest = 60;  // percent: narrower would not read
    if (natural > width() && natural > 0) {
      // The stretch is a request the face meets roughly: narrow until it fits.
      int stretch = std::max(kNarrowest, 100 * width() / natural);
      narrowed.setStretch(stretch);
      while (stretch > kNarrowest && QFontMetrics(narrowed).horizontalAdvance(text()) > width()) {
        narrowed.setStretch(--stretch);
      }
    }
    setFont(narrowed);
    fitting_ = false;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Fit();
  }

 private:
  QFont drawn_;
  bool fitting_ = false;
};

}  // namespace

QWidget* MakeLabel(const ControlContext& context) {
  const bool prompt = context.definition.kind == ControlKind::Prompt &&
                      context.definition.width != platform::DefaultSize;
  QLabel* label =
      prompt ? new OneLinePrompt(context.font, context.parent) : new QLabel(context.parent);
  if (context.definition.centred) label->setAlignment(Qt::AlignCenter);
  // Level with the entry beside it, however tall its room.
  if (prompt) label->setAlignment((label->alignment() & ~Qt::AlignVertical_Mask) | Qt::AlignTop);
  // Other text given room for more than one line wraps there.
  constexpr int kLineHeight = 10;  // dialog units
  if (!prompt && context.definition.height > kLineHeight) {
    label->setWordWrap(true);
    label->setAlignment(label->alignment() | Qt::AlignTop);
  }
  if (context.definition.font.colour != platform::DefaultColour) {
    const std::int32_t colour = context.definition.font.colour;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    label->setPalette(palette);
  }
  return label;
}

void SyncLabel(QWidget* widget, const ControlState& state) {
  auto* label = static_cast<QLabel*>(widget);
  const QString text = FromWindowsText(state.Text());
  if (text == label->text()) return;
  label->setText(text);
  if (auto* prompt = dynamic_cast<OneLinePrompt*>(label)) prompt->Fit();
}

QWidget* MakeProgress(const ControlContext& context) {
  auto* bar = new QProgressBar(context.parent);
  bar->setTextVisible(false);
  return bar;
}

void SyncProgress(QWidget* widget, const ControlState& state) {
  auto* bar = static_cast<QProgressBar*>(widget);
  bar->setRange(static_cast<int>(platform::AsInteger(state.Get(Property::RangeLow))),
                static_cast<int>(platform::AsInteger(state.Get(Property::RangeHigh))));
  bar->setValue(static_cast<int>(platform::AsInteger(state.Get(Property::Value))));
}

}  // namespace songloft::ui
