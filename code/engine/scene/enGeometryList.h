// The base of transform nodes that draw their own vertex data (terrain mesh,
// edges, waves): a vertex-buffer asset whose layout the subclass describes,
// a sprite whose first frame textures it, and draw commands (primitive,
// first vertex, count) queued in the node's sg::GeometryList record. The
// subclass's cycle: setupBuffer once (or when its size changes), setupSprite
// once, then per change lockBuffer, write, unlockBuffer, clearCommandQueue
// and one submitCommand per primitive run.
#pragma once

#include "engine/scene/enSceneXform.h"
#include "gfx/asset/gfxAsset.h"
#include "gfx/gfxTypes.h"
#include "gfx/sprite/gfxSprite.h"
#include "platform/file/File.h"

class enGeometryList : public enSceneXform {
  HX_CLASS(enGeometryList)
public:
  enGeometryList();
  // Releases the buffer and the sprite.
  ~enGeometryList() override;

  // --- Operations added, in slot order. ---

  // Maps the buffer's memory for writing (no read-back) into m_lockedData;
  // true when a pointer results. Needs setupBuffer first.
  virtual bool lockBuffer();
  // When locked, unmaps the buffer (its new contents go to the renderers)
  // and clears m_lockedData. Always false; callers ignore it.
  virtual bool unlockBuffer();
  // A new description of a vertex buffer of count vertices, or null.
  virtual gfxAsset::Info* _createAssetInfo(unsigned long count) = 0;

  // --- Interfaces. ---

  // Creates the record when missing, drops the queued commands, releases a
  // held buffer and creates one of count vertices for the record. False
  // when any step fails (the queue stays dropped).
  bool setupBuffer(unsigned long count);
  // Creates the record when missing, then the sprite of the file pair (a
  // ".spr" name, any case, is a sprite file; else an image with `alpha` as
  // its alpha image) and checks that the animation has sub-animations, each
  // with frames; then the record textures with it. False (logged) otherwise,
  // the record keeping its previous sprite.
  bool setupSprite(HX_FILE_REF sprite, HX_FILE_REF alpha, const char* anim);
  // Queues one draw; false (logged) when the range passes the buffer's
  // vertex count or the record refuses it.
  bool submitCommand(gfx::e_PrimType type, unsigned short first, unsigned long count);
  // Drops every queued command; false without a record.
  bool clearCommandQueue();

  // The buffer's vertex count (0 without a buffer); the locked memory.
  unsigned long getVertexCount() const;
  void* getLockedData() const { return m_lockedData; }
  gfxSprite* getSprite() const { return m_sprite.get(); }
  const gfx::BlendMode& getBlend() const { return m_blend; }

  // --- Overrides. ---
  // Releases the buffer and the sprite, then the scene node's destroy.
  void destroy() override;
  // An sg::GeometryList record, pointed at the drawn byte, the world matrix
  // and the blend pair, with the clip rectangle of the moment.
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;

protected:
  // Logs "FUNCTION(): WHAT for object [ class:name ]" as an error.
  void _logError(const char* function, const char* what) const;
  void _releaseAssets();

  gfx::BlendMode m_blend;
  AssetPtr<gfxSprite> m_sprite;
  AssetRef m_buffer;
  void* m_lockedData;
};
