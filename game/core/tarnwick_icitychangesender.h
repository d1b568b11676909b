// The mix-in through which the terrain and zone layers announce which cells
// changed; the city view, its overlays and the power layer listen and redo
// only those cells. A sender clears its sending flag to change cells silently
// (previews, bulk edits).
#pragma once

#include <cstdint>

#include "engine/game/GameEvent.h"
#include "game/core/Tarnwick.h"

namespace Tarnwick {

class ICityChangeSender {
  HX_INTERFACE(ICityChangeSender)
public:
  // The common base of the city change events.
  class geCityChange : public GameEvent {
    HX_CLASS(geCityChange)
  public:
    geCityChange() {}
  };
  // One cell changed.
  class geCellChanged : public geCityChange {
    HX_CLASS(geCellChanged)
  public:
    geCellChanged(uint32_t x_ = 0, uint32_t z_ = 0) : x(x_), z(z_) {}
    uint32_t x;
    uint32_t z;
  };
  // A rectangle of cells changed; x1 and z1 are inclusive.
  class geCellsChanged : public geCityChange {
    HX_CLASS(geCellsChanged)
  public:
    geCellsChanged(uint32_t x0_ = 0, uint32_t z0_ = 0, uint32_t x1_ = 0, uint32_t z1_ = 0)
        : x0(x0_), z0(z0_), x1(x1_), z1(z1_) {}
    uint32_t x0;
    uint32_t z0;
    uint32_t x1;
    uint32_t z1;
  };
  // Every cell changed (dispatched directly by a sender that replaces all cells).
  class geAllCellsChanged : public geCityChange {
    HX_CLASS(geAllCellsChanged)
  public:
    geAllCellsChanged() {}
  };

  ICityChangeSender() : m_sending(true) {}
  virtual ~ICityChangeSender() {}

  // Sends a geCellChanged for the cell while the sending flag is set; true either way.
  bool PostCellChanged(unsigned int x, unsigned int z);
  // Sends a geCellsChanged for the rectangle (inclusive corners, also for a
  // single cell) while the sending flag is set; true either way.
  bool PostCellChanged(unsigned int x0, unsigned int z0, unsigned int x1, unsigned int z1);

  bool IsSendingCityChanges() const { return m_sending; }
  void SetSendingCityChanges(bool sending) { m_sending = sending; }

protected:
  // Delivers the event to the sender's listeners.
  virtual void _dispatchCityChangeEvent(const geCityChange* event) = 0;

  bool m_sending;  // the sending flag
};

}  // namespace Tarnwick
