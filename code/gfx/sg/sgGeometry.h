// The base of every drawable with a model matrix of its own: it pushes its
// record's world matrix around its own drawing only; its children are drawn
// after it, outside that matrix.
#pragma once

#include "gfx/gfxTypes.h"
#include "gfx/sg/sgXform.h"
#include "math/Rectf.h"
#include "platform/asset/Asset.h"
#include "platform/object/ClassRef.h"

class gfxAssetTexture2d;
class gfxSprite;

namespace sg {

// Values a drawable's record always copies, whatever g_mtEnabled says, so
// that it can compare the owner's new value with the one last seen.
template <class T>
void s_allocAlways(T*& dst) {
  dst = static_cast<T*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(T)));
  if (dst) std::memset(static_cast<void*>(dst), 0, sizeof(T));
}
template <class T>
void s_freeAlways(T*& dst) {
  MemoryManager::Free(MEM_GFX_SGR, dst);
  dst = nullptr;
}
// Copies the owner's value; true when it differed from the copy.
template <class T>
bool s_copyAlways(const T* src, T* dst) {
  if (!src || !dst || *dst == *src) return false;
  *dst = *src;
  return true;
}
// An asset handle's copy keeps the factory entry and holds no reference.
bool s_copyAlways(const AssetRef* src, AssetRef* dst);
// The value-pair rule for an asset handle (copied as above when g_mtEnabled).
void s_syncRef(const AssetRef* src, AssetRef*& dst);
// The handle's asset as a texture, or null.
gfxAssetTexture2d* s_refTexture(const AssetRef* ref);
// The handle's asset as a sprite (fonts included), or null.
gfxSprite* s_refSprite(const AssetRef* ref);
// A texture's slot index in the resource pools, or -1 for none.
int32_t s_textureId(const gfxAssetTexture2d* texture);

// The texture a drawable caches from a sprite frame and its material's
// flags, which the submitter binds it with: a second base of the drawables
// that draw frames of one texture.
struct FrameTexture {
  // The frame's texture rectangle into texRect and its material's filter
  // and wrap flags into the fields; the frame's texture, or null when the
  // sprite has no such frame. The cached texture is not changed.
  gfxAssetTexture2d* fetchFrame(const gfxSprite* sprite, int anim, int sub, int frame, Rectf& texRect);
  // fetchFrame, and its texture becomes the cached one; without a sprite
  // the cached texture is dropped. The new cached texture.
  gfxAssetTexture2d* cacheFrame(const gfxSprite* sprite, int anim, int sub, int frame, Rectf& texRect);
  // The cached texture's slot index, or -1 without one.
  int32_t getTextureId() const;

  ClassPtr<gfxAssetTexture2d> m_texture;
  bool m_filter = true;
  bool m_wrapU = false;
  bool m_wrapV = false;
};

class Geometry : public Xform {
  HX_CLASS(Geometry)
public:
  class Data : public Xform::Data {
  public:
    // Null pointers; with g_mtEnabled zeroed copies of the pairs.
    Data();
    ~Data() override;
    Base* _alloc() override;
    void _sync() override;

    // Blend factors, source then destination, as one value pair.
    const gfx::BlendMode* blendSrc = nullptr;
    gfx::BlendMode* blendDst = nullptr;
    // The owner's clip rectangle on the device.
    const Rectf* clipSrc = nullptr;
    Rectf* clipDst = nullptr;
  };

  explicit Geometry(Base::Data* data = nullptr) : Xform(data) {}

  // _submitEnter, _submitExit, then the children, while the render flag is set.
  void traverse(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) override;
  // Pushes the world matrix (times the current one) ...
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // ... and pops it again.
  void _submitExit(gfxRenderer* renderer, gfxSubmitter* submitter) override;
};

}  // namespace sg
