/*
 * Writes single rows of an insert stream and finds which inserted column carries the row id. The
 * executor runs a fixed chain: values are copied into array slot 0, large objects and the
 * remaining binds are set, the statement executes, then the follow-up hook, id log, row lock and
 * commit run in turn. The first failing step ends the chain with its code. Nothing is rolled back
 * here, so a caller that needs the row undone sets a savepoint beforehand.
 */
#include "stream/ora_insert_rows.h"

#include <cstdio>
#include <cstring>

#include "catalog/ora_names.h"
#include "statement/ora_lob.h"
#include "stream/ora_insert_arrays.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/column_numbers.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::ora {

int32_t db_insert_rowid_column(const VYRWCHAR* const* names, int16_t count, std::u16string_view default_owner,
                               const DB_REGINFO& reg) {
  if (!reg.rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  // Null names are skipped and the first match wins; the index returned also serves the caller's
  // indicator and value arrays.
  for (int16_t i = 0; i < count; ++i)
    if (names[i] && db_equal_column_names(names[i], default_owner, reg.owner, reg.table_name, reg.rowid_column))
      return i;
  return QO_LOG_NO_ROWID_COLUMN;
}

int64_t db_insert_row_id(const DB_COLUMN_DEF& c, const void* value) {
  return vyr::common::db_column_int_value(c.type, value);
}

int32_t db_bind_row_lobs(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, const int16_t* indicators,
                         void* const* values) {
  for (int16_t i = 0; i < v->column_count; ++i) {
    const int32_t type = v->columns[i].type;
    if (type != DB_CT_BLOB && type != DB_CT_CLOB && type != DB_CT_NCLOB) continue;
    const auto* lob = static_cast<const DB_BLOB_VALUE*>(values[i]);
    // A null value pointer counts as NULL even when the indicator says otherwise.
    const bool given = indicators[i] != DB_IND_NULL && lob;
    int16_t* ind = v->indicator(i, 0);
    *ind = given ? 0 : -1;
    // Without described types, even a CLOB column binds as LONG RAW.
    const int32_t dbms = v->dbms_types.empty() ? kDbmsLongRaw : v->dbms_types[i];
    const uint16_t bind_type = (type != DB_CT_BLOB && dbms == kDbmsClob) ? kOraLong : kOraLongRaw;
    char name[kBindNameLen];
    // Bind numbers can differ from column positions: a held-back column numbered 4, moved by 2
    // annotation columns, binds as ":a6".
    std::snprintf(name, sizeof name, ":a%d", v->bind_numbers[i]);
    if (db_vya_bind_by_name(vya, name, given ? lob->data : nullptr, given ? lob->length : 0, bind_type, ind,
                            nullptr) != 0)
      return db_insert_statement_failed(stream, vya, "BLOB/CLOB OCI Bind Error (%d).\n");
    if (type == DB_CT_NCLOB && db_vya_bind_set_charset(vya, name, -1, SQLCS_NCHAR, given ? lob->length : 0) != 0)
      return db_insert_statement_failed(stream, vya, "BLOB/CLOB OCI Bind Error (%d).\n");
  }
  return 0;
}

int32_t db_insert_execute_row(DB_STREAM* stream, DB_VYA* vya, OraInsertValues* v, const int16_t* indicators,
                              void* const* values, const OraInsertRowFollowUp& after) {
  DB_INSTANCE* inst = stream->common.instance;
  if (int32_t rc = S_copy_row_data(stream, v, indicators, values, 0); rc != 0) return rc;
  // Must follow the copy, which fills the same slot 0: the XML hook overwrites its columns there
  // with document ids.
  if (after.before)
    if (int32_t rc = after.before(); rc != 0) return rc;
  if (int32_t rc = db_bind_row_lobs(stream, vya, v, indicators, values); rc != 0) return rc;
  if (int32_t rc = db_insert_bind_state(stream, vya, v); rc != 0) return rc;
  if (int32_t rc = db_archive_insert_set_date_bind(stream, vya, v); rc != 0) return rc;
  if (db_vya_execute(vya, 1) != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_ERROR,
                     "DB_execute_insert_table OCI Execute Error (%d).\n", e.code);
    db_stream_set_dbms_error(stream, &e);
    return QO_DB_IO_ERROR;
  }
  if (after.written)
    if (int32_t rc = after.written(); rc != 0) return rc;
  if (after.rowid_column >= 0 && (after.log_descriptor > 0 || after.lock_rows)) {
    const int32_t c = after.rowid_column;
    // A NULL id is logged and locked as 0.
    const int64_t id = indicators[c] == DB_IND_NULL ? 0 : db_insert_row_id(v->columns[c], values[c]);
    if (after.log_descriptor > 0)
      if (int32_t rc = DB_log_add_id_list(inst, after.log_descriptor, &id, 1); rc != 0) return rc;
    if (after.lock_rows) {
      int64_t failed = 0;
      if (int32_t rc = DB_row_lock_add(stream, 1, &id, after.state_id, &failed); rc != 0) return rc;
    }
  }
  // Committing last keeps the caller's savepoint usable if the hook, log or lock fails.
  if (!after.suppress_autocommit && db_trans_autocommit_due(inst))
    if (db_commit(inst) != 0) return QO_DB_IO_ERROR;
  return 0;
}

}  // namespace vyr::ora
