// The chunked rows of lists and trees against a plain vector doing the same.
#include "platform/RowSequence.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace songloft::platform {
namespace {

// Consecutive numbers make each row different from the others, so a row that is lost, repeated or
// out of place shows when the sequence is compared with the vector.
std::vector<int> Count(int from, int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  std::iota(numbers.begin(), numbers.end(), from);
  return numbers;
}

// Goes through size() and operator[], so finding a row by its index is tested apart from ToVector,
// which the tests compare as well.
std::vector<int> Read(const RowSequence<int>& rows) {
  std::vector<int> read;
  for (std::size_t i = 0; i < rows.size(); ++i) read.push_back(rows[i]);
  return read;
}

TEST(RowSequence, InsertsAndErasesAnywhereAsAVectorDoes) {
  struct Step {
    const char* what;
    bool insert;
    std::size_t at;
    int count;
  };
  // Sizes around the chunk's (256) and its double, where chunks split and join.
  const Step steps[] = {
      {"into nothing", true, 0, 3},
      {"a whole chunk at the end", true, 3, 600},
      {"a few at the front", true, 0, 5},
      {"a few in the middle", true, 300, 7},
      {"more than a chunk holds, in the middle", true, 200, 700},
      {"across chunks", false, 100, 900},
      {"the front", false, 0, 50},
      {"a single row", false, 17, 1},
      {"past the end stops there", false, 300, 10000},
      {"at the end again", true, 300, 1},
      {"all", false, 0, 100000},
      {"into nothing again", true, 0, 513},
  };
  RowSequence<int> rows;
  std::vector<int> expected;
  int next = 0;
  // The steps build on each other, so their order matters: the inserts up to "more than a chunk
  // holds" bring the size to 1315, and the erases that follow take it to 415, 365, 364 and 300.
  for (const Step& step : steps) {
    if (step.insert) {
      const std::vector<int> added = Count(next, step.count);
      // Numbering goes on from step to step, so no value is ever inserted twice.
      next += step.count;
      rows.Insert(step.at, added);
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(step.at), added.begin(),
                      added.end());
    } else {
      rows.Erase(step.at, static_cast<std::size_t>(step.count));
      if (step.at < expected.size()) {
        // A vector cannot erase past its end, so the range is cut here, while the sequence gets
        // the full count. For "past the end stops there" that is min(364, 300 + 10000) = 364, and
        // 64 rows go.
        const std::size_t end =
            std::min(expected.size(), step.at + static_cast<std::size_t>(step.count));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(step.at),
                       expected.begin() + static_cast<std::ptrdiff_t>(end));
      }
    }
    EXPECT_EQ(rows.size(), expected.size()) << step.what;
    EXPECT_EQ(Read(rows), expected) << step.what;
    EXPECT_EQ(rows.ToVector(), expected) << step.what;
  }
}

TEST(RowSequence, IsFilledWholeOrRowByRowAndVisitedInOrderUntilTold) {
  RowSequence<int> rows(Count(0, 1000));
  // 300 rows are more than one chunk holds, so adding row by row has to start a new chunk on the
  // way.
  for (int i = 1000; i < 1300; ++i) rows.PushBack(i);
  EXPECT_EQ(Read(rows), Count(0, 1300));
  std::vector<int> visited;
  // The row for which the visitor returns false has already been visited: 600 is the last one,
  // which makes 601 rows.
  rows.Visit([&visited](int row) {
    visited.push_back(row);
    return row < 600;
  });
  EXPECT_EQ(visited, Count(0, 601));
  rows.Clear();
  EXPECT_TRUE(rows.empty());
  // A cleared sequence must still take rows at position 0, as a new one does.
  rows.Insert(0, {7});
  EXPECT_EQ(rows.ToVector(), std::vector<int>{7});
}

}  // namespace
}  // namespace songloft::platform
