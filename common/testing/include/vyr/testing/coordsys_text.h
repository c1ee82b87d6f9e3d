// A coordinate system's definition as the projection library writes it, as a bed
// compares it with what the DBMS's catalogue keeps.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vyr/proj/rq.h"

namespace vyr::testing {

// The definition of the library's system `code`; "" for a code it does not know.
inline std::string coordsys_definition(int32_t code) {
  RqObject* cs = rq_factory_coordsys(code);
  if (!cs) return "";
  std::string text(4096, '\0');
  const int32_t written = rq_coordsys_to_string(cs, text.data(), text.size());
  rq_coordsys_del(cs);
  if (written < 0) return "";
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace vyr::testing
