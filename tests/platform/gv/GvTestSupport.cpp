// Deep tree comparison for the data-file tests.
#include "GvTestSupport.h"

#include <cmath>
#include <cstring>

namespace gvtest {

// Walks two parsed trees in step and stops at the first difference, leaving a short description of
// it for the caller to print. A group's type and name are compared first, then its values, then
// its children by recursion. Siblings are paired by position, so the same items in another order
// count as different.
static bool same(const char* a, const char* b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); }

static bool valuesEqual(const gvValue* a, const gvValue* b, std::string* why, float tol) {
  const Value& x = a->value;
  const Value& y = b->value;
  const std::string name = text(a->name) ? text(a->name) : "?";
  if (!same(text(a->name), text(b->name))) { *why = "value name " + name; return false; }
  if (x.type.type != y.type.type) { *why = "type of " + name; return false; }
  // The tolerance is relative above 1 and absolute below it: with 0.01, 200 and 201 match (limit
  // 2), and so do 0.001 and 0.005 (limit 0.01).
  if (x.type.type == VAL_FLOAT32 && tol > 0) {
    // Counts 0 and 1 both mean one float stored inline in f32; only larger counts go through the
    // pointer.
    const unsigned n = x.getCount() > 1 ? x.getCount() : 1;
    if (x.getCount() != y.getCount()) { *why = "count of " + name; return false; }
    const float* fa = n > 1 ? static_cast<const float*>(x.data.data.p) : &x.data.data.f32;
    const float* fb = n > 1 ? static_cast<const float*>(y.data.data.p) : &y.data.data.f32;
    for (unsigned i = 0; i < n; ++i)
      if (std::fabs(fa[i] - fb[i]) > tol * std::fmax(1.0f, std::fabs(fa[i]))) { *why = "float " + name; return false; }
    return true;
  }
  if (x.type.type == VAL_CUSTOM) {
    if (!same(x.data.data.str, y.data.data.str)) { *why = "custom text of " + name; return false; }
    return true;
  }
  if (x.type.type == VAL_UNKNOWN) return x.type.count == y.type.count;
  if (x.compare(&y, static_cast<unsigned>(-1)) != 0 || x.getCount() != y.getCount()) {
    *why = "data of " + name;
    return false;
  }
  return true;
}

bool treesEqual(const gvGroup* a, const gvGroup* b, std::string* why, float tol) {
  std::string dummy;
  // From here on every failure can write its reason without a null check.
  if (!why) why = &dummy;
  if (!same(text(a->type), text(b->type)) || !same(text(a->name), text(b->name))) {
    *why = std::string("group ") + (text(a->type) ? text(a->type) : "<root>");
    return false;
  }
  const gvValue* va = a->firstValue;
  const gvValue* vb = b->firstValue;
  for (; va && vb; va = va->next, vb = vb->next)
    if (!valuesEqual(va, vb, why, tol)) return false;
  // The loop ends when either list runs out, so a value left over means unequal lengths.
  if (va || vb) { *why = "value count"; return false; }
  const gvGroup* ca = a->firstChild;
  const gvGroup* cb = b->firstChild;
  for (; ca && cb; ca = ca->next, cb = cb->next)
    if (!treesEqual(ca, cb, why, tol)) return false;
  if (ca || cb) { *why = "child count"; return false; }
  return true;
}

}  // namespace gvtest
