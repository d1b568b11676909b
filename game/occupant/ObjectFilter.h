// A filter over objects of one kind: its first operation accepts (true) or
// skips an object. Look-ups that collect objects take one.
#pragma once

// In the game's namespace: the user-interface traces have a filter of the
// same name at global scope, and views include both.
namespace Tarnwick {

template <class T>
class ObjectFilter {
public:
  virtual bool Test(const T* object) = 0;
  virtual ~ObjectFilter() {}
};

}  // namespace Tarnwick
