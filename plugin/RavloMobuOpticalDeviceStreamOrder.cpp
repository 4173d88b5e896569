// The scene mirrors the stream in its order too: binding makes and finds the
// models in key order, and this pass puts the subjects, labelled markers and
// bones among their siblings in the order the stream lists them, so that
// whatever reads the scene (an export, a saved scene) sees the stream's
// order. A scene restore reads the records in key order, so a restored
// device leaves the order that the scene holds alone.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RavloMobuOpticalDevice.h"

using namespace ORSDK2015;

namespace {

// Subjects, then markers before bones under one parent (as binding attaches
// them), each by its place in the stream.
enum StreamKind : std::uint64_t { KIND_SUBJECT = 0, KIND_MARKER = 1, KIND_BONE = 2 };
using StreamRanks = std::unordered_map<const FBModel*, std::uint64_t>;

std::uint64_t Rank(StreamKind kind, std::size_t index) { return kind << 40 | static_cast<std::uint64_t>(index); }

void RankModel(const ModelTemplateMap& templates, const std::string& key, std::uint64_t rank, StreamRanks& ranks) {
  const auto found = templates.find(key);
  if (found == templates.end() || !found->second) return;
  if (const FBModel* model = found->second->Model.Get()) ranks.emplace(model, rank);
}

// The ranked children of parent in rank order, in the places the ranked ones
// held; the list is rewritten only when that changes it.
void OrderChildren(FBModel& parent, const StreamRanks& ranks) {
  const int count = parent.Children.GetCount();
  std::vector<FBModel*> children(static_cast<std::size_t>(count));
  std::vector<std::pair<std::uint64_t, FBModel*>> ranked;
  std::vector<std::size_t> places;
  for (int i = 0; i < count; ++i) {
    FBModel* child = parent.Children[i];
    children[static_cast<std::size_t>(i)] = child;
    const auto rank = child ? ranks.find(child) : ranks.end();
    if (rank == ranks.end()) continue;
    ranked.emplace_back(rank->second, child);
    places.push_back(static_cast<std::size_t>(i));
  }
  const auto byRank = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (std::is_sorted(ranked.begin(), ranked.end(), byRank)) return;
  std::stable_sort(ranked.begin(), ranked.end(), byRank);
  for (std::size_t k = 0; k < ranked.size(); ++k) children[places[k]] = ranked[k].second;
  parent.Children.RemoveAll();
  for (FBModel* child : children) {
    if (child) parent.Children.Add(child);
  }
}

}  // namespace

void RavloSimpleDeviceOptical::OrderModelsAsStreamed() {
  if (!mDataReader) return;
  StreamRanks ranks;
  {
    const RavloDataReader::DataGuard data(*mDataReader);
    if (!mDataReader->RecordsInStreamOrder()) return;
    const std::vector<std::string>& subjects = mDataReader->mSubjectNames;
    for (std::size_t i = 0; i < subjects.size(); ++i)
      RankModel(mSubjectTemplates, subjects[i], Rank(KIND_SUBJECT, i), ranks);
    for (const auto& [key, marker] : mDataReader->mMarkerData)
      RankModel(mMarkerTemplates, key, Rank(KIND_MARKER, mDataReader->RecordIndexOf(*marker)), ranks);
    for (const auto& [key, bone] : mDataReader->mSkeletonData)
      RankModel(mBoneTemplates, key, Rank(KIND_BONE, mDataReader->RecordIndexOf(*bone)), ranks);
  }
  std::unordered_set<FBModel*> parents;
  for (const auto& entry : ranks) {
    if (FBModel* parent = entry.first->Parent.Get()) parents.insert(parent);
  }
  for (FBModel* parent : parents) OrderChildren(*parent, ranks);
}
