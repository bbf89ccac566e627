// Lists (immediate mode with a scroll bar of the program's own) and trees:
// a tree view over the rows the runtime gives, its keys and clicks told back.
#include "ui/qt/ControlKinds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Events.h"
#include "platform/ListFormat.h"
#include "platform/Runtime.h"
#include "ui/qt/Cp1252.h"
#include "ui/qt/RowModel.h"

namespace songloft::ui {

using platform::ControlKind;
using platform::ControlState;
using platform::Property;

namespace {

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
    case Qt::Key_Space:
      code = platform::VirtualKey::Space;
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

// How many rows of a list fit in its viewport, at least one.
int RowsThatFit(const QTreeView& list) {
  return std::max(1, list.viewport()->height() / std::max(1, RowHeight(list)));
}

// The rows of a list or tree. A key that moves the highlight is told at
// once, from inside the key press: a redraw still queued behind the key
// would otherwise put the old row back before anything read the new one.
// Keys the rows do not take go on to the window as from any tree view.
class RowView : public QTreeView {
 public:
  using QTreeView::QTreeView;
  void TellMoves(platform::Runtime& runtime, platform::WindowId window, int field) {
    runtime_ = &runtime;
    window_ = window;
    field_ = field;
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int before = RowOf(currentIndex());
    QTreeView::keyPressEvent(event);
    const int after = RowOf(currentIndex());
    if (runtime_ != nullptr && after >= 1 && after != before) {
      runtime_->ListRowChosen(window_, field_, after, WindowsKeyCode(*event));
    }
  }

 private:
  int RowOf(const QModelIndex& index) const {
    return static_cast<const RowModel*>(model())->RowOf(index);
  }

  platform::Runtime* runtime_ = nullptr;
  platform::WindowId window_ = 0;
  int field_ = 0;
};

// Keys and clicks on a list go to the runtime; a list in immediate mode
// keeps none of them, so it never scrolls by itself.
class ListInput : public QObject {
 public:
  ListInput(platform::Runtime& runtime, platform::WindowId window, int field, bool immediate,
            QTreeView* list, RowModel* rows)
      : QObject(list),
        runtime_(runtime),
        window_(window),
        field_(field),
        immediate_(immediate),
        list_(list),
        rows_(rows) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    platform::Runtime& runtime = runtime_;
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
      // A list of its own moves the highlight itself, and tells (RowView).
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
    runtime_.ListTyped(window_, field_, ToWindowsText(typed_));
  }

  platform::Runtime& runtime_;
  platform::WindowId window_;
  int field_;
  bool immediate_;
  QTreeView* list_;
  RowModel* rows_;
  QString typed_;
  QElapsedTimer typed_since_;
};

RowView* MakeRowWidget(const ControlContext& context, QWidget* parent) {
  auto* list = new RowView(parent);
  list->TellMoves(context.runtime, context.window, context.field);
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
  if (!context.definition.horizontal_scroll) {
    // Without a bar nothing could scroll the rows back, so Right on a leaf
    // or a scroll to a row never moves them across.
    QScrollBar* across = list->horizontalScrollBar();
    QObject::connect(across, &QScrollBar::valueChanged, across, [across](int value) {
      if (value != 0) across->setValue(0);
    });
  }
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
  platform::Runtime& runtime = context.runtime;
  const platform::WindowId window = context.window;
  const int sheet = definition.order_sheet;
  QObject::connect(header, &QHeaderView::sectionClicked, list,
                   [&runtime, tabs, window, sheet](int column) {
                     if (column < 0 || column >= static_cast<int>(tabs.size()) || tabs[column] == 0)
                       return;
                     runtime.ChooseTab(window, sheet, tabs[column], 0);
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
void ShowOrderedColumn(platform::Runtime& runtime, QTreeView* list) {
  const int sheet = list->property("songloftOrderSheet").toInt();
  if (sheet == 0) return;
  const auto tab = static_cast<int>(
      platform::AsInteger(runtime.Get(WindowOf(list->parentWidget()), sheet, Property::Selected)));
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
  TreeInput(platform::Runtime& runtime, platform::WindowId window, int field, QTreeView* tree)
      : QObject(tree),
        runtime_(runtime),
        window_(window),
        field_(field),
        tree_(tree),
        viewport_(tree->viewport()) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    platform::Runtime& runtime = runtime_;
    if (event->type() == QEvent::KeyPress && watched == tree_) {
      const int code = WindowsKeyCode(*static_cast<QKeyEvent*>(event));
      if (code == 0) return false;
      if (Alerted(code)) {
        runtime.ListKey(window_, field_, code);
        return true;
      }
      return false;  // the tree moves the highlight and tells (RowView)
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

  platform::Runtime& runtime_;
  platform::WindowId window_;
  int field_;
  QTreeView* tree_;
  QWidget* viewport_;
};

// The list's frame holds its rows and scroll bar, and the runtime its
// syncs tell how many rows fit.
class ListFrame : public QWidget {
 public:
  ListFrame(platform::Runtime& runtime, QWidget* parent) : QWidget(parent), runtime_(runtime) {}
  platform::Runtime& Runtime() const { return runtime_; }

 private:
  platform::Runtime& runtime_;
};

}  // namespace

// A list is its rows and, in immediate mode, a scroll bar that only reports:
// the program moves the page and the thumb.
QWidget* MakeList(const ControlContext& context) {
  auto* frame = new ListFrame(context.runtime, context.parent);
  Identify(frame, context);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  RowView* list = MakeRowWidget(context, frame);
  layout->addWidget(list);
  ConnectColumnOrders(context, list);
  FitColumnsToFirstPage(list);
  // The focus given to the list goes to its rows, which take the keys.
  frame->setFocusProxy(list);
  const bool immediate = context.definition.immediate;
  list->setVerticalScrollBarPolicy(context.definition.vertical_scroll && !immediate
                                       ? Qt::ScrollBarAsNeeded
                                       : Qt::ScrollBarAlwaysOff);
  platform::Runtime& runtime = context.runtime;
  auto* input =
      new ListInput(runtime, context.window, context.field, immediate, list, RowsOf(list));
  list->installEventFilter(input);
  list->viewport()->installEventFilter(input);
  auto* bar = new QScrollBar(Qt::Vertical, frame);
  bar->setRange(0, 100);
  bar->setPageStep(10);
  bar->setVisible(immediate && context.definition.vertical_scroll);
  layout->addWidget(bar);
  const platform::WindowId window = context.window;
  const int field = context.field;
  QObject::connect(
      bar, &QScrollBar::actionTriggered, bar, [&runtime, bar, window, field](int action) {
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
        runtime.ControlInput(window, field, event);
      });
  QObject::connect(bar, &QScrollBar::sliderReleased, bar, [&runtime, bar, window, field] {
    const int position = bar->sliderPosition();
    bar->setSliderPosition(bar->value());
    runtime.ListThumbReleased(window, field, position);
  });
  return frame;
}

void SyncList(QWidget* widget, const ControlState& state) {
  platform::Runtime& runtime = static_cast<ListFrame*>(widget)->Runtime();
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
  ShowOrderedColumn(runtime, list);
  // How many rows fit, for the program's page; told once it changes.
  const int shown = RowsThatFit(*list);
  if (list->isVisible() && shown != platform::AsInteger(state.Get(Property::RowsShown))) {
    runtime.ListRowsShown(WindowOf(widget), FieldOf(widget), shown);
  }
}

// A tree draws levels as nesting; the person's expand and collapse go to the
// runtime, which flips the level and reports it.
QWidget* MakeTree(const ControlContext& context) {
  QTreeView* tree = MakeRowWidget(context, context.parent);
  Identify(tree, context);
  tree->setRootIsDecorated(true);
  tree->setItemDelegate(new RowColours(tree));
  tree->setVerticalScrollBarPolicy(context.definition.vertical_scroll ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
  platform::Runtime& runtime = context.runtime;
  const platform::WindowId window = context.window;
  const int field = context.field;
  auto* input = new TreeInput(runtime, window, field, tree);
  tree->installEventFilter(input);
  tree->viewport()->installEventFilter(input);
  RowModel* rows = RowsOf(tree);
  QObject::connect(
      tree, &QTreeView::pressed, tree, [&runtime, window, field, rows](const QModelIndex& index) {
        const int key = QApplication::mouseButtons() & Qt::RightButton ? platform::MouseKey::Right
                                                                       : platform::MouseKey::Left;
        runtime.ListRowChosen(window, field, rows->RowOf(index), key);
      });
  // The runtime flips the level and tells the row back, which opens or
  // closes the box as the model has it.
  const auto toggled = [&runtime, window, field, rows](const QModelIndex& index) {
    runtime.TreeToggled(window, field, rows->RowOf(index));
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

}  // namespace songloft::ui
