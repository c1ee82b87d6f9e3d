/*
 * Gives out, takes back and moves blocks of ids kept in a table per registration. Ranges go
 * through two stored procedures by way of db_call_procedure, while the table and its rows are
 * made, moved and removed by SQL texts sent through run_secondary. Those texts commit one by one,
 * so an operation of several statements that fails midway leaves the earlier ones in force. In the
 * table, num_ids -1 marks a type's base row, and the other rows of the type are ranges given back.
 */
#include "shared_state/db2_generators.h"

#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_row_organisation.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_procedures.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

u16string decimal(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// One statement on the autonomous connection, which its statement's end commits; a
// statement that touched no row is no failure.
int run_secondary(DB_INSTANCE* inst, const u16string& sql, bool keep_error) {
  const int rc = db_execute_ddlsql_secondary(inst, sql, keep_error, 1);
  return rc == kDb2NoRow ? 0 : rc;
}

// Row organisation is DB2's default for new tables only from 10.5 on, where column
// organisation may be the database's.
bool organize_by_row(const DB_INSTANCE* inst) {
  return db_tables_organised_by_row(inst);
}

}  // namespace

// The caller's variable is rewritten: 1 becomes 2 and passes. 0, negative values and 5 to 1000 are
// refused, 1000 included, so 1001 is the first document type.
int db_generator_check_id_type(int32_t* id_type) {
  if (*id_type == 1) *id_type = 2;
  if ((*id_type >= 2 && *id_type <= 4) || *id_type > 1000) return 0;
  return QO_FAILURE;
}

// The mapped type stays in the local copy, so a caller that passes 1 gets a row of type 2 and must
// use 2 in the calls that do not map it.
int db_generator_create(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg, int64_t start) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (db_generator_check_id_type(&id_type)) return QO_FAILURE;
  const u16string database = vyr::core::wstr(reg->database_name), owner = vyr::core::wstr(reg->owner);
  const u16string full = db_make_rowid_generator_name(reg->registration_id, database, owner);
  const u16string in_owner = db_make_rowid_generator_name(reg->registration_id, u"", owner);
  const u16string bare = u"I" + decimal(reg->registration_id);
  // The key takes num_ids and base_id besides the type because one type has several rows: its base
  // row and any number of returned ranges, even ranges of equal length at different bases. The
  // constraint is named after the registration, I12_pk for registration 12.
  u16string sql = u" CREATE TABLE " + in_owner +
                  u"    (id_type INTEGER NOT NULL,     base_id BIGINT NOT NULL,     num_ids BIGINT NOT NULL,     "
                  u"last_id BIGINT,  CONSTRAINT " +
                  bare + u"_pk PRIMARY KEY (id_type, num_ids, base_id)) ";
  if (organize_by_row(inst)) sql += u" ORGANIZE BY ROW ";
  int rc = run_secondary(inst, sql, false);
  if (rc == QO_OBJECT_EXISTS) {
    // An existing table must have the generator's columns before it takes a base row.
    const DB_XERR saved = inst->common.xerr;
    // Naming the four columns in a SELECT is the whole layout check: the statement fails if one is
    // absent, and its rows are not read.
    rc = run_secondary(inst, u"SELECT id_type, base_id, num_ids, last_id from " + full, true);
    if (rc != 0) {
      // With a column absent, the caller gets that code, but the extended error goes back to what
      // it was after the CREATE.
      if (rc == QO_COLUMN_NOEXIST) inst->common.xerr = saved;
      return rc;
    }
  } else if (rc != 0) {
    return rc;
  }
  // For type 2 and start 1 the row is (2, 1, -1, 1): base_id and last_id both begin at start.
  return run_secondary(inst,
                       u"INSERT INTO " + full + u" (id_type, base_id, num_ids, last_id) VALUES      (" +
                           decimal(id_type) + u", " + decimal(start) + u", -1, " + decimal(start) + u")",
                       false);
}

int db_generator_get_range(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t count,
                           int64_t* base, int64_t* obtained) {
  if (!inst || !base || !obtained) return QO_INVALID_POINTER;
  *base = *obtained = 0;
  db_instance_xerr_clear(inst);
  if (db_generator_check_id_type(&id_type)) return QO_FAILURE;
  // Seven markers: three inputs, the two BIGINT outputs, then the result code and the message.
  Db2ProcCall call{u"vyr_get_rowids", db_call_text(u"vyr_get_rowids", 7),
                   {proc_wide(u16string(generator)), proc_int(id_type), proc_bigint(count)}};
  call.bigint_outputs = 2;
  // The range stays taken whatever the caller's transaction does.
  call.order = Db2CallOrder::kCommitFirstNoRollback;
  Db2ProcAnswer answer;
  // Called unmapped, so a procedure code comes back raw and is sorted out below.
  const int rc = db_call_procedure(inst, call, &answer, false);
  if (!answer.outputs.empty()) {
    *base = answer.outputs[0];
    *obtained = answer.outputs[1];
  }
  // An rc beside a zero answer.code comes from the statement or the commit, not from the
  // procedure, and is passed on as it is.
  if (rc != 0 && answer.code == 0) return rc;
  // The outputs turn NULL into 0, so only the null flag tells a missing base from a base of 0.
  if (!answer.outputs.empty() && answer.outputs_null[0] && count >= 0) return QO_TABLE_NOEXIST;
  if (answer.code == 0) return 0;
  if (answer.code == -20022 || answer.code == -20037) return QO_TABLE_NOEXIST;
  // No rollback is asked for, as the call has already been committed by its order.
  return db_procedure_failed(inst, call.procedure, answer.code, answer.message, false);
}

int db_generator_exists(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator) {
  int64_t base = 0, obtained = 0;
  // A count of 0 asks for the base without taking ids. Any failure gives 0, so that answer alone
  // does not prove the table is missing.
  return db_generator_get_range(inst, id_type, generator, 0, &base, &obtained) == 0 ? 1 : 0;
}

int db_generator_return_range(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t count,
                              int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  // The procedure takes the base before the count, the reverse of this function's parameters. Four
  // inputs, the code and the message make the six markers.
  Db2ProcCall call{u"vyr_return_rowids", db_call_text(u"vyr_return_rowids", 6),
                   {proc_wide(u16string(generator)), proc_int(id_type), proc_bigint(base), proc_bigint(count)}};
  call.order = Db2CallOrder::kCommitFirstNoRollback;
  Db2ProcAnswer answer;
  const int rc = db_call_procedure(inst, call, &answer, false);
  if (rc != 0 && answer.code == 0) return rc;
  if (answer.code == 0) return 0;
  if (answer.code == -20022 || answer.code == -20037) return QO_TABLE_NOEXIST;
  return db_procedure_failed(inst, call.procedure, answer.code, answer.message, false);
}

int db_generator_set_base_id(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  const u16string name(generator);
  // The returned ranges must go first: the UPDATE below has no num_ids condition and would
  // otherwise rewrite their base_id too. A type without rows still ends in 0, since run_secondary
  // counts no row as success.
  if (int rc = run_secondary(inst,
                             u"DELETE FROM " + name + u" WHERE id_type = " + decimal(id_type) + u"     AND num_ids != -1",
                             true))
    return rc;
  // last_id is left as it was, which is the difference from db_generator_reset.
  return run_secondary(inst, u"UPDATE " + name + u" SET base_id = " + decimal(base) + u" WHERE id_type = " +
                                 decimal(id_type),
                       true);
}

int db_generator_reset(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator, int64_t base) {
  if (!inst) return QO_INVALID_POINTER;
  const u16string name(generator);
  if (int rc = run_secondary(inst,
                             u"DELETE FROM " + name + u" WHERE id_type = " + decimal(id_type) + u" AND num_ids <> -1",
                             true))
    return rc;
  // A base of 500 sets both base_id and last_id to 500, the state db_generator_create would give
  // with that start.
  return run_secondary(inst, u"UPDATE " + name + u" SET base_id = " + decimal(base) + u", last_id = " +
                                 decimal(base) + u" WHERE id_type = " + decimal(id_type),
                       true);
}

int db_generator_delete(DB_INSTANCE* inst, int32_t id_type, std::u16string_view generator) {
  if (!inst) return QO_INVALID_POINTER;
  const u16string name(generator);
  int rc = run_secondary(inst, u"DELETE FROM " + name + u" WHERE id_type = " + decimal(id_type), true);
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  // The table goes with its last type.
  vyr::odbc::CliCursor st;
  // Counts the rows of every type, so a base row or returned range of another type keeps the
  // table.
  rc = st.prepare(inst, nullptr, u"SELECT COUNT(*) FROM " + name, vyr::common::CursorRole::kAutonomous);
  if (rc == 0) rc = st.execute();
  int32_t left = 0;
  int null = 0;
  if (rc == 0) rc = st.getInt(1, &null, &left);
  if (rc != 0) {
    // The cursor holds its own error, which is copied to the instance before the cursor goes.
    db_instance_set_cursor_xerr(inst, st.lastError());
    return rc;
  }
  // Closed before the DROP so that this count is no longer open on the table.
  st.close();
  if (left > 0) return 0;
  rc = run_secondary(inst, u"DROP TABLE " + name, true);
  // The table may have been dropped by another connection since the count, and that is the result
  // wanted here.
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

}  // namespace vyr::db2
