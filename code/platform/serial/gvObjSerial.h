// Object loading and saving through data files: the objSerialIO table that
// the object layer calls, installed when this library is loaded.
#pragma once

#include "platform/gv/gvFileIter.h"
#include "platform/object/objSerial.h"

class objNode;

// The data-file side of objSerial. Its table is installed during static
// initialisation (install() does it again and is harmless); the application
// tells it its build configuration and settings file through the two hooks.
class gvObjSerial {
public:
  gvObjSerial() = delete;

  // Installs the table with objSerial::setIO; true.
  static bool install();

  // The application's current configuration id (0..5, -1 none): objects whose
  // "CONFIG_META" group excludes it are not loaded. Default: none.
  typedef int (*ConfigurationFunc)();
  static void setConfigurationFunc(ConfigurationFunc fn);
  static int getConfiguration();
  // The settings file name (null: this application has none). Default: none.
  typedef const char* (*SettingsFileFunc)();
  static void setSettingsFileFunc(SettingsFileFunc fn);
  static const char* getSettingsFile();

  // --- The operations of the table --------------------------------------
  // The values of one object in table order (the iterator's mode decides
  // reading or writing); the number read or written.
  static int _updateValues(objSerial* self, gvFileIter* it, bool settings);
  static int _loadObject(objSerial* self, gvFileIter* it, bool settings);
  static bool _postLoadObject(objSerial* self, gvFileIter* it, bool settings);
  static bool _preSaveObject(objSerial* self, gvFileIter* it, objSerial* reference, bool settings);
  static int _saveObject(objSerial* self, gvFileIter* it, objSerial* reference, bool settings);
  static bool _postSaveObject(objSerial* self, gvFileIter* it, objSerial* reference, bool settings);
  static bool loadSettings(objSerial* self);
  static bool saveSettings(objSerial* self);
  static Class* getRootClass(HX_FILE_REF file);
  static bool loadFile(objSerial* self, HX_FILE_REF file);
  static objSerial* loadClass(HX_FILE_REF file, const Class* cls);
  static bool loadList(LinkedList<objSerial*, 0>* out, unsigned char* data, unsigned long size);
  static bool saveList(LinkedList<objSerial*, 0>* objects, bool binary, unsigned char** out, unsigned long* outSize,
                       int category);
};
