// The page store and the page list.
#include "platform/ReportPage.h"

namespace songloft::platform {

// Line and Box operations carry no text and are skipped, so an index into the result is not an
// index into operations.
std::vector<std::string> PagePicture::Texts() const {
  std::vector<std::string> texts;
  for (const DrawOperation& operation : operations)
    if (operation.kind == DrawKind::Text || operation.kind == DrawKind::Check)
      texts.push_back(operation.text);
  return texts;
}

PageStore& PageStore::Instance() {
  static PageStore* store = new PageStore;  // outlives every report thread
  return *store;
}

// The number is taken and the page stored under one lock, so two report threads cannot get the
// same name. The first page is "~PAGE1.PGP".
std::string PageStore::Add(PagePointer page) {
  std::lock_guard lock(mutex_);
  std::string name = "~PAGE" + std::to_string(next_++) + ".PGP";
  pages_.emplace(name, std::move(page));
  return name;
}

// The caller gets a share in the page, which stays alive for it even if Remove drops the name
// meanwhile.
PagePointer PageStore::Find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = pages_.find(name);
  return found == pages_.end() ? nullptr : found->second;
}

void PageStore::Remove(const std::string& name) {
  std::lock_guard lock(mutex_);
  pages_.erase(name);
}

size_t PageStore::Count() const {
  std::lock_guard lock(mutex_);
  return pages_.size();
}

// With three entries, page 3 reads entries_[2], while 0 and 4 give an empty name.
std::string PageList::Entry(size_t page) const {
  if (page < 1 || page > entries_.size()) return {};
  return entries_[page - 1];
}

// Null has two causes: a page number outside the list, or a name already removed from the store.
PagePointer PageList::Page(size_t page) const {
  std::string name = Entry(page);
  return name.empty() ? nullptr : PageStore::Instance().Find(name);
}

void PageList::Append(const std::string& name) {
  // A name from PageStore::Add has at most 29 characters, so it is never cut and Find still
  // matches it.
  entries_.push_back(name.substr(0, kPageListEntryLength));
}

}  // namespace songloft::platform
