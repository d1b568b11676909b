// Value frames: frames bound to a named value of a named object; a bool shows
// or hides the frame, a file loads a layout into it.
#pragma once

#include "engine/ui/uiContainer.h"
#include "engine/visual/IValueElement.h"
#include "platform/object/ClassRef.h"

class uiValueFrame : public uiFrame, public IValueElement {
  HX_CLASS(uiValueFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiValueFrame() : m_source(nullptr), m_value(nullptr), m_index(-1) {}
  ~uiValueFrame() override;

  // Each answers true; null or empty: none.
  bool setSource(const char* path);
  bool setValue(const char* name);
  uiElement* getLoadedElement() const { return m_loaded.get(); }

  bool _needsRefresh(const Value* value) override { return IValueElement::_needsRefresh(value); }
  void _refresh(const Value* value) override;
  void _reset() override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }
  void _onNamedRootChanged() override;

  char* m_source;  // "Source"; owned, MEM_MAIN
  char* m_value;   // "Value"; owned, MEM_MAIN
  int m_index;     // "Index": the element of a bool array, -1 none
  ClassPtr<uiElement> m_loaded;

private:
  // Shows or hides the frame from a bool value (one element, or element Index).
  void _showBool(const Value* value);
};
