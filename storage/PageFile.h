// The page-file engine as code outside storage/ sees it: the PAGEFILE driver
// and its registration, the process-wide settings (transaction file, cache
// budget, hooks, the internal-error handler), reading a file's tables and
// stored definitions without a declaration of one's own, and the verifier.
// Every other header under storage/ belongs to the engine itself; this one
// includes none of them, so the engine's own files may build on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"

namespace songloft::storage {

// ---- The driver ------------------------------------------------------------

inline constexpr std::string_view kPageFileDriverName = "PAGEFILE";

driver::Outcome PageFileDispatch(int32_t code, driver::FileControlBlock& block,
                                 const driver::Arguments& arguments);

// Registers the driver by name with the runtime; returns its handle (the
// answer to send "REGISTER").
int32_t RegisterPageFileDriver();

// The answer to send "COMMITS" on an open table: the file's ChangeCount (in
// decimal), raised by every commit of the file by any program; empty when
// the table is not open. Lets a program tell cheaply whether a file changed
// since it last looked.
inline constexpr std::string_view kCommitCountOption = "COMMITS";

// ---- Settings of the process -----------------------------------------------

// The process-wide transaction file, set by send "TCF=". Until then
// "pagefile.tcf" in the current (data) directory.
std::string TransactionFilePath();
void SetTransactionFilePath(std::string path);

// The byte budget of every physical file's page cache in this process: the
// memory its unchanged pages hold, items, bytes and the pages themselves.
inline constexpr size_t kDefaultCacheBudgetBytes = size_t{32} << 20;
size_t PageCacheBudget();
void SetPageCacheBudget(size_t bytes);
// The memory cached pages take in this process: what the page pool holds
// from the system and what the blocks in use come to (0 and 0 where pages
// are allocations of their own, as under AddressSanitizer).
struct PageCacheMemory {
  size_t committed_bytes = 0;
  size_t held_bytes = 0;
};
PageCacheMemory CurrentPageCacheMemory();

// Whether page files opened from now on read committed pages through a
// read-only map of the file rather than one read per page. On, unless the
// environment says SONGLOFT_PAGEFILE_MAP=0 at the start.
bool FileMappingEnabled();
void SetFileMapping(bool on);

// Decides whether the record in `record` (the table's buffer) passes a
// dynamic index build's filter expression. Set by the view machinery;
// without one every record passes.
using IndexFilterHook = std::function<bool(const uint8_t* record, std::string_view filter)>;
void SetIndexFilterHook(IndexFilterHook hook);

// Called between two tries of a refused request (holds, table locks, the
// file lock); nullptr restores the default, which yields the thread.
using WaitHook = void (*)();
void SetWaitHook(WaitHook hook);

// ---- Internal errors -------------------------------------------------------
// An inconsistency inside a page file that no input explains stops the
// program through a handler that must not return ("Internal error : pgtree
// line N", N the check's number).

using InternalErrorHandler = void (*)(int check);

// Installs the program's handler (nullptr: the default, which prints the
// message to the standard error and exits with code 2). If a handler
// returns, the program aborts.
void SetInternalErrorHandler(InternalErrorHandler handler);

// "Internal error : pgtree line N".
std::string InternalErrorText(int check);

// The page file this thread's last engine operation was on (empty when
// none): where an internal error met the damage, or what a wait waits for.
std::string FileInUse();

// Thrown by ThrowingInternalErrorHandler, for tests that go on after a stop.
struct InternalErrorStop : std::runtime_error {
  explicit InternalErrorStop(int check_number)
      : std::runtime_error(InternalErrorText(check_number)), check(check_number) {}
  int check;
};

// A handler that throws InternalErrorStop. Only for tests and fuzzing: the
// engine is not usable afterwards except to be released.
void ThrowingInternalErrorHandler(int check);

// ---- Names -----------------------------------------------------------------
// A name "FILE\!TABLE" names a table inside a file; without the "\!" part the
// table is called "UNNAMED". File names keep their case; table names are
// upper-cased.

inline constexpr std::string_view kTableSeparator = "\\!";

struct ResolvedName {
  int32_t error = 0;  // 45 for an empty or overlong file name
  std::string file;   // absolute file name
  std::string table;  // upper case
  bool has_table_part = false;
};

// Resolves a block's name against the current directory. With
// add_extension, a last component without an extension gets ".PGF".
ResolvedName ResolveName(std::string_view name, bool add_extension = true);

// Only the file part of a name, resolved the same way.
ResolvedName ResolveFileName(std::string_view file, bool add_extension = true);

// ---- Stored definitions ----------------------------------------------------

// Stored key flags.
inline constexpr uint8_t kStoredKeyDuplicates = 0x01;
inline constexpr uint8_t kStoredKeyOptional = 0x02;
inline constexpr uint8_t kStoredKeyNoCase = 0x04;
inline constexpr uint8_t kStoredKeyIndex = 0x20;
inline constexpr uint8_t kStoredKeyDynamic = 0x40;

// A key component's flags word in a definition: 1 when it is descending.
inline constexpr uint16_t kComponentDescending = 1;

// A table's declaration as its file stores it; texts are kept but never
// compared.
struct TableDefinition {
  struct FieldPart {
    uint8_t type = 0;
    uint16_t offset = 0;
    std::string name;
    uint16_t elements = 0;
    uint16_t size = 0;
    uint16_t overlay = 0;
    uint16_t number = 0;
    uint8_t places = 0;
    uint8_t decimal_size = 0;
    uint16_t string_length = 0;
    std::string picture;
  };
  struct MemoPart {
    std::string name, external_name;
    uint16_t maximum_size = 0;
    uint16_t flags = 0;
  };
  struct ComponentPart {
    uint16_t field = 0;
    uint16_t flags = 0;
  };
  struct KeyPart {
    std::string name, external_name;
    uint8_t flags = 0;
    std::vector<ComponentPart> components;
  };
  uint16_t version = 0;
  uint16_t record_length = 0;
  std::vector<FieldPart> fields;
  std::vector<MemoPart> memos;
  std::vector<KeyPart> keys;
};

// True when every number of the two agrees; names, external names and
// pictures may differ.
bool SameNumbers(const TableDefinition& a, const TableDefinition& b);

// The definition the engine would store for the block's declaration: 0, or
// the error with which it refuses the declaration (47, 75, 79).
int32_t DeclaredDefinition(const driver::FileControlBlock& block, TableDefinition* definition);

// Fills the declaration of `block` (record length, flags, fields, keys,
// memos; not its name or record buffer) from `definition`, for a program
// that has no declaration of its own. The stream keeps no member counts, so
// a field belongs to the innermost open group whose bytes hold it. 0, or 75
// ("Invalid Field Type Descriptor") when the definition does not begin with
// the record group.
int32_t DeclareStoredDefinition(const TableDefinition& definition, driver::FileControlBlock* block);

struct StoredTable {
  std::string name;
  uint32_t number = 0;
};

// The answer of the functions below when the file has no table of that name.
inline constexpr int32_t kNoStoredTable = -1;
// Their answer when the file ends before the pages its header counts: the
// engine would stop at the first page beyond the end.
inline constexpr int32_t kFileCutShort = -2;

// The functions below take `file` as a name resolved as a block's file part
// and answer 0, kNoStoredTable, kFileCutShort, or the engine's open error (2
// no such file, 36 not a page file, 32 another program denies the open, an
// operating-system error).

// The tables of `file`, in name order.
int32_t ListStoredTables(const std::string& file, std::vector<StoredTable>* tables);

// The decoded definition of `table` in `file`; 47 when its definition is
// missing or does not decode.
int32_t ReadStoredDefinition(const std::string& file, const std::string& table,
                             TableDefinition* definition);

// The build limit of key `key` (0-based) of `table`: 0 when the key is
// complete, else the first record whose entry may be missing.
// kNoStoredTable as well when the key has no count.
int32_t ReadKeyBuildLimit(const std::string& file, const std::string& table, size_t key,
                          uint32_t* limit);

// Opens `file` for reading and writing, denying every other program, for as
// long as `*hold` lives; opens of the file in this process share it
// meanwhile. Another program's open is refused with 32 whichever came first.
// `create` makes a missing file (empty, which opens as a new page file).
int32_t HoldPageFileAlone(const std::string& file, std::shared_ptr<void>* hold,
                          bool create = false);

// Drops every entry of the keys a build makes (neither index nor dynamic)
// and marks them incomplete from the first record, so that the next build
// makes them anew from the records: a build alone leaves a complete key as
// it is, wrong entries included. Opens the file denying everyone.
int32_t ForgetKeyEntries(const std::string& file, const std::string& table,
                         const TableDefinition& definition);

// ---- The verifier ----------------------------------------------------------
// It reads the file's bytes itself, never through the page cache, so that no
// byte on disk can stop it through the internal-error handler: every
// inconsistency becomes a finding.

// What the verifier found. `readable` is false when the bytes are not a page
// file at all (no header magic, or the file cannot be read); findings are
// then the reason.
struct FileCheckReport {
  bool readable = false;
  std::vector<std::string> findings;
  std::vector<std::string> notes;  // sound but worth saying (an unfinished commit)

  // Figures of the walk.
  uint64_t file_size = 0;
  uint64_t used_end = 0;
  int32_t change_count = 0;
  uint32_t last_number = 0;
  bool unfinished_commit = false;       // the header names a pending area
  std::vector<uint32_t> pages_in_zone;  // by zone number, 0 unused; by the header's zones
  uint32_t pages_reached = 0;           // from the root
  uint32_t leaf_pages = 0;
  uint32_t index_pages = 0;
  int tree_height = 0;  // levels, 0 for a file without pages
  uint64_t items = 0;   // leaf items, the EmptyItem included
  uint64_t item_bytes = 0;
  uint64_t stored_page_bytes = 0;  // pages' stored sizes (after packing)
  uint64_t unpacked_page_bytes = 0;
  uint32_t tables = 0;
  uint64_t records = 0;
  uint64_t key_entries = 0;
  uint64_t memo_items = 0;

  bool Sound() const { return readable && findings.empty(); }
};

// Verifies the file at `path`.
FileCheckReport CheckPageFile(const std::string& path);

// Verifies a file image held in memory.
FileCheckReport CheckPageFileImage(std::string_view image);

}  // namespace songloft::storage
