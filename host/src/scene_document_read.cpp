// Reading a scene document: one pass over the text that checks the shape as
// it goes and builds only the document.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <unordered_set>

#include "animhost/scene_document.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"
#include "fbsdk/host/take_animation.h"
#include "json_place.h"
#include "json_reader.h"
#include "scene_document_shape.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

using Kind = JsonReader::Kind;

// The wording for a value that is not a double. The object form exists because a JSON number
// cannot express NaN or an infinity.
constexpr const char* kNumberExpected = "a number or {\"double\": \"nan\" | \"inf\" | \"-inf\"}";

// Walks the text through mJson in one pass: Read takes the root object and hands its arrays to
// ReadModel, ReadDevice and ReadTake, which go through ReadObject and ReadArray down to leaf
// readers such as Integer and Double. A shape that does not fit leaves through FailAt as a
// ShapeError, which Parse catches, while faults in the JSON itself collect in the status of mJson.
// A reader serves one document, since mModelDepths and the remembered curve places are not reset.
class DocumentReader {
 public:
  explicit DocumentReader(std::string_view text) : mJson(text, SceneDocument::kMaxDepth) {}

  // Parse asks for this both after a ShapeError and after a normal return, since a fault in the
  // JSON does not by itself end Read.
  Status JsonStatus() const { return mJson.GetStatus(); }

  // Members may come in whatever order, so checks that need two of them wait until the loop is
  // done: the version against the form of the curves, the takes against the models, and
  // currentTake against the number of takes.
  SceneDocument Read() {
    const JsonPlace root = JsonPlace::Root();
    if (mJson.PeekKind() != Kind::kObject) FailAt(root, "an object");
    SceneDocument document;
    // Zero stands for a version that has not been seen; one that was read is 1 or 2.
    int version = 0;
    bool hasCurrentTake = false;
    long long currentTake = 0;
    std::unordered_set<std::string> seen;
    std::string name;
    mJson.BeginObject();
    while (mJson.NextMember(name)) {
      const JsonPlace at = root.Member(name);
      // Unlike in ReadObject, this covers unknown names too: they are kept in document.other,
      // where the writer refuses a name that occurs twice.
      if (!seen.insert(name).second) FailAt(at, "each member once");
      if (name == "format") {
        if (mJson.PeekKind() == Kind::kString) mJson.ReadString(mText);
        if (mText != SceneDocument::kFormat) FailAt(at, std::string("\"") + SceneDocument::kFormat + "\"");
      } else if (name == "version") {
        version = static_cast<int>(Integer(at, SceneDocument::kOldestVersion, SceneDocument::kVersion, kVersions));
      } else if (name == "models") {
        ReadArray(at, "an array of models", [&](const JsonPlace& model, std::size_t i) {
          // The index goes on as an int, where it bounds the model's parent, so the limit is
          // checked before the cast.
          if (i >= static_cast<std::size_t>(std::numeric_limits<int>::max())) FailAt(at, "fewer models");
          document.models.push_back(ReadModel(model, static_cast<int>(i)));
        });
      } else if (name == "devices") {
        ReadArray(at, "an array of devices",
                  [&](const JsonPlace& device, std::size_t) { document.devices.push_back(ReadDevice(device)); });
      } else if (name == "takes") {
        ReadArray(at, "an array of takes",
                  [&](const JsonPlace& take, std::size_t) { document.takes.push_back(ReadTake(take)); });
      } else if (name == "currentTake") {
        hasCurrentTake = true;
        // The upper bound is just what fits an int, because the takes may still be to come.
        currentTake = Integer(at, 0, std::numeric_limits<int>::max(), "the index of a take");
      } else {
        // An unknown member is kept as text under its name, so that DocumentWriter::WriteOthers
        // can put it back after the members the host writes itself.
        SceneOtherMember other{name, {}};
        mJson.SkipValue(&other.json);
        document.other.push_back(std::move(other));
      }
    }
    mJson.ExpectEnd();

    if (version == 0) FailAt(root.Member("version"), kVersions);
    // The version may stand after the takes, so ReadKeyList and ReadCurve just note the place of
    // their first curve and the conflict is settled here. A document that mixes both forms fails
    // under either version.
    if (version == 1 && !mVersion2Curve.empty()) {
      throw ShapeError{mVersion2Curve, "a curve as an array of keys [time, value, interpolation, tangentMode]"};
    }
    if (version == 2 && !mVersion1Curve.empty()) {
      throw ShapeError{mVersion1Curve, "a curve {\"times\": [...], \"values\": [...]}"};
    }
    // Members that refer to others, which may come later in the text.
    const int modelCount = static_cast<int>(document.models.size());
    const JsonPlace takes = root.Member("takes");
    for (std::size_t t = 0; t < document.takes.size(); ++t) CheckTake(document.takes[t], takes.Element(t), modelCount);
    if (hasCurrentTake) {
      // With three takes the indices 0 to 2 pass; with no takes 0 still passes, which is what the
      // writer accepts as well.
      if (currentTake > (document.takes.empty() ? 0 : static_cast<long long>(document.takes.size()) - 1)) {
        FailAt(root.Member("currentTake"), "the index of a take");
      }
      document.currentTake = static_cast<int>(currentTake);
    }
    return document;
  }

 private:
  static constexpr const char* kVersions = "1 or 2 (the versions this host reads)";

  // The callback has to read the value it is called for. It gets the index both as a number and
  // inside the place, so that a message can point at the element.
  template <class Element>
  void ReadArray(const JsonPlace& at, const char* expected, Element&& element) {
    if (mJson.PeekKind() != Kind::kArray) FailAt(at, expected);
    mJson.BeginArray();
    for (std::size_t i = 0; mJson.NextElement(); ++i) element(at.Element(i), i);
  }

  // Reads the object's members: member(name, place) reads the value of each
  // of the names given; other members are skipped. A name given twice is
  // refused.
  template <class Member>
  void ReadObject(const JsonPlace& at, const char* expected, std::initializer_list<std::string_view> names,
                  Member&& member) {
    if (mJson.PeekKind() != Kind::kObject) FailAt(at, expected);
    mJson.BeginObject();
    // One bit per entry of names, in their order, so a list must stay shorter than 32 names; the
    // longest here has eight.
    std::uint32_t seen = 0;
    while (mJson.NextMember(mName)) {
      std::uint32_t bit = 1;
      for (std::string_view known : names) {
        if (known == mName) break;
        bit <<= 1;
      }
      // With the names "name" and "values", "values" stops at bit 2 and 2 >> 2 is 0. An unknown
      // name shifts past both to 4, and 4 >> 2 is 1, so its value is skipped.
      if (bit >> names.size()) {
        mJson.SkipValue();
        continue;
      }
      // The place is built from the caller's own name rather than from mName, which a nested
      // ReadObject overwrites while this place is still needed for messages.
      const JsonPlace place = at.Member(*(names.begin() + std::countr_zero(bit)));
      if (seen & bit) FailAt(place, "each member once");
      seen |= bit;
      // The name is a view of mName, so it holds only until the callback reads a nested object. A
      // callback must pick its branch first and not look at the name again after such a read.
      member(std::string_view(mName), place);
    }
  }

  std::string Text(const JsonPlace& at) {
    if (mJson.PeekKind() != Kind::kString) FailAt(at, "a text");
    std::string text;
    mJson.ReadString(text);
    return text;
  }

  bool Flag(const JsonPlace& at) {
    if (mJson.PeekKind() != Kind::kBool) FailAt(at, "true or false");
    return mJson.ReadBool();
  }

  // Both bounds are included. The message is the caller's, as the same range can mean an index, a
  // layer or a mode.
  long long Integer(const JsonPlace& at, long long min, long long max, const std::string& expected) {
    if (mJson.PeekKind() != Kind::kNumber) FailAt(at, expected);
    const JsonReader::Number number = mJson.ReadNumber();
    long long value = 0;
    const char* const end = number.text.data() + number.text.size();
    // Comparing the end pointer refuses a spelling that from_chars reads in part, such as the 1 of
    // 1e3.
    if (!number.integer || std::from_chars(number.text.data(), end, value).ptr != end || value < min || value > max) {
      FailAt(at, expected);
    }
    return value;
  }

  long long Ticks(const JsonPlace& at) {
    return Integer(at, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                   "a time in ticks (an integer)");
  }

  double ToDouble(const JsonReader::Number& number) {
    double value = 0.0;
    const char* const end = number.text.data() + number.text.size();
    // For a number out of range from_chars leaves the value unchanged and reports the same error
    // whether it was too small or too large. The strtod call below tells the two apart; it needs a
    // terminated string, hence the copy.
    const auto converted = std::from_chars(number.text.data(), end, value);
    if (converted.ec == std::errc() && converted.ptr == end) return value;
    // Too small to tell from zero reads as the nearest double; too large is a fault.
    value = std::strtod(std::string(number.text).c_str(), nullptr);
    // A number such as 1e400 ends up here. It is reported through mJson at its offset and not as a
    // ShapeError, so reading goes on with 0 and Parse finds the fault in the status afterwards.
    if (std::isinf(value)) {
      mJson.Reject(number.offset, "a number beyond the range of a double");
      return 0.0;
    }
    return value;
  }

  // A double: a number, or {"double": "nan" | "inf" | "-inf"}. False for a
  // value that is neither a number nor an object, which is not consumed.
  bool TryDouble(const JsonPlace& at, double& value, const char* expected = kNumberExpected) {
    const Kind kind = mJson.PeekKind();
    if (kind == Kind::kNumber) {
      value = ToDouble(mJson.ReadNumber());
      return true;
    }
    // The value is left unread so that the caller can report it.
    if (kind != Kind::kObject) return false;
    mJson.BeginObject();
    std::string name;
    // "double" has to be the first member and its value a string; the check for a further member
    // below makes it the sole one, so {"double": "nan", "x": 1} is refused.
    if (!mJson.NextMember(name) || name != "double" || mJson.PeekKind() != Kind::kString) FailAt(at, expected);
    mJson.ReadString(mText);
    if (mText == "nan") {
      value = std::numeric_limits<double>::quiet_NaN();
    } else if (mText == "inf") {
      value = std::numeric_limits<double>::infinity();
    } else if (mText == "-inf") {
      value = -std::numeric_limits<double>::infinity();
    } else {
      FailAt(at, expected);
    }
    if (mJson.NextMember(name)) FailAt(at, expected);
    return true;
  }

  double Double(const JsonPlace& at) {
    double value = 0.0;
    if (!TryDouble(at, value)) FailAt(at, kNumberExpected);
    return value;
  }

  FBVector3d Vector(const JsonPlace& at) {
    constexpr const char* expected = "three numbers [x, y, z]";
    if (mJson.PeekKind() != Kind::kArray) FailAt(at, expected);
    FBVector3d vector;
    std::size_t count = 0;
    mJson.BeginArray();
    while (mJson.NextElement()) {
      // A fourth number is refused before it is stored, since the vector has three components. Too
      // few are found after the loop.
      if (count == 3) FailAt(at, expected);
      vector[static_cast<int>(count)] = Double(at.Element(count));
      ++count;
    }
    if (count != 3) FailAt(at, expected);
    return vector;
  }

  FBTimeSpan Span(const JsonPlace& at) {
    constexpr const char* expected = "a span [start, stop] in ticks";
    if (mJson.PeekKind() != Kind::kArray) FailAt(at, expected);
    long long ends[2] = {};
    std::size_t count = 0;
    mJson.BeginArray();
    while (mJson.NextElement()) {
      // The array has room for two ends, so a third element must fail before the assignment.
      if (count == 2) FailAt(at, expected);
      ends[count] = Ticks(at.Element(count));
      ++count;
    }
    if (count != 2) FailAt(at, expected);
    return FBTimeSpan(ends[0], ends[1]);
  }

  // Reads the model at position index of the array. Its parent must be an earlier model, which
  // rules out cycles and means that the parent's depth is already known. For index 0 the range of
  // the parent is -1 to -1, so the first model has no parent.
  SceneModelEntry ReadModel(const JsonPlace& at, int index) {
    SceneModelEntry model;
    // These flags tell a member that was left out from one whose value equals the default of the
    // entry.
    bool hasKind = false, hasName = false, hasColor = false, hasLook = false;
    ReadObject(at, "a model {\"kind\", \"name\", ...}",
               {"kind", "name", "parent", "show", "translation", "rotation", "color", "look"},
               [&](std::string_view name, const JsonPlace& place) {
                 if (name == "kind") {
                   hasKind = true;
                   if (!ModelKindFromName(Text(place), model.kind))
                     FailAt(place, "\"null\", \"marker\", \"skeleton\" or \"model\"");
                 } else if (name == "name") {
                   hasName = true;
                   model.name = Text(place);
                 } else if (name == "parent") {
                   model.parent =
                       static_cast<int>(Integer(place, -1, index - 1, "-1 or the index of an earlier model"));
                 } else if (name == "show") {
                   model.show = Flag(place);
                 } else if (name == "translation") {
                   model.translation = Vector(place);
                 } else if (name == "rotation") {
                   model.rotation = Vector(place);
                 } else if (name == "color") {
                   hasColor = true;
                   const FBVector3d rgb = Vector(place);
                   model.color = FBColor(rgb[0], rgb[1], rgb[2]);
                 } else if (name == "look") {
                   hasLook = true;
                   model.look = static_cast<int>(
                       Integer(place, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "an integer"));
                 }
               });
    if (!hasKind) FailAt(at.Member("kind"), "a kind");
    if (!hasName) FailAt(at.Member("name"), "a long name");
    // This waits for the end of the object because "kind" may come after "color" or "look".
    if ((hasColor || hasLook) && model.kind != SceneModelKind::kMarker) {
      FailAt(at.Member(hasColor ? "color" : "look"), "no colour or look on a model that is not a marker");
    }
    // A chain of three models has the depths 0, 1 and 2. A depth of 1000 is accepted and 1001
    // refused, by the same rule as in WriteModels.
    const int depth = model.parent < 0 ? 0 : mModelDepths[static_cast<std::size_t>(model.parent)] + 1;
    if (depth > SceneDocument::kMaxModelDepth) FailAt(at.Member("parent"), kModelDepthExpected);
    // One depth per model in reading order keeps the positions equal to the model indices, which
    // the lookup of the parent depends on.
    mModelDepths.push_back(depth);
    return model;
  }

  // A number that mJson marks as an integer can stay an integer, and one it does not mark becomes
  // a double, so the spelling in the text decides the type a value has in the record.
  host::FbxValue FieldValue(const JsonPlace& at) {
    constexpr const char* expected = "a string, a number or {\"double\": \"nan\" | \"inf\" | \"-inf\"}";
    const Kind kind = mJson.PeekKind();
    if (kind == Kind::kString) {
      std::string text;
      mJson.ReadString(text);
      return text;
    }
    if (kind == Kind::kNumber) {
      const JsonReader::Number number = mJson.ReadNumber();
      long long integer = 0;
      const char* const end = number.text.data() + number.text.size();
      if (number.integer && std::from_chars(number.text.data(), end, integer).ptr == end) return integer;
      return ToDouble(number);
    }
    double value = 0.0;
    // TryDouble gets nothing but objects here, so it returns true or throws; the test of the kind
    // turns away arrays, flags and null.
    if (kind != Kind::kObject || !TryDouble(at, value, expected)) FailAt(at, expected);
    return value;
  }

  FBFbxObject ReadRecord(const JsonPlace& at) {
    FBFbxObject read;
    // This refers into the object that is returned, so the fields pushed below end up in the
    // result.
    auto& fields = host::Access::Record(read).fields;
    ReadArray(at, "an array of fields", [&](const JsonPlace& fieldAt, std::size_t) {
      constexpr const char* expected = "a field {\"name\": text, \"values\": [...]}";
      host::FbxField field;
      bool hasName = false, hasValues = false;
      ReadObject(fieldAt, expected, {"name", "values"}, [&](std::string_view name, const JsonPlace& place) {
        if (name == "name") {
          // Text is not used here because its message would point at the member, while a malformed
          // field is reported as a whole.
          if (mJson.PeekKind() != Kind::kString) FailAt(fieldAt, expected);
          hasName = true;
          mJson.ReadString(field.name);
        } else if (name == "values") {
          // ReadArray would refuse this too, but at the place of the member instead of the field.
          if (mJson.PeekKind() != Kind::kArray) FailAt(fieldAt, expected);
          hasValues = true;
          ReadArray(place, expected,
                    [&](const JsonPlace& valueAt, std::size_t) { field.values.push_back(FieldValue(valueAt)); });
        }
      });
      // An empty "values" array is accepted; a missing one is not.
      if (!hasName || !hasValues) FailAt(fieldAt, expected);
      fields.push_back(std::move(field));
    });
    return read;
  }

  SceneDeviceEntry ReadDevice(const JsonPlace& at) {
    SceneDeviceEntry device;
    bool hasName = false, hasClass = false, hasRecords = false;
    ReadObject(at, "a device {\"name\", \"class\", \"records\"}", {"name", "class", "recordMode", "records"},
               [&](std::string_view name, const JsonPlace& place) {
                 if (name == "name") {
                   hasName = true;
                   device.name = Text(place);
                 } else if (name == "class") {
                   hasClass = true;
                   device.className = Text(place);
                 } else if (name == "recordMode") {
                   device.recordMode = Flag(place);
                 } else if (name == "records") {
                   hasRecords = true;
                   // The phases are single bits and this is a mask of those seen in this device:
                   // after 1 and 4 it is 5, and a second 4 meets 5 & 4 and is refused.
                   int phasesSeen = 0;
                   ReadArray(place, "an array of records", [&](const JsonPlace& recordAt, std::size_t) {
                     SceneRecordEntry record;
                     bool hasPhase = false, hasFields = false;
                     ReadObject(recordAt, "a record {\"phase\", \"fields\"}", {"phase", "fields"},
                                [&](std::string_view member, const JsonPlace& in) {
                                  if (member == "phase") {
                                    hasPhase = true;
                                    const long long phase = Integer(in, 1, 4, "a phase: 1, 2 or 4");
                                    // The range 1 to 4 lets 3 through, which is the bits of 1 and
                                    // 2 together and no phase of its own.
                                    if (phase == 3) FailAt(in, "a phase: 1, 2 or 4");
                                    if (phasesSeen & phase) FailAt(in, "each phase once");
                                    phasesSeen |= static_cast<int>(phase);
                                    record.phase = static_cast<kFbxObjectStore>(phase);
                                  } else if (member == "fields") {
                                    hasFields = true;
                                    record.record = ReadRecord(in);
                                  }
                                });
                     if (!hasPhase) FailAt(recordAt.Member("phase"), "a phase");
                     if (!hasFields) FailAt(recordAt.Member("fields"), "an array of fields");
                     device.records.push_back(std::move(record));
                   });
                 }
               });
    if (!hasName) FailAt(at.Member("name"), "a text");
    if (!hasClass) FailAt(at.Member("class"), "a text");
    // The array has to be there even when it is empty, while "recordMode" may be left out.
    if (!hasRecords) FailAt(at.Member("records"), "an array of records");
    return device;
  }

  // A version 1 curve: [[time, value, interpolation, tangentMode], ...].
  host::CurveKeys ReadKeyList(const JsonPlace& at) {
    // Kept as text because Read may need it for a message after the whole document has been read.
    if (mVersion1Curve.empty()) mVersion1Curve = at.Pointer();
    constexpr const char* expected = "a key [time, value, interpolation, tangentMode]";
    // The vector is shared between curves. It must hold this curve's keys alone, or the first time
    // would be compared with the last key of another curve.
    mKeys.clear();
    ReadArray(at, "an array of keys", [&](const JsonPlace& keyAt, std::size_t) {
      if (mJson.PeekKind() != Kind::kArray) FailAt(keyAt, expected);
      FBFCurveKey key;
      std::size_t count = 0;
      mJson.BeginArray();
      while (mJson.NextElement()) {
        const JsonPlace part = keyAt.Element(count);
        // The count moves on before the part is read. A fifth part falls to the default and fails,
        // and fewer than four are caught after the loop.
        switch (count++) {
          case 0:
            key.time = Ticks(part);
            // Times must rise strictly, so 0, 10, 10 fails at the third key. The current key is
            // not in mKeys yet, which makes back() the previous one.
            if (!mKeys.empty() && !(mKeys.back().time < key.time)) FailAt(part, "a time after the previous key's");
            break;
          case 1:
            key.value = Double(part);
            break;
          case 2:
            key.interpolation = static_cast<FBInterpolation>(Integer(part, 0, 3, "an interpolation, 0 to 3"));
            break;
          case 3:
            key.tangentMode = static_cast<FBTangentMode>(Integer(part, 0, 3, "a tangent mode, 0 to 3"));
            break;
          default:
            FailAt(keyAt, expected);
        }
      }
      if (count != 4) FailAt(keyAt, expected);
      mKeys.push_back(key);
    });
    return host::CurveKeys(mKeys);
  }

  // "interpolation" or "tangentMode": one value for every key, or one per key.
  void ReadKeyModes(const JsonPlace& at, const char* expected, int& every, std::vector<std::uint8_t>& each) {
    // What is left from an earlier curve must go, because the array form below appends.
    each.clear();
    if (mJson.PeekKind() == Kind::kNumber) {
      every = static_cast<int>(Integer(at, 0, 3, expected));
      return;
    }
    ReadArray(at, expected, [&](const JsonPlace& modeAt, std::size_t) {
      each.push_back(static_cast<std::uint8_t>(Integer(modeAt, 0, 3, expected)));
    });
    // -1 lies outside the modes 0 to 3 and tells ReadCurve to take the mode of each key from the
    // list.
    every = -1;
  }

  // A version 2 curve; its times are kept in times[curve] for the curves after it.
  host::CurveKeys ReadCurve(const JsonPlace& at, std::size_t curve, std::vector<KeyTimes>& times) {
    if (mVersion2Curve.empty()) mVersion2Curve = at.Pointer();
    // Resizing can move the elements, so it has to come before the reference is taken. It also
    // gives an empty entry to an earlier curve that went through ReadKeyList and stored no times.
    times.resize(curve + 1);
    KeyTimes& own = times[curve];
    own = KeyTimes();
    bool hasTimes = false, hasValues = false;
    // A mode member that is left out means these values for the whole curve. WriteModes omits the
    // member for the same values, so the two places must change together. As they are not
    // negative, lists left over from another curve are not consulted.
    int interpolation = kFBInterpolationCubic, tangentMode = kFBTangentModeAuto;
    mValues.clear();
    ReadObject(at, "a curve {\"times\": [...], \"values\": [...]}", {"times", "values", "interpolation", "tangentMode"},
               [&](std::string_view name, const JsonPlace& place) {
                 if (name == "times") {
                   hasTimes = true;
                   if (mJson.PeekKind() == Kind::kNumber) {
                     // The range ends at the curve before this one. For curve 0 it is empty, so
                     // the first curve has to bring its own list.
                     const long long earlier = Integer(place, 0, static_cast<long long>(curve) - 1,
                                                       "the times of a key list, or the index of an earlier curve");
                     // The times are copied in full, so curve 2 may name curve 1 even if that one
                     // took its times from curve 0.
                     own = times[static_cast<std::size_t>(earlier)];
                   } else {
                     ReadTimes(place, own);
                   }
                 } else if (name == "values") {
                   hasValues = true;
                   ReadArray(place, "an array of values",
                             [&](const JsonPlace& valueAt, std::size_t) { mValues.push_back(Double(valueAt)); });
                 } else if (name == "interpolation") {
                   ReadKeyModes(place, "an interpolation, 0 to 3", interpolation, mInterpolations);
                 } else if (name == "tangentMode") {
                   ReadKeyModes(place, "a tangent mode, 0 to 3", tangentMode, mTangentModes);
                 }
               });
    if (!hasTimes) FailAt(at.Member("times"), "the times of the keys");
    if (!hasValues) FailAt(at.Member("values"), "the values of the keys");
    // The counts are compared before the runs are expanded. The times [0,[1,1000000000]] are a
    // short text for a billion and one keys; asking for as many values ties the work to the size
    // of the text and keeps the index k within mValues.
    const std::size_t count = own.Count();
    if (mValues.size() != count) FailAt(at.Member("values"), "one value per key: " + std::to_string(count));
    if (interpolation < 0 && mInterpolations.size() != count) {
      FailAt(at.Member("interpolation"), "one interpolation per key: " + std::to_string(count));
    }
    if (tangentMode < 0 && mTangentModes.size() != count) {
      FailAt(at.Member("tangentMode"), "one tangent mode per key: " + std::to_string(count));
    }
    host::CurveKeysBuilder keys(count);
    std::size_t k = 0;
    own.ForEach([&](FBTime time) {
      keys.Append(FBFCurveKey{time, mValues[k],
                              static_cast<FBInterpolation>(interpolation < 0 ? mInterpolations[k] : interpolation),
                              static_cast<FBTangentMode>(tangentMode < 0 ? mTangentModes[k] : tangentMode)});
      ++k;
    });
    return keys.Finish();
  }

  // The first element is a time and the later ones are steps: [0,[10,3],5] gives the keys 0, 10,
  // 20, 30 and 35. An empty list leaves the times without keys.
  void ReadTimes(const JsonPlace& at, KeyTimes& times) {
    constexpr const char* stepExpected = "a step to the next key (a positive integer) or [step, count]";
    ReadArray(at, "the times of a key list, or the index of an earlier curve",
              [&](const JsonPlace& timeAt, std::size_t i) {
                if (i == 0) {
                  times.Start(Ticks(timeAt));
                  return;
                }
                // A bare step is a run of one, so the count stays 1 unless the [step, count] form
                // replaces it.
                KeyTimes::Run run{0, 1};
                if (mJson.PeekKind() == Kind::kArray) {
                  std::size_t count = 0;
                  mJson.BeginArray();
                  while (mJson.NextElement()) {
                    const JsonPlace part = timeAt.Element(count);
                    if (count == 0) run.step = Integer(part, 1, std::numeric_limits<long long>::max(), stepExpected);
                    if (count == 1) run.count = Integer(part, 1, std::numeric_limits<long long>::max(), stepExpected);
                    // The first two parts are stored by now; a third fails here without being
                    // read.
                    if (count++ >= 2) FailAt(timeAt, stepExpected);
                  }
                  if (count != 2) FailAt(timeAt, stepExpected);
                } else {
                  run.step = Integer(timeAt, 1, std::numeric_limits<long long>::max(), stepExpected);
                }
                // Add refuses a run whose last time or number of keys would overflow. Since steps
                // and counts are at least 1, the times rise strictly without a check per key.
                if (!times.Add(run)) FailAt(timeAt, "a step that keeps the keys within the range of times");
              });
  }

  SceneAnimationEntry ReadAnimation(const JsonPlace& at) {
    // A curve names an earlier one by its index within the same animation, so the times of the
    // previous animation must not remain.
    mTimes.clear();
    SceneAnimationEntry animation;
    bool hasModel = false, hasProperty = false, hasCurves = false;
    ReadObject(at, "an animation {\"model\", \"property\", \"layer\", \"curves\"}",
               {"model", "property", "layer", "curves"}, [&](std::string_view name, const JsonPlace& place) {
                 if (name == "model") {
                   hasModel = true;
                   // The models may come later in the text, so this checks no more than the int
                   // range; CheckTake compares the index with their number.
                   animation.model =
                       static_cast<int>(Integer(place, 0, std::numeric_limits<int>::max(), "the index of a model"));
                 } else if (name == "property") {
                   hasProperty = true;
                   animation.property = Text(place);
                   if (animation.property.empty()) FailAt(place, "a property name");
                 } else if (name == "layer") {
                   animation.layer =
                       static_cast<int>(Integer(place, 0, SceneDocument::kMaxLayers - 1, "a layer of the take"));
                 } else if (name == "curves") {
                   hasCurves = true;
                   ReadArray(place, "an array of curves", [&](const JsonPlace& curveAt, std::size_t c) {
                     // The form of the value picks the reader, as the version may not be known
                     // yet. What is neither an array nor an object goes to ReadCurve too, where
                     // ReadObject refuses it.
                     if (mJson.PeekKind() == Kind::kArray) {
                       animation.curves.push_back(ReadKeyList(curveAt));
                     } else {
                       animation.curves.push_back(ReadCurve(curveAt, c, mTimes));
                     }
                   });
                 }
               });
    if (!hasModel) FailAt(at.Member("model"), "a model index");
    if (!hasProperty) FailAt(at.Member("property"), "a property name");
    if (!hasCurves) FailAt(at.Member("curves"), "an array of curves");
    return animation;
  }

  SceneTakeEntry ReadTake(const JsonPlace& at) {
    SceneTakeEntry take;
    bool hasName = false;
    long long currentLayer = 0;
    ReadObject(at, "a take {\"name\", ...}",
               {"name", "layers", "currentLayer", "localTimeSpan", "referenceTimeSpan", "animations"},
               [&](std::string_view name, const JsonPlace& place) {
                 if (name == "name") {
                   hasName = true;
                   take.name = Text(place);
                 } else if (name == "layers") {
                   take.layerCount =
                       static_cast<int>(Integer(place, 1, SceneDocument::kMaxLayers, kLayerCountExpected));
                 } else if (name == "currentLayer") {
                   // "layers" may follow this member, so the bound is the highest layer a take can
                   // have. CheckTake later holds it against the take's own count.
                   currentLayer = Integer(place, 0, SceneDocument::kMaxLayers - 1, "a layer of the take");
                 } else if (name == "localTimeSpan") {
                   take.localTimeSpan = Span(place);
                 } else if (name == "referenceTimeSpan") {
                   take.referenceTimeSpan = Span(place);
                 } else if (name == "animations") {
                   ReadArray(place, "an array of animations", [&](const JsonPlace& animationAt, std::size_t) {
                     take.animations.push_back(ReadAnimation(animationAt));
                   });
                 }
               });
    if (!hasName) FailAt(at.Member("name"), "a text");
    take.currentLayer = static_cast<int>(currentLayer);
    return take;
  }

  JsonReader mJson;
  // Scratch strings: mText for the format and the named doubles, mName for the member that
  // ReadObject is at.
  std::string mText, mName;
  // Indexed by model, with 0 for a model without a parent.
  std::vector<int> mModelDepths;
  // The first curve of each version, for a document whose version says otherwise.
  std::string mVersion1Curve, mVersion2Curve;
  // Reused from curve to curve.
  std::vector<FBFCurveKey> mKeys;
  std::vector<double> mValues;
  std::vector<std::uint8_t> mInterpolations, mTangentModes;
  // The times of the current animation's version 2 curves, indexed by curve.
  std::vector<KeyTimes> mTimes;
};

}  // namespace

Status SceneDocument::Parse(std::string_view text, std::string_view sourceName, SceneDocument& document) {
  const std::string source(sourceName);
  // Checked ahead of the read, so an oversized text costs no parsing.
  if (text.size() > kMaxFileBytes) {
    return Status::Error(source + ": larger than " + std::to_string(kMaxFileBytes) + " bytes");
  }
  // A fault in the JSON comes first: after it the reader reads on with empty
  // values, and what it then finds wrong with the shape is a consequence.
  DocumentReader reader(text);
  SceneDocument read;
  try {
    read = reader.Read();
  } catch (const ShapeError& error) {
    if (const Status json = reader.JsonStatus(); !json) return Status::Error(source + ": " + json.message());
    return Status::Error(source + ": " + error.where + ": expected " + error.expected);
  }
  // A fault in the JSON can leave a shape that still fits, so a normal return is no proof of a
  // good text.
  if (const Status json = reader.JsonStatus(); !json) return Status::Error(source + ": " + json.message());
  // The caller's document is replaced only here; after a failure it is as it was.
  document = std::move(read);
  return Status::Ok();
}

}  // namespace animhost
