// Synced and value texts: polling a bound value, formatting it only when it
// changed and placing it in the translated template.
#include "engine/ui/uiValueText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "config/hxLang.h"
#include "engine/ui/uiWindow.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/ProfileIO.h"
#include "platform/reflect/ClassValue.h"
#include "platform/strings/StrTable.h"

HX_CLASS_IMPL(uiSyncText, uiText) {}

// name               member             setter                   default
HX_CLASS_IMPL(uiValueText, uiSyncText) {
  REG_VALUE_SET("Source",          m_source,          &uiValueText::setSource);
  REG_VALUE_SET("Value",           m_value,           &uiValueText::setValue);
  REG_VALUE    ("LanguageNeutral", m_languageNeutral, true);
  REG_INTERFACE(IValueElement);
}

namespace {
constexpr unsigned short kPlaceholder[] = {'<', 'v', 'a', 'l', 'u', 'e', '>'};
constexpr size_t kPlaceholderLength = sizeof kPlaceholder / sizeof kPlaceholder[0];

// The key of the variable form "T( key )" of an 8-bit text, trimmed; false
// when the text is not of that form.
bool variableKey(const char* s, std::string& key) {
  const size_t n = strlen(s);
  if (n < 3 || s[0] != 'T' || s[1] != '(' || s[n - 1] != ')') return false;
  key = uiValueFormat::trimmed(s + 2, n - 3);
  return true;
}
}  // namespace

// --- formatting -------------------------------------------------------------------------

const Value* uiValueFormat::unwrap(const Value* value) {
  while (value && value->getType() == VAL_VALUE && value->getCount() == 1 && value->data.data.value)
    value = value->data.data.value;
  return value;
}

const unsigned short* uiValueFormat::integerUnits(long long value, unsigned short* end) {
  const unsigned long long magnitude = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
  return hxLang::groupDigits(value < 0, magnitude, (unsigned short)hxLang::groupSeparator(), end);
}

const unsigned short* uiValueFormat::number(const Value* value, unsigned short (&room)[kNumberRoom], size_t& count) {
  static_assert(kNumberRoom >= (size_t)hxLang::kMaxGroupedUnits);
  value = unwrap(value);
  if (!value || value->getCount() != 1) return nullptr;
  unsigned short* const end = room + kNumberRoom;
  const unsigned short* start = nullptr;
  auto integer = [&](long long v) { start = integerUnits(v, end); };
  switch (value->getType()) {
    case VAL_INT32: integer(value->data.data.i32); break;
    case VAL_UINT32: integer((long long)value->data.data.u32); break;
    case VAL_INT64:  // held behind a pointer
      if (!value->data.data.i64p) return nullptr;
      integer(*value->data.data.i64p);
      break;
    case VAL_FLOAT32: {
      // Two decimals with '.', independent of LC_NUMERIC.
      char text[kNumberRoom];
      const std::to_chars_result r = std::to_chars(text, text + sizeof text, value->data.data.f32, std::chars_format::fixed, 2);
      if (r.ec != std::errc()) return nullptr;
      unsigned short* p = end - (r.ptr - text);
      start = p;
      for (const char* c = text; c != r.ptr; ++c) *p++ = (unsigned char)*c;
      break;
    }
    default: return nullptr;
  }
  count = size_t(end - start);
  return start;
}

bool uiValueFormat::appendNumber(std::vector<unsigned short>& out, const Value* value) {
  unsigned short room[kNumberRoom];
  size_t count = 0;
  const unsigned short* units = number(value, room, count);
  if (!units) return false;
  out.insert(out.end(), units, units + count);
  return true;
}

void uiValueFormat::appendUtf8(std::vector<unsigned short>& out, const char* utf8) {
  if (!utf8 || !*utf8) return;
  const size_t at = out.size();
  out.resize(at + ProfileIO::utf16Length(utf8) + 1);
  ProfileIO::decodeUtf8(utf8, out.data() + at);
  out.pop_back();  // the terminating 0
}

void uiValueFormat::replaceOwned(char*& owned, const char* text) {
  char* copy = (text && *text) ? ValueData::dupString(text, MEM_MAIN) : nullptr;
  MemoryManager::Free(MEM_MAIN, owned);
  owned = copy;
}

std::string uiValueFormat::trimmed(const char* s, size_t n) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t begin = 0, end = n;
  while (begin < end && space(s[begin])) ++begin;
  while (end > begin && space(s[end - 1])) --end;
  return std::string(s + begin, end - begin);
}

uiValueFormat::TranslationStamp uiValueFormat::TranslationStamp::now() {
  TranslationStamp t;
  t.table = g_strTable;
  t.fileLanguage = (int)File::getLanguage();
  t.language = (int)hxLang::getLanguage();
  if (g_strTable) {
    t.entries = g_strTable->getEntryCount();
    t.variableFiles = g_strTable->getVariableFileCount();
    t.open = g_strTable->isOpen();
  }
  return t;
}

void uiValueFormat::Builder::addTemplate(const unsigned short* text, size_t count) {
  m_units.insert(m_units.end(), text, text + count);
}

void uiValueFormat::Builder::addValue(const unsigned short* text, size_t count) {
  if (!count) return;
  m_literal.push_back((uint32_t)m_units.size());
  m_units.insert(m_units.end(), text, text + count);
  m_literal.push_back((uint32_t)m_units.size());
}

void uiValueFormat::Builder::show(uiText* text) {
  m_units.push_back(0);
  text->_setLiteralText(m_units.data(), m_literal.data(), (uint32_t)(m_literal.size() / 2));
  m_units.pop_back();
}

// --- synced texts -------------------------------------------------------------------------

uiSyncText::~uiSyncText() {}

void uiSyncText::_updateSyncFlag() {
  const uiWindow* window = getWindow() ? getWindow() : findAncestor<uiWindow>();  // the element's window is the nearest
  if (!window || window->isRenderOn()) m_syncFlags |= SYNC;
  else m_syncFlags &= (uint8_t)~SYNC;
}

// --- value texts ---------------------------------------------------------------------------

uiValueText::uiValueText()
    : m_source(nullptr), m_value(nullptr), m_languageNeutral(true), m_formatFlags(REFORMAT), m_settingText(false) {}

uiValueText::~uiValueText() {
  MemoryManager::Free(MEM_MAIN, m_source);
  MemoryManager::Free(MEM_MAIN, m_value);
}

bool uiValueText::setSource(const char* path) {
  uiValueFormat::replaceOwned(m_source, path);
  _setSource(m_source);
  return true;
}

bool uiValueText::setValue(const char* name) {
  uiValueFormat::replaceOwned(m_value, name);
  _setValue(m_value);
  return true;
}

void uiValueText::_onNamedRootChanged() {
  // A path through a named root may lead elsewhere now.
  if (m_source && strchr(m_source, '>')) _setSource(m_source);
  uiSyncText::_onNamedRootChanged();
}

bool uiValueText::_needsRefresh(const Value* value) {
  return (m_formatFlags & REFORMAT) != 0 || IValueElement::_needsRefresh(value);
}

bool uiValueText::_update(float seconds) {
  // A new template (not one this text put in place of it) is shown again.
  if ((m_textFlags & TEXT_CHANGED) && !m_settingText) m_formatFlags |= REFORMAT;
  if (m_textFlags & TEXT_CHANGED) m_formatFlags |= TEXT_SET;
  m_settingText = false;
  _updateSyncFlag();
  if (m_syncFlags & SYNC) _pollValue();
  return uiSyncText::_update(seconds);
}

namespace {
// The integer an INT32 or UINT32 datum holds (unsigned taken as such).
long long integerOf(const void* word, bool isUnsigned) {
  return isUnsigned ? (long long)*static_cast<const uint32_t*>(word) : (long long)*static_cast<const int32_t*>(word);
}
}  // namespace

void uiValueText::_pollValue() {
  DirectRead& d = m_direct;
  if (d.member) {
    if (!(m_formatFlags & REFORMAT) && getSource() == d.source && getResolvedValue() == d.record &&
        !(getValueFlags() & (RESOLVE_SOURCE | RESOLVE_VALUE))) {
      const long long now = integerOf(d.member, d.isUnsigned);
      if (now != d.seen) {
        // Another integer never formats to the units shown for the last one.
        d.seen = now;
        _showInteger(now);
      }
      return;
    }
    // The element's cached copy holds the value seen when the direct read
    // began: one seen since is shown again by the refresh that follows.
    if (integerOf(&getCachedValue().data.data, d.isUnsigned) != d.seen) m_formatFlags |= REFORMAT;
    d = DirectRead();
  }
  _updateValue(this);
  // Bound now to one INT32 or UINT32, with the cache holding the member's
  // value: read it directly from the next update on.
  objNode* source = getSource();
  const ClassValue* record = getResolvedValue();
  if (!source || !record || (getValueFlags() & (RESOLVE_SOURCE | RESOLVE_VALUE)) || record->getCount() != 1) return;
  const e_ValueType type = record->getValueType();
  const Value& cached = getCachedValue();
  if ((type != VAL_INT32 && type != VAL_UINT32) || !cached.type.sameAs(record->getType())) return;
  d.source = source;
  d.record = record;
  d.member = record->getMemberAddress(source);
  d.isUnsigned = type == VAL_UINT32;
  d.seen = integerOf(&cached.data.data, d.isUnsigned);
}

void uiValueText::_showInteger(long long value) {
  unsigned short room[uiValueFormat::kNumberRoom];
  unsigned short* const end = room + uiValueFormat::kNumberRoom;
  const unsigned short* units = uiValueFormat::integerUnits(value, end);
  _showValue(units, size_t(end - units), true);
}

void uiValueText::_replaceTemplate(const unsigned short* text) {
  m_settingText = true;
  m_formatFlags |= TEXT_SET;  // shown by this update, before the next one looks
  setText(text);
}

void uiValueText::_showEmpty() {
  _setupText(0);
  _updateChars();
  m_textFlags &= (uint8_t)~TEXT_CHANGED;
}

void uiValueText::_refresh(const Value* shown) {
  m_formatFlags &= (uint8_t)~REFORMAT;
  const Value* value = uiValueFormat::unwrap(shown);
  if (!value) return _showEmpty();
  const e_ValueType type = value->getType();
  if (type == VAL_UTF16) return _replaceTemplate(value->data.data.utf16);
  if (type != VAL_STRING) {
    // Numbers: formatted straight into units, with no room taken from the heap.
    unsigned short room[uiValueFormat::kNumberRoom];
    size_t count = 0;
    const unsigned short* units = uiValueFormat::number(value, room, count);
    if (!units) return _showEmpty();
    return _showValue(units, count);
  }
  const char* str = value->data.data.str;
  if (!str) return _showEmpty();
  std::string key;
  if (variableKey(str, key)) {
    uint16_t* text = nullptr;
    if (!key.empty() && g_strTable) g_strTable->translateVariable(key.c_str(), text, MEM_TEMP);
    if (text && *text) {
      _replaceTemplate(reinterpret_cast<const unsigned short*>(text));
    } else {
      // The whole form, each byte one unit, through the table.
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(str);
      std::vector<unsigned short> latin1(bytes, bytes + strlen(str) + 1);
      unsigned short* translated = nullptr;
      _translateText(latin1.data(), translated, MEM_TEMP);
      _replaceTemplate(translated);
      MemoryManager::Free(MEM_TEMP, translated);
    }
    MemoryManager::Free(MEM_TEMP, text);
    return;
  }
  if ((hxLang::getLanguage() != hxLang::ENGLISH && !m_languageNeutral) || !*str) return _showEmpty();
  // Scratch room reused by every refresh (the interface runs on one thread).
  static thread_local std::vector<unsigned short> s;
  s.clear();
  uiValueFormat::appendUtf8(s, str);
  _showValue(s.data(), s.size());
}

void uiValueText::_showValue(const unsigned short* text, size_t count, bool differs) {
  size_t at = std::string::npos;
  const std::vector<unsigned short>* translated = _translatedTemplate(at);
  if (m_endsShown && _replaceLiteralValue(text, count, differs)) {
    // The same ends as last written: only the value's units change.
  } else if (translated && at != std::string::npos) {
    const size_t rest = at + kPlaceholderLength;
    _setLiteralText(translated->data(), at, text, count, translated->data() + rest, translated->size() - rest);
  } else {
    _setLiteralText(nullptr, 0, text, count, nullptr, 0);  // no template, or none with a place for the value
  }
  m_endsShown = true;
  m_textFlags &= (uint8_t)~TEXT_CHANGED;
}

const std::vector<unsigned short>* uiValueText::_translatedTemplate(size_t& valueAt) {
  // The same "Text" under the same stamp. Its units are compared only when it
  // may differ: it was set since (a new one may take the old one's address)
  // or it is another string.
  bool same = !m_templateSource.empty() && uiValueFormat::TranslationStamp::now() == m_templateStamp;
  const bool compare = (m_formatFlags & TEXT_SET) || (m_textFlags & TEXT_CHANGED) || m_text != m_templateText;
  m_formatFlags &= (uint8_t)~TEXT_SET;
  m_templateText = m_text;
  if (same && compare) {
    const unsigned short* a = m_templateSource.data();
    const unsigned short* b = m_text ? m_text : &m_templateSource.back();  // no Text: an empty one
    for (size_t i = 0; same; ++i) {
      if (a[i] != b[i]) same = false;
      else if (!a[i]) break;
    }
  }
  if (!same) {
    m_endsShown = false;
    const size_t n = m_text ? ValueData::utf16Length(m_text) : 0;
    m_templateSource.clear();
    if (m_text) m_templateSource.assign(m_text, m_text + n);
    m_templateSource.push_back(0);
    m_template.clear();
    m_hasTemplate = false;
    m_valueAt = std::string::npos;
    unsigned short* translated = nullptr;
    if (n) _getTranslatedValue(m_text, translated, MEM_TEMP);
    if (translated) {
      m_hasTemplate = true;
      m_template.assign(translated, translated + ValueData::utf16Length(translated));
      const auto found = std::search(m_template.begin(), m_template.end(), kPlaceholder, kPlaceholder + kPlaceholderLength);
      if (found != m_template.end()) m_valueAt = size_t(found - m_template.begin());
    }
    MemoryManager::Free(MEM_TEMP, translated);
    // The stamp after translating: a text the table had not held is entered by then.
    m_templateStamp = uiValueFormat::TranslationStamp::now();
  }
  valueAt = m_valueAt;
  return m_hasTemplate ? &m_template : nullptr;
}
