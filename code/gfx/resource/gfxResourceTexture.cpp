// Texture resources: creation data and the render target of a texture.
#include "gfx/resource/gfxResourceTexture.h"

#include "gfx/gfxRenderTarget.h"
#include "platform/memory/MemoryManager.h"

// Holds a texture's converted images and makes the render target that draws into it. The creation
// data owns an image array that setImageCount rebuilds and freeImages empties. A 2D texture owns
// one such record at a time and can drop its pixels while keeping the sizes and the matrix.
HX_CLASS_IMPL_EX(gfxResourceTexture, "gfxResourceTexture", nullptr, &gfxResource::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxResourceTexture::Desc, "Desc", &gfxResourceTexture::s_typeInfo, &gfxResource::Desc::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxResourceTexture::Modification, "Modification", &gfxResourceTexture::s_typeInfo,
                 &gfxResource::Modification::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxResourceTexture2d, "gfxResourceTexture2d", nullptr, &gfxResourceTexture::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("gfxRenderTarget", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(gfxResourceTexture2d::Desc, "Desc", &gfxResourceTexture2d::s_typeInfo,
                 &gfxResourceTexture::Desc::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxResourceTexture2d::Modification, "Modification", &gfxResourceTexture2d::s_typeInfo,
                 &gfxResourceTexture::Modification::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

gfxResourceTexture::Desc::Desc() : textureMatrix(Mat4x4f::Identity) {}

gfxResourceTexture::Desc::~Desc() { freeImages(); }

void gfxResourceTexture::Desc::freeImages() {
  if (borrowed && images) images[0].data = nullptr;  // the source's, not ours
  borrowed = false;
  // The array is raw memory filled by placement new, so each image is destroyed by hand before the
  // block goes back. The zeroed count keeps a second call from destroying them again.
  for (uint32_t i = 0; i < imageCount; ++i) images[i].~Data();
  MemoryManager::Free(MEM_GFX_IMG, images);
  images = nullptr;
  imageCount = 0;
}

bool gfxResourceTexture::Desc::setImageCount(unsigned long n) {
  freeImages();
  levelCount = static_cast<uint32_t>(n);
  if (n == 0) return true;
  images = static_cast<img::Data*>(MemoryManager::Alloc(MEM_GFX_IMG, n * sizeof(img::Data)));
  if (!images) return false;
  for (unsigned long i = 0; i < n; ++i) ::new (static_cast<void*>(images + i)) img::Data();
  // Set once the images are constructed, so after a failed allocation freeImages has nothing to
  // destroy.
  imageCount = static_cast<uint32_t>(n);
  return true;
}

unsigned gfxResourceTexture2d::getSize() const { return m_desc ? m_desc->width * m_desc->height * 4 : 0; }

void gfxResourceTexture2d::_setCreationData(gfxResource::Desc* desc) {
  // Handing in the record already held must not delete it before it is stored again.
  if (m_desc != desc) delete m_desc;
  m_desc = static_cast<Desc*>(desc);
}

void gfxResourceTexture2d::_releaseCreationData() {
  delete m_desc;
  m_desc = nullptr;
}

void gfxResourceTexture2d::_releaseImageData() {
  if (m_desc) m_desc->freeImages();
}

gfxRenderTarget* gfxResourceTexture2d::getRenderTarget() const { return findChild<gfxRenderTarget>(); }

bool gfxResourceTexture2d::_api_create_renderTarget() {
  gfxDriver* driver = getDriver();
  gfxRenderTarget* target = driver ? driver->allocRenderTarget() : nullptr;
  if (!target) return false;
  // The old target goes only once a new one exists, so a driver that gives none leaves it in
  // place.
  if (gfxRenderTarget* old = getRenderTarget()) old->destroy();
  if (!_addDisposableChild(target, getLastChild())) return false;
  target->setTexture(this);
  target->_api_attachResourceTexture2d();
  // The rect spans the source image, not the padding: a 100 x 60 image in a 128 x 64 texture gets
  // 100 x 60.
  target->setRect(0, 0, static_cast<int>(m_desc ? m_desc->srcWidth : 0),
                  static_cast<int>(m_desc ? m_desc->srcHeight : 0));
  return true;
}
