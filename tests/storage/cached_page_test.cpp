// The bytes of a page's items: they stay where they are while the arena
// grows or moves, go along with items moved to another page, and are
// compacted so that a page changed over and over stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "storage/format/CachedPage.h"
#include "storage/format/PageArena.h"

namespace songloft::storage {
namespace {

struct Expected {
  std::string key;
  std::string data;
  int64_t child = 0;
};

void ExpectItems(const CachedPage& page, const std::vector<Expected>& expected) {
  ASSERT_EQ(page.items.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(page.items[k].Key(), expected[k].key);
    EXPECT_EQ(page.items[k].Data(), expected[k].data);
    EXPECT_EQ(page.items[k].child, expected[k].child);
  }
}

std::vector<Expected> Numbered(int first, int count, size_t data_length) {
  std::vector<Expected> items;
  for (int i = first; i < first + count; ++i) {
    items.push_back({"key" + std::to_string(1000 + i),
                     std::string(data_length, static_cast<char>('a' + i % 26)), i * 10});
  }
  return items;
}

std::unique_ptr<CachedPage> PageOf(const std::vector<Expected>& items) {
  auto page = std::make_unique<CachedPage>();
  for (const Expected& item : items) {
    page->InsertItem(page->items.size(), item.key, item.data, item.child);
  }
  return page;
}

TEST(PageArena, BytesStayInPlaceAcrossNewBlocksAndMoves) {
  const size_t sizes[] = {10, 1000, 5000, 3, 0, 700, 64};
  PageArena arena;
  std::vector<std::pair<char*, size_t>> handed;
  size_t total = 0;
  for (size_t k = 0; k < std::size(sizes); ++k) {
    char* bytes = arena.Allocate(sizes[k], 1024);
    std::fill(bytes, bytes + sizes[k], static_cast<char>('A' + k));
    handed.emplace_back(bytes, sizes[k]);
    total += sizes[k];
  }
  EXPECT_GT(arena.BlockCount(), 1u);
  PageArena moved(std::move(arena));
  PageArena assigned;
  assigned = std::move(moved);
  EXPECT_EQ(arena.Used(), 0u);
  EXPECT_EQ(moved.Used(), 0u);
  EXPECT_EQ(assigned.Used(), total);
  for (size_t k = 0; k < handed.size(); ++k) {
    EXPECT_EQ(std::string(handed[k].first, handed[k].second),
              std::string(handed[k].second, static_cast<char>('A' + k)))
        << k;
  }
  assigned.Clear();
  EXPECT_EQ(assigned.Used(), 0u);
  EXPECT_EQ(assigned.BlockCount(), 0u);
}

TEST(CachedPageItems, MovedItemsOutliveThePageTheyCameFrom) {
  struct Case {
    const char* name;
    int count;
    size_t first_moved;
    int already_there;  // items the receiving page holds beforehand
  };
  const Case cases[] = {
      {"the upper half", 30, 15, 0},
      {"the last item", 30, 29, 0},
      {"all of them, into an empty page", 30, 0, 0},
      {"all of them, after the receiver's own", 30, 0, 3},
      {"the upper half, after the receiver's own", 30, 15, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Expected> source_items = Numbered(100, c.count, 120);
    std::vector<Expected> receiver_items = Numbered(0, c.already_there, 40);
    std::unique_ptr<CachedPage> source = PageOf(source_items);
    std::unique_ptr<CachedPage> receiver = PageOf(receiver_items);
    source->MoveItemsTo(c.first_moved, receiver.get());

    std::vector<Expected> kept(source_items.begin(),
                               source_items.begin() + static_cast<ptrdiff_t>(c.first_moved));
    std::vector<Expected> received = receiver_items;
    received.insert(received.end(), source_items.begin() + static_cast<ptrdiff_t>(c.first_moved),
                    source_items.end());
    ExpectItems(*source, kept);
    // Both pages go on changing independently.
    source->InsertItem(source->items.size(), "zz-source", std::string(2000, 's'));
    receiver->InsertItem(receiver->items.size(), "zz-receiver", std::string(2000, 'r'));
    kept.push_back({"zz-source", std::string(2000, 's'), 0});
    received.push_back({"zz-receiver", std::string(2000, 'r'), 0});
    ExpectItems(*source, kept);
    source.reset();
    ExpectItems(*receiver, received);
  }
}

TEST(CachedPageItems, AHotPageKeepsItsItemsAndABoundedArena) {
  std::mt19937 random(7);
  std::vector<Expected> model = Numbered(0, 20, 200);
  std::unique_ptr<CachedPage> page = PageOf(model);
  size_t peak_live = page->ItemBytes();
  int next_key = 5000;
  for (int step = 0; step < 3000; ++step) {
    size_t at = random() % model.size();
    std::string data(1 + random() % 400, static_cast<char>('a' + step % 26));
    switch (random() % 4) {
      case 0:
      case 1:  // the common case of a long transaction: new data for an item
        page->SetItemData(at, data);
        model[at].data = data;
        break;
      case 2:  // an index item taking its child's new first key
        page->SetItemKey(at, model[at].key + "x");
        model[at].key += "x";
        model[at].data.clear();
        break;
      case 3:  // an insert or a delete, keeping the page between 10 and 40 items
        if (model.size() < 40 && (model.size() <= 10 || random() % 2 == 0)) {
          std::string key = "new" + std::to_string(next_key++);
          page->InsertItem(at, key, data, step);
          model.insert(model.begin() + static_cast<ptrdiff_t>(at), {key, data, step});
        } else {
          page->items.erase(page->items.begin() + static_cast<ptrdiff_t>(at));
          model.erase(model.begin() + static_cast<ptrdiff_t>(at));
        }
        break;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectItems(*page, model)) << "step " << step;
    peak_live = std::max(peak_live, page->ItemBytes());
    // Without reclaiming, the arena would hold every version ever written.
    ASSERT_LE(page->arena.Used(), 4 * peak_live + 4096) << "step " << step;
  }
}

TEST(CachedPageItems, ChangingAnItemToBytesOfTheSamePageIsSafe) {
  std::unique_ptr<CachedPage> page = PageOf(Numbered(0, 30, 300));
  // The new key and data are views of the page's own bytes, which the
  // change may reclaim; the copies must come from them first.
  for (int round = 0; round < 200; ++round) {
    size_t from = static_cast<size_t>(round) % page->items.size();
    size_t to = (from + 7) % page->items.size();
    std::string expected_data(page->items[from].Data());
    std::string expected_key(page->items[from].Key());
    page->SetItemData(to, page->items[from].Data());
    ASSERT_EQ(page->items[to].Data(), expected_data);
    page->SetItemKey(to, page->items[from].Key());
    ASSERT_EQ(page->items[to].Key(), expected_key);
    ASSERT_EQ(page->items[from].Key(), expected_key);
    page->SetItemData(to, std::string(500, 'n') + std::to_string(round));
    // And data taken from the item's own bytes, shorter, so written in place.
    std::string own_tail(page->items[to].Data().substr(3));
    page->SetItemData(to, page->items[to].Data().substr(3));
    ASSERT_EQ(page->items[to].Data(), own_tail);
    ASSERT_EQ(page->items[to].Key(), expected_key);
  }
}

// The spare block an arena keeps when cleared for reuse serves the next
// block it needs when large enough and not much larger, goes along with a
// move, and is let go otherwise.
TEST(PageArena, TheSpareBlockServesTheNextBlockThatFitsIt) {
  struct Case {
    size_t first;  // the block the arena had
    size_t next;   // the block asked for after clearing
    bool reused;   // the first block serves again
  };
  // Blocks are given the whole of their size class: the cases hold with
  // and without the classes.
  const Case cases[] = {{100, 60, true},   {100, 50, true},    {100, 30, false},
                        {100, 140, false}, {4096, 100, false}, {4096, 15000, false},
                        {4096, 4050, true}};
  for (const bool one_block : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.next) + (one_block ? ", one block" : ", two blocks"));
      PageArena arena;
      if (!one_block) arena.Allocate(10, 10);
      arena.Allocate(c.first);  // a block of its own, the largest
      arena.ClearKeepingSpare();
      EXPECT_EQ(arena.Used(), 0u);
      EXPECT_EQ(arena.BlockCount(), 0u);
      ASSERT_TRUE(arena.HasSpare());
      EXPECT_EQ(arena.SpareCapacity(), PageArena::BlockCapacity(c.first));
      arena.Clear();
      EXPECT_TRUE(arena.HasSpare()) << "clearing keeps the spare";
      PageArena moved = std::move(arena);
      EXPECT_FALSE(arena.HasSpare());
      ASSERT_TRUE(moved.HasSpare());
      moved.Allocate(c.next);
      EXPECT_FALSE(moved.HasSpare());
      EXPECT_EQ(moved.BlockCount(), 1u);
      // A reused spare keeps its whole size; a new block is what was asked
      // for, up to its class.
      EXPECT_EQ(moved.Room(), c.reused ? PageArena::BlockCapacity(c.first) - c.next
                                       : PageArena::BlockCapacity(c.next) - c.next);
    }
  }
}

// Page searches order keys with CompareKeys, and with the heads kept beside
// the items: both must agree with the order of the keys' bytes as unsigned
// values, a shorter key first, wherever two keys first differ, before,
// within or after their first eight or twelve bytes, zero bytes included.
// A head tells whether its key sorts after every key with a given prefix.
TEST(CachedPageKeys, CompareKeysAndHeadsOrderAsTheBytesDo) {
  const char bytes[] = {'\x00', '\x01', '\x7F', '\x80', '\xFE', '\xFF'};
  const char base_bytes[] =
      "\x00\x00\x00\x07\xF3\x00\x01\x86\xA0\xFC\x00\x02\x00\x00\x7F\x80\xFF\x10";
  const std::string base(base_bytes, sizeof base_bytes - 1);
  auto sign = [](int value) { return (value > 0) - (value < 0); };
  size_t compared = 0;
  for (size_t length_a = 0; length_a <= base.size(); ++length_a) {
    for (size_t length_b = 0; length_b <= base.size(); ++length_b) {
      for (size_t at = 0; at <= std::min(length_a, length_b); ++at) {
        for (char x : bytes) {
          for (char y : bytes) {
            std::string a = base.substr(0, length_a);
            std::string b = base.substr(0, length_b);
            if (at < a.size()) a[at] = x;
            if (at < b.size()) b[at] = y;
            const int expected = sign(std::string_view(a).compare(b));
            ASSERT_EQ(sign(CompareKeys(a, b)), expected)
                << length_a << " " << length_b << " " << at;
            ASSERT_EQ(sign(CompareKeys(b, a)), -expected);
            const PageItem item(a.data(), a.size() + 1, a.size());  // one data byte after
            ASSERT_EQ(sign(CachedPage::CompareItemKey(item, b, KeyHead::Of(b))), expected)
                << length_a << " " << length_b << " " << at;
            // Exact for prefixes a head holds whole; past them it may only
            // fail to tell.
            const bool above = !b.empty() && expected > 0 && !a.starts_with(b);
            const bool told = KeyHead::AboveEveryKeyWith(KeyHead::Of(a), b);
            if (b.size() <= KeyHead::kBytes) {
              ASSERT_EQ(told, above) << length_a << " " << length_b << " " << at;
            } else if (told) {
              ASSERT_TRUE(above) << length_a << " " << length_b << " " << at;
            }
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 10000u);
}

// The page's searches agree with a plain search over the same keys.
TEST(CachedPageKeys, SearchesAgreeWithTheKeysSorted) {
  std::mt19937 random(7);
  std::vector<std::string> keys;
  for (int i = 0; i < 400; ++i) {
    std::string key(1 + random() % 20, '\0');
    for (char& c : key) c = static_cast<char>(random() % 4 == 0 ? 0xFF : random() % 3);
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  CachedPage page;
  for (const std::string& key : keys) page.InsertItem(page.items.size(), key, "d");
  for (int i = 0; i < 2000; ++i) {
    std::string probe =
        i % 2 == 0 ? keys[random() % keys.size()] : std::string(random() % 22, '\0');
    if (i % 2 == 1) {
      for (char& c : probe) c = static_cast<char>(random() % 4 == 0 ? 0xFF : random() % 3);
    }
    SCOPED_TRACE(i);
    const auto lower = std::lower_bound(keys.begin(), keys.end(), probe) - keys.begin();
    const auto upper = std::upper_bound(keys.begin(), keys.end(), probe) - keys.begin();
    EXPECT_EQ(page.LowerBound(probe), static_cast<size_t>(lower));
    EXPECT_EQ(page.UpperBound(probe), static_cast<size_t>(upper));
    const bool present = lower < upper;
    EXPECT_EQ(page.Position(probe), present ? static_cast<size_t>(lower) : page.items.size());
  }
}

}  // namespace
}  // namespace songloft::storage
