// A visual element: the user-interface element that draws something (sprites,
// nine-part backgrounds, sprite lines, texts). It carries a blend pair to the
// render side in a geometry record together with its world matrix and the
// device clip rectangle, culls itself against the clip rectangle of its
// nearest clipping ancestor, and answers cursor traces for itself alone.
#pragma once

#include "engine/ui/uiElement.h"
#include "gfx/gfxTypes.h"
#include "gfx/sprite/gfxSprite.h"
#include "platform/file/File.h"

class uiVisualElement : public uiElement {
  HX_CLASS(uiVisualElement)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiVisualElement();
  ~uiVisualElement() override;

  const gfx::BlendMode& getBlendMode() const { return m_blendMode; }

  // A geometry record pointed at the drawn byte, the world matrix, the blend
  // pair and the device clip rectangle; subclasses map these first.
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  // Nothing while the world matrix is clean; else the element's world update
  // and then the culling test.
  void _updateWsXform() override;
  // The element itself when input reaches it, its hit test passes and the
  // filter (when given) accepts it; children are not asked.
  uiElement* _trace(const Vec2f& p, ::ObjectFilter<uiElement>* filter) const override;

  // Points the record at the nearest clipping ancestor's device rectangle and
  // sets the visible bit from the element's world bounds against its world
  // rectangle (touching edges count as visible).
  void _updateVisibility();

  // Whether v is finite and not negative; otherwise logs that the value was
  // refused (the caller keeps the old one) and answers false.
  bool _acceptNonNegative(float v, const char* function, const char* key) const;

  // Replaces an owned name (MEM_MAIN) by a copy of name unless the two are
  // equal ignoring case (null clears); true when it changed.
  static bool _replaceName(char*& owned, const char* name);
  // The sprite of the two files (a ".spr" file, or a colour image and its
  // alpha image) into sprite, which is released first; false when [0] has
  // no name or no sprite results.
  static bool _loadSprite(const HX_FILE_REF* files, AssetPtr<gfxSprite>& sprite);
  // Stores the pair of sprite files (null: none); false when it equals the
  // stored one.
  static bool _storeFiles(HX_FILE_REF* stored, const HX_FILE_REF* files);

  gfx::BlendMode m_blendMode;  // "BlendMode"; read by the render record
};
