#pragma once

// Stream syntax for the process-wide log: whatever a thread writes to its
// stream becomes one message of the log each time the stream is flushed.

#include <debugservices/DebugServicesExport.h>
#include <debugservices/ILog.h>

#include <ostream>

namespace LoggingDetail {

// The calling thread's log stream, created on the thread's first call and
// deleted when the thread ends (text not flushed by then is discarded). When
// category differs from the previous call's, text still pending is emitted
// first under the previous values; then category, level, file and line are
// stored for the next emission. A flush with pending text emits it, exactly
// as written, through LogWithCategory (or Log, for a null category); a flush
// with nothing pending emits nothing. Only the calling thread may use the
// stream.
DEBUGSERVICES_API std::ostream& GlobalLogStream(const KVT::ILogCategorised::ICategory* category,
                                                KVT::ILogCategorised::ELogLevel level, const char* file,
                                                unsigned int line);

}  // namespace LoggingDetail
