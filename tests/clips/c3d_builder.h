/*
 * Encodes a C3dLayout as the bytes of a C3D file, using three C3dWriter buffers that share one
 * processor type. The parameter section is written first, because its length in 512-byte blocks
 * decides the data block number that both the header and DATA_START hold. Values not known yet go
 * out as placeholders and are patched in place later. The buffers are then joined in file order:
 * header, parameters, frame data.
 */
#pragma once
// Builds small C3D files in memory, so that tests state exactly what a file holds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ravlo::clips::testing {

// A negative residual marks a point as invalid in C3D; integer files store it as -1.
struct C3dPoint {
  float x = 0, y = 0, z = 0, residual = 1;
};

struct C3dLayout {
  std::uint8_t processor = 84;  // 84 Intel, 85 DEC, 86 MIPS
  bool floats = true;
  float scale = 0.5f;  // magnitude; the sign written follows `floats`
  float rate = 100.0f;
  std::vector<std::string> labels;
  // Keep this from 1 to 255: the count is stored in one byte, and 0 would stop the label loop in
  // buildC3d from advancing. With 300 labels, LABELS takes 255 and LABELS2 the other 45.
  std::size_t labelsPerParameter = 255;  // the rest go to LABELS2, LABELS3, ...
  std::size_t points = 0;                // 0: one per label
  std::string units = "mm";
  std::size_t analogPerFrame = 0;   // analog words after each frame's points
  std::size_t frames = 2;           // frames written
  std::size_t announcedFrames = 0;  // the header's count; 0: `frames`
  bool pointParameters = true;      // POINT:USED, SCALE, RATE, DATA_START, FRAMES (else only in the header)
  // The default makes a mixed-up frame, point or axis visible: point 2 of frame 1 is (201, 22,
  // 1001).
  std::function<C3dPoint(std::size_t frame, std::size_t point)> sample = [](std::size_t f, std::size_t p) {
    return C3dPoint{static_cast<float>(100 * p + f), static_cast<float>(10 * p + 2 * f), static_cast<float>(1000 + f),
                    1};
  };
};

// The header's fields fill 24 bytes and are padded to one block, so the parameters start at byte
// 512 of the file.
inline constexpr std::size_t kC3dParameterAt = 512;

class C3dWriter {
 public:
  explicit C3dWriter(std::uint8_t processor) : mProcessor(processor) {}

  void byte(int v) { out.push_back(static_cast<std::uint8_t>(v)); }
  // Intel and DEC both put the low byte first. Negative values go out in two's complement, -1 as
  // 0xffff.
  void word(int v) {
    const auto u = static_cast<std::uint16_t>(v);
    if (mProcessor == 86)
      byte(u >> 8), byte(u & 0xff);
    else
      byte(u & 0xff), byte(u >> 8);
  }
  void real(float v) {
    std::uint32_t bits = 0;
    if (mProcessor == 85) {
      // VAX F-float: the bits of 4v as an IEEE float, high word first, each word little-endian.
      const float quadruple = v * 4.0f;
      // For 1.0 these are the bits of 4.0, 0x40800000, which go out as 80 40 00 00.
      std::memcpy(&bits, &quadruple, sizeof bits);
      // Negative zero also compares equal here; its sign bit with a zero exponent would be a
      // reserved operand on a VAX.
      if (v == 0.0f) bits = 0;
      byte((bits >> 16) & 0xff), byte(bits >> 24), byte(bits & 0xff), byte((bits >> 8) & 0xff);
      return;
    }
    std::memcpy(&bits, &v, sizeof bits);
    if (mProcessor == 86)
      byte(bits >> 24), byte((bits >> 16) & 0xff), byte((bits >> 8) & 0xff), byte(bits & 0xff);
    else
      byte(bits & 0xff), byte((bits >> 8) & 0xff), byte((bits >> 16) & 0xff), byte(bits >> 24);
  }
  void text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) byte(i < s.size() ? s[i] : ' ');
  }
  void padToBlock() {
    while (out.size() % 512 != 0) byte(0);
  }
  // Overwrites two bytes that must already exist, so callers first write a placeholder word. The
  // temporary writer keeps the byte order the same as in the rest of the buffer.
  void putWordAt(std::size_t at, int v) {
    C3dWriter w(mProcessor);
    w.word(v);
    out[at] = w.out[0], out[at + 1] = w.out[1];
  }

  std::vector<std::uint8_t> out;

 private:
  std::uint8_t mProcessor;
};

inline std::vector<std::uint8_t> buildC3d(const C3dLayout& layout) {
  const std::size_t points = layout.points ? layout.points : layout.labels.size();
  const std::size_t announced = layout.announcedFrames ? layout.announcedFrames : layout.frames;
  // In C3D a negative scale says that the points are stored as floats, a positive one that they
  // are scaled integers.
  const float signedScale = layout.floats ? -std::abs(layout.scale) : std::abs(layout.scale);

  // Parameters first, to learn where the data starts.
  C3dWriter p(layout.processor);
  p.byte(1), p.byte(0x50), p.byte(0), p.byte(layout.processor);
  auto record = [&p](int group, const std::string& name, const std::function<void(C3dWriter&)>& body) {
    p.byte(static_cast<int>(name.size()));
    p.byte(group);
    p.text(name, name.size());
    // The offset to the next record counts from this word itself, so the position is taken before
    // the placeholder is written. The POINT group, with an empty body, gets 3: two bytes of offset
    // and one of description length.
    const std::size_t nextAt = p.out.size();
    p.word(0);
    body(p);
    p.byte(0);  // description length
    p.putWordAt(nextAt, static_cast<int>(p.out.size() - nextAt));
  };
  std::size_t dataStartAt = 0;
  // A negative id declares the group; the parameters below join it through the positive id.
  record(-1, "POINT", [](C3dWriter&) {});
  if (layout.pointParameters) {
    record(1, "USED", [&](C3dWriter& w) { w.byte(2), w.byte(0), w.word(static_cast<int>(points)); });
    record(1, "SCALE", [&](C3dWriter& w) { w.byte(4), w.byte(0), w.real(signedScale); });
    record(1, "RATE", [&](C3dWriter& w) { w.byte(4), w.byte(0), w.real(layout.rate); });
    record(1, "DATA_START", [&](C3dWriter& w) {
      w.byte(2), w.byte(0);
      // Remembers where the value sits, since the length of the parameter section is not known
      // until all labels are written.
      dataStartAt = w.out.size();
      w.word(0);
    });
    record(1, "FRAMES", [&](C3dWriter& w) { w.byte(2), w.byte(0), w.word(static_cast<int>(announced)); });
  }
  record(1, "UNITS", [&](C3dWriter& w) {
    w.byte(-1), w.byte(1), w.byte(static_cast<int>(layout.units.size())), w.text(layout.units, layout.units.size());
  });
  for (std::size_t first = 0, part = 1; first < layout.labels.size(); first += layout.labelsPerParameter, ++part) {
    const std::size_t count = std::min(layout.labelsPerParameter, layout.labels.size() - first);
    // Starts at 1 so that labels which are all empty still give a nonzero dimension. Shorter
    // labels are padded with spaces to the widest in their part.
    std::size_t width = 1;
    for (std::size_t i = first; i < first + count; ++i) width = std::max(width, layout.labels[i].size());
    record(1, part == 1 ? "LABELS" : "LABELS" + std::to_string(part), [&](C3dWriter& w) {
      w.byte(-1), w.byte(2), w.byte(static_cast<int>(width)), w.byte(static_cast<int>(count));
      for (std::size_t i = first; i < first + count; ++i) w.text(layout.labels[i], width);
    });
  }
  p.byte(0), p.byte(0);  // end of the parameters
  p.padToBlock();
  const std::size_t parameterBlocks = p.out.size() / 512;
  p.out[2] = static_cast<std::uint8_t>(parameterBlocks);
  // Blocks count from 1 and the header is block 1, so one parameter block puts the data in block
  // 3, at byte 1024.
  const std::size_t dataBlock = 2 + parameterBlocks;
  if (dataStartAt) p.putWordAt(dataStartAt, static_cast<int>(dataBlock));

  C3dWriter h(layout.processor);
  h.byte(2), h.byte(0x50);
  h.word(static_cast<int>(points));
  h.word(static_cast<int>(layout.analogPerFrame));
  h.word(1);
  h.word(static_cast<int>(announced));
  h.word(10);
  h.real(signedScale);
  h.word(static_cast<int>(dataBlock));
  h.word(layout.analogPerFrame ? 1 : 0);
  h.real(layout.rate);
  h.padToBlock();

  C3dWriter d(layout.processor);
  // Writes `frames` frames whatever the header announces, so a test can make the two disagree.
  for (std::size_t f = 0; f < layout.frames; ++f) {
    for (std::size_t i = 0; i < points; ++i) {
      const C3dPoint s = layout.sample(f, i);
      if (layout.floats) {
        d.real(s.x), d.real(s.y), d.real(s.z), d.real(s.residual);
      } else {
        // Integer files hold the coordinate divided by the scale: 201 at 0.5 is stored as 402. The
        // result must fit a signed 16-bit word, and the scale must not be 0.
        const float k = std::abs(layout.scale);
        d.word(static_cast<int>(std::lround(s.x / k))), d.word(static_cast<int>(std::lround(s.y / k)));
        d.word(static_cast<int>(std::lround(s.z / k))), d.word(s.residual < 0 ? -1 : static_cast<int>(s.residual));
      }
    }
    // The filler is far from the default coordinates, so a reader that fails to skip analog words
    // yields plainly wrong points.
    for (std::size_t a = 0; a < layout.analogPerFrame; ++a) layout.floats ? d.real(12345.0f) : d.word(0x7777);
  }

  std::vector<std::uint8_t> file = h.out;
  file.insert(file.end(), p.out.begin(), p.out.end());
  file.insert(file.end(), d.out.begin(), d.out.end());
  return file;
}

}  // namespace ravlo::clips::testing
