// Object serialisation of profile data and saved games: one object to a
// binary data-file buffer and back, through the object serialisation of the
// data-file layer.
#include "common/LinkedList.h"
#include "platform/log/logServer.h"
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

bool deserialiseOne(unsigned char* buffer, unsigned long size, objSerial** object) {
  *object = nullptr;
  LinkedList<objSerial*, 0> loaded;
  const bool ok = objSerial::load(&loaded, buffer, size);
  const unsigned int count = loaded.getCount();
  objSerial* o = nullptr;
  if (ok && count == 1) {
    loaded.removeHead(&o);
    *object = o;
    return true;
  }
  while (loaded.removeHead(&o)) o->destroy();
  if (ok)
    TW_LOG_ERROR("^Rthe payload holds %u objects where one belongs^^\f", count);
  return false;
}

}  // namespace ProfileIO
