// The pagefile tool's commands. Each takes the parsed command line and
// returns the process's exit code: 0 success, 1 a finding or a refused
// input, 2 a file that cannot be read at all.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace songloft::tools {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUnreadable = 2;

struct CommandLine {
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;  // --key NAME, --format csv, ...
  std::set<std::string> flags;                // --json, --replace

  bool Has(const std::string& flag) const { return flags.count(flag) > 0; }
  std::string Value(const std::string& option) const {
    auto found = values.find(option);
    return found == values.end() ? std::string() : found->second;
  }
};

// The file the tool is working on, for the internal-error report.
void SetCurrentFile(const std::string& file);
const std::string& CurrentFile();

// An import's records are being added but not yet committed: a stop of the
// engine then leaves the file as it was.
void SetImportUncommitted(bool uncommitted);
bool ImportUncommitted();

// The exit code for an engine error that stopped a command before it began.
int ExitCodeOfOpenError(int32_t error);

int RunTables(const CommandLine& line);
int RunSchema(const CommandLine& line);
int RunDump(const CommandLine& line);
int RunCreate(const CommandLine& line);
int RunImport(const CommandLine& line);
int RunCheck(const CommandLine& line);
int RunRebuild(const CommandLine& line);
int RunStats(const CommandLine& line);
int RunReindex(const CommandLine& line);

}  // namespace songloft::tools
