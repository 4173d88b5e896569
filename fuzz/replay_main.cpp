// Replay driver for fuzz targets in builds without libFuzzer: runs every file
// given (or every file in a given folder), then a fixed set of mutations of
// each, so that the parsers meet damaged input in every test run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runOne(const std::vector<std::uint8_t>& bytes) {
  // data() of an empty vector may or may not be null, so the empty input is given one fixed form:
  // null with size 0.
  LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

void runWithMutations(const std::vector<std::uint8_t>& seed) {
  runOne(seed);
  // The generator depends only on the seed's length, so a file gets the same 300 mutations in each
  // run, whatever other files are given, and a crash can be repeated.
  std::mt19937 rng(0x5eed1234u ^ static_cast<std::uint32_t>(seed.size()));
  for (int round = 0; round < 300; ++round) {
    // Each round starts from the untouched seed, so damage does not pile up from one round to the
    // next.
    std::vector<std::uint8_t> bytes = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    // A cut at position 0 leaves nothing, and the modulo below would then divide by zero, so the
    // remaining edits are skipped.
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 5) {
        case 0:
          bytes[at] = static_cast<std::uint8_t>(bytes[at] ^ (1u << (rng() % 8)));
          break;
        case 1:
          bytes[at] = static_cast<std::uint8_t>(rng());
          break;
        case 2:
          // at is below the size, so this drops at least one byte and can drop all of them.
          bytes.resize(at);
          break;
        case 3:
          bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
          break;
        default:
          bytes[at] = 0xff;
          break;
      }
    }
    runOne(bytes);
  }
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (std::filesystem::exists(arg)) {
      inputs.push_back(arg);
    } else {
      std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
      // Stops at once with 2, though inputs named by earlier arguments have already run.
      return 2;
    }
    for (const auto& path : inputs) {
      runWithMutations(readFile(path));
      ++files;
    }
  }
  // The empty input runs even when no file was given, and it is not counted as a seed file.
  runWithMutations({});
  std::printf("replayed %zu seed file(s) with mutations\n", files);
  return 0;
}
