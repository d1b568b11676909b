// The engine object: the base of game objects, scene nodes and user-interface
// elements. It plays effects (an effect target) and takes its values from a
// named style of the style maps above it (a style target), and finds the
// context, graphics window and session it belongs to.
#pragma once

#include "platform/effect/EffectTarget.h"
#include "platform/style/StyleTarget.h"

class enContext;
class enSession;
class gfxWindow;

class enObject : public EffectTarget, public StyleTarget {
  HX_CLASS(enObject)
public:
  enObject() : m_styleName(nullptr) {}
  // The style target goes first, then the effect target (its instances and maps).
  ~enObject() override;

  // The nearest context above the object; null outside a context.
  enContext* getContext() const;
  // That context's graphics window; null without a context or window.
  gfxWindow* getGfxWindow() const;
  // The context's first session child; null without a context or session.
  enSession* getSession() const;

  // Names the style (null or empty: none) and applies it.
  bool setStyle(const char* name);
  // The applied style, or null when no style applies.
  Style* getStyle() const override { return StyleTarget::getStyle(); }

  // The style first, then the children's.
  void _applyStyle() override;
  void _removeStyle() override;
  void _updateStyle() override { StyleTarget::_updateStyle(this); }
  void _getStyle(const Class* cls, const char* name, StylePtr& out) override { StyleTarget::_getStyle(cls, name, out); }
  // Joins the tree, then takes its style from the new ancestors' style maps.
  bool _onNewParent() override;

  // Defaults that a style sets count as the value's default: the style's value
  // when it sets this value, else the registered default.
  bool _getDefault(const ClassValue* value, ValueData* out, unsigned int index, int category) override;
  bool _isDefault(const ClassValue* value, unsigned int index) override;

private:
  // The "Style" value as saved (a copy of the style target's name).
  char* m_styleName;
};
