/*
 * Stores and reads back an ordered list of fields, each a name with values that are text, integers
 * or doubles. A value can be written and read by field name alone, or as one of several in a block
 * between Begin and End calls. Blocks use one write position and one read position kept in the
 * record, so they do not nest. Reads never report an error: a missing or unsuitable value comes
 * back as an empty text or zero.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "fbsdk/fbfbxobject.h"
#include "fbsdk/host/fbx_record.h"

namespace ORSDK2015 {
namespace {

using host::FbxField;
using host::FbxRecord;
using host::FbxValue;

// The first match wins, so of two fields with the same name only the earlier is reachable by name.
// A null name is treated as the empty name, which values written outside a block also get.
int FieldIndex(const FbxRecord& record, const char* name) {
  const std::string_view wanted = name ? name : "";
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].name == wanted) return static_cast<int>(i);
  }
  return -1;
}

// Numbers are not formatted: reading one as text gives "". The pointer leads into the record and
// must be copied before the record changes.
const char* AsText(const FbxValue* value) {
  const auto* text = value ? std::get_if<std::string>(value) : nullptr;
  return text ? text->c_str() : "";
}

// Integers are converted, and beyond 2^53 they may be rounded; text gives 0.
double AsDouble(const FbxValue* value) {
  if (!value) return 0.0;
  if (const auto* number = std::get_if<double>(value)) return *number;
  if (const auto* integer = std::get_if<kLongLong>(value)) return static_cast<double>(*integer);
  return 0.0;
}

// Values outside the int range are clamped and fractions are cut toward zero: 3000000000 becomes
// 2147483647, and -2.9 becomes -2.
int AsInt(const FbxValue* value) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  if (!value) return 0;
  if (const auto* integer = std::get_if<kLongLong>(value)) {
    return *integer < kMin ? kMin : *integer > kMax ? kMax : static_cast<int>(*integer);
  }
  if (const auto* number = std::get_if<double>(value)) {
    // NaN would fail both range comparisons below and reach the cast, whose result is then
    // undefined.
    if (std::isnan(*number)) return 0;
    return *number <= kMin ? kMin : *number >= kMax ? kMax : static_cast<int>(*number);
  }
  return 0;
}

// The first value of a named field, or null.
const FbxValue* NamedValue(const FbxRecord& record, const char* name) {
  const int index = FieldIndex(record, name);
  if (index < 0) return nullptr;
  const auto& values = record.fields[static_cast<std::size_t>(index)].values;
  return values.empty() ? nullptr : &values.front();
}

// The next value of the block open for reading, or null.
const FbxValue* NextValue(FbxRecord& record) {
  if (record.readField < 0) return nullptr;
  const auto& values = record.fields[static_cast<std::size_t>(record.readField)].values;
  if (record.readPosition >= values.size()) return nullptr;
  // The position advances whatever the value's type, so a value read as the wrong type is used up
  // as well.
  return &values[record.readPosition++];
}

// Outside a block, each value becomes an unnamed field of its own.
void AppendValue(FbxRecord& record, FbxValue value) {
  if (record.writeField < 0) {
    record.fields.push_back(FbxField{std::string(), {std::move(value)}});
    return;
  }
  record.fields[static_cast<std::size_t>(record.writeField)].values.push_back(std::move(value));
}

// Adds a new field even if the name exists. An open write block is unaffected, because it is
// remembered by index and fields are only appended here.
void AppendNamed(FbxRecord& record, const char* name, FbxValue value) {
  record.fields.push_back(FbxField{name ? name : "", {std::move(value)}});
}

}  // namespace

FBFbxObject::FBFbxObject() : mRecord(std::make_unique<FbxRecord>()) {}
// The record is duplicated, so later writes to one object do not show in the other.
FBFbxObject::FBFbxObject(const FBFbxObject& other) : mRecord(std::make_unique<FbxRecord>(*other.mRecord)) {}
FBFbxObject& FBFbxObject::operator=(const FBFbxObject& other) {
  if (this != &other) *mRecord = *other.mRecord;
  return *this;
}
// The source keeps its own record object, merely with its contents moved out, so its mRecord is
// not null afterwards.
FBFbxObject::FBFbxObject(FBFbxObject&& other) noexcept
    : mRecord(std::make_unique<FbxRecord>(std::move(*other.mRecord))) {}
FBFbxObject& FBFbxObject::operator=(FBFbxObject&& other) noexcept {
  *mRecord = std::move(*other.mRecord);
  return *this;
}
FBFbxObject::~FBFbxObject() = default;

void FBFbxObject::FieldWriteC(const char* name, const char* value) {
  AppendNamed(*mRecord, name, std::string(value ? value : ""));
}
void FBFbxObject::FieldWriteD(const char* name, double value) { AppendNamed(*mRecord, name, value); }
void FBFbxObject::FieldWriteI(const char* name, int value) {
  AppendNamed(*mRecord, name, static_cast<kLongLong>(value));
}

const char* FBFbxObject::FieldReadC(const char* name) { return AsText(NamedValue(*mRecord, name)); }
double FBFbxObject::FieldReadD(const char* name) { return AsDouble(NamedValue(*mRecord, name)); }
int FBFbxObject::FieldReadI(const char* name) { return AsInt(NamedValue(*mRecord, name)); }

// Starting a block while another is open redirects later values to the new one, and FieldWriteEnd
// does not return to the first. Reusing a name makes a second field instead of extending the old
// one.
void FBFbxObject::FieldWriteBegin(const char* name) {
  mRecord->fields.push_back(FbxField{name ? name : "", {}});
  mRecord->writeField = static_cast<int>(mRecord->fields.size()) - 1;
}
void FBFbxObject::FieldWriteC(const char* value) { AppendValue(*mRecord, std::string(value ? value : "")); }
void FBFbxObject::FieldWriteD(double value) { AppendValue(*mRecord, value); }
void FBFbxObject::FieldWriteI(int value) { AppendValue(*mRecord, static_cast<kLongLong>(value)); }
void FBFbxObject::FieldWriteEnd() { mRecord->writeField = -1; }

// Starts at the first value each time, so calling it again rereads the block. If the name is not
// found, no block is open and the reads that follow return defaults.
bool FBFbxObject::FieldReadBegin(const char* name) {
  mRecord->readField = FieldIndex(*mRecord, name);
  mRecord->readPosition = 0;
  return mRecord->readField >= 0;
}
// Counts all the values of the open block, including those already read.
int FBFbxObject::FieldReadGetCount() {
  if (mRecord->readField < 0) return 0;
  const std::size_t count = mRecord->fields[static_cast<std::size_t>(mRecord->readField)].values.size();
  return count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(count);
}
const char* FBFbxObject::FieldReadC() { return AsText(NextValue(*mRecord)); }
double FBFbxObject::FieldReadD() { return AsDouble(NextValue(*mRecord)); }
int FBFbxObject::FieldReadI() { return AsInt(NextValue(*mRecord)); }
void FBFbxObject::FieldReadEnd() {
  mRecord->readField = -1;
  mRecord->readPosition = 0;
}

}  // namespace ORSDK2015
