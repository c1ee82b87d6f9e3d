// Chosen rows of a multiversioned table moved between states or taken back: a state's
// edits of the rows undone, each row's newest edit in a lineage undone, and the rows of
// a source state copied into a target state. The row ids go into a temporary log file
// that the statements join; the shapes and XML documents the removed adds rows leave
// without a row are deleted afterwards. Each works in the caller's transaction.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "layers/ora_layer_orphans.h"
#include "layers/ora_layer_storage.h"
#include "logfile/ora_log.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "tables/ora_table_support.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_mvdata_repair.h"
#include "versioning/ora_table_op_helpers.h"
#include "versioning/ora_version_query.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_versioned.h"

namespace vyr::ora {

// The log file of the given row ids over the registration's business table.
int db_log_create_from_id_list(DB_INSTANCE* inst, const DB_REGINFO* r, const int64_t* row_ids, int64_t count,
                               DB_LOGFILE_INFO* log) {
  if (!inst || !r || !log) return QO_INVALID_POINTER;
  OraDeltaNames n;
  if (int rc = db_delta_names_of(r, &n)) return rc;
  return S_make_id_logfile(inst, r, n.business.c_str(), row_ids, count, log);
}

namespace {
namespace row_copies {

using Text = std::u16string;

// A binary layer's feature log over the adds table, for the shapes of removed rows.
struct Features {
  QO_LAYER* layer = nullptr;
  bool wanted = false;  // binary storage
  bool made = false;
  DB_LOGFILE_INFO info{};
};

int features_of(DB_INSTANCE* inst, const DB_REGINFO* r, const OraDeltaNames& n, Features* f) {
  if (!(r->object_flags & DB_REG_LAYER)) return 0;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, n.business.c_str(), nullptr, r->owner, &f->layer)) return rc;
  if (!f->layer) return QO_LAYER_NOEXIST;
  const int32_t kind = db_storage_kind_of(f->layer->eflags);
  f->wanted = kind != kStorageStGeometry && kind != kStorageSdoGeometry;
  return 0;
}

// The spatial column's values of the adds rows `condition` picks, `n` values bound by
// their markers; the log is closed after.
int log_features(DB_INSTANCE* inst, const DB_REGINFO* r, const OraDeltaNames& n, Features* f, const Text& condition,
                 int32_t count, const char* const* names, const int64_t* values) {
  int32_t descriptor = 0;
  if (int rc = db_open_shape_id_log(inst, r, n.adds.c_str(), &f->info, &descriptor)) return rc;
  f->made = true;
  int rc = db_log_add_user_ids_by_bound_query(inst, descriptor, f->info.column_name, n.adds.c_str(), condition.c_str(),
                                             count, names, values);
  const int closed = DB_log_close(inst, descriptor);
  return rc ? rc : closed;
}

// The documents no row references any more, in the caller's transaction.
int clean_documents(DB_INSTANCE* inst, const DB_REGINFO* r) {
  return (r->object_flags & DB_REG_XML) ? db_xml_delete_orphan_docs(inst, *r, false) : 0;
}

// The shapes no row references any more, committed; the log deleted after.
int clean_features(DB_INSTANCE* inst, const DB_REGINFO* r, Features* f, const char* undeleted) {
  if (!f->made) return 0;
  const int rc = db_layer_delete_orphan_shapes(inst, *f->layer, r->registration_id, &f->info, true);
  if (db_log_delete_keeping_error(inst, f->info.name) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, undeleted, f->info.name);
  f->made = false;
  return rc;
}

void drop_log(DB_INSTANCE* inst, DB_LOGFILE_INFO* log, bool* made) {
  if (*made) db_log_delete_keeping_error(inst, log->name);
  *made = false;
}

// A raster column's log of the rasters a state's listed adds rows name (the raster
// code's), made before those rows go.
struct Rasters {
  bool made = false;
  DB_LOGFILE_INFO info{};
};

// Without the raster code's logs a raster table's rows are not touched.
bool rasters_reachable(DB_INSTANCE* inst, const DB_REGINFO* r) {
  return !(r->object_flags & DB_REG_RASTER) || (inst->raster_log_state_rows && inst->raster_delete_logged);
}

int log_rasters(DB_INSTANCE* inst, const DB_REGINFO* r, const OraDeltaNames& n, const DB_LOGFILE_INFO& row_ids,
                int64_t state, Rasters* out) {
  if (!(r->object_flags & DB_REG_RASTER)) return 0;
  const int rc = inst->raster_log_state_rows(inst, r, n.adds.c_str(), &row_ids, state, &out->info);
  out->made = out->info.name[0] != 0;
  return rc;
}

// The logged rasters no row names any more, in the caller's transaction (the shapes'
// clean-up, when there is one, makes the call's one commit); the log deleted after.
int clean_rasters(DB_INSTANCE* inst, const DB_REGINFO* r, Rasters* x) {
  if (!x->made) return 0;
  const int rc = inst->raster_delete_logged(inst, r, &x->info, 0);
  if (db_log_delete_keeping_error(inst, x->info.name) != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to delete working raster logfile %U.\n", x->info.name);
  x->made = false;
  return rc;
}

// A NORMAL_FILTER_INSERT_SL_JOIN selection of the state through the log's ids.
int state_rows(DB_INSTANCE* inst, const DB_REGINFO* r, const OraDeltaNames& n, int64_t state, const VYRWCHAR* lineage,
               int64_t lineage_name, const DB_LOGFILE_INFO* log, const std::vector<Text>& columns, Text* out,
               OraVersionedRead* read) {
  std::vector<const VYRWCHAR*> slots;
  for (const Text& c : columns) slots.push_back(c.c_str());
  DB_STATE_SELECT_TABLE e{};
  e.registration_id = r->registration_id;
  vyr::core::wcopy(e.alias, DB_STATE_SELECT_ALIAS_LEN, r->table_name);
  vyr::core::wcopy(e.rowid_column, DB_STATE_SELECT_ALIAS_LEN, n.rowid);
  e.column_count = int16_t(slots.size());
  e.columns = slots.data();
  DB_STATE_SELECT ss{};
  ss.filter_type = 5;
  ss.state_id = state;
  ss.lineage_name = lineage_name;
  ss.lineage_text = lineage;
  ss.table_count = 1;
  ss.tables = &e;
  ss.log = log;
  VYRWCHAR* text = nullptr;
  const int rc =
      db_state_select_generate_sql(inst, read, &ss, nullptr, n.business.c_str(), r->owner, 0, 0, &text, 0, nullptr);
  if (rc == 0 && text) *out = text;
  std::free(text);
  return rc;
}

// An INSERT ... SELECT of a selection that may bind the log's data id.
int run_with_data_id(DB_INSTANCE* inst, const Text& sql, const OraVersionedRead& read, const char* what) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 1;
  int32_t data_id = read.lf_data_id;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0 && read.lf_data_id_bound)
    rc = db_vya_bind_by_name(&vya, ":lf_data_id", &data_id, sizeof data_id, SQLT_INT, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecDefault);
  int result = 0;
  if (rc != 0) {
    if (inst->common.xerr.dbms_code == 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      db_instance_set_dbms_error(inst, &e);
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s\n", what);
    result = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return result;
}

}  // namespace row_copies
}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registered_table_restore_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state, const int64_t* row_ids,
                                     int32_t count) {
  using namespace row_copies;
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (!rasters_reachable(inst, r)) return QO_OPERATION_NOT_AVAILABLE;
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    Features f;
    if (int rc = features_of(inst, r, n, &f)) return rc;
    DB_LOGFILE_INFO ids{};
    if (int rc = db_log_create_from_id_list(inst, r, row_ids, count, &ids)) return rc;
    bool ids_made = true;
    Rasters x;
    const auto failed = [&](int rc) {
      db_rollback_work(inst);
      drop_log(inst, &f.info, &f.made);
      drop_log(inst, &x.info, &x.made);
      drop_log(inst, &ids, &ids_made);
      return rc;
    };
    const Text s = vyr::common::db_decimal(state), data = db_make_logfile_data_table_name(inst, ids);
    const bool own = db_log_without_data_id(ids);
    if (f.wanted) {
      const Text condition = u"VYR_STATE_ID = " + s + u" AND " + Text(f.layer->spatial_column) + u" IS NOT NULL AND " +
                             n.rowid + u" IN (SELECT vyr_row_id FROM   " + data + u" " +
                             (own ? u"" : u" WHERE  logfile_data_id = :lf_data_id") + u") ";
      const char* names[] = {":lf_data_id"};
      const int64_t values[] = {ids.data_id};
      if (int rc = log_features(inst, r, n, &f, condition, own ? 0 : 1, names, values)) return failed(rc);
    }
    if (int rc = log_rasters(inst, r, n, ids, state, &x)) return failed(rc);
    // The state's own versions of the rows, then the deletes it made of them.
    const Text in_adds = u"DELETE FROM " + n.adds + u" WHERE  VYR_STATE_ID = " + s + u" AND " + n.rowid +
                         u" IN (SELECT vyr_row_id FROM   " + data + u" " +
                         (own ? u"" : u" WHERE logfile_data_id = " + vyr::common::db_decimal(ids.data_id)) + u") ";
    if (int rc = S_execute_dmlsql(inst, in_adds.c_str(), kExecDefault, u"Error when removing rows from the adds table"))
      return failed(rc);
    const Text in_deletes = u"DELETE FROM " + n.deletes + u" WHERE  DELETED_AT = " + s +
                            u" AND VYR_DELETES_ROW_ID IN (SELECT vyr_row_id FROM   " + data +
                            (own ? u"" : u" WHERE logfile_data_id = " + vyr::common::db_decimal(ids.data_id)) + u")";
    if (int rc = S_execute_dmlsql(inst, in_deletes.c_str(), kExecDefault,
                                  u"Error when removing rows from the deletes table"))
      return failed(rc);
    // The documents and rasters first: the shapes' removal commits, the one commit of the call.
    if (int rc = clean_documents(inst, r)) return failed(rc);
    if (int rc = clean_rasters(inst, r, &x)) return failed(rc);
    if (int rc = clean_features(inst, r, &f, "Unable to delete working FID logfile %U.\n")) return failed(rc);
    if (DB_log_delete(inst, ids.name) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", ids.name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_restore_rows_from_lineage_by_rowid(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state,
                                                           int64_t lineage_name, const int64_t* row_ids,
                                                           int64_t count) {
  using namespace row_copies;
  if (!inst || !r || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  const char* const kWho = "DB_registered_table_restore_rows_from_lineage_by_rowid(): ";
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // A raster column's ids are restored with their rows: the versions share the raster.
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    Features f;
    if (int rc = features_of(inst, r, n, &f)) return rc;
    DB_LOGFILE_INFO ids{};
    if (int rc = db_log_create_from_id_list(inst, r, row_ids, count, &ids)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError creating rowid logfile, result = %d.\n", kWho, rc);
      return rc;
    }
    bool ids_made = true;
    const Text data = db_make_logfile_data_table_name(inst, ids);
    const bool own = db_log_without_data_id(ids);
    const Text M = u"SELECT vyr_row_id FROM " + data + u" " + (own ? u"" : u" WHERE logfile_data_id = :logfile_data_id");
    DB_STATE_INFO st{};
    st.state_id = state;
    st.lineage_name = lineage_name;
    VYRWCHAR* lineage = nullptr;
    if (int rc = DB_state_lineage_string(inst, &st, nullptr, r->registration_id, &lineage, 1, 0, 0)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError creating state lineage string, result = %d.\n", kWho, rc);
      std::free(lineage);
      return rc;
    }
    const Text E = lineage;
    std::free(lineage);
    // The connection's own temporary table (its own session's id, not a proxy's), in the
    // connected user's schema.
    const Text V = inst->current_user + u".vyrtemp" + vyr::common::db_decimal(r->registration_id) + u"_" +
                   vyr::common::db_decimal(inst->own_vyr_id);
    const Text R = n.rowid;
    bool made_v = false;
    const auto failed = [&](int rc) {
      db_rollback_work(inst);
      drop_log(inst, &f.info, &f.made);
      drop_log(inst, &ids, &ids_made);
      if (made_v) {
        const DB_XERR kept = inst->common.xerr;
        DB_table_truncate(inst, V.c_str());
        DB_table_drop(inst, V.c_str());
        inst->common.xerr = kept;
      }
      return rc;
    };
    const Text create = u"CREATE GLOBAL TEMPORARY TABLE " + V + u"  ON COMMIT PRESERVE ROWS AS SELECT " + R +
                        u", VYR_STATE_ID, ROWID ORA_ROWID FROM " + n.adds + u" WHERE 1 = 2";
    int32_t ora = db_execute_immediate(inst, create.c_str(), 0, kExecDefault);
    if (ora == 955) {
      // An earlier call that never ended left the table: it goes, and is made again.
      DB_table_truncate(inst, V.c_str());
      DB_table_drop(inst, V.c_str());
      vyr_xerr_clear(&inst->common.xerr);
      ora = db_execute_immediate(inst, create.c_str(), 0, kExecDefault);
    }
    if (ora != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError creating temporary table.\n", kWho);
      return failed(ora < 0 ? ora : db_table_op_code(ora));
    }
    made_v = true;
    // The newest adds row and the newest delete entry of each listed row in the lineage.
    const Text fill =
        u"INSERT INTO " + V + u" (SELECT a." + R + u", a.VYR_STATE_ID, a.ROWID  FROM " + n.adds + u" a,  (SELECT " + R +
        u", MAX(VYR_STATE_ID) AV_ST   FROM " + n.adds + u"   WHERE " + R + u" IN ( " + M +
        u" ) AND   VYR_STATE_ID IN ( " + E + u" )   GROUP BY " + R + u") AV_   WHERE a." + R + u" = AV_." + R +
        u" AND a.VYR_STATE_ID = AV_.AV_ST  UNION ALL  SELECT d.VYR_DELETES_ROW_ID, d.DELETED_AT, d.ROWID  FROM " +
        n.deletes + u" d,  (SELECT VYR_DELETES_ROW_ID, MAX(DELETED_AT) DV_ST   FROM " + n.deletes +
        u"   WHERE VYR_DELETES_ROW_ID IN ( " + M + u" ) AND   DELETED_AT IN ( " + E +
        u" )   GROUP BY VYR_DELETES_ROW_ID) DV_  WHERE d.VYR_DELETES_ROW_ID = DV_.VYR_DELETES_ROW_ID and d.DELETED_AT = "
        u"DV_.DV_ST)";
    {
      DB_VYA vya;
      db_vya_init(inst, &vya);
      vya.bind_count = 3;
      uint8_t sid[kOraNumberBytes], lname[kOraNumberBytes];
      db_int64_to_oracle_number(state, sid);
      db_int64_to_oracle_number(lineage_name, lname);
      int32_t data_id = ids.data_id;
      int32_t rc = db_vya_prepare_stmt(&vya, fill.c_str());
      if (rc == 0) rc = db_vya_bind_by_name(&vya, ":source_state_id", sid, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
      if (rc == 0)
        rc = db_vya_bind_by_name(&vya, ":source_lineage_name", lname, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
      if (rc == 0 && !own)
        rc = db_vya_bind_by_name(&vya, ":logfile_data_id", &data_id, sizeof data_id, SQLT_INT, nullptr, nullptr);
      if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecCommit);
      if (rc != 0 && inst->common.xerr.dbms_code == 0) {
        DB_OCI_ERROR e;
        db_vya_get_error(&e, &vya);
        db_instance_set_dbms_error(inst, &e);
      }
      db_vya_free(&vya);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError selecting rows from adds and deletes table.\n", kWho);
        return failed(QO_DB_IO_ERROR);
      }
    }
    // An update made at a state has both its adds row and its delete entry there: both
    // are the newest and both are undone.
    const Text H = u"SELECT TT.ORA_ROWID FROM " + V + u" TT, (SELECT " + R + u", MAX(VYR_STATE_ID) T_ST  FROM " + V +
                   u" GROUP BY " + R + u") T_ WHERE TT." + R + u" = T_." + R + u" AND TT.VYR_STATE_ID = T_.T_ST";
    if (f.wanted) {
      if (int rc = log_features(inst, r, n, &f, u"ROWID IN (" + H + u")", 0, nullptr, nullptr)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError adding FIDs to feature logfile, result = %d.\n", kWho,
                         rc);
        return failed(rc);
      }
    }
    for (const Text* table : {&n.adds, &n.deletes}) {
      const Text sql = u"DELETE FROM " + *table + u" WHERE ROWID IN ( " + H + u" )";
      if (int rc = S_execute_dmlsql(inst, sql.c_str(), kExecDefault,
                                    table == &n.adds ? u"Error when removing rows from the adds table"
                                                     : u"Error when removing rows from the deletes table")) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError removing rows from adds table, result = %d.\n", kWho,
                         rc);
        return failed(rc);
      }
    }
    if (f.made) {
      const int rc = db_layer_delete_orphan_shapes(inst, *f.layer, r->registration_id, &f.info, true);
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError removing orphan shapes, result = %d.\n", kWho, rc);
        return failed(rc);
      }
      if (db_log_delete_keeping_error(inst, f.info.name) != 0)
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError deleting feature logfile %U.\n", kWho, f.info.name);
      f.made = false;
    }
    if (int rc = clean_documents(inst, r)) return failed(rc);
    if (DB_log_delete(inst, ids.name) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%sError deleting logfile %U.\n", kWho, ids.name);
    const DB_XERR kept = inst->common.xerr;
    DB_table_truncate(inst, V.c_str());
    DB_table_drop(inst, V.c_str());
    inst->common.xerr = kept;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_copy_state_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t source_state,
                                        const VYRWCHAR* source_lineage, int64_t source_lineage_name,
                                        int64_t target_state, const VYRWCHAR* target_lineage,
                                        int64_t target_lineage_name, const int64_t* row_ids, int64_t count) {
  using namespace row_copies;
  if (!inst || !r || !source_lineage || !target_lineage || (count > 0 && !row_ids)) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (!rasters_reachable(inst, r)) return QO_OPERATION_NOT_AVAILABLE;
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    // The adds table's columns, the copy's list.
    int16_t ncols = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = DB_table_describe(inst, n.adds.c_str(), nullptr, &ncols, &defs)) return rc;
    std::vector<Text> copy_columns;
    Text long_raw;
    bool state_column = false;
    for (int16_t i = 0; i < ncols; ++i) {
      const Text name = defs[i].name;
      if (vyr::core::wequal_nocase(name.c_str(), u"VYR_STATE_ID")) {
        copy_columns.push_back(vyr::common::db_decimal(target_state));
        state_column = true;
        continue;
      }
      // A LONG RAW value cannot go through INSERT ... SELECT: a placeholder first, the value
      // after.
      if (long_raw.empty() && defs[i].type == DB_CT_BLOB && S_column_is_long_raw(inst, n.adds.c_str(), defs[i].name)) {
        long_raw = name;
        copy_columns.push_back(defs[i].nullable ? u"NULL" : u"HEXTORAW('00')");
        continue;
      }
      copy_columns.push_back(name);
    }
    std::free(defs);
    // Without the adds table's columns the copy would hide the target's versions and
    // write none: refused before a row changes.
    if (!state_column) return QO_COLUMN_NOEXIST;
    Features f;
    if (int rc = features_of(inst, r, n, &f)) return rc;
    DB_LOGFILE_INFO ids{};
    if (int rc = db_log_create_from_id_list(inst, r, row_ids, count, &ids)) return rc;
    bool ids_made = true;
    // The working log: the given ids the source state has.
    DB_LOGFILE_INFO work{};
    bool work_made = false;
    bool rolled = false;
    Rasters x;
    const auto failed = [&](int rc) {
      if (rolled) db_rollback_work(inst);
      drop_log(inst, &f.info, &f.made);
      drop_log(inst, &x.info, &x.made);
      drop_log(inst, &ids, &ids_made);
      drop_log(inst, &work, &work_made);
      return rc;
    };
    if (int rc = DB_log_make_name(inst, work.name)) return failed(rc);
    vyr::core::wcopy(work.table_name, DB_LOG_TABLE_LEN, r->table_name);
    work.registration_id = r->registration_id;
    work.reginfo = *r;
    work.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
    int32_t wd = 0;
    if (int rc = DB_log_open(inst, &work, 1, &wd)) return failed(rc);
    work_made = true;
    {
      OraVersionedRead read;
      Text s1;
      int rc = state_rows(inst, r, n, source_state, source_lineage, source_lineage_name, &ids,
                          {u"VYR_STATE_ID", n.rowid}, &s1, &read);
      const char* names[] = {":lf_data_id"};
      const int64_t values[] = {read.lf_data_id};
      if (rc == 0)
        rc = db_log_add_user_ids_by_bound_query(inst, wd, n.rowid.c_str(), s1.c_str(), nullptr,
                                                read.lf_data_id_bound ? 1 : 0, names, values);
      const int closed = DB_log_close(inst, wd);
      if (rc == 0) rc = closed;
      if (rc != 0) return failed(rc);
      drop_log(inst, &ids, &ids_made);
    }
    rolled = true;
    const Text t = vyr::common::db_decimal(target_state), wdata = db_make_logfile_data_table_name(inst, work);
    const bool own = db_log_without_data_id(work);
    if (f.wanted) {
      const Text condition = u"VYR_STATE_ID = " + t + u" AND " + Text(f.layer->spatial_column) + u" IS NOT NULL AND " +
                             n.rowid + u" IN (SELECT vyr_row_id FROM   " + wdata + u" " +
                             (own ? u"" : u" WHERE  logfile_data_id = :lf_data_id") + u") ";
      const char* names[] = {":lf_data_id"};
      const int64_t values[] = {work.data_id};
      if (int rc = log_features(inst, r, n, &f, condition, own ? 0 : 1, names, values)) return failed(rc);
    }
    if (int rc = log_rasters(inst, r, n, work, target_state, &x)) return failed(rc);
    // The target's own versions of the rows go.
    const Text removal = u"DELETE FROM " + n.adds + u" WHERE  VYR_STATE_ID = " + t + u" AND " + n.rowid +
                         u" IN (SELECT l.vyr_row_id FROM   " + wdata + u" l " +
                         (own ? u"" : u" WHERE  l.logfile_data_id = " + vyr::common::db_decimal(work.data_id)) + u") ";
    if (int rc = S_execute_dmlsql(inst, removal.c_str(), kExecDefault,
                                  u"Error when deleting new rows before copy between states."))
      return failed(rc);
    // The versions the target still sees are hidden, then the source's are copied in.
    {
      OraVersionedRead read;
      Text s2;
      if (int rc = state_rows(inst, r, n, target_state, target_lineage, target_lineage_name, &work,
                              {u"VYR_STATE_ID", n.rowid}, &s2, &read))
        return failed(rc);
      const Text alias = r->table_name;
      const Text sql = u"INSERT INTO " + n.deletes + u" (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) SELECT /*+  */  " +
                       t + u"," + alias + u"." + n.rowid + u"," + alias + u".VYR_STATE_ID FROM " + s2;
      if (int rc = run_with_data_id(inst, sql, read, "Error when adding delete entries for copy between states."))
        return failed(rc);
    }
    {
      OraVersionedRead read;
      Text s3;
      if (int rc = state_rows(inst, r, n, source_state, source_lineage, source_lineage_name, &work, copy_columns, &s3,
                              &read))
        return failed(rc);
      const Text sql = u"INSERT INTO " + n.adds + u" SELECT /*+  */ " + Text(r->table_name) + u".* FROM   " + s3;
      if (int rc = run_with_data_id(inst, sql, read, "Error when copying rows between states.")) return failed(rc);
    }
    if (!long_raw.empty()) {
      // The source's values into the copies, one UPDATE a row.
      OraVersionedRead read;
      Text s4;
      if (int rc = state_rows(inst, r, n, source_state, source_lineage, source_lineage_name, &work, {long_raw, n.rowid},
                              &s4, &read))
        return failed(rc);
      const Text alias = r->table_name;
      int32_t data_id = read.lf_data_id;
      DB_VYA upd;
      db_vya_init(inst, &upd);
      upd.bind_count = 3;
      bool prepared = false;
      int64_t bound_row = 0;
      uint8_t state[kOraNumberBytes];
      db_int64_to_oracle_number(target_state, state);
      const int rc = db_long_raw_copy_rows(
          inst, u"SELECT " + alias + u"." + long_raw + u"," + alias + u"." + n.rowid + u" FROM  " + s4,
          [&](int64_t row_id, std::vector<uint8_t>& value) -> int {
            if (!prepared) {
              if (db_vya_prepare_stmt(&upd, (u"UPDATE " + n.adds + u" SET " + long_raw + u" = :1 WHERE " + n.rowid +
                                             u" = :vyr_rowid AND VYR_STATE_ID = :state_id")
                                                .c_str()) != 0)
                return QO_DB_IO_ERROR;
              prepared = true;
            }
            bound_row = row_id;
            if (value.size() > size_t(INT32_MAX) ||
                db_vya_bind_by_pos(&upd, 1, value.data(), int32_t(value.size()), SQLT_LBI, nullptr, nullptr) != 0 ||
                db_vya_bind_by_pos(&upd, 2, &bound_row, sizeof bound_row, SQLT_INT, nullptr, nullptr) != 0 ||
                db_vya_bind_by_pos(&upd, 3, state, kOraNumberBytes, SQLT_VNU, nullptr, nullptr) != 0 ||
                db_vya_execute_stmt(&upd, 1, kExecDefault) != 0) {
              if (inst->common.xerr.dbms_code == 0) {
                DB_OCI_ERROR e;
                db_vya_get_error(&e, &upd);
                db_instance_set_dbms_error(inst, &e);
              }
              return QO_DB_IO_ERROR;
            }
            return 0;
          },
          [&](DB_VYA* select) -> int32_t {
            return read.lf_data_id_bound
                       ? db_vya_bind_by_name(select, ":lf_data_id", &data_id, sizeof data_id, SQLT_INT, nullptr, nullptr)
                       : 0;
          });
      db_vya_free(&upd);
      if (rc) return failed(rc);
    }
    // Only now the shapes and documents no row holds: the copies may hold what the
    // target's removed versions held, and a clean-up's commit before them would make the
    // removal permanent whatever the copies then answered.
    // The documents and rasters first: the shapes' removal commits, the one commit of the call.
    if (int rc = clean_documents(inst, r)) return failed(rc);
    if (int rc = clean_rasters(inst, r, &x)) return failed(rc);
    if (int rc = clean_features(inst, r, &f, "Unable to delete working FID logfile %U.\n")) return failed(rc);
    if (DB_log_delete(inst, work.name) != 0)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to delete working logfile %U.\n", work.name);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
