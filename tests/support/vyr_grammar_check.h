// An independent grammar, run by node over the statement texts a test sent: what the
// back-ends that send SQL of a DBMS this machine cannot run check their texts with. The
// texts it accepted are kept beside the programs (a file per check, its gaps and its
// grammar's release), so that a text checked once goes to node no more: a run asks
// several hundred times, and each start of node costs a fifth to a third of a second.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "vyr_test_paths.h"

namespace vyr::testing {

struct NodeGrammar {
  const char* name;          // in the messages: "T-SQL", "Oracle"
  const char* check;         // the script, relative to the program's folder
  const char* gaps;          // its list of the grammar's gaps, the same way
  const char* modules_env;   // names the folder holding node_modules
  const char* home_folder;   // else this folder under HOME
  const char* package;       // the grammar's package under node_modules
  const char* kept_prefix;   // the accepted texts' file: <prefix>-<hash>
};

inline uint64_t grammar_hash(const std::string& text, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// What a text is kept as: its numbers after an underscore made 0. Such a number is part
// of a name (a test process's own database, vyrproc_<pid>; a temporary table named by
// the process and a counter), and a name parses alike whatever its digits; kept as they
// are, every run would send those texts to node again.
inline uint64_t grammar_key(const std::string& text) {
  std::string key;
  key.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    key += text[i];
    if (text[i] != '_' || i + 1 >= text.size() || text[i + 1] < '0' || text[i + 1] > '9') continue;
    key += '0';
    while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
  }
  return grammar_hash(key);
}

inline std::string grammar_file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::string grammar_node_path(const NodeGrammar& g) {
  const char* modules = std::getenv(g.modules_env);
  const char* home = std::getenv("HOME");
  return (modules ? std::string(modules) : std::string(home ? home : "") + "/" + g.home_folder) + "/node_modules";
}

// The file of the texts accepted by this check, these gaps and this release of the
// grammar: a change to any of them starts it afresh.
inline std::string grammar_accepted_file(const NodeGrammar& g, const std::string& node_path) {
  uint64_t h = grammar_hash(grammar_file_text(vyr_test_path(g.check)));
  h = grammar_hash(grammar_file_text(vyr_test_path(g.gaps)), h);
  h = grammar_hash(grammar_file_text(node_path + "/" + g.package + "/package.json"), h);
  char name[96];
  std::snprintf(name, sizeof name, "%s-%016llx", g.kept_prefix, static_cast<unsigned long long>(h));
  return vyr_test_path(name);
}

// True when the grammar accepts every text (a text a line) or its gaps excuse it; else
// *why names what it rejects. Only the texts not accepted before go to node, through
// files in `dir`. Without node or the grammar's package the check fails: scripts/deps
// installs both.
inline bool node_grammar_accepts(const NodeGrammar& g, const std::string& statements, const std::string& dir,
                                 std::string* why) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) {
    *why = std::string("the ") + g.name + " grammar check cannot run: node is not installed (scripts/deps installs it)";
    return false;
  }
  const std::string node_path = grammar_node_path(g);
  const std::string accepted = grammar_accepted_file(g, node_path);
  std::set<uint64_t> known;
  {
    std::ifstream in(accepted);
    for (std::string line; std::getline(in, line);) known.insert(std::strtoull(line.c_str(), nullptr, 16));
  }
  std::string unknown, fresh;
  for (size_t at = 0; at <= statements.size();) {
    size_t end = statements.find('\n', at);
    if (end == std::string::npos) end = statements.size();
    const std::string line = statements.substr(at, end - at);
    at = end + 1;
    if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) continue;
    const uint64_t h = grammar_key(line);
    if (known.insert(h).second) {
      unknown += line + "\n";
      char hex[24];
      std::snprintf(hex, sizeof hex, "%016llx\n", static_cast<unsigned long long>(h));
      fresh += hex;
    }
  }
  *why = std::string("the ") + g.name + " grammar rejects:\n";
  if (unknown.empty()) return true;
  const std::string file = dir + "/statements.sql", out = dir + "/grammar.out";
  std::ofstream(file) << unknown;
  const std::string command = "NODE_PATH='" + node_path + "' node '" + vyr_test_path(g.check) + "' '" +
                              vyr_test_path(g.gaps) + "' '" + file + "' >'" + out + "' 2>&1";
  const int rc = std::system(command.c_str());
  *why += grammar_file_text(out);
  std::remove(file.c_str());
  std::remove(out.c_str());
  if (rc != 0) return false;
  // One append of whole lines: the programs running beside this one add theirs too.
  int fd = ::open(accepted.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(fd, fresh.data(), fresh.size());
    ::close(fd);
  }
  return true;
}

}  // namespace vyr::testing
