// Sprites: materials (one texture each) and named animations of named
// sub-animations of frames, each frame a rectangle of a material's texture
// with an anchor. Shared through the graphics module's "SpriteFactory"; read
// only once set up, so the queries take no lock.
#pragma once

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sprite/gfxSpriteAtlas.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform/object/objNamedNode.h"

class gfxSprite : public objTree, public Asset {
  HX_CLASS(gfxSprite)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  class Material;
  class Anim;
  class SubAnim;
  class Frame;

  // Base of the sprite infos; makes nothing itself.
  class Info : public AssetInfo {
    HX_CLASS(Info)
  public:
    Info() {}
    Asset* _allocate() override;
    // The new sprite's asset (dynamic: textures whose pixels come at run
    // time), or null.
    virtual Asset* _allocate(bool dynamic);
  };
  // A sprite file (".spr"): a data file whose root is a gfxSprite.
  class SpriteInfo : public Info {
    HX_CLASS(SpriteInfo)
  public:
    SpriteInfo() {}
    Asset* _allocate() override;
    Asset* _allocate(bool dynamic) override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;
    HX_FILE_REF m_sprite = -1;  // "Sprite"
  };
  // One image (and an optional separate alpha image) as a one-frame sprite.
  class ImplicitInfo : public Info {
    HX_CLASS(ImplicitInfo)
  public:
    ImplicitInfo() {}
    Asset* _allocate() override;
    Asset* _allocate(bool dynamic) override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;
    HX_FILE_REF m_color = -1;  // "Color"
    HX_FILE_REF m_alpha = -1;  // "Alpha"
  };
  // The inner info's sprite, made dynamic; nothing without an inner info.
  class DynamicInfo : public Info {
    HX_CLASS(DynamicInfo)
  public:
    DynamicInfo() {}
    explicit DynamicInfo(Info* inner) : m_info(inner) {}
    ~DynamicInfo() override;
    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;
    Info* m_info = nullptr;  // owned, may be null
  };

  class Material : public objNamedNode {
    HX_CLASS(Material)
  public:
    Material();
    // Releases the texture reference.
    ~Material() override;
    // Asks the graphics asset factory for the texture of "Image" (with
    // "Alpha" when valid); dynamic: a texture fed at run time (allowed
    // without an image). False without an image when not dynamic, or when
    // the factory refuses. With pack, a plain filtered image (no "Alpha",
    // no mip maps, no wrap, not dynamic) goes into a page of the graphics
    // module's sprite atlas when the atlas takes it.
    bool createTexture(bool dynamic, bool alphaMap, bool pack = false);
    // The texture frames draw with (a page for a packed image), or null
    // before createTexture succeeded.
    gfxAssetTexture2d* getTexture() const;
    // The image's place in a page, or null when it has a texture of its own.
    const gfxSpriteAtlas::Sheet* getSheet() const { return m_sheet; }
    // Size in texels of the image (0 without a texture).
    uint32_t getImageWidth() const;
    uint32_t getImageHeight() const;
    // A rectangle of the image's texture coordinates in getTexture()'s.
    Rectf toTexture(const Rectf& rect) const;
    // Whether the texel of the image is opaque: true without a texture or
    // alpha map, false outside the image.
    bool alphaTest(const Vec2i& texel) const;
    // A texture of the image alone, for drawers that lay their own texture
    // coordinates over the whole image: getTexture() unless packed, else a
    // texture of the image made at the first call. Null on failure.
    gfxAssetTexture2d* getImageTexture();

    HX_FILE_REF m_image = -1;  // "Image"
    HX_FILE_REF m_alpha = -1;  // "Alpha"
    AssetRef m_texture;
    float m_width = -1.0f;     // "Width": -1 measures against the texture's own width
    float m_height = -1.0f;    // "Height"
    bool m_mipmaps = true;     // "MipMaps"
    bool m_filter = true;      // "Filter"
    bool m_wrapU = false;      // "AddressWrapU"
    bool m_wrapV = false;      // "AddressWrapV"

  private:
    void _releaseTextures();

    gfxAssetTexture2d* m_textureAsset = nullptr;  // the asset m_texture holds, or the sheet's page
    gfxSpriteAtlas::Sheet* m_sheet = nullptr;     // counted in m_atlas
    gfxSpriteAtlas* m_atlas = nullptr;
    AssetRef m_imageTexture;                      // getImageTexture() of a packed image
  };

  class Anim : public objNamedTree {
    HX_CLASS(Anim)
  public:
    Anim() {}
    // Frees the sub-animation table.
    ~Anim() override;
    // Ids and table of the gfxSprite::SubAnim children, each set up; false at
    // the first failure.
    virtual bool _setup(gfxSprite* sprite);

    int m_id = -1;
    float m_frameRate = 30.0f;  // "FrameRate"
    int m_subAnimCount = 0;
    SubAnim** m_subAnims = nullptr;  // GFX_SYS_, child order
  };

  class SubAnim : public objNamedTree {
    HX_CLASS(SubAnim)
  public:
    SubAnim() {}
    ~SubAnim() override;
    // The frame table; resolves each frame's material and size. False (and
    // a log line) when a frame names a material the sprite lacks.
    virtual bool _setup(gfxSprite* sprite);

    int m_id = -1;
    int m_frameCount = 0;
    Frame** m_frames = nullptr;  // GFX_SYS_, child order
  };

  class Frame : public objNode {
    HX_CLASS(Frame)
  public:
    Frame() {}
    // Frees the material name.
    ~Frame() override;
    // Takes the material and computes the frame size; false when the frame
    // has a material already (or for null).
    bool setMaterial(Material* material);
    // Replaces the material name (a copy is kept; null clears it).
    void setMaterialName(const char* name);

    char* m_materialName = nullptr;  // "Material"; owned, __MAIN__
    union {
      Rectf m_rect;                  // "Rect": texture coordinates
      float m_rectValues[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    };
    union {
      Vec2f m_anchor;                // "Anchor": fractions of the frame size
      float m_anchorValues[2] = {0.0f, 0.0f};
    };
    float m_width = 0.0f;
    float m_height = 0.0f;
    Material* m_material = nullptr;
  };

  static const float sc_dimsDefault[2];  // (-1, -1)
  static const float sc_defaultRect[4];  // (0, 0, 1, 1)

  gfxSprite();
  // Destroys the children and frees the animation table.
  ~gfxSprite() override;

  // --- Queries (indices out of range answer as noted, nothing logged) -----
  // Id of the named animation child; -1 when there is none.
  int getAnimId(const char* name) const;
  // Id of the named sub-animation of the animation; -1.
  int getSubAnimId(int anim, const char* name) const;
  int getAnimCount() const { return m_animCount; }
  int getSubAnimCount(int anim) const;            // 0
  float getFrameRate(int anim) const;             // 0
  int getFrameCount(int anim, int sub) const;     // 0
  // (width, height) of the frame; false with dims untouched.
  bool getFrameDims(int anim, int sub, int frame, Vec2f& dims) const;
  // The frame's rectangle around its anchor (the anchor is the origin);
  // false with rect untouched.
  bool getFrameRect(int anim, int sub, int frame, Rectf& rect) const;
  // The frame's texture (null when its material has none), its "Rect" in
  // that texture's coordinates (a page's for a packed image) and the
  // material's sampling flags. Sets texture null, filter true and the
  // wraps false first; texRect is untouched on failure. Null outputs are
  // skipped.
  bool getFrameData(int anim, int sub, int frame, gfxAssetTexture2d** texture, Rectf& texRect, bool* filter,
                    bool* wrapU, bool* wrapV) const;
  // Whether the point (frame coordinates) lies on an opaque texel: true
  // when the material has no texture; false for indices out of range.
  bool alphaTest(Vec2f point, int anim, int sub, int frame) const;
  // The texture of the frame's whole image (see Material::getImageTexture),
  // for drawers with their own texture coordinates; null when the frame or
  // its texture is missing.
  gfxAssetTexture2d* getFrameImageTexture(int anim, int sub, int frame) const;
  // The frame at the indices, or null.
  Frame* getFrame(int anim, int sub, int frame) const;
  Anim* getAnim(int anim) const { return anim >= 0 && anim < m_animCount ? m_anims[anim] : nullptr; }

  // --- Set-up --------------------------------------------------------------
  // Whether the textures get one-bit alpha maps (fonts: no).
  virtual bool _needsAlphaMap() const { return true; }
  // Whether plain images go into the sprite atlas's pages (fonts: no).
  virtual bool _packsImages() const { return true; }
  // Destroys the children and frees the animation table.
  virtual void _reset();
  // Textures of the materials, then the animation tables; called once by
  // the info that made the sprite.
  virtual bool _setup(bool dynamic);
  // One material, animation, sub-animation and whole-image frame.
  bool _buildImplicit(ImplicitInfo* info);
  // The material child of that name (null: the first material).
  Material* _findMaterial(const char* name) const;

  // Whether the name (from its last ".", any case) is a sprite file: callers
  // make a SpriteInfo for those and an ImplicitInfo for plain images.
  static bool s_isSpriteFile(const char* name);
  // The info for a sprite name: a SpriteInfo for ".spr" files, else an
  // ImplicitInfo of the image and alpha (alpha may be null); null for a null
  // or empty name. The caller owns the result.
  static Info* s_createInfo(const char* name, const char* alpha);

  // Frame size in pixels from a material and a texture rectangle.
  static Vec2f s_frameSize(const Material* material, const Rectf& rect);
  // Rounds to the nearest integer, halves away from zero.
  static int s_round(float v);

protected:
  bool _setupAnims();

  int m_animCount;
  Anim** m_anims;  // GFX_SYS_, index = animation id
};
