// The state and steps both tree windows share: TreeRows (every shown node
// with its colours, icon, level and record position), ExpandedNodes (the
// recordings whose children are loaded, kept across rebuilds), LoadTree,
// the loading and dropping of a recording's children when the person
// expands or collapses it, and the record actions on the pressed row.
//
// One object per tree window, used only on that window's thread. The
// window's procedure hands it the list's events and its buttons; it shows
// its rows in the list control after every change.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"
#include "platform/RowSequence.h"
#include "platform/Window.h"

namespace songloft::app {

// How one kind of node is shown: its colours as Windows values
// (0x00BBGGRR) and its icon's number in the list's icon list.
struct NodeFormat {
  std::int32_t text = 0;
  std::int32_t background = 0;
  std::int32_t highlighted_text = 0;
  std::int32_t highlighted_background = 0;
  std::int16_t icon = 0;
};

// What tells one tree from the other.
struct TreeSetup {
  CatalogueFileId child = CatalogueFileId::kPerformers;
  std::int32_t child_key = 0;         // the child's reference key, from 1
  std::string_view child_link_field;  // the child's 16-bit reference number
  std::string_view child_text_field;  // shown as a child's NodeText
  // The order RECORDINGS is read in and its positions are taken in: a key
  // number, or platform::kRecordOrder for the physical order.
  std::int32_t recordings_key = 0;
  NodeFormat recording_format;
  NodeFormat child_format;
  int list = 0;  // field numbers
  int insert_button = 0;
  int change_button = 0;
  int delete_button = 0;
};

// A row of TreeRows.
struct TreeNode {
  std::string NodeText;
  NodeFormat format;  // NodeColour and NodeIcon
  std::int32_t NodeLevel = 0;
  bool ChildrenLoaded = false;
  std::string NodePosition;
};

class CatalogueTree {
 public:
  // REQUIRES: window outlives the tree; RECORDINGS and the child file are
  // in use on this thread.
  CatalogueTree(platform::Window& window, TreeSetup setup);

  // Rebuilds TreeRows from the files and shows them. False after a read
  // error was reported and the window told to close.
  bool LoadTree();
  // Highlights a row (clamped to the rows there are) and shows the rows.
  void Highlight(int row);

  // The window's events.
  void GainFocus();
  void Expanded();
  void Contracted();
  // The record-action menu for a right-click on the list.
  void ActionMenu();
  // The record actions on the pressed row; each calls an update form and
  // rebuilds the tree when the form completed.
  void Insert();
  void Change();
  void Delete();

  const platform::RowSequence<TreeNode>& TreeRows() const { return rows_; }
  bool Failed() const { return failed_; }

 private:
  bool LoadRecordings();
  bool LoadChildren(std::vector<TreeNode>& into);
  bool HasChildren(bool& has);
  void FormatRecording(TreeNode& node) const;
  void FormatChild(TreeNode& node) const;
  bool RegetNode(const TreeNode& node);
  void Show();
  // The highlight (clamped) and the buttons that need a row.
  void ShowHighlight();
  // The level of the toggled row as the person left it.
  void TakeLevel(int row);
  TreeNode& Node(int row) { return rows_[static_cast<std::size_t>(row - 1)]; }
  const TreeNode& Node(int row) const { return rows_[static_cast<std::size_t>(row - 1)]; }
  void RetrievalError(CatalogueFileId file);
  int ActingRow() const;
  int HighlightedRow() const;
  int RecordingRowOf(int row) const;
  // Calls the form of file with request; true when it completed, with the
  // written record's position in ReselectPosition for an insert or change.
  bool CallForm(CatalogueFileId file, int request, std::int32_t level);
  std::string PositionOf(CatalogueFileId file);

  platform::Window& window_;
  TreeSetup setup_;
  platform::RowSequence<TreeNode> rows_;                           // TreeRows
  std::set<std::pair<std::int32_t, std::string>> expanded_nodes_;  // ExpandedNodes
  std::int32_t reselect_level_ = 0;                                // ReselectLevel
  std::string reselect_position_;                                  // ReselectPosition
  int highlighted_ = 0;
  bool failed_ = false;
};

}  // namespace songloft::app
