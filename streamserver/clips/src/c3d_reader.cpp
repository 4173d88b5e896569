#include "ravlo/clips/c3d_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "file_bytes.h"

namespace ravlo::clips {
namespace {

using detail::printable;

// Blocks are numbered from 1 in the file, so block n starts at byte (n - 1) * 512; block 2 is byte
// 512, right behind the header.
constexpr std::size_t kBlockBytes = 512;
constexpr std::uint8_t kHeaderKey = 0x50;

enum class Processor { kIntel, kDec, kMips };

// Header fields (byte offsets in the 512-byte header).
constexpr std::size_t kHeaderPointCount = 2;
constexpr std::size_t kHeaderAnalogPerFrame = 4;
constexpr std::size_t kHeaderFirstFrame = 6;
constexpr std::size_t kHeaderLastFrame = 8;
constexpr std::size_t kHeaderScale = 12;
constexpr std::size_t kHeaderDataStart = 16;
constexpr std::size_t kHeaderRate = 20;

std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view text) {
  const auto keep = [](char c) { return c != ' ' && c != '\0' && c != '\t' && c != '\r' && c != '\n'; };
  const auto first = std::find_if(text.begin(), text.end(), keep);
  const auto last = std::find_if(text.rbegin(), text.rend(), keep).base();
  return first < last ? std::string(first, last) : std::string();
}

// Reads words and floats in the file's processor format; callers check bounds first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
  void setProcessor(Processor p) { mProcessor = p; }

  std::uint16_t u16(std::size_t at) const {
    const std::uint8_t* p = mBytes.data() + at;
    return mProcessor == Processor::kMips ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                                          : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
  }
  std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }

  double f32(std::size_t at) const {
    const std::uint8_t* p = mBytes.data() + at;
    std::uint32_t bits = 0;
    switch (mProcessor) {
      case Processor::kIntel:
        bits = std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        break;
      case Processor::kMips:
        bits = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
        break;
      case Processor::kDec: {
        // VAX F-float: two little-endian words, the high word first; 0.1f x 2^(e-128), no infinities.
        bits = std::uint32_t{p[1]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[3]} << 8 | p[2];
        const int exponent = static_cast<int>((bits >> 23) & 0xff);
        if (exponent == 0) return 0.0;
        const double magnitude = std::ldexp(static_cast<double>((bits & 0x7fffff) | 0x800000), exponent - 152);
        return (bits >> 31) != 0 ? -magnitude : magnitude;
      }
    }
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  std::uint8_t byte(std::size_t at) const { return mBytes[at]; }
  std::string_view text(std::size_t at, std::size_t length) const {
    return {reinterpret_cast<const char*>(mBytes.data()) + at, length};
  }
  std::size_t size() const { return mBytes.size(); }

 private:
  std::span<const std::uint8_t> mBytes;
  Processor mProcessor = Processor::kIntel;
};

struct Parameter {
  std::string group;  // upper case
  std::string name;   // upper case
  int type = 0;       // -1 char, 1 byte, 2 word, 4 float
  std::vector<std::size_t> dims;
  std::size_t dataAt = 0;
  std::size_t dataBytes = 0;

  std::string fullName() const { return group + ":" + name; }
  // The absolute value of the type code is the element size, so char (-1) and byte (1) both take
  // one byte. A stored parameter has a type of -1, 1, 2 or 4, which also keeps elementCount from
  // dividing by zero.
  std::size_t elementBytes() const { return static_cast<std::size_t>(std::abs(type)); }
  std::size_t elementCount() const { return dataBytes / elementBytes(); }
};

struct LabelledPoint {
  std::string subject;
  std::string marker;
};

class C3dParser {
 public:
  C3dParser(std::span<const std::uint8_t> bytes, const std::string& source, const std::string& defaultSubject,
            const C3dOptions& options)
      : mIn(bytes), mSource(source), mDefaultSubject(defaultSubject), mOptions(options) {}

  ClipResult parse() {
    ClipResult result;
    if (!parseSections() || !readPoints(result)) {
      result.clip = {};
      result.error = mError;
    }
    for (std::string& note : result.notes) note = mSource + ": " + note;
    return result;
  }

 private:
  bool fail(std::string where, std::string message) {
    mError = ClipError{mSource, std::move(where), std::move(message)};
    return false;
  }
  bool failAt(std::size_t byte, std::string message) {
    return fail("byte " + std::to_string(byte), std::move(message));
  }
  bool failParameter(const Parameter& p, std::string message) {
    return fail("parameter " + p.fullName(), std::move(message));
  }

  // The 512-byte header and where the parameter section lies. Byte 0 is the
  // section's block (1-based, after the header), byte 1 the key every C3D
  // file has; the section's own header says the processor (how words and
  // floats are stored) and its length in blocks, 0 meaning "to the end".
  // The section is bounded by the file, so no record read later can reach
  // past it.
  bool parseSections() {
    if (mIn.size() < kBlockBytes)
      return failAt(0, "the file is " + std::to_string(mIn.size()) + " bytes, shorter than the 512-byte header");
    if (mIn.byte(1) != kHeaderKey)
      return failAt(1, "not a C3D file: expected " + hex(kHeaderKey) + ", found " + hex(mIn.byte(1)));
    const std::size_t parameterBlock = mIn.byte(0);
    if (parameterBlock < 2)
      return failAt(0, "the parameter section starts at block " + std::to_string(parameterBlock) +
                           "; it must follow the header (block 2 or later)");
    mParameterAt = (parameterBlock - 1) * kBlockBytes;
    if (mParameterAt + 4 > mIn.size())
      return failAt(0, "the parameter section at byte " + std::to_string(mParameterAt) +
                           " lies past the end of the file (" + std::to_string(mIn.size()) + " bytes)");
    switch (mIn.byte(mParameterAt + 3)) {
      case 84:
        mIn.setProcessor(Processor::kIntel);
        break;
      case 85:
        mIn.setProcessor(Processor::kDec);
        break;
      case 86:
        mIn.setProcessor(Processor::kMips);
        break;
      default:
        return failAt(mParameterAt + 3, "unknown processor type " + std::to_string(mIn.byte(mParameterAt + 3)) +
                                            " (expected 84 Intel, 85 DEC or 86 MIPS)");
    }
    const std::size_t blocks = mIn.byte(mParameterAt + 2);
    mSectionEnd = blocks == 0 ? mIn.size() : std::min(mIn.size(), mParameterAt + blocks * kBlockBytes);
    return parseParameters();
  }

  // The parameter records, up to a record with an empty name or group, or to
  // one whose offset to the next is 0. A record is: name length (negative
  // when locked, so its magnitude counts), group id (negative for a group's
  // own record, positive for a parameter of that group), the name, a signed
  // 16-bit offset to the next record, then for a parameter its type,
  // dimensions and data. Every length and offset is checked against the
  // record's end and the section's before a byte is read, so a damaged file
  // fails here with the byte it went wrong at instead of reading elsewhere.
  // Groups may come after their parameters, so parameters are named only
  // at the end; one of a group that never appears is dropped.
  bool parseParameters() {
    std::map<int, std::string> groups;
    struct Raw {
      int group;
      Parameter parameter;
    };
    std::vector<Raw> raws;
    std::size_t pos = mParameterAt + 4;
    while (pos + 2 <= mSectionEnd) {
      const auto nameLength =
          static_cast<std::size_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(mIn.byte(pos)))));
      const int groupId = static_cast<std::int8_t>(mIn.byte(pos + 1));
      if (nameLength == 0 || groupId == 0) break;  // end of the parameters
      const std::size_t nameAt = pos + 2;
      const std::size_t nextAt = nameAt + nameLength;
      if (nextAt + 2 > mSectionEnd)
        return failAt(pos, "parameter record runs past the end of the parameter section (byte " +
                               std::to_string(mSectionEnd) + ")");
      const std::string name = upper(mIn.text(nameAt, nameLength));
      const int next = mIn.i16(nextAt);
      if (next < 0)
        return failAt(nextAt, "offset to the next parameter record is negative (" + std::to_string(next) + ")");
      if (next > 0 && next < 2) return failAt(nextAt, "offset to the next parameter record does not reach past itself");
      const std::size_t end = next == 0 ? mSectionEnd : nextAt + static_cast<std::size_t>(next);
      if (end > mSectionEnd)
        return failAt(nextAt, "the next parameter record would start at byte " + std::to_string(end) +
                                  ", past the end of the parameter section (byte " + std::to_string(mSectionEnd) + ")");
      if (groupId < 0) {
        groups[-groupId] = name;
      } else {
        Raw raw{groupId, {}};
        Parameter& p = raw.parameter;
        p.name = name;
        const std::size_t bodyAt = nextAt + 2;
        const auto where = [&] {
          const auto known = groups.find(groupId);
          return "parameter " + (known != groups.end() ? known->second : "of group " + std::to_string(groupId)) + ":" +
                 printable(name) + " (byte " + std::to_string(pos) + ")";
        };
        if (bodyAt + 2 > end) return fail(where(), "record ends before its data type and dimension count");
        p.type = static_cast<std::int8_t>(mIn.byte(bodyAt));
        if (p.type != -1 && p.type != 1 && p.type != 2 && p.type != 4)
          return fail(where(), "unknown data type " + std::to_string(p.type) + " (expected -1, 1, 2 or 4)");
        const std::size_t dimCount = mIn.byte(bodyAt + 1);
        if (dimCount > 7) return fail(where(), std::to_string(dimCount) + " dimensions; at most 7");
        if (bodyAt + 2 + dimCount > end) return fail(where(), "record ends inside its dimensions");
        std::size_t elements = 1;
        for (std::size_t d = 0; d < dimCount; ++d) {
          p.dims.push_back(mIn.byte(bodyAt + 2 + d));
          elements *= p.dims.back();
        }
        p.dataAt = bodyAt + 2 + dimCount;
        p.dataBytes = elements * p.elementBytes();
        if (p.dataAt + p.dataBytes > end)
          return fail(where(), "its " + std::to_string(p.dataBytes) + " data bytes run past the end of its record");
        raws.push_back(std::move(raw));
      }
      if (next == 0) break;
      pos = end;
    }
    for (Raw& raw : raws) {
      const auto group = groups.find(raw.group);
      if (group == groups.end()) continue;  // a parameter of no group cannot be asked for
      raw.parameter.group = group->second;
      mParameters.push_back(std::move(raw.parameter));
    }
    return true;
  }

  const Parameter* find(std::string_view group, std::string_view name) const {
    for (const Parameter& p : mParameters)
      if (p.group == group && p.name == name) return &p;
    return nullptr;
  }

  std::optional<double> number(const Parameter& p, std::size_t index = 0) const {
    if (index >= p.elementCount()) return std::nullopt;
    const std::size_t at = p.dataAt + index * p.elementBytes();
    switch (p.type) {
      case 1:
        return static_cast<double>(mIn.byte(at));
      case 2:
        return static_cast<double>(mIn.i16(at));
      case 4:
        return mIn.f32(at);
      default:
        return std::nullopt;
    }
  }

  // The header's float at `headerAt`, replaced by POINT:<name> when the file has that parameter;
  // `where` names the one used.
  bool pointReal(const std::string& name, std::size_t headerAt, double& value, std::string& where) {
    const Parameter* p = find("POINT", name);
    if (!p) {
      value = mIn.f32(headerAt);
      where = "byte " + std::to_string(headerAt);
      return true;
    }
    const auto number = this->number(*p);
    if (!number) return failParameter(*p, "holds no value");
    value = *number;
    where = "parameter " + p->fullName();
    return true;
  }

  // A count or block number stored as a 16-bit word: values above 32767 come out negative.
  std::optional<std::size_t> word(const Parameter& p) const {
    const auto value = number(p);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    double v = *value;
    if (p.type == 2 && v < 0) v += 65536.0;
    // Floats pass as well if they hold a whole number; the upper limit keeps the cast in range.
    if (v < 0 || v > 4294967295.0 || v != std::floor(v)) return std::nullopt;
    return static_cast<std::size_t>(v);
  }

  std::vector<std::string> strings(const Parameter& p) const {
    std::vector<std::string> out;
    if (p.type != -1) return out;
    const std::size_t length = p.dims.empty() ? 1 : p.dims[0];
    if (length == 0) return out;
    const std::size_t count = p.dataBytes / length;
    for (std::size_t i = 0; i < count; ++i) out.push_back(trimmed(mIn.text(p.dataAt + i * length, length)));
    return out;
  }

  // The 3D points of every frame. The point count, scale, rate and the data
  // block come from the header unless POINT parameters say otherwise (they
  // win: the header's 16-bit words cannot hold large counts). A negative
  // scale means floats, a positive one 16-bit integers times the scale. The
  // frame count is the announced one, cut to the whole frames present, with
  // a note when the file is short: a recording cut off by a crash still
  // plays. Analog samples between the points are skipped, not read.
  bool readPoints(ClipResult& result) {
    MotionClip& clip = result.clip;
    std::vector<std::string>& notes = result.notes;

    std::size_t pointCount = mIn.u16(kHeaderPointCount);
    if (const Parameter* used = find("POINT", "USED")) {
      const auto value = word(*used);
      if (!value) return failParameter(*used, "is not a point count");
      if (*value != pointCount)
        notes.push_back("POINT:USED (" + std::to_string(*value) + ") differs from the header's point count (" +
                        std::to_string(pointCount) + "); POINT:USED is used");
      pointCount = *value;
    }
    if (pointCount == 0) return fail("parameter POINT:USED", "the file holds no 3D points");

    double scale = 0.0, rate = 0.0;
    std::string scaleWhere, rateWhere;
    if (!pointReal("SCALE", kHeaderScale, scale, scaleWhere) || !pointReal("RATE", kHeaderRate, rate, rateWhere))
      return false;
    if (!std::isfinite(scale)) return fail(scaleWhere, "the point scale is not a finite number");
    const bool floats = scale < 0.0;
    if (scale == 0.0) return fail(scaleWhere, "the point scale is 0, so integer coordinates would all be 0");
    if (!(rate > 0.0 && rate <= 1e6))
      return fail(rateWhere, "the point rate is " + shown(rate) + "; expected a frame rate in hertz above 0");

    std::size_t dataBlock = mIn.u16(kHeaderDataStart);
    std::string dataWhere = "byte " + std::to_string(kHeaderDataStart);
    if (const Parameter* p = find("POINT", "DATA_START")) {
      const auto value = word(*p);
      if (!value) return failParameter(*p, "is not a block number");
      dataBlock = *value;
      dataWhere = "parameter POINT:DATA_START";
    }
    if (dataBlock < 2 || (dataBlock - 1) * kBlockBytes == mParameterAt)
      return fail(dataWhere, "the data section (block " + std::to_string(dataBlock) +
                                 ") starts on the header or on the parameter section");
    const std::size_t dataAt = (dataBlock - 1) * kBlockBytes;
    if (dataAt > mIn.size())
      return fail(dataWhere, "the data section at byte " + std::to_string(dataAt) + " lies past the end of the file (" +
                                 std::to_string(mIn.size()) + " bytes)");

    const std::size_t first = mIn.u16(kHeaderFirstFrame);
    const std::size_t last = mIn.u16(kHeaderLastFrame);
    std::size_t announced = last >= first && first > 0 ? last - first + 1 : 0;
    if (const Parameter* p = find("POINT", "FRAMES")) {
      const auto value = word(*p);
      if (value && *value > announced) announced = *value;
    }
    if (announced == 0)
      return failAt(kHeaderFirstFrame, "the header announces no frames (first frame " + std::to_string(first) +
                                           ", last frame " + std::to_string(last) + ")");

    const std::size_t valueBytes = floats ? 4 : 2;
    const std::size_t analogPerFrame = mIn.u16(kHeaderAnalogPerFrame);
    const std::size_t frameBytes = (pointCount * 4 + analogPerFrame) * valueBytes;
    const std::size_t present = (mIn.size() - dataAt) / frameBytes;
    const std::size_t frames = std::min(announced, present);
    if (frames == 0)
      return failAt(dataAt, "no complete frame in the data section (a frame is " + std::to_string(frameBytes) +
                                " bytes, " + std::to_string(mIn.size() - dataAt) + " bytes are present)");
    if (frames < announced)
      notes.push_back("the header announces " + std::to_string(announced) + " frames but the data holds " +
                      std::to_string(frames) + "; read " + std::to_string(frames));

    const double toMillimetres = unitScale(notes);
    const double coordinateScale = (floats ? 1.0 : std::abs(scale)) * toMillimetres;

    // Which file points are labelled markers (in order) and which are unlabelled.
    const std::vector<LabelledPoint> labels = pointLabels(pointCount, notes);
    std::vector<std::size_t> labelled, unlabelled;
    for (std::size_t i = 0; i < pointCount; ++i) (labels[i].marker.empty() ? unlabelled : labelled).push_back(i);
    for (const std::size_t i : labelled) clip.markers.push_back(Marker{labels[i].subject, labels[i].marker, -1, {}});

    clip.frameRateHz = rate;
    clip.frameCount = frames;
    clip.unlabeledCount = unlabelled.size();
    clip.markerSamples.resize(frames * labelled.size());
    clip.unlabeledSamples.resize(frames * unlabelled.size());
    std::vector<MarkerSample> row(pointCount);
    for (std::size_t f = 0; f < frames; ++f) {
      const std::size_t frameAt = dataAt + f * frameBytes;
      for (std::size_t i = 0; i < pointCount; ++i)
        row[i] = readSample(frameAt + i * 4 * valueBytes, floats, coordinateScale);
      for (std::size_t k = 0; k < labelled.size(); ++k) clip.markerSamples[f * labelled.size() + k] = row[labelled[k]];
      for (std::size_t k = 0; k < unlabelled.size(); ++k)
        clip.unlabeledSamples[f * unlabelled.size() + k] = row[unlabelled[k]];
    }
    return true;
  }

  // One point: x, y, z and a residual; a negative residual marks it
  // occluded (its position may still be meaningful), a coordinate that is
  // not finite (NaN or a VAX bit pattern) too, and then it has no position.
  MarkerSample readSample(std::size_t at, bool floats, double scale) const {
    double x, y, z, residual;
    if (floats) {
      x = mIn.f32(at), y = mIn.f32(at + 4), z = mIn.f32(at + 8), residual = mIn.f32(at + 12);
    } else {
      x = mIn.i16(at), y = mIn.i16(at + 2), z = mIn.i16(at + 4), residual = mIn.i16(at + 6);
    }
    MarkerSample sample;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !(residual >= 0.0)) {
      sample.occluded = true;
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return sample;
    }
    const Vec3 file{x * scale, y * scale, z * scale};
    sample.position = mOptions.upAxis == C3dUpAxis::kY ? Vec3{file.z, file.x, file.y} : file;
    return sample;
  }

  // Only the first string counts, in any letter case. A missing POINT:UNITS passes silently as
  // millimetres, while an empty or unknown unit does so with a note.
  double unitScale(std::vector<std::string>& notes) const {
    const Parameter* p = find("POINT", "UNITS");
    if (!p) return 1.0;
    const std::vector<std::string> values = strings(*p);
    const std::string unit = values.empty() ? std::string() : upper(values[0]);
    if (unit == "MM") return 1.0;
    if (unit == "CM") return 10.0;
    if (unit == "M") return 1000.0;
    notes.push_back("POINT:UNITS is '" + printable(values.empty() ? "" : values[0]) + "'; taken as millimetres");
    return 1.0;
  }

  // Subject and marker of each point from POINT:LABELS (and LABELS2, ... for
  // files with more than 255 points). "Subject:Marker" names its subject;
  // otherwise a "Prefix_" that every label shares is taken as the subject, or
  // else the default subject. A label that is empty or starts with '*' (an
  // unnamed point) makes an unlabelled marker. Repeated names get a "_2",
  // "_3" suffix, since the stream keys markers by name.
  std::vector<LabelledPoint> pointLabels(std::size_t pointCount, std::vector<std::string>& notes) const {
    std::vector<std::string> names;
    for (int part = 1; names.size() < pointCount; ++part) {
      const Parameter* p = find("POINT", part == 1 ? "LABELS" : "LABELS" + std::to_string(part));
      if (!p) break;
      for (std::string& label : strings(*p)) names.push_back(std::move(label));
    }
    // Labels that are missing altogether (a damaged parameter section loses
    // them) would otherwise turn markers into unlabelled points unseen.
    if (names.empty())
      notes.push_back("the file has no POINT:LABELS (is its parameter section damaged?); its " +
                      std::to_string(pointCount) + " points stream as unlabelled markers");
    else if (names.size() < pointCount)
      notes.push_back(std::to_string(pointCount - names.size()) + " of its " + std::to_string(pointCount) +
                      " points have no label in POINT:LABELS; they stream as unlabelled markers");
    names.resize(pointCount);

    std::vector<LabelledPoint> points(pointCount);
    // The shared "Prefix_" of every label, if they all have the same one and none names its subject with ":".
    std::optional<std::string> sharedPrefix;
    bool prefixHolds = true;
    for (const std::string& name : names) {
      if (name.empty() || name[0] == '*') continue;
      const std::size_t underscore = name.find('_');
      if (name.find(':') != std::string::npos || underscore == 0 || underscore == std::string::npos ||
          underscore + 1 == name.size()) {
        prefixHolds = false;
        break;
      }
      const std::string prefix = name.substr(0, underscore);
      if (sharedPrefix && *sharedPrefix != prefix) {
        prefixHolds = false;
        break;
      }
      sharedPrefix = prefix;
    }
    for (std::size_t i = 0; i < pointCount; ++i) {
      const std::string& name = names[i];
      if (name.empty() || name[0] == '*') continue;
      const std::size_t colon = name.find(':');
      if (colon != std::string::npos && colon > 0 && colon + 1 < name.size())
        points[i] = {name.substr(0, colon), name.substr(colon + 1)};
      else if (prefixHolds && sharedPrefix)
        points[i] = {*sharedPrefix, name.substr(sharedPrefix->size() + 1)};
      else
        points[i] = {mDefaultSubject, name};
    }

    constexpr std::size_t kRenamesNoted = 10;
    std::set<std::pair<std::string, std::string>> taken;
    std::map<std::pair<std::string, std::string>, std::size_t> nextSuffix;  // so that many repeats stay cheap
    std::size_t renames = 0;
    for (LabelledPoint& point : points) {
      if (point.marker.empty()) continue;
      if (taken.insert({point.subject, point.marker}).second) continue;
      std::size_t& suffix = nextSuffix.try_emplace({point.subject, point.marker}, 2).first->second;
      std::string renamed = point.marker + "_" + std::to_string(suffix++);
      while (!taken.insert({point.subject, renamed}).second) renamed = point.marker + "_" + std::to_string(suffix++);
      if (++renames <= kRenamesNoted)
        notes.push_back("label '" + printable(point.marker) + "' of subject '" + printable(point.subject) +
                        "' is repeated; the repeat is named '" + printable(renamed) + "'");
      point.marker = std::move(renamed);
    }
    if (renames > kRenamesNoted)
      notes.push_back(std::to_string(renames - kRenamesNoted) + " more repeated labels were renamed the same way");
    return points;
  }

  Reader mIn;
  const std::string& mSource;
  const std::string& mDefaultSubject;
  const C3dOptions& mOptions;
  std::size_t mParameterAt = 0;
  std::size_t mSectionEnd = 0;
  std::vector<Parameter> mParameters;
  ClipError mError;
};

}  // namespace

ClipResult readC3d(std::span<const std::uint8_t> bytes, const std::string& sourceName,
                   const std::string& defaultSubject, const C3dOptions& options) {
  return C3dParser(bytes, sourceName, defaultSubject, options).parse();
}

ClipResult readC3dFile(const std::filesystem::path& path, const std::string& defaultSubject,
                       const C3dOptions& options) {
  std::string bytes;
  if (auto error = detail::readWholeFile(path, bytes)) {
    ClipResult result;
    result.error = std::move(error);
    return result;
  }
  // The span only borrows bytes, so the string must stay alive until readC3d returns; the same
  // holds for the temporary from path.string(), to which the parser keeps a reference.
  return readC3d({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, path.string(), defaultSubject,
                 options);
}

}  // namespace ravlo::clips
