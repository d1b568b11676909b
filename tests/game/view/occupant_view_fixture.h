// A headless occupant view: an occupant manager of a 64-cell city without a
// city, a view bound to it, buildings and road pieces whose visual files come
// from the generator, and a recorder of the render-target events.
#pragma once

#include <string>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "platform/serial/IInstanceObject.h"
#include "view_sprite_fixture.h"

// Counts the render-target events of a view.
class RedrawRecorder : public Object {
public:
  explicit RedrawRecorder(EventHandler& h) : m_h(h) {
    h.addListener<&RedrawRecorder::onFull>(this);
    h.addListener<&RedrawRecorder::onPartial>(this);
    h.addListener<&RedrawRecorder::onColor>(this);
  }
  ~RedrawRecorder() override { m_h.removeListeners(this); }
  e_evResult onFull(const Tarnwick::Event_Update_OccupantRenderTarget*) { ++full; return EV_RESULT_HANDLED; }
  e_evResult onPartial(const Tarnwick::Event_UpdatePartial_OccupantRenderTarget*) { ++partial; return EV_RESULT_HANDLED; }
  e_evResult onColor(const Tarnwick::Event_UpdateColor_OccupantRenderTarget* e) {
    ++color;
    lastColor = e->colour;
    return EV_RESULT_HANDLED;
  }
  void reset() { full = partial = color = 0; }
  int full = 0, partial = 0, color = 0;
  RGBAf lastColor{0, 0, 0, 0};

private:
  EventHandler& m_h;
};

class OccupantViewFixture : public ViewSpriteFixture {
protected:
  static constexpr int kCells = 64;
  void SetUp() override;
  int m_cells = kCells;  // the manager's side, set before SetUp
  void TearDown() override;

  // A data file of a w by d building (h cells high) drawn from the visual.
  HX_FILE_REF dataFile(unsigned w, unsigned d, unsigned h = 1, const std::string& visual = "bldg.gvf",
                       const char* cls = "Tarnwick::goBuilding::Data");
  // A building inserted at (x, z) (the manager holds it), its sprite built.
  Tarnwick::goBuilding* place(unsigned x, unsigned z, unsigned w = 1, unsigned d = 1, unsigned h = 1,
                              const std::string& visual = "bldg.gvf");
  // A frame of the view's refresh at the whole city (rendered or not).
  bool refresh(bool rendered = true);
  Rectf cityRect() const { return {-1000, -1000, 1000, 1000}; }

  AssetFactory m_factory{"InstanceObjects", 31};
  Tarnwick::goOccupantManager* manager = nullptr;
  Tarnwick::voOccupantManager* view = nullptr;
  RedrawRecorder* recorder = nullptr;
  std::vector<Tarnwick::goOccupant*> placed;
};
