// The table of standard messages and the "Halt" ending.
#include "app/catalogue/StandardMessages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "driver/Runtime.h"
#include "platform/MessageBox.h"

namespace songloft::app {
namespace {

using platform::Button::Cancel;
using platform::Button::No;
using platform::Button::Ok;
using platform::Button::Retry;
using platform::Button::Yes;
constexpr platform::MessageIcon kE = platform::MessageIcon::Exclamation;
constexpr platform::MessageIcon kQ = platform::MessageIcon::Question;

// A text is written with placeholders: %1 to %4 the given texts, %L the
// first in lower case, %E the error description.
struct StandardMessage {
  // The key that FindMessage looks up. It must be unique in the table, because the first match
  // wins.
  int number;
  platform::MessageIcon icon;
  std::string_view caption;
  int buttons;
  int default_button;
  std::string_view text;
  // The text of the second box, not of the message itself.
  std::string_view halt_text;  // the program ends afterwards unless empty
};

// The rows are found by number, so their order carries no meaning. A row with %E takes in the last
// error at the moment it is shown, not when the failure happened.
constexpr StandardMessage kMessages[] = {
    {message::kInvalidFile, kE, "Invalid File", Ok, Ok,
     "Error: (%E) accessing %1.  Press OK to end this application.", "Invalid File!"},
    {message::kInvalidKey, kQ, "Invalid Key", Yes | No, Yes,
     "%1 key file is invalid.  Do you want to rebuild the key?", ""},
    {message::kKeyRebuildError, kE, "Key Rebuild Error", Ok, Ok,
     "Error: (%E) repairing key for %1.  Press OK to end this application.",
     "Error Rebuilding Key!"},
    {message::kFileCreationError, kE, "File Creation Error", Ok, Ok,
     "Error: (%E) creating %1.  Press OK to end this application.", "File Creation Error!"},
    {message::kCreatedFileOpenError, kE, "File Creation Error", Ok, Ok,
     "Error: (%E) opening created file:%1.  Press OK to end this application.",
     "File Creation Error!"},
    {message::kRangeError, kE, "Range Error", Ok, Ok, "The value of %1 must be between %2 and %3.",
     ""},
    {message::kRecordInsertError, kE, "Record Insert Error", Ok, Ok,
     "An error was experienced during the update of record.  Error: %E.", ""},
    {message::kUpdateOperationError, kE, "Update Operation Error", Ok, Ok,
     "An error (%E) was experienced when attempting to update a record from the file.  Probable "
     "Cause: %1.",
     ""},
    {message::kRecordUpdateError, kE, "Record Update Error", Yes | No | Cancel, Cancel,
     "An error was experienced changing this record.  Do you want to try to save again?", ""},
    {message::kDeleteOperationError, kE, "Delete Operation Error", Ok, Ok,
     "An error (%E) was experienced when attempting to delete a record from the file %1.", ""},
    {message::kRecordDeleteError, kE, "Record Update Error", Yes | No | Cancel, Cancel,
     "An error was experienced deleting this record.  Do you want to try to save again?", ""},
    {message::kDuplicateKeyError, kE, "Duplicate Key Error", Ok, Ok,
     "Adding this record creates a duplicate entry for the key:%1", ""},
    {message::kAutoIncrementError, kE, "Auto Increment Error", Retry | Cancel, Cancel,
     "Attempts to automatically number this record have failed.  Error: %E.", ""},
    {message::kFileLoadError, kE, "File Load Error", Ok, Ok, "%1 File Load Error.  Error: %E.", ""},
    {message::kCancelRequest, kQ, "Cancel Request", Ok | Cancel, Cancel,
     "Are you certain you want to stop loading %1?", ""},
    {message::kFileEmpty, kE, "File Load Error", Ok, Ok,
     "%1 File Load Error.  The file you've requested contains no text.", ""},
    {message::kFileAccessError, kE, "File Access Error", Ok, Ok,
     "File (%1) could not be opened.  Error: %E.", ""},
    {message::kConfirmDelete, kQ, "Confirm Delete", Ok | Cancel, Cancel,
     "You've selected to delete the highlighted record.  Press OK to confirm deletion of this "
     "record.",
     ""},
    {message::kTransactionFramingError, kE, "Transaction Framing Error", Ok, Ok,
     "Error: (%E) attempting to frame the %L transaction on %2.  %1 transaction cancelled.", ""},
    {message::kRecordRetrievalError, kE, "Record Retrieval Error", Ok, Ok,
     "Error: (%E) attempting to access a record from the %1 file.  returning to previous window.",
     ""},
};

constexpr std::string_view kHaltCaption = "Halt";
// Kept apart from the table because message 2 ends the program only for some answers, while a
// halt_text in a row ends it whatever is pressed.
constexpr std::string_view kInvalidKeyHaltText = "Invalid Key!";

// The result points into the constant table and stays valid for the whole run. An unknown number
// gives nullptr, which both callers test before use.
const StandardMessage* FindMessage(int number) {
  for (const StandardMessage& entry : kMessages) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

// Removes blanks only, not tabs or line ends; a text of nothing but blanks becomes empty. The
// result is a view of the caller's characters and must not outlive them.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& character : lower) {
    // The detour through unsigned char is needed because tolower is undefined for negative values,
    // which a character above 127 gives where char is signed.
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  }
  return lower;
}

// Goes over the pattern once and never rescans what it has inserted, so a percent sign inside a
// file name or an error text comes out unchanged.
std::string FillIn(std::string_view pattern, const std::array<std::string_view, 4>& texts) {
  std::string text;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign at the very end has no mark after it and is copied as it stands. This test
    // also keeps the ++i below inside the pattern.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text += pattern[i];
      continue;
    }
    // The mark is consumed together with its percent sign. One that matches no branch below adds
    // nothing, so a pattern cannot show a percent sign that has another character after it.
    const char mark = pattern[++i];
    if (mark >= '1' && mark <= '4') {
      // Mark '1' gives index 0 and '4' gives index 3, so the range test above keeps the index
      // within the four texts.
      text += WithoutTrailingBlanks(texts[static_cast<std::size_t>(mark - '1')]);
    } else if (mark == 'L') {
      // Lets one given text serve twice in a sentence: with "Delete" as the first text, message 34
      // speaks of "the delete transaction" and ends with "Delete transaction cancelled."
      text += LowerCase(WithoutTrailingBlanks(texts[0]));
    } else if (mark == 'E') {
      text += ErrorDescription();
    }
  }
  return text;
}

// Atomic, so that one thread may install a source while another is building a description.
std::atomic<DriverOwnErrorSource> driver_own_error_source{nullptr};

// _Exit runs no destructors or exit handlers and need not write out buffered output, so the C
// streams are flushed first.
void DefaultProcessExit(int exit_code) {
  std::fflush(nullptr);
  std::_Exit(exit_code);
}
// Never null, since SetProcessExit puts the default in place of nullptr; HaltProgram therefore
// calls it without a test.
std::atomic<ProcessExit> process_exit{&DefaultProcessExit};

}  // namespace

std::string BuildErrorDescription(std::string_view text, std::string_view number) {
  std::string description(WithoutTrailingBlanks(text));
  description += " (";
  description += number;
  description += ")";
  // The cut takes the end, so a long text costs the number first: 148 characters followed by "
  // (35)" make 153, and the 150 that remain stop after the opening bracket.
  if (description.size() > kErrorDescriptionSize) description.resize(kErrorDescriptionSize);
  return description;
}

std::string ErrorDescription() {
  const int32_t number = driver::LastError();
  if (number == kDriverOwnErrorNumber) {
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces it in between. Without a source, control falls through to the generic text.
    if (DriverOwnErrorSource source = driver_own_error_source.load()) {
      const DriverOwnError own = source();
      return BuildErrorDescription(own.text, own.code);
    }
  }
  return BuildErrorDescription(driver::LastErrorText(), std::to_string(number));
}

void SetDriverOwnErrorSource(DriverOwnErrorSource source) {
  driver_own_error_source.store(source);
}

std::string StandardMessageText(int number, std::string_view t1, std::string_view t2,
                                std::string_view t3, std::string_view t4) {
  const StandardMessage* entry = FindMessage(number);
  if (entry == nullptr) return {};
  return FillIn(entry->text, {t1, t2, t3, t4});
}

int ShowStandardMessage(int number, std::string_view t1, std::string_view t2, std::string_view t3,
                        std::string_view t4) {
  const StandardMessage* entry = FindMessage(number);
  if (entry == nullptr) return 0;
  // The text is complete before the box opens, so it shows the error as it was on entry.
  const int pressed = platform::Message(FillIn(entry->text, {t1, t2, t3, t4}), entry->caption,
                                        entry->icon, entry->buttons, entry->default_button);
  if (!entry->halt_text.empty()) {
    HaltProgram(entry->halt_text);
  } else if (number == message::kInvalidKey && pressed != Yes) {
    HaltProgram(kInvalidKeyHaltText);
  }
  return pressed;
}

// The exit comes only after the box has returned; its result is ignored because OK is the one
// button offered.
void HaltProgram(std::string_view halt_text) {
  platform::Message(halt_text, kHaltCaption, platform::MessageIcon::Error, Ok, Ok);
  process_exit.load()(kHaltExitCode);
}

void SetProcessExit(ProcessExit exit) {
  process_exit.store(exit != nullptr ? exit : &DefaultProcessExit);
}

}  // namespace songloft::app
