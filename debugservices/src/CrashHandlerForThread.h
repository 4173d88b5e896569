#pragma once

namespace DebugServices {

// A per-thread crash handler; on this platform it does nothing. Internal to
// the library: not exported.
class VCrashHandlerForThread {
 public:
  VCrashHandlerForThread();
  ~VCrashHandlerForThread();

  VCrashHandlerForThread(const VCrashHandlerForThread&) = delete;
  VCrashHandlerForThread& operator=(const VCrashHandlerForThread&) = delete;
};

}  // namespace DebugServices
