// The headless occupant view fixture.
#include "occupant_view_fixture.h"

#include "gfx/sg/sgGridSorter.h"

using namespace Tarnwick;

// Builds a small city without a window for the view tests and takes it down again. Set-up writes
// the sheets and visuals, creates the occupant manager and binds a view to it, with the recorder
// already listening so that events raised by the binding count too. Tests then insert buildings
// with place and run single frames with refresh.
void OccupantViewFixture::SetUp() {
  ViewSpriteFixture::SetUp();
  IInstanceObject::SetFactory(&m_factory);
  sheet("bldg", {.subAnims = 4});
  sheet("road", {.subAnims = 1, .frameW = 64, .frameH = 32});
  sheet("status", {.subAnims = 4, .frameW = 16, .frameH = 16});
  twtest::writeTextFile(dir, "bldg.gvf", twtest::visualText("bldg.spr"));
  twtest::writeTextFile(dir, "road.gvf", twtest::visualText("road.spr", "\tIsGround = true;\n"));
  sg::mCurrentRotation = sg::kRotation1;  // set-up puts it back to 0
  manager = new goOccupantManager();
  ASSERT_TRUE(manager->_InitGrids(goOccupant::kOccLayerSurface, m_cells, m_cells));
  view = new voOccupantManager();
  view->setStatusSpriteFile(fileOf("status.spr"));
  recorder = new RedrawRecorder(view->getViewEvents());
  ASSERT_TRUE(view->setGameObject(manager));
}

void OccupantViewFixture::TearDown() {
  // The recorder goes first, since its destructor removes its listeners through a reference to the
  // view's event handler. The null checks below matter because tear-down also runs when set-up
  // stopped at a failed assertion.
  delete recorder;
  if (view) view->destroy();
  if (manager) manager->destroy();
  goOccupant::ClearDestroyList();
  IInstanceObject::CollectGarbage();
  IInstanceObject::SetFactory(nullptr);
  sg::mCurrentRotation = sg::kRotation0;
  ViewSpriteFixture::TearDown();
}

// The name comes from the size and the visual, such as occ_2x2x1_bldg.gvf. The class is not part
// of it, so two classes need different visuals or sizes to keep separate files.
HX_FILE_REF OccupantViewFixture::dataFile(unsigned w, unsigned d, unsigned h, const std::string& visual,
                                          const char* cls) {
  const std::string name = "occ_" + std::to_string(w) + "x" + std::to_string(d) + "x" + std::to_string(h) + "_" +
                           visual;
  twtest::writeTextFile(dir, name,
                        std::string(cls) + " Kind { CellBoundsX = " + std::to_string(w) + "; CellBoundsZ = " +
                            std::to_string(d) + "; CellHeight = " + std::to_string(h) + "; SurfaceLayer = true; " +
                            "Visual = ~./" + visual + "; }\n");
  return fileOf(name);
}

goBuilding* OccupantViewFixture::place(unsigned x, unsigned z, unsigned w, unsigned d, unsigned h,
                                       const std::string& visual) {
  auto* b = new goBuilding();
  EXPECT_TRUE(b->Init(dataFile(w, d, h, visual), nullptr)) << logText();
  b->SetLocationInCellCoords(x, z);
  EXPECT_TRUE(manager->InsertOccupant(b)) << logText();
  // Its sprite now, as after the frames a frame's budget of sprites takes.
  view->_addWaitingOccupants(true);
  placed.push_back(b);
  return b;
}

// The flag goes both ways: it tells the view whether the frame was rendered and comes back with
// the view's answer, which is returned.
bool OccupantViewFixture::refresh(bool rendered) {
  bool r = rendered;
  view->refresh(cityRect(), {0, 0, kCells, kCells}, r, false);
  return r;
}
