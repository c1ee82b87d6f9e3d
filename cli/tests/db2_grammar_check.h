// The independent DB2 grammar over the statement texts a test sent: what the DB2 and DB2
// for z/OS test programs check their texts with. A program reaches it through
// vyr_db2_grammar_check(<target>) (cli/CMakeLists.txt), which hands it the check's paths.
#pragma once

#include <string>

#include "vyr_grammar_check.h"

namespace vyr::cli::testing {

// node-sql-parser's db2 dialect, from the package folder the T-SQL check loads its own
// dialect from (scripts/deps installs it there).
inline const vyr::testing::NodeGrammar& db2_grammar() {
  static const vyr::testing::NodeGrammar db2{"DB2",
                                             VYR_DB2_CHECK,
                                             VYR_DB2_GAPS,
                                             "VYR_TSQL_GRAMMAR_DIR",
                                             ".cache/vyr/tsql-grammar",
                                             "node-sql-parser",
                                             "db2-accepted"};
  return db2;
}

// Every statement text (a text a line) is parsed with the DB2 grammar (db2_check.js); a
// text it rejects that the list of its gaps does not excuse is a fault, and *why says
// which. The texts it accepted are kept (db2-accepted-<hash> beside the programs), so a
// text goes to node once. Without node or the grammar's package the check fails.
// The driver's catalogue calls the scripted driver lists among them ("SQLGetTypeInfo(4)")
// hold no SQL text and are left out.
inline bool db2_grammar_accepts(const std::string& statements, std::string* why) {
  std::string texts;
  size_t start = 0;
  while (start < statements.size()) {
    size_t end = statements.find('\n', start);
    if (end == std::string::npos) end = statements.size();
    const std::string line = statements.substr(start, end - start);
    if (line.rfind("SQLGetTypeInfo(", 0) != 0) texts += line + "\n";
    start = end + 1;
  }
  return vyr::testing::node_grammar_accepts(db2_grammar(), texts, why);
}

}  // namespace vyr::cli::testing
