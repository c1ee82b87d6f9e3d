// The listed rows of a state replaced by another state's versions of them, or taken
// back: the working logs of the rows, of their shapes, rasters and documents, and the
// statements over the delta tables, in the primary connection's unit of work.
#include "vyr/cli/versioning/state_row_moves.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/cli/versioning/state_moves.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/log_files.h"
#include "vyr/common/state.h"
#include "vyr/common/state_select_one.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using U = std::u16string;

constexpr int32_t kFilterNormalInsert = 4;

void sm_print(DB_INSTANCE* inst, const char* text) {
  MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "%s", text);
}

// A failure once rows may have changed: the primary connection rolled back, the first
// failure's error kept.
int sm_undo(const StateRowMovePolicy& P, DB_INSTANCE* inst, int rc) {
  KeptError keep(inst);
  P.rollback(inst);
  return rc;
}

// "<log data> <alias> " and, by the data-id rule, " WHERE  <alias>.logfile_data_id = <id>".
U sm_log_rows(const StateRowMovePolicy& P, DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const U& alias) {
  U out = P.logs->log_data_table(inst, log) + u" " + (alias.empty() ? U() : alias + u" ");
  if (vyr::common::db_log_has_data_id(log))
    out += u" WHERE  " + (alias.empty() ? U() : alias + u".") + u"logfile_data_id = " +
           vyr::common::db_decimal(log.data_id);
  return out;
}

// The shapes of the state's adds rows among the log's rows, logged before those rows go.
int sm_log_state_shapes(const StateRowMovePolicy& P, DB_INSTANCE* inst, FeatureLog& features, const QO_LAYER* layer,
                        const DeltaNames& n, const U& state, const DB_LOGFILE_INFO& rows) {
  int rc = features.open(n);
  if (rc == 0 && features.active())
    rc = features.add(u"VYR_STATE_ID = " + state + u" AND  " + P.logs->column_name(layer->spatial_column) +
                      u" IS NOT NULL AND " + n.rowid + u" IN (SELECT vyr_row_id FROM   " +
                      sm_log_rows(P, inst, rows, U()) + u") ");
  if (rc == 0) rc = features.close();
  return rc;
}

// The documents of the state's adds rows among the log's rows, logged before those rows go.
int sm_log_state_documents(const StateRowMovePolicy& P, DB_INSTANCE* inst, XmlLogs& documents, const DeltaNames& n,
                           const U& state, const DB_LOGFILE_INFO& rows) {
  int rc = documents.open(n);
  if (rc == 0)
    rc = documents.add(u"VYR_STATE_ID = " + state + u" AND " + n.rowid + u" IN (SELECT vyr_row_id FROM   " +
                       sm_log_rows(P, inst, rows, U()) + u") ");
  if (rc == 0) rc = documents.close();
  return rc;
}

// The working log of the listed rows that a state sees (kind 10 on the business table).
struct SmWorkLog {
  const StateRowMovePolicy& P;
  DB_INSTANCE* inst;
  DB_LOGFILE_INFO info{};
  int32_t fd = 0;
  bool made = false;
  explicit SmWorkLog(const StateRowMovePolicy& p, DB_INSTANCE* i) : P(p), inst(i) {}
  ~SmWorkLog() { drop(); }
  int open(const DB_REGINFO& r) {
    if (int rc = DB_log_make_name(inst, info.name)) return rc;
    vyr::core::wcopy(info.table_name, DB_LOG_TABLE_LEN, P.state_table(inst, r));
    info.registration_id = r.registration_id;
    info.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
    info.reginfo = r;
    if (int rc = DB_log_open(inst, &info, 1, &fd)) {
      fd = 0;
      return rc;
    }
    made = true;
    return 0;
  }
  int close() {
    const int rc = fd ? DB_log_close(inst, fd) : 0;
    fd = 0;
    return rc;
  }
  // After success: a log that cannot be deleted is told, not failed.
  void done() {
    close();
    if (made && DB_log_delete(inst, info.name) != 0)
      MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", info.name);
    made = false;
  }
  void drop() {
    if (!made && !fd) return;
    KeptError keep(inst);
    close();
    if (made) DB_log_delete(inst, info.name);
    made = false;
  }
};

// The derived table of the rows of `log` that the state sees, presenting `items`, under
// the table's bare name as its alias.
int sm_state_rows_sql(const StateRowMovePolicy& P, DB_INSTANCE* inst, const DB_REGINFO& r, int64_t state,
                      int64_t lineage_name, const DB_LOGFILE_INFO* log, const std::vector<U>& items, U* out) {
  const U lineage = P.lineage_literal(inst, lineage_name, state);
  vyr::common::OneTableStateSelect one;
  vyr::common::db_state_select_one_table(r.registration_id, vyr::core::wstr(r.table_name),
                                         vyr::core::wstr(r.rowid_column), items, kFilterNormalInsert, state,
                                         lineage_name, &one);
  DB_STATE_SELECT& ss = one.select;
  ss.lineage_text = lineage.c_str();
  DB_LOGFILE_INFO qualified{};
  if (log) {
    if (int rc = db_delta_qualified_log(*P.logs, inst, *log, &qualified)) return rc;
    ss.log = &qualified;
  }
  const U table = P.state_table(inst, r);
  VYRWCHAR* text = nullptr;
  int rc = P.versioned_from(inst, &ss, table.c_str(), &text);
  if (rc == 0 && text) *out = vyr::core::wstr(text);
  std::free(text);
  return rc;
}

}  // namespace

int StateIdLog::make(const DB_REGINFO& r, const int64_t* ids, int32_t count) {
  if (int rc = p_.ids_log(inst_, r, ids, count, &info)) return rc;
  made_ = true;
  return 0;
}

void StateIdLog::done() {
  if (made_ && DB_log_delete(inst_, info.name) != 0)
    MUB_print_vyrerr(db_instance_get_log(inst_), VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", info.name);
  made_ = false;
}

void StateIdLog::drop() {
  if (!made_) return;
  KeptError keep(inst_);
  DB_log_delete(inst_, info.name);
  made_ = false;
}

int db_registered_table_copy_state_rows(const StateRowMovePolicy& P, DB_INSTANCE* inst, const DB_REGINFO* r,
                                        int64_t source_state, int64_t source_lineage, int64_t target_state,
                                        int64_t target_lineage, const int64_t* row_ids, int64_t count) {
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(inst)->xerr);
  if (count <= 0) return 0;
  if (count > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  try {
    DeltaNames n;
    const QO_LAYER* layer = nullptr;
    int rc = P.names_and_layer(inst, *r, &n, &layer);
    if (rc != 0) return rc;
    const U x = vyr::common::db_decimal(target_state), alias = P.logs->column_name(r->table_name);
    const U bare_alias = vyr::core::wstr(r->table_name);
    StateIdLog ids(P, inst);
    if ((rc = ids.make(*r, row_ids, int32_t(count))) != 0) return rc;
    SmWorkLog work(P, inst);
    if ((rc = work.open(*r)) != 0) return rc;
    // The listed rows the source state sees.
    const std::vector<U> key_items = {u"VYR_STATE_ID", vyr::core::wstr(r->rowid_column)};
    U seen;
    if ((rc = sm_state_rows_sql(P, inst, *r, source_state, source_lineage, &ids.info, key_items, &seen)) != 0)
      return rc;
    int64_t added = 0;
    const U qualified = bare_alias + u"." + n.rowid;
    if ((rc = P.logs->add_ids_by_query(inst, work.fd, qualified.c_str(), seen.c_str(), nullptr, &added)) != 0)
      return rc;
    if ((rc = work.close()) != 0) return rc;
    ids.done();
    // The target's own versions of those rows go first, their shapes logged.
    FeatureLog features(*P.logs, inst, *r, layer);
    if ((rc = sm_log_state_shapes(P, inst, features, layer, n, x, work.info)) != 0) return rc;
    std::unique_ptr<RasterIdLog> rasters = P.raster_log(inst, *r);
    if (!rasters) return QO_OUT_OF_MEMORY;
    if ((rc = rasters->by_logfile(n, work.info, target_state)) != 0) return rc;
    XmlLogs documents(*P.logs, inst, *r);
    if ((rc = sm_log_state_documents(P, inst, documents, n, x, work.info)) != 0) {
      sm_print(inst, "Error when removing rows from the adds table.\n");
      return rc;
    }
    rc = P.execute(inst, u"DELETE FROM " + n.adds + u"  WHERE  VYR_STATE_ID = " + x + u" AND " + n.rowid +
                             u" IN (SELECT l.vyr_row_id FROM   " + sm_log_rows(P, inst, work.info, u"l") + u") ");
    if (rc != 0) {
      sm_print(inst, "Error when deleting new rows before copy between states.");
      return sm_undo(P, inst, rc);
    }
    if ((rc = features.clean_up()) != 0 || (rc = rasters->clean_up(0)) != 0 || (rc = documents.clean_up()) != 0)
      return sm_undo(P, inst, rc);
    // What the target still sees of them is deleted in it.
    U visible;
    if ((rc = sm_state_rows_sql(P, inst, *r, target_state, target_lineage, &work.info, key_items, &visible)) != 0)
      return sm_undo(P, inst, rc);
    rc = P.execute(inst, db_delta_format(u"INSERT INTO %s (%s,%s,%s)   SELECT %s.%s,%s.%s,%S FROM   %s",
                                         {n.deletes, u"VYR_STATE_ID", u"VYR_DELETES_ROW_ID", u"DELETED_AT", alias,
                                          u"VYR_STATE_ID", alias, n.rowid, x, visible}));
    if (rc != 0) {
      sm_print(inst, "Error when adding delete entries for copy between states.");
      return sm_undo(P, inst, rc);
    }
    // The source's versions come in as rows of the target state.
    std::vector<U> cols;
    if ((rc = db_table_column_names(inst, n.adds_lookup, *r, &cols)) != 0) return sm_undo(P, inst, rc);
    U plain, from_alias;
    std::vector<U> items;
    bool state_found = false;
    for (size_t i = 0; i < cols.size(); ++i) {
      const bool is_state = vyr::core::wequal_nocase(cols[i], u"VYR_STATE_ID");
      state_found = state_found || is_state;
      plain += (i ? u"," : u"") + P.logs->column_name(cols[i].c_str());
      from_alias += (i ? u"," : u"") + alias + u"." + P.logs->column_name(cols[i].c_str());
      items.push_back(is_state ? x + u" VYR_STATE_ID" : cols[i]);
    }
    U source_rows;
    if ((rc = sm_state_rows_sql(P, inst, *r, source_state, source_lineage, &work.info, items, &source_rows)) != 0)
      return sm_undo(P, inst, rc);
    if (!P.cad_table(layer).empty() && state_found) {
      U with_state;
      if ((rc = sm_state_rows_sql(P, inst, *r, source_state, source_lineage, &work.info, cols, &with_state)) != 0)
        return sm_undo(P, inst, rc);
      const U g = P.cad_table(layer);
      rc = P.execute(
          inst, db_delta_format(
                    u"INSERT INTO %s (GEOMETRY_ID,CAD,%s) SELECT GEOMETRY_ID,CAD,%S %s FROM   %s G INNER JOIN %s ON "
                    u"G.GEOMETRY_ID = %s.%s AND G.%s = %s.%s",
                    {g, u"VYR_STATE_ID", x, u"VYR_STATE_ID", g, with_state, alias, n.rowid, u"VYR_STATE_ID", alias,
                     u"VYR_STATE_ID"}));
      if (rc != 0) {
        sm_print(inst, "Error when copying rows between states");
        return sm_undo(P, inst, rc);
      }
    }
    rc = P.execute(
        inst, db_delta_format(u"INSERT INTO %s (%s) SELECT %s FROM   %s ", {n.adds, plain, from_alias, source_rows}));
    if (rc != 0) {
      sm_print(inst, "Error when copying rows between states");
      return sm_undo(P, inst, rc);
    }
    work.done();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_registered_table_restore_rows(const StateRowMovePolicy& P, DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state,
                                     const int64_t* row_ids, int32_t count) {
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(inst)->xerr);
  if (count <= 0) return 0;
  try {
    DeltaNames n;
    const QO_LAYER* layer = nullptr;
    int rc = P.names_and_layer(inst, *r, &n, &layer);
    if (rc != 0) return rc;
    const U x = vyr::common::db_decimal(state);
    StateIdLog ids(P, inst);
    if ((rc = ids.make(*r, row_ids, count)) != 0) return rc;
    FeatureLog features(*P.logs, inst, *r, layer);
    if ((rc = sm_log_state_shapes(P, inst, features, layer, n, x, ids.info)) != 0) return rc;
    std::unique_ptr<RasterIdLog> rasters = P.raster_log(inst, *r);
    if (!rasters) return QO_OUT_OF_MEMORY;
    if ((rc = rasters->by_logfile(n, ids.info, state)) != 0) return rc;
    XmlLogs documents(*P.logs, inst, *r);
    if ((rc = sm_log_state_documents(P, inst, documents, n, x, ids.info)) != 0) {
      sm_print(inst, "Error when removing rows from the adds table.\n");
      return rc;
    }
    const U data = P.logs->log_data_table(inst, ids.info);
    const U key = vyr::common::db_log_has_data_id(ids.info)
                      ? u" WHERE logfile_data_id = " + vyr::common::db_decimal(ids.info.data_id)
                      : U();
    rc = P.execute(inst, u"DELETE FROM " + n.adds + u"  WHERE  VYR_STATE_ID = " + x + u" AND " + n.rowid +
                             u" IN (SELECT vyr_row_id FROM   " + data + u" " + key + u") ");
    if (rc != 0) {
      sm_print(inst, "Error when removing rows from the adds table.\n");
      return sm_undo(P, inst, rc);
    }
    rc = P.execute(inst, u"DELETE FROM " + n.deletes + u"  WHERE  DELETED_AT = " + x +
                             u" AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id FROM   " + data + key + u")");
    if (rc != 0) {
      sm_print(inst, "Error when removing rows from the deletes table.\n");
      return sm_undo(P, inst, rc);
    }
    if ((rc = features.clean_up()) != 0 || (rc = rasters->clean_up(0)) != 0 || (rc = documents.clean_up()) != 0)
      return sm_undo(P, inst, rc);
    ids.done();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
