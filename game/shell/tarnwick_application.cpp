// The city game's application, its mode enumerations and evMoveViewToCell.
#include "game/shell/tarnwick_application.h"

#include <cstring>

#include "game/core/tarnwick_constants.h"
#include "game/shell/tarnwick_profiledata.h"
#include "platform/asset/AssetFactory.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// Defines the application's version text, its per-frame and tear-down steps, and the defaults of
// the view event. The text is an owned copy that setVantoVersion replaces and either _terminate or
// the destructor frees.
const cvtEnum<e_GameMode> s_cvt_e_GameMode_("e_GameMode", GM_TARNWICK, {{"GM_TARNWICK", GM_TARNWICK}});
const cvtEnum<e_EditMode> s_cvt_e_EditMode_("e_EditMode", EM_UNKNOWN,
                                            {{"EM_UNKNOWN", EM_UNKNOWN},
                                             {"EM_TERRAIN_GEN", EM_TERRAIN_GEN},
                                             {"EM_CITY_EDIT", EM_CITY_EDIT}});

// name            member          default
HX_CLASS_IMPL_EX(Application, "Application", &Tarnwick::s_typeInfo, &enApplication::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("VantoVersion", m_vantoVersion);
}

// The body is empty: cell and zoom are plain members, not registered values.
HX_CLASS_IMPL_EX(evMoveViewToCell, "evMoveViewToCell", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo, HX_ALLOC, 4) {}

Application::Application() : m_vantoVersion(nullptr) {}

Application::~Application() {
  MemoryManager::Free(MEM_MAIN, m_vantoVersion);
  m_vantoVersion = nullptr;
}

bool Application::setVantoVersion(const char* version) {
  char* copy = nullptr;
  if (version) {
    const size_t n = std::strlen(version);
    copy = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n + 1));
    if (copy) std::memcpy(copy, version, n + 1);
  }
  // The old text is freed only after the copy is made, so `version` may be the pointer
  // getVantoVersion returned. A null `version` clears the text.
  MemoryManager::Free(MEM_MAIN, m_vantoVersion);
  m_vantoVersion = copy;
  return true;
}

bool Application::_execute(float seconds) {
  AssetFactory::s_garbageCollectAllFactories();
  return enApplication::_execute(seconds);
}

bool Application::_terminate() {
  MemoryManager::Free(MEM_MAIN, m_vantoVersion);
  // Set to null so that the destructor does not free the same text again.
  m_vantoVersion = nullptr;
  return enApplication::_terminate();
}

Profile::Data* Application::allocProfileData() { return new ProfileData; }

// A sender that sets only the cell gets the zoom midway between the two limits.
evMoveViewToCell::evMoveViewToCell()
    : m_cellX(0), m_cellZ(0), m_zoom((Constants::fMinZoomLevel + Constants::fMaxZoomLevel) / 2.0f) {}

}  // namespace Tarnwick
