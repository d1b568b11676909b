// The fixture city (hill, lake, a road grid and every lot built) in the
// fixture city window on the headless OpenGL ES context: once its first
// picture has settled, a month of its days at the top speed, each day's
// steps and the frames that show them drawn (four week starts and a month
// start among them), then many buildings removed at once and put back (the
// occupant picture redrawn in bands), asks the driver for no program the
// load had not asked for: the renderer's warm-up and the load's own frames
// made every one, so none is compiled mid-frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx_ogl_es/gfxRenderState_OGL_ES.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/Namespace.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "support/city/twCityFixture.h"
#include "support/city/twCityWindow.h"

namespace {

using namespace Tarnwick;

constexpr int kSide = 64;

// The graphics module with a headless interface, the game runtime and the
// city in its window, taken down in reverse.
struct CityScreen {
  MemoryManager memory{MEM_CATEGORY_COUNT};
  gfxModule* module = nullptr;
  gfxInterface* gfx = nullptr;
  bool runtime = false;
  twcity::Scratch scratch{"city-frame-variants"};
  std::unique_ptr<HeadlessCity> sim;
  std::unique_ptr<twcity::FixtureFiles> files;
  std::unique_ptr<twcity::CityWindow> window;
  std::string error;

  CityScreen() {
    if (!MemoryManager::initMemoryBlocks(s_MemoryBlocks, MEM_CATEGORY_COUNT) || !Namespace::initialize() ||
        !iphone_setCurrentContext()) {
      error = "no headless OpenGL ES context";
      return;
    }
    module = new gfxModule();
    if (!module->_initialize() || !module->_addDisposableChild(new wx::WindowMgr(), module->getLastChild())) {
      error = "no graphics module";
      return;
    }
    gfxInterface::CreateParams params;
    params.name = "variants";
    params.windowed[0] = 480.0f;
    params.windowed[1] = 320.0f;
    gfx = gfxInterface::s_createInterface("gfxDriver_OGL_ES", &params);
    runtime = gfx && HeadlessCity::InitRuntime();
    sim = std::make_unique<HeadlessCity>();
    if (!runtime || scratch.dir().empty() || !sim->Create(unsigned(kSide), kAfricanSwallow, 1)) {
      error = "no interface, runtime or city";
      return;
    }
    files = std::make_unique<twcity::FixtureFiles>(scratch.dir());
    twcity::shapeHillAndLake(sim->GetCity()->GetTerrainLayer());
    if (twcity::placeOccupants(sim->GetCity(), *files, kSide * kSide, 1) <= 0) {
      error = "the fixture's occupants cannot be placed";
      return;
    }
    window = std::make_unique<twcity::CityWindow>("CityFrameVariantsTest");
    if (!window->open(module, gfx, scratch.dir(), files->statusSprite()) || !window->settle())
      error = "the city window does not open and settle";
  }
  ~CityScreen() {
    window.reset();
    files.reset();
    sim.reset();
    if (runtime) HeadlessCity::ShutdownRuntime();
    if (gfx) gfx->destroy();
    if (module) {
      module->_terminate();
      module->destroy();
    }
    File::shutdown();
  }
};

TEST(CityFrameVariants, TheCitysDaysAskForNoProgramTheLoadDidNot) {
  CityScreen s;
  if (!s.error.empty()) GTEST_SKIP() << s.error;
  auto* rs = hxCast<gfxRenderState_OGL_ES>(s.gfx->getRenderer()->getRenderState());
  ASSERT_NE(rs, nullptr);
  const std::set<gfxDrawVariant_OGL_ES> atLoad = rs->getVariants();
  goCity* city = s.sim->GetCity();
  const unsigned first = city->GetSimDate().DayNumber();
  const DeltaTime frame(1.0f / 30.0f);
  int weeks = 0, months = 0;
  for (int frames = 0; city->GetSimDate().DayNumber() < first + 32 && frames < 20000; ++frames) {
    const unsigned day = city->GetSimDate().DayNumber();
    city->_updateHost(frame);
    ASSERT_TRUE(s.window->frame());
    if (city->GetSimDate().DayNumber() != day) {
      weeks += city->GetSimDate().WeekDay() == 1;
      months += city->GetSimDate().DayOfMonth() == 1;
    }
  }
  EXPECT_GE(weeks, 4);
  EXPECT_GE(months, 1);
  // Many buildings gone at once (a plague's day): the occupant picture is
  // redrawn in bands, each cleared inside a scissor rectangle first.
  goOccupantManager* manager = city->GetOccupantManager(0);
  goConstOccupantIterator it;
  std::vector<goOccupant*> buildings;
  if (manager && manager->GetConstIterator(it) && it.Init(nullptr, nullptr)) {
    int n = 0;
    for (goOccupant* o = it.Reset(); o && buildings.size() < 400; o = it.Next())
      if (hxIsA<goBuilding>(o) && o->SizeInCellsY() > 0 && n++ % 3 == 0) buildings.push_back(o);
    it.Shutdown();
  }
  ASSERT_GE(buildings.size(), 100u);
  for (goOccupant* b : buildings) manager->RemoveOccupant(b);
  ASSERT_TRUE(s.window->settle());
  for (goOccupant* b : buildings) manager->InsertOccupant(b);
  ASSERT_TRUE(s.window->settle());
  for (const gfxDrawVariant_OGL_ES& v : rs->getVariants())
    EXPECT_EQ(atLoad.count(v), 1u) << "asked for after the load: " << v.describe();
}

}  // namespace
