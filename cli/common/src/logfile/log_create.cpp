#include "vyr/cli/logfile/log_create.h"

#include "vyr/cli/logfile/log_purges.h"
#include "vyr/cli/logfile/log_rows.h"

namespace vyr::cli {

int db_log_create_with(const LogCreateForm& form, DB_INSTANCE* inst, DB_LOGFILE_INFO* info,
                       const LogFileCalls& calls) {
  LogName n;
  if (int rc = db_log_create_begin(inst, info, calls, form.registration_table, false, &n)) return rc;
  vyr::common::LogFileState* s = calls.state(inst);
  const std::u16string user = calls.user(inst);
  int shared = 1;
  vyr::common::LogFileEntry* reused = nullptr;
  bool same = false;
  if (int rc = db_log_create_place(inst, info, n, form.connection_id(inst), nullptr, calls, &shared, &reused, &same))
    return rc;
  LogCreateFinish f;
  f.data_database = form.data_database(inst);
  f.pool_owner = form.pool_owner;
  f.pool_prefix = form.pool_prefix;
  f.shared_table = form.shared_table;
  f.kept_name = (n.database.empty() ? std::u16string() : n.database + form.database_mark) + n.owner + u"." + n.table;
  f.ensure_shared = [&] { return form.ensure_owner_tables(inst); };
  f.rename_reused = [&] {
    return db_log_rename_row(inst,
                             u"UPDATE " + calls.catalogue(inst, user) + u" SET logfile_name = ? WHERE logfile_id = ?",
                             n.table, form.name_width, info->logfile_id);
  };
  f.drop_kept = [&] { return db_log_drop_kept_entry(inst, n, calls); };
  f.register_row = [&] { return form.register_row(inst, n.owner, n.table, info); };
  f.make_catalogue = [&] { return form.make_owner_tables(inst); };
  return db_log_create_finish(inst, info, n, shared, reused, same, s, f);
}

}  // namespace vyr::cli
