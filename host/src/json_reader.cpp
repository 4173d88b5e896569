/*
 * Walks JSON text with one cursor, mAt, which each read moves past what it has consumed. The
 * caller drives: BeginObject or BeginArray, then NextMember or NextElement until it returns false,
 * with exactly one value read or skipped after each true, and ExpectEnd last. mStarted holds one
 * flag per open container, pushed by Open and popped when the closing bracket is met, so the flags
 * always belong to the innermost container. Faults leave through Fail as an exception carrying a
 * byte offset. Numbers are handed out as views, so the text must outlive them.
 */
#include "json_reader.h"

#include <cstdio>

#include "json_writer.h"

namespace animhost {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names the byte at a fault for a message: printable ASCII in quotes, anything else in hex, so
// that a message never contains a raw control byte or half a UTF-8 sequence.
std::string Shown(const char* at, const char* end) {
  if (at >= end) return "the end of the text";
  const auto byte = static_cast<unsigned char>(*at);
  char text[16];
  if (byte >= 0x20 && byte < 0x7f) {
    std::snprintf(text, sizeof(text), "'%c'", byte);
  } else {
    std::snprintf(text, sizeof(text), "byte 0x%02x", byte);
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits a code point into six-bit groups behind a lead byte: U+20AC becomes E2 82 AC. Surrogates
// are not checked here; ReadString must have refused or combined them first.
void AppendUtf8(std::string& text, unsigned codePoint) {
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | (codePoint >> 6));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    text += static_cast<char>(0xE0 | (codePoint >> 12));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (codePoint >> 18));
    text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

JsonReader::JsonReader(std::string_view text, int maxDepth)
    : mBegin(text.data()), mEnd(text.data() + text.size()), mAt(text.data()), mMaxDepth(maxDepth) {}

std::string JsonReader::Place(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  const std::size_t end = offset < text.size() ? offset : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

void JsonReader::Fail(const char* at, std::string reason) const {
  throw SyntaxError{static_cast<std::size_t>(at - mBegin), std::move(reason)};
}

void JsonReader::Unexpected(const char* at, const char* expected) const {
  Fail(at, "unexpected " + Shown(at, mEnd) + ", expected " + expected);
}

void JsonReader::SkipBlanks() {
  while (mAt < mEnd && IsBlank(*mAt)) ++mAt;
}

std::size_t JsonReader::Offset() {
  SkipBlanks();
  return static_cast<std::size_t>(mAt - mBegin);
}

// Decides by the first byte alone, so "tru" is reported as a bool here and refused only by
// ReadBool.
JsonReader::Kind JsonReader::PeekKind() {
  SkipBlanks();
  if (mAt < mEnd) {
    switch (*mAt) {
      case '{':
        return Kind::kObject;
      case '[':
        return Kind::kArray;
      case '"':
        return Kind::kString;
      case 't':
      case 'f':
        return Kind::kBool;
      case 'n':
        return Kind::kNull;
      default:
        if (*mAt == '-' || IsDigit(*mAt)) return Kind::kNumber;
    }
  }
  Unexpected(mAt, "a value");
}

void JsonReader::ExpectCharacter(char wanted, const char* expected) {
  SkipBlanks();
  if (mAt >= mEnd || *mAt != wanted) Unexpected(mAt, expected);
  ++mAt;
}

void JsonReader::Open(char bracket) {
  SkipBlanks();
  if (mAt >= mEnd || *mAt != bracket) Unexpected(mAt, bracket == '{' ? "an object" : "an array");
  // Checked before the push, so with a limit of 2 the third nested bracket fails. This also bounds
  // the recursion in SkipValue.
  if (static_cast<int>(mStarted.size()) >= mMaxDepth) {
    Fail(mAt, "arrays and objects are nested deeper than " + std::to_string(mMaxDepth) + " levels");
  }
  ++mAt;
  mStarted.push_back(false);
}

void JsonReader::BeginObject() { Open('{'); }

void JsonReader::BeginArray() { Open('['); }

// The closing brace is looked for before the comma, so it is accepted both in an empty object and
// after a value. Once it is consumed, the flag on top is that of the enclosing container again.
bool JsonReader::NextMember(std::string& name) {
  SkipBlanks();
  if (mAt < mEnd && *mAt == '}') {
    ++mAt;
    mStarted.pop_back();
    return false;
  }
  if (mStarted.back()) {
    if (mAt >= mEnd || *mAt != ',') Unexpected(mAt, "',' or '}'");
    ++mAt;
    SkipBlanks();
  }
  // After a comma only a name will do, which is what refuses a trailing comma as in {"a":1,}.
  if (mAt >= mEnd || *mAt != '"') Unexpected(mAt, "a member name in double quotes");
  ReadString(name);
  ExpectCharacter(':', "':' after a member name");
  mStarted.back() = true;
  return true;
}

bool JsonReader::NextElement() {
  SkipBlanks();
  if (mAt < mEnd && *mAt == ']') {
    ++mAt;
    mStarted.pop_back();
    return false;
  }
  if (mStarted.back()) {
    if (mAt >= mEnd || *mAt != ',') Unexpected(mAt, "',' or ']'");
    // A trailing comma is not noticed here: for [1,] this returns true, and reading the element
    // then fails at the bracket.
    ++mAt;
  }
  mStarted.back() = true;
  return true;
}

// Replaces the contents of text. Plain bytes are copied in runs: the cursor moves on while run
// stays behind, and the bytes between them are appended at an escape or at the closing quote.
void JsonReader::ReadString(std::string& text) {
  SkipBlanks();
  if (mAt >= mEnd || *mAt != '"') Unexpected(mAt, "a text in double quotes");
  // Kept so that an unterminated string is reported where it opens and not at the end of the text.
  const char* const opening = mAt++;
  text.clear();
  const char* run = mAt;  // bytes not yet copied
  for (;;) {
    if (mAt >= mEnd) Fail(opening, "a text in double quotes that does not end");
    const auto byte = static_cast<unsigned char>(*mAt);
    if (byte == '"') {
      text.append(run, mAt);
      ++mAt;
      return;
    }
    if (byte < 0x20) Fail(mAt, "a control character (" + Shown(mAt, mEnd) + ") in a text; write it as an escape");
    // A whole sequence is checked and stepped over at once; its bytes stay in the pending run and
    // are copied unchanged.
    if (byte >= 0x80) {
      const std::size_t length = Utf8SequenceLength(std::string_view(mBegin, static_cast<std::size_t>(mEnd - mBegin)),
                                                    static_cast<std::size_t>(mAt - mBegin));
      if (length == 0) Fail(mAt, "a byte that is not UTF-8 (" + Shown(mAt, mEnd) + ") in a text");
      mAt += length;
      continue;
    }
    if (byte != '\\') {
      ++mAt;
      continue;
    }
    // The run must be copied before the escape is decoded, or the output would be out of order.
    // The new run starts after the escape, at the bottom of the loop.
    text.append(run, mAt);
    const char* const escape = mAt++;
    if (mAt >= mEnd) Fail(escape, "an escape that does not end");
    switch (*mAt++) {
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case '/':
        text += '/';
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'u': {
        // Reads four digits at the cursor and moves past them. It is used for both halves of a
        // surrogate pair, and either way a fault points at the backslash of the first escape.
        const auto hex = [this, escape]() {
          if (mEnd - mAt < 4) Fail(escape, "an escape \\u without four hex digits");
          unsigned value = 0;
          for (int k = 0; k < 4; ++k) {
            const int digit = HexDigit(mAt[k]);
            if (digit < 0) Fail(escape, "an escape \\u without four hex digits");
            value = value << 4 | static_cast<unsigned>(digit);
          }
          mAt += 4;
          return value;
        };
        unsigned codePoint = hex();
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) Fail(escape, "a low surrogate without a high one before it");
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
          if (mEnd - mAt < 2 || mAt[0] != '\\' || mAt[1] != 'u') {
            Fail(escape, "a high surrogate without a low one after it");
          }
          mAt += 2;
          const unsigned low = hex();
          if (low < 0xDC00 || low > 0xDFFF) Fail(escape, "a high surrogate without a low one after it");
          codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(text, codePoint);
        break;
      }
      default:
        // The cursor has already passed the escape's letter, hence the index -1.
        Fail(escape, "an unknown escape \\" + std::string(1, mAt[-1]));
    }
    run = mAt;
  }
}

// Checks the grammar without converting, so range and precision are left to the caller. The view
// covers the sign but no blanks.
JsonReader::Number JsonReader::ReadNumber() {
  SkipBlanks();
  const char* const start = mAt;
  bool integer = true;
  if (mAt < mEnd && *mAt == '-') ++mAt;
  if (mAt >= mEnd || !IsDigit(*mAt)) Unexpected(start, "a number");
  // A leading zero ends the integer part: of "012" only "0" is taken, and the next read meets the
  // "1" and fails.
  if (*mAt == '0') {
    ++mAt;
  } else {
    while (mAt < mEnd && IsDigit(*mAt)) ++mAt;
  }
  if (mAt < mEnd && *mAt == '.') {
    integer = false;
    ++mAt;
    if (mAt >= mEnd || !IsDigit(*mAt)) Unexpected(mAt, "a digit after the decimal point");
    while (mAt < mEnd && IsDigit(*mAt)) ++mAt;
  }
  if (mAt < mEnd && (*mAt == 'e' || *mAt == 'E')) {
    integer = false;
    ++mAt;
    if (mAt < mEnd && (*mAt == '+' || *mAt == '-')) ++mAt;
    if (mAt >= mEnd || !IsDigit(*mAt)) Unexpected(mAt, "a digit in the exponent");
    while (mAt < mEnd && IsDigit(*mAt)) ++mAt;
  }
  return Number{std::string_view(start, static_cast<std::size_t>(mAt - start)), integer,
                static_cast<std::size_t>(start - mBegin)};
}

bool JsonReader::ReadBool() {
  SkipBlanks();
  for (const std::string_view word : {std::string_view("true"), std::string_view("false")}) {
    if (static_cast<std::size_t>(mEnd - mAt) >= word.size() && std::string_view(mAt, word.size()) == word) {
      mAt += word.size();
      // Only "true" has four letters, so the length tells the two words apart.
      return word.size() == 4;
    }
  }
  Unexpected(mAt, "true or false");
}

void JsonReader::ReadNull() {
  SkipBlanks();
  if (mEnd - mAt < 4 || std::string_view(mAt, 4) != "null") Unexpected(mAt, "null");
  mAt += 4;
}

void JsonReader::SkipValue(std::string* canonical) {
  std::string scratch;
  switch (PeekKind()) {
    case Kind::kObject: {
      BeginObject();
      if (canonical) *canonical += '{';
      bool first = true;
      while (NextMember(scratch)) {
        if (canonical) {
          if (!first) *canonical += ',';
          AppendJsonString(*canonical, scratch);
          *canonical += ':';
        }
        first = false;
        SkipValue(canonical);
      }
      if (canonical) *canonical += '}';
      return;
    }
    case Kind::kArray: {
      BeginArray();
      if (canonical) *canonical += '[';
      bool first = true;
      while (NextElement()) {
        if (canonical && !first) *canonical += ',';
        first = false;
        SkipValue(canonical);
      }
      if (canonical) *canonical += ']';
      return;
    }
    case Kind::kString:
      ReadString(scratch);
      if (canonical) AppendJsonString(*canonical, scratch);
      return;
    case Kind::kNumber: {
      const Number number = ReadNumber();
      if (canonical) canonical->append(number.text);
      return;
    }
    case Kind::kBool: {
      const bool value = ReadBool();
      if (canonical) *canonical += value ? "true" : "false";
      return;
    }
    case Kind::kNull:
      ReadNull();
      if (canonical) *canonical += "null";
      return;
  }
}

// Without this call, text after the first complete value would go unnoticed.
void JsonReader::ExpectEnd() {
  SkipBlanks();
  if (mAt < mEnd) Fail(mAt, "unexpected " + Shown(mAt, mEnd) + " after the end of the document");
}

}  // namespace animhost
