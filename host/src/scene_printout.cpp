/*
 * Writes a SceneDocument as readable text to a C stream: the models as an indented tree, then the
 * devices with their stored records, then the takes with key counts, time spans and capture
 * timing. It works from the document alone and needs no runtime. Names and string values pass
 * through displayText on their way out. Model indices are checked before use, so an odd one gives
 * an unindented line or a question mark instead of a read outside the list.
 */
#include "animhost/scene_printout.h"

#include <algorithm>
#include <string>
#include <vector>

#include "animhost/take_timing.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"
#include "ravlo/cli/display_text.h"

using namespace ORSDK2015;

namespace animhost {
namespace {

// Values of a record field shown before the rest is only counted.
constexpr std::size_t kShownValues = 8;

std::string Quoted(std::string_view text) { return "\"" + ravlo::cli::displayText(text) + "\""; }

// %g keeps six significant digits and drops trailing zeros: 0.50 prints as 0.5 and 1234567 as
// 1.23457e+06. The longest such text fits well within the buffer.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

std::string Vector(const FBVector3d& vector) {
  return "(" + Number(vector[0]) + ", " + Number(vector[1]) + ", " + Number(vector[2]) + ")";
}

// Number's six digits apply here too, so 12345.678 seconds print as 12345.7 s.
std::string Seconds(FBTime time) { return Number(time.GetSecondDouble()) + " s"; }

// A time of the reference (timecode) time line as a time of day,
// hours:minutes:seconds.milliseconds.
std::string ClockText(FBTime time) {
  const kLongLong ticks = time.Get();
  // The sign is removed here and printed on its own, because % on a negative number would put
  // minus signs inside the parts. 3723004 milliseconds give 01:02:03.004, and -1500 give
  // -00:00:01.500. Hours are not wrapped at 24.
  const kLongLong milliseconds = (ticks < 0 ? -ticks : ticks) / FBTime::kTicksPerMillisecond;
  char text[48];
  std::snprintf(text, sizeof(text), "%s%02lld:%02lld:%02lld.%03lld", ticks < 0 ? "-" : "", milliseconds / 3600000,
                milliseconds / 60000 % 60, milliseconds / 1000 % 60, milliseconds % 1000);
  return text;
}

// Integers are printed in full instead of through Number, which would round them to six digits.
// What is neither text nor integer must be a double, or std::get throws.
std::string ValueText(const host::FbxValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return Quoted(*text);
  if (const auto* integer = std::get_if<kLongLong>(&value)) return std::to_string(*integer);
  return Number(std::get<double>(value));
}

const char* PhaseName(kFbxObjectStore phase) {
  switch (phase) {
    case kFbxObjectStoreBegin:
      return "begin";
    case kFbxObjectStoreData:
      return "data";
    case kFbxObjectStoreEnd:
      return "end";
  }
  // Reached when a stored phase is none of the three values; PrintDevices prints the number beside
  // it.
  return "?";
}

void PrintModels(const SceneDocument& document, std::FILE* out) {
  std::fprintf(out, "Models (%zu)\n", document.models.size());
  std::vector<int> depths(document.models.size(), 0);
  std::string line;
  for (std::size_t i = 0; i < document.models.size(); ++i) {
    const SceneModelEntry& model = document.models[i];
    // Only a parent earlier in the list has its depth worked out already. With any other parent
    // index the model keeps depth 0 and prints like a root.
    if (model.parent >= 0 && static_cast<std::size_t>(model.parent) < i) {
      depths[i] = depths[static_cast<std::size_t>(model.parent)] + 1;
    }
    // Two spaces plus two for each level, up to kIndentedDepth levels; deeper models stay at that
    // indent and state their depth in brackets. The assign also clears the text of the previous
    // model.
    line.assign(static_cast<std::size_t>(2 + 2 * std::min(depths[i], kIndentedDepth)), ' ');
    if (depths[i] > kIndentedDepth) line += "[depth " + std::to_string(depths[i]) + "] ";
    line +=
        ravlo::cli::displayText(model.name) + "  " + SceneModelKindName(model.kind) + (model.show ? "" : ", hidden");
    line += "  t " + Vector(model.translation) + "  r " + Vector(model.rotation);
    if (model.kind == SceneModelKind::kMarker) {
      line += "  colour " + Vector(FBVector3d(model.color[0], model.color[1], model.color[2])) + "  look " +
              std::to_string(model.look);
    }
    line += '\n';
    std::fputs(line.c_str(), out);
  }
}

void PrintDevices(const SceneDocument& document, std::FILE* out) {
  std::fprintf(out, "\nDevices (%zu)\n", document.devices.size());
  for (const SceneDeviceEntry& device : document.devices) {
    std::fprintf(out, "  %s  class %s%s\n", Quoted(device.name).c_str(),
                 ravlo::cli::displayText(device.className).c_str(), device.recordMode ? ", record mode" : "");
    for (const SceneRecordEntry& record : device.records) {
      const auto& fields = host::Access::Record(record.record).fields;
      std::fprintf(out, "    phase %d (%s): %zu field%s\n", static_cast<int>(record.phase), PhaseName(record.phase),
                   fields.size(), fields.size() == 1 ? "" : "s");
      for (const host::FbxField& field : fields) {
        std::string values;
        // A field with ten values shows the first eight and then "... (10 values)"; one with
        // exactly eight has no such ending.
        for (std::size_t i = 0; i < field.values.size() && i < kShownValues; ++i) {
          values += (i ? ", " : "") + ValueText(field.values[i]);
        }
        if (field.values.size() > kShownValues) values += ", ... (" + std::to_string(field.values.size()) + " values)";
        std::fprintf(out, "      %s: %s\n", ravlo::cli::displayText(field.name).c_str(), values.c_str());
      }
    }
  }
}

// The capture that the keys hold: its rate, and the frames missing from it.
void PrintTakeTiming(const SceneTakeEntry& take, std::FILE* out) {
  // Gathers the key times of all curves in the take, one curve at a time, so the timing is
  // measured over the whole take and not per property.
  std::vector<kLongLong> times;
  std::vector<kLongLong> curveTimes;
  for (const SceneAnimationEntry& animation : take.animations) {
    for (const host::CurveKeys& curve : animation.curves) {
      curveTimes.clear();
      for (std::size_t c = 0; c < curve.GetChunkCount(); ++c) {
        for (const FBFCurveKey& key : curve.GetChunk(c)) curveTimes.push_back(key.time.Get());
      }
      MergeKeyTimes(times, curveTimes);
    }
  }
  const TakeTiming timing = MeasureTakeTiming(times);
  // Without a positive rate there is nothing to report, so the line is left out.
  if (timing.rateHz <= 0.0) return;
  std::fprintf(out, "    captured at %s Hz: %lld frames keyed, %lld frames missing\n", Number(timing.rateHz).c_str(),
               timing.keyedFrames, timing.missingFrames);
}

void PrintTakes(const SceneDocument& document, std::FILE* out) {
  std::fprintf(out, "\nTakes (%zu)\n", document.takes.size());
  for (std::size_t t = 0; t < document.takes.size(); ++t) {
    const SceneTakeEntry& take = document.takes[t];
    // The sum of the per-property counts printed further down, each from AnimationKeyCount.
    kLongLong keys = 0;
    for (const SceneAnimationEntry& animation : take.animations)
      keys += static_cast<kLongLong>(AnimationKeyCount(animation));
    // The local span is shown in seconds, the reference span as times of day, since it lies on the
    // timecode time line.
    std::fprintf(out,
                 "  %s%s: %d layer%s (current %d), %zu animated properties, %lld keys, local span %s to %s, "
                 "reference span %s to %s\n",
                 Quoted(take.name).c_str(), static_cast<int>(t) == document.currentTake ? " (current)" : "",
                 take.layerCount, take.layerCount == 1 ? "" : "s", take.currentLayer, take.animations.size(), keys,
                 Seconds(take.localTimeSpan.GetStart()).c_str(), Seconds(take.localTimeSpan.GetStop()).c_str(),
                 ClockText(take.referenceTimeSpan.GetStart()).c_str(),
                 ClockText(take.referenceTimeSpan.GetStop()).c_str());
    PrintTakeTiming(take, out);
    for (const SceneAnimationEntry& animation : take.animations) {
      const std::size_t most = AnimationKeyCount(animation);
      // Starting from the opposite extremes lets the first curve with keys replace both values.
      // Front and Back stand for the earliest and latest key, so a curve's keys must be in time
      // order.
      FBTime first = FBTime::Infinity, last = FBTime::MinusInfinity;
      for (const host::CurveKeys& curve : animation.curves) {
        if (curve.IsEmpty()) continue;
        first = std::min(first, curve.Front().time);
        last = std::max(last, curve.Back().time);
      }
      // With no keys, first and last still hold their infinite starting values, so the span is
      // left out.
      const std::string span = most ? ", " + Seconds(first) + " to " + Seconds(last) : "";
      // An index outside the model list prints as a question mark, and the rest of the line still
      // appears.
      const bool known = animation.model >= 0 && static_cast<std::size_t>(animation.model) < document.models.size();
      const std::string model =
          known ? ravlo::cli::displayText(document.models[static_cast<std::size_t>(animation.model)].name) : "?";
      std::fprintf(out, "    %s  %s  layer %d: %zu keys%s\n", model.c_str(),
                   ravlo::cli::displayText(animation.property).c_str(), animation.layer, most, span.c_str());
    }
  }
}

}  // namespace

// The title ends with a blank line, while the device and take sections begin with one, so changing
// the order of the sections also changes the spacing.
void PrintSceneDocument(const SceneDocument& document, std::string_view name, std::FILE* out) {
  std::fprintf(out, "Scene %s\n\n", ravlo::cli::displayText(name).c_str());
  PrintModels(document, out);
  PrintDevices(document, out);
  PrintTakes(document, out);
}

}  // namespace animhost
