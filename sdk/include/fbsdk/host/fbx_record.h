#pragma once
// The content of a device's scene-file record (FBFbxObject), for the host.
#include <string>
#include <variant>
#include <vector>

#include "fbsdk/fbtime.h"

namespace ORSDK2015::host {

// A value as written: FieldWriteC, FieldWriteD or FieldWriteI.
using FbxValue = std::variant<std::string, double, kLongLong>;

struct FbxField {
  std::string name;
  std::vector<FbxValue> values;
};

struct FbxRecord {
  std::vector<FbxField> fields;  // in the order written
  int writeField = -1;           // block open for writing, or -1
  int readField = -1;            // block open for reading, or -1
  std::size_t readPosition = 0;  // next value of the open block
};

}  // namespace ORSDK2015::host
