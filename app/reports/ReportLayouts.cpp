// The listings' report definitions and their progress window.
#include "app/reports/ReportLayouts.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "app/catalogue/StoredTime.h"
#include "values/TypeCodes.h"

namespace songloft::app {

using platform::kReportDefault;
using platform::ReportBand;
using platform::ReportControl;
using platform::ReportFont;
using platform::ReportRect;

namespace {

// Builds the listings' layouts as data: positioned bands of captions and fields, where a field
// pairs a picture with a descriptor holding the address it prints from. Building a definition
// takes addresses and not field values, so a band shows what the buffers hold when it is printed.
// A procedure therefore makes its ListingVariables, builds the definition over them, and then for
// each record loads the buffers, calls Fill and prints the band. The variables must stay in place
// for as long as the definition is in use.
ReportRect At(int32_t x, int32_t y, int32_t width = kReportDefault,
              int32_t height = kReportDefault) {
  return {x, y, width, height};
}

// The size comes from the array type and not from a terminator, so the descriptor covers the
// field's whole width, padding included. A plain char pointer will not bind here, because its
// width would be unknown.
template <size_t N>
values::ValueDescriptor Text(char (&field)[N]) {
  return {values::kTypeString, static_cast<uint32_t>(N), 0, field};
}
// For ordinary aligned variables such as those of ListingVariables; integers inside a record go
// through RecordLong or RecordShort.
values::ValueDescriptor Long(int32_t& field) {
  return {values::kTypeLong, values::kLongWidth, 0, &field};
}
// Integers of a record sit unaligned in its packed layout: named by their
// offset, never bound through a reference.
template <typename Record>
values::ValueDescriptor RecordLong(Record& record, size_t offset) {
  // The offset counts bytes, so the record's address becomes a byte pointer before the addition.
  return {values::kTypeLong, values::kLongWidth, 0, reinterpret_cast<uint8_t*>(&record) + offset};
}
// The helper must match the width declared in the record, not the field's name: reference_number
// is bound as a long in RecordingsRecord but as a short in TracksRecord.
template <typename Record>
values::ValueDescriptor RecordShort(Record& record, size_t offset) {
  return {values::kTypeShort, values::kShortWidth, 0, reinterpret_cast<uint8_t*>(&record) + offset};
}
// REC:PRICE as it is declared: a packed decimal with its sign leading.
values::ValueDescriptor Price(unsigned char (&field)[4]) {
  // Four bytes give eight half-byte places. One holds the sign and seven hold digits, two of them
  // after the point, so the largest price is 99999.99.
  return {values::kTypeDecimal, 4, 2, field};
}

const ReportFont kListingTitleFont{"Arial", 12, true, true, true};
const ReportFont kLabelFont{"Arial", 10, true, true, false};
const ReportFont kTrackTitleFont{"Arial", 18, true, true, true};
const ReportFont kTrackPageFont{"Arial", 10, true, false, false};
const ReportFont kGroupLabelFont{"Arial", 10, true, false, true};
const ReportFont kGroupValueFont{"Arial", 10, true, true, false};
const ReportFont kColumnFont{"Arial", 9, true, false, true};
const ReportFont kTrackFont{"Arial", 9, true, false, false};

ReportControl Label(ReportRect at, const char* text) {
  return ReportControl::String(at, text).WithFont(kLabelFont);
}

}  // namespace

// These are copies, so they go stale when another record is loaded: without a new call the next
// band prints the previous record's times and notes. Both the recording and the track buffer are
// read on every call, whichever listing is running.
void ListingVariables::Fill() {
  const RecordingsRecord& recording = Recordings().record;
  length = TimeValueOfStoredSeconds(recording.length);
  track_time = TimeValueOfStoredSeconds(Tracks().record.track_time);
  const std::string& text = Recordings().Notes();
  // Blanking comes first so that a short note leaves no tail of a longer one before it. The copy
  // stops at the array's size: longer notes are cut, and no terminator is written.
  std::memset(notes, ' ', sizeof notes);
  std::memcpy(notes, text.data(), std::min(sizeof notes, text.size()));
}

// Binds to the record buffers of the calling thread, so the definition belongs to the thread that
// builds it. The label and title are copied, but variables is bound by address: filling another
// copy of the struct would change nothing on paper.
platform::ReportDefinition RecordingListingDefinition(const std::string& label,
                                                      const std::string& title,
                                                      ListingVariables& variables) {
  RecordingsRecord& record = Recordings().record;
  platform::ReportDefinition report;
  report.label = label;
  report.area = At(1000, 2000, 6000, 8479);
  report.font = {"Arial", 10};
  report.page_header.at = At(1000, 1000, 6000, 1000);
  report.page_header.controls = {
      ReportControl::String(At(73, 271), title).WithFont(kListingTitleFont),
      ReportControl::String(At(4760, 656), "PAGE:"),
      ReportControl::PageNumber(At(5302, 656, 396, 208), "s4"),
  };

  ReportBand detail;
  detail.name = kRecordingDetailBand;
  // Captions start at x 208 and the main value column at 1948. Rows follow each other by about
  // 208, the height of one line, so an added row means moving everything under it, down to the
  // closing rule at 2385.
  detail.controls = {
      Label(At(208, 31, 1604, 208), "RECORDING NUMBER :"),
      ReportControl::Field(At(1948, 31),
                           RecordLong(record, offsetof(RecordingsRecord, reference_number)), "n_6"),
      Label(At(208, 240), "TITLE:"),
      ReportControl::Field(At(1948, 240, 3927, 208), Text(record.title), "s50"),
      Label(At(208, 448, 708, 208), "ARTIST(S):"),
      ReportControl::Field(At(1948, 448, 3917, 208), Text(record.artist), "s50"),
      Label(At(208, 656), "LABEL:"),
      ReportControl::Field(At(1948, 656), Text(record.label), "s20"),
      Label(At(208, 865, 1552, 208), "CATALOGUE NUMBER:"),
      ReportControl::Field(At(1948, 865), Text(record.recording_number), "s25"),
      Label(At(208, 1073), "FORMAT:"),
      ReportControl::Field(At(1948, 1073), Text(record.format), "s10"),
      Label(At(208, 1281, 1042, 208), "CATEGORY:"),
      ReportControl::Field(At(1948, 1281), Text(record.category), "s20"),
      Label(At(208, 1490, 708, 208), "LENGTH:"),
      ReportControl::Field(At(1948, 1490), Long(variables.length), std::string(kStoredTimePicture)),
      Label(At(2604, 1490, 885, 208), "TAPE TYPE:"),
      ReportControl::Field(At(3646, 1490), Text(record.tape_type), "s6"),
      Label(At(4240, 1490), "DOLBY:"),
      ReportControl::Field(At(4958, 1490, 365, 208), Text(record.dolby), "s2"),
      Label(At(208, 1698), "SPEED:"),
      ReportControl::Field(At(1948, 1698), Text(record.speed), "s10"),
      ReportControl::Check(At(1948, 1906, 1198, 208), "STEREO", Text(record.stereo))
          .WithFont(kLabelFont),
      Label(At(208, 2167, 1281, 208), "PURCHASE DATE:"),
      ReportControl::Field(At(1948, 2167),
                           RecordLong(record, offsetof(RecordingsRecord, purchase_date)), "D5"),
      Label(At(2948, 2167), "PRICE:"),
      ReportControl::Field(At(3729, 2167), Price(record.price), "n-10.2"),
      ReportControl::Line(At(198, 2385, 5531, 0)),
  };

  // The notes grow the band; it breaks across pages between its lines.
  ReportBand notes;
  notes.name = kNotesBand;
  notes.at = At(kReportDefault, kReportDefault, 6000, 31);
  // Bound to the padded copy, since a descriptor needs a fixed address and width, while a
  // std::string may move its text whenever it changes.
  notes.controls = {ReportControl::TextArea(At(15, 15, 5750, 4000), Text(variables.notes))};

  report.page_footer.at = At(1000, 9000, 6000, 1000);
  // The bands are copied here, so a control added to detail or notes after this line would not
  // reach the report.
  report.details = {detail, notes};
  return report;
}

// Needs both buffers in step: the group header prints title and artist from the recording buffer
// while the rows come from the track buffer, so the recording that owns the track must be loaded
// when its group starts.
platform::ReportDefinition TrackListingDefinition(const std::string& label,
                                                  ListingVariables& variables) {
  RecordingsRecord& recording = Recordings().record;
  TracksRecord& track = Tracks().record;
  platform::ReportDefinition report;
  report.label = label;
  // The area ends where the page footer begins: 2000 + 7813 = 9813. Change the two together.
  report.area = At(1000, 2000, 6000, 7813);
  report.form.at = At(1000, 1000, 6000, 9000);
  report.page_header.at = At(1000, 1000, 6000, 1000);
  report.page_header.controls = {
      ReportControl::String(At(208, 208), "MASTER TRACK LISTING").WithFont(kTrackTitleFont),
      ReportControl::Box(At(5000, 104, 729, 417)),
      ReportControl::PageNumber(At(5208, 208), "s4").WithFont(kTrackPageFont),
  };

  platform::ReportBreak group;
  // The group follows the number in the track record, not the one in the recording record.
  group.variable = RecordShort(track, offsetof(TracksRecord, reference_number));
  group.header.at = At(kReportDefault, kReportDefault, kReportDefault, 1000);
  group.header.controls = {
      ReportControl::String(At(208, 0, 833, 208), "RECORDING:").WithFont(kGroupLabelFont),
      ReportControl::String(At(208, 313, 938, 208), "ARTISTS:").WithFont(kGroupLabelFont),
      ReportControl::Field(At(1250, 0, 3854, 208), Text(recording.title), "s50")
          .WithFont(kGroupValueFont),
      ReportControl::Field(At(1250, 313, 3854, 208), Text(recording.artist), "s50")
          .WithFont(kGroupValueFont),
      ReportControl::String(At(208, 729), "TRACK").WithFont(kColumnFont),
      ReportControl::String(At(938, 729, 313, 208), "TIME").WithFont(kColumnFont),
      ReportControl::String(At(1979, 729), "TITLE").WithFont(kColumnFont),
  };
  group.footer.at = At(kReportDefault, kReportDefault, kReportDefault, 219);
  group.footer.controls = {ReportControl::Line(At(104, 104, 5625, 0))};
  report.breaks = {group};

  ReportBand detail;
  detail.name = kTrackDetailBand;
  detail.at = At(kReportDefault, kReportDefault, kReportDefault, 250);
  detail.own_font = true;
  detail.font = kTrackFont;
  // The x positions 208, 938 and 1979 repeat those of the TRACK, TIME and TITLE headings in the
  // group header; move a column in both places.
  detail.controls = {
      ReportControl::Field(At(208, 0), RecordShort(track, offsetof(TracksRecord, track_number)),
                           "n_3"),
      ReportControl::Field(At(938, 0), Long(variables.track_time), std::string(kStoredTimePicture)),
      ReportControl::Field(At(1979, 0, 3750, 208), Text(track.title), "s50"),
  };
  report.details = {detail};
  report.page_footer.at = At(1000, 9813, 6000, 188);
  return report;
}

platform::WindowDefinition ListingProgressDefinition(const std::string& label) {
  return ProgressWindowDefinition(label, false);
}

}  // namespace songloft::app
