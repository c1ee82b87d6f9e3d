// The Oracle statement record and its operations: every SQL statement and PL/SQL block
// the back-end runs goes through one DB_VYA, prepared, bound (by name through a table of
// bind names, so that a variable bound again after an execute takes its own bind
// handle), defined, described, executed and fetched over OCI, with one last status per
// statement and Oracle's errors made product codes at execution.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"
#include "statement/ora_error.h"

namespace vyr::ora {

constexpr int32_t kBindNameLen = 32;  // bytes of a narrow bind name, with its NUL
// A text bound as a string is at most this many bytes; a longer one is refused (a LOB
// carries it), never cut.
constexpr int32_t kMaxStringBind = 4000;

// Execution kinds.
enum : int32_t {
  kExecCommit = 1,        // commit on success, then the end-of-transaction reset
  kExecDefault = 2,
  kExecEndsTransaction = 3,  // DDL: Oracle commits it, the reset runs
  kExecDescribe = 4,      // describe only, no iterations
  kExecExactFetch = 5,
  kExecPlain = 6,
};

struct DB_VYA {
  char tag[4];
  OCIEnv* environment;
  OCISvcCtx* service;
  OCIStmt* statement;
  OCIBind** binds;
  int32_t bind_count;      // wanted; set before prepare
  int32_t bind_allocated;
  int32_t bind_names_used;
  OCIDefine** defines;
  int32_t define_count;    // wanted; set before prepare or by describe
  int32_t define_allocated;
  OCIError* error;
  int32_t last_status;
  int64_t row_count;
  uint64_t rows_counted;
  char (*bind_names)[kBindNameLen];
  int32_t executed;
  DB_INSTANCE* instance;
  VYRWCHAR* sql;
};

struct DB_VYA_COLUMN {
  uint16_t size;
  uint16_t type;
  VYRWCHAR name[32];
  uint32_t name_length;
  int16_t precision;
  int8_t scale;
  uint8_t nullable;
  VYRWCHAR type_name[32];
  VYRWCHAR type_schema[32];
  uint16_t charset_id;
  uint8_t charset_form;
};

int32_t db_vya_init(DB_INSTANCE* inst, DB_VYA* vya);
int32_t db_vya_prepare_stmt(DB_VYA* vya, const VYRWCHAR* sql);
int32_t db_vya_prepare_handles(DB_VYA* vya);
int32_t db_vya_bind_by_name(DB_VYA* vya, const char* name, void* value, int32_t size, uint16_t type, void* ind,
                            uint16_t* alen);
int32_t db_vya_bind_by_pos(DB_VYA* vya, int32_t pos, void* value, int32_t size, uint16_t type, void* ind,
                           uint16_t* alen);
int32_t db_vya_bind_array_of_struct(DB_VYA* vya, const char* name, void* value, int32_t size, uint16_t type,
                                    void* ind, uint16_t* alen, uint32_t max_array, uint32_t* current, uint32_t skip,
                                    uint16_t* rcode);
int32_t db_vya_define_by_pos(DB_VYA* vya, int32_t pos, void* value, int32_t size, uint16_t type, void* ind,
                             uint16_t* rlen, uint16_t* rcode);
int32_t db_vya_describe_column(DB_VYA* vya, DB_VYA_COLUMN* out, int32_t column);
int32_t db_vya_execute_stmt(DB_VYA* vya, int32_t iterations, int32_t kind);
inline int32_t db_vya_execute(DB_VYA* vya, int32_t iterations) { return db_vya_execute_stmt(vya, iterations, kExecPlain); }
int32_t db_vya_fetch(DB_VYA* vya, int32_t rows);
int64_t db_vya_get_row_count(DB_VYA* vya);
void db_vya_reset_bind_names(DB_VYA* vya);
void db_vya_close(DB_VYA* vya);
void db_vya_free(DB_VYA* vya);
// One statement without binds; with report 0 a failure answers Oracle's (positive) code.
int32_t db_execute_immediate(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t report, int32_t kind);

// The text with what follows IDENTIFIED BY replaced, for a log line.
std::u16string ora_redact_sql(std::u16string_view sql);

}  // namespace vyr::ora
