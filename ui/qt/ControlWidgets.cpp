// Which widget draws which control kind, and what every kind shares: the
// window and field a widget stands for, its font, tip, enabled and hidden.
// The kinds themselves are drawn by the family files beside this one.
#include "ui/qt/ControlWidgets.h"

#include <QFrame>
#include <map>

#include "ui/qt/ChartWidget.h"
#include "ui/qt/ControlKinds.h"
#include "ui/qt/Cp1252.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;

namespace {

// The two belong together: a syncer casts the widget to the type its maker built without checking,
// as SyncChart does with ChartPanel.
struct KindEntry {
  ControlMaker maker;
  ControlSyncer syncer;
};

constexpr char kWindowProperty[] = "songloftWindow";
constexpr char kControlProperty[] = "songloftControl";

QWidget* MakePlaceholder(const ControlContext& context) {
  auto* frame = new QFrame(context.parent);
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

void SyncNothing(QWidget*, const ControlState&) {}

std::map<ControlKind, KindEntry>& Kinds() {
  // Built on the first call, so a kind can be registered at any time, even during static
  // initialisation. The reference lets RegisterControlKind change the one table that makers and
  // syncers are looked up in.
  static std::map<ControlKind, KindEntry> kinds = {
      {ControlKind::Prompt, {&MakeLabel, &SyncLabel}},
      {ControlKind::Text, {&MakeLabel, &SyncLabel}},
      {ControlKind::Button, {&MakeButton, &SyncButton}},
      {ControlKind::Progress, {&MakeProgress, &SyncProgress}},
      {ControlKind::List, {&MakeList, &SyncList}},
      {ControlKind::Tree, {&MakeTree, &SyncTree}},
      {ControlKind::Entry, {&MakeEntry, &SyncEntry}},
      {ControlKind::TextBox, {&MakeTextBox, &SyncTextBox}},
      {ControlKind::Check, {&MakeCheck, &SyncCheck}},
      {ControlKind::Option, {&MakeGroup, &SyncGroup}},
      {ControlKind::Group, {&MakeGroup, &SyncGroup}},
      {ControlKind::Radio, {&MakeRadio, &SyncRadio}},
      {ControlKind::DropList, {&MakeDropList, &SyncDropList}},
      {ControlKind::Spin, {&MakeSpin, &SyncSpin}},
      {ControlKind::Sheet, {&MakeSheet, &SyncSheet}},
      {ControlKind::Image, {&MakeImage, &SyncImage}},
      {ControlKind::Region, {&MakeRegion, &SyncRegion}},
      {ControlKind::Box, {&MakeBox, &SyncNothing}},
      {ControlKind::Chart, {&MakeChart, &SyncChart}},
  };
  return kinds;
}

}  // namespace

platform::WindowId WindowOf(const QWidget* widget) {
  // A widget that was never identified has no such property, and toInt then gives 0.
  return widget->property(kWindowProperty).toInt();
}
int FieldOf(const QWidget* widget) {
  return widget->property(kControlProperty).toInt();
}
void Identify(QWidget* widget, const ControlContext& context) {
  widget->setProperty(kWindowProperty, context.window);
  widget->setProperty(kControlProperty, context.field);
}

ControlAt ControlHolding(const QWidget* widget) {
  // Climbs from an inner part, such as the viewport of a text box, to the nearest widget with a
  // field number. The window itself is still checked, but nothing above it.
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (FieldOf(widget) != 0) return {WindowOf(widget), FieldOf(widget)};
    if (widget->isWindow()) break;
  }
  return {};
}

void RegisterControlKind(ControlKind kind, ControlMaker maker, ControlSyncer syncer) {
  // Replaces the pair of a kind already listed. Widgets made earlier get the new syncer at their
  // next sync, so replace a kind before making any.
  Kinds()[kind] = {maker, syncer};
}

QWidget* MakeControl(const ControlContext& context) {
  auto found = Kinds().find(context.definition.kind);
  QWidget* widget =
      found == Kinds().end() ? MakePlaceholder(context) : found->second.maker(context);
  // Set after the maker has run, so it replaces any font the maker chose.
  widget->setFont(context.font);
  if (!context.definition.tip.empty()) widget->setToolTip(FromWindowsText(context.definition.tip));
  return widget;
}

void SyncControl(QWidget* widget, const ControlState& state) {
  // Looked up by the state's kind, which must be the kind the widget was made for. The kind's
  // syncer runs first, so a hidden control has its new contents before it is shown. A placeholder
  // has nothing to redraw but is still enabled and hidden like the rest.
  auto found = Kinds().find(state.kind);
  (found == Kinds().end() ? &SyncNothing : found->second.syncer)(widget, state);
  widget->setEnabled(state.Enabled());
  widget->setVisible(!state.Hidden());
}

}  // namespace songloft::ui
