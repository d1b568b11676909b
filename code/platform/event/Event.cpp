// Registration of the engine's own event classes.
#include "platform/event/Event.h"

HX_CLASS_IMPL_ROOT(Event) {}
HX_CLASS_IMPL_EX(GlobalEvent, "GlobalEvent", nullptr, &Event::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(Command, Event) {}
HX_CLASS_IMPL(UserCommand, Command) {}
HX_CLASS_IMPL(evRefreshCommands, Event) {}
