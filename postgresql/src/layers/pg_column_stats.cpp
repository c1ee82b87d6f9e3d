// Statistics of one column over a set of tables (minimum, average, maximum, standard
// deviation, row count and distinct values), computed by the DBMS's aggregates.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layers/pg_column_stats.h"
#include "statement/pg_cursor.h"
#include "layers/pg_envelope.h"
#include "layers/pg_layers.h"
#include "logfile/pg_log.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "connection/pg_values.h"
#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/common/stats_runs.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::pg {

namespace {

// A column name, plain or table-qualified, each part checked and quoted.
int quoted_column(const VYRWCHAR* column, std::string* out) {
  // Each dot-separated part is lowered, checked and quoted on its own, so Roads.Length yields two
  // quoted names joined by a dot. When a later part fails the check, out still holds the parts
  // before it, so it is usable only after a return of 0.
  std::u16string c(column), part;
  out->clear();
  size_t start = 0;
  while (true) {
    size_t dot = c.find(u'.', start);
    // The last part has no closing dot, and dot - start would then be meaningless, so npos is
    // passed on to take the rest of the text.
    part = c.substr(start, dot == std::u16string::npos ? std::u16string::npos : dot - start);
    if (!db_identifier_ok(db_lower(part))) return QO_INVALID_NAME;
    *out += (out->empty() ? "" : ".") + db_quote_ident(db_lower(part));
    if (dot == std::u16string::npos) return 0;
    start = dot + 1;
  }
}

// Drops the qualifier, so a.b.Shape gives shape. The result is lowered because it is compared with
// the lowered spatial column name of a layer.
std::u16string column_last_part(const VYRWCHAR* column) {
  std::u16string c(column);
  size_t dot = c.rfind(u'.');
  return db_lower(dot == std::u16string::npos ? c : c.substr(dot + 1));
}

// The kind decides which member of an entry's value is filled and compared. Oid 0, which the
// caller passes when the statement has no columns, ends in the default and is refused.
int value_kind(int64_t oid, int32_t* kind) {
  switch (oid) {
    case 16: case 20: case 21: case 23: case 26: *kind = DB_DISTINCT_INTEGER; return 0;
    case 700: case 701: case 1700: *kind = DB_DISTINCT_DOUBLE; return 0;
    case 18: case 19: case 1042: case 1043: *kind = DB_DISTINCT_STRING; return 0;
    case 1082: case 1083: case 1114: case 1184: case 1186: case 1266: *kind = DB_DISTINCT_DATE; return 0;
    default: return QO_NO_DISTINCT_VALUES;
  }
}

// This is a range test on the type codes, so it depends on their numbering: a code placed between
// smallint and double counts as a number.
bool is_number(int32_t type) { return type >= DB_CT_SMALLINT && type <= DB_CT_DOUBLE; }

}  // namespace

// Expects *sql to hold the select list already and appends to it. The statement is only prepared,
// so the caller can look at the column types before it runs execute.
int db_stats_build_from_where(DB_INSTANCE* inst, const VYRWCHAR* column, const DB_QUERYINFO* tables,
                              const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DBCursor& cur,
                              const VYRWCHAR* filter, int order, std::string* sql) {
  std::string where, log_cond;
  if (int rc = db_versioned_client_filter(inst, tables, state, filter, &where)) return rc;
  const bool versioned = db_state_select_is_versioned(state);
  // The table items first: a versioned view may apply the log file itself.
  std::string items;
  bool log_in_view = false;
  const std::u16string col = column_last_part(column);
  for (int32_t i = 0; i < tables->table_count; ++i) {
    PgTableRef ref;
    if (int rc = db_table_ref(inst, tables->tables[i], &ref)) return rc;
    QO_LAYER* layer = nullptr;
    // A table without a layer is acceptable here, since plain tables have statistics too. Other
    // lookup errors end the build.
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, tables->tables[i], nullptr, nullptr, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    // An aggregate over shapes means nothing.
    if (rc == 0 && layer && db_lower(layer->spatial_column) == col) return QO_NOT_AGGREGATABLE;
    std::u16string view;
    // The state may list fewer tables than the query. Tables past its end are read directly under
    // their own quoted name.
    if (versioned && i < state->table_count) {
      bool in_view = false;
      if ((rc = db_state_select_table_sql(inst, state, tables->tables[i], i, log, &view, &in_view)) != 0) return rc;
      // One view that applies the log file is enough: the flag stays set for the remaining tables
      // and the LF_ join below is left out.
      log_in_view = log_in_view || in_view;
    }
    items += (view.empty() ? ref.quoted() : db_utf8(view)) + (i + 1 < tables->table_count ? ", " : "");
  }
  if (int rc = db_layer_log_condition(inst, log, log_in_view, &log_cond)) return rc;
  *sql += " from ";
  // The log file joins as a derived table of distinct row ids. Without DISTINCT a row logged twice
  // would join twice and distort the count, average and deviation.
  if (log && !log_in_view) {
    std::string data = db_log_data_table(inst, *log);
    if (data.empty()) return QO_INVALID_NAME;
    *sql += "(SELECT DISTINCT vyr_row_id FROM " + data + db_log_data_condition(*log, " WHERE ") + ") LF_, ";
  }
  *sql += items;
  if (!where.empty()) *sql += " where " + where;
  // With no filter the log condition has to bring its own where. After a filter it is joined by
  // and, which is why the filter must be one bracketed expression: a bare or in it would bind
  // differently.
  if (!log_cond.empty()) *sql += (where.empty() ? " where " : " and ") + log_cond;
  std::string c;
  // The distinct reader compares a row only with the entry before it, so it needs this order to
  // get equal values side by side.
  if (order) {
    if (int rc = quoted_column(column, &c)) return rc;
    *sql += " order by " + c;
  }
  std::u16string w = from_utf8(*sql);
  int rc = cur.prepare(inst, nullptr, w.c_str());
  return rc == QO_UNSUPPORTED ? QO_NOT_AGGREGATABLE : rc;
}

// Counts runs of equal neighbours in the ordered rows instead of grouping in SQL: 3, 3, 5 gives 3
// with count 2 and 5 with count 1. Entries and their texts are allocated with malloc and belong to
// out, also when too many values were found.
int db_stats_get_distinct_values(DB_INSTANCE* inst, const VYRWCHAR* column, const DB_QUERYINFO* tables,
                                 const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, const VYRWCHAR* filter,
                                 int32_t maximum, int32_t* size, DB_DISTINCT_VALUES* out) {
  *out = DB_DISTINCT_VALUES{};
  if (!column || !*column) return QO_COLUMN_NOEXIST;
  std::string c;
  if (int rc = quoted_column(column, &c)) return rc;
  std::string sql = "select " + c + " ";
  DBCursor cur;
  int rc = db_stats_build_from_where(inst, column, tables, state, log, cur, filter, 1, &sql);
  if (rc == QO_NOT_AGGREGATABLE) return QO_NO_DISTINCT_VALUES;
  if (rc != 0) return rc;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  int64_t* oids = nullptr;
  if ((rc = cur.getColumnDefs(&n, &defs, &sizes, &oids)) != 0) return rc;
  int64_t oid = n > 0 ? oids[0] : 0;
  int32_t width = n > 0 ? defs[0].size : 0;
  // Just the first column's oid and width are needed, so the three arrays are released before any
  // of the later returns.
  std::free(defs), std::free(sizes), std::free(oids);
  // The kind is set before execution, so a column without rows still reports its kind along with a
  // count of 0.
  if ((rc = value_kind(oid, &out->kind)) != 0) return rc;
  if (size) *size = width;
  rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  std::vector<DB_DISTINCT_ENTRY> entries;
  // Refuses a new value once maximum entries exist; a maximum of 0 or less sets no limit. With
  // maximum 2 and rows 1, 1, 4, 7 the entries are 1 (twice) and 4, and the 7 sets too_many.
  // Repeats of the last value bypass this and are still counted.
  auto push = [&](const DB_DISTINCT_ENTRY& e) {
    if (maximum > 0 && int32_t(entries.size()) >= maximum) return false;
    entries.push_back(e);
    return true;
  };
  bool too_many = false;
  std::u16string prev_text;
  // A continue in the switch skips a null value but still runs the fetch, so nulls get no entry
  // and no count.
  for (; rc == 0 && !too_many; rc = cur.fetch()) {
    int ind = 0;
    DB_DISTINCT_ENTRY e{};
    e.count = 1;
    switch (out->kind) {
      case DB_DISTINCT_INTEGER: {
        int64_t v = 0;
        cur.getInt64(1, &ind, &v);
        if (ind) continue;
        e.value.integer = int32_t(v);
        if (!entries.empty() && entries.back().value.integer == e.value.integer) ++entries.back().count;
        else too_many = !push(e);
        break;
      }
      case DB_DISTINCT_DOUBLE: {
        cur.getDouble(1, &ind, &e.value.number);
        if (ind) continue;
        if (!entries.empty() && entries.back().value.number == e.value.number) ++entries.back().count;
        else too_many = !push(e);
        break;
      }
      case DB_DISTINCT_STRING: {
        int32_t len = 0;
        cur.getLength(1, &ind, &len);
        if (ind) continue;
        // One element more than the reported length, all zero, keeps the text terminated when it
        // is read back as a string.
        std::vector<VYRWCHAR> buf(size_t(len) + 1, 0);
        cur.getWString(1, &ind, buf.data(), buf.size());
        std::u16string text(buf.data());
        // The test for entries comes first because prev_text starts out empty: a first value of
        // empty text would otherwise match it and increment an entry that does not exist.
        if (!entries.empty() && text == prev_text) {
          ++entries.back().count;
          break;
        }
        e.value.text = static_cast<VYRWCHAR*>(std::malloc((text.size() + 1) * sizeof(VYRWCHAR)));
        if (!e.value.text) rc = QO_OUT_OF_MEMORY;
        else std::memcpy(e.value.text, text.c_str(), (text.size() + 1) * sizeof(VYRWCHAR));
        // The stored entry takes over the allocated text only if push accepts it. A refused entry
        // is in no list, so its text is freed on the next line.
        if (rc == 0 && !(too_many = !push(e))) prev_text = text;
        if (too_many) std::free(e.value.text);
        break;
      }
      case DB_DISTINCT_DATE: {
        PgTime t;
        cur.getDate(1, &ind, &t);
        if (ind) continue;
        DB_DISTINCT_DATE_VALUE d{t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday,
                                 t.tm_isdst};
        // Dates are equal when all nine calendar fields agree.
        if (!entries.empty() && std::memcmp(&entries.back().value.date, &d, sizeof d) == 0) {
          ++entries.back().count;
        } else {
          e.value.date = d;
          too_many = !push(e);
        }
        break;
      }
    }
    // The break statements above leave only the switch. Without this test the loop's next fetch
    // would overwrite the out-of-memory code.
    if (rc != 0) break;
  }
  // Runs after an overflow or a failed fetch as well, so the caller receives what was read so far.
  // The copy is shallow: text pointers pass to out and the vector frees none of them.
  if (!entries.empty()) {
    out->entries = static_cast<DB_DISTINCT_ENTRY*>(std::malloc(entries.size() * sizeof(DB_DISTINCT_ENTRY)));
    if (!out->entries) {
      DB_distinct_values_free(out);
      return QO_OUT_OF_MEMORY;
    }
    std::memcpy(out->entries, entries.data(), entries.size() * sizeof(DB_DISTINCT_ENTRY));
    out->count = int32_t(entries.size());
  }
  if (too_many) return QO_TOO_MANY_DISTINCT;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Up to five aggregates share one SELECT, and distinct values need a second, ordered one. Stats is
// zeroed without releasing earlier contents, so a reused structure must be freed by the caller
// first.
int db_table_calculate_stats_core(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask, const DB_QUERYINFO* tables,
                                  const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct,
                                  int32_t* column_size, DB_COLUMN_STATS* stats) {
  if (!inst || !tables || !stats) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  std::memset(stats, 0, sizeof *stats);
  const VYRWCHAR* filter = db_skip_where_keyword(tables->where);
  const bool empty_column = !column || !*column;
  // A column qualified by a table read through its view goes by the view's alias.
  std::u16string aliased = empty_column ? std::u16string() : std::u16string(column);
  if (int rc = db_versioned_filter(inst, tables, state, &aliased)) return rc;
  // The pointer now refers to the buffer of aliased, which must stay unchanged and alive until the
  // distinct query at the end has run.
  if (!empty_column) column = aliased.c_str();
  std::string c;
  // A count alone needs no column, because count(*) counts rows whatever they hold.
  if (mask & (DB_STATS_MIN | DB_STATS_AVG | DB_STATS_MAX | DB_STATS_STDDEV)) {
    if (empty_column) return QO_COLUMN_NOEXIST;
    if (int rc = quoted_column(column, &c)) return rc;
  }
  std::vector<std::string> items;
  // Runs parallel to items: asked[i] names the statistic in result column i + 1. For minimum and
  // count the list is MIN, count(*), and the count is read from column 2. Both vectors must be
  // extended together.
  std::vector<int32_t> asked;
  if (mask & DB_STATS_MIN) items.push_back("MIN (" + c + ")"), asked.push_back(DB_STATS_MIN);
  // The average and deviation of integers come out as doubles.
  if (mask & DB_STATS_AVG) items.push_back("AVG (cast ((" + c + ") as double precision))"), asked.push_back(DB_STATS_AVG);
  if (mask & DB_STATS_MAX) items.push_back("MAX (" + c + ")"), asked.push_back(DB_STATS_MAX);
  if (mask & DB_STATS_STDDEV)
    items.push_back("STDDEV (cast ((" + c + ") as double precision))"), asked.push_back(DB_STATS_STDDEV);
  if (mask & DB_STATS_COUNT) items.push_back("count(*)"), asked.push_back(DB_STATS_COUNT);
  if (!items.empty()) {
    std::string sql = "select ";
    for (size_t i = 0; i < items.size(); ++i) sql += (i ? "," : "") + items[i];
    DBCursor cur;
    if (int rc = db_stats_build_from_where(inst, column, tables, state, log, cur, filter, 0, &sql)) return rc;
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    int32_t* sizes = nullptr;
    int64_t* oids = nullptr;
    if (int rc = cur.getColumnDefs(&n, &defs, &sizes, &oids)) return rc;
    std::vector<int32_t> types(size_t(n), 0);
    for (int16_t i = 0; i < n; ++i) types[size_t(i)] = defs[i].type;
    std::free(defs), std::free(sizes), std::free(oids);
    // Minimum and maximum keep the column's own type and are read as doubles, so other types are
    // refused before execution. Average and deviation are already cast in the SQL.
    for (size_t i = 0; i < asked.size() && i < types.size(); ++i)
      if ((asked[i] == DB_STATS_MIN || asked[i] == DB_STATS_MAX) && !is_number(types[i])) return QO_NOT_AGGREGATABLE;
    int rc = cur.execute();
    // A cast the DBMS rejects may show up only on execution, and the caller gets the same answer
    // as for a type refused above.
    if (rc == QO_UNSUPPORTED || rc == QO_SQL_SYNTAX_ERROR) return QO_NOT_AGGREGATABLE;
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    for (size_t i = 0; i < asked.size(); ++i) {
      // Result columns count from 1. An aggregate is null when no non-null value was found and is
      // then reported as 0, so a 0 alone does not prove that a value existed.
      int ind = 0, col = int(i) + 1;
      double v = 0;
      int64_t count = 0;
      switch (asked[i]) {
        case DB_STATS_MIN: cur.getDouble(col, &ind, &v), stats->minimum = ind ? 0 : v; break;
        case DB_STATS_AVG: cur.getDouble(col, &ind, &v), stats->average = ind ? 0 : v; break;
        case DB_STATS_MAX: cur.getDouble(col, &ind, &v), stats->maximum = ind ? 0 : v; break;
        case DB_STATS_STDDEV: cur.getDouble(col, &ind, &v), stats->stddev = ind ? 0 : v; break;
        case DB_STATS_COUNT: cur.getInt64(col, &ind, &count), stats->row_count = count; break;
      }
    }
  }
  if (mask & DB_STATS_DISTINCT)
    return vyr::common::db_stats_read_distinct(stats, [&](DB_DISTINCT_VALUES* d) {
      return db_stats_get_distinct_values(inst, column, tables, state, log, filter, max_distinct, column_size, d);
    });
  return 0;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const vyr::common::ColumnStats& db_column_stats() {
  static const vyr::common::ColumnStats stats{db_table_calculate_stats_core};
  return stats;
}

}  // namespace vyr::pg
