/*
 * Supplies empty construction and destruction, so a handler's lifetime has no effect.
 */
#include "CrashHandlerForThread.h"

namespace DebugServices {

VCrashHandlerForThread::VCrashHandlerForThread() {}

VCrashHandlerForThread::~VCrashHandlerForThread() {}

}  // namespace DebugServices
