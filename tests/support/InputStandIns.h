// Stand-in input devices for the UI tests and `tw-render ui`: the game has
// only the handheld, but the class contexts also bind "Keyboard", "Mouse"
// and "x360Controller" inputs. Registered before the input module adds its
// contexts, so those bindings map and scripted keys, axes and the wheel reach
// their handlers through the host entry.
#pragma once

class inpModule;

namespace twui {

// Adds the three devices with one instance each. False when a device or an
// instance is refused (a device of the same name already registered).
bool addStandInDevices(inpModule* module);

}  // namespace twui
