// Object serialisation of profile data and saved games: one object to a
// binary data-file buffer and back, through the object serialisation of the
// data-file layer.
#include "common/LinkedList.h"
#include "platform/object/objSerial.h"
#include "platform/profile/ProfileIO.h"

namespace ProfileIO {

bool serialiseObject(objSerial* object, unsigned char** buffer, unsigned long* size, int category) {
  *buffer = nullptr;
  *size = 0;
  LinkedList<objSerial*, 0> list;
  if (object && !list.append(object)) return false;
  return objSerial::save(&list, true, buffer, size, category);
}

bool deserialiseObjects(LinkedList<objSerial*, 0>* out, unsigned char* buffer, unsigned long size) {
  return objSerial::load(out, buffer, size);
}

}  // namespace ProfileIO
