// Feature and grid rows that no business row (and no adds row) references any more,
// deleted: all of a layer's, or those of the ids a log file lists. The feature rows go
// first; a failure there leaves the grid rows alone.
#include "layers/ora_layer_orphans.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "logfile/ora_log.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "transactions/ora_trans.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

using Text = std::u16string;

// The id list comes first, so its marker is the statement's only bind, at position 1. With target
// F1, key fid, business table U.ROADS, column SHAPE and no list or adds table, the text is DELETE
// FROM F1 WHERE NOT EXISTS (SELECT SHAPE FROM U.ROADS WHERE U.ROADS.SHAPE = F1.fid). NOT EXISTS
// matters: with NOT IN, one NULL in the column would keep every row from being deleted.
Text db_orphan_delete_sql(const Text& target, const Text& key, const Text& business, const Text& adds,
                          const Text& column, const Text& log_table, bool by_data_id) {
  Text s = u"DELETE FROM " + target + u" WHERE ";
  if (!log_table.empty())
    s += key + u" IN (SELECT vyr_row_id FROM " + log_table + u" " +
         (by_data_id ? Text(u"WHERE logfile_data_id = :logfile_data_id") : Text(u" ")) + u") AND ";
  s += u"NOT EXISTS (SELECT " + column + u" FROM " + business + u" WHERE " + business + u"." + column + u" = " +
       target + u"." + key + u")";
  // A shape that only an adds row holds is still in use, so both tests must find nothing before
  // the row goes.
  if (!adds.empty())
    s += u" AND  NOT EXISTS (SELECT " + column + u" FROM " + adds + u" WHERE " + adds + u"." + column + u" = " +
         target + u"." + key + u")";
  return s;
}

// Both deletes test against the business and adds tables, not against each other. If the grid
// delete fails after the feature delete has committed, a second call therefore still finds the
// leftover grid rows.
int db_layer_delete_orphan_shapes(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t adds_registration_id,
                                  const DB_LOGFILE_INFO* log, bool commit) {
  if (!inst) return QO_INVALID_POINTER;
  if (!(db_storage_kind_of(layer.eflags) & kStorageBinaryKinds)) return 0;
  const Text f = db_layer_feature_table(inst, layer), s = db_layer_spix_table(inst, layer);
  const Text b = db_layer_make_table_name(layer), column(layer.spatial_column);
  const Text adds = adds_registration_id ? db_make_adds_table_name(adds_registration_id, layer.owner) : Text();
  const Text log_table = log ? db_make_logfile_data_table_name(inst, *log) : Text();
  // Table and column names can't be bound, so they go into the text itself. Each is checked before
  // the first delete runs; the adds and log names are empty when not asked for and are skipped.
  for (const Text& n : {f, s, b, column, adds, log_table})
    if (!n.empty())
      if (int rc = db_ddl_name_check(n)) return rc;
  // True only for a log file whose ids share a table with others and need the data id to pick them
  // out. It also decides below whether the statement has a marker to bind.
  const bool by_data_id = log && !db_log_without_data_id(*log);
  const int32_t mode = commit ? kExecCommit : kExecDefault;
  const struct {
    Text sql;
    const char* message;
    const char* what;
  } steps[] = {{db_orphan_delete_sql(f, u"fid", b, adds, column, log_table, by_data_id),
                "db_layer_delete_orphan_shapes (%d) Execute  error (%d).\n",
                "Error when deleting orphan shapes from the feature table.\n"},
               {db_orphan_delete_sql(s, u"sp_fid", b, adds, column, log_table, by_data_id),
                "db_layer_delete_orphan_shapes (%d) Execute error (%d).\n",
                "Error when deleting orphan shapes entries from the spatial index table.\n"}};
  for (const auto& step : steps) {
    // Without a marker the text runs directly and the commit is part of the execute mode; with one
    // it needs a cursor, and the commit is a call of its own.
    if (!by_data_id) {
      const int ora = db_execute_immediate(inst, step.sql.c_str(), 0, mode);
      if (ora == 0) continue;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, step.message, layer.layer_id, ora);
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s", step.what);
      return QO_DB_IO_ERROR;
    }
    OraCursor c;
    int rc = c.prepare(inst, nullptr, step.sql);
    if (rc == 0) rc = c.setInt(1, 0, log->data_id);
    if (rc == 0) rc = c.execute();
    if (rc == 0 && commit) rc = db_commit(inst);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_delete_orphan_shapes() OCI Execute error (%d).\n",
                       int(c.lastError().native));
      return QO_DB_IO_ERROR;
    }
  }
  return 0;
}

}  // namespace vyr::ora
