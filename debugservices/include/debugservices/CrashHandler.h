#pragma once

#include <debugservices/DebugServicesExport.h>

#include <cstdint>

namespace DebugServices {

// A crash handler installs nothing on this platform: constructing one only
// records the company identifier, which nothing reads.
class DEBUGSERVICES_API VCrashHandler {
 public:
  enum CompanyID : std::int32_t {
    CompanyUnknown = 0,
    CompanyRavlo = 1,
  };

  explicit VCrashHandler(CompanyID companyID);
  ~VCrashHandler();

  VCrashHandler(const VCrashHandler&) = delete;
  VCrashHandler& operator=(const VCrashHandler&) = delete;
};

}  // namespace DebugServices
