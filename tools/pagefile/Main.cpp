// The pagefile command-line tool: looks into and maintains page files
// through the same PAGEFILE dispatcher the program uses. This file owns the
// command line (commands, options, help) and the internal-error report.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "os/Wait.h"
#include "storage/PageFile.h"
#include "tools/pagefile/Commands.h"
#include "values/StartUp.h"

namespace songloft::tools {
namespace {

// Ties each command word to the function that runs it and the options it takes. main finds the
// entry by name, parses the rest of the line against its two option lists, and passes the
// resulting CommandLine to run. A new command therefore needs just an entry in kCommands; the
// parser has no case for any single command. usage appears in the general help and in refusals,
// help after "COMMAND --help".
struct Command {
  const char* name;
  int (*run)(const CommandLine&);
  const char* usage;
  const char* help;
  // Options that take a value, as "--key NAME" or "--key=NAME". The arrays behind these lists live
  // as long as kCommands because brace initialisation of a plain aggregate extends them; with a
  // constructor taking the lists they would be gone after it returned.
  std::initializer_list<const char*> value_options;
  // Options that stand alone. One written with "=", such as "--json=1", is refused as unknown.
  std::initializer_list<const char*> flag_options;
};

// Printed after the general usage and after the help of each command, so the help texts below need
// not explain the table syntax themselves.
constexpr const char* kTableNote =
    "FILE\\!TABLE names a table inside FILE (quote it for the shell: 'data.PGF\\!PEOPLE');\n"
    "without it the table is UNNAMED. A FILE without an extension gets \".PGF\".\n";

// The option lists decide what main accepts; the help texts are only printed. An option added to
// one must be added to the other by hand. --wait is in neither list, since main handles it before
// looking at them.
const Command kCommands[] = {
    {"tables",
     RunTables,
     "pagefile tables FILE [--json]",
     "Lists the tables of FILE: name, number, records, keys and memos.\n",
     {},
     {"--json"}},
    {"schema",
     RunSchema,
     "pagefile schema FILE[\\!TABLE] [--json]",
     "Shows the declaration stored with a table (every table of FILE when none is named):\n"
     "fields with types, offsets, sizes and pictures; memos; keys with components and flags.\n"
     "--json prints the form that create --schema reads.\n",
     {},
     {"--json"}},
    {"dump",
     RunDump,
     "pagefile dump FILE[\\!TABLE] [--key NAME] [--format csv|json] [--raw]",
     "Writes the records with their record numbers (column \"#\") and memos, in record order\n"
     "or in the order of key NAME. CSV (the default) has a header row of field names.\n"
     "Dates and times show through their pictures, dates with the year in full, times\n"
     "without their hundredths; --raw writes their serial numbers, which import reads back\n"
     "exactly. A text ends at a zero byte stored inside it, as the program shows it;\n"
     "standard error names the first record and field that held one.\n",
     {"--key", "--format"},
     {"--raw"}},
    {"create",
     RunCreate,
     "pagefile create FILE[\\!TABLE] --schema SCHEMA.json [--replace]",
     "Creates a table from a JSON declaration (the form schema --json prints: one table, or\n"
     "the list of a whole file, of which the one named or the only one is taken). An existing\n"
     "table of that name is refused unless --replace is given, which empties it. FILE is\n"
     "created when missing; an empty file is taken as a new page file, any other file that\n"
     "is not a page file is refused. The file is held for the command alone: another program\n"
     "that has it open makes it refuse.\n",
     {"--schema"},
     {"--replace"}},
    {"import",
     RunImport,
     "pagefile import FILE[\\!TABLE] --from DATA.csv|DATA.json",
     "Adds records from CSV (a header row of field names) or from the JSON dump writes.\n"
     "All or nothing: a row that does not fit its field stops the import with the row\n"
     "number and the reason, and the file is left as it was. Dates and times are read as\n"
     "dump writes them, as a person writes them (\"05/01/24\", \"5/1/2024\", \"0:47:03\"; a\n"
     "two-digit year within 80 years before to 19 after this one; a catalogue length with\n"
     "fewer parts from the right, \"47:03\"), or as serial numbers. An impossible date, a\n"
     "field named twice, a zero byte in a text, and a file that check calls damaged are\n"
     "refused. The file is held for the import alone: another program that has it open\n"
     "makes the import refuse. Reads up to 64 MiB of DATA.\n"
     "Into the catalogue's RECORDINGS, a reference number that performers and tracks cannot\n"
     "link to is given a new one, above the others.\n",
     {"--from"},
     {}},
    {"check",
     RunCheck,
     "pagefile check FILE [--json]",
     "Verifies FILE: header and zones, pages, the order of items, index items, counts, key\n"
     "entries against their records, memo chunks. Exit 0 when sound, 1 with findings,\n"
     "2 when it is not a page file or cannot be read.\n",
     {},
     {"--json"}},
    {"rebuild",
     RunRebuild,
     "pagefile rebuild FILE[\\!TABLE] [--all]",
     "Completes the keys of a table from its records (those left incomplete by an append or\n"
     "an interrupted build). --all drops every entry first and makes each key anew, which\n"
     "also mends wrong entries. The file is held for the rebuild alone: another program that\n"
     "has it open makes it refuse. Exit 1, with what check still finds, when the file is not\n"
     "sound afterwards.\n",
     {},
     {"--all"}},
    {"stats",
     RunStats,
     "pagefile stats FILE [--json]",
     "Shows pages per zone, items and bytes used.\n",
     {},
     {"--json"}},
    {"reindex",
     RunReindex,
     "pagefile reindex FOLDER",
     "Builds the word index of the catalogue in FOLDER (WORDINDEX.PGF, which find reads)\n"
     "anew from its RECORDINGS, PERFORMERS and TRACKS, dropping what changed or deleted\n"
     "records left in it. The program builds a missing, damaged or stale index itself on\n"
     "its next find; this makes it smaller again. The three files are held for the command\n"
     "alone: while another program has the catalogue open it refuses.\n",
     {},
     {}},
};

// Takes the stream because asked-for help goes to standard output, while the same text after a
// mistake goes to standard error.
void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: pagefile COMMAND ARGUMENTS (pagefile COMMAND --help for more)\n");
  for (const Command& command : kCommands) std::fprintf(out, "  %s\n", command.usage);
  std::fprintf(out, "%s", kTableNote);
  std::fprintf(out,
               "Every command takes --wait SECONDS: how long it waits for another program's "
               "change to the\nfile before it gives up (default 30; 0 waits without end).\n");
  std::fprintf(out,
               "Exit codes: 0 success, 1 a finding or a refused input, 2 a file that cannot be "
               "read at all.\n");
}

// The engine met a damaged file it cannot go on with.
[[noreturn]] void ReportInternalError(int check) {
  // _Exit below flushes no streams, so what the command has already written is pushed out here,
  // ahead of the message.
  std::fflush(stdout);
  // The engine's own idea of the file comes first; when it has none, the file the command named
  // with SetCurrentFile stands in.
  std::string file = songloft::storage::FileInUse();
  if (file.empty()) file = CurrentFile();
  std::fprintf(stderr,
               "pagefile: internal error %d in %s: the file is damaged where the engine cannot go "
               "on; pagefile check %s tells where\n",
               check, file.c_str(), file.c_str());
  // RunImport raises this flag before it starts its transaction and lowers it just before the
  // commit, so the line is printed only while no commit has begun.
  if (ImportUncommitted())
    std::fprintf(stderr, "pagefile: nothing of the import was committed; the file is as it was\n");
  std::fflush(stderr);
  // Ends the process without running destructors or exit handlers, so no more code works on the
  // file after the engine has given up on it.
  std::_Exit(kExitUnreadable);
}

// How long a command waits for another program's change by default.
constexpr int64_t kDefaultWaitSeconds = 30;
// Set by main once the command line is parsed, for TellWait, whose signature leaves no room for
// it. It points at a literal in kCommands, so it stays valid to the end.
const char* running_command = "";
int64_t wait_seconds = kDefaultWaitSeconds;

// A wait for another program is said once; past --wait it gives up.
void TellWait(songloft::os::WaitEvent event, int64_t) {
  std::string file = songloft::storage::FileInUse();
  if (file.empty()) file = CurrentFile();
  // The end of a wait needs no words. What is left after this and the next case is the wait that
  // ran past its bound, which does not return.
  if (event == songloft::os::WaitEvent::kEnded) return;
  if (event == songloft::os::WaitEvent::kWaiting) {
    std::fprintf(stderr, "pagefile %s: waiting for another program to finish with %s ...\n",
                 running_command, file.c_str());
    return;
  }
  // Standard output is flushed before the message and standard error after it, because _Exit would
  // drop whatever is still buffered.
  std::fflush(stdout);
  std::fprintf(stderr,
               "pagefile %s: gave up after %lld s waiting for another program to finish with %s "
               "(--wait SECONDS waits longer)\n",
               running_command, static_cast<long long>(wait_seconds), file.c_str());
  std::fflush(stderr);
  std::_Exit(kExitUnreadable);
}

// SECONDS of --wait: a whole number from 0 (which waits without end).
bool ParseWaitSeconds(const std::string& text, int64_t* seconds) {
  int64_t value = 0;
  // from_chars skips no blanks and takes no plus sign, and it stops at the first character that is
  // no digit. The test of end therefore refuses "10s", where it stops after "10", and a minus sign
  // is read but caught by value < 0. The upper limit keeps the milliseconds main works out at
  // 1,000,000,000 or less. On refusal *seconds keeps its old value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 1'000'000)
    return false;
  *seconds = value;
  return true;
}

// word is a std::string, so == compares characters, not the addresses of the literals.
bool Contains(std::initializer_list<const char*> list, const std::string& word) {
  for (const char* entry : list)
    if (word == entry) return true;
  return false;
}

}  // namespace
}  // namespace songloft::tools

int main(int argc, char** argv) {
  using namespace songloft::tools;
  // Installed before any other step, so none of them can meet an internal error without the
  // handler in place.
  songloft::storage::SetInternalErrorHandler(ReportInternalError);
  // argc can be 0 on some systems, and argv[0] is then null, hence the fixed name.
  songloft::values::StartUpValues(argc > 0 ? argv[0] : "pagefile");
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitRefused;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return kExitSuccess;
  }
  const Command* command = nullptr;
  // Names match exactly, case included. They are unique in the table, so going on after a match
  // changes nothing.
  for (const Command& candidate : kCommands)
    if (name == candidate.name) command = &candidate;
  if (command == nullptr) {
    std::fprintf(stderr, "pagefile: unknown command \"%s\"\n", name.c_str());
    PrintUsage(stderr);
    return kExitRefused;
  }
  CommandLine line;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    // Help wins over whatever follows it, but a mistake earlier on the line has already returned,
    // and a "--help" that stands where a value is expected is taken as that value.
    if (word == "--help" || word == "-h") {
      std::printf("usage: %s\n%s%s", command->usage, command->help, kTableNote);
      return kExitSuccess;
    }
    if (word == "--") {
      // After "--" each word is an operand, even one that starts with dashes; this is how a file
      // named "--old.PGF" can be given.
      for (++i; i < argc; ++i) line.operands.emplace_back(argv[i]);
      break;
    }
    // A word with a single dash, such as "-x", does not come in here and counts as an operand.
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      std::string option = word, value;
      // Only the first "=" divides: "--key=A=B" gives the option --key and the value "A=B".
      const size_t equals = word.find('=');
      if (equals != std::string::npos) {
        option = word.substr(0, equals);
        value = word.substr(equals + 1);
      }
      if (option == "--wait") {
        // With nothing after --wait the value is empty, which ParseWaitSeconds refuses, so a
        // missing number and a bad one share one message.
        if (equals == std::string::npos) value = i + 1 < argc ? argv[++i] : "";
        if (!ParseWaitSeconds(value, &wait_seconds)) {
          std::fprintf(stderr, "pagefile %s: --wait needs a number of seconds\n", command->name);
          return kExitRefused;
        }
        continue;
      }
      if (Contains(command->value_options, option)) {
        if (equals == std::string::npos) {
          // The next word is taken as the value whatever it looks like: in "--key --raw" the key
          // is named "--raw" and the flag is not set.
          if (i + 1 >= argc) {
            std::fprintf(stderr, "pagefile %s: %s needs a value\n", command->name, option.c_str());
            return kExitRefused;
          }
          value = argv[++i];
        }
        // An option given twice keeps its last value.
        line.values[option] = value;
        continue;
      }
      if (Contains(command->flag_options, option) && equals == std::string::npos) {
        line.flags.insert(option);
        continue;
      }
      std::fprintf(stderr, "pagefile %s: unknown option %s\nusage: %s\n", command->name,
                   word.c_str(), command->usage);
      return kExitRefused;
    }
    line.operands.push_back(word);
  }
  if (line.operands.size() != 1) {
    std::fprintf(stderr, "pagefile %s: expects one FILE\nusage: %s\n", command->name,
                 command->usage);
    return kExitRefused;
  }
  running_command = command->name;
  // Done after the whole line is parsed, so the last --wait counts, and before run, which may be
  // the first to wait. The bound is in milliseconds: the default 30 becomes 30000.
  songloft::os::SetWaitBound(wait_seconds * 1000);
  songloft::os::SetWaitNotice(&TellWait);
  // Nothing thrown leaves the tool uncaught: a message and an exit code.
  try {
    return command->run(line);
  } catch (const std::exception& failure) {
    // Puts the output written so far ahead of the message when both streams go to the same place.
    // Both handlers then leave through the return at the end.
    std::fflush(stdout);
    std::fprintf(stderr, "pagefile %s: %s: %s\n", command->name, CurrentFile().c_str(),
                 failure.what());
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "pagefile %s: %s: an unexpected failure\n", command->name,
                 CurrentFile().c_str());
  }
  return kExitUnreadable;
}
