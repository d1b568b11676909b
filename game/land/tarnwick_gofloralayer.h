// The flora layer: creates trees from its tree set, picks their kind from the
// land they stand on, thickens and prices them, and puts them back into the
// city after a game is loaded (the trees are the layer's children).
#pragma once

#include <cstdint>

#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/cTW3CityCoord.h"
#include "game/land/tarnwick_goflora.h"
#include "platform/file/File.h"

namespace Tarnwick {

class OccupantSet;

class goFloraLayer : public goCityLayer {
  HX_CLASS(goFloraLayer)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  goFloraLayer();

  // Loads the tree set named by "FloraSet" (when it names a file) and sets
  // the bounds from the city's cell counts.
  bool _Init(bool newCity) override;
  // Destroys the loaded tree set.
  bool _Shutdown() override;
  // Every tree child, in order, bound to its data and inserted into the
  // surface manager; false at the first failure.
  bool RestoreOccupants() override;

  // A tree of that type (<= 4) and density (<= 8) from the first matching set
  // entry; adopted by the layer unless the city previews. False (out null)
  // without a set, an entry or a tree class.
  bool CreateOccupant(int32_t type, int32_t density, goFlora*& out);
  // The tree kind the land of the cell calls for (draws on the global random state).
  goFlora::e_Type SelectFloraType(const cTW3CityCoord& coord);
  // Whether a tree may be planted or thickened on the cell, and its price.
  bool EstimateFloraCost(const cTW3CityCoord& coord, uint32_t& cost);
  // Puts a tree of that density on the cell, replacing the tree there. Every
  // check passes before the old tree is removed: a refusal changes nothing.
  bool SetFloraDensity(const cTW3CityCoord& coord, int32_t density);
  // Thickens the cell's tree by one step (up to kMediumHeavy), or plants one.
  bool IncreaseFlora(const cTW3CityCoord& coord);
  // The tree tool: estimate, check the funds, thicken and pay; nothing
  // changes and nothing is charged when any step would fail.
  bool PlaceFlora(const cTW3CityCoord& coord);

  OccupantSet* GetFloraSet() const { return m_set; }
  const cTW3CityBounds& GetMapBounds() const { return m_mapBounds; }

  HX_FILE_REF m_floraSet;  // "FloraSet"

private:
  // The tree standing on the cell, or null.
  goFlora* _treeAt(const cTW3CityCoord& coord, goOccupant** other = nullptr) const;
  // Everything SetFloraDensity checks before it changes the map: the old
  // tree (or null), and the type and the data the new one takes.
  bool _checkSetDensity(const cTW3CityCoord& coord, int32_t density, goFlora*& old, int32_t& type) const;
  // The first set entry of that type and density, or null.
  const goOccupant::Data* _findData(int32_t type, int32_t density) const;

  OccupantSet* m_set;
  cTW3CityBounds m_lastCellBounds;
  cTW3CityBounds m_mapBounds;
};

}  // namespace Tarnwick
