/*
 * Defines members of vyr::fx from the enclosing namespace by qualified names, plus two C-linkage
 * functions that return their argument.
 */
#include "mid/mid.h"

namespace vyr {

int fx::qualified(const std::string& s) { return int(s.size()); }

int fx::Planted::method(const std::string& s) const { return value_ + int(s.size()); }

int fx::api_planted(int n) { return n; }

}  // namespace vyr

extern "C" int FX_planted_export(int code) { return code; }
extern "C" int FX_listed_export(int code) { return code; }
