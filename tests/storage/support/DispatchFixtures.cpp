// The dispatcher test fixtures.
#include "support/DispatchFixtures.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "storage/PageFile.h"

namespace songloft::storage::testing {

namespace type = driver::field_type;

// Wraps one record buffer and one control block as a declared table and passes its requests to
// PageFileDispatch. The block points at the member `record`, so Set fills what an add stores and a
// read leaves its fields there for Name. Create, Open and Close answer driver::LastError() instead
// of the dispatch value, and texts travel over the driver's value stack. TemporaryDirectory gives
// each test its own current directory, where relative table names such as PEOPLE end up.
PeopleTable::PeopleTable(std::string name, bool with_keys, bool with_memo) {
  block.dispatch = PageFileDispatch;
  block.name = std::move(name);
  block.record = reinterpret_cast<uint8_t*>(&record);
  block.record_length = sizeof(PeopleRecord);
  block.flags = driver::kDeclaredCreatable;

  driver::FieldEntry group;
  group.type = type::kGroup;
  group.name = "PEO:RECORD";
  group.element_size = sizeof(PeopleRecord);
  group.member_count = 2;
  driver::FieldEntry id;
  id.type = type::kLong;
  id.name = "PEO:ID";
  id.offset = 0;
  id.element_size = 4;
  driver::FieldEntry text;
  text.type = type::kString;
  text.name = "PEO:NAME";
  text.offset = 4;
  text.element_size = 20;
  text.string_length = 20;
  text.picture = "@s20";
  block.fields = {group, id, text};
  if (with_keys) {
    block.keys = {
        driver::KeyBlock{"PEO:ID", "", 0, {1}},
        driver::KeyBlock{"PEO:NAME", "", driver::kKeyDuplicates | driver::kKeyNoCase, {2}},
    };
  }
  if (with_memo) block.memos = {driver::MemoBlock{"PEO:NOTES", "", 100, 0, {}}};
  Set(0, "");
}

// The block lives inside this object, so its address must not stay registered once the object is
// gone. Close runs only while there is a state, so a table that was never opened makes no call.
PeopleTable::~PeopleTable() {
  if (block.state) Call(driver::op::kClose);
  driver::UnregisterOpenFile(&block);
}

// Blank fill comes first, then at most 20 bytes of the name: "ADA" is stored as ADA and 17 blanks,
// a longer name is cut, and no terminating zero is written.
void PeopleTable::Set(int32_t id, const std::string& name) {
  record.id = id;
  std::memset(record.name, ' ', sizeof record.name);
  std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name));
}

std::string PeopleTable::Name() const {
  std::string text(record.name, sizeof record.name);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int32_t PeopleTable::Call(int32_t code, driver::Arguments arguments) {
  return PageFileDispatch(code, block, arguments).value;
}

// The text has to be on the value stack before the dispatch. A text answer stays there for the
// caller to pop.
int32_t PeopleTable::CallWithText(int32_t code, const std::string& text,
                                  driver::Arguments arguments) {
  driver::PushText(text);
  return PageFileDispatch(code, block, arguments).value;
}

std::string PeopleTable::CallForText(int32_t code, driver::Arguments arguments) {
  PageFileDispatch(code, block, arguments);
  return driver::PopText();
}

int32_t PeopleTable::Create() {
  Call(driver::op::kCreate);
  return driver::LastError();
}

int32_t PeopleTable::Open(int32_t mode) {
  Call(driver::op::kOpen, {mode});
  return driver::LastError();
}

int32_t PeopleTable::Close() {
  Call(driver::op::kClose);
  return driver::LastError();
}

// The number comes from a second call, which must directly follow the add while the new record is
// still the current one.
uint32_t PeopleTable::Add(int32_t id, const std::string& name) {
  Set(id, name);
  Call(driver::op::kAdd);
  if (driver::LastError() != 0) return 0;
  return static_cast<uint32_t>(Call(driver::op::kPointerFile));
}

TemporaryDirectory::TemporaryDirectory() {
  static std::atomic<int> counter{0};
  previous_ = std::filesystem::current_path();
  // The process id separates test programs that run at once, the counter separates directories
  // within one program.
  path_ = std::filesystem::temp_directory_path() /
          ("songloft-dispatch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  // Needs the directory to exist already. Resolving symbolic links here lets tests compare path()
  // with full paths that the driver reports.
  path_ = std::filesystem::canonical(path_);
  std::filesystem::current_path(path_);
}

// Leaves the directory before deleting it. The error_code overloads keep a failure from throwing
// out of a destructor.
TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Any error ends the walk, not only the end of the table, so a failed read shows up as missing
// records. The table's record buffer is overwritten on the way.
std::map<int32_t, std::string> RecordsById(PeopleTable& table) {
  std::map<int32_t, std::string> records;
  table.Call(driver::op::kSetFile);
  for (;;) {
    table.Call(driver::op::kNext);
    if (driver::LastError() != 0) break;
    records[table.record.id] = table.Name();
  }
  driver::ClearError();
  return records;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void PutFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace songloft::storage::testing
