// Writing a scene document: the text straight from the document, checked as
// it is written, a model and a field a line, a curve's keys as arrays.
#include <algorithm>
#include <string>

#include "animhost/scene_document.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"
#include "json_place.h"
#include "json_reader.h"
#include "json_writer.h"
#include "scene_document_shape.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

// Appends the document to the caller's string member by member and throws a ShapeError through
// FailAt at the first thing the reader would refuse. By then part of the text has been appended,
// so the string is of use only when Write returns. Takes are checked by the CheckTake that the
// reader uses; the rules for parents, phases and modes are repeated here and must stay in step
// with DocumentReader.
class DocumentWriter {
 public:
  explicit DocumentWriter(std::string& text) : mText(text) {}

  // Each member after "format" brings its own leading comma and line break, so a new one can be
  // put in without touching its neighbours.
  void Write(const SceneDocument& document) {
    const JsonPlace root = JsonPlace::Root();
    mText += "{\n  \"format\": ";
    AppendJsonString(mText, SceneDocument::kFormat);
    mText += ",\n  \"version\": ";
    AppendJsonInteger(mText, SceneDocument::kVersion);
    WriteModels(document.models, root.Member("models"));
    WriteDevices(document.devices, root.Member("devices"));
    WriteTakes(document, root.Member("takes"));
    // Without takes the index must be 0, as in DocumentReader::Read.
    const long long lastTake = document.takes.empty() ? 0 : static_cast<long long>(document.takes.size()) - 1;
    if (document.currentTake < 0 || document.currentTake > lastTake) {
      FailAt(root.Member("currentTake"), "the index of a take");
    }
    mText += ",\n  \"currentTake\": ";
    AppendJsonInteger(mText, document.currentTake);
    WriteOthers(document.other, root);
    mText += "\n}\n";
  }

 private:
  // ",\n" and the indentation of a member or an element at this level.
  void Next(bool& first, int level) {
    // The comma goes before an element instead of after it, so the last one needs no special case.
    // The caller starts a new flag at true for each array.
    if (!first) mText += ',';
    first = false;
    mText += '\n';
    mText.append(static_cast<std::size_t>(2 * level), ' ');
  }
  // An empty array closes on its own line as []. Otherwise the bracket gets a new line: level 1
  // indents it by two spaces.
  void Close(bool empty, int level, char bracket) {
    if (!empty) {
      mText += '\n';
      mText.append(static_cast<std::size_t>(2 * level), ' ');
    }
    mText += bracket;
  }
  void Name(const char* name) {
    mText += '"';
    mText += name;
    mText += "\": ";
  }

  void Vector(const FBVector3d& vector) {
    mText += '[';
    for (int i = 0; i < 3; ++i) {
      if (i) mText += ", ";
      AppendJsonDouble(mText, vector[i]);
    }
    mText += ']';
  }

  void WriteModels(const std::vector<SceneModelEntry>& models, const JsonPlace& at) {
    mText += ",\n  \"models\": [";
    std::vector<int> depths;
    depths.reserve(models.size());
    bool first = true;
    for (std::size_t i = 0; i < models.size(); ++i) {
      const SceneModelEntry& model = models[i];
      const JsonPlace modelAt = at.Element(i);
      // This has to precede the lookup below, since depths holds entries just for the models
      // before this one.
      if (model.parent < -1 || model.parent >= static_cast<long long>(i)) {
        FailAt(modelAt.Member("parent"), "-1 or the index of an earlier model");
      }
      const int depth = model.parent < 0 ? 0 : depths[static_cast<std::size_t>(model.parent)] + 1;
      if (depth > SceneDocument::kMaxModelDepth) FailAt(modelAt.Member("parent"), kModelDepthExpected);
      depths.push_back(depth);
      Next(first, 2);
      mText += "{\"kind\": ";
      AppendJsonString(mText, SceneModelKindName(model.kind));
      mText += ", \"name\": ";
      AppendJsonString(mText, model.name);
      mText += ", \"parent\": ";
      AppendJsonInteger(mText, model.parent);
      mText += model.show ? ", \"show\": true" : ", \"show\": false";
      mText += ", \"translation\": ";
      Vector(model.translation);
      mText += ", \"rotation\": ";
      Vector(model.rotation);
      // The reader refuses a colour or look on other kinds, so what such a model holds in these
      // two fields is not written.
      if (model.kind == SceneModelKind::kMarker) {
        mText += ", \"color\": ";
        Vector(FBVector3d(model.color[0], model.color[1], model.color[2]));
        mText += ", \"look\": ";
        AppendJsonInteger(mText, model.look);
      }
      mText += '}';
    }
    Close(models.empty(), 1, ']');
  }

  // Writes the alternative the value holds. The reader decides between integer and double by the
  // spelling of the number, so the doubles of a field go through their own form of the call.
  void Value(const host::FbxValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
      AppendJsonString(mText, *text);
    } else if (const auto* integer = std::get_if<kLongLong>(&value)) {
      AppendJsonInteger(mText, *integer);
    } else {
      AppendJsonDouble(mText, std::get<double>(value), true);
    }
  }

  void WriteDevices(const std::vector<SceneDeviceEntry>& devices, const JsonPlace& at) {
    mText += ",\n  \"devices\": [";
    bool first = true;
    for (std::size_t d = 0; d < devices.size(); ++d) {
      const SceneDeviceEntry& device = devices[d];
      Next(first, 2);
      mText += "{\n      \"name\": ";
      AppendJsonString(mText, device.name);
      mText += ",\n      \"class\": ";
      AppendJsonString(mText, device.className);
      mText += device.recordMode ? ",\n      \"recordMode\": true" : ",\n      \"recordMode\": false";
      mText += ",\n      \"records\": [";
      const JsonPlace deviceAt = at.Element(d);
      const JsonPlace recordsAt = deviceAt.Member("records");
      int phasesSeen = 0;
      bool firstRecord = true;
      for (std::size_t r = 0; r < device.records.size(); ++r) {
        const SceneRecordEntry& record = device.records[r];
        const int phase = static_cast<int>(record.phase);
        const JsonPlace recordAt = recordsAt.Element(r);
        const JsonPlace phaseAt = recordAt.Member("phase");
        // The three phases are distinct bits, which lets phasesSeen work as a mask: after phases 1
        // and 2 it is 3, and a second 2 is refused.
        if (phase != 1 && phase != 2 && phase != 4) FailAt(phaseAt, "a phase: 1, 2 or 4");
        if (phasesSeen & phase) FailAt(phaseAt, "each phase once");
        phasesSeen |= phase;
        Next(firstRecord, 4);
        mText += "{\"phase\": ";
        AppendJsonInteger(mText, phase);
        mText += ", \"fields\": [";
        const auto& fields = host::Access::Record(record.record).fields;
        bool firstField = true;
        for (const host::FbxField& field : fields) {
          Next(firstField, 5);
          mText += "{\"name\": ";
          AppendJsonString(mText, field.name);
          mText += ", \"values\": [";
          for (std::size_t v = 0; v < field.values.size(); ++v) {
            if (v) mText += ", ";
            Value(field.values[v]);
          }
          mText += "]}";
        }
        Close(fields.empty(), 4, ']');
        mText += '}';
      }
      Close(device.records.empty(), 3, ']');
      mText += "\n    }";
    }
    Close(devices.empty(), 1, ']');
  }

  void Span(const FBTimeSpan& span) {
    mText += '[';
    AppendJsonInteger(mText, span.GetStart().Get());
    mText += ", ";
    AppendJsonInteger(mText, span.GetStop().Get());
    mText += ']';
  }

  void WriteTakes(const SceneDocument& document, const JsonPlace& at) {
    mText += ",\n  \"takes\": [";
    bool first = true;
    for (std::size_t t = 0; t < document.takes.size(); ++t) {
      const SceneTakeEntry& take = document.takes[t];
      const JsonPlace takeAt = at.Element(t);
      // Covers the layers, the model indices, the number of curves and duplicate animations, so
      // the loops below write these without further checks.
      CheckTake(take, takeAt, static_cast<int>(document.models.size()));
      Next(first, 2);
      mText += "{\n      \"name\": ";
      AppendJsonString(mText, take.name);
      mText += ",\n      \"layers\": ";
      AppendJsonInteger(mText, take.layerCount);
      mText += ",\n      \"currentLayer\": ";
      AppendJsonInteger(mText, take.currentLayer);
      mText += ",\n      \"localTimeSpan\": ";
      Span(take.localTimeSpan);
      mText += ",\n      \"referenceTimeSpan\": ";
      Span(take.referenceTimeSpan);
      mText += ",\n      \"animations\": [";
      bool firstAnimation = true;
      for (std::size_t a = 0; a < take.animations.size(); ++a) {
        const SceneAnimationEntry& animation = take.animations[a];
        Next(firstAnimation, 4);
        mText += "{\n          \"model\": ";
        AppendJsonInteger(mText, animation.model);
        mText += ",\n          \"property\": ";
        AppendJsonString(mText, animation.property);
        mText += ",\n          \"layer\": ";
        AppendJsonInteger(mText, animation.layer);
        mText += ",\n          \"curves\": [";
        const JsonPlace animationsAt = takeAt.Member("animations");
        const JsonPlace animationAt = animationsAt.Element(a);
        const JsonPlace curvesAt = animationAt.Member("curves");
        bool firstCurve = true;
        for (std::size_t c = 0; c < animation.curves.size(); ++c) {
          Next(firstCurve, 6);
          WriteCurve(animation.curves, c, curvesAt.Element(c));
        }
        Close(animation.curves.empty(), 5, ']');
        mText += "\n        }";
      }
      Close(take.animations.empty(), 3, ']');
      mText += "\n    }";
    }
    Close(document.takes.empty(), 1, ']');
  }

  // Compares the times alone; values and modes may differ. Two curves without keys count as equal.
  static bool SameTimes(const host::CurveKeys& a, const host::CurveKeys& b) {
    if (a.GetCount() != b.GetCount()) return false;
    // The two curves may be cut into chunks at different keys, so b has its own position. With
    // chunks of 4 and 2 keys against 3 and 3, b moves to its second chunk while a is still in its
    // first. The equal counts checked above keep b from running out before a.
    std::size_t bChunk = 0, bAt = 0;
    for (std::size_t c = 0; c < a.GetChunkCount(); ++c) {
      for (const FBFCurveKey& key : a.GetChunk(c)) {
        if (key.time != b.GetChunk(bChunk)[bAt].time) return false;
        if (++bAt == b.GetChunk(bChunk).size()) {
          ++bChunk;
          bAt = 0;
        }
      }
    }
    return true;
  }

  // "times": the first time, then the steps between keys, equal steps in runs.
  void WriteTimes(const host::CurveKeys& keys, const JsonPlace& at) {
    mText += '[';
    bool started = false;
    long long previous = 0, step = 0, count = 0;
    std::size_t index = 0;
    // Writes the pending run and empties it. One step is a bare number and several become
    // [step,count], so the times 0, 10, 20, 30, 35 give [0,[10,3],5]. The comma in front relies on
    // the first time having been written.
    const auto flush = [&] {
      if (count == 0) return;
      mText += ',';
      if (count == 1) {
        AppendJsonInteger(mText, step);
      } else {
        mText += '[';
        AppendJsonInteger(mText, step);
        mText += ',';
        AppendJsonInteger(mText, count);
        mText += ']';
      }
      count = 0;
    };
    for (std::size_t c = 0; c < keys.GetChunkCount(); ++c) {
      for (const FBFCurveKey& key : keys.GetChunk(c)) {
        const long long time = key.time.Get();
        if (!started) {
          AppendJsonInteger(mText, time);
          started = true;
        } else {
          long long next = 0;
          // The reader accepts positive steps only. The difference must also fit a long long,
          // which it does not between times near the two ends of the range.
          if (time <= previous || __builtin_sub_overflow(time, previous, &next)) {
            FailAt(at.Element(index), "a time after the previous key's");
          }
          // The old run has to be written before its step is replaced.
          if (count > 0 && next != step) flush();
          step = next;
          ++count;
        }
        previous = time;
        ++index;
      }
    }
    // The last run is still pending when the keys end. With one key or none there is no run and
    // this adds nothing.
    flush();
    mText += ']';
  }

  // Writes one mode of the keys in its shortest form: nothing when the whole curve has the
  // default, one number when the keys agree, otherwise a list. With the modes 1, 1, 1 it writes 1,
  // and with 1, 2, 1 it writes [1,2,1].
  template <class Mode>
  void WriteModes(const host::CurveKeys& keys, const char* name, Mode FBFCurveKey::*mode, int byDefault) {
    // Front below needs a key, and a curve without keys has no modes to write.
    if (keys.IsEmpty()) return;
    const Mode every = keys.Front().*mode;
    bool same = true;
    for (std::size_t c = 0; c < keys.GetChunkCount() && same; ++c) {
      for (const FBFCurveKey& key : keys.GetChunk(c)) same = same && key.*mode == every;
    }
    // byDefault has to equal what ReadCurve assumes for a missing member, or a curve would read
    // back with another mode.
    if (same && static_cast<int>(every) == byDefault) return;
    mText += ", \"";
    mText += name;
    mText += "\": ";
    if (same) {
      AppendJsonInteger(mText, static_cast<int>(every));
      return;
    }
    mText += '[';
    bool first = true;
    for (std::size_t c = 0; c < keys.GetChunkCount(); ++c) {
      for (const FBFCurveKey& key : keys.GetChunk(c)) {
        if (!first) mText += ',';
        first = false;
        AppendJsonInteger(mText, static_cast<int>(key.*mode));
      }
    }
    mText += ']';
  }

  void WriteCurve(const std::vector<host::CurveKeys>& curves, std::size_t index, const JsonPlace& at) {
    const host::CurveKeys& keys = curves[index];
    for (std::size_t c = 0; c < keys.GetChunkCount(); ++c) {
      for (const FBFCurveKey& key : keys.GetChunk(c)) {
        // Tested for the whole curve first, because WriteModes casts the modes without looking at
        // their range and the reader takes 0 to 3.
        const int interpolation = static_cast<int>(key.interpolation), tangent = static_cast<int>(key.tangentMode);
        if (interpolation < 0 || interpolation > 3) FailAt(at.Member("interpolation"), "an interpolation, 0 to 3");
        if (tangent < 0 || tangent > 3) FailAt(at.Member("tangentMode"), "a tangent mode, 0 to 3");
      }
    }
    mText += "{\"times\": ";
    // The curve's own index stands for no match. The search stops at the first earlier curve with
    // the same times, which is one that wrote its list in full: of three curves with equal times,
    // the second and the third both write 0.
    std::size_t same = index;
    for (std::size_t earlier = 0; earlier < index && same == index; ++earlier) {
      if (SameTimes(curves[earlier], keys)) same = earlier;
    }
    if (same < index) {
      AppendJsonInteger(mText, static_cast<long long>(same));
    } else {
      WriteTimes(keys, at.Member("times"));
    }
    mText += ", \"values\": [";
    bool first = true;
    // One value per key in key order; the reader refuses a curve whose number of values differs
    // from its number of times.
    for (std::size_t c = 0; c < keys.GetChunkCount(); ++c) {
      for (const FBFCurveKey& key : keys.GetChunk(c)) {
        if (!first) mText += ',';
        first = false;
        AppendJsonDouble(mText, key.value);
      }
    }
    mText += ']';
    WriteModes(keys, "interpolation", &FBFCurveKey::interpolation, kFBInterpolationCubic);
    WriteModes(keys, "tangentMode", &FBFCurveKey::tangentMode, kFBTangentModeAuto);
    mText += '}';
  }

  // Puts back the members that the reader kept as text. They need checks of their own because a
  // document can also be filled in by code, with names or text that would not read back.
  void WriteOthers(const std::vector<SceneOtherMember>& others, const JsonPlace& root) {
    // These are the names that Write produces and Read handles; a member added to either belongs
    // here too, or it could appear twice in the text.
    static constexpr std::string_view kKnown[] = {"format", "version", "models", "devices", "takes", "currentTake"};
    std::set<std::string_view> seen;
    for (const SceneOtherMember& other : others) {
      const JsonPlace at = root.Member(other.name);
      for (std::string_view known : kKnown) {
        if (other.name == known) FailAt(at, "a member that the host does not write itself");
      }
      if (!seen.insert(other.name).second) FailAt(at, "each member once");
      mText += ",\n  ";
      AppendJsonString(mText, other.name);
      mText += ": ";
      // The value sits one level inside the root object, so it gets one level less than the whole
      // document may have.
      JsonReader value(other.json, SceneDocument::kMaxDepth - 1);
      // The copy reaches mText before the status is known. A fault found below throws, and ToText
      // then drops the whole text.
      value.SkipValue(&mText);
      value.ExpectEnd();
      if (const Status read = value.GetStatus(); !read) FailAt(at, "JSON text (" + read.message() + ")");
    }
  }

  std::string& mText;
};

// About the size of the text, so that it is not copied as it grows.
std::size_t EstimatedBytes(const SceneDocument& document) {
  // A rough guess: an animation with three curves of 100 keys adds 3 * (64 + 1200) = 3792 to the
  // 4096 to begin with. If it is too low the string still grows as needed, so it affects speed and
  // not the result.
  std::size_t bytes = 4096;
  for (const SceneModelEntry& model : document.models) bytes += 150 + model.name.size();
  for (const SceneDeviceEntry& device : document.devices) {
    for (const SceneRecordEntry& record : device.records) {
      for (const host::FbxField& field : host::Access::Record(record.record).fields)
        bytes += 32 + 12 * field.values.size();
    }
  }
  for (const SceneTakeEntry& take : document.takes) {
    for (const SceneAnimationEntry& animation : take.animations) {
      for (const host::CurveKeys& curve : animation.curves) bytes += 64 + 12 * curve.GetCount();
    }
  }
  return bytes;
}

}  // namespace

// The inverse of ModelKindFromName, through the same table. A value outside the table gives
// "model"; a negative one becomes a huge index in the cast and is caught by the same comparison.
const char* SceneModelKindName(SceneModelKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kModelKindNames) ? kModelKindNames[index] : "model";
}

// The count of the longest curve, not a sum: curves of 3, 5 and 0 keys give 5, and an animation
// without curves gives 0.
std::size_t AnimationKeyCount(const SceneAnimationEntry& animation) {
  std::size_t most = 0;
  for (const host::CurveKeys& curve : animation.curves) most = std::max(most, curve.GetCount());
  return most;
}

Status SceneDocument::ToText(std::string& text) const {
  std::string written;
  // The limit caps the guess, so a huge scene does not reserve more than a text may have.
  written.reserve(std::min(EstimatedBytes(*this), kMaxFileBytes));
  try {
    DocumentWriter(written).Write(*this);
  } catch (const ShapeError& error) {
    return Status::Error("the scene cannot be written: " + error.where + ": expected " + error.expected);
  }
  // The size is known for certain only now, as the reservation was a guess. Parse refuses a text
  // above the same limit, so such a text could not be read back.
  if (written.size() > kMaxFileBytes) {
    return Status::Error("the scene cannot be written: its text is larger than " + std::to_string(kMaxFileBytes) +
                         " bytes");
  }
  // The caller's string changes only on success; the failures above leave it as it was.
  text.swap(written);
  return Status::Ok();
}

}  // namespace animhost
