// The class record: parent, allocator, id and cast map (the is-a test), the
// table of serialised values, child and container maps, event and command
// functions, and the objects registered on the class.
#pragma once

#include <typeinfo>

#include "platform/reflect/CustomValueType.h"
#include "platform/reflect/Namespace.h"
#include "platform/reflect/Value.h"

class Base;
class Event;
class ClassValue;

// Kinds of child filter (stored with the class; nothing reads them).
enum e_ChildFilter { CHILD_FILTER_ALLOW = 0, CHILD_FILTER_DENY = 1 };

// Value flags (16 bits per value-table entry).
enum e_ValueFlags : unsigned short {
  VALUE_FLAG_RECORDED = 1,   // recorded by registrations; nothing reads it
  VALUE_FLAG_SETTING = 2,    // settings pass and player profile
  VALUE_FLAG_SYNC_SERVER = 4,// server object synchronisation (the flag-4 table)
  VALUE_FLAG_SYNC_CLIENT = 8 // client object synchronisation
};

// Class flags.
enum e_ClassFlags : unsigned short {
  CLASS_FLAG_NOT_SAVED = 2,  // objects are not written among a saved object's children
  CLASS_FLAG_SERVICE = 8     // the running program's services (the graphics, input and sound
                             // modules, asset factories, applications): made only by code,
                             // never from data
};

// One entry of a class's value table.
struct ValueTableEntry {
  ClassValue* value;
  unsigned short flags;
};

// An event or command function of a class: a type-safe thunk that calls the
// registered member function on the receiver (its class or a derived one)
// with the event; the answer is an e_evResult (1 = handled).
typedef int (*EventThunk)(Base* receiver, const Event* event);

struct EventFunction {
  const char* name;          // literal
  const Class* eventClass;   // class of events it takes
  const Class* ownerClass;   // class that registered it
  EventThunk func;
  EventFunction* next;
  // Calls the function on receiver (which must be of ownerClass).
  int call(Base* receiver, const Event* event) const { return func(receiver, event); }
};
typedef EventFunction CommandFunction;

// A member of an owner object that holds a child object (set when a matching
// child is added, cleared when it leaves).
struct ChildMap {
  const char* name;                           // null or empty: any name
  const Class* childClass;
  Base* (*get)(const Base* owner);            // current member value
  void (*store)(Base* owner, Base* child);    // writes the member (child may be null)
  void (*notify)(Base* owner, Base* child);   // the map's set function, or null
  ChildMap* next;
  // Stores child into the owner's member, then calls the set function with it.
  void set(Base* owner, Base* child) const {
    store(owner, child);
    if (notify) notify(owner, child);
  }
};

// A member object (or object pointer) whose children style copies recurse into.
struct ContainerMap {
  const Class* cls;
  Base* (*get)(Base* owner);                  // the held object, or null
  ContainerMap* next;
};

struct ChildFilter {
  const char* className;
  e_ChildFilter kind;
  ChildFilter* next;
};

// The object-tree helper owns the set-up of objects registered on classes
// (translators); it installs this hook before Namespace::initialize. The
// hook answers false when an object's set-up failed.
typedef bool (*ManagedObjectSetup)(Base* object);

class Class : public Interface {
public:
  typedef Base* (*Allocator)();

  // Registers a class record (static storage only): name (literal), outer
  // scope or null, parent or null, allocator or null (cannot be created by
  // name), value initialiser (runs at once), class flags, the marks derived
  // from the C++ class (hxTypeMarks, Register.h) and that class's type, or null.
  Class(const char* name, Namespace* outer, Class* parent, Allocator alloc, void (*init)(),
        unsigned short flags, unsigned short typeMarks = 0, const std::type_info* cppType = nullptr);
  ~Class() override;

  const Class* getClass() const override { return this; }
  Class* getClass() override { return this; }

  // --- registration (inside a value initialiser) -------------------------
  // Appends a value (see ClassValue); the typed registration helpers in
  // Register.h call this. Returns the new value.
  ClassValue* _addValue(ClassValue* value);
  // ORs bits into the value added last (nothing when there is none).
  void setValueFlag(unsigned short bits);
  // Queues a flag request for a (possibly inherited) value, resolved at set-up:
  // set true ORs the bits in, set false clears them.
  void setValueFlag(const char* valueName, unsigned short bits, bool set);
  void addChildFilter(const char* className, e_ChildFilter kind);
  // Prepends a child map; returns it so its set function can be given.
  ChildMap* addChildMap(const char* name, const Class* childClass, Base* (*get)(const Base*),
                        void (*store)(Base*, Base*));
  void addContainerMap(const Class* cls, Base* (*get)(Base*));
  // Prepend an event / command function.
  void _addEventFunction(const char* name, const Class* eventClass, EventThunk fn);
  void _addCommandFunction(const char* name, const Class* eventClass, EventThunk fn);
  // Appends an object to the class's managed objects (null ignored). Safe
  // during static initialisation, also before this record is constructed.
  void addManagedObject(Base* object);

  static void setManagedObjectSetup(ManagedObjectSetup hook);

  // --- queries (after Namespace::initialize) ------------------------------
  // Class of a full scoped name, or null (unknown, namespace or interface).
  static Class* getClass(const char* scopedName);
  // Class of a name relative to a scope (Namespace::findType).
  static Class* findClass(const char* name, const Namespace* scope);
  // First ancestor-or-self of a that is b or an ancestor of b; null when none.
  static const Class* getCommonBase(const Class* a, const Class* b);
  // The event function "Scope::name" registered on that class only.
  static const EventFunction* GetEventFunction(const char* text);

  // The is-a test: this class is k or derives from it.
  bool isA(const Class* k) const {
    if (!m_castMap) return _isASlow(k);
    return (m_castMap[k->m_castWord] & k->m_castBit) != 0;
  }
  // A value of this class or its ancestors by name (case-insensitive), first in
  // table order; null when unknown or before the values are enumerated.
  ClassValue* getValue(const char* name) const;
  // Always true (every child bitmap is all ones), kept for the tree's check.
  bool isValidChild(const Class* child) const;
  // Appends every class derived from this one, depth first, pre-order.
  void getDerivedClasses(void (*visit)(const Class* cls, void* ctx), void* ctx) const;
  // Command function by name (case-insensitive) here or in an ancestor.
  const CommandFunction* findCommandFunction(const char* name) const;
  // Event function by name (case-insensitive) registered on this class only.
  const EventFunction* findEventFunction(const char* name) const;
  // A new object of the class, or null (no allocator or refused).
  Base* allocate() const { return m_alloc ? m_alloc() : nullptr; }

  Class* getParent() const { return m_parent; }
  Allocator getAllocator() const { return m_alloc; }
  int getId() const { return m_id; }
  unsigned short getFlags() const { return m_flags; }
  // Whether this class or an ancestor is registered with CLASS_FLAG_SERVICE.
  bool isService() const {
    for (const Class* c = this; c; c = c->m_parent)
      if (c->m_flags & CLASS_FLAG_SERVICE) return true;
    return false;
  }
  unsigned short getDepth() const { return m_depth; }
  // Bits that the subsystem of a base class derives from the registered C++
  // class (hxTypeMarks); they describe that exact class, so they hold for an
  // object only when its dynamic type is getCppType().
  unsigned short getTypeMarks() const { return m_typeMarks; }
  const std::type_info* getCppType() const { return m_cppType; }
  // Own values in registration order (linked through ClassValue::getNext).
  ClassValue* getOwnValues() const { return m_firstValue; }
  // Value count: own values before enumeration, all values after.
  int getValueCount() const { return m_valueCount; }
  const ValueTableEntry* getValueTable() const { return m_valueTable; }
  // Flags of the value with index i (0 when out of range).
  unsigned short getValueFlags(int i) const {
    return (m_valueTable && i >= 0 && i < m_valueCount) ? m_valueTable[i].flags : 0;
  }
  int getFlag4Count() const { return m_flag4Count; }
  const ValueTableEntry* getFlag4Table() const { return m_flag4Table; }
  const ChildMap* getChildMaps() const { return m_childMaps; }
  const ContainerMap* getContainerMaps() const { return m_containerMaps; }
  const ChildFilter* getChildFilters() const { return m_childFilters; }
  const EventFunction* getEventFunctions() const { return m_eventFunctions; }
  const CommandFunction* getCommandFunctions() const { return m_commandFunctions; }

  struct ManagedNode {
    Base* object;
    ManagedNode* next;
  };
  const ManagedNode* getManagedObjects() const { return m_managedHead; }

  unsigned int getCastWord() const { return m_castWord; }
  unsigned int getCastBit() const { return m_castBit; }
  const unsigned int* getCastMap() const { return m_castMap; }

  static int getCount() { return s_count; }
  static int getCastMapSize() { return s_castMapSize; }

  // Start-up steps of Namespace::initialize.
  static void preSetup();
  static bool postSetup();

protected:
  void _setup() override;
  const char* _getScopedName(const Namespace* relative) const override;
  void _enumerateValues();
  void _buildMaps();
  bool _isASlow(const Class* k) const;
  void _buildValueIndex();

private:
  struct FlagRequest {
    const char* name;
    int index;
    unsigned short bits;
    bool set;
    FlagRequest* next;
  };

  Class* m_parent = nullptr;
  Allocator m_alloc = nullptr;
  int m_id = 0;
  bool m_valuesEnumerated = false;
  bool m_mapsBuilt = false;
  int m_valueCount = 0;
  int m_flag4Count = 0;
  ClassValue* m_firstValue = nullptr;
  ClassValue* m_lastValue = nullptr;
  ValueTableEntry* m_valueTable = nullptr;
  ValueTableEntry* m_flag4Table = nullptr;
  FlagRequest* m_firstRequest = nullptr;
  FlagRequest* m_lastRequest = nullptr;
  ChildMap* m_childMaps = nullptr;
  ContainerMap* m_containerMaps = nullptr;
  ChildFilter* m_childFilters = nullptr;
  ChildFilter* m_lastChildFilter = nullptr;
  unsigned char* m_childBitmap = nullptr;
  EventFunction* m_eventFunctions = nullptr;
  CommandFunction* m_commandFunctions = nullptr;
  unsigned short m_flags = 0;
  unsigned short m_depth = 0;
  unsigned short m_typeMarks = 0;
  const std::type_info* m_cppType = nullptr;
  unsigned int* m_castMap = nullptr;
  unsigned int m_castWord = 0;
  unsigned int m_castBit = 0;
  // Name index over the value table: open addressing, power-of-two size.
  unsigned short* m_valueIndex = nullptr;   // value index + 1, 0 = empty
  unsigned int m_valueIndexMask = 0;
  // Managed objects: deliberately without initialisers, so registrations made
  // before this record's constructor runs (static storage is zeroed) survive.
  ManagedNode* m_managedHead;
  ManagedNode* m_managedTail;

  static int s_count;
  static int s_castMapSize;
};

// The is-a test on an object (null gives false).
template <class K, class T>
inline bool hxIsA(const T* object) {
  return object && object->getClass()->isA(&K::s_typeInfo);
}
// The object as a K when it is one, else null.
template <class K, class T>
inline K* hxCast(T* object) {
  return hxIsA<K>(object) ? static_cast<K*>(object) : nullptr;
}

// Converter of class references: a `const Class*` stored in a pointer-sized
// slot, written as the class's full scoped name (UTF-8).
class cvtClass : public CustomValueType {
public:
  void* alloc(int category) const override;
  bool read(void* data, const unsigned char* text) const override;   // false: unknown / not a class
  bool write(int category, unsigned char** out, const void* data) const override;  // null -> ""
  void copy(void* dst, const void* src) const override;
  int compare(const void* a, const void* b) const override;          // 0 same class, else -1
  const char* getName() const override { return "Class"; }
};
extern const cvtClass cvt_Class;
