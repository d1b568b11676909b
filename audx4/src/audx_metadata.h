// The tags a codec or a network file collects about a sound, each with an
// "updated" mark (changed since the caller last fetched it) and a "unique"
// mark (replaced in place, not accumulated).
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"

namespace AUDX {

class TagNode {
 public:
  // Copies the name and the data; text data (types 3, 4 and 5) is stored with
  // its terminating zeros (one byte, two for 16-bit text) added.
  AUDX_RESULT init(AUDX_TAGTYPE type, const char* name, const void* data, unsigned int length,
                   AUDX_TAGDATATYPE datatype);
  // Sets the value again: unchanged bytes only mark the tag updated.
  AUDX_RESULT update(const void* data, unsigned int length);
  // Frees the name, the data and the node itself.
  void release();
  // Bytes of the value without the zeros added to text.
  unsigned int valueLength() const { return mDataLen - _storedLength(mDataType, 0); }

  LinkedListNode mNode;
  AUDX_TAGTYPE mType;
  AUDX_TAGDATATYPE mDataType;
  char* mName;
  void* mData;
  unsigned int mDataLen;
  bool mUpdated;
  bool mUnique;

 private:
  static unsigned int _storedLength(AUDX_TAGDATATYPE datatype, unsigned int length);
};

class Metadata {
 public:
  Metadata() { mHead.data = this; }
  // Adds a tag; with `unique` a tag of the same name and type takes the value.
  AUDX_RESULT addTag(AUDX_TAGTYPE type, const char* name, const void* data, unsigned int length,
                     AUDX_TAGDATATYPE datatype, bool unique);
  AUDX_RESULT getNumTags(int* numtags, int* numtagsupdated) const;
  // The index-th tag (of that name, when given), or with a negative index the
  // first updated one; clears the tag's updated mark.
  AUDX_RESULT getTag(const char* name, int index, AUDX_TAG* tag);
  // Moves every tag of `other` here; unique ones replace a tag of their name.
  AUDX_RESULT add(Metadata* other);
  // Releases every tag and frees this record (made with create).
  void release();
  // Tags as they stand: releases every tag, keeps the record.
  void clear();
  static Metadata* create();

 private:
  LinkedListNode mHead;
};

}  // namespace AUDX
