// The controls a person presses or that hold others: buttons, check boxes,
// options and radios, group frames, boxes, and sheets with their tabs.
#include "ui/qt/ControlKinds.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QSignalBlocker>
#include <QTabBar>

#include "platform/Runtime.h"
#include "ui/qt/Cp1252.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;
using platform::Property;

namespace {

// A group's title stands on its top edge, the frame's line through the
// middle of the title, so that the choices placed just below the top lie
// inside the frame; a group without a box shows its title alone.
class GroupFrame : public QWidget {
 public:
  GroupFrame(bool boxed, QWidget* parent) : QWidget(parent), boxed_(boxed) {}
  void SetTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    constexpr int kIndent = 6;
    const int title_width = title_.isEmpty() ? 0 : metrics.horizontalAdvance(title_) + 4;
    if (boxed_) {
      // An etched line, stopping either side of the title.
      QRegion around(rect());
      around -= QRect(kIndent, 0, title_width, metrics.height());
      painter.setClipRegion(around);
      const QRect line = rect().adjusted(0, metrics.height() / 2, -2, -2);
      painter.setPen(palette().color(QPalette::Mid));
      painter.drawRect(line);
      painter.setPen(palette().color(QPalette::Light));
      painter.drawRect(line.translated(1, 1));
      painter.setClipping(false);
    }
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(boxed_ ? kIndent + 2 : 0, 0, width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title_);
  }

 private:
  bool boxed_;
  QString title_;
};

}  // namespace

QWidget* MakeButton(const ControlContext& context) {
  auto* button = new QPushButton(context.parent);
  Identify(button, context);
  button->setDefault(context.definition.is_default);
  platform::Runtime& runtime = context.runtime;
  const platform::WindowId window = context.window;
  const int field = context.field;
  QObject::connect(button, &QPushButton::clicked,
                   [&runtime, window, field] { runtime.PressControl(window, field); });
  return button;
}

void SyncButton(QWidget* widget, const ControlState& state) {
  static_cast<QPushButton*>(widget)->setText(FromWindowsText(state.Text()));
}

QWidget* MakeCheck(const ControlContext& context) {
  auto* check = new QCheckBox(context.parent);
  Identify(check, context);
  platform::Runtime& runtime = context.runtime;
  QObject::connect(check, &QCheckBox::clicked, check, [&runtime, check](bool checked) {
    runtime.ViewSet(WindowOf(check), FieldOf(check), Property::Checked, std::int64_t{checked});
    runtime.PressControl(WindowOf(check), FieldOf(check));
  });
  return check;
}

void SyncCheck(QWidget* widget, const ControlState& state) {
  auto* check = static_cast<QCheckBox*>(widget);
  check->setText(FromWindowsText(state.Text()));
  check->setChecked(platform::AsInteger(state.Get(Property::Checked)) != 0);
}

QWidget* MakeGroup(const ControlContext& context) {
  auto* group = new GroupFrame(context.definition.boxed, context.parent);
  group->setAttribute(Qt::WA_TransparentForMouseEvents);
  return group;
}

void SyncGroup(QWidget* widget, const ControlState& state) {
  static_cast<GroupFrame*>(widget)->SetTitle(FromWindowsText(state.Text()));
}

QWidget* MakeRadio(const ControlContext& context) {
  auto* radio = new QRadioButton(context.parent);
  Identify(radio, context);
  radio->setAutoExclusive(false);  // the option group's value decides which is on
  platform::Runtime& runtime = context.runtime;
  QObject::connect(radio, &QRadioButton::clicked, radio,
                   [&runtime, radio] { runtime.PressControl(WindowOf(radio), FieldOf(radio)); });
  return radio;
}

void SyncRadio(QWidget* widget, const ControlState& state) {
  auto* radio = static_cast<QRadioButton*>(widget);
  radio->setText(FromWindowsText(state.Text()));
  radio->setChecked(platform::AsInteger(state.Get(Property::Checked)) != 0);
}

// A sheet is a tab bar over a frame; the controls of each tab lie on the
// window and the runtime hides those of the tabs not shown.
QWidget* MakeSheet(const ControlContext& context) {
  auto* sheet = new QFrame(context.parent);
  Identify(sheet, context);
  sheet->setFrameShape(QFrame::StyledPanel);
  auto* tabs = new QTabBar(sheet);
  if (context.window_definition != nullptr) {
    const auto& controls = context.window_definition->controls;
    for (const platform::ControlDefinition& control : controls) {
      if (control.kind == ControlKind::Tab && control.parent == context.field) {
        tabs->addTab(FromWindowsText(control.text));
      }
    }
  }
  tabs->adjustSize();
  // A tab clicked, or reached by the arrow keys on the tabs; the tabs then
  // show what the program made of it.
  platform::Runtime& runtime = context.runtime;
  const auto choose = [&runtime, sheet, tabs](int index) {
    if (index < 0) return;
    const ControlAt focus = ControlHolding(QApplication::focusWidget());
    runtime.ChooseTab(WindowOf(sheet), FieldOf(sheet), index + 1,
                      focus.window == WindowOf(sheet) ? focus.field : 0);
    const std::int64_t chosen =
        platform::AsInteger(runtime.Get(WindowOf(sheet), FieldOf(sheet), Property::Selected));
    QSignalBlocker quiet(tabs);
    tabs->setCurrentIndex(chosen < 1 ? 0 : static_cast<int>(chosen - 1));
  };
  QObject::connect(tabs, &QTabBar::tabBarClicked, sheet, choose);
  QObject::connect(tabs, &QTabBar::currentChanged, sheet, choose);
  return sheet;
}

void SyncSheet(QWidget* widget, const ControlState& state) {
  auto* tabs = widget->findChild<QTabBar*>();
  if (tabs == nullptr) return;
  QSignalBlocker quiet(tabs);
  const std::int64_t chosen = platform::AsInteger(state.Get(Property::Selected));
  tabs->setCurrentIndex(chosen < 1 ? 0 : static_cast<int>(chosen - 1));
  widget->lower();  // the tabs' controls lie over the sheet
}

// The frame control: an outline, drawn under whatever lies inside it.
QWidget* MakeBox(const ControlContext& context) {
  auto* box = new QFrame(context.parent);
  box->setFrameShape(QFrame::Box);
  box->setFrameShadow(QFrame::Plain);
  box->setLineWidth(1);
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  return box;
}

}  // namespace songloft::ui
