// A tree's item model taking the runtime's row changes in a tree view:
// what it tells the view for nodes opened and closed at the first, last and
// nested places, the rows it then holds, every row's number found from its
// index and back, and which nodes the view shows open.
#include "ui/qt/RowModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QTreeView>
#include <string>
#include <vector>

#include "support/QtTestApplication.h"

namespace songloft::ui {
namespace {

using platform::ListRow;
using platform::RowChange;
using Kind = RowChange::Kind;

// Rows written as "-A" (level -1), "A" (1), " A1" (2), " -A2" (-2), "  A1x" (3).
std::vector<ListRow> Nodes(const std::vector<std::string>& written) {
  std::vector<ListRow> rows;
  for (const std::string& text : written) {
    ListRow row;
    // Blanks before the first other character give the depth. For " -A2" that is one blank and a
    // dash, so the level is (1 + 1) * -1 = -2 and the cell is "A2". The text must hold a character
    // that is not a blank, or the index would be npos.
    const std::size_t blanks = text.find_first_not_of(' ');
    const bool closed = text[blanks] == '-';
    row.level = (static_cast<int>(blanks) + 1) * (closed ? -1 : 1);
    row.cells = {text.substr(blanks + (closed ? 1 : 0))};
    rows.push_back(row);
  }
  return rows;
}

// `first` counts from zero through the flat list of rows, nested ones included. `count` matters
// only for a Remove, which has no rows to count; the other kinds take it from `rows`.
RowChange Change(Kind kind, int first, std::vector<std::string> rows, int count = 0) {
  std::vector<ListRow> made = Nodes(rows);
  // Braced initialisers are evaluated left to right, so the size is read before the rows are moved
  // out.
  return {kind, first, kind == Kind::Remove ? count : static_cast<int>(made.size()),
          std::move(made)};
}

TEST(RowModelTest, NodesOpenedAndClosedAnywhereAreToldAsTheirOwnRowsAlone) {
  EnsureApplication();
  QTreeView view;
  auto* model = new RowModel(true, {}, &view);
  view.setModel(model);
  // Checks the model's indexes and signals at each change, and ends the run at the first
  // inconsistency.
  QAbstractItemModelTester checked(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::string told;
  const auto add = [&told](const std::string& what) { told += (told.empty() ? "" : "; ") + what; };
  // Names a parent by its row among its own siblings, or "-" for the top level, so "insert 1:0-0"
  // can mean a nested parent.
  const auto where = [](const QModelIndex& parent) {
    return parent.isValid() ? std::to_string(parent.row()) : std::string("-");
  };
  QObject::connect(
      model, &QAbstractItemModel::rowsInserted, model,
      [&](const QModelIndex& parent, int first, int last) {
        add("insert " + where(parent) + ":" + std::to_string(first) + "-" + std::to_string(last));
      });
  QObject::connect(
      model, &QAbstractItemModel::rowsRemoved, model,
      [&](const QModelIndex& parent, int first, int last) {
        add("remove " + where(parent) + ":" + std::to_string(first) + "-" + std::to_string(last));
      });
  QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                   [&](const QModelIndex& top, const QModelIndex&) {
                     add("change " + std::to_string(top.row()));
                   });
  // Heard so that a model rebuilding itself for a small change fails the comparison, though its
  // rows would come out right.
  QObject::connect(model, &QAbstractItemModel::modelReset, model, [&] { add("reset"); });
  QObject::connect(model, &QAbstractItemModel::layoutChanged, model, [&] { add("layout"); });
  const auto expand = [&view](const QModelIndex& index, bool open) {
    if (view.isExpanded(index) != open) view.setExpanded(index, open);
  };
  model->Apply({{Kind::Reset, 0, 0, Nodes({"A", " A1", "-B", "C", " C1", "  C1x", " -C2", "-D"})}},
               expand);
  struct Step {
    const char* what;
    std::vector<RowChange> changes;
    std::string told;
    std::string rows;  // as written, open nodes in brackets
  };
  // The steps build on each other: each `first` counts in the rows the step before left. After the
  // first step the flat rows are -A, -B, C, C1, C1x, -C2, -D, so D is flat row 6, yet the view is
  // told "change 3", its row at the top level. Likewise, closing C removes four flat rows but
  // tells only its two direct children, 0-1, as C1x and C2a go with them.
  const Step steps[] = {
      {"the first node closed",
       {Change(Kind::Replace, 0, {"-A"}), Change(Kind::Remove, 1, {}, 1)},
       "change 0; remove 0:0-0",
       "-A -B C[C1[C1x] -C2] -D"},
      {"the last node opened",
       {Change(Kind::Replace, 6, {"D"}), Change(Kind::Insert, 7, {" D1", " D2"})},
       "change 3; insert 3:0-1",
       "-A -B C[C1[C1x] -C2] D[D1 D2]"},
      {"a nested node opened",
       {Change(Kind::Replace, 5, {" C2"}), Change(Kind::Insert, 6, {"  C2a"})},
       "change 1; insert 1:0-0",
       "-A -B C[C1[C1x] C2[C2a]] D[D1 D2]"},
      {"a node closed with its open children",
       {Change(Kind::Replace, 2, {"-C"}), Change(Kind::Remove, 3, {}, 4)},
       "change 2; remove 2:0-1",
       "-A -B -C D[D1 D2]"},
      {"a node opened with open children under it",
       {Change(Kind::Replace, 1, {"B"}), Change(Kind::Insert, 2, {" B1", "  B1x", " B2"})},
       "change 1; insert 1:0-1",
       "-A B[B1[B1x] B2] -C D[D1 D2]"},
      {"the first row put in before every other",
       {Change(Kind::Insert, 0, {"Z"})},
       "insert -:0-0",
       "Z -A B[B1[B1x] B2] -C D[D1 D2]"},
      // A child added elsewhere: the view lays the rows out again to draw its box.
      {"a leaf given a box",
       {Change(Kind::Replace, 0, {"-Z"})},
       "change 0; layout",
       "-Z -A B[B1[B1x] B2] -C D[D1 D2]"},
      // D1 and D2 would hang under C: the nesting is made again, and the
      // open nodes are opened again.
      {"a node without its children",
       {Change(Kind::Remove, 7, {}, 1)},
       "reset",
       "-Z -A B[B1[B1x] B2] -C[D1 D2]"},
  };
  // Walks the model as the view does, from parent to child, so wrong nesting shows even where the
  // flat rows are right. It is a std::function because the lambda calls itself.
  const std::function<std::string(const QModelIndex&)> written = [&](const QModelIndex& parent) {
    std::string text;
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      const ListRow* shown = model->Row(model->RowOf(index));
      text += (row == 0 ? "" : " ") + std::string(shown->level < 0 ? "-" : "") + shown->cells.at(0);
      if (model->rowCount(index) > 0) {
        // The sign of the level must agree with the view: positive is open. Only nodes with
        // children in the model are checked, such as -C once D1 and D2 hang under it, which must
        // stay closed.
        EXPECT_EQ(view.isExpanded(index), shown->level > 0) << shown->cells.at(0);
        text += "[" + written(index) + "]";
      }
    }
    return text;
  };
  // Drops what the first filling told, so the first step is compared with its own signals alone.
  told.clear();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    model->Apply(step.changes, expand);
    EXPECT_EQ(told, step.told) << step.what;
    told.clear();
    EXPECT_EQ(written({}), step.rows) << step.what;
    // Row numbers here start at 1, unlike the zero-based `first` of a change, and run through
    // nested rows too; one past the count must give an invalid index.
    for (int row = 1; row <= model->Count(); ++row) {
      EXPECT_EQ(model->RowOf(model->IndexOf(row)), row) << step.what;
    }
    EXPECT_FALSE(model->IndexOf(model->Count() + 1).isValid()) << step.what;
  }
}

}  // namespace
}  // namespace songloft::ui
