// vyrfloor: one session's start as the connect floor sends it, as a program of its own
// (the floor of a connect that starts a new server program).
//
//   vyrfloor CONNINFO
#include <cstdio>

#include "bench.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vyrfloor CONNINFO\n");
    return 2;
  }
  const std::string e = vyrbench::floor_connect_once(argv[1]);
  if (e.empty()) return 0;
  std::fprintf(stderr, "vyrfloor: %s\n", e.c_str());
  return 1;
}
