/*
 * Exercises the warning and failure assert hooks in both of their states: with no handler they
 * write one line to standard error, and with a handler installed they pass it the arguments and
 * write nothing. The installed handlers are raw pointers that outlast a test body, while the test
 * handlers live on the stack. Each test that installs one therefore sets nullptr again before the
 * handler goes out of scope.
 */
#include <debugservices/Asserts.h>
#include <debugservices/CrashHandler.h>
#include <debugservices/CrashHandlerStdErr.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <string>

#include "LogTestSupport.h"

namespace logtest {
namespace {

using namespace DebugServices;

// Keeps the pointers it receives and not copies of the text, so a test can check their identity.
// They are valid only as long as the caller's strings.
class RecordingAssertHandler final : public IAssertHandler {
 public:
  void OnAssert(const char* message, const char* file, int line) override {
    lastMessage = message;
    lastFile = file;
    lastLine = line;
    ++calls;
  }

  const char* lastMessage = nullptr;
  const char* lastFile = nullptr;
  int lastLine = 0;
  int calls = 0;
};

// Ties a setter to its matching call and to the line that call writes for ("m", "f", 12) without a
// handler, so one test body covers both hooks.
struct Hook {
  const char* name;
  IAssertHandler* (*set)(IAssertHandler*);
  void (*call)(const char*, const char*, int);
  const char* defaultLine;
};

const Hook HOOKS[] = {
    {"warning", &SetAssertWarnHandler, &CallAssertWarnHandler, "f:12: Assert warning: m\n"},
    {"failure", &SetAssertFailHandler, &CallAssertFailHandler, "f:12: Assert failure: m\n"},
};

class AssertTest : public LogTest {};

TEST_F(AssertTest, WithoutAHandlerTheHooksWriteALineToStandardErrorAndNotToTheLog) {
  // The sink is there to stay empty: it would record the assert lines if they went through the
  // log.
  auto sink = boost::make_shared<RecordingSink>();
  log.InstallLogSinkOnce(sink);
  OutputCapture err(STDERR_FILENO);
  CallAssertFailHandler("m", "f", 12);
  CallAssertWarnHandler("m", "f", 12);
  // Null texts print as empty ones and the line number keeps its sign, which gives ":-3: Assert
  // warning: ".
  CallAssertWarnHandler(nullptr, nullptr, -3);
  CallAssertFailHandler("", "", 0);
  EXPECT_EQ(err.Finish(),
            "f:12: Assert failure: m\n"
            "f:12: Assert warning: m\n"
            ":-3: Assert warning: \n"
            ":0: Assert failure: \n");
  EXPECT_TRUE(sink->Calls().empty());
}

TEST_F(AssertTest, InstalledHandlerGetsTheArgumentsAndSettingReturnsTheEarlierOne) {
  for (const Hook& hook : HOOKS) {
    RecordingAssertHandler first;
    RecordingAssertHandler second;
    // The nullptr result also shows that no handler was left over from an earlier test.
    EXPECT_EQ(hook.set(&first), nullptr) << hook.name;
    EXPECT_EQ(hook.set(&second), &first) << hook.name;

    const char* message = "message";
    const char* file = "file.cpp";
    OutputCapture err(STDERR_FILENO);
    hook.call(message, file, 77);
    const std::string whileInstalled = err.Finish();
    EXPECT_EQ(whileInstalled, "") << hook.name;
    EXPECT_EQ(first.calls, 0) << hook.name;
    EXPECT_EQ(second.calls, 1) << hook.name;
    // On const char* operands EXPECT_EQ compares addresses, so the hook must pass on the very same
    // pointer.
    EXPECT_EQ(second.lastMessage, message) << hook.name;
    EXPECT_EQ(second.lastFile, file) << hook.name;
    EXPECT_EQ(second.lastLine, 77) << hook.name;

    EXPECT_EQ(hook.set(nullptr), &second) << hook.name;
    OutputCapture restored(STDERR_FILENO);
    hook.call("m", "f", 12);
    EXPECT_EQ(restored.Finish(), hook.defaultLine) << hook.name;
    EXPECT_EQ(second.calls, 1) << hook.name;
  }
}

TEST_F(AssertTest, EachHookHasItsOwnHandler) {
  RecordingAssertHandler warnings;
  SetAssertWarnHandler(&warnings);
  OutputCapture err(STDERR_FILENO);
  CallAssertFailHandler("m", "f", 12);
  EXPECT_EQ(err.Finish(), "f:12: Assert failure: m\n");
  EXPECT_EQ(warnings.calls, 0);
  SetAssertWarnHandler(nullptr);
}

TEST_F(AssertTest, CrashHandlersChangeNothingObservable) {
  RecordingAssertHandler handler;
  SetAssertFailHandler(&handler);
  OutputCapture out(STDOUT_FILENO);
  OutputCapture err(STDERR_FILENO);
  {
    // The inner block ends before the captures finish, so output from the constructors and from
    // the destructors would both be caught.
    VCrashHandler crashHandler(VCrashHandler::CompanyRavlo);
    VCrashHandlerStdErr stdErrHandler;
  }
  EXPECT_EQ(err.Finish(), "");
  EXPECT_EQ(out.Finish(), "");
  // Getting the same handler back proves that the crash handlers did not replace it, and the call
  // also uninstalls it.
  EXPECT_EQ(SetAssertFailHandler(nullptr), &handler);
  EXPECT_EQ(SetAssertWarnHandler(nullptr), nullptr);
  EXPECT_EQ(handler.calls, 0);
}

}  // namespace
}  // namespace logtest
