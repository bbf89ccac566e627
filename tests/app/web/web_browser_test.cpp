// The web pages as a browser reads them: headless Chromium opens the index
// from the disk, runs its script and hands back the document it built,
// sorted by the order the address asks for, and a recording's page with
// its tracks; and HTML Tidy finds every page valid HTML5. Without the two
// programs (scripts/install-deps.sh installs them) the tests say so and are
// skipped.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "app/web/WebPages.h"
#include "support/CoverImages.h"

namespace songloft::app::web {
namespace {

namespace fs = std::filesystem;
using exchange::ExchangeRecording;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kTidy = "/usr/bin/tidy";

ExchangeRecording Recording(int32_t number, std::string_view title, std::string_view artist,
                            std::string_view category) {
  ExchangeRecording recording = exchange::BlankRecording();
  recording.record.reference_number = number;
  AssignText(recording.record.title, title);
  AssignText(recording.record.artist, artist);
  AssignText(recording.record.category, category);
  AssignText(recording.record.format, "CD");
  return recording;
}

// A small catalogue's pages written into a folder of their own.
class WebPagesOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/songloft-browser-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    ExchangeRecording apple = Recording(2, "apple", "Artist A", "Rock");
    for (const char* title : {"First track", "Second track"}) {
      exchange::ExchangeTrack track = exchange::BlankTrack();
      track.record.track_number = static_cast<int16_t>(apple.tracks.size() + 1);
      AssignText(track.record.title, title);
      apple.tracks.push_back(track);
    }
    apple.notes = "Line one\r\n<b>not bold</b> & \x93quoted\x94";
    catalogue_ = {Recording(1, "Zebra", "Artist C", "Jazz"), apple,
                  Recording(3, "Mango", "<&\"'> B", "Blues")};
    // Apple has a cover in the data folder, the current directory.
    const fs::path data = folder_ / "data";
    fs::create_directories(data / "covers");
    std::ofstream(data / "covers" / "2.png", std::ios::binary)
        << testing::EncodedImage(40, 40, "PNG");
    const fs::path previous = fs::current_path();
    fs::current_path(data);
    WebExport pages;
    std::string error;
    bool written = pages.Begin(folder_ / "web", error);
    for (const ExchangeRecording& recording : catalogue_) {
      written = written && pages.Write(recording, error);
    }
    written = written && pages.Finish(catalogue_, error);
    fs::current_path(previous);
    ASSERT_TRUE(written) << error;
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  fs::path folder_;
  exchange::ExchangeCatalogue catalogue_;
};

TEST_F(WebPagesOnDisk, TidyFindsEveryPageValid) {
  if (access(kTidy, X_OK) != 0) GTEST_SKIP() << kTidy << " is not installed";
  std::vector<fs::path> pages = {folder_ / "web" / kIndexName};
  for (const char* page : {"1.html", "2.html", "3.html"}) {
    pages.push_back(folder_ / "web" / kRecordingsFolder / page);
  }
  for (const fs::path& page : pages) {
    // Quiet, errors and warnings only: nothing said and status 0 when valid.
    const std::string command = std::string(kTidy) + " -q -e '" + page.string() + "' 2>&1";
    std::string said;
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
    EXPECT_EQ(pclose(out), 0) << page << ": " << said;
    EXPECT_EQ(said, "") << page;
  }
}

class WebBrowser : public WebPagesOnDisk {
 protected:
  void SetUp() override {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is not installed";
    WebPagesOnDisk::SetUp();
  }

  // The document Chromium made of the page at `address` once its scripts ran.
  std::string Dom(const std::string& address) {
    const std::string command =
        std::string("timeout 120 ") + kChromium + " --headless --disable-gpu" +
        (geteuid() == 0 ? " --no-sandbox" : "") +
        " --disable-background-networking --disable-component-update --disable-sync"
        " --no-first-run --user-data-dir='" +
        (folder_ / "profile").string() + "' --dump-dom '" + address + "' 2>/dev/null";
    std::string dom;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return dom;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) dom.append(buffer, n);
    EXPECT_EQ(pclose(out), 0) << command;
    return dom;
  }

  std::string Index(const std::string& query = "") {
    return Dom("file://" + (folder_ / "web" / kIndexName).string() + query);
  }

  // The titles of the index's rows, top to bottom.
  static std::vector<std::string> Titles(const std::string& dom) {
    static const std::regex link(R"(<a href="recordings/\d+\.html">([^<]*)</a>)");
    std::vector<std::string> titles;
    for (std::sregex_iterator it(dom.begin(), dom.end(), link), end; it != end; ++it) {
      titles.push_back((*it)[1]);
    }
    return titles;
  }
};

TEST_F(WebBrowser, TheIndexOpensInReferenceOrderWithItsTextsAsText) {
  const std::string dom = Index();
  EXPECT_EQ(Titles(dom), (std::vector<std::string>{"Zebra", "apple", "Mango"})) << dom;
  // The artists' markup characters stayed text: no element was made of them.
  EXPECT_NE(dom.find("<td>&lt;&amp;\"'&gt; B</td>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<p class=\"count\">3 recordings</p>"), std::string::npos);
}

TEST_F(WebBrowser, TheScriptSortsByTheColumnTheAddressNames) {
  const struct {
    const char* query;
    std::vector<std::string> titles;
    const char* sorted;  // the header then marked
  } cases[] = {
      {"?sort=title", {"apple", "Mango", "Zebra"}, "title"},  // without regard to case
      {"?sort=-title", {"Zebra", "Mango", "apple"}, "title"},
      {"?sort=category", {"Mango", "Zebra", "apple"}, "category"},
      {"?sort=-number", {"Mango", "apple", "Zebra"}, "number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string dom = Index(c.query);
    EXPECT_EQ(Titles(dom), c.titles);
    const std::string direction = c.query[6] == '-' ? "descending" : "ascending";
    EXPECT_NE(dom.find(std::string("<th data-key=\"") + c.sorted + "\"" +
                       (std::string(c.sorted) == "number" ? " data-type=\"number\"" : "") +
                       " aria-sort=\"" + direction + "\">"),
              std::string::npos)
        << dom;
  }
}

TEST_F(WebBrowser, AClickOnAHeaderSortsByItsColumnAndASecondTurnsTheOrder) {
  // A copy of the index whose own script is followed by the clicks a person
  // makes on the header buttons.
  const fs::path index = folder_ / "web" / kIndexName;
  std::string page;
  {
    std::ifstream in(index, std::ios::binary);
    page.assign(std::istreambuf_iterator<char>(in), {});
  }
  const struct {
    const char* clicks;  // the headers' keys, clicked in turn
    std::vector<std::string> titles;
  } cases[] = {
      {"title", {"apple", "Mango", "Zebra"}},
      {"title title", {"Zebra", "Mango", "apple"}},
      {"artists", {"Mango", "apple", "Zebra"}},  // marks before letters
      {"number", {"Mango", "apple", "Zebra"}},   // shown ascending: the first click turns it
      {"category category", {"apple", "Zebra", "Mango"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clicks);
    std::string script = "<script>";
    std::istringstream keys(c.clicks);
    for (std::string key; keys >> key;) {
      script += "document.querySelector('th[data-key=\"" + key + "\"] button').click();";
    }
    script += "</script>";
    std::string clicked = page;
    const size_t end = clicked.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    clicked.insert(end, script);
    const fs::path copy = folder_ / "web" / "clicked.html";
    std::ofstream(copy, std::ios::binary) << clicked;
    EXPECT_EQ(Titles(Dom("file://" + copy.string())), c.titles);
  }
}

TEST_F(WebBrowser, ARecordingsPageShowsItsTracks) {
  const std::string dom =
      Dom("file://" + (folder_ / "web" / kRecordingsFolder / "2.html").string());
  EXPECT_NE(dom.find("<h1>apple</h1>"), std::string::npos) << dom;
  const size_t tracks = dom.find("<section id=\"tracks\">");
  ASSERT_NE(tracks, std::string::npos) << dom;
  EXPECT_NE(dom.find("<tr><td>1</td><td>First track</td><td></td></tr>", tracks),
            std::string::npos);
  EXPECT_NE(dom.find("<tr><td>2</td><td>Second track</td><td></td></tr>", tracks),
            std::string::npos);
  EXPECT_NE(dom.find("<a href=\"../index.html\">All recordings</a>"), std::string::npos);
  EXPECT_NE(dom.find("<img src=\"../covers/2.png\" alt=\"Cover of apple\">"), std::string::npos)
      << dom;
}

}  // namespace
}  // namespace songloft::app::web
