#include "json_reader.h"

#include <cstdio>

#include "json_writer.h"

namespace animhost {

using ORSDK2015::host::Status;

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

bool JsonReader::Fail(const char* at, std::string reason) {
  Reject(static_cast<std::size_t>(at - mBegin), std::move(reason));
  return false;
}

void JsonReader::Reject(std::size_t offset, std::string reason) {
  if (mFailed) return;
  mFailed = true;
  mFailureOffset = offset;
  mFailureReason = std::move(reason);
  // Nothing after the fault is read: every call answers at once.
  mAt = mEnd;
  mStarted.clear();
}

Status JsonReader::GetStatus() const {
  if (!mFailed) return Status::Ok();
  return Status::Error(Place(std::string_view(mBegin, static_cast<std::size_t>(mEnd - mBegin)), mFailureOffset) + ": " +
                       mFailureReason);
}

bool JsonReader::Unexpected(const char* at, const char* expected) {
  return Fail(at, "unexpected " + Shown(at, mEnd) + ", expected " + expected);
}

void JsonReader::SkipBlanks() {
  while (mAt < mEnd && IsBlank(*mAt)) ++mAt;
}

std::size_t JsonReader::Offset() {
  SkipBlanks();
  return static_cast<std::size_t>(mAt - mBegin);
}

// Only the first byte tells the kind; the value itself is checked when it is
// read.
JsonReader::Kind JsonReader::PeekKind() {
  if (mFailed) return Kind::kNull;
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
  return Kind::kNull;
}

bool JsonReader::ExpectCharacter(char wanted, const char* expected) {
  if (mFailed) return false;
  SkipBlanks();
  if (mAt >= mEnd || *mAt != wanted) return Unexpected(mAt, expected);
  ++mAt;
  return true;
}

// The depth bound keeps a hostile text from exhausting the stack of a caller
// that recurses per level (SkipValue does).
bool JsonReader::Open(char bracket) {
  if (mFailed) return false;
  SkipBlanks();
  if (mAt >= mEnd || *mAt != bracket) return Unexpected(mAt, bracket == '{' ? "an object" : "an array");
  if (static_cast<int>(mStarted.size()) >= mMaxDepth) {
    return Fail(mAt, "arrays and objects are nested deeper than " + std::to_string(mMaxDepth) + " levels");
  }
  ++mAt;
  mStarted.push_back(false);
  return true;
}

void JsonReader::BeginObject() { Open('{'); }

void JsonReader::BeginArray() { Open('['); }

// Accepts '}' or, after the first member, ',' then "name" ':'. A trailing
// comma fails on the name that should follow it.
bool JsonReader::NextMember(std::string& name) {
  if (mFailed) return false;
  SkipBlanks();
  if (mAt < mEnd && *mAt == '}') {
    ++mAt;
    mStarted.pop_back();
    return false;
  }
  if (mStarted.back()) {
    if (mAt >= mEnd || *mAt != ',') return Unexpected(mAt, "',' or '}'");
    ++mAt;
    SkipBlanks();
  }
  if (mAt >= mEnd || *mAt != '"') return Unexpected(mAt, "a member name in double quotes");
  ReadString(name);
  if (!ExpectCharacter(':', "':' after a member name")) return false;
  mStarted.back() = true;
  return true;
}

// Accepts ']' or, after the first element, ','; the element itself is the
// caller's to read.
bool JsonReader::NextElement() {
  if (mFailed) return false;
  SkipBlanks();
  if (mAt < mEnd && *mAt == ']') {
    ++mAt;
    mStarted.pop_back();
    return false;
  }
  if (mStarted.back()) {
    if (mAt >= mEnd || *mAt != ',') return Unexpected(mAt, "',' or ']'");
    ++mAt;
  }
  mStarted.back() = true;
  return true;
}

// The four hex digits after "\u"; a fault names the escape's backslash.
bool JsonReader::ReadHexEscape(const char* escape, unsigned& value) {
  if (mEnd - mAt < 4) return Fail(escape, "an escape \\u without four hex digits");
  value = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = HexDigit(mAt[k]);
    if (digit < 0) return Fail(escape, "an escape \\u without four hex digits");
    value = value << 4 | static_cast<unsigned>(digit);
  }
  mAt += 4;
  return true;
}

// A string as RFC 8259 has it, decoded into text. Refused: an unterminated
// string, raw control characters (JSON wants them escaped), bytes that are
// not well-formed UTF-8 (so that a name stored from a file is always valid
// text for the host and for the file written back), unknown escapes, and
// \u escapes that are not four hex digits or leave a surrogate unpaired (a
// lone surrogate has no UTF-8 form). Plain runs are copied whole, not byte by
// byte: names and texts are most of a scene file.
void JsonReader::ReadString(std::string& text) {
  text.clear();
  if (mFailed) return;
  SkipBlanks();
  if (mAt >= mEnd || *mAt != '"') {
    Unexpected(mAt, "a text in double quotes");
    return;
  }
  const char* const opening = mAt++;
  const char* run = mAt;  // bytes not yet copied
  for (;;) {
    if (mAt >= mEnd) {
      Fail(opening, "a text in double quotes that does not end");
      return;
    }
    const auto byte = static_cast<unsigned char>(*mAt);
    if (byte == '"') {
      text.append(run, mAt);
      ++mAt;
      return;
    }
    if (byte < 0x20) {
      Fail(mAt, "a control character (" + Shown(mAt, mEnd) + ") in a text; write it as an escape");
      return;
    }
    if (byte >= 0x80) {
      const std::size_t length = Utf8SequenceLength(std::string_view(mBegin, static_cast<std::size_t>(mEnd - mBegin)),
                                                    static_cast<std::size_t>(mAt - mBegin));
      if (length == 0) {
        Fail(mAt, "a byte that is not UTF-8 (" + Shown(mAt, mEnd) + ") in a text");
        return;
      }
      mAt += length;
      continue;
    }
    if (byte != '\\') {
      ++mAt;
      continue;
    }
    text.append(run, mAt);
    const char* const escape = mAt++;
    if (mAt >= mEnd) {
      Fail(escape, "an escape that does not end");
      return;
    }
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
        unsigned codePoint = 0;
        if (!ReadHexEscape(escape, codePoint)) return;
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
          Fail(escape, "a low surrogate without a high one before it");
          return;
        }
        // A character beyond the first plane comes as a high and a low
        // surrogate, each its own \u escape.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
          unsigned low = 0;
          if (mEnd - mAt < 2 || mAt[0] != '\\' || mAt[1] != 'u') {
            Fail(escape, "a high surrogate without a low one after it");
            return;
          }
          mAt += 2;
          if (!ReadHexEscape(escape, low)) return;
          if (low < 0xDC00 || low > 0xDFFF) {
            Fail(escape, "a high surrogate without a low one after it");
            return;
          }
          codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(text, codePoint);
        break;
      }
      default:
        Fail(escape, "an unknown escape \\" + std::string(1, mAt[-1]));
        return;
    }
    run = mAt;
  }
}

// The number grammar of RFC 8259: an optional '-', no leading zeros, a
// fraction and an exponent each with at least one digit. Only the text is
// taken: the caller converts it to the type it wants and checks the range.
JsonReader::Number JsonReader::ReadNumber() {
  const Number none{std::string_view(), true, Offset()};
  if (mFailed) return none;
  SkipBlanks();
  const char* const start = mAt;
  bool integer = true;
  if (mAt < mEnd && *mAt == '-') ++mAt;
  if (mAt >= mEnd || !IsDigit(*mAt)) {
    Unexpected(start, "a number");
    return none;
  }
  if (*mAt == '0') {
    ++mAt;
  } else {
    while (mAt < mEnd && IsDigit(*mAt)) ++mAt;
  }
  if (mAt < mEnd && *mAt == '.') {
    integer = false;
    ++mAt;
    if (mAt >= mEnd || !IsDigit(*mAt)) {
      Unexpected(mAt, "a digit after the decimal point");
      return none;
    }
    while (mAt < mEnd && IsDigit(*mAt)) ++mAt;
  }
  if (mAt < mEnd && (*mAt == 'e' || *mAt == 'E')) {
    integer = false;
    ++mAt;
    if (mAt < mEnd && (*mAt == '+' || *mAt == '-')) ++mAt;
    if (mAt >= mEnd || !IsDigit(*mAt)) {
      Unexpected(mAt, "a digit in the exponent");
      return none;
    }
    while (mAt < mEnd && IsDigit(*mAt)) ++mAt;
  }
  return Number{std::string_view(start, static_cast<std::size_t>(mAt - start)), integer,
                static_cast<std::size_t>(start - mBegin)};
}

bool JsonReader::ReadBool() {
  if (mFailed) return false;
  SkipBlanks();
  for (const std::string_view word : {std::string_view("true"), std::string_view("false")}) {
    if (static_cast<std::size_t>(mEnd - mAt) >= word.size() && std::string_view(mAt, word.size()) == word) {
      mAt += word.size();
      return word.size() == 4;
    }
  }
  return Unexpected(mAt, "true or false");
}

void JsonReader::ReadNull() {
  if (mFailed) return;
  SkipBlanks();
  if (mEnd - mAt < 4 || std::string_view(mAt, 4) != "null") {
    Unexpected(mAt, "null");
    return;
  }
  mAt += 4;
}

// With canonical, the value comes out as compact JSON with the same members
// in the same order: what the host keeps of members it does not know.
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

void JsonReader::ExpectEnd() {
  if (mFailed) return;
  SkipBlanks();
  if (mAt < mEnd) Fail(mAt, "unexpected " + Shown(mAt, mEnd) + " after the end of the document");
}

}  // namespace animhost
