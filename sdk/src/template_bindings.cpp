/*
 * Saves which scene models a device's templates are bound to, and binds them again later.
 * CollectTemplateBindings flattens the template trees into a list where a parent comes before its
 * children, and WriteTemplateBindings and ReadTemplateBindings carry that list through one field
 * of an FBX record. RestoreTemplateBindings walks the list in order, finding each template from
 * its parent's result and each model by long name. Parent-first order is what all the steps rely
 * on, since an entry refers to its parent by an earlier index.
 */
#include "fbsdk/host/template_bindings.h"

#include <algorithm>
#include <climits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/fbx_record.h"

namespace ORSDK2015::host {
namespace {

struct Visit {
  const FBModelTemplate* modelTemplate;
  int parent;  // index in the visit order, or -1 - tree for a root
};

// What tells a template apart from its siblings.
std::string StepKey(int style, const std::string& prefix, const std::string& name) {
  // The zero bytes keep the parts from running together: prefix "ab" with name "c" and prefix "a"
  // with name "bc" would otherwise give the same key.
  std::string key = std::to_string(style);
  key += '\0';
  key += prefix;
  key += '\0';
  key += name;
  return key;
}

std::string StepKey(const FBModelTemplate& modelTemplate) {
  return StepKey(static_cast<int>(modelTemplate.GetTemplateStyle()), modelTemplate.Prefix.Get().AsStdString(),
                 modelTemplate.LongName.Get().AsStdString());
}

// Every template of the device's trees, parents before children, siblings
// in a fixed order.
std::vector<Visit> VisitTrees(const FBDevice& device) {
  std::vector<Visit> visits;
  std::unordered_set<const FBModelTemplate*> seen;
  std::vector<Visit> pending;
  // The pending list is a stack, so trees are pushed last to first and tree 0 is visited first.
  // Its root gets parent -1, that of tree 1 gets -2.
  for (int tree = device.ModelTemplate.GetCount() - 1; tree >= 0; --tree) {
    if (const FBModelTemplate* root = device.ModelTemplate[tree]) pending.push_back(Visit{root, -1 - tree});
  }
  std::vector<std::pair<std::tuple<std::string, std::string, int>, const FBModelTemplate*>> children;
  while (!pending.empty()) {
    const Visit visit = pending.back();
    pending.pop_back();
    // A template reachable by several paths is listed once, at its first visit. This also ends the
    // walk if the children form a cycle.
    if (!seen.insert(visit.modelTemplate).second) continue;
    const int index = static_cast<int>(visits.size());
    visits.push_back(visit);
    children.clear();
    const FBPropertyListModelTemplate& list = visit.modelTemplate->Children;
    for (int i = 0; i < list.GetCount(); ++i) {
      if (const FBModelTemplate* child = list[i]) {
        children.emplace_back(std::make_tuple(child->LongName.Get().AsStdString(), child->Prefix.Get().AsStdString(),
                                              static_cast<int>(child->GetTemplateStyle())),
                              child);
      }
    }
    // Sorting by name, prefix and style makes the result independent of the order in which
    // children were added. Siblings equal in all three keep their list order.
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    // Pushed in reverse so that the first sibling is popped next, and its whole subtree is visited
    // before the second sibling.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      pending.push_back(Visit{child->second, index});
    }
  }
  return visits;
}

std::string Describe(const StoredTemplate& stored) {
  if (stored.parent < 0) return "root template " + std::to_string(-1 - static_cast<long long>(stored.parent));
  std::string text = "template \"" + stored.name + "\"";
  if (!stored.prefix.empty()) text += " (prefix \"" + stored.prefix + "\")";
  return text;
}

// The integer at the place, or false when the value there is not one that
// fits an int.
bool IntAt(const std::vector<FbxValue>& values, std::size_t at, int& value) {
  const auto* integer = std::get_if<kLongLong>(&values[at]);
  if (!integer || *integer < INT_MIN || *integer > INT_MAX) return false;
  value = static_cast<int>(*integer);
  return true;
}

bool TextAt(const std::vector<FbxValue>& values, std::size_t at, std::string& text) {
  const auto* found = std::get_if<std::string>(&values[at]);
  if (!found) return false;
  text = *found;
  return true;
}

}  // namespace

StoredTemplateBindings CollectTemplateBindings(const FBDevice& device) {
  const std::vector<Visit> visits = VisitTrees(device);
  // A template is kept when it, or one below it, is bound.
  std::vector<bool> kept(visits.size(), false);
  // Going backwards handles children before their parents, so one pass carries the mark up to the
  // root. If visits 0, 1 and 2 form a chain and only 2 is bound, 2 marks 1 and then 1 marks 0.
  for (std::size_t i = visits.size(); i-- > 0;) {
    if (visits[i].modelTemplate->Model.Get()) kept[i] = true;
    if (kept[i] && visits[i].parent >= 0) kept[static_cast<std::size_t>(visits[i].parent)] = true;
  }
  StoredTemplateBindings bindings;
  // Maps a visit index to its index in the result, which differ once a template is left out: if
  // visit 1 is not kept, visit 2 becomes entry 1.
  std::vector<int> entryOf(visits.size(), -1);
  for (std::size_t i = 0; i < visits.size(); ++i) {
    if (!kept[i]) continue;
    const FBModelTemplate& modelTemplate = *visits[i].modelTemplate;
    StoredTemplate stored;
    const int parent = visits[i].parent;
    // A kept template's parent is kept too and was handled earlier, so its entry index is already
    // known here. Negative root codes pass through unchanged.
    stored.parent = parent < 0 ? parent : entryOf[static_cast<std::size_t>(parent)];
    stored.style = static_cast<int>(modelTemplate.GetTemplateStyle());
    // A root is found by its index: its names, which a device may give anew,
    // are not kept.
    if (parent >= 0) {
      stored.prefix = modelTemplate.Prefix.Get().AsStdString();
      stored.name = modelTemplate.LongName.Get().AsStdString();
    }
    // The model text stays empty for a template that is kept only because one below it is bound.
    if (const FBModel* model = modelTemplate.Model.Get()) stored.model = model->LongName.Get().AsStdString();
    entryOf[i] = static_cast<int>(bindings.size());
    bindings.push_back(std::move(stored));
  }
  return bindings;
}

void WriteTemplateBindings(const StoredTemplateBindings& bindings, FBFbxObject& record) {
  // No field is written for an empty list; ReadTemplateBindings takes a missing field as an empty
  // list and reports success.
  if (bindings.empty()) return;
  record.FieldWriteBegin(kTemplateBindingsField);
  for (const StoredTemplate& stored : bindings) {
    // This order is the layout that ReadTemplateBindings expects at offsets 0 to 4 of each entry,
    // so both must change together.
    record.FieldWriteI(stored.parent);
    record.FieldWriteI(stored.style);
    record.FieldWriteC(stored.prefix.c_str());
    record.FieldWriteC(stored.name.c_str());
    record.FieldWriteC(stored.model.c_str());
  }
  record.FieldWriteEnd();
}

// Replaces the contents of bindings. On an error, the entries read before the faulty one remain in
// bindings, so a caller can still use them.
Status ReadTemplateBindings(const FBFbxObject& record, StoredTemplateBindings& bindings) {
  bindings.clear();
  const std::vector<FbxField>& fields = Access::Record(record).fields;
  const auto field = std::find_if(fields.begin(), fields.end(),
                                  [](const FbxField& candidate) { return candidate.name == kTemplateBindingsField; });
  if (field == fields.end()) return Status::Ok();
  const std::vector<FbxValue>& values = field->values;
  const std::size_t entries = values.size() / kTemplateBindingValues;
  for (std::size_t entry = 0; entry < entries; ++entry) {
    const std::size_t at = entry * kTemplateBindingValues;
    StoredTemplate stored;
    const char* wrong = nullptr;
    if (!IntAt(values, at, stored.parent)) {
      wrong = "its parent is not an integer";
    } else if (stored.parent >= static_cast<int>(entry)) {
      wrong = "its parent is not an earlier entry";
    } else if (!IntAt(values, at + 1, stored.style)) {
      wrong = "its style is not an integer";
    } else if (!TextAt(values, at + 2, stored.prefix) || !TextAt(values, at + 3, stored.name) ||
               !TextAt(values, at + 4, stored.model)) {
      wrong = "its prefix, name and model are not all texts";
    }
    if (wrong) {
      return Status::Error(std::string(kTemplateBindingsField) + " entry " + std::to_string(entry) + " (values " +
                           std::to_string(at) + " to " + std::to_string(at + kTemplateBindingValues - 1) +
                           "): " + wrong + "; the entries after it are not read");
    }
    bindings.push_back(std::move(stored));
  }
  // Leftover values are reported only after the whole entries were read: 12 values in entries of 5
  // would give two entries and an error about the last 2.
  if (values.size() % kTemplateBindingValues != 0) {
    return Status::Error(std::string(kTemplateBindingsField) + ": " + std::to_string(values.size()) +
                         " values are not whole entries of " + std::to_string(kTemplateBindingValues) + "; the last " +
                         std::to_string(values.size() % kTemplateBindingValues) + " are not read");
  }
  return Status::Ok();
}

// Binds what it can and describes the rest in skipped. Templates that are not restored keep the
// binding they have.
TemplateBindingRestore RestoreTemplateBindings(FBDevice& device, const StoredTemplateBindings& bindings,
                                               const FBScene& scene) {
  TemplateBindingRestore restore;
  // The scene's models by long name, the first made of each name counting,
  // as a search by label name finds them.
  std::unordered_map<std::string, FBModel*> models;
  for (FBModel* model : Access::Models(scene)) models.try_emplace(model->LongName.Get().AsStdString(), model);
  std::vector<FBModelTemplate*> found(bindings.size(), nullptr);
  // Each parent's children by what tells them apart, made when first needed.
  std::unordered_map<const FBModelTemplate*, std::unordered_map<std::string, FBModelTemplate*>> childrenOf;
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const StoredTemplate& stored = bindings[i];
    FBModelTemplate* modelTemplate = nullptr;
    if (stored.parent < 0) {
      // Undoes the root code: -1 is tree 0 and -3 is tree 2. Even INT_MIN gives INT_MAX, so this
      // cannot overflow. Only the index counts for a root; its stored style is not compared.
      const int tree = -1 - stored.parent;
      if (tree < device.ModelTemplate.GetCount()) modelTemplate = device.ModelTemplate[tree];
    } else if (static_cast<std::size_t>(stored.parent) < i) {
      if (FBModelTemplate* parent = found[static_cast<std::size_t>(stored.parent)]) {
        auto [children, made] = childrenOf.try_emplace(parent);
        if (made) {
          for (int c = 0; c < parent->Children.GetCount(); ++c) {
            // Among siblings with the same key, the first in the list is the one found.
            if (FBModelTemplate* child = parent->Children[c]) children->second.try_emplace(StepKey(*child), child);
          }
        }
        const auto child = children->second.find(StepKey(stored.style, stored.prefix, stored.name));
        if (child != children->second.end()) modelTemplate = child->second;
      }
    }
    // Recorded even when null, so that entries below a missing template are not found either, and
    // each of those with a model gets its own skipped message.
    found[i] = modelTemplate;
    // Nothing to bind, but the entry has done its work as a step towards the entries below it.
    if (stored.model.empty()) continue;
    if (!modelTemplate) {
      restore.skipped.push_back(Describe(stored) + " is not in the device's template trees");
      continue;
    }
    const auto named = models.find(stored.model);
    FBModel* model = named == models.end() ? nullptr : named->second;
    if (!model) {
      restore.skipped.push_back(Describe(stored) + ": the scene has no model \"" + stored.model + "\"");
      continue;
    }
    modelTemplate->Model = model;
    ++restore.restored;
  }
  return restore;
}

}  // namespace ORSDK2015::host
