#include "take_export_names.h"

#include <cctype>
#include <optional>
#include <unordered_set>

namespace animhost {
namespace {

// The parts of a long name around its first ":", which does not count when
// it is the first character.
std::optional<std::size_t> NamespaceEnd(std::string_view longName) {
  const std::size_t colon = longName.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  return colon;
}

std::string_view ObjectPart(std::string_view longName) {
  const auto end = NamespaceEnd(longName);
  return end ? longName.substr(*end + 1) : longName;
}

// The subjects that a namespace can stand for: itself and, when it ends in a
// space and a number (a subject null numbered because the name was taken),
// the text before that.
std::vector<std::string> SubjectCandidates(std::string_view longName) {
  const auto end = NamespaceEnd(longName);
  if (!end) return {};
  const std::string_view space = longName.substr(0, *end);
  std::vector<std::string> candidates{std::string(space)};
  std::size_t digits = space.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(space[digits - 1]))) --digits;
  if (digits < space.size() && digits >= 2 && space[digits - 1] == ' ') {
    candidates.emplace_back(space.substr(0, digits - 1));
  }
  return candidates;
}

// Where the "Subject_" of an object part begins: after its last ":".
std::size_t SubjectPrefixAt(std::string_view objectPart) {
  const std::size_t colon = objectPart.rfind(':');
  return colon == std::string_view::npos ? 0 : colon + 1;
}

bool CarriesPrefix(std::string_view objectPart, const std::string& prefix) {
  return objectPart.substr(SubjectPrefixAt(objectPart)).starts_with(prefix);
}

bool Unique(const std::vector<std::string>& names, std::string& duplicate) {
  std::unordered_set<std::string_view> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) {
      duplicate = name;
      return false;
    }
  }
  return true;
}

// The names themselves when unique, else the long names when those are;
// empty, with duplicate set, when neither is.
std::vector<std::string> UniqueOrLongNames(std::vector<std::string> names, const std::vector<std::string>& longNames,
                                           std::string& duplicate) {
  if (Unique(names, duplicate)) return names;
  if (Unique(longNames, duplicate)) return longNames;
  return {};
}

// "Subject:Marker" of one marker model: the namespace, or the namespace
// without its " N" when the object part carries that as "Subject_", then the
// object part less that "Subject_".
std::string FullMarkerName(const std::string& longName) {
  const auto end = NamespaceEnd(longName);
  if (!end) return longName;
  std::string object(ObjectPart(longName));
  for (const std::string& subject : SubjectCandidates(longName)) {
    if (!CarriesPrefix(object, subject + "_")) continue;
    object.erase(SubjectPrefixAt(object), subject.size() + 1);
    return subject + ":" + object;
  }
  return longName;
}

}  // namespace

std::vector<std::string> StreamNames(const std::vector<std::string>& longNames, std::string& duplicate) {
  std::vector<std::string> names;
  names.reserve(longNames.size());
  for (const std::string& longName : longNames) names.emplace_back(ObjectPart(longName));

  if (!longNames.empty()) {
    for (const std::string& subject : SubjectCandidates(longNames.front())) {
      const std::string prefix = subject + "_";
      bool everyOne = true;
      for (const std::string& name : names) everyOne = everyOne && CarriesPrefix(name, prefix);
      if (!everyOne) continue;
      for (std::string& name : names) name.erase(SubjectPrefixAt(name), prefix.size());
      break;
    }
  }
  return UniqueOrLongNames(std::move(names), longNames, duplicate);
}

std::vector<std::string> MarkerStreamNames(const std::vector<std::string>& longNames, std::string& duplicate) {
  std::vector<std::string> names;
  names.reserve(longNames.size());
  for (const std::string& longName : longNames) names.push_back(FullMarkerName(longName));
  return UniqueOrLongNames(std::move(names), longNames, duplicate);
}

std::string BvhWord(std::string_view name) {
  std::string word(name);
  for (char& c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte) || byte < 0x20 || byte == 0x7f || c == '{' || c == '}') c = '_';
  }
  if (word.empty()) word.push_back('_');
  return word;
}

}  // namespace animhost
