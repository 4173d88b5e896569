/*
 * Reads, writes, checks and carries out scripted input to a device's panel. ParseUIAction turns
 * text into an action without looking at a panel, and FormatUIAction gives the text back, also for
 * error messages. CheckUIAction and ApplyUIAction both go through Host::UsePanel and FindTarget,
 * so a check applies the same test of region and control class as the action itself; the item
 * named by a value is looked up when the action is applied.
 */
#include "animhost/ui_action.h"

#include <charconv>

#include "animhost/time_text.h"
#include "fbsdk/fbcontrols.h"
#include "fbsdk/host/panel_input.h"

using namespace ORSDK2015;
using host::Status;

namespace animhost {
namespace {

struct VerbName {
  UIAction::Verb verb;
  const char* name;
  bool takesValue;
};
// Parsing and formatting both read this table. A new verb needs a row here, a case in FindTarget
// and one in Apply, and a mention in the unknown verb message of ParseUIAction.
constexpr VerbName kVerbs[] = {
    {UIAction::Verb::kClick, "click", false},
    {UIAction::Verb::kType, "type", true},
    {UIAction::Verb::kSelect, "select", true},
    {UIAction::Verb::kTab, "tab", true},
};

const VerbName& NameOf(UIAction::Verb verb) {
  for (const VerbName& entry : kVerbs) {
    if (entry.verb == verb) return entry;
  }
  return kVerbs[0];
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// What the user may do with a control, by its class.
struct ControlKind {
  const char* article;  // "a button"
  const char* verb;     // the verb that works on it, or null
};
// The first matching class decides. The verbs given here have to agree with the classes FindTarget
// accepts, or the advice in WrongKind would lead to another refusal.
ControlKind KindOf(const FBVisualComponent& control) {
  if (control.Is(FBButton::TypeInfo)) return {"a button", "click"};
  if (control.Is(FBEdit::TypeInfo)) return {"an edit", "type"};
  if (control.Is(FBList::TypeInfo)) return {"a list", "select"};
  if (control.Is(FBTabPanel::TypeInfo)) return {"a tab panel", "tab"};
  if (control.Is(FBLabel::TypeInfo)) return {"a label", nullptr};
  if (control.Is(FBLayout::TypeInfo)) return {"a layout", nullptr};
  return {"a control that takes no input", nullptr};
}

// A click on an edit called Name reads: "Name" is an edit, not a button; use type.
Status WrongKind(const UIAction& action, const FBVisualComponent& control, const char* wanted) {
  const ControlKind kind = KindOf(control);
  return Status::Error(Quoted(action.region) + " is " + kind.article + ", not " + wanted +
                       (kind.verb ? std::string("; use ") + kind.verb : std::string("; it takes no input")));
}

// The item with the value as its text, else the item of that number.
Status ItemOf(const FBPropertyStringList& items, const UIAction& action, int& index) {
  // Text goes before number, so in a list with an item called "2" the value 2 picks that item,
  // wherever it stands, and not item number 2.
  index = items.Find(action.value.c_str());
  if (index >= 0) return Status::Ok();
  const std::string_view value = action.value;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
  // The whole value has to be a number: "2x" stops short of the end and is refused, and "-1"
  // parses but is below 0.
  if (error == std::errc() && end == value.data() + value.size() && index >= 0) return Status::Ok();
  std::string texts;
  // Lists the items with their numbers, as in 0 "Walk", 1 "Run", since either form is accepted as
  // a value.
  for (int i = 0; i < items.GetCount(); ++i) {
    texts += (texts.empty() ? "" : ", ") + std::to_string(i) + " " + Quoted(items.GetAt(i));
  }
  return Status::Error(Quoted(action.region) + " has no item " + Quoted(value) + "; it has " +
                       (texts.empty() ? std::string("none") : texts));
}

// The control the action is for, when the region holds one of the verb's kind.
Status FindTarget(FBLayout& panel, const UIAction& action, FBVisualComponent*& control) {
  // A failed lookup returns before control is used, as the checks below dereference it.
  if (Status found = host::FindPanelControl(panel, action.region, control); !found) return found;
  switch (action.verb) {
    case UIAction::Verb::kClick:
      return control->Is(FBButton::TypeInfo) ? Status::Ok() : WrongKind(action, *control, "a button");
    case UIAction::Verb::kType:
      return control->Is(FBEdit::TypeInfo) ? Status::Ok() : WrongKind(action, *control, "an edit");
    case UIAction::Verb::kSelect:
      return control->Is(FBList::TypeInfo) ? Status::Ok() : WrongKind(action, *control, "a list");
    case UIAction::Verb::kTab:
      return control->Is(FBTabPanel::TypeInfo) ? Status::Ok() : WrongKind(action, *control, "a tab panel");
  }
  return Status::Error("unknown verb");
}

Status Apply(FBLayout& panel, const UIAction& action) {
  FBVisualComponent* control = nullptr;
  // The static casts below rely on this: FindTarget has matched the control's class to the verb,
  // and Apply must not go on without its Ok.
  if (Status found = FindTarget(panel, action, control); !found) return found;
  switch (action.verb) {
    case UIAction::Verb::kClick:
      return host::ClickButton(static_cast<FBButton&>(*control));
    case UIAction::Verb::kType:
      return host::CommitEditText(static_cast<FBEdit&>(*control), action.value);
    case UIAction::Verb::kSelect: {
      auto& list = static_cast<FBList&>(*control);
      int index = -1;
      if (Status item = ItemOf(list.Items, action, index); !item) return item;
      return host::SelectListItem(list, index);
    }
    case UIAction::Verb::kTab: {
      auto& tabs = static_cast<FBTabPanel&>(*control);
      int index = -1;
      if (Status item = ItemOf(tabs.Items, action, index); !item) return item;
      return host::SelectTab(tabs, index);
    }
  }
  return Status::Error("unknown verb");
}

}  // namespace

Status ParseUIAction(std::string_view text, UIAction& action) {
  const auto failed = [text](const std::string& what) {
    return Status::Error("ui action " + Quoted(text) + ": " + what);
  };
  const std::size_t timeEnd = text.find(':');
  // A missing first colon carries over as npos, so the one test below covers text with no colon
  // and text with just one.
  const std::size_t verbEnd = timeEnd == std::string_view::npos ? timeEnd : text.find(':', timeEnd + 1);
  if (verbEnd == std::string_view::npos) {
    return failed("expected TIME:VERB:REGION[=VALUE], as in 2s:click:ButtonPause");
  }
  UIAction parsed;
  const std::string_view time = text.substr(0, timeEnd);
  if (!ParseTime(time, parsed.at)) {
    return failed("the time " + Quoted(time) + " is not " + kTimeSyntax);
  }
  const std::string_view verb = text.substr(timeEnd + 1, verbEnd - timeEnd - 1);
  const VerbName* known = nullptr;
  for (const VerbName& entry : kVerbs) {
    if (verb == entry.name) known = &entry;
  }
  if (!known) return failed("unknown verb " + Quoted(verb) + "; the verbs are click, type, select and tab");
  parsed.verb = known->verb;
  // Only the first two colons and the first "=" after them split the text: 2s:type:Name=a:b=c has
  // the region Name and the value a:b=c.
  const std::string_view target = text.substr(verbEnd + 1);
  const std::size_t equals = target.find('=');
  // Without an "=", equals is npos and substr takes the whole target as the region.
  parsed.region = std::string(target.substr(0, equals));
  if (parsed.region.empty()) return failed("no region name after " + Quoted(verb));
  if (!known->takesValue && equals != std::string_view::npos) {
    return failed(std::string(known->name) + " takes no value; give the region alone");
  }
  if (known->takesValue) {
    if (equals == std::string_view::npos) {
      return failed(std::string(known->name) + " needs a value: " + known->name + ":" + parsed.region + "=VALUE");
    }
    parsed.value = std::string(target.substr(equals + 1));
    // An empty value is allowed for type, where it stands for empty text; select and tab need
    // something to look an item up by.
    if (parsed.verb != UIAction::Verb::kType && parsed.value.empty()) {
      return failed(std::string(known->name) + " needs an item's text or number after \"=\"");
    }
  }
  // The caller's action is written here and nowhere earlier, so a failed parse leaves it
  // unchanged.
  action = std::move(parsed);
  return Status::Ok();
}

std::string FormatUIAction(const UIAction& action) {
  const VerbName& verb = NameOf(action.verb);
  std::string text = TimeArgument(action.at) + ":" + verb.name + ":" + action.region;
  // The value is added as it is, without quoting, because ParseUIAction takes everything after the
  // first "=" literally.
  if (verb.takesValue) text += "=" + action.value;
  return text;
}

// Finds the control and tests its class without touching it. The pointer stays inside the
// callback, and ApplyUIAction looks the control up again.
Status CheckUIAction(Host& host, FBDevice& device, const UIAction& action) {
  const Status found = host.UsePanel(device, [&action](FBDeviceLayout& panel) {
    FBVisualComponent* control = nullptr;
    return FindTarget(panel, action, control);
  });
  if (found) return found;
  return Status::Error("ui action " + Quoted(FormatUIAction(action)) + ": " + found.message());
}

// Lookup and input happen in one UsePanel call, so the control found is used within the same
// callback. An error gets the action's text in front, which tells several actions apart.
Status ApplyUIAction(Host& host, FBDevice& device, const UIAction& action) {
  const Status applied = host.UsePanel(device, [&action](FBDeviceLayout& panel) { return Apply(panel, action); });
  if (applied) return applied;
  return Status::Error("ui action " + Quoted(FormatUIAction(action)) + ": " + applied.message());
}

}  // namespace animhost
