// Page pictures in their encoded form, the page store with its temporary
// file, and the page list.
#include "platform/ReportPage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace songloft::platform {

namespace {

// Variable-length integers: seven bits a byte, low bits first; signed values
// zigzagged so that small negative ones stay short.
void PutUnsigned(std::string& out, uint64_t value) {
  // Each byte but the last carries the high bit as a sign that more follow. For 300 the loop
  // writes 0xAC (the low seven bits, 0x2C, with 0x80 set), and the remaining 2 goes out as the
  // final byte.
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// The sign moves to the lowest bit: 0, -1, 1, -2 become 0, 1, 2, 3. Without this a small negative
// coordinate would fill ten bytes, since its high bits are all set.
void PutSigned(std::string& out, int64_t value) {
  PutUnsigned(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

void PutText(std::string& out, const std::string& text) {
  PutUnsigned(out, text.size());
  out += text;
}

// Reads back what the Put functions write, moving forward through bytes it does not own, so the
// viewed string must outlive it. A method that returns false may already have consumed bytes or
// changed its output, so Decode gives up at the first failure.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool Unsigned(uint64_t* value) {
    *value = 0;
    // Ten groups of seven bits cover 64 bits. A tenth byte that still announces another one ends
    // the loop and fails.
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ >= bytes_.size()) return false;
      const auto byte = static_cast<uint8_t>(bytes_[at_++]);
      *value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  }
  bool Count(size_t* count) {
    uint64_t value = 0;
    // No count can exceed the bytes left, each counted thing taking one.
    if (!Unsigned(&value) || value > bytes_.size() - at_) return false;
    *count = static_cast<size_t>(value);
    return true;
  }
  bool Signed32(int32_t* value) {
    uint64_t raw = 0;
    if (!Unsigned(&raw)) return false;
    // Undoes the zigzag of PutSigned: a raw 3 gives 1 ^ -1 = -2. The range check below keeps a
    // larger number from being silently narrowed to 32 bits.
    const int64_t decoded = static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
    if (decoded < std::numeric_limits<int32_t>::min() ||
        decoded > std::numeric_limits<int32_t>::max())
      return false;
    *value = static_cast<int32_t>(decoded);
    return true;
  }
  bool Byte(uint8_t* value) {
    if (at_ >= bytes_.size()) return false;
    *value = static_cast<uint8_t>(bytes_[at_++]);
    return true;
  }
  bool Text(std::string* text) {
    size_t length = 0;
    if (!Count(&length)) return false;
    // Count has already checked that this many bytes are left, so the view cannot come out shorter
    // than `length`.
    text->assign(bytes_.substr(at_, length));
    at_ += length;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

constexpr uint8_t kBold = 1, kItalic = 2, kUnderline = 4;
// These share one byte with the drawing kind in bits 0-1 and the alignment in bits 2-3, so new
// flags must start at bit 6. A clipped, right-aligned text is 0 | 2 << 2 | 16 = 24. Encode and
// Decode must agree on this layout.
constexpr uint8_t kClip = 1 << 4, kChecked = 1 << 5;

// "~PAGE12.PGP": the number 12; 0 for any other name.
uint64_t NumberOf(const std::string& name) {
  static constexpr std::string_view kPrefix = "~PAGE", kSuffix = ".PGP";
  // The size must exceed both affixes together, which leaves at least one character for the number
  // and makes reading `*first` below valid.
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return 0;
  uint64_t number = 0;
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size() - kSuffix.size();
  const auto [end, error] = std::from_chars(first, last, number);
  // The whole middle must be digits that fit 64 bits, and a leading zero is refused so that each
  // page has exactly one name: "~PAGE07.PGP" does not find page 7. The 0 returned for a bad name
  // matches no page, because the store numbers from 1.
  return error == std::errc() && end == last && *first != '0' ? number : 0;
}

std::string NameOf(uint64_t number) {
  return "~PAGE" + std::to_string(number) + ".PGP";
}

}  // namespace

std::vector<std::string> PagePicture::Texts() const {
  std::vector<std::string> texts;
  for (const DrawOperation& operation : operations)
    if (operation.kind == DrawKind::Text || operation.kind == DrawKind::Check)
      texts.push_back(operation.text);
  return texts;
}

std::string PagePicture::Encode() const {
  // Pointers into the operations, not copies. The linear search suits the handful of distinct
  // fonts a page normally has.
  std::vector<const ReportFont*> fonts;
  std::vector<size_t> font_of(operations.size());
  for (size_t k = 0; k < operations.size(); ++k) {
    size_t index = 0;
    while (index < fonts.size() && !(*fonts[index] == operations[k].font)) ++index;
    if (index == fonts.size()) fonts.push_back(&operations[k].font);
    font_of[k] = index;
  }
  std::string out;
  // The order of the fields from here on is the format itself; Decode reads them in the same
  // order, and the fonts come before the operations that refer to them by index.
  PutSigned(out, number);
  PutSigned(out, width);
  PutSigned(out, height);
  PutUnsigned(out, fonts.size());
  for (const ReportFont* font : fonts) {
    PutText(out, font->name);
    PutSigned(out, font->points);
    out.push_back(static_cast<char>((font->bold ? kBold : 0) | (font->italic ? kItalic : 0) |
                                    (font->underline ? kUnderline : 0)));
  }
  PutUnsigned(out, operations.size());
  for (size_t k = 0; k < operations.size(); ++k) {
    const DrawOperation& operation = operations[k];
    out.push_back(static_cast<char>(
        static_cast<uint8_t>(operation.kind) | static_cast<uint8_t>(operation.alignment) << 2 |
        (operation.clip ? kClip : 0) | (operation.checked ? kChecked : 0)));
    PutUnsigned(out, font_of[k]);
    PutSigned(out, operation.x);
    PutSigned(out, operation.y);
    PutSigned(out, operation.width);
    PutSigned(out, operation.height);
    PutText(out, operation.text);
  }
  return out;
}

bool PagePicture::Decode(std::string_view bytes, PagePicture* page) {
  Reader in(bytes);
  size_t font_count = 0;
  if (!in.Signed32(&page->number) || !in.Signed32(&page->width) || !in.Signed32(&page->height) ||
      !in.Count(&font_count))
    return false;
  // Count limits this to the number of bytes left, so a damaged count cannot ask for an allocation
  // out of proportion to the input.
  std::vector<ReportFont> fonts(font_count);
  for (ReportFont& font : fonts) {
    uint8_t flags = 0;
    int32_t points = 0;
    if (!in.Text(&font.name) || !in.Signed32(&points) || !in.Byte(&flags) ||
        (flags & ~(kBold | kItalic | kUnderline)) != 0)
      return false;
    font.points = points;
    font.bold = (flags & kBold) != 0;
    font.italic = (flags & kItalic) != 0;
    font.underline = (flags & kUnderline) != 0;
  }
  size_t count = 0;
  if (!in.Count(&count)) return false;
  page->operations.assign(count, DrawOperation());
  for (DrawOperation& operation : page->operations) {
    uint8_t head = 0;
    uint64_t font = 0;
    // The font index is checked here, before it is used to look up the table at the end of the
    // loop.
    if (!in.Byte(&head) || !in.Unsigned(&font) || font >= fonts.size() ||
        !in.Signed32(&operation.x) || !in.Signed32(&operation.y) ||
        !in.Signed32(&operation.width) || !in.Signed32(&operation.height) ||
        !in.Text(&operation.text))
      return false;
    // Two bits hold four values. All four are drawing kinds, but there are only three alignments,
    // so an alignment of 3 is refused, as are the unused bits 6 and 7.
    const uint8_t kind = head & 3, alignment = (head >> 2) & 3;
    if (alignment > static_cast<uint8_t>(ReportAlignment::Right) ||
        (head & ~(15 | kClip | kChecked)) != 0)
      return false;
    operation.kind = static_cast<DrawKind>(kind);
    operation.alignment = static_cast<ReportAlignment>(alignment);
    operation.clip = (head & kClip) != 0;
    operation.checked = (head & kChecked) != 0;
    operation.font = fonts[font];
  }
  // Bytes left over mean the input did not come from Encode.
  return in.AtEnd();
}

PageStore::PageStore(std::string folder) : folder_(std::move(folder)) {}

PageStore::~PageStore() {
  if (file_ >= 0) ::close(file_);
}

PageStore& PageStore::Instance() {
  static PageStore* store = new PageStore;  // outlives every report thread
  return *store;
}

// Called by Add with the mutex held. The file is made when the first page needs it, and one
// failure is remembered, so later pages go straight to memory without another attempt.
bool PageStore::OpenFile() {
  if (file_ >= 0) return true;
  if (file_failed_) return false;
  std::string folder = folder_;
  if (folder.empty()) {
    const char* temporary = std::getenv("TMPDIR");
    folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  }
  std::string path = folder + "/songloft-pages-XXXXXX";
  // mkostemp replaces the X's in `path` itself, so the unlink below gets the real name. O_CLOEXEC
  // keeps the descriptor out of programs the process executes.
  file_ = ::mkostemp(path.data(), O_CLOEXEC);
  if (file_ < 0) {
    file_failed_ = true;
    return false;
  }
  // Nobody else needs its name, and it goes when the process does.
  ::unlink(path.c_str());
  return true;
}

bool PageStore::WriteAll(uint64_t offset, const std::string& bytes) {
  size_t done = 0;
  // pwrite may take only part of the bytes, so the loop continues from where it stopped. After a
  // failure some bytes may already be in the file, but Add leaves `end_` alone and the next page
  // overwrites them.
  while (done < bytes.size()) {
    const ssize_t wrote = ::pwrite(file_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

std::string PageStore::Add(const PagePicture& page) {
  // Encoding needs nothing from the store, so it is done before the lock is taken.
  std::string bytes = page.Encode();
  std::lock_guard lock(mutex_);
  const uint64_t number = next_++;
  Place place;
  place.size = static_cast<uint32_t>(bytes.size());
  // The order matters: the size must fit the 32 bits of Place, and OpenFile must succeed before
  // WriteAll has a descriptor to use.
  if (bytes.size() <= std::numeric_limits<uint32_t>::max() && OpenFile() && WriteAll(end_, bytes)) {
    place.offset = end_;
    end_ += bytes.size();
  } else {
    // A full disk costs memory, not the page.
    place.in_memory = true;
    bytes_in_memory_ += bytes.size();
    in_memory_.emplace(number, std::move(bytes));
  }
  pages_.emplace(number, place);
  return NameOf(number);
}

PagePointer PageStore::Find(const std::string& name) const {
  std::string bytes;
  {
    // The lock is held through the read, because Remove may truncate the file and a later Add may
    // write over the same offsets. Decoding works on the copied bytes and happens after the lock
    // is released.
    std::lock_guard lock(mutex_);
    const auto found = pages_.find(NumberOf(name));
    if (found == pages_.end()) return nullptr;
    const Place& place = found->second;
    if (place.in_memory) {
      bytes = in_memory_.at(found->first);
    } else {
      bytes.resize(place.size);
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t read = ::pread(file_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(place.offset + done));
        if (read < 0 && errno == EINTR) continue;
        // A read of 0 means the file ends before the page does; it counts as a failure, or the
        // loop would never finish.
        if (read <= 0) return nullptr;
        done += static_cast<size_t>(read);
      }
    }
  }
  auto page = std::make_shared<PagePicture>();
  if (!PagePicture::Decode(bytes, page.get())) return nullptr;
  return page;
}

void PageStore::Remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto found = pages_.find(NumberOf(name));
  if (found == pages_.end()) return;
  // This uses `found`, so it has to come before the erase from `pages_` invalidates it.
  if (found->second.in_memory) {
    bytes_in_memory_ -= found->second.size;
    in_memory_.erase(found->first);
  }
  pages_.erase(found);
  // With no page left the file starts again from its beginning.
  if (pages_.empty() && file_ >= 0 && ::ftruncate(file_, 0) == 0) end_ = 0;
}

size_t PageStore::Count() const {
  std::lock_guard lock(mutex_);
  return pages_.size();
}

size_t PageStore::BytesInMemory() const {
  std::lock_guard lock(mutex_);
  return bytes_in_memory_;
}

PageSequence PageSequence::OfStored(std::vector<std::string> names) {
  PageSequence sequence;
  sequence.names_ = std::move(names);
  return sequence;
}

PagePointer PageSequence::operator[](size_t index) const {
  // `size()` counts the names when there are any and the pages at hand otherwise, the same choice
  // made in the next line, so the index is valid for whichever list is read.
  if (index >= size()) return nullptr;
  return names_.empty() ? pages_[index] : PageStore::Instance().Find(names_[index]);
}

std::string PageList::Entry(size_t page) const {
  if (page < 1 || page > entries_.size()) return {};
  return entries_[page - 1];
}

PagePointer PageList::Page(size_t page) const {
  std::string name = Entry(page);
  return name.empty() ? nullptr : PageStore::Instance().Find(name);
}

void PageList::Append(const std::string& name) {
  // The longest name the store can give is 29 characters (5, up to 20 digits, 4), so the cut never
  // shortens one and Page can still find it.
  entries_.push_back(name.substr(0, kPageListEntryLength));
}

}  // namespace songloft::platform
