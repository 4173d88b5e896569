#pragma once
// A strict JSON reader (RFC 8259: no comments, no trailing commas, strings in
// UTF-8) that hands a text out one value at a time to a reader that knows
// the shape it expects, so that reading builds nothing it does not keep and
// costs time in proportion to the text. Containers nest at most maxDepth
// levels.
//
// Errors are values, not exceptions: the first fault in the text stops the
// reader, and GetStatus names its line, column and what is wrong. Every call
// after a fault does nothing and answers false, kNull or an empty value, so
// that a caller may read on to where it looks at the status, without a check
// after every call; loops over members and elements end at once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fbsdk/host/status.h"

namespace animhost {

class JsonReader {
 public:
  enum class Kind { kObject, kArray, kString, kNumber, kBool, kNull };
  // A number as written; integer: without fraction or exponent.
  struct Number {
    std::string_view text;
    bool integer;
    std::size_t offset;
  };

  JsonReader(std::string_view text, int maxDepth);

  // The kind of the next value, which is not consumed; kNull after a fault.
  Kind PeekKind();
  // Offset of the next byte that is not blank.
  std::size_t Offset();

  void BeginObject();
  // The next member's name, and its ":", or false at the end of the object.
  bool NextMember(std::string& name);
  void BeginArray();
  // True when another element follows, false at the end of the array.
  bool NextElement();

  void ReadString(std::string& text);
  Number ReadNumber();
  bool ReadBool();
  void ReadNull();
  // Skips one value; appends it as compact JSON text when canonical is given.
  void SkipValue(std::string* canonical = nullptr);
  // Nothing but blanks remains.
  void ExpectEnd();

  // A fault that the caller found in what it read (a number out of its
  // range, say), at that byte offset; ignored after an earlier fault.
  void Reject(std::size_t offset, std::string reason);
  bool Failed() const { return mFailed; }
  // Ok, or "line L, column C: what is wrong" of the first fault.
  ORSDK2015::host::Status GetStatus() const;

  // "line L, column C" of a byte offset of a text.
  static std::string Place(std::string_view text, std::size_t offset);

 private:
  // Both record the fault (the first one only) and answer false.
  bool Fail(const char* at, std::string reason);
  bool Unexpected(const char* at, const char* expected);
  void SkipBlanks();
  bool Open(char bracket);
  bool ExpectCharacter(char wanted, const char* expected);
  bool ReadHexEscape(const char* escape, unsigned& value);

  const char* const mBegin;
  const char* const mEnd;
  const char* mAt;
  const int mMaxDepth;
  // For each open container: whether an element was read yet.
  std::vector<bool> mStarted;
  bool mFailed = false;
  std::size_t mFailureOffset = 0;
  std::string mFailureReason;
};

}  // namespace animhost
