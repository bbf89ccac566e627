// The shared tree state and steps (see CatalogueTree.h).
#include "app/trees/CatalogueTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/StandardMessages.h"
#include "app/trees/TreeWindows.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/Events.h"
#include "platform/FileView.h"
#include "platform/GlobalRequest.h"
#include "platform/PopupMenu.h"

namespace songloft::app {
namespace {

namespace op = driver::op;
namespace Event = platform::Event;
namespace Request = platform::Request;
using platform::Property;

constexpr std::size_t kNodeTextSize = 200;
// A node's kind is the magnitude of its level and the sign is its state: a closed recording that
// has children is stored as -1, while an open one, or one with no children, is 1. Code that asks
// what kind a node is must therefore compare through Magnitude.
constexpr std::int32_t kRecordingLevel = 1;
constexpr std::int32_t kChildLevel = 2;

// The next read leaves the memo alone: no node shows one.
void WithoutMemo(driver::FileControlBlock& block) {
  driver::Perform(block, op::kNoMemo);
}

// Matches the name exactly. A name the file does not declare yields the file's first field, not an
// error, so the field names in a TreeSetup must agree with the declarations.
const FieldDeclaration& FieldNamed(CatalogueFileId file, std::string_view name) {
  const FileDeclaration& declaration = DeclarationOf(file);
  for (const FieldDeclaration& field : declaration.fields) {
    if (field.name == name) return field;
  }
  return declaration.fields.front();
}

// Reads the bytes straight out of this thread's record buffer, so the wanted record must have been
// read before the call. The text is cut to 200 characters, the same length as the s200 in
// kTreeListFormat.
std::string TextOf(CatalogueFileId file, std::string_view name) {
  const FieldDeclaration& field = FieldNamed(file, name);
  const char* at = reinterpret_cast<const char*>(ThreadRecord(file)) + field.offset;
  std::string text(FieldText({at, field.size}));
  if (text.size() > kNodeTextSize) text.resize(kNodeTextSize);
  return text;
}

// The pointer looks into the live record buffer: a value stored through it becomes the key value
// for kSetKeyValue, and after each read it shows the link of the record just read. The named field
// must be 16 bits wide.
std::int16_t* LinkIn(CatalogueFileId file, std::string_view name) {
  return reinterpret_cast<std::int16_t*>(ThreadRecord(file) + FieldNamed(file, name).offset);
}

std::int32_t Magnitude(std::int32_t level) {
  return std::abs(level);
}

}  // namespace

CatalogueTree::CatalogueTree(platform::Window& window, TreeSetup setup)
    : window_(window), setup_(std::move(setup)) {}

// --- Loading ---

bool CatalogueTree::LoadTree() {
  // Row numbers and node references taken earlier no longer hold once the rows are cleared, which
  // is why the methods that call LoadTree do nothing with their node afterwards.
  rows_.Clear();
  // An error may come halfway through the files, so the partial rows are dropped and an empty list
  // is shown. failed_ stays set, and RunTree then ignores focus and button events until the posted
  // close arrives.
  if (!LoadRecordings()) {
    rows_.Clear();
    highlighted_ = 0;
    failed_ = true;
    Show();
    window_.Post(Event::CloseWindow);
    return false;
  }
  int found = 0;
  if (reselect_level_ != 0) {
    int row = 0;
    rows_.Visit([&](const TreeNode& node) {
      ++row;
      // Levels are compared by magnitude because the sign may have changed since the node was
      // remembered: a recording saved as -1 can come back as 1 and is still the same node.
      if (Magnitude(node.NodeLevel) == Magnitude(reselect_level_) &&
          node.NodePosition == reselect_position_) {
        found = row;
      }
      return found == 0;
    });
  }
  if (found != 0 && Magnitude(Node(found).NodeLevel) == kChildLevel) {
    // A highlighted child is shown: its recording opens.
    TreeNode& recording = Node(RecordingRowOf(found));
    recording.NodeLevel = Magnitude(recording.NodeLevel);
  }
  // If the remembered node is gone, the list's present row number is kept and ShowHighlight clamps
  // it. With row 9 selected and 6 rows left, the highlight lands on row 6.
  highlighted_ = found != 0 ? found : HighlightedRow();
  Show();
  // The rows have moved: the next record action acts on the highlighted
  // node, not on whatever now stands where the pressed one stood.
  window_.Set(setup_.list, Property::PressedRow, std::int64_t{highlighted_});
  return true;
}

bool CatalogueTree::LoadRecordings() {
  driver::FileControlBlock& block = Recordings().block;
  const std::int32_t key = setup_.recordings_key;
  // Starts the sequential read before the first recording, in physical order or in the order of
  // the given key. PositionOf and RegetNode make the same choice, because a position has to be
  // handed back in the order it was taken in.
  std::int32_t result = key == platform::kRecordOrder
                            ? driver::Perform(block, op::kSetFile).error
                            : driver::Perform(block, op::kSetKey, {key}).error;
  if (result != 0) {
    RetrievalError(CatalogueFileId::kRecordings);
    return false;
  }
  for (;;) {
    // Asked for again on every pass, since it covers just the one read that follows.
    WithoutMemo(block);
    result = driver::Perform(block, op::kNext).error;
    // Running out of records is the normal end of the loop; any other error is reported and fails
    // the load.
    if (result == driver::error::kRecordNotAvailable) return true;
    if (result != 0) {
      RetrievalError(CatalogueFileId::kRecordings);
      return false;
    }
    TreeNode node;
    node.NodePosition = PositionOf(CatalogueFileId::kRecordings);
    node.NodeLevel = kRecordingLevel;
    if (expanded_nodes_.count({kRecordingLevel, node.NodePosition}) != 0) {
      // Shown open again: a rebuild leaves open what the person opened.
      node.ChildrenLoaded = true;
      FormatRecording(node);
      // The recording goes in before its children, so every child stands below its own recording.
      // RecordingRowOf and Contracted find their rows by relying on that order.
      rows_.PushBack(std::move(node));
      std::vector<TreeNode> children;
      if (!LoadChildren(children)) return false;
      for (TreeNode& child : children) rows_.PushBack(std::move(child));
    } else {
      // A closed recording costs one probing read, not a read of all its children. The negative
      // level marks it as closed with something inside, and ChildrenLoaded stays false so that
      // Expanded fetches the children later.
      bool has = false;
      if (!HasChildren(has)) return false;
      if (has) node.NodeLevel = -kRecordingLevel;
      FormatRecording(node);
      rows_.PushBack(std::move(node));
    }
  }
}

// The children of the recording in the buffer, appended to `into` in the
// order of the child's reference key.
bool CatalogueTree::LoadChildren(std::vector<TreeNode>& into) {
  // The owner comes from the RECORDINGS buffer, so the caller must have the right recording there,
  // by kNext in LoadRecordings or by RegetNode in Expanded.
  const std::int32_t owner = Recordings().record.reference_number;
  driver::FileControlBlock& block = ThreadBlock(setup_.child);
  std::int16_t* link = LinkIn(setup_.child, setup_.child_link_field);
  *link = LinkFromReference(owner);
  if (driver::Perform(block, op::kSetKeyValue, {setup_.child_key}).error != 0) {
    RetrievalError(setup_.child);
    return false;
  }
  for (;;) {
    WithoutMemo(block);
    const std::int32_t result = driver::Perform(block, op::kNext).error;
    if (result == driver::error::kRecordNotAvailable) return true;
    if (result != 0) {
      RetrievalError(setup_.child);
      return false;
    }
    // The key keeps equal links together, so the first different link ends the list. With owner 7
    // and links 5, 7, 7, 9 the read starts at the first 7, takes two children and stops at 9. The
    // compare is made in 32 bits, so an owner too large for the 16-bit link matches no child.
    if (*link != owner) return true;
    TreeNode node;
    node.NodePosition = PositionOf(setup_.child);
    node.NodeLevel = kChildLevel;
    FormatChild(node);
    into.push_back(std::move(node));
  }
}

// Whether the recording in the buffer has a child: one read in the
// child's reference key.
bool CatalogueTree::HasChildren(bool& has) {
  const std::int32_t owner = Recordings().record.reference_number;
  driver::FileControlBlock& block = ThreadBlock(setup_.child);
  std::int16_t* link = LinkIn(setup_.child, setup_.child_link_field);
  *link = LinkFromReference(owner);
  std::int32_t result = driver::Perform(block, op::kSetKeyValue, {setup_.child_key}).error;
  if (result == 0) {
    WithoutMemo(block);
    result = driver::Perform(block, op::kNext).error;
  }
  // Finding no record at or after the owner's number is an answer, not a failure: it falls through
  // and makes `has` false.
  if (result != 0 && result != driver::error::kRecordNotAvailable) {
    RetrievalError(setup_.child);
    return false;
  }
  // The read may have landed on a later recording's child, so success alone proves nothing; the
  // link must match too.
  has = result == 0 && *link == owner;
  return true;
}

// The text comes from the record buffer and not from the node, so the recording must be the one
// last read. FormatChild has the same need for the child file.
void CatalogueTree::FormatRecording(TreeNode& node) const {
  node.NodeText = TextOf(CatalogueFileId::kRecordings, "REC:TITLE");
  node.format = setup_.recording_format;
}

void CatalogueTree::FormatChild(TreeNode& node) const {
  node.NodeText = TextOf(setup_.child, setup_.child_text_field);
  node.format = setup_.child_format;
}

// Gives the position of the file's current record as text, so it must be called before another
// read moves that file on.
std::string CatalogueTree::PositionOf(CatalogueFileId file) {
  const std::int32_t key = file == CatalogueFileId::kRecordings ? setup_.recordings_key : 0;
  driver::FileControlBlock& block = ThreadBlock(file);
  if (key == platform::kRecordOrder) {
    driver::Perform(block, op::kPositionFile);
  } else {
    driver::Perform(block, op::kPositionKey, {key});
  }
  // The driver leaves the position on its text stack; it is popped at once, before another
  // operation can use the stack.
  return driver::PopText();
}

// Brings the node's record back into its file's buffer, ready for formatting, for loading children
// or for an update form. It shows no message: callers take false to mean that the record is gone
// and rebuild the tree.
bool CatalogueTree::RegetNode(const TreeNode& node) {
  const bool recording = Magnitude(node.NodeLevel) == kRecordingLevel;
  const CatalogueFileId file = recording ? CatalogueFileId::kRecordings : setup_.child;
  const std::int32_t key = recording ? setup_.recordings_key : 0;
  // The position travels on the text stack, so it has to be pushed before the reget is performed.
  driver::PushText(node.NodePosition);
  return key == platform::kRecordOrder
             ? driver::Perform(ThreadBlock(file), op::kRegetFile).error == 0
             : driver::Perform(ThreadBlock(file), op::kRegetKey, {key}).error == 0;
}

// Just tells the person; stopping the load and closing the window are left to the callers.
void CatalogueTree::RetrievalError(CatalogueFileId file) {
  ShowStandardMessage(message::kRecordRetrievalError, DeclarationOf(file).label);
}

// --- The list control ---

namespace {

platform::ListRow ShownRow(const TreeNode& node) {
  platform::ListRow row;
  row.cells.push_back(node.NodeText);
  row.level = node.NodeLevel;
  row.icon = node.format.icon;
  row.foreground = platform::ColourFromWindows(node.format.text);
  row.background = platform::ColourFromWindows(node.format.background);
  row.selected_foreground = platform::ColourFromWindows(node.format.highlighted_text);
  row.selected_background = platform::ColourFromWindows(node.format.highlighted_background);
  return row;
}

}  // namespace

// Replaces every row of the list, then sets the highlight, which has to refer to the new rows.
// Expanded and Contracted avoid this and touch just the rows that change.
void CatalogueTree::Show() {
  std::vector<platform::ListRow> shown;
  shown.reserve(rows_.size());
  rows_.Visit([&shown](const TreeNode& node) {
    shown.push_back(ShownRow(node));
    return true;
  });
  window_.SetRows(setup_.list, std::move(shown));
  ShowHighlight();
}

void CatalogueTree::ShowHighlight() {
  // The lower bound drops to 0 for an empty tree, since clamp needs a range that is not reversed.
  // With 5 rows, 0 becomes 1 and 9 becomes 5; with none, the result is 0.
  highlighted_ = std::clamp(highlighted_, rows_.empty() ? 0 : 1, static_cast<int>(rows_.size()));
  window_.Set(setup_.list, Property::Selected, std::int64_t{highlighted_});
  // The insert button is left alone, because Insert also works on an empty tree, where it adds a
  // recording.
  window_.Enable(setup_.change_button, !rows_.empty());
  window_.Enable(setup_.delete_button, !rows_.empty());
}

void CatalogueTree::Highlight(int row) {
  highlighted_ = row;
  Show();
}

// The list control flips a level when the person clicks its box; only the
// toggled row's changes (a toggle waits until its event is taken).
void CatalogueTree::TakeLevel(int row) {
  const int level = window_.RowLevel(setup_.list, row);
  // A level of 0 is no node's level, so the stored one is kept in that case.
  if (level != 0) Node(row).NodeLevel = level;
}

// Asks the control and not highlighted_, which does not follow the person's own moves through the
// list.
int CatalogueTree::HighlightedRow() const {
  return static_cast<int>(platform::AsInteger(window_.Get(setup_.list, Property::Selected)));
}

// The row the record actions and the toggles act on: the pressed one, or
// the highlighted one before any press; 0 when the tree is empty.
int CatalogueTree::ActingRow() const {
  const int count = static_cast<int>(rows_.size());
  const auto pressed =
      static_cast<int>(platform::AsInteger(window_.Get(setup_.list, Property::PressedRow)));
  // The pressed row is checked against the present count, because it may date from a longer list.
  if (pressed >= 1 && pressed <= count) return pressed;
  const int highlighted = HighlightedRow();
  if (highlighted >= 1 && highlighted <= count) return highlighted;
  return 0;
}

// The recording a row belongs to: itself, or the nearest one above.
int CatalogueTree::RecordingRowOf(int row) const {
  while (row > 1 && Magnitude(Node(row).NodeLevel) != kRecordingLevel) {
    --row;
  }
  return row;
}

// --- Expanding and contracting ---

void CatalogueTree::Expanded() {
  const int row = ActingRow();
  if (row == 0) return;
  TakeLevel(row);
  TreeNode& node = Node(row);
  if (node.ChildrenLoaded) return;  // the list control shows them
  node.ChildrenLoaded = true;
  // Remembered by position, not by row number, so that LoadRecordings opens the same recording
  // again after a rebuild has moved the rows.
  expanded_nodes_.insert({Magnitude(node.NodeLevel), node.NodePosition});
  if (!RegetNode(node)) {
    // Deleted elsewhere since the tree was read: show what is there now.
    expanded_nodes_.erase({Magnitude(node.NodeLevel), node.NodePosition});
    LoadTree();
    return;
  }
  std::vector<TreeNode> children;
  if (Magnitude(node.NodeLevel) == kRecordingLevel) {
    FormatRecording(node);
    if (!LoadChildren(children)) {
      failed_ = true;  // reported: the window closes
      window_.Post(Event::CloseWindow);
      return;
    }
  } else {
    FormatChild(node);
  }
  // Counted now, because the vector is moved away below and the highlight still needs the number.
  const auto added = static_cast<int>(children.size());
  // Only the node and its children change: the list is told just those rows.
  window_.ReplaceRow(setup_.list, row, ShownRow(node));
  std::vector<platform::ListRow> shown;
  shown.reserve(children.size());
  for (const TreeNode& child : children) shown.push_back(ShownRow(child));
  window_.InsertRows(setup_.list, row + 1, std::move(shown));
  // Index `row` counted from 0 is the same place as list row `row + 1` counted from 1. This comes
  // after the last use of `node`, as an insertion may move the stored rows.
  rows_.Insert(static_cast<std::size_t>(row), std::move(children));
  highlighted_ = HighlightedRow();
  // A highlight below the opened row moves down with its node: if row 2 opens onto 3 children, a
  // highlight on row 5 becomes 8.
  if (highlighted_ > row) highlighted_ += added;
  ShowHighlight();
}

void CatalogueTree::Contracted() {
  const int row = ActingRow();
  if (row == 0) return;
  TakeLevel(row);
  TreeNode& node = Node(row);
  if (!node.ChildrenLoaded) return;
  node.ChildrenLoaded = false;
  const std::int32_t level = Magnitude(node.NodeLevel);
  // Forgotten before the reget, so that if the record is gone the rebuild does not try to open it
  // again.
  expanded_nodes_.erase({level, node.NodePosition});
  if (!RegetNode(node)) {
    LoadTree();
    return;
  }
  if (level == kRecordingLevel) {
    FormatRecording(node);
  } else {
    FormatChild(node);
  }
  // The rows to drop are the unbroken run of deeper levels just below this one; the count stops
  // the scan at the end of the tree.
  const int count = static_cast<int>(rows_.size());
  int removed = 0;
  while (row + removed < count && Magnitude(Node(row + removed + 1).NodeLevel) > level) ++removed;
  window_.ReplaceRow(setup_.list, row, ShownRow(node));
  rows_.Erase(static_cast<std::size_t>(row), static_cast<std::size_t>(removed));
  window_.RemoveRows(setup_.list, row + 1, removed);
  highlighted_ = HighlightedRow();
  // With row 2 closed over 3 children, a highlight on row 7 becomes 4, one on row 4 falls back to
  // 2, and one on row 1 stays.
  if (highlighted_ > row + removed) {
    highlighted_ -= removed;
  } else if (highlighted_ > row) {
    highlighted_ = row;  // its row went with the children
  }
  ShowHighlight();
}

// --- Focus and record actions ---

void CatalogueTree::GainFocus() {
  const int highlighted = HighlightedRow();
  if (highlighted >= 1 && highlighted <= static_cast<int>(rows_.size())) {
    const TreeNode& node = Node(highlighted);
    // The node is remembered by level and position, as its row number may be different after the
    // files are read again.
    reselect_level_ = node.NodeLevel;
    reselect_position_ = node.NodePosition;
  } else {
    reselect_level_ = 0;
    reselect_position_.clear();
  }
  LoadTree();
}

void CatalogueTree::ActionMenu() {
  const std::string text = rows_.empty() ? kEmptyTreePopupText : kTreePopupText;
  const int buttons[] = {setup_.insert_button, setup_.change_button, setup_.delete_button};
  const int choice = platform::Popup(text);
  // The choice is posted as a press of the matching button, so RunTree handles menu and buttons on
  // one path. Any other result, such as a dismissed menu, does nothing.
  if (choice >= 1 && choice <= 3) window_.Post(Event::Accepted, buttons[choice - 1]);
}

bool CatalogueTree::CallForm(CatalogueFileId file, int request, std::int32_t level) {
  platform::SetGlobalRequest(request);
  RunUpdateForm(file);
  // A form that did not complete leaves the tree and its rows as they were.
  if (platform::GlobalResponse() != platform::Response::Completed) return false;
  if (request != Request::Delete) {
    reselect_level_ = level;
    // Taken before LoadTree reads through the files and loses the current record. A child added
    // under a closed recording has no row to find, so the highlight then stays by row number.
    reselect_position_ = PositionOf(file);
  }
  LoadTree();
  return true;
}

void CatalogueTree::Insert() {
  const int row = ActingRow();
  if (row == 0) {
    if (!rows_.empty()) return;
    driver::FileControlBlock& block = Recordings().block;
    driver::Perform(block, op::kGetByPointer, {0});  // no current record
    driver::ClearError();
    ClearThreadRecord(CatalogueFileId::kRecordings);
    CallForm(CatalogueFileId::kRecordings, Request::Insert, kRecordingLevel);
    return;
  }
  // From a child's row the new record becomes its sibling, and from a recording's row its child. A
  // new recording is added here just when the tree is empty.
  const TreeNode& recording = Node(RecordingRowOf(row));
  if (!RegetNode(recording)) {
    LoadTree();
    return;
  }
  const std::int32_t owner = Recordings().record.reference_number;
  if (owner < 1 || owner > kHighestLinkableReference) {
    // Its children could not carry its number.
    ShowStandardMessage(message::kRangeError, "UNIQUE REFERENCE NUMBER", "1",
                        std::to_string(kHighestLinkableReference));
    return;
  }
  driver::Perform(ThreadBlock(setup_.child), op::kGetByPointer, {0});
  driver::ClearError();
  // Cleared before the link is stored, since clearing afterwards would wipe the owner's number.
  ClearThreadRecord(setup_.child);
  *LinkIn(setup_.child, setup_.child_link_field) = LinkFromReference(owner);
  CallForm(setup_.child, Request::Insert, kChildLevel);
}

void CatalogueTree::Change() {
  const int row = ActingRow();
  if (row == 0) return;
  const TreeNode& node = Node(row);
  // The form works on the record in the buffer, so the node is read again first; the level is
  // copied because CallForm rebuilds the rows.
  const std::int32_t level = Magnitude(node.NodeLevel);
  if (!RegetNode(node)) {
    LoadTree();  // deleted elsewhere: nothing to change
    return;
  }
  CallForm(level == kRecordingLevel ? CatalogueFileId::kRecordings : setup_.child, Request::Change,
           level);
}

void CatalogueTree::Delete() {
  const int row = ActingRow();
  if (row == 0) return;
  const TreeNode& node = Node(row);
  const std::int32_t level = Magnitude(node.NodeLevel);
  if (!RegetNode(node)) {
    LoadTree();
    return;
  }
  CallForm(level == kRecordingLevel ? CatalogueFileId::kRecordings : setup_.child, Request::Delete,
           level);
}

}  // namespace songloft::app
