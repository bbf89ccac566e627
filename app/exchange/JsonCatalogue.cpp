// The catalogue's JSON document (see JsonCatalogue.h).
#include "app/exchange/JsonCatalogue.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/exchange/ExchangeFields.h"
#include "values/Utf8.h"

namespace songloft::app::exchange {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kMarkMember = "CATALOGUE";
constexpr const char* kVersionMember = "VERSION";
constexpr const char* kRecordingsMember = "RECORDINGS";
constexpr const char* kNotesMember = "NOTES";
constexpr const char* kPerformersMember = "PERFORMERS";
constexpr const char* kTracksMember = "TRACKS";

// The children's first field is their link to the recording, which the
// nesting gives.
std::span<const FieldDeclaration> OwnFields(const FileDeclaration& declaration) {
  return declaration.prefix == "REC" ? declaration.fields : declaration.fields.subspan(1);
}

// Plain numbers stay numbers: the integers, and a date or time that has
// only its stored number to show.
json FieldJson(const FieldDeclaration& field, const uint8_t* record) {
  const std::string text = FieldExportText(field, record);
  switch (FormOf(field)) {
    case FieldForm::kInteger:
      return std::stoll(text);
    case FieldForm::kDate:
      if (text.empty()) return nullptr;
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
    const FieldDeclaration* field = nullptr;
    for (const FieldDeclaration& candidate : OwnFields(declaration)) {
      if (ExchangeName(candidate) == name) field = &candidate;
    }
    if (field == nullptr) return "has the unknown member " + name;
    const FieldForm form = FormOf(*field);
    std::string text;
    if (value.is_string() && form != FieldForm::kInteger) {
      text = value.get<std::string>();
    } else if (value.is_number_integer() && form != FieldForm::kText) {
      text = std::to_string(value.get<int64_t>());
    } else if (value.is_number() && form == FieldForm::kPrice) {
      text = value.dump();
    } else if (!value.is_null() || form != FieldForm::kDate) {
      return name + " is not " + (form == FieldForm::kInteger ? "a number" : "text");
    }
    const std::string problem = StoreFieldText(*field, text, bytes);
    if (!problem.empty()) return name + " " + problem;
  }
  return {};
}

std::string ReadRecording(const json& object, ExchangeRecording& recording) {
  recording = BlankRecording();
  std::string problem =
      ReadRecord(kRecordingsDeclaration, object, {kPerformersMember, kTracksMember},
                 recording.record, recording.notes);
  if (!problem.empty()) return problem;
  for (const char* member : {kPerformersMember, kTracksMember}) {
    if (!object.contains(member)) continue;
    const json& children = object[member];
    if (!children.is_array()) return std::string(member) + " is not a list";
    const bool performers = std::string_view(member) == kPerformersMember;
    for (size_t i = 0; i < children.size(); ++i) {
      const std::string which =
          std::string(performers ? "performer " : "track ") + std::to_string(i + 1) + ": ";
      if (performers) {
        ExchangePerformer performer = BlankPerformer();
        problem =
            ReadRecord(kPerformersDeclaration, children[i], {}, performer.record, performer.notes);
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

std::string WriteJsonCatalogue(const ExchangeCatalogue& catalogue) {
  json recordings = json::array();
  for (const ExchangeRecording& recording : catalogue) {
    json object = RecordJson(kRecordingsDeclaration, recording.record, recording.notes);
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

ImportDocument ReadJsonCatalogue(std::string_view text) {
  ImportDocument document;
  document.kind = "JSON catalogue";
  const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    document.error = "The file is no JSON document.";
    return document;
  }
  if (!parsed.is_object() || !parsed.contains(kMarkMember) ||
      parsed[kMarkMember] != kJsonCatalogueMark || !parsed.contains(kRecordingsMember) ||
      !parsed[kRecordingsMember].is_array()) {
    document.error = "The file is no catalogue exported by this program.";
    return document;
  }
  if (!parsed.contains(kVersionMember) || parsed[kVersionMember] != kJsonCatalogueVersion) {
    document.error = "The catalogue was written by another version of this program.";
    return document;
  }
  const json& recordings = parsed[kRecordingsMember];
  std::vector<size_t> lines;
  for (size_t i = 0; i < recordings.size(); ++i) {
    ExchangeRecording recording;
    const std::string problem = ReadRecording(recordings[i], recording);
    if (problem.empty()) {
      document.catalogue.push_back(std::move(recording));
      continue;
    }
    if (lines.empty()) lines = RecordingLines(text);
    document.unread.push_back({i < lines.size() ? lines[i] : 0, problem, i + 1});
  }
  return document;
}

std::vector<size_t> RecordingLines(std::string_view text) {
  std::vector<size_t> lines;
  size_t line = 1;
  int depth = 0;
  int list_depth = -1;  // the depth inside the RECORDINGS list, once found
  bool in_string = false;
  bool escaped = false;
  bool in_element = false;
  std::string last_string;
  std::string key;  // the last member name of the document's own object
  for (char c : text) {
    if (c == '\n') ++line;
    if (in_string) {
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
        if (depth == 1) key = last_string;
        break;
      case ',':
        if (depth == list_depth) in_element = false;
        break;
      case '{':
      case '[':
        ++depth;
        if (c == '[' && depth == 2 && list_depth < 0 && key == kRecordingsMember) list_depth = 2;
        break;
      case '}':
      case ']':
        if (depth == list_depth) return lines;
        --depth;
        break;
      default:
        break;
    }
  }
  return lines;
}

}  // namespace songloft::app::exchange
