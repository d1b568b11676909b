// Multi-value texts: a synced text whose translated template holds named
// fields ("<Population>"), each fed by a ValueSource child (an object path and
// a value name) or an objVariable of that name, and shows the template with
// every field replaced by its value, taken literally. Tags that are no valid
// names (colour runs and the like) stay for the markup reader.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/uiValueText.h"
#include "platform/object/objNamedNode.h"

class uiMultiValueText : public uiSyncText {
  HX_CLASS(uiMultiValueText)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum : uint8_t { REBUILD_SYNC_NODES = 1 };

  // A field's source: the path of an object (from the multi-value text) and
  // the name of one of its values; its own name is the field's name.
  class ValueSource : public objNamedNode, public IValueElement {
    HX_CLASS(ValueSource)
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    ValueSource() : m_source(nullptr), m_value(nullptr), m_changed(true) {}
    ~ValueSource() override;
    // Each answers true; null or empty: none.
    bool setSource(const char* path);
    bool setValue(const char* name);
    // Resolves what is missing from the multi-value text and reads the
    // value; true when the object and its value are both found.
    bool update();
    // Whether the value changed since the flag was last taken (cleared).
    bool takeChanged() {
      const bool changed = m_changed;
      m_changed = false;
      return changed;
    }
    void _refresh(const Value*) override { m_changed = true; }
    void _reset() override {}
    bool _onNewParent() override;
    void _onLeaveParent() override;

    char* m_source;  // "Source"; owned, MEM_MAIN
    char* m_value;   // "Value"; owned, MEM_MAIN

  private:
    bool m_changed;
  };

  // One field of the translated template: its '<' and '>' and its source.
  struct SyncNode {
    ClassPtr<objNode> source;  // a ValueSource or an objVariable
    uint32_t start = 0;
    uint32_t end = 0;
    bool isVariable = false;
    bool failureLogged = false;  // "Failed to build value string" said once
  };

  uiMultiValueText() : m_multiFlags(REBUILD_SYNC_NODES), m_builtOn(nullptr) {}
  ~uiMultiValueText() override;

  // A new template: the fields are built again.
  bool setText(const unsigned short* text) override;
  bool setText(const char* text) override;
  void _rebuildSyncNodes() { m_multiFlags |= REBUILD_SYNC_NODES; }

  const std::vector<SyncNode>& getSyncNodes() const { return m_syncNodes; }

  // The fields of a translation; false (the list empty) on a '<' without a
  // '>' or a field without a source (logged).
  bool _cacheSyncNodes(const unsigned short* translation);
  // Formats every field and shows the template with them; false when a
  // field has no string (logged once per field until it has one again).
  bool _syncValues();
  // The field's string (UTF-16, appended); false when it cannot be shown.
  bool _buildString(const SyncNode& node, std::vector<unsigned short>& out) const;

  bool _update(float seconds) override;
  void _onNamedRootChanged() override;

  uint8_t m_multiFlags;

private:
  void _freeSyncNodes();
  // The template of "Text" translated now (MEM_TEMP, the caller frees), or null.
  unsigned short* _translateTemplate();

  std::vector<SyncNode> m_syncNodes;
  unsigned short* m_builtOn;  // the translation the fields were built on (MEM_MAIN)
};
