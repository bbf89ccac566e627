// Damage below the record layer (see FileDamage.h).
#include "FileDamage.h"

#include <memory>
#include <vector>

#include "storage/format/FileLayout.h"
#include "storage/format/Items.h"
#include "storage/format/PageCodec.h"
#include "storage/pager/PhysicalFile.h"
#include "storage/tables/DefinitionStream.h"

namespace songloft::damage {
namespace {

// The mode for changing a file. HasDefinitionBlock, which opens a file just to read it, uses 0x40
// instead.
constexpr uint32_t kModeChangeAlone = 0x12;

// Runs `change` in write mode on the file and commits; false when the file
// does not open, `change` finds nothing to do, or the commit fails.
template <typename Change>
bool Damage(const std::string& path, Change change) {
  std::shared_ptr<storage::PhysicalFile> file;
  if (storage::PhysicalFile::Open(path, kModeChangeAlone, &file) != 0) return false;
  file->EnterWriteMode();
  const bool changed = change(*file);
  // Runs even when `change` reports false, so write mode is ended properly on both paths. A false
  // from `change` does not undo what it had already done. Both results are kept in variables so
  // that neither step is skipped.
  const bool committed = file->EndOperation() == 0;
  file->ReturnToReadMode();
  return changed && committed;
}

}  // namespace

int DeleteKeyEntries(const std::string& path, uint32_t table, uint8_t key, uint32_t from_record,
                     size_t most) {
  // Counted outside the lambda, so that a failed open or commit can answer -1 while a file with no
  // matching entry answers 0.
  int deleted = 0;
  const bool opened = Damage(path, [&](storage::PhysicalFile& file) {
    const std::string prefix = storage::KeyEntryPrefix(table, key);
    std::string after = prefix;
    storage::Item item;
    // The limit is tested first, so a `most` of 0 reads nothing. The walk goes on from the last
    // key seen, not from a position, so deleting that entry does not disturb it; the first key
    // without the prefix ends it.
    while (static_cast<size_t>(deleted) < most && file.FindNext(after, &item) &&
           item.key.starts_with(prefix)) {
      after = item.key;
      // The last four bytes of a key entry hold its record number.
      const uint32_t record =
          storage::NumberFromBytes(std::string_view(item.key).substr(item.key.size() - 4));
      // Entries of lower records are passed over and do not use up `most`. With from_record 3 and
      // most 2, entries for records 5, 1, 3, 4 lose 5 and 3.
      if (record >= from_record && file.Delete(item.key)) ++deleted;
    }
    return true;
  });
  return opened ? deleted : -1;
}

bool SetKeyCount(const std::string& path, uint32_t table, uint8_t key, uint32_t count,
                 uint32_t limit) {
  return Damage(path, [&](storage::PhysicalFile& file) {
    // Replaces the count item alone; the key's entries stay as they are, so the two can be made to
    // disagree.
    return file.Replace(storage::CountKey(table, key), storage::CountData(count, limit));
  });
}

bool ChangeRecordByte(const std::string& path, uint32_t table, uint32_t record, size_t at,
                      uint8_t value) {
  return Damage(path, [&](storage::PhysicalFile& file) {
    storage::Item item;
    // The item is filled only when the search succeeds, so its size is tested second. An `at` past
    // the end changes nothing and answers false.
    if (!file.FindExact(storage::DataKey(table, record), &item) || at >= item.data.size())
      return false;
    item.data[at] = static_cast<char>(value);
    return file.Replace(item.key, item.data);
  });
}

bool ChangeFieldType(const std::string& path, uint32_t table, size_t field, uint8_t type) {
  return Damage(path, [&](storage::PhysicalFile& file) {
    storage::Item block;
    if (!file.FindExact(storage::DefinitionKey(table, 0), &block)) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data.data());
    // Decodes from block 0 alone, and reads straight from block.data, which must stay unchanged
    // until this is done.
    auto definition = storage::DecodeDefinition(bytes, bytes + block.data.size());
    if (!definition || field >= definition->fields.size()) return false;
    definition->fields[field].type = type;
    return file.Replace(block.key, storage::EncodeDefinition(*definition));
  });
}

bool HasDefinitionBlock(const std::string& path, uint32_t table, uint16_t block) {
  std::shared_ptr<storage::PhysicalFile> file;
  if (storage::PhysicalFile::Open(path, 0x40, &file) != 0) return false;
  storage::Item item;
  const bool found = file->FindExact(storage::DefinitionKey(table, block), &item);
  // Nothing was changed, so the result of ending the operation does not matter here.
  file->EndOperation();
  return found;
}

std::string HideAKeyEntry(const std::string& image, uint32_t table, uint8_t key) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  storage::FileHeader header;
  if (!storage::DecodeFileHeader(bytes, bytes + image.size(), &header)) return {};
  // Reads one page out of the image. A page's zone is its size in units of 256 bytes, so zone 2
  // means 512; a page with no zone is refused.
  auto read = [&](uint32_t page, storage::DecodedPage* decoded) {
    const int zone = storage::ZoneOfPage(header, page);
    const uint64_t offset = storage::PageOffset(page);
    return zone > 0 &&
           storage::DecodePage(image.substr(offset, size_t{static_cast<uint32_t>(zone)} * 256),
                               offset, decoded) == storage::PageDecodeResult::kOk;
  };
  storage::DecodedPage root;
  // Works only on a tree whose root stands directly above the leaves.
  if (!read(header.root_page, &root) || root.level != 1) return {};
  const std::string prefix = storage::KeyEntryPrefix(table, key);
  // Starts at 1 because the misled search must have a leaf before this one to end in. The leaf
  // needs two entries of the key, since the second gives the root its new key.
  for (size_t k = 1; k < root.items.size(); ++k) {
    storage::DecodedPage child;
    if (!read(static_cast<uint32_t>(root.items[k].child), &child) || child.items.size() < 2 ||
        !child.items[0].Key().starts_with(prefix) || !child.items[1].Key().starts_with(prefix))
      continue;
    // Holds each item's key and data in one run of bytes for `items` to point into. It is filled
    // completely first: a growing vector moves its strings, and pointers to short ones would go
    // stale.
    std::vector<std::string> owned;
    for (size_t i = 0; i < root.items.size(); ++i) {
      const std::string_view item_key = i == k ? child.items[1].Key() : root.items[i].Key();
      owned.push_back(std::string(item_key) + std::string(root.items[i].Data()));
    }
    storage::PageItems items;
    for (size_t i = 0; i < owned.size(); ++i) {
      const size_t key_length = i == k ? child.items[1].KeyLength() : root.items[i].KeyLength();
      items.emplace_back(owned[i].data(), owned[i].size(), key_length, root.items[i].child);
    }
    std::string page;
    const uint64_t offset = storage::PageOffset(header.root_page);
    // The new page must fill exactly the old one's space, or everything after it in the image
    // would shift.
    if (storage::EncodePage(offset, 1, items, storage::AccountingSize(1, items), &page) !=
            storage::PageEncodeResult::kOk ||
        page.size() != static_cast<size_t>(storage::ZoneOfPage(header, header.root_page)) * 256)
      return {};
    std::string damaged = image;
    damaged.replace(offset, page.size(), page);
    return damaged;
  }
  return {};
}

}  // namespace songloft::damage
