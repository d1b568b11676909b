// The part of a user-interface element that shows one named value of a named
// object: it finds the source object by a path from the element, keeps a copy
// of the value and tells the element when the value changed.
#pragma once

#include "platform/object/ClassRef.h"
#include "platform/object/objNode.h"
#include "platform/reflect/Register.h"
#include "platform/reflect/Value.h"

class ClassValue;
class uiElement;

class IValueElement {
  HX_INTERFACE(IValueElement)
public:
  enum : unsigned char { RESOLVE_SOURCE = 1, RESOLVE_VALUE = 2, VALUE_CHANGED = 4 };

  IValueElement() : m_sourcePath(nullptr), m_valueName(nullptr), m_elementIndex(-1), m_valueFlags(0), m_value(nullptr) {}
  // Frees both texts and the cached value.
  virtual ~IValueElement();
  IValueElement(const IValueElement&) = delete;
  IValueElement& operator=(const IValueElement&) = delete;

  // Whether an unchanged value must still be shown again; the base asks
  // about the single nested value of a VAL_VALUE, else answers false.
  virtual bool _needsRefresh(const Value* value);
  // Show the value, or nothing.
  virtual void _refresh(const Value* value) = 0;
  virtual void _reset() = 0;

  // A new source path (relative to the element; "Root>a.b" starts at a named
  // root); null or empty: none. The source and value resolve again.
  void _setSource(const char* path);
  // A new value name; null or empty: none. The value resolves again.
  void _setValue(const char* name);
  // Once an update: resolves what is missing, then refreshes the element when
  // the value changed, or resets it when there is nothing to show.
  void _updateValue(uiElement* element);
  // Compares the cache with the source's member and copies it when it differs.
  void _syncValue();

  const char* getSourcePath() const { return m_sourcePath; }
  const char* getValueName() const { return m_valueName; }
  objNode* getSource() const { return m_source.get(); }
  const ClassValue* getResolvedValue() const { return m_value; }
  const Value& getCachedValue() const { return m_cached; }
  int getElementIndex() const { return m_elementIndex; }
  void setElementIndex(int index) { m_elementIndex = index; }
  unsigned char getValueFlags() const { return m_valueFlags; }

private:
  void _emptyCache();

  char* m_sourcePath;
  char* m_valueName;
  int m_elementIndex;
  unsigned char m_valueFlags;
  ClassPtr<objNode> m_source;
  const ClassValue* m_value;
  Value m_cached;
};
