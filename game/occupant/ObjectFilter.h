// A filter over objects of one kind: its first operation accepts (true) or
// skips an object. Look-ups that collect objects take one.
#pragma once

template <class T>
class ObjectFilter {
public:
  virtual bool Test(const T* object) = 0;
  virtual ~ObjectFilter() {}
};
