// Vertex-buffer resources and the resource manager on the headless
// renderer: client arrays laid out from the elements, client memory
// re-pointed by modifications, copies kept apart from the owner's memory,
// slots by the owner's index (grown, refused twice), and the queues, filled
// from another thread while the primary thread runs them, releases from
// another thread carried out on the primary one.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <GLES/gl.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "GLFixture.h"
#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx_ogl_es/gfxResourceBufferVertex_OGL_ES.h"

namespace {

using VB = gfxResourceBufferVertex_OGL_ES;

class BufferGL : public GLFixture {
protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mgr = renderer()->getResourceMgr();
    ASSERT_NE(mgr, nullptr);
  }
  // Creation data: position (float3), colour, texture coordinate (float2).
  gfxResourceBuffer::Desc* desc(gfxAsset* owner, const uint8_t* data, bool client, uint32_t count = 4) {
    gfxResourceBuffer::Desc* d = gfxResourceBuffer::s_allocDesc(3);
    const gfx::Element layout[3] = {{gfx::ELEM_FLOAT3, gfx::USAGE_POSITION, 0, 0},
                                    {gfx::ELEM_COLOR, gfx::USAGE_COLOR, 0, 12},
                                    {gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0, 16}};
    for (int i = 0; i < 3; ++i) *d->elements[i] = layout[i];
    d->owner = owner;
    d->initialData = data;
    d->clientMemory = client;
    d->vertexCount = count;
    return d;
  }
  VB* make(gfxResourceBuffer::Desc* d) {
    return static_cast<VB*>(mgr->createResource(&gfxResourceBufferVertex::s_typeInfo, d));
  }
  gfxResourceMgr* mgr = nullptr;
};

TEST_F(BufferGL, ClientArraysFollowTheElements) {
  VB* vb = make(desc(nullptr, nullptr, false));
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->getSlotIndex(), -1);  // no owner: no slot
  EXPECT_TRUE(vb->isCreated());
  EXPECT_EQ(vb->getStride(), 24u);
  EXPECT_EQ(vb->getSize(), 96u);
  EXPECT_FALSE(vb->getArray(VB::ARRAY_NORMAL).enabled);
  EXPECT_EQ(vb->getArray(VB::ARRAY_POSITION).offset, 0u);
  EXPECT_EQ(vb->getArray(VB::ARRAY_COLOR).offset, 12u);
  EXPECT_EQ(vb->getArray(VB::ARRAY_TEXCOORD).offset, 16u);
  EXPECT_EQ(vb->getArray(VB::ARRAY_TEXCOORD).pointer, vb->getMemory() + 16);
  vb->bind(0);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  GLint stride = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
  EXPECT_EQ(stride, 24);
  EXPECT_EQ(VB::s_getCurrent(), vb);
  MutexLock lock(mgr->getPoolMutex());
  mgr->release(vb);
  EXPECT_EQ(VB::s_getCurrent(), nullptr);
}

TEST_F(BufferGL, ClientMemoryIsRepointedAndCopiesStayApart) {
  uint8_t owner[96] = {}, later[96];
  for (int i = 0; i < 96; ++i) later[i] = uint8_t(i);
  VB* client = make(desc(nullptr, nullptr, true));
  ASSERT_NE(client, nullptr);
  // Before the owner has memory the pointers are the bare offsets.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(client->getArray(VB::ARRAY_COLOR).pointer), 12u);
  auto* mod = new gfxResourceBuffer::Modification();
  mod->data = later;
  mod->vertexCount = 4;
  EXPECT_TRUE(client->_modify(mod));
  EXPECT_EQ(client->getArray(VB::ARRAY_COLOR).pointer, later + 12);

  VB* copy = make(desc(nullptr, owner, false));
  ASSERT_NE(copy, nullptr);
  owner[12] = 0xAB;  // not seen until a modification
  EXPECT_EQ(copy->getMemory()[12], 0);
  mod->data = later;
  EXPECT_TRUE(copy->_modify(mod));
  EXPECT_EQ(std::memcmp(copy->getMemory(), later, 96), 0);
  delete mod;

  MutexLock lock(mgr->getPoolMutex());
  mgr->release(client);  // frees nothing of the owner's
  mgr->release(copy);
  EXPECT_EQ(later[95], 95);
}

TEST_F(BufferGL, SlotsFollowTheOwnerAndQueuesRunOnce) {
  EXPECT_TRUE(mgr->execute(0.0f));  // empty queues
  gfxAssetBufferVertex owner;
  owner._setSlotIndex(300);
  const int size = mgr->getPoolSize();
  ASSERT_LT(size, 301);
  VB* vb = make(desc(&owner, nullptr, false));
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->getSlotIndex(), 300);
  EXPECT_GE(mgr->getPoolSize(), 301);
  EXPECT_EQ(make(desc(&owner, nullptr, false)), nullptr);  // the slot is taken
  {
    MutexLock lock(mgr->getPoolMutex());
    EXPECT_EQ(mgr->lookup(300), vb);
  }
  // Re-created twice before one execute: made once, the second entry skipped.
  vb->_mgr_recreate(nullptr);
  mgr->queueCreation(vb);
  mgr->queueCreation(vb);
  EXPECT_TRUE(mgr->execute(0.0f));
  EXPECT_TRUE(vb->isCreated());
  EXPECT_EQ(mgr->getPendingCreations(), 1u);
  // A modification queued for a released resource is never applied.
  auto* mod = new gfxResourceBuffer::Modification();
  EXPECT_TRUE(mgr->queueModification(300, mod));
  {
    MutexLock lock(mgr->getPoolMutex());
    mgr->release(vb);
    EXPECT_EQ(mgr->lookup(300), nullptr);
  }
  EXPECT_EQ(mgr->getPendingCreations(), 0u);  // every entry gone with it
  EXPECT_EQ(mgr->getPendingModifications(), 0u);
  EXPECT_FALSE(mgr->queueModification(300, new gfxResourceBuffer::Modification()));
}

// The update side queues changes on a thread of its own (the pipelined
// frame) while the primary thread runs the queue: each change's weak
// reference to its target is linked and unlinked under the same lock.
TEST_F(BufferGL, ChangesQueuedFromAnotherThreadRunOnThePrimaryOne) {
  gfxAssetBufferVertex owner;
  owner._setSlotIndex(310);
  VB* vb = make(desc(&owner, nullptr, false));
  ASSERT_NE(vb, nullptr);
  std::atomic<bool> done{false};
  std::thread update([&] {
    for (int i = 0; i < 2000; ++i) EXPECT_TRUE(mgr->queueModification(310, new gfxResourceBuffer::Modification()));
    done = true;
  });
  while (!done) EXPECT_TRUE(mgr->execute(0.0f));
  update.join();
  EXPECT_TRUE(mgr->execute(0.0f));
  EXPECT_EQ(mgr->getPendingModifications(), 0u);
  MutexLock lock(mgr->getPoolMutex());
  mgr->release(vb);
}

// The update side lets resources go on its own thread (the pipelined
// frame) while the primary thread draws: each keeps its API object until an
// execute on the primary thread destroys it, so the update thread touches
// nothing the drawing reads (the bound buffer stays bound until then).
TEST_F(BufferGL, ReleasesFromAnotherThreadEndOnThePrimaryOne) {
  std::vector<VB*> gone;
  for (int i = 0; i < 64; ++i) {
    gone.push_back(make(desc(nullptr, nullptr, false)));
    ASSERT_NE(gone.back(), nullptr);
  }
  gone.back()->bind(0);
  std::atomic<bool> done{false};
  std::thread update([&] {
    for (VB* vb : gone) {
      MutexLock lock(mgr->getPoolMutex());
      mgr->release(vb);
    }
    done = true;
  });
  bool bound = true;
  while (!done && bound) bound = VB::s_getCurrent() == gone.back();
  update.join();
  EXPECT_TRUE(bound) << "unbound off the primary thread";
  EXPECT_EQ(mgr->getPendingReleases(), 64u);
  EXPECT_EQ(VB::s_getCurrent(), gone.back()) << "released off the primary thread";
  EXPECT_TRUE(mgr->execute(0.0f));
  EXPECT_EQ(mgr->getPendingReleases(), 0u);
  EXPECT_EQ(VB::s_getCurrent(), nullptr);
}

}  // namespace
