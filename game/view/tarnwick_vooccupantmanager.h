// The occupant view: the visual of one occupant manager of the city. The
// city view creates one for each manager and drives it with the zoom, the
// view rotation, underground ghosting, the per-refresh redraw decision and
// the season tint.
#pragma once

#include "engine/ui/uiContainer.h"
#include "engine/visual/VisualObject.h"
#include "game/core/Tarnwick.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"

namespace Tarnwick {

class goOccupant;
class goOccupantManager;
class OccupantSprite;

class voOccupantManager : public uiContainer, public VisualObject {
  HX_CLASS(voOccupantManager)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  voOccupantManager();
  ~voOccupantManager() override;

  // The bound occupant manager, or null.
  goOccupantManager* getOccupantManager() const;

  virtual void _addGameObject(GameObject* object) override;
  virtual void _removeGameObject(GameObject* object) override;
  virtual enScene* _getScene() override { return this; }
  // The per-refresh redraw decision; true.
  virtual bool refresh(const Rectf& visible, const Recti& visibleCells, bool& rendered, bool skip);
  // Sends the season tint; true.
  virtual bool refreshColor();

  // A new zoom marks the view dirty.
  void setZoomLevel(float zoom);
  float getZoomLevel() const { return m_zoom; }
  // Re-places every sprite for the new view rotation; true.
  bool setRotation(sg::e_rotation oldRotation, sg::e_rotation newRotation);
  // False when the value does not change.
  bool setGhosting(bool on);
  bool getGhosting() const { return m_ghosting; }
  // True with sprite set when the occupant's sprite is hit at the point.
  bool hitTestOccupant(const goOccupant* occupant, const Vec2f& point, OccupantSprite** sprite) const;

protected:
  float m_zoom;
  bool m_ghosting;
  bool m_dirty;
};

}  // namespace Tarnwick
