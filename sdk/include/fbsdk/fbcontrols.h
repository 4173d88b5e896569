#pragma once
// The controls that a panel places in its regions (fblayout.h): labels,
// edits, lists, buttons and tab panels.
//
// Thread safety: as for layouts, the user-interface thread only.
//
// Events come from the user only. A control's OnChange or OnClick fires when
// the user commits an edit, picks a list item or a tab, or clicks a button,
// every time, also when the value stays the same; the value is already the
// new one when the handlers run. Setting a value from code (Text, State,
// ItemIndex, Selected) changes what the control shows and fires nothing, so
// a handler may write its own control back without calling itself again.
// A disabled control takes no input.
#include <string>
#include <vector>

#include "fbsdk/fbcallback.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/fbproperty.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

// The texts of a list or a tab panel, each with a number of the plug-in's
// choosing (its reference) that travels with it.
class FBSDK_API FBPropertyStringList {
 public:
  FBPropertyStringList() = default;
  FBPropertyStringList(const FBPropertyStringList&) = delete;
  FBPropertyStringList& operator=(const FBPropertyStringList&) = delete;

  // Appends an item; returns its index, or -1 for a null text.
  int Add(const char* text, unsigned long reference = 0);
  int GetCount() const { return static_cast<int>(mItems.size()); }
  // The item's text; null for an index out of range.
  const char* GetAt(int index) const;
  const char* operator[](int index) const { return GetAt(index); }
  // The item's reference; 0 for an index out of range.
  unsigned long GetReferenceAt(int index) const;
  // The index of the first item with this text, or -1.
  int Find(const char* text) const;
  void Clear() { mItems.clear(); }

 private:
  struct Item {
    std::string text;
    unsigned long reference;
  };
  std::vector<Item> mItems;
};

// A text; it shows its Caption.
class FBSDK_API FBLabel : public FBVisualComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  FBLabel();
};

// A one-line text field. The user types and then commits (Enter, or leaving
// the field); OnChange fires once per commit.
class FBSDK_API FBEdit : public FBVisualComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBEdit(HIObject object = nullptr);

  FBPropertyString Text;
  FBPropertyEvent OnChange;
};

// A drop-down list with one selected item.
class FBSDK_API FBList : public FBVisualComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  FBList();

  // Selects the item (true) or, when it is the selected one, leaves no item
  // selected (false). An index out of range changes nothing.
  void Selected(int index, bool selected);
  bool IsSelected(int index) const;

  FBPropertyStringList Items;
  FBPropertyInt ItemIndex;  // the selected item; -1 for none
  FBPropertyEvent OnChange;
};

// FBButton::Style.
enum FBButtonStyle : int {
  kFBPushButton = 0,  // a click fires OnClick; State is not touched
  kFBCheckbox = 3,    // two states: a click flips State between 0 and 1, then fires OnClick
};

// A button; it shows its Caption. Any other Style value works as a push
// button.
class FBSDK_API FBButton : public FBVisualComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  FBButton();

  FBPropertyInt Style;  // an FBButtonStyle
  FBPropertyInt State;  // 0 or 1 for a check box
  FBPropertyEvent OnClick;
};

// A strip of tabs, one per item. A tab panel without items shows a single
// untitled tab, number 0, so that ItemIndex always names a tab.
class FBSDK_API FBTabPanel : public FBVisualComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  FBTabPanel();

  FBPropertyStringList Items;
  FBPropertyInt ItemIndex;  // the selected tab
  FBPropertyEvent OnChange;
};

}  // namespace ORSDK2015
