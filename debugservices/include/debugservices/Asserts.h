#pragma once

// Process-wide hooks for client code whose own assertion fails.

#include <debugservices/DebugServicesExport.h>

// Implemented by client code; called on the asserting thread.
class IAssertHandler {
 public:
  virtual void OnAssert(const char* message, const char* file, int line) = 0;
  virtual ~IAssertHandler() = default;
};

namespace DebugServices {

// Install a handler (null restores the default output) and return the one
// installed before. The library never deletes a handler; it must outlive its
// installation. Any thread may call these; a hook running at the same time
// gets either the old or the new handler.
DEBUGSERVICES_API IAssertHandler* SetAssertWarnHandler(IAssertHandler* handler);
DEBUGSERVICES_API IAssertHandler* SetAssertFailHandler(IAssertHandler* handler);

// The installed handler's OnAssert with the arguments unchanged; without one,
// "file:line: Assert warning: message" (or "Assert failure") and a newline on
// standard error, a null file or message written as nothing. Neither stops
// the process, throws or writes to the log.
DEBUGSERVICES_API void CallAssertWarnHandler(const char* message, const char* file, int line);
DEBUGSERVICES_API void CallAssertFailHandler(const char* message, const char* file, int line);

}  // namespace DebugServices
