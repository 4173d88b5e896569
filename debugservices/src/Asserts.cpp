#include <debugservices/Asserts.h>

#include <atomic>
#include <cstdio>

namespace DebugServices {
namespace {

constexpr const char* ASSERT_WARNING_TEXT = "Assert warning";
constexpr const char* ASSERT_FAILURE_TEXT = "Assert failure";

// Not owned. Acquire and release order, so that a handler installed by one
// thread is seen fully built by the thread that calls it.
std::atomic<IAssertHandler*> s_pAssertWarnHandler{nullptr};
std::atomic<IAssertHandler*> s_pAssertFailHandler{nullptr};

void CallAssertHandler(const std::atomic<IAssertHandler*>& handlerSlot, const char* kindText, const char* message,
                       const char* file, int line) {
  if (IAssertHandler* handler = handlerSlot.load(std::memory_order_acquire)) {
    handler->OnAssert(message, file, line);
    return;
  }
  // One call, so that the line reaches the unbuffered standard error whole.
  std::fprintf(stderr, "%s:%d: %s: %s\n", file == nullptr ? "" : file, line, kindText,
               message == nullptr ? "" : message);
}

}  // namespace

IAssertHandler* SetAssertWarnHandler(IAssertHandler* handler) {
  return s_pAssertWarnHandler.exchange(handler, std::memory_order_acq_rel);
}

IAssertHandler* SetAssertFailHandler(IAssertHandler* handler) {
  return s_pAssertFailHandler.exchange(handler, std::memory_order_acq_rel);
}

void CallAssertWarnHandler(const char* message, const char* file, int line) {
  CallAssertHandler(s_pAssertWarnHandler, ASSERT_WARNING_TEXT, message, file, line);
}

void CallAssertFailHandler(const char* message, const char* file, int line) {
  CallAssertHandler(s_pAssertFailHandler, ASSERT_FAILURE_TEXT, message, file, line);
}

}  // namespace DebugServices
