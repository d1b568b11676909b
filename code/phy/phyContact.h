// The records of one physics step: contact points and pairs found by the
// narrow phase, candidate pairs of the broad phase, and the narrow-phase data
// (one for the module, one per worker) whose pools hold the contacts until the
// results have been fetched.
#pragma once

#include "math/Vec3f.h"
#include "phy/phyPool.h"

namespace phy {

class Actor;

struct ContactPoint {
  Vec3f normal;
  Vec3f point;
  float depth;
  ContactPoint* next;
};

struct ContactPair {
  Actor* a;
  Actor* b;
  ContactPoint* first;
  int count;
  ContactPair* next;

  // Takes a zeroed point from the pool and pushes it at the head; null when
  // the pool is refused memory.
  template <class Pool>
  ContactPoint* pushPoint(Pool& pool) {
    ContactPoint* p = pool.alloc();
    if (!p) return nullptr;
    p->next = first;
    first = p;
    ++count;
    return p;
  }
};

struct PruningPair {
  Actor* a;
  Actor* b;
  PruningPair* next;
};

struct PruningPairList {
  PruningPair* first;
  PruningPair* last;
  PruningPairList* next;
  int count;
  PruningPair* current;  // the pair under narrow-phase test
  ContactPair* firstContact;
  ContactPair* lastContact;

  void addPair(PruningPair* pair) {
    pair->next = nullptr;
    if (last) last->next = pair;
    else first = pair;
    last = pair;
    ++count;
  }
  // Appends a contact pair, giving it the current pair's actors.
  void addContactPair(ContactPair* pair) {
    if (current) {
      pair->a = current->a;
      pair->b = current->b;
    }
    pair->next = nullptr;
    if (lastContact) lastContact->next = pair;
    else firstContact = pair;
    lastContact = pair;
  }
};

struct NarrowPhaseData {
  PruningPairList* list = nullptr;
  BlockPool<ContactPair, 3276> pairs;
  BlockPool<ContactPoint, 2048> points;

  void reset() {
    list = nullptr;
    pairs.reset();
    points.reset();
  }
};

}  // namespace phy
