// What a screen reader hears of a window's controls, through Qt's
// accessibility interface on the offscreen platform: an entry, drop-down or
// list by its prompt, a button or box by its text, without the mnemonic.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>

#include "platform/Runtime.h"
#include "platform/Window.h"
#include "support/QtTestApplication.h"
#include "ui/qt/QtView.h"

namespace songloft::ui {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;

ControlDefinition At(ControlKind kind, int y, std::string text = {}) {
  return platform::PlacedControl(kind, 4, y, 120, 14, std::move(text));
}

platform::WindowDefinition Form() {
  platform::WindowDefinition definition;
  definition.label = "NAMED";
  definition.caption = "Named";
  definition.width = 200;
  definition.height = 200;
  ControlDefinition drop = At(ControlKind::DropList, 20);
  drop.format = "CD|LP";
  ControlDefinition list = At(ControlKind::List, 60);
  list.height = 40;
  list.format = "60L~TITLE~@s20@";
  ControlDefinition unprompted = At(ControlKind::Entry, 130);
  unprompted.message = "Enter the label";
  definition.controls = {
      At(ControlKind::Prompt, 4, "&TITLE:"),
      At(ControlKind::Entry, 4),
      At(ControlKind::Prompt, 20, "FORMAT:"),
      drop,
      At(ControlKind::Prompt, 40, "Tracks"),
      list,
      At(ControlKind::Button, 110, "&Insert a new recording"),
      At(ControlKind::Check, 120, "Stereo"),
      unprompted,
  };
  return definition;
}

TEST(AccessibleNames, EveryEntryListDropDownAndButtonIsNamedByItsPromptOrText) {
  QtView* view = StartQtView();
  const platform::WindowId id = OpenPlainWindow(view, Form(), 9);
  ASSERT_NE(id, 0);
  struct Case {
    int field;
    QString name;
    QAccessible::Role role;
  };
  const Case cases[] = {
      {2, "TITLE", QAccessible::EditableText},
      {4, "FORMAT", QAccessible::ComboBox},
      {6, "Tracks", QAccessible::NoRole},  // a list or a table, as the view draws it
      {7, "Insert a new recording", QAccessible::Button},
      {8, "Stereo", QAccessible::CheckBox},
      {9, "Enter the label", QAccessible::EditableText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QWidget* widget = view->ControlWidget(id, c.field);
    ASSERT_NE(widget, nullptr);
    // The interface of what takes the focus, as a screen reader meets it.
    QWidget* focused = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(focused);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), c.name);
    if (c.role != QAccessible::NoRole) {
      EXPECT_EQ(spoken->role(), c.role);
    }
  }
  EndQtView(view);
}

}  // namespace
}  // namespace songloft::ui
