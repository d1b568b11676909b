// Sprite lines and spline lines: the sprite and its pieces, the nodes and
// their length, and the nodes of a spline path.
#include "engine/ui/uiSpriteLine.h"

#include <cmath>
#include <cstring>

#include "engine/app/enApplication.h"
#include "gfx/gfxInterface.h"
#include "platform/asset/AssetFactory.h"
#include "platform/log/logServer.h"

// name          member         setter                                default
HX_CLASS_IMPL(uiSpriteLine, uiVisualElement) {
  REG_VALUE_SET("Thickness", m_thickness, &uiSpriteLine::setThickness, 1.0f);
  // The cast selects the two-file overload of setSprite.
  REG_FILE_SET ("Sprite",    m_files,     static_cast<bool (uiSpriteLine::*)(const HX_FILE_REF*)>(&uiSpriteLine::setSprite));
  REG_VALUE_SET("Anim",      m_anim,      &uiSpriteLine::setAnim);
}

HX_CLASS_IMPL(uiSpline, uiSpriteLine) {
  REG_FILE_SET ("Spline",     m_spline,     &uiSpline::setSpline);
  REG_VALUE_SET("Path",       m_path,       &uiSpline::setPath);
  REG_VALUE_SET("Smoothness", m_smoothness, &uiSpline::setSmoothness, 1.0f);
}

namespace {
// Used in two separate bytes: in m_flags for the animation lookup and in uiSpline's m_splineFlags
// for the node rebuild, so one pending does not imply the other.
const unsigned char kFlagLookUp = 1;

}  // namespace

// --- sprite line --------------------------------------------------------------------

uiSpriteLine::uiSpriteLine()
    : m_thickness(1.0f),
      m_files{-1, -1},
      m_anim(nullptr),
      m_flags(0),
      m_animId(-1),
      m_head(-1),
      m_body(-1),
      m_tail(-1),
      m_frame(0),
      m_nodes(nullptr),
      m_nodeCount(0),
      m_loop(false),
      m_length(0.0f) {}

uiSpriteLine::~uiSpriteLine() {
  // Goes first because it also detaches the array from the render data, which is still reachable
  // at this point.
  _freeNodes();
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  MemoryManager::Free(MEM_MAIN, m_anim);
}

void uiSpriteLine::_freeNodes() {
  // The render data points straight into m_nodes, so its pointer and count are cleared before the
  // array is freed. m_nodeCount is left to the caller.
  if (auto* d = static_cast<sg::SpriteLine::Data*>(m_sgData)) {
    d->points = nullptr;
    d->pointCount = 0;
  }
  MemoryManager::Free(MEM_GFX_SGR, m_nodes);
  m_nodes = nullptr;
}

bool uiSpriteLine::setThickness(float thickness) {
  if (!_acceptNonNegative(thickness, "setThickness", "Thickness")) return false;
  if (thickness == m_thickness) return true;
  m_thickness = thickness;
  // Without render data there is nothing to flag; _mapSgData requests a rebuild itself once the
  // data exists.
  if (auto* d = static_cast<sg::SpriteLine::Data*>(m_sgData)) d->rebuild = true;
  return true;
}

bool uiSpriteLine::setSprite(const HX_FILE_REF* files) {
  if (!_storeFiles(m_files, files)) return true;
  if (!_loadSprite(m_files, m_sprite)) return false;
  _updateAnim();
  return true;
}

bool uiSpriteLine::setAnim(const char* name) {
  _replaceName(m_anim, name);
  // Runs even when the name is unchanged, so calling setAnim again also repeats the lookup.
  _updateAnim();
  return true;
}

void uiSpriteLine::_updateAnim() {
  // Set first and cleared only at the end, so each early return leaves the lookup pending:
  // _keepUpdating keeps the element alive and _update calls here again.
  m_flags |= kFlagLookUp;
  _addToWindowUpdateList();
  const gfxSprite* sprite = m_sprite.get();
  const int anim = sprite ? sprite->getAnimId(m_anim) : -1;
  if (anim == -1) return;
  m_animId = anim;
  m_body = sprite->getSubAnimId(anim, "Body");
  // The body always gets an id, falling back to sub-animation 0, while a missing head or tail
  // stays -1.
  if (m_body == -1) m_body = 0;
  m_head = sprite->getSubAnimId(anim, "Head");
  m_tail = sprite->getSubAnimId(anim, "Tail");
  _markRectDirty();
  m_flags &= (unsigned char)~kFlagLookUp;
}

bool uiSpriteLine::createNodes(const Vec3f* points, unsigned int count) {
  // An array is reused only for the same number of points, so the comparison has to come before
  // m_nodeCount is reset.
  if (count != m_nodeCount || !points) _freeNodes();
  m_nodeCount = 0;
  m_length = 0.0f;
  if (!m_sgData && !_createSgData()) return false;
  auto* d = static_cast<sg::SpriteLine::Data*>(m_sgData);
  d->rebuild = true;
  d->up = {0.0f, 0.0f, 1.0f};
  // Until the new nodes are filled in, the render data shows an empty line. It stays empty if the
  // allocation below fails, which still returns true.
  d->points = nullptr;
  d->pointCount = 0;
  d->closed = false;
  if (!count || !points) {
    _freeNodes();  // an empty line keeps no array
    return true;
  }
  if (!m_nodes) {
    m_nodes = static_cast<sg::SpriteLine::Point*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(sg::SpriteLine::Point) * count));
    if (!m_nodes) return true;
    // The loop sets only position and colour; anything else a point holds starts at zero.
    std::memset(static_cast<void*>(m_nodes), 0, sizeof(sg::SpriteLine::Point) * count);
  }
  m_nodeCount = count;
  for (unsigned int i = 0; i < count; ++i) {
    m_nodes[i].pos = points[i];
    m_nodes[i].colour = {1.0f, 1.0f, 1.0f, 1.0f};
    if (i > 0) {
      const Vec3f& a = points[i - 1];
      const Vec3f& b = points[i];
      const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
      // Adds the straight distance to the previous point: (0,0,0), (3,4,0), (3,4,12) give 5 + 12 =
      // 17. The closing stretch of a loop is not included.
      m_length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  d->pointCount = (int32_t)m_nodeCount;
  d->points = m_nodes;
  // Copied by value, so m_loop must be set before createNodes is called, as _buildSpriteLineNodes
  // does.
  d->closed = m_loop;
  return true;
}

sg::Base::Data* uiSpriteLine::_allocSgData() { return new sg::SpriteLine::Data; }

void uiSpriteLine::_mapSgData() {
  uiVisualElement::_mapSgData();
  auto* d = static_cast<sg::SpriteLine::Data*>(m_sgData);
  if (!d) return;
  // The nodes, their count and the loop state are copied, so createNodes has to write them again
  // after each change. The sources below are addresses of members and follow them by themselves.
  d->points = m_nodes;
  d->pointCount = (int32_t)m_nodeCount;
  d->closed = m_loop;
  d->spriteSrc = &m_sprite;
  d->animSrc = &m_animId;
  d->startSrc = &m_head;
  d->bodySrc = &m_body;
  d->endSrc = &m_tail;
  d->frameSrc = &m_frame;
  d->colourSrc = _getColor();
  d->thicknessSrc = &m_thickness;
  d->lengthSrc = &m_length;
  d->rebuild = true;
  d->changed = false;
}

bool uiSpriteLine::_update(float seconds) {
  if (m_flags & kFlagLookUp) _updateAnim();
  return uiVisualElement::_update(seconds);
}

bool uiSpriteLine::_keepUpdating() const { return uiVisualElement::_keepUpdating() || (m_flags & kFlagLookUp); }

void uiSpriteLine::_onColorChanged() {
  // A new colour leaves the line's shape alone, so it raises only this flag and not the rebuild
  // that nodes and thickness ask for.
  if (auto* d = static_cast<sg::SpriteLine::Data*>(m_sgData)) d->changed = true;
}

// --- spline line ----------------------------------------------------------------------

uiSpline::uiSpline() : m_spline(-1), m_path(nullptr), m_smoothness(1.0f), m_splineFlags(0) {}

uiSpline::~uiSpline() {
  // The factory is a global pointer that can be null, and the release goes through it, hence the
  // test.
  if (!m_splineRef.isEmpty() && enApplication::splines) enApplication::splines->release(&m_splineRef);
  MemoryManager::Free(MEM_MAIN, m_path);
}

// Gives null for an empty reference and for an asset of another type; callers take null as not
// available yet.
Spline* uiSpline::getSpline() const { return dynamic_cast<Spline*>(m_splineRef.getAsset()); }

void uiSpline::_requestRebuild() {
  // With a spline at hand the nodes are built at once. Otherwise the bit stays set and _update
  // comes back here until the spline is there. A missing path name is not waited for: the bit is
  // cleared and the next setter call asks again.
  m_splineFlags |= kFlagLookUp;
  if (getSpline()) {
    _buildSpriteLineNodes();
    _markRectDirty();
    m_splineFlags &= (unsigned char)~kFlagLookUp;
  } else {
    _addToWindowUpdateList();
  }
}

bool uiSpline::setSpline(HX_FILE_REF file) {
  if (file == m_spline) return true;
  // The old spline is released before the new name is checked, so an invalid file also drops it,
  // while the nodes already made stay.
  if (!m_splineRef.isEmpty() && enApplication::splines) enApplication::splines->release(&m_splineRef);
  m_spline = file;
  if (!File::valid(file)) return true;
  if (!enApplication::splines) {
    TW_LOG_ERROR("^R[ ^Y%s^^ ] no spline factory for ^Y%s^^\f",
                          getName() ? getName() : "", File::getFilename(file));
    return false;
  }
  auto* info = new Spline::Info;
  info->m_file = file;
  if (!enApplication::splines->create(info, &m_splineRef)) return false;
  // The created asset may not yield its spline yet; the request then stays pending.
  _requestRebuild();
  return true;
}

bool uiSpline::setPath(const char* name) {
  if (_replaceName(m_path, name)) _requestRebuild();
  return true;
}

bool uiSpline::setSmoothness(float smoothness) {
  if (!std::isfinite(smoothness)) {
    TW_LOG_ERROR("^R[ ^Y%s^^ ] refused Smoothness %g^^\f",
                          getName() ? getName() : "", (double)smoothness);
    return false;
  }
  if (smoothness == m_smoothness) return true;
  // Zero and negative values become 0.0001, so getPath gets a tolerance above zero; positive
  // values are kept as given.
  m_smoothness = smoothness > 0.0f ? smoothness : 0.0001f;
  _requestRebuild();
  return true;
}

void uiSpline::_buildSpriteLineNodes() {
  Spline* spline = getSpline();
  if (!spline || !m_path) return;
  const Spline::Path* path = spline->findPath(m_path);
  if (!path) return;
  // Set before createNodes, which hands the loop state to the render data.
  m_loop = path->m_loop;
  Vec3f* points = nullptr;
  unsigned int count = 0;
  if (spline->getPath(m_path, m_smoothness, sc_maxLength, points, count) && count > 0) createNodes(points, count);
  // createNodes has copied the points, so they can go. This also runs when getPath fails, which is
  // why the pointer starts as null.
  Spline::s_freePoints(points);
}

bool uiSpline::_update(float seconds) {
  // Done before the base update, so nodes rebuilt here are in place when it runs.
  if (m_splineFlags & kFlagLookUp) _requestRebuild();
  return uiSpriteLine::_update(seconds);
}

bool uiSpline::_keepUpdating() const { return uiSpriteLine::_keepUpdating() || (m_splineFlags & kFlagLookUp); }
