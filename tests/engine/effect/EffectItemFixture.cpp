// The effect item fixture.
#include "EffectItemFixture.h"

#include <cstdio>

#include "math/Math.h"
#include "platform/reflect/Namespace.h"

// Builds a scene without a device in which effects written as text can be played and measured.
// SetUp writes one image and one sprite to the scratch folder, and the text from emitter() refers
// to that sprite. A test makes a target with node(), starts an effect on it with play(), advances
// it with step() and reads the result through emitterOf() and dump(). The root node from the base
// fixture is shared by all of these, so TearDown destroys it before the factory.
void EffectItemFixture::SetUp() {
  SpriteNodeFixture::SetUp();
  // A fatal assertion in the base SetUp only returns from that function, so the failure has to be
  // checked here before going on.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Namespace::initialize());
  factory = new EffectsFactory;
  writeImage("dot.png", 16, 8);
  writeText("dot.spr",
            "gfxSprite Dot\n{\n\tgfxSprite::Material M { Image = ~./dot.png; }\n\tgfxSprite::Anim A\n\t{\n"
            "\t\tFrameRate = 10.0;\n"
            "\t\tgfxSprite::SubAnim One { gfxSprite::Frame { Material = \"M\"; Rect = [0.0, 0.0, 0.5, 1.0]; }"
            " gfxSprite::Frame { Material = \"M\"; Rect = [0.5, 0.0, 1.0, 1.0]; } }\n"
            "\t\tgfxSprite::SubAnim Two { gfxSprite::Frame { Material = \"M\"; Rect = [0.0, 0.0, 0.5, 1.0]; }"
            " gfxSprite::Frame { Material = \"M\"; Rect = [0.5, 0.0, 1.0, 1.0]; } }\n\t}\n"
            "\tgfxSprite::Anim Single { gfxSprite::SubAnim Only { gfxSprite::Frame { Material = \"M\";"
            " Rect = [0.0, 0.0, 0.5, 1.0]; } } }\n}\n");
}

void EffectItemFixture::TearDown() {
  // The targets and their effects first, then the effects (whose emitters
  // hold sprites) while the sprite factory still exists.
  if (root) root->destroy();
  root = nullptr;
  if (module) module->sync();
  if (factory) factory->destroy();
  SpriteNodeFixture::TearDown();
}

enSceneXform* EffectItemFixture::node(const char* name, const Vec3f& position, enScene* parent) {
  enSceneXform* n = new enSceneXform;
  n->_setName(name);
  n->setPosition(position);
  EXPECT_TRUE((parent ? parent : root)->_addChild(n, nullptr));
  // Brings the world matrices up to date at once, so an effect can be played on the node before
  // any step.
  root->updateWsXform();
  return n;
}

Effect::Instance* EffectItemFixture::play(EffectTarget* target, const std::string& text, unsigned seed,
                                          const char* name) {
  char file[64];
  // The counter gives every call its own file: "fx" is written as fx_1.gvf, then fx_2.gvf.
  std::snprintf(file, sizeof file, "%s_%d.gvf", name, ++played);
  EffectMap* map = new EffectMap;
  map->_setName(name);
  map->setFile(ref(writeText(file, text)));
  EXPECT_TRUE(target->addEffectMap(map));
  // Seeded last, right before the effect starts, so nothing done while writing or mapping the file
  // can shift its draws.
  mt_srand(seed, Effect::randomState());
  return target->addEffect(name);
}

std::string EffectItemFixture::emitter(const std::string& body) {
  return "Effect E\n{\n\teiParticle2dEmitter P\n\t{\n\t\tSprite = [~./dot.spr, ~];\n\t\tSprite_Anim = \"A\";\n" +
         body + "\n\t}\n}\n";
}

void EffectItemFixture::step(float seconds, float scale) {
  root->update(DeltaTime(seconds, scale));
  root->updateWsXform();
}

eiParticle2dEmitter::Instance* EffectItemFixture::emitterOf(Effect::Instance* fx) {
  for (objNode* c = fx ? fx->getChildren() : nullptr; c; c = c->getNext())
    if (hxNodeIsA(c, &eiParticle2dEmitter::Instance::s_typeInfo)) return static_cast<eiParticle2dEmitter::Instance*>(c);
  return nullptr;
}

std::string EffectItemFixture::dump(const enParticleList2d* list) {
  std::string out;
  if (!list || !list->getRecords()) return out;
  for (int32_t i = 0; i < list->getRecordCount(); ++i) {
    // Dead records are skipped but i still counts them, so a line's number is the record's index.
    if (!list->getAliveSet()->test(i)) continue;
    const enParticleList2d::Record& r = list->getRecords()[i];
    char line[256];
    // %a writes the exact bits of a float in hexadecimal, so equal texts mean equal values and not
    // just equal rounding.
    std::snprintf(line, sizeof line, "%d: %a %a %a %a %a %a %d %d\n", i, r.position.x, r.position.y, r.size,
                  r.rotation, r.colour.a, r.velocity.x, r.sub, r.frame);
    out += line;
  }
  return out;
}
