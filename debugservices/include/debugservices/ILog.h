#pragma once

// The process-wide categorised log: interfaces, levels and the one exported
// way to reach the log.

#include <debugservices/DebugServicesExport.h>
#include <vstd/VStringStd.h>
#include <vstd/VVectorStd.h>

#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

namespace KVT {

class ILogHandler;

// Any thread may call any operation of the log at any time.
class ILog {
 public:
  // An uncategorised message. With a live sink: the sink's OnLog, with a
  // null category and level Default. Otherwise the message and a newline on
  // standard output; a null message writes nothing. file and line reach
  // only the sink.
  virtual void Log(const char* message, const char* file, unsigned int line) = 0;
  // Tells the installed sink, if it is still alive, OnClose(text), and
  // forgets it; later messages go to standard output until the next
  // InstallLogSinkOnce.
  virtual void Close(const char* text) = 0;

 protected:
  // The log belongs to the library; nobody deletes it through the interface.
  virtual ~ILog() = default;
};

class ILogCategorised : public ILog {
 public:
  // Smaller is more important. A message passes a category when its level
  // is less than or equal to the category's actual level (signed compare).
  // Values outside 1 to 5 are accepted; without a sink they print nothing.
  enum ELogLevel : std::int32_t {
    Always = 1,
    Error = 2,
    Warn = 3,
    Default = 4,
    Debug = 5,
  };

  // A named category; owned by the log and valid for the log's life. Any
  // thread may read it.
  class ICategory {
   public:
    // The category name, zero-terminated.
    virtual const char* Name() const = 0;
    // Creation order within the log: 0 for the first category, then 1...
    virtual int Index() const = 0;
    // The process-wide level while the category follows it, else the
    // local level.
    virtual ELogLevel ActualLevel() const = 0;
    virtual ELogLevel LocalLevel() const = 0;

   protected:
    virtual ~ICategory() = default;
  };

  // Replaces the contents of names with every category name in byte-wise
  // name order; returns the number of names now in it.
  virtual std::size_t CategoryNames(VVectorStd<VStringStd>& names) const = 0;
  // The category of that name, added first if missing. A new category has
  // local level Default and follows the process-wide level.
  virtual ICategory& Category(const std::string& name) = 0;
  // The category of that name, or null; never adds one.
  virtual const ICategory* HasCategory(const std::string& name) const = 0;
  // Drops the message when level is greater than the category's actual
  // level. Otherwise: with a live sink, the sink's OnLog (even for a null
  // message), called outside the log's lock; without one, a line of
  // standard output: the level's prefix ("Warn:"...), the category name,
  // " -> ", the message, a newline. A null message or a level outside 1 to
  // 5 then writes nothing. Lines from different threads never interleave.
  virtual void LogWithCategory(const char* message, const ICategory& category, ELogLevel level, const char* file,
                               unsigned int line) = 0;
  // The process-wide level, shared by every category that follows it;
  // Default until changed.
  virtual void SetGlobalLogLevel(ELogLevel level) = 0;
  virtual ELogLevel GlobalLogLevel() const = 0;
  // Adds the category if missing, then sets whether it follows the
  // process-wide level.
  virtual void UseGlobalLogLevel(const std::string& name, bool use) = 0;
  // False when no such category exists.
  virtual bool UsingGlobalLogLevel(const std::string& name) const = 0;
  // Adds the category if missing, then sets its local level; whether it
  // follows the process-wide level is unchanged.
  virtual void SetLogLevel(const std::string& name, ELogLevel level) = 0;
  // The category's local level into level and true; false, with level
  // untouched, when no such category exists.
  virtual bool LogLevel(const std::string& name, ELogLevel& level) const = 0;
  // Stores the sink, replacing any earlier one; calls nothing on it. The log
  // never keeps the sink alive: once its owners let it go, messages go to
  // standard output again.
  virtual void InstallLogSinkOnce(boost::weak_ptr<ILogHandler> sink) = 0;

 protected:
  ~ILogCategorised() override = default;
};

// A destination for messages, implemented by client code. Called from
// whichever thread logs, possibly from several at once and outside the log's
// lock: an implementation that must serialise its work does so itself.
class ILogHandler {
 public:
  // message may be null; category is null for an uncategorised message.
  virtual void OnLog(const char* message, const ILogCategorised::ICategory* category, ILogCategorised::ELogLevel level,
                     const char* file, unsigned int line) = 0;
  // The text given to ILog::Close, passed through unchanged.
  virtual void OnClose(const char* text) = 0;
  virtual ~ILogHandler() = default;
};

// The process-wide log; it exists from the library's load until process exit.
DEBUGSERVICES_API ILogCategorised& GlobalLog();

}  // namespace KVT
