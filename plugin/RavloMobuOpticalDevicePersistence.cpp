// The device's record in a scene file: its settings, the name of the bound
// model, the subjects, and the bone and labelled-marker records, so that a
// scene reopens with its template tree and without a stream server.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceNumbers.h"
#include "RavloMobuOpticalDeviceTexts.h"
#include "RavloMobuOpticalDeviceTreeWalks.h"

using namespace ORSDK2015;

namespace {

// Stores the device in a scene record and reads it back. Only phases with the data bit set touch
// the device's own fields; after those, both directions hand over to the base class. Bones and
// markers are flat runs of values without separators, so the save and load methods must keep the
// same order and number of values per entry. The reader's records are accessed under its data
// guard. Reading also marks the device as restored, which a later Init uses to build the template
// tree from the loaded records.
bool CarriesDeviceData(kFbxObjectStore phase) { return (static_cast<int>(phase) & kFbxObjectStoreData) != 0; }

// The text of a named value, or fallback when the record has no such field.
std::string NamedTextOr(FBFbxObject& record, const char* name, const std::string& fallback) {
  // A field that is present but empty gives an empty text, not the fallback. FieldReadEnd runs
  // only for a field that was opened.
  if (!record.FieldReadBegin(name)) return fallback;
  std::string text = record.FieldReadC();
  record.FieldReadEnd();
  return text;
}

std::string NextText(FBFbxObject& record) { return record.FieldReadC(); }

// Reads exactly three consecutive numbers and moves the record's read position past them,
// mirroring WriteVector.
void ReadVector(FBFbxObject& record, double (&values)[3]) {
  for (double& value : values) value = record.FieldReadD();
}

void WriteVector(FBFbxObject& record, const double (&values)[3]) {
  for (double value : values) record.FieldWriteD(value);
}

}  // namespace

bool RavloSimpleDeviceOptical::FbxStore(FBFbxObject* record, kFbxObjectStore phase) {
  Status = STATUS_SAVING;
  if (!CarriesDeviceData(phase) || !record) return FBDevice::FbxStore(record, phase);
  record->FieldWriteC(FIELD_NETWORK_ADDRESS, GetNetworkAddress());
  record->FieldWriteC(FIELD_NETWORK_PORT, GetNetworkPort());
  record->FieldWriteC(FIELD_UNLABELED_MARKER_COUNT, GetUnlabelledMarkerCount());

  // A device read from a scene and not initialised since has no tree yet:
  // the name it read is still the one to store.
  if (!mRestoredFromScene || mRootTemplate) {
    // Once a tree exists the binding decides the name: with no model bound an empty name is
    // stored, and after loading Init then looks up no model.
    mModelName.clear();
    if (mRootTemplate) {
      if (FBModel* bound = mRootTemplate->Model) mModelName = ravlo::device::LongNameOf(*bound);
    }
  }
  record->FieldWriteBegin(FIELD_MODEL_NAME);
  record->FieldWriteC(mModelName.c_str());
  record->FieldWriteEnd();

  // The field is written even without a reader. On loading, an empty list still clears the subject
  // names, whereas a missing field leaves them alone.
  record->FieldWriteBegin(FIELD_SUBJECT_NAMES);
  if (mDataReader) {
    const RavloDataReader::DataGuard data(*mDataReader);
    for (const std::string& subject : mDataReader->mSubjectNames) record->FieldWriteC(subject.c_str());
  }
  record->FieldWriteEnd();

  SaveBones(record);
  SaveMarkers(record);
  if (mDataReader) record->FieldWriteC(FIELD_UNLABELED_MARKER_SLOTS, std::to_string(UnlabeledSlotsToStore()).c_str());
  record->FieldWriteC(FIELD_AXIS_MAPPING, std::to_string(static_cast<int>(mAxisMapping)).c_str());
  return FBDevice::FbxStore(record, phase);
}

// Each bone takes 11 values: four texts, three translation numbers, three rotation numbers and the
// root flag. LoadBones reads them in this order and divides by BONE_ENTRY_VALUES, so a change here
// needs both changed too.
void RavloSimpleDeviceOptical::SaveBones(FBFbxObject* record) {
  if (!record || !mDataReader) return;
  const RavloDataReader::DataGuard data(*mDataReader);
  record->FieldWriteBegin(FIELD_BONES);
  for (const auto& [key, bone] : mDataReader->mSkeletonData) {
    // A null record is skipped whole, before its key is written, so the entries after it stay
    // aligned.
    if (!bone) continue;
    record->FieldWriteC(key.c_str());
    record->FieldWriteC(bone->subjectName.c_str());
    record->FieldWriteC(bone->segmentName.c_str());
    record->FieldWriteC(bone->parentKey.c_str());
    WriteVector(*record, bone->translation);
    WriteVector(*record, bone->rotation);
    record->FieldWriteI(bone->isRoot ? 1 : 0);
  }
  record->FieldWriteEnd();
}

// Each marker takes six values: three texts and three translation numbers, in the order
// LoadMarkers reads them. MARKER_ENTRY_VALUES has to agree with that count.
void RavloSimpleDeviceOptical::SaveMarkers(FBFbxObject* record) {
  if (!record || !mDataReader) return;
  const RavloDataReader::DataGuard data(*mDataReader);
  record->FieldWriteBegin(FIELD_MARKERS);
  for (const auto& [key, marker] : mDataReader->mMarkerData) {
    if (!marker) continue;
    record->FieldWriteC(key.c_str());
    record->FieldWriteC(marker->subjectName.c_str());
    record->FieldWriteC(marker->markerName.c_str());
    WriteVector(*record, marker->translation);
  }
  record->FieldWriteEnd();
}

int RavloSimpleDeviceOptical::UnlabeledSlotsToStore() const {
  // Not initialised since it was read: what it read.
  if (mRestoredFromScene && !mRootTemplate) return std::max(mRestoredUnlabeledSlots, 0);
  const std::string prefix = std::string(UNLABELED_MARKER_ROOT) + ":";
  int slots = 0;
  // Keys are sorted, so those with the prefix stand together and the walk can stop at the first
  // other key. With prefix "R:" and keys Q:1, R:1, R:2, S:1 it starts at R:1, stops at S:1 and
  // returns 2.
  for (auto it = mMarkerTemplates.lower_bound(prefix); it != mMarkerTemplates.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    ++slots;
  }
  return slots;
}

bool RavloSimpleDeviceOptical::FbxRetrieve(FBFbxObject* record, kFbxObjectStore phase) {
  if (!mDataReader) return false;
  if (!CarriesDeviceData(phase) || !record) return FBDevice::FbxRetrieve(record, phase);
  // Makes the next Init keep the address and port read below and build templates from the loaded
  // records; a successful Start clears it again.
  mRestoredFromScene = true;
  // A field the record lacks keeps the reader's current value.
  mDataReader->SetHostAddress(NamedTextOr(*record, FIELD_NETWORK_ADDRESS, mDataReader->GetHostAddress()).c_str());
  mDataReader->SetHostPort(NamedTextOr(*record, FIELD_NETWORK_PORT, mDataReader->GetHostPort()).c_str());
  const std::string count = NamedTextOr(*record, FIELD_UNLABELED_MARKER_COUNT, GetUnlabelledMarkerCount());
  SetUnlabeledMarkerCount(ravlo::device::DecimalInt(count.c_str()));
  // The axis the scene's keys were recorded in.
  const std::string axis = NamedTextOr(*record, FIELD_AXIS_MAPPING, "");
  // A record without this field leaves the current mapping as it is.
  if (!axis.empty()) SetAxisMapping(static_cast<AxisMapping>(ravlo::device::DecimalInt(axis.c_str())));

  // The default stands only when the field is missing; a stored empty name replaces it.
  mModelName = DEFAULT_MODEL_NAME;
  if (record->FieldReadBegin(FIELD_MODEL_NAME)) {
    mModelName = record->FieldReadC();
    record->FieldReadEnd();
  }
  if (record->FieldReadBegin(FIELD_SUBJECT_NAMES)) {
    const int subjects = record->FieldReadGetCount();
    const RavloDataReader::DataGuard data(*mDataReader);
    mDataReader->mSubjectNames.clear();
    for (int i = 0; i < subjects; ++i) mDataReader->mSubjectNames.push_back(NextText(*record));
    record->FieldReadEnd();
  }
  LoadBones(record);
  LoadMarkers(record);
  // A record written before the tree's unlabelled slots were stored: as many
  // as the settings make.
  mRestoredUnlabeledSlots = ravlo::device::DecimalInt(NamedTextOr(*record, FIELD_UNLABELED_MARKER_SLOTS, "-1").c_str());
  return FBDevice::FbxRetrieve(record, phase);
}

// A missing field returns before anything is replaced, so the reader keeps the bone records it
// has.
void RavloSimpleDeviceOptical::LoadBones(FBFbxObject* record) {
  if (!record || !record->FieldReadBegin(FIELD_BONES)) return;
  // Whole entries only: at 11 values per bone, a count of 25 gives 2 bones and the last 3 values
  // go unread.
  const int entries = record->FieldReadGetCount() / BONE_ENTRY_VALUES;
  // The clamp comes before the cast, since a negative count would turn into a huge unsigned size.
  std::vector<std::pair<std::string, OpticalSkeletonData>> bones(static_cast<std::size_t>(std::max(entries, 0)));
  for (auto& [key, bone] : bones) {
    key = NextText(*record);
    bone.subjectName = NextText(*record);
    bone.segmentName = NextText(*record);
    bone.parentKey = NextText(*record);
    ReadVector(*record, bone.translation);
    ReadVector(*record, bone.rotation);
    bone.isRoot = record->FieldReadI() > 0;
  }
  record->FieldReadEnd();
  // The guard is taken only now, after parsing into a local vector, so the reader's data is locked
  // just for the replacement.
  const RavloDataReader::DataGuard data(*mDataReader);
  mDataReader->ReplaceSkeletonRecords(std::move(bones), data);
}

void RavloSimpleDeviceOptical::LoadMarkers(FBFbxObject* record) {
  if (!record || !record->FieldReadBegin(FIELD_MARKERS)) return;
  const int entries = record->FieldReadGetCount() / MARKER_ENTRY_VALUES;
  std::vector<std::pair<std::string, OpticalMarkerData>> markers(static_cast<std::size_t>(std::max(entries, 0)));
  // Entries are filled in place, and the order of these reads must follow SaveMarkers, because the
  // values carry no names of their own.
  for (auto& [key, marker] : markers) {
    key = NextText(*record);
    marker.subjectName = NextText(*record);
    marker.markerName = NextText(*record);
    ReadVector(*record, marker.translation);
  }
  record->FieldReadEnd();
  // As with bones, the new records are complete before the guard is taken, and they replace the
  // old ones in a single call.
  const RavloDataReader::DataGuard data(*mDataReader);
  mDataReader->ReplaceMarkerRecords(std::move(markers), data);
}
