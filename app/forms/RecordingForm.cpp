// The recording form (see RecordingForm.h): its window, its bindings, the
// numbering of a new recording and the two lists of its children.
#include "app/forms/RecordingForm.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/browse/BrowseList.h"
#include "app/browse/BrowseWindowLoop.h"
#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/StoredTime.h"
#include "app/catalogue/WordIndex.h"
#include "app/covers/CoverFiles.h"
#include "app/forms/FormControls.h"
#include "app/forms/UpdateForm.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "platform/Events.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/WorkBuffers.h"
#include "values/PictureFormat.h"
#include "values/TypedEntry.h"
#include "values/Value.h"

namespace songloft::app {
namespace {

namespace f = recording_form;
namespace op = driver::op;
namespace Event = platform::Event;
namespace Request = platform::Request;
namespace Response = platform::Response;
using platform::ControlDefinition;
using platform::ControlKind;

// Numbering tries before the person is asked whether to go on.
constexpr int kNumberingAttempts = 3;
// Room for whatever is typed into the length entry; its picture reads the
// first cells only.
constexpr std::size_t kTimeEntrySize = 64;
constexpr std::string_view kReferenceKeyName = "MASTER REFERENCE NUMBER KEY";
constexpr std::string_view kLengthName = "LENGTH";
constexpr char kNotStereo = ' ';
constexpr std::string_view kPricePicture = "n-10.2";
constexpr std::string_view kPriceName = "PRICE";
constexpr std::size_t kPriceEntrySize = 32;
// REC:PRICE holds 7 digits, 2 of them after the point.
constexpr double kHighestPrice = 99999.99;
constexpr std::string_view kHighestPriceText = "99999.99";
constexpr std::string_view kLowestPriceText = "-99999.99";
// The purchase date is shown and typed with its year in full, so that any
// year of the calendar can be entered and seen as it was stored.
constexpr std::string_view kPurchaseDatePicture = "D6";
constexpr std::string_view kPurchaseDateName = "PURCHASE DATE";
constexpr std::size_t kDateEntrySize = 32;
constexpr std::string_view kDateErrorCaption = "Date Error";
constexpr std::string_view kCoverCaption = "Cover";

// A price as typed: a plain number as it stands ("12.99", "1,299.5"), which
// the picture alone would read cell by cell as 1299; anything else as the
// picture reads it. Nothing when it does not fit the field.
std::string_view TrimmedText(std::string_view typed) {
  const std::size_t first = typed.find_first_not_of(' ');
  return first == std::string_view::npos
             ? std::string_view()
             : typed.substr(first, typed.find_last_not_of(' ') + 1 - first);
}

std::optional<values::Value> ReadPrice(std::string_view typed) {
  const std::string_view text = TrimmedText(typed);
  std::string plain;
  bool digits = false;
  bool point = false;
  bool is_plain = true;
  for (std::size_t at = 0; at < text.size() && is_plain; ++at) {
    const char c = text[at];
    if (c >= '0' && c <= '9') {
      digits = true;
      plain.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
      plain.push_back(c);
    } else if (c == ',' && !point) {
      // a grouping comma, left out
    } else if ((c == '-' || c == '+') && at == 0) {
      if (c == '-') plain.push_back(c);
    } else {
      is_plain = false;
    }
  }
  const values::Value value = values::Value::FromText(
      is_plain && digits ? plain : values::DeformatText(text, kPricePicture));
  const double amount = value.ToReal();
  if (amount > kHighestPrice || amount < -kHighestPrice) return std::nullopt;
  return value;
}

// Joins the choices with bars for a drop list: "A", "" and "B" give "A|B". Testing joined, not the
// position, avoids a leading bar when the first choice is empty.
std::string Choices(std::span<const std::string_view> choices) {
  std::string joined;
  for (std::string_view choice : choices) {
    if (choice.empty()) continue;  // a field matching no choice, not a choice
    if (!joined.empty()) joined += '|';
    joined += choice;
  }
  return joined;
}

// One embedded list of the recording's children.
struct ChildList {
  CatalogueFileId file;
  int list;
  int insert_button;  // Change and Delete follow it
  std::vector<std::string_view> row_fields;
  int32_t key;
  // Serves both as the field of the list's order and as the field its range is limited by.
  std::string_view link;
  const char* filter;
  const char* popup_text;
  // Holds the same entries in the same order as popup_text, with ~ before Change and Delete, which
  // need a row to work on.
  const char* empty_popup_text;
};

// Loading and checking the price both use this descriptor, so they agree on its two decimal
// places.
values::ValueDescriptor PriceField(RecordingsRecord& record) {
  return DecimalField(record.price, 2);
}

std::string PriceText(RecordingsRecord& record) {
  return values::Format(values::ReadVariable(PriceField(record)), kPricePicture);
}

std::string PurchaseDateText(const RecordingsRecord& record) {
  return values::Format(values::Value::FromInteger(record.purchase_date), kPurchaseDatePicture);
}

// Built at the first call and kept for the life of the program. Its views and pointers refer to
// string literals, so they stay valid.
const ChildList& PerformerList() {
  static const ChildList list{
      CatalogueFileId::kPerformers,
      f::PerformerList,
      f::InsertPerformer,
      {"PER:PERFORMERS_DETAILS", "PER:REFERENCE_NUMBER"},
      kPerformersByReference,
      "PER:REFERENCE_NUMBER",
      "PER:REFERENCE_NUMBER = REC:REFERENCE_NUMBER",
      "|&Insert a performers details|&Change a performers details|&Delete a performers details",
      "|&Insert a performers details|~&Change a performers details|~&Delete a performers details",
  };
  return list;
}

const ChildList& TrackList() {
  static const ChildList list{
      CatalogueFileId::kTracks,
      f::TrackList,
      f::InsertTrack,
      {"TRA:TRACK_NUMBER", "TRA:TITLE", "TRA:REFERENCE_NUMBER"},
      kTracksByReference,
      "TRA:REFERENCE_NUMBER",
      "TRA:REFERENCE_NUMBER = REC:REFERENCE_NUMBER",
      "|&Insert track information|&Change track information|&Delete track information",
      "|&Insert track information|~&Change track information|~&Delete track information",
  };
  return list;
}

// Limits the list to children whose reference number equals the recording's. The recording
// therefore needs its number before a list opens, which a new one gets in NumberAndAdd. The button
// numbers are counted from Insert, so the three buttons must stay side by side in the window
// definition, in the order Insert, Change, Delete.
BrowseListSetup EmbeddedListSetup(const ChildList& list) {
  BrowseListSetup setup;
  setup.file = list.file;
  setup.list = list.list;
  setup.insert_button = list.insert_button;
  setup.change_button = list.insert_button + 1;
  setup.delete_button = list.insert_button + 2;
  setup.row_fields = list.row_fields;
  setup.orders = {{list.key, list.link, ThumbSpread::kNone}};
  setup.range_field = list.link;
  setup.filter = list.filter;
  setup.popup_text = list.popup_text;
  setup.empty_popup_text = list.empty_popup_text;
  setup.thumb = false;  // the bar stays hidden
  return setup;
}

// Names the child files too, since the form lists performers and tracks and deletes them along
// with their recording. No add-another button is set, unlike in the child forms.
UpdateFormLayout RecordingLayout() {
  UpdateFormLayout layout;
  layout.file = CatalogueFileId::kRecordings;
  layout.files = {CatalogueFileId::kPerformers, CatalogueFileId::kRecordings,
                  CatalogueFileId::kTracks};
  layout.definition = RecordingFormDefinition();
  layout.sheet = f::Sheet;
  layout.first_field = f::TitlePrompt;
  layout.ok_button = f::Ok;
  layout.cancel_button = f::Cancel;
  return layout;
}

class RecordingForm : public UpdateForm {
 public:
  RecordingForm()
      : UpdateForm(RecordingLayout()),
        saved_reference_number_(Recordings().record.reference_number),
        time_(kTimeEntrySize),
        price_(kPriceEntrySize),
        date_(kDateEntrySize),
        notes_(kRecordingNotesSize) {}

 protected:
  bool StoreBeforeOpening() override;
  void LoadWork() override;
  void BindControls(platform::Window& window) override;
  bool CheckControl(platform::Window& window, int field) override;
  // This form's own number, never another form's: a renumbering is decided
  // by what this call started with alone.
  int UpdateRecord(const RecordAsRead& as_read) override {
    return UpdateRecording(saved_reference_number_, &as_read);
  }
  int DeleteRecord(const RecordAsRead& as_read) override { return DeleteRecording(&as_read); }
  int32_t WriteInsert() override;
  void ReportInsertFailure(int32_t error) override;
  void Closing() override;
  void WindowOpened(platform::Window& window) override;
  void WindowEnded() override;
  bool TakeEvent(platform::Window& window) override;

 private:
  enum class Attempt { kStored, kAddFailed, kReadFailed };
  Attempt NumberAndAdd();
  void DeleteNumbered();
  void EndLists();
  void ShowCover(platform::Window& window);
  void ChooseCover(platform::Window& window);
  void RemoveCover(platform::Window& window);

  // Starts as the number found in the record when the form is made, so the caller must have set up
  // the record by then. NumberAndAdd replaces it with the number it gives.
  int32_t saved_reference_number_;
  // The record the numbering stored, found again by its own position.
  bool numbered_ = false;
  // Checked against the record found at the saved position before anything is deleted there.
  int32_t numbered_reference_ = 0;
  std::string numbered_position_;

  platform::WorkText time_;
  platform::WorkText price_;
  platform::WorkText date_;
  platform::WorkText notes_;
  // The check box shows any non-blank field ticked; what it stores is "1"
  // or a blank, and only once the person changed it.
  char stereo_[1] = {kNotStereo};
  // The value last loaded or stored; a difference from stereo_ is how a change by the person is
  // noticed.
  char stereo_shown_ = kNotStereo;

  // The loop holds plain pointers to both lists. Members are destroyed in reverse order, so with
  // the loop declared last it goes first.
  std::unique_ptr<BrowseList> performers_;
  std::unique_ptr<BrowseList> tracks_;
  std::unique_ptr<BrowseWindowLoop> loop_;
};

// Returns true once the new record is stored, false when the window should not open. Adding can
// fail when another user takes the same number between the read and the add, so each try reads the
// highest number again. After three failures the person is asked; Retry starts three more, and any
// other answer cancels.
bool RecordingForm::StoreBeforeOpening() {
  for (;;) {
    for (int attempt = 0; attempt < kNumberingAttempts; ++attempt) {
      switch (NumberAndAdd()) {
        case Attempt::kStored:
          return true;
        case Attempt::kReadFailed:
          ShowStandardMessage(message::kRecordRetrievalError, kRecordingsDeclaration.label);
          RestoreSavedRecord();  // not the highest recording the attempt read
          return false;
        case Attempt::kAddFailed:
          // Leaves the switch, not the loop, so the next attempt follows.
          break;
      }
    }
    if (ShowStandardMessage(message::kAutoIncrementError) != platform::Button::Retry) {
      Call().response = Response::Cancelled;
      RestoreSavedRecord();
      return false;
    }
  }
}

namespace {

// Whether a performer or track links to number: one left behind by a
// recording gone would be adopted by a new recording numbered so. The
// children's buffers are left as they were.
bool ChildLinksTo(int32_t number, bool* linked) {
  *linked = false;
  if (!CanLinkChildren(number)) return true;
  const int16_t link = LinkFromReference(number);
  auto look = [&](auto& file, int32_t key) {
    const auto kept = file.record;
    file.record.reference_number = link;
    int32_t result = driver::Perform(file.block, op::kSetKeyValue, {key}).error;
    if (result == 0) {
      driver::Perform(file.block, op::kNoMemo);
      result = driver::Perform(file.block, op::kNext).error;
    }
    *linked = result == 0 && file.record.reference_number == link;
    file.record = kept;
    return result == 0 || result == driver::error::kRecordNotAvailable;
  };
  if (!look(Performers(), kPerformersByReference)) return false;
  return *linked || look(Tracks(), kTracksByReference);
}

// Moves number up past those children link to.
bool SkipLinked(int32_t* number) {
  for (;;) {
    bool linked = false;
    if (!ChildLinksTo(*number, &linked)) return false;
    if (!linked) return true;
    ++*number;  // a linked number is at most 32767
  }
}

// The lowest number from 1 that no recording holds and no child links to,
// read in key order.
bool LowestFreeReference(RecordingsFile& file, int32_t* number) {
  if (driver::Perform(file.block, op::kSetKey, {kRecordingsByReference}).error != 0) return false;
  int32_t free = 1;
  if (!SkipLinked(&free)) return false;
  for (;;) {
    const int32_t read = driver::Perform(file.block, op::kNext).error;
    if (read == driver::error::kRecordNotAvailable) break;
    if (read != 0) return false;
    const int32_t taken = file.record.reference_number;
    if (taken > free) break;
    if (taken == free) {
      ++free;
      if (!SkipLinked(&free)) return false;
    }
  }
  *number = free;
  return true;
}

}  // namespace

RecordingForm::Attempt RecordingForm::NumberAndAdd() {
  RecordingsFile& file = Recordings();
  RestoreSavedRecord();
  int32_t number = 1;
  if (driver::Perform(file.block, op::kSetKey, {kRecordingsByReference}).error != 0) {
    return Attempt::kReadFailed;
  }
  const int32_t read = driver::Perform(file.block, op::kPrevious).error;
  if (read == 0) {
    const int32_t highest = file.record.reference_number;
    // No number is left above the highest: the lowest free one serves.
    if (highest == std::numeric_limits<int32_t>::max()) {
      if (!LowestFreeReference(file, &number)) return Attempt::kReadFailed;
    } else {
      number = highest + 1;
      if (!SkipLinked(&number)) return Attempt::kReadFailed;
    }
  } else if (read != driver::error::kRecordNotAvailable) {
    return Attempt::kReadFailed;
  }
  RestoreSavedRecord();
  file.record.reference_number = number;
  SaveRecord();
  WordIndexUpkeep words;
  if (driver::Perform(file.block, op::kAdd).error != 0) return Attempt::kAddFailed;
  // A cover under the new number is no one's (set by a program while another
  // deleted its recording): the new recording does not take it.
  std::string ignored;
  covers::RemoveCover(number, ignored);
  words.WrittenAlone(CatalogueFileId::kRecordings, ThreadRecord(CatalogueFileId::kRecordings),
                     file.Notes());
  driver::Perform(file.block, op::kPositionFile);
  numbered_position_ = driver::PopText();
  numbered_ = true;
  numbered_reference_ = number;
  saved_reference_number_ = number;
  return Attempt::kStored;
}

void RecordingForm::LoadWork() {
  const RecordingsRecord& record = Recordings().record;
  time_.Load(StoredSecondsText(record.length));
  price_.Load(PriceText(Recordings().record));
  date_.Load(PurchaseDateText(record));
  notes_.Load(Recordings().Notes());
  stereo_shown_ = FieldText(record.stereo).empty() ? kNotStereo : kStereoMark[0];
  stereo_[0] = stereo_shown_;
}

void RecordingForm::BindControls(platform::Window& window) {
  RecordingsRecord& record = Recordings().record;
  window.Bind(f::Title, TextField(record.title));
  window.Bind(f::Artist, TextField(record.artist));
  window.Bind(f::Label, TextField(record.label));
  window.Bind(f::RecordingNumber, TextField(record.recording_number));
  window.Bind(f::Format, TextField(record.format));
  window.Bind(f::Category, TextField(record.category));
  window.Bind(f::Length, time_.Descriptor());
  window.Bind(f::Speed, TextField(record.speed));
  window.Bind(f::TapeType, TextField(record.tape_type));
  window.Bind(f::Dolby, TextField(record.dolby));
  window.Bind(f::CdRecordingType, TextField(record.cd_recording_type));
  window.Bind(f::Stereo, TextField(stereo_));
  window.Bind(f::Price, price_.Descriptor());
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  window.Bind(f::PurchaseDate, date_.Descriptor());
  window.Bind(f::Notes, notes_.Descriptor());
  window.Bind(f::Reference, LongFieldAt(bytes + offsetof(RecordingsRecord, reference_number)));
}

// No control has a check of its own but for what its field cannot hold: a
// blank title, for one, is stored as it is. What a field stores is shown
// again through its picture once it is accepted.
bool RecordingForm::CheckControl(platform::Window& window, int field) {
  RecordingsRecord& record = Recordings().record;
  switch (field) {
    case f::Length: {
      const std::optional<int16_t> seconds = AcceptStoredSeconds(window, field, time_, kLengthName);
      if (!seconds) return false;
      record.length = *seconds;
      return true;
    }
    case f::Price: {
      const std::optional<values::Value> price = ReadPrice(price_.Text());
      if (!price) {
        ShowStandardMessage(message::kRangeError, kPriceName, kLowestPriceText, kHighestPriceText);
        return false;
      }
      values::AssignVariable(PriceField(record), *price);
      ShowStored(window, field, price_, PriceText(record));
      return true;
    }
    case f::PurchaseDate: {
      // A day or month out of its range is refused in words, never carried
      // into another date.
      const values::TypedValue date = values::ReadTypedDate(date_.Text(), kPurchaseDatePicture);
      if (!date.ok) {
        platform::Message(std::string(kPurchaseDateName) + ": \"" +
                              std::string(TrimmedText(date_.Text())) + "\" " + date.why,
                          kDateErrorCaption, platform::MessageIcon::Exclamation);
        return false;
      }
      record.purchase_date = date.value;
      ShowStored(window, field, date_, PurchaseDateText(record));
      return true;
    }
    case f::Stereo:
      if (stereo_[0] != stereo_shown_) {
        record.stereo[0] = stereo_[0];
        stereo_shown_ = stereo_[0];
      }
      return true;
    case f::Notes:
      notes_.Store(Recordings().Notes());
      return true;
    default:
      return true;
  }
}

int32_t RecordingForm::WriteInsert() {
  // The numbered record is rewritten: made the file's current record again
  // by its position, keeping what was typed.
  RecordingsFile& file = Recordings();
  const RecordingsRecord typed = file.record;
  const std::string typed_notes = file.Notes();
  driver::PushText(numbered_position_);
  const int32_t found = driver::Perform(file.block, op::kRegetFile).error;
  file.record = typed;
  file.Notes() = typed_notes;
  if (found != 0) return found;
  return driver::Perform(file.block, op::kPut).error;
}

void RecordingForm::ReportInsertFailure(int32_t error) {
  if (error != driver::error::kCreatesDuplicateKey) {
    ShowStandardMessage(message::kRecordInsertError);
    return;
  }
  driver::FileControlBlock& block = Recordings().block;
  if (driver::Perform(block, op::kDuplicateKey, {kRecordingsByReference}).value != 0) {
    ShowStandardMessage(message::kDuplicateKeyError, kReferenceKeyName);
  }
}

// Ends the lists first, so that their views are closed before child records are deleted. The
// stored record is then removed only if this was an insert, a number was given and the form was
// not completed. A change or a finished insert leaves it alone.
void RecordingForm::Closing() {
  EndLists();
  if (Call().entry_request != Request::Insert || !numbered_) return;
  if (Call().response == Response::Completed) return;
  DeleteNumbered();
}

// The record the numbering stored, with whatever performers and tracks
// were added to it through the lists, in one transaction; nothing when it
// is no longer there, so that no other record is ever deleted in its place.
void RecordingForm::DeleteNumbered() {
  numbered_ = false;
  RecordingsFile& file = Recordings();
  driver::PushText(numbered_position_);
  if (driver::Perform(file.block, op::kRegetFile).error != 0) return;
  if (file.record.reference_number != numbered_reference_) return;
  platform::BusyCursor busy;
  DeleteRecording();
}

void RecordingForm::WindowOpened(platform::Window& window) {
  performers_ = std::make_unique<BrowseList>(window, EmbeddedListSetup(PerformerList()));
  tracks_ = std::make_unique<BrowseList>(window, EmbeddedListSetup(TrackList()));
  performers_->Open();
  tracks_->Open();
  loop_ = std::make_unique<BrowseWindowLoop>(
      window, std::vector<BrowseList*>{performers_.get(), tracks_.get()},
      BrowseWindowFields{Layout().first_field, f::Sheet, true}, Call());
  ShowCover(window);
}

// The cover is the recording's as stored, under the number this form
// started with; it is kept (or removed) at once, as a child is.
void RecordingForm::ShowCover(platform::Window& window) {
  const std::string cover = covers::CoverOf(saved_reference_number_).string();
  window.Set(f::Cover, platform::Property::Text, cover);
  window.Set(f::CoverLine, platform::Property::Text, cover.empty() ? "No cover" : cover);
  window.Enable(f::RemoveCover, !cover.empty());
  window.Display(f::Cover);
  window.Display(f::CoverLine);
}

void RecordingForm::ChooseCover(platform::Window& window) {
  platform::FileDialogRequest request;
  request.caption = "Choose the Cover Picture";
  request.start = platform::StartFolder::Pictures;
  request.filters = {"Pictures (*.jpg *.jpeg *.png *.gif *.bmp)", "All files (*)"};
  const std::optional<platform::FileChoice> choice = platform::ChooseFile(request);
  if (!choice) return;
  std::string error;
  if (!covers::StoreCoverFrom(saved_reference_number_, choice->path, error)) {
    platform::Message(error + "|The cover stays as it was.", kCoverCaption,
                      platform::MessageIcon::Exclamation);
  }
  ShowCover(window);
}

void RecordingForm::RemoveCover(platform::Window& window) {
  std::string error;
  if (!covers::RemoveCover(saved_reference_number_, error)) {
    platform::Message(error, kCoverCaption, platform::MessageIcon::Exclamation);
  }
  ShowCover(window);
}

// Closing calls EndLists as well. A second call does no harm, because resetting an empty pointer
// does nothing.
void RecordingForm::WindowEnded() {
  EndLists();
}

// The lists' views end before anything else reads the child files.
void RecordingForm::EndLists() {
  // The loop goes first because it points to the lists; the other order would leave it for a
  // moment with pointers to destroyed objects.
  loop_.reset();
  performers_.reset();
  tracks_.reset();
}

bool RecordingForm::TakeEvent(platform::Window& window) {
  if (!loop_) return false;
  if (window.Event() == Event::Accepted && window.Field() == f::SetCover) {
    ChooseCover(window);
    return true;
  }
  if (window.Event() == Event::Accepted && window.Field() == f::RemoveCover) {
    RemoveCover(window);
    return true;
  }
  if (window.Event() == Event::Accepted && window.Field() == f::Ok) {
    performers_->FetchSelected();
    tracks_->FetchSelected();
    return false;
  }
  return loop_->Step();
}

ControlDefinition Prompt(int x, int y, int width, int height, std::string text, int tab) {
  return Control(ControlKind::Prompt, x, y, width, height, std::move(text), tab);
}

// An empty picture is passed for length and price: those entries are bound to text buffers, and
// CheckControl does the reading.
ControlDefinition Entry(int x, int y, int width, int height, std::string picture,
                        std::string message, int tab) {
  ControlDefinition entry =
      WithMessage(Control(ControlKind::Entry, x, y, width, height, "", tab), std::move(message));
  entry.format = std::move(picture);
  return entry;
}

// The format holds the joined choices, not a picture. There is no tab argument; the list is placed
// on the General tab.
ControlDefinition DropList(int x, int y, std::span<const std::string_view> choices,
                           std::string message) {
  ControlDefinition drop = WithMessage(
      Control(ControlKind::DropList, x, y, 100, 10, "", f::GeneralTab), std::move(message));
  drop.format = Choices(choices);
  drop.open_rows = 5;
  return drop;
}

ControlDefinition OptionGroup(int x, int y, int width, int height, std::string title,
                              std::string message) {
  return WithMessage(
      Control(ControlKind::Option, x, y, width, height, std::move(title), f::GeneralMoreTab),
      std::move(message));
}

ControlDefinition Unboxed(ControlDefinition group) {
  group.boxed = false;
  return group;
}

// The parent is the option group's field number, not a tab. This is what ties the buttons together
// into one choice, and the group itself sits on the second tab.
ControlDefinition Radio(int x, int y, int width, int height, std::string text, int option) {
  return Control(ControlKind::Radio, x, y, width, height, std::move(text), option);
}

ControlDefinition EmbeddedList(int x, int y, int width, int height, std::string format, int tab) {
  ControlDefinition list =
      WithMessage(Control(ControlKind::List, x, y, width, height, "", tab), "Browsing Records");
  list.immediate = true;
  list.vertical_scroll = true;  // hidden at set-up, and stays so
  list.format = std::move(format);
  return list;
}

}  // namespace

platform::WindowDefinition RecordingFormDefinition() {
  constexpr int kNatural = platform::DefaultSize;
  constexpr int general = f::GeneralTab;
  constexpr int more = f::GeneralMoreTab;
  platform::WindowDefinition definition;
  FormWindow(definition, kRecordingFormLabel, "Update the RECORDINGS File", 386, 184,
             "UpdateRECORDINGS");

  ControlDefinition stereo = WithMessage(
      Control(ControlKind::Check, 179, 78, 70, 8, "STEREO", more), "IS THE RECORDING STEREO");
  stereo.true_value = std::string(kStereoMark);
  stereo.false_value = "";

  definition.controls = {
      Control(ControlKind::Sheet, 4, 4, 375, 158, ""),
      // General
      Prompt(9, 20, 49, kNatural, "TITLE:", general),
      Entry(62, 20, 200, 10, "s50", "RECORDINGS TITLE", general),
      Prompt(9, 34, 49, kNatural, "ARTIST(S):", general),
      Entry(62, 34, 200, 10, "s50", "MAIN ARTIST OR ARTISTS", general),
      Prompt(9, 49, 49, kNatural, "LABEL:", general),
      Entry(62, 49, 80, 10, "s20", "RECORDING LABEL", general),
      Prompt(8, 64, 49, 20, "RECORDING NUMBER:", general),
      Entry(61, 64, 100, 10, "s25", "CATALOGUE NUMBER", general),
      Prompt(8, 84, 49, kNatural, "FORMAT:", general),
      DropList(61, 84, kFormatChoices, "RECORDING FORMAT"),
      Prompt(8, 98, 49, kNatural, "CATEGORY:", general),
      DropList(61, 98, kCategoryChoices, "RECORDINGS CATEGORY"),
      // Bound to the typed text, which the form reads through its picture.
      Entry(61, 111, kNatural, kNatural, "", "TOTAL RECORDING TIME", general),
      Prompt(8, 111, kNatural, kNatural, "LENGTH:", general),
      Prompt(8, 126, 49, kNatural, "SPEED:", general),
      Entry(61, 126, 40, 10, "s10", "FOR ALBUMS/REEL TAPES", general),
      // General (cont.)
      OptionGroup(17, 26, 58, 48, "TAPE TYPE", "COMPOSITION OF TAPE"),
      Radio(21, 36, 46, 8, "FERRIC", f::TapeType),
      Radio(21, 47, 46, 8, "CHROME", f::TapeType),
      Radio(21, 60, 46, 8, "METAL", f::TapeType),
      OptionGroup(88, 26, 60, 61, "DOLBY", "DOLBY POSITION"),
      Radio(92, 36, 46, 8, "NO", f::Dolby),
      Radio(92, 48, 46, 8, "B", f::Dolby),
      Radio(92, 60, 46, 8, "C", f::Dolby),
      Radio(92, 72, 46, 8, "HX", f::Dolby),
      Unboxed(OptionGroup(178, 28, 123, 33, "CD RECORDING TYPE", "DDD ADD or AAD")),
      Radio(183, 41, kNatural, kNatural, "DDD", f::CdRecordingType),
      Radio(218, 41, kNatural, kNatural, "ADD", f::CdRecordingType),
      Radio(253, 41, kNatural, kNatural, "AAD", f::CdRecordingType),
      stereo,
      // Bound to the typed text, which the form reads itself (ReadPrice).
      Entry(224, 102, kNatural, kNatural, "", "", more),
      Prompt(174, 104, kNatural, kNatural, "PRICE:", more),
      Prompt(23, 103, 49, 22, "PURCHASE DATE:", more),
      // Bound to the typed text, which the form reads through its picture.
      Entry(88, 103, 51, 12, "", "DD/MM/YYYY", more),
      // NOTES
      Prompt(8, 20, 49, kNatural, "NOTES", f::NotesTab),
      NotesBox(61, 20, 287, 138, "", f::NotesTab),
      // PERFORMERS
      EmbeddedList(17, 22, 222, 125, kPerformerListFormat, f::PerformersTab),
      Button(249, 30, 105, 12, "&Insert a performers details", f::PerformersTab),
      Button(249, 46, 105, 12, "&Change a performers details", f::PerformersTab),
      Button(249, 63, 105, 12, "&Delete a performers details", f::PerformersTab),
      // TRACKS
      EmbeddedList(15, 23, 209, 132, kTrackListFormat, f::TracksTab),
      Button(235, 26, 119, 12, "&Insert track information", f::TracksTab),
      Button(235, 45, 119, 12, "&Change track information", f::TracksTab),
      Button(235, 64, 119, 12, "&Delete track information", f::TracksTab),
      // Outside the sheet
      OkButton(122, 166),
      Button(171, 166, 45, 14, "Cancel"),
      HelpButton(220, 166),
      HiddenReference(331, 25, 40, "UNIQUE REFERENCE NUMBER"),
      SheetTab("General", f::Sheet),
      SheetTab("General (cont.)", f::Sheet),
      SheetTab("NOTES", f::Sheet),
      SheetTab("PERFORMERS", f::Sheet),
      SheetTab("TRACKS", f::Sheet),
      SheetTab("COVER", f::Sheet),
      // COVER
      Control(ControlKind::Image, 15, 22, 209, 132, "", f::CoverTab),
      Button(235, 26, 119, 12, "&Set cover ...", f::CoverTab),
      Button(235, 45, 119, 12, "&Remove cover", f::CoverTab),
      Prompt(235, 64, 119, 30, "", f::CoverTab),
  };
  // Resized, each tab's list, notes or cover take the room the window gains.
  for (const int grows : {f::Notes, f::PerformerList, f::TrackList, f::Cover})
    definition.SetStretch(grows, platform::Stretch::Grow);
  static_assert(f::Cancel == f::Ok + 1 && f::Help == f::Ok + 2);
  CentreFormButtons(definition, f::Ok);
  return definition;
}

void UpdateRecordingsForm() {
  RecordingForm form;
  form.Run();
}

}  // namespace songloft::app
