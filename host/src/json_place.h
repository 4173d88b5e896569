#pragma once
// Where in a JSON document a reader or a writer is, as a chain of places on
// the stack that costs nothing until a fault needs its JSON pointer, and the
// fault itself: a document of the wrong shape.
#include <cstddef>
#include <string>
#include <string_view>

namespace animhost {

class JsonPlace {
 public:
  static JsonPlace Root() { return JsonPlace(nullptr, {}, 0); }
  // A place refers to its parent: only a named place has children.
  JsonPlace Member(std::string_view name) const& { return JsonPlace(this, name, 0); }
  JsonPlace Element(std::size_t index) const& { return JsonPlace(this, {}, index, true); }
  JsonPlace Member(std::string_view) const&& = delete;
  JsonPlace Element(std::size_t) const&& = delete;
  // "/models/3/parent"; "/" for the root.
  std::string Pointer() const;

 private:
  JsonPlace(const JsonPlace* parent, std::string_view name, std::size_t index, bool element = false)
      : mParent(parent), mName(name), mIndex(index), mElement(element) {}
  void AppendTo(std::string& pointer) const;

  const JsonPlace* mParent;
  std::string_view mName;  // must outlive the place
  std::size_t mIndex;
  bool mElement;
};

// Thrown by the scene document's reader and writer, caught before Parse or
// ToText returns.
struct ShapeError {
  std::string where;
  std::string expected;
};

[[noreturn]] inline void FailAt(const JsonPlace& place, std::string expected) {
  throw ShapeError{place.Pointer(), std::move(expected)};
}

inline void JsonPlace::AppendTo(std::string& pointer) const {
  if (!mParent) return;
  mParent->AppendTo(pointer);
  pointer += '/';
  if (mElement) {
    pointer += std::to_string(mIndex);
    return;
  }
  for (const char c : mName) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer += c;
    }
  }
}

inline std::string JsonPlace::Pointer() const {
  std::string pointer;
  AppendTo(pointer);
  return pointer.empty() ? "/" : pointer;
}

}  // namespace animhost
