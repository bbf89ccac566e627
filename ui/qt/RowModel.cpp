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

QColor ColourOf(std::int32_t colour) {
  return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// An icon file named without a folder is looked for beside the program
// first, then where it is named; each file is read once.
QIcon IconFile(const std::string& file) {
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
  if (icon.availableSizes().isEmpty()) icon = QIcon();  // not there, or not a picture
  read.emplace(file, icon);
  return icon;
}

}  // namespace

struct RowModel::Node {
  ListRow row;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  int position = 0;  // among its parent's children
  int flat = 0;      // 0-based in the control's rows
};

RowModel::RowModel(bool tree, QStringList headers, QObject* parent)
    : QAbstractItemModel(parent),
      tree_(tree),
      headers_(std::move(headers)),
      root_(std::make_unique<Node>()) {}

RowModel::~RowModel() = default;

void RowModel::SetFormat(const platform::ControlState& state) {
  const bool icons_changed = state.icons != format_.icons;
  format_.list_format = state.list_format;
  format_.icons = state.icons;
  if (icons_changed && !flat_.empty()) {
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
  }
}

int RowModel::Depth(int flat) const {
  return tree_ ? std::max(1, std::abs(flat_[static_cast<std::size_t>(flat)]->row.level)) : 1;
}

void RowModel::Number(std::size_t from) {
  for (std::size_t index = from; index < flat_.size(); ++index) {
    flat_[index]->flat = static_cast<int>(index);
  }
}

void RowModel::Apply(std::vector<RowChange> changes,
                     const std::function<void(const QModelIndex&, bool)>& expand) {
  for (RowChange& change : changes) {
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
        if (change.first >= 0 && change.count > 0 && change.first + change.count <= count) {
          Remove(change.first, change.count);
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

bool RowModel::WholeSubtrees(const std::vector<const ListRow*>& rows, int after_depth) const {
  if (!tree_ || rows.empty()) return true;
  const auto depth = [](const ListRow* row) { return std::max(1, std::abs(row->level)); };
  int least = depth(rows.front());
  for (const ListRow* row : rows) least = std::min(least, depth(row));
  // The first row is one of the tops, and the row after them hangs no deeper.
  return depth(rows.front()) == least && after_depth <= least;
}

void RowModel::Insert(int first, std::vector<ListRow> rows,
                      const std::function<void(const QModelIndex&, bool)>& expand) {
  if (rows.empty()) return;
  std::vector<const ListRow*> inserted;
  for (const ListRow& row : rows) inserted.push_back(&row);
  const int after_depth = first < Count() ? Depth(first) : 0;
  if (!WholeSubtrees(inserted, after_depth)) {
    std::vector<ListRow> all;
    all.reserve(flat_.size() + rows.size());
    for (const Node* node : flat_) all.push_back(node->row);
    all.insert(all.begin() + first, std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
    Rebuild(std::move(all), expand);
    return;
  }
  const int top_depth = tree_ ? std::max(1, std::abs(rows.front().level)) : 1;
  // The parent: the nearest row above with a smaller depth. The place among
  // its children: after the child of it that holds the row above.
  Node* parent = root_.get();
  int place = 0;
  if (first > 0) {
    Node* above = flat_[static_cast<std::size_t>(first - 1)];
    Node* child = nullptr;
    while (above != root_.get() && (tree_ ? Depth(above->flat) >= top_depth : true)) {
      child = above;
      above = above->parent;
    }
    parent = above;
    place = child == nullptr ? 0 : child->position + 1;
  }
  int tops = 0;
  for (const ListRow& row : rows) {
    if (!tree_ || std::max(1, std::abs(row.level)) == top_depth) ++tops;
  }
  beginInsertRows(IndexOfNode(parent), place, place + tops - 1);
  std::vector<Node*> made;
  made.reserve(rows.size());
  std::vector<std::pair<int, Node*>> path;  // (depth, node) down to the last made
  int next = place;
  for (ListRow& row : rows) {
    const int depth = tree_ ? std::max(1, std::abs(row.level)) : 1;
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
  for (std::size_t index = static_cast<std::size_t>(place); index < parent->children.size();
       ++index) {
    parent->children[index]->position = static_cast<int>(index);
  }
  flat_.insert(flat_.begin() + first, made.begin(), made.end());
  Number(static_cast<std::size_t>(first));
  endInsertRows();
  if (!tree_) return;
  if (parent != root_.get()) expand(IndexOfNode(parent), parent->row.level > 0);
  for (Node* node : made) {
    if (!node->children.empty() && node->row.level > 0) expand(IndexOfNode(node), true);
  }
}

void RowModel::Remove(int first, int count) {
  std::vector<const ListRow*> removed;
  for (int index = first; index < first + count; ++index) {
    removed.push_back(&flat_[static_cast<std::size_t>(index)]->row);
  }
  const int after_depth = first + count < Count() ? Depth(first + count) : 0;
  if (!WholeSubtrees(removed, after_depth)) {
    std::vector<ListRow> all;
    for (int index = 0; index < Count(); ++index) {
      if (index < first || index >= first + count) {
        all.push_back(flat_[static_cast<std::size_t>(index)]->row);
      }
    }
    Rebuild(std::move(all), [](const QModelIndex&, bool) {});
    return;
  }
  Node* top = flat_[static_cast<std::size_t>(first)];
  Node* parent = top->parent;
  const int place = top->position;
  int tops = 0;
  for (int index = first; index < first + count; ++index) {
    if (flat_[static_cast<std::size_t>(index)]->parent == parent) ++tops;
  }
  beginRemoveRows(IndexOfNode(parent), place, place + tops - 1);
  flat_.erase(flat_.begin() + first, flat_.begin() + first + count);
  parent->children.erase(parent->children.begin() + place, parent->children.begin() + place + tops);
  for (std::size_t index = static_cast<std::size_t>(place); index < parent->children.size();
       ++index) {
    parent->children[index]->position = static_cast<int>(index);
  }
  Number(static_cast<std::size_t>(first));
  endRemoveRows();
}

void RowModel::Replace(int first, std::vector<ListRow> rows,
                       const std::function<void(const QModelIndex&, bool)>& expand) {
  for (std::size_t offset = 0; offset < rows.size(); ++offset) {
    Node* node = flat_[static_cast<std::size_t>(first) + offset];
    const bool same_depth = !tree_ || std::max(1, std::abs(node->row.level)) ==
                                          std::max(1, std::abs(rows[offset].level));
    if (!same_depth) {
      std::vector<ListRow> all;
      for (const Node* each : flat_) all.push_back(each->row);
      for (std::size_t rest = offset; rest < rows.size(); ++rest) {
        all[static_cast<std::size_t>(first) + rest] = std::move(rows[rest]);
      }
      Rebuild(std::move(all), expand);
      return;
    }
    node->row = std::move(rows[offset]);
    emit dataChanged(IndexOfNode(node, 0), IndexOfNode(node, columnCount() - 1));
    if (tree_) expand(IndexOfNode(node), node->row.level > 0);
  }
}

void RowModel::Rebuild(std::vector<ListRow> rows,
                       const std::function<void(const QModelIndex&, bool)>& expand) {
  beginResetModel();
  root_ = std::make_unique<Node>();
  flat_.clear();
  flat_.reserve(rows.size());
  std::vector<std::pair<int, Node*>> path;
  for (ListRow& row : rows) {
    const int depth = tree_ ? std::max(1, std::abs(row.level)) : 1;
    while (!path.empty() && path.back().first >= depth) path.pop_back();
    Node* parent = path.empty() ? root_.get() : path.back().second;
    auto node = std::make_unique<Node>();
    node->row = std::move(row);
    node->parent = parent;
    node->position = static_cast<int>(parent->children.size());
    node->flat = static_cast<int>(flat_.size());
    flat_.push_back(node.get());
    path.emplace_back(depth, node.get());
    parent->children.push_back(std::move(node));
  }
  endResetModel();
  if (!tree_) return;
  for (Node* node : flat_) {
    if (!node->children.empty() && node->row.level > 0) expand(IndexOfNode(node), true);
  }
}

const ListRow* RowModel::Row(int row) const {
  if (row < 1 || row > Count()) return nullptr;
  return &flat_[static_cast<std::size_t>(row - 1)]->row;
}

QModelIndex RowModel::IndexOf(int row) const {
  if (row < 1 || row > Count()) return {};
  return IndexOfNode(flat_[static_cast<std::size_t>(row - 1)]);
}

int RowModel::RowOf(const QModelIndex& index) const {
  const Node* node = NodeOf(index);
  return node == nullptr ? 0 : node->flat + 1;
}

RowModel::Node* RowModel::NodeOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<Node*>(index.internalPointer());
}

QModelIndex RowModel::IndexOfNode(const Node* node, int column) const {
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
  if (parent.isValid() && parent.column() != 0) return 0;
  const Node* holder = parent.isValid() ? NodeOf(parent) : root_.get();
  return holder == nullptr ? 0 : static_cast<int>(holder->children.size());
}

int RowModel::columnCount(const QModelIndex&) const {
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
      if (first_column && row.icon >= 1 && row.icon <= static_cast<int>(format_.icons.size())) {
        return IconFile(format_.icons[static_cast<std::size_t>(row.icon - 1)]);
      }
      return {};
    case kRowRole:
      return node->flat + 1;
    case kSelectedForegroundRole:
      if (first_column && row.selected_foreground != platform::DefaultColour) {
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
  if (header_tips_.size() < headers_.size()) header_tips_.resize(headers_.size());
  header_tips_[section] = tip;
  emit headerDataChanged(Qt::Horizontal, section, section);
}

}  // namespace songloft::ui
