// The scratch-directory fixture of the ASCII driver tests.
#include "support/TextFileFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "text/AsciiDriver.h"

namespace songloft::text::testing {

// Builds text-file declarations and carries out the calls that drive the ASCII driver's dispatch
// function on real files. A TextFile owns one record buffer that the test and the control block
// share: the block keeps a raw pointer into the vector, so the vector must not be resized, and a
// copied TextFile would still point at the first one's buffer. The fixture's calls pass texts in
// and results out over the shared value stack.
TextFile::TextFile(const std::string& name, std::uint32_t recordLength, std::uint32_t flags)
    : record(recordLength, ' ') {
  block.dispatch = &AsciiDispatch;
  block.name = name;
  block.record = record.data();
  block.record_length = recordLength;
  block.flags = flags;
  driver::FieldEntry group;
  group.type = driver::field_type::kGroup;
  group.element_size = recordLength;
  group.member_count = 1;
  driver::FieldEntry line;
  line.type = driver::field_type::kString;
  line.element_size = recordLength;
  line.string_length = recordLength;
  block.fields = {group, line};
}

std::string TextFile::Line() const {
  std::string line = Record();
  // On a record of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

void TextFile::SetRecord(const std::string& text) {
  std::fill(record.begin(), record.end(), ' ');
  std::copy_n(text.begin(), std::min(text.size(), record.size()), record.begin());
}

void TextFileFixture::SetUp() {
  // mkdtemp rewrites the X's in place, so the pattern must be a writable string, and directory_
  // takes it only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "songloft-text-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
  driver::ClearError();
  driver::ClearValueStack();
}

void TextFileFixture::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void TextFileFixture::WriteFile(const std::string& name, const std::string& contents) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string TextFileFixture::ReadFile(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool TextFileFixture::FileExists(const std::string& name) const {
  return std::filesystem::exists(PathOf(name));
}

std::int32_t TextFileFixture::Call(TextFile& file, std::int32_t code, driver::Arguments arguments,
                                   const std::vector<std::string>& texts) {
  for (const std::string& text : texts) driver::PushText(text);
  return AsciiDispatch(code, file.block, arguments).value;
}

std::string TextFileFixture::CallText(TextFile& file, std::int32_t code,
                                      const std::vector<std::string>& texts) {
  // Measured before the texts are pushed, so depth + 1 afterwards means the call took all of them
  // and left one result.
  const std::size_t depth = driver::ValueStackDepth();
  Call(file, code, {}, texts);
  EXPECT_EQ(driver::ValueStackDepth(), depth + 1) << "code " << code;
  return driver::PopText();
}

}  // namespace songloft::text::testing
