// What the raster tests' scripts share: a wide text bind as the scripted client names it,
// a row's values, and the two outcome binds every package block adds.
#pragma once

#include <string>
#include <vector>

namespace oraraster {

inline std::string bind(const char* name, const std::string& value) {
  return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

// "<null>" is NULL.
inline std::vector<const char*> values(const std::vector<std::string>& row) {
  std::vector<const char*> v;
  for (const std::string& s : row) v.push_back(s == "<null>" ? nullptr : s.c_str());
  return v;
}

inline std::vector<std::string> outputs(std::vector<std::string> v) {
  v.push_back(":sql_code 3/4=0");
  v.push_back(":error_string 5/1024=");
  return v;
}

}  // namespace oraraster
