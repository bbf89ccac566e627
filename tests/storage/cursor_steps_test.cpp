// Cursor steps and searches that start in a cursor's page: they give the
// answers of a search from the cursor's key, across page boundaries and
// whatever happened to the cursor's page in between.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/format/KeyHead.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::PageFileTest;

using testing::Varied;

// Keys ten apart leave room for keys in between ("k00120" < "k00120a" < "k00130").
std::string Key(int n) {
  char key[16];
  std::snprintf(key, sizeof key, "k%05d", n * 10);
  return key;
}

using Model = std::map<std::string, std::string>;

std::optional<Item> ModelAfter(const Model& model, const std::string& key) {
  auto it = model.upper_bound(key);
  if (it == model.end()) return std::nullopt;
  return Item{it->first, it->second};
}

std::optional<Item> ModelBefore(const Model& model, const std::string& key) {
  auto it = model.lower_bound(key);
  if (it == model.begin()) return std::nullopt;
  --it;
  return Item{it->first, it->second};
}

std::optional<Item> ModelExact(const Model& model, const std::string& key) {
  auto it = model.find(key);
  if (it == model.end()) return std::nullopt;
  return Item{it->first, it->second};
}

class CursorSteps : public PageFileTest {
 protected:
  static constexpr int kItems = 600;

  void SetUp() override {
    PageFileTest::SetUp();
    Build("steps.pgf");
  }

  // A new file of kItems items under `name`, open in file_.
  void Build(const std::string& name) {
    model_.clear();
    path_ = PathOf(name);
    file_ = OpenWritable(path_);
    ASSERT_NE(file_, nullptr);
    file_->EnterWriteMode();
    for (int n = 0; n < kItems; ++n) {
      file_->Insert(Key(n), Varied(200, n));
      model_[Key(n)] = Varied(200, n);
    }
    ASSERT_EQ(file_->EndOperation(), 0);
    file_->ReturnToReadMode();
  }

  // The keys of a leaf in the middle of the tree, and of its neighbours.
  std::vector<std::vector<std::string>> MiddleLeaves() {
    PhysicalFile::PageSummary page = file_->DescribePage(file_->RootPageNumber());
    EXPECT_GT(page.level, 0) << "the items span several pages";
    while (page.level > 1) page = file_->DescribePage(page.children[page.children.size() / 2]);
    EXPECT_GE(page.children.size(), 3u);
    std::vector<std::vector<std::string>> leaves;
    size_t middle = page.children.size() / 2;
    for (size_t i = middle - 1; i <= middle + 1; ++i) {
      leaves.push_back(file_->DescribePage(page.children[i]).keys);
    }
    return leaves;
  }

  // The items met stepping from the cursor to the end in one direction.
  std::vector<std::string> Walk(Cursor& cursor, bool forward) {
    std::vector<std::string> keys;
    Item item;
    while (forward ? file_->Next(cursor, &item) : file_->Previous(cursor, &item)) {
      EXPECT_EQ(cursor.Key(), item.key) << "the cursor stands on the item returned";
      EXPECT_EQ(item.data, model_[item.key]);
      keys.push_back(item.key);
    }
    return keys;
  }

  std::vector<std::string> ModelKeysAfter(const std::string& key) {
    std::vector<std::string> keys;
    for (auto it = model_.upper_bound(key); it != model_.end(); ++it) keys.push_back(it->first);
    return keys;
  }

  std::vector<std::string> ModelKeysBefore(const std::string& key) {
    std::vector<std::string> keys;
    for (auto it = model_.lower_bound(key); it != model_.begin();) keys.push_back((--it)->first);
    return keys;
  }

  void Change(const std::function<void(PhysicalFile&)>& change) {
    file_->EnterWriteMode();
    change(*file_);
    ASSERT_EQ(file_->EndOperation(), 0);
    file_->ReturnToReadMode();
  }

  std::string path_;
  std::shared_ptr<PhysicalFile> file_;
  Model model_;
};

TEST_F(CursorSteps, StepsVisitEveryItemInOrderBothWays) {
  Cursor cursor;
  Item item;
  ASSERT_TRUE(file_->FindNext("", &item, &cursor));
  std::vector<std::string> forward{item.key};
  for (const std::string& key : Walk(cursor, true)) forward.push_back(key);
  EXPECT_EQ(forward, ModelKeysAfter(""));
  EXPECT_EQ(cursor.Key(), model_.rbegin()->first) << "a step that finds nothing leaves the cursor";

  std::vector<std::string> backward{cursor.Key()};
  for (const std::string& key : Walk(cursor, false)) backward.push_back(key);
  EXPECT_EQ(backward, ModelKeysBefore("l")) << "never the EmptyItem";
  EXPECT_EQ(cursor.Key(), model_.begin()->first);

  Cursor nowhere;
  EXPECT_FALSE(file_->Next(nowhere, &item));
  EXPECT_FALSE(file_->Previous(nowhere, &item));
  file_->EndOperation();
}

// Between placing a cursor and stepping from it, its page changes in some
// way; a step in either direction, and the walk on to the end, still give
// what the items then are.
TEST_F(CursorSteps, StepsFollowWhateverHappenedToTheCursorsPage) {
  struct Case {
    const char* name;
    // Changes the file (and the model) around the cursor standing on `at`,
    // whose page holds `page` and is followed by the page `next`.
    std::function<void(const std::string& at, const std::vector<std::string>& next)> change;
    // Whether the cursor is still attached before the step (unknown until
    // the step's header check for another program's commit).
    std::optional<bool> stays_attached;
  };
  const std::vector<Case> cases = {
      {"nothing", [this](const std::string&, const std::vector<std::string>&) {}, true},
      {"an item added just after it, the page not split",
       [this](const std::string& at, const std::vector<std::string>&) {
         Change([&](PhysicalFile& f) { f.Insert(at + "a", "added"); });
         model_[at + "a"] = "added";
       },
       true},
      {"its page split by many items added after it",
       [this](const std::string& at, const std::vector<std::string>&) {
         Change([&](PhysicalFile& f) {
           for (int i = 0; i < 40; ++i) {
             std::string key = at + "a" + std::to_string(100 + i);
             f.Insert(key, Varied(200, i));
             model_[key] = Varied(200, i);
           }
         });
       },
       false},
      {"the items on either side of it deleted",
       [this](const std::string& at, const std::vector<std::string>&) {
         std::string after = ModelAfter(model_, at)->key;
         std::string before = ModelBefore(model_, at)->key;
         Change([&](PhysicalFile& f) {
           ASSERT_TRUE(f.Delete(after));
           ASSERT_TRUE(f.Delete(before));
         });
         model_.erase(after);
         model_.erase(before);
       },
       false},
      {"its own item deleted",
       [this](const std::string& at, const std::vector<std::string>&) {
         Change([&](PhysicalFile& f) { ASSERT_TRUE(f.Delete(at)); });
         model_.erase(at);
       },
       false},
      {"the whole next page deleted",
       [this](const std::string&, const std::vector<std::string>& next) {
         Change([&](PhysicalFile& f) {
           for (const std::string& key : next) ASSERT_TRUE(f.Delete(key));
         });
         for (const std::string& key : next) model_.erase(key);
       },
       true},
      {"its page gone from the cache",
       [this](const std::string&, const std::vector<std::string>&) { file_->Discard(); }, false},
      {"another open of the file adding beside it",
       [this](const std::string& at, const std::vector<std::string>&) {
         std::string before = ModelBefore(model_, at)->key;
         std::shared_ptr<PhysicalFile> other = OpenWritable(path_);
         other->EnterWriteMode();
         other->Insert(at + "b", "other");
         other->Insert(before + "b", "other");
         ASSERT_EQ(other->EndOperation(), 0);
         other->ReturnToReadMode();
         model_[at + "b"] = "other";
         model_[before + "b"] = "other";
       },
       true},
      {"another program's commit replacing the items beside it",
       [this](const std::string& at, const std::vector<std::string>&) {
         std::string after = ModelAfter(model_, at)->key;
         std::string before = ModelBefore(model_, at)->key;
         std::string copy = PathOf("copy.pgf");
         WriteFileBytes(copy, ReadFileBytes(path_));
         {
           std::shared_ptr<PhysicalFile> other = OpenWritable(copy);
           other->EnterWriteMode();
           ASSERT_TRUE(other->Delete(after));
           ASSERT_TRUE(other->Replace(before, "replaced"));
           other->Insert(at + "c", "elsewhere");
           ASSERT_EQ(other->EndOperation(), 0);
         }
         WriteFileBytes(path_, ReadFileBytes(copy));
         model_.erase(after);
         model_[before] = "replaced";
         model_[at + "c"] = "elsewhere";
       },
       std::nullopt},
  };
  int built = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_.reset();
    Build("steps-" + std::to_string(++built) + ".pgf");
    std::vector<std::vector<std::string>> leaves = MiddleLeaves();
    const std::vector<std::string>& page = leaves[1];
    const std::string at = page[page.size() / 2];
    Cursor cursor;
    Item item;
    ASSERT_TRUE(file_->FindExact(at, &item, &cursor));
    file_->EndOperation();

    c.change(at, leaves[2]);

    if (c.stays_attached) {
      EXPECT_EQ(cursor.Attached(), *c.stays_attached);
    }
    Cursor backward = cursor;
    std::optional<Item> after = ModelAfter(model_, at);
    std::optional<Item> before = ModelBefore(model_, at);
    ASSERT_TRUE(after && before);
    ASSERT_TRUE(file_->Next(cursor, &item));
    EXPECT_EQ(item, *after);
    ASSERT_TRUE(file_->Previous(backward, &item));
    EXPECT_EQ(item, *before);
    EXPECT_EQ(Walk(cursor, true), ModelKeysAfter(after->key));
    EXPECT_EQ(Walk(backward, false), ModelKeysBefore(before->key));
    file_->EndOperation();
  }
}

// A search given a cursor attached in a page answers from that page only
// when the answer lies there; keys at and beyond the page's edges still find
// the neighbouring pages' items.
TEST_F(CursorSteps, SearchesStartingInTheCursorsPageFindWhatTheTreeHolds) {
  std::vector<std::vector<std::string>> leaves = MiddleLeaves();
  const std::vector<std::string>& page = leaves[1];
  const std::vector<std::string> probes = {
      leaves[0].back(),      leaves[0].back() + "a",  page.front(), page.front() + "a",
      page[page.size() / 2], page[3] + "a",           page.back(),  page.back() + "a",
      leaves[2].front(),     leaves[2].front() + "a", "a",          "l",
  };
  enum Rule { kExact, kNext, kPrevious };
  for (Rule rule : {kExact, kNext, kPrevious}) {
    for (const std::string& probe : probes) {
      SCOPED_TRACE("rule " + std::to_string(rule) + " from \"" + probe + "\"");
      Cursor cursor;
      Item item;
      ASSERT_TRUE(file_->FindExact(page[page.size() / 2], &item, &cursor));
      ASSERT_TRUE(cursor.Attached());
      std::optional<Item> expected;
      bool found = false;
      switch (rule) {
        case kExact:
          expected = ModelExact(model_, probe);
          found = file_->FindExact(probe, &item, &cursor);
          break;
        case kNext:
          expected = ModelAfter(model_, probe);
          found = file_->FindNext(probe, &item, &cursor);
          break;
        case kPrevious:
          expected = ModelBefore(model_, probe);
          found = file_->FindPrevious(probe, &item, &cursor);
          break;
      }
      ASSERT_EQ(found, expected.has_value());
      if (found) {
        EXPECT_EQ(item, *expected);
        EXPECT_EQ(cursor.Key(), expected->key);
      } else {
        EXPECT_EQ(cursor.Key(), page[page.size() / 2]) << "a failed search leaves the cursor";
      }
    }
  }
  file_->EndOperation();
}

// Walks limited to the items whose keys start with a prefix stop at the
// first item beyond them, leaving the cursor on the last one that belongs;
// like FindNext, the search from the prefix passes over an item equal to it.
TEST_F(CursorSteps, WalksWithinAPrefixStopAtItsEnd) {
  const std::vector<std::string> prefixes = {"k001", "k0015", "k00155", "k0", "j", "k05990", "l"};
  for (const std::string& prefix : prefixes) {
    SCOPED_TRACE(prefix);
    std::vector<std::string> expected;
    for (auto it = model_.upper_bound(prefix); it != model_.end() && it->first.starts_with(prefix);
         ++it) {
      expected.push_back(it->first);
    }
    Cursor cursor;
    cursor.Place("k00300");
    Item item;
    std::vector<std::string> walked;
    bool found = file_->FindNextWithin(prefix, prefix, &item, &cursor);
    while (found) {
      EXPECT_EQ(item.data, model_[item.key]);
      walked.push_back(item.key);
      found = file_->NextWithin(cursor, prefix, &item);
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(cursor.Key(), expected.empty() ? "k00300" : expected.back())
        << "the cursor stays on the last item that belongs";
  }
  file_->EndOperation();
}

// A walk within a prefix that ends at a leaf's last item ends there without
// reading the next leaf, when the index shows that no item after the leaf
// starts with the prefix; an item added after the last one since is found,
// and a prefix that goes on into the next leaf still crosses into it.
TEST_F(CursorSteps, WalksWithinAPrefixEndingAtALeafsEndStayInIt) {
  const std::vector<std::vector<std::string>> leaves = MiddleLeaves();
  const std::string last = leaves[1].back();
  const std::string next = leaves[2].front();
  ASSERT_LT(last.size(), KeyHead::kBytes) << "the prefix fits a key head whole";
  file_->EndOperation();
  file_.reset();
  file_ = OpenWritable(path_);
  ASSERT_NE(file_, nullptr);

  Cursor cursor;
  Item item;
  ASSERT_TRUE(file_->FindExact(last, &item, &cursor));
  const size_t cached = file_->CachedPageCount();
  EXPECT_FALSE(file_->NextWithin(cursor, last, &item));
  EXPECT_EQ(file_->CachedPageCount(), cached) << "the next leaf was not read";
  EXPECT_EQ(cursor.Key(), last);
  // The search from the prefix lands at the leaf's end as well.
  EXPECT_FALSE(file_->FindNextWithin(last, last, &item, &cursor));
  EXPECT_EQ(file_->CachedPageCount(), cached);

  ASSERT_TRUE(file_->FindExact(last, &item, &cursor));
  file_->EndOperation();
  Change([&](PhysicalFile& file) { file.Insert(last + "x", "added"); });
  ASSERT_TRUE(file_->NextWithin(cursor, last, &item));
  EXPECT_EQ(item.key, last + "x");
  EXPECT_EQ(item.data, "added");
  EXPECT_FALSE(file_->NextWithin(cursor, last, &item));

  // "k0" and the like: both leaves' keys start with the shared part.
  size_t shared = 0;
  while (shared < last.size() && last[shared] == next[shared]) ++shared;
  const std::string prefix = last.substr(0, shared);
  ASSERT_TRUE(file_->FindExact(last, &item, &cursor));
  ASSERT_TRUE(file_->NextWithin(cursor, prefix, &item));
  EXPECT_EQ(item.key, last + "x");
  ASSERT_TRUE(file_->NextWithin(cursor, prefix, &item));
  EXPECT_EQ(item.key, next);
  file_->EndOperation();
}

// A cursor placed in one file and then given to another file's searches
// never answers from the first file's pages.
TEST_F(CursorSteps, ACursorOfAnotherFileIsNoHint) {
  std::string other_path = PathOf("other.pgf");
  std::shared_ptr<PhysicalFile> other = OpenWritable(other_path);
  other->EnterWriteMode();
  Model other_model;
  for (int n = 0; n < kItems; ++n) {
    other->Insert(Key(n), "other " + std::to_string(n));
    other_model[Key(n)] = "other " + std::to_string(n);
  }
  ASSERT_EQ(other->EndOperation(), 0);
  other->ReturnToReadMode();

  const std::vector<std::string> page = MiddleLeaves()[1];
  const std::string at = page[page.size() / 2];
  Cursor cursor;
  Item item;
  ASSERT_TRUE(file_->FindExact(at, &item, &cursor));
  ASSERT_TRUE(cursor.Attached());
  // Each search from a copy of the cursor as it stands in the first file.
  struct Search {
    std::function<bool(Cursor&, Item*)> run;
    std::optional<Item> expected;
  };
  const std::vector<Search> searches = {
      {[&](Cursor& c, Item* i) { return other->Next(c, i); }, ModelAfter(other_model, at)},
      {[&](Cursor& c, Item* i) { return other->Previous(c, i); }, ModelBefore(other_model, at)},
      {[&](Cursor& c, Item* i) { return other->FindExact(page[1], i, &c); },
       ModelExact(other_model, page[1])},
      {[&](Cursor& c, Item* i) { return other->FindNext(page[1] + "a", i, &c); },
       ModelAfter(other_model, page[1] + "a")},
      {[&](Cursor& c, Item* i) { return other->FindPrevious(page[2], i, &c); },
       ModelBefore(other_model, page[2])},
  };
  for (const Search& search : searches) {
    Cursor copy = cursor;
    ASSERT_TRUE(search.run(copy, &item));
    EXPECT_EQ(item, *search.expected);
  }
  file_->EndOperation();
  other->EndOperation();
}

}  // namespace
}  // namespace songloft::storage
