#include <debugservices/CrashHandler.h>

#include <atomic>

namespace DebugServices {
namespace {

// The identifier given to the last crash handler constructed; nothing reads
// it. Atomic, since handlers may be constructed on several threads at once.
std::atomic<VCrashHandler::CompanyID> s_CompanyID{VCrashHandler::CompanyUnknown};

}  // namespace

VCrashHandler::VCrashHandler(CompanyID companyID) { s_CompanyID.store(companyID, std::memory_order_relaxed); }

VCrashHandler::~VCrashHandler() {}

}  // namespace DebugServices
