// Placing changed pages at a commit: the layout a run of changes leaves does
// not depend on which pages the cache held while they were placed, the
// zones end packed and the file sound, and the table that remembers parents
// during placement agrees with a plain map.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/PageFile.h"
#include "storage/pager/PageCache.h"
#include "storage/pager/ParentTable.h"
#include "storage/pager/PhysicalFile.h"
#include "support/PageFileFixture.h"

namespace songloft::storage {
namespace {

using testing::PageFileTest;
using testing::ScopedCacheBudget;
using testing::Varied;

struct Mix {
  const char* name;
  int rounds;  // one commit each
  int steps;   // changes per round
  int delete_percent;
  int replace_percent;
  int large_percent;  // items of several kilobytes, alone in pages of the upper zones
  uint32_t seed;
};

class Placement : public PageFileTest {
 protected:
  // Builds a file through `mix`; the file's bytes after every commit.
  std::vector<std::string> Build(const Mix& mix, const std::string& name,
                                 std::map<std::string, std::string>* model) {
    const std::string path = PathOf(name);
    std::shared_ptr<PhysicalFile> file = OpenWritable(path);
    std::mt19937 random(mix.seed);
    auto data = [&] {
      const int kind = static_cast<int>(random() % 100);
      size_t length = kind < mix.large_percent ? 3000 + random() % 9000
                      : kind < 60              ? random() % 120
                                               : random() % 2500;
      return Varied(length, static_cast<int>(random() % 26));
    };
    auto existing = [&] {
      auto it = model->begin();
      std::advance(it, static_cast<long>(random() % model->size()));
      return it->first;
    };
    std::vector<std::string> images;
    for (int round = 0; round < mix.rounds; ++round) {
      file->EnterWriteMode();
      for (int step = 0; step < mix.steps; ++step) {
        const int kind = static_cast<int>(random() % 100);
        if (!model->empty() && kind < mix.delete_percent) {
          const std::string key = existing();
          EXPECT_TRUE(file->Delete(key));
          model->erase(key);
        } else if (!model->empty() && kind < mix.delete_percent + mix.replace_percent) {
          const std::string key = existing();
          const std::string value = data();
          EXPECT_TRUE(file->Replace(key, value));
          (*model)[key] = value;
        } else {
          const std::string key = "k" + std::to_string(100000 + random() % 900000);
          if (model->count(key) != 0) continue;
          const std::string value = data();
          file->Insert(key, value);
          (*model)[key] = value;
        }
      }
      EXPECT_EQ(file->EndOperation(), 0);
      file->ReturnToReadMode();
      images.push_back(ReadFileBytes(path));
    }
    EXPECT_EQ(ReadAllItems(*file), *model);
    return images;
  }
};

TEST_F(Placement, LayoutIsTheSameWhateverTheCacheHeldAndZonesEndPacked) {
  const Mix mixes[] = {
      {"mostly adds", 6, 300, 5, 15, 10, 11},
      {"adds and deletes", 6, 300, 40, 20, 15, 12},
      {"large items", 6, 200, 25, 30, 50, 13},
      {"rewrites", 6, 300, 10, 70, 20, 14},
      // Megabytes of new pages at once: written in several runs.
      {"one large commit", 2, 1200, 5, 10, 50, 15},
  };
  for (const Mix& mix : mixes) {
    SCOPED_TRACE(mix.name);
    std::map<std::string, std::string> roomy_model;
    std::map<std::string, std::string> tight_model;
    const std::vector<std::string> roomy =
        Build(mix, std::string(mix.name) + " roomy", &roomy_model);
    std::vector<std::string> tight;
    {
      // So little that most pages leave the cache between their uses,
      // placement's included.
      ScopedCacheBudget budget(1);
      tight = Build(mix, std::string(mix.name) + " tight", &tight_model);
    }
    ASSERT_EQ(roomy.size(), tight.size());
    for (size_t commit = 0; commit < roomy.size(); ++commit) {
      SCOPED_TRACE("commit " + std::to_string(commit));
      EXPECT_TRUE(roomy[commit] == tight[commit]);
      const FileCheckReport report = CheckPageFileImage(roomy[commit]);
      // The items are no catalogue's tables, which the checker says after
      // whatever it finds in the pages and the tree.
      ASSERT_TRUE(report.readable);
      if (!report.findings.empty()) {
        ASSERT_TRUE(report.findings.front().starts_with("table ")) << report.findings.front();
      }
      uint32_t placed = 0;
      for (uint32_t count : report.pages_in_zone) placed += count;
      EXPECT_EQ(report.pages_reached, placed);
      FileHeader header;
      const auto* image = reinterpret_cast<const uint8_t*>(roomy[commit].data());
      ASSERT_TRUE(DecodeFileHeader(image, image + roomy[commit].size(), &header));
      for (int zone = 2; zone <= kLargestZone; ++zone) {
        const uint32_t below_end = header.zone_end[zone - 1];
        if (report.pages_in_zone[zone] > 1) {
          EXPECT_LT(header.zone_start[zone] - below_end, static_cast<uint32_t>(zone))
              << "zone " << zone;
        } else {
          EXPECT_EQ(header.zone_start[zone], below_end) << "zone " << zone;
        }
      }
    }
  }
}

TEST(ParentTable, AgreesWithAMapThroughSetsFindsAndClears) {
  struct Case {
    const char* name;
    int operations;
    int64_t numbers;  // drawn from [-numbers / 4, numbers)
    int clear_every;  // 0: never
  };
  const Case cases[] = {
      {"few numbers, many overwrites", 4000, 50, 0},
      {"growth past the size kept", 40000, 30000, 0},
      {"cleared often", 20000, 3000, 700},
      {"cleared after growing large", 30000, 20000, 9000},
  };
  CachedPage pages[4];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(static_cast<uint32_t>(c.operations));
    ParentTable table;
    std::unordered_map<int64_t, PlacementParent> model;
    for (int op = 1; op <= c.operations; ++op) {
      const int64_t number =
          static_cast<int64_t>(random() % static_cast<uint64_t>(c.numbers + c.numbers / 4)) -
          c.numbers / 4;
      if (c.clear_every != 0 && op % c.clear_every == 0) {
        table.Clear();
        model.clear();
      } else if (random() % 2 == 0) {
        const PlacementParent parent{&pages[random() % 4], random() % 300, random() % 2 == 0};
        table.Set(number, parent);
        model[number] = parent;
      } else {
        const PlacementParent* found = table.Find(number);
        auto expected = model.find(number);
        ASSERT_EQ(found != nullptr, expected != model.end()) << "number " << number;
        if (found != nullptr) {
          EXPECT_EQ(found->page, expected->second.page);
          EXPECT_EQ(found->index, expected->second.index);
          EXPECT_EQ(found->routed, expected->second.routed);
        }
      }
      ASSERT_EQ(table.Count(), model.size());
    }
  }
}

}  // namespace
}  // namespace songloft::storage
