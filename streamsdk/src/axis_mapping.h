#pragma once
// The rotation from the server's frame (X forward, Y left, Z up) to the frame
// the caller asked for with three direction codes.

#include <array>
#include <cstdint>

#include "ravlo/protocol/messages.h"

namespace RavloDataStreamSDK::CPP::detail {

class AxisMapping {
 public:
  // Native: (+X, +Y, +Z), the identity.
  AxisMapping();

  // False (and unchanged) unless the codes name a right-handed rotation.
  bool Set(std::uint32_t forward, std::uint32_t left, std::uint32_t up);

  std::uint32_t Forward() const { return mCodes[0]; }
  std::uint32_t Left() const { return mCodes[1]; }
  std::uint32_t Up() const { return mCodes[2]; }

  ravlo::protocol::Vec3 Apply(const ravlo::protocol::Vec3& v) const;
  // A root segment's rotation in the output frame: M * R (its own axes stay).
  ravlo::protocol::Quat Apply(const ravlo::protocol::Quat& q) const;

 private:
  std::array<std::uint32_t, 3> mCodes;
  double mMatrix[3][3];      // output = mMatrix * native
  ravlo::protocol::Quat mQ;  // mMatrix as a unit quaternion
  bool mIdentity = true;
};

}  // namespace RavloDataStreamSDK::CPP::detail
