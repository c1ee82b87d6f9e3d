// The independent Oracle grammar over the statement texts a test sent: what every
// Oracle test program and test bed checks. It needs nothing of the back-end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "vyr_test_paths.h"

namespace vyr::ora::testing {

// Every statement text is parsed with the independent Oracle grammar (ora_sql_check.js);
// a text it rejects that the list of its gaps does not excuse is a fault. Without node or
// the grammar's package the check fails: scripts/deps installs both.
inline bool oracle_grammar_accepts(const std::string& statements, std::string* why) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) {
    *why = "the Oracle grammar check cannot run: node is not installed (scripts/deps installs it)";
    return false;
  }
  char tmpl[] = "/tmp/vyrora_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    *why = "no folder for the Oracle grammar check";
    return false;
  }
  const std::string file = std::string(dir) + "/statements.sql", out = std::string(dir) + "/grammar.out";
  std::ofstream(file) << statements;
  const char* modules = std::getenv("VYR_ORACLE_GRAMMAR_DIR");
  const char* home = std::getenv("HOME");
  const std::string node_path =
      (modules ? std::string(modules) : std::string(home ? home : "") + "/.cache/vyr/oracle-grammar") + "/node_modules";
  const std::string command = "NODE_PATH='" + node_path + "' node '" + vyr_test_path(VYR_ORACLE_CHECK) + "' '" +
                              vyr_test_path(VYR_ORACLE_GAPS) + "' '" + file + "' >'" + out + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  *why = "the Oracle grammar rejects:\n" + ss.str();
  std::remove(file.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  return rc == 0;
}

}  // namespace vyr::ora::testing
