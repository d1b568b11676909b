// The weather disasters: likelihoods read against draws of 0 to 98, the
// warnings and the strike of a started disaster counted in instance ticks and
// frames, the pipe under a water building spared, a four-cell home meeting a
// draw per cell, and no effect played once the city window is gone.
#include "game/disaster/DisasterTestSupport.h"

#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/core/tarnwick_random.h"
#include "game/disaster/tarnwick_goweatherdisaster.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/window/tarnwick_citywindow.h"
#include "math/Math.h"

namespace disastertest {
namespace {

class WeatherTest : public DisasterCity {
protected:
  template <class M>
  M* manager(e_DisasterType id) {
    M* m = hxCast<M>(layer->GetDisasterManager(id));
    EXPECT_NE(m, nullptr) << std::hex << id;
    return m;
  }
  // A simulator of the member started by hand on a disaster that is still
  // warning, so the instance starts none of its own.
  template <class S>
  S* simulator(goWeatherDisasterManager* m) {
    goWeatherDisasterInstance* inst = m->Start(5, 0, 0, true);
    EXPECT_NE(inst, nullptr);
    S* sim = new S;
    sim->Init(inst);
    inst->mSimulators.push_back(sim);  // the instance destroys it when stopped
    return sim;
  }
  goPipe* pipe(uint32_t x, uint32_t z) {
    writeFile("pipe.gvf", "Tarnwick::goPipe::Data Pipe { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 1; }\n");
    goPipe* p = new goPipe;
    if (!p->Init(File::registerFilename("pipe.gvf", true), city)) {
      delete p;
      return nullptr;
    }
    p->SetLocationInCellCoords(x, z);
    if (!city->GetOccupantManager(1)->InsertOccupant(p)) {
      delete p;
      return nullptr;
    }
    return p;
  }
  goOccupant* under(uint32_t x, uint32_t z) {
    goOccupant* o = nullptr;
    city->GetOccupantManager(1)->GetOccupantAtCell(x, z, &o);
    return o;
  }
};

// Half the map's cells hold a target each; a likelihood of 99 takes them
// all, 98 leaves some: the draws run over 0 to 98 and no further.
TEST_F(WeatherTest, LikelihoodsAreReadAgainstDrawsOfZeroTo98) {
  struct Member {
    e_DisasterType id;
    const char* target;
    uint32_t* likelihood;
  } members[] = {
      {kGZDISASTERID_Blizzard, "Tarnwick::goWaterPump", &goBlizzardDisasterManager::sPumpDestructionLikelihood},
      {kGZDISASTERID_HeatWave, "Tarnwick::goWaterTower", &goHeatWaveDisasterManager::sPumpDestructionLikelihood},
      {kGZDISASTERID_HeatWave, "Tarnwick::goCoalPowerPlant", &goHeatWaveDisasterManager::sPowerDestructionLikelihood},
      {kGZDISASTERID_InsectPlague, "Tarnwick::goSmallPark", &goInsectPlagueDisasterManager::sParkDestructionLikelihood},
  };
  const uint32_t cells = 16 * 32;
  for (const Member& c : members) {
    const uint32_t saved = *c.likelihood;
    for (uint32_t L : {99u, 98u, 0u}) {
      for (uint32_t x = 0; x < 16; ++x)
        for (uint32_t z = 0; z < 32; ++z) {
          if (goOccupant* o = at(x, z)) surface()->RemoveOccupant(o);
          ASSERT_NE(put(c.target, 1, 1, x, z), nullptr) << c.target;
        }
      *c.likelihood = L;
      auto* m = hxCast<goWeatherDisasterManager>(layer->GetDisasterManager(c.id));
      ASSERT_NE(m, nullptr);
      goWeatherSimulator* sim = nullptr;
      switch (c.id) {
        case kGZDISASTERID_Blizzard: sim = simulator<goBlizzardSimulator>(m); break;
        case kGZDISASTERID_HeatWave: sim = simulator<goHeatWaveSimulator>(m); break;
        default: sim = simulator<goInsectPlagueSimulator>(m); break;
      }
      sim->AbandonOrDestroyBuildings();
      const uint32_t damaged = sim->mInstance->mNumDamaged;
      if (L == 98) {
        EXPECT_LT(damaged, cells) << c.target;
        EXPECT_GT(damaged, cells * 9 / 10) << c.target;
      } else {
        EXPECT_EQ(damaged, L == 99 ? cells : 0u) << c.target;
      }
      m->StopInstance(sim->mInstance);  // destroys the simulator
    }
    *c.likelihood = saved;
  }
}

// A menu start strikes inside Init; its one simulator starts on the next
// instance tick and acts on its 101st frame (the heat wave's 201st); the
// striking stage ends on its ninth tick and the disaster on the tenth.
TEST_F(WeatherTest, AMenuStartStrikesAtOnceAndActsOnItsFrame) {
  const struct {
    e_DisasterType id;
    int frames;
  } cases[] = {{kGZDISASTERID_Blizzard, 101}, {kGZDISASTERID_HeatWave, 201}, {kGZDISASTERID_InsectPlague, 101}};
  for (const auto& c : cases) {
    log->entries.clear();
    ASSERT_TRUE(layer->AttemptDisasterStart(c.id));
    EXPECT_FALSE(layer->AttemptDisasterStart(c.id)) << "one at a time";
    auto* inst = hxCast<goWeatherDisasterInstance>(log->created().back());
    ASSERT_NE(inst, nullptr);
    inst->AddRef();  // kept past its end to look at it
    EXPECT_EQ(inst->mStage, 4);
    EXPECT_EQ(log->count(1), 1) << "active within Init";
    EXPECT_TRUE(inst->mSimulators.empty());
    tick();  // starts the simulator, whose first frame follows in the same update
    ASSERT_EQ(inst->mSimulators.size(), 1u);
    auto* sim = static_cast<goWeatherSimulator*>(inst->mSimulators[0]);
    EXPECT_EQ(sim->mProgress, c.frames == 201 ? 0.005f : 0.01f);
    for (int f = 2; f < c.frames; ++f) frame(1000);
    EXPECT_TRUE(sim->mbRegistered) << "frame " << c.frames - 1;
    EXPECT_EQ(inst->mNumLiveSimulators, 1);
    frame(1000);
    EXPECT_FALSE(sim->mbRegistered) << "frame " << c.frames;
    EXPECT_EQ(inst->mNumLiveSimulators, 0);
    for (int t = 2; t <= 9; ++t) tick();
    EXPECT_EQ(inst->mStage, 5);
    EXPECT_EQ(log->count(4), 0);
    tick();
    EXPECT_EQ(log->count(4), 1) << "ended on the tenth tick";
    EXPECT_FALSE(inst->IsActive());
    EXPECT_TRUE(inst->mSimulators.empty());
    EXPECT_EQ(hxCast<goWeatherDisasterManager>(inst->Manager())->mNumInstances, 0u);
    inst->Release();
  }
}

// Warnings after 0, 20 and 40 ticks, the strike more than 60 ticks after the
// third; each member counts only its own instances.
TEST_F(WeatherTest, AStartWithWarningsWarnsThreeTimesThenStrikes) {
  auto* blizzard = manager<goBlizzardDisasterManager>(kGZDISASTERID_Blizzard);
  goBlizzardDisasterInstance* inst = blizzard->StartBlizzard(5, 0, 0, true);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->mStage, 1) << "the first warning inside Init";
  EXPECT_EQ(blizzard->StartBlizzard(5, 0, 0, true), nullptr);
  EXPECT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_HeatWave));
  const struct {
    int ticks;
    int stage;
  } steps[] = {{19, 1}, {1, 2}, {39, 2}, {1, 3}, {60, 3}, {1, 4}};
  for (const auto& s : steps) {
    for (int i = 0; i < s.ticks; ++i) inst->Tick();
    EXPECT_EQ(inst->mStage, s.stage);
  }
  blizzard->StopInstance(inst);
  EXPECT_EQ(blizzard->mNumInstances, 0u);
  EXPECT_EQ(blizzard->mMonthsWaited, 0u);
  EXPECT_LE(blizzard->mMonthsToWait, 96u);
}

TEST_F(WeatherTest, TheBlizzardSparesThePipeUnderAWaterBuilding) {
  auto* blizzard = manager<goBlizzardDisasterManager>(kGZDISASTERID_Blizzard);
  const uint32_t pump = goBlizzardDisasterManager::sPumpDestructionLikelihood;
  const uint32_t pipes = goBlizzardDisasterManager::sPipeDestructionLikelihood;
  goBlizzardDisasterManager::sPumpDestructionLikelihood = 99;
  goBlizzardDisasterManager::sPipeDestructionLikelihood = 99;
  ASSERT_NE(put("Tarnwick::goWaterPump", 1, 1, 4, 4), nullptr);
  goPipe* spared = pipe(4, 4);
  ASSERT_NE(spared, nullptr);
  ASSERT_NE(pipe(9, 9), nullptr);
  ASSERT_NE(pipe(10, 9), nullptr);
  auto* sim = simulator<goBlizzardSimulator>(blizzard);
  sim->AbandonOrDestroyBuildings();
  EXPECT_EQ(sim->mInstance->mNumDamaged, 1u) << "the pump; removed pipes count nothing";
  EXPECT_EQ(under(4, 4), spared);
  EXPECT_EQ(under(9, 9), nullptr);
  EXPECT_EQ(under(10, 9), nullptr);
  blizzard->StopInstance(sim->mInstance);
  goBlizzardDisasterManager::sPumpDestructionLikelihood = pump;
  goBlizzardDisasterManager::sPipeDestructionLikelihood = pipes;
}

// One draw per covered cell: a 2 by 2 home never abandoned takes four draws;
// abandoned on its first, it still counts an action at each of its cells.
// A home on a plopped-building cell is never abandoned.
TEST_F(WeatherTest, AFourCellHomeMeetsFourDraws) {
  auto* plague = manager<goInsectPlagueDisasterManager>(kGZDISASTERID_InsectPlague);
  const uint32_t saved = goInsectPlagueDisasterManager::sResidentialAbandonLikelihood;
  const struct {
    uint32_t L;
    uint8_t zone;
    uint32_t state, damaged;
  } cases[] = {{0, goZoneLayer::kLowDensityResidential, 1, 0},
               {99, goZoneLayer::kLowDensityResidential, 2, 4},
               {99, goZoneLayer::kPloppedBuilding, 1, 0}};
  for (const auto& c : cases) {
    goInsectPlagueDisasterManager::sResidentialAbandonLikelihood = c.L;
    if (goOccupant* o = at(6, 6)) surface()->RemoveOccupant(o);
    ASSERT_NE(put("Tarnwick::ResLowDLowLV", 2, 2, 6, 6), nullptr);
    ASSERT_TRUE(city->GetZoneLayer()->SetValue(6, 6, 7, 7, c.zone));
    auto* sim = simulator<goInsectPlagueSimulator>(plague);
    const RandomState before = Math::mtState;
    sim->AbandonOrDestroyBuildings();
    RandomState replay = before;
    for (int i = 0; i < 4; ++i) RandomUint32Uniform(99, replay);
    EXPECT_EQ(RandomUint32Uniform(1000000, replay), RandomUint32Uniform(1000000, Math::mtState)) << "four draws";
    auto* b = hxCast<goBuilding>(at(6, 6));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetOccupancyState(), c.state) << int(c.zone) << " at " << c.L;
    EXPECT_EQ(sim->mInstance->mNumDamaged, c.damaged);
    plague->StopInstance(sim->mInstance);
  }
  goInsectPlagueDisasterManager::sResidentialAbandonLikelihood = saved;
}

// The managers hold the city window weakly: once it is gone a simulator
// starts without an effect instead of calling into freed memory.
TEST_F(WeatherTest, AWindowGoneLeavesNoEffectBehind) {
  auto* heat = manager<goHeatWaveDisasterManager>(kGZDISASTERID_HeatWave);
  CityWindow* window = new CityWindow;
  heat->setCityWindow(window);
  EXPECT_EQ(heat->getCityWindow(), window);
  window->destroy();
  EXPECT_EQ(heat->getCityWindow(), nullptr);
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_HeatWave));
  tick();  // the simulator starts and would play its effect
  auto* inst = hxCast<goWeatherDisasterInstance>(log->created().back());
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->mSimulators.size(), 1u);
  heat->StopInstance(inst);
}

}  // namespace
}  // namespace disastertest
