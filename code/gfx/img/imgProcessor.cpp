// The image processor: codec discovery through the type registry, the file
// read and the decoder choice.
#include "gfx/img/imgProcessor.h"

#include <cstring>

#include "gfx/img/imgDecoder.h"
#include "gfx/img/imgEncoder.h"
#include "platform/log/logServer.h"
#include "platform/object/objDiscover.h"
#include "platform_linux/Mutex.h"

namespace img {

// Class flag 4 (recorded), as the engine's own trees.
HX_CLASS_IMPL_EX(Processor, "Processor", &img::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 4) {
  // These four families match the four _discover calls in __initialize; keep both lists in step.
  REG_CHILD_FILTER("img::Encoder", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("img::Decoder", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("img::Converter", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("img::GenericConverter", CHILD_FILTER_ALLOW);
}

Processor* Processor::s_processor = nullptr;
int Processor::s_refCount = 0;

namespace {
// Guards the instance and its count: textures load on loader threads too.
Mutex& instanceMutex() {
  // Constructed on the first call, so it is ready however early the processor is asked for; C++11
  // makes that construction thread-safe.
  static Mutex m;
  return m;
}
}  // namespace

// The lock is held through the whole creation, so a second thread asking meanwhile waits and then
// gets a processor whose codecs are already in place. The count is set to 1 only after
// __initialize succeeds, and a later call just raises it.
Processor* Processor::s_instance() {
  MutexLock lock(instanceMutex());
  if (s_processor) {
    ++s_refCount;
    return s_processor;
  }
  Processor* p = new Processor;
  if (!p) return nullptr;
  s_processor = p;
  if (!p->__initialize()) {
    // The pointer is cleared so that the next call tries again from scratch. The qualified destroy
    // skips Processor::destroy, whose reference counting does not apply to a processor that was
    // never handed out.
    s_processor = nullptr;
    p->objTree::destroy();
    return nullptr;
  }
  s_refCount = 1;
  return p;
}

// With two references the first call lowers the count to 1 and returns; the second reaches 0,
// clears the pointer and goes on to the teardown. The pointer is cleared under the lock, so a
// later s_instance builds a new processor instead of returning this one. The tree itself is
// destroyed after the lock is given back.
void Processor::destroy() {
  {
    MutexLock lock(instanceMutex());
    if (this == s_processor && --s_refCount > 0) return;
    if (this == s_processor) {
      s_processor = nullptr;
      s_refCount = 0;
    }
  }
  objTree::destroy();
}

bool Processor::__initialize() {
  const char* name = getClass()->getScopedName();
  TW_LOG_INFO("\n^WInitializing[ ^B%s^^ ]...^^\f", name);
  logServer::s_logPush();
  // All four run, so that the log lists every family.
  bool ok = _discover(&Encoder::s_typeInfo, "Detected Encoders:");
  // The call stands left of && so that an earlier failure cannot short-circuit it away, while ok
  // still remembers that failure.
  ok = _discover(&Decoder::s_typeInfo, "Detected Decoders:") && ok;
  ok = _discover(&Converter::s_typeInfo, "Detected Converters:") && ok;
  ok = _discover(&GenericConverter::s_typeInfo, "Detected Generic Converters:") && ok;
  logServer::s_logPop();
  if (ok) TW_LOG_INFO("^WInitialization[ ^B%s^^ ]: ^GSuccess^^^^\n\f", name);
  else TW_LOG_ERROR("^WInitialization[ ^B%s^^ ]: ^RFailed!^^^^\n\f", name);
  return ok;
}

bool Processor::_discover(const Class* base, const char* title) {
  return objAddSubclassInstances(this, base, title);
}

bool Processor::decode(Data* image, HX_FILE_REF file, Decoder** used) {
  if (used) *used = nullptr;
  const char* name = File::getFilename(file);
  if (!name) name = "";
  HX_FILE* f = File::valid(file) ? File::open(file, "rb", true) : nullptr;
  if (!f) {
    TW_LOG_ERROR("^RFile not found: ^Y%s^^.^^\f", name);
    return false;
  }
  const unsigned long length = File::length(f);
  // The upper bound keeps the later cast to the 32-bit size of _decode lossless.
  if (length == 0 || length > 0xFFFFFFFFul) {
    File::close(f);
    TW_LOG_ERROR("^RFile is empty:^^ ^Y%s^^.^^\f", name);
    return false;
  }
  // A whole-file open gives the bytes in memory; any other kind of file is
  // read through the file layer into a buffer of its own.
  const uint8_t* bytes = nullptr;
  uint8_t* owned = nullptr;
  if (f->kind == HX_FILE_KIND_BUFFER || f->kind == HX_FILE_KIND_VIEW) {
    // These bytes are borrowed from the open file, so it may be closed only after _decode has
    // returned; owned stays null on this path.
    bytes = f->buffer->data;
  } else {
    owned = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_TEMP, length));
    // A failed allocation or a short read leaves bytes null, which skips decoding but still passes
    // through the shared log line and cleanup below.
    if (owned && File::read(owned, 1, length, f) == length) bytes = owned;
  }
  bool ok = false;
  if (bytes) ok = _decode(image, bytes, static_cast<uint32_t>(length), file, used);
  if (!ok) TW_LOG_ERROR("^RFailed to decode file: ^Y%s^^.^^\f", name);
  MemoryManager::Free(MEM_TEMP, owned);
  File::close(f);
  return ok;
}

bool Processor::_decode(Data* image, const uint8_t* bytes, uint32_t size, HX_FILE_REF file, Decoder** used) {
  if (used) *used = nullptr;
  if (!image) return false;
  image->reset();
  image->file = file;
  // A decoder's success counts only for an image of an allowed size.
  auto reads = [&](Decoder* d) {
    return d->decode(image, bytes, size) && isSizeAllowed(image->width, image->height);
  };
  Decoder* guessed = _guessDecoder(file);
  // The decoder picked by extension gets the first try. If it fails or yields a disallowed size,
  // the loop offers the bytes to the other decoders in child order, skipping the one already
  // tried, so a file with a wrong or missing extension can still be read.
  Decoder* reader = guessed && reads(guessed) ? guessed : nullptr;
  for (objNode* c = getChildren(); !reader && c; c = c->getNext()) {
    Decoder* d = hxCast<Decoder>(c);
    if (d && d != guessed && reads(d)) reader = d;
  }
  const bool ok = reader != nullptr;
  if (used) *used = reader;
  if (!ok) {
    image->reset();
    return false;
  }
  image->file = file;  // decoders may reset the record
  return true;
}

template <class T, class Fn>
T* Processor::_findChild(Fn accept) const {
  // Child order decides between several matches: the first accepted one wins.
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    T* t = hxCast<T>(c);
    if (t && accept(t)) return t;
  }
  return nullptr;
}

namespace {
const char* extensionOf(const char* name) {
  // The last dot counts: "wall.old.tga" gives "tga". A name ending in a dot gives an empty string,
  // not null, so the callers still search with it.
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  return dot ? dot + 1 : nullptr;
}
}  // namespace

Decoder* Processor::_guessDecoder(HX_FILE_REF file) const {
  const char* ext = extensionOf(File::getFilename(file));
  if (!ext) return nullptr;
  return _findChild<Decoder>([ext](Decoder* d) { return d->isExtensionSupported(ext); });
}

Encoder* Processor::_guessEncoder(const char* name) const {
  const char* ext = extensionOf(name);
  if (!ext) return nullptr;
  return _findChild<Encoder>([ext](Encoder* e) { return e->isExtensionSupported(ext); });
}

bool Processor::convert(Converter::Data* request) {
  if (!request) return false;
  const Class* wanted = request->getConverterClass();
  // The class must be identical; a converter derived from the wanted class does not match.
  Converter* c = _findChild<Converter>([wanted](Converter* k) { return k->getClass() == wanted; });
  if (!c) return false;
  if (!c->outputToDst() && request->getDst()) request->getDst()->reset();
  return c->convert(request);
}

bool Processor::convertGeneric(Data* dst, const Data* src) {
  if (!dst || !src) return false;
  GenericConverter* c =
      _findChild<GenericConverter>([src](GenericConverter* k) { return k->isSrcFormatSupported(src->format); });
  if (!c) return false;
  // dst is reset before src is read, so the two must be different records.
  dst->reset();
  dst->file = src->file;
  return c->convert(dst, src);
}

}  // namespace img
