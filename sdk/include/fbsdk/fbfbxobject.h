#pragma once
// FBFbxObject: a device's record in a scene file. A record is a sequence of
// fields, in the order written; each field has a name and a list of values,
// each a string, a double or an int. A named value is a field with one value;
// a block is a field with any number of values. The host keeps the record in
// its scene file.
//
// Reading is by name: the first field of that name counts. Reads that find
// nothing (no such field, no open block, past the end of the block, a value of
// another kind) yield "" or 0 and never fail; a number is read as either
// number kind. Strings returned stay valid while the record is alive and no
// field is written. One thread at a time.
#include <memory>
#include <string>
#include <vector>

#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace host {
struct FbxRecord;
struct Access;
}  // namespace host

// The phases of storing and retrieving, in the order the host runs them.
// Device data belongs to the phase with the bit of value 2.
enum kFbxObjectStore {
  kFbxObjectStoreBegin = 1,
  kFbxObjectStoreData = 2,
  kFbxObjectStoreEnd = 4,
};

class FBSDK_API FBFbxObject {
 public:
  FBFbxObject();
  FBFbxObject(const FBFbxObject& other);
  FBFbxObject& operator=(const FBFbxObject& other);
  FBFbxObject(FBFbxObject&& other) noexcept;
  FBFbxObject& operator=(FBFbxObject&& other) noexcept;
  ~FBFbxObject();

  // Named values.
  void FieldWriteC(const char* name, const char* value);
  void FieldWriteD(const char* name, double value);
  void FieldWriteI(const char* name, int value);
  const char* FieldReadC(const char* name);
  double FieldReadD(const char* name);
  int FieldReadI(const char* name);

  // Blocks. FieldWriteBegin opens a new field (closing one still open); the
  // value writes append to it. A value written with no block open goes into a
  // field of its own with an empty name.
  void FieldWriteBegin(const char* name);
  void FieldWriteC(const char* value);
  void FieldWriteD(double value);
  void FieldWriteI(int value);
  void FieldWriteEnd();

  // FieldReadBegin opens the first field of the name for reading (false, and
  // nothing open, when absent); the value reads take its values in order.
  bool FieldReadBegin(const char* name);
  int FieldReadGetCount();
  const char* FieldReadC();
  double FieldReadD();
  int FieldReadI();
  void FieldReadEnd();

 private:
  friend struct host::Access;  // reads and fills the content (host/fbx_record.h)
  std::unique_ptr<host::FbxRecord> mRecord;
};

}  // namespace ORSDK2015
