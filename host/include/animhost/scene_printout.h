#pragma once
// What `animhost inspect` prints of a scene document: its model tree, its
// devices with the records they stored for each phase, and its takes with
// their local and reference (timecode) spans and the keys of each model. The
// output grows with the document and no faster: the tree's indentation stops
// at kIndentedDepth levels, deeper models show their depth as a number, and
// texts are made safe to show (control characters and bytes that are not
// UTF-8 become U+FFFD).
#include <cstdio>
#include <string_view>

#include "animhost/scene_document.h"

namespace animhost {

inline constexpr int kIndentedDepth = 16;

void PrintSceneDocument(const SceneDocument& document, std::string_view name, std::FILE* out);

}  // namespace animhost
