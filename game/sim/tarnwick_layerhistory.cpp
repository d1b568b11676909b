// The demand layers' history series.
#include "game/sim/tarnwick_layerhistory.h"

#include "engine/game/enSession.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/core/tarnwick_gographinfo.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Builds a named history graph as a child of a city layer, sets its scale and colour, and later
// feeds it monthly values. The object comes from the session when that can create one, else from a
// plain new.
goGraphInfo* CreateLayerHistory(goCityLayer* layer, const LayerHistorySpec& spec) {
  enSession* session = layer ? layer->getSession() : nullptr;
  GameObject* made = session ? session->CreateGameObject(&goGraphInfo::s_typeInfo, spec.name, nullptr, 0, 0) : nullptr;
  goGraphInfo* history = made ? hxCast<goGraphInfo>(made) : nullptr;
  if (!made) {
    history = new goGraphInfo;
    history->_setName(spec.name);
  }
  // The history must be attached and initialised before it is set up; if either step fails it is
  // destroyed and the caller gets null.
  if (!layer || !history || !layer->_addChild(history, nullptr) || !history->init(0)) {
    if (history) history->destroy();
    TW_LOG_ERROR("%s\f", spec.failText);
    return nullptr;
  }
  // A maximum of 0 selects automatic scaling.
  if (spec.maxValue) {
    history->SetMaxValue(spec.maxValue);
  } else {
    history->SetAutoMaxFactors(spec.autoMin, spec.autoScale);
    history->SetAutoMax(true);
  }
  ColourLayerHistory(history, spec);
  return history;
}

void ColourLayerHistory(goGraphInfo* history, const LayerHistorySpec& spec) {
  if (history) history->SetColor(RGBAf{spec.r / 255.0f, spec.g / 255.0f, spec.b / 255.0f, 1.0f});
}

void PushLayerHistory(goGraphInfo* history, uint32_t value, unsigned month, unsigned year) {
  if (!history) return;
  history->SetMonthData(value);
  if (month != 1) return;
  // The month goes in first because this average draws on it. January 2001 adds a year value,
  // January 2010 a decade value too.
  history->SetYearData(history->GetMonthAverage());
  if (year % 10 == 0) history->SetDecadeData(history->GetYearAverage());
}

}  // namespace Tarnwick
