// The plug-in registry.
#include "audx_pluginfactory.h"

#include <cstddef>
#include <new>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_string.h"

namespace AUDX {

// Keeps three circular lists of plug-in descriptions, whose heads carry null data and mark the end
// of a walk. Registering copies a description into a new entry and numbers it from one counter
// shared by the lists; lookups and unloading then go by that handle. Templates do the list work,
// and the public methods pick the list and type. setSystem must come before createCodec for codecs
// to receive the system.
PluginFactory::PluginFactory() : mPluginPath{} {
  mDSPHead.data = nullptr;
  mCodecHead.data = nullptr;
  mOutputHead.data = nullptr;
}

// _unload unlinks the entry, so head.next moves on each time and the loops end.
PluginFactory::~PluginFactory() {
  // Entries still registered go with the factory.
  while (!mCodecHead.isEmpty()) _unload(static_cast<Entry<AUDX_CODEC_DESCRIPTION_EX>*>(mCodecHead.next->data));
  while (!mDSPHead.isEmpty()) _unload(static_cast<Entry<AUDX_DSP_DESCRIPTION_EX>*>(mDSPHead.next->data));
  while (!mOutputHead.isEmpty()) _unload(static_cast<Entry<AUDX_OUTPUT_DESCRIPTION_EX>*>(mOutputHead.next->data));
}

// At most 255 characters fit, leaving room for the terminator; a longer path is refused and the
// old one kept.
AUDX_RESULT PluginFactory::setPluginPath(const char* path) {
  if (!path || AUDX_strlen(path) >= kPathLength) return AUDX_ERR_INVALID_PARAM;
  AUDX_strcpy(mPluginPath, path);
  return AUDX_OK;
}

// Shared by the three kinds; only codecs ask for sorting. The caller's description is copied and
// not changed, so it needn't outlive the call, though whatever its pointers refer to must.
template <class Desc>
AUDX_RESULT PluginFactory::_register(LinkedListNode& head, const Desc* description, unsigned int* handle,
                                     unsigned int priority, bool sorted) {
  if (!description) return AUDX_ERR_INVALID_PARAM;
  void* mem = AUDX_Memory_Calloc(sizeof(Entry<Desc>));
  if (!mem) return AUDX_ERR_MEMORY;
  Entry<Desc>* e = new (mem) Entry<Desc>();
  e->node.data = e;
  e->description = *description;
  // The handle goes into the copy only. The counter doesn't go back on unload, so a removed
  // plug-in's handle isn't handed to the next one registered.
  e->description.handle = mNextHandle++;
  e->priority = priority;
  // Inserting before the head of a circular list appends at its end, which serves both unsorted
  // lists and a codec with no greater priority after it.
  LinkedListNode* before = &head;
  if (sorted) {
    for (LinkedListNode* n = head.next; n != &head; n = n->next) {
      // Strictly greater, so equals stay in order: adding 200 to 100, 200, 300 puts it after the
      // existing 200 and before 300.
      if (static_cast<Entry<Desc>*>(n->data)->priority > priority) {
        before = n;
        break;
      }
    }
  }
  e->node.addBefore(before);
  if (handle) *handle = e->description.handle;
  return AUDX_OK;
}

AUDX_RESULT PluginFactory::registerDSP(const AUDX_DSP_DESCRIPTION_EX* description, unsigned int* handle) {
  return _register(mDSPHead, description, handle, 0, false);
}

AUDX_RESULT PluginFactory::registerCodec(const AUDX_CODEC_DESCRIPTION_EX* description, unsigned int* handle,
                                         unsigned int priority) {
  return _register(mCodecHead, description, handle, priority, true);
}

AUDX_RESULT PluginFactory::registerOutput(const AUDX_OUTPUT_DESCRIPTION_EX* description, unsigned int* handle) {
  return _register(mOutputHead, description, handle, 0, false);
}

namespace {
AUDX_RESULT countOf(const LinkedListNode& head, int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = head.count();
  return AUDX_OK;
}
}  // namespace

AUDX_RESULT PluginFactory::getNumCodecs(int* count) const { return countOf(mCodecHead, count); }
AUDX_RESULT PluginFactory::getNumDSPs(int* count) const { return countOf(mDSPHead, count); }
AUDX_RESULT PluginFactory::getNumOutputs(int* count) const { return countOf(mOutputHead, count); }

// Walks from the head, so an index is a current position: it shifts when an earlier entry is
// unloaded or a codec is inserted before it. The handle stays the same.
template <class Desc>
AUDX_RESULT PluginFactory::_handleAt(const LinkedListNode& head, int index, unsigned int* handle) {
  if (!handle || index < 0) return AUDX_ERR_INVALID_PARAM;
  int i = 0;
  for (const LinkedListNode* n = head.next; n != &head; n = n->next, ++i)
    if (i == index) {
      *handle = static_cast<const Entry<Desc>*>(n->data)->description.handle;
      return AUDX_OK;
    }
  return AUDX_ERR_INVALID_PARAM;
}

AUDX_RESULT PluginFactory::getCodecHandle(int index, unsigned int* handle) const {
  return _handleAt<AUDX_CODEC_DESCRIPTION_EX>(mCodecHead, index, handle);
}
AUDX_RESULT PluginFactory::getDSPHandle(int index, unsigned int* handle) const {
  return _handleAt<AUDX_DSP_DESCRIPTION_EX>(mDSPHead, index, handle);
}
AUDX_RESULT PluginFactory::getOutputHandle(int index, unsigned int* handle) const {
  return _handleAt<AUDX_OUTPUT_DESCRIPTION_EX>(mOutputHead, index, handle);
}

// Hands out a pointer into the live entry, not a copy; it dangles once that plug-in is unloaded.
template <class Desc>
AUDX_RESULT PluginFactory::_find(const LinkedListNode& head, unsigned int handle, Desc** description) {
  if (!description) return AUDX_ERR_INVALID_PARAM;
  *description = nullptr;
  for (const LinkedListNode* n = head.next; n != &head; n = n->next) {
    Entry<Desc>* e = static_cast<Entry<Desc>*>(n->data);
    if (e->description.handle == handle) {
      *description = &e->description;
      return AUDX_OK;
    }
  }
  return AUDX_ERR_PLUGIN_MISSING;
}

AUDX_RESULT PluginFactory::getCodec(unsigned int handle, AUDX_CODEC_DESCRIPTION_EX** description) const {
  return _find(mCodecHead, handle, description);
}
AUDX_RESULT PluginFactory::getDSP(unsigned int handle, AUDX_DSP_DESCRIPTION_EX** description) const {
  return _find(mDSPHead, handle, description);
}
AUDX_RESULT PluginFactory::getOutput(unsigned int handle, AUDX_OUTPUT_DESCRIPTION_EX** description) const {
  return _find(mOutputHead, handle, description);
}

// Steps back from the description member to the entry around it. Valid only for a pointer obtained
// from _find; a caller's own copy of a description has no entry around it.
template <class Desc>
PluginFactory::Entry<Desc>* PluginFactory::_entryOf(Desc* description) {
  return reinterpret_cast<Entry<Desc>*>(reinterpret_cast<char*>(description) - offsetof(Entry<Desc>, description));
}

// Unlinks before freeing, so the list never points at freed memory. The explicit destructor call
// and free match the calloc and placement new in _register.
template <class Desc>
void PluginFactory::_unload(Entry<Desc>* entry) {
  entry->node.removeNode();
  entry->priority = kLastPriority;
  entry->~Entry<Desc>();
  AUDX_Memory_Free(entry);
}

template <class Desc>
AUDX_RESULT PluginFactory::_unloadFrom(const LinkedListNode& head, unsigned int handle) {
  Desc* description = nullptr;
  AUDX_RESULT r = _find(head, handle, &description);
  if (r == AUDX_OK) _unload(_entryOf(description));
  return r;
}

// Handles are unique across the lists, so they are searched in turn. Only a missing handle moves
// on to the next list; the last search's result stands when none has it.
AUDX_RESULT PluginFactory::unloadPlugin(unsigned int handle) {
  AUDX_RESULT r = _unloadFrom<AUDX_OUTPUT_DESCRIPTION_EX>(mOutputHead, handle);
  if (r != AUDX_ERR_PLUGIN_MISSING) return r;
  r = _unloadFrom<AUDX_CODEC_DESCRIPTION_EX>(mCodecHead, handle);
  if (r != AUDX_ERR_PLUGIN_MISSING) return r;
  return _unloadFrom<AUDX_DSP_DESCRIPTION_EX>(mDSPHead, handle);
}

AUDX_RESULT PluginFactory::createCodec(const AUDX_CODEC_DESCRIPTION_EX* description, Codec** codec) {
  if (!description || !codec) return AUDX_ERR_INVALID_PARAM;
  // The comparison is signed, so a zero, negative or too small size falls back to sizeof(Codec); a
  // larger one gives the plug-in zeroed room behind the base object.
  unsigned int size = description->size > static_cast<int>(sizeof(Codec)) ? static_cast<unsigned int>(description->size)
                                                                          : static_cast<unsigned int>(sizeof(Codec));
  void* mem = AUDX_Memory_Calloc(size);
  if (!mem) return AUDX_ERR_MEMORY;
  Codec* c = new (mem) Codec();
  c->mDescription = *description;
  // Fills the gap in the codec's own copy, leaving the registered description as it was.
  if (!c->mDescription.getwaveformat) c->mDescription.getwaveformat = Codec::defaultGetWaveFormat;
  c->mSystem = mSystem;
  *codec = c;
  return AUDX_OK;
}

AUDX_RESULT PluginFactory::release() {
  AUDX_RESULT first = AUDX_OK;
  // Takes index 0 each time because unloading shifts the rest down. The count is read once up
  // front, so an unload that fails can't keep the loop going forever.
  auto unloadAll = [&](const LinkedListNode& head, AUDX_RESULT (PluginFactory::*handleAt)(int, unsigned int*) const) {
    for (int n = head.count(); n > 0; --n) {
      unsigned int h = 0;
      AUDX_RESULT r = (this->*handleAt)(0, &h);
      if (r == AUDX_OK) r = unloadPlugin(h);
      // Keeps the first error but carries on with the remaining entries.
      if (r != AUDX_OK && first == AUDX_OK) first = r;
    }
  };
  unloadAll(mCodecHead, &PluginFactory::getCodecHandle);
  unloadAll(mDSPHead, &PluginFactory::getDSPHandle);
  unloadAll(mOutputHead, &PluginFactory::getOutputHandle);
  // The factory frees its own memory here, so it must have been allocated from the AUDX allocator
  // and can't be used after this call. The result is a local, still valid to return.
  this->~PluginFactory();
  AUDX_Memory_Free(this);
  return first;
}

}  // namespace AUDX
