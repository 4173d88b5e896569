#pragma once
// Host properties: named, typed values of a host object with get, set and a
// change event. Values are read and written through Get and Set (or the
// conversion and assignment operators) and, without knowing the type, through
// GetData, SetData, AsString and SetString.
//
// Thread safety: Get and Set may be called from any thread at the same time.
// Values of up to eight bytes (flags, numbers, times, object pointers) are
// kept in atomics; larger ones (strings, vectors, colours, spans) behind a
// lock of the property held only while the value is copied. OnChange fires on
// the thread that changed the value, after the change, and only when the value
// differs from the one before.
#include <atomic>
#include <string>
#include <type_traits>

#include "fbsdk/fbcallback.h"
#include "fbsdk/fbmath.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbstring.h"
#include "fbsdk/fbtime.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015 {

class FBComponent;
class FBModel;
class FBDevice;
class FBTake;
class FBScene;

namespace host {
struct Access;
}

enum FBPropertyType {
  kFBPT_unknown = 0,
  kFBPT_bool,
  kFBPT_int,
  kFBPT_double,
  kFBPT_charptr,
  kFBPT_Time,
  kFBPT_TimeSpan,
  kFBPT_Vector3D,
  kFBPT_ColorRGB,
  kFBPT_object,
};

class FBSDK_API FBProperty {
 public:
  FBProperty(const FBProperty&) = delete;
  FBProperty& operator=(const FBProperty&) = delete;
  virtual ~FBProperty();

  const char* GetName() const { return mName; }
  // The host object that holds the property; null for host service objects.
  FBComponent* GetOwner() const { return mOwner; }
  bool IsReadOnly() const { return mReadOnly; }
  virtual FBPropertyType GetPropertyType() const = 0;

  // The value as text (flags "true"/"false", numbers in decimal, times in
  // seconds, vectors as "x y z"; object properties have no text). The pointer
  // is valid until the next AsString on this property; call it from one thread
  // at a time. flags is reserved and must be 0.
  const char* AsString(int flags = 0) const;
  // Parses text in the form AsString gives; false when the text does not fit
  // the type or the property is read-only.
  bool SetString(const char* text);

  // Copies the value into data, which holds size bytes: bool, int, double,
  // a NUL-terminated text (cut to fit), kLongLong ticks (time), two kLongLong
  // (span), three doubles (vector, colour) or the object pointer.
  virtual bool GetData(void* data, int size) const = 0;
  // Sets the value from data in the same forms (a text as const char*).
  virtual bool SetData(const void* data) = 0;

  // Fires after each change of the value; the sender is the owner.
  FBPropertyEvent OnChange;

 protected:
  FBProperty(FBComponent* owner, const char* name, bool readOnly);
  virtual std::string ValueText() const = 0;
  virtual bool ParseValueText(const char* text) = 0;
  void NotifyChanged();

 private:
  FBComponent* mOwner;
  const char* mName;
  bool mReadOnly;
  mutable ravlo::Mutex mTextMutex;
  mutable std::string mText GUARDED_BY(mTextMutex);
};

// Replaces the stored value of a property by get and set functions of the
// host (host/access.h). Must outlive the property it is installed in.
template <class T>
class FBPropertyAccessor {
 public:
  virtual T Get() const = 0;
  // Returns true when the value changed.
  virtual bool Set(const T& value) = 0;

 protected:
  ~FBPropertyAccessor() = default;
};

namespace detail {

FBSDK_API std::string FormatDouble(double value);
FBSDK_API bool ParseDouble(const char* text, double& value);
FBSDK_API bool ParseInt(const char* text, int& value);
FBSDK_API bool ParseBool(const char* text, bool& value);
FBSDK_API bool ParseDoubles(const char* text, double* values, int count);
FBSDK_API bool CopyText(const std::string& text, void* data, int size);

template <class T>
constexpr bool IsAtomicProperty() {
  if constexpr (std::is_trivially_copyable_v<T> && sizeof(T) <= 8) {
    return std::atomic<T>::is_always_lock_free;
  } else {
    return false;
  }
}

template <class T, bool Atomic = IsAtomicProperty<T>()>
class PropertyStorage {
 public:
  explicit PropertyStorage(const T& value) : mValue(value) {}
  T Load() const { return mValue.load(std::memory_order_acquire); }
  bool Store(const T& value) { return !(mValue.exchange(value, std::memory_order_acq_rel) == value); }

 private:
  std::atomic<T> mValue;
};

template <class T>
class PropertyStorage<T, false> {
 public:
  explicit PropertyStorage(const T& value) : mValue(value) {}
  T Load() const {
    ravlo::MutexLock lock(mMutex);
    return mValue;
  }
  bool Store(const T& value) {
    ravlo::MutexLock lock(mMutex);
    if (mValue == value) return false;
    mValue = value;
    return true;
  }

 private:
  mutable ravlo::Mutex mMutex;
  T mValue GUARDED_BY(mMutex);
};

template <class T>
struct PropertyTraits;

template <>
struct PropertyTraits<bool> {
  static constexpr FBPropertyType kType = kFBPT_bool;
  static std::string Text(bool value) { return value ? "true" : "false"; }
  static bool Parse(const char* text, bool& value) { return ParseBool(text, value); }
};
template <>
struct PropertyTraits<int> {
  static constexpr FBPropertyType kType = kFBPT_int;
  static std::string Text(int value) { return std::to_string(value); }
  static bool Parse(const char* text, int& value) { return ParseInt(text, value); }
};
template <>
struct PropertyTraits<double> {
  static constexpr FBPropertyType kType = kFBPT_double;
  static std::string Text(double value) { return FormatDouble(value); }
  static bool Parse(const char* text, double& value) { return ParseDouble(text, value); }
};
template <>
struct PropertyTraits<FBString> {
  static constexpr FBPropertyType kType = kFBPT_charptr;
  static std::string Text(const FBString& value) { return value.AsStdString(); }
  static bool Parse(const char* text, FBString& value) {
    value = FBString(text);
    return true;
  }
  static bool GetData(const FBString& value, void* data, int size) { return CopyText(value.AsStdString(), data, size); }
  static bool SetData(FBString& value, const void* data) {
    value = FBString(static_cast<const char*>(data));
    return true;
  }
};
template <>
struct PropertyTraits<FBTime> {
  static constexpr FBPropertyType kType = kFBPT_Time;
  static std::string Text(FBTime value) { return FormatDouble(value.GetSecondDouble()); }
  static bool Parse(const char* text, FBTime& value) {
    double seconds = 0.0;
    if (!ParseDouble(text, seconds)) return false;
    value.SetSecondDouble(seconds);
    return true;
  }
  static bool GetData(const FBTime& value, void* data, int size) {
    if (size < static_cast<int>(sizeof(kLongLong))) return false;
    *static_cast<kLongLong*>(data) = value.Get();
    return true;
  }
  static bool SetData(FBTime& value, const void* data) {
    value = FBTime(*static_cast<const kLongLong*>(data));
    return true;
  }
};
template <>
struct PropertyTraits<FBTimeSpan> {
  static constexpr FBPropertyType kType = kFBPT_TimeSpan;
  static std::string Text(const FBTimeSpan& value) {
    return FormatDouble(value.GetStart().GetSecondDouble()) + " " + FormatDouble(value.GetStop().GetSecondDouble());
  }
  static bool Parse(const char* text, FBTimeSpan& value) {
    double seconds[2] = {0.0, 0.0};
    if (!ParseDoubles(text, seconds, 2)) return false;
    FBTime start, stop;
    start.SetSecondDouble(seconds[0]);
    stop.SetSecondDouble(seconds[1]);
    value.Set(start, stop);
    return true;
  }
  static bool GetData(const FBTimeSpan& value, void* data, int size) {
    if (size < static_cast<int>(2 * sizeof(kLongLong))) return false;
    static_cast<kLongLong*>(data)[0] = value.GetStart().Get();
    static_cast<kLongLong*>(data)[1] = value.GetStop().Get();
    return true;
  }
  static bool SetData(FBTimeSpan& value, const void* data) {
    value.Set(static_cast<const kLongLong*>(data)[0], static_cast<const kLongLong*>(data)[1]);
    return true;
  }
};
template <class V>
struct VectorTraits {
  static std::string Text(const V& value) {
    return FormatDouble(value[0]) + " " + FormatDouble(value[1]) + " " + FormatDouble(value[2]);
  }
  static bool Parse(const char* text, V& value) {
    double parts[3] = {0.0, 0.0, 0.0};
    if (!ParseDoubles(text, parts, 3)) return false;
    value = V(parts[0], parts[1], parts[2]);
    return true;
  }
  static bool GetData(const V& value, void* data, int size) {
    if (size < static_cast<int>(3 * sizeof(double))) return false;
    for (int i = 0; i < 3; ++i) static_cast<double*>(data)[i] = value[i];
    return true;
  }
  static bool SetData(V& value, const void* data) {
    const double* parts = static_cast<const double*>(data);
    value = V(parts[0], parts[1], parts[2]);
    return true;
  }
};
template <>
struct PropertyTraits<FBVector3d> : VectorTraits<FBVector3d> {
  static constexpr FBPropertyType kType = kFBPT_Vector3D;
};
template <>
struct PropertyTraits<FBColor> : VectorTraits<FBColor> {
  static constexpr FBPropertyType kType = kFBPT_ColorRGB;
};
template <class T>
struct PropertyTraits<T*> {
  static constexpr FBPropertyType kType = kFBPT_object;
  static std::string Text(T*) { return std::string(); }
  static bool Parse(const char*, T*&) { return false; }
};

// Plain data (flags, numbers, pointers) copy as themselves.
template <class T>
struct PlainData {
  static bool GetData(const T& value, void* data, int size) {
    if (size < static_cast<int>(sizeof(T))) return false;
    *static_cast<T*>(data) = value;
    return true;
  }
  static bool SetData(T& value, const void* data) {
    value = *static_cast<const T*>(data);
    return true;
  }
};
template <class T>
struct DataTraits : PlainData<T> {};
template <>
struct DataTraits<FBString> : PropertyTraits<FBString> {};
template <>
struct DataTraits<FBTime> : PropertyTraits<FBTime> {};
template <>
struct DataTraits<FBTimeSpan> : PropertyTraits<FBTimeSpan> {};
template <>
struct DataTraits<FBVector3d> : PropertyTraits<FBVector3d> {};
template <>
struct DataTraits<FBColor> : PropertyTraits<FBColor> {};

}  // namespace detail

template <class T>
class FBPropertyBase : public FBProperty {
 public:
  FBPropertyBase(FBComponent* owner, const char* name, const T& initial = T(), bool readOnly = false)
      : FBProperty(owner, name, readOnly), mStorage(initial) {}

  T Get() const { return mAccessor ? mAccessor->Get() : mStorage.Load(); }
  // False, and nothing changed, when the property is read-only.
  bool Set(const T& value) {
    if (IsReadOnly()) return false;
    return HostSet(value);
  }

  operator T() const { return Get(); }  // NOLINT: implicit by design
  FBPropertyBase& operator=(const T& value) {
    Set(value);
    return *this;
  }
  FBPropertyBase& operator=(const FBPropertyBase& other) {
    Set(other.Get());
    return *this;
  }
  T operator->() const requires std::is_pointer_v<T> { return Get(); }

  FBPropertyType GetPropertyType() const override { return detail::PropertyTraits<T>::kType; }
  bool GetData(void* data, int size) const override {
    return data != nullptr && detail::DataTraits<T>::GetData(Get(), data, size);
  }
  bool SetData(const void* data) override {
    T value = Get();
    return data != nullptr && detail::DataTraits<T>::SetData(value, data) && Set(value);
  }

 protected:
  std::string ValueText() const override { return detail::PropertyTraits<T>::Text(Get()); }
  bool ParseValueText(const char* text) override {
    T value = Get();
    return detail::PropertyTraits<T>::Parse(text, value) && Set(value);
  }

 private:
  friend struct host::Access;
  bool HostSet(const T& value) {
    const bool changed = mAccessor ? mAccessor->Set(value) : mStorage.Store(value);
    if (changed) NotifyChanged();
    return true;
  }

  detail::PropertyStorage<T> mStorage;
  FBPropertyAccessor<T>* mAccessor = nullptr;
};

typedef FBPropertyBase<bool> FBPropertyBool;
typedef FBPropertyBase<int> FBPropertyInt;
typedef FBPropertyBase<double> FBPropertyDouble;
typedef FBPropertyBase<FBString> FBPropertyString;
typedef FBPropertyBase<FBTime> FBPropertyTime;
typedef FBPropertyBase<FBTimeSpan> FBPropertyTimeSpan;
typedef FBPropertyBase<FBVector3d> FBPropertyVector3d;
typedef FBPropertyBase<FBColor> FBPropertyColor;
typedef FBPropertyBase<FBModel*> FBPropertyModel;
typedef FBPropertyBase<FBDevice*> FBPropertyDevice;
typedef FBPropertyBase<FBTake*> FBPropertyTake;
typedef FBPropertyBase<FBScene*> FBPropertyScene;

}  // namespace ORSDK2015
