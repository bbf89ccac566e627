// The item tree of a physical file: searching, inserting with splits,
// deleting with index repair, cursors, numbers, and a randomized comparison
// against an ordered map across commits and reopening.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "storage/pager/InternalError.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::PageFileTest;

using testing::Varied;

// Zero padding makes byte order agree with numeric order: "k00009" sorts before "k00010". Up to n
// = 99999 a key is exactly six bytes, and the size sums in the tests below count on that.
std::string NumberedKey(int n) {
  char key[16];
  std::snprintf(key, sizeof key, "k%05d", n);
  return key;
}

// Gives each test a fresh file opened for writing. Tests that inspect the bytes on disk or open
// the path another way first release file_.
class ItemTree : public PageFileTest {
 protected:
  void SetUp() override {
    PageFileTest::SetUp();
    path_ = PathOf("tree.pgf");
    file_ = OpenWritable(path_);
    ASSERT_NE(file_, nullptr);
  }

  // The old object is released before the path is opened again. A plain assignment would open the
  // second one while the first was still alive.
  void Reopen() {
    file_.reset();
    file_ = OpenWritable(path_);
  }

  // Every item in order, read forwards with FindNext from the EmptyItem.
  std::map<std::string, std::string> ScanForward() {
    std::map<std::string, std::string> seen;
    Item item;
    // The empty key is the EmptyItem's own. FindNext looks strictly beyond the key it is given, so
    // passing back each found key steps through the tree without repeating an item.
    std::string key;
    while (file_->FindNext(key, &item)) {
      // Order is checked while reading, because the map sorts what it is given and would hide
      // items that came out of order. The strict comparison also catches an item returned twice.
      EXPECT_TRUE(seen.empty() || seen.rbegin()->first < item.key);
      seen[item.key] = item.data;
      key = item.key;
    }
    file_->EndOperation();
    return seen;
  }

  // Every item in reverse order with FindPrevious from beyond the last key.
  std::map<std::string, std::string> ScanBackward() {
    std::map<std::string, std::string> seen;
    Item item;
    // Nine 0xFF bytes sort above every key these tests insert, since all of those begin with an
    // ASCII letter.
    std::string key(1, '\xFF');
    key.append(8, '\xFF');
    while (file_->FindPrevious(key, &item)) {
      // Reading backwards, the smallest key so far is the one found last, so each new key must lie
      // below the map's first.
      EXPECT_TRUE(seen.empty() || item.key < seen.begin()->first);
      seen[item.key] = item.data;
      key = item.key;
    }
    file_->EndOperation();
    return seen;
  }

  std::string path_;
  std::shared_ptr<PhysicalFile> file_;
};

TEST_F(ItemTree, NewFileHoldsOnlyTheEmptyItemUntilItemsAreAdded) {
  Item item;
  EXPECT_FALSE(file_->FindNext("", &item));
  EXPECT_FALSE(file_->FindPrevious("zzz", &item));
  file_->EnterWriteMode();
  file_->Insert("b", "2");
  file_->Insert("a", "1");
  EXPECT_EQ(file_->EndOperation(), 0);
  // The count does not follow the number of items: it is 2 here after two inserts, and also 2 in
  // the next test, which inserts none.
  EXPECT_EQ(file_->Header().change_count, 2);
  auto root = file_->DescribePage(file_->RootPageNumber());
  EXPECT_EQ(root.level, 0);
  // DescribePage lists the EmptyItem as the first key of the leftmost leaf, although the searches
  // never return it.
  EXPECT_EQ(root.keys, (std::vector<std::string>{"", "a", "b"}));
  EXPECT_FALSE(file_->FindPrevious("a", &item)) << "the EmptyItem is never a neighbour";
  ASSERT_TRUE(file_->FindNext("", &item));
  EXPECT_EQ(item, (Item{"a", "1"}));
  file_->EndOperation();
}

TEST_F(ItemTree, FirstCommitOfOnlyANewNumberStillWritesTheRoot) {
  file_->EnterWriteMode();
  // Taking a number adds no item to the tree, so this commit has only the counter to save. The
  // root page must reach the file all the same, or the reopened file would have no page to start a
  // search from.
  EXPECT_EQ(file_->NewNumber(), 1u);
  ASSERT_EQ(file_->EndOperation(), 0);
  Reopen();
  EXPECT_EQ(file_->ChangeCount(), 2);
  EXPECT_EQ(file_->DescribePage(file_->RootPageNumber()).keys, std::vector<std::string>{""});
  EXPECT_EQ(ScanForward().size(), 0u);
  EXPECT_EQ(file_->LastNumber(), 1u);
  file_->EndOperation();
}

TEST_F(ItemTree, TwentyFirstItemOverFourKilobytesSplitsTheRootLeaf) {
  file_->EnterWriteMode();
  // The EmptyItem costs 5; 20 items of 200 bytes bring the leaf to 4,118
  // accounting bytes with 21 items: that is the first split.
  for (int n = 0; n < 19; ++n) file_->Insert(NumberedKey(n), Varied(194, n));
  // Each item has 6 key bytes and 194 data bytes. With 19 of them and the EmptyItem the leaf holds
  // 20 items and is still the root itself.
  EXPECT_EQ(file_->DescribePage(file_->RootPageNumber()).level, 0);
  file_->Insert(NumberedKey(19), Varied(194, 19));
  // The root is looked up again by its number after the insert, because an earlier description is
  // a copy that does not follow the tree.
  auto root = file_->DescribePage(file_->RootPageNumber());
  ASSERT_EQ(root.level, 1);
  ASSERT_EQ(root.keys.size(), 2u);
  EXPECT_EQ(root.keys[0], "");
  auto left = file_->DescribePage(root.children[0]);
  auto right = file_->DescribePage(root.children[1]);
  EXPECT_EQ(left.keys.size() + right.keys.size(), 21u);
  // The left leaf's 11 items include the EmptyItem, so it ends with k00009. The right leaf takes
  // k00010 to k00019, and root.keys[1] is therefore "k00010".
  EXPECT_EQ(left.keys.size(), 11u);
  EXPECT_EQ(root.keys[1], right.keys.front()) << "an index item copies its child's first key";
  EXPECT_EQ(file_->EndOperation(), 0);
  Reopen();
  // The scan finds 20 and not 21 because it passes over the EmptyItem.
  EXPECT_EQ(ScanForward().size(), 20u);
}

TEST_F(ItemTree, DeletingAPagesFirstItemRepairsTheIndexItemAbove) {
  file_->EnterWriteMode();
  for (int n = 0; n < 40; ++n) file_->Insert(NumberedKey(n), Varied(194, n));
  auto root = file_->DescribePage(file_->RootPageNumber());
  ASSERT_GE(root.keys.size(), 2u);
  // Kept as a copy, since root is overwritten below. The key is k00010, the place of the first
  // split; once it is deleted the leaf starts with k00011, and the index item has to say so too.
  std::string first_of_second = root.keys[1];
  ASSERT_TRUE(file_->Delete(first_of_second));
  root = file_->DescribePage(file_->RootPageNumber());
  auto second = file_->DescribePage(root.children[1]);
  EXPECT_GT(root.keys[1], first_of_second);
  EXPECT_EQ(root.keys[1], second.keys.front());
  EXPECT_FALSE(file_->Delete(first_of_second)) << "a deleted item is gone";
  EXPECT_EQ(file_->EndOperation(), 0);
}

TEST_F(ItemTree, EmptiedPageLeavesTheTreeAndItsPlaceIsReused) {
  file_->EnterWriteMode();
  for (int n = 0; n < 60; ++n) file_->Insert(NumberedKey(n), Varied(194, n));
  ASSERT_EQ(file_->EndOperation(), 0);
  // Measured after a commit, so that the comparison below is between two committed states of the
  // file.
  uint64_t end_before = UsedEnd(file_->Header());
  file_->ReturnToReadMode();
  auto root = file_->DescribePage(file_->RootPageNumber());
  // The last leaf of a divided tree does not hold the EmptyItem, so each of its keys may be
  // deleted. On the leftmost leaf the loop below would stop with kDeleteEmptyItem.
  auto last = file_->DescribePage(root.children.back());
  file_->EndOperation();
  file_->EnterWriteMode();
  for (const auto& key : last.keys) ASSERT_TRUE(file_->Delete(key));
  ASSERT_EQ(file_->EndOperation(), 0);
  // The used space must shrink, not just lose items: the emptied page's place goes back to the
  // file.
  EXPECT_LT(UsedEnd(file_->Header()), end_before);
  Reopen();
  auto items = ScanForward();
  EXPECT_EQ(items.size(), 60u - last.keys.size());
  EXPECT_EQ(items.count(last.keys.front()), 0u);
}

TEST_F(ItemTree, PageGrowingFromThreeToFourUnitsMovesToZoneFour) {
  // Leaves of about 1,100 bytes after splits; emptying most of two leaves
  // leaves pages of three units, and growing one moves it to zone 4.
  file_->EnterWriteMode();
  for (int n = 0; n < 80; ++n) file_->Insert(NumberedKey(n), Varied(150, n));
  ASSERT_EQ(file_->EndOperation(), 0);
  file_->ReturnToReadMode();
  auto root = file_->DescribePage(file_->RootPageNumber());
  ASSERT_EQ(root.level, 1);
  // With four or more leaves, the second and third are neither the leftmost, which holds the
  // EmptyItem, nor the last.
  ASSERT_GE(root.children.size(), 4u);
  auto second = file_->DescribePage(root.children[1]);
  auto third = file_->DescribePage(root.children[2]);
  file_->EndOperation();
  file_->EnterWriteMode();
  // Keep four items of each: 13 + 4 * 162 bytes, three units.
  for (size_t i = 4; i < second.keys.size(); ++i) ASSERT_TRUE(file_->Delete(second.keys[i]));
  // Deleting from the fifth item on leaves each leaf's first key alone, so the index items above
  // keep their keys.
  for (size_t i = 4; i < third.keys.size(); ++i) ASSERT_TRUE(file_->Delete(third.keys[i]));
  ASSERT_EQ(file_->EndOperation(), 0);
  file_->ReturnToReadMode();

  FileHeader header = file_->Header();
  ASSERT_EQ(ZonePageCount(header, 3), 2u);
  // Zone bounds and page numbers both count units, and zone_end is the first unit past the zone.
  // The last three-unit page therefore starts three units before it.
  uint32_t last_of_zone_three = header.zone_end[3] - 3;
  root = file_->DescribePage(file_->RootPageNumber());
  // Grow the zone-3 page that is not the zone's last.
  size_t grow = 0;
  for (size_t i = 0; i < root.children.size(); ++i) {
    // Only the two thinned leaves are in zone 3, and one of them is the zone's last page, so one
    // candidate remains. Growing the last page itself would leave no gap for another page to fill.
    if (ZoneOfPage(header, static_cast<uint32_t>(root.children[i])) == 3 &&
        root.children[i] != last_of_zone_three) {
      grow = i;
    }
  }
  // Zero doubles as "not found". That works because the leftmost leaf was not thinned and cannot
  // be the page looked for.
  ASSERT_NE(grow, 0u);
  int64_t old_place = root.children[grow];
  size_t other = 0;
  for (size_t i = 0; i < root.children.size(); ++i) {
    if (root.children[i] == last_of_zone_three) other = i;
  }
  auto grown = file_->DescribePage(old_place);
  file_->EndOperation();

  file_->EnterWriteMode();
  // The new key sorts right after keys[1]: "k00012x" falls between k00012 and k00013. It lands
  // inside the same leaf without becoming its first key, so positions in root.children stay valid.
  // A fifth item makes about 13 + 5 * 162 = 823 bytes, too much for three units.
  file_->Insert(grown.keys[1] + "x", Varied(150, 99));
  ASSERT_EQ(file_->EndOperation(), 0);
  file_->ReturnToReadMode();

  header = file_->Header();
  root = file_->DescribePage(file_->RootPageNumber());
  EXPECT_EQ(ZoneOfPage(header, static_cast<uint32_t>(root.children[grow])), 4);
  EXPECT_EQ(root.children[other], old_place) << "the last page of zone 3 takes the freed place";
  EXPECT_EQ(ZonePageCount(header, 3), 1u);
  file_->EndOperation();
  Reopen();
  // Both leaves kept four items, so each lost its size less four; the final 1 is the item added to
  // grow the page.
  EXPECT_EQ(ScanForward().size(), 80u - (second.keys.size() - 4) - (third.keys.size() - 4) + 1);
}

TEST_F(ItemTree, CursorAppendsThroughItsPageAndFindsItsPlaceAgain) {
  file_->EnterWriteMode();
  file_->Insert("a", "1");
  file_->Insert("z", "26");
  Cursor cursor;
  Item item;
  ASSERT_TRUE(file_->FindExact("a", &item, &cursor));
  EXPECT_TRUE(cursor.Attached());
  // InsertAt moves the cursor onto the new item, so the next call continues from "b" and a run of
  // ascending keys needs no search by the caller.
  file_->InsertAt(cursor, "b", "2");
  EXPECT_EQ(cursor.Key(), "b");
  file_->InsertAt(cursor, "c", "3");
  ASSERT_TRUE(file_->Locate(cursor, &item));
  EXPECT_EQ(item, (Item{"c", "3"}));
  EXPECT_TRUE(file_->DeleteAt(cursor));
  EXPECT_EQ(cursor.Key(), "z") << "a cursor stands on the item after the one it deleted";
  EXPECT_FALSE(cursor.Attached()) << "a delete detaches cursors from their page";
  // The cursor no longer has a page, so Locate has to find the item from the key the cursor kept.
  ASSERT_TRUE(file_->Locate(cursor, &item));
  EXPECT_EQ(item.data, "26");
  EXPECT_TRUE(file_->DeleteAt(cursor));
  // "z" was the last item. With nothing after it to stand on, the cursor loses its place
  // altogether.
  EXPECT_FALSE(cursor.Placed());
  ASSERT_EQ(file_->EndOperation(), 0);
  Reopen();
  auto items = ScanForward();
  EXPECT_EQ(items, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
}

TEST_F(ItemTree, CursorLosesItsItemWhenAnotherUserDeletesIt) {
  file_->EnterWriteMode();
  file_->Insert("m", "1");
  Cursor cursor;
  Item item;
  ASSERT_TRUE(file_->FindExact("m", &item, &cursor));
  // Deleting by key does not move the cursor on as DeleteAt does. It still names "m", which is now
  // missing.
  ASSERT_TRUE(file_->Delete("m"));
  EXPECT_FALSE(file_->Locate(cursor, &item));
  EXPECT_TRUE(cursor.Placed()) << "the key copy stays for a later search";
  file_->Insert("m", "2");
  // A cursor is tied to a key, not to one particular item: a new item under the same key is found,
  // with its new data.
  ASSERT_TRUE(file_->Locate(cursor, &item));
  EXPECT_EQ(item.data, "2");
  file_->EndOperation();
}

TEST_F(ItemTree, ReplaceGivesAnItemNewDataAndMayGrowItsPage) {
  file_->EnterWriteMode();
  for (int n = 0; n < 10; ++n) file_->Insert(NumberedKey(n), "small");
  // The new data alone is far beyond the four kilobytes at which a leaf splits, so this
  // replacement must also divide the root leaf, as the level check below confirms.
  EXPECT_TRUE(file_->Replace(NumberedKey(3), Varied(15000, 1)));
  EXPECT_FALSE(file_->Replace("missing", "x"));
  ASSERT_EQ(file_->EndOperation(), 0);
  Reopen();
  Item item;
  ASSERT_TRUE(file_->FindExact(NumberedKey(3), &item));
  EXPECT_EQ(item.data, Varied(15000, 1));
  EXPECT_GE(file_->DescribePage(file_->RootPageNumber()).level, 1);
  file_->EndOperation();
}

TEST_F(ItemTree, NumbersComeFromOneCounterStoredBigEndian) {
  file_->EnterWriteMode();
  EXPECT_EQ(file_->NewNumber(), 1u);
  EXPECT_EQ(file_->NewNumber(), 2u);
  // Raising the last number to 255 makes the next one 256, the first that needs a second byte, so
  // the stored bytes reveal their order.
  file_->RaiseLastNumber(255);
  EXPECT_EQ(file_->NewNumber(), 256u);
  ASSERT_EQ(file_->EndOperation(), 0);
  file_.reset();
  std::string bytes = ReadFileBytes(path_);
  ASSERT_GE(bytes.size(), kFileHeaderSize);
  // Big-endian 256 is 00 00 01 00, while little-endian would be 00 01 00 00. The explicit length
  // is needed because the literal starts with a zero byte and would otherwise give an empty
  // string.
  EXPECT_EQ(bytes.substr(kLastNumberAt, 4), std::string("\0\0\x01\0", 4));
  Reopen();
  EXPECT_EQ(file_->LastNumber(), 256u);
  file_->EndOperation();
}

TEST_F(ItemTree, MisuseStopsThroughTheInternalErrorHandler) {
  struct Case {
    const char* name;
    void (*act)(PhysicalFile&);
    InternalCheck check;
  };
  const Case cases[] = {
      {"duplicate key",
       [](PhysicalFile& f) {
         f.EnterWriteMode();
         f.Insert("k", "1");
         f.Insert("k", "2");
       },
       InternalCheck::kDuplicateKey},
      {"change in read mode",
       [](PhysicalFile& f) {
         f.ReturnToReadMode();
         f.Insert("k", "1");
       },
       InternalCheck::kChangeInReadMode},
      {"item too long",
       [](PhysicalFile& f) {
         f.EnterWriteMode();
         // The one-byte key on top of kMaxItemLength data bytes makes the item one byte longer
         // than that limit.
         f.Insert("k", std::string(kMaxItemLength, 'x'));
       },
       InternalCheck::kItemTooLong},
      {"single item beyond the split threshold",
       [](PhysicalFile& f) {
         f.EnterWriteMode();
         f.Insert("k", Varied(kMaxStorableItemLength + 1, 0));
       },
       InternalCheck::kSplitTooFewItems},
      {"last number exhausted",
       [](PhysicalFile& f) {
         f.EnterWriteMode();
         // The next number would be kLastNumberLimit itself, and the counter must stop before
         // handing it out.
         f.RaiseLastNumber(kLastNumberLimit - 1);
         f.NewNumber();
       },
       InternalCheck::kLastNumberExhausted},
      {"deleting the empty item",
       [](PhysicalFile& f) {
         f.EnterWriteMode();
         f.Insert("k", "1");
         f.Delete("");
       },
       InternalCheck::kDeleteEmptyItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with its own file, since a stop can leave the previous one in the middle of
    // an operation.
    auto file = PhysicalFile::CreateInMemory();
    if (c.check == InternalCheck::kChangeInReadMode) {
      // An in-memory file is always writable; use a file on disk.
      file_.reset();
      std::shared_ptr<PhysicalFile> on_disk;
      ASSERT_EQ(PhysicalFile::Open(path_, testing::kReadOnlyShared, &on_disk), 0);
      file = on_disk;
    }
    try {
      c.act(*file);
      // Reached only when the act returns normally, so a check that fails to fire counts as a
      // failure.
      ADD_FAILURE() << "no internal error";
    } catch (const InternalErrorStop& stop) {
      EXPECT_EQ(stop.check, static_cast<int>(c.check));
    }
  }
}

TEST_F(ItemTree, LongestStorableItemFitsAlone) {
  file_->EnterWriteMode();
  std::string key = NumberedKey(1);
  // Key and data together come to exactly kMaxStorableItemLength. Both keys are six bytes long, so
  // the same sum serves the second item.
  file_->Insert(key, Varied(kMaxStorableItemLength - key.size(), 3));
  file_->Insert(NumberedKey(2), Varied(kMaxStorableItemLength - key.size(), 4));
  ASSERT_EQ(file_->EndOperation(), 0);
  Reopen();
  EXPECT_EQ(ScanForward().size(), 2u);
}

TEST_F(ItemTree, MatchesAnOrderedMapThroughInsertsDeletesCommitsAndReopening) {
  // The fixed seed repeats the same sequence of steps, so a failing round can be run again.
  std::mt19937 random(20261220);
  std::map<std::string, std::string> model;
  auto random_key = [&] {
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string key(static_cast<size_t>(length(random)), '\0');
    // A few shared leading bytes make prefix sharing and index keys matter.
    key[0] = static_cast<char>("ABCD"[random() % 4]);
    // Later bytes take any value, including zero and those above 0x7F, so the tree must compare
    // keys as unsigned bytes with explicit lengths, as std::string does.
    for (size_t i = 1; i < key.size(); ++i) key[i] = static_cast<char>(byte(random));
    return key;
  };
  auto random_data = [&]() -> std::string {
    std::uniform_int_distribution<int> kind(0, 99);
    int k = kind(random);
    // About 70 in 100 items are under 64 bytes, 25 under 1,500 and 5 under 15,000, so many small
    // items share leaves while a few large ones force splits.
    size_t length = k < 70 ? random() % 64 : k < 95 ? random() % 1500 : random() % 15000;
    if (k % 3 == 0) return std::string(length, static_cast<char>(random()));  // packs well
    return Varied(length, static_cast<int>(random() % 26));
  };

  for (int round = 0; round < 12; ++round) {
    file_->EnterWriteMode();
    for (int step = 0; step < 300; ++step) {
      // About one step in three deletes, so the tree keeps growing while pages also shrink and
      // empty.
      bool remove = !model.empty() && random() % 3 == 0;
      if (remove) {
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        ASSERT_TRUE(file_->Delete(it->first));
        model.erase(it);
      } else {
        std::string key = random_key();
        std::string data = random_data();
        if (key.size() + data.size() > kMaxStorableItemLength) data.resize(1000);
        // Insert stops on a key that exists, so a repeated key has to go through Replace.
        if (model.count(key) != 0) {
          ASSERT_TRUE(file_->Replace(key, data));
        } else {
          file_->Insert(key, data);
        }
        model[key] = data;
      }
      // Commits at steps 0, 97, 194 and 291, so that changes continue in write mode on top of
      // pages already committed.
      if (step % 97 == 0) {
        ASSERT_EQ(file_->Commit(), 0);
      }
    }
    ASSERT_EQ(file_->EndOperation(), 0);
    file_->ReturnToReadMode();
    // Rounds 2, 5, 8 and 11 compare after reopening; the others compare through the object that
    // made the changes.
    if (round % 3 == 2) Reopen();
    ASSERT_EQ(ScanForward(), model) << "round " << round;
    ASSERT_EQ(ScanBackward(), model) << "round " << round;
    EXPECT_TRUE(ZonesAreConsistent(file_->Header()));
    for (int probe = 0; probe < 50 && !model.empty(); ++probe) {
      auto it = model.begin();
      std::advance(it, static_cast<long>(random() % model.size()));
      Item item;
      ASSERT_TRUE(file_->FindExact(it->first, &item));
      EXPECT_EQ(item.data, it->second);
      // A key with a zero byte added is its direct successor in byte order. A search that ignored
      // length would take it for the key itself.
      std::string missing = it->first + '\0';
      if (model.count(missing) == 0) {
        EXPECT_FALSE(file_->FindExact(missing, &item));
      }
    }
    file_->EndOperation();
  }
  // The file holds its used space and nothing beyond after a truncate.
  ASSERT_EQ(file_->Truncate(), 0);
  EXPECT_EQ(ReadFileBytes(path_).size(), UsedEnd(file_->Header()));
}

}  // namespace
}  // namespace songloft::storage
