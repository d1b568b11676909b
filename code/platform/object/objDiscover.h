// One instance of every registered class below a base, added as children:
// how the graphics driver manager finds its drivers and the image processor
// its codecs, without a list that names them.
#pragma once

class Class;
class objNode;

// Logs title, then adds to parent (each after its last child) one instance of
// every class derived from base, each direct subclass followed by its own
// subclasses, in registry order, logging each scoped name. Stops at the
// first class that cannot be allocated as an objNode or added (logged) and
// answers false; also false, with nothing added, past kMaxDiscovered classes.
bool objAddSubclassInstances(objNode* parent, const Class* base, const char* title);

constexpr int kMaxDiscovered = 64;
