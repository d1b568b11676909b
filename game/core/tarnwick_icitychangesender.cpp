// City change events and their posting.
#include "game/core/tarnwick_icitychangesender.h"

namespace Tarnwick {

// Event classes carry class flag 4 (recorded) like the engine's own events.
HX_INTERFACE_IMPL_EX(ICityChangeSender, "ICityChangeSender", &Tarnwick::s_typeInfo) {}
// The shared base of the three events below; it carries no cell data itself.
HX_CLASS_IMPL_EX(ICityChangeSender::geCityChange, "geCityChange", &ICityChangeSender::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
// The parent type given here follows the C++ base class, so the two must change together.
HX_CLASS_IMPL_EX(ICityChangeSender::geCellChanged, "geCellChanged", &ICityChangeSender::s_typeInfo,
                 &ICityChangeSender::geCityChange::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(ICityChangeSender::geCellsChanged, "geCellsChanged", &ICityChangeSender::s_typeInfo,
                 &ICityChangeSender::geCityChange::s_typeInfo, HX_ALLOC, 4) {}
// Neither PostCellChanged overload sends this one.
HX_CLASS_IMPL_EX(ICityChangeSender::geAllCellsChanged, "geAllCellsChanged", &ICityChangeSender::s_typeInfo,
                 &ICityChangeSender::geCityChange::s_typeInfo, HX_ALLOC, 4) {}

// The event lives on the stack, so the pointer passed on is valid only during the dispatch call.
// With sending off, no event is built.
bool ICityChangeSender::PostCellChanged(unsigned int x, unsigned int z) {
  if (m_sending) {
    const geCellChanged event(x, z);
    _dispatchCityChangeEvent(&event);
  }
  return true;
}

// Corners go out as given, neither sorted nor clamped; (3, 5) to (4, 5) covers two cells.
bool ICityChangeSender::PostCellChanged(unsigned int x0, unsigned int z0, unsigned int x1, unsigned int z1) {
  if (m_sending) {
    const geCellsChanged event(x0, z0, x1, z1);
    _dispatchCityChangeEvent(&event);
  }
  return true;
}

}  // namespace Tarnwick
