// Scene nodes: the drawn flag and its show and hide transitions.
#include "engine/scene/enScene.h"

#include "platform/object/ClassRef.h"

HX_CLASS_IMPL(enScene, enObject) {}

static const unsigned short kPlaying = EffectTarget::COUNT_SKIP_STOPPED;

void enScene::setRender(bool render, bool withEffect) {
  if (render) {
    if (m_renderFlags & RENDER_HIDE_EFFECT) destroyEffect("Hide");
    m_renderFlags = (unsigned char)((m_renderFlags & ~RENDER_HIDE_EFFECT) | RENDER_ON);
    if (withEffect) {
      if (!(m_renderFlags & RENDER_SHOW_EFFECT) && addEffect("Show")) m_renderFlags |= RENDER_SHOW_EFFECT;
    } else if (m_renderFlags & RENDER_SHOW_EFFECT) {
      destroyEffect("Show");
      m_renderFlags &= (unsigned char)~RENDER_SHOW_EFFECT;
    }
    return;
  }
  if (m_renderFlags & RENDER_SHOW_EFFECT) destroyEffect("Show");
  m_renderFlags &= (unsigned char)~RENDER_SHOW_EFFECT;
  if (!(m_renderFlags & RENDER_ON)) return;
  if (withEffect) {
    if (m_renderFlags & RENDER_HIDE_EFFECT) return;  // already hiding
    if (addEffect("Hide")) {
      m_renderFlags |= RENDER_HIDE_EFFECT;
      return;
    }
  } else if (m_renderFlags & RENDER_HIDE_EFFECT) {
    destroyEffect("Hide");
  }
  m_renderFlags &= (unsigned char)~(RENDER_ON | RENDER_HIDE_EFFECT);
}

void enScene::_updateRenderFlags() {
  if ((m_renderFlags & RENDER_SHOW_EFFECT) && !countEffects("Show", nullptr, kPlaying))
    m_renderFlags &= (unsigned char)~RENDER_SHOW_EFFECT;
  if ((m_renderFlags & RENDER_HIDE_EFFECT) && !countEffects("Hide", nullptr, kPlaying))
    m_renderFlags &= (unsigned char)~(RENDER_HIDE_EFFECT | RENDER_ON);
}

bool enScene::update(const DeltaTime& dt) {
  _updateEffects(dt);
  _removeFinishedEffects();
  _updateRenderFlags();
  // A child's update may destroy or move itself or its next sibling: both are
  // held weakly and the walk goes on from whichever is still a child here.
  bool ok = true;
  ClassPtr<objNode> current(getChildren());
  while (objNode* child = current.get()) {
    ClassPtr<objNode> next(child->getNext());
    if (hxNodeIsA(child, &enScene::s_typeInfo) && !static_cast<enScene*>(child)->update(dt)) ok = false;
    objNode* after = current.get();
    if (after && after->getParent() == this) current = after->getNext();
    else if (next.get() && next->getParent() == this) current = next.get();
    else current = nullptr;
  }
  return ok;
}

e_evResult enScene::_onGameCommand(const GameCommand*) { return EV_RESULT_NONE; }
