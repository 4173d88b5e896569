/*
 * Supplies the fixed texts of the settings panel. Region names are the keys by which a control is
 * placed, as when the tab handler passes one to SetControl(), so creating a region and filling it
 * must use the same constant. Captions and item texts are only displayed, and the constants at the
 * end pair with properties of the SDK's controls.
 */
#pragma once
// What the settings panel shows, and the names of its regions.

// Regions of the panel itself.
inline constexpr char REGION_TAB_PANEL[] = "TabPanel";
// EventTabPanelChange() puts the data stream layout into this region when the tab with index 0 is
// chosen.
inline constexpr char REGION_MAIN_LAYOUT[] = "MainLayout";
// Names no region: a reference to it means the panel itself.
inline constexpr char REGION_STANDARD_PARAMS[] = "StandardParams";

// Regions of the inner layout.
inline constexpr char REGION_LABEL_NETWORK_ADDRESS[] = "LabelNetworkAddress";
inline constexpr char REGION_EDIT_NETWORK_ADDRESS[] = "EditNetworkAddress";
inline constexpr char REGION_LABEL_NETWORK_PORT[] = "LabelNetworkPort";
inline constexpr char REGION_EDIT_NETWORK_PORT[] = "EditNetworkPort";
// This value and the next carry a leading m, unlike their neighbours; the string is the key, so
// changing it is safe only through the constant.
inline constexpr char REGION_LABEL_AXIS_MAPPING[] = "mLabelAxisMapping";
inline constexpr char REGION_LIST_AXIS_MAPPING[] = "mListAxisMapping";
inline constexpr char REGION_BUTTON_ENABLE_BONES[] = "ButtonEnableBones";
inline constexpr char REGION_BUTTON_ENABLE_MARKERS[] = "ButtonEnableMarkers";
inline constexpr char REGION_BUTTON_ENABLE_UNLABELED_MARKERS[] = "ButtonEnableUnlabeledMarkers";
inline constexpr char REGION_LABEL_UNLABELED_MARKER_COUNT[] = "LabelUnlabeledMarkerCount";
inline constexpr char REGION_EDIT_UNLABELED_MARKER_COUNT[] = "EditUnlabeledMarkerCount";
inline constexpr char REGION_BUTTON_ENABLE_STRIP_CHAR_NAME[] = "ButtonEnableStripCharName";
inline constexpr char REGION_BUTTON_ENABLE_TIMECODE[] = "ButtonEnableTimecode";
inline constexpr char REGION_BUTTON_PAUSE[] = "ButtonPause";
// A click on the reset button calls only RemoveUnusedCharacters() on the device.
inline constexpr char REGION_BUTTON_RESET[] = "ButtonReset";
inline constexpr char REGION_LABEL_VERSION_INFO[] = "LabelVersionInfo";

// Captions.
inline constexpr char CAPTION_NETWORK_ADDRESS[] = "Server Address:";
inline constexpr char CAPTION_NETWORK_PORT[] = "Port:";
inline constexpr char CAPTION_AXIS_MAPPING[] = "Coordinate Frame:";
// The axis mapping given to the device comes from the reference stored with the chosen list item,
// not from this text.
inline constexpr char ITEM_Y_UP[] = "Y-Up";
inline constexpr char ITEM_Z_UP[] = "Z-Up";
inline constexpr char CAPTION_STREAM_BONES[] = "Stream Bones";
inline constexpr char CAPTION_STREAM_MARKERS[] = "Stream Labeled Markers";
inline constexpr char CAPTION_STREAM_UNLABELED_MARKERS[] = "Stream Unlabeled Markers";
inline constexpr char CAPTION_UNLABELED_MARKER_COUNT[] = "Marker Count:";
inline constexpr char CAPTION_STRIP_CHARACTER_NAME[] = "Remove Character Name from Object Name";
inline constexpr char CAPTION_USE_TIMECODE[] = "Use Timecode";
inline constexpr char CAPTION_PAUSE[] = "Pause Live Streaming";
inline constexpr char CAPTION_RESUME[] = "Resume Live Streaming";
inline constexpr char CAPTION_REMOVE_UNUSED[] = "Remove Unused Characters";

// A two-state button (FBButton::Style).
inline constexpr int BUTTON_STYLE_TWO_STATE = 3;
