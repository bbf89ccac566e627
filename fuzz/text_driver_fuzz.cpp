// Fuzzes the text driver: any bytes as a text file, read line by line, by
// pointer and by position, under a record length and options picked by the
// first two bytes of the input; the rest is the file.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/OperationCodes.h"
#include "driver/Runtime.h"
#include "fuzz/FuzzSupport.h"
#include "text/AsciiDriver.h"

using namespace songloft;
namespace op = driver::op;

namespace {

// Feeds arbitrary bytes to the text driver through its dispatch function, as a caller with one
// open file would. Each run writes the input to a scratch file, describes it in a local control
// block, opens it and walks it forward while gathering pointers. It then reads back through some
// of those pointers and through made-up ones before closing. Errors and position texts travel
// through driver state outside the block, so a run clears that state at both ends.
constexpr int kMostLines = 20000;
const char* const kOptions[] = {"",
                                "/TAB=8",
                                "/TAB=0",
                                "/TAB=-4",
                                "/CLIP=ON",
                                "/QUICKSCAN=ON",
                                "/CLIP=ON/TAB=1",
                                "/FILEBUFFERS=1",
                                "/ENDOFRECORD=1,10",
                                "/ENDOFRECORD=2,13,10",
                                "/TAB=99999999999"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Gives 1 to 255, never 0: byte 0 gives 1, 254 gives 255, and 255 wraps to 1 again.
  const uint32_t record_length = 1 + data[0] % 255;
  const char* option = kOptions[data[1] % (sizeof kOptions / sizeof kOptions[0])];
  const std::string path = fuzz::ScratchDirectory() + "/FUZZ.TXT";
  if (!fuzz::WriteWholeFile(path, data + 2, size - 2)) return 0;

  // The block keeps a raw pointer into this buffer, so the buffer must stay alive and unresized
  // until the last driver call.
  std::vector<uint8_t> record(record_length, ' ');
  driver::FileControlBlock block;
  block.dispatch = &text::AsciiDispatch;
  block.name = path;
  block.option = option;
  block.record = record.data();
  block.record_length = record_length;
  driver::FieldEntry group;
  group.type = driver::field_type::kGroup;
  group.element_size = record_length;
  group.member_count = 1;
  driver::FieldEntry line;
  line.type = driver::field_type::kString;
  line.element_size = record_length;
  line.string_length = record_length;
  block.fields = {group, line};

  auto call = [&block](int32_t code, driver::Arguments arguments = {}) {
    return text::AsciiDispatch(code, block, arguments).value;
  };
  driver::ClearError();
  driver::ClearValueStack();
  call(op::kOpen, {0x40});
  if (driver::LastError() == 0) {
    call(op::kBytes);
    call(op::kSetFile);
    std::vector<int32_t> pointers;
    // The bound ends the walk even if the driver never reports an error; normally the check after
    // kNext ends it.
    for (int i = 0; i < kMostLines; ++i) {
      call(op::kNext);
      if (driver::LastError() != 0) break;
      pointers.push_back(call(op::kPointerFile));
      if (i == 3) {
        call(op::kPositionFile);
        const std::string position = driver::PopText();
        // The position is popped once and pushed anew before each of the two calls.
        driver::PushText(position);
        call(op::kResetFile);
        driver::PushText(position);
        call(op::kRegetFile);
      }
    }
    call(op::kEof);
    // Samples indexes 0, 7, 14 and so on up to 63, so at most ten pointers are tried.
    for (size_t i = 0; i < pointers.size() && i < 64; i += 7) {
      call(op::kGetByPointer, {pointers[i]});
      call(op::kGetPointerLength, {pointers[i], static_cast<int32_t>(record_length / 2)});
    }
    // The file holds size - 2 bytes, so this pointer lies two past its end.
    call(op::kGetByPointer, {static_cast<int32_t>(size)});
    call(op::kSetFilePointer, {static_cast<int32_t>(size / 2)});
    call(op::kNext);
    call(op::kClose);
  }
  // Also reached when the open failed. The block is a local, so its address must not stay
  // registered after the return.
  block.state.reset();
  driver::UnregisterOpenFile(&block);
  driver::ClearError();
  driver::ClearValueStack();
  return 0;
}
