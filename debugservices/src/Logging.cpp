#include <debugservices/Logging.h>

#include <boost/thread/tss.hpp>
#include <memory>

#include "LogStream.h"

namespace DebugServices {
namespace {

using LogStream = VLogStream<char>;

void DeleteLogStream(LogStream* stream) { delete stream; }

// One stream per thread, deleted when its thread ends; the stream of the
// thread that runs the exit handlers goes when this object is destroyed.
boost::thread_specific_ptr<LogStream> s_pLogStream(&DeleteLogStream);

}  // namespace
}  // namespace DebugServices

std::ostream& LoggingDetail::GlobalLogStream(const KVT::ILogCategorised::ICategory* category,
                                             KVT::ILogCategorised::ELogLevel level, const char* file,
                                             unsigned int line) {
  using namespace DebugServices;
  LogStream* stream = s_pLogStream.get();
  if (stream == nullptr) {
    auto created = std::make_unique<LogStream>();
    s_pLogStream.reset(created.get());
    stream = created.release();
  }
  if (stream->Buffer().Category() != category) stream->flush();
  stream->Buffer().SetTarget(category, level, file, line);
  return *stream;
}
