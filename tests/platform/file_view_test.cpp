// Views over a real PAGEFILE table: each order read both ways, filters,
// positions, reset and reget, reads going on while another open adds and
// deletes, a ranged filter over performers, and the dynamic-index filter.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/ErrorCodes.h"
#include "driver/FileControlBlock.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "platform/FileView.h"
#include "platform/FilterExpression.h"
#include "storage/PageFile.h"
#include "values/TypeCodes.h"

namespace songloft::platform {
namespace {

namespace op = driver::op;
namespace error = driver::error;
namespace type = driver::field_type;

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "views-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    std::filesystem::current_path(path_);
  }
  ~TemporaryDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// SONGS, 24 bytes: SNG:NUMBER long at 0 (field 1), SNG:NAME string 20 at 4
// (field 2). Keys: 1 SNG:BYNUMBER unique, 2 SNG:BYNAME with duplicates,
// 3 SNG:CHOSEN a dynamic index.
struct SongRecord {
  int32_t number;
  char name[20];
};

constexpr int32_t kByNumber = 1;
constexpr int32_t kByName = 2;
constexpr int32_t kChosen = 3;

driver::FieldEntry Field(uint8_t field_type, const char* name, uint32_t offset, uint32_t size) {
  driver::FieldEntry field;
  field.type = field_type;
  field.name = name;
  field.offset = offset;
  field.element_size = size;
  if (field_type == type::kString) field.string_length = size;
  return field;
}

class SongTable {
 public:
  SongTable() {
    block.dispatch = storage::PageFileDispatch;
    block.name = "SONGS";
    block.record = reinterpret_cast<uint8_t*>(&record);
    block.record_length = sizeof record;
    block.flags = driver::kDeclaredCreatable;
    driver::FieldEntry group = Field(type::kGroup, "SNG:RECORD", 0, sizeof record);
    group.member_count = 2;
    block.fields = {group, Field(type::kLong, "SNG:NUMBER", 0, 4),
                    Field(type::kString, "SNG:NAME", 4, 20)};
    block.keys = {driver::KeyBlock{"SNG:BYNUMBER", "", 0, {1}},
                  driver::KeyBlock{"SNG:BYNAME", "", driver::kKeyDuplicates, {2}},
                  driver::KeyBlock{"SNG:CHOSEN", "", driver::kKeyIndex, {}}};
    Set(0, "");
  }
  ~SongTable() {
    if (block.state) Call(op::kClose);
  }
  int32_t Call(int32_t code, driver::Arguments arguments = {}) {
    block.dispatch(code, block, arguments);
    return driver::LastError();
  }
  void Set(int32_t number, const std::string& name) {
    record.number = number;
    std::memset(record.name, ' ', sizeof record.name);
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name));
  }
  std::string Name() const {
    std::string text(record.name, sizeof record.name);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int32_t Add(int32_t number, const std::string& name) {
    Set(number, name);
    return Call(op::kAdd);
  }
  // Deletes the record with that number, found by the unique key.
  int32_t Delete(int32_t number) {
    Set(number, "");
    if (const int32_t result = Call(op::kGetByKey, {kByNumber}); result != 0) return result;
    return Call(op::kDelete);
  }

  SongRecord record{};
  driver::FileControlBlock block;
};

struct Song {
  int32_t number;
  std::string name;
  bool operator==(const Song&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Song& song) {
  return out << song.number << ":" << song.name;
}

class FileViews : public ::testing::Test {
 protected:
  static constexpr int kSongs = 300;

  void SetUp() override {
    driver::ClearError();
    driver::ClearValueStack();
    ASSERT_EQ(songs.Call(op::kCreate), 0);
    ASSERT_EQ(songs.Call(op::kOpen, {0x42}), 0);
    // Numbers 2, 4, ... in a shuffled order, so that record order, number
    // order and name order all differ; names repeat.
    std::vector<int32_t> numbers;
    for (int i = 1; i <= kSongs; ++i) numbers.push_back(2 * i);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    for (int32_t number : numbers) {
      const Song song{number, "NAME" + std::to_string(number * 37 % 101)};
      ASSERT_EQ(songs.Add(song.number, song.name), 0);
      in_record_order.push_back(song);
    }
    BindName("SNG:NUMBER", [this] {
      return values::ValueDescriptor{values::kTypeLong, 4, 0, &songs.record.number};
    });
    BindName("SNG:NAME", [this] {
      return values::ValueDescriptor{values::kTypeString, 20, 0, songs.record.name};
    });
  }
  void TearDown() override {
    UnbindName("SNG:NUMBER");
    UnbindName("SNG:NAME");
  }

  Song Current() const { return {songs.record.number, songs.Name()}; }

  // The songs of an order; ties in name order go by record number, which
  // is the order they were added in.
  std::vector<Song> Expected(int32_t key) const {
    std::vector<Song> expected = in_record_order;
    if (key == kByNumber) {
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Song& a, const Song& b) { return a.number < b.number; });
    } else if (key == kByName) {
      std::stable_sort(expected.begin(), expected.end(),
                       [](const Song& a, const Song& b) { return a.name < b.name; });
    }
    return expected;
  }

  // Reads until the view reports an end; the songs in the order read.
  std::vector<Song> ReadAll(FileView& view, bool forward) {
    std::vector<Song> read;
    for (;;) {
      const int32_t result = forward ? view.Next() : view.Previous();
      if (result != 0) {
        EXPECT_EQ(result, error::kRecordNotAvailable);
        EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
        break;
      }
      read.push_back(Current());
      if (read.size() > in_record_order.size() + 10) break;
    }
    return read;
  }

  TemporaryDirectory directory;
  SongTable songs;
  std::vector<Song> in_record_order;
};

constexpr int32_t kEveryOrder[] = {kRecordOrder, kByNumber, kByName};

TEST_F(FileViews, ReadsEveryOrderForwardAndBackward) {
  for (int32_t key : kEveryOrder) {
    SCOPED_TRACE(key);
    FileView view(songs.block);
    view.SetOrderAtStart(key);
    view.Open();
    const std::vector<Song> expected = Expected(key);
    EXPECT_EQ(ReadAll(view, true), expected);
    // At the end the buffer still holds the last record read.
    EXPECT_EQ(Current(), expected.back());

    view.SetOrderAtStart(key);
    std::vector<Song> backward = ReadAll(view, false);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(Current(), expected.front());
  }
}

TEST_F(FileViews, FilterPassesOverRejectedRecordsAndKeepsTheBufferAtTheEnd) {
  struct Case {
    const char* filter;
    bool (*passes)(const Song&);
  };
  const Case cases[] = {
      {"SNG:NUMBER >= 100 AND SNG:NUMBER < 200",
       [](const Song& s) { return s.number >= 100 && s.number < 200; }},
      {"SNG:NAME = 'NAME7' OR SNG:NAME = 'NAME70'",
       [](const Song& s) { return s.name == "NAME7" || s.name == "NAME70"; }},
      {"SNG:NUMBER = 2", [](const Song& s) { return s.number == 2; }},
      {"SNG:NUMBER < 0", [](const Song&) { return false; }},
  };
  for (const Case& c : cases) {
    for (int32_t key : kEveryOrder) {
      SCOPED_TRACE(std::string(c.filter) + " in order " + std::to_string(key));
      std::vector<Song> expected;
      for (const Song& song : Expected(key)) {
        if (c.passes(song)) expected.push_back(song);
      }
      FileView view(songs.block);
      view.SetOrderAtStart(key);
      ASSERT_TRUE(view.SetFilter(c.filter)) << view.FilterError();
      view.Open();
      songs.Set(-1, "BEFORE");
      EXPECT_EQ(ReadAll(view, true), expected);
      // The rejected records read after the last one that passed leave no
      // trace in the buffer.
      EXPECT_EQ(Current(), expected.empty() ? (Song{-1, "BEFORE"}) : expected.back());

      view.SetOrderAtStart(key);
      std::vector<Song> backward = ReadAll(view, false);
      std::reverse(backward.begin(), backward.end());
      EXPECT_EQ(backward, expected);
    }
  }
}

TEST_F(FileViews, ResetToPositionReturnsThatRecordAndRegetDoesNotMove) {
  for (int32_t key : kEveryOrder) {
    SCOPED_TRACE(key);
    const std::vector<Song> expected = Expected(key);
    FileView view(songs.block);
    view.SetOrderAtStart(key);
    view.Open();
    std::vector<std::string> positions;
    for (const Song& song : expected) {
      ASSERT_EQ(view.Next(), 0);
      ASSERT_EQ(Current(), song);
      positions.push_back(view.Position());
      ASSERT_FALSE(positions.back().empty());
      ASSERT_LE(positions.back().size(), kViewPositionSize);
    }
    for (size_t k : {size_t{0}, size_t{1}, size_t{150}, expected.size() - 1}) {
      // Browses keep positions blank-padded to their full size.
      std::string padded = positions[k];
      padded.resize(kViewPositionSize, ' ');
      ASSERT_EQ(view.ResetToPosition(padded), 0);
      ASSERT_EQ(view.Next(), 0);
      EXPECT_EQ(Current(), expected[k]);
      EXPECT_EQ(view.Position(), positions[k]);
      if (k > 0) {
        ASSERT_EQ(view.Previous(), 0);
        EXPECT_EQ(Current(), expected[k - 1]);
      } else {
        EXPECT_EQ(view.Previous(), error::kRecordNotAvailable);
      }
      // A backward read straight after a reset returns the record too.
      ASSERT_EQ(view.ResetToPosition(positions[k]), 0);
      ASSERT_EQ(view.Previous(), 0);
      EXPECT_EQ(Current(), expected[k]);
    }

    // Reget reads another record without moving the view.
    ASSERT_EQ(view.ResetToPosition(positions[10]), 0);
    ASSERT_EQ(view.Next(), 0);
    ASSERT_EQ(view.RegetByPosition(positions[200]), 0);
    EXPECT_EQ(Current(), expected[200]);
    EXPECT_EQ(view.Position(), positions[10]);
    ASSERT_EQ(view.Next(), 0);
    EXPECT_EQ(Current(), expected[11]);
    ASSERT_EQ(view.RegetByPosition(positions[0]), 0);
    ASSERT_EQ(view.Previous(), 0);
    EXPECT_EQ(Current(), expected[10]);
  }
}

TEST_F(FileViews, PositionsOfOneRecordAreEqualAndDifferAcrossRecords) {
  FileView view(songs.block);
  view.SetOrderAtStart(kByName);
  view.Open();
  ASSERT_EQ(view.Next(), 0);
  const std::string first = view.Position();
  ASSERT_EQ(view.Next(), 0);
  const std::string second = view.Position();
  EXPECT_NE(first, second);
  view.SetOrderAtStart(kByName);
  ASSERT_EQ(view.Next(), 0);
  EXPECT_EQ(view.Position(), first);
}

TEST_F(FileViews, TheCurrentRecordsPositionFindsThatRecordAmongItsDuplicates) {
  FileView view(songs.block);
  view.SetOrderAtStart(kByName);
  view.Open();
  // Another record of a name many share, written after the view last read.
  ASSERT_EQ(songs.Add(1001, "NAME0"), 0);
  const std::string position = view.CurrentRecordPosition();
  ASSERT_FALSE(position.empty());
  songs.Set(0, "");
  ASSERT_EQ(view.ResetToPosition(position), 0);
  ASSERT_EQ(view.Next(), 0);
  EXPECT_EQ(Current(), (Song{1001, "NAME0"}));
  // The view stays where it was told, and a file without a current record
  // has no position to give.
  ASSERT_EQ(songs.Call(op::kGetByPointer, {0}), error::kRecordNotFound);
  EXPECT_TRUE(view.CurrentRecordPosition().empty());
  ASSERT_EQ(view.Next(), 0);
  EXPECT_NE(Current().number, 1001);
}

TEST_F(FileViews, SetOrderAtKeyValueStartsAtTheBufferValue) {
  struct Case {
    int32_t number;    // in the buffer when the order is set
    int32_t next;      // what a forward read then returns
    int32_t previous;  // what a backward read then returns
  };
  const Case cases[] = {
      {151, 152, 150},  // between two records
      {150, 150, 150},  // on a record
      {0, 2, -1},       // before the first
      {601, -1, 600},   // after the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    FileView view(songs.block);
    for (bool forward : {true, false}) {
      songs.Set(c.number, "");
      view.SetOrderAtKeyValue(kByNumber);
      songs.Set(-5, "CHANGED");  // the value was taken when the order was set
      view.Open();
      const int32_t result = forward ? view.Next() : view.Previous();
      const int32_t wanted = forward ? c.next : c.previous;
      if (wanted < 0) {
        EXPECT_EQ(result, error::kRecordNotAvailable);
        EXPECT_EQ(Current(), (Song{-5, "CHANGED"}));
      } else {
        ASSERT_EQ(result, 0);
        EXPECT_EQ(songs.record.number, wanted);
      }
      view.Close();
    }
  }
}

TEST_F(FileViews, ReadsGoOnAfterAnotherOpenAddsAndDeletes) {
  SongTable other;
  ASSERT_EQ(other.Call(op::kOpen, {0x42}), 0);
  FileView view(songs.block);
  view.SetOrderAtStart(kByNumber);
  view.Open();
  for (int32_t number = 2; number <= 100; number += 2) {
    ASSERT_EQ(view.Next(), 0);
    ASSERT_EQ(songs.record.number, number);
  }
  // Another open adds 101 and deletes 102 and the record the view is on.
  ASSERT_EQ(other.Add(101, "ADDED"), 0);
  ASSERT_EQ(other.Delete(102), 0);
  ASSERT_EQ(other.Delete(100), 0);
  ASSERT_EQ(view.Next(), 0);
  EXPECT_EQ(Current(), (Song{101, "ADDED"}));
  ASSERT_EQ(view.Next(), 0);
  EXPECT_EQ(songs.record.number, 104);
  ASSERT_EQ(view.Previous(), 0);
  EXPECT_EQ(songs.record.number, 101);
  ASSERT_EQ(view.Previous(), 0);
  EXPECT_EQ(songs.record.number, 98);

  // Past the end, and then a record added after it: the view goes on from
  // the last record it returned.
  while (view.Next() == 0) {
  }
  EXPECT_EQ(songs.record.number, 600);
  ASSERT_EQ(other.Add(700, "LATE"), 0);
  ASSERT_EQ(view.Next(), 0);
  EXPECT_EQ(Current(), (Song{700, "LATE"}));
  EXPECT_EQ(view.Next(), error::kRecordNotAvailable);
  ASSERT_EQ(view.Previous(), 0);
  EXPECT_EQ(songs.record.number, 600);

  // A reset to the position of a record deleted since lands on its
  // neighbour; a reget of it reports it gone.
  ASSERT_EQ(view.Next(), 0);
  const std::string late = view.Position();
  ASSERT_EQ(other.Delete(598), 0);
  ASSERT_EQ(view.Previous(), 0);
  ASSERT_EQ(view.Previous(), 0);
  EXPECT_EQ(songs.record.number, 596);
  ASSERT_EQ(other.Delete(700), 0);
  EXPECT_EQ(view.RegetByPosition(late), error::kRecordNotFound);
  ASSERT_EQ(view.ResetToPosition(late), 0);
  EXPECT_EQ(view.Next(), error::kRecordNotAvailable);
  ASSERT_EQ(view.ResetToPosition(late), 0);
  ASSERT_EQ(view.Previous(), 0);
  EXPECT_EQ(songs.record.number, 600);
}

TEST_F(FileViews, ReadsInRecordOrderGoOnAfterAnotherOpenDeletes) {
  SongTable other;
  ASSERT_EQ(other.Call(op::kOpen, {0x42}), 0);
  FileView view(songs.block);
  view.SetOrderAtStart(kRecordOrder);
  view.Open();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(view.Next(), 0);
  ASSERT_EQ(Current(), in_record_order[9]);
  ASSERT_EQ(other.Delete(in_record_order[9].number), 0);
  ASSERT_EQ(other.Delete(in_record_order[10].number), 0);
  ASSERT_EQ(view.Next(), 0);
  EXPECT_EQ(Current(), in_record_order[11]);
  ASSERT_EQ(view.Previous(), 0);
  EXPECT_EQ(Current(), in_record_order[8]);
}

TEST_F(FileViews, RefusesReadsWhenClosedAndPositionsItCannotRead) {
  FileView view(songs.block);
  view.SetOrderAtStart(kByNumber);
  EXPECT_EQ(view.Next(), error::kRecordNotAvailable);
  view.Open();
  EXPECT_TRUE(view.Position().empty());
  EXPECT_EQ(driver::LastError(), error::kRecordNotAvailable);
  ASSERT_EQ(view.Next(), 0);
  const std::string position = view.Position();
  view.Close();
  EXPECT_EQ(view.Previous(), error::kRecordNotAvailable);
  view.Open();

  std::string truncated = position.substr(0, position.size() - 1);
  std::string other_order = position;
  other_order[3] = '2';
  for (const std::string& bad :
       {std::string(), std::string("garbage"), std::string(600, 'V'), truncated, other_order}) {
    EXPECT_EQ(view.ResetToPosition(bad), error::kRecordNotFound) << bad;
    EXPECT_EQ(view.RegetByPosition(bad), error::kRecordNotFound) << bad;
    EXPECT_EQ(driver::LastError(), error::kRecordNotFound);
  }
  // The view was not moved by the refusals.
  ASSERT_EQ(view.Next(), 0);
  EXPECT_EQ(songs.record.number, 4);

  // A filter that does not compile is reported, and then nothing passes.
  EXPECT_FALSE(view.SetFilter("SNG:NUMBER = = 1"));
  EXPECT_FALSE(view.FilterError().empty());
  EXPECT_EQ(view.Next(), error::kRecordNotAvailable);
  EXPECT_TRUE(view.SetFilter(""));
  EXPECT_EQ(view.Next(), 0);

  // A key the file does not have is the driver's to refuse.
  view.SetOrderAtStart(9);
  EXPECT_EQ(view.Next(), error::kUnableToAccessIndex);
}

// PERFORMERS, 52 bytes: PER:REFERENCE_NUMBER short at 0 (field 1),
// PER:PERFORMERS_DETAILS string 50 at 2 (field 2); key 1 PER:REFERENCE on
// the reference number, with duplicates.
struct PerformerRecord {
  int16_t reference;
  char details[50];
};
static_assert(sizeof(PerformerRecord) == 52);

TEST(PerformerViews, RangeFilterSelectsOneRecordingsPerformers) {
  TemporaryDirectory directory;
  driver::ClearError();
  PerformerRecord performer{};
  int32_t recording_reference = 0;
  driver::FileControlBlock block;
  block.dispatch = storage::PageFileDispatch;
  block.name = "PERFORMERS";
  block.record = reinterpret_cast<uint8_t*>(&performer);
  block.record_length = sizeof performer;
  block.flags = driver::kDeclaredCreatable;
  driver::FieldEntry group = Field(type::kGroup, "PER:RECORD", 0, sizeof performer);
  group.member_count = 2;
  block.fields = {group, Field(type::kShort, "PER:REFERENCE_NUMBER", 0, 2),
                  Field(type::kString, "PER:PERFORMERS_DETAILS", 2, 50)};
  block.keys = {driver::KeyBlock{"PER:REFERENCE", "", driver::kKeyDuplicates, {1}}};
  auto call = [&block](int32_t code, driver::Arguments arguments = {}) {
    block.dispatch(code, block, arguments);
    return driver::LastError();
  };
  ASSERT_EQ(call(op::kCreate), 0);
  ASSERT_EQ(call(op::kOpen, {0x42}), 0);
  auto details = [&performer] {
    std::string text(performer.details, sizeof performer.details);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  // Twenty recordings' performers added interleaved.
  std::vector<std::string> of_seven;
  for (int i = 0; i < 200; ++i) {
    performer.reference = static_cast<int16_t>(i % 20 + 1);
    const std::string text = "PERFORMER " + std::to_string(i);
    std::memset(performer.details, ' ', sizeof performer.details);
    std::memcpy(performer.details, text.data(), text.size());
    ASSERT_EQ(call(op::kAdd), 0);
    if (performer.reference == 7) of_seven.push_back(text);
  }
  BindName("PER:REFERENCE_NUMBER", [&performer] {
    return values::ValueDescriptor{values::kTypeShort, 2, 0, &performer.reference};
  });
  BindName("REC:REFERENCE_NUMBER", [&recording_reference] {
    return values::ValueDescriptor{values::kTypeLong, 4, 0, &recording_reference};
  });

  recording_reference = 7;
  FileView view(block);
  for (bool at_key_value : {true, false}) {
    SCOPED_TRACE(at_key_value);
    performer.reference = static_cast<int16_t>(recording_reference);
    if (at_key_value) {
      view.SetOrderAtKeyValue(1);
    } else {
      view.SetOrderAtStart(1);
    }
    ASSERT_TRUE(view.SetFilter("PER:REFERENCE_NUMBER = REC:REFERENCE_NUMBER"));
    view.Open();
    std::vector<std::string> read;
    while (view.Next() == 0) read.push_back(details());
    EXPECT_EQ(read, of_seven);
    EXPECT_EQ(details(), of_seven.back());
    view.Close();
  }
  // Another recording: the same filter now selects its performers.
  recording_reference = 20;
  view.SetOrderAtStart(1);
  view.Open();
  int count = 0;
  while (view.Previous() == 0) {
    EXPECT_EQ(performer.reference, 20);
    ++count;
  }
  EXPECT_EQ(count, 10);
  UnbindName("PER:REFERENCE_NUMBER");
  UnbindName("REC:REFERENCE_NUMBER");
  call(op::kClose);
}

TEST_F(FileViews, DynamicIndexBuildAsksTheFilterOfEachRecord) {
  // What the shell installs at start.
  storage::SetIndexFilterHook(
      [](const uint8_t*, std::string_view filter) { return RecordPassesFilter(filter); });
  driver::PushText("SNG:NAME");
  driver::PushText("SNG:NUMBER <= 20");
  songs.Call(op::kBuildIndexWithFilter, {kChosen});
  storage::SetIndexFilterHook(nullptr);
  ASSERT_EQ(driver::LastError(), 0);

  std::vector<Song> expected;
  for (const Song& song : Expected(kByName)) {
    if (song.number <= 20) expected.push_back(song);
  }
  FileView view(songs.block);
  view.SetOrderAtStart(kChosen);
  view.Open();
  EXPECT_EQ(ReadAll(view, true), expected);
}

}  // namespace
}  // namespace songloft::platform
