// A list of high scores that data files can hold: rank, name and score per
// entry. Registered for loading, saving and copying; nothing fills it in code.
#pragma once

#include "platform/object/objTree.h"

class HighscoreTable : public objTree {
  HX_CLASS(HighscoreTable)
public:
  class Entry : public objTree {
    HX_CLASS(Entry)
  public:
    Entry() : m_rank(0), m_name(nullptr), m_score(0) {}
    // Frees the name, then destroys the node.
    void destroy() override;
    ~Entry() override;

    int m_rank;
    char* m_name;
    long long m_score;
  };

  HighscoreTable() : m_unused(0) {}

private:
  [[maybe_unused]] unsigned char m_unused;
};
