// Sprite and font files with random byte changes, in text and binary form,
// loaded through the factory under the sanitizers: each load succeeds or
// fails, and nothing crashes or leaks.
#include <random>

#include "SpriteTestSupport.h"
#include "common/LinkedList.h"
#include "platform/asset/AssetFactory.h"
#include "platform/memory/MemoryManager.h"

namespace {

const char* kMutatedFont = R"(gfxFont F
{
	DefaultFont = ~./f0.fnt;
	UnknownChar = ~./img.png;
	BaseColor = [1.0, 0.5, 0.25, 1.0];
	gfxSprite::Material G { Image = ~./img.png; Width = 16.0; }
	gfxFont::Anim Body
	{
		gfxFont::Char { Value = 'A'; LeadingSpace = 1.0; gfxSprite::Frame { Material = "G"; Rect = [0.0, 0.0, 0.5, 0.5]; Anchor = [0.5, 1.0]; } }
		gfxFont::Char { Value = '\n'; gfxSprite::Frame { Material = "G"; } }
	}
	gfxSprite::Anim Icons { FrameRate = 10.0; gfxSprite::SubAnim S { gfxSprite::Frame { Material = "G"; } } }
}
)";

std::string mutate(const std::string& in, std::mt19937& rng) {
  std::string s = in;
  const int edits = 1 + int(rng() % 6);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = char(rng()); break;
      case 1: s[at] = "{}[];=~'\"\\.0123456789-"[rng() % 22]; break;
      case 2: s.erase(at, 1 + rng() % 8); break;
      default: s.insert(at, 1, char(rng())); break;
    }
  }
  return s;
}

// The font's own bytes in the binary data-file form.
std::string binaryForm(gfxFont* font) {
  LinkedList<objSerial*, 0> list;
  list.append(font);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (!objSerial::save(&list, true, &out, &size, MEM_TEMP)) return {};
  std::string bytes(reinterpret_cast<char*>(out), size);
  MemoryManager::Free(MEM_TEMP, out);
  return bytes;
}

TEST_F(SpriteTest, MutatedFilesNeverCrash) {
  writeImage("img.png", 32, 32);
  writeText("f0.fnt", kMutatedFont);
  gfxFont* seed = font(dir + "/f0.fnt");
  ASSERT_NE(seed, nullptr) << logText();
  const std::string binary = binaryForm(seed);
  ASSERT_FALSE(binary.empty());
  std::mt19937 rng(20260512);
  int loaded = 0;
  for (int i = 0; i < 200; ++i) {
    const bool asBinary = i % 2 == 1;
    const std::string name = "m" + std::to_string(i) + (i % 3 == 0 ? ".spr" : ".fnt");
    const std::string path = writeText(name, mutate(asBinary ? binary : std::string(kMutatedFont), rng));
    if (i % 3 == 0) {
      gfxSprite* s = sprite(path);
      if (s) {
        ++loaded;
        Vec2f dims;
        Rectf rect;
        s->getFrameDims(0, 0, 0, dims);
        s->getFrameRect(1, 0, 0, rect);
        s->alphaTest({1, 1}, 0, 0, 0);
      }
    } else if (gfxFont* f = font(path)) {
      ++loaded;
      Vec2f dims;
      float l, t;
      f->getCharDims(0, 'A', 0, dims);
      f->getCharSpacing(0, 'Z', l, t);
      gfxAssetTexture2d* texture;
      Rectf rect;
      f->getCharData(0, 'q', 0, &texture, rect, nullptr);
    }
    // Release as we go so that the run stays small.
    for (auto& s : sprites) gfxInterface::releaseSprite(&s);
    module->getSpriteFactory()->collectGarbage();
    sprites.clear();
  }
  EXPECT_GT(loaded, 0);  // the mutations are not all fatal
}

}  // namespace
