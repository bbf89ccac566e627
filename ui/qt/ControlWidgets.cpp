// Prompts, texts, buttons, progress bars and lists; the other kinds arrive
// with the windows that use them.
#include "ui/qt/ControlWidgets.h"

#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <map>

#include "platform/Events.h"
#include "platform/ListFormat.h"
#include "platform/Runtime.h"
#include "ui/qt/Cp1252.h"
#include "values/PictureFormat.h"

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

constexpr char kFormatProperty[] = "songloftListFormat";

// The Windows key code of a Qt key, 0 for keys the program never sees.
int WindowsKeyCode(const QKeyEvent& event) {
  int code = 0;
  switch (event.key()) {
    case Qt::Key_Up:
      code = platform::VirtualKey::Up;
      break;
    case Qt::Key_Down:
      code = platform::VirtualKey::Down;
      break;
    case Qt::Key_PageUp:
      code = platform::VirtualKey::PageUp;
      break;
    case Qt::Key_PageDown:
      code = platform::VirtualKey::PageDown;
      break;
    case Qt::Key_Home:
      code = platform::VirtualKey::Home;
      break;
    case Qt::Key_End:
      code = platform::VirtualKey::End;
      break;
    case Qt::Key_Insert:
      code = platform::VirtualKey::Insert;
      break;
    case Qt::Key_Delete:
      code = platform::VirtualKey::Delete;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      code = platform::VirtualKey::Enter;
      break;
    default:
      if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
        code = 'A' + (event.key() - Qt::Key_A);
      break;
  }
  if (code == 0) return 0;
  if (event.modifiers() & Qt::ShiftModifier) code += platform::KeyModifier::Shift;
  if (event.modifiers() & Qt::ControlModifier) code += platform::KeyModifier::Ctrl;
  if (event.modifiers() & Qt::AltModifier) code += platform::KeyModifier::Alt;
  return code;
}

// Keys and clicks on a list go to the runtime; a list in immediate mode
// keeps none of them, so it never scrolls by itself.
class ListInput : public QObject {
 public:
  ListInput(platform::WindowId window, int field, bool immediate, QTreeWidget* list)
      : QObject(list), window_(window), field_(field), immediate_(immediate), list_(list) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    platform::Runtime& runtime = platform::Runtime::Current();
    if (event->type() == QEvent::KeyPress) {
      const int code = WindowsKeyCode(*static_cast<QKeyEvent*>(event));
      if (code != 0) runtime.ListKey(window_, field_, code);
      if (immediate_) return true;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool twice = event->type() == QEvent::MouseButtonDblClick;
      int code = mouse->button() == Qt::RightButton    ? platform::MouseKey::Right
                 : mouse->button() == Qt::MiddleButton ? platform::MouseKey::Middle
                                                       : platform::MouseKey::Left;
      if (twice) code += platform::MouseKey::LeftDouble - platform::MouseKey::Left;
      QTreeWidgetItem* item = list_->itemAt(mouse->pos());
      if (item != nullptr && !twice) {
        runtime.ListRowChosen(window_, field_, list_->indexOfTopLevelItem(item) + 1, code);
      }
      if (twice) runtime.ListKey(window_, field_, code);
      return true;  // the highlight follows the model, not the click
    }
    if (event->type() == QEvent::Wheel && immediate_) {
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  platform::WindowId window_;
  int field_;
  bool immediate_;
  QTreeWidget* list_;
};

QWidget* MakeList(const ControlContext& context) {
  auto* list = new QTreeWidget(context.parent);
  const platform::ListFormat format = platform::ParseListFormat(context.definition.format);
  list->setRootIsDecorated(false);
  list->setTextElideMode(Qt::ElideNone);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setProperty(kFormatProperty, QString::fromStdString(context.definition.format));
  const int columns = std::max<int>(1, static_cast<int>(format.columns.size()));
  list->setColumnCount(columns);
  QStringList headers;
  const QFontMetrics metrics(context.font);
  for (int column = 0; column < static_cast<int>(format.columns.size()); ++column) {
    headers << FromWindowsText(format.columns[column].header);
    list->setColumnWidth(column, format.columns[column].width * metrics.averageCharWidth() / 4);
  }
  if (format.HasHeaders()) {
    list->setHeaderLabels(headers);
  } else {
    list->setHeaderHidden(true);
  }
  list->setHorizontalScrollBarPolicy(context.definition.horizontalScroll ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(
      context.definition.verticalScroll && !context.definition.immediate ? Qt::ScrollBarAsNeeded
                                                                         : Qt::ScrollBarAlwaysOff);
  auto* input = new ListInput(context.window, context.field, context.definition.immediate, list);
  list->installEventFilter(input);
  list->viewport()->installEventFilter(input);
  return list;
}

void SyncList(QWidget* widget, const ControlState& state) {
  auto* list = static_cast<QTreeWidget*>(widget);
  const platform::ListFormat format =
      platform::ParseListFormat(list->property(kFormatProperty).toString().toStdString());
  list->clear();
  QList<QTreeWidgetItem*> items;
  for (const platform::ListRow& row : state.rows) {
    auto* item = new QTreeWidgetItem();
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
      std::string text = row.cells[column];
      if (column < format.columns.size() && !format.columns[column].picture.empty()) {
        text = values::Format(values::Value::FromText(text), format.columns[column].picture);
      }
      // Trailing blanks pad the record, not the line; they would only widen the scroll range.
      text.erase(text.find_last_not_of(' ') + 1);
      item->setText(static_cast<int>(column), FromWindowsText(text));
    }
    items.push_back(item);
  }
  list->addTopLevelItems(items);
  if (format.columns.empty()) list->resizeColumnToContents(0);
  const std::int64_t selected = platform::AsInteger(state.Get(Property::Selected));
  if (selected >= 1 && selected <= items.size()) {
    list->setCurrentItem(items[static_cast<int>(selected - 1)]);
  }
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
      {ControlKind::List, {&MakeList, &SyncList}},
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
