/*
 * Turns a scene into indented JSON text and back. Reading checks the size, parses with a nesting
 * limit, then walks the tree from the root down, and each reader passes its own path along so that
 * a failure can name the exact place. A failed check throws ShapeError, which the public functions
 * turn into an error Status. Writing builds a tree, runs the same readers over it as a check, and
 * then formats it. A change to the format therefore has to be made on the writing and the reading
 * side together.
 */
#include "fbsdk/host/scene_document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

#include "data_types.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"

namespace ORSDK2015::host {
namespace {

using nlohmann::json;

// Thrown by the parser callback when nesting passes kMaxDepth. It does not derive from
// std::exception, so Parse needs a separate catch for it.
struct TooDeep {};

// A document of the wrong shape: where (a JSON pointer) and what was expected
// there. Thrown and caught inside this file only.
struct ShapeError {
  std::string where;
  // Completes the sentence "expected ...", so it is worded as a noun phrase such as "a text".
  std::string expected;
};

// Being noreturn lets callers use a value straight after the check, as Required does when it
// dereferences its pointer.
[[noreturn]] void Fail(const std::string& where, std::string expected) {
  // The root's path is the empty string, which would leave a hole in the message, so it is shown
  // as "/".
  throw ShapeError{where.empty() ? "/" : where, std::move(expected)};
}

// The index of a name is the numeric value of its SceneModelKind: "marker" at index 2 is read by
// casting 2 to the enum. Reordering the enum or this table alone would change the meaning of
// stored scenes.
constexpr const char* kModelKindNames[] = {"model", "null", "marker", "skeleton"};

// "line L, column C" of the byte at a 1-based position.
std::string Place(std::string_view text, std::size_t position) {
  std::size_t line = 1, column = 1;
  // Position 0 would wrap around when 1 is taken off, and a position past the end of the input
  // must not read beyond the text. Both are clamped here.
  const std::size_t end = std::min(position > 0 ? position - 1 : 0, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The reader's own words, without its exception prefix and its own position.
std::string Reason(const std::string& what) {
  std::string reason = what;
  if (const auto bracket = reason.find("] "); bracket != std::string::npos) reason.erase(0, bracket + 2);
  if (reason.rfind("parse error", 0) == 0) {
    if (const auto colon = reason.find(": "); colon != std::string::npos) reason.erase(0, colon + 2);
  }
  return reason;
}

// JSON has no NaN or infinity, and the library would write them as null, so they become a
// one-member object such as {"double": "-inf"}. Finite numbers stay plain numbers.
json DoubleToJson(double number) {
  if (std::isnan(number)) return json{{"double", "nan"}};
  if (std::isinf(number)) return json{{"double", number > 0 ? "inf" : "-inf"}};
  return number;
}

// A double written by DoubleToJson; false for anything else.
bool DoubleFromJson(const json& item, double& number) {
  // Integers count as numbers too, so a hand-written 1 is read as 1.0.
  if (item.is_number()) {
    number = item.get<double>();
    return true;
  }
  // The object must hold the one member and nothing else, so a larger object that happens to
  // contain "double" is refused.
  if (!item.is_object() || item.size() != 1 || !item.contains("double") || !item["double"].is_string()) return false;
  const std::string& name = item["double"].get_ref<const std::string&>();
  if (name == "nan") {
    number = std::numeric_limits<double>::quiet_NaN();
  } else if (name == "inf") {
    number = std::numeric_limits<double>::infinity();
  } else if (name == "-inf") {
    number = -std::numeric_limits<double>::infinity();
  } else {
    return false;
  }
  return true;
}

json ValueToJson(const FbxValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<kLongLong>(&value)) return *integer;
  return DoubleToJson(std::get<double>(value));
}

// Returns false for true, false, null, arrays and objects other than the special doubles, and
// leaves the value untouched then.
bool ValueFromJson(const json& item, FbxValue& value) {
  if (item.is_string()) {
    value = item.get<std::string>();
  } else if (item.is_number_integer() && !item.is_number_unsigned()) {
    // The library counts unsigned numbers as integers as well, so they are excluded here. The
    // parser stores 5 as unsigned and -5 as signed, while a tree built by ValueToJson holds signed
    // numbers in both cases.
    value = item.get<kLongLong>();
  } else if (item.is_number_unsigned()) {
    const auto unsignedValue = item.get<unsigned long long>();
    if (unsignedValue <= static_cast<unsigned long long>(std::numeric_limits<kLongLong>::max())) {
      value = static_cast<kLongLong>(unsignedValue);
    } else {
      // An integer above the signed 64-bit maximum becomes a double, rounded to the nearest one,
      // instead of wrapping to a negative number.
      value = static_cast<double>(unsignedValue);
    }
  } else {
    double number = 0.0;
    if (!DoubleFromJson(item, number)) return false;
    value = number;
  }
  return true;
}

json VectorToJson(const FBVector3d& vector) {
  return json::array({DoubleToJson(vector[0]), DoubleToJson(vector[1]), DoubleToJson(vector[2])});
}

json SpanToJson(const FBTimeSpan& span) { return json::array({span.GetStart().Get(), span.GetStop().Get()}); }

// Readers of one member each: they throw ShapeError naming the place.
const json* Optional(const json& object, const char* name) {
  // Returns a pointer into the tree, valid as long as the tree is unchanged. A member whose value
  // is null counts as present, so "parent": null fails as a non-integer and is not treated as left
  // out.
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Covers the missing member alone; its type is checked by the reader wrapped around the call. A
// model without a name is reported at "/models/0/name", a place that does not exist yet but shows
// where to add it.
const json& Required(const json& object, const char* name, const std::string& where, const char* expected) {
  const json* member = Optional(object, name);
  if (!member) Fail(where + "/" + name, expected);
  return *member;
}

const json& ObjectAt(const json& item, const std::string& where, const char* expected) {
  if (!item.is_object()) Fail(where, expected);
  return item;
}

const json& ArrayAt(const json& item, const std::string& where, const char* expected) {
  if (!item.is_array()) Fail(where, expected);
  return item;
}

std::string TextAt(const json& item, const std::string& where) {
  if (!item.is_string()) Fail(where, "a text");
  return item.get<std::string>();
}

bool FlagAt(const json& item, const std::string& where) {
  if (!item.is_boolean()) Fail(where, "true or false");
  return item.get<bool>();
}

// Both bounds are inclusive. A number written with a fraction, even 5.0, is not an integer here.
long long IntegerAt(const json& item, const std::string& where, long long min, long long max,
                    const std::string& expected) {
  if (!item.is_number_integer()) Fail(where, expected);
  // Without this test 9223372036854775808 would convert to the lowest negative value and pass as a
  // time in TicksAt.
  if (item.is_number_unsigned() && item.get<unsigned long long>() > static_cast<unsigned long long>(max)) {
    Fail(where, expected);
  }
  const auto value = item.get<long long>();
  // When max is below min, as for a model index in a scene without models (0 to -1), no value
  // passes.
  if (value < min || value > max) Fail(where, expected);
  return value;
}

// The bounds are the whole signed range, so what is left to check is that the item is an integer
// and fits.
long long TicksAt(const json& item, const std::string& where) {
  return IntegerAt(item, where, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                   "a time in ticks (an integer)");
}

double NumberAt(const json& item, const std::string& where) {
  double number = 0.0;
  if (!DoubleFromJson(item, number)) Fail(where, "a number or {\"double\": \"nan\" | \"inf\" | \"-inf\"}");
  return number;
}

FBVector3d VectorAt(const json& item, const std::string& where) {
  if (!item.is_array() || item.size() != 3) Fail(where, "three numbers [x, y, z]");
  return FBVector3d(NumberAt(item[0], where + "/0"), NumberAt(item[1], where + "/1"), NumberAt(item[2], where + "/2"));
}

FBTimeSpan SpanAt(const json& item, const std::string& where) {
  if (!item.is_array() || item.size() != 2) Fail(where, "a span [start, stop] in ticks");
  return FBTimeSpan(TicksAt(item[0], where + "/0"), TicksAt(item[1], where + "/1"));
}

std::string At(const std::string& where, std::size_t index) { return where + "/" + std::to_string(index); }

// Needs the model's own index to limit its parent. Optional members left out keep the defaults of
// SceneModelEntry, and unknown members are ignored here, unlike those at the root.
SceneModelEntry ReadModel(const json& item, const std::string& where, int index) {
  ObjectAt(item, where, "a model {\"kind\", \"name\", ...}");
  SceneModelEntry model;
  const std::string kind = TextAt(Required(item, "kind", where, "a kind"), where + "/kind");
  bool known = false;
  for (int k = 0; k < 4; ++k) {
    if (kind == kModelKindNames[k]) {
      model.kind = static_cast<SceneModelKind>(k);
      known = true;
    }
  }
  if (!known) Fail(where + "/kind", "\"null\", \"marker\", \"skeleton\" or \"model\"");
  model.name = TextAt(Required(item, "name", where, "a long name"), where + "/name");
  if (const json* parent = Optional(item, "parent")) {
    // Model 2 may name -1, 0 or 1. Since a parent comes earlier in the list, models cannot form a
    // cycle and can be created in one pass in order.
    model.parent =
        static_cast<int>(IntegerAt(*parent, where + "/parent", -1, index - 1, "-1 or the index of an earlier model"));
  }
  if (const json* show = Optional(item, "show")) model.show = FlagAt(*show, where + "/show");
  if (const json* t = Optional(item, "translation")) model.translation = VectorAt(*t, where + "/translation");
  if (const json* r = Optional(item, "rotation")) model.rotation = VectorAt(*r, where + "/rotation");
  const json* color = Optional(item, "color");
  const json* look = Optional(item, "look");
  // Refused instead of ignored, because DocumentToJson writes these two members for markers alone
  // and they would be lost on the next save. When both are present the colour is the one reported.
  if ((color || look) && model.kind != SceneModelKind::kMarker) {
    Fail(where + (color ? "/color" : "/look"), "no colour or look on a model that is not a marker");
  }
  if (color) {
    const FBVector3d rgb = VectorAt(*color, where + "/color");
    model.color = FBColor(rgb[0], rgb[1], rgb[2]);
  }
  if (look) {
    model.look = static_cast<int>(IntegerAt(*look, where + "/look", std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max(), "an integer"));
  }
  return model;
}

// Keeps fields and values in document order and does not reject repeated names. Devices and
// RecordFromJson share it, so the path prefix comes from the caller.
FBFbxObject ReadRecord(const json& fields, const std::string& where) {
  ArrayAt(fields, where, "an array of fields");
  FBFbxObject read;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string at = At(where, i);
    const json& field = fields[i];
    const json* name = field.is_object() ? Optional(field, "name") : nullptr;
    const json* values = field.is_object() ? Optional(field, "values") : nullptr;
    // One test covers a non-object, a missing member and a member of the wrong type, so all of
    // them report the field itself and not the member.
    if (!name || !name->is_string() || !values || !values->is_array()) {
      Fail(at, "a field {\"name\": text, \"values\": [...]}");
    }
    FbxField parsed{name->get<std::string>(), {}};
    parsed.values.reserve(values->size());
    for (std::size_t k = 0; k < values->size(); ++k) {
      FbxValue value;
      if (!ValueFromJson((*values)[k], value)) {
        Fail(at + "/values/" + std::to_string(k), "a string, a number or {\"double\": \"nan\" | \"inf\" | \"-inf\"}");
      }
      parsed.values.push_back(std::move(value));
    }
    Access::Record(read).fields.push_back(std::move(parsed));
  }
  return read;
}

SceneDeviceEntry ReadDevice(const json& item, const std::string& where) {
  ObjectAt(item, where, "a device {\"name\", \"class\", \"records\"}");
  SceneDeviceEntry device;
  device.name = TextAt(Required(item, "name", where, "a text"), where + "/name");
  device.className = TextAt(Required(item, "class", where, "a text"), where + "/class");
  if (const json* recordMode = Optional(item, "recordMode"))
    device.recordMode = FlagAt(*recordMode, where + "/recordMode");
  const std::string recordsAt = where + "/records";
  const json& records =
      ArrayAt(Required(item, "records", where, "an array of records"), recordsAt, "an array of records");
  // A bit mask, which works because the phases 1, 2 and 4 are separate bits. After phases 1 and 4
  // it holds 5; a second 4 gives 5 & 4 = 4 and is refused.
  int phasesSeen = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string at = At(recordsAt, i);
    ObjectAt(records[i], at, "a record {\"phase\", \"fields\"}");
    const std::string phaseAt = at + "/phase";
    const auto phase = IntegerAt(Required(records[i], "phase", at, "a phase"), phaseAt, 1, 4, "a phase: 1, 2 or 4");
    // 3 lies within the range just checked but combines two bits, so it needs its own refusal.
    if (phase == 3) Fail(phaseAt, "a phase: 1, 2 or 4");
    if (phasesSeen & phase) Fail(phaseAt, "each phase once");
    phasesSeen |= static_cast<int>(phase);
    SceneRecordEntry record;
    record.phase = static_cast<kFbxObjectStore>(phase);
    record.record = ReadRecord(Required(records[i], "fields", at, "an array of fields"), at + "/fields");
    device.records.push_back(std::move(record));
  }
  return device;
}

// An empty array is a valid curve without keys.
std::vector<FBFCurveKey> ReadCurve(const json& item, const std::string& where) {
  ArrayAt(item, where, "an array of keys [time, value, interpolation, tangentMode]");
  std::vector<FBFCurveKey> keys;
  keys.reserve(item.size());
  for (std::size_t i = 0; i < item.size(); ++i) {
    const std::string at = At(where, i);
    const json& key = item[i];
    if (!key.is_array() || key.size() != 4) Fail(at, "a key [time, value, interpolation, tangentMode]");
    FBFCurveKey read;
    read.time = TicksAt(key[0], at + "/0");
    // Times must rise strictly: with 0, 100, 100 the third key fails at "/2/0" below the curve's
    // path. The first key has nothing to be compared with.
    if (!keys.empty() && !(keys.back().time < read.time)) Fail(at + "/0", "a time after the previous key's");
    read.value = NumberAt(key[1], at + "/1");
    // The range check comes before the cast, so the enum cannot receive a number outside 0 to 3.
    // The same holds for the tangent mode.
    read.interpolation = static_cast<FBInterpolation>(IntegerAt(key[2], at + "/2", 0, 3, "an interpolation, 0 to 3"));
    read.tangentMode = static_cast<FBTangentMode>(IntegerAt(key[3], at + "/3", 0, 3, "a tangent mode, 0 to 3"));
    keys.push_back(read);
  }
  return keys;
}

// The two counts are the limits for the model and layer indexes, so the models and the take's
// layer count must have been read before.
SceneAnimationEntry ReadAnimation(const json& item, const std::string& where, int modelCount, int layerCount) {
  ObjectAt(item, where, "an animation {\"model\", \"property\", \"layer\", \"curves\"}");
  SceneAnimationEntry animation;
  animation.model = static_cast<int>(IntegerAt(Required(item, "model", where, "a model index"), where + "/model", 0,
                                               modelCount - 1, "the index of a model"));
  animation.property = TextAt(Required(item, "property", where, "a property name"), where + "/property");
  if (animation.property.empty()) Fail(where + "/property", "a property name");
  if (const json* layer = Optional(item, "layer")) {
    animation.layer = static_cast<int>(IntegerAt(*layer, where + "/layer", 0, layerCount - 1, "a layer of the take"));
  }
  const std::string curvesAt = where + "/curves";
  const json& curves = ArrayAt(Required(item, "curves", where, "an array of curves"), curvesAt, "an array of curves");
  // The property text decides how many curves are required: if DataSizeOf gives 3, exactly three
  // must follow, and an empty curve still has to be written as [].
  const int components = detail::DataSizeOf(animation.property);
  if (static_cast<int>(curves.size()) != components) {
    Fail(curvesAt, std::to_string(components) + " curve" + (components == 1 ? "" : "s") + " for a property of type \"" +
                       animation.property + "\"");
  }
  for (std::size_t i = 0; i < curves.size(); ++i) animation.curves.push_back(ReadCurve(curves[i], At(curvesAt, i)));
  return animation;
}

SceneTakeEntry ReadTake(const json& item, const std::string& where, int modelCount) {
  ObjectAt(item, where, "a take {\"name\", ...}");
  SceneTakeEntry take;
  take.name = TextAt(Required(item, "name", where, "a text"), where + "/name");
  // Read before the current layer and the animations because it limits both: 3 layers allow
  // indexes 0 to 2. When it is left out, the default of SceneTakeEntry is the limit.
  if (const json* layers = Optional(item, "layers")) {
    take.layerCount = static_cast<int>(IntegerAt(*layers, where + "/layers", 1, SceneDocument::kMaxLayers,
                                                 "a layer count, 1 to " + std::to_string(SceneDocument::kMaxLayers)));
  }
  if (const json* current = Optional(item, "currentLayer")) {
    take.currentLayer =
        static_cast<int>(IntegerAt(*current, where + "/currentLayer", 0, take.layerCount - 1, "a layer of the take"));
  }
  if (const json* span = Optional(item, "localTimeSpan")) take.localTimeSpan = SpanAt(*span, where + "/localTimeSpan");
  if (const json* span = Optional(item, "referenceTimeSpan")) {
    take.referenceTimeSpan = SpanAt(*span, where + "/referenceTimeSpan");
  }
  if (const json* animations = Optional(item, "animations")) {
    const std::string animationsAt = where + "/animations";
    ArrayAt(*animations, animationsAt, "an array of animations");
    // Holds the model, property and layer of the animations read so far in this take. Two takes
    // may animate the same property, since each starts with an empty set.
    std::set<std::tuple<int, std::string, int>> seen;
    for (std::size_t i = 0; i < animations->size(); ++i) {
      const std::string at = At(animationsAt, i);
      SceneAnimationEntry animation = ReadAnimation((*animations)[i], at, modelCount, take.layerCount);
      // emplace reports false when the triple is already there. The move into the take comes
      // afterwards because the key is copied from the animation.
      if (!seen.emplace(animation.model, animation.property, animation.layer).second) {
        Fail(at, "one animation per model, property and layer");
      }
      take.animations.push_back(std::move(animation));
    }
  }
  return take;
}

// Reads the document's members; throws ShapeError.
SceneDocument ReadDocument(const json& root) {
  ObjectAt(root, "", "an object");
  // The format may be left out but must match when given, while the version is mandatory. Both are
  // checked first, so a document of another version is refused before its contents are judged.
  if (const json* format = Optional(root, "format");
      format && (!format->is_string() || *format != SceneDocument::kFormat)) {
    Fail("/format", std::string("\"") + SceneDocument::kFormat + "\"");
  }
  const json* version = Optional(root, "version");
  if (!version || !version->is_number_integer() || version->get<long long>() != SceneDocument::kVersion) {
    Fail("/version", std::to_string(SceneDocument::kVersion) + " (the version this host reads)");
  }
  SceneDocument read;
  if (const json* models = Optional(root, "models")) {
    ArrayAt(*models, "/models", "an array of models");
    // Model indexes are stored as int, so a longer list could not be addressed.
    if (models->size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) Fail("/models", "fewer models");
    for (std::size_t i = 0; i < models->size(); ++i) {
      read.models.push_back(ReadModel((*models)[i], At("/models", i), static_cast<int>(i)));
    }
  }
  if (const json* devices = Optional(root, "devices")) {
    ArrayAt(*devices, "/devices", "an array of devices");
    for (std::size_t i = 0; i < devices->size(); ++i)
      read.devices.push_back(ReadDevice((*devices)[i], At("/devices", i)));
  }
  // Taken once the models are complete; the takes refer to them by index and so are read later,
  // whatever the order of members in the text.
  const int modelCount = static_cast<int>(read.models.size());
  if (const json* takes = Optional(root, "takes")) {
    ArrayAt(*takes, "/takes", "an array of takes");
    for (std::size_t i = 0; i < takes->size(); ++i)
      read.takes.push_back(ReadTake((*takes)[i], At("/takes", i), modelCount));
  }
  if (const json* current = Optional(root, "currentTake")) {
    // Without takes the index 0 is still accepted, because DocumentToJson writes currentTake for
    // an empty scene too. With three takes the limit is 2.
    const long long last = read.takes.empty() ? 0 : static_cast<long long>(read.takes.size()) - 1;
    read.currentTake = static_cast<int>(IntegerAt(*current, "/currentTake", 0, last, "the index of a take"));
  }
  // Root members this reader does not know are kept and written back by DocumentToJson. A newly
  // supported root member must be added to the set, or it would be stored here as well.
  for (auto member = root.begin(); member != root.end(); ++member) {
    static const std::set<std::string> kKnown = {"format", "version", "models", "devices", "takes", "currentTake"};
    if (!kKnown.count(member.key())) read.other[member.key()] = member.value();
  }
  return read;
}

bool IsPlain(const json& value) { return !value.is_array() && !value.is_object(); }

// Indented text in which an array of plain values (a vector, a key, a
// record's values) takes one line. Text that is not valid UTF-8 is written
// with replacement characters.
void AppendText(const json& value, int depth, std::string& text) {
  // Starts a line indented by two spaces per level.
  const auto newline = [&text](int level) {
    text += '\n';
    text.append(static_cast<std::size_t>(2 * level), ' ');
  };
  if (IsPlain(value)) {
    // The library's default handler throws on invalid UTF-8; the one chosen here lets the text be
    // completed. Other non-ASCII characters are written as they are.
    text += value.dump(-1, ' ', false, json::error_handler_t::replace);
  } else if (value.empty()) {
    // Handled before the general case, which would spread an empty object over two lines.
    text += value.is_array() ? "[]" : "{}";
  } else if (value.is_array() && std::all_of(value.begin(), value.end(), IsPlain)) {
    text += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) text += ", ";
      AppendText(value[i], depth + 1, text);
    }
    text += ']';
  } else {
    // The opening bracket continues the current line, members go one level deeper and the closing
    // bracket returns to this level. For the root at depth 0, members are indented by two spaces
    // and the last brace by none.
    text += value.is_array() ? '[' : '{';
    bool first = true;
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (!first) text += ',';
      first = false;
      newline(depth + 1);
      if (value.is_object()) {
        // Passing the key through as a JSON string gives it quotes and escapes.
        AppendText(json(member.key()), depth + 1, text);
        text += ": ";
      }
      AppendText(*member, depth + 1, text);
    }
    newline(depth);
    text += value.is_array() ? ']' : '}';
  }
}

json DocumentToJson(const SceneDocument& document) {
  // The kept unknown members form the base and the known ones are assigned over them, so an old
  // "models" in there cannot win. If there is no object to start from, a fresh one is used.
  json root = document.other.is_object() ? document.other : json::object();
  root["format"] = SceneDocument::kFormat;
  root["version"] = SceneDocument::kVersion;
  // Lists start as explicit arrays, here and below. A default value is null, so an empty list
  // would be written as null and ArrayAt would refuse it.
  json models = json::array();
  for (const SceneModelEntry& model : document.models) {
    json item{{"kind", SceneModelKindName(model.kind)},
              {"name", model.name},
              {"parent", model.parent},
              {"show", model.show},
              {"translation", VectorToJson(model.translation)},
              {"rotation", VectorToJson(model.rotation)}};
    // ReadModel rejects these members on other kinds, so writing them for each model would make
    // ToText fail its own check.
    if (model.kind == SceneModelKind::kMarker) {
      item["color"] = VectorToJson(model.color);
      item["look"] = model.look;
    }
    models.push_back(std::move(item));
  }
  root["models"] = std::move(models);
  json devices = json::array();
  for (const SceneDeviceEntry& device : document.devices) {
    json records = json::array();
    for (const SceneRecordEntry& record : device.records) {
      records.push_back(json{{"phase", static_cast<int>(record.phase)}, {"fields", RecordToJson(record.record)}});
    }
    devices.push_back(json{{"name", device.name},
                           {"class", device.className},
                           {"recordMode", device.recordMode},
                           {"records", std::move(records)}});
  }
  root["devices"] = std::move(devices);
  json takes = json::array();
  for (const SceneTakeEntry& take : document.takes) {
    json animations = json::array();
    for (const SceneAnimationEntry& animation : take.animations) {
      json curves = json::array();
      for (const auto& curve : animation.curves) {
        json keys = json::array();
        for (const FBFCurveKey& key : curve) {
          // The order of the four items is the one ReadCurve expects. Times stay integers and so
          // keep every tick.
          keys.push_back(json::array({key.time.Get(), DoubleToJson(key.value), static_cast<int>(key.interpolation),
                                      static_cast<int>(key.tangentMode)}));
        }
        curves.push_back(std::move(keys));
      }
      animations.push_back(json{{"model", animation.model},
                                {"property", animation.property},
                                {"layer", animation.layer},
                                {"curves", std::move(curves)}});
    }
    takes.push_back(json{{"name", take.name},
                         {"layers", take.layerCount},
                         {"currentLayer", take.currentLayer},
                         {"localTimeSpan", SpanToJson(take.localTimeSpan)},
                         {"referenceTimeSpan", SpanToJson(take.referenceTimeSpan)},
                         {"animations", std::move(animations)}});
  }
  root["takes"] = std::move(takes);
  root["currentTake"] = document.currentTake;
  return root;
}

}  // namespace

// A value outside the table, including a negative one that becomes huge as size_t, yields "model".
const char* SceneModelKindName(SceneModelKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kModelKindNames) ? kModelKindNames[index] : "model";
}

json RecordToJson(const FBFbxObject& record) {
  json fields = json::array();
  for (const FbxField& field : Access::Record(record).fields) {
    json values = json::array();
    for (const FbxValue& value : field.values) values.push_back(ValueToJson(value));
    fields.push_back(json{{"name", field.name}, {"values", std::move(values)}});
  }
  return fields;
}

// The record is assigned after the whole array has been read, so it keeps its old contents on a
// shape error. Exceptions of other kinds pass through to the caller.
Status RecordFromJson(const json& fields, const std::string& where, FBFbxObject& record) {
  try {
    record = ReadRecord(fields, where);
  } catch (const ShapeError& error) {
    return Status::Error(error.where + ": expected " + error.expected);
  }
  return Status::Ok();
}

// On failure the document keeps what it held, because it is assigned from a complete result. The
// source name serves as the prefix of messages.
Status SceneDocument::Parse(std::string_view text, std::string_view sourceName, SceneDocument& document) {
  const std::string source(sourceName);
  // Checked before parsing, so an oversized text costs no tree. A text of exactly the limit is
  // accepted.
  if (text.size() > kMaxFileBytes) {
    return Status::Error(source + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
  }
  json root;
  try {
    // Throwing stops the parser at once; returning false would silently drop the value and carry
    // on. The limit also bounds AppendText, which recurses once per level and may meet deeply
    // nested unknown members.
    const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    };
    // The catch for parse_error must precede the one for std::exception, its base, or the line and
    // column would be lost. The general one takes errors without a place, such as a number too
    // large for a double.
    root = json::parse(text.begin(), text.end(), limitDepth);
  } catch (const json::parse_error& error) {
    return Status::Error(source + ": " + Place(text, error.byte) + ": " + Reason(error.what()));
  } catch (const TooDeep&) {
    return Status::Error(source + ": arrays and objects are nested deeper than " + std::to_string(kMaxDepth) +
                         " levels");
  } catch (const std::exception& error) {
    return Status::Error(source + ": " + Reason(error.what()));
  }
  try {
    document = ReadDocument(root);
  } catch (const ShapeError& error) {
    return Status::Error(source + ": " + error.where + ": expected " + error.expected);
  } catch (const std::exception& error) {
    return Status::Error(source + ": " + Reason(error.what()));
  }
  return Status::Ok();
}

Status SceneDocument::ToText(std::string& text) const {
  try {
    // The tree is read back before any text is made, so what Parse would refuse, such as a parent
    // index pointing forward or a wrong number of curves, is reported at save time with its path.
    json root = DocumentToJson(*this);
    (void)ReadDocument(root);
    // Cleared after the check, so a scene of the wrong shape leaves the caller's text as it was.
    text.clear();
    AppendText(root, 0, text);
    text += '\n';
  } catch (const ShapeError& error) {
    return Status::Error("the scene cannot be written: " + error.where + ": expected " + error.expected);
  } catch (const std::exception& error) {
    return Status::Error(std::string("the scene cannot be written: ") + error.what());
  }
  // The same limit as in Parse, so a saved scene is not turned away for its size on loading. The
  // text is emptied so that the caller is not left with a result that was refused.
  if (text.size() > kMaxFileBytes) {
    text.clear();
    return Status::Error("the scene cannot be written: its text is larger than " + std::to_string(kMaxFileBytes) +
                         " bytes");
  }
  return Status::Ok();
}

}  // namespace ORSDK2015::host
