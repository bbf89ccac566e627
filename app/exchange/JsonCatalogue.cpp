// The catalogue's JSON document (see JsonCatalogue.h).
#include "app/exchange/JsonCatalogue.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/exchange/ExchangeFields.h"
#include "values/Utf8.h"

namespace songloft::app::exchange {
namespace {

using json = nlohmann::ordered_json;

// The writer puts these names out, and ReadRecord, CatalogueReader and LinesOfRecordings each
// match them, so a name changed here makes documents exported earlier unreadable.
constexpr const char* kMarkMember = "CATALOGUE";
constexpr const char* kVersionMember = "VERSION";
constexpr const char* kRecordingsMember = "RECORDINGS";
constexpr const char* kNotesMember = "NOTES";
constexpr const char* kPerformersMember = "PERFORMERS";
constexpr const char* kTracksMember = "TRACKS";

// The children's first field is their link to the recording, which the
// nesting gives.
std::span<const FieldDeclaration> OwnFields(const FileDeclaration& declaration) {
  // A child's declaration must keep its link as the first field. With another order the link would
  // be exported and a real field dropped, both in writing and in reading.
  return declaration.prefix == "REC" ? declaration.fields : declaration.fields.subspan(1);
}

// Plain numbers stay numbers: the integers, and a date or time that has
// only its stored number to show.
json FieldJson(const FieldDeclaration& field, const uint8_t* record) {
  // The field's text form is made first and turned into a number only where nothing but digits is
  // left to show, so numbers and strings come from the same conversion.
  const std::string text = FieldExportText(field, record);
  switch (FormOf(field)) {
    case FieldForm::kInteger:
      return std::stoll(text);
    case FieldForm::kDate:
      if (text.empty()) return nullptr;
      // The search starts at the second character so that a leading minus is not taken for a
      // date's separator: "-5" goes out as the number -5, "2004-03-09" stays text.
      if (text.find('-', 1) == std::string::npos) return std::stoll(text);
      return text;
    case FieldForm::kSeconds:
      if (text.find(':') == std::string::npos) return std::stoll(text);
      return text;
    case FieldForm::kText:
    case FieldForm::kPrice:
      break;
  }
  return text;
}

// Members come out in declaration order because ordered_json keeps the order of insertion. NOTES
// follows the fields, and WriteJsonCatalogue adds a recording's two lists after it.
template <typename Record>
json RecordJson(const FileDeclaration& declaration, const Record& record,
                const std::string& notes) {
  json object = json::object();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  for (const FieldDeclaration& field : OwnFields(declaration)) {
    object[std::string(ExchangeName(field))] = FieldJson(field, bytes);
  }
  object[kNotesMember] = values::WindowsToUtf8(notes);
  return object;
}

// Reads the members of `object` named by the declaration's fields and the
// notes into record and notes; the members named in `nested` are left to
// the caller. Empty, or why not.
template <typename Record>
std::string ReadRecord(const FileDeclaration& declaration, const json& object,
                       std::initializer_list<std::string_view> nested, Record& record,
                       std::string& notes) {
  // Each problem is worded as the end of a sentence, for the callers to put the place in front. A
  // track number given as a string in the second track ends up as "track 2: TRACK_NUMBER is not a
  // number".
  if (!object.is_object()) return "is not a JSON object";
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (auto member = object.begin(); member != object.end(); ++member) {
    const std::string& name = member.key();
    const json& value = member.value();
    if (name == kNotesMember) {
      if (!value.is_string()) return std::string(kNotesMember) + " is not text";
      const std::string problem = StoreNotesText(declaration, value.get<std::string>(), notes);
      if (!problem.empty()) return std::string(kNotesMember) + " " + problem;
      continue;
    }
    if (std::find(nested.begin(), nested.end(), name) != nested.end()) continue;
    // A member no field answers to refuses the whole record instead of being dropped silently. A
    // field with no member is no problem: it keeps the value the record came in with.
    const FieldDeclaration* field = nullptr;
    for (const FieldDeclaration& candidate : OwnFields(declaration)) {
      if (ExchangeName(candidate) == name) field = &candidate;
    }
    if (field == nullptr) return "has the unknown member " + name;
    const FieldForm form = FormOf(*field);
    std::string text;
    // Every accepted value becomes text first, so that StoreFieldText alone decides whether it
    // fits. Integer fields take whole JSON numbers only, text fields strings only, and dates,
    // times and prices take either.
    if (value.is_string() && form != FieldForm::kInteger) {
      text = value.get<std::string>();
    } else if (value.is_number_integer() && form != FieldForm::kText) {
      text = std::to_string(value.get<int64_t>());
    } else if (value.is_number() && form == FieldForm::kPrice) {
      // A price may also be a fraction, which the integer branch above does not take: 12.5 is
      // stored from the text "12.5".
      text = value.dump();
    } else if (!value.is_null() || form != FieldForm::kDate) {
      // A null passes for a date only, and reaches StoreFieldText as empty text, the counterpart
      // of the null FieldJson writes for an empty date.
      return name + " is not " + (form == FieldForm::kInteger ? "a number" : "text");
    }
    const std::string problem = StoreFieldText(*field, text, bytes);
    if (!problem.empty()) return name + " " + problem;
  }
  return {};
}

// Starts from a blank recording, so members left out keep their blank values. Stops at the first
// problem and leaves the recording partly filled; the caller must then drop it, as Element does.
std::string ReadRecording(const json& object, ExchangeRecording& recording) {
  recording = BlankRecording();
  std::string problem =
      ReadRecord(kRecordingsDeclaration, object, {kPerformersMember, kTracksMember},
                 recording.record, recording.notes);
  if (!problem.empty()) return problem;
  for (const char* member : {kPerformersMember, kTracksMember}) {
    // A list left out means no children, but one that is present must be an array: even null is
    // refused.
    if (!object.contains(member)) continue;
    const json& children = object[member];
    if (!children.is_array()) return std::string(member) + " is not a list";
    const bool performers = std::string_view(member) == kPerformersMember;
    // Exactly as many as there are: the catalogue is held whole until the
    // import, so that the room a growing list leaves would be held too.
    if (performers) {
      recording.performers.reserve(children.size());
    } else {
      recording.tracks.reserve(children.size());
    }
    for (size_t i = 0; i < children.size(); ++i) {
      // Children are counted from 1 in messages, so index 0 is "performer 1".
      const std::string which =
          std::string(performers ? "performer " : "track ") + std::to_string(i + 1) + ": ";
      if (performers) {
        ExchangePerformer performer = BlankPerformer();
        problem =
            ReadRecord(kPerformersDeclaration, children[i], {}, performer.record, performer.notes);
        // One bad child refuses the whole recording, so that none is imported with part of its
        // performers or tracks missing.
        if (!problem.empty()) return which + problem;
        recording.performers.push_back(std::move(performer));
      } else {
        ExchangeTrack track = BlankTrack();
        problem = ReadRecord(kTracksDeclaration, children[i], {}, track.record, track.notes);
        if (!problem.empty()) return which + problem;
        recording.tracks.push_back(std::move(track));
      }
    }
  }
  return {};
}

}  // namespace

// Builds the whole document as one value before turning it into text, moving each finished part
// into its parent so that no subtree is copied.
std::string WriteJsonCatalogue(const ExchangeCatalogue& catalogue) {
  json recordings = json::array();
  for (const ExchangeRecording& recording : catalogue) {
    json object = RecordJson(kRecordingsDeclaration, recording.record, recording.notes);
    // Made as an array from the start, so a recording without performers gets [] and not null,
    // which ReadRecording would refuse.
    json performers = json::array();
    for (const ExchangePerformer& performer : recording.performers) {
      performers.push_back(RecordJson(kPerformersDeclaration, performer.record, performer.notes));
    }
    json tracks = json::array();
    for (const ExchangeTrack& track : recording.tracks) {
      tracks.push_back(RecordJson(kTracksDeclaration, track.record, track.notes));
    }
    object[kPerformersMember] = std::move(performers);
    object[kTracksMember] = std::move(tracks);
    recordings.push_back(std::move(object));
  }
  json document = json::object();
  document[kMarkMember] = kJsonCatalogueMark;
  document[kVersionMember] = kJsonCatalogueVersion;
  document[kRecordingsMember] = std::move(recordings);
  return document.dump(2) + "\n";
}

namespace {

// Reads the document as nlohmann's parser hands it over, never holding more
// of it than one element of RECORDINGS: each is built as a value of its own,
// read into a recording and let go. The document's own members other than
// the mark and the version are passed over unbuilt.
class CatalogueReader : public nlohmann::json_sax<json> {
 public:
  explicit CatalogueReader(ImportDocument& document) : document_(document) {}

  // The parser's events all come down to Value, Start and End, which decide by depth whether to
  // build, keep or pass over. They return true to let the parse go on, even after a recording that
  // cannot be read.
  bool null() override { return Value(nullptr); }
  bool boolean(bool value) override { return Value(value); }
  bool number_integer(number_integer_t value) override { return Value(value); }
  bool number_unsigned(number_unsigned_t value) override { return Value(value); }
  bool number_float(number_float_t value, const string_t&) override { return Value(value); }
  bool string(string_t& value) override { return Value(std::move(value)); }
  bool binary(binary_t& value) override { return Value(json::binary(std::move(value))); }
  bool start_object(std::size_t) override { return Start(json::object()); }
  bool start_array(std::size_t) override { return Start(json::array()); }
  bool end_object() override { return End(); }
  bool end_array() override { return End(); }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      member_ = name;
    } else if (Building()) {
      // Makes the member's slot, which the value or container that follows fills through Place. A
      // name given twice finds the same slot again, so the later value wins.
      element_ = &(*stack_.back())[name];
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    // Returning false ends the parse and makes sax_parse return false, where throwing the
    // exception would leave ReadCatalogueFrom without its error sentence.
    return false;
  }

  bool is_object = false;
  // Judged only once the parse is over, since the mark and the version may stand after RECORDINGS
  // in the document.
  bool has_mark = false, has_version = false, has_recordings = false;
  json mark, version;

 private:
  // Inside an element of RECORDINGS, or a member kept whole.
  bool Building() const { return !stack_.empty(); }
  // The mark and the version are built even when they are containers, so that a wrong one is
  // compared and refused like any other wrong value.
  bool Keeping() const {
    return depth_ == 1 && (member_ == kMarkMember || member_ == kVersionMember);
  }

  // Inside a built value it is placed there, at depth 1 it belongs to the last member named, and
  // directly in the RECORDINGS list it is an element, which ReadRecording refuses for not being an
  // object.
  bool Value(json value) {
    if (Building()) {
      Place(std::move(value));
    } else if (depth_ == 1) {
      Member(std::move(value));
    } else if (depth_ == 2 && in_recordings_) {
      Element(value);
    }
    return true;
  }

  // Tests depth_ before counting the new container, so it is the depth of the parent: the document
  // itself opens at 0, the RECORDINGS list at 1, a recording at 2 and its TRACKS list at 3, by
  // then inside a built value.
  bool Start(json container) {
    if (depth_ == 0) {
      is_object = container.is_object();
    } else if (Building()) {
      stack_.push_back(Place(std::move(container)));
    } else if (depth_ == 1 && member_ == kRecordingsMember) {
      // A second list takes the place of the first, as a member named twice does.
      has_recordings = container.is_array();
      in_recordings_ = has_recordings;
      document_.catalogue.clear();
      document_.unread.clear();
      place_ = 0;
    } else if ((depth_ == 2 && in_recordings_) || Keeping()) {
      root_ = std::move(container);
      stack_.push_back(&root_);
    }
    ++depth_;
    return true;
  }

  bool End() {
    // Lowered first, so that depth_ is again what it was when the container opened: 1 means a kept
    // member is complete, 2 an element of RECORDINGS.
    --depth_;
    if (Building()) {
      stack_.pop_back();
      // Only an inner container closed; the outermost one is still being built.
      if (!stack_.empty()) return true;
      if (depth_ == 1) {
        Member(std::move(root_));
      } else {
        Element(root_);
      }
      // Lets the finished recording's values go before the next one starts, which keeps the memory
      // to one element at a time.
      root_ = json();
      return true;
    }
    if (depth_ == 1) in_recordings_ = false;
    return true;
  }

  // A value inside the one being built: returns where it went.
  json* Place(json value) {
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *element_ = std::move(value);
    return element_;
  }

  void Member(json value) {
    if (member_ == kMarkMember) {
      has_mark = true;
      mark = std::move(value);
    } else if (member_ == kVersionMember) {
      has_version = true;
      version = std::move(value);
    } else if (member_ == kRecordingsMember) {
      // Not a list: the document is refused, whatever came before.
      has_recordings = false;
    }
  }

  void Element(const json& element) {
    // Counted before reading, so refused recordings have a place too: if the second of three
    // fails, its place is 2 and the third still gets 3.
    ++place_;
    ExchangeRecording recording;
    const std::string problem = ReadRecording(element, recording);
    if (problem.empty()) {
      document_.catalogue.push_back(std::move(recording));
    } else {
      // The line is 0 for now, as the parser's events carry none; PutLines fills it in later.
      document_.unread.push_back({0, problem, place_});
    }
  }

  ImportDocument& document_;
  int depth_ = 0;
  bool in_recordings_ = false;
  std::string member_;
  json root_;
  // The open containers from root_ inwards. The pointers stay good because a parent gets no new
  // member or element while a child of it is open.
  std::vector<json*> stack_;
  // Good only until the next member is added to the same object, which may move the earlier ones.
  // The parser hands over a value straight after its key, so it is used in time.
  json* element_ = nullptr;
  std::size_t place_ = 0;
};

// The whole document read from `input` (a text or a stream), its unread
// rows without their lines.
template <typename Input>
ImportDocument ReadCatalogueFrom(Input&& input) {
  ImportDocument document;
  document.kind = "JSON catalogue";
  CatalogueReader reader(document);
  // Recordings may already have been collected when the syntax fails further on, so the document
  // is replaced whole and nothing of a broken file is imported.
  if (!json::sax_parse(std::forward<Input>(input), &reader)) {
    document = ImportDocument();
    document.kind = "JSON catalogue";
    document.error = "The file is no JSON document.";
    return document;
  }
  std::string error;
  // The mark is tested before the version, so a JSON file from elsewhere is called no catalogue
  // rather than one of another version.
  if (!reader.is_object || !reader.has_mark || reader.mark != kJsonCatalogueMark ||
      !reader.has_recordings) {
    error = "The file is no catalogue exported by this program.";
  } else if (!reader.has_version || reader.version != kJsonCatalogueVersion) {
    error = "The catalogue was written by another version of this program.";
  }
  if (!error.empty()) {
    document = ImportDocument();
    document.kind = "JSON catalogue";
    document.error = error;
  }
  // The list grew by doubling; what it holds stays until the import ends.
  document.catalogue.shrink_to_fit();
  return document;
}

void PutLines(ImportDocument& document, const std::vector<size_t>& lines) {
  // Places count from 1 and the lines from index 0. A place beyond the lines found gets 0, which
  // is no real line.
  for (UnreadRow& row : document.unread)
    row.line = row.place - 1 < lines.size() ? lines[row.place - 1] : 0;
}

}  // namespace

ImportDocument ReadJsonCatalogue(std::string_view text) {
  ImportDocument document = ReadCatalogueFrom(text);
  // The text is scanned again for lines only when some row needs one.
  if (!document.unread.empty()) PutLines(document, RecordingLines(text));
  return document;
}

ImportDocument ReadJsonCatalogueFile(const std::filesystem::path& path) {
  // Binary, so that the bytes reach the parser as they stand. A file that cannot be opened gives
  // no input and ends in the parse error.
  std::ifstream in(path, std::ios::binary);
  ImportDocument document = ReadCatalogueFrom(in);
  if (document.unread.empty()) return document;
  // The lines are wanted only for rows that cannot be read: a second pass.
  std::ifstream again(path, std::ios::binary);
  PutLines(document, RecordingLines(again));
  return document;
}

namespace {

template <typename Next>
std::vector<size_t> LinesOfRecordings(Next next) {
  std::vector<size_t> lines;
  size_t line = 1;
  int depth = 0;
  int list_depth = -1;  // the depth inside the RECORDINGS list, once found
  bool in_string = false;
  bool escaped = false;
  bool in_element = false;
  std::string last_string;
  std::string key;  // the last member name of the document's own object
  for (char c; next(c);) {
    // Counted before anything is skipped, so that no newline is missed.
    if (c == '\n') ++line;
    if (in_string) {
      // The character after a backslash is passed over, so an escaped quote does not end the
      // string and brackets inside strings are never counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      } else {
        last_string.push_back(c);
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // The first character of an element that is neither blank nor a separator marks its line. This
    // comes before the switch, because an opening brace there raises depth.
    if (depth == list_depth && c != ',' && c != ']' && !in_element) {
      lines.push_back(line);
      in_element = true;
    }
    switch (c) {
      case '"':
        in_string = true;
        last_string.clear();
        break;
      case ':':
        // A string is known to be a member name only when the colon follows. Names deeper down are
        // ignored, so a RECORDINGS inside another member is not taken for the list.
        if (depth == 1) key = last_string;
        break;
      case ',':
        // Commas within a recording stand at a greater depth and leave in_element set, so each
        // element gives one line.
        if (depth == list_depth) in_element = false;
        break;
      case '{':
      case '[':
        ++depth;
        // Tested after depth has been raised, so 2 is the depth inside a list that is a member of
        // the document's own object.
        if (c == '[' && depth == 2 && list_depth < 0 && key == kRecordingsMember) list_depth = 2;
        break;
      case '}':
      case ']':
        // The end of the list: whatever follows it need not be read.
        if (depth == list_depth) return lines;
        --depth;
        break;
      default:
        break;
    }
  }
  return lines;
}

}  // namespace

std::vector<size_t> RecordingLines(std::string_view text) {
  size_t at = 0;
  return LinesOfRecordings([&](char& c) {
    if (at == text.size()) return false;
    c = text[at++];
    return true;
  });
}

std::vector<size_t> RecordingLines(std::istream& in) {
  // A stream buffer iterator skips no blanks, so newlines reach the count; the default-made one
  // marks the end.
  std::istreambuf_iterator<char> at(in), end;
  return LinesOfRecordings([&](char& c) {
    if (at == end) return false;
    c = *at++;
    return true;
  });
}

}  // namespace songloft::app::exchange
