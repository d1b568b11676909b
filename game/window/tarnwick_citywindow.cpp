// The city window.
#include "game/window/tarnwick_citywindow.h"

#include "game/view/tarnwick_vocity.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(CityWindow, "CityWindow", &Tarnwick::s_typeInfo, &uiGameWindow::s_typeInfo, HX_ALLOC, 0) {}

CityWindow::CityWindow() : m_cityView(nullptr) {}

CityWindow::~CityWindow() {}

void CityWindow::setCity(voCity* view) { m_cityView = view; }

}  // namespace Tarnwick
