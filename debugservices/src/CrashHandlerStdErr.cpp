/*
 * Supplies an empty constructor, so creating the handler changes no state.
 */
#include <debugservices/CrashHandlerStdErr.h>

namespace DebugServices {

VCrashHandlerStdErr::VCrashHandlerStdErr() {}

}  // namespace DebugServices
