// A list's or tree's rows as an item model, changed range by range.
#include "ui/qt/RowModel.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "ui/qt/Cp1252.h"

namespace songloft::ui {

using platform::ListRow;
using platform::RowChange;

namespace {

// Takes the colour as red, green and blue bytes from the high end down: 0xFF8000 gives 255, 128,
// 0. data() compares with DefaultColour before it calls this.
QColor ColourOf(std::int32_t colour) {
  return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// An icon file named without a folder is looked for beside the program
// first, then where it is named; each file is read once.
QIcon IconFile(const std::string& file) {
  // Kept under the name as given, for the life of the program. A name that gave no picture is kept
  // too, as an empty icon, so repeated calls to data() don't go back to the disk for it.
  static std::map<std::string, QIcon> read;
  const auto found = read.find(file);
  if (found != read.end()) return found->second;
  const QString name = QString::fromStdString(file);
  QString path = name;
  if (QFileInfo(name).isRelative()) {
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo::exists(beside)) path = beside;
  }
  QIcon icon(path);
  // An icon made from a missing file does not count as null in Qt, so its sizes are asked for
  // instead.
  if (icon.availableSizes().isEmpty()) icon = QIcon();  // not there, or not a picture
  read.emplace(file, icon);
  return icon;
}

}  // namespace

// A node owns its children and points back to its parent. Nodes live on the heap and don't move
// when a children vector shifts or grows, which matters because model indexes carry their
// addresses. Whoever changes `children` must bring positions, sizes and sums back in step through
// Renumber and Grow.
struct RowModel::Node {
  ListRow row;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  int position = 0;  // among its parent's children
  int size = 1;      // rows in its subtree, itself included (the root's: all rows)
  // Running sums of the children's sizes (a Fenwick tree from 1), made
  // again when first needed after the children changed.
  mutable std::vector<int> sums;
  mutable bool summed = false;

  // The lowest set bit of the index, by unsigned wrap-around: 12 (binary 1100) gives 4. It is how
  // many children the sum at that index covers, ending with child number `index`.
  static std::size_t Low(std::size_t index) { return index & (0 - index); }

  // One pass suffices because an entry is complete when reached and hands its total to the next
  // entry that covers it. Children of sizes 1, 3, 2, 1 give sums 1, 4, 2, 7 at indexes 1 to 4.
  void Sum() const {
    sums.assign(children.size() + 1, 0);
    for (std::size_t index = 1; index <= children.size(); ++index) {
      sums[index] += children[index - 1]->size;
      const std::size_t up = index + Low(index);
      if (up <= children.size()) sums[up] += sums[index];
    }
    summed = true;
  }
  // The rows of the first `count` children.
  int Before(int count) const {
    if (!summed) Sum();
    int total = 0;
    // With the sizes 1, 3, 2, 1 and a count of 3, this adds entry 3 (2) and entry 2 (4), giving 6.
    // A count of 0 adds nothing.
    for (auto index = static_cast<std::size_t>(count); index > 0; index -= Low(index)) {
      total += sums[index];
    }
    return total;
  }
  // The children from `first` on took new places: their positions follow,
  // and the sums are made again when next needed.
  void Renumber(std::size_t first) {
    for (std::size_t index = first; index < children.size(); ++index) {
      children[index]->position = static_cast<int>(index);
    }
    summed = false;
  }
  // Adjusts just the sums that cover the child: of four children, a change in child 1 touches
  // entries 2 and 4. Sums not yet made need nothing, since Sum() will read the new sizes.
  void ChildGrew(int child, int added) {
    if (!summed) return;
    for (auto index = static_cast<std::size_t>(child) + 1; index < sums.size();
         index += Low(index)) {
      sums[index] += added;
    }
  }
  // The child whose rows hold the children's row `offset` (from 0), with
  // the rows before it.
  int ChildHolding(int offset, int& before) const {
    if (!summed) Sum();
    // Starts from the largest power of two not above the number of children, then halves. For
    // sizes 1, 3, 2, 1 and offset 4: step 4 fails (7 > 4), step 2 is taken (4 <= 4), step 1 fails
    // (6 > 4), so the answer is child 2 with 4 rows before it. An offset at or past the total
    // would give an index beyond the children; NodeAt rules that out.
    std::size_t step = 1;
    while (step * 2 <= children.size()) step *= 2;
    std::size_t at = 0;
    before = 0;
    for (; step > 0; step /= 2) {
      if (at + step < sums.size() && before + sums[at + step] <= offset) {
        at += step;
        before += sums[at];
      }
    }
    return static_cast<int>(at);
  }
};

namespace {

// The sign of a level says open or closed and does not affect nesting, so -3 and 3 are both depth
// 3. Level 0 counts as 1. In a plain list all rows get depth 1 and hang under the root.
int DepthOfRow(bool tree, const ListRow& row) {
  return tree ? std::max(1, std::abs(row.level)) : 1;
}

}  // namespace

RowModel::RowModel(bool tree, QStringList headers, QObject* parent)
    : QAbstractItemModel(parent),
      tree_(tree),
      headers_(std::move(headers)),
      root_(std::make_unique<Node>()) {
  // The root stands for no row, so it drops the 1 that a node counts for itself. That makes its
  // size the row count.
  root_->size = 0;
}

// Defined here because destroying the root needs the full Node type, which the header only
// declares.
RowModel::~RowModel() = default;

// The new format is stored before the signal, since a view may call data() in answer to it. With
// no rows there would be no valid last index to name.
void RowModel::SetFormat(const platform::ControlState& state) {
  const bool icons_changed = state.icons != format_.icons;
  format_.list_format = state.list_format;
  format_.icons = state.icons;
  if (icons_changed && Count() > 0) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
  }
}

int RowModel::Count() const {
  return root_->size;
}

int RowModel::Depth(int flat) const {
  return DepthOfRow(tree_, NodeAt(flat)->row);
}

// Goes down from the root, at each level picking the child whose subtree holds the offset and
// making the offset relative to it. If the first top row has two children, row 2 is found as
// offset 2 in that row, then offset 1 among its children, which is the second child.
RowModel::Node* RowModel::NodeAt(int flat) const {
  if (flat < 0 || flat >= Count()) return nullptr;
  const Node* holder = root_.get();
  int offset = flat;
  for (;;) {
    int before = 0;
    Node* node =
        holder->children[static_cast<std::size_t>(holder->ChildHolding(offset, before))].get();
    offset -= before;
    if (offset == 0) return node;
    offset -= 1;  // the node's own row
    holder = node;
  }
}

int RowModel::FlatOf(const Node* node) const {
  // Starts at -1 because the root has no row; each step up adds the node's own row and the rows of
  // its earlier siblings. This undoes NodeAt.
  int flat = -1;
  for (const Node* step = node; step != root_.get(); step = step->parent) {
    flat += 1 + step->parent->Before(step->position);
  }
  return flat;
}

// Updates the sizes up to the root, and the sums kept by each ancestor's parent. It relies on
// positions being right, and it does not mend the sums over `node`'s own children: callers use
// Renumber for that first.
void RowModel::Grow(Node* node, int added) {
  for (Node* step = node; step != nullptr; step = step->parent) {
    step->size += added;
    if (step->parent != nullptr) step->parent->ChildGrew(step->position, added);
  }
}

// A walk of parents before children with its own stack, so deep nesting uses no call stack. The
// result is in flat row order.
std::vector<ListRow> RowModel::AllRows() const {
  std::vector<ListRow> all;
  all.reserve(static_cast<std::size_t>(Count()));
  std::vector<std::pair<const Node*, std::size_t>> path{{root_.get(), 0}};
  while (!path.empty()) {
    auto& [node, next] = path.back();
    if (next == node->children.size()) {
      path.pop_back();
      continue;
    }
    const Node* child = node->children[next++].get();
    all.push_back(child->row);
    // This may move the stack's storage and leave `node` and `next` dangling, so `next` is
    // advanced before it and neither is used after.
    path.emplace_back(child, 0);
  }
  return all;
}

void RowModel::Apply(std::vector<RowChange> changes,
                     const std::function<void(const QModelIndex&, bool)>& expand) {
  for (RowChange& change : changes) {
    // Read again for each change, because a change is numbered against the rows the previous ones
    // left. A change out of range is dropped.
    const int count = Count();
    switch (change.kind) {
      case RowChange::Kind::Reset:
        Rebuild(std::move(change.rows), expand);
        break;
      case RowChange::Kind::Insert:
        if (change.first >= 0 && change.first <= count)
          Insert(change.first, std::move(change.rows), expand);
        break;
      case RowChange::Kind::Remove:
        // A count of 0 must not get through: Remove would announce a range ending before it
        // starts.
        if (change.first >= 0 && change.count > 0 && change.first + change.count <= count) {
          Remove(change.first, change.count, expand);
        }
        break;
      case RowChange::Kind::Replace:
        if (change.first >= 0 && change.first + static_cast<int>(change.rows.size()) <= count) {
          Replace(change.first, std::move(change.rows), expand);
        }
        break;
    }
  }
}

// Depths 2, 3, 2 pass if the next row has depth 2 or less. If that row has depth 3 they fail,
// because it would now hang under the last new row. Depths 3, 2 fail too, as their tops would not
// share one depth.
bool RowModel::WholeSubtrees(const std::vector<const ListRow*>& rows, int after_depth) const {
  if (!tree_ || rows.empty()) return true;
  const auto depth = [this](const ListRow* row) { return DepthOfRow(tree_, *row); };
  int least = depth(rows.front());
  for (const ListRow* row : rows) least = std::min(least, depth(row));
  // The first row is one of the tops, and the row after them hangs no deeper.
  return depth(rows.front()) == least && after_depth <= least;
}

void RowModel::Insert(int first, std::vector<ListRow> rows,
                      const std::function<void(const QModelIndex&, bool)>& expand) {
  if (rows.empty()) return;
  std::vector<const ListRow*> inserted;
  inserted.reserve(rows.size());
  for (const ListRow& row : rows) inserted.push_back(&row);
  // Depth 0 stands for the end of the rows: nothing follows that could change its parent.
  const int after_depth = first < Count() ? Depth(first) : 0;
  if (!WholeSubtrees(inserted, after_depth)) {
    std::vector<ListRow> all = AllRows();
    all.insert(all.begin() + first, std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
    Rebuild(std::move(all), expand);
    return;
  }
  const int top_depth = DepthOfRow(tree_, rows.front());
  // The parent: the nearest row above with a smaller depth. The place among
  // its children: after the child of it that holds the row above.
  Node* parent = root_.get();
  // Take rows of depths 1, 2, 3 and a new row of depth 2 at the end. The climb passes the rows of
  // depth 3 and 2 and stops at depth 1, so the new row goes in just after the depth 2 row. When
  // the row above is itself the parent, `child` stays null and the place is 0.
  int place = 0;
  if (first > 0) {
    Node* above = NodeAt(first - 1);
    Node* child = nullptr;
    while (above != root_.get() && DepthOfRow(tree_, above->row) >= top_depth) {
      child = above;
      above = above->parent;
    }
    parent = above;
    place = child == nullptr ? 0 : child->position + 1;
  }
  // A node the view opened before its rows came is closed while they come:
  // rows put under an open node make the view lay out every row again.
  if (tree_ && parent != root_.get() && parent->children.empty()) {
    expand(IndexOfNode(parent), false);
  }
  // Qt counts inserted rows per parent, so just the tops are announced; their descendants arrive
  // with them.
  int tops = 0;
  for (const ListRow& row : rows) {
    if (DepthOfRow(tree_, row) == top_depth) ++tops;
  }
  const auto added = static_cast<int>(rows.size());
  // Must come before the nesting changes, while the model still answers with the old rows.
  beginInsertRows(IndexOfNode(parent), place, place + tops - 1);
  std::vector<Node*> made;
  made.reserve(rows.size());
  std::vector<std::pair<int, Node*>> path;  // (depth, node) down to the last made
  int next = place;
  for (ListRow& row : rows) {
    const int depth = DepthOfRow(tree_, row);
    auto node = std::make_unique<Node>();
    node->row = std::move(row);
    Node* raw = node.get();
    while (!path.empty() && path.back().first >= depth) path.pop_back();
    if (path.empty()) {
      raw->parent = parent;
      parent->children.insert(parent->children.begin() + next++, std::move(node));
    } else {
      raw->parent = path.back().second;
      raw->position = static_cast<int>(raw->parent->children.size());
      raw->parent->children.push_back(std::move(node));
    }
    path.emplace_back(depth, raw);
    made.push_back(raw);
  }
  // Children come after their parent: sizes are summed from the last up.
  for (auto node = made.rbegin(); node != made.rend(); ++node) {
    for (const auto& child : (*node)->children) (*node)->size += child->size;
  }
  // Positions and sizes are settled before endInsertRows, because the view may ask for rows and
  // row numbers from within it.
  parent->Renumber(static_cast<std::size_t>(place));
  Grow(parent, added);
  endInsertRows();
  if (!tree_) return;
  // Boxes are set once the insertion is over and the view knows the new rows. The parent follows
  // the sign of its level, which also undoes the temporary closing above.
  if (parent != root_.get()) expand(IndexOfNode(parent), parent->row.level > 0);
  for (Node* node : made) {
    if (!node->children.empty() && node->row.level > 0) expand(IndexOfNode(node), true);
  }
}

void RowModel::Remove(int first, int count,
                      const std::function<void(const QModelIndex&, bool)>& expand) {
  Node* top = NodeAt(first);
  Node* parent = top->parent;
  const int place = top->position;
  // Whole subtrees under one parent: siblings from the first whose rows
  // make up the count exactly.
  int tops = 0;
  // Removing 3 rows from siblings of sizes 1 and 2 covers them exactly. Sizes 2 and 2 overshoot to
  // 4, and running out of siblings falls short; both go through a rebuild.
  int covered = 0;
  const auto siblings = static_cast<int>(parent->children.size());
  while (covered < count && place + tops < siblings) {
    covered += parent->children[static_cast<std::size_t>(place + tops++)]->size;
  }
  if (covered != count) {
    std::vector<ListRow> all = AllRows();
    all.erase(all.begin() + first, all.begin() + first + count);
    Rebuild(std::move(all), expand);  // the open nodes open again
    return;
  }
  beginRemoveRows(IndexOfNode(parent), place, place + tops - 1);
  // Destroys the nodes and all below them, `top` included.
  parent->children.erase(parent->children.begin() + place, parent->children.begin() + place + tops);
  parent->Renumber(static_cast<std::size_t>(place));
  Grow(parent, -count);
  endRemoveRows();
}

void RowModel::Replace(int first, std::vector<ListRow> rows,
                       const std::function<void(const QModelIndex&, bool)>& expand) {
  for (std::size_t offset = 0; offset < rows.size(); ++offset) {
    Node* node = NodeAt(first + static_cast<int>(offset));
    // A new depth can change the parent of this row and of those after it, so the rest is done on
    // the flat rows. Rows before `offset` are already replaced in the nodes, and AllRows picks
    // them up. A change of sign alone stays on the short path.
    if (DepthOfRow(tree_, node->row) != DepthOfRow(tree_, rows[offset])) {
      std::vector<ListRow> all = AllRows();
      for (std::size_t rest = offset; rest < rows.size(); ++rest) {
        all[static_cast<std::size_t>(first) + rest] = std::move(rows[rest]);
      }
      Rebuild(std::move(all), expand);
      return;
    }
    // Asked before the row is overwritten, as the answer depends on the old level's sign.
    const bool had_box = hasChildren(IndexOfNode(node));
    node->row = std::move(rows[offset]);
    emit dataChanged(IndexOfNode(node, 0), IndexOfNode(node, columnCount() - 1));
    // A tree view reads whether a row has a box only when it lays the rows
    // out: a leaf that gained one (a child added elsewhere) needs that.
    // Losing one is left to the rows that follow, as when a node the person
    // opens waits for its children.
    if (tree_ && !had_box && hasChildren(IndexOfNode(node))) {
      emit layoutAboutToBeChanged();
      emit layoutChanged();
    }
    if (tree_) expand(IndexOfNode(node), node->row.level > 0);
  }
}

void RowModel::Rebuild(std::vector<ListRow> rows,
                       const std::function<void(const QModelIndex&, bool)>& expand) {
  // Views must drop their indexes before the old nodes, whose addresses those indexes carry, are
  // freed.
  beginResetModel();
  root_ = std::make_unique<Node>();
  root_->size = 0;
  std::vector<Node*> made;
  made.reserve(rows.size());
  std::vector<std::pair<int, Node*>> path;
  for (ListRow& row : rows) {
    // The stack holds the ancestors of the last row. With depths 1, 2, 3, 2, the fourth row pops
    // the 3 and the first 2 and hangs under the first row.
    const int depth = DepthOfRow(tree_, row);
    while (!path.empty() && path.back().first >= depth) path.pop_back();
    Node* parent = path.empty() ? root_.get() : path.back().second;
    auto node = std::make_unique<Node>();
    node->row = std::move(row);
    node->parent = parent;
    node->position = static_cast<int>(parent->children.size());
    made.push_back(node.get());
    path.emplace_back(depth, node.get());
    parent->children.push_back(std::move(node));
  }
  for (auto node = made.rbegin(); node != made.rend(); ++node) {
    for (const auto& child : (*node)->children) (*node)->size += child->size;
  }
  // The root is not in `made`, so the loop above doesn't size it.
  root_->size = static_cast<int>(made.size());
  endResetModel();
  if (!tree_) return;
  // A reset leaves the view's nodes closed, so just the open ones with children are handed over.
  for (Node* node : made) {
    if (!node->children.empty() && node->row.level > 0) expand(IndexOfNode(node), true);
  }
}

// The pointer reaches into the node and must not be kept across Apply, which may free or overwrite
// it. Row 0 gives null.
const ListRow* RowModel::Row(int row) const {
  const Node* node = NodeAt(row - 1);
  return node == nullptr ? nullptr : &node->row;
}

QModelIndex RowModel::IndexOf(int row) const {
  return IndexOfNode(NodeAt(row - 1));
}

int RowModel::RowOf(const QModelIndex& index) const {
  const Node* node = NodeOf(index);
  return node == nullptr ? 0 : FlatOf(node) + 1;
}

// The internal pointer is a Node only in this model's own indexes, so others are turned away
// before the cast.
RowModel::Node* RowModel::NodeOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<Node*>(index.internalPointer());
}

QModelIndex RowModel::IndexOfNode(const Node* node, int column) const {
  // An invalid index is Qt's name for the top level, so the root maps to it.
  if (node == nullptr || node == root_.get()) return {};
  return createIndex(node->position, column, const_cast<Node*>(node));
}

QModelIndex RowModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* holder = parent.isValid() ? NodeOf(parent) : root_.get();
  if (holder == nullptr || row < 0 || row >= static_cast<int>(holder->children.size()) ||
      column < 0 || column >= columnCount()) {
    return {};
  }
  return createIndex(row, column, holder->children[static_cast<std::size_t>(row)].get());
}

QModelIndex RowModel::parent(const QModelIndex& index) const {
  const Node* node = NodeOf(index);
  if (node == nullptr) return {};
  return IndexOfNode(node->parent);
}

int RowModel::rowCount(const QModelIndex& parent) const {
  // Children hang from column 0 alone, the usual rule for Qt item models; hasChildren() keeps to
  // it as well.
  if (parent.isValid() && parent.column() != 0) return 0;
  const Node* holder = parent.isValid() ? NodeOf(parent) : root_.get();
  return holder == nullptr ? 0 : static_cast<int>(holder->children.size());
}

int RowModel::columnCount(const QModelIndex&) const {
  // At least one column, so a control without headers still shows its rows.
  return std::max<int>(1, static_cast<int>(headers_.size()));
}

bool RowModel::hasChildren(const QModelIndex& parent) const {
  const Node* holder = parent.isValid() ? NodeOf(parent) : root_.get();
  if (holder == nullptr || (parent.isValid() && parent.column() != 0)) return false;
  // A collapsed node whose rows are not read yet still shows its box.
  return !holder->children.empty() || (tree_ && holder != root_.get() && holder->row.level < 0);
}

QVariant RowModel::data(const QModelIndex& index, int role) const {
  const Node* node = NodeOf(index);
  if (node == nullptr) return {};
  const ListRow& row = node->row;
  const bool first_column = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole: {
      // Formats the whole row for one cell. A row with fewer texts than columns shows the rest
      // empty.
      const std::vector<std::string> texts = format_.CellTexts(row);
      const auto column = static_cast<std::size_t>(index.column());
      return column < texts.size() ? FromWindowsText(texts[column]) : QString();
    }
    case Qt::ForegroundRole:
      if (first_column && row.foreground != platform::DefaultColour) {
        return QBrush(ColourOf(row.foreground));
      }
      return {};
    case Qt::BackgroundRole:
      if (first_column && row.background != platform::DefaultColour) {
        return QBrush(ColourOf(row.background));
      }
      return {};
    case Qt::DecorationRole:
      // Icon numbers start at 1; 0 or a number past the list draws none.
      if (first_column && row.icon >= 1 && row.icon <= static_cast<int>(format_.icons.size())) {
        return IconFile(format_.icons[static_cast<std::size_t>(row.icon - 1)]);
      }
      return {};
    case kRowRole:
      // Worked out on request, so an insertion or removal leaves no stale numbers in the rows
      // below.
      return FlatOf(node) + 1;
    case kSelectedForegroundRole:
      if (first_column && row.selected_foreground != platform::DefaultColour) {
        // A plain colour, not a brush as above: RowColours reads it back as a QColor.
        return ColourOf(row.selected_foreground);
      }
      return {};
    case kSelectedBackgroundRole:
      if (first_column && row.selected_background != platform::DefaultColour) {
        return ColourOf(row.selected_background);
      }
      return {};
    default:
      return {};
  }
}

QVariant RowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
  if (role == Qt::ToolTipRole) {
    if (section >= header_tips_.size() || header_tips_[section].isEmpty()) return {};
    return header_tips_[section];
  }
  if (role != Qt::DisplayRole) return {};
  return headers_[section];
}

void RowModel::SetHeaderTip(int section, const QString& tip) {
  if (section < 0 || section >= headers_.size()) return;
  // The tips get their full length on the first call, so headerData() must allow for a list
  // shorter than the headers.
  if (header_tips_.size() < headers_.size()) header_tips_.resize(headers_.size());
  header_tips_[section] = tip;
  emit headerDataChanged(Qt::Horizontal, section, section);
}

}  // namespace songloft::ui
