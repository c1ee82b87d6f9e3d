// Calls of the engine's procedures of the admin schema for the shared state: on the
// autonomous connection, so that what they write survives a rollback of the client's
// work; one marker per input in the procedure's order, then the procedure's other
// outputs, then its result code and message. A result code of -20998..-20001 is the
// engine code plus 20000, any other non-zero code -51; the code and message become the
// instance's extended error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::odbc {
class CliCursor;
}

namespace vyr::db2 {

// One input value: an INTEGER, a BIGINT, a wide or a narrow text; null sends NULL.
struct Db2ProcValue {
  int32_t type;
  int64_t number = 0;
  std::u16string text;
  bool null = false;
  double real = 0;  // a DOUBLE's value
};
Db2ProcValue proc_int(int64_t v, bool null = false);
Db2ProcValue proc_bigint(int64_t v, bool null = false);
// A DOUBLE (the procedures' FLOAT).
Db2ProcValue proc_double(double v, bool null = false);
Db2ProcValue proc_wide(std::u16string v);
// A text of narrow characters (the lock codes, the id lists).
Db2ProcValue proc_narrow(std::u16string v);
// A TIMESTAMP: the moment (seconds) as local time, as DB2 keeps its stamps.
Db2ProcValue proc_timestamp(int64_t seconds);

// When the result code is examined: before the commit (a code rolls back), after it (a
// code rolls back what is left), or after it with nothing ever rolled back.
enum class Db2CallOrder { kCheckFirst, kCommitFirst, kCommitFirstNoRollback };
// What a code becomes: the mapping above, or -51 whatever the code.
enum class Db2CodeMap { kMapped, kDbmsError };

struct Db2ProcCall {
  Db2ProcCall(const char16_t* name, std::u16string text, std::vector<Db2ProcValue> values)
      : procedure(name), sql(std::move(text)), inputs(std::move(values)) {}
  const char16_t* procedure;  // the bare name, which the text and the error name
  std::u16string sql;         // "call VYR.<procedure> (?,...)" as the procedure spells it
  std::vector<Db2ProcValue> inputs;
  int32_t bigint_outputs = 0;  // BIGINT outputs after the inputs, before the code
  int32_t text_output = 0;     // bytes of a narrow text output after those (0: none)
  int32_t message_len = 1024;  // characters of the message output
  Db2CallOrder order = Db2CallOrder::kCheckFirst;
  Db2CodeMap map = Db2CodeMap::kMapped;
  bool clears_error = true;  // the extended error is cleared before the call
  // When given, what a non-zero code becomes, decided while the statement is still open
  // (its end commits the autonomous connection); it ends the unit of work itself.
  std::function<int(DB_INSTANCE*, const struct Db2ProcAnswer&)> on_code;
  // The inputs of further executions of the same statement, each examined before the
  // next (a code stops them); one commit after the last.
  std::vector<std::vector<Db2ProcValue>> more_inputs;
  // The call runs on the primary inside the caller's unit of work: neither committed nor
  // rolled back here.
  bool in_caller_unit = false;
  // INTEGER outputs after the BIGINT ones (an id the procedure generated), read into the
  // answer's outputs after them.
  int32_t int_outputs = 0;
  // Given each execution's answer (its index among the executions) once its code is 0:
  // the outputs of every execution, not only the last.
  std::function<void(size_t, const struct Db2ProcAnswer&)> on_run;
  // When given, the call runs on this cursor, which the caller keeps open across several
  // calls (its release would commit the autonomous connection): nothing is committed or
  // rolled back here, the caller ends the unit of work.
  vyr::odbc::CliCursor* held = nullptr;
};

// What a call answered besides its product code.
struct Db2ProcAnswer {
  int32_t code = 0;        // the procedure's result code (0 for NULL)
  bool code_null = true;
  std::vector<int64_t> outputs;  // the BIGINT outputs
  std::vector<bool> outputs_null;
  std::u16string text;  // the narrow text output
  std::u16string message;
};

// Runs the call: 0, the failure's code of a statement that did not run (the statement's
// diagnostics are the extended error and the autonomous connection is rolled back but
// for kCommitFirstNoRollback), the commit's code, or the mapped code of the procedure.
// `answer` (when given) gets the outputs; `mapped` false leaves a non-zero code to the
// caller (nothing recorded, nothing committed or rolled back after the execute).
int db_call_procedure(DB_INSTANCE* inst, const Db2ProcCall& call, Db2ProcAnswer* answer = nullptr,
                      bool mapped = true);
// The procedure's code and message as the extended error, the autonomous connection
// rolled back: the code the instance keeps.
int db_procedure_failed(DB_INSTANCE* inst, const char16_t* procedure, int32_t code, const std::u16string& message,
                        bool roll_back);
// The autonomous connection's unit of work ended.
int db_autonomous_commit(DB_INSTANCE* inst);
int db_autonomous_rollback(DB_INSTANCE* inst);

// "call VYR.<name> (?,...,?)" with `markers` markers, as most procedures are spelled.
std::u16string db_call_text(const char16_t* name, int markers);

}  // namespace vyr::db2
