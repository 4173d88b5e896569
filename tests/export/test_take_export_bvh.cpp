// Takes as BVH files: the hierarchy with its offsets and channels, the names,
// the frames sampled from keys, and the errors.
#include <cmath>
#include <limits>

#include "export_test_support.h"

namespace export_test {
namespace {

using animhost::TakeExportReport;
using animhost::WriteTakeBvh;

// One frame at 60 Hz in whole ticks, so that keys set at its multiples line up with the frames of
// a 60 Hz export.
constexpr FBTime kFrame60 = FBTime(FBTime::kTicksPerSecond / 60);

class TakeExportBvh : public ExportFixture {
 protected:
  // For exports that should succeed. A failure is recorded with its message and the text is
  // returned anyway, so the comparisons that follow still run. Tests of refusals call WriteTakeBvh
  // themselves.
  std::string Bvh(const animhost::TakeExportRequest& request, TakeExportReport* report = nullptr) {
    std::string text;
    const host::Status written = WriteTakeBvh(Runtime(), request, text, report);
    EXPECT_TRUE(written) << written.message();
    return text;
  }
  // A chain of bones under a new null; each bone keyed at time 0.
  FBModel& Chain(const char* rootName, const std::vector<const char*>& bones) {
    FBModel& root = Null(rootName);
    FBModel* parent = &root;
    for (const char* name : bones) {
      // Each new bone becomes the parent of the next, so the order of the names is the depth in
      // the tree.
      parent = &Bone(name, parent);
      // The keys are needed even where a test looks only at names, because a take without keys on
      // its bones is refused.
      KeyBone(*parent, FBTime(0), FBVector3d(0, 1, 0), FBVector3d());
    }
    return root;
  }
};

TEST_F(TakeExportBvh, WritesTheBoneTreeWithRestOffsetsAndOneChannelSetPerJoint) {
  FBModel& subject = Null("Bob:RootNode");
  FBModel& hips = Bone("Bob:Bob_Hips", &subject);
  FBModel& spine = Bone("Bob:Bob_Spine", &hips);
  FBModel& head = Bone("Bob:Bob_Head", &spine);
  // Added to the hips after the spine, so it is written after the spine's whole branch: the head
  // comes before the leg both in the file and in the report's names.
  FBModel& leg = Bone("Bob:Bob_LeftLeg", &hips);
  Marker("Bob:Bob_LFHD", &subject);
  Marker("Bob:Bob_T10", &spine);  // markers ride along but are no joints
  // The root's OFFSET stays zero and its full position goes into the channels. For the other
  // joints the channels hold the difference: the spine, keyed at a height of 20 and then 21, gets
  // OFFSET 20 and Yposition 0 and then 1.
  KeyBone(hips, FBTime(0), FBVector3d(10, 90, 5), FBVector3d(1, 2, 3));
  KeyBone(hips, kFrame60, FBVector3d(11, 90, 5.5), FBVector3d(4, 5, -6));
  KeyBone(spine, FBTime(0), FBVector3d(0, 20, 0), FBVector3d(0, 0, 10));
  KeyBone(spine, kFrame60, FBVector3d(0, 21, 0), FBVector3d(0, 0, 12));
  KeyBone(head, FBTime(0), FBVector3d(0, 15, 1), FBVector3d(-90, 0, 0));
  KeyBone(head, kFrame60, FBVector3d(0, 15, 1), FBVector3d(-90, 0, 0));
  KeyBone(leg, FBTime(0), FBVector3d(8, -5, 0), FBVector3d(0, 180, 0));
  KeyBone(leg, kFrame60, FBVector3d(8, -5, 0), FBVector3d(0, 170, 0));

  TakeExportReport report;
  const std::string text = Bvh(Request("Bob:RootNode"), &report);
  const std::string channels = "CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n";
  const std::string endSite = "End Site\n";
  // Compared as one whole text, so order, tabs and decimals all count. Rotations are keyed as X,
  // Y, Z but written Z, Y, X, so (1, 2, 3) appears as 3 2 1. Joints without bones below them get
  // an End Site with a zero offset.
  EXPECT_EQ(text,
            "HIERARCHY\n"
            "ROOT Hips\n{\n\tOFFSET 0.000000 0.000000 0.000000\n\t" +
                channels + "\tJOINT Spine\n\t{\n\t\tOFFSET 0.000000 20.000000 0.000000\n\t\t" + channels +
                "\t\tJOINT Head\n\t\t{\n\t\t\tOFFSET 0.000000 15.000000 1.000000\n\t\t\t" + channels +
                "\t\t\tEnd Site\n\t\t\t{\n\t\t\t\tOFFSET 0.000000 0.000000 0.000000\n\t\t\t}\n\t\t}\n\t}\n"
                "\tJOINT LeftLeg\n\t{\n\t\tOFFSET 8.000000 -5.000000 0.000000\n\t\t" +
                channels +
                "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0.000000 0.000000 0.000000\n\t\t}\n\t}\n}\n"
                "MOTION\nFrames: 2\nFrame Time: 0.016666667\n"
                // Per joint: translation less the offset, then rotation Z, Y, X.
                "10.000000 90.000000 5.000000 3.000000 2.000000 1.000000 "
                "0.000000 0.000000 0.000000 10.000000 0.000000 0.000000 "
                "0.000000 0.000000 0.000000 0.000000 0.000000 -90.000000 "
                "0.000000 0.000000 0.000000 0.000000 180.000000 0.000000\n"
                "11.000000 90.000000 5.500000 -6.000000 5.000000 4.000000 "
                "0.000000 1.000000 0.000000 12.000000 0.000000 0.000000 "
                "0.000000 0.000000 0.000000 0.000000 0.000000 -90.000000 "
                "0.000000 0.000000 0.000000 0.000000 170.000000 0.000000\n");
  EXPECT_EQ(report.frames, 2);
  EXPECT_EQ(report.frameRate, 60.0);
  EXPECT_EQ(report.firstFrameTime, FBTime(0));
  EXPECT_EQ(report.names, (std::vector<std::string>{"Hips", "Spine", "Head", "LeftLeg"}));
  EXPECT_TRUE(report.warnings.empty());
}

// A skeleton standing as the device keys it with its Y-Up setting: the root
// segment's rotation maps the stream's axes to the scene's, (x, y, z) ->
// (x, z, -y), a turn of -90 degrees about X; the segments below keep the
// stream's axes, Z up. Exported for Y-Up, the OFFSETs stand up along Y and
// every rotation is as the scene sees it; exported for Z-Up, as keyed.
TEST_F(TakeExportBvh, TurnsTheJointsBelowTheRootIntoTheAxesOfTheMotion) {
  FBModel& hips = Bone("Bob:Bob_Hips", &Null("Bob:RootNode"));
  FBModel& spine = Bone("Bob:Bob_Spine", &hips);
  FBModel& head = Bone("Bob:Bob_Head", &spine);
  // This turn is what separates the two exports. For Y up it is moved out of the root, which then
  // shows no rotation, and into the joints below. For Z up it stays as Xrotation -90. The root's
  // own position is already in the scene's axes and reads the same in both.
  KeyBone(hips, FBTime(0), FBVector3d(0, 90, 0), FBVector3d(-90, 0, 0));
  // Up along the stream's Z. With (x, y, z) -> (x, z, -y), the offset (0, 0, 10) becomes (0, 10,
  // 0) for Y up. The head's 30 degrees about Z likewise become 30 about Y, moving from the first
  // rotation channel to the second.
  KeyBone(spine, FBTime(0), FBVector3d(0, 0, 10), FBVector3d(0, 0, 0));
  KeyBone(head, FBTime(0), FBVector3d(0, 0, 8), FBVector3d(0, 0, 30));  // turned 30 degrees about up

  animhost::TakeExportRequest request = Request("Bob:RootNode");
  struct Case {
    char up;
    const char* spineOffset;
    const char* headOffset;
    const char* frame;
  };
  for (const Case& c : {Case{'y', "0.000000 10.000000 0.000000", "0.000000 8.000000 0.000000",
                             "0.000000 90.000000 0.000000 0.000000 0.000000 0.000000 "
                             "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                             "0.000000 0.000000 0.000000 0.000000 30.000000 0.000000"},
                        Case{'z', "0.000000 0.000000 10.000000", "0.000000 0.000000 8.000000",
                             "0.000000 90.000000 0.000000 0.000000 0.000000 -90.000000 "
                             "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 "
                             "0.000000 0.000000 0.000000 30.000000 0.000000 0.000000"}}) {
    SCOPED_TRACE(c.up);
    // Nothing but the axis changes between the runs. The second one still gives the values as
    // keyed, so the first export has left the scene's keys alone.
    request.up = c.up;
    const std::vector<std::string> lines = Lines(Bvh(request));
    // Twenty lines of hierarchy, three of motion header and one frame. The fixed line numbers
    // below hold for this chain of three joints only.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[7], std::string("\t\tOFFSET ") + c.spineOffset);
    EXPECT_EQ(lines[11], std::string("\t\t\tOFFSET ") + c.headOffset);
    EXPECT_EQ(lines.back(), c.frame);
  }
}

TEST_F(TakeExportBvh, NamesJointsByTheStreamsSegmentNames) {
  struct Case {
    std::vector<const char*> bones;  // a chain, top first
    std::vector<std::string> joints;
    bool warns;
  };
  // The subject's name is dropped only if every bone carries it, and the namespace only if the
  // names stay unique without it. A warning is due when a name itself had to be altered: a space
  // becomes an underscore, and an empty name becomes "_".
  const Case cases[] = {
      {{"Bob:Bob_Hips", "Bob:Bob_Spine"}, {"Hips", "Spine"}, false},      // strip setting off
      {{"Bob:Hips", "Bob:Spine"}, {"Hips", "Spine"}, false},              // strip setting on
      {{"Bob 1:Bob_Hips", "Bob 1:Bob_Spine"}, {"Hips", "Spine"}, false},  // numbered subject null
      {{"Bob 1:Bob 1_Hips", "Bob 1:Bob 1_Spine"}, {"Hips", "Spine"}, false},
      {{"Bob:Bob_Hips", "Bob:Spine"}, {"Bob_Hips", "Spine"}, false},  // not all carry the subject
      {{"Bob:Bob_Hips", "Bob:Bob_"}, {"Hips", "_"}, true},            // an empty segment name
      {{"Bob:Bob_Left Arm", "Bob:Bob_Hand"}, {"Left_Arm", "Hand"}, true},
      {{"Ann:Hips", "Bob:Hips"}, {"Ann:Hips", "Bob:Hips"}, false},  // object parts not unique
      {{"Hips", "Spine"}, {"Hips", "Spine"}, false},                // no namespace
  };
  int number = 0;
  for (const Case& c : cases) {
    // All cases live in one scene and many repeat the same bone names. A root of its own for each
    // keeps them apart, since an export takes just the bones below the root it is asked for.
    const std::string root = "Case " + std::to_string(++number);
    SCOPED_TRACE(root);
    Chain(root.c_str(), c.bones);
    TakeExportReport report;
    const std::vector<std::string> lines = Lines(Bvh(Request(root.c_str()), &report));
    std::vector<std::string> joints;
    for (const std::string& line : lines) {
      const std::size_t word = line.find_first_not_of('\t');
      for (const char* keyword : {"ROOT ", "JOINT "}) {
        // compare cuts the length down to what is left of the line, so short lines such as a lone
        // brace simply don't match.
        if (line.compare(word, std::string(keyword).size(), keyword) == 0) {
          joints.push_back(line.substr(word + std::string(keyword).size()));
        }
      }
    }
    EXPECT_EQ(joints, c.joints);
    // The report must list the names as written to the file, in the same order, not the names of
    // the models.
    EXPECT_EQ(report.names, c.joints);
    EXPECT_EQ(!report.warnings.empty(), c.warns);
  }
}

TEST_F(TakeExportBvh, SamplesEachFrameFromTheNearestKey) {
  struct Case {
    std::vector<double> keyMilliseconds;  // key k has the value k
    double rate;
    std::vector<double> frames;  // the key value of each frame
  };
  // Worked for the fifth case: frames fall at 1000, 1016.7 and 1033.3 ms. The second is 4.7 ms
  // from key 1 and 7.3 from key 2, so it takes 1; the third is nearest to the key at 1036 and
  // takes 3. Key 2 is never used.
  const Case cases[] = {
      {{0, 10, 30}, 60, {0, 1}},                  // the last frame lies at or before the last key
      {{0, 20}, 100, {0, 0, 1}},                  // midway: the earlier key
      {{0, 20, 40}, 50, {0, 1, 2}},               // keys on the grid
      {{0, 50}, 100, {0, 0, 0, 1, 1, 1}},         // more frames than keys
      {{1000, 1012, 1024, 1036}, 60, {0, 1, 3}},  // device frame times off the grid
      {{5}, 60, {0}},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string root = "Case " + std::to_string(++number);
    SCOPED_TRACE(root);
    FBModel& bone = Bone((root + ":Hips").c_str(), &Null(root.c_str()));
    for (std::size_t k = 0; k < c.keyMilliseconds.size(); ++k) {
      // The key's number is stored as its X rotation, so each exported frame tells directly which
      // key it was taken from.
      KeyBone(bone, FBTime(std::llround(c.keyMilliseconds[k] * FBTime::kTicksPerMillisecond)), FBVector3d(),
              FBVector3d(static_cast<double>(k), 0, 0));
    }
    TakeExportReport report;
    const std::vector<std::string> lines = Lines(Bvh(Request(root.c_str(), c.rate), &report));
    // Guards the subtraction below, which is unsigned and would wrap round to a huge index if the
    // text were too short.
    ASSERT_GE(lines.size(), c.frames.size());
    EXPECT_EQ(report.frames, static_cast<long long>(c.frames.size()));
    // Frames are counted from the first key, not from time zero: the fifth case starts at 1000 ms
    // and the last at 5 ms.
    EXPECT_EQ(report.firstFrameTime.Get(), std::llround(c.keyMilliseconds.front() * FBTime::kTicksPerMillisecond));
    std::vector<double> sampled;
    for (std::size_t row = lines.size() - c.frames.size(); row < lines.size(); ++row) {
      // The single joint has six channels with the rotations in the order Z, Y, X, which puts X at
      // index 5.
      sampled.push_back(Numbers(lines[row]).at(5));  // Xrotation
    }
    EXPECT_EQ(sampled, c.frames);
  }
}

TEST_F(TakeExportBvh, HoldsUnkeyedCurvesAndPassesOverKeysThatAreNotNumbers) {
  FBModel& hips = Bone("Bob:Hips", &Null("Bob:RootNode"));
  FBModel& spine = Bone("Bob:Spine", &hips);
  {
    // The lock is held just for these direct writes to the scene and is released at the end of the
    // block, before keys are added and the take is exported.
    auto lock = TheHost().LockScene();
    // The spine gets no keys at all, so these values are all the export has to go by. The
    // translation becomes the OFFSET, leaving zero in the position channels, and the rotation is
    // repeated in each frame as 6 5 4.
    spine.Translation = FBVector3d(1, 2, 3);
    spine.Rotation = FBVector3d(4, 5, 6);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  KeyBone(hips, FBTime(0), FBVector3d(0, 0, 0), FBVector3d(1, 0, 0));
  // Only X is not a number. Without this key, frame 1 lies one frame from key 0 and two from the
  // last key, so it takes 1. Frame 2 is nearer the last key and takes 3.
  KeyBone(hips, kFrame60, FBVector3d(0, 0, 0), FBVector3d(nan, 0, 0));
  KeyBone(hips, kFrame60 * 3, FBVector3d(0, 0, 0), FBVector3d(3, 0, 0));

  TakeExportReport report;
  const std::vector<std::string> lines = Lines(Bvh(Request("Bob:RootNode"), &report));
  ASSERT_EQ(report.frames, 4);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\tJOINT Spine"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\t\tOFFSET 1.000000 2.000000 3.000000"), lines.end());
  const std::vector<double> expectedX = {1, 1, 3, 3};  // the NaN key is skipped: frame 1 is nearest to key 0
  for (int frame = 0; frame < 4; ++frame) {
    const std::vector<double> values = Numbers(lines[lines.size() - 4 + frame]);
    EXPECT_EQ(values[5], expectedX[frame]) << frame;
    EXPECT_EQ(std::vector<double>(values.begin() + 6, values.end()), (std::vector<double>{0, 0, 0, 6, 5, 4}));
  }
  // One warning for the hips, whose key was passed over. Holding the unkeyed spine is normal and
  // adds none.
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find("\"Bob:Hips\""), std::string::npos) << report.warnings[0];
}

TEST_F(TakeExportBvh, RefusesWhatItCannotExportAndSaysWhy) {
  // One scene serves all the cases, and each root below holds exactly one obstacle. This chain is
  // sound, so the cases that use it fail for their take name or frame rate alone.
  Chain("Bob:RootNode", {"Bob:Bob_Hips", "Bob:Bob_Spine"});
  FBModel& props = Null("Props");
  // A marker is no bone, so this root has content but nothing that could become a joint.
  Marker("Props:Wand", &props);
  FBModel& two = Null("Two");
  Bone("Two:A", &two);
  Bone("Two:B", &two);
  Bone("Unkeyed:Hips", &Null("Unkeyed"));
  Chain("Twins", {"A:Hips", "A:Hips"});
  // Two different names in the scene that collide only in the file, where the space turns into an
  // underscore.
  Chain("Words", {"Bob:Left Arm", "Bob:Left_Arm"});
  FBModel& along = Bone("Long:Hips", &Null("Long"));
  KeyBone(along, FBTime(0), FBVector3d(), FBVector3d());
  // Two keys 10,001 s apart are enough, as the frame count follows from the time between the first
  // and last key: 10,001 x 1000 + 1 = 10,001,001. The rate of 1000 is itself allowed, so the
  // refusal is for the count.
  KeyBone(along, FBTime::OneSecond * 10'001, FBVector3d(), FBVector3d());

  struct Case {
    const char* what;
    std::string take;
    const char* root;
    double rate;
    std::vector<std::string> message;  // parts of it
  };
  const std::string take = Take().Name.Get().AsStdString();
  const Case cases[] = {
      {"a missing take", "Take 9", "Bob:RootNode", 60, {"scene.json: ", "no take named \"Take 9\"", "\"Take 001\""}},
      {"a missing model", take, "Nobody", 60, {"scene.json: ", "no model named \"Nobody\""}},
      {"no bones", take, "Props", 60, {"\"Props\" has no bone (skeleton) models"}},
      {"two chains", take, "Two", 60, {"\"Two\" holds 2 bone chains", "\"Two:A\", \"Two:B\""}},
      {"no keys", take, "Unkeyed", 60, {"take \"Take 001\" has no keys on the bone models below \"Unkeyed\""}},
      {"one name twice", take, "Twins", 60, {"two bone models below \"Twins\" are named \"A:Hips\""}},
      {"one BVH word twice", take, "Words", 60, {"give the BVH joint name \"Left_Arm\""}},
      {"too many frames", take, "Long", 1000, {"would give 10001001 frames"}},
      {"a negative frame rate", take, "Bob:RootNode", -30, {"frame rate -30 is not"}},
      {"a frame rate that is no number",
       take,
       "Bob:RootNode",
       std::numeric_limits<double>::quiet_NaN(),
       {"frame rate nan"}},
      {"too high a frame rate", take, "Bob:RootNode", 1000.5, {"at most 1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    animhost::TakeExportRequest request = Request(c.root, c.rate);
    request.take = c.take;
    // The source is a label put in front of the message, not a file that is opened here. The first
    // two cases look for it.
    request.source = "scene.json";
    std::string text = "untouched";
    const host::Status status = WriteTakeBvh(Runtime(), request, text);
    ASSERT_FALSE(status);
    for (const std::string& part : c.message)
      EXPECT_NE(status.message().find(part), std::string::npos) << status.message();
  }
}

TEST_F(TakeExportBvh, WritesTheFileAtTheCaptureRateAndKeepsTheOldFileOnFailure) {
  // Must be set before anything touches the host, which is built on first use and reads the rate
  // only then. Chain on the next line is that first use.
  sceneRateHz = 30;  // not what an export goes by
  Chain("Bob:RootNode", {"Bob:Hips"});
  const auto path = folder.path() / "take.bvh";
  sdk_test::WriteText(path, "before");

  animhost::TakeExportRequest missing = Request("Nobody", 0);
  // The failing export runs first, against a file that already has content. A target opened for
  // writing before the take was checked would come out empty.
  EXPECT_FALSE(animhost::ExportTakeBvh(TheHost(), missing, path));
  EXPECT_EQ(sdk_test::ReadText(path), "before");

  TakeExportReport report;
  // A rate of 0 asks for the capture's own rate, which is found from the keys. Here there is just
  // one, so no spacing can be measured and 60 is used. The scene's 30 set above would show up as a
  // frame time of 0.033333333.
  const host::Status written = animhost::ExportTakeBvh(TheHost(), Request("Bob:RootNode", 0), path, &report);
  ASSERT_TRUE(written) << written.message();
  EXPECT_EQ(report.frameRate, 60.0) << "a take of one frame has no rate of its own";
  EXPECT_NE(sdk_test::ReadText(path).find("\nFrames: 1\nFrame Time: 0.016666667\n"), std::string::npos);
}

}  // namespace
}  // namespace export_test
