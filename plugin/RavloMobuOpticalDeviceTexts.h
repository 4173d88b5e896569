#pragma once
// The device's fixed names and texts: configuration keys, scene-file fields,
// what it shows the user, and the names it gives templates and models.
#include <string>

// Configuration file and its keys.
inline constexpr char CONFIG_FILE_NAME[] = "@RavloOpticalDevice.txt";
inline constexpr char CONFIG_SECTION[] = "DataStream";
inline constexpr char CONFIG_HOST_ADDRESS[] = "HostAddress";
inline constexpr char CONFIG_HOST_PORT[] = "HostPort";
inline constexpr char CONFIG_AXIS_MAPPING[] = "AxisMapping";
inline constexpr char CONFIG_STREAM_MARKERS[] = "StreamMarkers";
inline constexpr char CONFIG_STREAM_UNLABELED_MARKERS[] = "StreamUnlabeledMarkers";
inline constexpr char CONFIG_UNLABELED_MARKER_COUNT[] = "UnlabeledMarkerCount";
inline constexpr char CONFIG_STREAM_BONES[] = "StreamBones";
inline constexpr char CONFIG_USE_TIMECODE[] = "UseTimecode";
inline constexpr char CONFIG_STRIP_CHARACTER_NAME[] = "StripCharacterNameFromObjectName";
inline constexpr char CONFIG_AUTO_RECONNECT[] = "AutoReconnect";

// Scene-file record.
inline constexpr char FIELD_NETWORK_ADDRESS[] = "NetworkAddress";
inline constexpr char FIELD_NETWORK_PORT[] = "NetworkPort";
inline constexpr char FIELD_UNLABELED_MARKER_COUNT[] = "UnlabeledMarkerCount";
inline constexpr char FIELD_MODEL_NAME[] = "ModelName";
inline constexpr char FIELD_SUBJECT_NAMES[] = "SubjectNames";
inline constexpr char FIELD_BONES[] = "Bones";
inline constexpr char FIELD_MARKERS[] = "Markers";
// The unlabelled slots the tree held when saved, so that a reopened scene
// rebuilds their templates (and the host their bindings) without a stream.
inline constexpr char FIELD_UNLABELED_MARKER_SLOTS[] = "UnlabeledMarkerSlots";
inline constexpr char FIELD_AXIS_MAPPING[] = "AxisMapping";  // absent in records written before it was stored

// The device's read-only properties, by name.
inline constexpr char PROPERTY_FRAMES_MISSING[] = "FramesMissing";
inline constexpr char PROPERTY_STREAM_TIMECODE[] = "StreamTimecode";
inline constexpr char PROPERTY_UP_AXIS[] = "UpAxis";
inline constexpr int BONE_ENTRY_VALUES = 11;
inline constexpr int MARKER_ENTRY_VALUES = 6;
// Must not be empty: CreateRootTemplate uses a restored name only when mModelName has text.
inline constexpr char DEFAULT_MODEL_NAME[] = "RavloOptical";  // for a record without "ModelName"

// Status, information and hardware-version texts.
inline constexpr char STATUS_INITIALIZED[] = "Initialized";
inline constexpr char STATUS_RESETTING[] = "Resetting";
inline constexpr char STATUS_BIND_PLEASE[] = "Please perform model binding";
inline constexpr char STATUS_STREAMING_BOUND[] = " ";
inline constexpr char STATUS_SHUTTING_DOWN[] = "Shutting down";
inline constexpr char STATUS_SAVING[] = "Saving the device information";
inline constexpr char STATUS_MODEL_BOUND[] = "Model bound, good to go.";
inline constexpr char INFORMATION_VERSION_PREFIX[] = "Version: ";
inline constexpr int VERSION_MAJOR = 1;
inline constexpr int VERSION_MINOR = 0;
inline constexpr int VERSION_PATCH = 0;
// "Version: 1.0.0": the device's information text after Init and the panel's version line.
inline std::string VersionText() {
  return INFORMATION_VERSION_PREFIX + std::to_string(VERSION_MAJOR) + "." + std::to_string(VERSION_MINOR) + "." +
         std::to_string(VERSION_PATCH);
}
inline constexpr char INFORMATION_STARTED[] = "Started";
inline constexpr char INFORMATION_NO_READER[] = "Cannot access data reader.";
inline constexpr char INFORMATION_CANNOT_CONNECT[] = "Cannot connect to server.";
inline constexpr char INFORMATION_CANNOT_READ[] = "Cannot read from server.";
inline constexpr char INFORMATION_NO_STREAMING[] = "Could not put device in streaming mode";
inline constexpr char INFORMATION_NO_TIMECODE[] = "Stream does not contain time code";
inline constexpr char INFORMATION_CANNOT_STOP[] = "Could not stop streaming";
inline constexpr char INFORMATION_CONNECT_CANCELLED[] = "Connecting was cancelled.";
inline constexpr char INFORMATION_STOPPED_SERVER_GONE[] = "Stopped; the server had gone.";
// While the stream is gone: the status, and the information texts that follow it.
inline constexpr char STATUS_CONNECTION_LOST[] = "Connection lost";
inline constexpr char STATUS_RECONNECTING[] = "Connection lost, reconnecting";
inline std::string ConnectionLostText(const std::string& where, const std::string& reason) {
  return "Connection to " + where + " lost" + (reason.empty() ? std::string() : ": " + reason);
}
inline std::string ReconnectingText(const std::string& where, int attempt) {
  return "Reconnecting to " + where + ", attempt " + std::to_string(attempt);
}
inline std::string ReconnectedText(const std::string& where, bool subjectsChanged) {
  return "Reconnected to " + where +
         (subjectsChanged ? "; its subjects changed: bind again to update the models" : std::string());
}
// A configuration value that cannot be used as it is, and what is used instead.
inline std::string AxisMappingNote(int value) {
  return "AxisMapping " + std::to_string(value) + " is neither 0 (Y-Up) nor 1 (Z-Up): Y-Up is used";
}
inline constexpr char HARDWARE_VERSION[] = "Ravlo Stream Plugin";

// Progress captions and texts.
inline constexpr char PROGRESS_DEVICE_CAPTION[] = "Ravlo Optical device";
inline constexpr char PROGRESS_START_CAPTION[] = "Ravlo Stream Device";
inline constexpr char PROGRESS_STOP_CAPTION[] = "Optical device";
inline constexpr char PROGRESS_INITIALIZING[] = "Initializing device...";
inline constexpr char PROGRESS_CONNECTING[] = "Connecting to device";
inline std::string ConnectAttemptText(const std::string& where, int attempt, int attempts) {
  return "Connecting to " + where + ", attempt " + std::to_string(attempt) + " of " + std::to_string(attempts);
}
inline constexpr char PROGRESS_REQUESTING[] = "Requesting information from server...";
inline constexpr char PROGRESS_STARTING[] = "Starting data stream...";
inline constexpr char PROGRESS_STOPPING[] = "Stopping data stream...";
inline constexpr char PROGRESS_SHUTTING_DOWN[] = "Shutting down device...";

inline constexpr int CONNECT_TIMEOUT_SECONDS = 5;  // Start's attempts, one a second
inline constexpr char REFERENCE_TIME_NAME[] = "RavloOpticalTimecode";
inline constexpr double SAMPLING_PERIOD_SECONDS = 1.0 / 120.0;
// At 60 frames per second one frame lasts about 16.7 ms, which is two sampling periods of 1/120 s.
inline constexpr double DEFAULT_SIMULATE_FPS = 60.0;

// Templates, nodes and models.
inline constexpr char ROOT_TEMPLATE_PREFIX[] = "Ravlo";
inline constexpr char ROOT_TEMPLATE_NAME[] = "Optical";
inline constexpr char RESTORED_ROOT_TEMPLATE_NAME[] = "Ravlo";
// Passed as the template's name with the subject as its prefix. SUBJECT_MODEL_SUFFIX repeats the
// word after a colon, as in "ActorA:RootNode", so the two must change together.
inline constexpr char SUBJECT_TEMPLATE_NAME[] = "RootNode";
// The two suffixes keep a bone's nodes apart, since both names start from the same key. A marker
// has one node and uses its bare key.
inline constexpr char TRANSLATION_NODE_SUFFIX[] = "_Translation";
inline constexpr char ROTATION_NODE_SUFFIX[] = "_Rotation";
inline constexpr char DATA_TYPE_TRANSLATION[] = "Lcl Translation";
inline constexpr char DATA_TYPE_ROTATION[] = "Lcl Rotation";
inline constexpr char SUBJECT_MODEL_SUFFIX[] = ":RootNode";
inline constexpr char SUBJECT_NUMBER_SEPARATOR[] = " ";
inline constexpr int MAX_SUBJECT_NUMBER = 100;
inline constexpr double MARKER_COLOR_RED = 0.3;
inline constexpr double MARKER_COLOR_GREEN = 0.9;
inline constexpr double MARKER_COLOR_BLUE = 1.0;
inline constexpr int MARKER_LOOK = 1;
// A factor to multiply by: 1800 mm in the stream becomes 180 cm in the scene.
inline constexpr double NODE_UNITS_PER_STREAM_UNIT = 0.1;  // stream millimetres to scene centimetres
