// Scene files are outside input: any bytes must be read or refused without
// harm, and a document that was read must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/host/scene_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ORSDK2015::host::SceneDocument document;
  if (!ORSDK2015::host::SceneDocument::Parse(text, "fuzz.json", document)) return 0;
  for (auto& device : document.devices) {
    ORSDK2015::FBFbxObject& record = device.record;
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
  ORSDK2015::host::SceneDocument again;
  if (!ORSDK2015::host::SceneDocument::Parse(document.ToText(), "again.json", again)) std::abort();
  if (again.devices.size() != document.devices.size()) std::abort();
  return 0;
}
