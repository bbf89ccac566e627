// The rows of a list or tree control as an item model over the runtime's
// rows: it holds the view's own copy, taken over change by change
// (Runtime::TakeRowChanges), and tells its view only the rows that
// changed. A tree's rows nest by their levels: a row hangs under the
// nearest row above it with a smaller level (without sign). Each node knows
// how many rows its subtree holds, and a node with children keeps running
// sums of theirs, so that a row's number and the node at a number are found
// down the path to it, and a change renumbers no row outside its parent.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Properties.h"
#include "platform/Runtime.h"

namespace songloft::ui {

class RowModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  // Roles beyond Qt's own: the 1-based row in the control, and a row's
  // colours while it is highlighted.
  static constexpr int kRowRole = Qt::UserRole;
  static constexpr int kSelectedForegroundRole = Qt::UserRole + 1;
  static constexpr int kSelectedBackgroundRole = Qt::UserRole + 2;

  RowModel(bool tree, QStringList headers, QObject* parent);
  ~RowModel() override;

  // How cells are formatted (the control's list format) and its icon files.
  void SetFormat(const platform::ControlState& state);
  // Takes over the runtime's changes. The nodes whose box the view must
  // open or close afterwards are handed to `expand` (open or not).
  void Apply(std::vector<platform::RowChange> changes,
             const std::function<void(const QModelIndex&, bool)>& expand);

  bool HasColumns() const { return !headers_.isEmpty(); }
  // What the header of a column says when the pointer rests on it.
  void SetHeaderTip(int section, const QString& tip);
  int Count() const;
  const platform::ListRow* Row(int row) const;  // 1-based; null beyond
  QModelIndex IndexOf(int row) const;           // 1-based; invalid beyond
  int RowOf(const QModelIndex& index) const;    // 1-based; 0 for none

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Node;
  Node* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOfNode(const Node* node, int column = 0) const;
  Node* NodeAt(int flat) const;        // 0-based; null beyond
  int FlatOf(const Node* node) const;  // 0-based
  int Depth(int flat) const;
  // Whether rows [first, first + count) form whole subtrees under one
  // parent, so that inserting or removing them moves no other row's parent.
  bool WholeSubtrees(const std::vector<const platform::ListRow*>& rows, int after_depth) const;
  void Insert(int first, std::vector<platform::ListRow> rows,
              const std::function<void(const QModelIndex&, bool)>& expand);
  void Remove(int first, int count, const std::function<void(const QModelIndex&, bool)>& expand);
  void Replace(int first, std::vector<platform::ListRow> rows,
               const std::function<void(const QModelIndex&, bool)>& expand);
  // Builds the nesting again from the flat rows.
  void Rebuild(std::vector<platform::ListRow> rows,
               const std::function<void(const QModelIndex&, bool)>& expand);
  std::vector<platform::ListRow> AllRows() const;
  // The subtree sizes from `node` up grow by `added` (negative: shrink).
  void Grow(Node* node, int added);

  bool tree_;
  QStringList headers_;
  QStringList header_tips_;
  platform::ControlState format_;  // the list format and icons; no rows
  std::unique_ptr<Node> root_;
};

}  // namespace songloft::ui
