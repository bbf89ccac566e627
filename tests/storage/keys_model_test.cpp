// Keys stay consistent with the records through random adds, puts, deletes,
// appends and builds: every key's order and count are checked against an
// in-memory model that orders the records by their plain values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "keys_fixture.h"

namespace songloft::storage {
namespace {

using testing::kCountField;
using testing::KeyDeclaration;
using testing::kNumberField;
using testing::kTitleField;
using testing::TestRecord;
using testing::TestTable;

using Model = std::map<uint32_t, TestRecord>;
using Order = std::vector<uint32_t>;

// Cuts or pads to the default title size as RecordBytes does, so "a" and "a " compare equal here
// just as their stored bytes do.
std::string Padded(const std::string& title) {
  std::string padded = title.substr(0, 8);
  padded.resize(8, ' ');
  return padded;
}

std::string Lowered(std::string text) {
  // The cast to unsigned char keeps the argument of tolower in its defined range, whatever the
  // sign of char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The keys under test:
//   0  unique number, ascending
//   1  title letter case aside, duplicates
//   2  optional: title descending, then count; duplicates
//   3  index on count, duplicates
std::vector<KeyDeclaration> Keys() {
  // The position in this list is the key number that Expected and CheckKeys switch on, so a key
  // added or moved here needs the same change there.
  return {
      KeyDeclaration{0, {{kNumberField, false}}},
      KeyDeclaration{kStoredKeyDuplicates | kStoredKeyNoCase, {{kTitleField, false}}},
      KeyDeclaration{kStoredKeyDuplicates | kStoredKeyOptional,
                     {{kTitleField, true}, {kCountField, false}}},
      KeyDeclaration{kStoredKeyDuplicates | kStoredKeyIndex, {{kCountField, false}}},
  };
}

// Collects the record numbers the key should hold, then sorts them by the plain values, without
// using the entry encoding under test.
Order Expected(const Model& model, int key) {
  Order order;
  for (const auto& [n, r] : model) {
    // The optional key leaves a record out when both components are empty: a blank title with
    // count 1 still has an entry.
    if (key == 2 && Padded(r.title) == std::string(8, ' ') && r.count == 0) continue;
    order.push_back(n);
  }
  auto less = [&](uint32_t a, uint32_t b) {
    const TestRecord& x = model.at(a);
    const TestRecord& y = model.at(b);
    switch (key) {
      case 0:
        // Needs no tie-break, since the model never holds the same number twice.
        return x.number < y.number;
      case 1: {
        std::string lx = Lowered(Padded(x.title)), ly = Lowered(Padded(y.title));
        return lx != ly ? lx < ly : a < b;
      }
      case 2: {
        std::string px = Padded(x.title), py = Padded(y.title);
        // Descending title, hence the greater one first; the count after it ascends.
        if (px != py) return px > py;
        return x.count != y.count ? x.count < y.count : a < b;
      }
      default:
        return x.count != y.count ? x.count < y.count : a < b;
    }
  };
  // std::sort is not stable, so equal values come out in record order only because the comparisons
  // end with a < b.
  std::sort(order.begin(), order.end(), less);
  return order;
}

// Passing the record's own number lets a put keep its value; 0 exempts no record.
bool NumberTaken(const Model& model, int16_t number, uint32_t except) {
  for (const auto& [n, r] : model) {
    if (n != except && r.number == number) return true;
  }
  return false;
}

// A failed ASSERT leaves just this function, so the callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test as well.
void CheckKeys(TestTable& t, const Model& model, bool index_built) {
  for (int key = 0; key < 4; ++key) {
    if (key == 3 && !index_built) continue;
    SCOPED_TRACE(key);
    ASSERT_EQ(t.Limit(key), 0u);
    ASSERT_EQ(t.KeyOrder(key), Expected(model, key));
    ASSERT_EQ(RecordsInKey(t.table(), key), static_cast<int32_t>(Expected(model, key).size()));
  }
}

TEST(KeyModel, RandomChangesKeepEveryKeyInOrder) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // The bound must be above zero, as it is the divisor.
    auto pick = [&](int below) {
      return static_cast<int>(random() % static_cast<unsigned>(below));
    };
    auto record = [&]() {
      static const char kLetters[] = "aAbB ";
      TestRecord r;
      // Sixty possible numbers, -30 to 29, make clashes frequent. Four counts and short titles do
      // the same for equal and empty values in the other keys.
      r.number = static_cast<int16_t>(pick(60) - 30);
      int length = pick(5);
      for (int i = 0; i < length; ++i) r.title += kLetters[pick(5)];
      r.count = static_cast<uint32_t>(pick(4));
      return r;
    };
    TestTable t(Keys());
    Model model;
    bool index_built = true;
    for (int step = 0; step < 600; ++step) {
      int action = pick(10);
      // An empty model forces an add, so the put and delete branches never pick from zero records.
      if (action < 4 || model.empty()) {
        TestRecord r = record();
        uint32_t n = 0;
        int32_t error = t.Add(r, &n);
        ASSERT_EQ(error, NumberTaken(model, r.number, 0) ? 40 : 0);
        if (error == 0) model[n] = r;
      } else if (action < 7) {
        auto it = std::next(model.begin(), pick(static_cast<int>(model.size())));
        TestRecord r = record();
        int32_t error = t.Put(it->first, r);
        ASSERT_EQ(error, NumberTaken(model, r.number, it->first) ? 40 : 0);
        if (error == 0) it->second = r;
      } else if (action < 9) {
        auto it = std::next(model.begin(), pick(static_cast<int>(model.size())));
        // Must come before the erase, which invalidates the iterator that holds the record number.
        t.Delete(it->first);
        model.erase(it);
      } else {
        // Appended records take numbers no record has, then a build.
        for (int i = pick(3) + 1; i > 0; --i) {
          // Append makes no duplicate check, so the loop must find a free number first. Adding 61
          // leaves the range of 60 at once: 5 goes to 66, then to 127.
          TestRecord r = record();
          while (NumberTaken(model, r.number, 0)) r.number = static_cast<int16_t>(r.number + 61);
          model[t.Append(r)] = r;
        }
        ASSERT_EQ(BuildFile(t.table()), 0);
        ASSERT_EQ(BuildKey(t.table(), 3), 0);
      }
      // Once a change leaves a limit on key 3 the flag stays false until the build below, even if
      // a build above has cleared the limit. That skips some checks of key 3 but never compares a
      // stale order.
      index_built = index_built && t.Limit(3) == 0;
      if (step % 25 == 24) {
        ASSERT_EQ(BuildKey(t.table(), 3), 0);
        index_built = true;
      }
      // Steps 99, 199 and so on meet both conditions, so key 3 is checked right after its build
      // there. The last step, 599, is one of them.
      if (step % 4 == 3) {
        ASSERT_NO_FATAL_FAILURE(CheckKeys(t, model, index_built));
      }
    }
    ASSERT_NO_FATAL_FAILURE(CheckKeys(t, model, index_built));
  }
}

}  // namespace
}  // namespace songloft::storage
