// The registered scope of the city game: every class of the game names
// Tarnwick::s_typeInfo as its enclosing scope.
#pragma once

#include "platform/reflect/Register.h"

HX_NAMESPACE_DECLARE(Tarnwick)
