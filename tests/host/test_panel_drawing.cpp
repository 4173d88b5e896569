// The panel drawn as text and as HTML.
#include <gtest/gtest.h>

#include <string>

#include "fbsdk/host/files.h"
#include "test_panel_support.h"

namespace host_test {
namespace {

using PanelDrawing = PanelFixture;

// Places a region at fixed pixels: with kFBAttachNone on each side, x and y count from the parent
// layout's corner and w and h are plain sizes. The name also serves as the title.
bool AddBox(FBLayout& layout, const char* name, int x, int y, int w, int h) {
  return layout.AddRegion(name, name, x, kFBAttachNone, nullptr, 1.0f, y, kFBAttachNone, nullptr, 1.0f, w,
                          kFBAttachNone, nullptr, 1.0f, h, kFBAttachNone, nullptr, 1.0f);
}

// One control of each kind at known pixels: at 5 x 18 pixels a cell, a
// panel of 200 x 90 is 40 x 5 cells inside its frame.
struct Fixture {
  // Regions come first, then their controls, then the controls' contents. Pixels divide into
  // cells: "Text" at x 65, 100 wide and y 0, takes 20 columns from column 13 in row 0.
  Fixture() {
    AddBox(panel, "Name", 0, 0, 60, 18);
    AddBox(panel, "Text", 65, 0, 100, 18);
    AddBox(panel, "Bones", 0, 18, 100, 18);
    AddBox(panel, "Go", 105, 18, 95, 18);
    AddBox(panel, "Axis", 0, 36, 100, 18);
    AddBox(panel, "Tabs", 105, 36, 95, 18);
    AddBox(panel, "Off", 0, 54, 60, 18);
    AddBox(panel, "Hostile", 65, 54, 135, 18);
    // 500 pixels would be 100 columns, far more than the panel's 40, so this caption has to be
    // cut.
    AddBox(panel, "Wide", 0, 72, 500, 18);
    // The region's X refers to its own right edge, which cannot be resolved. It gets no control,
    // so the note below the drawing is its one trace there.
    panel.AddRegion("Loop", "Loop", 0, kFBAttachRight, "Loop", 1.0f, 0, kFBAttachNone, nullptr, 1.0f, 10, kFBAttachNone,
                    nullptr, 1.0f, 10, kFBAttachNone, nullptr, 1.0f);
    panel.SetControl("Name", name);
    panel.SetControl("Text", text);
    panel.SetControl("Bones", bones);
    panel.SetControl("Go", go);
    panel.SetControl("Axis", axis);
    panel.SetControl("Tabs", tabs);
    panel.SetControl("Off", off);
    panel.SetControl("Hostile", hostile);
    panel.SetControl("Wide", wide);
    name.Caption = "Name:";
    text.Text = "abc";
    bones.Style = kFBCheckbox;
    bones.State = 1;
    bones.Caption = "Bones";
    go.Caption = "Go";
    go.Enabled = false;
    axis.Items.Add("Y-Up", 0);
    axis.Items.Add("Z-Up", 1);
    // Selects the second item, so a drawing that showed the first one regardless would fail.
    axis.Selected(1, true);
    tabs.Items.Add("A");
    tabs.Items.Add("B");
    off.Caption = "Off:";
    off.Enabled = false;
    // The caption mixes a terminal escape character with markup and both kinds of quotes, so one
    // text tests the text drawing and the HTML escaping.
    hostile.Caption = "\x1b[2J<b>\"x\" & 'y'</b>";
    wide.Caption = "cut at the panel's edge, not beyond it: 0123456789";
  }
  // 200 x 90 pixels give 40 columns and 5 rows. The name set here becomes the title in the frame.
  host::PanelView View() {
    host::PanelView view = host::ViewPanel(panel, 200, 90);
    view.name = "Fixture";
    return view;
  }
  FBLayout panel;
  FBLabel name;
  FBEdit text;
  FBButton bones;
  FBButton go;
  FBList axis;
  FBTabPanel tabs;
  FBLabel off;
  FBLabel hostile;
  FBLabel wide;
};

TEST_F(PanelDrawing, TextShowsEachControlInItsCells) {
  Fixture fixture;
  // The escape character appears as U+FFFD, three bytes in the string but one column on the
  // screen. In that row "{Off:}" and its padding take 13 columns, the caption 20 and the rest 7,
  // which makes 40. The wide caption loses its digits, as the text before them fills all 40
  // columns.
  const std::string expected =
      "+- Fixture ------------------------------+\n"
      "|Name:        [abc_______________]       |\n"
      "|[x] Bones            {       Go        }|\n"
      "|[Z-Up             v] [A] B _____________|\n"
      "|{Off:}       \xEF\xBF\xBD[2J<b>\"x\" & 'y'</b>       |\n"
      "|cut at the panel's edge, not beyond it: |\n"
      "+----------------------------------------+\n"
      "[..] enabled  {..} disabled  [x] on  [ ] off  v list  [tab] selected tab\n"
      "note: region \"Loop\": its X attachment to \"Loop\" closes a cycle of references; it is resolved against the "
      "parent\n";
  EXPECT_EQ(animhost::DrawPanelText(fixture.View()), expected);

  animhost::TextDrawing bare;
  bare.legend = false;
  // At 10 pixels a column the panel is 20 columns wide. The edit's edges at 65 and 165 pixels fall
  // on 6.5 and 16.5 and round up to 7 and 17, so it keeps 10 columns.
  bare.pixelsPerColumn = 10.0;
  const std::string halfWidth = animhost::DrawPanelText(fixture.View(), bare);
  // The first line has 22 characters and its newline is at index 22. Searching from 23 finds the
  // end of the second line, so just these two lines are compared.
  EXPECT_EQ(halfWidth.substr(0, halfWidth.find('\n', 23) + 1),
            "+- Fixture ----------+\n"
            "|Name:  [abc_____]   |\n")
      << halfWidth;
}

// Fragments of the drawing are looked up instead of the whole text, so the rest of the panel's
// arrangement may change without breaking this test.
TEST_F(PanelDrawing, TheTestPanelFollowsItsDevice) {
  FBDevice& device = MakeDeviceWithPanel("Panel Device");
  std::string text = animhost::DrawPanelText(View(device));
  EXPECT_NE(text.find("+- Panel Device ---"), std::string::npos) << text;
  EXPECT_NE(text.find("|+- Device ---"), std::string::npos) << "the page's border with its title\n" << text;
  EXPECT_NE(text.find("| [Settings] Counters ___"), std::string::npos) << text;
  EXPECT_NE(text.find("Label:             [test___"), std::string::npos) << text;
  EXPECT_NE(text.find("[      Go Online       ]"), std::string::npos) << text;

  ASSERT_TRUE(Act(device, "0s:click:ButtonOnline"));
  // The panel takes over the device's new state on UI idle. Without this call the label edit would
  // still be drawn as enabled.
  TheHost().NotifyUIIdle();
  text = animhost::DrawPanelText(View(device));
  EXPECT_NE(text.find("Label:             {test___"), std::string::npos) << "disabled while online\n" << text;
  EXPECT_NE(text.find("[      Go Offline      ]"), std::string::npos) << text;

  // Switching tabs shows at once, with no UI idle in between. The count is 0 because this test
  // runs no I/O tick, although the device is online.
  ASSERT_TRUE(Act(device, "0s:tab:Tabs=Counters"));
  text = animhost::DrawPanelText(View(device));
  EXPECT_NE(text.find("|  Samples: 0"), std::string::npos) << text;
  EXPECT_NE(text.find("|  Settings [Counters]___"), std::string::npos) << text;
}

TEST_F(PanelDrawing, HtmlPlacesEachRegionAndEscapesEveryText) {
  Fixture fixture;
  FBLayout inner;
  FBEdit nested;
  AddBox(fixture.panel, "Inner", 20, 30, 100, 40);
  fixture.panel.SetControl("Inner", inner);
  // These 5 pixels count from Inner's corner. The HTML nests the elements, so the expected
  // position stays 5px and is not added to Inner's 20 and 30.
  AddBox(inner, "Nested", 5, 5, 50, 18);
  inner.SetControl("Nested", nested);
  // The leading quote and bracket would end the value attribute and its tag if they were written
  // unescaped.
  nested.Text = "\"><script>alert(1)</script>";
  // The frame lies outside the region by the spacing 3 plus the line width 2: left 20 - 5 = 15,
  // top 30 - 5 = 25, width 100 + 10 = 110, height 40 + 10 = 50.
  fixture.panel.SetBorder("Inner", kFBEmbossBorder, true, false, 2, 3, 45.0f, 4);
  const std::string html = animhost::DrawPanelHtml(fixture.View());

  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find('\x1b'), std::string::npos);
  // Each special character must be escaped exactly once. Replacing & after < would turn &lt; into
  // &amp;lt; and fail here.
  EXPECT_NE(html.find(">\xEF\xBF\xBD[2J&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;</div>"), std::string::npos)
      << html;
  EXPECT_NE(html.find("data-region=\"Inner/Nested\" style=\"left:5px;top:5px;width:50px;height:18px\" "
                      "value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">"),
            std::string::npos)
      << "placed within its layout\n"
      << html;
  EXPECT_NE(html.find("<div class=\"frame\" style=\"left:15px;top:25px;width:110px;height:50px;border-width:2px;"
                      "border-style:outset;border-radius:4px\"><span class=\"frame-title\">Inner</span></div>"),
            std::string::npos)
      << "a border around the region, 3 away\n"
      << html;
  EXPECT_NE(html.find("<button type=\"button\" disabled class=\"region button disabled\" data-region=\"Go\""),
            std::string::npos);
  EXPECT_NE(html.find("<input type=\"checkbox\" checked>Bones</label>"), std::string::npos);
  EXPECT_NE(html.find("<option>Y-Up</option><option selected>Z-Up</option>"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"tab selected\">A</span><span class=\"tab\">B</span>"), std::string::npos);

  // Nothing in this test creates the folder "pages", so the writer has to make it.
  const auto path = folder.path() / "pages" / "panel.html";
  ASSERT_TRUE(animhost::WritePanelHtml(fixture.View(), path));
  EXPECT_EQ(sdk_test::ReadText(path), html);
  // The path runs through panel.html, a regular file, so no folder can be made there. The refusal
  // must name the path.
  const host::Status refused = animhost::WritePanelHtml(fixture.View(), path / "below-a-file.html");
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message().find("below-a-file.html"), std::string::npos) << refused.message();
}

}  // namespace
}  // namespace host_test
