// Scene files are outside input: any bytes must be read or refused without
// harm, and a document that was read must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/host/scene_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ORSDK2015::host::SceneDocument document;
  if (!ORSDK2015::host::SceneDocument::Parse(text, "fuzz.json", document)) return 0;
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
  // Everything Parse checked holds: parents come first, animations name
  // models and layers that exist.
  for (std::size_t i = 0; i < document.models.size(); ++i) {
    if (document.models[i].parent >= static_cast<int>(i)) std::abort();
  }
  for (const auto& take : document.takes) {
    for (const auto& animation : take.animations) {
      if (animation.model < 0 || animation.model >= static_cast<int>(document.models.size())) std::abort();
      if (animation.layer < 0 || animation.layer >= take.layerCount) std::abort();
    }
  }
  std::string written;
  if (!document.ToText(written)) std::abort();
  ORSDK2015::host::SceneDocument again;
  if (!ORSDK2015::host::SceneDocument::Parse(written, "again.json", again)) std::abort();
  std::string rewritten;
  if (!again.ToText(rewritten) || rewritten != written) std::abort();
  return 0;
}
