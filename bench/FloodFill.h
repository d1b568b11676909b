// The benchmarks' plain flood fill: the anchor beside a network preview.
#pragma once

#include <cstdint>
#include <vector>

namespace twbench {

// Fills 4-connected from `start` over the cells marked 1 of a side × side
// grid (row x, column z at x * side + z), marking them 2; answers how many it
// reached. `stack` is scratch space the caller keeps between runs.
inline int FloodFill(std::vector<uint8_t>& grid, int side, int start, std::vector<int>& stack) {
  int reached = 0;
  stack.push_back(start);
  grid[start] = 2;
  while (!stack.empty()) {
    const int c = stack.back();
    stack.pop_back();
    ++reached;
    const int x = c / side, z = c % side;
    const int next[4][2] = {{x - 1, z}, {x + 1, z}, {x, z - 1}, {x, z + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= side || n[1] >= side) continue;
      uint8_t& g = grid[n[0] * side + n[1]];
      if (g == 1) {
        g = 2;
        stack.push_back(n[0] * side + n[1]);
      }
    }
  }
  return reached;
}

}  // namespace twbench
