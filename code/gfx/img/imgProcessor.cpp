// The image processor: codec discovery through the type registry, the file
// read and the decoder choice.
#include "gfx/img/imgProcessor.h"

#include <cstring>

#include "gfx/img/imgDecoder.h"
#include "platform/log/logServer.h"

namespace img {

// Class flag 4 (recorded), as the engine's own trees.
HX_CLASS_IMPL_EX(Processor, "Processor", &img::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 4) {
  REG_CHILD_FILTER("img::Encoder", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("img::Decoder", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("img::Converter", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("img::GenericConverter", CHILD_FILTER_ALLOW);
}

Processor* Processor::s_processor = nullptr;
int Processor::s_refCount = 0;

Processor* Processor::s_instance() {
  if (s_processor) {
    ++s_refCount;
    return s_processor;
  }
  Processor* p = new Processor;
  if (!p) return nullptr;
  s_processor = p;
  if (!p->__initialize()) {
    s_processor = nullptr;
    p->objTree::destroy();
    return nullptr;
  }
  s_refCount = 1;
  return p;
}

void Processor::destroy() {
  if (this == s_processor && --s_refCount > 0) return;
  if (this == s_processor) {
    s_processor = nullptr;
    s_refCount = 0;
  }
  objTree::destroy();
}

bool Processor::__initialize() {
  const char* name = getClass()->getScopedName();
  logServer::s_logInformation("\n^WInitializing[ ^B%s^^ ]...^^\f", name);
  logServer::s_logPush();
  // The encoder, converter and generic converter families join here when
  // their base classes exist.
  const bool ok = _discover(&Decoder::s_typeInfo, "Detected Decoders:");
  logServer::s_logPop();
  if (ok) logServer::s_logInformation("^WInitialization[ ^B%s^^ ]: ^GSuccess^^^^\n\f", name);
  else logServer::s_logError("^WInitialization[ ^B%s^^ ]: ^RFailed!^^^^\n\f", name);
  return ok;
}

namespace {
struct ClassList {
  const Class* items[64];
  int count;
  bool overflow;
  void add(const Class* c) {
    if (count < 64) items[count++] = c;
    else overflow = true;
  }
};
void addDerived(const Class* c, void* ctx) { static_cast<ClassList*>(ctx)->add(c); }
}  // namespace

bool Processor::_discover(const Class* base, const char* title) {
  logServer::s_logInformation("%s\f", title);
  logServer::s_logPush();
  ClassList list{{}, 0, false};
  for (Namespace* rec = Namespace::getList(); rec; rec = rec->getNextRecord()) {
    const Class* c = rec->getClass();
    if (!c || c->getParent() != base) continue;
    list.add(c);
    c->getDerivedClasses(&addDerived, &list);
  }
  bool ok = !list.overflow;
  for (int i = 0; ok && i < list.count; ++i) {
    const char* scoped = list.items[i]->getScopedName();
    Base* b = list.items[i]->allocate();
    objNode* node = b && b->getClass()->isA(&objNode::s_typeInfo) ? static_cast<objNode*>(static_cast<Object*>(b))
                                                                  : nullptr;
    if (!node) {
      if (b) b->destroy();
      logServer::s_logError("Class::allocate( ^Y%s^^): ^RFailed!^^\f", scoped);
      ok = false;
    } else if (!_addChild(node, getLastChild())) {
      logServer::s_logError("_addChild( ^Y%s^^): ^RFailed!^^\f", scoped);
      node->destroy();
      ok = false;
    } else {
      logServer::s_logInformation("^Y%s^^\f", scoped);
    }
  }
  logServer::s_logPop();
  return ok;
}

bool Processor::decode(Data* image, HX_FILE_REF file) {
  const char* name = File::getFilename(file);
  if (!name) name = "";
  HX_FILE* f = File::valid(file) ? File::open(file, "rb", true) : nullptr;
  if (!f) {
    logServer::s_logError("img::Processor::decode(): ^RFile not found: ^Y%s^^.^^\f", name);
    return false;
  }
  const unsigned long length = File::length(f);
  if (length == 0 || length > 0xFFFFFFFFul) {
    File::close(f);
    logServer::s_logError("img::Processor::decode(): ^RFile is empty:^^ ^Y%s^^.^^\f", name);
    return false;
  }
  // A whole-file open gives the bytes in memory; any other kind of file is
  // read through the file layer into a buffer of its own.
  const uint8_t* bytes = nullptr;
  uint8_t* owned = nullptr;
  if (f->kind == HX_FILE_KIND_BUFFER || f->kind == HX_FILE_KIND_VIEW) {
    bytes = f->buffer->data;
  } else {
    owned = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, length));
    if (owned && File::read(owned, 1, length, f) == length) bytes = owned;
  }
  bool ok = false;
  if (bytes) ok = _decode(image, bytes, static_cast<uint32_t>(length), file);
  if (!ok) logServer::s_logError("img::Processor::decode(): ^RFailed to decode file: ^Y%s^^.^^\f", name);
  MemoryManager::Free(MEM_TEMP, owned);
  File::close(f);
  return ok;
}

bool Processor::_decode(Data* image, const uint8_t* bytes, uint32_t size, HX_FILE_REF file) {
  if (!image) return false;
  image->reset();
  image->file = file;
  Decoder* guessed = _guessDecoder(file);
  bool ok = guessed && guessed->decode(image, bytes, size);
  for (objNode* c = getChildren(); !ok && c; c = c->getNext()) {
    Decoder* d = hxCast<Decoder>(c);
    if (!d || d == guessed) continue;
    ok = d->decode(image, bytes, size);
  }
  if (!ok) {
    image->reset();
    return false;
  }
  image->file = file;  // decoders may reset the record
  return true;
}

Decoder* Processor::_guessDecoder(HX_FILE_REF file) const {
  const char* name = File::getFilename(file);
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  if (!dot) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    Decoder* d = hxCast<Decoder>(c);
    if (d && d->isExtensionSupported(dot + 1)) return d;
  }
  return nullptr;
}

}  // namespace img
