// The independent Oracle grammar over the statement texts a test sent: what every
// Oracle test program and test bed checks. It needs nothing of the back-end.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "vyr_grammar_check.h"

namespace vyr::ora::testing {

// Every statement text is parsed with the independent Oracle grammar (ora_sql_check.js);
// a text it rejects that the list of its gaps does not excuse is a fault. The texts it
// accepted are kept (oracle-accepted-<hash> beside the programs), so a text goes to node
// once. Without node or the grammar's package the check fails: scripts/deps installs both.
inline bool oracle_grammar_accepts(const std::string& statements, std::string* why) {
  static const vyr::testing::NodeGrammar oracle{"Oracle",
                                                VYR_ORACLE_CHECK,
                                                VYR_ORACLE_GAPS,
                                                "VYR_ORACLE_GRAMMAR_DIR",
                                                ".cache/vyr/oracle-grammar",
                                                "@guanmingchiu/sqlparser-ts",
                                                "oracle-accepted"};
  char tmpl[] = "/tmp/vyrora_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    *why = "no folder for the Oracle grammar check";
    return false;
  }
  const bool ok = vyr::testing::node_grammar_accepts(oracle, statements, dir, why);
  rmdir(dir);
  return ok;
}

}  // namespace vyr::ora::testing
