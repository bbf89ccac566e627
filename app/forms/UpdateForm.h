// The behaviour every update form shares: called with a request (insert,
// change or delete) and the record in its file's record buffer, it confirms
// or primes the record, shows it in its window for editing, checks every
// control and writes it when OK is pressed, and hands its caller a
// response. A form is a subclass that gives its window, binds its controls
// and adds its own checks; everything else happens here, the same for all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/RecordOperations.h"
#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"
#include "platform/GlobalRequest.h"
#include "platform/Window.h"
#include "platform/WindowDefinition.h"

namespace songloft::app {

// What the shared behaviour needs to know of one form's window and file.
struct UpdateFormLayout {
  CatalogueFileId file = CatalogueFileId::kRecordings;  // inserted into, changed, deleted
  std::vector<CatalogueFileId> files;                   // used for the length of the call
  platform::WindowDefinition definition;
  int sheet = 1;
  int first_field = 2;  // selected when the window opens and after a failed write
  int ok_button = 0;
  int cancel_button = 0;
  int add_another_button = 0;  // 0: the form has none
};

class UpdateForm {
 public:
  explicit UpdateForm(UpdateFormLayout layout);
  virtual ~UpdateForm() = default;
  UpdateForm(const UpdateForm&) = delete;
  UpdateForm& operator=(const UpdateForm&) = delete;

  // One call: reads the global request and the record buffer, leaves the
  // written record there and sets the global response. A change or delete
  // of a record that is no longer in the file (another program removed it
  // since the caller read it) writes nothing, says so with message 35 and
  // answers completed, so that the caller rebuilds its page.
  void Run();

 protected:
  // An insert the form refuses before its window opens (already reported);
  // the call ends cancelled.
  virtual bool MayInsert() { return true; }
  // Where a form numbers and stores a new record before its window opens
  // (the recording form). REQUIRES: the saved record is in the buffer.
  // False when it failed: the window, when it opens, closes at once.
  virtual bool StoreBeforeOpening() { return true; }
  // Binds the controls to the record or to work variables.
  virtual void BindControls(platform::Window& window) = 0;
  // The record buffer into the work variables, before a record is shown.
  virtual void LoadWork() {}
  // A control's own check when it is accepted, storing its work variable
  // into the record when it passes. False after the failure was reported:
  // the validation pass ends and the focus stays on the control.
  virtual bool CheckControl(platform::Window& window, int field) {
    (void)window;
    (void)field;
    return true;
  }
  // The file's update and delete with their cascades, refused when the
  // stored record is no longer as_read; 0 done, else failed (reported),
  // kChangedElsewhere when it was changed since it was read.
  virtual int UpdateRecord(const RecordAsRead& as_read) = 0;
  virtual int DeleteRecord(const RecordAsRead& as_read) = 0;
  // The write of an insert on OK; 0 when done, else the error number. The
  // default adds the record.
  virtual int32_t WriteInsert();
  // Reports a failed insert write (error number given); the form stays.
  virtual void ReportInsertFailure(int32_t error);
  // The window is closing (EVENT:CloseWindow or EVENT:CloseDown).
  virtual void Closing() {}
  // The form's own set-up once its window is open, and its end once the
  // window's loop has ended (the window is still there).
  virtual void WindowOpened(platform::Window& window) { (void)window; }
  virtual void WindowEnded() {}
  // Offered every accepted event before the shared handling; true when the
  // form took it.
  virtual bool TakeEvent(platform::Window& window) {
    (void)window;
    return false;
  }

  const platform::ProcedureCall& Call() const { return call_; }
  platform::ProcedureCall& Call() { return call_; }
  const UpdateFormLayout& Layout() const { return layout_; }
  // The record buffer and memo as the form received them.
  void RestoreSavedRecord();
  void SaveRecord();
  // Whether the record buffer or memo differ from the saved record.
  bool HoldsChanges() const;

 private:
  bool ConfirmStoredRecord();
  bool ReadStored();
  void ChangedElsewhere(platform::Window& window);
  void DeleteDialogue();
  void RunWindow();
  void Refresh(platform::Window& window);
  void ShowRecord(platform::Window& window);
  void Write(platform::Window& window);
  void AddAnother(platform::Window& window);

  UpdateFormLayout layout_;
  platform::ProcedureCall call_;
  std::vector<uint8_t> saved_record_;
  std::string saved_notes_;
  RecordAsRead as_read_;  // the stored record a change or delete started from
  bool added_another_ = false;
  bool adding_another_ = false;  // the validation pass runs for the add-another button
  bool force_refresh_ = false;
};

// Whether a new child (a performer or track primed with link) may be
// stored under the recording in this thread's RECORDINGS buffer: its number
// must fit a link (1 to 32767, 0 being left out of the child's key) and be
// the one the child was primed with. Shows message 10 when not.
bool MayInsertChildOf(int16_t link);

// "Adding a PERFORMERS Record", "Changing a TRACKS Record".
std::string UpdateFormCaption(int request, std::string_view file_name);

}  // namespace songloft::app
