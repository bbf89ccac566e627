// One declared field of a catalogue record as an exported document writes it
// and an import reads it back: strings as UTF-8 without their padding,
// numbers in decimal, the time fields as "h:mm:ss", the purchase date as an
// ISO date ("1999-02-05", empty for none) and the price as a decimal
// ("12.99"). A stored value that has no such form (a negative time, a date
// serial outside the calendar) is written as its plain number, which the
// reader takes back, so that nothing is lost on the way out and in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/catalogue/CatalogueFiles.h"

namespace songloft::app::exchange {

enum class FieldForm { kText, kInteger, kSeconds, kDate, kPrice };

FieldForm FormOf(const FieldDeclaration& field);

// The field's value in `record` as text.
std::string FieldExportText(const FieldDeclaration& field, const uint8_t* record);

// Stores `text` (UTF-8) into the field's bytes of `record`. Empty when done,
// else why not ("is longer than 50 characters", ...).
std::string StoreFieldText(const FieldDeclaration& field, std::string_view text, uint8_t* record);

// "h:mm:ss" of whole seconds (0 or more).
std::string SecondsText(int32_t seconds);
// The seconds of "h:mm:ss" up to the longest stored time; -1 when the text
// is no such time.
int32_t SecondsOfText(std::string_view text);
// The serial of "YYYY-MM-DD"; -1 when the text is no calendar date the
// program can hold.
int32_t SerialOfIsoDate(std::string_view text);
// "YYYY-MM-DD", or empty when the serial is no date.
std::string IsoDate(int32_t serial);

// A record's notes from `text` (UTF-8), without their padding. Empty when
// done, else why not ("holds a zero byte", ...).
std::string StoreNotesText(const FileDeclaration& declaration, std::string_view text,
                           std::string& notes);

}  // namespace songloft::app::exchange
