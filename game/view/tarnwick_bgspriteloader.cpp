// The background sprite loader: requests merged by file, one loader thread,
// the entries' info read and sprite written off the lock (only the loader
// changes an entry's info, and everyone else reads its sprite only after the
// loader has cleared the info under the lock).
#include "game/view/tarnwick_bgspriteloader.h"

#include "gfx/gfxInterface.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

Thread BgSpriteLoader::s_thread;
Mutex BgSpriteLoader::s_mutex;
List<BgSpriteLoader::BGNode*, MEM_OBJECT> BgSpriteLoader::s_pending;
bool BgSpriteLoader::s_active = false;

BgSpriteLoader::BGNode* BgSpriteLoader::_find(HX_FILE_REF file, bool failedToo) {
  for (BGNode* e : s_pending)
    if (e->file == file && (failedToo || !e->failed)) return e;
  return nullptr;
}

void BgSpriteLoader::_free(BGNode* e) {
  if (!e->sprite.isEmpty()) gfxInterface::releaseSprite(&e->sprite);
  delete e->info;
  delete e;
}

void BgSpriteLoader::request(gfxSprite::SpriteInfo* info) {
  if (!info) return;
  MutexLock lock(s_mutex);
  // A failed entry takes no new waiters: the file is tried again.
  if (BGNode* e = _find(info->m_sprite, false)) {
    ++e->waiting;
    delete info;
  } else {
    BGNode* node = new BGNode{info, {}, 1, info->m_sprite, false, g_systemFrame.frameCount};
    if (!s_pending.append(node)) {
      delete node->info;
      delete node;
      return;
    }
  }
  if (s_active) return;  // the loader re-checks under this lock before it ends
  // A loader that has ended (it cleared s_active under the lock) only has
  // its starter's bookkeeping left: join it, then start a new one.
  if (s_thread.hasHandle()) s_thread.join();
  s_active = true;
  if (s_thread.startLoad(&BgSpriteLoader::_loaderFunc, nullptr) != 0) {
    s_active = false;
    TW_LOG_ERROR("^RThe loader thread could not be started; the request waits^^\f");
  }
}

int BgSpriteLoader::_loaderFunc(void*) {
  Thread::setName("SpriteLoader");
  for (;;) {
    BGNode* e = nullptr;
    {
      MutexLock lock(s_mutex);
      for (BGNode* n : s_pending)
        if (!n->isDone()) {
          e = n;
          break;
        }
      if (!e) {
        // Nothing left: drop the entries nobody waits for, and end.
        for (auto* n = s_pending.getFirst(); n;) {
          auto* next = n->next;
          if (n->value->isDone() && n->value->waiting <= 0) {
            BGNode* done = n->value;
            s_pending.removeOne(done);
            _free(done);
          }
          n = next;
        }
        s_active = false;
        return 0;
      }
    }
    // Off the lock: only this thread changes the entry's info and sprite.
    auto* info = new gfxSprite::SpriteInfo();
    info->m_sprite = e->file;
    const bool made = gfxInterface::createSprite(info, &e->sprite) && e->sprite.get();
    MutexLock lock(s_mutex);
    if (!made) {
      if (!e->sprite.isEmpty()) gfxInterface::releaseSprite(&e->sprite);
      e->failed = true;
      TW_LOG_ERROR("^RNo sprite made of ^B%s^^\f",
                            File::valid(e->file) ? File::getFilename(e->file) : "<no file>");
    }
    delete e->info;
    e->info = nullptr;
  }
}

void BgSpriteLoader::withdraw(HX_FILE_REF file) {
  MutexLock lock(s_mutex);
  BGNode* e = _find(file, true);
  if (!e) return;
  --e->waiting;
  if (e->waiting <= 0 && e->isDone()) {
    s_pending.removeOne(e);
    _free(e);
  }
}

int BgSpriteLoader::entryCount() {
  MutexLock lock(s_mutex);
  return s_pending.getCount();
}

int BgSpriteLoader::waitingFor(HX_FILE_REF file) {
  MutexLock lock(s_mutex);
  const BGNode* e = _find(file, true);
  return e ? e->waiting : -1;
}

bool BgSpriteLoader::isBusy() {
  MutexLock lock(s_mutex);
  return s_active;
}

void BgSpriteLoader::waitIdle() {
  s_mutex.lock();
  const bool attached = s_thread.hasHandle();
  s_mutex.unlock();
  // Only the main thread starts and joins the loader.
  if (attached) s_thread.join();
}

void BgSpriteLoader::shutdown() {
  waitIdle();
  MutexLock lock(s_mutex);
  while (!s_pending.isEmpty()) {
    BGNode* e = nullptr;
    s_pending.removeFirst(&e);
    _free(e);
  }
}

}  // namespace Tarnwick
