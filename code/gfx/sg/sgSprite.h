// Sprite drawables: one frame of a sprite in a rectangle (Sprite), the same
// with a texture the user interface may put in its place (SpriteOverride),
// and many frames of one animation drawn as one batch (SpriteList). Each
// caches its frame data at synchronisation; drawing reads only the cache.
#pragma once

#include <cstdint>

#include "gfx/sg/sgGeometry.h"
#include "math/RGBAf.h"
#include "platform/object/ClassRef.h"

class gfxSprite;

namespace sg {

class Sprite : public Geometry, public FrameTexture {
  HX_CLASS(Sprite)
public:
  class Data : public Geometry::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs; the always-copied values, compared; a re-cache when one
    // changed or the node has no texture.
    void _sync() override;
    // The sprite behind the render-side copy, or null.
    gfxSprite* getSprite() const;

    // Always copied.
    const Rectf* rectSrc = nullptr;
    Rectf* rectDst = nullptr;
    const AssetRef* spriteSrc = nullptr;
    AssetRef* spriteDst = nullptr;
    const int32_t* animSrc = nullptr;
    int32_t* animDst = nullptr;
    const int32_t* subSrc = nullptr;
    int32_t* subDst = nullptr;
    const int32_t* frameSrc = nullptr;
    int32_t* frameDst = nullptr;
    // Pair.
    const RGBAf* colourSrc = nullptr;
    RGBAf* colourDst = nullptr;
  };

  explicit Sprite(Base::Data* data = nullptr) : Geometry(data) {}

  // The world matrix, then a sprite draw when there is a texture.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // The texture's slot index, or -1 without a texture.
  virtual int32_t getTextureId() const;
  // Frame data and texture scales from the record's sprite.
  void cacheTexture();

  Data* getSpriteData() const { return static_cast<Data*>(m_data); }

  Rectf m_texRect{0.0f, 0.0f, 0.0f, 0.0f};
  float m_scaleU = 1.0f;
  float m_scaleV = 1.0f;
};

class SpriteOverride : public Sprite {
  HX_CLASS(SpriteOverride)
public:
  class Data : public Sprite::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    void _sync() override;
    // Pair: the texture drawn instead of the frame's.
    const AssetRef* overrideSrc = nullptr;
    AssetRef* overrideDst = nullptr;
  };

  explicit SpriteOverride(Base::Data* data = nullptr) : Sprite(data) {}

  // The override texture when the renderer holds its resource, else the
  // frame as for a sprite.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // The override texture's slot index when there is one, else the frame's.
  int32_t getTextureId() const override;
  // The override texture named by the record, or null.
  gfxAssetTexture2d* getOverrideTexture() const;
};

class SpriteList : public Geometry, public FrameTexture {
  HX_CLASS(SpriteList)
public:
  // One of the owner's entries (24 bytes).
  struct Entry {
    Rectf rect;
    int32_t sub;
    int32_t frame;
  };
  // One cached entry: the frame's texture rectangle and the entry's rectangle.
  struct Cached {
    Rectf texRect;
    Rectf rect;
  };

  class Data : public Geometry::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs and the animation; a rebuild, or a refresh on the changed flag.
    void _sync() override;
    gfxSprite* getSprite() const;

    const AssetRef* spriteSrc = nullptr;  // pair
    AssetRef* spriteDst = nullptr;
    const int32_t* animSrc = nullptr;  // always copied
    int32_t* animDst = nullptr;
    const RGBAf* colourSrc = nullptr;  // pair
    RGBAf* colourDst = nullptr;
    // Plain.
    const Entry* entries = nullptr;
    int32_t entryCount = 0;
    // The entry left out while an opaque picture drawn after the list (a
    // later sibling) covers it, or -1; taken at a rebuild.
    int32_t coverableEntry = -1;
    bool rebuild = false;
    bool changed = false;
  };

  explicit SpriteList(Base::Data* data = nullptr) : Geometry(data) {}
  ~SpriteList() override;

  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // A new cache of the record's entries; the texture of the last one.
  void cacheSprites();
  // The cached entries' rectangles and texture rectangles again.
  void cacheSpriteData();

  Data* getListData() const { return static_cast<Data*>(m_data); }

  Cached* m_cache = nullptr;  // GFX_SGR_
  int32_t m_count = 0;
  int32_t m_coverable = -1;  // the record's coverable entry, as cached
  // The entry the draw under way leaves out (covered), or -1.
  int32_t m_skipped = -1;

private:
  void _freeCache();
  // Whether a later sibling's opaque picture covers the entry's rectangle.
  bool _coveredAbove(gfxRenderer* renderer, const Rectf& rect) const;
  // The entry's rectangle and frame data into c; the frame's texture.
  gfxAssetTexture2d* _cacheEntry(const Data* d, const gfxSprite* sprite, const Entry& e, Cached& c);
};

}  // namespace sg
