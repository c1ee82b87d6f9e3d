#include "shared_state/db2_sequences.h"

#include <cstdint>
#include <limits>
#include <string>

#include "catalog/db2_catalogue_queries.h"
#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using std::u16string;

u16string number(int64_t v) { return vyr::core::widen(std::to_string(v)); }

// One BIGINT of a one-row query on the primary connection; the failure's diagnostics are
// the extended error. A NULL leaves 0.
int fetch_bigint(DB_INSTANCE* inst, const u16string& sql, int64_t* value, vyr::common::CursorError* error) {
  *value = 0;
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, sql);
  if (rc == 0) rc = st.execute();
  int ind = 0;
  if (rc == 0) rc = st.getInt64(1, &ind, value);
  if (rc == 0 && ind) *value = 0;
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    *error = st.lastError();
    db_instance_set_cursor_xerr(inst, *error);
  }
  st.close();
  return rc;
}

int fetch_sequence_value(DB_INSTANCE* inst, const char16_t* which, std::u16string_view name, int64_t* value) {
  if (!value || name.empty()) return QO_INVALID_PARAM_VALUE;
  db_instance_xerr_clear(inst);
  vyr::common::CursorError error;
  const int rc = fetch_bigint(inst, u"SELECT " + u16string(which) + u" FOR " + u16string(name) +
                                        u" FROM SYSIBM.SYSDUMMY1",
                              value, &error);
  if (rc == 0) return 0;
  if (error.native == -845) return kNoValueYet;
  return rc;
}

}  // namespace

int db_sequence_create(DB_INSTANCE* inst, std::u16string_view name, int64_t start, int32_t increment,
                       int64_t maximum, bool cycle, int32_t cache) {
  if (!inst) return QO_INVALID_POINTER;
  const bool pretty = db_sql_string_pretty_default() != 0;
  u16string sql;
  auto piece = [&](const u16string& text) {
    sql += text;
    if (pretty) sql += u"\n";
  };
  piece(u"CREATE SEQUENCE " + u16string(name) + u" ");
  piece(u"AS BIGINT ");
  piece(u"INCREMENT BY " + number(increment) + u" ");
  piece(u"START WITH " + number(start) + u" ");
  if (maximum != std::numeric_limits<int64_t>::max()) piece(u"MAXVALUE " + number(maximum) + u" ");
  piece(cycle ? u"CYCLE " : u"NOCYCLE ");
  if (cache == 1) piece(u"NOCACHE ");
  else if (cache != -1) piece(u"CACHE " + number(cache) + u" ");
  const int rc = db_execute_ddlsql(inst, sql, false, 1);
  if (rc == QO_OBJECT_EXISTS) return QO_SEQUENCE_EXISTS;
  if (rc != 0 && rc != kDb2NoRow) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: <%U>\n", sql.c_str());
    return QO_DB_IO_ERROR;
  }
  const int granted = db_execute_ddlsql(inst, u"GRANT USAGE ON SEQUENCE " + u16string(name) + u" TO PUBLIC", true, 1);
  return granted == kDb2NoRow ? 0 : granted;
}

int db_sequence_exists(DB_INSTANCE* inst, std::u16string_view name) {
  if (!inst) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor st;
  const DB_XERR before = inst->common.xerr;
  const int rc = st.prepare(inst, nullptr, u"SELECT PREVVAL FOR " + u16string(name) + u" FROM SYSIBM.SYSDUMMY1");
  st.close();
  // A missing sequence is the probe's answer, not an error.
  if (rc == QO_TABLE_NOEXIST) {
    inst->common.xerr = before;
    return QO_SEQUENCE_NOEXIST;
  }
  return rc;
}

int db_sequence_drop(DB_INSTANCE* inst, std::u16string_view name) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = db_execute_ddlsql(inst, u"DROP SEQUENCE " + u16string(name), false, 1);
  return rc == 0 || rc == kDb2NoRow ? 0 : QO_DB_IO_ERROR;
}

int db_sequence_get_next(DB_INSTANCE* inst, std::u16string_view name, int64_t* value) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = fetch_sequence_value(inst, u"NEXTVAL", name, value);
  if (rc == 0 || rc == QO_INVALID_PARAM_VALUE) return rc;
  return rc == QO_TABLE_NOEXIST ? QO_SEQUENCE_NOEXIST : QO_DB_IO_ERROR;
}

int db_sequence_get_current(DB_INSTANCE* inst, std::u16string_view name, int64_t* value) {
  if (!inst) return QO_INVALID_POINTER;
  const int rc = fetch_sequence_value(inst, u"PREVVAL", name, value);
  if (rc == 0 || rc == QO_INVALID_PARAM_VALUE) return rc;
  if (rc == kNoValueYet) return db_sequence_get_next(inst, name, value);
  return rc == QO_TABLE_NOEXIST ? QO_SEQUENCE_NOEXIST : QO_DB_IO_ERROR;
}

int db_sequence_get_increment(DB_INSTANCE* inst, std::u16string_view name, int32_t* increment) {
  if (!inst || !increment) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *increment = 0;
  TableName parts;
  if (int rc = db_parse_table_name(inst, name, u"", false, &parts)) return rc;
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 32}};
  int rc = st.prepareWithParams(inst, nullptr, kSequenceIncrementQuery, params);
  if (rc == 0) rc = st.setWString(1, 0, db_unquote_identifier(parts.owner).c_str());
  if (rc == 0) rc = st.setWString(2, 0, parts.table.c_str());
  if (rc == 0) rc = st.execute();
  int null = 0;
  if (rc == 0) rc = st.getInt(1, &null, increment);
  if (rc == QO_NO_MORE_ROWS) return QO_SEQUENCE_NOEXIST;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int db_sequence_set_increment(DB_INSTANCE* inst, std::u16string_view name, int32_t increment) {
  int32_t current = 0;
  const int rc = db_sequence_get_increment(inst, name, &current);
  if (rc != 0 || current == increment) return rc;
  u16string sql = u"ALTER SEQUENCE " + u16string(name) + u" INCREMENT BY " + number(increment);
  if (increment == 1) sql += u" NOCACHE";
  const int altered = db_execute_ddlsql(inst, sql, true, 1);
  return altered == kDb2NoRow ? 0 : altered;
}

int db_table_get_max_id(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view column, int64_t* maximum) {
  if (!inst || !maximum) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  vyr::common::CursorError error;
  const int rc =
      fetch_bigint(inst, u"SELECT MAX(" + u16string(column) + u") FROM " + u16string(table), maximum, &error);
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc;
}

int db_table_get_row_count(DB_INSTANCE* inst, std::u16string_view table, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  vyr::common::CursorError error;
  const int rc = fetch_bigint(inst, u"SELECT COUNT(*) FROM " + u16string(table), count, &error);
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc;
}

}  // namespace vyr::db2
