// The render state's pools, stacks and statistics; the API calls are the
// back end's.
#include "gfx/gfxRenderState.h"

#include "gfx/gfxRenderSettings.h"
#include "platform/log/logServer.h"

// Keeps the matrix and scissor stacks as linked lists of indices inside two fixed arrays, so a
// push or pop allocates nothing. A node's below names the entry under it while it is on a stack
// and the next free node while it is not; -1 ends either list. All matrix modes draw on one shared
// pool. A push, load or pop changes the lists first and then hands the result to the back end
// through the _matrix and _scissor hooks. initialize gives each matrix stack its base entry, and
// begin and end bracket a frame for the statistics.
HX_CLASS_IMPL_EX(gfxRenderState, "gfxRenderState", nullptr, &gfxRendererChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace {
// One bit per kind of misuse, so that m_reported can remember each kind independently.
enum : unsigned { kBadMode = 1, kMatrixDry = 2, kMatrixBase = 4, kScissorDry = 8, kScissorEmpty = 16 };
}

gfxRenderState::gfxRenderState()
    : m_sampleTimer(0.0f),
      m_primitives(0),
      m_vertices(0),
      m_drawCalls(0),
      m_textureBinds(0),
      m_screenFill(0.0),
      m_timedFrame(0.0f),
      m_availableTextureMemory(0),
      m_textureMemoryInUse(0),
      m_secondTimer(0.0f),
      m_primsAccumulated(0.0f),
      m_primsPerSecond(0.0f),
      m_reported(0) {
  // Chains the whole pool into the free list: node 0 leads to 1, and so on up to node 127, which
  // ends it with -1.
  for (int i = 0; i < kMatrixPool; ++i) m_matrices[i] = {Mat4x4f::Identity, i + 1 < kMatrixPool ? i + 1 : -1};
  m_matrixFree = 0;
  for (int& top : m_matrixTop) top = -1;
  for (gfxResourceTexture2d*& t : m_bound) t = nullptr;
  for (int i = 0; i < kScissorPool; ++i) m_scissors[i] = {{0.0f, 0.0f, 0.0f, 0.0f}, i + 1 < kScissorPool ? i + 1 : -1};
  m_scissorFree = 0;
  m_scissorTop = -1;
}

gfxRenderState::~gfxRenderState() { _emptyStacks(); }

// Works on the lists alone and calls no back-end hook, so the destructor can run it when the
// derived part is already gone. The device keeps whatever matrix and scissor it had.
void gfxRenderState::_emptyStacks() {
  for (int& top : m_matrixTop) {
    while (top >= 0) {
      const int node = top;
      top = m_matrices[node].below;
      m_matrices[node].below = m_matrixFree;
      m_matrixFree = node;
    }
  }
  while (m_scissorTop >= 0) {
    const int node = m_scissorTop;
    m_scissorTop = m_scissors[node].below;
    m_scissors[node].below = m_scissorFree;
    m_scissorFree = node;
  }
}

// Neither resetStats nor initialize clears m_reported, so a kind is logged once in the object's
// lifetime.
void gfxRenderState::_reportOnce(unsigned bit, const char* what) {
  if (m_reported & bit) return;
  m_reported |= bit;
  TW_LOG_ERROR("^R%s^^ (ignored)\f", what);
}

bool gfxRenderState::initialize() {
  if (!_initialize()) return false;
  // Entries left from earlier use go back to the pool first; otherwise matrixIdentity would only
  // overwrite the top of an old stack and leave its depth.
  _emptyStacks();
  for (int mode = 0; mode < gfx::MM_COUNT; ++mode) matrixIdentity(static_cast<gfx::e_MatrixMode>(mode));
  for (gfxResourceTexture2d*& t : m_bound) t = nullptr;
  blend(true);
  blendMode(gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA);
  depthTest(false);
  depthWrite(false);
  cullMode(gfx::CULL_NONE);
  return true;
}

void gfxRenderState::resetStats() {
  m_sampleTimer = 0.0f;
  m_primitives = 0;
  m_vertices = 0;
  m_drawCalls = 0;
  m_textureBinds = 0;
  m_screenFill = 0.0;
  m_timedFrame = 0.0f;
  m_availableTextureMemory = 0;
  m_textureMemoryInUse = 0;
  m_secondTimer = 0.0f;
  m_primsAccumulated = 0.0f;
  m_primsPerSecond = 0.0f;
}

// --- Statistics ------------------------------------------------------------------

void gfxRenderState::begin(float dt, gfxRenderSettings* settings) {
  m_sampleTimer += dt;
  m_primitives = 0;
  m_vertices = 0;
  m_drawCalls = 0;
  m_textureBinds = 0;
  m_screenFill = 0.0;
  const float interval = settings ? settings->m_statisticsInterval : 0.0f;
  // With an interval of 0.5 and frames of 0.2, the timer reaches 0.2, 0.4 and 0.6, so the third
  // frame is timed and the count restarts. In between, m_timedFrame keeps the last measurement.
  if (m_sampleTimer >= interval) {
    m_sampleTimer = 0.0f;
    m_timedFrame = 0.0f;
    m_stopwatch.begin();
  }
}

void gfxRenderState::end(float dt) {
  // begin leaves exactly 0 here when it starts the stopwatch, so zero marks a timed frame.
  if (m_sampleTimer == 0.0f) {
    m_stopwatch.end();
    m_timedFrame = static_cast<float>(m_stopwatch.m_elapsed) / 1000000.0f;
  }
  m_secondTimer += dt;
  m_primsAccumulated += static_cast<float>(m_primitives);
  // Divides by the time really passed, not by one second: four frames of 0.3 s with 600 primitives
  // each give 2400 / 1.2 = 2000 per second.
  if (m_secondTimer > 1.0f) {
    m_primsPerSecond = m_primsAccumulated / m_secondTimer;
    m_secondTimer = 0.0f;
    m_primsAccumulated = 0.0f;
  }
}

// --- Matrix stacks ---------------------------------------------------------------

bool gfxRenderState::_validMode(gfx::e_MatrixMode mode) {
  if (mode >= 0 && mode < gfx::MM_COUNT) return true;
  _reportOnce(kBadMode, "unknown matrix mode");
  return false;
}

Mat4x4f* gfxRenderState::_top(gfx::e_MatrixMode mode) {
  if (mode < 0 || mode >= gfx::MM_COUNT || m_matrixTop[mode] < 0) return nullptr;
  return &m_matrices[m_matrixTop[mode]].m;
}

const Mat4x4f* gfxRenderState::matrixTop(gfx::e_MatrixMode mode) const {
  return const_cast<gfxRenderState*>(this)->_top(mode);
}

int gfxRenderState::matrixDepth(gfx::e_MatrixMode mode) const {
  if (mode < 0 || mode >= gfx::MM_COUNT) return 0;
  int n = 0;
  for (int i = m_matrixTop[mode]; i >= 0; i = m_matrices[i].below) ++n;
  return n;
}

int gfxRenderState::freeMatrices() const {
  int n = 0;
  for (int i = m_matrixFree; i >= 0; i = m_matrices[i].below) ++n;
  return n;
}

// Uses the mode as an index unchecked, so callers validate it first. The node still holds the
// matrix of its last use; the caller must write the new top before loading it.
int gfxRenderState::_pushNode(gfx::e_MatrixMode mode) {
  if (m_matrixFree < 0) {
    _reportOnce(kMatrixDry, "matrix pool exhausted: push");
    return -1;
  }
  const int node = m_matrixFree;
  m_matrixFree = m_matrices[node].below;
  m_matrices[node].below = m_matrixTop[mode];
  m_matrixTop[mode] = node;
  return node;
}

void gfxRenderState::matrixIdentity(gfx::e_MatrixMode mode) {
  if (!_validMode(mode)) return;
  // Pushes only onto an empty stack; otherwise the top is overwritten in place and the depth stays
  // the same.
  if (m_matrixTop[mode] < 0 && _pushNode(mode) < 0) return;
  *_top(mode) = Mat4x4f::Identity;
  _matrixLoad(mode);
}

void gfxRenderState::matrixLoad(gfx::e_MatrixMode mode, const Mat4x4f& m) {
  if (!_validMode(mode)) return;
  if (m_matrixTop[mode] < 0 && _pushNode(mode) < 0) return;
  *_top(mode) = m;
  _matrixLoad(mode);
}

void gfxRenderState::matrixPush(gfx::e_MatrixMode mode) {
  if (!_validMode(mode)) return;
  // Read before the push, because _top names the new node afterwards. An empty stack counts as
  // identity.
  const Mat4x4f copy = m_matrixTop[mode] >= 0 ? *_top(mode) : Mat4x4f::Identity;
  if (_pushNode(mode) < 0) return;
  *_top(mode) = copy;
  _matrixLoad(mode);
}

void gfxRenderState::matrixPushSet(gfx::e_MatrixMode mode, const Mat4x4f& m) {
  if (!_validMode(mode) || _pushNode(mode) < 0) return;
  *_top(mode) = m;
  _matrixLoad(mode);
}

void gfxRenderState::matrixPushMul(gfx::e_MatrixMode mode, const Mat4x4f& m) {
  if (!_validMode(mode)) return;
  const Mat4x4f copy = m_matrixTop[mode] >= 0 ? *_top(mode) : Mat4x4f::Identity;
  if (_pushNode(mode) < 0) return;
  *_top(mode) = copy;
  // No _matrixLoad here: _matrixMul works on the copied top and loads the product itself.
  _matrixMul(mode, m);
}

void gfxRenderState::matrixPop(gfx::e_MatrixMode mode) {
  if (!_validMode(mode)) return;
  const int node = m_matrixTop[mode];
  // The last entry stays, so a stack once filled always has a top to load. The test for an empty
  // stack comes first because -1 must not index the pool.
  if (node < 0 || m_matrices[node].below < 0) {
    _reportOnce(kMatrixBase, "matrix pop of a stack's base entry");
    return;
  }
  m_matrixTop[mode] = m_matrices[node].below;
  m_matrices[node].below = m_matrixFree;
  m_matrixFree = node;
  _matrixLoad(mode);
}

// --- Scissor stack ---------------------------------------------------------------

void gfxRenderState::scissorPush(const Rectf* rect) {
  if (!rect) return;
  if (m_scissorFree < 0) {
    _reportOnce(kScissorDry, "scissor pool exhausted: push");
    return;
  }
  const int node = m_scissorFree;
  m_scissorFree = m_scissors[node].below;
  // Overwrites the node's free-list link, which is why the free head moved on before this. The
  // rectangle is copied, so the caller's may go away after the call.
  m_scissors[node] = {*rect, m_scissorTop};
  m_scissorTop = node;
  // The rectangle is set before the test is switched on, so the test does not start with an older
  // one.
  _scissorRect(rect);
  _scissorTest(true);
}

void gfxRenderState::scissorPop() {
  const int node = m_scissorTop;
  if (node < 0) {
    _reportOnce(kScissorEmpty, "scissor pop of an empty stack");
    return;
  }
  m_scissorTop = m_scissors[node].below;
  m_scissors[node].below = m_scissorFree;
  m_scissorFree = node;
  // The uncovered rectangle must be sent again because the push replaced it in the back end; the
  // test is still on.
  if (m_scissorTop >= 0) _scissorRect(&m_scissors[m_scissorTop].rect);
  else _scissorTest(false);
}

int gfxRenderState::scissorDepth() const {
  int n = 0;
  for (int i = m_scissorTop; i >= 0; i = m_scissors[i].below) ++n;
  return n;
}
