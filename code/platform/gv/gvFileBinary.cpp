// Binary form of data files: a name table followed by the tree as one-byte
// tokens with fixed-width little-endian fields; read in place, bounds-checked.
#include <bit>
#include <cstring>
#include <new>

#include "platform/gv/gvFile.h"
#include "platform/log/logServer.h"

namespace {

// One-byte tokens that open each item. A group token is followed by a 4-byte type id, plus a
// 4-byte name id when named, then its values, its child groups and BIN_END. A value token is
// followed by a 4-byte name id and a type byte; BIN_VALUE_COUNT adds a 4-byte count before the
// payload. The root itself gets neither a header nor a BIN_END.
enum : uint8_t { BIN_GROUP = 0, BIN_GROUP_NAMED = 1, BIN_END = 2, BIN_VALUE = 3, BIN_VALUE_COUNT = 4 };

// Types whose token-3 items carry an implied count of 1.
constexpr uint32_t kImpliedCountMask = 0x84FE;

// Indices of a file's name table are bounded, so a forged index cannot make
// the reader allocate without limit: the program's own images use indices
// below 1,024 plus the number of names.
constexpr uint32_t kInputIndexFloor = 65536;

// Fields sit at arbitrary offsets in the image, so the value is copied with memcpy instead of
// being read through a possibly misaligned uint32_t pointer.
inline uint32_t getU32(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  } else {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}
inline uint16_t getU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void putU32(unsigned char* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(p, &v, 4);
  } else {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
  }
}

// Copies count little-endian elements of width bytes.
void copyElementsLE(void* dst, const unsigned char* src, size_t count, unsigned width) {
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(dst, src, count * width);
  } else {
    // On a big-endian host the bytes of each element are reversed: with width 4, source bytes 01
    // 00 00 00 are stored as 00 00 00 01, which is 1 there.
    unsigned char* d = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < count; ++i)
      for (unsigned b = 0; b < width; ++b) d[i * width + b] = src[i * width + width - 1 - b];
  }
}

}  // namespace

// Small open-addressing map of identifiers (file-local <-> process-wide),
// kept beside the name tables so each item resolves its name in one probe.
struct gvIdMap {
  // A key of 0xFFFFFFFF marks a free slot. The matching entry in values is uninitialised until
  // put() fills the slot, so it is read only after its key has matched.
  uint32_t* keys = nullptr;
  uint32_t* values = nullptr;
  // Slot count minus one. The slot count is a power of two, so "& mask" wraps a probe around the
  // table.
  uint32_t mask = 0;
  uint32_t count = 0;

  // Picks the smallest power of two from 16 up that holds twice the expected entries plus two: 100
  // expected needs 202, giving 256 slots. After a failure one of the two arrays may still be
  // allocated, so the caller has to call free() either way.
  bool init(uint32_t expected) {
    uint32_t size = 16;
    while (size < expected * 2 + 2 && size < (1u << 30)) size <<= 1;
    keys = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_GVF, sizeof(uint32_t) * size));
    values = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_GVF, sizeof(uint32_t) * size));
    if (!keys || !values) return false;
    memset(keys, 0xFF, sizeof(uint32_t) * size);
    mask = size - 1;
    return true;
  }
  // There is no destructor, so the owner must call this itself. That also lets grow() hand the
  // arrays over by plain assignment.
  void free() {
    MemoryManager::Free(MEM_GVF, keys);
    MemoryManager::Free(MEM_GVF, values);
    keys = values = nullptr;
    mask = count = 0;
  }
  // Mixes the high bits of an identifier into the low ones, as the probe start uses only the low
  // bits kept by mask.
  static uint32_t mix(uint32_t k) {
    k ^= k >> 16; k *= 0x7feb352dU; k ^= k >> 15; k *= 0x846ca68bU; k ^= k >> 16;
    return k;
  }
  bool grow() {
    gvIdMap bigger;
    // Passing the old slot count as the expected number quadruples the table: 16 slots ask for 34
    // and get 64. The old table is at most half full, so the put() calls below cannot trigger
    // another grow(). If init fails, the current table stays intact.
    if (!bigger.init((mask + 1))) { bigger.free(); return false; }
    for (uint32_t i = 0; i <= mask; ++i)
      if (keys[i] != 0xFFFFFFFFu) bigger.put(keys[i], values[i]);
    // The old arrays are released first, then the assignment takes over the pointers of bigger,
    // which must not be freed afterwards.
    free();
    *this = bigger;
    return true;
  }
  bool put(uint32_t key, uint32_t value) {
    if (!keys) return false;
    // Keeps at least half of the slots free: 16 slots take 8 entries, and the next put() grows the
    // table first. The probe loops here and in get() have no other bound, so they rely on meeting
    // a free slot.
    if ((count + 1) * 2 > mask + 1 && !grow()) return false;
    for (uint32_t i = mix(key) & mask;; i = (i + 1) & mask) {
      if (keys[i] == 0xFFFFFFFFu) { keys[i] = key; values[i] = value; ++count; return true; }
      // A key that is already present gets the new value and the count stays as it was.
      if (keys[i] == key) { values[i] = value; return true; }
    }
  }
  bool get(uint32_t key, uint32_t* out) const {
    if (!keys) return false;
    for (uint32_t i = mix(key) & mask;; i = (i + 1) & mask) {
      if (keys[i] == 0xFFFFFFFFu) return false;
      if (keys[i] == key) { *out = values[i]; return true; }
    }
  }
};

// ---------------------------------------------------------------------------
// Reading

bool gvFile::_loadBinary(gvGroup* root) {
  // Expects m_readPos just behind the magic. The four bytes skipped here are the zeros that end
  // the header written by _saveBinary; their content is not examined.
  if (m_inputSize - m_readPos < 4) {
    _error(0, "gvFile::_load(): Binary data ends after the magic (%lu bytes).",
           static_cast<unsigned long>(m_inputSize));
    return false;
  }
  m_readPos += 4;
  gvIdMap map;
  m_idMap = &map;
  // The name table has to be read first, because the tree refers to names by file-local id only.
  // Both steps may stop halfway, so the cleanup below runs whatever the result.
  bool ok = _buildInputIdentTable() && _readGroupBinary(root, 0);
  // Must come before map.free(), as it walks the map to find the references to release. The map is
  // a local variable, so m_idMap is cleared before returning.
  _destroyInputIdentTable();
  map.free();
  m_idMap = nullptr;
  return ok;
}

// Reads the count and then the entries, each a 4-byte id, a 2-byte length and the spelling without
// a terminator. Each spelling goes into the file-local table for lookups by file id, and into the
// process-wide table, with m_idMap leading from the file id to the process-wide one. On failure
// the partly filled tables stay for _destroyInputIdentTable to clear.
bool gvFile::_buildInputIdentTable() {
  void* mem = MemoryManager::Alloc(MEM_GVF, sizeof(IdentifierTable<MEM_GVF>));
  if (!mem) return false;
  // Built by placement new in a block from MemoryManager, so it is torn down by an explicit
  // destructor call and Free, not by delete.
  m_inputIdents = new (mem) IdentifierTable<MEM_GVF>(97, 128, 32);
  if (!m_inputIdents->valid()) return false;
  const unsigned char* d = m_input;
  const size_t size = m_inputSize;
  if (size - m_readPos < 4) {
    _error(0, "gvFile::_buildInputIdentTable: Name table truncated at offset ^y%lu^^.",
           static_cast<unsigned long>(m_readPos));
    return false;
  }
  // Read as signed, so a count with the top bit set is treated like zero: an empty table. The map
  // is still initialised, and lookups in it then simply find nothing.
  const int32_t n = static_cast<int32_t>(getU32(d + m_readPos));
  m_readPos += 4;
  if (n <= 0) {
    return m_idMap->init(0);
  }
  // Every entry takes at least 6 bytes: a larger count cannot be complete.
  const size_t maxEntries = (size - m_readPos) / 6;
  if (static_cast<size_t>(n) > maxEntries) {
    _error(0, "gvFile::_buildInputIdentTable: Name table of %d entries runs past the end of the data.", n);
    return false;
  }
  // The limit grows with the table: 100 names allow indices below 65536 + 400 = 65936.
  const uint32_t indexLimit = kInputIndexFloor + 4u * static_cast<uint32_t>(n);
  if (!m_idMap->init(static_cast<uint32_t>(n))) return false;
  char* text = nullptr;
  size_t textCapacity = 0;
  bool ok = true;
  for (int32_t i = 0; i < n && ok; ++i) {
    if (size - m_readPos < 6) {
      _error(0, "gvFile::_buildInputIdentTable: Name table truncated at offset ^y%lu^^.",
             static_cast<unsigned long>(m_readPos));
      ok = false;
      break;
    }
    const Identifier id = getU32(d + m_readPos);
    const uint16_t length = getU16(d + m_readPos + 4);
    const size_t at = m_readPos;
    m_readPos += 6;
    // The first check covered only the 6 fixed bytes; the spelling needs its own. Comparing with
    // the remaining size avoids adding an untested length to the position.
    if (size - m_readPos < length) {
      _error(0, "gvFile::_buildInputIdentTable: Name table truncated at offset ^y%lu^^.",
             static_cast<unsigned long>(at));
      ok = false;
      break;
    }
    if (length + 1u > textCapacity) {
      // Rounds up to a multiple of 512 with room for the terminator: length 510 gives 512 bytes,
      // length 511 gives 1024. The old text is no longer needed, so the block is replaced instead
      // of being copied.
      const size_t cap = ((length + 1u) / 512 + 1) * 512;
      MemoryManager::Free(MEM_TEMP, text);
      text = static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, cap));
      if (!text) { ok = false; break; }
      textCapacity = cap;
    }
    memcpy(text, d + m_readPos, length);
    text[length] = 0;
    m_readPos += length;
    if (!identIsNone(id) && identIndex(id) >= indexLimit) {
      _error(0, "gvFile::_buildInputIdentTable: Identifier index %u of '^Y%s^^' is out of range.", identIndex(id),
             text);
      ok = false;
      break;
    }
    // A spelling with a NUL inside is refused: four bytes "ab", NUL, "c" measure 2 with strlen,
    // not 4. Otherwise the process-wide table, which is given only the pointer, would see a
    // shorter name.
    if (strlen(text) != length || !m_inputIdents->insert(id, text, length)) {
      _error(0, "gvFile::_buildInputIdentTable: Failed to add identifier '^Y%s^^' to table.", text);
      ok = false;
      break;
    }
    // One extra reference in the process-wide table until the read is over.
    Identifier global = kIdentifierNone;
    InsertNameIdentifier(global, text);
    // Once put() succeeds, the map owns the reference and _destroyInputIdentTable releases it. If
    // it fails, the map does not know the reference, so it is released right here.
    if (identIsNone(global) || !m_idMap->put(id, global)) {
      ReleaseIdentifier(global);
      _error(0, "gvFile::_buildInputIdentTable: Failed to add identifier '^Y%s^^' to table.", text);
      ok = false;
      break;
    }
  }
  MemoryManager::Free(MEM_TEMP, text);
  return ok;
}

// Drops the references the map held during the read. Names used by the tree survive, because
// _internInput took a separate reference for each use.
void gvFile::_destroyInputIdentTable() {
  if (m_idMap && m_idMap->keys) {
    for (uint32_t i = 0; i <= m_idMap->mask; ++i) {
      if (m_idMap->keys[i] != 0xFFFFFFFFu) {
        Identifier global = m_idMap->values[i];
        ReleaseIdentifier(global);
        // Marking the slot free keeps a second call from releasing the same reference again.
        m_idMap->keys[i] = 0xFFFFFFFFu;
      }
    }
    m_idMap->count = 0;
  }
  if (m_inputIdents) {
    m_inputIdents->~IdentifierTable<MEM_GVF>();
    MemoryManager::Free(MEM_GVF, m_inputIdents);
    m_inputIdents = nullptr;
  }
}

// Takes one process-wide reference on the name a file identifier stands for.
Identifier gvFile::_internInput(Identifier fileId, const char** textOut) {
  *textOut = nullptr;
  uint32_t global;
  // An id that the name table did not define gives none. In the failure cases textOut receives the
  // file's spelling, if there is one, for the caller's message.
  if (!m_idMap || !m_idMap->get(fileId, &global)) {
    *textOut = m_inputIdents ? m_inputIdents->getText(fileId) : nullptr;
    return kIdentifierNone;
  }
  if (_addIdentifierReferenceLocked(global)) return global;  // _load holds the identifier lock
  *textOut = m_inputIdents ? m_inputIdents->getText(fileId) : nullptr;
  return kIdentifierNone;
}

// Reads items into group until BIN_END or the end of the data, calling itself for each child. A
// child is linked to its parent only after its whole subtree was read, so a failing child is freed
// here as a detached tree. Items already linked to group stay there for the caller to free.
bool gvFile::_readGroupBinary(gvGroup* group, int depth) {
  const unsigned char* d = m_input;
  const size_t size = m_inputSize;
  while (m_readPos < size) {
    const size_t at = m_readPos;
    const uint8_t tok = d[m_readPos++];
    switch (tok) {
      case BIN_GROUP:
      case BIN_GROUP_NAMED: {
        const size_t need = tok == BIN_GROUP ? 4 : 8;
        if (size - m_readPos < need) {
          _error(0, "gvFile::_readGroupBinary(): Group header truncated at offset ^y%lu^^.",
                 static_cast<unsigned long>(at));
          return false;
        }
        // The root is depth 0, so children at depths 1 to 256 are accepted and 257 is refused.
        // This also bounds the recursion.
        if (depth + 1 > kMaxDepth) {
          _error(0, "gvFile::_readGroupBinary(): Groups nested deeper than %d levels at offset ^y%lu^^.", kMaxDepth,
                 static_cast<unsigned long>(at));
          return false;
        }
        const Identifier typeId = getU32(d + m_readPos);
        const Identifier nameId = tok == BIN_GROUP_NAMED ? getU32(d + m_readPos + 4) : kIdentifierNone;
        m_readPos += need;
        gvGroup* child = _allocGroup();
        if (!child) return false;
        const char* text = nullptr;
        child->type = _internInput(typeId, &text);
        if (identIsNone(child->type)) {
          _error(0, "gvFile::_readGroupBinary(): Failed to insert group type '^Y%s^^'into the identifier table.",
                 text ? text : "");
          _freeGroupTree(child);
          return false;
        }
        if (tok == BIN_GROUP_NAMED) {
          child->name = _internInput(nameId, &text);
          if (identIsNone(child->name)) {
            _error(0, "gvFile::_readGroupBinary(): Failed to insert group name '^Y%s^^'into the identifier table.",
                   text ? text : "");
            _freeGroupTree(child);
            return false;
          }
        }
        child->parent = group;
        if (!_readGroupBinary(child, depth + 1)) {
          _freeGroupTree(child);
          return false;
        }
        _addGroup(group, child);
        break;
      }
      case BIN_END:
        return true;
      case BIN_VALUE:
      case BIN_VALUE_COUNT: {
        if (size - m_readPos < 5) {
          _error(0, "gvFile::_readGroupBinary(): Value header truncated at offset ^y%lu^^.",
                 static_cast<unsigned long>(at));
          return false;
        }
        const Identifier nameId = getU32(d + m_readPos);
        const uint8_t type = d[m_readPos + 4];
        m_readPos += 5;
        // Checked before the byte is cast to e_ValueType. The three excluded types have no binary
        // form, and _writeValueBinary refuses them as well.
        if (type >= VAL_TYPE_COUNT || type == VAL_UNKNOWN || type == VAL_OBJECT || type == VAL_VALUE) {
          _error(0, "gvFile::_readGroupBinary(): Unsupported value type %u at offset ^y%lu^^.", type,
                 static_cast<unsigned long>(at));
          return false;
        }
        uint32_t count;
        if (tok == BIN_VALUE_COUNT) {
          if (size - m_readPos < 4) {
            _error(0, "gvFile::_readGroupBinary(): Value count truncated at offset ^y%lu^^.",
                   static_cast<unsigned long>(at));
            return false;
          }
          count = getU32(d + m_readPos);
          m_readPos += 4;
        } else {
          // Takes the bit of the mask at the type's number: bit 10 of 0x84FE is set, so type 10
          // gets a count of 1, while type 8 gets 0.
          count = (kImpliedCountMask >> type) & 1u;
        }
        gvValue* value = _allocValue();
        if (!value) return false;
        const char* text = nullptr;
        value->name = _internInput(nameId, &text);
        if (identIsNone(value->name)) {
          _error(0, "gvFile::_readGroupBinary(): Failed to insert value name '^Y%s^^'into the identifier table.",
                 text ? text : "");
          // The node has neither name nor payload yet, so only the node is freed. After a failed
          // payload read further down, _freeValue has to release those too.
          _deleteValueNode(value);
          return false;
        }
        // Type and count must be set before the call below, which takes the payload's layout from
        // them.
        value->value.type.type = static_cast<e_ValueType>(type);
        value->value.type.word = 0;
        value->value.type.count = count;
        if (!_readValueBinary(value)) {
          _error(0, "gvFile::_readGroupBinary(): Value '^Y%s^^' at offset ^y%lu^^ runs past the end of the data or "
                 "is malformed.", text ? text : "", static_cast<unsigned long>(at));
          _freeValue(value);
          return false;
        }
        // Appended without a duplicate check, as the writer never makes one.
        value->next = nullptr;
        (group->lastValue ? group->lastValue->next : group->firstValue) = value;
        group->lastValue = value;
        break;
      }
      default:
        _error(0, "gvFile::_readGroupBinary(): An unknown binary token value was encountered at offset ^y%lu^^.",
               static_cast<unsigned long>(at));
        return false;
    }
  }
  return true;
}

// Reads the payload for the type and count already stored in value, and moves m_readPos past it.
// On failure a payload may already be attached; the caller releases it with the value.
bool gvFile::_readValueBinary(gvValue* value) {
  Value& v = value->value;
  const e_ValueType type = v.type.type;
  const uint32_t count = v.type.count;
  const unsigned char* d = m_input;
  const size_t left = m_inputSize - m_readPos;
  v.data.data.word = 0;
  switch (type) {
    case VAL_BOOL: case VAL_INT8: case VAL_UINT8: case VAL_UINT16: case VAL_INT32: case VAL_UINT32:
    case VAL_FLOAT32: case VAL_INT64: {
      const unsigned width = ValueType::elementSize(type);
      // Computed in 64 bits, since a count taken from the file can be up to 0xFFFFFFFF and the
      // product would overflow 32 bits.
      const uint64_t bytes = static_cast<uint64_t>(count) * width;
      if (bytes > left) return false;  // checked before anything is allocated
      if (count == 0) return true;
      const unsigned char* src = d + m_readPos;
      // A single element is stored inside the Value itself, except for VAL_INT64, which has a
      // separate block even for one. One int32 stays inline; three take a 12-byte block.
      // _writeValueBinary relies on the same split.
      if (count == 1 && type != VAL_INT64) {
        copyElementsLE(&v.data.data, src, 1, width);
      } else {
        v.data.data.p = _allocPayload(value, static_cast<size_t>(bytes));
        if (!v.data.data.p) return false;
        copyElementsLE(v.data.data.p, src, count, width);
      }
      if (type == VAL_BOOL) {
        unsigned char* b = count == 1 ? &v.data.data.u8 : v.data.data.bytes;
        // Any non-zero byte becomes 1, so a stored 7 is kept as 1 and bools hold just 0 or 1.
        for (uint32_t i = 0; i < count; ++i) b[i] = b[i] ? 1 : 0;
      }
      m_readPos += static_cast<size_t>(bytes);
      return true;
    }
    case VAL_STRING:
    case VAL_CUSTOM: {
      if (type == VAL_STRING && count > 1) return false;
      if (left < 4) return false;
      const uint32_t length = getU32(d + m_readPos);
      // The check above ensures left is at least 4, so the subtraction cannot wrap.
      if (length > left - 4) return false;
      if (type == VAL_CUSTOM) {
        v.type.word = 0;  // no converter yet: raw text
        // An empty custom value keeps a null pointer, whereas an empty string still gets a
        // one-byte block holding the terminator.
        if (length == 0) {
          m_readPos += 4;
          return true;
        }
      }
      // Raw custom texts stay on the heap: their first read converts them
      // and frees the text.
      char* text = type == VAL_CUSTOM
                       ? static_cast<char*>(MemoryManager::Alloc(MEM_GVF, static_cast<size_t>(length) + 1))
                       : static_cast<char*>(_allocPayload(value, static_cast<size_t>(length) + 1));
      if (!text) return false;
      memcpy(text, d + m_readPos + 4, length);
      text[length] = 0;
      v.data.data.str = text;
      // A string is stored with count 0, whether the item carried 0 or 1.
      if (type == VAL_STRING) v.type.count = 0;
      m_readPos += 4 + static_cast<size_t>(length);
      return true;
    }
    case VAL_UTF16: {
      if (count > 1 || left < 4) return false;
      // The length counts 16-bit units, not bytes, and leaves out the terminator; hence the
      // doubling in the checks and the extra unit in the allocation.
      const uint32_t units = getU32(d + m_readPos);
      if (static_cast<uint64_t>(units) * 2 > left - 4) return false;
      uint16_t* text = static_cast<uint16_t*>(_allocPayload(value, (static_cast<size_t>(units) + 1) * 2));
      if (!text) return false;
      const unsigned char* src = d + m_readPos + 4;
      for (uint32_t i = 0; i < units; ++i) text[i] = getU16(src + i * 2);
      // Trailing spaces and the control characters from tab to carriage return are cut, but the
      // first unit always stays: "ab" followed by two spaces becomes "ab", and two spaces alone
      // become one.
      uint32_t n = units;
      while (n > 1 && text[n - 1] < 0x80 &&
             (text[n - 1] == ' ' || (text[n - 1] >= '\t' && text[n - 1] <= '\r')))
        --n;
      text[n] = 0;
      v.data.data.utf16 = text;
      v.type.count = 0;
      // Advances by the stored length, not the trimmed one, or the next item would be read from
      // the middle of this text.
      m_readPos += 4 + static_cast<size_t>(units) * 2;
      return true;
    }
    case VAL_FILE: {
      // Each reference takes at least its 4-byte length.
      if (static_cast<uint64_t>(count) * 4 > left) return false;
      if (count == 0) return true;
      v.data.data.file = static_cast<HX_FILE_REF*>(_allocPayload(value, sizeof(HX_FILE_REF) * count));
      if (!v.data.data.file) return false;
      // Every slot gets the "no file" value first, so a failure partway through the list leaves no
      // uninitialised references in the value.
      for (uint32_t i = 0; i < count; ++i) v.data.data.file[i] = -1;
      char name[File::kMaxPath];
      for (uint32_t i = 0; i < count; ++i) {
        // The remaining size is worked out anew for each entry, because m_readPos moves inside the
        // loop and left does not follow it.
        if (m_inputSize - m_readPos < 4) return false;
        const uint32_t length = getU32(d + m_readPos);
        m_readPos += 4;
        if (length > m_inputSize - m_readPos) return false;
        if (length >= sizeof(name)) return false;  // longer than any registered name
        memcpy(name, d + m_readPos, length);
        name[length] = 0;
        m_readPos += length;
        // An empty name stands for no file and becomes -1; the writer stores references that are
        // not valid in this way.
        v.data.data.file[i] = length ? File::registerFilename(name, true) : -1;
      }
      return true;
    }
    case VAL_BUFFER: {
      // For buffers the count is the size in bytes. An empty one keeps a null pointer.
      if (count > left) return false;
      if (count == 0) return true;
      unsigned char* bytes = static_cast<unsigned char*>(_allocPayload(value, count));
      if (!bytes) return false;
      memcpy(bytes, d + m_readPos, count);
      v.data.data.bytes = bytes;
      m_readPos += count;
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Writing

bool gvFile::_buildOutputIdentTable() {
  // Collects the names of the whole tree before writing anything, since the name count comes first
  // and the tree that follows uses the ids assigned here. If this fails, _saveBinary destroys the
  // table.
  void* mem = MemoryManager::Alloc(MEM_GVF, sizeof(IdentifierTable<MEM_GVF>));
  if (!mem) return false;
  m_outputIdents = new (mem) IdentifierTable<MEM_GVF>(509, 1024, 256);
  if (!m_outputIdents->valid()) return false;
  _buildOutputIdentTable(m_root);
  // The tree walk returns nothing and reports a failure through m_writeFailed, so the flag is
  // moved into ok and cleared before the actual writing starts.
  bool ok = !m_writeFailed;
  m_writeFailed = false;
  // Name table: count, then every spelling in table order.
  unsigned char head[4];
  putU32(head, m_outputIdents->getSpellingCount());
  ok = ok && _writeBytes(head, 4);
  if (ok) {
    m_outputIdents->forEachSpelling([&](Identifier id, const IdentifierTable<MEM_GVF>::Spelling& s) {
      // The callback returns no value that could end the walk, so after a failure the remaining
      // spellings are just skipped.
      if (!ok) return;
      // The length field of an entry has 2 bytes, which limits a spelling to 65535 bytes.
      if (s.length > 0xFFFF) {
        _error(0, "gvFile::_buildOutputIdentTable(): Failed to write identifier table, an identifier was too long "
               "(%u characters).", s.length);
        ok = false;
        return;
      }
      unsigned char entry[6];
      putU32(entry, id);
      entry[4] = static_cast<unsigned char>(s.length & 0xFF);
      entry[5] = static_cast<unsigned char>(s.length >> 8);
      ok = _writeBytes(entry, 6) && _writeBytes(s.text, s.length);
    });
  }
  return ok;
}

void gvFile::_buildOutputIdentTable(gvGroup* group) {
  // Iterative pre-order walk: type, name, value names, then the children.
  gvGroup* g = group;
  // Adds a name on its first appearance only. While writing, m_idMap leads from process-wide to
  // file-local ids, the reverse of its direction while reading. No process-wide references are
  // taken; the names are held by the tree.
  auto add = [this](Identifier id) {
    if (identIsNone(id)) return;
    uint32_t known;
    if (m_idMap->get(id, &known)) return;
    const char* text = GetIdentifierValue(id);
    Identifier out = m_outputIdents->insert(text);
    if (identIsNone(out) || !m_idMap->put(id, out)) m_writeFailed = true;
  };
  while (g) {
    add(g->type);
    add(g->name);
    for (gvValue* v = g->firstValue; v; v = v->next) add(v->name);
    if (g->firstChild) {
      g = g->firstChild;
      continue;
    }
    while (g && g != group && !g->next) g = g->parent;
    // The climb above stops at a group with a next sibling or at the starting group; reaching the
    // latter means that everything was visited.
    if (!g || g == group) break;
    g = g->next;
  }
}

bool gvFile::_writeGroupBinary(gvGroup* root) {
  bool ok = true;
  // Iterative walk so depth costs no stack; groups deeper than the readers
  // accept are refused.
  gvGroup* g = root;
  int depth = 0;
  // True when g is reached from its parent or previous sibling, false when the walk climbs back
  // from its last child. Without it, a parent's header and values would be written a second time
  // on the way up.
  bool entering = true;
  while (ok && g) {
    if (entering) {
      if (g != root) {
        // Children of the root have depth 1, so the deepest group accepted is at 256, the same
        // limit as in _readGroupBinary.
        if (depth > kMaxDepth) {
          _error(0, "gvFile::_writeGroupBinary: groups nested deeper than %d levels.", kMaxDepth);
          ok = false;
          break;
        }
        const bool named = !identIsNone(g->name);
        if (identIsNone(g->type)) {
          if (!named) {
            _error(0, "gvFile::_writeGroupBinary: A nameless, typeless group was found, and it is not the global group.");
          } else {
            _error(0, "gvFile::_writeGroupBinary: Group '^Y%s^^' has a name, but no type.", GetIdentifierValue(g->name));
          }
          ok = false;
          break;
        }
        uint32_t typeOut, nameOut = 0;
        if (!m_idMap->get(g->type, &typeOut)) {
          _error(0, "gvFile::_writeGroupBinary: Failed to find group type identifier '^Y%s^^' in the output table.",
                 GetIdentifierValue(g->type));
          ok = false;
          break;
        }
        if (named && !m_idMap->get(g->name, &nameOut)) {
          _error(0, "gvFile::_writeGroupBinary: Failed to find group name identifier '^Y%s^^' in the output table.",
                 GetIdentifierValue(g->name));
          ok = false;
          break;
        }
        unsigned char head[9];
        head[0] = named ? BIN_GROUP_NAMED : BIN_GROUP;
        putU32(head + 1, typeOut);
        // The buffer has room for both ids, so the name field is always filled in; for a nameless
        // group only the first 5 bytes are written.
        putU32(head + 5, nameOut);
        if (!_writeBytes(head, named ? 9 : 5)) { ok = false; break; }
      }
      for (gvValue* v = g->firstValue; v && ok; v = v->next) ok = _writeValueBinary(v);
      if (!ok) break;
      if (g->firstChild) {
        g = g->firstChild;
        ++depth;
        continue;
      }
    }
    // Leaving g.
    if (g == root) break;
    // Closes a group after its values and children. The root has already left the loop above, and
    // the reader ends it at the end of the data.
    const unsigned char end = BIN_END;
    if (!_writeBytes(&end, 1)) { ok = false; break; }
    if (g->next) {
      g = g->next;
      entering = true;
    } else {
      g = g->parent;
      --depth;
      entering = false;
    }
  }
  return ok;
}

// Writes the token, file-local name id, type and, where needed, the count, followed by the payload
// in the layout _readValueBinary expects. _buildOutputIdentTable must have run before, as the name
// id comes from m_idMap.
bool gvFile::_writeValueBinary(gvValue* value) {
  const Value& v = value->value;
  const e_ValueType type = v.type.type;
  if (type == VAL_UNKNOWN || type == VAL_OBJECT || type == VAL_VALUE || type >= VAL_TYPE_COUNT) {
    _error(0, "gvFile::_writeValueBinary: Unsupported value type in use.");
    return false;
  }
  if (identIsNone(value->name)) {
    return false;
  }
  uint32_t nameOut;
  if (!m_idMap->get(value->name, &nameOut)) {
    _error(0, "gvFile::_writeValueBinary: Failed to find value name identifier '^Y%s^^' in the output table.",
           GetIdentifierValue(value->name));
    return false;
  }
  const bool implied = (kImpliedCountMask >> type) & 1u;
  const uint32_t count = v.type.getCount();
  // The count is written only where the reader could not infer it. For a type in the mask, one
  // element gives a 6-byte header and three give a 10-byte one with the count. Buffers always
  // carry theirs, as it is their byte size. Other types go without and are read back with count 0.
  const bool explicitCount = type == VAL_BUFFER || (implied && count != 1);
  unsigned char head[10];
  head[0] = explicitCount ? BIN_VALUE_COUNT : BIN_VALUE;
  putU32(head + 1, nameOut);
  head[5] = static_cast<unsigned char>(type);
  size_t headLength = 6;
  if (explicitCount) {
    putU32(head + 6, count);
    headLength = 10;
  }
  if (!_writeBytes(head, headLength)) return false;

  unsigned char len[4];
  switch (type) {
    case VAL_BOOL: case VAL_INT8: case VAL_UINT8: case VAL_UINT16: case VAL_INT32: case VAL_UINT32:
    case VAL_FLOAT32: case VAL_INT64: {
      const unsigned width = ValueType::elementSize(type);
      if (count == 0) return true;
      // Has to match where _readValueBinary puts elements: a single one lies inside the Value,
      // unless it is a VAL_INT64.
      const bool outOfLine = type == VAL_INT64 || count > 1;
      const unsigned char* src = outOfLine ? v.data.data.bytes : reinterpret_cast<const unsigned char*>(&v.data.data);
      if (!src) return false;
      if constexpr (std::endian::native == std::endian::little) {
        return _writeBytes(src, static_cast<size_t>(count) * width);
      } else {
        for (uint32_t i = 0; i < count; ++i) {
          unsigned char e[8];
          for (unsigned b = 0; b < width; ++b) e[b] = src[i * width + width - 1 - b];
          if (!_writeBytes(e, width)) return false;
        }
        return true;
      }
    }
    case VAL_STRING:
    case VAL_CUSTOM: {
      const char* text = v.data.data.str;
      unsigned char* converted = nullptr;
      if (type == VAL_CUSTOM) {
        if (v.type.converter) {
          // The converter returns the text in a new MEM_TEMP block, which is freed below once
          // written. A value without a converter still holds its raw text, which is written as it
          // is.
          if (!v.type.converter->write(MEM_TEMP, &converted, v.data.data.p) || !converted) return false;
          text = reinterpret_cast<const char*>(converted);
        } else if (!text) {
          return false;
        }
      }
      const size_t length = text ? strlen(text) : 0;
      putU32(len, static_cast<uint32_t>(length));
      // The length is tested before any output, so a text too long for the 4-byte field never gets
      // a shortened length written.
      const bool ok = length <= 0xFFFFFFFFu && _writeBytes(len, 4) && _writeBytes(text, length);
      MemoryManager::Free(MEM_TEMP, converted);
      return ok;
    }
    case VAL_UTF16: {
      const uint16_t* text = v.data.data.utf16;
      const uint32_t units = text ? ValueData::utf16Length(text) : 0;
      putU32(len, units);
      if (!_writeBytes(len, 4)) return false;
      if (units == 0) return true;
      // Reserves room for the whole text up front, as the units are appended two bytes at a time,
      // low byte first on any host.
      if (!_reserveOut(static_cast<size_t>(units) * 2)) return false;
      for (uint32_t i = 0; i < units; ++i) {
        const unsigned char pair[2] = {static_cast<unsigned char>(text[i] & 0xFF), static_cast<unsigned char>(text[i] >> 8)};
        if (!_writeBytes(pair, 2)) return false;
      }
      return true;
    }
    case VAL_FILE: {
      const HX_FILE_REF* refs = v.data.data.file;
      if (count > 0 && !refs) return false;
      for (uint32_t i = 0; i < count; ++i) {
        // References are stored by file name. One that is not valid or has no name is written as
        // length 0, which reads back as -1.
        const char* name = File::valid(refs[i]) ? File::getFilename(refs[i]) : nullptr;
        const size_t length = name ? strlen(name) : 0;
        putU32(len, static_cast<uint32_t>(length));
        if (!_writeBytes(len, 4) || !_writeBytes(name, length)) return false;
      }
      return true;
    }
    case VAL_BUFFER:
      if (count == 0) return true;
      return v.data.data.bytes && _writeBytes(v.data.data.bytes, count);
    default:
      return false;
  }
}

// Appends the 19-byte header (15 characters of magic and four zero bytes), the name table and the
// tree.
bool gvFile::_saveBinary() {
  static const unsigned char header[19] = {'H', 'X', '_', 'G', 'V', 'F', '_', 'B', 'I', 'N',
                                           '_', '0', '0', '0', '1', 0,   0,   0,   0};
  if (!_writeBytes(header, sizeof(header))) return false;
  gvIdMap map;
  // A starting size, not a limit: 64 expected names give 256 slots, and put() enlarges the map
  // beyond 128 entries.
  if (!map.init(64)) {
    map.free();
    return false;
  }
  m_idMap = &map;
  m_writeFailed = false;
  const bool ok = _buildOutputIdentTable() && _writeGroupBinary(m_root);
  map.free();
  m_idMap = nullptr;
  // The table can exist even when building it or writing the tree failed, so it is destroyed
  // regardless of ok.
  if (m_outputIdents) {
    m_outputIdents->~IdentifierTable<MEM_GVF>();
    MemoryManager::Free(MEM_GVF, m_outputIdents);
    m_outputIdents = nullptr;
  }
  return ok;
}
