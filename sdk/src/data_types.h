#pragma once
// What an animation node's data type says about its value.
#include <string_view>

namespace ORSDK2015::detail {

// Components of a value of the data type: three for "Lcl Translation",
// "Lcl Rotation", "Lcl Scaling", "Vector" and "Color", four for "Vector4",
// one for anything else.
inline int DataSizeOf(std::string_view dataType) {
  for (std::string_view three : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Vector", "Color"}) {
    if (dataType == three) return 3;
  }
  return dataType == "Vector4" ? 4 : 1;
}

}  // namespace ORSDK2015::detail
