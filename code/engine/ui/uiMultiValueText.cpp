// Multi-value texts: the fields of the template, their sources and the
// assembly of the shown text.
#include "engine/ui/uiMultiValueText.h"

#include <cstring>
#include <string>

#include "config/hxLang.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objVariable.h"

HX_CLASS_IMPL(uiMultiValueText, uiSyncText) {
  REG_CHILD_FILTER("uiMultiValueText::ValueSource", CHILD_FILTER_ALLOW);
}

// name       member     setter                                   default
HX_CLASS_IMPL_EX(uiMultiValueText::ValueSource, "ValueSource", &uiMultiValueText::s_typeInfo,
                 &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE_SET("Source", m_source, &uiMultiValueText::ValueSource::setSource);
  REG_VALUE_SET("Value",  m_value,  &uiMultiValueText::ValueSource::setValue);
}

namespace {
// Two nulls are the same and a null differs from any text, so once m_builtOn has been dropped, the
// next real translation builds the fields again.
bool sameTranslation(const unsigned short* a, const unsigned short* b) {
  if (!a || !b) return a == b;
  return ValueData::compareText(a, b) == 0;
}

// The field name between '<' and '>': narrowed to 8 bits and trimmed.
std::string fieldName(const unsigned short* from, size_t count) {
  // The range has no terminator of its own, as it is cut out of the template, so one is added
  // before narrowing.
  std::vector<unsigned short> units(from, from + count);
  units.push_back(0);
  std::string name(count + 1, '\0');
  uiText_narrowForLog(units.data(), name.data(), name.size());
  // The buffer was sized for count + 1 characters, so the name's length is taken up to its first
  // zero and not from size().
  return uiValueFormat::trimmed(name.c_str(), strlen(name.c_str()));
}
}  // namespace

// --- value sources -------------------------------------------------------------------

uiMultiValueText::ValueSource::~ValueSource() {
  MemoryManager::Free(MEM_MAIN, m_source);
  MemoryManager::Free(MEM_MAIN, m_value);
}

bool uiMultiValueText::ValueSource::setSource(const char* path) {
  uiValueFormat::replaceOwned(m_source, path);
  _setSource(m_source);
  return true;
}

bool uiMultiValueText::ValueSource::setValue(const char* name) {
  uiValueFormat::replaceOwned(m_value, name);
  _setValue(m_value);
  return true;
}

// The source path is resolved from the parent text, so a source without such a parent has nothing
// to read. One false here makes the text's _update skip the values for that pass.
bool uiMultiValueText::ValueSource::update() {
  uiMultiValueText* text = hxCast<uiMultiValueText>(getParent());
  if (!text) return false;
  _updateValue(text);
  return getSource() && getResolvedValue();
}

bool uiMultiValueText::ValueSource::_onNewParent() {
  if (!objNamedNode::_onNewParent()) return false;
  // A new child may be the source a field was missing, or may now win over a variable of the same
  // name, so the fields are looked up again.
  if (uiMultiValueText* text = hxCast<uiMultiValueText>(getParent())) text->_rebuildSyncNodes();
  return true;
}

void uiMultiValueText::ValueSource::_onLeaveParent() {
  // The text is marked before the base handles the leave, so the mark does not depend on the
  // parent link outlasting that call.
  if (uiMultiValueText* text = hxCast<uiMultiValueText>(getParent())) text->_rebuildSyncNodes();
  objNamedNode::_onLeaveParent();
}

// --- the text ----------------------------------------------------------------------------

uiMultiValueText::~uiMultiValueText() { _freeSyncNodes(); }

// The field list and the translation it was built on go together: the positions in the nodes mean
// nothing for another text.
void uiMultiValueText::_freeSyncNodes() {
  m_syncNodes.clear();
  MemoryManager::Free(MEM_MAIN, m_builtOn);
  m_builtOn = nullptr;
}

// Only marks the fields; the next _update parses the template, so several changes in between cost
// one rebuild.
bool uiMultiValueText::setText(const unsigned short* text) {
  _rebuildSyncNodes();
  return uiSyncText::setText(text);
}

bool uiMultiValueText::setText(const char* text) {
  _rebuildSyncNodes();
  return uiSyncText::setText(text);
}

void uiMultiValueText::_onNamedRootChanged() {
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (ValueSource* source = hxCast<ValueSource>(n))
      if (source->m_source && strchr(source->m_source, '>')) source->_setSource(source->m_source);
  uiSyncText::_onNamedRootChanged();
}

unsigned short* uiMultiValueText::_translateTemplate() {
  unsigned short* translated = nullptr;
  if (m_text && *m_text) _getTranslatedValue(m_text, translated, MEM_TEMP);
  return translated;
}

// Fields are gathered in a local list and taken over only when the whole translation parses, so a
// failure leaves no fields and a null m_builtOn.
bool uiMultiValueText::_cacheSyncNodes(const unsigned short* translation) {
  _freeSyncNodes();
  if (!translation) return false;
  std::vector<SyncNode> nodes;
  for (size_t i = 0; translation[i]; ++i) {
    if (translation[i] != '<') continue;
    size_t close = i + 1;
    while (translation[close] && translation[close] != '>') ++close;
    // One unclosed '<' gives up the whole template, including the fields already found before it.
    if (!translation[close]) return false;
    // In "Pop: <Population>!" the '<' is at 5 and the '>' at 16, so the name is the 10 units from
    // 6 on.
    const std::string name = fieldName(translation + i + 1, close - i - 1);
    if (objNode::ValidateName(name.c_str())) {
      SyncNode node;
      node.start = (uint32_t)i;
      node.end = (uint32_t)close;
      // A ValueSource is looked for first and so wins over a variable of the same name; isVariable
      // records which cast the other methods may use.
      objNode* source = _find(name.c_str(), &ValueSource::s_typeInfo, this, nullptr);
      if (!source) {
        source = _find(name.c_str(), &objVariable::s_typeInfo, this, nullptr);
        node.isVariable = source != nullptr;
      }
      if (!source) {
        TW_LOG_ERROR("^R[ ^Y%s^^ ] Failed to find value source: %s^^\f",
                              getName(), name.c_str());
        return false;
      }
      node.source = source;
      nodes.push_back(std::move(node));
    }
    // Reading goes on after the '>', so a '<' inside a tag opens no field: "<a<b>" is one tag with
    // the content "a<b".
    i = close;
  }
  m_syncNodes = std::move(nodes);
  // The caller frees the translation, so a copy is kept to compare with the next one.
  m_builtOn = ValueData::dupUtf16(translation, MEM_MAIN);
  return true;
}

bool uiMultiValueText::_buildString(const SyncNode& node, std::vector<unsigned short>& out) const {
  objNode* source = node.source.get();
  if (!source) return false;
  const Value* value = node.isVariable ? &static_cast<objVariable*>(source)->value()
                                       : &static_cast<ValueSource*>(source)->getCachedValue();
  value = uiValueFormat::unwrap(value);
  if (!value) return false;
  if (value->getType() == VAL_STRING) {
    if (hxLang::getLanguage() != hxLang::ENGLISH) return true;  // strings show in English only
    // An empty 8-bit string counts as a failure here, while in another language the field is left
    // blank and succeeds.
    const char* str = value->data.data.str;
    if (!str || !*str) return false;
    uiValueFormat::appendUtf8(out, str);
    return true;
  }
  if (value->getType() == VAL_UTF16) {
    for (const unsigned short* p = value->data.data.utf16; p && *p; ++p) out.push_back(*p);
    return true;
  }
  return uiValueFormat::appendNumber(out, value);
}

// Works in two passes: every field is formatted first, and the text is assembled only if all
// succeeded. After a failed field the text shown before stays.
bool uiMultiValueText::_syncValues() {
  unsigned short* translation = _translateTemplate();
  // A translation other than the one the fields were built on (a language
  // switch) has its own field positions.
  if (!sameTranslation(translation, m_builtOn) && !_cacheSyncNodes(translation)) {
    MemoryManager::Free(MEM_TEMP, translation);
    m_textFlags |= TEXT_CHANGED;  // the template alone, as a plain text
    return false;
  }
  // The buffers are kept between calls to reuse their memory and never shrink, so only the first
  // m_syncNodes.size() entries belong to this text.
  static thread_local std::vector<std::vector<unsigned short>> strings;
  if (strings.size() < m_syncNodes.size()) strings.resize(m_syncNodes.size());
  for (size_t k = 0; k < m_syncNodes.size(); ++k) strings[k].clear();
  bool ok = true;
  for (size_t k = 0; k < m_syncNodes.size(); ++k) {
    SyncNode& node = m_syncNodes[k];
    ValueSource* vs = node.isVariable ? nullptr : hxCast<ValueSource>(node.source.get());
    // The flag is taken on success as well, so that it tells of a change since the last pass and
    // not of an old one.
    const bool changed = vs && vs->takeChanged();
    if (_buildString(node, strings[k])) {
      node.failureLogged = false;
      continue;
    }
    // The loop goes on after a failure, so each failing field gets its own log line.
    ok = false;
    // A changed value that still fails is worth a new message; an unchanged one stays quiet.
    if (changed) node.failureLogged = false;
    if (!node.failureLogged) {
      const objNode* source = node.source.get();
      TW_LOG_ERROR("^R[ ^Y%s^^ ] Failed to build value string: %s^^\f",
                            getName(), source ? source->getName() : "");
      node.failureLogged = true;
    }
  }
  if (ok) {
    static thread_local uiValueFormat::Builder result;
    result.clear();
    size_t at = 0;
    for (size_t k = 0; k < m_syncNodes.size(); ++k) {
      // For "Pop: <Population>!" and the value 1200 this adds "Pop: " (units 0 to 4) and "1200",
      // then moves to 17, just past the '>', leaving "!" for the tail.
      result.addTemplate(translation + at, m_syncNodes[k].start - at);
      result.addValue(strings[k].data(), strings[k].size());
      at = m_syncNodes[k].end + 1;
    }
    result.addTemplate(translation + at, ValueData::utf16Length(translation + at));
    result.show(this);
    // The assembled text is in place; with the flag still set, the plain template would be shown
    // instead.
    m_textFlags &= (uint8_t)~TEXT_CHANGED;
  }
  MemoryManager::Free(MEM_TEMP, translation);
  return ok;
}

bool uiMultiValueText::_update(float seconds) {
  if (m_multiFlags & REBUILD_SYNC_NODES) {
    unsigned short* translation = _translateTemplate();
    if (!_cacheSyncNodes(translation)) _freeSyncNodes();
    if (m_syncNodes.empty()) m_textFlags |= TEXT_CHANGED;  // the template alone, as a plain text
    MemoryManager::Free(MEM_TEMP, translation);
    // The mark is cleared even when building failed, so a broken template is not parsed and logged
    // on every update but waits for the next mark.
    m_multiFlags &= (uint8_t)~REBUILD_SYNC_NODES;
  }
  if (!m_syncNodes.empty()) {
    bool bound = true;
    for (SyncNode& node : m_syncNodes) {
      if (!node.source.get()) {
        bound = false;  // a variable that went away: build again from the template
        _rebuildSyncNodes();
      } else if (!node.isVariable) {
        // update() stands before "&& bound" so that it runs for every source, even after an
        // earlier one proved unbound.
        bound = static_cast<ValueSource*>(node.source.get())->update() && bound;
      }
    }
    if (bound) {
      _updateSyncFlag();
      // Values are formatted only when _updateSyncFlag leaves SYNC set, not on each update.
      if (m_syncFlags & SYNC) _syncValues();
    } else {
      // With a source missing, the text is set up here without values, so TEXT_CHANGED is cleared
      // as already dealt with.
      _setupText(0);
      _updateChars();
      m_textFlags &= (uint8_t)~TEXT_CHANGED;
    }
  }
  // The base update comes last because it must see TEXT_CHANGED as the steps above left it.
  return uiSyncText::_update(seconds);
}
