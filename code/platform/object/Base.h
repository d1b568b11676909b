// The virtual interface under every reflected object and every event: class
// record, destruction and the value hooks the serialiser calls.
#pragma once

#include "platform/memory/MemoryManager.h"

class Class;
class ClassValue;

// Abstract root of objects and events. Instances come from memory category 0
// unless a class names another.
class Base {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  virtual ~Base() {}
  // The registry record of the object's class.
  virtual const Class* getClass() const = 0;
  // Ends the object: deletes it (tree nodes unlink and destroy their subtree first).
  virtual void destroy();
  virtual bool isRoot() const { return true; }
  // Called after each value read from a data file.
  virtual void onValueRead(const ClassValue*) {}
  // Resets one value (or one element; -1 the whole value) to its registered default.
  virtual void _resetValue(const ClassValue* value, unsigned int index);
};
