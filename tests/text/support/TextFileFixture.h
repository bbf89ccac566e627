// A fixture for driving the ASCII driver on real files in a scratch
// directory: one text-file declaration per test and helpers for the calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/FileControlBlock.h"
#include "driver/Runtime.h"

namespace songloft::text::testing {

// A declared text file: the record is one space-padded string.
struct TextFile {
  driver::FileControlBlock block;
  std::vector<std::uint8_t> record;

  TextFile(const std::string& name, std::uint32_t recordLength, std::uint32_t flags = 0);
  std::string Record() const { return std::string(record.begin(), record.end()); }
  // The record without its trailing blanks.
  std::string Line() const;
  void SetRecord(const std::string& text);
};

class TextFileFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }
  void WriteFile(const std::string& name, const std::string& contents) const;
  std::string ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;

  // One dispatch call; `texts` are pushed first, in order.
  std::int32_t Call(TextFile& file, std::int32_t code, driver::Arguments arguments = {},
                    const std::vector<std::string>& texts = {});
  // A call of a code with a text result: the text it left.
  std::string CallText(TextFile& file, std::int32_t code,
                       const std::vector<std::string>& texts = {});

  std::string directory_;
};

}  // namespace songloft::text::testing
