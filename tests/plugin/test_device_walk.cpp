// A real recording end to end: the server streams a BVH walk as a subject,
// the device binds it, and the bound bone models follow what the client
// reports, frame by frame; the root's first frame matches the file's text.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "device_test_support.h"
#include "ravlo/clips/bvh_reader.h"

namespace device_test {
namespace {

namespace sdk = RavloDataStreamSDK::CPP;

const std::filesystem::path kWalk = std::filesystem::path(RAVLO_SHARED_DATA_DIR) / "cmu_02_01_walk.bvh";
// Millimetres per file unit: CMU skeletons are in 1/0.45 inch.
constexpr double kMillimetresPerUnit = 25.4 / 0.45;

// The first three values of the file's first frame row: the root's
// Xposition, Yposition and Zposition (its OFFSET is zero).
bool FirstRootPosition(const std::filesystem::path& path, double (&position)[3]) {
  std::ifstream file(path);
  std::string word;
  while (file >> word && word != "MOTION") {
  }
  std::string line;
  while (std::getline(file, line)) {
    if (line.find("Frame Time:") != std::string::npos) break;
  }
  return static_cast<bool>(file >> position[0] >> position[1] >> position[2]);
}

class DeviceWalk : public DeviceTest {
 protected:
  // What the client reports for the current frame, in the node's units.
  FBVector3d ClientTranslation(const std::string& segment) {
    const sdk::TranslationResult result = RavloDataReaderTestAccess::WithClient(Reader(), [&](sdk::Client& client) {
      return client.GetSegmentLocalTranslation(sdk::String("Walk"), sdk::String(segment));
    });
    return FBVector3d(result.Translation[0] * 0.1, result.Translation[1] * 0.1, result.Translation[2] * 0.1);
  }
  FBVector3d ClientRotation(const std::string& segment) {
    const sdk::RotationQuaternionResult result =
        RavloDataReaderTestAccess::WithClient(Reader(), [&](sdk::Client& client) {
          return client.GetSegmentLocalRotationQuaternion(sdk::String("Walk"), sdk::String(segment));
        });
    FBVector3d rotation;
    FBQuaternionToRotation(rotation, FBVector4d(result.Rotation), kFBXYZ);
    return rotation;
  }
  void ExpectModelsFollowTheClient() {
    int checked = 0;
    for (const auto& [key, bone] : Access::BoneTemplates(*device)) {
      const std::string segment = ObjectNameFromLongName(key).substr(std::string("Walk_").size());
      SCOPED_TRACE(segment);
      FBModel* model = bone->Model;
      ASSERT_NE(model, nullptr);
      const FBVector3d translation = model->Translation;
      const FBVector3d rotation = model->Rotation;
      const FBVector3d clientTranslation = ClientTranslation(segment);
      const FBVector3d clientRotation = ClientRotation(segment);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(translation[i], clientTranslation[i], 1e-9);
        EXPECT_NEAR(rotation[i], clientRotation[i], 1e-9);
      }
      ++checked;
    }
    EXPECT_EQ(checked, 31);
  }
};

TEST_F(DeviceWalk, BoneModelsFollowTheStreamedWalk) {
  if (!std::filesystem::exists(kWalk)) GTEST_SKIP() << kWalk << " is not there";
  ravlo::clips::BvhOptions options;
  options.scaleToMillimetres = kMillimetresPerUnit;
  ravlo::clips::ClipResult walk = ravlo::clips::readBvhFile(kWalk, "Walk", options);
  ASSERT_TRUE(walk.ok()) << walk.error->text();
  server.scene().setSubjects({});
  server.scene().addClip(std::make_shared<const ravlo::clips::MotionClip>(std::move(walk.clip)));
  ASSERT_TRUE(server.start().ok());
  MakeDevice();
  ASSERT_TRUE(Operate(kOpInit));
  PointAtServer();
  device->SetAxisMapping(AXIS_MAPPING_Y_UP);  // as a new device has it
  // Connected before Start, so that the first frame streamed is the first the
  // device reads.
  RavloDataReaderTestAccess::SetConnectRetryPeriod(Reader(), 1ms);
  ASSERT_TRUE(Reader().ConnectToHost(2));
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(Operate(kOpStart)) << device->Information.Get().AsStdString();
  BindNewModel("Walker");
  ASSERT_EQ(Access::BoneTemplates(*device).size(), 31u);
  ASSERT_EQ(PullFrames(), 1);
  Evaluate();
  ExpectModelsFollowTheClient();

  // The file's Y-up frame: native (forward, left, up) is the file's (Z, X, Y),
  // and Y-Up reports (forward, up, -left).
  double file[3];
  ASSERT_TRUE(FirstRootPosition(kWalk, file));
  const FBVector3d hips = ModelOfBone("Walk:Walk_Hips")->Translation;
  const double toNode = kMillimetresPerUnit * 0.1;
  EXPECT_NEAR(hips[0], file[2] * toNode, 1e-9);
  EXPECT_NEAR(hips[1], file[1] * toNode, 1e-9);
  EXPECT_NEAR(hips[2], -file[0] * toNode, 1e-9);
  EXPECT_NEAR(hips[1], 17.759173 * toNode, 1e-9);  // the number as the file writes it

  // Later frames, several sent between two reads.
  for (int round = 0; round < 5; ++round) {
    for (int sent = 0; sent < 7; ++sent) ASSERT_TRUE(server.sendFrame());
    ASSERT_TRUE(SendFrame());
    ASSERT_EQ(PullFrames(), 1);
    Evaluate();
    ExpectModelsFollowTheClient();
  }
}

}  // namespace
}  // namespace device_test
