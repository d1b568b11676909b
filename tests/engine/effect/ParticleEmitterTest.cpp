// The particle emitter through whole effects: seeded replays, the fixed-rate
// clock and a paused window, the staggered start, the count cap, fades, the
// spawn-rate variable, the move of fresh particles to world space, animation
// at huge rates, counts from data, the end after a stop, and a mutation smoke
// test over the fixture effects.
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "EffectItemFixture.h"
#include "engine/effect/per_flow.h"
#include "platform/object/objVariable.h"
#include "support/TestEnv.h"

namespace {

// Plays whole effects from text and checks the emitter's clock, counts and records after chosen
// frames. Most tests build the text with emitter(), start it on a fresh target and look into the
// instance directly. The replay tests instead join the dumps of many frames with run() and compare
// the texts, while the fixture files pass through readFixture() and withDot() first. Tests that
// loop over cases destroy each target before the next, so an earlier effect cannot draw from the
// shared generator in between.
class ParticleEmitterTest : public EffectItemFixture {
protected:
  enParticleList2d* listOf(Effect::Instance* fx) {
    eiParticle2dEmitter::Instance* e = emitterOf(fx);
    return e ? e->getList() : nullptr;
  }
  // The list's records after each of n frames of seconds, as one text.
  std::string run(Effect::Instance* fx, int n, float seconds = 1.0f / 30.0f) {
    // The frame number heads each dump, so a difference in timing shows up even where the records
    // are alike.
    std::string out;
    for (int i = 0; i < n; ++i) {
      step(seconds);
      out += std::to_string(i) + "\n" + dump(listOf(fx));
    }
    return out;
  }
  static std::string readFixture(const char* name) {
    // A file that cannot be opened yields an empty string, so callers check the text before they
    // rely on it.
    std::ifstream in(twtest::fixturesDir() + "/effects/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A fixture effect drawn with this fixture's sprite.
  static std::string withDot(std::string text) {
    for (const char* from : {"~./spark.spr", "~./../gfx/sprite-draw/line.png"}) {
      // Each search starts again from the beginning, which ends because the new name does not
      // contain the old one.
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), "~./dot.spr");
    }
    // The six characters replaced include both quotes, so a longer name that merely contains the
    // word is left alone.
    for (size_t at; (at = text.find("\"Glow\"")) != std::string::npos;) text.replace(at, 6, "\"A\"");
    return text;
  }
};

TEST_F(ParticleEmitterTest, OneSeedReplaysTheFountainAndAnotherDiffers) {
  const std::string fountain = withDot(readFixture("fountain.gvf"));
  // Guards against an empty or wrong fixture text before any run is compared.
  ASSERT_NE(fountain.find("eiParticle2dEmitter"), std::string::npos);
  std::string runs[3];
  // Runs 0 and 1 share a seed and must match; run 2 has its own and must differ.
  const unsigned seeds[3] = {7, 7, 8};
  for (int i = 0; i < 3; ++i) {
    enSceneXform* target = node("Target", {240, 160, 0});
    Effect::Instance* fx = play(target, fountain, seeds[i]);
    ASSERT_NE(listOf(fx), nullptr);
    runs[i] = run(fx, 300);
    target->destroy();
  }
  // Frame headings have no colon, so this text appears only if record 0 was alive in some frame.
  // Without the check two empty runs would count as equal.
  EXPECT_NE(runs[0].find("\n0: "), std::string::npos);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(runs[0], runs[2]);
}

TEST_F(ParticleEmitterTest, EqualBoundsDrawNothingWhateverTheSeed) {
  // One sub-animation: the sub-animation draw has equal bounds too.
  std::string fx = emitter(
      "Particle_MaxCountMinMax = [8, 8]; Particle_StartCountMinMax = [3, 3]; Sprite_FpsMinMax = [4.0, 4.0];\n"
      "ParticleEmitterRules_Flow F { LifespanMinMax = [0.5, 0.5]; SpawnRateMinMax = [12.0, 12.0];"
      " EaseInMinMax = [0.2, 0.2]; EaseOutMinMax = [0.7, 0.7]; }\n"
      "ParticleEmitterRules_PartPlacement P { StartMin = [3.0, 4.0, 0.0]; StartMax = [3.0, 4.0, 0.0]; }\n"
      "ParticleEmitterRules_PartKinetics K { VelocityMin = [5.0, -9.0, 0.0]; VelocityMax = [5.0, -9.0, 0.0];"
      " AccelMin = [0.0, 20.0, 0.0]; AccelMax = [0.0, 20.0, 0.0]; VelocityDragMinMax = [0.01, 0.01]; }\n"
      "ParticleEmitterRules_Rotation R { StartMinMax = [10.0, 10.0]; VelocityMinMax = [30.0, 30.0]; }\n"
      "ParticleEmitterRules_Scale S { StartMinMax = [2.0, 2.0]; VelocityMinMax = [0.5, 0.5]; }");
  // The first "A" in quotes is the animation name that emitter() puts ahead of the body.
  fx.replace(fx.find("\"A\""), 3, "\"Single\"");
  std::string runs[2];
  for (int i = 0; i < 2; ++i) {
    enSceneXform* target = node("Target");
    // The seeds are 100 and 177, so equal texts show that the seed had no influence.
    runs[i] = run(play(target, fx, 100 + i * 77), 40);
    target->destroy();
  }
  EXPECT_NE(runs[0].find("\n0: "), std::string::npos);
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ParticleEmitterTest, FixedRateStepsAndAPausedWindow) {
  enSceneXform* target = node("Target");
  eiParticle2dEmitter::Instance* e = emitterOf(play(target, emitter("FrameRate = 10.0;")));
  ASSERT_NE(e, nullptr);
  // Frames of 0.05 s: every second frame runs one step of 0.1 s.
  const float expected[4] = {0.0f, 0.1f, 0.1f, 0.2f};
  // Time that does not fill a step is carried over: 0.05 runs nothing, 0.10 runs one step, 0.15
  // leaves 0.05 waiting and 0.20 runs the second.
  for (float t : expected) {
    step(0.05f);
    EXPECT_FLOAT_EQ(e->m_time, t);
  }
  // A paused game window (time scale 0) steps nothing and returns.
  for (int i = 0; i < 5; ++i) step(0.0f, 0.0f);
  EXPECT_FLOAT_EQ(e->m_time, 0.2f);
  // The pause must leave no remainder behind, so it again takes two frames of 0.05 s to reach the
  // next step.
  step(0.05f);
  step(0.05f);
  EXPECT_FLOAT_EQ(e->m_time, 0.3f);

  // "FrameRate" 0: an infinite interval, no step ever.
  enSceneXform* other = node("Other");
  // The effect gets a name of its own, which also names its file.
  eiParticle2dEmitter::Instance* never = emitterOf(play(other, emitter("FrameRate = 0.0;"), 1, "never"));
  ASSERT_NE(never, nullptr);
  for (int i = 0; i < 3; ++i) step(1.0f);
  EXPECT_EQ(never->m_time, 0.0f);
}

TEST_F(ParticleEmitterTest, StartParticlesAreStaggeredBackFromZero) {
  enSceneXform* target = node("Target");
  eiParticle2dEmitter::Instance* e = emitterOf(play(
      target, emitter("Particle_MaxCountMinMax = [10, 10]; Particle_StartCountMinMax = [5, 5];\n"
                      "ParticleEmitterRules_Flow F { LifespanMinMax = [10.0, 10.0]; SpawnRateMinMax = [25.0, 25.0]; }\n"
                      "ParticleEmitterRules_PartKinetics K { VelocityMin = [10.0, 0.0, 0.0];"
                      " VelocityMax = [10.0, 0.0, 0.0]; }")));
  ASSERT_NE(e, nullptr);
  // No step has run yet: the start particles are spawned and advanced while the effect is being
  // started, and the clock ends at 0.
  EXPECT_NEAR(e->m_time, 0.0f, 1e-6f);
  EXPECT_EQ(e->m_liveCount, 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // A rate of 25 a second gives 0.04 s between births, so the five are born at -0.16, -0.12,
    // -0.08, -0.04 and 0. The first has already moved for 0.16 s at speed 10 and stands at x =
    // 1.6.
    const float lead = 0.04f * float(4 - i);
    EXPECT_NEAR(e->m_particles[i].birthTime, -lead, 1e-6f);
    EXPECT_NEAR(e->m_records[i].position.x, 10.0f * lead, 1e-5f);
  }
}

TEST_F(ParticleEmitterTest, CountCapAndAFullEmitterKeepsItsSpawnClock) {
  enSceneXform* target = node("Target");
  eiParticle2dEmitter::Instance* capped =
      emitterOf(play(target, emitter("Particle_MaxCountMinMax = [4, 4]; Particle_StartCountMinMax = [9, 9];")));
  ASSERT_NE(capped, nullptr);
  // The nine start particles asked for are cut down to the maximum of four.
  EXPECT_EQ(capped->m_startCount, 4);
  EXPECT_EQ(capped->m_liveCount, 4);
  // With every record taken there is nothing to hand out, and the caller gets null.
  EXPECT_EQ(capped->_spawnParticle(), nullptr);

  enSceneXform* other = node("Other");
  eiParticle2dEmitter::Instance* full = emitterOf(
      play(other, emitter("Particle_MaxCountMinMax = [4, 4]; Particle_StartCountMinMax = [4, 4];\n"
                          "ParticleEmitterRules_Flow F { LifespanMinMax = [10.0, 10.0]; }"),
           1, "full"));
  ASSERT_NE(full, nullptr);
  // The lifespan of 10 s keeps all four alive through the step of 0.5 s, so no record comes free
  // and the spawn time must stay exactly as it was.
  const float lastSpawn = full->m_lastSpawnTime;
  step(0.5f);
  EXPECT_EQ(full->m_liveCount, 4);
  EXPECT_EQ(full->m_lastSpawnTime, lastSpawn);
}

TEST_F(ParticleEmitterTest, EaseInAndOutShapeTheAlpha) {
  enSceneXform* target = node("Target");
  eiParticle2dEmitter::Instance* e = emitterOf(
      play(target, emitter("ParticleEmitterRules_Flow F { LifespanMinMax = [2.0, 2.0]; EaseInMinMax = [0.25, 0.25];"
                           " EaseOutMinMax = [0.5, 0.5]; }")));
  ASSERT_NE(e, nullptr);
  // The alpha table counts ages from a birth at exactly 0, so this has to hold before the loop
  // means anything.
  ASSERT_EQ(e->m_particles[0].birthTime, 0.0f);
  // Born at 0: in to full at 0.5, full to 1.0, out to 0 at 2.0, then retired.
  const float alpha[7] = {0.5f, 1.0f, 1.0f, 1.0f, 0.75f, 0.5f, 0.25f};
  // The ease values are fractions of the lifespan of 2 s. At 0.25 s the fade in gives 0.25 / 0.5 =
  // 0.5, and at 1.25 s the fade out gives (2 - 1.25) / (2 - 1) = 0.75.
  for (int i = 0; i < 7; ++i) {
    step(0.25f);
    SCOPED_TRACE(e->m_time);
    ASSERT_EQ(e->m_liveCount, 1);
    EXPECT_NEAR(e->m_records[0].colour.a, alpha[i], 1e-6f);
  }
  // Retired at 2.0; its record, the lowest free one, takes the next spawn.
  step(0.25f);
  EXPECT_EQ(e->m_particles[0].birthTime, 2.0f);
  // The new particle has age 0 and so stands at the very start of its fade in.
  EXPECT_EQ(e->m_records[0].colour.a, 0.0f);
}

TEST_F(ParticleEmitterTest, TheRateVariableScalesEveryIntervalAfterTheFirst) {
  struct Case {
    const char* variable;
    bool isFloat;
    // Expected interval once the variable has been looked up. A float of 2 doubles the 10 a second
    // to 20, giving 0.05 s; an integer variable or a missing one leaves the rate alone, giving 0.1
    // s.
    float later;
  } cases[] = {{"Boost", true, 0.05f}, {"Boost", false, 0.1f}, {"Missing", true, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + (c.isFloat ? " float" : " int"));
    enSceneXform* target = node("Target");
    objVariable* v = new objVariable;
    v->_setName("Boost");
    ValueType type(c.isFloat ? VAL_FLOAT32 : VAL_INT32, 1);
    // The type is set up before the value is written, since it decides which member of the data is
    // in use.
    v->value().setup(&type, MEM_OBJECT);
    if (c.isFloat) v->value().data.data.f32 = 2.0f;
    else v->value().data.data.i32 = 2;
    // The variable must be on the target before play(), because the interval is already scaled
    // during the start.
    ASSERT_TRUE(target->_addChild(v, nullptr));
    eiParticle2dEmitter::Instance* e = emitterOf(play(
        target, emitter(std::string("Particle_MaxCountMinMax = [50, 50]; Particle_StartCountMinMax = [2, 2];\n"
                                    "ParticleEmitterRules_Flow F {"
                                    " SpawnRateMinMax = [10.0, 10.0]; SpawnRateScaleVar = \"") +
                        c.variable + "\"; }")));
    ASSERT_NE(e, nullptr);
    // The clock started at -0.1 x 2: the first interval was never scaled.
    EXPECT_FLOAT_EQ(e->m_particles[0].birthTime, -0.1f);
    EXPECT_FLOAT_EQ(e->m_spawnInterval, c.later);
    step(0.01f);
    // Checked again after a step, so the scale is neither lost nor applied a second time.
    EXPECT_FLOAT_EQ(e->m_spawnInterval, c.later);
    target->destroy();
  }
}

TEST_F(ParticleEmitterTest, AFreshParticleMovesToWorldSpaceOnce) {
  enSceneXform* target = node("Target", {100.0f, 50.0f, 0.0f});
  eiParticle2dEmitter::Instance* e = emitterOf(
      play(target, emitter("Particle_MaxCountMinMax = [11, 11]; Particle_HistoryCount = 2;\n"
                           "ParticleEmitterRules_EmPlacement At { StartMin = [10.0, 0.0, 0.0];"
                           " StartMax = [10.0, 0.0, 0.0]; }")));
  ASSERT_NE(e, nullptr);
  enParticleList2d* list = e->getList();
  // 11 particles with two history records each: 33 records, two words a set.
  EXPECT_EQ(list->getRecordCount(), 33);
  EXPECT_EQ(enParticleList2d::s_bitWords(33), 2);
  // Before the first frame the record still holds a position relative to the target and is flagged
  // as such.
  EXPECT_EQ(e->m_records[0].user & enParticleList2d::RECORD_LOCAL_POSITION, enParticleList2d::RECORD_LOCAL_POSITION);
  // A frame of no length ages nothing but still converts the position: target 100 plus emitter 10
  // makes 110, and the flag is cleared.
  step(0.0f);
  const Vec3f at = e->m_records[0].position;
  EXPECT_FLOAT_EQ(at.x, 110.0f);
  EXPECT_FLOAT_EQ(at.y, 50.0f);
  EXPECT_EQ(e->m_records[0].user & enParticleList2d::RECORD_LOCAL_POSITION, 0);
  // Moving the target now must not drag the particle along; a second conversion would change the
  // 110.
  target->setPosition({300.0f, 0.0f, 0.0f});
  step(0.1f);
  EXPECT_FLOAT_EQ(e->m_records[0].position.x, 110.0f);
  EXPECT_FLOAT_EQ(e->m_records[0].position.y, 50.0f);
  // The rectangle starts inside out, so whatever is added first sets all its bounds. The frame
  // covers half of the 16-wide image, hence 8.
  Rectf r{1000.0f, 1000.0f, -1000.0f, -1000.0f};
  list->getTotalRect(r);
  EXPECT_FLOAT_EQ(r.x0, 110.0f - 4.0f);  // half of the 8-wide frame
  EXPECT_FLOAT_EQ(r.x1, 110.0f + 4.0f);
}

// The rates are powers of two and 1 + 2^-20 is exact as a float, so the frame counts carry no
// rounding error. The animation has two frames, so only the parity of the count matters when it
// loops.
TEST_F(ParticleEmitterTest, HugeFrameRatesAdvanceByTheSameCount) {
  struct Case {
    const char* body;
    float seconds;
    int frame;
  } cases[] = {
      // 2^20 frames a second: 2^20 frames (an even count of two) and one more.
      {"Sprite_FpsMinMax = [1048576.0, 1048576.0];", 1.0f, 0},
      {"Sprite_FpsMinMax = [1048576.0, 1048576.0];", 1.0f + 0x1p-20f, 1},
      // Without looping a reversed animation stops at frame 0.
      {"Sprite_FpsMinMax = [1048576.0, 1048576.0]; Sprite_AnimLoop = false; Sprite_AnimReverse = true;", 1.0f, 0},
      // A rate of 0, or a negative one from data, does not animate.
      {"Sprite_FpsMinMax = [0.0, 0.0];", 5.0f, 0},
      {"Sprite_FpsMinMax = [-3.0, -3.0];", 5.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    enSceneXform* target = node("Target");
    eiParticle2dEmitter::Instance* e = emitterOf(play(target, emitter(c.body)));
    ASSERT_NE(e, nullptr);
    // The whole time passes in a single step, so over a million frames have to be accounted for at
    // once.
    step(c.seconds);
    EXPECT_EQ(e->m_records[0].frame, c.frame);
    target->destroy();
  }
}

TEST_F(ParticleEmitterTest, CountsFromDataAreClampedOrRefused) {
  // A particle takes one record plus its history: 100 x (1000 + 1) = 100100 is refused like 70000,
  // while exactly 65536 still plays. The case with two huge values would overflow a 32-bit product
  // and must be refused as well. Negative counts act as 0, so -5 gives an emitter that plays with
  // no particles, and a history of -3 leaves the capacity at 6.
  struct Case {
    const char* body;
    bool plays;
    int capacity;
  } cases[] = {
      {"Particle_MaxCountMinMax = [70000, 70000];", false, 0},
      {"Particle_MaxCountMinMax = [100, 100]; Particle_HistoryCount = 1000;", false, 0},
      {"Particle_MaxCountMinMax = [2147483647, 2147483647]; Particle_HistoryCount = 2147483647;", false, 0},
      {"Particle_MaxCountMinMax = [-5, -5];", true, 0},
      {"Particle_MaxCountMinMax = [6, 6]; Particle_HistoryCount = -3;", true, 6},
      {"Particle_MaxCountMinMax = [65536, 65536];", true, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Emptied for each case, so a message found below belongs to this case and not to an earlier
    // one.
    clearLog();
    enSceneXform* target = node("Target");
    eiParticle2dEmitter::Instance* e = emitterOf(play(target, emitter(c.body)));
    EXPECT_EQ(e != nullptr, c.plays);
    if (e) {
      EXPECT_EQ(e->m_capacity, c.capacity);
      // Also runs for the emitter of capacity 0, which must get through a frame without any
      // record.
      step(0.1f);
    } else {
      EXPECT_NE(logText().find("particle records"), std::string::npos) << logText();
    }
    target->destroy();
  }
}

TEST_F(ParticleEmitterTest, AnInfiniteEmitterEndsWhenStoppedAndItsParticlesAreGone) {
  struct Case {
    const char* body;
    // The instance must not be done one frame before this count and must be done on it, so the
    // number is exact and not an upper limit.
    int framesAfterStop;
  } cases[] = {
      // No flow rule: particles live as long as the emitter and go with it.
      {"Particle_StartCountMinMax = [3, 3]; Particle_MaxCountMinMax = [3, 3];", 1},
      // Particles of 0.3 s: the emitter waits for the last one.
      {"Particle_MaxCountMinMax = [5, 5]; ParticleEmitterRules_Flow F { LifespanMinMax = [0.3, 0.3]; }", 4},
      // Immortal particles end the instance as soon as the emitter stops.
      {"ParticleEmitterRules_Flow F { LifespanInfinite = true; }", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    enSceneXform* target = node("Target");
    Effect::Instance* fx = play(target, emitter(c.body));
    // This pointer turns null when the instance is deleted, which is how the end of the test sees
    // that it is gone.
    ClassPtr<eiParticle2dEmitter::Instance> e = emitterOf(fx);
    ASSERT_TRUE(e);
    // Two seconds is far beyond the lifespan of 0.3 s, so live particles at this point show that
    // the emitter keeps spawning.
    for (int i = 0; i < 20; ++i) step(0.1f);
    EXPECT_GT(e->m_liveCount, 0);
    EXPECT_FALSE(e->isDone());
    fx->stop();
    for (int i = 0; i < c.framesAfterStop - 1; ++i) step(0.1f);
    EXPECT_FALSE(e->isDone());
    step(0.1f);
    EXPECT_TRUE(e->isDone());
    // Being done and being removed are one frame apart: the instance goes in the update after the
    // one that finished it, and its particle list leaves the target too.
    step(0.1f);
    EXPECT_FALSE(e);
    EXPECT_EQ(target->_find(&enParticleList2d::s_typeInfo, nullptr), nullptr);
    target->destroy();
  }
}

// Damaged copies of the fixture effects (every number replaced in turn by a
// hostile value, and bytes flipped) play for a few frames without a fault.
TEST_F(ParticleEmitterTest, MutatedFixtureEffectsPlayWithoutFaults) {
  const char* const files[] = {"fountain.gvf", "burst.gvf", "streaks.gvf", "element.gvf"};
  const char* const hostile[] = {"nan", "-1", "1e30", "-1e30", "0", "-2147483648", "99999999"};
  // This local counter hides the fixture's member of the same name. It seeds the mutants and
  // counts them, while play() goes on numbering its files with the member.
  int played = 0;
  for (const char* file : files) {
    const std::string text = withDot(readFixture(file));
    ASSERT_FALSE(text.empty()) << file;
    std::vector<std::string> mutants;
    for (size_t i = 0; i < text.size(); ++i) {
      // A digit right after a letter or digit belongs to a name, such as the 2 in
      // eiParticle2dEmitter, and is left alone so that the type names survive.
      const bool starts = (std::isdigit((unsigned char)text[i]) || text[i] == '-') &&
                          (i == 0 || !std::isalnum((unsigned char)text[i - 1]));
      if (!starts) continue;
      size_t end = i + 1;
      while (end < text.size() && (std::isdigit((unsigned char)text[end]) || text[end] == '.' || text[end] == 'e'))
        ++end;
      for (const char* h : hostile) mutants.push_back(text.substr(0, i) + h + text.substr(end));
      // The loop's own increment then also skips the character after the number.
      i = end;
    }
    for (size_t k = 0; k < 24; ++k) {
      std::string m = text;
      // The multiplication scatters the positions over the text, and as k is the only input the
      // same bytes are hit on every run.
      const size_t at = (k * 2654435761u) % m.size();
      // Only bits 0 to 6 are flipped, so ASCII text stays ASCII.
      m[at] = char(m[at] ^ (1 << (k % 7)));
      mutants.push_back(m);
    }
    for (const std::string& m : mutants) {
      enSceneXform* target = node("Target", {240, 160, 0});
      // A damaged text may give no instance at all; then there is nothing to step, but the target
      // is still destroyed.
      if (play(target, m, unsigned(++played))) {
        // The fourth frame lasts 1.5 s, so each mutant meets a long step among the short ones.
        for (int f = 0; f < 6; ++f) step(f == 3 ? 1.5f : 1.0f / 30.0f);
      }
      target->destroy();
      // One more frame without the target lets the scene update after its removal.
      step(0.0f);
    }
  }
  // The flipped bytes alone make 4 x 24 = 96 mutants, so passing 100 needs replaced numbers as
  // well and shows that the scan found some.
  EXPECT_GT(played, 100);
}

}  // namespace
