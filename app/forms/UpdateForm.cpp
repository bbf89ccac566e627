// The shared behaviour of the update forms (see UpdateForm.h).
#include "app/forms/UpdateForm.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/catalogue/RecordOperations.h"
#include "app/catalogue/StandardMessages.h"
#include "app/catalogue/UsageCounts.h"
#include "app/catalogue/WordIndex.h"
#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"

namespace songloft::app {
namespace {

namespace Button = platform::Button;
namespace Event = platform::Event;
namespace Request = platform::Request;
namespace Response = platform::Response;

constexpr std::string_view kRecordChangedCaption = "Record Changed";

}  // namespace

// Both tests are needed. A recording numbered 0 would match a link of 0 but falls below the range.
// Number 65537 cut down to 16 bits would give a link of 1, and since the comparison is made in 32
// bits, 1 does not match 65537.
bool MayInsertChildOf(int16_t link) {
  const int32_t recording = Recordings().record.reference_number;
  if (recording >= 1 && recording <= kHighestLinkableReference && link == recording) return true;
  ShowStandardMessage(message::kRangeError, "UNIQUE REFERENCE NUMBER", "1",
                      std::to_string(kHighestLinkableReference));
  return false;
}

std::string UpdateFormCaption(int request, std::string_view file_name) {
  return std::string(request == Request::Insert ? "Adding a " : "Changing a ") +
         std::string(file_name) + " Record";
}

UpdateForm::UpdateForm(UpdateFormLayout layout) : layout_(std::move(layout)) {}

// Takes a byte copy of the whole fixed-length record and a separate copy of its memo, which is
// held outside the record buffer. A later call replaces the earlier copy.
void UpdateForm::SaveRecord() {
  const FileDeclaration& declaration = DeclarationOf(layout_.file);
  const uint8_t* record = ThreadRecord(layout_.file);
  saved_record_.assign(record, record + declaration.record_length);
  saved_notes_ = ThreadNotes(layout_.file);
}

bool UpdateForm::HoldsChanges() const {
  const uint8_t* record = ThreadRecord(layout_.file);
  return !std::equal(saved_record_.begin(), saved_record_.end(), record) ||
         saved_notes_ != ThreadNotes(layout_.file);
}

// Needs an earlier SaveRecord, since the length copied is that of the saved bytes. Run takes the
// copy before it calls any of the form's hooks.
void UpdateForm::RestoreSavedRecord() {
  std::memcpy(ThreadRecord(layout_.file), saved_record_.data(), saved_record_.size());
  ThreadNotes(layout_.file) = saved_notes_;
}

void UpdateForm::Run() {
  // The files stay in use until the response is handed back.
  {
    std::vector<std::unique_ptr<FileUse>> uses;
    for (CatalogueFileId file : layout_.files) {
      uses.push_back(std::make_unique<FileUse>(file));
      // A file that cannot be used ends the call before the record buffer is read or a window
      // opened. The uses already taken are released as the vector is destroyed.
      if (!uses.back()->Used()) {
        call_.Finish();
        return;
      }
    }
    SaveRecord();
    switch (call_.entry_request) {
      case Request::Insert:
        if (MayInsert()) RunWindow();
        break;
      case Request::Change:
      case Request::Delete:
        if (!ConfirmStoredRecord()) {
          // The caller's page shows a record that is gone: completed makes
          // it rebuild the page from what the file holds now.
          call_.response = Response::Completed;
        } else if (call_.entry_request == Request::Change) {
          RunWindow();
        } else {
          DeleteDialogue();
        }
        break;
      default:
        break;
    }
  }
  // Cancelling the last blank entry sets the response to cancelled even when earlier ones were
  // added. With two records stored and a third cancelled, the caller still gets completed.
  if (added_another_) call_.response = Response::Completed;  // records were stored
  call_.Finish();
}

// A change or delete works on the record as the file holds it now: another
// program may have changed it, or removed it, since the caller's list was
// read, and a form must neither write over it from a stale buffer nor
// report a delete of nothing.
bool UpdateForm::ConfirmStoredRecord() {
  if (!ReadStored()) {
    ShowStandardMessage(message::kRecordRetrievalError, DeclarationOf(layout_.file).label);
    return false;
  }
  SaveRecord();
  return true;
}

// Reads the record again under the engine's watch and keeps it as read, so
// that the write refuses it once another program has changed it.
bool UpdateForm::ReadStored() {
  driver::FileControlBlock& block = ThreadBlock(layout_.file);
  int32_t result = driver::Perform(block, driver::op::kPositionFile).error;
  const std::string position = driver::PopText();
  if (result == 0) result = driver::Perform(block, driver::op::kWatch).error;
  if (result == 0) {
    driver::PushText(position);
    result = driver::Perform(block, driver::op::kRegetFile).error;
  }
  if (result != 0) return false;
  const uint8_t* record = ThreadRecord(layout_.file);
  as_read_.record.assign(record, record + DeclarationOf(layout_.file).record_length);
  as_read_.notes = ThreadNotes(layout_.file);
  return true;
}

// Another program changed the record since the form read it (message 15
// said so): the form reads it again and the person chooses between its
// values and their own, which the next OK then writes over it.
void UpdateForm::ChangedElsewhere(platform::Window& window) {
  const FileDeclaration& declaration = DeclarationOf(layout_.file);
  uint8_t* record = ThreadRecord(layout_.file);
  const std::vector<uint8_t> typed(record, record + declaration.record_length);
  const std::string typed_notes = ThreadNotes(layout_.file);
  if (!ReadStored()) {
    // Removed meanwhile: the caller rebuilds its page from the file.
    ShowStandardMessage(message::kRecordRetrievalError, declaration.label);
    call_.response = Response::Completed;
    window.Post(Event::CloseWindow);
    return;
  }
  const int answer = platform::Message(
      "Another program changed this record after you opened it; your changes are not saved.|"
      "Yes shows the values it stored.  No keeps your changes here, for OK to save them over "
      "its values.",
      kRecordChangedCaption, platform::MessageIcon::Question, Button::Yes | Button::No,
      Button::Yes);
  if (answer == Button::Yes) {
    SaveRecord();
  } else {
    std::copy(typed.begin(), typed.end(), record);
    ThreadNotes(layout_.file) = typed_notes;
  }
  window.SetUnsaved(HoldsChanges());
  ShowRecord(window);
  window.Select(layout_.first_field);
}

void UpdateForm::DeleteDialogue() {
  if (ShowStandardMessage(message::kConfirmDelete) != Button::Ok) return;
  for (;;) {
    call_.response = Response::Cancelled;
    int failed = 0;
    {
      platform::BusyCursor busy;
      failed = DeleteRecord(as_read_);
    }
    // A record another program changed is left for the person to see in
    // the caller's list, rebuilt from the file.
    if (failed == 0 || failed == kChangedElsewhere) {
      call_.response = Response::Completed;
      return;
    }
    if (ShowStandardMessage(message::kRecordDeleteError) != Button::Yes) return;
  }
}

void UpdateForm::RunWindow() {
  bool close_at_once = false;
  if (call_.entry_request == Request::Insert) {
    RestoreSavedRecord();
    close_at_once = !StoreBeforeOpening();
  }
  platform::Window window(layout_.definition);
  LoadWork();
  BindControls(window);
  window.Open();
  // Exit asks before it drops what the person changed here.
  window.SetSaveField(layout_.ok_button);
  if (layout_.add_another_button != 0) {
    window.Hide(layout_.add_another_button, call_.request != Request::Insert);
  }
  WindowOpened(window);
  window.SetCaption(UpdateFormCaption(call_.request, DeclarationOf(layout_.file).label));
  if (close_at_once) window.Post(Event::CloseWindow);

  bool opened_before = false;
  while (window.Accept()) {
    if (TakeEvent(window)) continue;
    const int event = window.Event();
    const int field = window.Field();
    if (field == 0) {
      switch (event) {
        case Event::OpenWindow:
          if (!opened_before) {
            opened_before = true;
            Refresh(window);
          }
          window.Select(layout_.first_field);
          break;
        case Event::GainFocus:
          force_refresh_ = true;
          Refresh(window);
          break;
        case Event::Completed:
          if (adding_another_) {
            adding_another_ = false;
            AddAnother(window);
          } else {
            Write(window);
          }
          break;
        case Event::CloseWindow:
        case Event::CloseDown:
          Closing();
          break;
        default:
          break;
      }
      continue;
    }
    if (field == layout_.sheet) {
      if (event == Event::Accepted || event == Event::NewSelection || event == Event::TabChanging ||
          event == Event::Selected) {
        Refresh(window);
      }
      continue;
    }
    if (event != Event::Accepted) continue;
    if (field == layout_.ok_button) {
      adding_another_ = false;
      if (call_.entry_request == Request::Insert || call_.entry_request == Request::Change) {
        window.StartAcceptAll();
      } else {
        window.Post(Event::Completed);
      }
    } else if (field == layout_.cancel_button) {
      call_.response = Response::Cancelled;
      window.Post(Event::CloseWindow);
    } else if (field == layout_.add_another_button && call_.request == Request::Insert) {
      // The record is checked as OK would check it before it is stored.
      adding_another_ = true;
      window.StartAcceptAll();
    } else {
      const bool passed = CheckControl(window, field);
      window.SetUnsaved(HoldsChanges());
      if (!passed) {
        window.StopAcceptAll();
        adding_another_ = false;
        window.Select(field);
      }
    }
  }
  WindowEnded();
  window.Close();
}

void UpdateForm::Refresh(platform::Window& window) {
  // During a validation pass the controls are accepted one after another, and redisplaying is left
  // out until the pass is over.
  if (window.InAcceptAll()) return;
  window.Display();
  force_refresh_ = false;
}

void UpdateForm::ShowRecord(platform::Window& window) {
  // The work variables must be reloaded first, or controls bound to them would still show the
  // previous entry.
  LoadWork();
  window.Display();
}

int32_t UpdateForm::WriteInsert() {
  return driver::Perform(ThreadBlock(layout_.file), driver::op::kAdd).error;
}

void UpdateForm::ReportInsertFailure(int32_t) {
  ShowStandardMessage(message::kRecordInsertError);
}

void UpdateForm::Write(platform::Window& window) {
  if (call_.request == Request::Insert) {
    WordIndexUpkeep words;
    const int32_t error = WriteInsert();
    if (error == 0) {
      words.WrittenAlone(layout_.file, ThreadRecord(layout_.file), ThreadNotes(layout_.file));
      call_.response = Response::Completed;
      window.Post(Event::CloseWindow);
      return;
    }
    ReportInsertFailure(error);
    window.Select(layout_.first_field);
    return;
  }
  if (call_.request != Request::Change) return;
  for (;;) {
    call_.response = Response::Cancelled;
    int failed = 0;
    {
      platform::BusyCursor busy;
      failed = UpdateRecord(as_read_);
    }
    if (failed == 0) {
      call_.response = Response::Completed;
      window.Post(Event::CloseWindow);
      return;
    }
    if (failed == kChangedElsewhere) {
      ChangedElsewhere(window);
      return;
    }
    switch (ShowStandardMessage(message::kRecordUpdateError)) {
      case Button::Yes:
        continue;
      case Button::No:
        window.Post(Event::CloseWindow);
        return;
      case Button::Cancel:
        window.Display();
        window.Select(layout_.first_field);
        return;
      default:
        return;
    }
  }
}

void UpdateForm::AddAnother(platform::Window& window) {
  WordIndexUpkeep words;
  const int32_t error = driver::Perform(ThreadBlock(layout_.file), driver::op::kAdd).error;
  if (error == 0) {
    words.WrittenAlone(layout_.file, ThreadRecord(layout_.file), ThreadNotes(layout_.file));
    // Only a record actually stored makes the call completed.
    added_another_ = true;
    const FileDeclaration& declaration = DeclarationOf(layout_.file);
    std::memset(ThreadRecord(layout_.file), 0, declaration.record_length);
    RestoreSavedRecord();
    window.SetUnsaved(false);
    ShowRecord(window);
    // The next record is typed from its first field on, as when the form opened.
    window.Select(layout_.first_field);
    return;
  }
  if (error == driver::error::kCreatesDuplicateKey) return;
  ShowStandardMessage(message::kRecordInsertError);
  window.Select();
}

}  // namespace songloft::app
