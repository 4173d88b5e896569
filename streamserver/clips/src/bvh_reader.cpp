/*
 * Turns the text of a BVH motion file into a MotionClip in native axes and millimetres. The text
 * is cut into lines once; a word lexer reads the joint hierarchy from them, then the frame rows
 * are read line by line from where the lexer stopped. The hierarchy must come first, since it
 * fixes how many values a row holds and where each joint's values start, and the scale must be
 * chosen before the rows, since poses are stored already scaled. Parsing steps return false on
 * failure after recording one error, which stops the parse and empties the clip.
 */
#include "ravlo/clips/bvh_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <unordered_set>
#include <vector>

#include "file_bytes.h"

namespace ravlo::clips {
namespace {

using detail::printable;

// The order must match kChannelNames: parseChannels casts an index in that array straight to a
// Channel.
enum class Channel : std::uint8_t { kXposition, kYposition, kZposition, kXrotation, kYrotation, kZrotation };
constexpr std::size_t kMaxChannelsPerJoint = 6;

constexpr std::array<std::string_view, 6> kChannelNames{"Xposition", "Yposition", "Zposition",
                                                        "Xrotation", "Yrotation", "Zrotation"};

// File axes X, Y, Z as native axes (see the header).
constexpr std::array<Vec3, 3> kNativeAxisOf{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};

// The axes are only cycled, so handedness is kept and rotation angles need no sign change. With
// scale 10, file (1, 2, 3) becomes native (30, 10, 20).
Vec3 toNative(const Vec3& file, double scale) { return {file.z * scale, file.x * scale, file.y * scale}; }

// One joint as the file declares it. A joint is stored before its children, so a parent's index is
// always lower than the child's; restExtent relies on this.
struct Joint {
  std::string name;
  int parent = -1;
  Vec3 offset;  // file units and axes
  std::vector<Channel> channels;
  // With 6 channels on the root and 3 on its child, the root starts at 0 and the child at 6. It
  // stays 0 for a joint without CHANNELS, which reads no values.
  std::size_t firstValue = 0;  // index of its first channel in a frame row
};

struct FileEndSite {
  int joint = -1;
  Vec3 offset;  // file units and axes
  // Kept because overflow can only be checked once the scale is known, long after this line was
  // read.
  std::size_t line = 0;
};

// '\n' is not listed because splitLines has already cut the text there.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The casts matter: std::tolower is undefined for a negative char, which a non-ASCII byte in the
// file can give.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<double> parseNumber(std::string_view text) {
  // std::from_chars refuses a leading '+', so one is dropped. "+-5" and "++5" keep theirs and are
  // refused.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be used up, so "1.5x" fails. The finite check is needed because from_chars
  // accepts "inf" and "nan".
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Takes plain digits only: "-3", "+3" and "3.0" are refused, and so is a number too big for
// size_t.
std::optional<std::size_t> parseCount(std::string_view text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Accepts "\n", "\r\n" and a lone "\r" as line ends. The result holds views into the text, which
// must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // UTF-8 byte order mark
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Takes "\r\n" as one line end; otherwise each such line would be followed by an empty one and
    // the line numbers in errors would be wrong.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end still counts, while a final line end adds no empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Fills the caller's vector instead of returning a new one, so the frame loop can reuse its
// storage for every row.
void splitWords(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
}

struct Token {
  std::string_view text;
  std::size_t line = 0;  // 1-based
  bool atEnd = false;
};

// Whitespace-separated words over lines, for the hierarchy.
class Lexer {
 public:
  explicit Lexer(const std::vector<std::string_view>& lines) : mLines(lines) {}

  // Stops right after the word and stays on its line, even when nothing follows there. restOfLine
  // and nextLineIndex depend on that.
  Token next() {
    while (mLine < mLines.size()) {
      const std::string_view l = mLines[mLine];
      while (mPos < l.size() && isBlank(l[mPos])) ++mPos;
      if (mPos < l.size()) {
        const std::size_t start = mPos;
        while (mPos < l.size() && !isBlank(l[mPos])) ++mPos;
        return {l.substr(start, mPos - start), mLine + 1, false};
      }
      ++mLine;
      mPos = 0;
    }
    return {{}, std::max<std::size_t>(mLines.size(), 1), true};
  }

  // Both line and position are restored, since next() may cross several blank lines to reach the
  // word.
  Token peek() {
    const std::size_t line = mLine, pos = mPos;
    const Token token = next();
    mLine = line;
    mPos = pos;
    return token;
  }

  // The words after the last token on its line; the lexer moves past them.
  std::vector<std::string_view> restOfLine() {
    std::vector<std::string_view> words;
    if (mLine < mLines.size()) {
      splitWords(mLines[mLine].substr(mPos), words);
      mPos = mLines[mLine].size();
    }
    return words;
  }

  // Index of the line after the last token's line (0-based), for line-wise reading.
  std::size_t nextLineIndex() const { return mLine + 1; }

 private:
  const std::vector<std::string_view>& mLines;
  std::size_t mLine = 0;
  std::size_t mPos = 0;
};

std::string found(const Token& token) {
  return token.atEnd ? "found the end of the file" : "found '" + printable(token.text) + "'";
}

// Rest size of the skeleton in file units: its largest extent along a file axis.
double restExtent(const std::vector<Joint>& joints, const std::vector<FileEndSite>& ends) {
  // Positions are summed from offsets alone, without rotations. One pass is enough because each
  // parent's position is known before its children's.
  std::vector<Vec3> at(joints.size());
  Vec3 lo{}, hi{};
  bool first = true;
  auto grow = [&](const Vec3& p) {
    // The first point sets both bounds, so the origin does not widen the box of a skeleton that
    // stands away from it.
    if (first) lo = hi = p, first = false;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  };
  for (std::size_t j = 0; j < joints.size(); ++j) {
    const Vec3 base = joints[j].parent < 0 ? Vec3{} : at[static_cast<std::size_t>(joints[j].parent)];
    at[j] = {base.x + joints[j].offset.x, base.y + joints[j].offset.y, base.z + joints[j].offset.z};
    grow(at[j]);
  }
  for (const FileEndSite& end : ends) {
    const Vec3& base = at[static_cast<std::size_t>(end.joint)];
    grow({base.x + end.offset.x, base.y + end.offset.y, base.z + end.offset.z});
  }
  return std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
}

struct UnitGuess {
  double millimetres;
  const char* name;
};

// Candidates for guessScale. On equal misfit the earlier entry wins, and entry 1 is the fallback
// for a skeleton without extent, so the order matters.
constexpr std::array<UnitGuess, 5> kUnitGuesses{{
    {1.0, "millimetres"},
    {10.0, "centimetres"},
    {25.4, "inches"},
    {25.4 / 0.45, "1/0.45 inch (CMU-derived skeleton)"},
    {1000.0, "metres"},
}};
constexpr double kTypicalHeightMm = 1700.0;

// Serves for a single parse() call: the lexer only moves forward, and joints, names and value
// count pile up in the members.
class BvhParser {
 public:
  BvhParser(std::string_view text, const std::string& source, const BvhOptions& options)
      : mLines(splitLines(text)), mLexer(mLines), mSource(source), mOptions(options) {}

  ClipResult parse(const std::string& subject) {
    ClipResult result;
    // The order is fixed: chooseScale measures the joints, and parseMotion needs the scale. The &&
    // stops at the first failure, so mError holds that step's error.
    const bool parsed = parseHierarchy() && chooseScale(result.notes) && parseMotion(result);
    // A note made before a failure names the file too.
    for (std::string& note : result.notes) note = mSource + ": " + note;
    if (!parsed) {
      // Drops the rate and poses that parseMotion may already have stored; the notes are kept.
      result.clip = {};
      result.error = mError;
      return result;
    }
    MotionClip& clip = result.clip;
    clip.subject = subject;
    // Segments keep the order of mJoints, which is also the order of poses within a frame: joint j
    // of frame f is at f * jointCount + j.
    for (const Joint& joint : mJoints) clip.segments.push_back({joint.name, joint.parent});
    for (const FileEndSite& end : mEnds) clip.endSites.push_back({end.joint, toNative(end.offset, mScale)});
    return result;
  }

 private:
  // Returns false so that a caller can record the error and give up in one statement.
  bool fail(std::size_t line, std::string message) {
    mError = ClipError{mSource, "line " + std::to_string(line), std::move(message)};
    return false;
  }

  // Keywords must match in case, unlike channel names.
  bool expectWord(std::string_view word) {
    const Token token = mLexer.next();
    if (!token.atEnd && token.text == word) return true;
    return fail(token.line, "expected " + std::string(word) + ", " + found(token));
  }

  // The three numbers may be spread over several lines. On failure `out` may be partly
  // overwritten, so callers drop it.
  bool readVector(Vec3& out) {
    double* parts[3] = {&out.x, &out.y, &out.z};
    for (double* part : parts) {
      const Token token = mLexer.next();
      const auto value = token.atEnd ? std::nullopt : parseNumber(token.text);
      if (!value) return fail(token.line, "expected a number, " + found(token));
      *part = *value;
    }
    return true;
  }

  // Several ROOTs may follow one another, each with parent -1. Only the word MOTION after at least
  // one joint ends the hierarchy well.
  bool parseHierarchy() {
    if (!expectWord("HIERARCHY")) return false;
    for (;;) {
      const Token token = mLexer.next();
      if (!token.atEnd && token.text == "MOTION") {
        if (mJoints.empty()) return fail(token.line, "expected ROOT before MOTION");
        mMotionLine = token.line;
        return true;
      }
      if (token.atEnd || token.text != "ROOT")
        return fail(token.line,
                    std::string(mJoints.empty() ? "expected ROOT, " : "expected ROOT or MOTION, ") + found(token));
      if (!parseJointHeader(token, -1)) return false;
      if (!parseJointBodies()) return false;
    }
  }

  // After a ROOT's header: its children until the ROOT's closing brace.
  bool parseJointBodies() {
    // Indices of the joints whose braces are still open, innermost last, so deep nesting grows
    // this vector and not the call stack. For a ROOT with one JOINT it goes {0}, {0, 1}, {0}, {}
    // and the ROOT is done.
    std::vector<int> open{static_cast<int>(mJoints.size()) - 1};
    while (!open.empty()) {
      const Token token = mLexer.next();
      if (token.atEnd) return fail(token.line, "expected JOINT, End Site or '}', found the end of the file");
      if (token.text == "}") {
        open.pop_back();
      } else if (token.text == "JOINT") {
        if (!parseJointHeader(token, open.back())) return false;
        // A successful parseJointHeader appends exactly one joint, so the new one is the last.
        open.push_back(static_cast<int>(mJoints.size()) - 1);
      } else if (token.text == "End") {
        // parseEndSite consumes its own closing brace, so the next '}' belongs to the joint.
        if (!parseEndSite(open.back())) return false;
      } else {
        return fail(token.line, "expected JOINT, End Site or '}', " + found(token));
      }
    }
    return true;
  }

  // "ROOT name {" or "JOINT name {", then OFFSET and CHANNELS.
  bool parseJointHeader(const Token& keyword, int parent) {
    // A name may hold several words, up to the end of the line or a final "{". Runs of blanks
    // become one space: "JOINT Left  Arm {" names the joint "Left Arm".
    std::vector<std::string_view> words = mLexer.restOfLine();
    bool braceSeen = false;
    if (!words.empty() && words.back() == "{") {
      braceSeen = true;
      words.pop_back();
    }
    std::string name;
    for (const std::string_view word : words) name += (name.empty() ? "" : " ") + std::string(word);
    if (name.empty()) return fail(keyword.line, "expected a joint name after " + std::string(keyword.text));
    if (mJoints.size() >= mOptions.maxJoints)
      return fail(keyword.line, "more than " + std::to_string(mOptions.maxJoints) + " joints");
    // Names must be unique across all ROOTs of the file, compared with case.
    if (!mNames.insert(name).second) return fail(keyword.line, "joint name '" + printable(name) + "' is used twice");
    // The brace may also stand on a later line.
    if (!braceSeen && !expectWord("{")) return false;

    Joint joint;
    joint.name = std::move(name);
    joint.parent = parent;
    if (!expectWord("OFFSET") || !readVector(joint.offset)) return false;
    if (!parseChannels(joint)) return false;
    // Stored only once its header is complete, and before its children are read.
    mJoints.push_back(std::move(joint));
    return true;
  }

  bool parseChannels(Joint& joint) {
    // CHANNELS may be left out for a joint without channels; the next word is then a child or '}'.
    const Token keyword = mLexer.peek();
    if (keyword.atEnd || keyword.text != "CHANNELS") return true;
    mLexer.next();
    const Token countToken = mLexer.next();
    const auto count = countToken.atEnd ? std::nullopt : parseCount(countToken.text);
    if (!count || *count > kMaxChannelsPerJoint)
      return fail(countToken.line, "expected a channel count from 0 to 6, " + found(countToken));
    for (std::size_t i = 0; i < *count; ++i) {
      const Token token = mLexer.next();
      // At the end of the file nothing matches, so that case falls into the same error as an
      // unknown name.
      const auto known = std::find_if(kChannelNames.begin(), kChannelNames.end(), [&](std::string_view n) {
        return !token.atEnd && equalsIgnoringCase(n, token.text);
      });
      if (known == kChannelNames.end())
        return fail(token.line,
                    "expected a channel name (Xposition, Yposition, Zposition, Xrotation, Yrotation or Zrotation), " +
                        found(token));
      // The file's order is kept because appendPoses applies the rotations in this order.
      joint.channels.push_back(static_cast<Channel>(known - kChannelNames.begin()));
    }
    // mValueCount is the running total of channels so far, hence this joint's first column; after
    // the last joint it is the length of a frame row.
    joint.firstValue = mValueCount;
    mValueCount += joint.channels.size();
    return true;
  }

  bool parseEndSite(int joint) {
    if (!expectWord("Site") || !expectWord("{")) return false;
    FileEndSite end;
    end.joint = joint;
    if (!expectWord("OFFSET")) return false;
    // Peeked before reading, so it is the line of the offset's first number, even if that is not
    // the OFFSET line.
    end.line = mLexer.peek().line;
    if (!readVector(end.offset) || !expectWord("}")) return false;
    mEnds.push_back(end);
    return true;
  }

  bool chooseScale(std::vector<std::string>& notes) {
    if (mOptions.scaleToMillimetres != kBvhAutoScale) {
      // Written as !(x > 0) so that NaN is refused too.
      if (!(mOptions.scaleToMillimetres > 0.0) || !std::isfinite(mOptions.scaleToMillimetres)) {
        mError = ClipError{mSource, "scale", "must be a positive number of millimetres per file unit"};
        return false;
      }
      mScale = mOptions.scaleToMillimetres;
    } else {
      guessScale(notes);
    }
    // A finite file number can overflow once scaled: 1e306 times 1000 does. Joint positions get
    // the same check in appendPoses.
    for (const FileEndSite& end : mEnds) {
      const Vec3 native = toNative(end.offset, mScale);
      if (!std::isfinite(native.x) || !std::isfinite(native.y) || !std::isfinite(native.z))
        return fail(end.line, "End Site offset is too large to express in millimetres");
    }
    return true;
  }

  void guessScale(std::vector<std::string>& notes) {
    const double extent = restExtent(mJoints, mEnds);
    // Centimetres are kept when the extent is 0, for which the logarithm below has no finite
    // value.
    const UnitGuess* best = &kUnitGuesses[1];
    if (extent > 0.0) {
      // The logarithm makes half and twice the typical height equally wrong. An extent of 170
      // gives 0 for centimetres, about 0.93 for inches and 2.3 for millimetres, so centimetres
      // win.
      auto misfit = [&](const UnitGuess& g) { return std::abs(std::log(extent * g.millimetres / kTypicalHeightMm)); };
      best = &*std::min_element(kUnitGuesses.begin(), kUnitGuesses.end(),
                                [&](const UnitGuess& a, const UnitGuess& b) { return misfit(a) < misfit(b); });
    }
    mScale = best->millimetres;
    char text[200];
    std::snprintf(text, sizeof text,
                  "file units taken as %s (%.4g mm each): the rest skeleton spans %.4g units; give a scale to override",
                  best->name, best->millimetres, extent);
    notes.push_back(text);
  }

  // Returns mLines.size() when only blank lines are left; labelledValue and lineText accept that
  // index.
  std::size_t skipBlankLines(std::size_t index) const {
    while (index < mLines.size() &&
           std::all_of(mLines[index].begin(), mLines[index].end(), [](char c) { return isBlank(c); }))
      ++index;
    return index;
  }

  // "Frames: 343" or "Frame Time: 0.008333": the label without blanks, and the value after the colon.
  bool labelledValue(std::size_t index, std::string_view label, std::string_view& value) const {
    if (index >= mLines.size()) return false;
    const std::string_view line = mLines[index];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::string compact;
    // Blanks are removed from the label, so "Frame Time", "FrameTime" and "Frame  Time" all
    // compare equal to "FrameTime".
    for (const char c : line.substr(0, colon))
      if (!isBlank(c)) compact += c;
    if (compact != label) return false;
    std::vector<std::string_view> words;
    splitWords(line.substr(colon + 1), words);
    // Exactly one word may follow the colon.
    if (words.size() != 1) return false;
    value = words[0];
    return true;
  }

  std::string lineText(std::size_t index) const {
    return index < mLines.size() ? "found '" + printable(mLines[index]) + "'" : "found the end of the file";
  }

  bool parseMotion(ClipResult& result) {
    // Works because the lexer still stands just behind the word MOTION.
    if (!mLexer.restOfLine().empty()) return fail(mMotionLine, "expected nothing after MOTION on its line");
    if (mValueCount == 0) return fail(mMotionLine, "the hierarchy has no channels, so there is no motion to read");

    std::size_t index = skipBlankLines(mLexer.nextLineIndex());
    std::string_view value;
    // Indices count from 0 and reported lines from 1.
    const std::size_t framesLine = index + 1;
    if (!labelledValue(index, "Frames", value) || !parseCount(value))
      return fail(framesLine, "expected 'Frames: <count>', " + lineText(index));
    const std::size_t announced = *parseCount(value);

    index = skipBlankLines(index + 1);
    const std::size_t timeLine = index + 1;
    if (!labelledValue(index, "FrameTime", value) || !parseNumber(value))
      return fail(timeLine, "expected 'Frame Time: <seconds>', " + lineText(index));
    const double frameTime = *parseNumber(value);
    if (!(frameTime > 0.0)) return fail(timeLine, "Frame Time must be more than 0 seconds");

    MotionClip& clip = result.clip;
    clip.frameRateHz = snappedRate(1.0 / frameTime);
    // Never 0, since parseHierarchy refuses MOTION without a joint; the division below needs that.
    const std::size_t jointCount = mJoints.size();
    // Reserve no more than the text could hold, whatever Frames claims.
    const std::size_t rowsThatFit = (mLines.size() - index) + 1;
    clip.poses.reserve(std::min({announced, rowsThatFit, mOptions.maxPoses / jointCount}) * jointCount);

    std::vector<std::string_view> words;
    std::size_t rows = 0;
    for (index = index + 1; index < mLines.size(); ++index) {
      splitWords(mLines[index], words);
      if (words.empty()) continue;
      const std::size_t line = index + 1;
      // Surplus rows are an error, while missing ones only earn a note after the loop.
      if (rows == announced)
        return fail(line, "more frame rows than the " + std::to_string(announced) + " that 'Frames:' announces");
      // Checked before the row is stored, so the clip never holds more than maxPoses poses.
      if ((rows + 1) * jointCount > mOptions.maxPoses)
        return fail(line, "more than " + std::to_string(mOptions.maxPoses) + " poses (frames x joints)");
      if (words.size() != mValueCount)
        return fail(line, "frame " + std::to_string(rows + 1) + " has " + std::to_string(words.size()) +
                              " values, expected " + std::to_string(mValueCount));
      mRow.resize(mValueCount);
      for (std::size_t v = 0; v < mValueCount; ++v) {
        const auto number = parseNumber(words[v]);
        if (!number)
          return fail(line, "frame " + std::to_string(rows + 1) + ", value " + std::to_string(v + 1) +
                                ": expected a number, found '" + printable(words[v]) + "'");
        mRow[v] = *number;
      }
      if (!appendPoses(clip.poses))
        return fail(line, "frame " + std::to_string(rows + 1) + ": a position is too large to express in millimetres");
      ++rows;
    }
    if (rows == 0)
      return fail(framesLine, "the motion holds no frame rows ('Frames: " + std::to_string(announced) + "')");
    if (rows < announced)
      result.notes.push_back("'Frames:' announces " + std::to_string(announced) + " frames but the file holds " +
                             std::to_string(rows) + "; read " + std::to_string(rows));
    // The rows really read, not the announced count, so it agrees with the number of poses.
    clip.frameCount = rows;
    return true;
  }

  // Undoes the rounding of a printed frame time: 0.008333 s gives 120.0048 Hz, within 0.012 of
  // 120, and becomes 120. 0.033367 s gives 29.97 Hz, 0.03 away from 30, and stays. Rates that
  // round to 0 are left as they are.
  static double snappedRate(double rate) {
    const double whole = std::round(rate);
    return whole >= 1.0 && std::abs(rate - whole) <= 1e-4 * whole ? whole : rate;
  }

  // False when a scaled position overflows.
  bool appendPoses(std::vector<Transform>& poses) const {
    constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
    for (const Joint& joint : mJoints) {
      // Position channels add to the joint's OFFSET; a joint without them keeps its offset in
      // every frame.
      Vec3 position = joint.offset;
      Quat rotation;
      const double* values = mRow.data() + joint.firstValue;
      for (std::size_t c = 0; c < joint.channels.size(); ++c) {
        const double v = values[c];
        switch (joint.channels[c]) {
          case Channel::kXposition:
            position.x += v;
            break;
          case Channel::kYposition:
            position.y += v;
            break;
          case Channel::kZposition:
            position.z += v;
            break;
          case Channel::kXrotation:
            // Each turn is multiplied on the right of those before it, so the channel order shapes
            // the pose: "Zrotation Xrotation" applies Z first as the left factor, then X. Sorting
            // the channels would change the result.
            rotation = multiply(rotation, axisAngle(kNativeAxisOf[0], v * kRadiansPerDegree));
            break;
          case Channel::kYrotation:
            rotation = multiply(rotation, axisAngle(kNativeAxisOf[1], v * kRadiansPerDegree));
            break;
          case Channel::kZrotation:
            rotation = multiply(rotation, axisAngle(kNativeAxisOf[2], v * kRadiansPerDegree));
            break;
        }
      }
      const Vec3 native = toNative(position, mScale);
      if (!std::isfinite(native.x) || !std::isfinite(native.y) || !std::isfinite(native.z)) return false;
      // Normalized because a product of several quaternions drifts from unit length by rounding.
      poses.push_back({native, normalized(rotation)});
    }
    return true;
  }

  // Views into the caller's text, which must outlive the parser.
  std::vector<std::string_view> mLines;
  // Refers to mLines of this very object, so a copied parser would still read the original's
  // lines.
  Lexer mLexer;
  const std::string& mSource;
  const BvhOptions& mOptions;
  std::vector<Joint> mJoints;
  std::vector<FileEndSite> mEnds;
  std::unordered_set<std::string> mNames;
  std::size_t mValueCount = 0;
  std::size_t mMotionLine = 0;
  double mScale = 1.0;
  // Values of the current row, filled by parseMotion for appendPoses and reused from frame to
  // frame.
  std::vector<double> mRow;
  ClipError mError;
};

}  // namespace

ClipResult readBvh(std::string_view text, const std::string& sourceName, const std::string& subject,
                   const BvhOptions& options) {
  return BvhParser(text, sourceName, options).parse(subject);
}

// A file that cannot be read gives an empty clip with the reader's error. Otherwise the path
// serves as the source name in errors and notes, and `text` stays alive until parsing is over.
ClipResult readBvhFile(const std::filesystem::path& path, const std::string& subject, const BvhOptions& options) {
  std::string text;
  if (auto error = detail::readWholeFile(path, text)) {
    ClipResult result;
    result.error = std::move(error);
    return result;
  }
  return readBvh(text, path.string(), subject, options);
}

}  // namespace ravlo::clips
