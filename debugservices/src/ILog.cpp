/*
 * Creates the log on first use, so initialisers elsewhere can log before this one runs.
 */
#include "Log.h"

namespace KVT {

ILogCategorised& GlobalLog() {
  static DebugServices::VLog StaticLog;
  return StaticLog;
}

// Forces creation during static initialisation even if nobody logs.
ILogCategorised* s_GuaranteedStaticInitialisationTimeLog = &GlobalLog();
std::atomic<ILogCategorised::ELogLevel>* s_GuaranteedStaticInitialisationTimeLogLevel =
    &DebugServices::GlobalLogLevelStatic();

}  // namespace KVT
