// The city view's data overlays.
#include "game/view/tarnwick_vocity.h"

#include "game/view/tarnwick_voterrainlayer.h"

namespace Tarnwick {

void voCity::setActiveOverlay(e_Overlay overlay) {
  if (overlay == m_activeOverlay) return;
  m_activeOverlay = overlay;
  m_overlayDirty = Recti{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  m_refreshRequested = true;
}

void voCity::_buildOverlay(const Recti&) {}
uint16_t voCity::_overlayCode(e_Overlay, int, int) const { return 0xFFFF; }
uint8_t voCity::_overlayPalette(e_Overlay) { return 0; }
void voCity::_growOverlayDirty(int, int, int, int) {}
void voCity::_setOverlayListeners(bool) {}
e_evResult voCity::_onOverlayLayerUpdated(const goCityLayer::geAreaUpdated*) { return EV_RESULT_HANDLED; }
e_evResult voCity::_onZoneCellChange(const ICityChangeSender::geCellChanged*) { return EV_RESULT_HANDLED; }
e_evResult voCity::_onZoneCellsChange(const ICityChangeSender::geCellsChanged*) { return EV_RESULT_HANDLED; }
e_evResult voCity::_onZoneAllCellsChange(const ICityChangeSender::geAllCellsChanged*) { return EV_RESULT_HANDLED; }
e_evResult voCity::_onOccupantInserted(const goOccupantManager::geInserted*) { return EV_RESULT_HANDLED; }
e_evResult voCity::_onOccupantRemoved(const goOccupantManager::geRemoved*) { return EV_RESULT_HANDLED; }

}  // namespace Tarnwick
