// What inspect prints: bounded by the document, whatever its depth, and
// never a control character from the file.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "animhost/scene_printout.h"

namespace {

// Prints a hand-built document into memory and returns the text, so the tests can check exactly
// what a terminal would receive. Each test fills a SceneDocument directly, without a file or a
// host, and then searches the result. The stream must be closed before the buffer is read, since
// only then are its address and size final, and the buffer has to be freed by the caller.
std::string Printed(const animhost::SceneDocument& document) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  animhost::PrintSceneDocument(document, "scene.json", out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(ScenePrintout, ADeepTreeIsIndentedOnlySoFar) {
  animhost::SceneDocument document;
  for (int i = 0; i <= animhost::SceneDocument::kMaxModelDepth; ++i) {
    animhost::SceneModelEntry model;
    model.name = "m" + std::to_string(i);
    // Each model hangs under the one before it, and m0 gets -1, which means no parent, so model i
    // sits at depth i.
    model.parent = i - 1;
    document.models.push_back(model);
  }
  const std::string text = Printed(document);
  std::istringstream lines(text);
  std::string line, last;
  std::size_t longest = 0;
  while (std::getline(lines, line)) {
    longest = std::max(longest, line.size());
    if (line.find("m1000 ") != std::string::npos) last = line;
  }
  EXPECT_LT(longest, 120u) << "indentation grew with depth";
  // Past kIndentedDepth the indent stays at 2 + 2 * kIndentedDepth spaces and the depth is written
  // as a number; uncapped, depth 1000 would need 2002 spaces.
  EXPECT_EQ(last.rfind(std::string(2 + 2 * animhost::kIndentedDepth, ' ') + "[depth 1000] m1000  null", 0), 0u) << last;
  EXPECT_NE(text.find("\n    m1  null"), std::string::npos) << "shallow models are indented as a tree";
}

TEST(ScenePrintout, NoControlCharacterOfTheFileReachesTheTerminal) {
  animhost::SceneDocument document;
  animhost::SceneModelEntry model;
  // The literal is split because a hex escape takes in every hex digit that follows, so "31" would
  // otherwise join \x9b. The bytes c2 9b are one UTF-8 control character and become a single
  // replacement mark.
  model.name =
      "evil\x1b]0;title\x07\xc2\x9b"
      "31m";
  document.models.push_back(model);
  animhost::SceneDeviceEntry device{"dev\nice", "Class\r", false, {}};
  ORSDK2015::FBFbxObject record;
  record.FieldWriteC("Field\x7f", "value\x1b[2J");
  device.records.push_back({ORSDK2015::kFbxObjectStoreData, record});
  document.devices.push_back(device);
  document.takes.push_back(animhost::SceneTakeEntry{"take\t1", 1, 0, {}, {}, {}});
  const std::string text = Printed(document);
  for (const char* shown : {"evil\uFFFD]0;title\uFFFD\uFFFD31m", "\"dev\uFFFDice\"  class Class\uFFFD",
                            "Field\uFFFD: ", "\"value\uFFFD[2J\"", "\"take\uFFFD1\""}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
  for (const char c : text) {
    // Where char is signed, the bytes of the replacement mark are negative and would fail the
    // comparison without this cast.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || byte == '\n') << "byte " << int{byte} << " printed";
  }
  // Both bytes of this character are above 0x20, so the loop cannot catch it and it needs its own
  // search.
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
}

TEST(ScenePrintout, ATakeShowsItsSpansAndTheKeysOfEachModel) {
  using ORSDK2015::FBTime;
  animhost::SceneDocument document;
  animhost::SceneModelEntry model;
  model.name = "Bob:Hips";
  document.models.push_back(model);
  animhost::SceneTakeEntry take{"Take 001", 1, 0, {}, {}, {}};
  take.localTimeSpan = ORSDK2015::FBTimeSpan(FBTime(0), FBTime::OneSecond * 10);
  take.referenceTimeSpan = ORSDK2015::FBTimeSpan(FBTime::OneSecond * 3600, FBTime::OneSecond * 3610);
  animhost::SceneAnimationEntry animation{0, "Lcl Translation", 0, {}};
  const ORSDK2015::FBFCurveKey keys[] = {{FBTime::OneSecond * 3600, 1.0}, {FBTime::OneSecond * 3605, 2.0}};
  // Three curves hold the same two keys, yet the printout must say 2 keys, not 6, because keys are
  // counted per property.
  animation.curves.assign(3, ORSDK2015::host::CurveKeys(keys));
  take.animations.push_back(animation);
  document.takes.push_back(take);
  document.currentTake = 0;
  const std::string text = Printed(document);
  for (const char* shown :
       {"\"Take 001\" (current): 1 layer (current 0), 1 animated properties, 2 keys, local span 0 s to 10 s, "
        "reference span 01:00:00.000 to 01:00:10.000\n",
        "    Bob:Hips  Lcl Translation  layer 0: 2 keys, 3600 s to 3605 s\n"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
}

}  // namespace
