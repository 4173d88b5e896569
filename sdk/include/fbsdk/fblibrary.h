#pragma once
// How a plug-in library makes itself known: a library object with five hooks,
// and registry entries with creators through which the host instantiates the
// library's classes.
#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

// Operations that a library's entry point may be asked to perform.
enum kFBDllOperation { kFBDllLoad = 0, kFBDllUnload = 1 };

// Makes an object of a registered class. data is what the host passes for the
// entry (for a layout: the handle of its device); the result is the handle of
// the new object, or null when it could not be made.
typedef HIObject (*kFBObjectCreatorFnc)(HIObject owner, const char* name, void* data);

// Adds an entry to the host's object registry. The registry belongs to the
// process, as library loads do: every host runtime lists and creates from it.
// Refused (false) for a null or empty group or entry, a null creator, or a
// group and entry pair that is already registered; thread-safe.
FBSDK_API bool FBObject_Register(const char* group, const char* entry, const char* description,
                                 kFBObjectCreatorFnc creator, bool iconFlag, const char* iconFile);

// The library object of a plug-in. Constructing one registers it with the
// host; the host calls the hooks in the order declared: LibInit, LibOpen and
// LibReady once after the library has loaded, LibClose and LibRelease once at
// shutdown (host/plugins.h). Each answers whether it succeeded.
class FBSDK_API FBLibraryBase {
 public:
  FBLibraryBase();
  FBLibraryBase(const FBLibraryBase&) = delete;
  FBLibraryBase& operator=(const FBLibraryBase&) = delete;
  virtual ~FBLibraryBase();

  virtual bool LibInit();
  virtual bool LibOpen();
  virtual bool LibReady();
  virtual bool LibClose();
  virtual bool LibRelease();
};

class FBSDK_API FBLibrary : public FBLibraryBase {
 public:
  FBLibrary() = default;
};

}  // namespace ORSDK2015
