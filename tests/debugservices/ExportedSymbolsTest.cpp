// Reads the dynamic symbol table of the built libDebugServices with the
// toolchain's nm and readelf.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::string RunCommand(const std::string& command) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  if (!pipe) return {};
  std::string output;
  std::array<char, 4096> chunk{};
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) output.append(chunk.data(), got);
  return output;
}

// The demangled names of nm's "address type name" (or "type name") lines.
std::set<std::string> SymbolNames(const std::string& nmOutput) {
  std::set<std::string> names;
  std::size_t begin = 0;
  while (begin < nmOutput.size()) {
    std::size_t end = nmOutput.find('\n', begin);
    if (end == std::string::npos) end = nmOutput.size();
    const std::string line = nmOutput.substr(begin, end - begin);
    begin = end + 1;
    // The name follows the one-letter type, which follows the (possibly
    // blank) 16-digit address.
    if (line.size() > 19) names.insert(line.substr(19));
  }
  return names;
}

std::string Nm(const std::string& options) {
  return RunCommand(std::string("'") + RAVLO_NM + "' -D -C " + options + " '" + DEBUGSERVICES_LIBRARY_PATH + "'");
}

TEST(ExportedSymbols, OnlyTheLibraryApiIsVisible) {
  // The exported crash-handler classes have no virtual functions, and the
  // log interfaces are header-only for their users, so the C++ ABI forces
  // no typeinfo or vtable out. Constructors and the destructor appear once
  // per ABI variant (complete and base object), which nm -C prints alike.
  const std::set<std::string> expected = {
      "KVT::GlobalLog()",
      "LoggingDetail::GlobalLogStream(KVT::ILogCategorised::ICategory const*, "
      "KVT::ILogCategorised::ELogLevel, char const*, unsigned int)",
      "DebugServices::SetAssertWarnHandler(IAssertHandler*)",
      "DebugServices::SetAssertFailHandler(IAssertHandler*)",
      "DebugServices::CallAssertWarnHandler(char const*, char const*, int)",
      "DebugServices::CallAssertFailHandler(char const*, char const*, int)",
      "DebugServices::VCrashHandler::VCrashHandler(DebugServices::VCrashHandler::CompanyID)",
      "DebugServices::VCrashHandler::~VCrashHandler()",
      "DebugServices::VCrashHandlerStdErr::VCrashHandlerStdErr()",
  };
  const std::string defined = Nm("--defined-only");
  ASSERT_FALSE(defined.empty()) << "nm printed nothing for " << DEBUGSERVICES_LIBRARY_PATH;
  EXPECT_EQ(SymbolNames(defined), expected) << defined;
  EXPECT_EQ(defined.find("VCrashHandlerForThread"), std::string::npos);
}

TEST(ExportedSymbols, VStdIsImportedFromTheLoadingProcess) {
  const std::set<std::string> undefined = SymbolNames(Nm("--undefined-only"));
  for (const char* imported :
       {"VStringStd::SetString(char const*)", "VVectorStd<VStringStd>::Assign(VStringStd const*, unsigned long)",
        "VVectorStd<VStringStd>::Size() const"})
    EXPECT_EQ(undefined.count(imported), 1u) << imported;

  const std::string dynamic =
      RunCommand(std::string("'") + RAVLO_READELF + "' -d '" + DEBUGSERVICES_LIBRARY_PATH + "'");
  ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
  EXPECT_EQ(dynamic.find("libVStd"), std::string::npos) << "libVStd must not be a NEEDED entry";
}

}  // namespace
