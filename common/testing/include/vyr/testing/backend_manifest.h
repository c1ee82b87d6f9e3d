// A back-end's manifest (its unsupported.list) as the tests read it: the exports it
// answers without the DBMS. A shared suite skips a case that needs one of them.
#pragma once

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vyr::testing {

// The reasons of the manifests this program has read ("<name> ... # <reason>"), by
// export name: a skip names the reason its manifest gives. A program tests one back-end.
inline std::map<std::string, std::string>& manifest_reasons() {
  static std::map<std::string, std::string> reasons;
  return reasons;
}

// The code each entry of the manifests this program has read answers with, where the
// entry names one ("<name> <code>"), by export name: the build's own answer, not the
// generated "not available".
inline std::map<std::string, std::string>& manifest_answers() {
  static std::map<std::string, std::string> answers;
  return answers;
}

// The first word of each line that is not a comment (#), a directive (%) or blank; with
// `reasons`, the words after a '#' that ends an entry line, by that line's first word
// (or, without them, the code the entry answers); with `answers`, the code an entry
// names, by its first word.
inline std::set<std::string> read_listed_names(const std::string& path, bool* ok,
                                               std::map<std::string, std::string>* reasons,
                                               std::map<std::string, std::string>* answers = nullptr) {
  std::set<std::string> names;
  std::ifstream in(path);
  if (ok) *ok = static_cast<bool>(in);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name[0] == '#' || name[0] == '%') continue;
    const size_t hash = name.find('#');
    if (hash != std::string::npos) name.erase(hash);
    names.insert(name);
    if (answers && hash == std::string::npos) {
      std::istringstream rest(line);
      std::string first, answer;
      rest >> first >> answer;
      answer.erase(std::min(answer.find('#'), answer.size()));
      if (!answer.empty() && answer != "notrace") (*answers)[name] = answer;
    }
    if (!reasons) continue;
    const size_t mark = line.find('#');
    const size_t first = mark == std::string::npos ? mark : line.find_first_not_of(" \t", mark + 1);
    const size_t last = line.find_last_not_of(" \t\r");
    if (first != std::string::npos && last >= first) {
      (*reasons)[name] = line.substr(first, last - first + 1);
      continue;
    }
    // Without a reason, an entry's code is the answer the build gives, as its documents
    // say: that is the reason.
    std::string code;
    if (hash == std::string::npos && words >> code && code[0] != '#' && code != "notrace")
      (*reasons)[name] = "answered without the DBMS: " + code.substr(0, code.find('#'));
  }
  return names;
}

// The export names of a manifest; their reasons go to manifest_reasons(), the codes
// they name to manifest_answers(). Empty when the file cannot be read; `ok` tells.
inline std::set<std::string> read_unsupported_manifest(const std::string& path, bool* ok = nullptr) {
  return read_listed_names(path, ok, &manifest_reasons(), &manifest_answers());
}

// The names of the interface's export list (platform/types/backend_exports.list): the
// first word of each line that is not a comment.
inline std::set<std::string> read_export_list(const std::string& path, bool* ok = nullptr) {
  return read_listed_names(path, ok, nullptr);
}

// The first of `needed` that the manifest lists, or "" when the back-end offers them all.
inline std::string first_unsupported(const std::set<std::string>& manifest, const std::vector<std::string>& needed) {
  for (const std::string& e : needed)
    if (manifest.count(e)) return e;
  return "";
}

// Why a case that needs `name` is skipped, with the reason the manifest gives for it.
inline std::string unsupported_message(const std::string& name,
                                       const std::map<std::string, std::string>& reasons = manifest_reasons()) {
  const auto r = reasons.find(name);
  if (r == reasons.end()) return name + " is unsupported on this back-end (its manifest)";
  return name + " is unsupported on this back-end (its manifest: " + r->second + ")";
}

}  // namespace vyr::testing
