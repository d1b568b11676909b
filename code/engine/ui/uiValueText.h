// Texts bound to values: uiSyncText, the base that stays on its window's
// update list and knows whether its window is drawn, and uiValueText, whose
// "Text" is a template in which the first "<value>" is replaced by one value
// of another object ("Source", "Value"), polled while the window is drawn and
// formatted only when it changed. Substituted values are drawn as they stand:
// a '<' in a city name never starts a tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/uiText.h"
#include "engine/visual/IValueElement.h"

class uiSyncText : public uiText {
  HX_CLASS(uiSyncText)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum : uint8_t { SYNC = 1 };

  uiSyncText() : m_syncFlags(SYNC) {}
  ~uiSyncText() override;

  // Sync: no window above, or a window whose drawing is on.
  void _updateSyncFlag();
  bool isSyncing() const { return (m_syncFlags & SYNC) != 0; }
  // Always: the text polls its values every frame.
  bool _keepUpdating() const override { return true; }

  uint8_t m_syncFlags;
};

// The shown form of a value for value texts and multi-value fields, and the
// assembly of a template with values taken literally.
namespace uiValueFormat {

// Room for the longest shown number.
constexpr size_t kNumberRoom = 64;
// Numbers as UTF-16: INT32, UINT32 (unsigned) and INT64 with the current
// language's digit groups (hxLang::number's text); FLOAT32 with two decimals
// and '.' whatever the process locale. A VALUE is unwrapped first. Written
// so that it ends at the end of room; its first unit and count, or null for
// other types and for arrays. The digits and separators are bytes of their
// own (the French group separator is the single byte 0xA0, a no-break space,
// not a UTF-8 sequence), so each byte is one unit.
const unsigned short* number(const Value* value, unsigned short (&room)[kNumberRoom], size_t& count);
// An integer's units with the language's digit groups, written so that they
// end before end (room for kNumberRoom units before it); the first unit.
const unsigned short* integerUnits(long long value, unsigned short* end);
// The same appended to out; false for what number refuses.
bool appendNumber(std::vector<unsigned short>& out, const Value* value);
// The innermost value of nested VALUEs (null stays null).
const Value* unwrap(const Value* value);
// UTF-8 to UTF-16 (invalid bytes become U+FFFD), appended to out.
void appendUtf8(std::vector<unsigned short>& out, const char* utf8);
// Replaces an owned 8-bit text (MEM_MAIN) by a copy (none for null or empty).
void replaceOwned(char*& owned, const char* text);
// The n bytes at s without the white space at both ends.
std::string trimmed(const char* s, size_t n);

// What a translation through the string table depends on besides its text:
// the table, the languages of files and formatting, and the table's entries
// and variable files (a load or a new variable file changes them). A text
// translated under an equal stamp translates the same.
struct TranslationStamp {
  const void* table = nullptr;
  int fileLanguage = -1, language = -1;
  int entries = 0, variableFiles = 0;
  bool open = false;
  static TranslationStamp now();
  bool operator==(const TranslationStamp&) const = default;
};

// A display text being assembled from template pieces (markup read) and
// values (drawn as they stand).
class Builder {
public:
  // Empties it, keeping the room it has (builders are reused every frame).
  void clear() {
    m_units.clear();
    m_literal.clear();
  }
  void addTemplate(const unsigned short* text, size_t count);
  void addValue(const unsigned short* text, size_t count);
  // Shows the result on the text (nothing rebuilt when it is unchanged).
  void show(uiText* text);
  const std::vector<unsigned short>& units() const { return m_units; }

private:
  std::vector<unsigned short> m_units;
  std::vector<uint32_t> m_literal;  // [start, end) pairs of value units
};

}  // namespace uiValueFormat

class uiValueText : public uiSyncText, public IValueElement {
  HX_CLASS(uiValueText)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Reformat: show the value even when unchanged. Text set: "Text" was set
  // since its translation was kept.
  enum : uint8_t { REFORMAT = 1, TEXT_SET = 2 };

  uiValueText();
  ~uiValueText() override;

  // Each answers true; null or empty: none.
  bool setSource(const char* path);
  bool setValue(const char* name);

  bool _update(float seconds) override;
  void _onNamedRootChanged() override;
  // IValueElement: an unchanged value is shown again while Reformat is set.
  bool _needsRefresh(const Value* value) override;
  // Formats the value and shows it in the template.
  void _refresh(const Value* value) override;
  // Unbound: the template stays as it is shown.
  void _reset() override {}

  char* m_source;  // "Source"; owned, MEM_MAIN
  char* m_value;   // "Value"; owned, MEM_MAIN
  bool m_languageNeutral;
  uint8_t m_formatFlags;

private:
  // Polls the bound value and shows it when it changed: a bound INT32 or
  // UINT32 is read straight from the source's member while the source and
  // record stay those it was bound with; everything else (and every change
  // of binding) goes through the value element's resolution and cache.
  void _pollValue();
  // Shows an integer as _refresh shows it.
  void _showInteger(long long value);
  // Replaces the "Text" with the shown value's own text (a variable or a
  // UTF-16 value), translated by the text's update that follows.
  void _replaceTemplate(const unsigned short* text);
  void _showEmpty();
  // Shows the count units of text in place of the template's "<value>",
  // taken literally; differs: they are known to differ from those shown.
  void _showValue(const unsigned short* text, size_t count, bool differs = false);
  // The translation of "Text" (null: none) and where its "<value>" starts
  // (npos: nowhere), translated again only when "Text" or the stamp changed.
  const std::vector<unsigned short>* _translatedTemplate(size_t& valueAt);
  // What a changing value reads every frame comes first, next to the
  // public flags; the kept template's units last.
  bool m_settingText;
  // The display text holds the kept template's ends around the value (the
  // value alone without one) as last written: a new value replaces only the
  // value's units.
  bool m_endsShown = false;
  // The integer read straight from the source: the object and record it
  // was bound through, the member's address (null: not bound so) and type,
  // and the value last seen.
  struct DirectRead {
    const objNode* source = nullptr;
    const ClassValue* record = nullptr;
    const void* member = nullptr;
    bool isUnsigned = false;
    long long seen = 0;
  } m_direct;
  size_t m_valueAt = std::string::npos;
  const unsigned short* m_templateText = nullptr;  // the "Text" kept (its address only)
  bool m_hasTemplate = false;
  uiValueFormat::TranslationStamp m_templateStamp;
  std::vector<unsigned short> m_templateSource;  // the "Text" translated (terminated)
  std::vector<unsigned short> m_template;        // its translation (unterminated)
};
