// The plug-in registry: codec priorities, handles across kinds, lookups and
// unloading.
#include <gtest/gtest.h>

#include <new>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"

namespace {

using AUDX::PluginFactory;

// Placement new over zeroed memory from the library's allocator, so the factory must never be
// deleted; the test ends it with release().
PluginFactory* makeFactory() { return new (AUDX_Memory_Calloc(sizeof(PluginFactory))) PluginFactory(); }

TEST(AudxPluginFactory, CodecsSortByPriorityAndHandlesRunAcrossKinds) {
  PluginFactory* f = makeFactory();
  AUDX::AUDX_CODEC_DESCRIPTION_EX codecs[4] = {};
  const char* names[4] = {"c300a", "c100", "c300b", "c200"};
  const unsigned int priorities[4] = {300, 100, 300, 200};
  unsigned int handles[4] = {};
  // Handles count up from 1 in order of registration, whatever the priority: c300a gets 1 though
  // it sorts behind c100, which gets 2.
  for (int i = 0; i < 4; ++i) {
    codecs[i].name = names[i];
    ASSERT_EQ(f->registerCodec(&codecs[i], &handles[i], priorities[i]), AUDX_OK);
    EXPECT_EQ(handles[i], static_cast<unsigned int>(i + 1));
  }
  AUDX::AUDX_DSP_DESCRIPTION_EX dsp = {};
  AUDX::AUDX_OUTPUT_DESCRIPTION_EX output = {};
  unsigned int dspHandle = 0, outputHandle = 0;
  ASSERT_EQ(f->registerDSP(&dsp, &dspHandle), AUDX_OK);
  ASSERT_EQ(f->registerOutput(&output, &outputHandle), AUDX_OK);
  EXPECT_EQ(dspHandle, 5u);
  EXPECT_EQ(outputHandle, 6u);

  // Walks the codecs by index, from index to handle to description, so both lookups are checked on
  // the way. Each name is followed by a space, the last one too.
  auto order = [&] {
    std::string s;
    int n = 0;
    f->getNumCodecs(&n);
    for (int i = 0; i < n; ++i) {
      unsigned int h = 0;
      AUDX::AUDX_CODEC_DESCRIPTION_EX* d = nullptr;
      EXPECT_EQ(f->getCodecHandle(i, &h), AUDX_OK);
      EXPECT_EQ(f->getCodec(h, &d), AUDX_OK);
      s += std::string(d->name) + " ";
    }
    return s;
  };
  // Lower priorities come first; the two at 300 tie and stay in the order they were registered.
  EXPECT_EQ(order(), "c100 c200 c300a c300b ");
  // handles[3] is c200, the last codec registered but second in the sorted list.
  ASSERT_EQ(f->unloadPlugin(handles[3]), AUDX_OK);
  EXPECT_EQ(order(), "c100 c300a c300b ");
  EXPECT_EQ(f->unloadPlugin(handles[3]), AUDX_ERR_PLUGIN_MISSING);

  // Starts non-null so that the failed lookup can be seen to clear it.
  AUDX::AUDX_DSP_DESCRIPTION_EX* found = reinterpret_cast<AUDX::AUDX_DSP_DESCRIPTION_EX*>(&dsp);
  EXPECT_EQ(f->getDSP(999, &found), AUDX_ERR_PLUGIN_MISSING);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(f->getDSP(dspHandle, &found), AUDX_OK);
  EXPECT_EQ(found->handle, dspHandle);
  unsigned int h = 0;
  // Three codecs are left after the unload, so index 3 is the first past the end.
  EXPECT_EQ(f->getCodecHandle(3, &h), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(f->getCodecHandle(-1, &h), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(f->registerCodec(nullptr, &h, 1), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(f->setPluginPath(std::string(256, 'p').c_str()), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(f->setPluginPath("plugins"), AUDX_OK);

  AUDX::Codec* codec = nullptr;
  AUDX::AUDX_CODEC_DESCRIPTION_EX* c100 = nullptr;
  // c100's description was zeroed but for its name, so the default getwaveformat below is filled
  // in by the library.
  ASSERT_EQ(f->getCodec(handles[1], &c100), AUDX_OK);
  ASSERT_EQ(f->createCodec(c100, &codec), AUDX_OK);
  EXPECT_EQ(codec->mDescription.getwaveformat, &AUDX::Codec::defaultGetWaveFormat);
  EXPECT_EQ(codec->mFlags & 1u, 1u);
  codec->release();

  EXPECT_EQ(f->release(), AUDX_OK);
}

}  // namespace
