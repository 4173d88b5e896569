/*
 * Reads, edits and writes sectioned key=value text while keeping the lines it does not understand.
 * Parse turns the text into an ordered list of lines and indexes the entries by section and key;
 * Find reads through that index, and ToText walks the list. Set refuses text that would not read
 * back as the same entry, then changes the indexed line or inserts a new one. The index holds
 * plain pointers into lines owned by the list, so both must change together.
 */
#include "fbsdk/host/config_document.h"

#include "utf8.h"

namespace ORSDK2015::host {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A key written first in a file would read back as a byte-order mark.
bool StartsWithByteOrderMark(std::string_view text) { return text.substr(0, kByteOrderMark.size()) == kByteOrderMark; }

bool HasLineBreakOrNul(std::string_view text) {
  // The length is given because the NUL in the literal would otherwise end the set of characters.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// The kind decides which fields count. Sections and entries are rebuilt from their parts, so a
// line "  a = 1" is written back as "a=1", while other lines return as they were read.
struct ConfigDocument::Line {
  enum class Kind { kOther, kSection, kEntry };
  Kind kind = Kind::kOther;
  std::string text;     // kOther: the line as it was
  std::string section;  // kSection: its name; kEntry: the section it belongs to
  std::string key;
  std::string value;

  std::string ToText() const {
    switch (kind) {
      case Kind::kSection:
        return "[" + section + "]";
      case Kind::kEntry:
        return key + "=" + value;
      case Kind::kOther:
        break;
    }
    return text;
  }
};

ConfigDocument::ConfigDocument() = default;
ConfigDocument::ConfigDocument(ConfigDocument&&) noexcept = default;
ConfigDocument& ConfigDocument::operator=(ConfigDocument&&) noexcept = default;
ConfigDocument::~ConfigDocument() = default;

ConfigDocument ConfigDocument::Parse(std::string_view text) {
  ConfigDocument document;
  if (StartsWithByteOrderMark(text)) {
    document.mByteOrderMark = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  std::string section;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A last line without a line feed is taken whole and ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    auto line = std::make_unique<Line>();
    line->text = std::string(raw);
    const std::string_view trimmed = Trim(raw);
    // A carriage return inside a line is a line break that the file cannot
    // hold in a value (Set refuses it), so such a line is kept, not read.
    const bool readable =
        raw.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos && detail::IsValidUtf8(raw);
    if (!readable) {
      // Ignored lines are counted but still stored below, so they survive a rewrite.
      ++document.mIgnoredLines;
    } else if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
      // blank or comment
    } else if (trimmed.front() == '[') {
      const std::string_view name = trimmed.substr(1, trimmed.size() - 1);
      // The size test comes first because name is empty for a lone "[", and name.size() - 1 would
      // wrap around. For "[a]b]" the part before the final bracket is "a]b", which holds another
      // bracket, so the line is no header.
      if (trimmed.size() >= 2 && trimmed.back() == ']' &&
          name.substr(0, name.size() - 1).find(']') == std::string_view::npos) {
        line->kind = Line::Kind::kSection;
        section = std::string(Trim(name.substr(0, name.size() - 1)));
        line->section = section;
      } else {
        // The current section stays as it was, so entries after a malformed header still belong to
        // the previous one.
        ++document.mIgnoredLines;
      }
    } else if (const std::size_t equals = trimmed.find('='); equals != std::string_view::npos &&
                                                             !Trim(trimmed.substr(0, equals)).empty() &&
                                                             !StartsWithByteOrderMark(trimmed)) {
      line->kind = Line::Kind::kEntry;
      line->section = section;
      line->key = std::string(Trim(trimmed.substr(0, equals)));
      // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c".
      line->value = std::string(Trim(trimmed.substr(equals + 1)));
      // When a key repeats within a section, the last line wins for Find and Set; the earlier ones
      // stay in the text. The pointer remains good as the list grows because each line is a
      // separate allocation.
      document.mEntries[{line->section, line->key}] = line.get();
    } else {
      ++document.mIgnoredLines;
    }
    document.mLines.push_back(std::move(line));
  }
  return document;
}

// Null means no such entry, while an entry without a value gives an empty string. The result
// points into the document, and a Set of the same key changes it.
const std::string* ConfigDocument::Find(std::string_view section, std::string_view key) const {
  const auto found = mEntries.find({std::string(Trim(section)), std::string(Trim(key))});
  return found == mEntries.end() ? nullptr : &found->second->value;
}

Status ConfigDocument::Set(std::string_view sectionText, std::string_view keyText, std::string_view valueText,
                           std::string_view comment) {
  // Trimmed as Parse trims, so the stored text equals what a later read returns.
  const std::string_view section = Trim(sectionText), key = Trim(keyText), value = Trim(valueText);
  for (std::string_view text : {section, key, value, comment}) {
    if (HasLineBreakOrNul(text)) return Status::Error("line breaks and NUL characters cannot be stored");
    if (!detail::IsValidUtf8(text)) return Status::Error("text that is not valid UTF-8 cannot be stored");
  }
  if (key.empty()) return Status::Error("an empty key cannot be stored");
  // Each of these would change meaning when read back: a key "a=b" would split at its "=", and a
  // leading ";" would turn the entry into a comment.
  if (key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '#' || key.front() == '[' ||
      StartsWithByteOrderMark(key)) {
    return Status::Error(
        "key \"" + std::string(key) +
        "\" cannot be stored: it contains \"=\" or starts with \";\", \"#\", \"[\" or a byte-order mark");
  }
  if (section.find(']') != std::string_view::npos) {
    return Status::Error("section \"" + std::string(section) + "\" cannot be stored: it contains \"]\"");
  }

  const std::pair<std::string, std::string> id{std::string(section), std::string(key)};
  if (const auto found = mEntries.find(id); found != mEntries.end()) {
    // The line keeps its place, and the given comment is not used for an existing entry.
    found->second->value = std::string(value);
    return Status::Ok();
  }

  auto entry = std::make_unique<Line>();
  entry->kind = Line::Kind::kEntry;
  entry->section = id.first;
  entry->key = id.second;
  entry->value = std::string(value);
  std::unique_ptr<Line> commentLine;
  if (!comment.empty()) {
    commentLine = std::make_unique<Line>();
    commentLine->text = "; " + std::string(comment);
  }

  // After the last entry of the section's last block, else right after its
  // header; a section that does not exist yet goes at the end (the unnamed
  // section at the start).
  std::size_t insertAt = mLines.size();
  // The unnamed section needs no header: it is the part before the first one, so it always counts
  // as found.
  bool sectionFound = section.empty();
  std::string current;
  if (section.empty()) insertAt = 0;
  // With the lines "[a]", "x=1", "" and "[b]", a new key in "a" first gets position 1 from the
  // header and then 2 from the entry, so it lands above the blank line.
  for (std::size_t i = 0; i < mLines.size(); ++i) {
    const Line& line = *mLines[i];
    if (line.kind == Line::Kind::kSection) {
      current = line.section;
      if (current == section) {
        sectionFound = true;
        insertAt = i + 1;
      }
    } else if (line.kind == Line::Kind::kEntry && current == section) {
      insertAt = i + 1;
    }
  }
  // Taken now because entry is moved into the list before the index is updated.
  Line* stored = entry.get();
  if (!sectionFound) {
    std::vector<std::unique_ptr<Line>> added;
    // A blank line separates the new section, unless the text is empty or already ends with one.
    if (!mLines.empty() && !Trim(mLines.back()->ToText()).empty()) added.push_back(std::make_unique<Line>());
    auto header = std::make_unique<Line>();
    header->kind = Line::Kind::kSection;
    header->section = id.first;
    added.push_back(std::move(header));
    if (commentLine) added.push_back(std::move(commentLine));
    added.push_back(std::move(entry));
    for (auto& line : added) mLines.push_back(std::move(line));
  } else {
    if (commentLine) {
      mLines.insert(mLines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(commentLine));
      // The entry then follows its comment.
      ++insertAt;
    }
    mLines.insert(mLines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
  }
  mEntries[id] = stored;
  return Status::Ok();
}

// Each line ends with a single line feed, so carriage returns at line ends and a missing final
// line break are not reproduced.
std::string ConfigDocument::ToText() const {
  std::string text = mByteOrderMark ? std::string(kByteOrderMark) : std::string();
  for (const auto& line : mLines) {
    text += line->ToText();
    text += '\n';
  }
  return text;
}

}  // namespace ORSDK2015::host
