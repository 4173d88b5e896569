// The scene mirrors the stream in its order too: binding makes and finds the
// models in key order, and this pass puts the subjects, labelled markers and
// bones among their siblings in the order the stream lists them, so that
// whatever reads the scene (an export, a saved scene) sees the stream's
// order. A scene restore reads the records in key order, so a restored
// device leaves the order that the scene holds alone.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RavloMobuOpticalDevice.h"

using namespace ORSDK2015;

namespace {

// Subjects, then markers before bones under one parent (as binding attaches
// them), each by its place in the stream.
enum StreamKind : std::uint64_t { KIND_SUBJECT = 0, KIND_MARKER = 1, KIND_BONE = 2 };

std::uint64_t Rank(StreamKind kind, std::size_t index) { return kind << 40 | static_cast<std::uint64_t>(index); }

// The ranks of the bound models, sorted by model for lookups.
class StreamRanks {
 public:
  void Reserve(std::size_t count) { mRanks.reserve(count); }
  void Add(const ModelTemplateMap& templates, const std::string& key, std::uint64_t rank) {
    const auto found = templates.find(key);
    if (found == templates.end() || !found->second) return;
    if (FBModel* model = found->second->Model.Get()) mRanks.emplace_back(model, rank);
  }
  void Sort() { std::sort(mRanks.begin(), mRanks.end()); }
  const std::uint64_t* Find(const FBModel* model) const {
    const auto at = std::lower_bound(mRanks.begin(), mRanks.end(), model,
                                     [](const auto& entry, const FBModel* wanted) { return entry.first < wanted; });
    return at != mRanks.end() && at->first == model ? &at->second : nullptr;
  }
  // The parents of the ranked models, each once.
  std::vector<FBModel*> Parents() const {
    std::vector<FBModel*> parents;
    parents.reserve(mRanks.size());
    for (const auto& entry : mRanks) {
      if (FBModel* parent = entry.first->Parent.Get()) parents.push_back(parent);
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    return parents;
  }

 private:
  std::vector<std::pair<FBModel*, std::uint64_t>> mRanks;
};

// What OrderChildren reuses from one parent to the next.
struct ChildOrder {
  std::vector<FBModel*> children;
  std::vector<std::pair<std::uint64_t, FBModel*>> ranked;
  std::vector<std::size_t> places;
};

// The ranked children of parent in rank order, in the places the ranked ones
// held; the list is rewritten only when that changes it.
void OrderChildren(FBModel& parent, const StreamRanks& ranks, ChildOrder& order) {
  const int count = parent.Children.GetCount();
  order.children.clear();
  order.ranked.clear();
  order.places.clear();
  for (int i = 0; i < count; ++i) {
    FBModel* child = parent.Children[i];
    order.children.push_back(child);
    const std::uint64_t* rank = child ? ranks.Find(child) : nullptr;
    if (!rank) continue;
    order.ranked.emplace_back(*rank, child);
    order.places.push_back(static_cast<std::size_t>(i));
  }
  const auto byRank = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (std::is_sorted(order.ranked.begin(), order.ranked.end(), byRank)) return;
  std::stable_sort(order.ranked.begin(), order.ranked.end(), byRank);
  for (std::size_t k = 0; k < order.ranked.size(); ++k) order.children[order.places[k]] = order.ranked[k].second;
  parent.Children.RemoveAll();
  for (FBModel* child : order.children) {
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
    ranks.Reserve(subjects.size() + mDataReader->mMarkerData.size() + mDataReader->mSkeletonData.size());
    for (std::size_t i = 0; i < subjects.size(); ++i) ranks.Add(mSubjectTemplates, subjects[i], Rank(KIND_SUBJECT, i));
    for (const auto& [key, marker] : mDataReader->mMarkerData)
      ranks.Add(mMarkerTemplates, key, Rank(KIND_MARKER, mDataReader->RecordIndexOf(*marker)));
    for (const auto& [key, bone] : mDataReader->mSkeletonData)
      ranks.Add(mBoneTemplates, key, Rank(KIND_BONE, mDataReader->RecordIndexOf(*bone)));
  }
  ranks.Sort();
  ChildOrder order;
  for (FBModel* parent : ranks.Parents()) OrderChildren(*parent, ranks, order);
}
