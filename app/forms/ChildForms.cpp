// The performer and track forms (see ChildForms.h).
#include "app/forms/ChildForms.h"

#include <string>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/StoredTime.h"
#include "app/forms/FormControls.h"
#include "app/forms/UpdateForm.h"
#include "platform/WorkBuffers.h"
#include "values/PictureFormat.h"
#include "values/TypeCodes.h"

namespace songloft::app {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;

// Supplies the forms for one performer and one track as two classes over the shared UpdateForm. A
// form's row goes through ChildLayout into the base class, together with the window its definition
// function builds. Plain fields are bound straight to the record buffer, while notes, track number
// and track time are edited in work buffers: LoadWork fills these from the record and CheckControl
// puts them back. The remaining overrides tie the base to the file's own insert check, update and
// delete.
constexpr int kLowestTrackNumber = 1;
constexpr int kHighestTrackNumber = 999;
// Room for whatever is typed into the time entry; its picture reads the
// first cells only.
constexpr std::size_t kTimeEntrySize = 64;

// What tells the two forms' layouts apart, one row a form.
struct ChildFormRow {
  CatalogueFileId file;
  // A function, not a ready definition, so the rows can be constexpr and ChildLayout builds a
  // fresh window definition for each form.
  platform::WindowDefinition (*definition)();
  int sheet;
  int first_field;
  int ok_button;
  int cancel_button;
  int add_another_button;
};

// Filled by position, so the values must keep the order of the fields in ChildFormRow; the last
// five are plain ints, and a swap among them would still compile.
constexpr ChildFormRow kPerformerFormRow{
    CatalogueFileId::kPerformers,  &PerformerFormDefinition, performer_form::Sheet,
    performer_form::DetailsPrompt, performer_form::Ok,       performer_form::Cancel,
    performer_form::AddAnother};
constexpr ChildFormRow kTrackFormRow{
    CatalogueFileId::kTracks, &TrackFormDefinition, track_form::Sheet,     track_form::TrackNumber,
    track_form::Ok,           track_form::Cancel,   track_form::AddAnother};

UpdateFormLayout ChildLayout(const ChildFormRow& row) {
  UpdateFormLayout layout;
  layout.file = row.file;
  layout.files = {row.file};
  layout.definition = row.definition();
  layout.sheet = row.sheet;
  layout.first_field = row.first_field;
  layout.ok_button = row.ok_button;
  layout.cancel_button = row.cancel_button;
  layout.add_another_button = row.add_another_button;
  return layout;
}

class PerformerForm : public UpdateForm {
 public:
  PerformerForm() : UpdateForm(ChildLayout(kPerformerFormRow)), notes_(kPerformerNotesSize) {}

 protected:
  // The parent is taken from the record buffer, so its reference number has to be there before an
  // insert is asked for.
  bool MayInsert() override { return MayInsertChildOf(Performers().record.reference_number); }
  void LoadWork() override { notes_.Load(Performers().Notes()); }
  void BindControls(platform::Window& window) override {
    PerformersRecord& record = Performers().record;
    window.Bind(performer_form::Details, TextField(record.performersDetails));
    window.Bind(performer_form::Notes, notes_.Descriptor());
    window.Bind(performer_form::Reference, ShortField(record.reference_number));
  }
  bool CheckControl(platform::Window&, int field) override {
    // Until this runs for the notes control, edited notes stand in notes_ and not in the file's
    // buffer. The other fields are bound to the record itself and need nothing copied.
    if (field == performer_form::Notes) notes_.Store(Performers().Notes());
    return true;
  }
  int UpdateRecord(const RecordAsRead& as_read) override { return UpdatePerformer(&as_read); }
  int DeleteRecord(const RecordAsRead& as_read) override { return DeletePerformer(&as_read); }

 private:
  platform::WorkText notes_;
};

// The number and the time may hold something unusable while they are typed, so they are kept apart
// from the record until CheckControl accepts them.
class TrackForm : public UpdateForm {
 public:
  TrackForm()
      : UpdateForm(ChildLayout(kTrackFormRow)), time_(kTimeEntrySize), notes_(kTrackNotesSize) {}

 protected:
  bool MayInsert() override { return MayInsertChildOf(Tracks().record.reference_number); }
  void LoadWork() override {
    const TracksRecord& record = Tracks().record;
    number_.Set(record.track_number);
    // The stored seconds are shown as text; AcceptStoredSeconds in CheckControl turns the text
    // back into seconds.
    time_.Load(StoredSecondsText(record.track_time));
    notes_.Load(Tracks().Notes());
  }
  void BindControls(platform::Window& window) override {
    TracksRecord& record = Tracks().record;
    window.Bind(track_form::TrackNumber, number_.Descriptor());
    window.Bind(track_form::TrackTime, time_.Descriptor());
    window.Bind(track_form::Title, TextField(record.title));
    window.Bind(track_form::Notes, notes_.Descriptor());
    window.Bind(track_form::Reference, ShortField(record.reference_number));
  }
  // False refuses the control's value and leaves the record's field as it was. True means the
  // record may be used as it now stands.
  bool CheckControl(platform::Window& window, int field) override {
    TracksRecord& record = Tracks().record;
    switch (field) {
      case track_form::TrackNumber:
        // Checked as typed, before it is cut to the field's 16 bits.
        if (!number_.Within(kLowestTrackNumber, kHighestTrackNumber)) {
          ShowStandardMessage(message::kRangeError, "TRACK NUMBER",
                              std::to_string(kLowestTrackNumber),
                              std::to_string(kHighestTrackNumber));
          return false;
        }
        // Nothing is lost in the cast, as 999 is the highest number let through. Cut first, a
        // typed 65537 would have become 1 and passed the range check.
        record.track_number = static_cast<int16_t>(number_.Value());
        return true;
      case track_form::TrackTime: {
        const std::optional<int16_t> seconds =
            AcceptStoredSeconds(window, field, time_, "TRACK TIME");
        // Tests whether there is a value, not whether it is zero: a time of 0 seconds is stored,
        // while an empty result leaves track_time unchanged.
        if (!seconds) return false;
        record.track_time = *seconds;
        return true;
      }
      case track_form::Notes:
        notes_.Store(Tracks().Notes());
        return true;
      default:
        return true;
    }
  }
  int UpdateRecord(const RecordAsRead& as_read) override { return UpdateTrack(&as_read); }
  int DeleteRecord(const RecordAsRead& as_read) override { return DeleteTrack(&as_read); }

 private:
  platform::WorkNumber number_;
  platform::WorkText time_;
  platform::WorkText notes_;
};

}  // namespace

platform::WindowDefinition PerformerFormDefinition() {
  namespace f = performer_form;
  platform::WindowDefinition definition;
  FormWindow(definition, kPerformerFormLabel, "Update the PERFORMERS File", 289, 111,
             "UpdatePERFORMERS");
  ControlDefinition details =
      WithMessage(Control(ControlKind::Entry, 63, 38, 200, 10, "", f::GeneralTab),
                  "DETAILS OF INDIVIDUAL ARTISTS");
  details.format = "s50";
  ControlDefinition add_another =
      WithMessage(Control(ControlKind::Button, 17, 90, platform::DefaultSize, platform::DefaultSize,
                          "Add Another Performer", f::GeneralTab),
                  "Add Another Record");
  // The place in this list gives a control its number, so the order has to agree with
  // performer_form; BindControls, CheckControl and kPerformerFormRow use those numbers.
  definition.controls = {
      Control(ControlKind::Sheet, 4, 4, 278, 76, ""),
      Control(ControlKind::Prompt, 8, 38, 49, 21, "PERFORMERS DETAILS:", f::GeneralTab),
      details,
      add_another,
      Control(ControlKind::Prompt, 8, 20, 49, platform::DefaultSize, "NOTES:", f::NotesTab),
      NotesBox(61, 20, 200, 54, "EXTRA INFORMATION ABOUT THIS ARTIST", f::NotesTab),
      HiddenReference(61, 20, 27, "REFERENCE TO MASTER FILE"),
      OkButton(120, 90),
      Button(169, 90, 45, 14, "Cancel"),
      HelpButton(218, 90),
      SheetTab("General", f::Sheet),
      SheetTab("NOTES", f::Sheet),
  };
  definition.SetStretch(f::Notes, platform::Stretch::Grow);
  // CentreFormButtons is given Ok's number alone, so Cancel and Help must be the next two. The
  // assertion stops the build if the numbers no longer run that way.
  static_assert(f::Cancel == f::Ok + 1 && f::Help == f::Ok + 2);
  CentreFormButtons(definition, f::Ok);
  return definition;
}

platform::WindowDefinition TrackFormDefinition() {
  namespace f = track_form;
  constexpr int kNatural = platform::DefaultSize;
  platform::WindowDefinition definition;
  FormWindow(definition, kTrackFormLabel, "Update the TRACKS File", 340, 133, "UpdateTRACKS");
  ControlDefinition number = WithMessage(
      Control(ControlKind::Spin, 79, 39, kNatural, kNatural, "", f::GeneralTab), "TRACK NUMBER");
  number.format = "n_3";
  // The same two constants set the spin's range, the check in CheckControl and its message, so a
  // change to them keeps the three in step.
  number.range_low = kLowestTrackNumber;
  number.range_high = kHighestTrackNumber;
  // Bound to the typed text, which the form reads through "T4" itself.
  ControlDefinition time =
      WithMessage(Control(ControlKind::Entry, 79, 60, kNatural, kNatural, "", f::GeneralTab),
                  "LENGTH OF TRACK");
  ControlDefinition title =
      WithMessage(Control(ControlKind::Entry, 79, 82, 200, 10, "", f::GeneralTab), "TRACK TITLE");
  title.format = "s50";
  ControlDefinition add_another = WithMessage(
      Control(ControlKind::Button, 9, 112, kNatural, kNatural, "Add more tracks..", f::GeneralTab),
      "Add Another Record");
  // Here the hidden reference comes after the three buttons, not before them as in the performer
  // form, so a number from performer_form cannot stand in for one from track_form.
  definition.controls = {
      Control(ControlKind::Sheet, 4, 4, 329, 100, ""),
      number,
      Control(ControlKind::Prompt, 10, 41, kNatural, kNatural, "TRACK NUMBER:", f::GeneralTab),
      time,
      Control(ControlKind::Prompt, 10, 60, kNatural, kNatural, "TRACK TIME:", f::GeneralTab),
      Control(ControlKind::Prompt, 10, 82, 49, kNatural, "TITLE:", f::GeneralTab),
      title,
      add_another,
      Control(ControlKind::Prompt, 8, 20, 49, kNatural, "NOTES:", f::NotesTab),
      NotesBox(61, 20, 247, 72, "SPECIAL NOTES RELATED TO THIS TRACK", f::NotesTab),
      OkButton(188, 112),
      Button(237, 112, 45, 14, "Cancel"),
      HelpButton(286, 112),
      HiddenReference(61, 20, 100, "MASTER REFERENCE NUMBER"),
      SheetTab("General", f::Sheet),
      SheetTab("NOTES", f::Sheet),
  };
  definition.SetStretch(f::Notes, platform::Stretch::Grow);
  static_assert(f::Cancel == f::Ok + 1 && f::Help == f::Ok + 2);
  CentreFormButtons(definition, f::Ok);
  return definition;
}

void UpdatePerformersForm() {
  // A new form object for each call, so the work buffers carry nothing over from an earlier run.
  PerformerForm form;
  form.Run();
}

void UpdateTracksForm() {
  // The object owns the work buffers its controls are bound to, so it has to live until Run
  // returns.
  TrackForm form;
  form.Run();
}

}  // namespace songloft::app
