// A window as its procedure sees it: created from a definition, opened, run
// through its event loop with Accept, and closed and disposed of when the
// object goes. Every call works on the runtime's model (Runtime.h); none of
// them touches a widget.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/Events.h"
#include "platform/Runtime.h"
#include "platform/WindowDefinition.h"

namespace songloft::platform {

class Window {
 public:
  explicit Window(const WindowDefinition& definition);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Open();
  void Close();
  bool Opened() const { return opened_; }

  // The next event; false when the loop has ended (after a close event, or
  // once the window is closed). Event(), Field() and KeyCode() describe it.
  bool Accept();
  int Event() const { return event_.event; }
  int Field() const { return event_.field; }
  int KeyCode() const { return event_.key_code; }

  void Post(int event, int field = 0);
  void Display(int field = 0);  // 0: every control
  void Select(int field = 0);   // 0: the first control that takes the focus
  int Timer() const;
  void SetTimer(int hundredths);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetStatusText(int section, const std::string& text);  // 1-based
  std::string StatusText(int section) const;

  PropertyValue Get(int field, Property property) const;
  void Set(int field, Property property, const PropertyValue& value);
  void Enable(int field, bool enabled) { Set(field, Property::Enabled, std::int64_t{enabled}); }
  void Hide(int field, bool hidden) { Set(field, Property::Hidden, std::int64_t{hidden}); }

  // Lists and trees.
  void SetRows(int field, std::vector<ListRow> rows);
  std::vector<ListRow> Rows(int field) const;
  std::vector<int> RowLevels(int field) const;
  int RowLevel(int field, int row) const;  // 1-based; 0 beyond the rows
  // Rows changed in place (1-based), redrawn alone.
  void InsertRows(int field, int before, std::vector<ListRow> rows);
  void RemoveRows(int field, int first, int count);
  void ReplaceRow(int field, int row, ListRow value);
  void Alert(int field, int key_code);
  void SetIcon(int field, int number, const std::string& file);
  // Entries, text boxes, check boxes, options, drop lists and spin boxes
  // show the variable and, once the person changed them, store into it
  // when accepted (also in the accept-all pass).
  void Bind(int field, const values::ValueDescriptor& variable);

  // The whole-window validation pass: the value-holding controls get the
  // accepted event in field order, then the window gets EVENT:Completed
  // unless a check calls StopAcceptAll first.
  void StartAcceptAll();
  void StopAcceptAll();
  // See Runtime::SetSaveField, SetUnsaved and KeepOpen.
  void SetSaveField(int field);
  void SetUnsaved(bool unsaved);
  void KeepOpen();
  bool InAcceptAll() const;

 private:
  WindowId id_;
  bool opened_ = false;
  EventRecord event_;
};

// Starts a procedure on a new thread with at least the given stack.
bool StartProcedure(std::function<void()> procedure, std::size_t stack_bytes);

// What becomes of an exception that leaves a procedure: the handler gets
// its text on the procedure's thread and ends the process. Without one it
// is written to standard error and the process ends with exit code 2.
using UncaughtFailureHandler = void (*)(const std::string& what);
void SetUncaughtFailureHandler(UncaughtFailureHandler handler);

// The hourglass cursor while the object lives.
class BusyCursor {
 public:
  BusyCursor() { Runtime::Current().SetBusyCursor(true); }
  ~BusyCursor() { Runtime::Current().SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace songloft::platform
