// The cost of a filtered-out message and of one line on standard output, for
// DebugServices, for a bare baseline and for spdlog, side by side. Standard
// output goes to /dev/null for the whole run; the results go to the terminal
// through a copy of the original standard output.

#include <benchmark/benchmark.h>
#include <debugservices/ILog.h>
#include <debugservices/Logging.h>
#include <fcntl.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <memory>
#include <mutex>
#include <ostream>

namespace {

using Level = KVT::ILogCategorised;

constexpr const char* MESSAGE = "hello world";
// What every line benchmark writes, so that all of them move the same bytes.
constexpr const char* LINE = "Warn:Bench -> hello world\n";
constexpr const char* SPDLOG_MESSAGE = "Warn:Bench -> hello world";

const KVT::ILogCategorised::ICategory& BenchCategory() {
  // Follows the process-wide level, Default: Warn passes, Debug does not.
  static const auto& category = KVT::GlobalLog().Category("Bench");
  return category;
}

spdlog::logger& SpdLogger() {
  static spdlog::logger logger = [] {
    spdlog::logger made("bench", std::make_shared<spdlog::sinks::stdout_sink_mt>());
    made.set_pattern("%v");
    made.set_level(spdlog::level::info);
    return made;
  }();
  return logger;
}

// Filtered-out messages.

void BM_Filtered_DebugServices(benchmark::State& state) {
  KVT::ILogCategorised& log = KVT::GlobalLog();
  const auto& category = BenchCategory();
  for (auto _ : state) log.LogWithCategory(MESSAGE, category, Level::Debug, __FILE__, __LINE__);
}
BENCHMARK(BM_Filtered_DebugServices);

void BM_Filtered_Spdlog(benchmark::State& state) {
  spdlog::logger& logger = SpdLogger();
  for (auto _ : state) logger.debug(MESSAGE);
}
BENCHMARK(BM_Filtered_Spdlog);

std::atomic<int> s_baselineLevel{Level::Default};

void BM_Filtered_BaselineAtomicCompare(benchmark::State& state) {
  for (auto _ : state) {
    bool passes = Level::Debug <= s_baselineLevel.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(passes);
  }
}
BENCHMARK(BM_Filtered_BaselineAtomicCompare);

// One line to standard output, from 1 and from 8 threads (wall-clock time per
// line and thread).

void BM_Line_DebugServices(benchmark::State& state) {
  KVT::ILogCategorised& log = KVT::GlobalLog();
  const auto& category = BenchCategory();
  for (auto _ : state) log.LogWithCategory(MESSAGE, category, Level::Warn, __FILE__, __LINE__);
}
BENCHMARK(BM_Line_DebugServices)->Threads(1)->Threads(8)->UseRealTime();

void BM_Line_DebugServicesStream(benchmark::State& state) {
  const auto& category = BenchCategory();
  for (auto _ : state)
    LoggingDetail::GlobalLogStream(&category, Level::Warn, __FILE__, __LINE__) << MESSAGE << std::flush;
}
BENCHMARK(BM_Line_DebugServicesStream)->Threads(1)->Threads(8)->UseRealTime();

std::mutex s_baselineMutex;

void BM_Line_BaselineFwrite(benchmark::State& state) {
  const std::size_t length = std::strlen(LINE);
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(s_baselineMutex);
    std::fwrite(LINE, 1, length, stdout);
    std::fflush(stdout);
  }
}
BENCHMARK(BM_Line_BaselineFwrite)->Threads(1)->Threads(8)->UseRealTime();

void BM_Line_Spdlog(benchmark::State& state) {
  spdlog::logger& logger = SpdLogger();
  for (auto _ : state) logger.warn(SPDLOG_MESSAGE);
}
BENCHMARK(BM_Line_Spdlog)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::fflush(stdout);
  const int console = ::dup(STDOUT_FILENO);
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (console < 0 || devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0) {
    std::perror("bench_logging: cannot send standard output to /dev/null");
    return 1;
  }
  ::close(devNull);

  __gnu_cxx::stdio_filebuf<char> consoleBuffer(console, std::ios_base::out);
  std::ostream consoleStream(&consoleBuffer);
  benchmark::BenchmarkReporter* reporter = benchmark::CreateDefaultDisplayReporter();
  reporter->SetOutputStream(&consoleStream);
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  consoleStream.flush();
  return 0;
}
