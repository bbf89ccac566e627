// What the browse tests share: recordings written by a block of the test's
// own (another program, as far as a browse can tell), the recordings browse
// started on a thread of its own as the frame starts it, a counting
// dispatcher round its reads, and the page read back as the person sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/catalogue/CatalogueFiles.h"
#include "platform/Runtime.h"
#include "support/CatalogueFixture.h"

namespace songloft::app::testing {

struct Recording {
  int32_t number = 0;
  std::string title;
  std::string artist;
  std::string category;
  std::string format;
  std::string notes;
};

// Recordings numbered 1 … count, titled "TITLE 000001" … so that every
// order but the reference one has them in a known order too.
std::vector<Recording> Numbered(int count);

// Operations counted through the browses' dispatcher, by operation code.
void ResetCounts();
int Count(int32_t code);
int Reads();  // next and previous
driver::Outcome CountingDispatch(int32_t code, driver::FileControlBlock& block,
                                 const driver::Arguments& arguments);
// Called on the browse's thread before each operation it dispatches, to do
// what another thread (the view) does meanwhile; none when empty.
void BeforeDispatch(std::function<void(int32_t code)> action);

class BrowseTest : public ProcedureTest {
 protected:
  void TearDown() override;

  // Adds through the test's own block; the file is created when missing.
  void Add(const std::vector<Recording>& recordings);
  // Deletes the recording with that number through the test's own block.
  void Remove(int32_t number);
  // Copies a catalogue of `count` numbered recordings made once per process.
  void UseLargeCatalogue(int count);

  // Starts BROWSERECORDINGS as the frame does and waits for its window.
  platform::WindowId StartBrowse();
  // The reference numbers of the rows shown, top to bottom.
  std::vector<int32_t> Numbers(platform::WindowId window);
  std::vector<std::string> Titles(platform::WindowId window);
  int Highlighted(platform::WindowId window);
  int RowsShown(platform::WindowId window);
  int Thumb(platform::WindowId window);
  bool ScrollBarShown(platform::WindowId window);
  bool Enabled(platform::WindowId window, int field);
  bool Scroll(platform::WindowId window, int event);

 private:
  RecordingsRecord record_{};
  driver::FileControlBlock block_;
  bool open_ = false;
  void OpenOwn();
};

}  // namespace songloft::app::testing
