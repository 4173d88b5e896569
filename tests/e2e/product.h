#pragma once
// The product as a user runs it: ravlo-stream-server on a free loopback port,
// animhost with the real device plug-in against it, and the scene file that
// the run saves, read back. Counts of a recording come from the file itself,
// never from the names in it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "animhost/scene_document.h"
#include "fbsdk/host/files.h"
#include "program.h"

namespace ravlo::test {

using namespace std::chrono_literals;

inline const std::filesystem::path kSharedData = RAVLO_SHARED_DATA_DIR;
inline constexpr const char* kDeviceEntry = "Ravlo Stream Device";
inline constexpr const char* kBindingRoot = "Mocap";  // what animhost run binds by default

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder of its own for a test's files, which is also the configuration
// folder of the animhost programs it runs.
class ProductFolder {
 public:
  ProductFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ravlo-product.XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      mPath = pattern;
    } else {
      ADD_FAILURE() << "cannot make a temporary folder";
    }
    std::filesystem::create_directories(mPath / "config");
    setenv("ANIMHOST_CONFIG_DIR", (mPath / "config").c_str(), 1);
  }
  ~ProductFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  ProductFolder(const ProductFolder&) = delete;
  ProductFolder& operator=(const ProductFolder&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

 private:
  std::filesystem::path mPath;
};

// A subject as the server's log announces it.
struct StreamedSubject {
  std::string name;
  int segments = 0;
  int markers = 0;
};

// ravlo-stream-server on an ephemeral loopback port.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) : mProgram("ravlo-stream-server", WithFreePort(args)) {
    const auto rest = mProgram.waitForError("listening on 127.0.0.1:", 20s);
    if (rest) mPort = std::stoi(*rest);
  }
  int GetPort() const { return mPort; }
  std::string GetLog() const { return mProgram.err(); }
  // The "subject 'NAME': N segments, M markers" lines of the log.
  std::vector<StreamedSubject> GetSubjects() const {
    std::vector<StreamedSubject> subjects;
    std::istringstream log(GetLog());
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find("subject '");
      const std::size_t end = at == std::string::npos ? at : line.find("': ", at + 9);
      if (end == std::string::npos) continue;
      StreamedSubject subject;
      subject.name = line.substr(at + 9, end - at - 9);
      if (std::sscanf(line.c_str() + end + 3, "%d segments, %d markers", &subject.segments, &subject.markers) == 2) {
        subjects.push_back(subject);
      }
    }
    return subjects;
  }

 private:
  static std::vector<std::string> WithFreePort(std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", "0"});
    return args;
  }

  Program mProgram;
  int mPort = 0;
};

struct ProgramResult {
  int code = -1;  // -1: killed, or did not end in time
  std::string out;
  std::string err;
};

// A built program run to its end.
inline ProgramResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                                std::chrono::milliseconds limit = 120s) {
  Program program(name, args);
  const std::optional<int> code = program.wait(limit);
  return ProgramResult{code.value_or(-1), program.out(), program.err()};
}

// animhost run with the real device against the server at port: the
// device's settings (keys of its configuration file) written first, then
// init, start and bind at 0 s, then args (Start takes about a second to
// connect, so that actions due meanwhile run after it).
inline ProgramResult RunDevice(int port, const std::map<std::string, std::string>& settings,
                               const std::vector<std::string>& args) {
  std::vector<std::string> run{"run", "--device", kDeviceEntry};
  run.insert(run.end(), {"--config", "RavloOpticalDevice.txt:DataStream:HostPort=" + std::to_string(port)});
  for (const auto& [key, value] : settings) {
    run.insert(run.end(), {"--config", "RavloOpticalDevice.txt:DataStream:" + key + "=" + value});
  }
  run.insert(run.end(), args.begin(), args.end());
  return RunProgram("animhost", run);
}

inline animhost::SceneDocument ReadScene(const std::filesystem::path& path) {
  std::string text;
  animhost::SceneDocument document;
  const auto read = ORSDK2015::host::ReadFile(path, animhost::SceneDocument::kMaxFileBytes, text);
  EXPECT_TRUE(read) << read.message();
  const auto parsed = animhost::SceneDocument::Parse(text, path.string(), document);
  EXPECT_TRUE(parsed) << parsed.message();
  return document;
}

// The models below the model named root, by kind, with the keys of the
// current take on each: keys[model index][property].
struct BoundTree {
  std::vector<int> subjects;  // the root's null children: one per streamed subject
  std::vector<int> bones;
  std::vector<int> markers;
  std::map<int, std::map<std::string, std::size_t>> keys;
};

inline BoundTree ReadBoundTree(const animhost::SceneDocument& scene, const std::string& root) {
  BoundTree tree;
  std::vector<bool> below(scene.models.size(), false);
  int rootIndex = -1;
  for (std::size_t i = 0; i < scene.models.size(); ++i) {
    const animhost::SceneModelEntry& model = scene.models[i];
    const int index = static_cast<int>(i);
    if (model.name == root && rootIndex < 0) {
      rootIndex = index;
      continue;
    }
    // Parents come first, so one pass finds every descendant.
    if (model.parent < 0 || (model.parent != rootIndex && !below[static_cast<std::size_t>(model.parent)])) continue;
    below[i] = true;
    if (model.parent == rootIndex && model.kind == animhost::SceneModelKind::kNull) tree.subjects.push_back(index);
    if (model.kind == animhost::SceneModelKind::kSkeleton) tree.bones.push_back(index);
    if (model.kind == animhost::SceneModelKind::kMarker) tree.markers.push_back(index);
  }
  EXPECT_GE(rootIndex, 0) << "no model " << root << " in the scene";
  if (!scene.takes.empty()) {
    for (const auto& animation : scene.takes[static_cast<std::size_t>(scene.currentTake)].animations) {
      tree.keys[animation.model][animation.property] = animhost::AnimationKeyCount(animation);
    }
  }
  return tree;
}

// The joints of a BVH file: its ROOT and JOINT entries.
inline int CountBvhJoints(const std::filesystem::path& path) {
  std::ifstream file(path);
  int joints = 0;
  for (std::string word; file >> word && word != "MOTION";) joints += word == "ROOT" || word == "JOINT";
  return joints;
}

// The 3D points of a C3D file, from its header (word 2), in the byte order of
// the processor that its parameter section names (84 Intel, 85 DEC, 86 MIPS).
inline int CountC3dPoints(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[4] = {};
  if (!file.read(reinterpret_cast<char*>(header), 4) || header[1] != 0x50) return -1;
  unsigned char parameters[4] = {};
  file.seekg(static_cast<std::streamoff>(header[0] - 1) * 512);
  if (!file.read(reinterpret_cast<char*>(parameters), 4)) return -1;
  return parameters[3] == 86 ? header[2] << 8 | header[3] : header[3] << 8 | header[2];
}

}  // namespace ravlo::test
