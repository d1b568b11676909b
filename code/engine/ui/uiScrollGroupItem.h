// Scroll group items: the entries of a scroll group, identified by their
// value, joining the nearest group above them and playing its left and right
// transitions.
#pragma once

#include "engine/ui/uiValueControl.h"
#include "platform/effect/Effect.h"
#include "platform/object/ClassRef.h"

class uiScrollGroup;

class uiScrollGroupItem : public uiValueControl {
  HX_CLASS(uiScrollGroupItem)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiScrollGroupItem() : m_group(nullptr) {}
  ~uiScrollGroupItem() override;

  uiScrollGroup* getGroup() const { return m_group; }
  Effect::Instance* getTransition() const { return m_transition.get(); }

  // Each first ends the transition still playing. A hide keeps the item drawn
  // while its effect plays; without one the scene's "Hide" or "Show" runs;
  // without effects the item switches at once.
  void hideLeft(bool effects) { _transition("Hide_Left", false, effects); }
  void hideRight(bool effects) { _transition("Hide_Right", false, effects); }
  void showLeft(bool effects) { _transition("Show_Left", true, effects); }
  void showRight(bool effects) { _transition("Show_Right", true, effects); }

  // The hide transition ended: stop drawing the item.
  virtual e_evResult _onHideFinished(const fxFinished* event);

  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;

  uiScrollGroup* m_group;  // the group joined; not owned
  ClassPtr<Effect::Instance> m_transition;

private:
  void _transition(const char* effect, bool show, bool effects);
};
