/*
 * Turns a take's key curves into one set of point positions per distinct key time, and packs the
 * result into bytes for the page. BuildPlaybackStructure numbers each node's two values, and
 * BuildTakePlayback relies on that numbering: it collects the curves and all their key times, then
 * walks the times in ascending order, updates the values and computes the positions.
 * TakePlaybackBytes needs the same structure again for its id and point count.
 */
#include "take_playback.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "fbsdk/host/take_animation.h"
#include "view_messages.h"

using namespace ORSDK2015;

namespace animhost::view {
namespace {

constexpr int kBaseLayer = 0;

// One component's keys, read at times that never go back.
class KeyCursor {
 public:
  // Keys whose value is not finite are dropped here, so they neither set a value nor add a frame
  // time.
  explicit KeyCursor(std::vector<FBFCurveKey> keys) : mKeys(std::move(keys)) {
    std::erase_if(mKeys, [](const FBFCurveKey& key) { return !std::isfinite(key.value); });
  }
  bool IsEmpty() const { return mKeys.empty(); }
  const std::vector<FBFCurveKey>& GetKeys() const { return mKeys; }
  // The last key at or before the time; the first before it.
  double ValueAt(FBTime time) {
    while (mNext < mKeys.size() && mKeys[mNext].time <= time) ++mNext;
    // mNext is the first key later than the time. With keys at 1 s and 3 s, time 2 s leaves mNext
    // at 1 and gives key 0; time 0 s leaves it at 0 and also gives key 0. There must be at least
    // one key.
    return mKeys[mNext == 0 ? 0 : mNext - 1].value;
  }

 private:
  std::vector<FBFCurveKey> mKeys;
  std::size_t mNext = 0;
};

}  // namespace

ViewStructure BuildPlaybackStructure(const FBScene& scene, char up) {
  // Asked once for the translation, then for the rotation, of each node in
  // the order the nodes are made.
  int next = 0;
  // Counting up gives node 3 the values 6 and 7, the layout the values array in BuildTakePlayback
  // has.
  return BuildViewStructure(
      scene, [&next](const FBModel&, bool) { return next++; }, 1, up);
}

host::Status BuildTakePlayback(const FBTake& take, const ViewStructure& structure, TakePlayback& playback) {
  playback = TakePlayback{};
  playback.name = take.Name.Get().AsStdString();
  std::map<std::pair<const FBModel*, std::string>, FBAnimationNode*> animations;
  for (const host::TakeAnimation& animation : host::GetTakeAnimations(take)) {
    // Keys on other layers are left out of the playback.
    if (animation.layer == kBaseLayer) animations[{animation.model, animation.property}] = animation.animation;
  }
  // Per value (two per node), three cursors or none.
  struct ValueCurves {
    int value;
    std::vector<KeyCursor> components;
    // The node's own value, used for a component that has no keys.
    FBVector3d fixed;
  };
  std::vector<ValueCurves> curves;
  std::vector<FBTime> times;
  for (const ViewNode& node : structure.nodes) {
    for (const bool rotation : {false, true}) {
      const auto found = animations.find({node.model, rotation ? "Lcl Rotation" : "Lcl Translation"});
      if (found == animations.end()) continue;
      ValueCurves entry{
          rotation ? node.rotationValue : node.translationValue, {}, rotation ? node.rotation : node.translation};
      bool any = false;
      for (int component = 0; component < 3; ++component) {
        const FBFCurve* curve = found->second->GetFCurve(component);
        // A missing curve becomes an empty cursor, so components always has three entries.
        entry.components.emplace_back(curve ? curve->GetKeys() : std::vector<FBFCurveKey>());
        for (const FBFCurveKey& key : entry.components.back().GetKeys()) times.push_back(key.time);
        any = any || !entry.components.back().IsEmpty();
      }
      // A value without any key needs no entry: it keeps the node's value set before the frame
      // loop.
      if (any) curves.push_back(std::move(entry));
    }
  }
  std::sort(times.begin(), times.end());
  // unique removes only neighbouring duplicates, hence the sort before it. Keys of several curves
  // at one time make one frame.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  const std::size_t floatsPerFrame = structure.points.size() * 3;
  // Dividing the limit avoids an overflowing product. With 100 points a frame takes 300 floats, so
  // at most 894784 frames pass. The check stands before the resize that would allocate them.
  if (floatsPerFrame > 0 && times.size() > kMaxTakeFloats / floatsPerFrame) {
    return host::Status::Error("the take \"" + playback.name + "\" has too many frames to show (" +
                               std::to_string(times.size()) + " of " + std::to_string(structure.points.size()) +
                               " points)");
  }
  std::vector<FBVector3d> values(structure.nodes.size() * 2);
  for (std::size_t i = 0; i < structure.nodes.size(); ++i) {
    values[2 * i] = structure.nodes[i].translation;
    values[2 * i + 1] = structure.nodes[i].rotation;
  }
  playback.positions.resize(times.size() * floatsPerFrame);
  playback.times.reserve(times.size());
  if (!times.empty()) playback.startSeconds = times.front().GetSecondDouble();
  for (std::size_t frame = 0; frame < times.size(); ++frame) {
    // Times ascend from frame to frame, as the cursors need; each key is passed once in the whole
    // run.
    for (ValueCurves& entry : curves) {
      FBVector3d& value = values[entry.value];
      for (int component = 0; component < 3; ++component) {
        KeyCursor& cursor = entry.components[component];
        value[component] = cursor.IsEmpty() ? entry.fixed[component] : cursor.ValueAt(times[frame]);
      }
    }
    // Times are stored relative to the first frame, which is therefore 0; startSeconds keeps the
    // offset.
    playback.times.push_back((times[frame] - times.front()).GetSecondDouble());
    ComputePositions(structure, values,
                     std::span<float>(playback.positions.data() + frame * floatsPerFrame, floatsPerFrame));
  }
  return host::Status::Ok();
}

std::string TakePlaybackBytes(const TakePlayback& playback, const ViewStructure& structure) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kTakeHeaderBytes + playback.times.size() * 8 + playback.positions.size() * 4);
  AppendU32(bytes, kTakeMagic);
  AppendU32(bytes, structure.id);
  AppendU32(bytes, static_cast<std::uint32_t>(structure.points.size()));
  AppendU32(bytes, static_cast<std::uint32_t>(playback.times.size()));
  for (const double time : playback.times) AppendF64(bytes, time);
  AppendF32s(bytes, playback.positions);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace animhost::view
