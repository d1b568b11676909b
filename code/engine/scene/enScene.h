// The update-side scene node: an engine object that is drawn or not, shows
// and hides itself through its "Show" and "Hide" effects, and can stand for a
// game object on screen (its visual object part).
#pragma once

#include "engine/object/enObject.h"

class VisualObject;
class GameCommand;

class enScene : public enObject {
  HX_CLASS(enScene)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Render flags.
  enum : unsigned char { RENDER_SHOW_EFFECT = 1, RENDER_HIDE_EFFECT = 2, RENDER_ON = 4 };

  enScene() : m_renderFlags(RENDER_ON) {}

  // Switches drawing of the node (and so of its children) on or off. With
  // the effect flag it plays "Show" or "Hide" and the switch finishes when
  // that effect ends (a hide keeps the node drawn until then); without a
  // matching effect, or without the flag, it switches at once.
  void setRender(bool render, bool withEffect);
  bool isRendered() const { return (m_renderFlags & RENDER_ON) != 0; }
  bool isShowEffectPlaying() const { return (m_renderFlags & RENDER_SHOW_EFFECT) != 0; }
  bool isHideEffectPlaying() const { return (m_renderFlags & RENDER_HIDE_EFFECT) != 0; }
  unsigned char getRenderFlags() const { return m_renderFlags; }

  // One update: finished effects leave (ending a pending show or hide), the
  // effects step, then every child scene node updates. False when a child failed.
  virtual bool update(const DeltaTime& dt);

  // The node's visual-object part, or null (nodes that are no visual).
  virtual VisualObject* getGameVisual() { return nullptr; }
  // Listener for the commands of the bound game object; the base ignores them.
  virtual e_evResult _onGameCommand(const GameCommand* command);

protected:
  // Ends a show or hide whose effect is no longer playing.
  void _updateRenderFlags();

  unsigned char m_renderFlags;
};
