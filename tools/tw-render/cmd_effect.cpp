// tw-render effect: an effect file played with a seed on a node (or on the
// root of a layout) under the orthographic 480 by 320 view, run for N frames
// and drawn; with --dump the live particle records of every particle list,
// frame by frame, so two runs compare byte for byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/effect/eiParticle2dEmitter.h"
#include "engine/scene/enParticleList2d.h"
#include "engine/scene/enSceneLayer.h"
#include "engine/scene/enSceneXform.h"
#include "engine/scene/enView.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "support/gfx/gfxTestPattern.h"
#include "math/Math.h"
#include "platform/effect/EffectTarget.h"
#include "platform/effect/EffectsFactory.h"
#include "snd_audx/sndHeadless.h"
#include "platform/file/File.h"
#include "twRender.h"

// The root the target hangs under, with a layer table as windows have.
class twEffectRoot : public enSceneLayerRootScene<enSceneXform> {
  HX_CLASS(twEffectRoot)
};

HX_CLASS_IMPL_EX(twEffectRoot, "twEffectRoot", nullptr, &enSceneXform::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace {

const float kEffectWidth = 480.0f, kEffectHeight = 320.0f;
// Upper bound handed to the shared parser for the frame count and printed in the usage text, so
// the two agree.
const int kMaxEffectFrames = 10000;

bool effectUsage() {
  std::fprintf(twRenderUsageStream(),
               "usage: tw-render effect FILE.gvf [--target LAYOUT.gvf] [--seed S] [--frames N] [--dt S] [--dump]\n"
               "                        --out FILE\n"
               "  plays the effect of FILE with the engine generator seeded by S (1 by default)\n"
               "  on a node at the centre of an orthographic 480 x 320 view, or on the root of\n"
               "  the nodes or elements of LAYOUT; runs N frames (1 by default, at most %d) of\n"
               "  S seconds (1/30 by default, 0 to 1), writes the screen to FILE (png); --dump\n"
               "  prints every live particle record of each particle list after each frame\n",
               kMaxEffectFrames);
  return false;
}

struct EffectOptions : twRenderArgs {
  const char* target = nullptr;
  unsigned seed = 1;
  float dt = 1.0f / 30.0f;
  bool dump = false;
};

// Shared options go through twRenderParseArgs; the callback handles the ones only this command
// has, returning true when it accepts one. When parsing fails, effectUsage prints the help and
// supplies the false result.
bool parseEffect(int argc, char** argv, EffectOptions& o) {
  return twRenderParseArgs(argc, argv, kMaxEffectFrames, o, [&](int n, char** arg, int& i) {
           // The assignment yields true, so it sets the flag and accepts the option at once. It
           // stands before the check for a following value because --dump takes none and may come
           // last.
           if (std::strcmp(arg[i], "--dump") == 0) return o.dump = true;
           // The options below read arg[++i], so one standing last, such as a bare "--seed", is
           // refused here before the index can run past n.
           if (i + 1 >= n) return false;
           if (std::strcmp(arg[i], "--target") == 0) return (o.target = arg[++i]) != nullptr;
           if (std::strcmp(arg[i], "--dt") == 0) return twRenderParseFloat(arg[++i], 0.0f, 1.0f, o.dt);
           if (std::strcmp(arg[i], "--seed") == 0) {
             // Parsed as a signed int limited to 0 to 2147483647, so the conversion to unsigned
             // keeps the value exactly.
             int seed = 0;
             if (!twRenderParseInt(arg[++i], 0, 2147483647, seed)) return false;
             o.seed = unsigned(seed);
             return true;
           }
           return false;
         }) ||
         effectUsage();
}

// One line per live record of every particle list below parent.
void dumpEffect(objNode* parent, int frame) {
  // Depth first: a list's own records are printed before those of nodes below it. The parent
  // passed in is not tested itself, only its descendants.
  for (objNode* c = parent->getChildren(); c; c = c->getNext()) {
    if (hxNodeIsA(c, &enParticleList2d::s_typeInfo)) {
      const enParticleList2d* list = static_cast<const enParticleList2d*>(c);
      const enParticleList2d::Record* records = list->getRecords();
      const enParticleList2d::BitSet* alive = list->getAliveSet();
      // A list lacking records or an alive set prints nothing. The printed index is the slot, not
      // a running count: with slots 0 and 2 alive, the lines say 0 and 2.
      for (int32_t i = 0; records && alive && i < list->getRecordCount(); ++i) {
        if (!alive->test(i)) continue;
        const enParticleList2d::Record& r = records[i];
        // The columns prev, scale and flags print the record fields velocity, size and user.
        std::printf("%d %s %d: pos %.4f %.4f %.4f prev %.4f %.4f scale %.4f rot %.4f rgba %.3f %.3f %.3f %.4f "
                    "sub %d frame %d flags %d\n",
                    frame, list->getName(), i, r.position.x, r.position.y, r.position.z, r.velocity.x, r.velocity.y,
                    r.size, r.rotation, r.colour.r, r.colour.g, r.colour.b, r.colour.a, r.sub, r.frame, r.user);
      }
    }
    dumpEffect(c, frame);
  }
}

// Returns 0 on success and 1 on failure. Failures only set result, which skips the later steps, so
// each path reaches the same teardown at the end.
int drawEffect(gfxModule* module, gfxInterface* gfx, const EffectOptions& o, img::Data& screen) {
  // Sound items get their handles (and their sounds' lengths) from a module
  // on the library's non-real-time no-sound output, so a run repeats exactly.
  snd::HeadlessSound sound;
  // Needed even without --target: its constructor sets up data file loading, which stays in place
  // until this function returns.
  twRenderDataFiles files;
  // Null when a factory already exists, so the teardown destroys only one made here.
  EffectsFactory* factory = EffectsFactory::get() ? nullptr : new EffectsFactory;
  twEffectRoot* root = new twEffectRoot;
  root->_setName("Root");
  enScene* target = nullptr;
  if (o.target) {
    objSerial* loaded = files.load(o.target, &enScene::s_typeInfo, "scene node");
    // A loaded node the root refuses has no parent to take it down, so it is destroyed here.
    if (loaded && root->_addChild(static_cast<enScene*>(loaded), nullptr)) target = static_cast<enScene*>(loaded);
    else if (loaded) loaded->destroy();
  } else {
    enSceneXform* node = new enSceneXform;
    node->_setName("Target");
    node->setPosition({kEffectWidth * 0.5f, kEffectHeight * 0.5f, 0.0f});
    if (root->_addChild(node, nullptr)) target = node;
    else node->destroy();
  }
  int result = target ? 0 : 1;
  if (!target) std::fprintf(stderr, "tw-render: no target to play %s on\n", o.file);

  enViewOrthoUI* view = new enViewOrthoUI;
  view->setViewport({0.0f, 0.0f, kEffectWidth, kEffectHeight});
  view->setLogicalRect({0.0f, 0.0f, kEffectWidth, kEffectHeight});
  view->m_clearColor = true;
  view->m_clearColorValue = RGBAf{0.1f, 0.1f, 0.15f, 1.0f};
  // The short circuit keeps the order: the tree is realized, then becomes the view's root, and
  // only then does the view join gfx.
  if (result == 0 && (!root->realize() || !view->setRoot(root) || !view->_addViewTo(gfx, nullptr))) {
    std::fprintf(stderr, "tw-render: the target cannot be realized\n");
    result = 1;
  }
  if (result == 0) {
    // One first frame places everything before the effect reads positions.
    root->update(DeltaTime(0.0f));
    root->updateWsXform();
    EffectMap* map = new EffectMap;
    // addEffect below finds the map by this name, so both strings must match.
    map->_setName("twPlay");
    map->setFile(File::registerFilename(o.file, true));
    // Seeded after loading, realizing and the first update, right before the effect starts, so
    // random numbers drawn by those steps cannot shift its sequence.
    mt_srand(o.seed, Effect::randomState());
    if (!target->addEffectMap(map) || !target->addEffect("twPlay")) {
      std::fprintf(stderr, "tw-render: %s holds no effect that plays on the target\n", o.file);
      result = 1;
    }
  }
  // Each pass advances scene and sound by the same dt, then dumps, then renders, so a dump shows
  // the state about to be drawn. Dumped frames count from 1.
  for (int i = 0; result == 0 && i < o.frames; ++i) {
    root->update(DeltaTime(o.dt));
    root->updateWsXform();
    if (sound.running()) sound->_execute(o.dt);
    if (o.dump) dumpEffect(root, i + 1);
    if (!module->sync() || !module->render()) result = 1;
  }
  // Read while the view is still attached, after the last frame has been rendered.
  if (result == 0 && !gfxReadPrimaryTarget(gfx->getRenderer(), screen)) result = 1;
  // The view leaves gfx before the root it shows is destroyed, and a factory made here goes last,
  // after the nodes that played its effects.
  view->_removeViewFrom(gfx);
  root->destroy();
  view->destroy();
  module->sync();
  if (factory) factory->destroy();
  return result;
}

}  // namespace

int twRenderEffect(int argc, char** argv) {
  EffectOptions o;
  if (!parseEffect(argc, argv, o)) return 2;
  return twRenderToFile("effect", o.out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    return drawEffect(module, gfx, o, screen);
  });
}
