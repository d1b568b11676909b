// Damages a saved game the way a bad disk or a hand edit would: the game tree
// of the file read back into a data-file document, changed by the caller, and
// written back stored (not deflated) with a fresh checksum, so the load sees
// exactly the changed tree.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/compress/Data.h"
#include "platform/gv/gvFile.h"
#include "platform/memory/MemoryManager.h"

namespace shelltest {

inline uint32_t savedU32(const std::vector<unsigned char>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline void putSavedU32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}

// The first group of `type` (any when null) and `name` (any when null)
// anywhere below g, depth first.
inline gvGroup* findSavedGroup(gvGroup* g, const char* type, const char* name = nullptr) {
  for (gvGroup* c = g ? g->firstChild : nullptr; c; c = c->next) {
    const char* t = gvFile::GetIdentifierValue(c->type);
    const char* n = identIsNone(c->name) ? nullptr : gvFile::GetIdentifierValue(c->name);
    if ((!type || (t && !strcmp(t, type))) && (!name || (n && !strcmp(n, name)))) return c;
    if (gvGroup* below = findSavedGroup(c, type, name)) return below;
  }
  return nullptr;
}

// The value `name` of group g.
inline gvValue* findSavedValue(gvGroup* g, const char* name) {
  for (gvValue* v = g ? g->firstValue : nullptr; v; v = v->next) {
    const char* n = gvFile::GetIdentifierValue(v->name);
    if (n && !strcmp(n, name)) return v;
  }
  return nullptr;
}

// Takes the value `name` out of group g (as a save from before it was kept);
// false when g lacks it.
inline bool removeSavedValue(gvGroup* g, const char* name) {
  gvValue* before = nullptr;
  for (gvValue* v = g ? g->firstValue : nullptr; v; before = v, v = v->next) {
    const char* n = gvFile::GetIdentifierValue(v->name);
    if (!n || strcmp(n, name)) continue;
    (before ? before->next : g->firstValue) = v->next;
    if (g->lastValue == v) g->lastValue = before;
    return true;
  }
  return false;
}

// Rewrites the game tree of the saved game at path through edit (false from
// edit, or a file that does not read, fails the call).
inline bool EditSavedGame(const std::string& path, const std::function<bool(gvFile&, gvGroup* root)>& edit) {
  std::vector<unsigned char> file;
  {
    std::ifstream in(path, std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (file.size() < 24) return false;
  const uint32_t headerSize = savedU32(file, 8), stored = savedU32(file, 12), size = savedU32(file, 16);
  if (24ull + headerSize + stored > file.size()) return false;
  std::vector<unsigned char> game(size);
  unsigned char* body = file.data() + 24 + headerSize;
  if (stored == size) std::copy(body, body + size, game.begin());
  else if (!Data::Decompress(body, stored, game.data(), size)) return false;

  std::unique_ptr<gvFile> doc(new gvFile);
  if (!doc->load(game.data(), game.size()) || !doc->getRoot()) return false;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  {
    MutexLock lock(doc->getLock());
    if (!edit(*doc, doc->getRoot())) return false;
  }
  if (!doc->save(true, &out, &outSize, MEM_TEMP)) return false;

  file.resize(24 + headerSize);
  file.insert(file.end(), out, out + outSize);
  putSavedU32(file, 12, uint32_t(outSize));
  putSavedU32(file, 16, uint32_t(outSize));
  putSavedU32(file, 20, uint32_t(crc32_z(0L, out, outSize)));
  MemoryManager::Free(MEM_TEMP, out);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(file.data()),
                                                                 std::streamsize(file.size()));
  return true;
}

}  // namespace shelltest
