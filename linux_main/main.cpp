// Program entry of Tarnwick on Linux.
#include <cstdio>

int main() {
  std::printf("Tarnwick\n");
  return 0;
}
