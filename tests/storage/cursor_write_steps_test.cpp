// The changes that search the tree once: insert unless present, delete when
// the data part matches, replace and read-modify-write through a cursor, and
// appends through a cursor. Each must leave the file exactly as the plain
// search-then-change sequence does, byte for byte at every commit.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::PageFileTest;

using testing::Varied;

// Fills a small page file with the items "b", "d" and "f" and puts changes through InsertNew,
// DeleteMatching, ChangeAt, ReplaceAt and InsertAt, then looks at the outcome with FindExact and
// ReadAllItems. The fixture leaves the file committed but still in write mode, so a test can
// change it at once and ends its work with EndOperation. Within a test the table-driven cases
// mostly share one file, so their order matters. The last test runs the same random changes on a
// second file through plain searches and changes, and compares both files' bytes and a std::map
// model.
std::string Key(const char* prefix, int n) {
  char key[24];
  std::snprintf(key, sizeof key, "%s%05d", prefix, n);
  return key;
}

class WriteSteps : public PageFileTest {
 protected:
  // Ends with Commit rather than EndOperation: the tests go on changing the file without calling
  // EnterWriteMode again. The commit also gives HasChanges a clean start, so a test can tell
  // whether its own step changed a page.
  void SetUp() override {
    PageFileTest::SetUp();
    path_ = PathOf("steps.pgf");
    file_ = OpenWritable(path_);
    ASSERT_NE(file_, nullptr);
    file_->EnterWriteMode();
    // The data is derived from the key, "b" holding "was-b", which lets a test compute the
    // expected data from the key alone.
    for (const char* key : {"b", "d", "f"}) file_->Insert(key, std::string("was-") + key);
    ASSERT_EQ(file_->Commit(), 0);
  }

  std::string path_;
  std::shared_ptr<PhysicalFile> file_;
};

TEST_F(WriteSteps, InsertNewAddsOnlyAbsentKeysAndReportsThePresentItem) {
  struct Case {
    const char* key;
    bool inserted;
    // For a refused insert this is also the data expected in the existing item that InsertNew
    // hands back.
    const char* data_after;
  };
  const Case cases[] = {
      {"d", false, "was-d"},  // present: left alone
      {"c", true, "new"},     // between two present items
      {"a", true, "new"},     // before every item but the EmptyItem
      {"g", true, "new"},     // after the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Item existing;
    // True means the item went in; false means the key was there, and the item found is then in
    // existing.
    EXPECT_EQ(file_->InsertNew(c.key, "new", &existing), c.inserted);
    if (!c.inserted) {
      EXPECT_EQ(existing, (Item{c.key, c.data_after}));
    }
    Item item;
    ASSERT_TRUE(file_->FindExact(c.key, &item));
    EXPECT_EQ(item.data, c.data_after);
  }
  ASSERT_EQ(file_->EndOperation(), 0);
  // The three items of SetUp plus "c", "a" and "g" make six; the EmptyItem is not among those
  // read.
  EXPECT_EQ(ReadAllItems(*file_).size(), 6u);
}

TEST_F(WriteSteps, PresentKeyChangesNothingToCommit) {
  Item existing;
  EXPECT_FALSE(file_->InsertNew("b", "other", &existing));
  EXPECT_FALSE(file_->HasChanges());
}

TEST_F(WriteSteps, DeleteMatchingRemovesOnlyAnItemWithTheGivenData) {
  struct Case {
    const char* name;
    const char* key;
    // nullopt accepts whatever data the item has; a value must equal it.
    std::optional<std::string_view> data;
    bool removed;
  };
  // The cases run on one file, so the refused delete of "b" has to come before the one that
  // removes it.
  const Case cases[] = {
      {"other data", "b", "was-x", false},
      {"missing key", "c", std::nullopt, false},
      {"same data", "b", "was-b", true},
      {"any data", "f", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker that must survive a refused delete: DeleteMatching writes to its output only when
    // it removed an item.
    std::string removed = "untouched";
    EXPECT_EQ(file_->DeleteMatching(c.key, c.data, &removed), c.removed);
    EXPECT_EQ(removed, c.removed ? std::string("was-") + c.key : "untouched");
    Item item;
    // A refused delete leaves "b" to be found, but "c" was never in the file, so not being removed
    // does not make it present.
    EXPECT_EQ(file_->FindExact(c.key, &item), !c.removed && std::string(c.key) != "c");
  }
  ASSERT_EQ(file_->EndOperation(), 0);
  EXPECT_EQ(ReadAllItems(*file_), (std::map<std::string, std::string>{{"d", "was-d"}}));
}

TEST_F(WriteSteps, ChangeAtSeesTheCurrentDataAndWritesOnlyWhatItIsGiven) {
  Cursor cursor;
  Item item;
  ASSERT_TRUE(file_->FindExact("d", &item, &cursor));
  std::string seen;
  // The callback's result says whether to write; ChangeAt's own result says whether the item was
  // found. Declining therefore still gives true.
  EXPECT_TRUE(file_->ChangeAt(cursor, [&](std::string_view data, std::string*) {
    seen = data;
    return false;
  }));
  EXPECT_EQ(seen, "was-d");
  EXPECT_FALSE(file_->HasChanges()) << "declining leaves the page unchanged";

  // The same cursor serves again without a new search by the test: "was-d" becomes "was-d+1" here,
  // and the next step replaces that.
  EXPECT_TRUE(file_->ChangeAt(cursor, [](std::string_view data, std::string* replacement) {
    *replacement = std::string(data) + "+1";
    return true;
  }));
  EXPECT_TRUE(file_->ReplaceAt(cursor, "replaced"));
  ASSERT_TRUE(file_->FindExact("d", &item));
  EXPECT_EQ(item.data, "replaced");

  // Gone under the cursor: neither step finds it, and nothing is called.
  ASSERT_TRUE(file_->Delete("d"));
  bool called = false;
  EXPECT_FALSE(file_->ChangeAt(cursor, [&](std::string_view, std::string*) {
    called = true;
    return true;
  }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(file_->ReplaceAt(cursor, "x"));
  EXPECT_FALSE(file_->FindExact("d", &item));
  ASSERT_EQ(file_->EndOperation(), 0);
}

TEST_F(WriteSteps, ChangeAtFindsItsItemAfterItemsCameAndWentBeforeIt) {
  // Between the cursor's look at "d" and the change, items go in before it
  // or one before it goes; the change still rewrites "d" and only "d".
  struct Case {
    const char* name;
    std::vector<std::string> inserted;
    // nullptr when the case deletes nothing.
    const char* deleted;
  };
  // The cases build on each other: "OneBeforeGone" deletes the "c1" that "OneBefore" inserted, so
  // it cannot run before it or alone.
  const Case cases[] = {
      {"Nothing", {}, nullptr},
      {"OneBefore", {"c1"}, nullptr},
      {"TwoBefore", {"c2", "c3"}, nullptr},
      {"OneAfter", {"e1"}, nullptr},
      {"OneBeforeOneAfter", {"c4", "e2"}, nullptr},
      {"OneBeforeGone", {}, "c1"},
  };
  std::map<std::string, std::string> expected = ReadAllItems(*file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cursor for each case, placed before the neighbours change, so that its position is out
    // of date by exactly that case's changes.
    Cursor cursor;
    Item item;
    ASSERT_TRUE(file_->FindExact("d", &item, &cursor));
    for (const std::string& key : c.inserted) {
      file_->Insert(key, "in");
      expected[key] = "in";
    }
    if (c.deleted != nullptr) {
      ASSERT_TRUE(file_->Delete(c.deleted));
      expected.erase(c.deleted);
    }
    std::string seen;
    EXPECT_TRUE(file_->ChangeAt(cursor, [&](std::string_view data, std::string* replacement) {
      seen = data;
      *replacement = std::string("d-") + c.name;
      return true;
    }));
    // The data seen is what the preceding case wrote: "was-d" in the first case, "d-Nothing" in
    // the second. The model takes the new data only after this comparison.
    EXPECT_EQ(seen, expected["d"]);
    expected["d"] = std::string("d-") + c.name;
    // Comparing all items, not just "d", also catches a neighbour rewritten in its place.
    EXPECT_EQ(ReadAllItems(*file_), expected);
  }
  ASSERT_EQ(file_->EndOperation(), 0);
}

TEST_F(WriteSteps, ReplaceAtThroughADetachedCursorFindsTheItemFromTheRoot) {
  struct Case {
    const char* key;
    int seed;
  };
  // The second replacement splits the page both items are in; the third
  // goes through a cursor whose page has changed shape since.
  const Case cases[] = {{"f", 1}, {"b", 2}, {"f", 3}};
  // One cursor per key, kept between cases, so the third case reuses the cursor that the first one
  // left on "f".
  std::map<std::string, Cursor> cursors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    Cursor& cursor = cursors[c.key];
    // Place is given a key and no file, so the cursor cannot know a page yet and ReplaceAt has to
    // search for the item.
    if (!cursor.Placed()) cursor.Place(c.key);
    EXPECT_TRUE(file_->ReplaceAt(cursor, Varied(9000, c.seed)));
  }
  // A root above level 0 is no longer a leaf, which proves that the large data did split the page.
  EXPECT_GE(file_->DescribePage(file_->RootPageNumber()).level, 1);
  ASSERT_EQ(file_->EndOperation(), 0);
  EXPECT_EQ(ReadAllItems(*file_),
            (std::map<std::string, std::string>{
                {"b", Varied(9000, 2)}, {"d", "was-d"}, {"f", Varied(9000, 3)}}));
}

TEST_F(WriteSteps, AppendingThroughACursorKeepsItOnTheLeafItWentInto) {
  Cursor cursor;
  file_->InsertAt(cursor, "e1", "1");  // a cursor standing nowhere: searched from the root
  EXPECT_EQ(cursor.Key(), "e1");
  EXPECT_TRUE(cursor.Attached());
  // "e2" belongs right after the cursor's item "e1" but before "f", so appending here means
  // following the cursor, not reaching the end of the file.
  file_->InsertAt(cursor, "e2", "2");
  EXPECT_TRUE(cursor.Attached());
  ASSERT_EQ(file_->EndOperation(), 0);
  EXPECT_EQ(ReadAllItems(*file_),
            (std::map<std::string, std::string>{
                {"b", "was-b"}, {"d", "was-d"}, {"e1", "1"}, {"e2", "2"}, {"f", "was-f"}}));
}

TEST_F(WriteSteps, MisuseStopsThroughTheInternalErrorHandler) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the file comes in as
    // the argument.
    void (*act)(PhysicalFile&);
    InternalCheck check;
  };
  const Case cases[] = {
      {"insert-new too long",
       [](PhysicalFile& f) {
         Item existing;
         // The data alone is already kMaxItemLength bytes and is refused, so the limit covers more
         // than the data part.
         f.InsertNew("k", std::string(kMaxItemLength, 'x'), &existing);
       },
       InternalCheck::kItemTooLong},
      {"replace-at too long",
       [](PhysicalFile& f) {
         Cursor cursor;
         cursor.Place("b");
         f.ReplaceAt(cursor, std::string(kMaxItemLength, 'x'));
       },
       InternalCheck::kItemTooLong},
      {"change-at too long",
       [](PhysicalFile& f) {
         Cursor cursor;
         cursor.Place("b");
         // The length is only known once the callback has filled in the replacement, so this check
         // has to come after the call.
         f.ChangeAt(cursor, [](std::string_view, std::string* replacement) {
           replacement->assign(kMaxItemLength, 'x');
           return true;
         });
       },
       InternalCheck::kItemTooLong},
      {"deleting the empty item",
       [](PhysicalFile& f) {
         std::string removed;
         // With nullopt any data would match, so it is the empty key that stops this delete.
         f.DeleteMatching("", std::nullopt, &removed);
       },
       InternalCheck::kDeleteEmptyItem},
      {"insert-new in read mode",
       [](PhysicalFile& f) {
         // The loop has just entered write mode, so the case must leave it again before the change
         // it wants refused.
         f.ReturnToReadMode();
         Item existing;
         f.InsertNew("k", "1", &existing);
       },
       InternalCheck::kChangeInReadMode},
      {"delete-matching in read mode",
       [](PhysicalFile& f) {
         f.ReturnToReadMode();
         std::string removed;
         f.DeleteMatching("b", std::nullopt, &removed);
       },
       InternalCheck::kChangeInReadMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in every round, since the read-mode cases leave write mode themselves.
    file_->EnterWriteMode();
    try {
      c.act(*file_);
      ADD_FAILURE() << "no internal error";
    } catch (const InternalErrorStop& stop) {
      EXPECT_EQ(stop.check, static_cast<int>(c.check));
    }
    // Drops whatever the stopped step had begun, so that the next case starts from the committed
    // items.
    file_->Discard();
  }
}

// One random sequence of changes, done through the one-search steps on one
// file and through plain searches and changes on another: the files must be
// the same byte for byte at every commit, and both must hold the model.
TEST_F(WriteSteps, OneSearchStepsLeaveTheFileAsThePlainSequenceDoes) {
  std::shared_ptr<PhysicalFile> steps = file_;
  const std::string plain_path = PathOf("plain.pgf");
  std::shared_ptr<PhysicalFile> plain = OpenWritable(plain_path);
  ASSERT_NE(plain, nullptr);
  plain->EnterWriteMode();
  // The same inserts and the same commit as in SetUp, since the two files are to be equal byte for
  // byte.
  for (const char* key : {"b", "d", "f"}) plain->Insert(key, std::string("was-") + key);
  ASSERT_EQ(plain->Commit(), 0);

  // The fixed seed repeats the run, so the step number in a failure's trace leads back to the same
  // change.
  std::mt19937 random(20261220);
  std::map<std::string, std::string> model = {{"b", "was-b"}, {"d", "was-d"}, {"f", "was-f"}};
  auto data_of = [&](int seed) {
    // One draw in ten gives 2000 to 7999 bytes, enough to split pages; the others give 0 to 119,
    // so empty data occurs too. Each call advances the generator, so a step calls it once and
    // gives both files the same string.
    size_t length = random() % 10 == 0 ? 2000 + random() % 6000 : random() % 120;
    return Varied(length, seed);
  };
  // Items that stay, each with a cursor kept across the whole run, as the
  // key layer keeps one on each count item.
  std::vector<std::string> kept = {"m-count-1", "m-count-2", "m-count-3"};
  std::vector<Cursor> cursors(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    steps->Insert(kept[i], "0");
    plain->Insert(kept[i], "0");
    model[kept[i]] = "0";
    Item item;
    // Only the steps file gets cursors; the plain file is always addressed by key.
    ASSERT_TRUE(steps->FindExact(kept[i], &item, &cursors[i]));
  }
  Cursor append;
  int appended = 0;

  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    // There are 800 possible keys, so repeats are common and both outcomes of insert and delete
    // come up. The "e" keys sort before the kept "m-count" items and the "x" keys after them,
    // which moves items on both sides of the kept cursors.
    const std::string key = Key(random() % 2 == 0 ? "e" : "x", static_cast<int>(random() % 400));
    // Steps 49, 99 and so on up to 1999 commit, 40 times in all; the other steps draw one of the
    // four changes.
    switch (step % 50 == 49 ? 4 : random() % 4) {
      case 0: {  // insert unless present
        const std::string data = data_of(step);
        Item existing;
        const bool inserted = steps->InsertNew(key, data, &existing);
        Item found;
        const bool present = plain->FindExact(key, &found);
        if (!present) plain->Insert(key, data);
        ASSERT_EQ(inserted, !present);
        if (present) {
          EXPECT_EQ(existing, found);
        }
        // emplace leaves a present key alone, just as InsertNew does, so no test for presence is
        // needed.
        model.emplace(key, data);
        break;
      }
      case 1: {  // delete when the data part is the one expected (or any)
        auto it = model.find(key);
        std::optional<std::string> expected;
        // A third of the deletes accept any data. The others ask for the model's data about half
        // the time when the key is present, and for "other" otherwise.
        if (random() % 3 != 0) {
          expected = it != model.end() && random() % 2 == 0 ? it->second : std::string("other");
        }
        std::string removed;
        const bool deleted = steps->DeleteMatching(
            key, expected ? std::optional<std::string_view>(*expected) : std::nullopt, &removed);
        Item found;
        const bool match = plain->FindExact(key, &found) && (!expected || found.data == *expected);
        if (match) {
          ASSERT_TRUE(plain->Delete(key));
        }
        ASSERT_EQ(deleted, match);
        if (match) {
          // A match means the key was in the model, so the iterator is valid here; it must be read
          // before the erase.
          EXPECT_EQ(removed, it->second);
          model.erase(it);
        }
        break;
      }
      case 2: {  // replace, or read-modify-write, through a kept cursor
        const size_t which = random() % kept.size();
        const std::string& on = kept[which];
        if (random() % 2 == 0) {
          const std::string data = data_of(step);
          ASSERT_TRUE(steps->ReplaceAt(cursors[which], data));
          ASSERT_TRUE(plain->Replace(on, data));
          model[on] = data;
        } else {
          // Grows short data by a byte; leaves longer data alone.
          auto grow = [](std::string_view data, std::string* replacement) {
            // Data of 60 bytes still grows to 61; from then on the callback declines until a
            // replacement makes the data short again.
            if (data.size() > 60) return false;
            *replacement = std::string(data) + "+";
            return true;
          };
          ASSERT_TRUE(steps->ChangeAt(cursors[which], grow));
          Item found;
          ASSERT_TRUE(plain->FindExact(on, &found));
          std::string replacement;
          // The plain file is written only if grow accepts, because a declined ChangeAt must leave
          // its page unchanged.
          if (grow(found.data, &replacement)) {
            ASSERT_TRUE(plain->Replace(on, replacement));
            model[on] = replacement;
          }
        }
        break;
      }
      case 3: {  // append after the last appended item
        // Five padded digits keep key order equal to number order, "k00009" before "k00010", so
        // each key follows the last one appended. The kept items still sort after it.
        const std::string next = Key("k", appended++);
        const std::string data = data_of(step);
        steps->InsertAt(append, next, data);
        plain->Insert(next, data);
        model[next] = data;
        break;
      }
      case 4:
        ASSERT_EQ(steps->Commit(), 0);
        ASSERT_EQ(plain->Commit(), 0);
        // Both files commit at the same step before their bytes are read from disk.
        ASSERT_EQ(ReadFileBytes(path_), ReadFileBytes(plain_path));
        break;
    }
  }
  // Step 1999 was itself a commit, so no change is pending here.
  ASSERT_EQ(steps->EndOperation(), 0);
  ASSERT_EQ(plain->EndOperation(), 0);
  EXPECT_EQ(ReadFileBytes(path_), ReadFileBytes(plain_path));
  EXPECT_EQ(ReadAllItems(*steps), model);
  EXPECT_GE(steps->DescribePage(steps->RootPageNumber()).level, 1) << "the run split pages";
  steps->EndOperation();
}

}  // namespace
}  // namespace songloft::storage
