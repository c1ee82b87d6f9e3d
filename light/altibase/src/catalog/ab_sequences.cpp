// Row-id sequences: one statement each, the name checked before it goes into the text.
#include "catalog/ab_sequences.h"

#include <string>

#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/names.h"

namespace vyr::altibase {

namespace {

// The name enters the statement text as it stands, not as a bound parameter, so both public
// methods call this before building any SQL. Null and empty are refused here, ahead of the
// character check.
int check_name(const VYRWCHAR* name) {
  if (!name || !name[0]) return QO_INVALID_NAME;
  return light_check_sql_name(name);
}

// Builds the whole statement in s, stopping at the first failed append. Start 1, increment 1, no
// maximum, cycle 0 and cache 2 give "CREATE SEQUENCE <name> INCREMENT BY 1 START WITH 1 CACHE 2 ";
// each clause ends in a blank so that the next can follow directly.
int append_clauses(SQL_STRING* s, const VYRWCHAR* name, uint64_t start, int32_t increment, uint64_t maximum,
                   int32_t cycle, int32_t cache) {
  const std::string inc = std::to_string(increment), first = std::to_string(start),
                    max = std::to_string(maximum);
  // A cache of one or two values is written as two, the smallest the DBMS takes.
  const std::string cached = std::to_string(cache >= 3 ? cache : 2);
  int rc = db_sql_string_append(s, "CREATE SEQUENCE ");
  if (rc == 0) rc = db_sql_string_append_w(s, name);
  if (rc == 0) rc = db_sql_string_append_list(s, {" "});
  if (rc == 0) rc = db_sql_string_append_list(s, {"INCREMENT BY ", inc.c_str(), " "});
  if (rc == 0) rc = db_sql_string_append_list(s, {"START WITH ", first.c_str(), " "});
  // Because 4294967295 is the marker for no clause, that exact number cannot be requested as a
  // real maximum.
  if (rc == 0 && maximum != kSequenceNoMaximum) rc = db_sql_string_append_list(s, {"MAXVALUE ", max.c_str(), " "});
  if (rc == 0 && cycle) rc = db_sql_string_append_list(s, {"CYCLE "});
  // Only -1 omits the clause: 0 still yields CACHE 2, and 5 yields CACHE 5.
  if (rc == 0 && cache != -1) rc = db_sql_string_append_list(s, {"CACHE ", cached.c_str(), " "});
  return rc;
}

}  // namespace

const AbSequenceStore& db_sequence_store() {
  static const AbSequenceStore store;
  return store;
}

int AbSequenceStore::create(DB_INSTANCE* inst, const VYRWCHAR* name, uint64_t start, int32_t increment,
                            uint64_t maximum, int32_t cycle, int32_t cache) const {
  if (!inst) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  if (int rc = check_name(name)) return rc;
  SQL_STRING s;
  // The early returns above come before this, so they have nothing to free; from here on each path
  // reaches db_sql_string_free.
  db_sql_string_init(&s);
  int rc = append_clauses(&s, name, start, increment, maximum, cycle, cache);
  if (rc == 0) {
    rc = db_execute_ddlsql(inst, s.text, 0);
    if (rc == QO_OBJECT_EXISTS) {
      rc = QO_SEQUENCE_EXISTS;
    } else if (rc != 0) {
      // The specific code is replaced on the next line, so the statement is logged here, while
      // s.text still exists.
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: <%U>\n", s.text);
      rc = QO_DB_IO_ERROR;
    }
  }
  db_sql_string_free(&s);
  return rc;
}

int AbSequenceStore::next_value(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* value) const {
  if (!inst || !value) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  *value = 0;
  if (int rc = check_name(name)) return rc;
  const std::u16string sql = u"SELECT " + std::u16string(name) + u".NEXTVAL FROM dual";
  // Filled in place of *value, which therefore stays 0 unless every step succeeds.
  int64_t next = 0;
  const vyr::common::CursorParam column[] = {{DB_CT_INT64, 0}};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(column);
  if (rc == 0) rc = cursor.execute();
  if (rc == 0) rc = cursor.getInt64(1, nullptr, &next);
  cursor.close();
  if (rc == 0) *value = next;
  // A missing sequence arrives as the missing-table code; DB_table_get_next_aincr_id relies on
  // this translation to answer QO_NO_AUTOINCREMENT.
  return rc == QO_TABLE_NOEXIST ? QO_SEQUENCE_NOEXIST : rc;
}

}  // namespace vyr::altibase
