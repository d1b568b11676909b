// The fixture city window.
#include "support/city/twCityWindow.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/ui/uiHierarchy.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxRenderState.h"
#include "gfx/gfxRenderer.h"
#include "gfx/sg/sgGridSorter.h"
#include "support/OccupantSpriteFiles.h"

using namespace Tarnwick;

namespace twcity {

// mkdtemp replaces the six X characters in place and creates the folder. The name is kept only on
// success, so an empty m_dir means there is nothing to remove.
Scratch::Scratch(const char* prefix) {
  std::error_code ec;
  std::string name = (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + ".XXXXXX")).string();
  if (!ec && mkdtemp(name.data())) m_dir = name;
}

// Errors are dropped into ec, so a folder that cannot be removed does not throw out of the
// destructor.
Scratch::~Scratch() {
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

// The names View and CityContainer are looked up by CityWindow, so a change here must be made
// there too.
std::string windowText() {
  // The occupants' picture is kept between its redraws, as in the game's
  // city window (a partial redraw or a pan draws over it; a full redraw
  // clears it itself).
  auto target = [](const char* cls, const char* layer, const char* blend, const char* clear) {
    // A null clear leaves the target's pixels alone between draws; only the occupant target asks
    // for that.
    const std::string view = clear ? std::string("ClearColor = true; ClearColorValue = ") + clear + ";"
                                   : std::string("ClearColor = false;");
    return std::string("\t\t\tTarnwick::") + cls + " " + layer + "Target { Width = 480.0; Height = 320.0; " +
           "RenderTargetPassThrough = false; ImageFormat = FMT_R8G8B8A8; BlendMode = " + blend + "; " +
           "enViewOrthoUI { " + view + " } enSceneLayer " + layer + " { } }\n";
  };
  return std::string("uiHierarchy Root\n{\n") +
         "\tStateMachine Screens { InitialState = \"City\"; State City { } }\n"
         "\tTarnwick::CityWindow City\n\t{\n"
         "\t\tRequireProfile = false;\n\t\tWidth = 480.0;\n\t\tHeight = 320.0;\n"
         "\t\tTarnwick::uiCityLinkedContainer Linked { Width = 480.0; Height = 320.0; }\n"
         "\t\tTarnwick::uiCityContainer CityContainer\n\t\t{\n"
         "\t\t\tWidth = 480.0;\n\t\t\tHeight = 320.0;\n"
         "\t\t\tTarnwick::voCity View { Width = 480.0; Height = 320.0; }\n" +
         target("TerrainRenderTarget", "Terrain", "NONE", "[0.0, 0.0, 0.0, 1.0]") +
         "\t\t\tenSceneLayer Waves { }\n" +
         target("ColorRenderTarget", "Color", "BLEND", "[0.0, 0.0, 0.0, 0.0]") +
         target("OccupantRenderTarget", "Occupants", "BLEND", nullptr) +
         target("DataRenderTarget", "Data", "BLEND", "[0.0, 0.0, 0.0, 0.0]") +
         "\t\t}\n\t}\n}\n";
}

// The city must already exist, because the first frame is what binds the view to it. Each step
// needs the one before, and a failure returns at once.
bool CityWindow::open(gfxModule* module, gfxInterface* gfx, const std::string& dir, HX_FILE_REF statusSprite) {
  m_module = module;
  // Set before load(), since the hierarchy takes up the context's graphics interface while it is
  // loaded.
  m_harness.setGfx(gfx);
  twtest::writeTextFile(dir, "window.gvf", windowText());
  std::string error;
  if (!m_harness.load(dir + "/window.gvf", error)) {
    std::fprintf(stderr, "%s: %s\n", m_who, error.c_str());
    return false;
  }
  uiHierarchy* root = m_harness.hierarchy();
  enViewOrthoUI* rootView = root->getOrthoView();
  rootView->m_clearColor = true;
  rootView->m_clearColorValue = RGBAf{0.0f, 0.0f, 0.0f, 1.0f};
  m_view = m_harness.find<voCity>("...View");
  if (!m_view) {
    std::fprintf(stderr, "%s: the fixture window has no city view\n", m_who);
    return false;
  }
  m_view->StatusSprite = statusSprite;
  // Loading with a graphics interface may already have realized the hierarchy and added its view,
  // so this step and the next run only where that is still to be done.
  if (!root->isRealized() && !root->realize()) {
    std::fprintf(stderr, "%s: the city window cannot be realized\n", m_who);
    return false;
  }
  if (!rootView->getViewData() && (!rootView->setRoot(root) || !rootView->_addViewTo(gfx, nullptr))) {
    std::fprintf(stderr, "%s: the window's view cannot be added\n", m_who);
    return false;
  }
  // Marks the window as open. From here close() has a view to remove, even if the first frame
  // fails, and frame() can read the renderer's counters.
  m_gfx = gfx;
  // The view binds to the city in its first update.
  if (!frame()) return false;
  if (!m_view->getCity()) {
    std::fprintf(stderr, "%s: the city view did not bind to the city\n", m_who);
    return false;
  }
  return true;
}

// A null m_gfx makes a second call harmless, as when the destructor follows an explicit close.
void CityWindow::close() {
  if (!m_gfx) return;
  m_harness.hierarchy()->getOrthoView()->_removeViewFrom(m_gfx);
  m_module->sync();
  // The rotation is a global shared by whatever draws next, so a turned view must not leave it
  // changed.
  sg::mCurrentRotation = sg::kRotation0;
  m_gfx = nullptr;
}

// The harness updates first, then the module syncs and renders; a failure skips the rest and
// counts nothing. The totals are never reset and include the frames run by open(), settle() and
// redraw(), so to measure a stretch, take the difference of two readings.
bool CityWindow::frame() {
  if (!m_harness.frames(1) || !m_module->sync() || !m_module->render()) return false;
  gfxRenderer* renderer = m_gfx ? m_gfx->getRenderer() : nullptr;
  if (gfxRenderState* rs = renderer ? renderer->getRenderState() : nullptr) {
    m_drawCalls += rs->getDrawCalls();
    m_textureBinds += rs->getTextureBinds();
    m_vertices += rs->getVertices();
  }
  return true;
}

// Looks only at the container's direct children, which is where windowText() puts the targets.
OccupantRenderTarget* CityWindow::occupantTarget() {
  uiCityContainer* container = m_view ? m_harness.find<uiCityContainer>("...CityContainer") : nullptr;
  for (objNode* n = container ? container->getChildren() : nullptr; n; n = n->getNext())
    if (OccupantRenderTarget* t = hxCast<OccupantRenderTarget>(n)) return t;
  return nullptr;
}

// Needs a successful open(), as the container is used without a check. Children of other types,
// such as the view and the waves, are passed over.
bool CityWindow::_targetsReady() {
  for (objNode* n = m_harness.find<uiCityContainer>("...CityContainer")->getChildren(); n; n = n->getNext())
    if (CityRenderTargetChild* t = hxCast<CityRenderTargetChild>(n))
      if (!t->isReady() || t->isUpdateRequested()) return false;
  return true;
}

// The conditions cover the stages a redraw passes through: the view's own refresh, the occupant
// picture catching up with inserts, and the targets. Without an active occupant view that middle
// condition is met.
bool CityWindow::refreshed() {
  const voOccupantManager* occupants = m_view->getActiveOccupantView();
  return !m_view->isLocked() && !m_view->isRefreshPending() && !m_view->isRefreshRequested() &&
         !m_view->IsSeasonRefreshRequested() && !(occupants && occupants->isPictureBehindInserts()) && _targetsReady();
}

// FLT_MAX is the timer's resting value, so the exact comparison is intended. After a camera move
// refreshed() can be true while this is still false.
bool CityWindow::idle() { return refreshed() && m_view->getSettleTimer() == FLT_MAX; }

// The earliest success is after the third frame (i = 2), so a view that has not yet reacted to a
// change is not taken for settled. The limit of 600 frames is 20 seconds of harness time.
bool CityWindow::settle() {
  for (int i = 0; i < kSettleFrames; ++i) {
    if (!frame()) return false;
    if (i >= 2 && idle()) return true;
  }
  std::fprintf(stderr, "%s: the city view did not settle in %d frames\n", m_who, kSettleFrames);
  return false;
}

// Tests after each frame, so the least answer is 1. A failed frame also gives -1, but only running
// out of frames prints the line.
int CityWindow::redraw() {
  for (int i = 1; i <= kSettleFrames; ++i) {
    if (!frame()) return -1;
    if (refreshed()) return i;
  }
  std::fprintf(stderr, "%s: the city view did not redraw in %d frames\n", m_who, kSettleFrames);
  return -1;
}

}  // namespace twcity
