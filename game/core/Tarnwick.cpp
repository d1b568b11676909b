// The record of the game's scope "Tarnwick".
#include "game/core/Tarnwick.h"

HX_NAMESPACE_DEFINE(Tarnwick)
