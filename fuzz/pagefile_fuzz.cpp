// Fuzzes a damaged page file: the verifier reads the bytes, then the engine
// opens every table it can find (the unnamed one, then the names the file
// lists) and reads it in record order and in each key order, with memos.
//
// How an internal error ends cleanly: the target installs the throwing
// handler, so an internal error unwinds out of the dispatcher to here, and
// the target drops that table's state. Whether the stop is a fault depends
// on the verifier: a file it passes must never stop the engine (an internal
// error on it is a disagreement between the two, reported by aborting); a
// file it rejects may stop it, which is the engine's defined answer to
// damage. A file the verifier passes must also take an added record and
// pass again afterwards.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "fuzz/FuzzSupport.h"
#include "storage/PageFile.h"

namespace {

using namespace songloft;
namespace op = driver::op;

constexpr int kMostSteps = 20000;  // per sequence: a damaged tree may lead round in circles
constexpr int kMostTables = 8;

struct Table {
  fuzz::AlbumRecord record{};
  driver::FileControlBlock block;

  explicit Table(const std::string& name) { fuzz::DeclareAlbums(block, record, name); }
  ~Table() { Drop(); }
  int32_t Call(int32_t code, driver::Arguments arguments = {}) {
    return storage::PageFileDispatch(code, block, arguments).value;
  }
  // Forgets the table without asking the engine again (after a stop).
  void Drop() {
    block.state.reset();
    driver::UnregisterOpenFile(&block);
  }
};

void ReadSequence(Table& table, int32_t set_code, driver::Arguments set, int32_t step_code) {
  driver::ClearError();
  table.Call(set_code, set);
  for (int i = 0; i < kMostSteps && driver::LastError() == 0; ++i) table.Call(step_code);
}

// Reads one table; returns the name of the table after it ("" at the end).
std::string ReadTable(Table& table, const std::string& name) {
  driver::ClearError();
  driver::ClearValueStack();
  table.Call(op::kOpen, {0x40});
  if (driver::LastError() != 0) return "";
  table.Call(op::kRecordsFile);
  ReadSequence(table, op::kSetFile, {}, op::kNext);
  ReadSequence(table, op::kSetFile, {}, op::kPrevious);
  for (int32_t key : {1, 2}) {
    table.Call(op::kRecordsKey, {key});
    ReadSequence(table, op::kSetKey, {key}, op::kNext);
    ReadSequence(table, op::kSetKey, {key}, op::kPrevious);
  }
  table.record.id = 3;
  table.Call(op::kGetByKey, {1});
  table.Call(op::kGetByPointer, {2});
  driver::PushText("PNM=" + name);
  table.Call(op::kSend);
  std::string next = driver::PopText();
  table.Call(op::kClose);
  return next;
}

bool AddsAndStaysSound(const std::string& path) {
  Table table(path);
  driver::ClearError();
  table.Call(op::kOpen, {0x42});
  if (driver::LastError() != 0) return true;  // not this declaration's table
  table.record.id = 424242;
  std::fill(std::begin(table.record.title), std::end(table.record.title), 'Z');
  table.Call(op::kAdd);
  table.Call(op::kClose);
  return storage::CheckPageFile(path).Sound();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    storage::SetInternalErrorHandler(&storage::ThrowingInternalErrorHandler);
    return true;
  }();
  (void)installed;
  const std::string path = fuzz::ScratchDirectory() + "/FUZZ.PGF";
  if (!fuzz::WriteWholeFile(path, data, size)) return 0;
  storage::SetTransactionFilePath(fuzz::ScratchDirectory() + "/fuzz.tcf");

  const bool sound =
      storage::CheckPageFileImage(std::string_view(reinterpret_cast<const char*>(data), size))
          .Sound();
  std::set<std::string> seen;
  std::string name;  // "" stands for the unnamed table
  for (int n = 0; n < kMostTables && seen.insert(name).second; ++n) {
    Table table(name.empty() ? path : path + "\\!" + name);
    try {
      name = ReadTable(table, name);
    } catch (const storage::InternalErrorStop& stop) {
      if (sound)
        fuzz::Fault("the verifier passes the file but the engine stops: " +
                    std::string(stop.what()));
      table.Drop();
      break;
    }
    if (name.empty()) break;
  }
  if (sound) {
    try {
      if (!AddsAndStaysSound(path)) fuzz::Fault("a sound file fails the verifier after an add");
    } catch (const storage::InternalErrorStop& stop) {
      fuzz::Fault("an add to a sound file stops the engine: " + std::string(stop.what()));
    }
  }
  driver::ClearError();
  driver::ClearValueStack();
  return 0;
}
