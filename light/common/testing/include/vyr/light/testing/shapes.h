// Test helpers of the light back-ends for spatial values: the definition text of an
// authority code, a coordinate reference with its own definition buffer, and WKB.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"

namespace lighttest {

inline std::string wkt_of(int32_t code) {
  std::vector<char> text(16384);
  RqObject* cs = rq_factory_coordsys(code);
  if (!cs) return "";
  rq_coordsys_to_string(cs, text.data(), text.size());
  rq_coordsys_del(cs);
  return text.data();
}

// A coordinate reference with a malloc'ed definition buffer, freed with it.
struct Ref {
  KxCoordRef* ref = nullptr;
  explicit Ref(const char* text = nullptr) {
    KxCoordRefCreate(&ref);
    ref->description = static_cast<char*>(std::calloc(1, 3072));
    if (text) std::strncpy(ref->description, text, 3071);
  }
  ~Ref() {
    std::free(ref->description);
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

// A little-endian WKB point.
inline std::vector<uint8_t> wkb_point(double x, double y) {
  std::vector<uint8_t> out(21);
  out[0] = 1;
  const uint32_t type = 1;
  std::memcpy(&out[1], &type, 4);
  std::memcpy(&out[5], &x, 8);
  std::memcpy(&out[13], &y, 8);
  return out;
}

}  // namespace lighttest
