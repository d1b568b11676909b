// Tags and their lists.
#include "audx_metadata.h"

#include <cstring>
#include <new>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_string.h"

namespace AUDX {

// Stores a sound's tags in a circular list whose mHead is a sentinel, not a tag. A TagNode owns
// private copies of its name and value; Metadata allocates nodes, links them at the tail and finds
// them again through the node's data pointer. addTag and add either refresh a matching unique tag
// or append, and getTag hands out pointers into the node while clearing its updated mark. A node
// must be unlinked before release, because its links live inside the memory being freed.
unsigned int TagNode::_storedLength(AUDX_TAGDATATYPE datatype, unsigned int length) {
  switch (datatype) {
    case AUDX_TAGDATATYPE_STRING:
      return length + 1;
    case AUDX_TAGDATATYPE_STRING_UTF16:
    case AUDX_TAGDATATYPE_STRING_UTF16BE:
      return length + 2;
    default:
      return length;
  }
}

AUDX_RESULT TagNode::init(AUDX_TAGTYPE type, const char* name, const void* data, unsigned int length,
                          AUDX_TAGDATATYPE datatype) {
  unsigned int stored = _storedLength(datatype, length);
  char* n = AUDX_strdup(name ? name : "");
  // The buffer starts zeroed, so copying only length bytes leaves the terminator in place: "abc"
  // takes 4 bytes, the last one zero.
  void* d = stored ? AUDX_Memory_Calloc(stored) : nullptr;
  if (!n || (stored && !d)) {
    AUDX_Memory_Free(n);
    AUDX_Memory_Free(d);
    return AUDX_ERR_MEMORY;
  }
  if (length && data) std::memcpy(d, data, length);
  mType = type;
  mDataType = datatype;
  mName = n;
  mData = d;
  mDataLen = stored;
  mUpdated = true;
  mUnique = false;
  return AUDX_OK;
}

AUDX_RESULT TagNode::update(const void* data, unsigned int length) {
  // Text keeps its terminating zeros whatever length the new value has, so a
  // reader of the value never runs past its end.
  unsigned int stored = _storedLength(mDataType, length);
  // Sizes are compared with the terminator included, then only the caller's bytes. Null data with
  // a nonzero length fails this test and stores zeros instead.
  if (stored == mDataLen && (length == 0 || (data && std::memcmp(mData, data, length) == 0))) {
    mUpdated = true;
    return AUDX_OK;
  }
  void* d = stored ? AUDX_Memory_Calloc(stored) : nullptr;
  if (stored && !d) return AUDX_ERR_MEMORY;
  // The new value is copied before the old one is freed, so data may point into the current value,
  // and a failed allocation leaves the tag as it was.
  if (length && data) std::memcpy(d, data, length);
  AUDX_Memory_Free(mData);
  mData = d;
  mDataLen = stored;
  mUpdated = true;
  return AUDX_OK;
}

void TagNode::release() {
  AUDX_Memory_Free(mName);
  AUDX_Memory_Free(mData);
  this->~TagNode();
  AUDX_Memory_Free(this);
}

Metadata* Metadata::create() {
  void* mem = AUDX_Memory_Calloc(sizeof(Metadata));
  return mem ? new (mem) Metadata() : nullptr;
}

AUDX_RESULT Metadata::addTag(AUDX_TAGTYPE type, const char* name, const void* data, unsigned int length,
                             AUDX_TAGDATATYPE datatype, bool unique) {
  // A unique tag without a name skips the search and is appended.
  if (unique && name) {
    for (LinkedListNode* n = mHead.next; n != &mHead; n = n->next) {
      TagNode* t = static_cast<TagNode*>(n->data);
      if (t->mType == type && AUDX_strcmp(t->mName, name) == 0) {
        AUDX_RESULT r = t->update(data, length);
        t->mUnique = true;
        return r;
      }
    }
  }
  void* mem = AUDX_Memory_Calloc(sizeof(TagNode));
  if (!mem) return AUDX_ERR_MEMORY;
  TagNode* t = new (mem) TagNode();
  AUDX_RESULT r = t->init(type, name, data, length, datatype);
  if (r != AUDX_OK) {
    // init frees its own copies when it fails, so only the bare node is left to undo.
    t->~TagNode();
    AUDX_Memory_Free(mem);
    return r;
  }
  t->mNode.data = t;
  t->mUnique = unique;
  t->mNode.addBefore(&mHead);
  return AUDX_OK;
}

AUDX_RESULT Metadata::getNumTags(int* numtags, int* numtagsupdated) const {
  int all = 0, updated = 0;
  for (const LinkedListNode* n = mHead.next; n != &mHead; n = n->next) {
    ++all;
    if (static_cast<const TagNode*>(n->data)->mUpdated) ++updated;
  }
  if (numtags) *numtags = all;
  if (numtagsupdated) *numtagsupdated = updated;
  return AUDX_OK;
}

AUDX_RESULT Metadata::getTag(const char* name, int index, AUDX_TAG* tag) {
  TagNode* found = nullptr;
  int seen = 0;
  // seen counts only tags that pass the name test: index 1 with a name gives the second tag of
  // that name. Repeated calls with a negative index walk through the updated tags until none is
  // left.
  for (LinkedListNode* n = mHead.next; n != &mHead && !found; n = n->next) {
    TagNode* t = static_cast<TagNode*>(n->data);
    if (name && AUDX_strcmp(t->mName, name) != 0) continue;
    if (index >= 0) {
      if (seen++ == index) found = t;
    } else if (t->mUpdated) {
      found = t;
    }
  }
  if (!found) return AUDX_ERR_TAGNOTFOUND;
  if (tag) {
    tag->type = found->mType;
    tag->datatype = found->mDataType;
    tag->name = found->mName;
    // The caller gets the node's own memory, which lasts until the tag's value is replaced or the
    // tag is released.
    tag->data = found->mData;
    tag->datalen = found->mDataLen;
    tag->updated = found->mUpdated;
  }
  found->mUpdated = false;
  return AUDX_OK;
}

AUDX_RESULT Metadata::add(Metadata* other) {
  if (!other) return AUDX_ERR_INVALID_PARAM;
  AUDX_RESULT first = AUDX_OK;
  while (!other->mHead.isEmpty()) {
    LinkedListNode* node = other->mHead.next;
    TagNode* t = static_cast<TagNode*>(node->data);
    node->removeNode();
    TagNode* same = nullptr;
    if (t->mUnique) {
      for (LinkedListNode* n = mHead.next; n != &mHead; n = n->next) {
        TagNode* mine = static_cast<TagNode*>(n->data);
        if (AUDX_strcmp(mine->mName, t->mName) == 0) {
          same = mine;
          break;
        }
      }
    }
    if (same) {
      // valueLength drops the terminator because update adds it again; otherwise text would grow
      // with each merge. A failure is remembered, but the remaining tags still move.
      AUDX_RESULT r = same->update(t->mData, t->valueLength());
      if (r != AUDX_OK && first == AUDX_OK) first = r;
      t->release();
    } else {
      node->data = t;
      node->addBefore(&mHead);
    }
  }
  return first;
}

void Metadata::clear() {
  while (!mHead.isEmpty()) {
    LinkedListNode* node = mHead.next;
    node->removeNode();
    static_cast<TagNode*>(node->data)->release();
  }
}

void Metadata::release() {
  clear();
  this->~Metadata();
  AUDX_Memory_Free(this);
}

}  // namespace AUDX
