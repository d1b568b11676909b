// Select items: triggers that report their selection to the select they
// belong to (ceSelected, ceAddSelection, ceDeselected, ceSelectRange) and
// show while selected; pressed, double-clicked and dragged by touch and cursor.
#pragma once

#include "engine/ui/uiSelect.h"
#include "engine/ui/uiTrigger.h"

class uiSelectItem : public uiTrigger {
  HX_CLASS(uiSelectItem)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_cursor)
  HX_INPUT_CONTEXT(inp_control)
public:
  // Item flag bits.
  enum : unsigned char {
    ITEM_SELECTED = 1 << 0,
    ITEM_AVAILABLE = 1 << 1,        // only sub-menu items clear it
    ITEM_DRAGGED = 1 << 2,          // the select drags this item
    ITEM_SELECTED_EFFECT = 1 << 3,  // plays "Selected" on "SelectItem" while selected
  };

  uiSelectItem();
  // An item still listed in its select's selection leaves it silently.
  ~uiSelectItem() override;

  uiSelect* getSelect() const { return m_select.get(); }
  bool isSelected() const { return hasItemFlag(ITEM_SELECTED); }
  bool isAvailable() const { return hasItemFlag(ITEM_AVAILABLE); }
  bool isDragged() const { return hasItemFlag(ITEM_DRAGGED); }
  bool hasItemFlag(unsigned char bits) const { return (m_itemFlags & bits) != 0; }
  void _setItemFlag(unsigned char bits, bool on) {
    m_itemFlags = on ? (unsigned char)(m_itemFlags | bits) : (unsigned char)(m_itemFlags & ~bits);
  }
  // Changes the available flag and recomputes the enabled state.
  void _setAvailable(bool available);

  // Joins or leaves a select (the select's _addItem / _removeItem).
  void _addToSelect(uiSelect* select);
  void _removeFromSelect(uiSelect* select);
  // Dispatches ceSelected with the user; the dispatch's result.
  e_evResult _selectItem(const User* user);
  // Stores the selected state; on a change runs _onSelected() or _onDeselected().
  void _setSelected(bool selected);

  // --- item operations -----------------------------------------------------------
  using uiTrigger::_onSelected;
  virtual void enableSelectedEffect(bool on) { _setItemFlag(ITEM_SELECTED_EFFECT, on); }
  // The item became selected: "Selected" on "SelectItem", scrolled into view.
  virtual void _onSelected();
  virtual void _onDeselected();
  virtual void _onDoubleClicked() {}
  virtual e_evResult _cursorSelect(const ieButton* event);
  // Whether a second selection deselects the item.
  virtual bool _toggleSelection() { return false; }

  e_evResult _cursorToggleSelect(const ieButton* event);
  e_evResult _cursorSelectRange(const ieButton* event);
  e_evResult _touchScreen(const ieTouchScreen* event);
  e_evResult _controlSelect(const ieButton* event);

  void destroy() override;
  void _onHide() override;
  void _onCursorLeave() override;
  bool _getEnabled() const override;
  void _onDisable() override;

  ClassPtr<uiSelect> m_select;
  uiSelect::SelectionNode* m_selectionNode;  // this item's node in the select's selection
  unsigned char m_itemFlags;

private:
  // Dispatches a selection event of class E with the user.
  template <class E>
  e_evResult _send(const User* user) {
    E event;
    return _dispatchControlEvent(&event, user);
  }
  // Selects the item when not selected, then starts the select's drag; false
  // when the item went away meanwhile.
  bool _startDrag(const User* user);
};
