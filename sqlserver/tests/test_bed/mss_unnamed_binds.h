// The hand-scripted road cases whose scripts do not yet name the values their statements
// bind. The bed holds every other case to its values (a statement that binds and is
// matched without them is a fault); for these it drops that fault alone. The list only
// shrinks: a case leaves it once its script names its values.
#pragma once

#include <set>
#include <sstream>
#include <string>

namespace mssbed {

inline bool binds_unnamed(const std::string& suite_case) {
  static const std::set<std::string> cases = {
      "MainRoadOnSqlServer.CountriesMadeLoadedReadInABoxAndEditedInAVersion",
  };
  return cases.count(suite_case) > 0;
}

// The driver's faults without those of statements matched without their values.
inline std::string without_unnamed_binds(const std::string& faults) {
  static const std::string unnamed = "statement binds values its script entry does not name: ";
  std::istringstream in(faults);
  std::string out, line;
  bool skipping = false;
  while (std::getline(in, line)) {
    if (line.rfind(unnamed, 0) == 0) skipping = true;
    if (!skipping) out += line + "\n";
    // The fault ends with the values bound.
    if (skipping && line.rfind("  bound: ", 0) == 0) skipping = false;
  }
  return out;
}

}  // namespace mssbed
