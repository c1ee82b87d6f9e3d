// What the scripted ODBC driver asks of a model when a statement comes that its script
// does not hold (ScriptedOdbc::model): the model knows the statement or it does not (a
// fault of the case, as an unexpected statement is), describes its result at prepare and
// answers each execution from the values bound, so a binding statement is always
// answered by its values. The driver and the test share one process and one compiler.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vyr::odbc {

// A marker's value at execution: its C type, NULL or its bytes (text as UTF-8, numbers
// in decimal, bytes as they are).
struct ScriptedValue {
  int c_type = 0;
  bool null = false;
  std::string bytes;
};

struct ScriptedColumnDesc {
  std::string name;
  int sql_type = 12;
  long size = 0;
  int digits = 0;
  bool nullable = true;
  std::string type_name;  // SQL_DESC_LOCAL_TYPE_NAME; empty: none
};

struct ScriptedAnswer {
  bool known = false;  // false: the model does not know the statement; `why` says why
  std::string why;
  std::vector<ScriptedColumnDesc> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<bool>> nulls;
  long row_count = -1;
  bool fails = false;  // the DBMS refuses it, with this diagnostic
  std::string sqlstate;
  int native = 0;
  std::string message;
  bool no_data = false;  // a change that touched no row
  // The values of output markers (by marker, "<null>" for NULL): a procedure's, written
  // once its results are read.
  std::map<int, std::string> outputs;
};

class ScriptedModel {
 public:
  virtual ~ScriptedModel() = default;
  // At prepare: the result's columns, or a refusal at prepare.
  virtual ScriptedAnswer prepare(const std::string& sql) = 0;
  // Each execution (each row of a parameter array): `user` is the connection's login.
  virtual ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>& values,
                                 const std::string& user) = 0;
  // The connection whose calls follow (its number, from 1; 0 for the test's own
  // statements, which autocommit) and whether it keeps its changes for its commit
  // (autocommit off). A model that keeps no transactions ignores it.
  virtual void connection(int number, bool in_transaction) { (void)number, (void)in_transaction; }
  // The end of connection `number`'s transaction: its changes kept (a commit, autocommit
  // turned back on) or undone (a rollback, its disconnect, its session lost). A commit
  // the DBMS refuses answers its refusal (`fails`), the transaction undone.
  virtual ScriptedAnswer end_transaction(int number, bool commit) {
    (void)number, (void)commit;
    ScriptedAnswer a;
    a.known = true;
    return a;
  }
  // A positioned update: row `row` (from 0) of the result that `select` gave with the
  // values `select_values` is written back with the columns given (by their place in the
  // select list, from 1). A model that keeps no such rows does not know it.
  virtual ScriptedAnswer update_row(const std::string& select, const std::vector<ScriptedValue>& select_values,
                                    size_t row, const std::map<int, ScriptedValue>& columns, const std::string& user) {
    (void)select, (void)select_values, (void)row, (void)columns, (void)user;
    ScriptedAnswer a;
    a.why = "the model writes no rows of a cursor";
    return a;
  }
  // The keys of the rows a cursor's select (one the DBMS may update through: FOR
  // UPDATE) answers with `values`, in its order, taken as it runs: a positioned UPDATE
  // ... WHERE CURRENT OF the cursor names its row by one. None: the model keeps no keys.
  virtual std::vector<std::string> row_keys(const std::string& select, const std::vector<ScriptedValue>& values) {
    (void)select, (void)values;
    return {};
  }
  // An UPDATE ... WHERE CURRENT OF a cursor (`update`, its SET's `values`) on the row of
  // the cursor's select that `key` names.
  virtual ScriptedAnswer update_current(const std::string& update, const std::vector<ScriptedValue>& values,
                                        const std::string& key, const std::string& user) {
    (void)update, (void)values, (void)key, (void)user;
    ScriptedAnswer a;
    a.why = "the model writes no rows of a cursor";
    return a;
  }
};

}  // namespace vyr::odbc
