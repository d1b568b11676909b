// The render-target node: the scene root of an off-screen view that draws
// its subtree into a texture ring, shown in its place as a quad afterwards;
// in direct mode (or without a usable texture) a plain group.
#pragma once

#include <cstdint>

#include "gfx/gfxTypes.h"
#include "gfx/sg/sgContext.h"
#include "gfx/sg/sgXform.h"
#include "math/Vec3f.h"

class AssetRef;
struct AssetNode;
class gfxResourceTexture2d;

namespace sg {

class RenderTarget : public Xform {
  HX_CLASS(RenderTarget)
public:
  class Data : public Xform::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs, then the texture reference taken from the owner's handle.
    void _sync() override;

    const bool* redrawSrc = nullptr;
    bool* redrawDst = nullptr;
    const bool* directSrc = nullptr;
    bool* directDst = nullptr;
    View::Data* const* viewSrc = nullptr;
    View::Data** viewDst = nullptr;
    const Mat4x4f* targetSrc = nullptr;
    Mat4x4f* targetDst = nullptr;
    const Vec3f* offsetASrc = nullptr;
    Vec3f* offsetADst = nullptr;
    const Vec3f* offsetBSrc = nullptr;
    Vec3f* offsetBDst = nullptr;
    // Whole pixels (x, y) a redraw first moves the held picture by.
    const Vec3f* shiftSrc = nullptr;
    Vec3f* shiftDst = nullptr;
    // Where a redraw draws (a gfxRenderTarget::e_Pass).
    const uint8_t* passSrc = nullptr;
    uint8_t* passDst = nullptr;
    const RGBAf* colourSrc = nullptr;
    RGBAf* colourDst = nullptr;
    const gfx::BlendMode* blendSrc = nullptr;
    gfx::BlendMode* blendDst = nullptr;
    const Rectf* clipSrc = nullptr;
    Rectf* clipDst = nullptr;
    const AssetRef* textureSrc = nullptr;  // no render-side copy
  };

  explicit RenderTarget(Base::Data* data = nullptr)
      : Xform(data), m_texture(nullptr), m_direct(false), m_showing(true), m_drawing(false) {}

  bool isSyncNode() const override { return true; }
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  void _traverseChildren(gfxRenderer* renderer, gfxSubmitter* submitter, View* view) override;
  void _submitExit(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // Nothing below the node while its redraw flag is clear.
  void _syncChildren() override;

  // Whether and where the subtree is drawn this frame (see the .cpp).
  gfxRenderTarget* getRenderTarget(gfxRenderer* renderer, View::Data* view, bool& draw);
  // The texture resource of the node's asset on the renderer, or null; the
  // caller holds the resource manager's pool mutex.
  gfxResourceTexture2d* resolveTexture(gfxRenderer* renderer) const;

  Data* getTargetData() const { return static_cast<Data*>(m_data); }
  AssetNode* getTextureRef() const { return m_texture; }
  void setTextureRef(AssetNode* texture) { m_texture = texture; }
  bool isDirect() const { return m_direct; }
  bool isShowing() const { return m_showing; }
  bool isDrawing() const { return m_drawing; }
  // The picture is every pixel transparent (its last redraw cleared it to
  // alpha 0 and drew nothing) and the quad's blend leaves the screen as it
  // is where the picture's alpha is 0: showing it changes no pixel.
  bool showsNothing() const;
  // The quad this frame shows is opaque (blending off, the texture there)
  // and holds the world rectangle: what was drawn under it there is not
  // seen.
  bool coversOpaque(gfxRenderer* renderer, const Rectf& world) const;

private:
  // The world the shown quad is drawn in: the node's, moved by its offsets.
  Mat4x4f _shownWorld() const;

  AssetNode* m_texture;
  bool m_direct;
  bool m_showing;
  bool m_drawing;
  // What the redraw under way clears to transparent, and the submitter's
  // draws when it began.
  bool m_passClears = false;
  unsigned m_drawsBefore = 0;
  bool m_blank = false;  // the picture is every pixel transparent
};

}  // namespace sg
