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

// The buffers a dynamic bind's callbacks fill with the values of RETURNING ... INTO,
// one of each per row: the stream code sizes and fills them, the record frees them.
struct DB_VYA_DYNAMIC {
  void** values;
  int16_t** indicators;
  uint32_t** lengths;
  uint16_t** rcodes;
  int32_t used;
  int32_t allocated;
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
  DB_VYA_DYNAMIC dynamic;
  // With the flag 1, dynamic binds hand the callbacks this context instead.
  void* dynamic_context;
  int32_t dynamic_context_set;
  VYRWCHAR* sql;
  void* piece_handle;  // the bind or define the last piece concerned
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
// A bind at execution (OCI_DATA_AT_EXEC); with callbacks wanted, its values go through
// them (RETURNING ... INTO), with the record's dynamic buffers, or its external
// context, as their context.
int32_t db_vya_bind_dynamic(DB_VYA* vya, const char* name, void* value, int32_t size, uint16_t type,
                            int32_t callbacks, OCICallbackInBind in_callback, OCICallbackOutBind out_callback);
// An object bound by name or defined by position, of the type the descriptor gives.
int32_t db_vya_bind_object(DB_VYA* vya, const char* name, const OCIType* tdo, void** object, uint16_t type,
                           void** ind);
int32_t db_vya_define_object(DB_VYA* vya, int32_t pos, const OCIType* tdo, void** object, uint16_t type, void** ind);
int32_t db_vya_define_by_pos(DB_VYA* vya, int32_t pos, void* value, int32_t size, uint16_t type, void* ind,
                             uint16_t* rlen, uint16_t* rcode);
int32_t db_vya_describe_column(DB_VYA* vya, DB_VYA_COLUMN* out, int32_t column);
// A described column's attributes, from a statement's select list or a table's
// description alike; the OCI status of the first failing read.
sword db_describe_param(OCIParam* param, OCIError* error, DB_VYA_COLUMN* out);
int32_t db_vya_execute_stmt(DB_VYA* vya, int32_t iterations, int32_t kind);
inline int32_t db_vya_execute(DB_VYA* vya, int32_t iterations) { return db_vya_execute_stmt(vya, iterations, kExecPlain); }
inline int32_t db_vya_execute_default(DB_VYA* vya, int32_t iterations) {
  return db_vya_execute_stmt(vya, iterations, kExecPlain);
}
int32_t db_vya_fetch(DB_VYA* vya, int32_t rows);
// After 99: the piece OCI asks for next, with the caller's buffer of `length` bytes (in,
// or the room for one read); the last piece of a value handed over; a piece given
// straight to the bind at a position. The OCI status; a failure also sets the last
// status.
int32_t db_vya_set_piece(DB_VYA* vya, void* buffer, uint32_t length, void* ind, uint32_t* length_out,
                         uint16_t* rcode);
int32_t db_vya_set_last_piece(DB_VYA* vya, void* buffer, uint32_t length, void* ind, uint32_t* length_out,
                              uint16_t* rcode);
// The piece OCI asks for handed over as the given kind (OCI_ONE_PIECE: the whole value).
int32_t db_vya_set_piece_as(DB_VYA* vya, void* buffer, uint32_t length, void* ind, uint32_t* length_out,
                            uint16_t* rcode, uint8_t piece);
int32_t db_vya_set_bind_piece(DB_VYA* vya, int32_t pos, void* buffer, uint32_t* length, void* ind, uint16_t* rcode,
                              uint8_t piece);
int64_t db_vya_get_row_count(DB_VYA* vya);
void db_vya_reset_bind_names(DB_VYA* vya);
void db_vya_close(DB_VYA* vya);
void db_vya_free(DB_VYA* vya);
// One statement without binds; with report 0 a failure answers Oracle's (positive) code.
int32_t db_execute_immediate(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t report, int32_t kind);
// A DDL statement (Oracle commits it), its failure logged: 0 or the product code.
int32_t db_execute_ddl(DB_INSTANCE* inst, const VYRWCHAR* sql);
inline int32_t db_execute_ddl(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_ddl(inst, sql.c_str()); }
// After every commit and rollback, and every execution of a kind that ends the
// transaction: in compress mode the new transaction is sent to the rollback segment
// again (the extended error kept as it was). 0; -68 when SET TRANSACTION was not the
// transaction's first statement; another Oracle code.
int32_t db_trans_end_reset(DB_INSTANCE* inst);


// The text with what follows IDENTIFIED BY replaced, for a log line.
std::u16string ora_redact_sql(std::u16string_view sql);

}  // namespace vyr::ora
