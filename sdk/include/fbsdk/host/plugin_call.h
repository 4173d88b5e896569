#pragma once
// Calling plug-in code from the host. Whatever plug-in code throws from a
// notification, a hook or FBDestroy ends that call, not the host: CallPlugin
// catches it and says which object of which library failed in which call.
#include <exception>
#include <string>
#include <typeinfo>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

// The file name of the loaded library that holds the address (for example
// "libhost_test_device.so"); "" when no library does.
FBSDK_API std::string LibraryNameOf(const void* address);
// The library that defines the dynamic class of the object.
template <class T>
std::string LibraryOfClass(const T& object) {
  return LibraryNameOf(&typeid(object));
}

// How messages name a component of a plug-in: kind "device" gives
// device "Rig" (HostTestDevice in libhost_test_device.so).
FBSDK_API std::string DescribeComponent(const FBComponent& component, const char* kind);
// "threw: <what()>", or "threw an exception that is not a std::exception".
FBSDK_API std::string DescribeThrown(std::exception_ptr thrown);

// Runs call, plug-in code of the component. A failure's message is
// <description>: <callName> threw: <what>.
template <class Call>
Status CallPlugin(const FBComponent& component, const char* kind, const char* callName, Call&& call) noexcept {
  try {
    call();
    return Status::Ok();
  } catch (...) {
    return Status::Error(DescribeComponent(component, kind) + ": " + callName + " " +
                         DescribeThrown(std::current_exception()));
  }
}

// The same for a call after which the component may be gone (FBDelete): the
// caller describes it beforehand.
template <class Call>
Status CallPlugin(const std::string& description, const char* callName, Call&& call) noexcept {
  try {
    call();
    return Status::Ok();
  } catch (...) {
    return Status::Error(description + ": " + callName + " " + DescribeThrown(std::current_exception()));
  }
}

}  // namespace ORSDK2015::host
