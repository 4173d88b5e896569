#include "fbsdk/host/plugins.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "fbsdk/host/files.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015::host {

Status LoadPlugin(const std::filesystem::path& library) {
  // dlerror's message is per thread but the loader's state is not.
  static ravlo::Mutex loadMutex;
  ravlo::MutexLock lock(loadMutex);
  // The loader would wait forever on a FIFO.
  int descriptor = -1;
  if (Status regular = OpenRegularFile(library, descriptor); !regular) {
    return Status::Error("cannot load plug-in " + regular.message());
  }
  ::close(descriptor);
  // Never closed: the registry keeps the library's creators.
  if (!dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const char* reason = dlerror();
    return Status::Error("cannot load plug-in " + library.string() + ": " + (reason ? reason : "unknown reason"));
  }
  return Status::Ok();
}

}  // namespace ORSDK2015::host
