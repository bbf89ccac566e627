// Every control kind the program's windows use: prompts, texts, buttons,
// entries, text boxes, check boxes, options and radios, drop lists, spin
// boxes, sheets and tabs, progress bars, lists (immediate mode with a scroll
// bar of the program's own), trees, pictures, click regions and charts.
#include "ui/qt/ControlWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "platform/Events.h"
#include "platform/ListFormat.h"
#include "platform/ReportPage.h"
#include "platform/Runtime.h"
#include "ui/qt/ChartWidget.h"
#include "ui/qt/Cp1252.h"
#include "ui/qt/ReportRenderer.h"
#include "ui/qt/RowModel.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;
using platform::Property;

namespace {

struct KindEntry {
  ControlMaker maker;
  ControlSyncer syncer;
};

constexpr char kWindowProperty[] = "songloftWindow";
constexpr char kControlProperty[] = "songloftControl";

platform::WindowId WindowOf(const QWidget* widget) {
  return widget->property(kWindowProperty).toInt();
}
int FieldOf(const QWidget* widget) {
  return widget->property(kControlProperty).toInt();
}
void Identify(QWidget* widget, const ControlContext& context) {
  widget->setProperty(kWindowProperty, context.window);
  widget->setProperty(kControlProperty, context.field);
}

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

QWidget* MakeButton(const ControlContext& context) {
  auto* button = new QPushButton(context.parent);
  Identify(button, context);
  button->setDefault(context.definition.is_default);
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

// The Windows key code of a Qt key, 0 for keys the program never sees.
int WindowsKeyCode(const QKeyEvent& event) {
  int code = 0;
  switch (event.key()) {
    case Qt::Key_Up:
      code = platform::VirtualKey::Up;
      break;
    case Qt::Key_Left:
      code = platform::VirtualKey::Left;
      break;
    case Qt::Key_Right:
      code = platform::VirtualKey::Right;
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

// How many rows of a list fit in its viewport, at least one.
// Rows as tall as the list draws them: its first row's, or one of its
// own font before it has any.
int RowHeight(const QTreeView& list) {
  if (list.model() != nullptr && list.model()->rowCount() > 0) {
    const int drawn = list.sizeHintForRow(0);
    if (drawn > 0) return drawn;
  }
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.font = list.font();
  option.fontMetrics = QFontMetrics(list.font());
  option.text = QStringLiteral("Xg");
  option.features = QStyleOptionViewItem::HasDisplay;
  return list.itemDelegate()->sizeHint(option, QModelIndex()).height();
}

int RowsThatFit(const QTreeView& list) {
  return std::max(1, list.viewport()->height() / std::max(1, RowHeight(list)));
}

// Keys and clicks on a list go to the runtime; a list in immediate mode
// keeps none of them, so it never scrolls by itself.
class ListInput : public QObject {
 public:
  ListInput(platform::WindowId window, int field, bool immediate, QTreeView* list, RowModel* rows)
      : QObject(list),
        window_(window),
        field_(field),
        immediate_(immediate),
        list_(list),
        rows_(rows) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    platform::Runtime& runtime = platform::Runtime::Current();
    if (event->type() == QEvent::KeyPress) {
      // Tab and Shift+Tab move the focus on, as from any control.
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
          (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
        return false;
      }
      const int code = WindowsKeyCode(*key);
      if (code != 0) runtime.ListKey(window_, field_, code);
      if (immediate_) {
        TypeAhead(*key);
        return true;
      }
      // A list of its own moves the highlight itself; tell where it went.
      const int before = rows_->RowOf(list_->currentIndex());
      QTimer::singleShot(0, list_, [this, before, code] {
        const int after = rows_->RowOf(list_->currentIndex());
        if (after >= 1 && after != before) {
          platform::Runtime::Current().ListRowChosen(window_, field_, after, code);
        }
      });
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool twice = event->type() == QEvent::MouseButtonDblClick;
      int code = mouse->button() == Qt::RightButton    ? platform::MouseKey::Right
                 : mouse->button() == Qt::MiddleButton ? platform::MouseKey::Middle
                                                       : platform::MouseKey::Left;
      if (twice) code += platform::MouseKey::LeftDouble - platform::MouseKey::Left;
      const int row = rows_->RowOf(list_->indexAt(mouse->pos()));
      if (row != 0 && !twice) {
        runtime.ListRowChosen(window_, field_, row, code);
      } else if (row == 0 && code == platform::MouseKey::Right) {
        // Below the last row, or on an empty list: the menu still belongs to the list.
        runtime.ListRowChosen(window_, field_, 0, code);
      }
      if (twice) runtime.ListKey(window_, field_, code);
      return true;  // the highlight follows the model, not the click
    }
    if (event->type() == QEvent::Wheel && immediate_) {
      return true;
    }
    if (event->type() == QEvent::Resize && watched == list_->viewport()) {
      // The page is as many rows as fit: a list that grew or shrank tells.
      runtime.ListRowsShown(window_, field_, RowsThatFit(*list_));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // A letter typed goes with those typed just before it to the program,
  // which finds the first row starting with them; a pause starts afresh.
  void TypeAhead(const QKeyEvent& key) {
    constexpr qint64 kPauseMs = 1000;
    if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) return;
    const QString text = key.text();
    if (text.size() != 1 || !text.front().isPrint()) return;
    if (typed_since_.isValid() && typed_since_.elapsed() > kPauseMs) typed_.clear();
    if (text == QStringLiteral(" ") && typed_.isEmpty()) return;
    typed_ += text;
    typed_since_.restart();
    platform::Runtime::Current().ListTyped(window_, field_, ToWindowsText(typed_));
  }

  platform::WindowId window_;
  int field_;
  bool immediate_;
  QTreeView* list_;
  RowModel* rows_;
  QString typed_;
  QElapsedTimer typed_since_;
};

QTreeView* MakeRowWidget(const ControlContext& context, QWidget* parent) {
  auto* list = new QTreeView(parent);
  const platform::ListFormat format = platform::ParseListFormat(context.definition.format);
  QStringList headers;
  for (const platform::ListColumn& column : format.columns) {
    headers << FromWindowsText(column.header);
  }
  list->setModel(
      new RowModel(format.IsTree() || context.definition.kind == ControlKind::Tree, headers, list));
  list->setRootIsDecorated(format.IsTree());
  list->setUniformRowHeights(true);
  list->setTextElideMode(Qt::ElideNone);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const QFontMetrics metrics(context.font);
  for (int column = 0; column < static_cast<int>(format.columns.size()); ++column) {
    list->setColumnWidth(column, format.columns[column].width * metrics.averageCharWidth() / 4);
  }
  if (format.HasHeaders()) {
    for (int column = 0; column < static_cast<int>(format.columns.size()); ++column) {
      list->header()->setSectionResizeMode(
          column, format.columns[column].resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
  } else {
    list->setHeaderHidden(true);
  }
  list->setHorizontalScrollBarPolicy(context.definition.horizontal_scroll ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
  return list;
}

RowModel* RowsOf(const QTreeView* list) {
  return static_cast<RowModel*>(list->model());
}

// The text of tab `tab` of the list's order sheet, empty when there is none.
QString OrderTabText(const ControlContext& context, int tab) {
  if (context.window_definition == nullptr || tab < 1) return {};
  int seen = 0;
  for (const platform::ControlDefinition& control : context.window_definition->controls) {
    if (control.kind != ControlKind::Tab || control.parent != context.definition.order_sheet)
      continue;
    if (++seen == tab) return FromWindowsText(control.text).remove(QLatin1Char('&'));
  }
  return {};
}

// A list whose columns have orders: a click on such a column's header
// chooses its tab, and the header's tool tip says which.
void ConnectColumnOrders(const ControlContext& context, QTreeView* list) {
  const platform::ControlDefinition& definition = context.definition;
  if (definition.order_sheet == 0 || definition.column_tabs.empty()) return;
  QHeaderView* header = list->header();
  header->setSectionsClickable(true);
  const std::vector<int> tabs = definition.column_tabs;
  const platform::WindowId window = context.window;
  const int sheet = definition.order_sheet;
  QObject::connect(header, &QHeaderView::sectionClicked, list, [tabs, window, sheet](int column) {
    if (column < 0 || column >= static_cast<int>(tabs.size()) || tabs[column] == 0) return;
    platform::Runtime::Current().ChooseTab(window, sheet, tabs[column], 0);
  });
  for (int column = 0; column < static_cast<int>(tabs.size()); ++column) {
    const QString tab = OrderTabText(context, tabs[column]);
    if (tab.isEmpty()) continue;
    RowsOf(list)->SetHeaderTip(column, QStringLiteral("Click to order by %1").arg(tab));
  }
  list->setProperty("songloftOrderSheet", sheet);
  list->setProperty("songloftColumnTabs",
                    QVariant::fromValue(QList<int>(tabs.begin(), tabs.end())));
}

// The first page sets each column as wide as its widest text or its
// header, never wider than the definition gives it, so that more columns
// show; the person can still widen them.
void FitColumnsToFirstPage(QTreeView* list) {
  const auto fit = [list] {
    if (list->model()->rowCount() == 0 || list->property("songloftColumnsFitted").toBool()) return;
    list->setProperty("songloftColumnsFitted", true);
    for (int column = 0; column < list->model()->columnCount(); ++column) {
      const int defined = list->columnWidth(column);
      list->resizeColumnToContents(column);
      if (list->columnWidth(column) > defined) list->setColumnWidth(column, defined);
    }
  };
  QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, fit);
  QObject::connect(list->model(), &QAbstractItemModel::modelReset, list, fit);
}

// The column the chosen tab orders by, scrolled into view when the tab changes.
void ShowOrderedColumn(QTreeView* list) {
  const int sheet = list->property("songloftOrderSheet").toInt();
  if (sheet == 0) return;
  const auto tab = static_cast<int>(platform::AsInteger(
      platform::Runtime::Current().Get(WindowOf(list->parentWidget()), sheet, Property::Selected)));
  if (tab == list->property("songloftShownTab").toInt()) return;
  list->setProperty("songloftShownTab", tab);
  const QList<int> tabs = list->property("songloftColumnTabs").value<QList<int>>();
  const auto column = static_cast<int>(tabs.indexOf(tab));
  if (column < 0) return;
  QHeaderView* header = list->header();
  QScrollBar* across = list->horizontalScrollBar();
  const int left = header->sectionPosition(column);
  const int right = left + header->sectionSize(column);
  const int shown = list->viewport()->width();
  if (left < across->value()) {
    across->setValue(left);
  } else if (right > across->value() + shown) {
    across->setValue(std::min(left, right - shown));
  }
}

// A list is its rows and, in immediate mode, a scroll bar that only reports:
// the program moves the page and the thumb.
QWidget* MakeList(const ControlContext& context) {
  auto* frame = new QWidget(context.parent);
  Identify(frame, context);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QTreeView* list = MakeRowWidget(context, frame);
  layout->addWidget(list);
  ConnectColumnOrders(context, list);
  FitColumnsToFirstPage(list);
  // The focus given to the list goes to its rows, which take the keys.
  frame->setFocusProxy(list);
  const bool immediate = context.definition.immediate;
  list->setVerticalScrollBarPolicy(context.definition.vertical_scroll && !immediate
                                       ? Qt::ScrollBarAsNeeded
                                       : Qt::ScrollBarAlwaysOff);
  auto* input = new ListInput(context.window, context.field, immediate, list, RowsOf(list));
  list->installEventFilter(input);
  list->viewport()->installEventFilter(input);
  auto* bar = new QScrollBar(Qt::Vertical, frame);
  bar->setRange(0, 100);
  bar->setPageStep(10);
  bar->setVisible(immediate && context.definition.vertical_scroll);
  layout->addWidget(bar);
  const platform::WindowId window = context.window;
  const int field = context.field;
  QObject::connect(bar, &QScrollBar::actionTriggered, bar, [bar, window, field](int action) {
    int event = 0;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        event = platform::Event::ScrollUp;
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        event = platform::Event::ScrollDown;
        break;
      case QAbstractSlider::SliderPageStepSub:
        event = platform::Event::PageUp;
        break;
      case QAbstractSlider::SliderPageStepAdd:
        event = platform::Event::PageDown;
        break;
      case QAbstractSlider::SliderToMinimum:
        event = platform::Event::ScrollTop;
        break;
      case QAbstractSlider::SliderToMaximum:
        event = platform::Event::ScrollBottom;
        break;
      default:
        return;  // dragging alone reports nothing
    }
    bar->setSliderPosition(bar->value());  // the thumb stays where the program put it
    platform::Runtime::Current().ControlInput(window, field, event);
  });
  QObject::connect(bar, &QScrollBar::sliderReleased, bar, [bar, window, field] {
    const int position = bar->sliderPosition();
    bar->setSliderPosition(bar->value());
    platform::Runtime::Current().ListThumbReleased(window, field, position);
  });
  return frame;
}

void SyncList(QWidget* widget, const ControlState& state) {
  auto* list = widget->findChild<QTreeView*>();
  auto* bar = widget->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (list == nullptr) return;
  RowsOf(list)->SetFormat(state);
  const std::int64_t selected = platform::AsInteger(state.Get(Property::Selected));
  const QModelIndex chosen = RowsOf(list)->IndexOf(static_cast<int>(selected));
  if (chosen.isValid() && chosen != list->currentIndex()) list->setCurrentIndex(chosen);
  if (bar != nullptr && list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
    bar->setVisible(platform::AsInteger(state.Get(Property::VerticalScroll)) != 0);
    QSignalBlocker quiet(bar);
    bar->setValue(static_cast<int>(platform::AsInteger(state.Get(Property::ThumbPosition))));
  }
  ShowOrderedColumn(list);
  // How many rows fit, for the program's page; told once it changes.
  const int shown = RowsThatFit(*list);
  if (list->isVisible() && shown != platform::AsInteger(state.Get(Property::RowsShown))) {
    platform::Runtime::Current().ListRowsShown(WindowOf(widget), FieldOf(widget), shown);
  }
}

// The text colour asked for, or white or black, whichever reads better,
// where it would barely show on the background (light grey on pure blue or
// red): contrast as the ratio of relative luminances, 7 the aim.
double Luminance(const QColor& colour) {
  const auto linear = [](double part) {
    return part <= 0.03928 ? part / 12.92 : std::pow((part + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}
double Contrast(const QColor& one, const QColor& other) {
  const double a = Luminance(one) + 0.05;
  const double b = Luminance(other) + 0.05;
  return std::max(a, b) / std::min(a, b);
}
QColor Readable(const QColor& text, const QColor& background) {
  constexpr double kEnough = 7.0;
  if (Contrast(text, background) >= kEnough) return text;
  const QColor white(Qt::white);
  const QColor black(Qt::black);
  return Contrast(white, background) >= Contrast(black, background) ? white : black;
}

// A highlighted row in the colours its row asks for.
class RowColours : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem own = option;
    if (option.state & QStyle::State_Selected) {
      const QVariant foreground = index.data(RowModel::kSelectedForegroundRole);
      const QVariant background = index.data(RowModel::kSelectedBackgroundRole);
      if (background.isValid())
        own.palette.setColor(QPalette::Highlight, background.value<QColor>());
      if (foreground.isValid()) {
        own.palette.setColor(
            QPalette::HighlightedText,
            Readable(foreground.value<QColor>(), own.palette.color(QPalette::Highlight)));
      }
    }
    QStyledItemDelegate::paint(painter, own, index);
  }
};

constexpr char kAlertedProperty[] = "songloftAlerted";
// Keys and clicks on a tree: an alerted key goes to the program alone (the
// tree does nothing of its own with it); other keys move the highlight or
// open and close nodes as the tree does, and a moved highlight is told. A
// right-click below the last row still asks for the tree's menu.
class TreeInput : public QObject {
 public:
  TreeInput(platform::WindowId window, int field, QTreeView* tree)
      : QObject(tree), window_(window), field_(field), tree_(tree), viewport_(tree->viewport()) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    platform::Runtime& runtime = platform::Runtime::Current();
    if (event->type() == QEvent::KeyPress && watched == tree_) {
      const int code = WindowsKeyCode(*static_cast<QKeyEvent*>(event));
      if (code == 0) return false;
      if (Alerted(code)) {
        runtime.ListKey(window_, field_, code);
        return true;
      }
      const int before = RowsOf(tree_)->RowOf(tree_->currentIndex());
      QTimer::singleShot(0, tree_, [this, before, code] {
        const int after = RowsOf(tree_)->RowOf(tree_->currentIndex());
        if (after != 0 && after != before) {
          platform::Runtime::Current().ListRowChosen(window_, field_, after, code);
        }
      });
      return false;
    }
    // Not the tree's own viewport(): events still reach the filter while the
    // tree is being destroyed, when the tree can no longer be called.
    if (watched != viewport_) return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int code = mouse->button() == Qt::RightButton    ? platform::MouseKey::RightDouble
                       : mouse->button() == Qt::MiddleButton ? platform::MouseKey::MiddleDouble
                                                             : platform::MouseKey::LeftDouble;
      if (Alerted(code)) {
        runtime.ListKey(window_, field_, code);
        return true;
      }
    }
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton &&
          !tree_->indexAt(mouse->position().toPoint()).isValid()) {
        runtime.ListRowChosen(window_, field_, 0, platform::MouseKey::Right);
        return true;
      }
    }
    return false;
  }

 private:
  bool Alerted(int code) const { return tree_->property(kAlertedProperty).toList().contains(code); }

  platform::WindowId window_;
  int field_;
  QTreeView* tree_;
  QWidget* viewport_;
};

// A tree draws levels as nesting; the person's expand and collapse go to the
// runtime, which flips the level and reports it.
QWidget* MakeTree(const ControlContext& context) {
  QTreeView* tree = MakeRowWidget(context, context.parent);
  Identify(tree, context);
  tree->setRootIsDecorated(true);
  tree->setItemDelegate(new RowColours(tree));
  tree->setVerticalScrollBarPolicy(context.definition.vertical_scroll ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
  const platform::WindowId window = context.window;
  const int field = context.field;
  auto* input = new TreeInput(window, field, tree);
  tree->installEventFilter(input);
  tree->viewport()->installEventFilter(input);
  RowModel* rows = RowsOf(tree);
  QObject::connect(tree, &QTreeView::pressed, tree, [=](const QModelIndex& index) {
    const int key = QApplication::mouseButtons() & Qt::RightButton ? platform::MouseKey::Right
                                                                   : platform::MouseKey::Left;
    platform::Runtime::Current().ListRowChosen(window, field, rows->RowOf(index), key);
  });
  // The runtime flips the level and tells the row back, which opens or
  // closes the box as the model has it.
  const auto toggled = [=](const QModelIndex& index) {
    platform::Runtime::Current().TreeToggled(window, field, rows->RowOf(index));
  };
  QObject::connect(tree, &QTreeView::expanded, tree, toggled);
  QObject::connect(tree, &QTreeView::collapsed, tree, toggled);
  return tree;
}

void SyncTree(QWidget* widget, const ControlState& state) {
  auto* tree = static_cast<QTreeView*>(widget);
  QSignalBlocker quiet(tree);
  RowsOf(tree)->SetFormat(state);
  QVariantList alerted;
  for (int key : state.alert_keys) alerted << key;
  tree->setProperty(kAlertedProperty, alerted);
  // An alerted double-click is the program's alone.
  tree->setExpandsOnDoubleClick(!alerted.contains(platform::MouseKey::LeftDouble));
  const std::int64_t selected = platform::AsInteger(state.Get(Property::Selected));
  const QModelIndex chosen = RowsOf(tree)->IndexOf(static_cast<int>(selected));
  if (chosen.isValid()) {
    if (chosen != tree->currentIndex()) tree->setCurrentIndex(chosen);
    // A highlight the program moved is brought into sight; an unmoved one
    // leaves the person's scrolling alone.
    constexpr char kShownRowProperty[] = "songloftShownRow";
    if (tree->property(kShownRowProperty).toLongLong() != selected) tree->scrollTo(chosen);
    tree->setProperty(kShownRowProperty, static_cast<qlonglong>(selected));
  }
}

constexpr char kEditedProperty[] = "songloftEdited";

// Typed text goes to the model as it is typed; leaving the entry accepts it.
class LeaveAccepts : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) AcceptTypedText(static_cast<QWidget*>(watched));
    return QObject::eventFilter(watched, event);
  }
};

QWidget* MakeEntry(const ControlContext& context) {
  auto* entry = new QLineEdit(context.parent);
  Identify(entry, context);
  entry->installEventFilter(new LeaveAccepts(entry));
  QObject::connect(entry, &QLineEdit::textEdited, entry, [entry](const QString& text) {
    entry->setProperty(kEditedProperty, true);
    platform::Runtime::Current().ViewSet(WindowOf(entry), FieldOf(entry), Property::Text,
                                         ToWindowsText(text));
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
  box->installEventFilter(new LeaveAccepts(box));
  QObject::connect(box, &QPlainTextEdit::textChanged, box, [box] {
    if (box->property("songloftSyncing").toBool()) return;
    box->setProperty(kEditedProperty, true);
    platform::Runtime::Current().ViewSet(WindowOf(box), FieldOf(box), Property::Text,
                                         ToWindowsText(box->toPlainText()));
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

QWidget* MakeCheck(const ControlContext& context) {
  auto* check = new QCheckBox(context.parent);
  Identify(check, context);
  QObject::connect(check, &QCheckBox::clicked, check, [check](bool checked) {
    platform::Runtime& runtime = platform::Runtime::Current();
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
  QObject::connect(radio, &QRadioButton::clicked, radio, [radio] {
    platform::Runtime::Current().PressControl(WindowOf(radio), FieldOf(radio));
  });
  return radio;
}

void SyncRadio(QWidget* widget, const ControlState& state) {
  auto* radio = static_cast<QRadioButton*>(widget);
  radio->setText(FromWindowsText(state.Text()));
  radio->setChecked(platform::AsInteger(state.Get(Property::Checked)) != 0);
}

QWidget* MakeDropList(const ControlContext& context) {
  auto* drop = new QComboBox(context.parent);
  Identify(drop, context);
  if (context.definition.open_rows > 0) {
    drop->setMaxVisibleItems(context.definition.open_rows);
    // Styles that open the choices as a menu ignore the count otherwise.
    drop->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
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
  QObject::connect(drop, QOverload<int>::of(&QComboBox::activated), drop, [drop](int index) {
    platform::Runtime& runtime = platform::Runtime::Current();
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
  QObject::connect(spin, &QSpinBox::editingFinished, spin, [spin] {
    platform::Runtime& runtime = platform::Runtime::Current();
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
  const auto choose = [sheet, tabs](int index) {
    if (index < 0) return;
    platform::Runtime& runtime = platform::Runtime::Current();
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

// A picture: a page of the page store by its page list name, else an image
// file; a name that is neither shows nothing. A picture with scroll bars
// shows its page at full size in a scrolled area; any other is fitted to
// its frame, keeping the page's proportions.
class PictureLabel : public QLabel {
 public:
  PictureLabel(QWidget* parent, bool scaled) : QLabel(parent), scaled_(scaled) {
    setAlignment(Qt::AlignCenter);
  }

  void Show(const std::string& name) {
    if (name == name_ && !pixmap().isNull()) return;
    name_ = name;
    Render();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    if (fitted_) Render();
  }

 private:
  void Render() {
    fitted_ = false;
    if (name_.empty()) {
      setPixmap(QPixmap());
      return;
    }
    if (platform::PageStore::Instance().Find(name_) != nullptr) {
      fitted_ = true;
      setPixmap(QPixmap::fromImage(RenderStoredPageToFit(name_, size())));
      return;
    }
    QPixmap picture;
    picture.load(QString::fromStdString(name_));
    setScaledContents(scaled_);
    setPixmap(picture);
  }

  bool scaled_;
  bool fitted_ = false;
  std::string name_;
};

class ZoomedPicture : public QScrollArea {
 public:
  explicit ZoomedPicture(QWidget* parent) : QScrollArea(parent), label_(new QLabel) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWidget(label_);
  }

  void Show(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    QImage image;
    if (platform::PageStore::Instance().Find(name) != nullptr) {
      image = RenderStoredPage(name, kZoomedPercent);
    } else if (!name.empty()) {
      image.load(QString::fromStdString(name));
    }
    label_->setPixmap(QPixmap::fromImage(image));
    label_->adjustSize();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }

 private:
  static constexpr int kZoomedPercent = 100;
  QLabel* label_;
  std::string name_;
};

QWidget* MakeImage(const ControlContext& context) {
  if (context.definition.horizontal_scroll || context.definition.vertical_scroll) {
    auto* zoomed = new ZoomedPicture(context.parent);
    Identify(zoomed, context);
    return zoomed;
  }
  auto* image = new PictureLabel(context.parent, context.definition.width != platform::DefaultSize);
  Identify(image, context);
  return image;
}

void SyncImage(QWidget* widget, const ControlState& state) {
  if (auto* zoomed = dynamic_cast<ZoomedPicture*>(widget)) {
    zoomed->Show(state.Text());
  } else if (auto* image = dynamic_cast<PictureLabel*>(widget)) {
    image->Show(state.Text());
  }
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

class RegionClicks : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* widget = static_cast<QWidget*>(watched);
      const auto* mouse = static_cast<QMouseEvent*>(event);
      platform::Runtime::Current().PressControl(WindowOf(widget), FieldOf(widget),
                                                mouse->button() == Qt::RightButton
                                                    ? platform::MouseKey::Right
                                                    : platform::MouseKey::Left);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

QWidget* MakeRegion(const ControlContext& context) {
  auto* region = new QWidget(context.parent);
  Identify(region, context);
  region->installEventFilter(new RegionClicks(region));
  return region;
}

// A disabled region lets clicks through to what lies under it, as if it
// were not there (regions of page sets overlap).
void SyncRegion(QWidget* widget, const ControlState& state) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, !state.Enabled());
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

ControlAt ControlHolding(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (FieldOf(widget) != 0) return {WindowOf(widget), FieldOf(widget)};
    if (widget->isWindow()) break;
  }
  return {};
}

void AcceptTypedText(QWidget* widget) {
  if (widget == nullptr || !widget->property(kEditedProperty).toBool()) return;
  widget->setProperty(kEditedProperty, false);
  platform::Runtime::Current().PressControl(WindowOf(widget), FieldOf(widget));
}

void ApplyRowChanges(QWidget* widget, std::vector<platform::RowChange> changes) {
  if (changes.empty()) return;
  auto* rows_view = qobject_cast<QTreeView*>(widget);
  if (rows_view == nullptr) rows_view = widget->findChild<QTreeView*>();
  if (rows_view == nullptr) return;
  RowModel* rows = RowsOf(rows_view);
  // Where the person was looking, across a change that rebuilds the rows.
  const int down = rows_view->verticalScrollBar()->value();
  const int across = rows_view->horizontalScrollBar()->value();
  QSignalBlocker quiet(rows_view);
  rows->Apply(std::move(changes), [rows_view](const QModelIndex& index, bool open) {
    if (rows_view->isExpanded(index) != open) rows_view->setExpanded(index, open);
  });
  rows_view->verticalScrollBar()->setValue(down);
  rows_view->horizontalScrollBar()->setValue(across);
  if (!rows->HasColumns() && rows_view != widget) rows_view->resizeColumnToContents(0);
}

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
