// Calls of the engine's procedures of the admin schema on the primary connection, in the
// caller's unit of work: the inputs in the procedure's order, then its result code and
// message. A result code of -20998..-20001 is the engine code plus 20000, any other
// non-zero code -51; the code and message become the instance's extended error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DB_INSTANCE;

namespace vyr::db2 {

// An INTEGER, a BIGINT, a DOUBLE or a wide VARCHAR (declared `size` characters); null
// sends NULL.
struct PrimaryProcValue {
  int32_t type;
  int64_t number = 0;
  double real = 0;
  std::u16string text;
  int32_t size = 0;
  bool null = false;
};
PrimaryProcValue primary_int(int64_t v, bool null = false);
PrimaryProcValue primary_bigint(int64_t v, bool null = false);
PrimaryProcValue primary_double(double v, bool null = false);
PrimaryProcValue primary_text(std::u16string v, int32_t size, bool null = false);

// What a call answered: the procedure's raw code and message, or the SQLSTATE of a
// statement that failed.
struct PrimaryProcAnswer {
  int32_t code = 0;
  std::u16string message;
  std::u16string sqlstate;
};

// Runs `sql` (the call of `procedure` with one marker per input and the two outputs):
// 0; -51 for a statement that failed (its diagnostics the extended error); or the mapped
// code of the procedure.
int db_primary_procedure(DB_INSTANCE* inst, const char16_t* procedure, const std::u16string& sql,
                         const std::vector<PrimaryProcValue>& inputs, PrimaryProcAnswer* answer = nullptr);
// "call VYR.<procedure> (?,...,?)" with `markers` markers.
std::u16string db_primary_call_text(const char16_t* procedure, int markers);

}  // namespace vyr::db2
