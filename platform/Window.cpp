// The procedure's handle on its window.
#include "platform/Window.h"

namespace songloft::platform {

// Gives a procedure an object for one window of the runtime's model. The constructor creates the
// window there and keeps its id, the methods forward to the current Runtime with that id, and the
// destructor disposes of it, so the state itself lives in the runtime. Creating does not open: a
// procedure calls Open, then loops on Accept, which fills event_, for as long as it returns true.
Window::Window(const WindowDefinition& definition) : id_(Runtime::Current().Create(definition)) {}

Window::~Window() {
  Runtime::Current().Dispose(id_);
}

void Window::Open() {
  // Close does not clear this mark, so it tells that Open was called, not that the window is open
  // now.
  opened_ = true;
  Runtime::Current().Open(id_);
}

void Window::Close() {
  Runtime::Current().Close(id_);
}

// Takes the next event into event_. When the runtime reports no more, event_ goes back to its
// default, so code after the loop does not see the last event again.
bool Window::Accept() {
  if (!Runtime::Current().Accept(id_, event_)) {
    event_ = EventRecord();
    return false;
  }
  // The control's value is stored before the caller handles the event, so its code works with the
  // new value. Menu items have negative fields and the window itself 0, so neither has a control
  // value to store.
  if (event_.event == Event::Accepted && event_.field > 0) {
    Runtime::Current().StoreControlValue(id_, event_.field);
  }
  return true;
}

void Window::SetRows(int field, std::vector<ListRow> rows) {
  // The rows are taken by value and moved on, so a caller that moves its own vector in avoids a
  // copy.
  Runtime::Current().SetRows(id_, field, std::move(rows));
}
std::vector<ListRow> Window::Rows(int field) const {
  return Runtime::Current().Rows(id_, field);
}
std::vector<int> Window::RowLevels(int field) const {
  return Runtime::Current().RowLevels(id_, field);
}
int Window::RowLevel(int field, int row) const {
  return Runtime::Current().RowLevel(id_, field, row);
}
void Window::InsertRows(int field, int before, std::vector<ListRow> rows) {
  Runtime::Current().InsertRows(id_, field, before, std::move(rows));
}
void Window::RemoveRows(int field, int first, int count) {
  Runtime::Current().RemoveRows(id_, field, first, count);
}
void Window::ReplaceRow(int field, int row, ListRow value) {
  Runtime::Current().ReplaceRow(id_, field, row, std::move(value));
}
void Window::Alert(int field, int key_code) {
  Runtime::Current().Alert(id_, field, key_code);
}
void Window::SetIcon(int field, int number, const std::string& file) {
  Runtime::Current().SetIcon(id_, field, number, file);
}
void Window::Bind(int field, const values::ValueDescriptor& variable) {
  Runtime::Current().Bind(id_, field, variable);
}

void Window::Post(int event, int field) {
  Runtime::Current().Post(id_, event, field);
}
void Window::Display(int field) {
  Runtime::Current().Display(id_, field);
}
void Window::Select(int field) {
  Runtime::Current().Select(id_, field);
}
int Window::Timer() const {
  return Runtime::Current().Timer(id_);
}
void Window::SetTimer(int hundredths) {
  Runtime::Current().SetTimer(id_, hundredths);
}
std::string Window::Caption() const {
  return Runtime::Current().Caption(id_);
}
void Window::SetCaption(const std::string& caption) {
  Runtime::Current().SetCaption(id_, caption);
}

void Window::SetStatusText(int section, const std::string& text) {
  Runtime::Current().SetStatusText(id_, section, text);
}

std::string Window::StatusText(int section) const {
  return Runtime::Current().StatusText(id_, section);
}

PropertyValue Window::Get(int field, Property property) const {
  return Runtime::Current().Get(id_, field, property);
}

void Window::Set(int field, Property property, const PropertyValue& value) {
  Runtime::Current().Set(id_, field, property, value);
}

void Window::StartAcceptAll() {
  Runtime::Current().StartAcceptAll(id_);
}
void Window::StopAcceptAll() {
  Runtime::Current().StopAcceptAll(id_);
}
void Window::SetSaveField(int field) {
  Runtime::Current().SetSaveField(id_, field);
}
void Window::SetUnsaved(bool unsaved) {
  Runtime::Current().SetUnsaved(id_, unsaved);
}
void Window::KeepOpen() {
  Runtime::Current().KeepOpen(id_);
}
bool Window::InAcceptAll() const {
  return Runtime::Current().InAcceptAll(id_);
}

// Belongs to no window, so no id is passed; the runtime's result goes back unchanged and a caller
// should check it.
bool StartProcedure(std::function<void()> procedure, std::size_t stack_bytes) {
  return Runtime::Current().StartProcedure(std::move(procedure), stack_bytes);
}

}  // namespace songloft::platform
