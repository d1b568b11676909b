// Styles: named sets of values and child objects for objects of one class,
// loaded from data files and matched to objects by class and style name.
#pragma once

#include "platform/object/ClassRef.h"
#include "platform/object/objNamedNode.h"
#include "platform/reflect/Value.h"

class Style;

// The style an object asked for and got: a weak reference to the style
// (null once the style is destroyed), the style's unique id and the match
// distance (-1 = nothing found yet, 0 = exact class). Searches passed up the
// tree into the same StylePtr only replace the content by a closer match.
class StylePtr : public ClassRef {
public:
  StylePtr() : m_id(0), m_distance(-1) {}
  StylePtr(const StylePtr& other) : ClassRef(other), m_id(other.m_id), m_distance(other.m_distance) {}
  StylePtr& operator=(const StylePtr& other) {
    ClassRef::operator=(other);
    m_id = other.m_id;
    m_distance = other.m_distance;
    return *this;
  }

  inline Style* get() const;
  Style* operator->() const { return get(); }
  // Refers to the style with the distance and takes its id (null: clear()).
  void assign(Style* style, int distance);
  // No style, id 0, distance -1.
  void clear();
  unsigned int getId() const { return m_id; }
  int getDistance() const { return m_distance; }
  bool hasStyle() const { return ClassRef::get() != nullptr; }

  unsigned int m_id;
  int m_distance;
};

class Style : public objNamedTree {
  HX_CLASS(Style)
public:
  // One data file whose root object (of the styled class) holds the style's values.
  class File : public objTree {
    HX_CLASS(File)
  public:
    File() : m_file(kNoFile) {}
    // Stores the file; a new file marks the parent style dirty. Always true.
    bool setFile(HX_FILE_REF file);
    HX_FILE_REF getFile() const { return m_file; }
    bool _onNewParent() override;

    HX_FILE_REF m_file;
  };

  enum { FLAG_DIRTY = 1 };

  Style();
  // Destroys the value object and frees the set flags.
  ~Style() override;

  // Match distance of this style for a request (class, name), -1 for no match.
  // Unresolved styles match nothing; names compare without letter case, an
  // unnamed style matches only an unnamed request.
  int isValid(const Class* cls, const char* name) const;
  // Best match among root's direct Style children (configs skipped) into out;
  // replaces out only at a strictly smaller distance. A StyleConfig root also
  // searches its parent style. True when any child matched.
  static bool findStyle(objTree* root, const Class* cls, const char* name, StylePtr& out);

  // The configuration of that name (case ignored), else the first unnamed one,
  // else null. On a config: its parent style's answer.
  virtual Style* findConfig(const char* name);
  // Finds the most derived class of the style's files; false on a conflict.
  virtual bool _resolveClass();
  // Loads the files into a fresh object of the resolved class and records
  // which values differ from the class defaults. False without a class or
  // when a file fails to load (the style is then without values).
  virtual bool _loadObject();

  // The style's value number `index` of its class table into out; false when
  // the style does not set it.
  bool getValue(int index, Value* out, int flags) const;
  // Whether the style sets value number `index` of its class's table.
  bool setsValue(int index) const;

  void addReference();
  void removeReference();
  // Resolves and (when preloaded or referenced) loads a dirty style.
  void _update();
  void markDirty() { m_flags |= FLAG_DIRTY; }
  bool isDirty() const { return (m_flags & FLAG_DIRTY) != 0; }

  bool isPreload() const { return m_preload; }
  objSerial* getValueObject() const { return m_object; }
  const Class* getStyleClass() const { return m_styleClass; }
  unsigned int getId() const { return m_id; }
  int getReferenceCount() const { return m_refCount; }

  // The style-id counter (tests and diagnostics).
  static unsigned int _getCurrId();
  static void _setCurrId(unsigned int id);

  bool _onNewParent() override;

protected:
  // Loads the files of this style (not its parents) into m_object.
  bool _loadFiles();
  void _freeObject();
  void _computeSetFlags();

  bool m_preload;
  objSerial* m_object;
  const Class* m_styleClass;
  unsigned char* m_setFlags;
  int m_setCount;
  unsigned int m_id;
  int m_refCount;
  unsigned char m_flags;
};

// A variant of a style: its parent's files plus its own.
class StyleConfig : public Style {
  HX_CLASS(StyleConfig)
public:
  StyleConfig() {}
  Style* findConfig(const char* name) override;
  bool _resolveClass() override;
  bool _loadObject() override;
  bool _onNewParent() override;
};

inline Style* StylePtr::get() const { return static_cast<Style*>(ClassRef::get()); }
