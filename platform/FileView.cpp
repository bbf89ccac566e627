// The view: its place, the driver calls that set the driver's sequence from
// it, and the filtered reads.
#include "platform/FileView.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "driver/ErrorCodes.h"
#include "driver/OperationCodes.h"
#include "driver/Runtime.h"

namespace songloft::platform {
namespace {

namespace op = driver::op;
namespace error = driver::error;

constexpr char kPositionMark = 'V';
constexpr size_t kPositionHeaderSize = 7;
constexpr size_t kDriverPositionMaximum = kViewPositionSize - kPositionHeaderSize;
constexpr size_t kRecordNumberSize = 4;
constexpr int32_t kHighestKeyNumber = 999;

bool ReadDigits(std::string_view text, int32_t* number) {
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *number = value;
  return true;
}

std::string ThreeDigits(int32_t number) {
  std::string text(3, '0');
  for (int i = 2; i >= 0; --i, number /= 10) text[static_cast<size_t>(i)] = '0' + number % 10;
  return text;
}

// The record buffer and memos, kept so that a read which finds nothing can
// leave them as they were after the filter passed over other records.
struct SavedBuffers {
  explicit SavedBuffers(driver::FileControlBlock& block) : file(block) {
    if (file.record != nullptr) record.assign(file.record, file.record + file.record_length);
    for (const driver::MemoBlock& memo : file.memos) memos.push_back(memo.buffer);
  }
  void Restore() const {
    if (file.record != nullptr && record.size() == file.record_length) {
      std::memcpy(file.record, record.data(), record.size());
    }
    for (size_t i = 0; i < memos.size() && i < file.memos.size(); ++i) {
      file.memos[i].buffer = memos[i];
    }
  }
  driver::FileControlBlock& file;
  std::vector<uint8_t> record;
  std::vector<std::string> memos;
};

}  // namespace

FileView::FileView(driver::FileControlBlock& file) : file_(file) {}

void FileView::SetOrderAtStart(int32_t key) {
  key_ = key;
  place_ = Place::kStart;
  place_position_.clear();
  key_value_record_.clear();
  last_position_.clear();
  synchronised_ = false;
}

void FileView::SetOrderAtKeyValue(int32_t key) {
  SetOrderAtStart(key);
  if (!KeyOrder() || file_.record == nullptr) return;
  place_ = Place::kKeyValue;
  key_value_record_.assign(file_.record, file_.record + file_.record_length);
}

bool FileView::SetFilter(std::string_view text) {
  filter_ = FilterExpression::Compile(text);
  filter_error_ = filter_.error();
  return filter_.ok();
}

void FileView::Open() {
  open_ = true;
  synchronised_ = false;
}

void FileView::Close() {
  open_ = false;
  synchronised_ = false;
}

int32_t FileView::Next() {
  return Read(true);
}

int32_t FileView::Previous() {
  return Read(false);
}

int32_t FileView::Fail(int32_t number) {
  driver::PostError(number, &file_);
  return number;
}

int32_t FileView::Call(int32_t code, driver::Arguments arguments) {
  return driver::Perform(file_, code, arguments).error;
}

int32_t FileView::CallWithText(int32_t code, const std::string& text, driver::Arguments arguments) {
  if (file_.dispatch == nullptr) return Fail(error::kFileNotOpen);
  driver::PushText(text);
  return Call(code, arguments);
}

int32_t FileView::DriverPosition(std::string* position) {
  if (file_.dispatch == nullptr) return Fail(error::kFileNotOpen);
  const int32_t result = KeyOrder() ? Call(op::kPositionKey, {key_}) : Call(op::kPositionFile);
  *position = driver::PopText();
  return result;
}

// Sets the driver's sequence from the view's place. After kAfter the first
// record read is the place's own record, which the caller passes over.
int32_t FileView::Establish() {
  switch (place_) {
    case Place::kStart:
      return KeyOrder() ? Call(op::kSetKey, {key_}) : Call(op::kSetFile);
    case Place::kKeyValue: {
      // The driver takes the value from the buffer: lend it the value it
      // held when the order was set, then give the buffer back.
      std::vector<uint8_t> now(file_.record, file_.record + file_.record_length);
      std::memcpy(file_.record, key_value_record_.data(),
                  std::min<size_t>(key_value_record_.size(), file_.record_length));
      const int32_t result = Call(op::kSetKeyValue, {key_});
      std::memcpy(file_.record, now.data(), now.size());
      return result;
    }
    case Place::kAt:
    case Place::kAfter:
      return KeyOrder() ? CallWithText(op::kResetKey, place_position_, {key_})
                        : CallWithText(op::kResetFile, place_position_);
  }
  return 0;
}

int32_t FileView::Read(bool forward) {
  if (!open_) return Fail(error::kRecordNotAvailable);
  if (!filter_.ok()) return Fail(error::kRecordNotAvailable);
  const SavedBuffers saved(file_);
  std::optional<std::string> pass_over;
  if (!synchronised_) {
    if (const int32_t result = Establish(); result != 0) return result;
    if (place_ == Place::kAfter) pass_over = place_position_;
    synchronised_ = true;
  }
  for (;;) {
    // The request lasts one read; it leaves the last error as it was.
    if (!memos_wanted_) driver::Perform(file_, op::kNoMemo);
    const int32_t result = Call(forward ? op::kNext : op::kPrevious);
    if (result != 0) {
      saved.Restore();
      synchronised_ = false;
      return result;
    }
    std::string position;
    if (const int32_t failed = DriverPosition(&position); failed != 0) {
      saved.Restore();
      synchronised_ = false;
      return failed;
    }
    const bool own_place = pass_over && position == *pass_over;
    pass_over.reset();
    if (own_place || !filter_.Holds()) continue;
    // The driver's sequence now stands on this record, the view's place.
    place_ = Place::kAfter;
    place_position_ = position;
    last_position_ = std::move(position);
    return 0;
  }
}

std::string FileView::ViewPosition(const std::string& driver_position) const {
  return kPositionMark + ThreeDigits(key_) +
         ThreeDigits(static_cast<int32_t>(driver_position.size())) + driver_position;
}

bool FileView::ParsePosition(std::string_view position, std::string* driver_position) const {
  if (position.size() < kPositionHeaderSize || position[0] != kPositionMark) return false;
  int32_t key = 0;
  int32_t length = 0;
  if (!ReadDigits(position.substr(1, 3), &key) || !ReadDigits(position.substr(4, 3), &length))
    return false;
  if (key != key_ || static_cast<size_t>(length) < kRecordNumberSize ||
      kPositionHeaderSize + static_cast<size_t>(length) > position.size()) {
    return false;
  }
  *driver_position = std::string(position.substr(kPositionHeaderSize, static_cast<size_t>(length)));
  return true;
}

std::string FileView::Position() {
  if (last_position_.empty()) {
    Fail(error::kRecordNotAvailable);
    return {};
  }
  if (last_position_.size() > kDriverPositionMaximum || key_ < 0 || key_ > kHighestKeyNumber) {
    // A key too long to be told in a position string.
    Fail(error::kInvalidKeyLength);
    return {};
  }
  return ViewPosition(last_position_);
}

std::string FileView::CurrentRecordPosition() {
  std::string driver_position;
  if (DriverPosition(&driver_position) != 0 || driver_position.size() < kRecordNumberSize) {
    return {};
  }
  if (driver_position.size() > kDriverPositionMaximum || key_ < 0 || key_ > kHighestKeyNumber) {
    Fail(error::kInvalidKeyLength);
    return {};
  }
  return ViewPosition(driver_position);
}

int32_t FileView::ResetToPosition(std::string_view position) {
  std::string driver_position;
  if (!ParsePosition(position, &driver_position)) return Fail(error::kRecordNotFound);
  place_ = Place::kAt;
  place_position_ = std::move(driver_position);
  last_position_.clear();
  synchronised_ = false;
  driver::ClearError();
  return 0;
}

int32_t FileView::RegetByPosition(std::string_view position) {
  std::string driver_position;
  if (!ParsePosition(position, &driver_position)) return Fail(error::kRecordNotFound);
  // The driver's reget leaves its sequence alone, but the view sets it again
  // before its next read all the same: nothing is lost but one search.
  synchronised_ = false;
  return KeyOrder() ? CallWithText(op::kRegetKey, driver_position, {key_})
                    : CallWithText(op::kRegetFile, driver_position);
}

}  // namespace songloft::platform
