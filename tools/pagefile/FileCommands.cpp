// The file commands: check (the verifier's findings) and stats (the figures
// of its walk).
#include <cstdio>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "storage/PageFile.h"
#include "tools/pagefile/Commands.h"
#include "tools/pagefile/StoredTable.h"

namespace songloft::tools {
namespace {

using json = nlohmann::ordered_json;

// The path as given when something is there, else as the engine would name
// it.
std::string PathToCheck(const std::string& file) {
  // The error_code form of exists reports a failed look as false instead of throwing, so a path
  // that cannot be examined goes on to ResolvedFile like one that is missing.
  std::error_code failure;
  return std::filesystem::exists(file, failure) ? file : ResolvedFile(file);
}

// The ordered JSON type keeps the names in the order written here. RunStats appends its own two
// entries afterwards, so they come out last.
json Figures(const storage::FileCheckReport& report) {
  // Starting from an explicit object makes a file with no counted zone print as {}; a default-made
  // value would print as null.
  json zones = json::object();
  // Slot 0 is passed over and zones with no pages are left out. Counts of {0, 3, 0, 5} give {"1":
  // 3, "3": 5}; the zone becomes text because JSON names must be strings.
  for (size_t zone = 1; zone < report.pages_in_zone.size(); ++zone)
    if (report.pages_in_zone[zone] > 0) zones[std::to_string(zone)] = report.pages_in_zone[zone];
  return {{"file_size", report.file_size},
          {"used_end", report.used_end},
          {"change_count", report.change_count},
          {"last_number", report.last_number},
          {"pages_per_zone", zones},
          {"pages", report.pages_reached},
          {"leaf_pages", report.leaf_pages},
          {"index_pages", report.index_pages},
          {"tree_height", report.tree_height},
          {"items", report.items},
          {"item_bytes", report.item_bytes},
          {"stored_page_bytes", report.stored_page_bytes},
          {"unpacked_page_bytes", report.unpacked_page_bytes},
          {"tables", report.tables},
          {"records", report.records},
          {"key_entries", report.key_entries},
          {"memo_items", report.memo_items}};
}

}  // namespace

int RunCheck(const CommandLine& line) {
  const std::string path = PathToCheck(line.operands[0]);
  // Set before the verifier runs, because the internal-error report in the main program names
  // whatever file was set last.
  SetCurrentFile(path);
  const storage::FileCheckReport report = storage::CheckPageFile(path);
  // Unreadable is tested first, so a file that cannot be read gets its own exit code even when
  // findings were collected too. Both output forms below return this one value.
  const int exit_code = !report.readable ? kExitUnreadable
                        : report.Sound() ? kExitSuccess
                                         : kExitRefused;
  if (line.Has("--json")) {
    // The same five names are written for each outcome, so a script can test "readable" and
    // "sound" without first asking which names exist.
    json out = {{"file", path},
                {"readable", report.readable},
                {"sound", report.Sound()},
                {"findings", report.findings},
                {"notes", report.notes}};
    std::cout << out.dump(2) << "\n";
    return exit_code;
  }
  // Notes come before the verdict and have no part in the exit code: a sound file may have some.
  for (const std::string& note : report.notes) std::cout << path << ": note: " << note << "\n";
  if (report.Sound()) {
    std::cout << path << ": sound (" << report.tables << " tables, " << report.records
              << " records, " << report.pages_reached << " pages)\n";
    return exit_code;
  }
  // Findings are the result of this command and go to standard output, whereas stats sends them to
  // standard error.
  for (const std::string& finding : report.findings) std::cout << path << ": " << finding << "\n";
  if (!report.readable) std::cout << path << ": cannot be read as a page file\n";
  return exit_code;
}

int RunStats(const CommandLine& line) {
  const std::string path = PathToCheck(line.operands[0]);
  SetCurrentFile(path);
  const storage::FileCheckReport report = storage::CheckPageFile(path);
  // Without a readable file there are no figures to show. Standard output stays empty, under
  // --json as well, and the exit code carries the result.
  if (!report.readable) {
    for (const std::string& finding : report.findings)
      std::fprintf(stderr, "pagefile stats: %s: %s\n", path.c_str(), finding.c_str());
    return kExitUnreadable;
  }
  // Figures of a damaged file are shown, but the exit says it is damaged.
  const int exit_code = report.Sound() ? kExitSuccess : kExitRefused;
  if (line.Has("--json")) {
    json out = Figures(report);
    out["file"] = path;
    // Only the number of findings is given here; the texts themselves are in the JSON of check.
    out["findings"] = report.findings.size();
    std::cout << out.dump(2) << "\n";
    return exit_code;
  }
  std::cout << path << "\n";
  std::cout << "  file size      " << report.file_size << " bytes (used " << report.used_end
            << ")\n";
  std::cout << "  change count   " << report.change_count << ", last number " << report.last_number
            << "\n";
  std::cout << "  pages          " << report.pages_reached << " (" << report.leaf_pages << " leaf, "
            << report.index_pages << " index), tree height " << report.tree_height << "\n";
  std::cout << "  pages per zone";
  // Remembers whether a zone was printed, so that the line ends in "none" rather than in nothing
  // when all counts are zero.
  bool any = false;
  for (size_t zone = 1; zone < report.pages_in_zone.size(); ++zone) {
    if (report.pages_in_zone[zone] == 0) continue;
    std::cout << "  " << zone << ":" << report.pages_in_zone[zone];
    any = true;
  }
  std::cout << (any ? "" : "  none") << "\n";
  std::cout << "  items          " << report.items << " (" << report.item_bytes
            << " bytes): " << report.records << " records, " << report.key_entries
            << " key entries, " << report.memo_items << " memo chunks, " << report.tables
            << " tables\n";
  std::cout << "  page bytes     " << report.stored_page_bytes << " stored, "
            << report.unpacked_page_bytes << " unpacked\n";
  // The test for an empty list also guards the access to the first finding. The rest are left to
  // check, which prints them all.
  if (!report.findings.empty())
    std::cout << "  " << report.findings.size() << " findings (the first: " << report.findings[0]
              << "): run pagefile check\n";
  return exit_code;
}

}  // namespace songloft::tools
