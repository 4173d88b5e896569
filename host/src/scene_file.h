#pragma once
// A scene as a scene document, and a scene made from one (the text and its
// checks are SceneDocument's).
#include <string_view>
#include <vector>

#include "animhost/scene_document.h"
#include "animhost/scene_report.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/host/runtime.h"
#include "fbsdk/host/status.h"
#include "ravlo/thread_safety.h"

namespace animhost {

// User-interface thread, scene lock held. The models in tree order (each
// parent before its children, children in list order), the devices in the
// order given, each with its FbxStore record for every store phase (begin,
// data, end), and the takes with a snapshot of their keys, taken with
// recordingLock held so that it holds whole samples. A device whose
// registered class has no scene-file entry ("FbxStorable/Device") is left
// out, with a warning. The snapshot shares the keys' storage with the take:
// it is cheap to take, and recording may go on while it is written out.
void BuildSceneDocument(ORSDK2015::host::Runtime& runtime, const std::vector<ORSDK2015::FBDevice*>& devices,
                        ravlo::Mutex& recordingLock, SceneDocument& document, SceneFileReport& report)
    EXCLUDES(recordingLock);

// What a document needs of this process before anything is made from it:
// every device's class has a scene-file entry. The message names the source
// and the place.
ORSDK2015::host::Status CheckSceneDocument(const SceneDocument& document, std::string_view source);

// User-interface thread; runtime is a new, current runtime. Makes the models,
// the takes with their keys (sharing the document's), then the devices, each through its scene-file
// entry, with FbxRetrieve for each stored phase in the order stored (a false
// answer is a warning). Fails only when a device cannot be made; the caller
// then throws the runtime away.
ORSDK2015::host::Status RestoreScene(const SceneDocument& document, std::string_view source,
                                     ORSDK2015::host::Runtime& runtime, std::vector<ORSDK2015::FBDevice*>& devices,
                                     SceneFileReport& report);

}  // namespace animhost
