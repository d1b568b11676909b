// In-memory document of one data file (a tree of named groups holding named,
// typed values) with its text and binary readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform/gv/Identifier.h"
#include "platform/gv/IdentifierTable.h"
#include "platform/gv/gvNodePool.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/Object.h"
#include "platform/reflect/Value.h"
#include "platform_linux/Mutex.h"

class gvFileIter;
struct gvIdMap;

// One value of a group: a Value, its name and the next value of the group.
// Payloads live in memory category 2. Values made with new hold their
// payloads on the heap (released with value.reset(2)); the readers take nodes
// and small payloads from the document's node pool instead, so a stored
// value is released or retyped through the tree operations (_resetValue,
// _freeValue), which know where its storage came from.
struct gvValue {
  HX_MEMORY_CATEGORY(MEM_GVF)
public:
  Value value;
  Identifier name = kIdentifierNone;
  uint8_t pooled = 0;        // the node is a block of the document's pool
  uint8_t payloadClass = 0;  // pool size class of the payload, 0 for the heap
  gvValue* next = nullptr;
};

// One group of the tree. The root has neither type nor name.
struct gvGroup {
  HX_MEMORY_CATEGORY(MEM_GVF)
public:
  gvGroup* parent = nullptr;
  gvGroup* next = nullptr;        // next sibling
  gvGroup* firstChild = nullptr;
  gvGroup* lastChild = nullptr;
  Identifier type = kIdentifierNone;
  Identifier name = kIdentifierNone;
  gvValue* firstValue = nullptr;
  gvValue* lastValue = nullptr;
  uint8_t pooled = 0;  // the node is a block of the document's pool
};

// A data-file document. Documents of a file are shared through the data-file
// factory; documents without one live in memory only. Every public operation
// takes the document lock; the tree operations (underscore names) are for the
// cursor, which holds the lock while it uses them.
class gvFile : public Object, public Asset {
  HX_CLASS(gvFile)
  HX_MEMORY_CATEGORY(MEM_GVF)
public:
  // Description of a shared document: the file it is read from.
  class Info : public AssetInfo {
    HX_CLASS(Info)
    HX_MEMORY_CATEGORY(MEM_GVF)
  public:
    Info() {}
    explicit Info(HX_FILE_REF file) : m_file(file) {}
    ~Info() override;
    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;

    HX_FILE_REF m_file = -1;  // "File"
  };

  // Token kinds of the text form.
  enum e_TokenKind : uint8_t {
    TOK_UNKNOWN = 0,
    TOK_BOM = 1,
    TOK_IDENT = 2,
    TOK_COMMENT_OPEN = 3,
    TOK_COMMENT_CLOSE = 4,
    TOK_EQUALS = 5,
    TOK_SEMICOLON = 6,
    TOK_COMMA = 7,
    TOK_PAREN_OPEN = 8,
    TOK_PAREN_CLOSE = 9,
    TOK_BRACKET_OPEN = 10,
    TOK_BRACKET_CLOSE = 11,
    TOK_BRACE_OPEN = 12,
    TOK_BRACE_CLOSE = 13,
    TOK_PATH = 14,
    TOK_STRING = 15,
    TOK_CHAR = 16,
    TOK_NUMBER = 17,
    TOK_BOOL = 18
  };

  // A view into the text being read.
  struct token {
    uint32_t start;   // offset in the input
    uint32_t length;  // bytes
    uint32_t line;    // from 1
    uint8_t kind;     // e_TokenKind
    uint8_t closed;   // strings: the closing quote is present
  };

  // Limits of the readers: deeper groups fail to load, longer number or path
  // texts are refused.
  static constexpr int kMaxDepth = 256;
  static constexpr uint32_t kMaxNumberPathLength = 511;

  // Hooks of the cursor: called under the document lock when the document is
  // reset (clear the cursor's current group) and when it is destroyed while a
  // cursor is still attached (forget the document). Set by the cursor's code.
  struct IterHooks {
    void (*clearGroup)(gvFileIter* iter);
    void (*detach)(gvFileIter* iter);
  };
  static IterHooks s_iterHooks;

  gvFile();
  ~gvFile() override;

  // --- Process-wide identifier table --------------------------------------
  // Creates the table; true when it exists afterwards.
  static bool Initialize();
  // Frees every spelling and the table.
  static void Shutdown();
  // Looks up without interning; none for null, empty or unknown texts.
  static void GetIdentifier(Identifier& out, const char* text);
  // Interns and takes one reference; none for a null or empty text.
  static void InsertNameIdentifier(Identifier& out, const char* text);
  static void InsertTypeIdentifier(Identifier& out, const char* text);
  // Releases one reference and sets id to none.
  static void ReleaseIdentifier(Identifier& id);
  // Spelling of id, or null. Valid while some reference to it is held.
  static const char* GetIdentifierValue(const Identifier& id);
  // One more reference on an interned spelling; false when it does not exist.
  static bool AddIdentifierReference(Identifier id);
  // The identifier lock (recursive), for callers that intern many names at once.
  static Mutex& _identLock();
  // AddIdentifierReference for a caller that holds the identifier lock.
  static bool _addIdentifierReferenceLocked(Identifier id);
  // Number of spellings in the process-wide table (tests, statistics).
  static uint32_t GetIdentifierSpellingCount();

  // --- Loading and saving ---------------------------------------------------
  // Reads the document's file (text or binary by content) into a new tree.
  // Fails without a file, on an empty or unreadable file (the tree is then
  // empty) and when the reader fails: a text keeps what was read before the
  // failure, a refused binary image leaves the tree as it was. The document
  // counts as loaded after any attempt.
  bool load();
  // The same from size bytes of the caller (not modified). Text may carry one
  // terminating NUL, which is not examined; binary images are read to their
  // full length.
  bool load(const unsigned char* data, unsigned long size);
  // Writes the document to its file.
  bool save(bool binary);
  // Writes into a new block of `category` that the caller owns: text with a
  // terminating NUL that *outSize counts, binary with its exact length.
  bool save(bool binary, unsigned char** out, unsigned long* outSize, int category);
  // Frees the tree and clears the loaded flag; attached cursors lose their group.
  void reset();
  bool isLoaded();

  // The file of the document's Info, or -1.
  HX_FILE_REF getFilename() const;
  gvGroup* getRoot() const { return m_root; }
  Mutex& getLock() { return m_lock; }

  // --- Tree operations (the caller holds the document lock) ----------------
  gvGroup* _findGroup(gvGroup* parent, const Identifier& type, const Identifier& name);
  gvValue* _findValue(gvGroup* group, const Identifier& name);
  bool _addGroup(gvGroup* parent, gvGroup* group);
  bool _addValue(gvGroup* group, gvValue* value);
  using Object::_resetValue;
  // A new empty node from the document's pool (the pool a read is filling
  // while it runs); null when memory is refused. Such nodes are released only
  // through the tree operations below, never with delete. Nodes made with
  // new are accepted everywhere as well.
  gvGroup* _allocGroup();
  gvValue* _allocValue();
  // Releases the value's name and payload (pooled or heap); type becomes none.
  void _resetValue(gvValue* value);
  // Releases type and name and frees children and values; the node stays.
  void _resetGroup(gvGroup* group);
  // _resetGroup, unlinks the group from its parent and frees it.
  void _removeGroup(gvGroup* group);
  // Frees a value (name, payload and node).
  void _freeValue(gvValue* value);
  // Cursor registration (newest first); both take the lock.
  void _addIter(gvFileIter* iter);
  void _removeIter(gvFileIter* iter);

protected:
  // Readers and writers (document lock held).
  bool _load(const unsigned char* data, unsigned long size);
  bool _tokenizeBuffer();
  bool _readGroup(gvGroup* group, uint32_t first, int depth);
  bool _readValue(gvValue* value, uint32_t first, uint32_t last);
  bool _readPath(unsigned int line, HX_FILE_REF& out, const char* text, size_t length);
  void _error(unsigned int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void _warning(unsigned int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool _save(bool binary);
  bool _writeGroup(gvGroup* group, int depth);
  bool _writeValue(gvValue* value, int depth);
  bool _write(const char* text);
  bool _write(const char* text, size_t length);
  bool _write(long long number);
  bool _write(const HX_FILE_REF& ref);
  bool _writeBytes(const void* data, size_t length);
  bool _flush();

  // Binary form.
  bool _loadBinary(gvGroup* root);
  bool _saveBinary();
  bool _buildInputIdentTable();
  bool _readGroupBinary(gvGroup* group, int depth);
  bool _readValueBinary(gvValue* value);
  void _destroyInputIdentTable();
  bool _buildOutputIdentTable();
  void _buildOutputIdentTable(gvGroup* group);
  bool _writeGroupBinary(gvGroup* group);
  bool _writeValueBinary(gvValue* value);
  Identifier _internInput(Identifier fileId, const char** textOut);

private:
  // Frees a bare value node (name and payload already released).
  void _deleteValueNode(gvValue* value);
  // A payload block of size bytes for the binary reader: from the pool when
  // small (its class noted in the value), else from the heap.
  void* _allocPayload(gvValue* value, size_t size);
  // Frees a subtree. wholeTree: the caller releases the pool afterwards, so
  // pooled nodes and payloads are not returned one by one.
  void _freeGroupTree(gvGroup* group, bool wholeTree = false);
  // Installs a freshly read tree and its pool, dropping the old tree and pool.
  void _replaceRoot(gvGroup* root, gvNodePool* pool);
  void _clearIterGroups();
  bool _readList(gvValue* value, uint32_t first, uint32_t last, const char* name);
  bool _readNumber(gvValue* value, const token& tok, const char* name);
  bool _reserveOut(size_t more);
  const char* _fileNameForLog() const;
  void _releaseTokens();

  gvGroup* m_root = nullptr;
  HX_FILE* m_file = nullptr;          // open during load/save to a file
  bool m_loaded = false;
  bool m_utf8 = false;
  const char* m_valueName = nullptr;  // name of the value being read, for messages
  // Output: bytes appended by the writers; flushed to m_file when open.
  unsigned char* m_out = nullptr;
  size_t m_outSize = 0;
  size_t m_outCapacity = 0;
  bool m_writeFailed = false;
  // Input being read.
  const unsigned char* m_input = nullptr;
  size_t m_inputSize = 0;
  size_t m_readPos = 0;
  // Tokens of the text being read.
  token* m_tokens = nullptr;
  uint32_t m_tokenCount = 0;
  uint32_t m_tokenCapacity = 0;
  uint32_t* m_braceMatch = nullptr;   // token index -> matching '}' (or none)
  // Cursors attached to this document.
  gvFileIter** m_iters = nullptr;
  uint32_t m_iterCount = 0;
  uint32_t m_iterCapacity = 0;
  // File-local name tables of the binary reader and writer.
  IdentifierTable<MEM_GVF>* m_inputIdents = nullptr;
  IdentifierTable<MEM_GVF>* m_outputIdents = nullptr;
  gvIdMap* m_idMap = nullptr;  // file-local <-> process-wide identifiers of the current read or write
  // Nodes and small payloads of the tree; a read fills a fresh pool that
  // replaces this one with the tree. m_nodePool is the pool new nodes come
  // from and freed ones return to (m_pool, or the fresh one during a read).
  gvNodePool m_pool;
  gvNodePool* m_nodePool = &m_pool;
  Mutex m_lock;
};
