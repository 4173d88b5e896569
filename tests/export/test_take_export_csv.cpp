// Marker trajectories of a take as CSV: one row per frame, one column triple
// per keyed marker.
#include "export_test_support.h"

namespace export_test {
namespace {

using animhost::TakeExportReport;
using animhost::WriteTakeCsv;

// Keys small marker hierarchies in memory, exports them through WriteTakeCsv and compares the
// text, report or error message with literals. Both tests build models first, then key them,
// because the exporter reads the current scene and take. The expected rows pin nearest-key
// sampling, so changing a key time or the rate changes them.
class TakeExportCsv : public ExportFixture {};

// A capture at 200 Hz from 1 s on, the marker occluded in one frame and one
// frame lost: at the capture rate, a row for every frame, the occluded cells
// empty, the lost frame's row empty too, times from 0 beside the timecode.
TEST_F(TakeExportCsv, WritesTheCaptureFrameForFrameWithEmptyCellsForItsGaps) {
  FBModel& subject = Null("Bob:RootNode");
  FBModel& head = Marker("Bob:Bob_LFHD", &subject);
  FBModel& chin = Marker("Bob:Bob_Chin", &subject);
  const FBTime period = kMillisecond * 5;
  for (int frame = 0; frame < 6; ++frame) {
    if (frame == 4) continue;  // lost
    const FBTime time = FBTime::OneSecond + period * frame;
    Key(head, "Lcl Translation", time, FBVector3d(frame, 0, 0));
    if (frame != 2) Key(chin, "Lcl Translation", time, FBVector3d(0, frame, 0));  // occluded in frame 2
  }
  std::string text;
  TakeExportReport report;
  const host::Status written = WriteTakeCsv(Runtime(), Request("Bob:RootNode", 0), text, &report);
  ASSERT_TRUE(written) << written.message();
  EXPECT_EQ(text,
            "Frame,Time,Timecode,Bob:LFHD X,Bob:LFHD Y,Bob:LFHD Z,Bob:Chin X,Bob:Chin Y,Bob:Chin Z\n"
            "0,0.000000,00:00:01:00,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\n"
            "1,0.005000,00:00:01:01,1.000000,0.000000,0.000000,0.000000,1.000000,0.000000\n"
            "2,0.010000,00:00:01:02,2.000000,0.000000,0.000000,,,\n"
            "3,0.015000,00:00:01:03,3.000000,0.000000,0.000000,0.000000,3.000000,0.000000\n"
            "4,0.020000,00:00:01:04,,,,,,\n"
            "5,0.025000,00:00:01:05,5.000000,0.000000,0.000000,0.000000,5.000000,0.000000\n");
  EXPECT_EQ(report.frameRate, 200.0);
  EXPECT_EQ(report.captureRate, 200.0);
  EXPECT_EQ(report.missingFrames, 1);
  EXPECT_EQ(report.valuesWithoutKey, 9);
}

TEST_F(TakeExportCsv, WritesOneColumnTriplePerKeyedMarker) {
  FBModel& subject = Null("Bob:RootNode");
  FBModel& hips = Bone("Bob:Bob_Hips", &subject);
  FBModel& head = Marker("Bob:Bob_LFHD", &subject);
  FBModel& knee = Marker("Bob:Bob_Knee, \"left\"", &hips);
  Marker("Bob:Bob_Spare", &subject);  // never keyed
  KeyBone(hips, FBTime(0), FBVector3d(1, 1, 1), FBVector3d());
  Key(head, "Lcl Translation", FBTime(0), FBVector3d(10, 20, 150.25));
  Key(head, "Lcl Translation", kMillisecond * 11, FBVector3d(10.5, 20, 150));
  Key(head, "Lcl Translation", kMillisecond * 24, FBVector3d(11, 20, 149.5));
  Key(knee, "Lcl Translation", kMillisecond * 2, FBVector3d(-3, 4, 50));
  Key(knee, "Lcl Translation", kMillisecond * 24, FBVector3d(-3.5, 4, 49));

  animhost::TakeExportRequest request = Request("Bob:RootNode", 100);
  std::string text;
  TakeExportReport report;
  const host::Status written = WriteTakeCsv(Runtime(), request, text, &report);
  ASSERT_TRUE(written) << written.message();
  // Tree order: the knee marker rides on the hips, which come before the head
  // marker. The keys lie 9 ms apart at the median: a frame takes a key within
  // 4.5 ms of it, and the knee has none near 10 ms.
  EXPECT_EQ(text,
            "Frame,Time,Timecode,\"Bob:Knee, \"\"left\"\" X\",\"Bob:Knee, \"\"left\"\" Y\",\"Bob:Knee, "
            "\"\"left\"\" Z\",Bob:LFHD X,Bob:LFHD Y,Bob:LFHD Z\n"
            "0,0.000000,00:00:00:00,-3.000000,4.000000,50.000000,10.000000,20.000000,150.250000\n"
            "1,0.010000,00:00:00:01,,,,10.500000,20.000000,150.000000\n"
            "2,0.020000,00:00:00:02,-3.500000,4.000000,49.000000,11.000000,20.000000,149.500000\n");
  EXPECT_EQ(report.frames, 3);
  EXPECT_EQ(report.valuesWithoutKey, 3);
  EXPECT_EQ(report.names, (std::vector<std::string>{"Bob:Knee, \"left\"", "Bob:LFHD"}));
}

// Columns name markers as the stream does, "Subject:Marker", whatever the
// strip setting and the numbering of the subject's null made of the model.
TEST_F(TakeExportCsv, NamesMarkersByTheirFullStreamNames) {
  struct Case {
    std::vector<std::string> models;  // under one root, each keyed
    std::vector<std::string> columns;
  };
  const Case cases[] = {
      {{"Bob:Bob_LFHD", "Ann:Ann_LFHD"}, {"Bob:LFHD", "Ann:LFHD"}},              // strip setting off, two subjects
      {{"Bob:LFHD", "Ann:LFHD"}, {"Bob:LFHD", "Ann:LFHD"}},                      // strip setting on
      {{"Bob 1:Bob_LFHD", "Bob 1:Bob_Chin"}, {"Bob:LFHD", "Bob:Chin"}},          // numbered subject null
      {{"Bob:Ann:Bob_LFHD"}, {"Bob:Ann:LFHD"}},                                  // a marker named "Ann:LFHD"
      {{"Bob:Bob_LFHD", "Bob 1:Bob_LFHD"}, {"Bob:Bob_LFHD", "Bob 1:Bob_LFHD"}},  // not unique: long names
      {{"LFHD"}, {"LFHD"}},                                                      // no namespace
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string root = "Case " + std::to_string(++number);
    SCOPED_TRACE(root);
    FBModel& top = Null(root.c_str());
    for (const std::string& name : c.models)
      Key(Marker(name.c_str(), &top), "Lcl Translation", FBTime(0), FBVector3d(1, 2, 3));
    std::string text;
    TakeExportReport report;
    const host::Status written = WriteTakeCsv(Runtime(), Request(root.c_str(), 0), text, &report);
    ASSERT_TRUE(written) << written.message();
    EXPECT_EQ(report.names, c.columns);
  }
}

TEST_F(TakeExportCsv, RefusesARootWithoutKeyedMarkers) {
  FBModel& bones = Null("Bones");
  // Keys on a bone alone must not count as marker data.
  KeyBone(Bone("Bones:Hips", &bones), FBTime(0), FBVector3d(), FBVector3d());
  Marker("Still:LFHD", &Null("Still"));

  struct Case {
    const char* root;
    const char* message;
  };
  for (const Case& c : {Case{"Bones", "model \"Bones\" has no marker models"},
                        Case{"Still", "take \"Take 001\" has no keys on the marker models below \"Still\""},
                        Case{"Nobody", "no model named \"Nobody\""}}) {
    SCOPED_TRACE(c.root);
    std::string text;
    const host::Status status = WriteTakeCsv(Runtime(), Request(c.root), text);
    ASSERT_FALSE(status);
    EXPECT_NE(status.message().find(c.message), std::string::npos) << status.message();
  }
}

}  // namespace
}  // namespace export_test
