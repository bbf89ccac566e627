// The browse list's thumb (see BrowseList.h): its table built from the
// first and last records of the order, its place for the highlighted row,
// and the jump to where it is released.
#include <cstring>

#include "app/browse/BrowseList.h"
#include "app/browse/ThumbTable.h"
#include "app/catalogue/CatalogueFiles.h"
#include "driver/Runtime.h"
#include "platform/Events.h"
#include "values/CharacterTables.h"
#include "values/RecordIntegers.h"

namespace songloft::app {

// Ties the scroll thumb of a list to one key field of the current order. BuildThumbTable reads the
// order's two end records and spreads their key values over the stops, PlaceThumb looks up the
// record in the buffer and keeps the stop it finds in thumb_position_, and ThumbJump goes the
// other way, from stop to value to locate. All three work through block_.record, so what it holds
// at each call matters, and an order's table must be built before the other two can use it.
void BrowseList::ThumbJump() {
  if (!setup_.thumb || row_count_ == 0) return;
  const int t = static_cast<int>(
      platform::AsInteger(window_.Get(setup_.list, platform::Property::ThumbPosition)));
  // Only stops 2 to 99 reach the table; stop 40, say, takes the entry at index 39. The two ends
  // become scroll events, which need no key value.
  if (t <= 1) {
    window_.Post(platform::Event::ScrollTop, setup_.list);
    return;
  }
  if (t >= kThumbEntries) {
    window_.Post(platform::Event::ScrollBottom, setup_.list);
    return;
  }
  const BrowseOrder& order = Order();
  const FieldDeclaration* field = Field(order.thumb_field);
  if (field == nullptr) return;
  const ThumbTable& table = thumb_tables_[static_cast<std::size_t>(sort_order_ - 1)];
  uint8_t* at = block_.record + field->offset;
  if (IsTextField(*field)) {
    AssignText({reinterpret_cast<char*>(at), field->size},
               table.strings[static_cast<std::size_t>(t - 1)]);
  } else {
    values::WriteIntegerField(field->type, at, table.numbers[static_cast<std::size_t>(t - 1)]);
  }
  // The key field is filled before this point because LocateAndLoad takes no argument and works
  // from the object's state.
  locate_mode_ = 2;
  LocateAndLoad();
}

int64_t BrowseList::ThumbNumber() const {
  const FieldDeclaration* field = Field(Order().thumb_field);
  return field == nullptr ? 0
                          : values::ReadIntegerField(field->type, block_.record + field->offset);
}

// Gives the field's full width in upper case, trailing blanks included, the same form in which
// BuildThumbTable hands the end values to StringSpread.
std::string BrowseList::ThumbText() const {
  const FieldDeclaration* field = Field(Order().thumb_field);
  if (field == nullptr) return {};
  return values::CurrentCharacterTables().ToUpper(
      std::string_view(reinterpret_cast<const char*>(block_.record + field->offset), field->size));
}

void BrowseList::PlaceThumb() {
  if (!setup_.thumb || Order().spread == ThumbSpread::kNone) return;
  // With fewer rows loaded than the page shows, the bar is switched off and thumb_position_ keeps
  // its old value.
  if (row_count_ >= RowsShown()) {
    window_.Set(setup_.list, platform::Property::VerticalScroll, std::int64_t{1});
    const ThumbTable& table = thumb_tables_[static_cast<std::size_t>(sort_order_ - 1)];
    thumb_position_ = Order().spread == ThumbSpread::kNumber ? table.PositionOf(ThumbNumber())
                                                             : table.PositionOf(ThumbText());
  } else {
    window_.Set(setup_.list, platform::Property::VerticalScroll, std::int64_t{0});
  }
}

void BrowseList::BuildThumbTable() {
  if (!setup_.thumb || Order().spread == ThumbSpread::kNone) return;
  const FieldDeclaration* field = Field(Order().thumb_field);
  if (field == nullptr) return;
  // The two reads go through the record buffer; what it held is the
  // highlighted row's, which the page's owner still needs.
  const std::vector<uint8_t> kept(block_.record, block_.record + block_.record_length);
  ResetView();
  view_.Previous();
  const int64_t high_number = ThumbNumber();
  const std::string high_text = ThumbText();
  // Previous has moved the view to the far end, so it is reset again before Next reads the first
  // record.
  ResetView();
  view_.Next();
  const int64_t low_number = ThumbNumber();
  const std::string low_text = ThumbText();
  std::memcpy(block_.record, kept.data(), kept.size());
  // An error left by these two reads must not be taken for one of the caller's own.
  driver::ClearError();
  ThumbTable& table = thumb_tables_[static_cast<std::size_t>(sort_order_ - 1)];
  if (Order().spread == ThumbSpread::kNumber) {
    table.numbers = NumberSpread(low_number, high_number);
  } else {
    table.strings = StringSpread(low_text, high_text, field->size, UpperCaseAlphabet());
  }
}

}  // namespace songloft::app
