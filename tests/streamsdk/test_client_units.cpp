// Pieces of the client that need no network: the library string, host:port
// parsing and the axis mapping's rotations.

#include <RavloDataStreamSDK/String.h>
#include <gtest/gtest.h>

#include <cmath>

#include "axis_mapping.h"
#include "endpoint.h"

namespace ravlo::test {
namespace {

using RavloDataStreamSDK::CPP::String;
using RavloDataStreamSDK::CPP::detail::AxisMapping;
using RavloDataStreamSDK::CPP::detail::ParseHostAndPort;

TEST(LibraryString, CopiesAndMovesShortAndLongText) {
  const std::string longText(200, 'x');
  for (const std::string& text :
       {std::string(), std::string("Hips"), std::string(String::kInlineCapacity, 'a'), longText}) {
    String a(text);
    EXPECT_EQ(std::string(a), text);
    EXPECT_EQ(a.size(), text.size());
    EXPECT_EQ(a.c_str()[a.size()], '\0');
    String b = a;
    String c = std::move(a);
    EXPECT_EQ(std::string(b), text);
    EXPECT_EQ(std::string(c), text);
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): a moved-from string is empty
    b = String("short");
    c = b;
    EXPECT_EQ(c, String("short"));
    c = String(longText);
    c = c;  // self-assignment keeps the text
    EXPECT_EQ(std::string(c), longText);
  }
}

TEST(HostAndPort, ParsesAddressesAndResolvesLocalhost) {
  EXPECT_EQ(ParseHostAndPort("localhost:801")->host, "127.0.0.1");
  EXPECT_EQ(ParseHostAndPort("localhost:801")->port, 801);
  EXPECT_EQ(ParseHostAndPort("[::1]:65535")->host, "::1");
  EXPECT_EQ(ParseHostAndPort("mocap.example:1")->host, "mocap.example");
  for (const char* bad : {"", "801", "host", "host:", ":1", "host:-1", "host:1x", "::1:801", "[::1:801", "[]:5"})
    EXPECT_FALSE(ParseHostAndPort(bad).has_value()) << bad;
}

TEST(AxisMapping, AcceptsExactlyTheTwentyFourRotations) {
  int accepted = 0;
  for (std::uint32_t a = 0; a < 7; ++a)
    for (std::uint32_t b = 0; b < 7; ++b)
      for (std::uint32_t c = 0; c < 7; ++c) accepted += AxisMapping().Set(a, b, c) ? 1 : 0;
  EXPECT_EQ(accepted, 24);
}

TEST(AxisMapping, ARootTurnsRigidlyWithTheWorld) {
  // For each mapping M, a root rotation R and a vector v in the segment's own
  // axes (a child's offset): mapped(R) applied to v equals mapped(R v), so
  // children keep their local values and the skeleton stays whole.
  const protocol::Quat r{0.1825741858, 0.3651483717, 0.5477225575, 0.7302967433};  // unit
  const protocol::Vec3 v{3, -1, 2};
  auto rotate = [](const protocol::Quat& q, const protocol::Vec3& p) {
    const double tx = 2 * (q.y * p.z - q.z * p.y), ty = 2 * (q.z * p.x - q.x * p.z), tz = 2 * (q.x * p.y - q.y * p.x);
    return protocol::Vec3{p.x + q.w * tx + (q.y * tz - q.z * ty), p.y + q.w * ty + (q.z * tx - q.x * tz),
                          p.z + q.w * tz + (q.x * ty - q.y * tx)};
  };
  for (std::uint32_t a = 0; a < 6; ++a)
    for (std::uint32_t b = 0; b < 6; ++b)
      for (std::uint32_t c = 0; c < 6; ++c) {
        AxisMapping m;
        if (!m.Set(a, b, c)) continue;
        const protocol::Vec3 expected = m.Apply(rotate(r, v));
        const protocol::Vec3 got = rotate(m.Apply(r), v);
        EXPECT_NEAR(got.x, expected.x, 1e-9) << a << b << c;
        EXPECT_NEAR(got.y, expected.y, 1e-9);
        EXPECT_NEAR(got.z, expected.z, 1e-9);
      }
}

}  // namespace
}  // namespace ravlo::test
