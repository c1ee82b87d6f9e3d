// Small reads of the engine's tables on Oracle: the highest ids in use, the counts of
// layers, raster columns, metadata rows and states, and the instance status kept in
// SERVER_CONFIG with its writer.
#include <cstdint>
#include <string>

#include "catalog/ora_caller_filter.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_stats.h"
#include "statement/ora_cursor.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/common/number_bitmap.h"

namespace vyr::ora {
namespace {

using vyr::common::kCursorNull;

// A longer object name is cut to this many units before it is bound, not refused.
constexpr size_t kObjectNameMax = 226;

// One number of a one-row query (with `bound` as its one marker's value when given); no
// row or a NULL reads 0; a failure is the statement's (-37 for a missing table).
int read_number(DB_INSTANCE* inst, const std::u16string& sql, int64_t* out, const VYRWCHAR* bound = nullptr) {
  *out = 0;
  // An error left by an earlier call must not be taken for this query's.
  vyr_xerr_clear(&inst->common.xerr);
  OraCursor c;
  // Each step runs only while rc is 0, so the first failure is the one returned.
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0 && bound) rc = c.setWString(1, 0, bound);
  if (rc == 0) rc = c.execute();
  // execute already reports an empty result, so the 0 stored at the start stands and the caller
  // sees success.
  if (rc == QO_NO_MORE_ROWS) return 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt64(1, &ind, out);
  // MAX over an empty table still returns one row, holding NULL. The indicator decides here, not
  // whatever the fetch left in out.
  if (rc == 0 && ind == kCursorNull) *out = 0;
  return rc;
}

// Column and table become part of the SQL text, since Oracle takes markers for values only. A
// result of 0 can mean an empty table as well as a highest id of 0.
int maximum(DB_INSTANCE* inst, const char16_t* column, const std::u16string& table, int64_t* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  return read_number(inst, u"SELECT MAX(" + std::u16string(column) + u") FROM  " + table, out);
}

// For ids the client keeps in 32 bits. The query runs on a 64-bit local because read_number writes
// an int64_t; inst is checked one level down, in maximum.
int maximum32(DB_INSTANCE* inst, const char16_t* column, const std::u16string& table, int32_t* out) {
  if (!out) return QO_INVALID_POINTER;
  *out = 0;
  int64_t v = 0;
  const int rc = maximum(inst, column, table, &v);
  *out = int32_t(v);
  return rc;
}

// The numbers a query reads as bits of a new bitmap: number n is bit n - 1; one below 1
// or above the maximum destroys it and answers `out_of_range`.
int number_bitmap(DB_INSTANCE* inst, const std::u16string& sql, int32_t maximum, int out_of_range,
                  MUB_BITMAP** bitmap) {
  *bitmap = nullptr;
  vyr_xerr_clear(&inst->common.xerr);
  OraCursor c;
  // Prepare and execute are handed over as one step. The lambda holds the cursor and the SQL by
  // reference, so both must outlive the call below.
  const auto execute = [&] {
    int rc = c.prepare(inst, nullptr, sql);
    return rc == 0 ? c.execute() : rc;
  };
  return vyr::common::db_cursor_number_bitmap(c, execute, maximum, out_of_range, QO_DB_IO_ERROR, bitmap);
}

}  // namespace

// A filter the caller wrote: without its leading blanks and "where", and refused when
// it could end the statement or hide the rest of it (a ';', a comment, an unbalanced
// quote or parenthesis).
int db_caller_filter(const VYRWCHAR* where, std::u16string* out) {
  // A null filter is treated as an empty one, which passes all checks and comes out empty.
  std::u16string s = where ? std::u16string(where) : std::u16string();
  size_t i = s.find_first_not_of(u" \t");
  s = i == std::u16string::npos ? std::u16string() : s.substr(i);
  // The word goes only when a blank or tab follows it, so a filter on a column such as where_id
  // keeps its name. The size test comes first because s[5] is read.
  if (s.size() >= 6 && MUB_wstrcasecmp(s.substr(0, 5).c_str(), u"where") == 0 && (s[5] == u' ' || s[5] == u'\t')) {
    // "where  id = 3" becomes "id = 3"; "where" followed by nothing but blanks becomes an empty
    // filter.
    i = s.find_first_not_of(u" \t", 5);
    s = i == std::u16string::npos ? std::u16string() : s.substr(i);
  }
  // The depth may not fall below 0 at any point, not just end at 0: "a = 1) OR (b = 2" balances in
  // total, yet its first ")" brings the depth to -1 and is refused. It would otherwise close the
  // parenthesis the caller of this function puts around the filter.
  int depth = 0;
  bool quoted = false, dquoted = false;
  for (size_t k = 0; k < s.size(); ++k) {
    const char16_t c = s[k];
    // Text inside quotes is skipped, so name = 'a;b--c' passes. A doubled quote closes and at once
    // reopens the literal, which leaves the state right.
    if (quoted) {
      quoted = c != u'\'';
      continue;
    }
    if (dquoted) {
      dquoted = c != u'"';
      continue;
    }
    if (c == u'\'') quoted = true;
    else if (c == u'"') dquoted = true;
    else if (c == u';') return QO_INVALID_PARAM_VALUE;
    else if (c == u'-' && k + 1 < s.size() && s[k + 1] == u'-') return QO_INVALID_PARAM_VALUE;
    else if (c == u'/' && k + 1 < s.size() && s[k + 1] == u'*') return QO_INVALID_PARAM_VALUE;
    else if (c == u'(') ++depth;
    else if (c == u')' && --depth < 0) return QO_INVALID_PARAM_VALUE;
  }
  // An open quote or parenthesis would swallow the SQL appended after the filter. On any refusal
  // out is left untouched.
  if (quoted || dquoted || depth != 0) return QO_INVALID_PARAM_VALUE;
  *out = s;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id) {
  // Tested before maximum32 does so, because admin_schema is read while the arguments are built.
  if (!inst) return QO_INVALID_POINTER;
  return maximum32(inst, u"version_id", inst->admin_schema + u".versions", id);
}

int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst) return QO_INVALID_POINTER;
  return maximum(inst, u"record_id", inst->admin_schema + u".metadata", id);
}

int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst) return QO_INVALID_POINTER;
  return maximum(inst, u"locator_id", inst->admin_schema + u".locators", id);
}

int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst) return QO_INVALID_POINTER;
  return maximum(inst, u"state_id", inst->admin_schema + u".states", id);
}

int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return read_number(inst, u"SELECT count(*) FROM  " + inst->admin_schema + u".states", count);
}

int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return read_number(inst, u"SELECT count(*) FROM " + db_make_rastercolumns_table_name(inst), count);
}

int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  std::u16string filter;
  // A refused filter returns before any SQL is built, with the count already 0.
  if (int rc = db_caller_filter(where, &filter)) return rc;
  std::u16string sql = u"SELECT count(*) FROM " + db_make_metadata_table_name(inst);
  // The parentheses keep an OR in the filter a single condition. An empty filter drops the clause,
  // as WHERE () is not valid SQL.
  if (!filter.empty()) sql += u" WHERE (" + filter + u")";
  return read_number(inst, sql, count);
}

int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count) {
  if (!inst || !table || !count) return QO_INVALID_POINTER;
  *count = 0;
  std::u16string name(table);
  if (name.size() > kObjectNameMax) name.resize(kObjectNameMax);
  // Only ASCII letters are raised, by 32: "roads" is looked up as "ROADS", other characters stay
  // as given. The comparison in the query is exact.
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  int64_t n = 0;
  const int rc = read_number(
      inst, u"SELECT count(*) FROM " + db_make_metadata_table_name(inst) + u" WHERE object_name = :object_name", &n,
      name.c_str());
  *count = int32_t(n);
  return rc;
}

// The layers; without the engine's tables, the tables with a spatial column.
int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  if (inst->system_tables) return read_number(inst, u"SELECT count(*) FROM  " + inst->admin_schema + u".layers", count);
  // DISTINCT counts a table with two spatial columns once. ALL_TAB_COLUMNS lists only what the
  // connected user can access, so the answer depends on the user.
  return read_number(inst,
                     u"SELECT count(*) FROM (SELECT DISTINCT owner,table_name FROM all_tab_columns WHERE ((data_type "
                     u"= 'SDO_GEOMETRY' AND data_type_owner = 'MDSYS' AND owner <> 'MDSYS') OR (data_type = "
                     u"'ST_GEOMETRY' AND data_type_owner <> 'MDSYS')))",
                     count);
}

// No row is status 1; a connection lost is status 3 with success.
int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  *status = 0;
  vyr_xerr_clear(&inst->common.xerr);
  const std::u16string sql =
      u"SELECT num_prop_value FROM  " + inst->admin_schema + u".server_config WHERE prop_name = :prop_name";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  // The marker is bound before execute; the row sought is the one DB_instance_set_status updates.
  if (rc == 0) rc = c.setWString(1, 0, u"STATUS");
  if (rc == 0) rc = c.execute();
  int ind = 0;
  int32_t v = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &v);
  // A row whose value is NULL reads as status 1, the same as a missing row.
  if (rc == 0) {
    *status = ind == kCursorNull ? 1 : v;
    return 0;
  }
  if (rc == QO_NO_MORE_ROWS) {
    *status = 1;
    return 0;
  }
  // Passed on as it is, so that the caller can tell a missing table from the general I/O error
  // below.
  if (rc == QO_TABLE_NOEXIST) return rc;
  if (rc == QO_DB_CONNECTION_LOST) {
    *status = 3;
    return 0;
  }
  // The native number and the SQL are logged here because the caller receives only QO_DB_IO_ERROR.
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error ORA-%d in DB_instance_get_status(), SQL: %U\n",
                   int(c.lastError().native), sql.c_str());
  return QO_DB_IO_ERROR;
}

int DB_instance_set_status(DB_INSTANCE* inst, int32_t status) {
  if (!inst) return QO_INVALID_POINTER;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"UPDATE " + inst->admin_schema +
                         u".server_config SET num_prop_value = :num_prop_value  WHERE prop_name = 'STATUS'");
  if (rc != 0) {
    // ORA-942 at parse means the table is missing. It gets a code of its own here, not the
    // QO_TABLE_NOEXIST that DB_instance_get_status returns; other parse failures keep the cursor's
    // code.
    if (c.lastError().native == 942) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_instance_set_status() OCI Parse Error (%d)\nSERVER_CONFIG table does not exist.\n", 942);
      return QO_RELEASE_TABLE_INVALID;
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_set_status() OCI Parse Error(%d).\n",
                     int(c.lastError().native));
    return rc;
  }
  if ((rc = c.setInt(1, 0, status)) == 0) rc = c.execute();
  if (rc != 0) return QO_DB_IO_ERROR;
  // Other sessions see the new status only after the commit, so a failed commit counts as a failed
  // write. In Oracle a commit ends the session's whole transaction, including earlier uncommitted
  // work.
  return db_commit(inst) == 0 ? 0 : QO_DB_IO_ERROR;
}

// n is the highest layer number accepted: with n = 100, layer 100 sets bit 99 and layer 101 gives
// the range error.
int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  if (!inst || !bitmap) return QO_INVALID_POINTER;
  return number_bitmap(inst, u"SELECT layer_id FROM " + inst->admin_schema + u".layers", n, QO_LAYER_NUMBER_OUT_OF_RANGE,
                       bitmap);
}

int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  if (!inst || !bitmap) return QO_INVALID_POINTER;
  return number_bitmap(inst, u"SELECT rastercolumn_id FROM " + db_make_rastercolumns_table_name(inst), n,
                       QO_RASTERCOLUMN_NUMBER_OUT_OF_RANGE, bitmap);
}

// Never fails its caller: a failure is reported and the refresh goes on without it.
int DB_instance_update_system_table_stats(DB_INSTANCE* inst, const VYRWCHAR* table) {
  if (!inst) return QO_INVALID_POINTER;
  const std::u16string user = db_connected_user(inst);
  // A named table ends the call only if its name parses and its statistics are gathered.
  // Otherwise, as with a null or empty name, the work falls to STATE_LINEAGES in the connected
  // user's schema.
  if (table && table[0]) {
    OraTableName name;
    if (db_parse_table_name(table, user, &name) == 0 && db_table_gather_stats(inst, name.owner, name.table) == 0) return 0;
  }
  // The result is an Oracle error number, 942 or 1031 for instance, and is translated only for the
  // log line.
  const int rc = db_table_gather_stats(inst, user, u"STATE_LINEAGES");
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Warning: Unable to analyze system table %s.\nError code = %d",
                     "STATE_LINEAGES", rc == 942 ? QO_TABLE_NOEXIST : rc == 1031 ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR);
  return 0;
}

// Oracle has no database part: the engine's tables are named by their schema alone.
int DB_instance_get_admin_database(DB_INSTANCE* inst, VYRWCHAR* database) {
  if (!inst || !database) return QO_INVALID_POINTER;
  // The buffer needs room for four units, three letters and the terminator.
  vyr::core::wcopy(database, 4, std::u16string(u"VYR"));
  return 0;
}

// The admin schema: the name given, upper-cased within 32 characters, else VYR.
int DB_instance_set_schema_name(DB_INSTANCE* inst, const VYRWCHAR* schema) {
  if (!inst) return QO_INVALID_POINTER;
  std::u16string name = schema && schema[0] ? std::u16string(schema) : std::u16string(u"VYR");
  // 31 units and a terminator make up the 32.
  if (name.size() > 31) name.resize(31);
  for (char16_t& c : name)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  // The queries above build their table names from this field on each call, so a change takes
  // effect with the next one.
  inst->admin_schema = name;
  return 0;
}

}  // extern "C"
