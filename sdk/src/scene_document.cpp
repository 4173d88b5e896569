#include "fbsdk/host/scene_document.h"

#include <cmath>
#include <limits>

#include "fbsdk/host/fbx_record.h"

namespace ORSDK2015::host {
namespace {

using nlohmann::json;

struct TooDeep {};

// "line L, column C" of the byte at a 1-based position.
std::string Place(std::string_view text, std::size_t position) {
  std::size_t line = 1, column = 1;
  const std::size_t end = std::min(position > 0 ? position - 1 : 0, text.size());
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

// The reader's own words, without its exception prefix and its own position.
std::string Reason(const std::string& what) {
  std::string reason = what;
  if (const auto bracket = reason.find("] "); bracket != std::string::npos) reason.erase(0, bracket + 2);
  if (reason.rfind("parse error", 0) == 0) {
    if (const auto colon = reason.find(": "); colon != std::string::npos) reason.erase(0, colon + 2);
  }
  return reason;
}

Status ShapeError(std::string_view source, const std::string& where, const std::string& expected) {
  return Status::Error(std::string(source) + ": " + (where.empty() ? "/" : where) + ": expected " + expected);
}

json ValueToJson(const FbxValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<kLongLong>(&value)) return *integer;
  const double number = std::get<double>(value);
  if (std::isnan(number)) return json{{"double", "nan"}};
  if (std::isinf(number)) return json{{"double", number > 0 ? "inf" : "-inf"}};
  return number;
}

bool ValueFromJson(const json& item, FbxValue& value) {
  if (item.is_string()) {
    value = item.get<std::string>();
  } else if (item.is_number_integer() && !item.is_number_unsigned()) {
    value = item.get<kLongLong>();
  } else if (item.is_number_unsigned()) {
    const auto unsignedValue = item.get<unsigned long long>();
    if (unsignedValue <= static_cast<unsigned long long>(std::numeric_limits<kLongLong>::max())) {
      value = static_cast<kLongLong>(unsignedValue);
    } else {
      value = static_cast<double>(unsignedValue);
    }
  } else if (item.is_number_float()) {
    value = item.get<double>();
  } else if (item.is_object() && item.size() == 1 && item.contains("double") && item["double"].is_string()) {
    const std::string& name = item["double"].get_ref<const std::string&>();
    if (name == "nan") {
      value = std::numeric_limits<double>::quiet_NaN();
    } else if (name == "inf") {
      value = std::numeric_limits<double>::infinity();
    } else if (name == "-inf") {
      value = -std::numeric_limits<double>::infinity();
    } else {
      return false;
    }
  } else {
    return false;
  }
  return true;
}

const json* Member(const json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

json RecordToJson(const FBFbxObject& record) {
  json fields = json::array();
  for (const FbxField& field : record.GetRecord().fields) {
    json values = json::array();
    for (const FbxValue& value : field.values) values.push_back(ValueToJson(value));
    fields.push_back(json{{"name", field.name}, {"values", std::move(values)}});
  }
  return fields;
}

Status RecordFromJson(const json& fields, const std::string& where, FBFbxObject& record) {
  if (!fields.is_array()) return Status::Error((where.empty() ? "/" : where) + ": expected an array of fields");
  FBFbxObject read;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string at = where + "/" + std::to_string(i);
    const json& field = fields[i];
    const json* name = field.is_object() ? Member(field, "name") : nullptr;
    const json* values = field.is_object() ? Member(field, "values") : nullptr;
    if (!name || !name->is_string() || !values || !values->is_array()) {
      return Status::Error(at + ": expected a field {\"name\": text, \"values\": [...]}");
    }
    FbxField parsed{name->get<std::string>(), {}};
    parsed.values.reserve(values->size());
    for (std::size_t k = 0; k < values->size(); ++k) {
      FbxValue value;
      if (!ValueFromJson((*values)[k], value)) {
        return Status::Error(at + "/values/" + std::to_string(k) +
                             ": expected a string, a number or {\"double\": \"nan\" | \"inf\" | \"-inf\"}");
      }
      parsed.values.push_back(std::move(value));
    }
    read.GetRecord().fields.push_back(std::move(parsed));
  }
  record = std::move(read);
  return Status::Ok();
}

Status SceneDocument::Parse(std::string_view text, std::string_view sourceName, SceneDocument& document) {
  const std::string source(sourceName);
  json root;
  try {
    const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    };
    root = json::parse(text.begin(), text.end(), limitDepth);
  } catch (const json::parse_error& error) {
    return Status::Error(source + ": " + Place(text, error.byte) + ": " + Reason(error.what()));
  } catch (const TooDeep&) {
    return Status::Error(source + ": arrays and objects are nested deeper than " + std::to_string(kMaxDepth) +
                         " levels");
  } catch (const std::exception& error) {
    return Status::Error(source + ": " + Reason(error.what()));
  }

  if (!root.is_object()) return ShapeError(source, "", "an object");
  if (const json* format = Member(root, "format"); format && (!format->is_string() || *format != kFormat)) {
    return ShapeError(source, "/format", std::string("\"") + kFormat + "\"");
  }
  const json* version = Member(root, "version");
  if (!version || !version->is_number_integer() || version->get<long long>() != kVersion) {
    return ShapeError(source, "/version", std::to_string(kVersion) + " (the version this host reads)");
  }

  SceneDocument read;
  if (const json* devices = Member(root, "devices")) {
    if (!devices->is_array()) return ShapeError(source, "/devices", "an array of devices");
    for (std::size_t i = 0; i < devices->size(); ++i) {
      const std::string at = "/devices/" + std::to_string(i);
      const json& device = (*devices)[i];
      if (!device.is_object()) return ShapeError(source, at, "a device {\"name\", \"class\", \"record\"}");
      const json* name = Member(device, "name");
      const json* className = Member(device, "class");
      const json* record = Member(device, "record");
      if (!name || !name->is_string()) return ShapeError(source, at + "/name", "a text");
      if (!className || !className->is_string()) return ShapeError(source, at + "/class", "a text");
      if (!record) return ShapeError(source, at + "/record", "an array of fields");
      SceneDeviceEntry entry{name->get<std::string>(), className->get<std::string>(), FBFbxObject()};
      if (Status status = RecordFromJson(*record, at + "/record", entry.record); !status) {
        return Status::Error(source + ": " + status.message());
      }
      read.devices.push_back(std::move(entry));
    }
  }
  for (auto member = root.begin(); member != root.end(); ++member) {
    if (member.key() != "format" && member.key() != "version" && member.key() != "devices") {
      read.other[member.key()] = std::move(member.value());
    }
  }
  document = std::move(read);
  return Status::Ok();
}

std::string SceneDocument::ToText() const {
  json root = other.is_object() ? other : json::object();
  root["format"] = kFormat;
  root["version"] = kVersion;
  json devicesJson = json::array();
  for (const SceneDeviceEntry& device : devices) {
    devicesJson.push_back(json{{"name", device.name}, {"class", device.className}, {"record", RecordToJson(device.record)}});
  }
  root["devices"] = std::move(devicesJson);
  // Text that is not valid UTF-8 is written with replacement characters.
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace ORSDK2015::host
