// The independent Oracle grammar over the statement texts a test sent: what every
// Oracle test program and test bed checks. It needs nothing of the back-end.
#pragma once

#include <cstdlib>
#include <string>

#include "ora_autonomous_ddl.h"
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
  // The DDL an autonomous block runs is parsed as well as the block.
  std::string texts = statements;
  for (size_t at = 0; at < statements.size();) {
    size_t end = statements.find('\n', at);
    if (end == std::string::npos) end = statements.size();
    const std::string line = statements.substr(at, end - at);
    const std::string ddl = ddl_of_autonomous(line);
    if (ddl != line) texts += (texts.empty() || texts.back() == '\n' ? "" : "\n") + ddl + "\n";
    at = end + 1;
  }
  return vyr::testing::node_grammar_accepts(oracle, texts, why);
}

}  // namespace vyr::ora::testing
