// The system's registry of codecs (kept in priority order, the order sound
// creation tries them), DSP effects and outputs, each a copy of its
// description with a handle unique across the three kinds.
#pragma once

#include "audx.h"
#include "audx_codec.h"
#include "audx_dspi.h"
#include "audx_linkedlist.h"
#include "audx_output.h"

namespace AUDX {

class SystemI;

class PluginFactory {
 public:
  static constexpr int kPathLength = 256;
  // The list head's priority: every codec sorts before it.
  static constexpr unsigned int kLastPriority = 0xFFFFFFFFu;

  PluginFactory();
  ~PluginFactory();

  void setSystem(SystemI* system) { mSystem = system; }
  AUDX_RESULT setPluginPath(const char* path);
  const char* pluginPath() const { return mPluginPath; }

  AUDX_RESULT registerDSP(const AUDX_DSP_DESCRIPTION_EX* description, unsigned int* handle);
  // Inserted before the first codec of a greater priority: equal priorities
  // keep their registration order.
  AUDX_RESULT registerCodec(const AUDX_CODEC_DESCRIPTION_EX* description, unsigned int* handle, unsigned int priority);
  AUDX_RESULT registerOutput(const AUDX_OUTPUT_DESCRIPTION_EX* description, unsigned int* handle);

  AUDX_RESULT getNumCodecs(int* count) const;
  AUDX_RESULT getNumDSPs(int* count) const;
  AUDX_RESULT getNumOutputs(int* count) const;
  AUDX_RESULT getCodecHandle(int index, unsigned int* handle) const;
  AUDX_RESULT getDSPHandle(int index, unsigned int* handle) const;
  AUDX_RESULT getOutputHandle(int index, unsigned int* handle) const;
  // The registered copy with that handle (null and AUDX_ERR_PLUGIN_MISSING
  // when there is none).
  AUDX_RESULT getCodec(unsigned int handle, AUDX_CODEC_DESCRIPTION_EX** description) const;
  AUDX_RESULT getDSP(unsigned int handle, AUDX_DSP_DESCRIPTION_EX** description) const;
  AUDX_RESULT getOutput(unsigned int handle, AUDX_OUTPUT_DESCRIPTION_EX** description) const;
  // Removes the plug-in with that handle, whatever its kind.
  AUDX_RESULT unloadPlugin(unsigned int handle);
  // A codec object for a sound being opened (at least the base's size, zeroed).
  AUDX_RESULT createCodec(const AUDX_CODEC_DESCRIPTION_EX* description, Codec** codec);
  // Unloads every codec, DSP and output, then frees the factory.
  AUDX_RESULT release();

 private:
  template <class Desc>
  struct Entry {
    LinkedListNode node;
    unsigned int priority;
    Desc description;
  };
  template <class Desc>
  AUDX_RESULT _register(LinkedListNode& head, const Desc* description, unsigned int* handle, unsigned int priority,
                        bool sorted);
  template <class Desc>
  static AUDX_RESULT _find(const LinkedListNode& head, unsigned int handle, Desc** description);
  template <class Desc>
  static AUDX_RESULT _handleAt(const LinkedListNode& head, int index, unsigned int* handle);
  template <class Desc>
  static void _unload(Entry<Desc>* entry);
  template <class Desc>
  static Entry<Desc>* _entryOf(Desc* description);
  template <class Desc>
  static AUDX_RESULT _unloadFrom(const LinkedListNode& head, unsigned int handle);

  char mPluginPath[kPathLength];
  LinkedListNode mDSPHead;
  LinkedListNode mCodecHead;
  LinkedListNode mOutputHead;
  SystemI* mSystem = nullptr;
  unsigned int mNextHandle = 1;
};

}  // namespace AUDX
