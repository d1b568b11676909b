// Objects that describe themselves through their class's value table: the
// copy, duplicate and default operations, and the load/save entry points.
#pragma once

#include "common/LinkedList.h"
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
  // The static helpers of objSerial (same contracts as there).
  Class* (*getRootClass)(HX_FILE_REF file);
  bool (*loadFile)(objSerial* self, HX_FILE_REF file);
  objSerial* (*loadClass)(HX_FILE_REF file, const Class* cls);
  bool (*loadList)(LinkedList<objSerial*, 0>* out, unsigned char* data, unsigned long size);
  bool (*saveList)(LinkedList<objSerial*, 0>* objects, bool binary, unsigned char** out, unsigned long* outSize,
                   int category);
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

  // A member read through its class value: the int form converts single
  // 8/16/32-bit integers (the first word of a custom value), 0 otherwise; the
  // bool form gives the byte of a single VAL_BOOL.
  template <class T>
  T getValue(const ClassValue* value) const;

  // A new object of a class named by data (a group type, a file's root
  // class); `source` names the file for the log. Null, with a log line, for
  // a service class (Class::isService): those are made only by code. Null
  // also when the class has no allocator or its objects are no objSerial.
  static objSerial* allocateFromData(const Class* cls, const char* source);

  // --- Files and buffers (through the installed data-file layer) ---------
  // The class named by the first root group of the file; null (and a log
  // line) when it cannot be opened, holds no object or names no class.
  static Class* getRootClass(HX_FILE_REF file);
  // Loads this object from the file's first root group, whose class must be
  // this object's class or an ancestor of it. False leaves the object as it was
  // when the file could not be used; a failure while loading may leave it part-filled.
  bool load(HX_FILE_REF file);
  // A new object of the file's first root group's class (cls or derived from
  // it), loaded; null on any failure.
  static objSerial* _load(HX_FILE_REF file, const Class* cls);
  // One object per root group of a data file in memory, appended in order;
  // false at the first failure (objects appended before it stay).
  static bool load(LinkedList<objSerial*, 0>* out, unsigned char* data, unsigned long size);
  // The objects as root groups of a new data file in memory (binary or text)
  // in a block of `category` that the caller frees.
  static bool save(LinkedList<objSerial*, 0>* objects, bool binary, unsigned char** out, unsigned long* outSize,
                   int category);

  static void setIO(const objSerialIO* io) { s_io = io; }
  static const objSerialIO* getIO() { return s_io; }

private:
  static const objSerialIO* s_io;
};

template <>
int objSerial::getValue<int>(const ClassValue* value) const;
template <>
bool objSerial::getValue<bool>(const ClassValue* value) const;
