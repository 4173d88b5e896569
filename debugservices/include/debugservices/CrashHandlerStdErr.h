#pragma once

#include <debugservices/DebugServicesExport.h>

namespace DebugServices {

// A crash handler that would report to standard error; on this platform
// constructing one does nothing.
class DEBUGSERVICES_API VCrashHandlerStdErr {
 public:
  VCrashHandlerStdErr();
};

}  // namespace DebugServices
