// Controls bound to variables: showing a variable in its control, storing
// what the person changed, and the accept-all pass that re-validates them.
#include "platform/Runtime.h"

#include "platform/RuntimeState.h"
#include "values/PictureFormat.h"
#include "values/TypeCodes.h"

namespace songloft::platform {

using detail::MarkChosenRadio;
using detail::WithoutTrailingBlanks;

namespace detail {

// Option and DropList have no case of their own in ReadBoundValues and StoreControlValue: they
// share the default branch there, which keeps the value as text. A new kind added here needs a
// look at both switches.
bool HoldsValue(ControlKind kind) {
  switch (kind) {
    case ControlKind::Entry:
    case ControlKind::TextBox:
    case ControlKind::Check:
    case ControlKind::Option:
    case ControlKind::DropList:
    case ControlKind::Spin:
      return true;
    default:
      return false;
  }
}

}  // namespace detail

void Runtime::StartAcceptAll(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  if (record == nullptr || !record->open) return;
  record->accept_all = true;
  // Calling this during a pass starts the pass again from the beginning.
  record->accept_all_next = 0;
}

void Runtime::StopAcceptAll(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  // Unlike the start, this also works on a window that is already closed.
  if (record != nullptr) record->accept_all = false;
}

bool Runtime::InAcceptAll(WindowId window) {
  std::lock_guard guard(mutex_);
  WindowRecord* record = Find(window);
  return record != nullptr && record->accept_all;
}

// Binding a field again replaces its earlier variable. The inner block ends the lock before the
// next two calls, which both take mutex_ themselves. The variable's present value goes into the
// control at once, so the view is told to redraw it.
void Runtime::Bind(WindowId window, int field, const values::ValueDescriptor& variable) {
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr || field < 1 || field > static_cast<int>(record->controls.size())) return;
    record->bindings[field] = variable;
  }
  ReadBoundValues(window, field);
  Notify(window, Change::Control, field);
}

// On the procedure's thread: the variables are the procedure's, read here
// and never by the view.
void Runtime::ReadBoundValues(WindowId window, int field) {
  // The descriptors are copied so that the variables can be read without holding mutex_, leaving
  // the view free to read the model meanwhile. Field 0 takes every binding of the window.
  std::map<int, values::ValueDescriptor> bindings;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    for (const auto& [bound, variable] : record->bindings) {
      if (field == 0 || bound == field) bindings[bound] = variable;
    }
  }
  for (const auto& [bound, variable] : bindings) {
    const values::Value value = values::ReadVariable(variable);
    std::lock_guard guard(mutex_);
    // Looked up again for each variable, because the lock was released in between and the window
    // may be gone.
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    // The control is about to show the variable itself, so an edit not yet stored is dropped, and
    // StoreControlValue will not write it back.
    record->edited.erase(bound);
    ControlState& control = record->controls[bound - 1];
    const ControlDefinition& definition = record->definition->controls[bound - 1];
    switch (control.kind) {
      case ControlKind::Entry:
      case ControlKind::TextBox:
        // Trailing blanks are cut only when there is no format; formatted text keeps whatever
        // width Format gives it.
        control.properties[Property::Text] = definition.format.empty()
                                                 ? WithoutTrailingBlanks(value.ToText())
                                                 : values::Format(value, definition.format);
        break;
      case ControlKind::Check:
        // Both sides lose their trailing blanks, so "Y   " matches a true value of "Y". Any other
        // content shows as not ticked, not just the false value.
        control.properties[Property::Checked] = std::int64_t{
            WithoutTrailingBlanks(value.ToText()) == WithoutTrailingBlanks(definition.true_value)};
        break;
      case ControlKind::Spin:
        control.properties[Property::Value] = value.ToInteger();
        break;
      default:
        control.properties[Property::Value] = WithoutTrailingBlanks(value.ToText());
        if (control.kind == ControlKind::Option) {
          // Must follow the assignment above, since it reads the option's new Value to find the
          // radio.
          MarkChosenRadio(*record->definition, record->controls, bound);
        }
        break;
    }
  }
}

void Runtime::StoreControlValue(WindowId window, int field) {
  values::ValueDescriptor variable;
  values::Value value;
  {
    std::lock_guard guard(mutex_);
    WindowRecord* record = Find(window);
    if (record == nullptr) return;
    auto bound = record->bindings.find(field);
    if (bound == record->bindings.end() || record->edited.erase(field) == 0) return;
    variable = bound->second;
    const ControlState& control = record->controls[field - 1];
    const ControlDefinition& definition = record->definition->controls[field - 1];
    switch (control.kind) {
      case ControlKind::Entry:
      case ControlKind::TextBox: {
        const std::string text = control.Text();
        const bool numeric =
            variable.type != values::kTypeString && variable.type != values::kTypeZeroString &&
            variable.type != values::kTypeLengthString && variable.type != values::kTypeGroup;
        if (definition.format.empty()) {
          value = values::Value::FromText(text);
        } else if (numeric) {
          value = values::Value::FromText(values::DeformatText(text, definition.format));
        } else {
          value = values::Value::FromText(text);
        }
        break;
      }
      case ControlKind::Check:
        value = values::Value::FromText(AsInteger(control.Get(Property::Checked)) != 0
                                            ? definition.true_value
                                            : definition.false_value);
        break;
      case ControlKind::Spin:
        value = values::Value::FromInteger(AsInteger(control.Get(Property::Value)));
        break;
      default:
        value = values::Value::FromText(AsText(control.Get(Property::Value)));
        break;
    }
  }
  values::AssignVariable(variable, value);
  // The entry shows what was stored, through its picture, not what was typed.
  ReadBoundValues(window, field);
  Notify(window, Change::Control, field);
}

void Runtime::SetSaveField(WindowId window, int field) {
  std::lock_guard guard(mutex_);
  if (WindowRecord* record = Find(window)) record->save_field = field;
}

void Runtime::SetUnsaved(WindowId window, bool unsaved) {
  std::lock_guard guard(mutex_);
  if (WindowRecord* record = Find(window)) record->unsaved = unsaved;
}

void Runtime::KeepOpen(WindowId window) {
  std::lock_guard guard(mutex_);
  if (WindowRecord* record = Find(window); record != nullptr && record->open && !ending_) {
    record->closing = false;
  }
}

}  // namespace songloft::platform
