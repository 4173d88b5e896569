#pragma once
// A strict JSON reader (RFC 8259: no comments, no trailing commas, strings in
// UTF-8) that hands a text out one value at a time to a reader that knows
// the shape it expects, so that reading builds nothing it does not keep and
// costs time in proportion to the text. Containers nest at most maxDepth
// levels. A fault in the text throws JsonReader::SyntaxError with the byte
// offset where it was found.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace animhost {

class JsonReader {
 public:
  struct SyntaxError {
    std::size_t offset;
    std::string reason;
  };
  enum class Kind { kObject, kArray, kString, kNumber, kBool, kNull };
  // A number as written; integer: without fraction or exponent.
  struct Number {
    std::string_view text;
    bool integer;
    std::size_t offset;
  };

  JsonReader(std::string_view text, int maxDepth);

  // The kind of the next value, which is not consumed.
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

  // "line L, column C" of a byte offset of a text.
  static std::string Place(std::string_view text, std::size_t offset);

 private:
  [[noreturn]] void Fail(const char* at, std::string reason) const;
  [[noreturn]] void Unexpected(const char* at, const char* expected) const;
  void SkipBlanks();
  void Open(char bracket);
  void ExpectCharacter(char wanted, const char* expected);

  const char* const mBegin;
  const char* const mEnd;
  const char* mAt;
  const int mMaxDepth;
  // For each open container: whether an element was read yet.
  std::vector<bool> mStarted;
};

}  // namespace animhost
