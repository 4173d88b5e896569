#pragma once
// A host on a manual clock with a scene made by hand: models and the keys of
// the current take's base layer, as the device would record them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animhost/host.h"
#include "animhost/take_export.h"
#include "fbsdk/fbsdk.h"
#include "fbsdk/host/take_animation.h"
#include "sdk_test_support.h"

namespace export_test {

using namespace ORSDK2015;

inline constexpr FBTime kMillisecond = FBTime(FBTime::kTicksPerMillisecond);

class ExportFixture : public ::testing::Test {
 protected:
  animhost::Host& TheHost() {
    if (!mHost) {
      animhost::HostOptions options;
      options.runtime.configFolder = folder.path();
      options.runtime.clock = std::make_shared<host::ManualClock>();
      options.sceneRateHz = sceneRateHz;
      mHost = std::make_unique<animhost::Host>(std::move(options));
    }
    return *mHost;
  }
  host::Runtime& Runtime() { return TheHost().GetRuntime(); }
  FBTake& Take() { return *Runtime().GetCurrentTake(); }

  template <class Model>
  Model& Make(const char* name, FBModel* parent = nullptr) {
    auto lock = TheHost().LockScene();
    auto* model = new Model(name);
    if (parent) parent->Children.Add(model);
    return *model;
  }
  FBModel& Null(const char* name, FBModel* parent = nullptr) { return Make<FBModelNull>(name, parent); }
  FBModel& Bone(const char* name, FBModel* parent) { return Make<FBModelSkeleton>(name, parent); }
  FBModel& Marker(const char* name, FBModel* parent) { return Make<FBModelMarker>(name, parent); }

  // A key as the device adds it: cubic, auto tangents, base layer.
  void Key(FBModel& model, const char* property, FBTime time, FBVector3d value) {
    FBAnimationNode* animation = host::GetTakeAnimation(Take(), model, property, 0, true);
    ASSERT_NE(animation, nullptr);
    animation->KeyAdd(time, value, kFBInterpolationCubic, kFBTangentModeAuto);
  }
  void KeyBone(FBModel& bone, FBTime time, FBVector3d translation, FBVector3d rotation) {
    Key(bone, "Lcl Translation", time, translation);
    Key(bone, "Lcl Rotation", time, rotation);
  }

  animhost::TakeExportRequest Request(const char* root, double rate = 60.0) {
    animhost::TakeExportRequest request;
    request.take = Take().Name.Get().AsStdString();
    request.rootModel = root;
    request.frameRate = rate;
    request.up = 'z';  // the scenes made here hold every joint in one frame
    return request;
  }

  double sceneRateHz = 60.0;  // read when the host is made
  sdk_test::TemporaryFolder folder;

 private:
  std::unique_ptr<animhost::Host> mHost;
};

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The numbers of a line separated by the separator.
inline std::vector<double> Numbers(const std::string& line, char separator = ' ') {
  std::vector<double> numbers;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(separator, start), line.size());
    numbers.push_back(std::stod(line.substr(start, end - start)));
    start = end + 1;
  }
  return numbers;
}

}  // namespace export_test
