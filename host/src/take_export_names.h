#pragma once
// What exported models are called in the files: the stream's names, made from
// the long names that the device gave the models (see animhost/take_export.h).
#include <string>
#include <string_view>
#include <vector>

namespace animhost {

// One name per long name, in the same order: the object parts, less the
// "Subject_" that all of them carry after their last ":"; the long names
// themselves when those are not unique. Empty when the long names are not
// unique either; duplicate then names one of them.
std::vector<std::string> StreamNames(const std::vector<std::string>& longNames, std::string& duplicate);

// Markers by their full stream names, "Subject:Marker", one per long name in
// the same order: the namespace as the subject (less its " N" when the object
// part carries the subject so), then the object part less the "Subject_"
// after its last ":". "Walk:Walk_LFHD", "Walk 1:Walk_LFHD" and "Walk:LFHD"
// all give "Walk:LFHD"; a long name without a namespace stands as it is.
// The long names themselves when those are not unique; empty, with duplicate
// set, when the long names are not unique either.
std::vector<std::string> MarkerStreamNames(const std::vector<std::string>& longNames, std::string& duplicate);

// The name as one BVH word: whitespace, control characters and braces become
// "_", and an empty name is "_".
std::string BvhWord(std::string_view name);

}  // namespace animhost
