// Scroll groups: a value control with a row of items of which exactly one is
// selected; its value is the selected item's. The player steps the selection
// with two buttons, keys, a stick or a fast horizontal swipe; the group shows
// only the selected item with left and right transitions, or slides the frame
// holding the items so that the selected one is centred in a select area.
#pragma once

#include "engine/ui/uiValueControl.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/input/inpContext.h"
#include "platform/object/ClassRef.h"

class User;
class uiButton;
class uiContainer;
class uiFrame;
class uiScrollGroupItem;
class ieAnalogAxes;
class ieButton;
class ieTouchScreen;

class uiScrollGroup : public uiValueControl {
  HX_CLASS(uiScrollGroup)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
  HX_INPUT_CONTEXT(inp_control)
  HX_INPUT_CONTEXT(inp_cursor)
public:
  // State flags.
  enum : unsigned char {
    GROUP_VALUE_PENDING = 0x01,  // a value set from outside still to be matched
    GROUP_ANALOG_LATCH = 0x02,
    GROUP_SWIPE_DONE = 0x04,     // the current touch has scrolled
    GROUP_MOVE_PENDING = 0x08,   // the slide to the selection is still to be set up
    GROUP_FIRST_MOVE = 0x10,     // no slide has been set up yet
  };
  // The slide of the item frame, in seconds, when more than one item shows.
  static constexpr float kSlideTime = 0.1f;
  // The swipe speed that scrolls, in device units per second.
  static constexpr float kSwipeSpeed = 500.0f;

  uiScrollGroup();
  ~uiScrollGroup() override;

  uiScrollGroupItem* getSelection() const;
  bool getLoop() const { return m_loop; }
  bool isShowingSingleItem() const { return m_showSingleItem; }
  unsigned char getGroupFlags() const { return m_groupFlags; }
  float getSlideElapsed() const { return m_slideElapsed; }
  float getCursorFrameTime() const { return m_cursorFrameTime; }

  // Selects the first enabled item of this group with that name, without
  // transitions; nothing when it is selected already or none qualifies.
  void selectScrollGroupItem(const char* name, const User* user);
  // One qualifying item right (next) or left (previous); with "Loop" the walk
  // wraps, and it ends after one full pass without a change.
  void _scrollRight(const User* user, bool effects);
  void _scrollLeft(const User* user, bool effects);
  bool setLoop(bool loop);
  bool showSingleItem(bool single);
  // The item's index among this group's items (enabled or not), or -1.
  int _getItemIndex(const uiScrollGroupItem* item) const;
  // The next item below the group after `after` (null: the first) in item order.
  uiScrollGroupItem* _nextItem(const uiScrollGroupItem* after) const;

  // --- operations added by the group -----------------------------------------
  virtual void _addScrollGroupItem(uiScrollGroupItem* item);
  virtual void _removeScrollGroupItem(uiScrollGroupItem* item);
  virtual void _onNewSelection(int index) { (void)index; }
  virtual e_evResult _onItemEnabled(const ceEnabled* event);
  virtual e_evResult _onItemDisabled(const ceDisabled* event);

  // --- overrides ---------------------------------------------------------------
  objNode* findNamedRoot(const char* name) const override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }
  void _onCursorEnter() override;
  // Stores the value; the matching item is selected at the next update.
  bool setValue(const Value* value, unsigned int index) override;
  void clearValue() override;
  bool _updateValue() override;
  void _setupDefaultValue() override {}

  // --- listeners and input items ------------------------------------------------------
  e_evResult _selectScroll(const ceSelected* event);
  e_evResult _scrollLeft(const ieButton* event);
  e_evResult _scrollRight(const ieButton* event);
  e_evResult _scrollAnalog(const ieAnalogAxes* event);
  e_evResult _inp_TouchScreen(const ieTouchScreen* event);
  void _addScrollButton(uiButton* button);

  ClassPtr<uiScrollGroupItem> m_selection;
  uiButton* m_scrollLeftButton;
  uiButton* m_scrollRightButton;
  uiContainer* m_selectArea;
  ClassPtr<uiFrame> m_movingFrame;
  Vec3f m_slideStart;
  Vec2f m_slideOffset;
  float m_slideElapsed;  // FLT_MAX: no slide runs
  float m_cursorFrameTime;
  unsigned char m_groupFlags;
  bool m_loop;
  bool m_showSingleItem;

protected:
  void _setSelected(uiScrollGroupItem* item, const User* user);
  bool _qualifies(const uiScrollGroupItem* item) const;
  void _refreshScrollButtons();
  void _moveToSelected();
  void _setFlag(unsigned char flag, bool on) {
    m_groupFlags = on ? (unsigned char)(m_groupFlags | flag) : (unsigned char)(m_groupFlags & ~flag);
  }
};
