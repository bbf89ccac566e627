// The browse list's calls of the update forms (see BrowseList.h): the
// buffer made ready for the request, the form run on the list's thread,
// and the page put right after what it wrote.
#include "app/browse/BrowseList.h"
#include "app/browse/UpdateFormSeam.h"
#include "app/catalogue/CatalogueFileId.h"
#include "app/catalogue/CatalogueFiles.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/GlobalRequest.h"
#include "values/RecordIntegers.h"

namespace songloft::app {

void BrowseList::CallUpdateForm(int request) {
  if (!FormAvailable()) return;
  view_.Close();
  if (request == platform::Request::Insert) {
    // The file has no current record, and the buffer starts blank.
    driver::Perform(block_, driver::op::kGetByPointer, {0});
    driver::ClearError();
    ClearThreadRecord(setup_.file);
    if (!setup_.range_field.empty()) {
      const FieldDeclaration* field = Field(setup_.range_field);
      if (field != nullptr)
        values::WriteIntegerField(field->type, block_.record + field->offset, range_value_);
    }
  }
  platform::SetGlobalRequest(request);
  RunUpdateForm(setup_.file);
  const int response = platform::GlobalResponse();
  form_response_ = response;
  view_.Open();
  if (response == platform::Response::Completed) {
    if (request == platform::Request::Delete) {
      if (current_row_ >= 1 && current_row_ <= row_count_) {
        row_queue_.erase(row_queue_.begin() + (current_row_ - 1));
        --row_count_;
      }
      rebuild_mode_ = 2;
      ResetView();
      RebuildPage();
    } else {
      // The record just written, found by its own position: its key value
      // would find the first of its duplicates.
      locate_position_ = view_.CurrentRecordPosition();
      locate_mode_ = locate_position_.empty() ? 2 : 1;
      LocateAndLoad();
    }
    if (failed_) return;
    BuildThumbTable();
    QueueSelectionEvent();
  }
  window_.Select(setup_.list);
  RefreshWindow();
}

}  // namespace songloft::app
