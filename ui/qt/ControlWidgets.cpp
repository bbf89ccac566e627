// Prompts, texts, buttons and progress bars; the other kinds arrive with
// the windows that use them.
#include "ui/qt/ControlWidgets.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <map>

#include "platform/Runtime.h"
#include "ui/qt/Cp1252.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;
using platform::Property;

namespace {

struct KindEntry {
  ControlMaker maker;
  ControlSyncer syncer;
};

QWidget* MakeLabel(const ControlContext& context) {
  auto* label = new QLabel(context.parent);
  if (context.definition.centred) label->setAlignment(Qt::AlignCenter);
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
  static_cast<QLabel*>(widget)->setText(FromWindowsText(state.Text()));
}

QWidget* MakeButton(const ControlContext& context) {
  auto* button = new QPushButton(context.parent);
  button->setDefault(context.definition.isDefault);
  const platform::WindowId window = context.window;
  const int field = context.field;
  QObject::connect(button, &QPushButton::clicked,
                   [window, field] { platform::Runtime::Current().PressControl(window, field); });
  return button;
}

void SyncButton(QWidget* widget, const ControlState& state) {
  static_cast<QPushButton*>(widget)->setText(FromWindowsText(state.Text()));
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

QWidget* MakePlaceholder(const ControlContext& context) {
  auto* frame = new QFrame(context.parent);
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

void SyncNothing(QWidget*, const ControlState&) {}

std::map<ControlKind, KindEntry>& Kinds() {
  static std::map<ControlKind, KindEntry> kinds = {
      {ControlKind::Prompt, {&MakeLabel, &SyncLabel}},
      {ControlKind::Text, {&MakeLabel, &SyncLabel}},
      {ControlKind::Button, {&MakeButton, &SyncButton}},
      {ControlKind::Progress, {&MakeProgress, &SyncProgress}},
  };
  return kinds;
}

}  // namespace

void RegisterControlKind(ControlKind kind, ControlMaker maker, ControlSyncer syncer) {
  Kinds()[kind] = {maker, syncer};
}

QWidget* MakeControl(const ControlContext& context) {
  auto found = Kinds().find(context.definition.kind);
  QWidget* widget =
      found == Kinds().end() ? MakePlaceholder(context) : found->second.maker(context);
  widget->setFont(context.font);
  if (!context.definition.tip.empty()) widget->setToolTip(FromWindowsText(context.definition.tip));
  return widget;
}

void SyncControl(QWidget* widget, const ControlState& state) {
  auto found = Kinds().find(state.kind);
  (found == Kinds().end() ? &SyncNothing : found->second.syncer)(widget, state);
  widget->setEnabled(state.Enabled());
  widget->setVisible(!state.Hidden());
}

}  // namespace songloft::ui
