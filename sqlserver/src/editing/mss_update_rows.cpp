// Updates that one set-based UPDATE cannot do: the rows are selected through a keyset
// cursor that locks them, each row's new values are written into the cursor's row
// buffer and the row is written back where it stands. A binary-storage layer's shape
// gets its feature row here (a new one for a row without a feature, the row's own one
// rewritten otherwise); a table that archives in place is updated in its current rows.
#include <algorithm>
#include <string>
#include <vector>

#include "connection/mss_cursor.h"
#include "editing/mss_edit.h"
#include "stream/mss_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

SQL_TIMESTAMP_STRUCT to_timestamp(const DB_DATE_VALUE& d) {
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(d.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(d.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(d.tm_mday);
  ts.hour = static_cast<SQLUSMALLINT>(d.tm_hour);
  ts.minute = static_cast<SQLUSMALLINT>(d.tm_min);
  ts.second = static_cast<SQLUSMALLINT>(d.tm_sec);
  return ts;
}

// What the select list reads for an update column: a binary layer's shape column holds
// the feature id, a raster column or a document column the id.
DB_COLUMN_DEF select_def(const DB_COLUMN_DEF& d) {
  DB_COLUMN_DEF r = d;
  if (d.type == DB_CT_SHAPE) r.type = DB_CT_INT64, r.size = 8;
  if (d.type == DB_CT_RASTER || d.type == DB_CT_XML) r.type = DB_CT_INTEGER, r.size = 4;
  return r;
}

std::u16string S_build_by_row_select(const MssEditState& e) {
  std::u16string sql = u"SELECT ";
  for (size_t i = 0; i < e.update_columns.size(); ++i) sql += (i ? u", " : u"") + e.update_columns[i];
  sql += u" FROM " + e.target + u" WHERE " + e.update_condition;
  if (e.archive) sql += u" AND KWX_TO_DATE = ?";
  return sql;
}

int S_prepare_by_row_select(DB_STREAM* s, MssEditState& e, DBCursor* c) {
  std::vector<int32_t> pairs;
  db_edit_stream_param_pairs(s, &pairs);
  if (e.archive) pairs.insert(pairs.end(), {DB_CT_DATE, 16});
  c->reset();
  c->setUpdatable();
  // Described now, so the caller's column types apply before the columns are bound.
  if (int rc = c->openAndPrepareWithParams(s->common.instance, s, S_build_by_row_select(e), int16_t(pairs.size() / 2),
                                           pairs.data(), kCursorPrimary))
    return rc;
  std::vector<DB_COLUMN_DEF> defs;
  for (const DB_COLUMN_DEF& d : e.update_defs) defs.push_back(select_def(d));
  return c->overrideColumnTypes(int16_t(defs.size()), defs.data());
}

// The new value of update column i in the current row of the cursor.
int set_row_value(DB_STREAM* s, MssEditState& e, DBCursor* c, size_t i, int16_t indicator, void* value) {
  const DB_COLUMN_DEF& d = e.update_defs[i];
  const int16_t column = int16_t(i + 1);
  const int null = indicator == DB_IND_NULL || !value ? 1 : 0;
  switch (d.type) {
    case DB_CT_SMALLINT:
    case DB_CT_INTEGER:
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE:
    case DB_CT_INT64:
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID: return c->setColumnValue(column, null, value);
    case DB_CT_DATE: {
      if (null) return c->setColumnValue(column, 1, nullptr);
      const SQL_TIMESTAMP_STRUCT ts = to_timestamp(*static_cast<const DB_DATE_VALUE*>(value));
      return c->setColumnValue(column, 0, &ts);
    }
    case DB_CT_RASTER: {
      // The raster record's fourth word is its id.
      const int32_t id = null ? 0 : static_cast<const int32_t*>(value)[3];
      return c->setColumnValue(column, null, &id);
    }
    case DB_CT_SHAPE: {
      if (db_edit_layer_native(s->common.layer)) return QO_OPERATION_NOT_AVAILABLE;  // a long value
      int16_t current_null = 0;
      int64_t current = 0;
      if (int rc = c->getInt64(column, &current_null, &current)) return rc;
      if (null) return current_null ? 0 : c->setColumnValue(column, 1, nullptr);
      // A row without a feature gets a new one; a row with one has it rewritten.
      int64_t id = current_null ? 0 : current;
      if (int rc = db_edit_write_feature(s, static_cast<COMPRESSED_FEATURE*>(value), &id)) return rc;
      return current_null ? c->setColumnValue(column, 0, &id) : 0;
    }
    case DB_CT_XML:
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB:
      // Documents and long values have no row buffer to be written in.
      return QO_OPERATION_NOT_AVAILABLE;
    default: return QO_INVALID_DATA_TYPE;
  }
}

}  // namespace

int S_update_by_row(DB_STREAM* s, MssEditState& e, const int16_t* indicators, void* const* values, int32_t* rows) {
  *rows = 0;
  DB_INSTANCE* inst = s->common.instance;
  DBCursor* c = db_stream_statement(s, kStmtUpdate);
  if (!c) return QO_OUT_OF_MEMORY;
  if (!e.by_row_prepared) {
    if (int rc = S_prepare_by_row_select(s, e, c)) return rc;
    e.by_row_prepared = true;
  }
  int16_t pos = 1;
  if (s->parameter_count > 0) {
    if (int rc = db_stream_set_parameter_values(s, c, pos)) return rc;
    pos = int16_t(pos + s->parameter_count);
  }
  if (e.archive) {
    const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
    if (int rc = c->setDate(pos, 0, &open)) return rc;
  }
  int rc = c->executeRowset(std::max<int32_t>(2, s->array_size));
  for (; rc == 0; rc = c->fetch()) {
    for (size_t i = 0; rc == 0 && i < e.update_defs.size(); ++i)
      rc = set_row_value(s, e, c, i, indicators[i], values[i]);
    if (rc == 0) rc = c->updateCurrentRow();
    if (rc != 0) break;
    ++*rows;
  }
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_by_row ERROR %ld\n", long(rc));
  return rc;
}

}  // namespace vyr::sqlserver
