// Pictures of the catalogue's declarations (see CataloguePictures.h).
#include "tools/pagefile/CataloguePictures.h"

#include "app/catalogue/CatalogueFiles.h"
#include "app/catalogue/StoredTime.h"
#include "storage/PageFile.h"

namespace songloft::tools {

namespace {

// The program's declaration that `definition` is exactly, or null.
const app::FileDeclaration* CatalogueDeclarationOf(const storage::TableDefinition& definition) {
  for (const app::FileDeclaration* declaration :
       {&app::kRecordingsDeclaration, &app::kPerformersDeclaration, &app::kTracksDeclaration}) {
    // The scratch record and block last for one pass only. What outlives the loop is the address
    // of the declaration constant, so a caller may compare it by pointer, as IsCatalogueRecordings
    // does.
    std::vector<uint8_t> record(declaration->record_length);
    driver::FileControlBlock block;
    app::Declare(*declaration, record.data(), block);
    storage::TableDefinition declared;
    if (storage::DeclaredDefinition(block, &declared) != 0) continue;
    if (!storage::SameNumbers(declared, definition)) continue;
    bool same_names = declared.fields.size() == definition.fields.size();
    // Names are compared from index 1 because index 0 is the record group; its name has no say in
    // the match.
    for (size_t i = 1; same_names && i < declared.fields.size(); ++i)
      same_names = declared.fields[i].name == definition.fields[i].name;
    if (same_names) return declaration;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> CataloguePictures(const storage::TableDefinition& definition) {
  const app::FileDeclaration* declaration = CatalogueDeclarationOf(definition);
  if (declaration == nullptr) return {};
  // The one empty entry stands for the record group and keeps pictures[i] in step with
  // definition.fields[i], which is how ColumnsOf looks a picture up.
  std::vector<std::string> pictures(1);
  for (const app::FieldDeclaration& field : declaration->fields)
    pictures.emplace_back(field.picture);
  return pictures;
}

bool IsCatalogueRecordings(const storage::TableDefinition& definition) {
  return CatalogueDeclarationOf(definition) == &app::kRecordingsDeclaration;
}

void MarkStoredSeconds(const storage::TableDefinition& definition, std::vector<Column>& columns) {
  // A match gives at least the group's entry, so an empty list can only mean no match. The columns
  // must come from this same definition, since column.field indexes its fields.
  if (CataloguePictures(definition).empty()) return;
  for (Column& column : columns) {
    column.stored_seconds = app::HoldsStoredSeconds(definition.fields[column.field].name);
  }
}

}  // namespace songloft::tools
