// Message boxes, pop-up menus and file dialogs: the procedure waits for the person's
// answer without the program lock; the view answers through the model.
#include "platform/Runtime.h"

#include <algorithm>

#include "platform/ProgramLock.h"
#include "platform/RuntimeState.h"

namespace songloft::platform {

using detail::current_thread;

// The request is stored in pending_boxes_ before the view sees it, so a view that answers from
// inside its own call finds the box and is not refused. With no view, or once the program is
// ending, FallbackAnswer replies at once and nothing is registered.
int Runtime::ShowMessage(MessageBoxRequest request) {
  ProgramLockReleased released;
  View* view = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (view_ == nullptr || ending_) return FallbackAnswer(request.buttons, request.default_button);
    // Pop-ups and file dialogs draw their ids from the same counter, so an id names one request
    // across the three kinds and WakeAnswered can match threads by id alone.
    request.id = next_box_++;
    pending_boxes_[request.id] = request;
    view = view_;
  }
  // Called without mutex_, because the answering methods lock it themselves.
  view->ShowMessageBox(request);
  std::unique_lock guard(mutex_);
  // Idle only once the view knows of the box.
  SetActivity(ThreadActivity::WaitingForAnswer, 0);
  if (current_thread != nullptr) current_thread->answer_for = request.id;
  changed_.notify_all();
  // The answer may already be there; the wait then ends at once without letting go of the mutex.
  // Shutdown sets ending_, which frees a thread whose box nobody answered.
  changed_.wait(guard, [&] { return answers_.count(request.id) != 0 || ending_; });
  auto found = answers_.find(request.id);
  const int answer = found != answers_.end()
                         ? found->second
                         : FallbackAnswer(request.buttons, request.default_button);
  if (found != answers_.end()) answers_.erase(found);
  // After an ending the request can still be pending. Erasing it makes a late answer be refused
  // instead of staying in answers_ with no reader.
  pending_boxes_.erase(request.id);
  SetActivity(ThreadActivity::Running, 0);
  guard.unlock();
  changed_.notify_all();
  return answer;
}

// Follows the steps of ShowMessage, with 0 for no choice: no view, a program that is ending, or an
// answer that named no enabled item.
int Runtime::ShowPopup(std::vector<PopupItem> items) {
  ProgramLockReleased released;
  View* view = nullptr;
  PopupRequest request;
  {
    std::lock_guard guard(mutex_);
    if (view_ == nullptr || ending_) return 0;
    request.id = next_box_++;
    request.items = std::move(items);
    pending_popups_[request.id] = request;
    view = view_;
  }
  view->ShowPopupMenu(request);
  std::unique_lock guard(mutex_);
  SetActivity(ThreadActivity::WaitingForAnswer, 0);
  if (current_thread != nullptr) current_thread->answer_for = request.id;
  changed_.notify_all();
  changed_.wait(guard, [&] { return popup_answers_.count(request.id) != 0 || ending_; });
  auto found = popup_answers_.find(request.id);
  const int answer = found != popup_answers_.end() ? found->second : 0;
  if (found != popup_answers_.end()) popup_answers_.erase(found);
  pending_popups_.erase(request.id);
  SetActivity(ThreadActivity::Running, 0);
  guard.unlock();
  changed_.notify_all();
  return answer;
}

std::optional<FileChoice> Runtime::ShowFileDialog(FileDialogRequest request) {
  ProgramLockReleased released;
  View* view = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (view_ == nullptr || ending_) return std::nullopt;
    request.id = next_box_++;
    pending_file_dialogs_[request.id] = request;
    view = view_;
  }
  view->ShowFileDialog(request);
  std::unique_lock guard(mutex_);
  SetActivity(ThreadActivity::WaitingForAnswer, 0);
  if (current_thread != nullptr) current_thread->answer_for = request.id;
  changed_.notify_all();
  // The wait tests whether an entry exists, not whether it holds a file: a cancelled dialog is
  // stored as an empty optional and must end the wait too.
  changed_.wait(guard, [&] { return file_answers_.count(request.id) != 0 || ending_; });
  std::optional<FileChoice> answer;
  if (auto found = file_answers_.find(request.id); found != file_answers_.end()) {
    answer = found->second;
    file_answers_.erase(found);
  }
  pending_file_dialogs_.erase(request.id);
  SetActivity(ThreadActivity::Running, 0);
  guard.unlock();
  changed_.notify_all();
  return answer;
}

// The first answer removes the pending entry, so a second one, or one for an unknown id, is
// dropped.
void Runtime::AnswerFileDialog(int dialog, std::optional<FileChoice> choice) {
  {
    std::lock_guard guard(mutex_);
    auto found = pending_file_dialogs_.find(dialog);
    if (found == pending_file_dialogs_.end()) return;
    // An empty path or a filter the dialog did not offer is no choice.
    if (choice && (choice->path.empty() || choice->filter < 0 ||
                   (choice->filter > 0 &&
                    static_cast<size_t>(choice->filter) >= found->second.filters.size()))) {
      // With three filters 0 to 2 pass and 3 is refused; 0 passes even when the dialog offers no
      // filters.
      choice.reset();
    }
    file_answers_[dialog] = std::move(choice);
    pending_file_dialogs_.erase(found);
    WakeAnswered(dialog);
  }
  changed_.notify_all();
}

std::vector<FileDialogRequest> Runtime::PendingFileDialogs() {
  std::lock_guard guard(mutex_);
  std::vector<FileDialogRequest> dialogs;
  for (const auto& [id, dialog] : pending_file_dialogs_) dialogs.push_back(dialog);
  return dialogs;
}

std::optional<FileChoice> ChooseFile(FileDialogRequest request) {
  return Runtime::Current().ShowFileDialog(std::move(request));
}

void Runtime::AnswerMessageBox(int box, int button) {
  {
    std::lock_guard guard(mutex_);
    auto found = pending_boxes_.find(box);
    if (found == pending_boxes_.end() || (found->second.buttons & button) == 0) return;
    // The mask test passes any value that shares a bit with the offered buttons, so the value must
    // also be listed in Button::All.
    if (std::find(std::begin(Button::All), std::end(Button::All), button) ==
        std::end(Button::All)) {
      return;
    }
    answers_[box] = button;
    pending_boxes_.erase(found);
    WakeAnswered(box);
  }
  changed_.notify_all();
}

// A wrong choice still ends the wait, with 0, whereas a wrong button leaves its message box
// pending.
void Runtime::AnswerPopup(int popup, int choice) {
  {
    std::lock_guard guard(mutex_);
    auto found = pending_popups_.find(popup);
    if (found == pending_popups_.end()) return;
    // Only an enabled item's number is a choice; anything else is none.
    int answer = 0;
    for (const PopupItem& item : found->second.items) {
      if (!item.separator && item.enabled && item.number == choice) answer = choice;
    }
    popup_answers_[popup] = answer;
    pending_popups_.erase(found);
    WakeAnswered(popup);
  }
  changed_.notify_all();
}

// Hands out copies, so the caller can go through them after the mutex is released.
std::vector<MessageBoxRequest> Runtime::PendingMessageBoxes() {
  std::lock_guard guard(mutex_);
  std::vector<MessageBoxRequest> boxes;
  for (const auto& [id, box] : pending_boxes_) boxes.push_back(box);
  return boxes;
}

std::vector<PopupRequest> Runtime::PendingPopups() {
  std::lock_guard guard(mutex_);
  std::vector<PopupRequest> popups;
  for (const auto& [id, popup] : pending_popups_) popups.push_back(popup);
  return popups;
}

}  // namespace songloft::platform
