// Long lists of state ids through a temporary log file: the ids are written to the
// connection's list log file, and the text selects them back from its data table.
#include "vyr/cli/versioning/state_list_log.h"

#include <new>
#include <string>

#include "vyr/backend/logfile.h"
#include "vyr/cli/statement/sql_groups.h"
#include "vyr/common/lineage_list.h"
#include "vyr/common/log_files.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

// The list's log file: not kept, its rows deleted by data id.
constexpr int32_t kListLogFlags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;

int list_through_log_file(const StateListLogPolicy& p, DB_INSTANCE* inst, const int64_t* ids, int32_t count,
                          VYRWCHAR** text) {
  int32_t* made = p.made(inst);
  DB_LOGFILE_INFO& log = *p.log(inst);
  if (*made) {
    if (int rc = DB_log_delete(inst, log.name)) return rc;
    *made = 0;
  }
  log = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log.name)) return rc;
  log.flags = kListLogFlags;
  log.registration_id = -1;
  log.reginfo.registration_id = -1;
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"VYR_STATE_ID");
  int32_t descriptor = 0;
  if (int rc = DB_log_open(inst, &log, 1, &descriptor)) return rc;
  // A half-filled log file goes.
  if (int rc = DB_log_add_id_list(inst, descriptor, ids, count)) {
    DB_log_close(inst, descriptor);
    DB_log_delete(inst, log.name);
    return rc;
  }
  if (int rc = DB_log_close(inst, descriptor)) {
    DB_log_delete(inst, log.name);
    return rc;
  }
  *made = 1;
  const std::u16string data = p.data_table(inst, log);
  SQL_STRING s;
  db_sql_text_start(&s);
  int rc = db_sql_group(&s, {"SELECT DISTINCT vyr_row_id "});
  if (rc == 0) rc = db_sql_group(&s, {"FROM ", data, " "});
  // A table of its own holds its ids alone.
  if (rc == 0 && (!(log.flags & DB_LOG_STANDALONE) || log.pool_table > 0))
    rc = db_sql_group(&s, {"WHERE ", data, ".logfile_data_id = ", log.data_id});
  if (rc == 0) rc = db_sql_text_take(&s, text);
  db_sql_string_free(&s);
  return rc;
}

}  // namespace

int db_state_list_string(const StateListLogPolicy& p, DB_INSTANCE* inst, const int64_t* ids, int32_t count,
                         void* formatter, VYRWCHAR** text) {
  if (!inst || !text || count < 0 || (count > 0 && !ids)) return QO_INVALID_POINTER;
  *text = nullptr;
  if (!vyr::common::db_state_list_uses_log_file(ids, count))
    return vyr::common::db_state_list_string_export(inst, ids, count, formatter, text);
  try {
    return list_through_log_file(p, inst, ids, count, text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_state_list_string_free(const StateListLogPolicy& p, DB_INSTANCE* inst, VYRWCHAR* text) {
  vyr::common::db_state_list_string_release(text);
  if (!inst || !*p.made(inst)) return 0;
  *p.made(inst) = 0;
  return DB_log_delete(inst, p.log(inst)->name);
}

}  // namespace vyr::cli
