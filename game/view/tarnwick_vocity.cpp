// The city view's global.
#include "game/view/tarnwick_vocity.h"

voCity* g_vocity = nullptr;
