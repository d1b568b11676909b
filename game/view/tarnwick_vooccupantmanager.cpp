// The occupant view: filing, rotation, ghosting, season tint, the redraw
// decision, status icons, the tool preview, moving sprites and the
// collection of sprites from the background loader.
#include "game/view/tarnwick_vooccupantmanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiWindow.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/occupant/tarnwick_occgridsorter.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/view/tarnwick_bgspriteloader.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "game/view/tarnwick_vooccupantkinds.h"
#include "gfx/gfxInterface.h"
#include "gfx/sg/sgXform.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "street_sim/SSStrtSimOccupant.h"

namespace Tarnwick {

HX_CLASS_IMPL_IN(voOccupantManager, &Tarnwick::s_typeInfo, uiContainer) {
  // _setupVisual adds a child named "GridSorter" and then expects m_gridSorter to point at it, so
  // this name and the one given there must stay the same.
  REG_CHILD_MAP("GridSorter", m_gridSorter);
  REG_CHILD_MAP("BelowOccupants", m_belowOccupants);
  REG_CHILD_FILTER("Tarnwick::occGridSorter", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::OccupantSprite", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::DynamicSprite", CHILD_FILTER_ALLOW);
}

namespace {

// A rectangle of zero width or height still counts as valid. An inverted one fails, which is how
// Rectf::empty() reads as "nothing here" in this code.
bool validRect(const Rectf& r) { return r.x1 >= r.x0 && r.y1 >= r.y0; }

// A record that gives a grid command: valid cell and view rectangles.
bool givesGridCommand(const OccModify& r) {
  // _optimizeOccModifyUpdateList starts cellRect inverted (INT_MAX to INT_MIN), so a record for
  // which no cell was found fails this test.
  const Recti& c = r.cellRect;
  return c.x1 >= c.x0 && c.y1 >= c.y0 && validRect(r.viewRect);
}

// All four sides move outwards, so a margin of 0.5 makes the rectangle one unit wider and one unit
// taller.
void grow(Rectf& r, float by) {
  r.x0 -= by;
  r.y0 -= by;
  r.x1 += by;
  r.y1 += by;
}

// Goes through the class's interface table rather than a cast. The result may be null, and
// _sortAgain and _removeFromGrid both accept that.
Spatial::IActor* actorOf(Base* object) {
  return object ? static_cast<Spatial::IActor*>(object->getClass()->getInterface(&Spatial::IActor::s_typeInfo, object))
                : nullptr;
}

// The season tints (rows 0 to 3).
const RGBAf kSeasonTint[4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.8f, 1.0f}, {1.0f, 0.9f, 0.8f, 1.0f},
                              {0.8f, 0.8f, 1.0f, 1.0f}};

// A season outside the table, such as -1 or 4, gives plain white instead of reading past the rows.
RGBAf tintOf(int season) { return season >= 0 && season < 4 ? kSeasonTint[season] : RGBAf{1, 1, 1, 1}; }

}  // namespace

// --- Pure rules -------------------------------------------------------------

voOccupantManager::Filing voOccupantManager::s_filing(const sIGZRectUint32& f, int r, int W, int H) {
  // The footprint's bounds are inclusive cells. Column and row stay in unrotated cells and pick
  // another corner of the footprint for each rotation, while the vertex is in rotated coordinates.
  // For x 2..3, z 5..6 on a 64 by 64 city, rotation 0 gives cell (3, 5) and vertex (4, 5), and
  // rotation 1 gives cell (3, 6) and vertex (7, 60).
  const int x0 = int(f.x0), z0 = int(f.z0), x1 = int(f.x1), z1 = int(f.z1);
  switch (r & 3) {
    case 1: return {x1, z1, z1 + 1, W - 1 - x1};
    case 2: return {x0, z1, W - x0, H - 1 - z1};
    case 3: return {x0, z0, H - z0, x0};
    default: return {x1, z0, x1 + 1, z0};
  }
}

// Taller occupants become more transparent: a height of 1 cell gives 0.8, 10.5 gives 0.55, and 20
// or more stays at 0.3. The clamp also holds heights below 1 at 0.8.
float voOccupantManager::s_ghostAlpha(float h) { return 0.3f + 0.5f * std::clamp(1.0f - (h - 1.0f) / 19.0f, 0.0f, 1.0f); }

RGBAf voOccupantManager::s_seasonTint(int season, int next, float t) {
  const RGBAf a = tintOf(season);
  // Written as a negated test so that a NaN transition returns the current season's tint, as zero
  // and negative values do. Halfway from row 0 to row 1, blue becomes 1.0 + 0.5 * (0.8 - 1.0) =
  // 0.9. Values of t above 1 are not clamped here.
  if (!(t > 0.0f)) return a;
  const RGBAf b = tintOf(next);
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), 1.0f};
}

// --- Life -------------------------------------------------------------------

voOccupantManager::voOccupantManager()
    : m_gridSorter(nullptr),
      m_belowOccupants(nullptr),
      m_cityView(nullptr),
      m_events(this),
      m_redrawTarget(nullptr),
      m_occupantTarget(nullptr),
      m_toolPreview(nullptr),
      m_previewX(0),
      m_previewZ(0),
      m_lastVisible(Rectf::empty()),
      m_modified(false),
      m_dirty(false),
      m_locked(false),
      m_ghosting(false),
      m_fullRedrawPending(false),
      m_zoom(0.0f),
      m_statusSprite(-1),
      m_animCursor(nullptr),
      m_statusCursor(nullptr) {}

// Sprites still waiting for an image have not been placed in the scene, so they are destroyed by
// hand. _removeDynamicLoader takes the sprite out of m_loading, which is what makes the loop end.
voOccupantManager::~voOccupantManager() {
  m_queue.clear();
  while (!m_loading.isEmpty()) {
    DynamicSprite* s = m_loading.getFirst()->value;
    _removeDynamicLoader(s);
    s->destroy();
  }
  // The vehicles belong to the street simulation and can outlive this view, so their pointers to
  // its sprites are cleared.
  for (SSStrtSimOccupant* v : m_shownVehicles) v->SetViewSprite(nullptr);
  m_shownVehicles.clear();
  m_animDynamic.clear();
  m_animOccSprites.clear();
  m_statusNodes.clear();
  // The templates are the view's own. Occupants were given duplicates, so destroying a template
  // takes no sprite from the grid. A null entry stands for a file that failed to load.
  for (auto& entry : m_templates)
    if (entry.second) entry.second->destroy();
  m_templates.clear();
  m_events.removeListeners(nullptr);
}

goOccupantManager* voOccupantManager::getOccupantManager() const {
  return hxCast<goOccupantManager>(getGameObject());
}

// Gives 0 without an occupant manager. _setupVisual then leaves the sorter's grid uninitialised.
int voOccupantManager::_cellsX() const {
  const goOccupantManager* m = getOccupantManager();
  return m ? int(m->GetCellsInX()) : 0;
}

int voOccupantManager::_cellsZ() const {
  const goOccupantManager* m = getOccupantManager();
  return m ? int(m->GetCellsInZ()) : 0;
}

// Without a city nothing counts as paused, so the sprite handlers go on queueing redraws.
int voOccupantManager::_pauseCount() const { return g_city ? g_city->GetInternalPauseCount() : 0; }

// A valid file on the city view takes precedence over m_statusSprite, which the constructor sets
// to -1. The result may be invalid, so _updateStatusIndicators tests it before making an image.
HX_FILE_REF voOccupantManager::getStatusSpriteFile() const {
  return (m_cityView && File::valid(m_cityView->StatusSprite)) ? m_cityView->StatusSprite : m_statusSprite;
}

Vec2f voOccupantManager::_vertex(float x, float z, float altitude) {
  Vec2f out{0.0f, 0.0f};
  Game::getVertexCoordinate(x, z, altitude, out);
  return out;
}

// The cell depends on the current rotation, so the lookup finds a sprite only while the grid is
// filed for that same rotation. setRotation refiles the children when it changes.
void voOccupantManager::sorterCell(const goOccupant* occupant, int& column, int& row) const {
  sIGZRectUint32 f;
  occupant->GetBoundingRectInCellCoords(f);
  const Filing g = s_filing(f, int(sg::mCurrentRotation), _cellsX(), _cellsZ());
  column = g.column;
  row = g.row;
}

// Gives the anchor vertex twice, for the wanted rotation and for rotation 0, because the sprites'
// setOccupantPosition takes both.
void voOccupantManager::_positions(const goOccupant* occupant, int rotation, Vec2f& position, Vec2f& unrotated) const {
  sIGZRectUint32 f;
  occupant->GetBoundingRectInCellCoords(f);
  const float alt = float(occupant->GetAlt());
  const Filing g = s_filing(f, rotation, _cellsX(), _cellsZ());
  const Filing u = s_filing(f, 0, _cellsX(), _cellsZ());
  position = _vertex(float(g.vertexX), float(g.vertexZ), alt);
  unrotated = _vertex(float(u.vertexX), float(u.vertexZ), alt);
}

void voOccupantManager::_markModified() {
  // A dirty view already has a full redraw coming, so a smaller change needs no request of its
  // own.
  if (m_dirty) return;
  m_modified = true;
  if (m_cityView) m_cityView->requestOccupantRefresh();
}

// The strong form of _markModified: while m_dirty is set, change records are dropped rather than
// queued, and refresh turns the flag into a full redraw.
void voOccupantManager::_markDirty() {
  m_dirty = true;
  if (m_cityView) m_cityView->requestRefresh();
}

bool voOccupantManager::_onNewAncestor(objNode* ancestor) {
  m_cityView = findAncestor<voCity>();
  // Without a city view above it the manager refuses the new place, and the base class is not told
  // of the ancestor.
  if (!m_cityView) return false;
  return uiContainer::_onNewAncestor(ancestor);
}

void voOccupantManager::_onShow() {
  uiContainer::_onShow();
  _markDirty();
}

void voOccupantManager::_onHide() {
  uiContainer::_onHide();
  _markDirty();
}

void voOccupantManager::setZoomLevel(float zoom) {
  if (zoom == m_zoom) return;
  m_zoom = zoom;
  // Sets the flag without asking the city view for a refresh, unlike _markDirty. The redraw
  // happens when refresh next runs.
  m_dirty = true;
}

void voOccupantManager::_toBelowOccupants(enScene* node) {
  if (!node) return;
  // The node leaves its old parent first, since it may still hang under an occupant's sprite that
  // is about to be destroyed.
  if (node->getParent()) node->getParent()->_removeChild(node);
  if (m_belowOccupants)
    m_belowOccupants->_addChild(node, nullptr);
  else
    _addChild(node, nullptr);
}

// Refiles a node whose position or size has changed. It comes out of the sorting grid before it
// goes back in, so it is not listed twice.
void voOccupantManager::_sortAgain(enScene* node) {
  Spatial::IActor* a = actorOf(node);
  if (!a) return;
  Rectf r;
  if (IVisualOccupant* v = IVisualOccupant::s_of(node)) v->getTotalRect(r);
  // A node that draws nothing stays out of the grid (its box would span the plane).
  _removeFromGrid(a);
  if (validRect(r)) m_sortingGrid.add(a);
}

void voOccupantManager::_removeFromGrid(Spatial::IActor* actor) {
  // An actor with an empty box covers no part of the grid, so there is nothing to take out. The
  // stored bounds are emptied in either case.
  if (actor && !actor->getAABB().isEmpty()) m_sortingGrid._remove(actor);
  if (actor) actor->m_bounds = AABBf::empty();
}

// --- Set-up -----------------------------------------------------------------

sg::Base::Data* voOccupantManager::_allocSgData() { return new sg::PushXform::Data(); }

// The order matters here: the sorter must exist and both grids must be sized before the occupants
// already in the city are added, and the redraw targets are found last because nothing is drawn in
// between.
bool voOccupantManager::_setupVisual() {
  sg::mCurrentRotation = sg::kRotation0;
  m_cityView = findAncestor<voCity>();
  if (m_cityView) {
    m_cityView->getEventHandler().addUniqueListener<&voOccupantManager::_onCityLocked>(this);
    m_cityView->getEventHandler().addUniqueListener<&voOccupantManager::_onCityUnlocked>(this);
  }
  if (auto* container = findAncestor<uiCityContainer>())
    if (auto* target = container->findChild<OccupantRenderTarget>()) {
      // The render target listens for the three events that refresh and refreshColor send: whole
      // redraw, partial redraw and tint.
      m_events.addUniqueListener<&OccupantRenderTarget::onUpdateOccupantRenderTarget>(target);
      m_events.addUniqueListener<&OccupantRenderTarget::onUpdatePartialOccupantRenderTarget>(target);
      m_events.addUniqueListener<&OccupantRenderTarget::onUpdateOccupantRenderTargetColor>(target);
      setLayerName("Occupants");
    }
  goOccupantManager* manager = getOccupantManager();
  if (manager) {
    manager->addUniqueListener<&voOccupantManager::_onOccupantInserted>(this);
    manager->addUniqueListener<&voOccupantManager::_onOccupantRemoved>(this);
    manager->addUniqueListener<&voOccupantManager::_onInsertDynamic>(this);
    manager->addUniqueListener<&voOccupantManager::_onRemoveDynamic>(this);
    manager->addUniqueListener<&voOccupantManager::_onMoveDynamic>(this);
    manager->addUniqueListener<&voOccupantManager::_onUpdateDynamicAnim>(this);
    manager->addUniqueListener<&voOccupantManager::_onUpdateDynamicAlpha>(this);
    // Street vehicles are watched only by the view whose occupant manager holds the surface layer,
    // so a view of another layer does not show them too.
    if (manager->GetMask() == goOccupant::kOccLayerSurface && g_city && g_city->GetSSOccupantManager()) {
      watchStreetOccupants(g_city->GetSSOccupantManager());
    }
  }
  if (!m_gridSorter) {
    auto* sorter = new occGridSorter();
    sorter->_setName("GridSorter");
    // Most occupant sprites stand still: a frame updates only those with work.
    sorter->setUpdateList(true);
    // The add must succeed and must also bind m_gridSorter through the registered name. If it
    // fails, the sorter is destroyed here unless it did become a child, since a child belongs to
    // the tree.
    if (!_addChild(sorter, nullptr) || m_gridSorter != sorter) {
      if (sorter->getParent() != this) sorter->destroy();
      return false;
    }
  }
  const int W = _cellsX(), H = _cellsZ();
  if (W > 0 && H > 0) m_gridSorter->initGrid(W, H);
  // The sorting grid spans the city's extents in city-view space.
  Rectf ext = Rectf::empty();
  if (m_cityView) m_cityView->getMaxCityExtents(ext);
  // With no usable extents from the city view, the corners of the city's box are projected
  // instead: two x, two z and two altitudes (0 and 255) give eight points, and their bounds become
  // the grid's area.
  if (!validRect(ext))
    for (float x : {0.0f, float(W)})
    for (float z : {0.0f, float(H)})
      for (float a : {0.0f, 255.0f}) {
        const Vec2f v = _vertex(x, z, a);
        ext.extend(v.x, v.y);
      }
  if (validRect(ext)) m_sortingGrid.initialize({ext.x0, ext.y0, 0.0f}, {ext.x1, ext.y1, 0.0f}, {64, 64});
  if (auto* d = static_cast<sg::PushXform::Data*>(m_sgData)) d->push = true;
  // Marked dirty before the occupants are added, so that _occModify_Enqueue hands its records back
  // instead of queueing one for each occupant of a loaded city.
  _markDirty();
  // The loop below adds whatever the manager holds, including occupants that were still waiting.
  // Left in the list, those would be added a second time.
  m_waiting.clear();
  if (manager) {
    goConstOccupantIterator it;
    if (manager->GetConstIterator(it) && it.Init(nullptr, nullptr)) {
      for (goOccupant* o = it.Reset(); o; o = it.Next()) _addOccupant(o);
      it.Shutdown();
    }
  }
  m_queue.clear();
  _markDirty();
  m_redrawTarget = nullptr;
  if (uiWindow* window = findAncestor<uiWindow>()) m_redrawTarget = window->findChild<OccupantRenderTarget>();
  auto* container = findAncestor<uiCityContainer>();
  m_occupantTarget = container ? container->findChild<OccupantRenderTarget>() : nullptr;
  // With no render target in the window, the root hierarchy takes its place, and
  // _convertToDvVisRect then uses the hierarchy's own transform.
  if (!m_redrawTarget) m_redrawTarget = getRootHierarchy();
  return VisualObject::_setupVisual();
}

void voOccupantManager::_addGameObject(GameObject* obj) { s_followGameChildren(this, obj, true); }

void voOccupantManager::_removeGameObject(GameObject* obj) { s_followGameChildren(this, obj, false); }

e_evResult voOccupantManager::_onGameAddChild(const GameObject::evAddChild* ev) {
  _visualizeChild(this, ev->child);
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onGameRemoveChild(const GameObject::evRemoveChild* ev) {
  _destroyChildVisual(this, ev->child);
  return EV_RESULT_HANDLED;
}

// --- Filing -----------------------------------------------------------------

enScene* voOccupantManager::_loadVisual(HX_FILE_REF file) {
  // A file is loaded at most once. A failed load stays in the map as null, so later occupants with
  // that file return at once without trying the disk again.
  auto [it, added] = m_templates.try_emplace(file, nullptr);
  if (added) it->second = static_cast<enScene*>(objSerial::_load(file, &enScene::s_typeInfo));
  enScene* const t = it->second;
  if (!t) return nullptr;
  // Each occupant gets its own copy, children included, because its position, colour and rotation
  // are set on the copy. The template stays as it was loaded.
  objSerial* copy = t->_duplicate(t->getClass(), t->getClass(), COPY_CHILDREN);
  return static_cast<enScene*>(copy);
}

// Builds the scene for one occupant and hands it over to the grid. It fails when there is no
// sorter yet, when the cell is already filed, or when the visual is missing or does not load.
bool voOccupantManager::_addOccupant(const goOccupant* occupant) {
  if (!occupant || !m_gridSorter) return false;
  int column = 0, row = 0;
  sorterCell(occupant, column, row);
  if (enScene* there = m_gridSorter->getGridChild(column, row)) {
    // A moving sprite may hold a cell that had no occupant, and it makes way for the new one.
    // Anything else there means the cell is taken.
    if (!hxIsA<DynamicSprite>(there)) return false;
    m_gridSorter->removeGridChild(column, row);
    _toBelowOccupants(there);
  }
  // The status record is made before the visual is looked up, so a building without one still has
  // a record. Its icon waits until there is a sprite to carry it.
  if (hxIsA<goBuilding>(occupant)) m_statusNodes.append(occupant, {occupant, nullptr});
  const goOccupantManager* manager = getOccupantManager();
  const auto layer = static_cast<goOccupant::e_OccLayer>(manager ? manager->GetMask() : goOccupant::kOccLayerSurface);
  const HX_FILE_REF file = occupant->GetVisualFile(layer);
  if (!File::valid(file)) return false;
  Vec2f position, unrotated;
  _positions(occupant, int(sg::mCurrentRotation), position, unrotated);
  enScene* scene = _loadVisual(file);
  if (!scene) return false;
  if (auto* s = hxCast<OccupantSprite>(scene)) {
    uint32_t rotation = 0;
    occupant->GetRotationFlag(rotation);
    s->setOccupantBaseRotation(rotation);
    // The view rotation counts down as the city turns: rotation 0 gives 4, 1 gives 3, 3 gives 1.
    // setRotation uses the same formula and must stay in step with it.
    s->setOccupantViewRotation(4u - unsigned(sg::mCurrentRotation));
    s->setOccupant(occupant);
    s->setOccupantPosition(position, unrotated);
    s->initialize();
    if (auto* a = hxCast<OccupantSpriteAnim>(s)) m_animOccSprites.append(a, a);
  } else if (auto* x = hxCast<enSceneXform>(scene)) {
    if (isScaledOccupantKind(occupant))
      x->setScale({OccupantSprite::kPixelScale, OccupantSprite::kPixelScale, OccupantSprite::kPixelScale});
    x->setPosition({position.x, position.y, 0.0f});
    // A step of zero seconds, run before _occModify_Enqueue measures the scene for its redraw
    // rectangle.
    x->update(DeltaTime(0.0f, 1.0f));
  }
  // Ownership of the scene passes on here: it is either filed in the grid or destroyed.
  return _occModify_Enqueue(kOccModifyInsert, column, row, occupant, scene);
}

void voOccupantManager::_removeOccupant(const goOccupant* occupant) {
  if (!occupant || !m_gridSorter) return;
  // The icon goes before the children are searched below. It is a DynamicSprite too, and would
  // otherwise be kept as if it were a moving sprite.
  if (StatusList::Node* n = m_statusNodes.find(occupant)) {
    if (DynamicSprite* icon = n->value.icon) {
      // The rectangle is read while the icon still exists, so that the place it covered is
      // redrawn.
      _occModify_EnqueueRect(icon->getViewRect());
      icon->destroy();
    }
    // The cursor is handed over because it may stand on the very node being removed.
    m_statusNodes.removeAt(occupant, m_statusCursor);
  }
  int column = 0, row = 0;
  sorterCell(occupant, column, row);
  enScene* child = m_gridSorter->getGridChild(column, row);
  if (!child) return;
  if (auto* a = hxCast<OccupantSpriteAnim>(child)) m_animOccSprites.removeAt(a, m_animCursor);
  for (objNode* c = child->getChildren(); c;) {
    // The next child is read first, since _toBelowOccupants unlinks the current one. Moving
    // sprites are taken out here because the occupant's sprite is about to be destroyed with its
    // children, and they belong to other objects.
    objNode* next = c->getNext();
    if (hxIsA<DynamicSprite>(c)) _toBelowOccupants(static_cast<DynamicSprite*>(c));
    c = next;
  }
  _occModify_Enqueue(kOccModifyRemove, column, row, occupant, child);
}

void voOccupantManager::refreshOccupant(const goOccupant* occupant) {
  if (!occupant || !m_gridSorter) return;
  // An occupant still waiting gets its sprite now, out of turn, so that there is something to
  // refresh.
  if (m_waiting.remove(occupant)) _addOccupant(occupant);
  int column = 0, row = 0;
  sorterCell(occupant, column, row);
  auto* s = hxCast<OccupantSprite>(m_gridSorter->getGridChild(column, row));
  // Occupants shown by a plain scene have no OccupantSprite, so nothing is queued for them here.
  if (!s) return;
  Rectf r;
  s->getTotalRect(r);
  _occModify_EnqueueRect(r);
  _sortAgain(s);
  _markModified();
}

bool voOccupantManager::getOccupantSprite(const goOccupant* occupant, OccupantSprite** out) const {
  OccupantSprite* s = nullptr;
  if (occupant && m_gridSorter) {
    int column = 0, row = 0;
    sorterCell(occupant, column, row);
    s = hxCast<OccupantSprite>(m_gridSorter->getGridChild(column, row));
  }
  // On failure the caller's pointer is set to null. hitTestOccupant, by contrast, writes to it
  // only on a hit.
  if (out) *out = s;
  return s != nullptr;
}

bool voOccupantManager::hitTestOccupant(const goOccupant* occupant, const Vec2f& point, OccupantSprite** out) const {
  OccupantSprite* s = nullptr;
  if (!getOccupantSprite(occupant, &s) || !s->hitTest(point)) return false;
  if (out) *out = s;
  return true;
}

void voOccupantManager::dumpOccupants(std::string& out) const {
  if (!m_gridSorter) return;
  char line[192];
  for (int row = 0; row < m_gridSorter->getGridHeight(); ++row)
    for (int column = 0; column < m_gridSorter->getGridWidth(); ++column) {
      const auto* s = hxCast<OccupantSprite>(m_gridSorter->getGridChild(column, row));
      if (!s) continue;
      const Rectf& r = s->getViewRect();
      std::snprintf(line, sizeof line, "cell %3d %3d  anchor %8.2f %8.2f  sub %u  rect %8.2f %8.2f %8.2f %8.2f\n",
                    column, row, (double)s->getPosition().x, (double)s->getPosition().y, s->getSubAnim(),
                    (double)r.x0, (double)r.y0, (double)r.x1, (double)r.y1);
      out += line;
    }
}

// --- Rotation, ghosting, tint ----------------------------------------------

bool voOccupantManager::setRotation(sg::e_rotation oldRotation, sg::e_rotation newRotation) {
  // Waiting occupants get their sprites now, so none is missing from the turned picture.
  _addWaitingOccupants(true);
  // Marked dirty before the loop, so the record that refreshOccupant would queue for each occupant
  // is dropped in favour of one full redraw.
  _markDirty();
  goOccupantManager* manager = getOccupantManager();
  goConstOccupantIterator it;
  if (manager && m_gridSorter && manager->GetConstIterator(it) && it.Init(nullptr, nullptr)) {
    const int W = _cellsX(), H = _cellsZ();
    for (goOccupant* o = it.Reset(); o; o = it.Next()) {
      sIGZRectUint32 f;
      o->GetBoundingRectInCellCoords(f);
      // Both cells come from the same footprint and lie inside it, so a move cannot land on
      // another occupant's cell. A footprint of x 2..3, z 5..6 goes from (3, 5) to (3, 6) between
      // rotations 0 and 1, and a single-cell occupant stays where it is.
      const Filing before = s_filing(f, int(oldRotation), W, H);
      const Filing after = s_filing(f, int(newRotation), W, H);
      Vec2f position, unrotated;
      _positions(o, int(newRotation), position, unrotated);
      // Fetched before the move, because the old cell no longer holds it afterwards.
      enScene* child = m_gridSorter->getGridChild(before.column, before.row);
      if (before.column != after.column || before.row != after.row) {
        // A moving sprite can be filed in a free cell of the footprint. It is set aside so that
        // the occupant's sprite can go there.
        if (enScene* there = m_gridSorter->getGridChild(after.column, after.row); hxIsA<DynamicSprite>(there)) {
          m_gridSorter->removeGridChild(after.column, after.row);
          _toBelowOccupants(there);
        }
        m_gridSorter->moveGridChild(before.column, before.row, after.column, after.row);
      }
      if (auto* s = hxCast<OccupantSprite>(child)) {
        s->setOccupantPosition(position, unrotated);
        s->setOccupantViewRotation(4u - unsigned(newRotation));
      } else if (auto* d = hxCast<DynamicSprite>(child)) {
        d->setOccupantPosition(position, unrotated);
      } else if (auto* x = hxCast<enSceneXform>(child)) {
        x->setPosition({position.x, position.y, 0.0f});
      }
      // Looks the sprite up through sg::mCurrentRotation, so the caller must have set that to
      // newRotation already. _rotateStatusIndicators below depends on the same thing.
      refreshOccupant(o);
    }
    it.Shutdown();
  }
  _rotateStatusIndicators();
  return true;
}

// Returns false when nothing changes, which spares a walk over the whole city and a full redraw.
bool voOccupantManager::setGhosting(bool on) {
  if (on == m_ghosting) return false;
  // The loop below can only colour sprites that exist, so the waiting ones are built first.
  _addWaitingOccupants(true);
  m_ghosting = on;
  goOccupantManager* manager = getOccupantManager();
  if (manager && m_gridSorter) {
    const int W = _cellsX(), H = _cellsZ();
    for (int z = 0; z < H; ++z)
      for (int x = 0; x < W; ++x) {
        // Each occupant once, at its anchor (its footprint's low corner, as
        // the grid keeps it): the other cells of its footprint are skipped
        // without a look at the occupant.
        goOccupant* o = nullptr;
        sIGZRectUint32 f;
        if (!manager->GetOccupantFootprintAtCell(uint32_t(x), uint32_t(z), &o, f) || !o) continue;
        if (f.x0 != uint32_t(x) || f.z0 != uint32_t(z)) continue;
        OccupantSprite* s = nullptr;
        if (!getOccupantSprite(o, &s)) continue;
        // Ground sprites stay opaque, so the terrain remains solid beneath the ghosts. An occupant
        // 1 cell high gets 0.8, and turning ghosting off gives 1 to both kinds. The whole colour
        // is replaced, so a cursor colour set earlier is lost.
        const float a = (s->isGround() || !on) ? 1.0f : s_ghostAlpha(float(o->SizeInCellsY()));
        s->setColor({1.0f, 1.0f, 1.0f, a});
      }
  }
  _markDirty();
  return true;
}

// The tint goes to the render target as an event and does not touch the sprites, so a change of
// season needs no new sprite colours. Without a city the tint is white.
bool voOccupantManager::refreshColor() {
  RGBAf tint{1, 1, 1, 1};
  if (g_city) tint = s_seasonTint(g_city->GetSeason(), g_city->GetNextSeason(), g_city->GetSeasonTransition());
  Event_UpdateColor_OccupantRenderTarget ev;
  ev.colour = {tint.r, tint.g, tint.b, 1.0f};
  m_events._dispatchEvent(&ev);
  return true;
}

void voOccupantManager::setOccupantCursorColor(const goOccupant* occupant, unsigned short index) {
  if (occupant && m_waiting.remove(occupant)) _addOccupant(occupant);
  OccupantSprite* s = nullptr;
  if (!getOccupantSprite(occupant, &s)) return;
  RGBAf wanted{1, 1, 1, 1};
  // 0xFFFF asks for no palette colour: the sprite goes back to white, and a building is half
  // transparent while ghosting is on. Other indexes are looked up in the city's palette.
  if (index == 0xFFFF) {
    if (hxIsA<goBuilding>(occupant) && m_ghosting) wanted.a = 0.5f;
  } else if (g_city) {
    g_city->getColorFromPalette(0, index, 0, wanted);
  }
  RGBAi bytes;
  bytes.copy(wanted);
  // Compared as bytes, so a difference too small to reach the screen causes no redraw.
  if (bytes == s->getColorBytes()) return;
  refreshOccupant(occupant);
  s->setColor(wanted);
}

// --- The redraw queue -------------------------------------------------------

bool voOccupantManager::_occModify_Enqueue(e_OccModifyOp op, int column, int row, const goOccupant* occupant,
                                           enScene* scene) {
  // The queue may have no record to give. The grid is still changed below, since a record only
  // tells where to redraw.
  OccModify* r = m_queue.take();
  if (r) {
    r->column = column;
    r->row = row;
    r->occupant = occupant;
    // Measured before the operation, because a removal destroys the scene further down.
    if (IVisualOccupant* v = IVisualOccupant::s_of(scene)) v->getTotalRect(r->viewRect);
  }
  // A cell of -1 means there is no place in the grid. A scene that is not filed and has no parent
  // is destroyed, so the caller must not use its pointer after this call.
  if (op == kOccModifyInsert) {
    if (column != -1 && row != -1 && m_gridSorter && m_gridSorter->addGridChild(column, row, scene)) {
      if (actorOf(scene)) _sortAgain(scene);
    } else if (scene && !scene->getParent()) {
      scene->destroy();  // not filed: nobody would own it
    }
  } else if (column != -1 && row != -1 && m_gridSorter) {
    // The sprite is unlinked from the cell and from the sorting grid before it is destroyed, so
    // neither is left with a dangling pointer.
    m_gridSorter->removeGridChild(column, row);
    _removeFromGrid(actorOf(scene));
    if (scene) scene->destroy();
  }
  if (!r) return true;
  // A full redraw makes the record needless. m_holdRecords is set while waiting occupants are
  // built over several frames, whose sprites appear together in a later whole picture.
  if (m_dirty || m_holdRecords)
    m_queue.giveBack(r);
  else
    m_queue.append(r);
  return true;
}

// Queues an area that belongs to no particular occupant, such as an icon, a strip or a moving
// sprite's path. While the view is dirty it is dropped, because the full redraw covers it.
bool voOccupantManager::_occModify_EnqueueRect(const Rectf& rect) {
  if (m_dirty) return true;
  if (OccModify* r = m_queue.take()) {
    r->column = r->row = 0;
    r->viewRect = rect;
    m_queue.append(r);
  }
  return true;
}

// Works out, for each changed area, which grid cells have sprites reaching into it, so that the
// sorter draws those and not the whole city.
void voOccupantManager::_optimizeOccModifyUpdateList(const Rectf& visible) {
  const int W = _cellsX(), H = _cellsZ();
  const int D = std::max(W, H);
  for (OccModify* r = m_queue.head(); r; r = r->next) {
    if (OccRedrawQueue::s_outside(r->viewRect, visible)) continue;
    List<Spatial::IActor*, MEM_OBJECT> found;
    AABBf box{{r->viewRect.x0, r->viewRect.y0, 0.0f}, {r->viewRect.x1, r->viewRect.y1, 0.0f}};
    if (validRect(r->viewRect)) m_sortingGrid.findActors(found, box);
    // The record owns its mask, so one left from an earlier pass is freed before a new one is
    // made.
    delete r->mask;
    r->mask = nullptr;
    if (D > 0) {
      r->mask = new BitMatrix<0u, MEM_OBJECT>();
      // The mask is square, sized by the longer side: a city of 64 by 32 cells gets 64 by 64.
      r->mask->init(unsigned(D));
    }
    r->cellRect = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (Spatial::IActor* a : found) {
      int c = -1, w = -1;
      Object* owner = a->getOwner();
      // An occupant's cell is computed from its footprint, while a moving sprite carries its own.
      // A moving sprite that has not been placed has none, and is passed over.
      if (auto* s = hxCast<OccupantSprite>(owner); s && s->getOccupant()) {
        sorterCell(s->getOccupant(), c, w);
      } else if (auto* d = hxCast<DynamicSprite>(owner); d && d->m_cellX != DynamicSprite::kNoCell) {
        c = d->m_cellX;
        w = d->m_cellZ;
      }
      if (c < 0 || w < 0) continue;
      // The mask takes the row first, then the column.
      if (r->mask) r->mask->set(unsigned(w), unsigned(c));
      r->cellRect.x0 = std::min(r->cellRect.x0, c);
      r->cellRect.y0 = std::min(r->cellRect.y0, w);
      // The upper bounds are exclusive: sprites in cells (3, 5) and (4, 7) give the rectangle 3, 5
      // to 5, 8. The mask marks just those two cells within it.
      r->cellRect.x1 = std::max(r->cellRect.x1, c + 1);
      r->cellRect.y1 = std::max(r->cellRect.y1, w + 1);
    }
    // No sprite reaches the area, so the city view supplies the cells that lie under it, and their
    // mask stays empty.
    if (r->cellRect.x1 < r->cellRect.x0 && m_cityView) m_cityView->getCellRectFromCityViewRect(r->viewRect, r->cellRect, false);
  }
  for (OccModify* r = m_queue.head(); r; r = r->next)
    if (validRect(r->viewRect)) {
      // Converted on a copy, because viewRect must stay in city-view units for _queuedArea and the
      // tests in refresh.
      r->deviceRect = r->viewRect;
      _convertToDvVisRect(r->deviceRect);
    }
}

void voOccupantManager::_convertToDvVisRect(Rectf& rect) const {
  // Without a target there is no device space to convert to, and the rectangle is left unchanged.
  if (!m_redrawTarget) return;
  Mat4x4f m;
  copyWsXform(m);
  Rectf box = Rectf::empty();
  // All four corners are transformed and boxed, because two opposite corners would not bound the
  // area under a rotation. The divide is skipped for a w of 0 or 1.
  for (float x : {rect.x0, rect.x1})
    for (float y : {rect.y0, rect.y1}) {
      const Vec4f p = m.transform(Vec4f{x, y, 0.0f, 1.0f});
      const float w = (p.w != 1.0f && p.w != 0.0f) ? p.w : 1.0f;
      box.extend(p.x / w, p.y / w);
    }
  Rectf out = Rectf::empty();
  for (float x : {box.x0, box.x1})
    for (float y : {box.y0, box.y1}) {
      Vec2f d;
      // The occupant target keeps a picture that can be shifted, so it maps points itself. Other
      // targets use their ordinary transform.
      if (m_redrawTarget == m_occupantTarget) d = m_occupantTarget->pictureFromWorld({x, y});
      else m_redrawTarget->transformWsPoint(d, {x, y});
      out.extend(d.x, d.y);
    }
  rect = out;
}

bool voOccupantManager::_queueUncoveredStrips(const Rectf& from, const Rectf& to) {
  OccupantRenderTarget* target = m_occupantTarget;
  // A pan keeps the rectangle's size. If width or height differs by more than one part in 100,000,
  // the zoom or window has changed and the kept picture cannot be reused.
  const float w = to.x1 - to.x0, h = to.y1 - to.y0;
  if (!target || !m_gridSorter || !validRect(from) || !validRect(to) || !(w > 0.0f && h > 0.0f) ||
      std::fabs((from.x1 - from.x0) - w) > w * 1e-5f || std::fabs((from.y1 - from.y0) - h) > h * 1e-5f)
    return false;
  // Kept pixels next to a strip are drawn again with it (the same pixels a
  // full redraw gives), so rounding never leaves a stale row.
  const float zoom = m_cityView ? m_cityView->getZoomLevel() : 1.0f;
  // Two pixels expressed in city-view units: at zoom 4 this is 0.5. The lower limit on zoom keeps
  // the division finite.
  const float pad = 2.0f / std::max(zoom, 1e-3f);
  Rectf strip[4];
  int n = 0;
  // A pan from x 0..100 to 10..110 at zoom 4 uncovers the right side: the strip runs from 99.5 to
  // 110 and the requested shift is -40 pixels. A diagonal pan gives two strips, which overlap in a
  // corner.
  if (to.x0 < from.x0) strip[n++] = Rectf{to.x0, to.y0, std::min(from.x0 + pad, to.x1), to.y1};
  if (to.x1 > from.x1) strip[n++] = Rectf{std::max(from.x1 - pad, to.x0), to.y0, to.x1, to.y1};
  if (to.y0 < from.y0) strip[n++] = Rectf{to.x0, to.y0, to.x1, std::min(from.y0 + pad, to.y1)};
  if (to.y1 > from.y1) strip[n++] = Rectf{to.x0, std::max(from.y1 - pad, to.y0), to.x1, to.y1};
  // The camera's move in pixels: what the target's picture has followed.
  if (!n || !target->requestShift(Vec2f{(from.x0 - to.x0) * zoom, (from.y0 - to.y0) * zoom})) return false;
  // Queued only after the target has agreed to shift. Without that, the strips would be drawn
  // beside a picture still in its old place.
  for (int i = 0; i < n; ++i) _occModify_EnqueueRect(strip[i]);
  return true;
}

// Each record is clipped to the picture and overlaps are counted twice, on purpose for the
// comparison in refresh: the sorter draws overlapping areas twice as well.
float voOccupantManager::_queuedArea(const Rectf& visible) const {
  float area = 0.0f;
  for (const OccModify* r = m_queue.head(); r; r = r->next) {
    if (!validRect(r->viewRect)) continue;
    const float w = std::min(r->viewRect.x1, visible.x1) - std::max(r->viewRect.x0, visible.x0);
    const float h = std::min(r->viewRect.y1, visible.y1) - std::max(r->viewRect.y0, visible.y0);
    if (w > 0.0f && h > 0.0f) area += w * h;
  }
  return area;
}

Rectf voOccupantManager::_bandRect(const Rectf& visible, int band, int bands) const {
  // Bands overlap by the pixels a strip redraws beside it, and the outer
  // ones reach past the picture's edges, so rounding never leaves a row.
  const float zoom = m_cityView ? m_cityView->getZoomLevel() : 1.0f;
  const float pad = 2.0f / std::max(zoom, 1e-3f);
  const float h = visible.y1 - visible.y0;
  // A count below 1 is treated as one band, which avoids dividing by zero. With y 0..90, three
  // bands and a pad of 1, the bands are -1..31, 29..61 and 59..91.
  const int n = std::max(bands, 1);
  return Rectf{visible.x0 - pad, band == 0 ? visible.y0 - pad : visible.y0 + h * float(band) / float(n) - pad,
               visible.x1 + pad,
               band + 1 >= n ? visible.y1 + pad : visible.y0 + h * float(band + 1) / float(n) + pad};
}

bool voOccupantManager::refresh(const Rectf& visible, const Recti& visibleCells, bool& rendered, bool skip) {
  // Copied before the early return, so a skipped frame does not lose the request for a full
  // redraw.
  if (m_dirty) m_fullRedrawPending = true;
  if (skip) return true;
  if (m_gridSorter) {
    // Commands left from the previous refresh would be drawn again, so the list starts empty each
    // time.
    m_gridSorter->clearCommandQueue();
    m_gridSorter->setVisibleRect(visibleCells);
    // The picture is the screen: sprites wholly off it are not drawn (a
    // unit of slack for rounding).
    const bool shown = visible.x1 > visible.x0 && visible.y1 > visible.y0;
    m_gridSorter->setShownRect(shown ? Rectf{visible.x0 - 1.0f, visible.y0 - 1.0f, visible.x1 + 1.0f, visible.y1 + 1.0f}
                                     : Rectf{0.0f, 0.0f, 0.0f, 0.0f});
  }
  // A pan of the kept picture: it is moved and only the strips it uncovers
  // are drawn, where the target can move it; otherwise everything is.
  bool strips = false;
  if (visible != m_lastVisible) {
    // Strips add to the picture already held, so they are of no use when that picture is due to be
    // replaced. A locked city allows them only if the caller has already rendered this frame.
    strips = !m_fullRedrawPending && !m_dirty && (!m_locked || rendered) && isRenderOn() &&
             _queueUncoveredStrips(m_lastVisible, visible);
    if (!strips) m_fullRedrawPending = true;
    m_lastVisible = visible;
  }
  // While rendering is off the changes are dropped, but m_fullRedrawPending is left alone, so a
  // whole redraw owed from before still happens later.
  if (!isRenderOn()) {
    m_queue.clear();
    m_modified = m_dirty = false;
    return true;
  }
  // A picture drawn in bands behind the one shown: the band due goes with
  // the changes queued meanwhile.
  int bands = 0;
  // A band is asked for only when no full redraw is waiting, since that would start the picture
  // afresh. -1 means none is due.
  const int band = m_occupantTarget && m_gridSorter && !m_fullRedrawPending && !m_dirty
                       ? m_occupantTarget->dueBand(bands)
                       : -1;
  if (band >= 0) _occModify_EnqueueRect(_bandRect(visible, band, bands));
  bool full = false, partial = false, changesOnly = false;
  // The sprites of waiting occupants are all built: the picture is drawn
  // whole behind the shown one, once no band of an earlier one is due.
  if (m_wholeAfter && m_waiting.isEmpty() && band < 0) {
    if (!m_fullRedrawPending && !m_dirty) {
      // changesOnly tells the target that the view itself did not move, so the shown picture may
      // stay up while the new one is drawn. With strips the picture has moved, and that no longer
      // holds.
      changesOnly = !strips;
      m_fullRedrawPending = true;
    }
    m_wholeAfter = false;
  }
  if (!m_queue.isEmpty()) {
    _buildOccModifyUpdateList(visible);
    // Many changes (a disaster razing a district) draw the picture whole:
    // each rectangle is a pass of its own over every sprite in it, about a
    // millisecond each on a software renderer, and overlapping ones draw
    // theirs again. More than kWholeRecords, or rectangles adding up to more
    // than half the picture, cost more than the whole picture.
    int records = 0;
    // The count stops one past the limit, which is enough for the comparison and saves walking a
    // long queue.
    for (const OccModify* r = m_queue.head(); r && records <= kWholeRecords; r = r->next) ++records;
    if (!m_fullRedrawPending &&
        (records > kWholeRecords || _queuedArea(visible) > 0.5f * (visible.x1 - visible.x0) * (visible.y1 - visible.y0))) {
      if (band >= 0 && !strips) {
        // Bands of a whole picture are being drawn (a damage pass spread
        // over frames changes the city in each): the band due is drawn
        // alone, and the picture is drawn whole again, in bands, once the
        // last is shown, rather than whole in this frame.
        m_queue.clear();
        _occModify_EnqueueRect(_bandRect(visible, band, bands));
        _buildOccModifyUpdateList(visible);
        m_wholeAfter = true;
      } else {
        // Only the city changed (no move, no strip): the picture it had may
        // stay shown while the new one is drawn.
        changesOnly = !m_dirty && !strips;
        m_fullRedrawPending = true;
      }
    }
    // Whatever a partial redraw draws (the changes, the strips, a band
    // alone) takes its cells and mask here: a band drawn without them would
    // only clear its area of the picture behind, and a picture shown with a
    // band of no occupant.
    if (!m_fullRedrawPending && !m_dirty) _optimizeOccModifyUpdateList(visible);
    if (m_fullRedrawPending || m_dirty) {
      // The single records are dropped, because the whole picture includes them.
      m_fullRedrawPending = true;
      m_queue.clear();
      full = true;
    } else {
      partial = true;
    }
  } else if (m_fullRedrawPending) {
    // The view is marked modified but nothing is queued. With no record to draw, the test for
    // drawable records below ends this without a redraw.
    full = true;
  } else if (m_modified) {
    partial = true;
  }
  // Records that would queue no grid command (every change lay off the
  // picture, or has no area) leave the picture as it is: no redraw is asked.
  // A redraw without commands would draw the whole grid again, uncleared,
  // over the picture it already holds. A moved picture whose strips give no
  // command is drawn whole.
  bool drawable = false;
  for (OccModify* r = partial ? m_queue.head() : nullptr; r && !drawable; r = r->next)
    drawable = givesGridCommand(*r) && m_gridSorter;
  if (partial && strips && !drawable) full = true;
  if (full) {
    m_queue.clear();
    // While the city is locked, a full redraw goes ahead only if this frame is rendered anyway. If
    // not, m_fullRedrawPending stays set and a later refresh tries again.
    if (!m_locked || rendered) {
      Event_Update_OccupantRenderTarget ev;
      ev.sender = this;
      ev.changesOnly = changesOnly;
      m_events._dispatchEvent(&ev);
      // The tint is sent along with each whole picture, so a new one starts with the current
      // season's colour.
      refreshColor();
      rendered = true;
      m_fullRedrawPending = false;
    }
  } else if (partial) {
    // A band is let through even when the city is locked or nothing is drawable, because its area
    // of the picture behind must still be cleared.
    if (band < 0 && ((m_locked && !strips) || !drawable)) {
      m_queue.clear();
    } else {
      Event_UpdatePartial_OccupantRenderTarget ev;
      ev.sender = this;
      m_events._dispatchEvent(&ev);
      rendered = true;
      bool any = false;
      // The call stands before "|| any" so that it runs for each record. The other way round, the
      // first accepted command would stop the rest from being submitted.
      for (OccModify* r = m_queue.head(); r; r = r->next)
        if (givesGridCommand(*r)) any = m_gridSorter->submitCommand(r->cellRect, r->deviceRect, r->mask) || any;
      // A band over no cell still clears its area of the picture behind.
      if (!any && band >= 0) {
        Rectf area = _bandRect(visible, band, bands);
        _convertToDvVisRect(area);
        // An empty cell rectangle with the empty mask m_noCells draws no sprite, but still gives
        // the sorter an area to clear.
        any = m_gridSorter->submitCommand(Recti{0, 0, 0, 0}, area, &m_noCells);
      }
      // No command was accepted, so the sorter is told not to clear, and the picture is kept.
      if (!any && m_gridSorter) m_gridSorter->setClearBufferCmd(false);
      m_queue.clear();
    }
  }
  m_modified = m_dirty = false;
  return true;
}

e_evResult voOccupantManager::_onOccupantInserted(const goOccupantManager::geInserted* ev) {
  const goOccupant* occupant = ev->occupant;
  // A few occupants are built at once and the rest wait. A new one also waits when others are
  // already waiting, so the order of insertion is kept.
  if (m_insertsThisFrame < kInsertsPerFrame && m_waiting.isEmpty()) {
    ++m_insertsThisFrame;
    _addOccupant(occupant);
  } else if (occupant && m_gridSorter) {
    WaitingInsert w{occupant, 0, 0};
    // The cell is noted now, while the occupant is known to exist. _addWaitingOccupants uses it to
    // check the occupant without reading it.
    occupant->GetLocationInCellCoords(w.x, w.z);
    m_waiting.append(occupant, w);
  }
  _markModified();
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  // One still waiting for its sprite has nothing on the picture.
  if (!m_waiting.remove(ev->occupant)) _removeOccupant(ev->occupant);
  _markModified();
  return EV_RESULT_HANDLED;
}

void voOccupantManager::_addWaitingOccupants(bool all) {
  goOccupantManager* manager = getOccupantManager();
  bool any = false;
  while (!m_waiting.isEmpty() && (all || m_insertsThisFrame < kInsertsPerFrame)) {
    const WaitingInsert w = m_waiting.getFirst()->value;
    // Taken off the list before the check, so one that fails it is dropped rather than met again
    // on the next round.
    m_waiting.remove(w.occupant);
    // Only one the manager still holds: an occupant taken out without an
    // event (the manager's shutdown) may be gone, so it is looked up by its
    // cell, not read.
    goOccupant* there = nullptr;
    if (!manager || !manager->GetOccupantAtCell(w.x, w.z, &there) || there != w.occupant) continue;
    ++m_insertsThisFrame;
    // Built a few per frame, these make no records of their own. m_wholeAfter then has refresh
    // draw one whole picture when the list is empty. With all set, the callers mark the view dirty
    // themselves.
    m_holdRecords = !all;
    _addOccupant(w.occupant);
    m_holdRecords = false;
    any = true;
  }
  if (any) {
    m_wholeAfter = m_wholeAfter || !all;
    _markModified();
  }
}

e_evResult voOccupantManager::_onCityLocked(const Event_voCity_Locked*) {
  // While this is set, refresh holds back ordinary redraws and _updateUI freezes the street
  // occupants.
  m_locked = true;
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onCityUnlocked(const Event_voCity_Unlocked*) {
  m_locked = false;
  return EV_RESULT_HANDLED;
}

// --- Status icons -------------------------------------------------------------

void voOccupantManager::_iconPositions(const goOccupant* occupant, int rotation, Vec2f& position,
                                       Vec2f& unrotated) const {
  // The icon sits midway between two opposite corners of the rotated footprint. For x 2..3, z 5..6
  // on a 64 by 64 city, rotation 1 turns the corners into (5, 60) and (6, 61). A single cell has
  // both corners on the same vertex.
  sIGZRectUint32 f;
  occupant->GetBoundingRectInCellCoords(f);
  const float a = float(occupant->GetAlt());
  const int W = _cellsX(), H = _cellsZ();
  const auto mid = [&](int r) {
    const int x0 = int(f.x0), z0 = int(f.z0), x1 = int(f.x1), z1 = int(f.z1);
    int ax = x0, az = z0, bx = x1, bz = z1;
    switch (r & 3) {
      case 1: ax = z0; az = W - 1 - x1; bx = z1; bz = W - 1 - x0; break;
      case 2: ax = W - 1 - x1; az = H - 1 - z1; bx = W - 1 - x0; bz = H - 1 - z0; break;
      case 3: ax = H - 1 - z1; az = x0; bx = H - 1 - z0; bz = x1; break;
      default: break;
    }
    const Vec2f p = _vertex(float(ax), float(az), a), q = _vertex(float(bx), float(bz), a);
    return Vec2f{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f};
  };
  position = mid(rotation);
  unrotated = mid(0);
}

void voOccupantManager::_updateStatusIndicators() {
  if (m_statusNodes.isEmpty()) return;
  // Up to 25 buildings are looked at per call and the cursor remembers where to go on, so a large
  // city spreads the work over frames. Reaching the starting node again ends the call early when
  // there are fewer.
  auto* start = m_statusCursor;
  for (int examined = 0; examined < 25;) {
    if (!m_statusCursor) m_statusCursor = m_statusNodes.getFirst();
    if (!m_statusCursor) return;
    StatusNode& node = m_statusCursor->value;
    // The cast holds because _addOccupant puts only buildings into m_statusNodes.
    const auto* b = static_cast<const goBuilding*>(node.occupant);
    sIGZRectUint32 f;
    b->GetBoundingRectInCellCoords(f);
    // The defaults describe a building without trouble, so a missing city or layer shows no icon.
    // The layers are read at the low corner cell of the footprint, which stands for the whole
    // building.
    bool powered = true;
    bool watered = true, radioactive = false;
    if (g_city) {
      if (g_city->m_powerLayer) g_city->m_powerLayer->GetValue(f.x0, f.z0, powered);
      if (g_city->m_plumbingLayer) watered = g_city->m_plumbingLayer->IsWatered(f.x0, f.z0);
      if (g_city->m_pollutionLayer) radioactive = g_city->m_pollutionLayer->IsRadioactive(f.x0, f.z0);
    }
    const bool littered = b->GetOccupancyStateFlag(0x100);
    const bool noPower = !powered && b->NeedsPower();
    const bool noWater = !watered && b->NeedsWater();
    const bool needs = noPower || noWater || littered || radioactive;
    OccupantSprite* host = nullptr;
    getOccupantSprite(b, &host);
    // A host that draws nothing (no sprite) carries no icon.
    if (host && host->getViewRect().isEmpty()) host = nullptr;
    if (!needs && node.icon) {
      // The rectangle and the parent are read before the icon is destroyed. The parent is sorted
      // again because its total area no longer includes the icon.
      const Rectf r = node.icon->getViewRect();
      auto* parent = hxCast<OccupantSprite>(node.icon->getParent());
      node.icon->destroy();
      node.icon = nullptr;
      _occModify_EnqueueRect(r);
      _markModified();
      if (parent) _sortAgain(parent);
    }
    if (needs) {
      bool created = false;
      if (!node.icon) {
        AssetPtr<gfxSprite> image;
        bool made = false;
        if (File::valid(getStatusSpriteFile())) {
          auto* info = new gfxSprite::SpriteInfo();  // the factory takes it
          info->m_sprite = getStatusSpriteFile();
          made = gfxInterface::createSprite(info, &image) && image.get();
        }
        // Without a host sprite the image is released again below and no icon is made. The
        // building is tried once more on the cursor's next round.
        if (made && host) {
          node.icon = new DynamicSprite();
          Vec2f position, unrotated;
          _iconPositions(b, int(sg::mCurrentRotation), position, unrotated);
          node.icon->setOccupantPosition(position, unrotated);
          node.icon->setSprite(image);
          host->addDynamicSprite(node.icon);
          created = true;
        }
        if (!image.isEmpty()) gfxInterface::releaseSprite(&image);
      }
      if (node.icon) {
        // One icon stands for all troubles, in a fixed order: radioactivity, then power, water and
        // litter. A building that is both littered and without power shows frame 0, for power.
        const int s = radioactive ? 3 : noPower ? 0 : noWater ? 1 : 2;
        if (s != node.icon->getSubAnim()) {
          node.icon->setSubAnim(s);
          if (created) {
            node.icon->initialize();
            // The host now covers the icon's area as well, so it is sorted again with the larger
            // box.
            _sortAgain(host);
          }
          _occModify_EnqueueRect(node.icon->getViewRect());
          _markModified();
        }
      }
    }
    // Buildings in good order count too, which keeps the cost of one call bounded.
    ++examined;
    m_statusCursor = m_statusCursor->next;
    if (m_statusCursor == start) return;
  }
}

// Queues no redraw, since setRotation, which calls this, has already marked the view dirty.
void voOccupantManager::_rotateStatusIndicators() {
  for (StatusNode& n : m_statusNodes) {
    if (!n.icon) continue;
    Vec2f position, unrotated;
    _iconPositions(n.occupant, int(sg::mCurrentRotation), position, unrotated);
    n.icon->setOccupantPosition(position, unrotated);
  }
}

// --- Tool preview -------------------------------------------------------------

OccupantSprite* voOccupantManager::setToolPreview(const goOccupant::Data* data) {
  if (!data) {
    if (m_toolPreview) {
      _removeFromGrid(actorOf(m_toolPreview));
      m_dirty = true;
      m_toolPreview->destroy();
      m_toolPreview = nullptr;
    }
    return nullptr;
  }
  // The footprint's size is kept, because moveToolPreview is given only a coordinate and has to
  // rebuild the rectangle.
  m_previewX = data->m_cellBoundsX;
  m_previewZ = data->m_cellBoundsZ;
  m_toolPreview = nullptr;
  objSerial* loaded = File::valid(data->m_visual) ? objSerial::_load(data->m_visual, &OccupantSprite::s_typeInfo) : nullptr;
  auto* preview = static_cast<OccupantSprite*>(loaded);
  if (!preview) return nullptr;
  if (!_addChild(preview, nullptr)) {
    // A child that was refused has no owner, so it is destroyed here.
    preview->destroy();
    return nullptr;
  }
  preview->initialize();
  if (auto* a = hxCast<OccupantSpriteAnim>(preview)) a->accumulateDelta(DeltaTime(0.1f, 1.0f));
  m_toolPreview = preview;
  _sortAgain(preview);
  m_dirty = true;
  return preview;
}

void voOccupantManager::moveToolPreview(const cTW3CityCoord& c) {
  if (!m_toolPreview) return;
  // Coordinates hold 256 units to a cell, so a shift by 8 gives the cell: 800 becomes cell 3.
  const int x0 = c.x >> 8, z0 = c.z >> 8;
  // The far bounds are inclusive, as s_filing expects: a preview 2 cells wide at cell 3 covers 3
  // to 4.
  const int x1 = x0 + m_previewX - 1, z1 = z0 + m_previewZ - 1;
  const sIGZRectUint32 f{uint32_t(x0), uint32_t(z0), uint32_t(x1), uint32_t(z1)};
  const Filing g = s_filing(f, int(sg::mCurrentRotation), _cellsX(), _cellsZ());
  voTerrainLayer* terrain = m_cityView ? m_cityView->getTerrainLayer() : nullptr;
  // The anchor vertex lies one past the cell in x at rotation 0, hence the -1. Without a terrain
  // layer the altitude comes from the coordinate, where 256 units make one level.
  const float a = terrain ? float(terrain->getCellAltitude(g.vertexX - 1, g.vertexZ)) : float(c.altitude >> 8);
  const Vec2f position = _vertex(float(g.vertexX), float(g.vertexZ), a);
  const Vec2f unrotated = _vertex(float(x1 + 1), float(z0), a);
  Rectf before, after;
  m_toolPreview->getTotalRect(before);
  m_toolPreview->setOccupantPosition(position, unrotated);
  m_toolPreview->getTotalRect(after);
  // The old and new areas are joined into one record, so the preview is erased where it was as
  // well as drawn where it is.
  OccRedrawQueue::s_widen(after, before);
  _occModify_EnqueueRect(after);
  _markModified();
}

// --- Animation and the frame ------------------------------------------------------

void voOccupantManager::_updateOccupantSprAnimated(float seconds) {
  if (m_zoom < 8.0f || m_animOccSprites.isEmpty()) return;
  // Time is added to each sprite, including those not updated in this call, so a sprite whose turn
  // comes later does not lag behind.
  for (OccupantSpriteAnim* s : m_animOccSprites) s->accumulateDelta(DeltaTime(seconds, 1.0f));
  bool restarted = false;
  int counted = 0;
  // At most two sprites with particles are redrawn per call, and the cursor carries on from there
  // next time. Reaching the end of the list a second time stops the loop when too few qualify.
  while (counted < 2) {
    if (!m_animCursor) {
      if (restarted) break;
      restarted = true;
      m_animCursor = m_animOccSprites.getFirst();
      if (!m_animCursor) break;
    }
    OccupantSpriteAnim* s = m_animCursor->value;
    m_animCursor = m_animCursor->next;
    Rectf total;
    s->getTotalRect(total);
    // Compared with the rectangle of the last refresh. Sprites off the picture are passed over
    // without using up one of the two turns.
    if (validRect(total) && OccRedrawQueue::s_outside(total, m_lastVisible)) continue;
    s->update(DeltaTime(seconds, 1.0f));
    Rectf particles = Rectf::empty();
    s->addTotalRectChildren(particles);
    if (!validRect(particles)) continue;
    // Only the area of the children is redrawn, which is smaller than the sprite's full rectangle.
    _occModify_EnqueueRect(particles);
    _sortAgain(s);
    _markModified();
    ++counted;
  }
}

void voOccupantManager::_updateDynamicAnimated(float seconds) {
  if (m_zoom < 8.0f) return;
  for (DynamicSprite* s : m_animDynamic) {
    // Starts as the area before the step and is widened with the area after it, so both frames are
    // covered. When updateAnimation reports no change, nothing is queued.
    Rectf r = s->getViewRect();
    if (!s->updateAnimation(seconds)) continue;
    s->addTotalRectToResult(r);
    if (_pauseCount() == 0) {
      _occModify_EnqueueRect(r);
      _markModified();
    }
  }
}

bool voOccupantManager::_updateUI(const DeltaTime& dt, bool recurse) {
  _addWaitingOccupants(false);
  // Reset after the waiting occupants are served, so the ones inserted by events since the last
  // update count against the same allowance.
  m_insertsThisFrame = 0;
  // A picture owed whole (bands were drawn while the city changed) is asked
  // for once no band is due, until a refresh starts it: after the last band
  // nothing else may ask, and a quiet city kept the picture the bands left,
  // with the changes of the bands drawn before them missing. While a band is
  // due its target asks.
  int bands = 0;
  if (m_wholeAfter && m_waiting.isEmpty() && m_cityView && !(m_occupantTarget && m_occupantTarget->dueBand(bands) >= 0))
    m_cityView->requestOccupantRefresh();
  // Runs even when the city is locked or paused, so finished images are still collected.
  _updateDynamicLoading();
  SSOccupantManager* ss = g_city ? g_city->GetSSOccupantManager() : nullptr;
  if (m_locked || _pauseCount() != 0) {
    if (ss) ss->SetFrozen(true);
  } else {
    if (ss) ss->SetFrozen(false);
    if (m_zoom > 1.5f) _updateDynamicAnimated(dt.step);
    if (m_zoom > 2.5f) _updateOccupantSprAnimated(dt.step);
    // A paused simulation stops the status checks, while the animations above go on.
    if (!g_city || g_city->GetSimSpeed() != kPaused) _updateStatusIndicators();
  }
  if (!uiContainer::_updateUI(dt, recurse)) return false;
  if (m_toolPreview) {
    Rectf before;
    m_toolPreview->getTotalRect(before);
    m_toolPreview->update(dt);
    _occModify_EnqueueRect(before);
    _sortAgain(m_toolPreview);
    _markModified();
  }
  return true;
}

// --- Moving sprites -------------------------------------------------------------------

Vec2f voOccupantManager::_rotatedVertex(int x, int z, float altitude) const {
  const int W = _cellsX(), H = _cellsZ();
  int rx = x, rz = z;
  // These are vertices, not cells, so the far edge maps with W - x and not W - 1 - x. On a 64-cell
  // city, rotation 1 takes vertex (4, 7) to (7, 60).
  switch (int(sg::mCurrentRotation) & 3) {
    case 1: rx = z; rz = W - x; break;
    case 2: rx = W - x; rz = H - z; break;
    case 3: rx = H - z; rz = x; break;
    default: break;
  }
  return _vertex(float(rx), float(rz), altitude);
}

bool voOccupantManager::s_inTriangle(const Vec2f& p, const Vec2f& a, const Vec2f& b, const Vec2f& c) {
  const auto side = [](const Vec2f& o, const Vec2f& u, const Vec2f& q) {
    return (u.x - o.x) * (q.y - o.y) - (u.y - o.y) * (q.x - o.x);
  };
  const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
  // The point is inside when it does not lie on different sides of different edges, so the
  // triangle's winding does not matter and a point on an edge counts as inside. For (0,0), (4,0),
  // (0,4), the point (1,1) gives 4, 8, 4 and is inside, while (5,5) gives 20, -24, 20 and is
  // outside.
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

Vec2f voOccupantManager::s_streetPosition(const cTW3CityCoord& c, int cellsX, int cellsZ) {
  // The rotation is done in fine units before dividing, so positions within a cell survive: on a
  // 64-cell city, x = 640 is 2.5 cells and becomes 61.5 at rotation 1.
  const float W = float(cellsX) * 256.0f, H = float(cellsZ) * 256.0f;
  const float x = float(c.x), z = float(c.z);
  float rx = x, rz = z;
  switch (int(sg::mCurrentRotation) & 3) {
    case 1: rx = z; rz = W - x; break;
    case 2: rx = W - x; rz = H - z; break;
    case 3: rx = H - z; rz = x; break;
    default: break;
  }
  return _vertex(rx / 256.0f, rz / 256.0f, float(c.altitude) / 256.0f);
}

void voOccupantManager::_cityCoordToPosition(const cTW3CityCoord& c, Vec2f& position, Vec2f& unrotated) const {
  unrotated = _vertex(float(c.x) / 256.0f, float(c.z) / 256.0f, float(c.altitude) / 256.0f);
  position = s_streetPosition(c, _cellsX(), _cellsZ());
}

// Chooses which node draws a moving sprite. If its lower edge reaches over a neighbouring ground
// cell, that cell's sprite becomes its host; otherwise it goes with its own cell.
void voOccupantManager::_placeDynamicSprite(DynamicSprite* sprite, int column, int row) {
  if (!sprite || !m_gridSorter) return;
  const Rectf R = sprite->getViewRect();
  const Vec3f p1{R.x0, R.y1, 0.0f}, p2{R.x1, R.y1, 0.0f};
  OccupantSprite* host = hxCast<OccupantSprite>(m_gridSorter->getGridChild(column, row));
  int cx = column, cz = row;
  const int r = int(sg::mCurrentRotation) & 3;
  // The neighbours looked at follow the rotation: one step up in x and z at rotation 0, one step
  // down in both at rotation 2.
  const int dx = (r == 1 || r == 2) ? -1 : 1, dz = (r == 2 || r == 3) ? -1 : 1;
  const int cells[3][2] = {{column, row + dz}, {column + dx, row}, {column + dx, row + dz}};
  for (const auto& c : cells) {
    // Cells with a coordinate of 0 are skipped as well as those past the grid.
    if (c[0] <= 0 || c[1] <= 0 || c[0] >= m_gridSorter->getGridWidth() || c[1] >= m_gridSorter->getGridHeight())
      continue;
    auto* ground = hxCast<OccupantSprite>(m_gridSorter->getGridChild(c[0], c[1]));
    if (!ground || !ground->isGround()) continue;
    // Rays along z from the two bottom corners against the cell's two
    // terrain triangles (corners 2, 1, 3 and 2, 3, 4) at the ground's altitude.
    const float alt = ground->getOccupant() ? float(ground->getOccupant()->GetAlt()) : 0.0f;
    Vec2f v[4];
    if (voTerrainLayer* terrain = m_cityView ? m_cityView->getTerrainLayer() : nullptr) {
      Vec3f t[4];
      terrain->getCellVerts(c[0], c[1], t[0], t[1], t[2], t[3]);
      for (int i = 0; i < 4; ++i) v[i] = {t[i].x, t[i].y};
    } else {
      // Corners in the order (0,0), (1,0), (0,1), (1,1), as offsets in x and z from the cell.
      for (int i = 0; i < 4; ++i) v[i] = _rotatedVertex(c[0] + (i & 1), c[1] + (i >> 1), alt);
    }
    bool hit = false;
    for (const Vec3f& p : {p1, p2})
      hit = hit || s_inTriangle({p.x, p.y}, v[1], v[0], v[2]) || s_inTriangle({p.x, p.y}, v[1], v[2], v[3]);
    // The loop does not stop at a hit, so the last matching cell wins, and the diagonal neighbour
    // is tried last.
    if (hit) {
      cx = c[0];
      cz = c[1];
      host = ground;
    }
  }
  // Still in the same cell, so the sprite keeps its parent. _finishDynamic clears the stored cell
  // first to get past this test.
  if (cx == sprite->m_cellX && cz == sprite->m_cellZ) return;
  // The sprite takes up a grid cell of its own only where there was no host. The comparison keeps
  // it from removing another node that now holds that cell.
  if (sprite->m_cellX != DynamicSprite::kNoCell &&
      m_gridSorter->getGridChild(sprite->m_cellX, sprite->m_cellZ) == sprite)
    m_gridSorter->removeGridChild(sprite->m_cellX, sprite->m_cellZ);
  sprite->m_cellX = cx;
  sprite->m_cellZ = cz;
  if (host) {
    host->addDynamicSprite(sprite);
    _sortAgain(host);
  } else if (m_gridSorter->getGridChild(column, row)) {
    _toBelowOccupants(sprite);
  } else {
    // No host means no neighbour was chosen, so column and row are the cell just stored in the
    // sprite.
    if (sprite->getParent()) sprite->getParent()->_removeChild(sprite);
    m_gridSorter->addGridChild(column, row, sprite);
  }
}

DynamicSprite* voOccupantManager::_newDynamic(const cTW3CityCoord& c, int subAnim, HX_FILE_REF file, bool* loaded) {
  Vec2f position, unrotated;
  _cityCoordToPosition(c, position, unrotated);
  auto* d = new DynamicSprite();
  d->setOccupantPosition(position, unrotated);
  d->setSubAnim(subAnim);
  auto* info = new gfxSprite::SpriteInfo();
  info->m_sprite = file;
  AssetPtr<gfxSprite> image;
  *loaded = gfxInterface::getSpriteReference(info, &image, false) && image.get();
  if (*loaded) {
    d->setSprite(image);
    gfxInterface::releaseSprite(&image);
    // The image was at hand, so info was not passed on and is freed here. In the other branch it
    // goes to the background loader.
    delete info;
  } else {
    if (!image.isEmpty()) gfxInterface::releaseSprite(&image);
    d->m_spriteFile = file;
    // Until the image arrives these fields hold the cell the sprite is meant for. _moveDynamic
    // keeps them current and _finishDynamic reads them.
    d->m_cellX = c.x >> 8;
    d->m_cellZ = c.z >> 8;
    BgSpriteLoader::request(info);
    m_loading.append(d);
  }
  return d;
}

void voOccupantManager::_finishDynamic(DynamicSprite* d, bool animate) {
  d->initialize();
  // A sprite with a single frame has nothing to animate and stays off the list.
  if (animate && d->getFrameCount() > 1) m_animDynamic.append(d);
  const int column = d->m_cellX;
  const int row = d->m_cellZ;
  // The wanted cell is saved and the field cleared, or _placeDynamicSprite would take the sprite
  // as already placed there and return.
  d->m_cellX = d->m_cellZ = DynamicSprite::kNoCell;
  m_sortingGrid.add(d);
  _placeDynamicSprite(d, column, row);
  if (_pauseCount() == 0) {
    _occModify_EnqueueRect(d->getViewRect());
    _markModified();
  }
}

void voOccupantManager::_moveDynamic(DynamicSprite* d, const cTW3CityCoord& c, const int* subAnim) {
  Vec2f position, unrotated;
  _cityCoordToPosition(c, position, unrotated);
  // Without an image there is nothing on the picture to redraw, so the new place is just noted for
  // _finishDynamic. This is done during a pause too.
  if (!d->hasImage()) {
    d->setOccupantPosition(position, unrotated);
    if (subAnim) d->setSubAnim(*subAnim);
    d->m_cellX = c.x >> 8;
    d->m_cellZ = c.z >> 8;
    return;
  }
  // During a pause a visible sprite keeps its place. Each move gives a full position, so the next
  // one after the pause puts it right.
  if (_pauseCount() != 0) return;
  Rectf r = d->getViewRect();
  d->setOccupantPosition(position, unrotated);
  if (subAnim) d->setSubAnim(*subAnim);
  // Covers the area left and the area reached, with half a unit of margin added below.
  d->addTotalRectToResult(r);
  grow(r, 0.5f);
  _placeDynamicSprite(d, c.x >> 8, c.z >> 8);
  _sortAgain(d);
  _occModify_EnqueueRect(r);
  _markModified();
}

void voOccupantManager::_dropDynamic(DynamicSprite* d) {
  Rectf r = Rectf::empty();
  if (d->hasImage()) {
    _removeFromGrid(d);
    // Cleared only if the sprite itself is filed in the cell. Under a host, the cell belongs to
    // the host.
    if (d->m_cellX != DynamicSprite::kNoCell && m_gridSorter &&
        m_gridSorter->getGridChild(d->m_cellX, d->m_cellZ) == d)
      m_gridSorter->removeGridChild(d->m_cellX, d->m_cellZ);
    // Read before the sprite is destroyed. A sprite without an image leaves the rectangle empty,
    // and no redraw is queued for it.
    r = d->getViewRect();
  } else {
    _removeDynamicLoader(d);
  }
  m_animDynamic.remove(d);
  d->m_owner = nullptr;
  d->destroy();
  if (validRect(r)) {
    _occModify_EnqueueRect(r);
    _markModified();
  }
}

void voOccupantManager::watchStreetOccupants(SSOccupantManager* ss) {
  if (!ss) return;
  ss->addUniqueListener<&voOccupantManager::_onSSOccupantInserted>(this);
  ss->addUniqueListener<&voOccupantManager::_onSSOccupantMoved>(this);
  ss->addUniqueListener<&voOccupantManager::_onSSOccupantRemoved>(this);
  ss->addUniqueListener<&voOccupantManager::_onSSOccupantSort>(this);
  SSOccupantIterator it;
  if (!ss->GetIterator(it)) return;
  it.Init(nullptr, nullptr);
  // Vehicles already on the streets when the view starts to watch get their sprites here. Those
  // that have one are skipped, so a repeated call makes no duplicates.
  for (SSStrtSimOccupant* v = it.Current(); v; v = it.Next())
    if (!v->GetViewSprite())
      if (const SSOccupantManager::OccupantInfo* info = ss->Info(v)) _showStreetOccupant(v, info->sortId);
}

void voOccupantManager::_showStreetOccupant(SSStrtSimOccupant* v, uint16_t sortId) {
  cTW3CityCoord c;
  v->GetLocation(c);
  bool loaded = false;
  DynamicSprite* d = _newDynamic(c, int(v->GetSubAnimId()), v->GetSpriteFile(), &loaded);
  // Set before _finishDynamic files and draws the sprite, so its first drawing already has the
  // right order.
  d->setSortId(sortId);
  v->SetViewSprite(d);
  // The destructor walks this list to clear the vehicles' pointers to their sprites.
  m_shownVehicles.append(v);
  if (loaded) {
    d->m_cellX = c.x >> 8;
    d->m_cellZ = c.z >> 8;
    _finishDynamic(d, true);
  }
}

e_evResult voOccupantManager::_onSSOccupantInserted(const SSOccupantManager::SSOccupantInserted* ev) {
  if (ev->occupant) _showStreetOccupant(ev->occupant, ev->sortId);
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onSSOccupantMoved(const SSOccupantManager::SSOccupantMoved* ev) {
  DynamicSprite* d = ev->occupant ? ev->occupant->GetViewSprite() : nullptr;
  if (!d) return EV_RESULT_HANDLED;
  const int sub = int(ev->occupant->GetSubAnimId());
  _moveDynamic(d, ev->location, &sub);
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onSSOccupantRemoved(const SSOccupantManager::SSOccupantRemoved* ev) {
  SSStrtSimOccupant* v = ev->occupant;
  if (!v) return EV_RESULT_HANDLED;
  if (DynamicSprite* d = v->GetViewSprite()) _dropDynamic(d);
  v->SetViewSprite(nullptr);
  m_shownVehicles.remove(v);
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onSSOccupantSort(const SSOccupantManager::SSOccupantSort* ev) {
  DynamicSprite* d = ev->occupant ? ev->occupant->GetViewSprite() : nullptr;
  // An unchanged order needs no redraw.
  if (!d || d->getSortId() == ev->sortId) return EV_RESULT_HANDLED;
  d->setSortId(ev->sortId);
  // The new order is stored even during a pause, but redrawn only for a visible sprite in a
  // running city.
  if (d->hasImage() && _pauseCount() == 0) {
    _occModify_EnqueueRect(d->getViewRect());
    _markModified();
  }
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onInsertDynamic(const goOccupantManager::geInsertDynamic* ev) {
  if (!ev->spriteSource || !File::valid(ev->file)) return EV_RESULT_HANDLED;
  const cTW3CityCoord c(ev->x, ev->z, ev->altitude);
  bool loaded = false;
  DynamicSprite* d = _newDynamic(c, ev->anim[1], ev->file, &loaded);
  // Clamped before the conversion, since a value outside 0 to 1 would not fit the byte. 0.5
  // becomes 127, as the fraction is cut off.
  d->m_color.a = uint8_t(std::clamp(ev->alpha, 0.0f, 1.0f) * 255.0f);
  // Marks a sprite whose frames are set by events. _updateDynamicLoading reads this later to keep
  // it out of the view's own animation, as the false passed below does for an image already
  // loaded.
  d->m_owner = this;
  // The source keeps the pointer, and the move, animation, alpha and removal events find the
  // sprite through it.
  ev->spriteSource->m_sprite = d;
  if (loaded) {
    d->m_cellX = c.x >> 8;
    d->m_cellZ = c.z >> 8;
    _finishDynamic(d, false);
  }
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onMoveDynamic(const goOccupantManager::geMoveDynamic* ev) {
  DynamicSprite* d = ev->spriteSource ? hxCast<DynamicSprite>(ev->spriteSource->m_sprite) : nullptr;
  if (d) _moveDynamic(d, cTW3CityCoord(ev->x, ev->z, ev->altitude), nullptr);
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onRemoveDynamic(const goOccupantManager::geRemoveDynamic* ev) {
  if (!ev->spriteSource) return EV_RESULT_HANDLED;
  if (auto* d = hxCast<DynamicSprite>(ev->spriteSource->m_sprite)) _dropDynamic(d);
  // Cleared so that a later event for the same source does not reach the destroyed sprite.
  ev->spriteSource->m_sprite = nullptr;
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onUpdateDynamicAnim(const goOccupantManager::geUpdateDynamicAnim* ev) {
  DynamicSprite* d = ev->spriteSource ? hxCast<DynamicSprite>(ev->spriteSource->m_sprite) : nullptr;
  if (!d) return EV_RESULT_HANDLED;
  if (!d->hasImage()) {
    // Kept for when the image arrives, with no redraw, because nothing is shown yet.
    d->setAnimInfo(ev->anim[0], ev->anim[1], ev->anim[2]);
    return EV_RESULT_HANDLED;
  }
  if (_pauseCount() != 0) return EV_RESULT_HANDLED;
  Rectf r = d->getViewRect();
  d->setAnimInfo(ev->anim[0], ev->anim[1], ev->anim[2]);
  d->addTotalRectToResult(r);
  grow(r, 0.5f);
  _sortAgain(d);
  _occModify_EnqueueRect(r);
  _markModified();
  return EV_RESULT_HANDLED;
}

e_evResult voOccupantManager::_onUpdateDynamicAlpha(const goOccupantManager::geUpdateDynamicAlpha* ev) {
  DynamicSprite* d = ev->spriteSource ? hxCast<DynamicSprite>(ev->spriteSource->m_sprite) : nullptr;
  if (!d) return EV_RESULT_HANDLED;
  // A visible sprite keeps its alpha during a pause. One still loading takes the new value, since
  // it needs no redraw.
  if (d->hasImage() && _pauseCount() != 0) return EV_RESULT_HANDLED;
  d->m_color.a = uint8_t(std::clamp(ev->alpha, 0.0f, 1.0f) * 255.0f);
  if (!d->hasImage()) return EV_RESULT_HANDLED;
  Rectf r = d->getViewRect();
  grow(r, 0.5f);
  _occModify_EnqueueRect(r);
  _markModified();
  return EV_RESULT_HANDLED;
}

// --- Background loading -------------------------------------------------------------------

void voOccupantManager::_updateDynamicLoading() {
  if (m_loading.isEmpty()) return;
  BgSpriteLoader::collect([this](const BgSpriteLoader::BGNode& e) {
    int served = 0;
    for (auto* n = m_loading.getFirst(); n;) {
      // Read before the current entry may be removed from the list.
      auto* next = n->next;
      DynamicSprite* d = n->value;
      if (d->m_spriteFile == e.file) {
        // One file can serve several waiting sprites. The count returned tells the loader how many
        // of its requests were met.
        m_loading.removeOne(d);
        ++served;
        // A failed file leaves its sprites invisible.
        if (!e.failed) {
          d->setSprite(e.sprite);
          // Sprites owned by this view are driven by events, and the others, the street vehicles,
          // join the animation list.
          _finishDynamic(d, d->m_owner != this);
        }
      }
      n = next;
    }
    return served;
  });
}

void voOccupantManager::_removeDynamicLoader(DynamicSprite* sprite) {
  if (!sprite) return;
  // Each waiting entry stands for one request, so as many are withdrawn as were removed. A sprite
  // that is no longer waiting withdraws none.
  const int n = m_loading.remove(sprite);
  for (int i = 0; i < n; ++i) BgSpriteLoader::withdraw(sprite->m_spriteFile);
}

}  // namespace Tarnwick
