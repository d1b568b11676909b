// The device-less sprite fixture with the city-view additions: sprite sheets
// and visual files written by the generator, visual files loaded through the
// data-file layer.
#pragma once

#include <string>

#include "gfx/sprite/SpriteTestSupport.h"
#include "platform/object/objSerial.h"
#include "support/OccupantSpriteFiles.h"

class ViewSpriteFixture : public SpriteTest {
protected:
  // The registered file reference of dir/name.
  HX_FILE_REF fileOf(const std::string& name) const {
    return File::registerFilename((dir + "/" + name).c_str(), false);
  }
  // A sprite sheet in the scratch folder; answers its file name ("name.spr").
  std::string sheet(const std::string& name, const twtest::SpriteSheetSpec& spec) {
    twtest::writeSpriteSheet(dir, name, spec);
    return name + ".spr";
  }
  // Loads dir/name (written from text) as an object of the class or of a
  // class derived from it; null when nothing loads. The caller destroys it.
  template <class T>
  T* loadVisual(const std::string& name, const std::string& text) {
    twtest::writeTextFile(dir, name, text);
    return static_cast<T*>(objSerial::_load(fileOf(name), &T::s_typeInfo));
  }
};
