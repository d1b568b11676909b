// Occupant sprites from visual files: the sprite name rule, the direction
// chosen from the two rotations, rectangles with their slope offsets, the hit
// test through child sprites, moving-sprite order, time banking and the
// sprites that lack what they name.
#include "view_sprite_fixture.h"

#include <fstream>
#include <iterator>

#include "game/view/tarnwick_visualoccupant.h"

using namespace Tarnwick;

namespace {

// Checks occupant sprites by loading small generated visual files and reading back what they would
// draw. A test normally writes a sheet, loads a visual that names it, sets the rotations and the
// position, and calls initialize before it reads the direction, the rectangles or the hit test,
// since those follow from what was set. The load helper numbers its files, so two loads in one
// test never share a file name. The test owns what load returns and destroys it.
class OccupantSpriteTest : public ViewSpriteFixture {
protected:
  OccupantSprite* load(const std::string& sprite, const std::string& extra = "",
                       const char* cls = "Tarnwick::OccupantSprite") {
    return loadVisual<OccupantSprite>("v" + std::to_string(++count) + ".gvf", twtest::visualText(sprite, extra, cls));
  }
  int count = 0;
};

TEST_F(OccupantSpriteTest, OnlySpriteFilesLoadAndAMissingSpriteDrawsNothing) {
  twtest::writeSpriteSheet(dir, "caps", {});
  // The sheet is renamed so that the file on disk carries the capital extension too; the load then
  // shows that .SPR is accepted like .spr, also where file names are case sensitive.
  std::rename((dir + "/caps.spr").c_str(), (dir + "/caps.SPR").c_str());
  OccupantSprite* caps = load("caps.SPR");
  ASSERT_NE(caps, nullptr) << logText();
  EXPECT_NE(caps->getSprite(), nullptr) << logText();

  twtest::writeSpriteSheet(dir, "plain", {});
  // A file that is no .spr costs the visual only its picture: the node itself still loads, its
  // sprite stays null and a log line tells why.
  OccupantSprite* png = load("plain.png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->getSprite(), nullptr);
  EXPECT_NE(logText().find("implicit sprites are not allowed: "), std::string::npos);
  // Every setter on the sprite-less node leaves it an empty rectangle.
  png->setOccupantBaseRotation(3);
  png->setOccupantViewRotation(2);
  png->setOccupantPosition({10, 20}, {10, 20});
  png->initialize();
  Rectf total;
  png->getTotalRect(total);
  EXPECT_TRUE(total.isEmpty());
  EXPECT_EQ(png->getSubAnim(), 0u);
  EXPECT_FALSE(png->hitTest({10, 19}));
  png->updateAABB();
  caps->destroy();
  png->destroy();
}

TEST_F(OccupantSpriteTest, DirectionFollowsBothRotationsWithinTheSheet) {
  const std::string one = sheet("one", {.subAnims = 1});
  const std::string two = sheet("two", {.subAnims = 2});
  const std::string four = sheet("four", {.subAnims = 4});
  struct Case {
    const std::string* file;
    unsigned base, view, sub;
  };
  // The expected values fit (base + view) % 4, held to the last direction of the sheet. With four
  // directions, base 2 and view 3 give 5 % 4 = 1; with two, base 3 and view 4 give 3, held to 1.
  // The view rotation is 4 minus the city rotation, so it runs from 4 down to 1.
  const Case kCases[] = {
      {&one, 0, 4, 0}, {&one, 1, 3, 0}, {&one, 3, 2, 0},   // a single direction serves every rotation
      {&two, 0, 4, 0}, {&two, 1, 4, 1}, {&two, 2, 4, 1}, {&two, 3, 4, 1},
      {&four, 1, 4, 1},                                    // city rotation 0
      {&four, 1, 3, 0},                                    // city rotation 1
      {&four, 2, 3, 1}, {&four, 3, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(*c.file + " base " + std::to_string(c.base) + " view " + std::to_string(c.view));
    OccupantSprite* s = load(*c.file);
    ASSERT_NE(s, nullptr);
    s->setOccupantBaseRotation(c.base);
    s->setOccupantViewRotation(c.view);
    s->initialize();
    EXPECT_EQ(s->getSubAnim(), c.sub);
    s->destroy();
  }
}

TEST_F(OccupantSpriteTest, RectangleIsTheScaledFrameShiftedBySlope) {
  const std::string file = sheet("block", {.subAnims = 4, .frameW = 64, .frameH = 32});
  struct Case {
    const char* type;
    unsigned base;
    float dy;
  };
  // Y grows downwards, so a positive dy lowers the sprite. In these cases the low types shift down
  // at base 0 or 1 and stay put at 2 or 3, while the high types shift up at base 3 and stay put at
  // 0; ONE moves by one unit and TWO by two.
  const Case kCases[] = {
      {"ST_NORMAL", 0, 0},          {"ST_NORMAL", 3, 0},          {"ST_SLOPED_ONE_LOW", 1, 1},
      {"ST_SLOPED_ONE_LOW", 2, 0},  {"ST_SLOPED_ONE_HIGH", 0, 0}, {"ST_SLOPED_ONE_HIGH", 3, -1},
      {"ST_SLOPED_TWO_LOW", 0, 2},  {"ST_SLOPED_TWO_LOW", 3, 0},  {"ST_SLOPED_TWO_HIGH", 3, -2},
      {"ST_SLOPED_TWO_HIGH", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + " base " + std::to_string(c.base));
    OccupantSprite* s = load(file, std::string("\tType = ") + c.type + ";\n");
    ASSERT_NE(s, nullptr);
    s->setOccupantBaseRotation(c.base);
    s->setOccupantViewRotation(4);
    // The rotated and unrotated positions differ, so a rectangle built from the wrong one fails.
    // From (10, 20) the view spans x 10 - 2 to 10 + 2 and y 20 - 2 to 20; the unrotated one starts
    // at x -6 - 2 = -8.
    s->setOccupantPosition({10, 20}, {-6, 40});
    s->initialize();
    // 64 x 32 pixels anchored at the bottom centre: 4 x 2 units.
    const Rectf view = s->getViewRect(), unrotated = s->getUnrotatedRect();
    EXPECT_FLOAT_EQ(view.x0, 8);
    EXPECT_FLOAT_EQ(view.x1, 12);
    EXPECT_FLOAT_EQ(view.y0, 18 + c.dy);
    EXPECT_FLOAT_EQ(view.y1, 20 + c.dy);
    EXPECT_FLOAT_EQ(unrotated.x0, -8);
    EXPECT_FLOAT_EQ(unrotated.y1, 40 + c.dy);
    s->destroy();
  }
}

TEST_F(OccupantSpriteTest, HitTestFallsThroughTransparentPixelsToChildren) {
  const std::string top = sheet("top", {.clearTop = true});
  const std::string full = sheet("full", {});
  OccupantSprite* alone = load(top);
  OccupantSprite* composite = load(top, "\tTarnwick::OccupantSprite Part\n\t{\n\t\tSprite = ~./" + full + ";\n\t}\n");
  ASSERT_NE(alone, nullptr);
  ASSERT_NE(composite, nullptr);
  for (OccupantSprite* s : {alone, composite}) {
    s->setOccupantPosition({0, 0}, {0, 0});
    s->initialize();
  }
  // The frame spans (-2, -2)-(2, 0); its top half is clear.
  EXPECT_TRUE(alone->hitTest({0, -0.5f}));
  // Y -1.8 lies in the clear half, -2 to -1, so the sprite alone misses; the composite is hit
  // there because its child is opaque at that point. X 3 is outside the frame altogether.
  EXPECT_FALSE(alone->hitTest({0, -1.8f}));
  EXPECT_FALSE(alone->hitTest({3, -0.5f}));
  EXPECT_TRUE(composite->hitTest({0, -1.8f}));
  // The colour reaches the child.
  composite->setColor({1, 1, 1, 0.5f});
  auto* part = static_cast<OccupantSprite*>(composite->getChildren());
  // Half of 255 is 127.5, and the conversion to bytes cuts it to 127 instead of rounding up.
  EXPECT_EQ(part->getColorBytes().a, 127);
  alone->destroy();
  composite->destroy();
}

TEST_F(OccupantSpriteTest, MovingSpritesOrderBySortIdThenBottomEdgeBeforeChildSprites) {
  const std::string full = sheet("full", {});
  OccupantSprite* host = load(full, "\tTarnwick::OccupantSprite Part\n\t{\n\t\tSprite = ~./" + full + ";\n\t}\n");
  ASSERT_NE(host, nullptr);
  // Taken before any moving sprite is added, because those go in front of it and getChildren would
  // then answer one of them.
  objNode* part = host->getChildren();
  auto make = [](uint16_t sortId) {
    auto* d = new DynamicSprite();
    d->setSortId(sortId);
    return d;
  };
  DynamicSprite* five = make(5);
  DynamicSprite* three = make(3);
  // Added in descending order, so the expected 3, 5 can only come from sorting by id and not from
  // the order of the calls.
  host->addDynamicSprite(five);
  host->addDynamicSprite(three);
  EXPECT_EQ(host->getChildren(), three);
  EXPECT_EQ(three->getNext(), five);
  EXPECT_EQ(five->getNext(), part);
  // Re-sorting under the host moves the sprite to its new place.
  three->setSortId(9);
  EXPECT_EQ(host->getChildren(), five);
  EXPECT_EQ(five->getNext(), three);
  EXPECT_EQ(three->getNext(), part);
  host->destroy();
}

TEST_F(OccupantSpriteTest, EqualSortIdsDrawTheSmallerBottomEdgeFirst) {
  const std::string full = sheet("full", {});
  OccupantSprite* host = load(full);
  ASSERT_NE(host, nullptr);
  AssetPtr<gfxSprite> image;
  ASSERT_TRUE(gfxInterface::createSprite(gfxSprite::s_createInfo((dir + "/" + full).c_str(), nullptr), &image));
  DynamicSprite* low = new DynamicSprite();
  DynamicSprite* high = new DynamicSprite();
  // The sort ids are equal, which leaves the bottom edge to decide. The image is anchored at its
  // bottom, so the edges lie at y 10 and y 4; initialize runs before the sprites are added so that
  // their rectangles exist when the host places them.
  for (auto [d, y] : {std::pair{low, 10.0f}, std::pair{high, 4.0f}}) {
    d->setSubAnim(0);
    d->setSortId(2);
    d->setSprite(image);
    d->setOccupantPosition({0, y}, {0, y});
    d->initialize();
  }
  host->addDynamicSprite(low);
  host->addDynamicSprite(high);
  EXPECT_EQ(host->getChildren(), high);
  EXPECT_EQ(high->getNext(), low);
  host->destroy();
  // The test's own reference to the image is given back last, after the host and the sprites that
  // use it are gone.
  gfxInterface::releaseSprite(&image);
}

TEST_F(OccupantSpriteTest, AnimatedSpriteBanksAtMostAlittleOverTheLimit) {
  const std::string full = sheet("full", {});
  auto* s = static_cast<OccupantSpriteAnim*>(load(full, "", "Tarnwick::OccupantSpriteAnim"));
  ASSERT_NE(s, nullptr);
  // The load promises no more than an OccupantSprite, so the class is confirmed before any method
  // of the animated one is called.
  ASSERT_TRUE(hxIsA<OccupantSpriteAnim>(s));
  // Thirty steps of 0.1 offer 3 seconds, of which only 1.1 to 1.25 may be kept. The check is a
  // range because the last step accepted can pass the limit and float sums are inexact.
  for (int i = 0; i < 30; ++i) s->accumulateDelta(DeltaTime(0.1f));
  EXPECT_GE(s->getPending(), 1.1f);
  EXPECT_LT(s->getPending(), 1.25f);
  // One update spends the whole bank, leaving exactly zero.
  EXPECT_TRUE(s->update(DeltaTime(5.0f)));
  EXPECT_EQ(s->getPending(), 0.0f);
  s->destroy();
}

TEST_F(OccupantSpriteTest, OutOfRangeAnimIdIsClampedWithALogLine) {
  const std::string file = sheet("two", {.anims = 2, .subAnims = 2});
  // The sheet has animations 0 and 1. Both bad ids end at 0, so 5 does not become the nearest
  // valid id, 1.
  for (const char* anim : {"5", "-3"}) {
    SCOPED_TRACE(anim);
    OccupantSprite* s = load(file, std::string("\tAnimId = ") + anim + ";\n");
    ASSERT_NE(s, nullptr);
    s->setOccupantViewRotation(1);
    s->initialize();
    EXPECT_EQ(s->getAnimId(), 0);
    EXPECT_FALSE(s->getViewRect().isEmpty());
    EXPECT_NE(logText().find("\"AnimId\""), std::string::npos);
    s->destroy();
  }
}

}  // namespace

namespace {

// Visual and sprite files are untrusted: a wrong root class loads nothing,
// and mutated files (bytes replaced, files cut short) load or fail cleanly.
TEST_F(OccupantSpriteTest, WrongRootClassAndMutatedFilesFailCleanly) {
  const std::string file = sheet("four", {.anims = 2, .subAnims = 4, .frames = 3});
  EXPECT_EQ(loadVisual<OccupantSprite>("wrong.gvf", "gfxSprite S\n{\n}\n"), nullptr);
  EXPECT_NE(logText().find("File contains object of class"), std::string::npos) << logText();

  // The visual names the sheet twice, for itself and for its child, so damage can strike the root,
  // the nested object or either reference.
  const std::string visual = twtest::visualText(file, "\tType = ST_SLOPED_TWO_HIGH;\n\tAnimId = 1;\n"
                                                      "\tTarnwick::OccupantSprite Part\n\t{\n\t\tSprite = ~./" +
                                                          file + ";\n\t}\n");
  std::string sprite;
  {
    std::ifstream in(dir + "/" + file, std::ios::binary);
    sprite.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const char kBytes[] = "{};=\"~ 9-.\n";
  // Odd rounds damage the sprite file and even rounds the visual. Every fifth round cuts the file
  // short, and the others replace one byte with a character that mostly means something to the
  // text format. Round 0 cuts at 0 and leaves an empty visual.
  for (int i = 0; i < 60; ++i) {
    std::string v = visual, s = sprite;
    std::string& target = (i % 2) ? s : v;
    // The position depends on the round number alone, so a failing round can be repeated; the
    // remainder keeps it inside the file.
    const size_t at = (size_t(i) * 7919u) % target.size();
    if (i % 5 == 0)
      target.resize(at);
    else
      target[at] = kBytes[size_t(i) % (sizeof kBytes - 1)];
    const std::string name = "m" + std::to_string(i);
    twtest::writeTextFile(dir, name + ".spr", s);
    std::string renamed = v;
    // Each round's visual must name that round's sprite file. The new name does not contain the
    // old one, so the search moves on and ends; a reference that the damage has already changed is
    // not found and stays as it is.
    for (size_t p = renamed.find(file); p != std::string::npos; p = renamed.find(file, p + 1))
      renamed.replace(p, file.size(), name + ".spr");
    OccupantSprite* o = loadVisual<OccupantSprite>(name + ".gvf", renamed);
    // Loading nothing is a valid outcome. What does load goes through the usual calls with base 0
    // to 3 and view 4 to 1, and their results are not compared: the round passes if they return.
    if (!o) continue;
    o->setOccupantBaseRotation(unsigned(i) % 4);
    o->setOccupantViewRotation(4 - unsigned(i) % 4);
    o->setOccupantPosition({1, 2}, {3, 4});
    o->initialize();
    Rectf r;
    o->getTotalRect(r);
    o->hitTest({1, 1.5f});
    o->destroy();
  }
}

}  // namespace
