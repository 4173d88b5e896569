/*
 * Implements a list of text items, each with a numeric reference, and the constructors and
 * selection rules of several visual components. A list holds one selection, ItemIndex, where -1
 * means none, so selecting a row replaces the former choice.
 */
#include "fbsdk/fbcontrols.h"
#include "identity.h"

namespace ORSDK2015 {

// Duplicate texts are kept as separate items; Find then returns the first of them.
int FBPropertyStringList::Add(const char* text, unsigned long reference) {
  if (!text) return -1;
  mItems.push_back(Item{text, reference});
  return GetCount() - 1;
}

const char* FBPropertyStringList::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return mItems[static_cast<std::size_t>(index)].text.c_str();
}

// Returns 0 for a bad index, which looks the same as a stored reference of 0.
unsigned long FBPropertyStringList::GetReferenceAt(int index) const {
  if (index < 0 || index >= GetCount()) return 0;
  return mItems[static_cast<std::size_t>(index)].reference;
}

int FBPropertyStringList::Find(const char* text) const {
  if (!text) return -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (mItems[static_cast<std::size_t>(i)].text == text) return i;
  }
  return -1;
}

FBSDK_DEFINE_IDENTITY(FBLabel, FBVisualComponent)
FBSDK_DEFINE_IDENTITY(FBEdit, FBVisualComponent)
FBSDK_DEFINE_IDENTITY(FBList, FBVisualComponent)
FBSDK_DEFINE_IDENTITY(FBButton, FBVisualComponent)
FBSDK_DEFINE_IDENTITY(FBTabPanel, FBVisualComponent)

FBLabel::FBLabel() : FBVisualComponent(nullptr) {}

FBEdit::FBEdit(HIObject object) : FBVisualComponent(object), Text(this, "Text") {}

FBList::FBList() : FBVisualComponent(nullptr), ItemIndex(this, "ItemIndex", -1) {}

// Deselecting a row that is not the selected one changes nothing: with ItemIndex 2, Selected(1,
// false) leaves 2.
void FBList::Selected(int index, bool selected) {
  if (index < 0 || index >= Items.GetCount()) return;
  if (selected) {
    ItemIndex = index;
  } else if (ItemIndex == index) {
    ItemIndex = -1;
  }
}

// Without the sign test, -1 would count as selected while nothing is.
bool FBList::IsSelected(int index) const { return index >= 0 && ItemIndex == index; }

FBButton::FBButton() : FBVisualComponent(nullptr), Style(this, "Style", kFBPushButton), State(this, "State", 0) {}

FBTabPanel::FBTabPanel() : FBVisualComponent(nullptr), ItemIndex(this, "ItemIndex", 0) {}

}  // namespace ORSDK2015
