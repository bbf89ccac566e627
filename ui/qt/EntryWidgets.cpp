// The controls a person types or chooses a value in: entries, text boxes,
// spin boxes and drop lists.
#include "ui/qt/ControlKinds.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <climits>
#include <string>

#include "platform/Runtime.h"
#include "ui/qt/Cp1252.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;
using platform::Property;

namespace {

constexpr char kEditedProperty[] = "songloftEdited";

// Typed text goes to the model as it is typed; leaving the entry accepts it.
class LeaveAccepts : public QObject {
 public:
  LeaveAccepts(platform::Runtime& runtime, QObject* parent) : QObject(parent), runtime_(runtime) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      AcceptTypedText(runtime_, static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  platform::Runtime& runtime_;
};

// Styles that open a drop list's choices as a menu ignore its row count;
// this one opens them as a list, keeping the style's look otherwise (a
// style sheet would do the same but stop the window's colours reaching it).
class ListPopupStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

QWidget* MakeEntry(const ControlContext& context) {
  auto* entry = new QLineEdit(context.parent);
  Identify(entry, context);
  platform::Runtime& runtime = context.runtime;
  entry->installEventFilter(new LeaveAccepts(runtime, entry));
  QObject::connect(entry, &QLineEdit::textEdited, entry, [&runtime, entry](const QString& text) {
    entry->setProperty(kEditedProperty, true);
    runtime.ViewSet(WindowOf(entry), FieldOf(entry), Property::Text, ToWindowsText(text));
  });
  // Return is the window's (QtView), for its default button.
  return entry;
}

void SyncEntry(QWidget* widget, const ControlState& state) {
  auto* entry = static_cast<QLineEdit*>(widget);
  // A string's picture pads it to its field's width; shown with its blanks,
  // End and a click past the text would put what is typed after them and
  // beyond the field. The picture pads the edited text again when it is read.
  std::string shown = state.Text();
  shown.erase(shown.find_last_not_of(' ') + 1);
  const QString text = FromWindowsText(shown);
  if (entry->text() != text) entry->setText(text);
}

QWidget* MakeTextBox(const ControlContext& context) {
  auto* box = new QPlainTextEdit(context.parent);
  Identify(box, context);
  box->setVerticalScrollBarPolicy(context.definition.vertical_scroll ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
  // Tab moves on, as from every other control, rather than typing a tab.
  box->setTabChangesFocus(true);
  platform::Runtime& runtime = context.runtime;
  box->installEventFilter(new LeaveAccepts(runtime, box));
  QObject::connect(box, &QPlainTextEdit::textChanged, box, [&runtime, box] {
    if (box->property("songloftSyncing").toBool()) return;
    box->setProperty(kEditedProperty, true);
    runtime.ViewSet(WindowOf(box), FieldOf(box), Property::Text, ToWindowsText(box->toPlainText()));
  });
  return box;
}

void SyncTextBox(QWidget* widget, const ControlState& state) {
  auto* box = static_cast<QPlainTextEdit*>(widget);
  const QString text = FromWindowsText(state.Text());
  if (box->toPlainText() == text) return;
  box->setProperty("songloftSyncing", true);
  box->setPlainText(text);
  box->setProperty("songloftSyncing", false);
}

QWidget* MakeDropList(const ControlContext& context) {
  auto* drop = new QComboBox(context.parent);
  Identify(drop, context);
  if (context.definition.open_rows > 0) {
    drop->setMaxVisibleItems(context.definition.open_rows);
    auto* style = new ListPopupStyle;
    style->setParent(drop);
    drop->setStyle(style);
  }
  const std::string& choices = context.definition.format;
  std::size_t start = 0;
  while (start <= choices.size() && !choices.empty()) {
    const std::size_t bar = choices.find('|', start);
    drop->addItem(FromWindowsText(
        choices.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  platform::Runtime& runtime = context.runtime;
  QObject::connect(drop, QOverload<int>::of(&QComboBox::activated), drop,
                   [&runtime, drop](int index) {
                     runtime.ViewSet(WindowOf(drop), FieldOf(drop), Property::Value,
                                     ToWindowsText(drop->itemText(index)));
                     runtime.PressControl(WindowOf(drop), FieldOf(drop));
                   });
  return drop;
}

void SyncDropList(QWidget* widget, const ControlState& state) {
  auto* drop = static_cast<QComboBox*>(widget);
  drop->setCurrentIndex(
      drop->findText(FromWindowsText(platform::AsText(state.Get(Property::Value)))));
}

QWidget* MakeSpin(const ControlContext& context) {
  auto* spin = new QSpinBox(context.parent);
  Identify(spin, context);
  // Return and leaving both finish the editing: a value given once is accepted once.
  platform::Runtime& runtime = context.runtime;
  QObject::connect(spin, &QSpinBox::editingFinished, spin, [&runtime, spin] {
    const std::int64_t value = spin->value();
    if (platform::AsInteger(runtime.Get(WindowOf(spin), FieldOf(spin), Property::Value)) == value) {
      return;
    }
    runtime.ViewSet(WindowOf(spin), FieldOf(spin), Property::Value, value);
    runtime.PressControl(WindowOf(spin), FieldOf(spin));
  });
  return spin;
}

void SyncSpin(QWidget* widget, const ControlState& state) {
  auto* spin = static_cast<QSpinBox*>(widget);
  QSignalBlocker quiet(spin);
  // The range steers the arrows; a value outside it (a new record's 0) is
  // shown as it is, not as the nearest bound the program would then refuse.
  const std::int64_t value = platform::AsInteger(state.Get(Property::Value));
  const std::int64_t low = std::min(platform::AsInteger(state.Get(Property::RangeLow)), value);
  const std::int64_t high = std::max(platform::AsInteger(state.Get(Property::RangeHigh)), value);
  spin->setRange(static_cast<int>(std::clamp<std::int64_t>(low, INT_MIN, INT_MAX)),
                 static_cast<int>(std::clamp<std::int64_t>(high, INT_MIN, INT_MAX)));
  spin->setSingleStep(
      std::max<int>(1, static_cast<int>(platform::AsInteger(state.Get(Property::Step)))));
  spin->setValue(static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)));
}

void AcceptTypedText(platform::Runtime& runtime, QWidget* widget) {
  if (widget == nullptr || !widget->property(kEditedProperty).toBool()) return;
  widget->setProperty(kEditedProperty, false);
  runtime.PressControl(WindowOf(widget), FieldOf(widget));
}

}  // namespace songloft::ui
