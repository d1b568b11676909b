// The sound library's entry points: memory set-up, system creation and
// indices, the version, and the channel handle check.
#include <gtest/gtest.h>

#include <cstdlib>

#include "audx.h"
#include "audx_channeli.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_systemi.h"

namespace {

// Systems live until the program ends, so every case that creates one runs in
// a child process of its own: a fresh start of the program running this case
// alone, so that no system or memory set-up of an earlier case is inherited.
template <class Body>
void inChild(Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

void* anAlloc(unsigned int size, unsigned int) { return std::malloc(size); }
void* aRealloc(void* p, unsigned int size, unsigned int) { return std::realloc(p, size); }
void aFree(void* p, unsigned int) { std::free(p); }

TEST(AudxInterface, MemoryInitializeChecksItsArgumentsBeforeTouchingThePool) {
  inChild([] {
    alignas(256) static unsigned char block[4096];
    AUDX::gGlobal->memoryTypeFlags = 0xFFFFFFFFu;
    EXPECT_EQ(AUDX_Memory_Initialize(block, 1000, nullptr, nullptr, nullptr, 0), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(AUDX::gGlobal->memoryTypeFlags, 0xFFFFFFFFu);  // refused before the flags
    // 1,024 bytes with a callback: refused, but the flags are already stored.
    EXPECT_EQ(AUDX_Memory_Initialize(block, 1024, anAlloc, nullptr, nullptr, 0x3), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(AUDX::gGlobal->memoryTypeFlags, 0x100003u);
    EXPECT_EQ(AUDX_Memory_Initialize(block, 0, nullptr, nullptr, nullptr, 0), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, anAlloc, aRealloc, nullptr, 0), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, anAlloc, aRealloc, aFree, 0xFFFFFFFFu), AUDX_OK);
    EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0xFFFFFFFFu), AUDX_OK);
    // The fixed block serves once handed over.
    EXPECT_EQ(AUDX_Memory_Initialize(block, sizeof block, nullptr, nullptr, nullptr, 0xFFFFFFFFu), AUDX_OK);
    void* p = AUDX_Memory_Alloc(100);
    EXPECT_GE(static_cast<unsigned char*>(p), block);
    EXPECT_LT(static_cast<unsigned char*>(p), block + sizeof block);
    AUDX_Memory_Free(p);
    EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0xFFFFFFFFu), AUDX_OK);

    AUDX::System* s = nullptr;
    ASSERT_EQ(AUDX_System_Create(&s), AUDX_OK);
    EXPECT_EQ(AUDX_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0xFFFFFFFFu), AUDX_ERR_INITIALIZED);
  });
}

TEST(AudxInterface, FifteenSystemsTakeTheLowestIndicesAndASixteenthFailsWithNoPointer) {
  inChild([] {
    AUDX::System* systems[15] = {};
    for (int i = 0; i < 15; ++i) {
      ASSERT_EQ(AUDX_System_Create(&systems[i]), AUDX_OK);
      AUDX::SystemI* si = nullptr;
      ASSERT_EQ(AUDX::SystemI::validate(systems[i], &si), AUDX_OK);
      EXPECT_EQ(si->index(), i + 1);
    }
    AUDX::System* extra = reinterpret_cast<AUDX::System*>(0x1);
    EXPECT_EQ(AUDX_System_Create(&extra), AUDX_ERR_MEMORY);
    EXPECT_EQ(extra, nullptr);
    for (int i = 0; i < 15; ++i) {
      AUDX::SystemI* si = nullptr;
      ASSERT_EQ(AUDX::SystemI::getInstance(i + 1, &si), AUDX_OK);
      EXPECT_EQ(si->handle(), systems[i]);
    }
    EXPECT_EQ(AUDX_System_Create(nullptr), AUDX_ERR_INVALID_PARAM);
  });
}

TEST(AudxInterface, VersionSpeakerModeDebugLevelAndSystemHandleChecks) {
  inChild([] {
    AUDX::System* s = nullptr;
    ASSERT_EQ(AUDX_System_Create(&s), AUDX_OK);
    unsigned int version = 0;
    EXPECT_EQ(s->getVersion(&version), AUDX_OK);
    EXPECT_EQ(version, 0x42809u);
    EXPECT_EQ(s->getVersion(nullptr), AUDX_ERR_INVALID_PARAM);
    AUDX_SPEAKERMODE mode = AUDX_SPEAKERMODE_RAW;
    EXPECT_EQ(s->getSpeakerMode(&mode), AUDX_OK);
    EXPECT_EQ(mode, AUDX_SPEAKERMODE_STEREO);
    EXPECT_EQ(AUDX_Debug_SetLevel(0), 82);
    EXPECT_EQ(AUDX_Debug_SetLevel(0xFFFFFFFFu), 82);
    AUDX::SystemI* si = nullptr;
    int notASystem = 0;
    EXPECT_EQ(AUDX::SystemI::validate(reinterpret_cast<AUDX::System*>(&notASystem), &si), AUDX_ERR_INVALID_HANDLE);
    EXPECT_EQ(AUDX::SystemI::validate(nullptr, &si), AUDX_ERR_INVALID_HANDLE);
    EXPECT_EQ(AUDX::SystemI::validate(s, nullptr), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(reinterpret_cast<AUDX::System*>(&notASystem)->getVersion(&version), AUDX_ERR_INVALID_HANDLE);
  });
}

AUDX::Channel* asHandle(uint32_t h) { return reinterpret_cast<AUDX::Channel*>(static_cast<uintptr_t>(h)); }

TEST(AudxInterface, ChannelHandlesNameSystemSlotAndStampAroundTheWrap) {
  inChild([] {
    AUDX::System* s = nullptr;
    ASSERT_EQ(AUDX_System_Create(&s), AUDX_OK);
    AUDX::SystemI* si = nullptr;
    ASSERT_EQ(AUDX::SystemI::validate(s, &si), AUDX_OK);
    AUDX::ChannelI* out = nullptr;
    uint32_t first = AUDX::ChannelI::makeHandle(si->index(), 3, 1);
    // A system that exists but has no channels yet is uninitialised.
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(first), &out), AUDX_ERR_UNINITIALIZED);
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(AUDX::ChannelI::makeHandle(9, 0, 1)), &out), AUDX_ERR_INVALID_HANDLE);
    ASSERT_EQ(si->allocChannels(8), AUDX_OK);
    AUDX::ChannelI* c = si->channel(3);
    EXPECT_EQ(c->currentHandle(), first);
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(first), nullptr), AUDX_ERR_INVALID_PARAM);
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(AUDX::ChannelI::makeHandle(si->index(), 8, 1)), &out),
              AUDX_ERR_INVALID_HANDLE);

    // Plays and stops: the stamps each handle carries and what a handle
    // given out by an earlier play answers.
    struct Step {
      bool play;                  // play (true) or stop (false)
      unsigned int currentStamp;  // the channel's current stamp after it
    };
    const Step steps[] = {{true, 2}, {false, 3}, {true, 4}};
    for (const Step& st : steps) {
      c->referenceStamp(st.play);
      EXPECT_EQ(c->currentHandle() & 0xFFFFu, st.currentStamp);
    }
    EXPECT_EQ(c->issuedHandle() & 0xFFFFu, 4u);
    uint32_t playing = c->currentHandle();
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(playing), &out), AUDX_OK);
    EXPECT_EQ(out, c);
    c->referenceStamp(false);  // stopped: the play's handle is 1 behind
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(playing), &out), AUDX_ERR_INVALID_HANDLE);
    EXPECT_EQ(out, nullptr);
    c->referenceStamp(true);  // played again: 2 behind
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(playing), &out), AUDX_ERR_CHANNEL_STOLEN);
    // Stamp 0 addresses the slot whatever plays in it.
    EXPECT_EQ(AUDX::ChannelI::validate(asHandle(AUDX::ChannelI::makeHandle(si->index(), 3, 0)), &out), AUDX_OK);
    EXPECT_EQ(out, c);

    // Around the wrap: 65535 is followed by 1, never 0, and counts one step.
    struct Wrap {
      unsigned int current, handle;
      AUDX_RESULT expected;
    };
    const Wrap wraps[] = {
        {1, 65535, AUDX_ERR_INVALID_HANDLE}, {2, 65535, AUDX_ERR_CHANNEL_STOLEN}, {1, 65534, AUDX_ERR_CHANNEL_STOLEN},
        {65535, 65534, AUDX_ERR_INVALID_HANDLE}, {100, 98, AUDX_ERR_CHANNEL_STOLEN}, {5, 6, AUDX_ERR_CHANNEL_STOLEN},
    };
    AUDX::ChannelI* w = si->channel(5);
    for (const Wrap& wr : wraps) {
      SCOPED_TRACE(wr.current);
      // Bring the channel's stamp to `current` by plays.
      while ((w->currentHandle() & 0xFFFFu) != wr.current) w->referenceStamp(true);
      EXPECT_EQ(AUDX::ChannelI::validate(asHandle(AUDX::ChannelI::makeHandle(si->index(), 5, wr.handle)), &out),
                wr.expected);
    }
    EXPECT_EQ(AUDX::ChannelI::nextStamp(65535), 1u);
  });
}

}  // namespace
