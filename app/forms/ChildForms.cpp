// The performer and track forms (see ChildForms.h).
#include "app/forms/ChildForms.h"

#include <string>

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/StoredTime.h"
#include "app/forms/UpdateForm.h"
#include "platform/WorkBuffers.h"
#include "values/PictureFormat.h"
#include "values/TypeCodes.h"

namespace songloft::app {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;

constexpr int kLowestTrackNumber = 1;
constexpr int kHighestTrackNumber = 999;
// Room for whatever is typed into the time entry; its picture reads the
// first cells only.
constexpr std::size_t kTimeEntrySize = 64;

ControlDefinition Control(ControlKind kind, int x, int y, int width, int height, std::string text,
                          int parent = 0) {
  ControlDefinition control;
  control.kind = kind;
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  control.text = std::move(text);
  control.parent = parent;
  return control;
}

ControlDefinition WithMessage(ControlDefinition control, std::string message) {
  control.message = std::move(message);
  return control;
}

void FormWindow(platform::WindowDefinition& definition, std::string_view label, std::string caption,
                int width, int height, std::string help_id) {
  definition.label = std::string(label);
  definition.caption = std::move(caption);
  definition.kind = platform::WindowKind::MdiChild;
  definition.placement = platform::Placement::Default;
  definition.width = width;
  definition.height = height;
  definition.system_menu = true;
  definition.maximise_box = true;
  definition.background = platform::Background::Grey;
  definition.font = {"MS Sans Serif", 8};
  definition.help_id = std::move(help_id);
}

ControlDefinition Button(int x, int y, int width, int height, std::string text) {
  return Control(ControlKind::Button, x, y, width, height, std::move(text));
}

ControlDefinition OkButton(int x, int y) {
  ControlDefinition ok = Button(x, y, 45, 14, "OK");
  ok.is_default = true;
  return ok;
}

ControlDefinition HelpButton(int x, int y) {
  ControlDefinition help = Button(x, y, 45, 14, "Help");
  help.action = platform::StandardAction::Help;
  return help;
}

ControlDefinition NotesBox(int x, int y, int width, int height, std::string message, int tab) {
  ControlDefinition notes =
      WithMessage(Control(ControlKind::TextBox, x, y, width, height, "", tab), std::move(message));
  notes.vertical_scroll = true;
  return notes;
}

ControlDefinition HiddenReference(int x, int y, int width, std::string message) {
  ControlDefinition reference =
      WithMessage(Control(ControlKind::Entry, x, y, width, 10, ""), std::move(message));
  reference.format = "n_6";
  reference.hidden = true;
  return reference;
}

values::ValueDescriptor TextField(std::span<char> field) {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeString;
  descriptor.size = static_cast<uint32_t>(field.size());
  descriptor.address = field.data();
  return descriptor;
}

values::ValueDescriptor ShortField(int16_t& field) {
  values::ValueDescriptor descriptor;
  descriptor.type = values::kTypeShort;
  descriptor.size = values::kShortWidth;
  descriptor.address = &field;
  return descriptor;
}

UpdateFormLayout PerformerLayout() {
  UpdateFormLayout layout;
  layout.file = CatalogueFileId::kPerformers;
  layout.files = {CatalogueFileId::kPerformers};
  layout.definition = PerformerFormDefinition();
  layout.sheet = performer_form::Sheet;
  layout.first_field = performer_form::DetailsPrompt;
  layout.ok_button = performer_form::Ok;
  layout.cancel_button = performer_form::Cancel;
  layout.add_another_button = performer_form::AddAnother;
  return layout;
}

UpdateFormLayout TrackLayout() {
  UpdateFormLayout layout;
  layout.file = CatalogueFileId::kTracks;
  layout.files = {CatalogueFileId::kTracks};
  layout.definition = TrackFormDefinition();
  layout.sheet = track_form::Sheet;
  layout.first_field = track_form::TrackNumber;
  layout.ok_button = track_form::Ok;
  layout.cancel_button = track_form::Cancel;
  layout.add_another_button = track_form::AddAnother;
  return layout;
}

class PerformerForm : public UpdateForm {
 public:
  PerformerForm() : UpdateForm(PerformerLayout()), notes_(kPerformerNotesSize) {}

 protected:
  bool MayInsert() override { return MayInsertChildOf(Performers().record.reference_number); }
  void LoadWork() override { notes_.Load(Performers().Notes()); }
  void BindControls(platform::Window& window) override {
    PerformersRecord& record = Performers().record;
    window.Bind(performer_form::Details, TextField(record.performersDetails));
    window.Bind(performer_form::Notes, notes_.Descriptor());
    window.Bind(performer_form::Reference, ShortField(record.reference_number));
  }
  bool CheckControl(platform::Window&, int field) override {
    if (field == performer_form::Notes) notes_.Store(Performers().Notes());
    return true;
  }
  int UpdateRecord() override { return UpdatePerformer(); }
  int DeleteRecord() override { return DeletePerformer(); }

 private:
  platform::WorkText notes_;
};

class TrackForm : public UpdateForm {
 public:
  TrackForm() : UpdateForm(TrackLayout()), time_(kTimeEntrySize), notes_(kTrackNotesSize) {}

 protected:
  bool MayInsert() override { return MayInsertChildOf(Tracks().record.reference_number); }
  void LoadWork() override {
    const TracksRecord& record = Tracks().record;
    number_.Set(record.track_number);
    time_.Load(
        values::Format(values::Value::FromInteger(TimeValueOfStoredSeconds(record.track_time)),
                       kStoredTimePicture));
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
  bool CheckControl(platform::Window&, int field) override {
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
        record.track_number = static_cast<int16_t>(number_.Value());
        return true;
      case track_form::TrackTime: {
        const values::Value read = values::Deformat(time_.Text(), kStoredTimePicture);
        const std::optional<int16_t> seconds = StoredSecondsOfTimeValue(read.ToInteger());
        if (!seconds) {
          ShowStandardMessage(message::kRangeError, "TRACK TIME", kShortestStoredTimeText,
                              kLongestStoredTimeText);
          return false;
        }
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
  int UpdateRecord() override { return UpdateTrack(); }
  int DeleteRecord() override { return DeleteTrack(); }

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
      Control(ControlKind::Tab, 0, 0, platform::DefaultSize, platform::DefaultSize, "General",
              f::Sheet),
      Control(ControlKind::Tab, 0, 0, platform::DefaultSize, platform::DefaultSize, "NOTES",
              f::Sheet),
  };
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
      Control(ControlKind::Tab, 0, 0, kNatural, kNatural, "General", f::Sheet),
      Control(ControlKind::Tab, 0, 0, kNatural, kNatural, "NOTES", f::Sheet),
  };
  return definition;
}

void UPDATEPERFORMERS() {
  PerformerForm form;
  form.Run();
}

void UPDATETRACKS() {
  TrackForm form;
  form.Run();
}

}  // namespace songloft::app
