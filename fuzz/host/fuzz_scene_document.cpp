// Scene files are outside input: any bytes must be read or refused without
// harm, and a document that was read must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "animhost/scene_document.h"
#include "fbsdk/fbfbxobject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  animhost::SceneDocument document;
  if (!animhost::SceneDocument::Parse(text, "fuzz.json", document)) return 0;
  for (auto& device : document.devices) {
    for (auto& stored : device.records) {
      ORSDK2015::FBFbxObject& record = stored.record;
      (void)record.FieldReadC("NetworkAddress");
      if (record.FieldReadBegin("Bones")) {
        for (int i = 0, n = record.FieldReadGetCount(); i <= n; ++i) {
          (void)record.FieldReadC();
          (void)record.FieldReadD();
          (void)record.FieldReadI();
        }
        record.FieldReadEnd();
      }
    }
  }
  // Everything Parse checked holds: parents come first and not too deep,
  // animations name models and layers that exist, keys are in time order.
  std::vector<int> depths;
  for (std::size_t i = 0; i < document.models.size(); ++i) {
    const int parent = document.models[i].parent;
    if (parent >= static_cast<int>(i) || parent < -1) std::abort();
    depths.push_back(parent < 0 ? 0 : depths[static_cast<std::size_t>(parent)] + 1);
    if (depths.back() > animhost::SceneDocument::kMaxModelDepth) std::abort();
  }
  for (const auto& take : document.takes) {
    for (const auto& animation : take.animations) {
      if (animation.model < 0 || animation.model >= static_cast<int>(document.models.size())) std::abort();
      if (animation.layer < 0 || animation.layer >= take.layerCount) std::abort();
      for (const auto& curve : animation.curves) {
        const auto keys = curve.ToVector();
        for (std::size_t k = 1; k < keys.size(); ++k) {
          if (!(keys[k - 1].time < keys[k].time)) std::abort();
        }
      }
    }
  }
  std::string written;
  if (!document.ToText(written)) std::abort();
  animhost::SceneDocument again;
  if (!animhost::SceneDocument::Parse(written, "again.json", again)) std::abort();
  std::string rewritten;
  if (!again.ToText(rewritten) || rewritten != written) std::abort();
  return 0;
}
