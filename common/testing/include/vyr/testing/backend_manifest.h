// A back-end's manifest (its unsupported.list) as the tests read it: the exports it
// answers without the DBMS. A shared suite skips a case that needs one of them.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vyr::testing {

// The export names of a manifest: the first word of each line that is not a comment
// (#), a directive (%) or blank. Empty when the file cannot be read; `ok` tells.
inline std::set<std::string> read_unsupported_manifest(const std::string& path, bool* ok = nullptr) {
  std::set<std::string> names;
  std::ifstream in(path);
  if (ok) *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name[0] == '#' || name[0] == '%') continue;
    names.insert(name);
  }
  return names;
}

// The names of the interface's export list (platform/types/backend_exports.list): the
// first word of each line that is not a comment.
inline std::set<std::string> read_export_list(const std::string& path, bool* ok = nullptr) {
  return read_unsupported_manifest(path, ok);
}

// The first of `needed` that the manifest lists, or "" when the back-end offers them all.
inline std::string first_unsupported(const std::set<std::string>& manifest, const std::vector<std::string>& needed) {
  for (const std::string& e : needed)
    if (manifest.count(e)) return e;
  return "";
}

}  // namespace vyr::testing
