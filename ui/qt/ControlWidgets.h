// The widgets that draw controls, by control kind. Each kind has a maker
// (builds the widget and connects what the person does to the runtime) and
// a syncer (redraws it from the control's state). A kind with no entry is
// drawn as an empty frame; adding a kind is one RegisterControlKind call.
#pragma once

#include <QFont>
#include <QWidget>

#include <vector>

#include "platform/Properties.h"
#include "platform/Runtime.h"
#include "platform/View.h"
#include "platform/WindowDefinition.h"

namespace songloft::ui {

struct ControlContext {
  // The runtime told what the person does to the control; it outlives the widget.
  platform::Runtime& runtime;
  QWidget* parent;
  platform::WindowId window;
  int field;
  const platform::ControlDefinition& definition;
  QFont font;
  // The whole window's definition: a sheet names its tabs from it.
  const platform::WindowDefinition* window_definition = nullptr;
};

using ControlMaker = QWidget* (*)(const ControlContext& context);
using ControlSyncer = void (*)(QWidget* widget, const platform::ControlState& state);

void RegisterControlKind(platform::ControlKind kind, ControlMaker maker, ControlSyncer syncer);

// The window and field number of the control that is or holds `widget`;
// zeros for none.
struct ControlAt {
  platform::WindowId window = 0;
  int field = 0;
};
ControlAt ControlHolding(const QWidget* widget);
// What the person typed into an entry or text box and has not had accepted
// goes to the program, as leaving the control would give it.
void AcceptTypedText(platform::Runtime& runtime, QWidget* widget);

QWidget* MakeControl(const ControlContext& context);
// Lists and trees: the runtime's changes to their rows, before the sync.
void ApplyRowChanges(QWidget* widget, std::vector<platform::RowChange> changes);
// Text, enabled and hidden for every kind, then the kind's own state.
void SyncControl(QWidget* widget, const platform::ControlState& state);

}  // namespace songloft::ui
