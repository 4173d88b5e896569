#pragma once
// Loading plug-in libraries. A library registers its classes and its library
// object from its load-time initialisers; the host then runs the library
// objects' hooks. Libraries stay loaded until the process ends. Call from one
// thread (the host's user-interface thread).
#include <filesystem>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

// Loads the shared library (dlopen, all symbols resolved now). Loading a
// library that is already loaded does nothing more.
FBSDK_API Status LoadPlugin(const std::filesystem::path& library);
// Runs LibInit, then LibOpen, then LibReady of every library object that has
// not been opened yet, in construction order. A hook that answers false or
// throws ends that library's opening and is reported by the library's file
// name; the others are still opened.
FBSDK_API Status OpenLibraries();
// Runs LibClose then LibRelease of every opened library object, newest first;
// each hook runs whatever the others did, and a failing one is reported as
// above.
FBSDK_API Status CloseLibraries();
// Library objects constructed so far.
FBSDK_API int GetLibraryCount();

}  // namespace ORSDK2015::host
