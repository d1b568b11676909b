// The background sprite loader of the occupant views: one thread for every
// view, one entry per sprite file with the count of moving sprites waiting
// for it. Views request files on the main thread, the loader creates the
// sprites, and each view collects the finished entries in request order in
// its frame.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "gfx/sprite/gfxSprite.h"
#include "platform/system/TimeFrame.h"
#include "platform_linux/Thread.h"

namespace Tarnwick {

class BgSpriteLoader {
public:
  // One requested file.
  struct BGNode {
    gfxSprite::SpriteInfo* info;  // the request, owned; null once loaded or failed
    AssetPtr<gfxSprite> sprite;   // written by the loader
    int32_t waiting;              // moving sprites waiting for the file
    HX_FILE_REF file;             // the file requested
    bool failed;                  // createSprite made nothing: handed to nobody
    uint64_t frame = 0;           // the frame it was requested in

    bool isDone() const { return info == nullptr; }
  };

  // Queues a request for info's file, taking ownership of info: an entry for
  // the same file only counts one more waiting sprite. Starts the loader
  // thread when none is at work.
  static void request(gfxSprite::SpriteInfo* info);
  // Hands the finished entries, in request order up to the first one not yet
  // finished, to hand(entry), which answers how many waiting sprites it
  // served (a failed entry: how many it gave up on). An entry whose waiting
  // count reaches 0 is freed. The lock is held throughout.
  template <class F>
  static void collect(F hand) {
    MutexLock lock(s_mutex);
    for (auto* n = s_pending.getFirst(); n;) {
      BGNode* e = n->value;
      // Where the frames wait for the loads, an entry is taken at the frame
      // after its request however fast it loaded.
      if (!e->isDone() || (Thread::framesWaitForLoads() && e->frame == g_systemFrame.frameCount)) break;
      e->waiting -= hand(static_cast<const BGNode&>(*e));
      auto* next = n->next;
      if (e->waiting <= 0) {
        s_pending.removeOne(e);
        _free(e);
      }
      n = next;
    }
  }
  // A waiting sprite gives up its request: the entry's count drops by one;
  // a finished entry nobody waits for is freed (an unfinished one is freed
  // by the loader once loaded).
  static void withdraw(HX_FILE_REF file);

  // Queries (under the lock).
  static int entryCount();
  // The waiting count of the file's entry; -1 without one.
  static int waitingFor(HX_FILE_REF file);
  // Whether the loader thread is at work.
  static bool isBusy();
  // Waits until the loader has finished its work (the main thread's way of
  // shutting down: nothing is requested meanwhile).
  static void waitIdle();
  // Waits for the loader, then frees every entry (program or module end).
  static void shutdown();

private:
  static int _loaderFunc(void*);
  static void _free(BGNode* e);
  // The file's entry (a failed one only when failedToo), or null.
  static BGNode* _find(HX_FILE_REF file, bool failedToo);

  static Thread s_thread;
  static Mutex s_mutex;
  static List<BGNode*, MEM_OBJECT> s_pending;
  // Set while the loader is at work; cleared by the loader under the lock
  // once it finds no unfinished entry, so a request can never fall between
  // its last pass and its end.
  static bool s_active;
};

}  // namespace Tarnwick
