#pragma once
// A BVH recording unlike the shared ones: joint names of another convention,
// a rotation order of its own on every joint, and only part of a body (a
// torso with one arm and a head), moving smoothly for 2 s at 120 Hz. Every
// pose is unique (the root walks forward), so a nearest-pose match is too.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

namespace ravlo::test {

inline constexpr int kOddSkeletonJoints = 6;
inline constexpr int kOddSkeletonFrames = 240;
// Its units are centimetres: the server is told so with --scale 10.
inline constexpr double kOddSkeletonMillimetresPerUnit = 10.0;

inline void WriteOddSkeletonBvh(const std::filesystem::path& path) {
  std::ofstream file(path);
  file << "HIERARCHY\n"
          "ROOT pelvis_ctrl\n{\n"
          "  OFFSET 0 0 0\n"
          "  CHANNELS 6 Xposition Yposition Zposition Yrotation Xrotation Zrotation\n"
          "  JOINT spine.lower\n  {\n"
          "    OFFSET 0 10 0\n"
          "    CHANNELS 3 Xrotation Zrotation Yrotation\n"
          "    JOINT spine.upper\n    {\n"
          "      OFFSET 0 12 1\n"
          "      CHANNELS 3 Yrotation Zrotation Xrotation\n"
          "      JOINT arm_L_01\n      {\n"
          "        OFFSET 8 4 0\n"
          "        CHANNELS 3 Zrotation Xrotation Yrotation\n"
          "        JOINT arm_L_02\n        {\n"
          "          OFFSET 24 0 0\n"
          "          CHANNELS 3 Zrotation Yrotation Xrotation\n"
          "          End Site\n          {\n            OFFSET 22 0 0\n          }\n"
          "        }\n"
          "      }\n"
          "      JOINT head_jnt\n      {\n"
          "        OFFSET 0 9 0\n"
          "        CHANNELS 3 Xrotation Yrotation Zrotation\n"
          "        End Site\n        {\n          OFFSET 0 18 0\n        }\n"
          "      }\n"
          "    }\n"
          "  }\n"
          "}\n"
          "MOTION\n"
       << "Frames: " << kOddSkeletonFrames << "\nFrame Time: 0.008333333\n";
  constexpr double kTurn = 2.0 * std::numbers::pi;
  for (int frame = 0; frame < kOddSkeletonFrames; ++frame) {
    const double t = static_cast<double>(frame) / kOddSkeletonFrames;
    const auto wave = [t, kTurn](double degrees, int cycles, double phase) {
      return degrees * std::sin(kTurn * cycles * t + phase);
    };
    const double values[] = {60.0 * t,           95.0 + wave(2.0, 2, 0.0), wave(5.0, 1, 1.0),    // root position
                             wave(35.0, 1, 0.2), wave(12.0, 2, 0.5),       wave(9.0, 1, 2.0),    // root Y X Z
                             wave(15.0, 1, 0.7), wave(10.0, 2, 1.1),       wave(20.0, 1, 2.3),   // spine.lower X Z Y
                             wave(25.0, 1, 0.4), wave(8.0, 2, 2.9),        wave(11.0, 1, 1.7),   // spine.upper Y Z X
                             wave(40.0, 1, 0.0), wave(30.0, 2, 0.9),       wave(20.0, 1, 3.0),   // arm_L_01 Z X Y
                             wave(45.0, 2, 1.3), wave(15.0, 1, 0.1),       wave(25.0, 1, 2.2),   // arm_L_02 Z Y X
                             wave(20.0, 1, 1.9), wave(30.0, 1, 0.6),       wave(10.0, 2, 2.6)};  // head_jnt X Y Z
    for (std::size_t i = 0; i < std::size(values); ++i) {
      char number[32];
      std::snprintf(number, sizeof(number), "%s%.6f", i == 0 ? "" : " ", values[i]);
      file << number;
    }
    file << "\n";
  }
}

}  // namespace ravlo::test
