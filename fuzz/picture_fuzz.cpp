// Fuzzes display pictures: any picture compiled, any value formatted
// through it and any text read back through it. The input is a selector
// byte, the picture up to the first newline, then the text. A valid
// picture always gives text of exactly its width, an invalid one none.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "values/Picture.h"
#include "values/PictureFormat.h"
#include "values/Value.h"

using namespace songloft;

namespace {

void FormatChecked(const values::Value& value, std::string_view picture,
                   const values::CompiledPicture& compiled) {
  const std::string shown = values::Format(value, picture);
  if (compiled.valid ? shown.size() != static_cast<size_t>(compiled.width) : !shown.empty()) {
    fuzz::Fault("Format through \"" + std::string(picture) + "\" gave " +
                std::to_string(shown.size()) + " characters for width " +
                std::to_string(compiled.width));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t newline = rest.find('\n');
  const std::string_view picture = rest.substr(0, newline);
  const std::string_view text = newline == std::string_view::npos ? "" : rest.substr(newline + 1);

  const values::CompiledPicture compiled = values::CompilePicture(picture);
  // The text's bytes also serve as a number of every kind.
  int64_t integer = 0;
  double real = 0;
  std::memcpy(&integer, text.data(), std::min(text.size(), sizeof integer));
  std::memcpy(&real, text.data(), std::min(text.size(), sizeof real));
  switch (selector % 4) {
    case 0:
      FormatChecked(values::Value::FromInteger(integer), picture, compiled);
      break;
    case 1:
      FormatChecked(values::Value::FromReal(real), picture, compiled);
      break;
    case 2:
      FormatChecked(values::Value::FromText(std::string(text)), picture, compiled);
      break;
    case 3:
      FormatChecked(values::Value::FromDecimal(
                        values::Value::FromText(std::string(text)).ToDecimal(selector % 31)),
                    picture, compiled);
      break;
  }
  const std::string read_back = values::DeformatText(text, picture);
  values::Deformat(text, picture);
  // Text that a picture showed reads back through it.
  const std::string shown = values::Format(values::Value::FromText(read_back), picture);
  values::DeformatText(shown, picture);
  return 0;
}
