// Cursor over the groups and values of a data file; every load and save goes through it.
#pragma once

#include <cstdint>

#include "platform/asset/Asset.h"
#include "platform/gv/gvFile.h"
#include "platform/reflect/CustomValueType.h"
#include "platform/reflect/Value.h"

// The iterator's mode and the result of its operations. The reading modes
// (GV_READ, GV_DEFAULT) are the odd values.
enum e_gvUpdateResult {
  GV_FAILED = 0,   // nothing was done
  GV_READ = 1,     // read from the document
  GV_WRITE = 2,    // written into the document
  GV_DEFAULT = 5   // the caller's default was stored
};

// A cursor standing on one group of a document. It walks either the shared
// document of a file (from g_gvFileFactory) or a fresh document it owns.
// One iterator is used by one thread at a time; every operation that touches
// the document holds the document's lock. Failures never change the caller's
// variable or the document, except where a read answers GV_DEFAULT.
class gvFileIter {
  HX_MEMORY_CATEGORY(MEM_GVF)
public:
  // A new empty document owned by the iterator; the current group is its root.
  explicit gvFileIter(e_gvUpdateResult mode);
  // The shared document of file (not read here). An invalid reference or a
  // missing factory leaves an iterator without a document: everything fails.
  gvFileIter(HX_FILE_REF file, e_gvUpdateResult mode);
  virtual ~gvFileIter();
  gvFileIter(const gvFileIter&) = delete;
  gvFileIter& operator=(const gvFileIter&) = delete;

  e_gvUpdateResult getMode() const { return m_mode; }
  gvFile* getDocument() const { return m_doc; }

  // --- Loading and saving --------------------------------------------------
  // The document's loaded flag; false without a document.
  bool isLoaded();
  // Parses the document's file: GV_READ on success, GV_DEFAULT when the
  // parse failed, GV_FAILED without a document. The cursor goes to the root.
  e_gvUpdateResult load();
  // The same from a caller's buffer (text or binary by content).
  e_gvUpdateResult load(const uint8_t* data, uint32_t size);
  // GV_WRITE when the document was written to its file.
  e_gvUpdateResult save(bool binary);
  // GV_WRITE when the document was written into a new block of `category`
  // that the caller frees.
  e_gvUpdateResult save(bool binary, uint8_t** data, uint32_t* size, int category);
  e_gvUpdateResult save(bool binary, unsigned char** data, unsigned long* size, int category);
  // The document's file, or -1 for an owned document.
  HX_FILE_REF getFilename() const;

  // --- Navigation: the mode on success, GV_FAILED (cursor unchanged) ---------
  e_gvUpdateResult getChild();
  e_gvUpdateResult getNext();
  e_gvUpdateResult getParent();
  e_gvUpdateResult endGroup() { return getParent(); }
  // First child of that type and name (no name: the first unnamed child of
  // the type). In GV_WRITE mode a missing group is created.
  e_gvUpdateResult beginGroup(const char* type, const char* name = nullptr);
  // Appends a new child group and enters it, in every mode.
  e_gvUpdateResult createGroup(const char* type, const char* name = nullptr);
  // GV_WRITE mode: removes the current group (not the root), moves to its parent.
  e_gvUpdateResult removeGroup();
  gvGroup* getGroup() const { return m_group; }
  const char* getGroupType() const;
  const char* getGroupName() const;
  // Type and count of the named value of the current group; VAL_UNKNOWN, 0 when absent.
  ValueType getValueType(const char* name);

  // --- Values ------------------------------------------------------------
  // Scalars: read converts any accepted stored type of count 1 (else the
  // default, GV_DEFAULT); write stores T's type with count 1.
  e_gvUpdateResult updateValue(const char* name, bool* variable, bool def);
  e_gvUpdateResult updateValue(const char* name, signed char* variable, signed char def);
  e_gvUpdateResult updateValue(const char* name, unsigned char* variable, unsigned char def);
  e_gvUpdateResult updateValue(const char* name, unsigned short* variable, unsigned short def);
  e_gvUpdateResult updateValue(const char* name, int* variable, int def);
  e_gvUpdateResult updateValue(const char* name, unsigned int* variable, unsigned int def);
  e_gvUpdateResult updateValue(const char* name, float* variable, float def);
  e_gvUpdateResult updateValue(const char* name, long long* variable, long long def);

  // Arrays of count elements; defaults may be null (zeros). A stored single
  // value fills every element; longer or shorter stored arrays are cut or
  // completed with a warning.
  e_gvUpdateResult updateValue(const char* name, uint32_t count, bool* values, const bool* defaults);
  e_gvUpdateResult updateValue(const char* name, uint32_t count, signed char* values, const signed char* defaults);
  e_gvUpdateResult updateValue(const char* name, uint32_t count, unsigned char* values, const unsigned char* defaults);
  e_gvUpdateResult updateValue(const char* name, uint32_t count, unsigned short* values,
                               const unsigned short* defaults);
  e_gvUpdateResult updateValue(const char* name, uint32_t count, int* values, const int* defaults);
  e_gvUpdateResult updateValue(const char* name, uint32_t count, unsigned int* values, const unsigned int* defaults);
  e_gvUpdateResult updateValue(const char* name, uint32_t count, float* values, const float* defaults);
  e_gvUpdateResult updateValue(const char* name, uint32_t count, long long* values, const long long* defaults);
  template <class T>
  e_gvUpdateResult _updateValue(const char* name, e_ValueType type, uint32_t count, T* values, const T* defaults);

  // File references: count of them (default none each), or one.
  e_gvUpdateResult updateValue(const char* name, uint32_t count, HX_FILE_REF* refs);
  e_gvUpdateResult updateValue(const char* name, HX_FILE_REF& ref);
  // Raw bytes (VAL_BUFFER of exactly size bytes).
  e_gvUpdateResult updateValue(const char* name, void* data, uint32_t size);
  // A whole value of any type, deep-copied in `category` when read.
  e_gvUpdateResult updateValue(const char* name, Value* value, int category);
  // A custom value converted by type; def may equal variable.
  e_gvUpdateResult updateValue(const char* name, const CustomValueType* type, void* variable, void* def);
  // Texts (stored with count 0): UTF-16 into a buffer of size units or
  // allocated in `category`; 8-bit likewise. A stored value of another text
  // type fails in every mode.
  e_gvUpdateResult updateValue(const char* name, uint16_t* text, uint32_t size, const char* def);
  e_gvUpdateResult updateValue(const char* name, uint16_t** text, int category, const char* def);
  e_gvUpdateResult updateValue(const char* name, char* text, uint32_t size, const char* def);
  e_gvUpdateResult updateValue(const char* name, char** text, int category, const char* def);

  // Hooks of the document (installed as gvFile::s_iterHooks).
  static void _clearGroupHook(gvFileIter* iter);
  static void _detachHook(gvFileIter* iter);

private:
  void _reset();
  bool _ready() const { return m_doc && m_group; }
  // A new value under name appended to the current group (document lock held).
  gvValue* _newValue(const char* name);
  // The stored value is released and retyped, keeping its node (lock held).
  void _renameValue(gvValue* value, const char* name);
  // Stores an owned text (MEM_GVF) as the named value's content; frees it when
  // no value can take it. Lock held.
  e_gvUpdateResult _writeText(const char* name, gvValue* found, e_ValueType type, void* copy);
  // Finds the value to write: an existing one (replaced unless keep says so)
  // or a new one; null when the document refuses. Lock held.
  gvValue* _valueForWrite(const char* name, gvValue* found, bool replace);
  e_gvUpdateResult _navResult(gvGroup* to);
  e_gvUpdateResult _addGroup(const char* type, const char* name);
  template <class T>
  e_gvUpdateResult _updateScalar(const char* name, e_ValueType type, T* variable, T def);
  // The warning of an array value of `stored` elements read into a field of
  // `count`: the extras ignored, or the missing ones given their defaults.
  void _logCountWarning(const char* name, uint32_t stored, uint32_t count) const;

  e_gvUpdateResult m_mode;
  gvFile* m_doc = nullptr;
  AssetRef m_ref;
  gvGroup* m_group = nullptr;
  bool m_owned = false;
};
