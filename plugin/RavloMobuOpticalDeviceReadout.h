#pragma once
// A read-only device property whose value is worked out when it is read, so
// that the host can show what the device knows (PropertyFind by name) while
// the frame path writes nothing for it.
#include <fbsdk/fbproperty.h>

#include <functional>
#include <string>
#include <utility>

template <class T>
class RavloReadoutProperty final : public ORSDK2015::FBProperty {
 public:
  // value is called on the thread that reads the property.
  RavloReadoutProperty(ORSDK2015::FBComponent* owner, const char* name, std::function<T()> value)
      : FBProperty(owner, name, true), mValue(std::move(value)) {}

  T Get() const { return mValue(); }
  ORSDK2015::FBPropertyType GetPropertyType() const override { return ORSDK2015::detail::PropertyTraits<T>::kType; }
  bool GetData(void* data, int size) const override {
    return data != nullptr && ORSDK2015::detail::DataTraits<T>::GetData(Get(), data, size);
  }
  bool SetData(const void*) override { return false; }

 protected:
  std::string ValueText() const override { return ORSDK2015::detail::PropertyTraits<T>::Text(Get()); }
  bool ParseValueText(const char*) override { return false; }

 private:
  const std::function<T()> mValue;
};
