// loadScene(): the files and counts of the command line as a scene.

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>

#include "ravlo/clips/clip_file.h"
#include "ravlo/clips/procedural_humanoid.h"
#include "ravlo/streamserver/program_options.h"

namespace ravlo::streamserver {

namespace {

using Notify = std::function<void(const std::string&)>;

// The local time of day as a start timecode, as capture rooms usually run.
Timecode timeOfDay() {
  // localtime_r writes into the caller's own tm, so no buffer is shared with other threads.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Timecode tc;
  tc.hours = static_cast<std::uint8_t>(local.tm_hour);
  tc.minutes = static_cast<std::uint8_t>(local.tm_min);
  // tm_sec can be 60 in a leap second, which becomes 59 here.
  tc.seconds = static_cast<std::uint8_t>(std::min(local.tm_sec, 59));
  return tc;
}

// "walk.bvh: 120 Hz, 343 frames, 2.86 s; streams frame for frame at 120 Hz".
std::string describeSource(const std::string& source, const clips::MotionClip& clip, double serverRateHz) {
  // snprintf cuts the text at 255 characters, so a very long path loses the end of the line but
  // cannot overrun the buffer.
  char text[256];
  // An exact comparison: a clip at 119.88 Hz on a server at 120 Hz counts as resampled.
  const bool sameRate = clip.frameRateHz == serverRateHz;
  std::snprintf(text, sizeof text, "%s: %g Hz, %zu frames, %.2f s; %s %g Hz", source.c_str(), clip.frameRateHz,
                clip.frameCount, clip.durationSeconds(),
                sameRate ? "streams frame for frame at" : "resampled by interpolation to", serverRateHz);
  return text;
}

// Who streams what, so that nothing is added that a client could never reach.
class SubjectRegistry {
 public:
  // A failure when the clip's skeleton or one of its markers has a name already taken.
  Status check(const clips::MotionClip& clip, const std::string& source) const {
    // A skeleton cannot join a subject that exists: its segments would never be reached.
    if (!clip.segments.empty())
      if (const auto it = mSubjects.find(clip.subject); it != mSubjects.end())
        return Status::failure(source + ": subject '" + clip.subject + "' is already streamed from " + it->second +
                               "; give each subject a name of its own");
    std::set<std::pair<std::string, std::string>> own;
    for (const clips::Marker& marker : clip.markers) {
      // The same fallback as in Scene::addClip(), so the key names the subject that the marker
      // will really join.
      const std::string& subject = marker.subject.empty() ? clip.subject : marker.subject;
      if (const auto it = mMarkers.find({subject, marker.name}); it != mMarkers.end())
        return Status::failure(source + ": marker '" + marker.name + "' of subject '" + subject +
                               "' is already streamed from " + it->second +
                               "; a subject's markers need names of "
                               "their own");
    }
    return Status::success();
  }

  // Records the clip; notes where its markers join a subject from another source.
  void add(const clips::MotionClip& clip, const std::string& source, const Notify& note) {
    // emplace() keeps an entry that exists, so the maps go on naming the first source. Call this
    // after check() has passed.
    if (!clip.segments.empty()) {
      mSkeletons.emplace(clip.subject, source);
      mSubjects.emplace(clip.subject, source);
    }
    // Limits the note to one per subject: 40 markers that join the same skeleton give one line.
    std::set<std::string> joined;
    for (const clips::Marker& marker : clip.markers) {
      const std::string& subject = marker.subject.empty() ? clip.subject : marker.subject;
      mMarkers.emplace(std::pair{subject, marker.name}, source);
      mSubjects.emplace(subject, source);
      // Markers that come from the skeleton's own source are not worth a note.
      if (const auto it = mSkeletons.find(subject); it != mSkeletons.end() && it->second != source)
        if (joined.insert(subject).second)
          note(source + ": its markers of subject '" + subject + "' join the skeleton from " + it->second);
    }
  }

 private:
  // Also holds subjects that have markers but no skeleton, which is why check() refuses a skeleton
  // that arrives after its markers.
  std::map<std::string, std::string> mSubjects;                         // subject -> first source
  std::map<std::string, std::string> mSkeletons;                        // subject -> source
  std::map<std::pair<std::string, std::string>, std::string> mMarkers;  // (subject, marker) -> source
};

// Takes one loaded clip through check, registration and description into the scene. A clip that
// fails reaches neither the registry nor the scene. describe may be empty, but note must be
// callable.
Status addClip(clips::ClipResult result, const std::string& source, Scene& scene, SubjectRegistry& registry,
               double serverRateHz, const Notify& note, const Notify& describe) {
  // Passed on before the error test, so that notes are seen even when loading failed.
  for (const std::string& text : result.notes) note(text);
  if (!result.ok()) return Status::failure(result.error->text());
  if (auto s = registry.check(result.clip, source); !s) return s;
  registry.add(result.clip, source, note);
  // Must come before the next statement, which moves the clip out of result.
  if (describe) describe(describeSource(source, result.clip, serverRateHz));
  scene.addClip(std::make_shared<const clips::MotionClip>(std::move(result.clip)));
  return Status::success();
}

}  // namespace

// Replaces the scene's content and stops at the first failure, with the clips added up to then
// still in the scene.
Status loadScene(const ProgramOptions& options, Scene& scene, const Notify& note, const Notify& describe) {
  scene.setSubjects({});
  const double rate = options.server.frameRateHz;
  SubjectRegistry registry;
  // BVH files come before C3D files because markers may join an existing skeleton, but a skeleton
  // may not join an existing subject. The other way round, C3D markers for "Actor1" would make a
  // BVH skeleton "Actor1" fail.
  for (const NamedFile& file : options.bvhSubjects) {
    clips::ClipFileOptions clipOptions;
    clipOptions.subject = file.subject;
    if (options.bvhScale) clipOptions.bvh.scaleToMillimetres = *options.bvhScale;
    if (auto s = addClip(clips::loadClipFile(file.path, clipOptions), file.path, scene, registry, rate, note, describe);
        !s)
      return s;
  }
  for (const std::string& path : options.c3dFiles) {
    clips::ClipFileOptions clipOptions;
    clipOptions.c3d.upAxis = options.c3dUpAxis;
    if (auto s = addClip(clips::loadClipFile(path, clipOptions), path, scene, registry, rate, note, describe); !s)
      return s;
  }
  const bool anyFile = !options.bvhSubjects.empty() || !options.c3dFiles.empty();
  // A number given by the user wins, even 0. Without one, files mean no humanoids, and no files
  // mean the default count.
  const std::size_t procedural = options.procedural.value_or(anyFile ? 0 : kDefaultProceduralSubjects);
  for (std::size_t i = 0; i < procedural; ++i) {
    // Names count from 1. A file that already streams a subject "Actor1" makes the first humanoid
    // fail in check().
    const std::string name = "Actor" + std::to_string(i + 1);
    if (auto s = addClip(clips::makeProceduralHumanoid(name, rate, static_cast<unsigned>(i)),
                         "built-in humanoid '" + name + "'", scene, registry, rate, note, describe);
        !s)
      return s;
  }
  // Has to follow the clips, since it trims or fills up the list that they have added their points
  // to.
  if (options.unlabeled) scene.setUnlabeledCount(*options.unlabeled);
  scene.setTimecode(options.timecode, timeOfDay(), true);
  return Status::success();
}

}  // namespace ravlo::streamserver
