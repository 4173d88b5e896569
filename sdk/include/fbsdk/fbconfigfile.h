#pragma once
// FBConfigFile: settings kept in an INI text file of the host.
//
// A name beginning with "@" names a file in the host's config folder (the
// current runtime's, else ANIMHOST_CONFIG_DIR, else the user's config folder;
// host/runtime.h); "@Name.txt" is Name.txt there, and the rest must be a plain
// file name. Any other name is a path as given.
//
// The file is read when the object is made. Lines that are not a section
// header, a key=value entry, a comment (";" or "#") or blank are kept as they
// are but not read; so are lines with invalid UTF-8. Later duplicates of a key
// win. Every Set writes the whole file at once, atomically (a temporary file,
// then a rename), creating the folder if needed. When the file cannot be
// written (or could not be read, so that writing would lose it) the value
// still holds in memory and one message naming the file and the reason goes to
// standard error until a write succeeds again. Objects naming the same file in
// one process share its content. Thread-safe.
#include <memory>

#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace detail {
class ConfigFileState;
}

class FBSDK_API FBConfigFile {
 public:
  // virtualFile: kept in memory only, never read or written. readOnly: read,
  // never written (Set changes the memory only).
  explicit FBConfigFile(const char* name, bool virtualFile = false, bool readOnly = false);
  FBConfigFile(const FBConfigFile&) = delete;
  FBConfigFile& operator=(const FBConfigFile&) = delete;
  ~FBConfigFile();

  // The value of the key in the section, or defaultValue when it has none. The
  // pointer stays valid until that key is set again or the object is destroyed.
  const char* Get(const char* section, const char* key, const char* defaultValue = nullptr);
  // Sets the value and writes the file; a comment, when given, is written on
  // the line above a key that is new. False when the value could not be
  // stored (names or value with line breaks, "=" in a key, "]" in a section,
  // empty key) or the file could not be written.
  bool Set(const char* section, const char* key, const char* value, const char* comment = nullptr);

  // The file's full path; empty for a virtual file.
  const char* GetPath() const;

 private:
  std::unique_ptr<detail::ConfigFileState> mState;
};

}  // namespace ORSDK2015
