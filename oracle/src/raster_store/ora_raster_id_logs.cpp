// Raster ids into temporary log files before versioning operations change rows: those of
// a state's rows a user log file lists, of a lineage's deleted and added rows, and of the
// adds-table rows of a list of states. The log file stays with the caller; its
// descriptor is closed here whatever happens.
#include <string>
#include <string_view>

#include "catalog/ora_ddl_names.h"
#include "logfile/ora_log.h"
#include "raster_store/ora_raster_column.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

// Both name parts go in as stored, without quoting, so the text suits only a place where a plain
// owner.table name may stand.
Text qualified(const DB_REGINFO& reg) { return Text(reg.owner) + u"." + Text(reg.table_name); }

// A list of state ids as the caller wrote it: digits, commas and blanks only.
bool id_list(const VYRWCHAR* list) {
  // A null or empty list is refused here, as IN () would not parse.
  if (!list || !list[0]) return false;
  // A minus sign passes as well, so "12, -1" is a list and "12;1" is not.
  for (const VYRWCHAR* p = list; *p; ++p)
    if (!((*p >= u'0' && *p <= u'9') || *p == u',' || *p == u' ' || *p == u'-')) return false;
  return true;
}

// What the state-tree operations paste into their own statements: an id list, or the
// lineage or state-list subquery the server made (a long list's, a lineage's).
bool states_text(const VYRWCHAR* text) {
  // An id list is tried first. Failing that, the text must begin with the seven characters "SELECT
  // " in capitals, so "select x" is refused. A null fails both tests, which lets callers build a
  // Text from the argument once this has returned true.
  if (id_list(text)) return true;
  return text && std::u16string_view(text).substr(0, 7) == u"SELECT ";
}

// Opens, fills with `fill` and closes a new raster-id log of the registration's column.
template <class Fill>
int with_log(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* read_table, DB_LOGFILE_INFO* out, Fill&& fill) {
  // The pointers are checked before the log is opened, so the callers' fill functions can
  // dereference reg and out freely.
  if (!inst || !reg || !out) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN column{};
  int32_t fd = 0;
  // fd above zero is the sign that a log is open. db_raster_log_open sets it to 0 before anything
  // can fail, so a failed name or column lookup closes nothing.
  int rc = db_raster_log_open(inst, *reg, read_table, &column, out, &fd);
  if (rc == 0) rc = fill(column, fd);
  if (fd > 0) {
    // The close runs after a failed fill too. Its own result counts only when opening and filling
    // went well, so the first error is the one returned.
    const int closed = DB_log_close(inst, fd);
    if (rc == 0) rc = closed;
  }
  return rc;
}

}  // namespace

// Looks up the raster column and opens a new log for its ids. The column is always looked up under
// the registration's own table, even when the ids will be read from another table such as the adds
// table. Both lookups come before the log record is reset, so if they fail the caller's record is
// untouched.
int db_raster_log_open(DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* read_table, QO_RASTERCOLUMN* column,
                       DB_LOGFILE_INFO* log, int32_t* fd) {
  *fd = 0;
  VYRWCHAR table[DB_LOG_TABLE_LEN] = {};
  if (int rc = DB_table_make_name(nullptr, reg.owner, reg.table_name, table)) return rc;
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, nullptr, column)) return rc;
  *log = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log->name)) return rc;
  // The log records the table the ids are read from: read_table if given, else the registration's
  // owner.table.
  vyr::core::wcopy(log->table_name, DB_LOG_TABLE_LEN, read_table && read_table[0] ? read_table : table);
  log->registration_id = reg.registration_id;
  log->reginfo = reg;
  log->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  return DB_log_open(inst, log, 1, fd);
}

// Logs the rasters of those rows of one state whose row ids stand in the user's log. For state 7,
// column IMG and a log with data id 12 the condition reads VYR_STATE_ID = 7 AND IMG IS NOT NULL
// AND the row id column IN (SELECT vyr_row_id FROM the log table WHERE logfile_data_id = 12). The
// WHERE part falls away for a log whose table has no data id.
int db_raster_log_ids_of_state(DB_INSTANCE* inst, int32_t fd, const QO_RASTERCOLUMN& column, int64_t state_id,
                               const DB_REGINFO& reg, const DB_LOGFILE_INFO& user_log) {
  if (int rc = db_ddl_name_check(column.column_name)) return rc;
  const Text condition = u"VYR_STATE_ID = " + db_raster_number(state_id) + u" AND " + Text(column.column_name) +
                         u" IS NOT NULL AND " + Text(reg.rowid_column) + u" IN (SELECT vyr_row_id FROM " +
                         db_make_logfile_data_table_name(inst, user_log) + u" " +
                         (db_log_without_data_id(user_log) ? Text()
                                                           : u"WHERE logfile_data_id = " + db_raster_number(user_log.data_id)) +
                         u")";
  const Text select = db_raster_id_expression(column, u"t");
  return db_log_add_user_ids_by_query(inst, fd, select.c_str(), nullptr, condition.c_str());
}

// Builds the select that fills a lineage's log. Deleted rows are found in the business table,
// through the row ids the deletes table holds for the deleted_at states; added rows come straight
// from the adds table. UNION drops duplicates, so a raster found in both halves is logged once.
Text db_raster_lineage_select(const QO_RASTERCOLUMN& column, const DB_REGINFO& reg, const Text& adds,
                              const Text& deletes, const VYRWCHAR* deleted_at, const VYRWCHAR* states,
                              const DB_LOGFILE_INFO& log) {
  // A log table with a data id column needs that id as the first selected value. Both halves get
  // the same prefix, since a UNION needs equal column counts.
  const Text id = db_log_without_data_id(log) ? Text() : db_raster_number(log.data_id) + u", ";
  const Text col = column.column_name;
  return u"SELECT " + id + u"b." + db_raster_id_expression(column, nullptr) + u" FROM " + qualified(reg) +
         u" b WHERE b." + Text(reg.rowid_column) + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " + deletes +
         u" WHERE DELETED_AT IN (" + Text(deleted_at) + u")) AND b." + col + u" IS NOT NULL UNION SELECT " + id +
         u"a." + db_raster_id_expression(column, nullptr) + u" FROM " + adds + u" a WHERE VYR_STATE_ID IN (" +
         Text(states) + u") AND a." + col + u" IS NOT NULL";
}

// The log argument must be the one fd is open on, because its data id is written into the selected
// rows.
int db_raster_log_ids_of_lineage(DB_INSTANCE* inst, int32_t fd, const QO_RASTERCOLUMN& column, const DB_REGINFO& reg,
                                 const VYRWCHAR* adds, const VYRWCHAR* deletes, const VYRWCHAR* deleted_at,
                                 const VYRWCHAR* states, const DB_LOGFILE_INFO& log) {
  // Names are pasted into the statement and cannot be bound, so they are checked first. A null
  // name reaches the check as an empty text.
  for (const VYRWCHAR* part : {adds, deletes, static_cast<const VYRWCHAR*>(column.column_name)})
    if (int rc = db_ddl_name_check(part ? part : u"")) return rc;
  if (!states_text(deleted_at) || !states_text(states)) return QO_INVALID_PARAM_VALUE;
  const Text select = db_raster_lineage_select(column, reg, adds, deletes, deleted_at, states, log);
  return db_log_add_ids_by_select(inst, fd, select.c_str());
}

// The condition names VYR_STATE_ID, so the log must have been opened on a table with that column;
// db_rastercolumn_log_raster_ids passes the adds table for this.
int db_raster_log_ids_of_states(DB_INSTANCE* inst, int32_t fd, const QO_RASTERCOLUMN& column, const VYRWCHAR* states) {
  if (int rc = db_ddl_name_check(column.column_name)) return rc;
  if (!states_text(states)) return QO_INVALID_PARAM_VALUE;
  const Text condition = u"VYR_STATE_ID IN (" + Text(states) + u") AND " + Text(column.column_name) + u" IS NOT NULL";
  const Text select = db_raster_id_expression(column, u"t");
  return db_log_add_user_ids_by_query(inst, fd, select.c_str(), nullptr, condition.c_str());
}

int db_rastercolumn_log_raster_ids_of_state(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* table,
                                            const DB_LOGFILE_INFO* source, int64_t state_id, DB_LOGFILE_INFO* out) {
  // with_log does not know of the source log, so its pointer is checked here before the fill
  // dereferences it.
  if (!source) return QO_INVALID_POINTER;
  return with_log(inst, reg, table, out, [&](const QO_RASTERCOLUMN& column, int32_t fd) {
    return db_raster_log_ids_of_state(inst, fd, column, state_id, *reg, *source);
  });
}

int db_rastercolumn_log_raster_ids_of_lineage(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* adds,
                                              const VYRWCHAR* deletes, const VYRWCHAR* deleted_at,
                                              const VYRWCHAR* states, DB_LOGFILE_INFO* out) {
  return with_log(inst, reg, nullptr, out, [&](const QO_RASTERCOLUMN& column, int32_t fd) {
    // By the time the fill runs, *out describes the opened log, so the select is built for that
    // log's form.
    return db_raster_log_ids_of_lineage(inst, fd, column, *reg, adds, deletes, deleted_at, states, *out);
  });
}

int db_rastercolumn_log_raster_ids(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* adds,
                                   const VYRWCHAR* states, DB_LOGFILE_INFO* out) {
  return with_log(inst, reg, adds, out, [&](const QO_RASTERCOLUMN& column, int32_t fd) {
    return db_raster_log_ids_of_states(inst, fd, column, states);
  });
}

int32_t db_rastercolumn_log_raster_ids_where(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* adds,
                                             const VYRWCHAR* condition, DB_LOGFILE_INFO* out) {
  // An empty condition would leave a text that starts with AND, so it is refused before a log is
  // opened.
  if (!condition || !condition[0]) return QO_INVALID_PARAM_VALUE;
  return with_log(inst, reg, adds, out, [&](const QO_RASTERCOLUMN& column, int32_t fd) {
    if (int rc = db_ddl_name_check(column.column_name)) return rc;
    const Text where = Text(condition) + u" AND " + Text(column.column_name) + u" IS NOT NULL";
    const Text select = db_raster_id_expression(column, u"t");
    return db_log_add_user_ids_by_query(inst, fd, select.c_str(), nullptr, where.c_str());
  });
}

}  // namespace vyr::ora
