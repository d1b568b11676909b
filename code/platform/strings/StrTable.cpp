// String table: loading of string files, lookups, run-time entries and
// string-variable files.
#include "platform/strings/StrTable.h"

#include <bit>

#include "math/Math.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/log/logServer.h"
#include "platform/strings/str.h"
#include "platform_linux/Mutex.h"

// Maps UTF-16 keys to texts through a chained hash table over pooled entries. Entries made by load
// hold offsets and lengths, and their units are read from the file, which stays open, when a key
// is compared or a text fetched; entries made by insert own both strings in memory. Variable files
// add a level on top: a name leads to the entry whose key is the variable's own text. load and
// removeAll empty everything, variable files included, so load has to come before insert and
// loadVariableFile.
StrTable* g_strTable = nullptr;

namespace {

constexpr int kPoolInitSize = 128;
constexpr int kPoolGrowSize = 32;
// Units compared per read when a key is checked against the file.
constexpr uint32_t kCompareChunk = 64;

// Built from single bytes, so the result depends neither on the host's byte order nor on
// alignment.
inline uint16_t readU16LE(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t readU32LE(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes of a UTF-8 sequence by its lead byte, as the table's own encoder and
// older tables wrote them (one code point kept in 16 bits).
inline uint32_t utf8SequenceLength(unsigned char lead) {
  // A lead of 0xE2 (226) gives 3. Stray continuation bytes, 0x80 to 0xBF, count as sequences of
  // one byte.
  if (lead > 251) return 6;
  if (lead > 247) return 5;
  if (lead > 239) return 4;
  if (lead > 223) return 3;
  if (lead > 191) return 2;
  return 1;
}

// Decodes one code point at *p (never past the terminator) and advances.
inline uint16_t decodeUtf8(const unsigned char*& p) {
  // Indexed by sequence length, which is at least 1, so entry 0 only fills the place.
  static const unsigned char kLeadMask[7] = {0, 0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  // *p must not be the terminator, because the first byte is consumed untested; callers check *p
  // or count the units beforehand.
  const uint32_t len = utf8SequenceLength(*p);
  uint32_t cp = *p++ & kLeadMask[len];
  // E2 82 AC goes through 0x2 and 0x82 to 0x20AC. A terminator inside a sequence ends it early
  // with the bits gathered so far.
  for (uint32_t k = 1; k < len && *p; ++k) cp = (cp << 6) | (*p++ & 0x3F);
  return static_cast<uint16_t>(cp & 0xFFFF);
}

// Scans the units from offset to their 0 unit inside size bytes; false when
// the terminator does not lie inside. *end receives the offset after it.
bool scanUnits(const unsigned char* data, unsigned long size, unsigned long offset, uint32_t* length,
               unsigned long* end) {
  unsigned long at = offset;
  // Moves by whole units from offset: the bytes 41 00 00 00 at offset 12 give length 1 and end 16.
  // Two zero bytes that straddle units are no terminator.
  while (at + 2 <= size) {
    if (data[at] == 0 && data[at + 1] == 0) {
      const unsigned long units = (at - offset) / 2;
      // Keeps the length plus its terminator within 32 bits.
      if (units > 0xFFFFFFFEul) return false;
      *length = static_cast<uint32_t>(units);
      *end = at + 2;
      return true;
    }
    at += 2;
  }
  return false;
}

}  // namespace

StrTable::StrTable(int buckets) : m_pool(kPoolInitSize, kPoolGrowSize) {
  m_pool.initialize();
  if (buckets < 1) buckets = 1;
  m_buckets = static_cast<_UniqueString**>(
      MemoryManager::Alloc(MEM_STRINGS, sizeof(_UniqueString*) * static_cast<unsigned long>(buckets)));
  // Without an array, find answers null and insert answers -1; a later load can still supply one.
  if (m_buckets) {
    memset(m_buckets, 0, sizeof(_UniqueString*) * static_cast<unsigned long>(buckets));
    m_bucketCount = buckets;
  } else {
    TW_LOG_ERROR("^RFailed to allocate %d buckets.^^\f", buckets);
  }
}

StrTable::~StrTable() {
  // Has to come before the array is freed, as the entries are reached through its chains.
  removeAll(true);
  if (m_buckets) MemoryManager::Free(MEM_STRINGS, m_buckets);
  m_buckets = nullptr;
  m_bucketCount = 0;
  if (g_strTable == this) g_strTable = nullptr;
}

uint32_t StrTable::hash(const uint16_t* key, uint32_t* length) {
  // Each unit takes h to h * 33 + unit, wrapping at 32 bits: the key "A" gives 5381 * 33 + 65 =
  // 177638. load repeats these steps on the file's bytes, so the two must change together or
  // loaded keys are no longer found.
  uint32_t h = 5381;
  uint32_t n = 0;
  if (key)
    for (; key[n]; ++n) h = h * 33u + key[n];
  if (length) *length = n;
  return h;
}

// --- Loading -----------------------------------------------------------------

bool StrTable::_fail(const char* name, const char* why, unsigned char* buffer) {
  // buffer is load's temporary copy, or null when the scan ran on the open file's own memory.
  if (buffer) MemoryManager::Free(MEM_TEMP, buffer);
  // Also closes m_file, so a failed load leaves an empty table.
  removeAll(true);
  TW_LOG_ERROR("^Y%s^^: ^R%s^^\f", name ? name : "(null)", why);
  return false;
}

bool StrTable::load(const HX_FILE_REF& file) {
  removeAll(true);
  const char* name = File::getFilename(file);
  // The file is opened whole: its keys and texts are then read from memory
  // (or from a cached archive's view) instead of through a system call each.
  m_file = File::open(file, "rb", true);
  if (!m_file) return _fail(name, "File not found.", nullptr);

  // The bytes to scan: the open buffer itself, or a temporary copy.
  const unsigned long size = File::length(m_file);
  const unsigned char* data = nullptr;
  unsigned char* temp = nullptr;
  // data then belongs to the open file and temp stays null, so the exits below have nothing to
  // free.
  if ((m_file->kind == HX_FILE_KIND_BUFFER || m_file->kind == HX_FILE_KIND_VIEW) && m_file->buffer) {
    data = m_file->buffer->data;
    if (m_file->buffer->size != size) return _fail(name, "Short read.", nullptr);
  } else {
    temp = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, size ? size : 1));
    if (!temp) return _fail(name, "Out of memory.", nullptr);
    if (File::seek(m_file, 0, 0) != 0 || File::read(temp, 1, size, m_file) != size)
      return _fail(name, "Short read.", temp);
    data = temp;
  }

  if (size < sc_magicLength || memcmp(data, sc_magic, sc_magicLength) != 0)
    return _fail(name, "Not a string table (wrong magic).", temp);
  if (size < sc_headerSize) return _fail(name, "Truncated header.", temp);

  // Every record takes at least two terminators: a count the file cannot
  // hold is refused before anything is allocated for it.
  const uint32_t count = readU32LE(data + sc_magicLength);
  // Four bytes is the least a record takes: 10 bytes after the header allow a count of 2. Dividing
  // the size avoids an overflow in count * 4, and the header test above keeps the subtraction from
  // wrapping.
  if (static_cast<unsigned long>(count) > (size - sc_headerSize) / 4)
    return _fail(name, "Entry count exceeds the file's size.", temp);

  // Validate every record before the table changes.
  unsigned long at = sc_headerSize;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t keyLength = 0, textLength = 0;
    unsigned long keyEnd = 0, textEnd = 0;
    if (at >= size || !scanUnits(data, size, at, &keyLength, &keyEnd) ||
        !scanUnits(data, size, keyEnd, &textLength, &textEnd))
      return _fail(name, "Truncated or unterminated record.", temp);
    at = textEnd;
  }

  // Aims at about three entries a chain: 3000 records ask for a prime near 1000.
  const int buckets = static_cast<int>(Math::getNearestPrime(count / 3));
  _UniqueString** array = static_cast<_UniqueString**>(
      MemoryManager::Alloc(MEM_STRINGS, sizeof(_UniqueString*) * static_cast<unsigned long>(buckets)));
  // The old array is released only once the new one exists. Its chains are empty since removeAll,
  // so nothing has to be moved.
  if (!array) return _fail(name, "Out of memory (buckets).", temp);
  memset(array, 0, sizeof(_UniqueString*) * static_cast<unsigned long>(buckets));
  if (m_buckets) MemoryManager::Free(MEM_STRINGS, m_buckets);
  m_buckets = array;
  m_bucketCount = buckets;

  // Grow the pool in one chunk to hold every record: few chunks keep the
  // release by number cheap.
  const int needed = static_cast<int>(count) - (m_pool.getSize() - m_pool.getCount());
  if (needed > 0 && count < 0x7FFFFFFFu) {
    const int last = m_pool.getSize() + needed - 1;
    if (m_pool.allocAt(last)) m_pool.freeIndex(last);
  }

  at = sc_headerSize;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t keyLength = 0, textLength = 0;
    unsigned long keyEnd = 0, textEnd = 0;
    // The results need no test, as the same bytes passed the validation above.
    scanUnits(data, size, at, &keyLength, &keyEnd);
    scanUnits(data, size, keyEnd, &textLength, &textEnd);
    int number = -1;
    if (_UniqueString* e = _newEntry(&number)) {
      e->flags = 0;
      e->key.offset = at;
      e->keyLength = keyLength;
      e->text.offset = keyEnd;
      e->textLength = textLength;
      uint32_t h = 5381;
      // Leaves the terminator out, as hash does: a one-unit key at offset 12 has keyEnd 16, so
      // only the unit at 12 is hashed.
      for (unsigned long u = at; u + 2 < keyEnd; u += 2) h = h * 33u + readU16LE(data + u);
      e->hash = h;
      // Equal keys are not looked for. Each entry goes to the head of its chain, so the last
      // record with a key is the one found.
      _pushEntry(e);
    }
    at = textEnd;
  }

  // Only the scan copy goes; m_file stays open because the entries refer to it by offset.
  if (temp) MemoryManager::Free(MEM_TEMP, temp);
  return true;
}

// Gives a blank entry that is in no chain yet. The caller fills it, hash included, before
// _pushEntry; until then removeAll cannot reach it.
StrTable::_UniqueString* StrTable::_newEntry(int* number) {
  _UniqueString* e = m_pool.alloc(number);
  if (!e) return nullptr;
  e->number = *number;
  e->next = nullptr;
  e->flags = 0;
  e->key.offset = 0;
  e->text.offset = 0;
  e->keyLength = e->textLength = 0;
  e->hash = 0;
  return e;
}

void StrTable::_pushEntry(_UniqueString* e) {
  // Needs a bucket array and the final hash: a later change of either would leave the entry in the
  // wrong chain.
  _UniqueString*& head = m_buckets[e->hash % static_cast<uint32_t>(m_bucketCount)];
  e->next = head;
  head = e;
  ++m_entryCount;
}

// --- Reading entries -----------------------------------------------------------

bool StrTable::_readUnits(uintptr_t offset, uint32_t length, uint16_t* out) const {
  if (!m_file) return false;
  // Seeks on each call, so the result does not depend on where an earlier read left the file.
  if (File::seek(m_file, static_cast<unsigned long>(offset), 0) != 0) return false;
  if (length == 0) return true;
  if (File::read(out, 2, length, m_file) != length) return false;
  // Units are little-endian in the file; a big-endian host swaps them in place so that callers
  // compare and copy native units.
  if constexpr (std::endian::native == std::endian::big) {
    for (uint32_t i = 0; i < length; ++i) {
      const unsigned char* b = reinterpret_cast<const unsigned char*>(out + i);
      out[i] = readU16LE(b);
    }
  }
  return true;
}

bool StrTable::_keyEquals(const _UniqueString* e, const uint16_t* key, uint32_t length) const {
  // The cheapest test comes first and spares a file read for keys of another length.
  if (e->keyLength != length) return false;
  if (e->inMemory()) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e->key.utf8);
    uint32_t i = 0;
    for (; *p; ++i) {
      // Compares unit by unit while decoding, so no temporary copy of the key is needed.
      if (i >= length || decodeUtf8(p) != key[i]) return false;
    }
    return i == length;
  }
  uint16_t chunk[kCompareChunk];
  for (uint32_t done = 0; done < length;) {
    // A key of 150 units is read as 64, 64 and 22, stopping at the first chunk that differs.
    const uint32_t n = length - done < kCompareChunk ? length - done : kCompareChunk;
    // A failed read counts as no match, so the search goes on along the chain.
    if (!_readUnits(e->key.offset + 2ul * done, n, chunk)) return false;
    if (memcmp(chunk, key + done, n * 2ul) != 0) return false;
    done += n;
  }
  return true;
}

const StrTable::_UniqueString* StrTable::_get(const _UniqueString* head, const uint16_t* key, uint32_t h,
                                              uint32_t length) const {
  for (const _UniqueString* e = head; e; e = e->next)
    if (e->hash == h && _keyEquals(e, key, length)) return e;
  return nullptr;
}

const StrTable::_UniqueString* StrTable::_get(const _UniqueString* head, const uint16_t* key) const {
  if (!key) return nullptr;
  uint32_t length = 0;
  const uint32_t h = hash(key, &length);
  return _get(head, key, h, length);
}

const StrTable::_UniqueString* StrTable::find(const uint16_t* key) const {
  // Guards the modulo below against a count of zero.
  if (!key || !m_buckets || m_bucketCount <= 0) return nullptr;
  uint32_t length = 0;
  const uint32_t h = hash(key, &length);
  return _get(m_buckets[h % static_cast<uint32_t>(m_bucketCount)], key, h, length);
}

bool StrTable::_getTranslatedString(const _UniqueString* e, uint16_t*& text, int category) const {
  text = nullptr;
  if (!e) return false;
  if (e->inMemory()) {
    const uint32_t n = str::length(e->text.utf16);
    // The caller receives a block of its own and has to free it under the same category.
    uint16_t* out = static_cast<uint16_t*>(MemoryManager::Alloc(category, (n + 1ul) * 2));
    if (!out) return false;
    if (n) memcpy(out, e->text.utf16, n * 2ul);
    out[n] = 0;
    text = out;
    return true;
  }
  if (!m_file) return false;
  uint16_t* out = static_cast<uint16_t*>(MemoryManager::Alloc(category, (e->textLength + 1ul) * 2));
  if (!out) return false;
  if (!_readUnits(e->text.offset, e->textLength, out)) {
    // text is still null here, so the caller gets no pointer to the freed block.
    MemoryManager::Free(category, out);
    return false;
  }
  out[e->textLength] = 0;
  text = out;
  return true;
}

bool StrTable::_getValueString(const _UniqueString* e, uint16_t*& key, int category) const {
  key = nullptr;
  if (!e) return false;
  if (e->inMemory()) {
    uint32_t n = 0;
    // The first pass only counts units; the second decodes again into a block of exactly that
    // size.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(e->key.utf8); *p; ++n) decodeUtf8(p);
    uint16_t* out = static_cast<uint16_t*>(MemoryManager::Alloc(category, (n + 1ul) * 2));
    if (!out) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(e->key.utf8);
    for (uint32_t i = 0; i < n; ++i) out[i] = decodeUtf8(p);
    out[n] = 0;
    key = out;
    return true;
  }
  if (!m_file) return false;
  uint16_t* out = static_cast<uint16_t*>(MemoryManager::Alloc(category, (e->keyLength + 1ul) * 2));
  if (!out) return false;
  if (!_readUnits(e->key.offset, e->keyLength, out)) {
    MemoryManager::Free(category, out);
    return false;
  }
  out[e->keyLength] = 0;
  key = out;
  return true;
}

bool StrTable::translate(const uint16_t* key, uint16_t*& text, int category) const {
  // An unknown key passes null on, which ends as false with a null text.
  return _getTranslatedString(find(key), text, category);
}

// --- Run-time entries ----------------------------------------------------------

int StrTable::insert(const uint16_t* key, const uint16_t* text) {
  if (!key || !m_buckets || m_bucketCount <= 0) return -1;
  uint32_t length = 0;
  const uint32_t h = hash(key, &length);
  _UniqueString*& head = m_buckets[h % static_cast<uint32_t>(m_bucketCount)];
  // An existing key wins, whether it came from the file or from an earlier insert: the new text is
  // ignored and the old number returned.
  if (const _UniqueString* found = _get(head, key, h, length)) return found->number;

  // The key as UTF-8: one, two or three bytes a unit.
  unsigned long bytes = 1;
  // Surrogates are encoded one by one, so U+1F600 takes 3 + 3 bytes instead of 4, and decodeUtf8
  // gives the same two units back. The initial 1 is for the terminator. These sizes must match the
  // branches of the encoder below.
  for (uint32_t i = 0; i < length; ++i) bytes += key[i] < 0x80 ? 1 : key[i] < 0x800 ? 2 : 3;
  char* utf8 = static_cast<char*>(MemoryManager::Alloc(MEM_STRINGS, bytes));
  // Without a text the key stands in for it, so the entry translates to itself.
  const uint16_t* source = text ? text : key;
  const uint32_t textLength = str::length(source);
  uint16_t* copy = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_STRINGS, (textLength + 1ul) * 2));
  int number = -1;
  // Both blocks and the entry are obtained before any chain changes, so a failure leaves the table
  // as it was.
  _UniqueString* e = (utf8 && copy) ? _newEntry(&number) : nullptr;
  if (!e) {
    MemoryManager::Free(MEM_STRINGS, utf8);
    MemoryManager::Free(MEM_STRINGS, copy);
    TW_LOG_ERROR("^ROut of memory.^^\f");
    return -1;
  }
  unsigned char* o = reinterpret_cast<unsigned char*>(utf8);
  for (uint32_t i = 0; i < length; ++i) {
    const uint16_t c = key[i];
    if (c < 0x80) {
      *o++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
      *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
  }
  *o = 0;
  memcpy(copy, source, (textLength + 1ul) * 2);

  // Tells the readers and removeAll to use the pointers; without the flag the same fields are
  // taken for file offsets.
  e->flags = _UniqueString::FLAG_IN_MEMORY;
  e->key.utf8 = utf8;
  e->keyLength = length;
  e->text.utf16 = copy;
  e->textLength = textLength;
  e->hash = h;
  _pushEntry(e);
  // Only texts of new entries are gathered: a known key has returned earlier, and load adds none.
  if (m_collectAlphabet) m_alphabet.addText(copy);
  return number;
}

// --- Emptying ------------------------------------------------------------------

void StrTable::_freeVariableFile(VariableFile* vf) {
  // The names belong to the variable file. The entries its slots point to belong to the table and
  // are left alone.
  for (VariableMap::Node* n = vf->map.getFirst(); n; n = n->next) MemoryManager::Free(MEM_STRINGS, n->value.name);
  vf->map.clear();
  delete vf;
}

void StrTable::removeAll(bool freeTexts) {
  // Variable files go first, because their slots point to entries that are released below.
  while (m_variables) {
    VariableFile* next = m_variables->next;
    _freeVariableFile(m_variables);
    m_variables = next;
  }
  for (int b = 0; b < m_bucketCount && m_buckets; ++b) {
    _UniqueString* e = m_buckets[b];
    m_buckets[b] = nullptr;
    while (e) {
      // Read before the entry is reset and its slot handed back to the pool.
      _UniqueString* next = e->next;
      // File entries hold offsets in these fields, which must not reach Free.
      if (freeTexts && e->inMemory()) {
        MemoryManager::Free(MEM_STRINGS, e->key.utf8);
        MemoryManager::Free(MEM_STRINGS, e->text.utf16);
      }
      e->key.offset = 0;
      e->text.offset = 0;
      e->flags = 0;
      e->next = nullptr;
      m_pool.freeIndex(e->number);
      e = next;
    }
  }
  if (m_file) File::close(m_file);
  m_file = nullptr;
  m_entryCount = 0;
}

void StrTable::forEachEntry(void (*fn)(const _UniqueString*, void*), void* context) const {
  // Entries come bucket by bucket, in no key order. fn must not remove the entry it is given,
  // since its next link is read after the call.
  if (!fn) return;
  for (int b = 0; b < m_bucketCount && m_buckets; ++b)
    for (const _UniqueString* e = m_buckets[b]; e; e = e->next) fn(e, context);
}

// --- Variables -----------------------------------------------------------------

bool StrTable::loadVariableFile(const HX_FILE_REF& file) {
  // A file already in the list is not read again, even if its content has changed since.
  for (VariableFile* vf = m_variables; vf; vf = vf->next)
    if (vf->file == file) return true;
  const char* fileName = File::getFilename(file);

  // The shared document of the file when the data-file factory runs, else a
  // private one read here.
  AssetRef ref;
  gvFile* doc = nullptr;
  gvFile* own = nullptr;
  bool loaded = false;
  if (g_gvFileFactory && File::valid(file)) {
    // The factory hands out a reference in ref, which each path below must release; own stays null
    // on this route.
    gvFile::Info* info = new gvFile::Info(file);
    if (info && g_gvFileFactory->create(info, &ref)) doc = static_cast<gvFile*>(ref.getAsset());
    if (doc) loaded = doc->isLoaded() || doc->load();
  } else if (File::valid(file)) {
    own = new gvFile();
    if (HX_FILE* f = own ? File::open(file, "rb", true) : nullptr) {
      const unsigned long size = File::length(f);
      if ((f->kind == HX_FILE_KIND_BUFFER || f->kind == HX_FILE_KIND_VIEW) && f->buffer) {
        loaded = own->load(f->buffer->data, size);
      } else if (unsigned char* temp = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, size + 1))) {
        loaded = File::read(temp, 1, size, f) == size && own->load(temp, size);
        MemoryManager::Free(MEM_TEMP, temp);
      }
      File::close(f);
    }
    doc = own;
  }
  if (!doc || !loaded) {
    // The reference may be held even though loading failed, so it is released here too.
    if (!ref.isEmpty()) g_gvFileFactory->release(&ref);
    delete own;
    TW_LOG_ERROR("^Y%s^^: File not found.\f", fileName ? fileName : "(null)");
    return false;
  }

  VariableFile* vf = new VariableFile();
  bool ok = vf != nullptr;
  if (ok) {
    vf->file = file;
    // Held while the document's values are walked. It ends with this block, before the document is
    // released or deleted.
    MutexLock lock(doc->getLock());
    const gvGroup* root = doc->getRoot();
    static const uint16_t kEmpty[1] = {0};
    for (const gvValue* v = root ? root->firstValue : nullptr; v && ok; v = v->next) {
      // Array values and values of other types are passed over without failing the load.
      if (v->value.getType() != VAL_UTF16 || v->value.type.isArray()) continue;
      const char* name = gvFile::GetIdentifierValue(v->name);
      if (!name) continue;
      const uint16_t* text = v->value.data.data.utf16 ? v->value.data.data.utf16 : kEmpty;
      // The text serves as the key. If the table already holds it, for instance from the string
      // file, the variable takes that entry and its translation; otherwise the new entry gives the
      // text itself.
      const int number = insert(text, text);
      _UniqueString* entry = number >= 0 ? m_pool.get(number) : nullptr;
      if (!entry) {
        ok = false;
        break;
      }
      const size_t n = strlen(name);
      char* copy = static_cast<char*>(MemoryManager::Alloc(MEM_STRINGS, n + 1));
      if (!copy) {
        ok = false;
        break;
      }
      memcpy(copy, name, n + 1);
      StrVariable* slot = vf->map.insert(copy);
      if (!slot) {
        MemoryManager::Free(MEM_STRINGS, copy);
        ok = false;
        break;
      }
      if (slot->name) {
        MemoryManager::Free(MEM_STRINGS, copy);  // a repeated name keeps the first copy, takes the new entry
      } else {
        slot->name = copy;
      }
      slot->entry = entry;
    }
  }
  // The document is no longer needed: names were copied and the texts live in the table's entries.
  if (!ref.isEmpty()) g_gvFileFactory->release(&ref);
  delete own;
  if (!ok) {
    // Frees the names and the map only; entries inserted before the failure stay in the table.
    if (vf) _freeVariableFile(vf);
    TW_LOG_ERROR("^Y%s^^: ^ROut of memory.^^\f", fileName ? fileName : "(null)");
    return false;
  }
  // The newest file goes to the front, so its names hide equal names of files loaded earlier.
  vf->next = m_variables;
  m_variables = vf;
  return true;
}

bool StrTable::variableExists(const char* name) const {
  if (!name || !*name) return false;
  for (const VariableFile* vf = m_variables; vf; vf = vf->next)
    if (vf->map.contains(name)) return true;
  return false;
}

uint16_t* StrTable::translateVariable(const char* name, uint16_t*& text, int category) const {
  text = nullptr;
  if (!name || !*name) return nullptr;
  for (const VariableFile* vf = m_variables; vf; vf = vf->next) {
    if (const StrVariable* v = vf->map.find(name)) {
      if (_getTranslatedString(v->entry, text, category)) return text;
      // The first file that knows the name decides: if its text cannot be fetched, older files are
      // not tried and the empty text follows.
      break;
    }
  }
  // An unknown name yields an allocated empty text, which the caller must free like a real one; a
  // null or empty name has already returned null without allocating.
  text = static_cast<uint16_t*>(MemoryManager::Alloc(category, 2));
  if (text) text[0] = 0;
  return text;
}

int StrTable::getVariableFileCount() const {
  int n = 0;
  for (const VariableFile* vf = m_variables; vf; vf = vf->next) ++n;
  return n;
}
