// Sound assets: a sound file loaded once and shared by every handle that
// plays it (snd::Sound, kept by the snd::SoundFactory under its file), and
// the two events a playing handle sends.
#pragma once

#include "common/LazyArray.h"
#include "platform/asset/AssetFactory.h"
#include "platform/event/Event.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objNamedNode.h"

namespace snd {

class Driver;
class Handle;

// The sound has ended; the handle is stopped.
class evStop : public Event {
  HX_CLASS(evStop)
public:
  evStop() {}
};

// A looping sound started over.
class evLoopRepeat : public Event {
  HX_CLASS(evLoopRepeat)
public:
  evLoopRepeat() {}
};

class Sound : public objNamedTree, public Asset {
  HX_CLASS(Sound)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  // The asset key: the sound file.
  class Info : public AssetInfo {
    HX_CLASS(Info)
  public:
    Info() : m_file(kNoFile) {}
    explicit Info(HX_FILE_REF file) : m_file(file) {}
    // The client's kind of sound when the factory gave one, else a bare
    // sound that loads nothing.
    Asset* _allocate() override;
    // The driver's own kind of sound; null for any other client.
    Asset* _allocateWithClient(Object* client) override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;

    HX_FILE_REF m_file;  // "File"
    Object* m_client = nullptr;  // set by the factory for the allocation
  };

  Sound() {}
  ~Sound() override;

  // Loads the file through the driver; the base loads nothing (false). A
  // driver's failure logs one line naming the file.
  virtual bool __load(Driver* driver, HX_FILE_REF file);

  // The sound's most recent handle while it exists (the repeat guard).
  ClassPtr<Handle> m_lastHandle;
  // The file the factory made it from.
  HX_FILE_REF m_file = kNoFile;
};

class SoundFactory : public AssetFactory {
  HX_CLASS(SoundFactory)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  SoundFactory();

  // The driver sounds are allocated and loaded through; null until set.
  Driver* m_driver = nullptr;

  // Whether the file failed to load before: it is never opened again.
  bool hasFailed(HX_FILE_REF file);

protected:
  // The driver's sound, loaded from the info's file; null on failure, and
  // for a file that failed before without opening it again.
  Asset* _createAsset(AssetInfo* info) override;
  void _releaseAsset(Asset* asset) override;
  // The driver's load names the file that failed, once.
  bool _logFailure() const override { return false; }

private:
  Mutex m_failedMutex;
  LazyArray<HX_FILE_REF, MEM_SND> m_failed;
};

}  // namespace snd
