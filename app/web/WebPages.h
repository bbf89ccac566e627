// The catalogue as a folder of static HTML pages that a browser opens from
// the disk: index.html lists every recording in a table whose headers sort
// it (a small script in the page; "?sort=title" or "?sort=-title" in the
// address sorts it on opening), and recordings/NUMBER.html shows one
// recording with its cover (copied into covers/), details, notes, performers
// and tracks. Every text is
// escaped and written as UTF-8; style.css makes the pages readable on a
// phone as on a desktop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/exchange/ExchangeCatalogue.h"

namespace songloft::app::web {

inline constexpr const char* kIndexName = "index.html";
inline constexpr const char* kStyleName = "style.css";
inline constexpr const char* kRecordingsFolder = "recordings";
inline constexpr const char* kCoversFolder = "covers";

// UTF-8 text safe as element content and as a quoted attribute value:
// <>&"' as references, control characters HTML does not allow left out.
std::string Escaped(std::string_view utf8);

// A recording's page, named by its reference number alone so that no title
// can make a name unsafe; `taken` a number earlier in the catalogue also
// has (the 2nd, 3rd ... of one number get "-2", "-3").
std::string PageName(int32_t reference, int taken = 0);

// `pages`: each recording's page name (PageName), in catalogue order.
std::string IndexPage(const exchange::ExchangeCatalogue& catalogue,
                      const std::vector<std::string>& pages);
// `cover`: the recording's cover within the folder ("covers/5.jpg"), empty
// for none.
std::string RecordingPage(const exchange::ExchangeRecording& recording,
                          const std::string& cover = {});
std::string StyleSheet();

// Writes the folder page by page into a new folder beside the one chosen,
// and renames it into place only when every page is written, so that a
// cancelled or failed export leaves nothing that looks complete (nothing at
// all once Abandon or the destructor has run). A folder already at the
// place is replaced only when it is an earlier export of these pages or
// empty; any other is refused.
class WebExport {
 public:
  WebExport() = default;
  WebExport(const WebExport&) = delete;
  WebExport& operator=(const WebExport&) = delete;
  ~WebExport();

  // False, with a sentence in `error`, when the folder cannot be made there.
  bool Begin(const std::filesystem::path& target, std::string& error);
  bool Write(const exchange::ExchangeRecording& recording, std::string& error);
  // Writes the index of the recordings written and puts the folder in place.
  bool Finish(const exchange::ExchangeCatalogue& catalogue, std::string& error);
  // Removes the folder being written. Begin also removes what an export
  // that died left beside the target (and puts back an earlier export it
  // had moved aside).
  void Abandon();

  const std::filesystem::path& Target() const { return target_; }

 private:
  void Unlock();

  std::filesystem::path target_;
  std::filesystem::path partial_;  // being written; empty when none
  int lock_ = -1;                  // held on partial_ while it is written
  std::vector<std::string> pages_;
  std::map<int32_t, int> numbers_;  // how often each number was written
};

}  // namespace songloft::app::web
