// The registry of field names (see FieldRegistry.h).
#include "app/catalogue/FieldRegistry.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/FilterExpression.h"
#include "values/TypeCodes.h"

namespace songloft::app {
namespace {

// One list serves the whole process, and mutex guards both members. The bound flags mark the files
// already in the list, so a file's names are not added twice.
struct Registry {
  std::mutex mutex;
  std::vector<BoundField> fields;
  bool bound[kCatalogueFileCount] = {};
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The four-iterator form of std::equal also compares lengths, so "REC:TIT" does not match
// "REC:TITLE". The casts are needed because toupper is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool BoundField::IsMemo() const {
  return type == driver::field_type::kMemo;
}

void BindFileFields(CatalogueFileId file) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.mutex);
  if (registry.bound[IndexOf(file)]) return;
  registry.bound[IndexOf(file)] = true;
  const FileDeclaration& declaration = DeclarationOf(file);
  for (const FieldDeclaration& field : declaration.fields) {
    registry.fields.push_back(
        {field.name, file, field.type, field.offset, field.size, field.places, field.picture});
  }
  // The memo adds exactly one entry after the record fields, which the - 1 in the loop below
  // relies on. With 16 entries present, a file of four fields grows the list to 21, and 21 - 4 - 1
  // starts the loop at 16.
  registry.fields.push_back({declaration.memo.name,
                             file,
                             driver::field_type::kMemo,
                             0,
                             declaration.memo.maximum_size,
                             0,
                             {}});
  // Filter expressions find the same names, read in the calling thread's
  // buffers at evaluation time.
  for (size_t at = registry.fields.size() - declaration.fields.size() - 1;
       at < registry.fields.size(); ++at) {
    // The callback captures a copy, since a later push_back may move the vector's elements. It can
    // then run without taking the registry's lock.
    const BoundField field = registry.fields[at];
    platform::BindName(field.name, [field] {
      if (field.IsMemo()) {
        std::string* text = BoundMemoText(field);
        // The size is the text's current length, not the maximum kept in field.size.
        return values::ValueDescriptor{values::kTypeString, static_cast<uint32_t>(text->size()), 0,
                                       text->data()};
      }
      return values::ValueDescriptor{field.type, field.size, field.places,
                                     BoundFieldAddress(field)};
    });
  }
}

std::optional<BoundField> FindBoundField(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.mutex);
  for (const BoundField& field : registry.fields) {
    // Returned by value, so the result stays usable after the lock is released.
    if (SameName(field.name, name)) return field;
  }
  return std::nullopt;
}

std::vector<BoundField> BoundFields() {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.mutex);
  return registry.fields;
}

uint8_t* BoundFieldAddress(const BoundField& field) {
  if (field.IsMemo()) return nullptr;
  return ThreadRecord(field.file) + field.offset;
}

std::string* BoundMemoText(const BoundField& field) {
  if (!field.IsMemo()) return nullptr;
  return &ThreadNotes(field.file);
}

}  // namespace songloft::app
