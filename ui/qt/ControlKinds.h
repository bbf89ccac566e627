// What the control families share, inside ui/qt only: the window and field
// a widget stands for, and the maker and syncer of each kind for the table
// in ControlWidgets.cpp. Each family lives in a file of its own:
//   LabelWidgets.cpp    prompts, texts, progress bars
//   EntryWidgets.cpp    entries, text boxes, spin boxes, drop lists
//   RowWidgets.cpp      lists and trees
//   ButtonWidgets.cpp   buttons, check boxes, options, radios, groups, boxes, sheets
//   PictureWidgets.cpp  pictures and click regions
//   ChartWidget.cpp     charts
#pragma once

#include <QWidget>

#include "platform/Properties.h"
#include "ui/qt/ControlWidgets.h"

namespace songloft::ui {

// The window and field a control's widget was made for (zeros for a widget
// made for no field); a widget that tells the runtime about itself is marked.
platform::WindowId WindowOf(const QWidget* widget);
int FieldOf(const QWidget* widget);
void Identify(QWidget* widget, const ControlContext& context);

QWidget* MakeLabel(const ControlContext& context);
void SyncLabel(QWidget* widget, const platform::ControlState& state);
QWidget* MakeProgress(const ControlContext& context);
void SyncProgress(QWidget* widget, const platform::ControlState& state);

QWidget* MakeEntry(const ControlContext& context);
void SyncEntry(QWidget* widget, const platform::ControlState& state);
QWidget* MakeTextBox(const ControlContext& context);
void SyncTextBox(QWidget* widget, const platform::ControlState& state);
QWidget* MakeSpin(const ControlContext& context);
void SyncSpin(QWidget* widget, const platform::ControlState& state);
QWidget* MakeDropList(const ControlContext& context);
void SyncDropList(QWidget* widget, const platform::ControlState& state);

QWidget* MakeList(const ControlContext& context);
void SyncList(QWidget* widget, const platform::ControlState& state);
QWidget* MakeTree(const ControlContext& context);
void SyncTree(QWidget* widget, const platform::ControlState& state);

QWidget* MakeButton(const ControlContext& context);
void SyncButton(QWidget* widget, const platform::ControlState& state);
QWidget* MakeCheck(const ControlContext& context);
void SyncCheck(QWidget* widget, const platform::ControlState& state);
QWidget* MakeRadio(const ControlContext& context);
void SyncRadio(QWidget* widget, const platform::ControlState& state);
// Options and groups: a title on the top edge, boxed or not.
QWidget* MakeGroup(const ControlContext& context);
void SyncGroup(QWidget* widget, const platform::ControlState& state);
QWidget* MakeBox(const ControlContext& context);
QWidget* MakeSheet(const ControlContext& context);
void SyncSheet(QWidget* widget, const platform::ControlState& state);

QWidget* MakeImage(const ControlContext& context);
void SyncImage(QWidget* widget, const platform::ControlState& state);
QWidget* MakeRegion(const ControlContext& context);
void SyncRegion(QWidget* widget, const platform::ControlState& state);

}  // namespace songloft::ui
