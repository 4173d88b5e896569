// A take as a BVH file (see animhost/take_export.h).
#include <array>
#include <unordered_set>

#include "take_export_names.h"
#include "take_export_output.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

constexpr int kDecimals = 6;
constexpr int kFrameTimeDecimals = 9;
constexpr int kChannels = 6;
constexpr const char* kChannelList = "CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n";

void Indent(std::string& text, std::size_t depth) { text.append(depth, '\t'); }

void AppendTriple(std::string& text, const std::array<double, 3>& values) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text += ' ';
    AppendNumber(text, values[i], kDecimals);
  }
}

void CloseJoint(std::string& text, const ExportObject& joint, std::size_t depth) {
  if (joint.children.empty()) {
    Indent(text, depth + 1);
    text += "End Site\n";
    Indent(text, depth + 1);
    text += "{\n";
    Indent(text, depth + 2);
    text += "OFFSET 0.000000 0.000000 0.000000\n";
    Indent(text, depth + 1);
    text += "}\n";
  }
  Indent(text, depth);
  text += "}\n";
}

// The joints are in file order: each before its children.
void AppendHierarchy(std::string& text, const std::vector<ExportObject>& joints,
                     const std::vector<std::array<double, 3>>& offsets) {
  text += "HIERARCHY\n";
  std::vector<int> open;  // the joints whose braces are open, outermost first
  for (std::size_t i = 0; i < joints.size(); ++i) {
    const ExportObject& joint = joints[i];
    while (!open.empty() && open.back() != joint.parent) {
      CloseJoint(text, joints[open.back()], open.size() - 1);
      open.pop_back();
    }
    const std::size_t depth = open.size();
    Indent(text, depth);
    text += i == 0 ? "ROOT " : "JOINT ";
    text += joint.name;
    text += '\n';
    Indent(text, depth);
    text += "{\n";
    Indent(text, depth + 1);
    text += "OFFSET ";
    AppendTriple(text, offsets[i]);
    text += '\n';
    Indent(text, depth + 1);
    text += kChannelList;
    open.push_back(static_cast<int>(i));
  }
  while (!open.empty()) {
    CloseJoint(text, joints[open.back()], open.size() - 1);
    open.pop_back();
  }
}

Status NameJoints(const TakeExportRequest& request, ExportSelection& selection) {
  std::unordered_set<std::string> words;
  for (ExportObject& joint : selection.objects) {
    std::string word = BvhWord(joint.name);
    if (word != joint.name) {
      selection.warnings.push_back("joint \"" + joint.name + "\" (model \"" + joint.longName + "\") is written as \"" +
                                   word + "\": a BVH name is one word");
    }
    if (!words.insert(word).second) {
      return Status::Error(InScene(
          request, "two bone models below \"" + request.rootModel + "\" give the BVH joint name \"" + word + "\""));
    }
    joint.name = std::move(word);
  }
  return Status::Ok();
}

}  // namespace

Status WriteTakeBvh(host::Runtime& runtime, const TakeExportRequest& request, std::string& text,
                    TakeExportReport* report) {
  if (Status rate = CheckFrameRate(request); !rate) return rate;
  ExportSelection selection;
  if (Status selected = SelectBones(runtime, request, selection); !selected) return selected;
  if (Status named = NameJoints(request, selection); !named) return named;
  FrameGrid grid;
  if (Status made = MakeFrameGrid(request, selection, kChannels, grid); !made) return made;

  const std::vector<ExportObject>& joints = selection.objects;
  std::vector<std::array<double, 3>> offsets(joints.size(), {0.0, 0.0, 0.0});
  for (std::size_t i = 1; i < joints.size(); ++i) {
    for (int axis = 0; axis < 3; ++axis)
      offsets[i][axis] = NearestKeyCursor(joints[i].translation[axis]).ValueAt(grid.GetStart());
  }

  // Per joint: X, Y, Z translation, then Z, Y, X rotation, as the channels list them.
  std::vector<NearestKeyCursor> cursors;
  std::vector<char> cursorHasKeys;  // a curve without keys holds its model's value by design
  cursors.reserve(joints.size() * kChannels);
  for (const ExportObject& joint : joints) {
    for (int axis = 0; axis < 3; ++axis) cursors.emplace_back(joint.translation[axis]);
    for (int axis = 2; axis >= 0; --axis) cursors.emplace_back(joint.rotation[axis]);
    for (int axis = 0; axis < 3; ++axis) cursorHasKeys.push_back(!joint.translation[axis].keys.empty());
    for (int axis = 2; axis >= 0; --axis) cursorHasKeys.push_back(!joint.rotation[axis].keys.empty());
  }

  text.clear();
  text.reserve(static_cast<std::size_t>(grid.GetCount()) * cursors.size() * 11 + joints.size() * 160);
  AppendHierarchy(text, joints, offsets);
  text += "MOTION\nFrames: ";
  text += std::to_string(grid.GetCount());
  text += "\nFrame Time: ";
  AppendNumber(text, 1.0 / grid.GetRate(), kFrameTimeDecimals);
  text += '\n';
  long long withoutKey = 0;
  for (long long frame = 0; frame < grid.GetCount(); ++frame) {
    const FBTime time = grid.TimeOf(frame);
    for (std::size_t channel = 0; channel < cursors.size(); ++channel) {
      double value = 0.0;
      if (!cursors[channel].KeyAt(time, grid.GetTolerance(), value)) {
        value = cursors[channel].ValueAt(time);
        withoutKey += cursorHasKeys[channel];
      }
      const std::size_t joint = channel / kChannels;
      const std::size_t within = channel % kChannels;
      if (within < 3) value -= offsets[joint][within];
      if (channel > 0) text += ' ';
      AppendNumber(text, value, kDecimals);
    }
    text += '\n';
  }
  FillReport(selection, grid, report);
  if (report) report->valuesWithoutKey = withoutKey;
  return Status::Ok();
}

}  // namespace animhost
