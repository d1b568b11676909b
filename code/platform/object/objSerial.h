// Objects that describe themselves through their class's value table: the
// copy, duplicate and default operations, and the load/save entry points.
#pragma once

#include "platform/object/Object.h"

class gvFileIter;
class objSerial;
class ValueData;

// The data-file layer sits above this library: at start-up it installs the
// operations that read and write objects through its iterator. Each one does
// the base-class work for the object it is given (values, then children for
// tree nodes, names for named nodes). Without them loading and saving fail.
struct objSerialIO {
  int (*loadObject)(objSerial* self, gvFileIter* it, bool settings);
  bool (*postLoadObject)(objSerial* self, gvFileIter* it, bool settings);
  bool (*preSaveObject)(objSerial* self, gvFileIter* it, objSerial* reference, bool settings);
  int (*saveObject)(objSerial* self, gvFileIter* it, objSerial* reference, bool settings);
  bool (*postSaveObject)(objSerial* self, gvFileIter* it, objSerial* reference, bool settings);
  bool (*loadSettings)(objSerial* self);
  bool (*saveSettings)(objSerial* self);
};

// Copy flags, passed down a whole copy.
enum e_CopyFlags : unsigned int {
  COPY_CHILDREN = 1,      // copy children too
  COPY_STYLE_CHILDREN = 2,// also children of kind 2 and above
  COPY_NON_DEFAULT = 4,   // only values not at their default
  COPY_KEEP_NAME = 8      // do not copy the name
};

class objSerial : public Object {
  HX_CLASS(objSerial)
public:
  objSerial() {}

  void _resetValue(const ClassValue* value, unsigned int index) override;

  virtual bool _getDefault(const ClassValue* value, ValueData* out, unsigned int index, int category);
  virtual bool _isDefault(const ClassValue* value, unsigned int index);
  // Number of values read in the object and its subtree, or -1 (drop / failure).
  virtual int _loadObject(gvFileIter* it, bool settings);
  virtual bool _postLoadObject(gvFileIter* it, bool settings);
  virtual bool _preSaveObject(gvFileIter* it, objSerial* reference, bool settings);
  // Number of values written, or -1.
  virtual int _saveObject(gvFileIter* it, objSerial* reference, bool settings);
  virtual bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings);
  // Copies the values of cls's table into the destination (flags: e_CopyFlags).
  virtual void _copy(objSerial* destination, const Class* cls, unsigned int flags);
  virtual void _copyValue(const ValueTableEntry* entry, objSerial* destination, unsigned int flags);
  virtual bool _canCopyChild(objSerial* child, unsigned int flags);

  // A new object of classToCreate into which this object copies the values of
  // valueClass; null when that class has no allocator or the allocation fails.
  objSerial* _duplicate(const Class* classToCreate, const Class* valueClass, unsigned int flags);

  static void setIO(const objSerialIO* io) { s_io = io; }
  static const objSerialIO* getIO() { return s_io; }

private:
  static const objSerialIO* s_io;
};
