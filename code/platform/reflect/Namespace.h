// Type records: named scopes (C++ namespaces), interfaces that know their
// implementing classes, and the global name table that finds any of them.
#pragma once

class Base;
class Class;
class Interface;

// A named scope. Records have static storage duration: they register in
// their constructor during static initialisation and are finished once by
// Namespace::initialize.
class Namespace {
public:
  // Registers a plain namespace record (name: a literal; outer may be null)
  // and runs its initialiser (may be null) at once.
  Namespace(const char* name, Namespace* outer, void (*init)());
  virtual ~Namespace();
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;

  virtual const Interface* getInterface() const { return nullptr; }
  virtual Interface* getInterface() { return nullptr; }
  virtual const Class* getClass() const { return nullptr; }
  virtual Class* getClass() { return nullptr; }

  // Finishes every record (scoped names, name table, value tables, cast
  // maps, child maps, managed-object set-up). Runs once; later calls answer
  // the first result. False when a managed object's set-up failed.
  static bool initialize();

  // The record of a full scoped name, case-insensitive; null when unknown,
  // for a null or empty name, or before initialize.
  static Namespace* getType(const char* scopedName);
  // Lookup relative to a scope: inner types of the scope, then (for a class)
  // its parent class's scoped types, then the outer scopes, then globally.
  static Namespace* findType(const char* name, const Namespace* scope);

  // Full scoped name for null, the short name for the record itself, else
  // the shortest name that reads correctly from `relative`. Points into the
  // records' own strings.
  const char* getScopedName(const Namespace* relative = nullptr) const;
  // The short name as registered.
  const char* getName() const { return m_name; }
  Namespace* getOuter() const { return m_outer; }
  Namespace* getFirstInner() const { return m_firstInner; }
  Namespace* getNextSibling() const { return m_nextSibling; }
  Namespace* getNextRecord() const { return m_nextRecord; }

  // Every record, most recently registered first; global records in order.
  static Namespace* getList() { return s_list; }
  static Namespace* getGlobalList() { return s_global; }

protected:
  // Common registration: stores name and outer scope, pushes the record on
  // the record list and runs the initialiser.
  void _setup_(const char* name, Namespace* outer, void (*init)());
  // Links the record into its outer scope's inner types (or the global list).
  virtual void _setup();
  // The relative name when the direct comparison did not decide; null = full.
  virtual const char* _getScopedName(const Namespace* relative) const;
  // Builds the scoped name, enters it into the name table, recurses inward.
  void _buildScopedName();
  // Finds a "A::B::C" path below this scope (case-insensitive components).
  Namespace* _findInnerType(const char* name) const;
  // Default constructor for derived records: registration happens in their
  // own constructor through _setup_.
  Namespace() {}

  const char* m_name = nullptr;
  char* m_scopedName = nullptr;
  Namespace* m_outer = nullptr;
  Namespace* m_firstInner = nullptr;
  Namespace* m_lastInner = nullptr;
  Namespace* m_nextSibling = nullptr;
  Namespace* m_nextRecord = nullptr;

  static Namespace* s_list;
  static Namespace* s_global;
  static Namespace* s_globalLast;

  friend class Class;
};

// An interface type: a Namespace that knows where each implementing class
// keeps its interface part.
class Interface : public Namespace {
public:
  // Address of the interface part inside an object of the implementing class.
  typedef void* (*Locator)(Base* object);

  // Registers an interface record (see Namespace).
  Interface(const char* name, Namespace* outer, void (*init)());
  ~Interface() override;

  const Interface* getInterface() const override { return this; }
  Interface* getInterface() override { return this; }

  // The interface part of `object` for the interface `key` (the first record
  // with that key; inherited records come first), or null when not implemented.
  virtual void* getInterface(const Interface* key, Base* object) const;
  // Records that this class implements `key`, located by `locate`.
  void addImplementation(const Interface* key, Locator locate);
  // Whether the class implements `key`.
  bool implements(const Interface* key) const;

protected:
  Interface() {}

  struct Implementation {
    const Interface* key;
    Locator locate;
    Implementation* next;
  };
  Implementation* m_implementations = nullptr;
};
