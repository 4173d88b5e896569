/*
 * Puts into words which library, component or exception a message is about. A component that
 * throws while it is being described still gets a description.
 */
#include "fbsdk/host/plugin_call.h"

#include <dlfcn.h>

#include <filesystem>

namespace ORSDK2015::host {

std::string LibraryNameOf(const void* address) {
  Dl_info info{};
  // dladdr returns 0 for an address that lies in no loaded library, which gives an empty name just
  // as null does.
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname) return std::string();
  return std::filesystem::path(info.dli_fname).filename().string();
}

std::string DescribeComponent(const FBComponent& component, const char* kind) {
  std::string className;
  try {
    className = component.ClassName();
  } catch (...) {
    className = "a class";
  }
  std::string name;
  // A name that cannot be read stays empty, and the text then shows a pair of quotes with nothing
  // between.
  try {
    name = component.Name.Get().AsStdString();
  } catch (...) {
  }
  const std::string library = LibraryOfClass(component);
  return std::string(kind) + " \"" + name + "\" (" + className + (library.empty() ? "" : " in " + library) + ")";
}

std::string DescribeThrown(std::exception_ptr thrown) {
  try {
    // Rethrowing a null pointer is undefined, so null goes straight to the last line.
    if (thrown) std::rethrow_exception(thrown);
  } catch (const std::exception& error) {
    return std::string("threw: ") + error.what();
  } catch (...) {
  }
  return "threw an exception that is not a std::exception";
}

}  // namespace ORSDK2015::host
