// The physics debug drawing: per-scene line lists rebuilt from the flags, and
// the joined lists the visualiser node copies.
#include "phy/phyVisualizationData.h"

#include <cmath>

#include "phy/phyActor.h"
#include "phy/phyError.h"
#include "phy/phyScene.h"
#include "phy/phyShape.h"

// Turns the debug state of registered scenes into lists of coloured lines. _updateScene empties
// one scene's node and redraws it from the flags of the scene and its actors; the drawing helpers
// all break down into _addLine, which takes lines from the node's own pool. _finalize then links
// the per-scene lists end to end without copying. The joined lists therefore run through storage
// held by the nodes, so _finalize has to follow _updateScene before they are read again, while
// removeScene calls it itself.
HX_CLASS_IMPL_EX(phy::VisualizationData, "VisualizationData", &phy::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace phy {

namespace {

// Tied to the 16 in unitCircle: 32 steps of pi/16 make one full turn, so both must change
// together.
constexpr int kCirclePoints = 32;
// A fixed size in world units; the depth of a contact does not affect it.
constexpr float kContactRadius = 5.0f;
const Vec3f kAxisX{1.0f, 0.0f, 0.0f}, kAxisY{0.0f, 1.0f, 0.0f}, kAxisZ{0.0f, 0.0f, 1.0f};

// The unit circle in the xy plane, computed once.
const Vec3f* unitCircle() {
  // A function-local static is built on the first call, and the language makes that initialisation
  // thread-safe. Point 8 is at 8 pi/16, a quarter turn, so about (0, 1, 0).
  static const struct Circle {
    Vec3f p[kCirclePoints];
    Circle() {
      for (int k = 0; k < kCirclePoints; ++k) {
        const float a = static_cast<float>(k) * 3.14159265f / 16.0f;
        p[k] = Vec3f{std::cos(a), std::sin(a), 0.0f};
      }
    }
  } circle;
  return circle.p;
}

// v turned a quarter turn about the unit axis k: k × v + k (k · v).
Vec3f quarterTurn(const Vec3f& k, const Vec3f& v) {
  // The part of v along k, which the turn leaves unchanged; the cross product supplies the rest.
  const float d = k.x * v.x + k.y * v.y + k.z * v.z;
  return Vec3f{k.y * v.z - k.z * v.y + k.x * d, k.z * v.x - k.x * v.z + k.y * d, k.x * v.y - k.y * v.x + k.z * d};
}

}  // namespace

VisualizationData::VisualizationData()
    : m_scenes(nullptr), m_firstPoint(nullptr), m_pointCount(0), m_firstLine(nullptr), m_lineCount(0),
      m_outOfMemory(false) {}

VisualizationData::~VisualizationData() {
  while (SceneNode* node = m_scenes) {
    m_scenes = node->next;
    delete node;
  }
}

bool VisualizationData::addScene(Scene* scene) {
  if (!scene) return ReportError(ERR_SCENE_DNE, "phy::VisualizationData", "addScene");
  // Adding a scene twice is a success without effect, so each scene has one node and is drawn
  // once.
  if (findNode(scene)) return true;
  SceneNode* node = new SceneNode;
  if (!node) return ReportError(ERR_OUT_OF_MEMORY, "phy::VisualizationData", "addScene");
  node->scene = scene;
  // Walking the links rather than the nodes lets an empty list need no special case. New scenes go
  // last, which is also their order in the joined lists.
  SceneNode** tail = &m_scenes;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return true;
}

void VisualizationData::removeScene(Scene* scene) {
  // n points at the link that leads to the node, so unlinking the first node works like any other.
  // An unknown scene changes nothing.
  for (SceneNode** n = &m_scenes; *n; n = &(*n)->next) {
    if ((*n)->scene != scene) continue;
    SceneNode* node = *n;
    *n = node->next;
    delete node;
    // The joined lists still lead through the deleted node's lines, so they are rebuilt at once.
    _finalize();
    return;
  }
}

VisualizationData::SceneNode* VisualizationData::findNode(const Scene* scene) const {
  for (SceneNode* n = m_scenes; n; n = n->next)
    if (n->scene == scene) return n;
  return nullptr;
}

void VisualizationData::_clear(SceneNode* node) {
  // Resetting the pools gives up the storage behind the lists, so heads, tails and counts have to
  // be cleared with them.
  node->points.reset();
  node->lines.reset();
  node->pointHead = node->pointTail = nullptr;
  node->lineHead = node->lineTail = nullptr;
  node->pointCount = node->lineCount = 0;
}

void VisualizationData::_updateScene(Scene* scene) {
  SceneNode* node = findNode(scene);
  if (!node) return;
  _clear(node);
  // Cleared for each rebuild, so a scene that runs out again is reported again.
  m_outOfMemory = false;
  _updateSceneNode(node);
}

// With scenes of 3, 0 and 5 lines, the first scene's tail is linked to the third's head and the
// count is 8; a scene without lines is passed over.
void VisualizationData::_finalize() {
  VisPoint* lastPoint = nullptr;
  VisLine* lastLine = nullptr;
  m_firstPoint = nullptr;
  m_firstLine = nullptr;
  m_pointCount = m_lineCount = 0;
  for (SceneNode* n = m_scenes; n; n = n->next) {
    if (n->pointHead) {
      if (lastPoint) lastPoint->next = n->pointHead;
      else m_firstPoint = n->pointHead;
      lastPoint = n->pointTail;
      lastPoint->next = nullptr;
      m_pointCount += n->pointCount;
    }
    if (n->lineHead) {
      if (lastLine) lastLine->next = n->lineHead;
      else m_firstLine = n->lineHead;
      lastLine = n->lineTail;
      // The tail may still point into another scene's list from an earlier join. Cutting it here
      // ends the list properly if no later scene has lines.
      lastLine->next = nullptr;
      m_lineCount += n->lineCount;
    }
  }
}

// ---------------------------------------------------------------------------
// Primitives

void VisualizationData::_addLine(SceneNode* node, const Vec3f& start, const Vec3f& end, const RGBAf& colour) {
  VisLine* line = node->lines.alloc();
  if (!line) {
    // Once per rebuild: the rest of the scene's drawing is dropped.
    if (!m_outOfMemory) ReportError(ERR_OUT_OF_MEMORY, "phy::VisualizationData", "_addLine");
    m_outOfMemory = true;
    return;
  }
  line->start = start;
  line->end = end;
  line->colour = colour;
  // Lines are put in front, so the first one added stays the tail. _finalize can then append the
  // next scene without walking the list.
  line->next = node->lineHead;
  node->lineHead = line;
  if (!node->lineTail) node->lineTail = line;
  ++node->lineCount;
}

void VisualizationData::_addAABB(SceneNode* node, const AABBf& b, const RGBAf& colour) {
  // An empty box has no meaningful corners and draws nothing.
  if (b.isEmpty()) return;
  // The four corners of a face at x, in order round the face.
  auto corner = [&](float x, int i) {
    return Vec3f{x, (i == 1 || i == 2) ? b.max.y : b.min.y, (i >= 2) ? b.max.z : b.min.z};
  };
  // Corners run (min y, min z), (max y, min z), (max y, max z), (min y, max z), and the mask wraps
  // 3 back to 0. Two faces and the four edges between them make 12 lines.
  for (int i = 0; i < 4; ++i) _addLine(node, corner(b.min.x, i), corner(b.min.x, (i + 1) & 3), colour);
  for (int i = 0; i < 4; ++i) _addLine(node, corner(b.max.x, i), corner(b.max.x, (i + 1) & 3), colour);
  for (int i = 0; i < 4; ++i) _addLine(node, corner(b.min.x, i), corner(b.max.x, i), colour);
}

void VisualizationData::_addBox(SceneNode* node, const Mat4x4f& m, const Vec3f& d, const RGBAf& colour) {
  // (x, y) of the face corners in the order (-, -), (-, +), (+, +), (+, -).
  static const float kSigns[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
  Vec3f top[4], bottom[4];
  // d holds full edge lengths, hence the halves: for (2, 4, 6) the first top corner is (-1, -2, 3)
  // before m. Each corner goes through m, so the box turns with the shape.
  for (int i = 0; i < 4; ++i) {
    top[i] = transformPoint(m, Vec3f{kSigns[i][0] * d.x, kSigns[i][1] * d.y, 0.5f * d.z});
    bottom[i] = transformPoint(m, Vec3f{kSigns[i][0] * d.x, kSigns[i][1] * d.y, -0.5f * d.z});
  }
  for (int i = 0; i < 4; ++i) _addLine(node, top[i], top[(i + 1) & 3], colour);
  for (int i = 0; i < 4; ++i) _addLine(node, bottom[i], bottom[(i + 1) & 3], colour);
  for (int i = 0; i < 4; ++i) _addLine(node, top[i], bottom[i], colour);
}

void VisualizationData::_addVector(SceneNode* node, const Mat4x4f& m, const Vec3f& v, const RGBAf& colour) {
  // The origin and the tip both go through m, so the line starts at the matrix's translation and
  // is 10 units long for a unit v unless m scales.
  _addLine(node, transformPoint(m, Vec3f{0.0f, 0.0f, 0.0f}), transformPoint(m, v * 10.0f), colour);
}

void VisualizationData::_addCircle(SceneNode* node, const Mat4x4f& m, const Vec3f& axis, float radius,
                                   const RGBAf& colour) {
  const Vec3f* unit = unitCircle();
  Vec3f p[kCirclePoints];
  // axis is what the xy circle is turned about, not the normal of the result: z leaves it in the
  // xy plane, x takes (a, b, 0) to (a, 0, b) in the xz plane, and y takes it to (0, b, -a) in the
  // yz plane.
  for (int k = 0; k < kCirclePoints; ++k) p[k] = transformPoint(m, quarterTurn(axis, unit[k]) * radius);
  // The modulo joins point 31 to point 0 and closes the circle, which costs 32 lines.
  for (int k = 0; k < kCirclePoints; ++k) _addLine(node, p[k], p[(k + 1) % kCirclePoints], colour);
}

void VisualizationData::_addShapeSphere(SceneNode* node, const Mat4x4f& m, const ShapeSphere* sphere) {
  // _buildXform multiplies into its argument, so the actor's matrix is copied first.
  Mat4x4f own = m;
  sphere->_buildXform(own);
  const float r = sphere->getRadius();
  _addCircle(node, own, kAxisZ, r, RGBAf::Blue);
  _addCircle(node, own, kAxisX, r, RGBAf::Red);
  _addCircle(node, own, kAxisY, r, RGBAf::Green);
}

void VisualizationData::_addPruningTree_r(SceneNode* node, const PruningNode* tree, int children,
                                          const RGBAf& colour) {
  if (!tree) return;
  // A node's own bounds are drawn before its children's. The caller's count limits how many child
  // slots are read, 8 for an octree and 4 for a quadtree.
  _addAABB(node, tree->bounds, colour);
  for (int i = 0; i < children; ++i)
    if (tree->children[i]) _addPruningTree_r(node, tree->children[i], children, colour);
}

void VisualizationData::_addPruningOctree_r(SceneNode* node, const PruningNode* tree, const RGBAf& colour) {
  _addPruningTree_r(node, tree, 8, colour);
}

void VisualizationData::_addPruningQuadTree_r(SceneNode* node, const PruningNode* tree, const RGBAf& colour) {
  _addPruningTree_r(node, tree, 4, colour);
}

void VisualizationData::_addAxes(SceneNode* node, const Mat4x4f& m) {
  _addVector(node, m, kAxisX, RGBAf::Red);
  _addVector(node, m, kAxisY, RGBAf::Green);
  _addVector(node, m, kAxisZ, RGBAf::Blue);
}

// ---------------------------------------------------------------------------
// A scene's drawing

void VisualizationData::_updateContactPoints(SceneNode* node) {
  for (const ContactPair* pair = node->scene->getContacts(); pair; pair = pair->next) {
    for (const ContactPoint* p = pair->first; p; p = p->next) {
      // Starting from the identity keeps the three circles aligned with the world axes, whatever
      // the contact normal. Each point costs 96 lines.
      Mat4x4f m = Mat4x4f::Identity;
      m.setTranslation(p->point);
      _addCircle(node, m, kAxisZ, kContactRadius, RGBAf::Red);
      _addCircle(node, m, kAxisY, kContactRadius, RGBAf::Red);
      _addCircle(node, m, kAxisX, kContactRadius, RGBAf::Red);
    }
  }
}

void VisualizationData::_updateSceneNode(SceneNode* node) {
  Scene* scene = node->scene;
  if (scene->testFlags(Scene::VF_SCENE_CONTACTS)) _updateContactPoints(node);
  if (scene->testFlags(Scene::VF_SCENE_PRUNING)) {
    const struct {
      const PruningMethod* method;
      const RGBAf& colour;
    } trees[2] = {{scene->getStaticPruning(), RGBAf::SchoolBusYellow}, {scene->getDynamicPruning(), RGBAf::Emerald}};
    for (const auto& t : trees) {
      // A scene may hold no structure yet. Methods other than the octree and the quadtree are
      // passed over.
      if (!t.method) continue;
      if (t.method->getMethod() == PM_OCTREE) _addPruningOctree_r(node, t.method->getRoot(), t.colour);
      else if (t.method->getMethod() == PM_QUADTREE) _addPruningQuadTree_r(node, t.method->getRoot(), t.colour);
    }
  }
  for (Actor* actor = scene->getFirstActor(); actor; actor = scene->getNextActor(actor)) {
    // One matrix per actor, built once and shared by its shapes, so the code below must not modify
    // it.
    Mat4x4f xform;
    actor->_buildXform(xform);
    if (actor->testFlags(Actor::VF_ACTOR_BOUNDS)) _addAABB(node, actor->getWorldBounds(), RGBAf::Blue);
    for (Shape* shape = actor->findChild<Shape>(); shape; shape = actor->findChild<Shape>(shape)) {
      if (actor->testFlags(Actor::VF_ACTOR_SHAPES)) {
        // A plane matches neither cast, so it has no drawing of its own.
        if (const ShapeSphere* sphere = hxCast<ShapeSphere>(shape)) {
          _addShapeSphere(node, xform, sphere);
        } else if (const ShapeBox* box = hxCast<ShapeBox>(shape)) {
          Mat4x4f m = xform;
          box->_buildXform(m);
          _addBox(node, m, box->getDimensions(), RGBAf::Cyan);
        }
      }
      if (actor->testFlags(Actor::VF_ACTOR_AXES)) _addAxes(node, xform);
      if (actor->testFlags(Actor::VF_ACTOR_COM_AXES)) {
        Mat4x4f com;
        actor->_buildComXform(com);
        _addAxes(node, com);
      }
    }
  }
}

}  // namespace phy
