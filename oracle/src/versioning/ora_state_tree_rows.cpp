// The rows a change of the state tree rewrites in one multiversioned table: the delta
// rows of removed states, the changes of a merged branch copied onto a new state, a
// chain of states trimmed into its last state, and a state's whole lineage compressed
// into the base table. Before rows go, a binary layer's shapes they reference are
// logged; afterwards the shapes and XML documents no row references any more are
// deleted. Trim and compress commit at their last statement and roll back on any
// failure before it.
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
#include "statement/ora_objects.h"
#include "statement/ora_vya.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_query_cursors.h"
#include "tables/ora_table_support.h"
#include "transactions/ora_trans.h"
#include "versioning/ora_table_op_helpers.h"
#include "xml/ora_xml_versioned.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/save_trim.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/tables.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/kept_copies.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_string.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {
namespace tree_rows {

using Text = std::u16string;

// Query types of the statements kept per registration in the generic cache.
constexpr int32_t kRemoveFromAdds = 1, kRemoveFromDeletes = 2, kTrimMoveAdds = 11, kTrimMoveDeletes = 12,
                  kTrimRepointDeletes = 13, kTrimDropDeletes = 14, kTrimDropReplacedMarks = 15;
constexpr int32_t kMaxTrimBinds = 7;

Text tree_suffix(const DB_LINEAGE_SUBQUERY* q) {
  return q && q->identifier > 0 && q->identifier < 0x7f ? Text(1, char16_t(q->identifier)) : Text();
}

// The Oracle code of the failure the last execution left in the extended error.
int failure_code(DB_INSTANCE* inst) { return db_table_op_code(inst->common.xerr.dbms_code); }

// The temporary logs of one operation: a binary layer's shape ids, with the layer.
struct ShapeLog {
  QO_LAYER* layer = nullptr;  // the layer, also when its shapes are kept in the table
  bool made = false;
  bool open = false;
  DB_LOGFILE_INFO info{};
  int32_t descriptor = 0;
  int64_t count = 0;
};

// The registration's layer and whether its shapes are binary (logged, then cleaned up).
int layer_of(DB_INSTANCE* inst, const DB_REGINFO* r, const OraDeltaNames& n, ShapeLog* log, bool* binary) {
  *binary = false;
  if (!(r->object_flags & DB_REG_LAYER)) return 0;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, n.business.c_str(), nullptr, r->owner, &log->layer))
    return rc;
  if (!log->layer) return QO_LAYER_NOEXIST;
  const int32_t kind = db_storage_kind_of(log->layer->eflags);
  *binary = kind != kStorageStGeometry && kind != kStorageSdoGeometry;
  return 0;
}

int open_shape_log(DB_INSTANCE* inst, const DB_REGINFO* r, const OraDeltaNames& n, ShapeLog* log) {
  if (int rc = db_open_shape_id_log(inst, r, n.adds.c_str(), &log->info, &log->descriptor)) return rc;
  log->made = log->open = true;
  return 0;
}

int close_shape_log(DB_INSTANCE* inst, ShapeLog* log) {
  if (!log->open) return 0;
  log->open = false;
  return DB_log_close(inst, log->descriptor);
}

// Closed and deleted on a failure path: the failure stays the reported one.
void drop_shape_log(DB_INSTANCE* inst, ShapeLog* log) {
  if (!log->made) return;
  const DB_XERR kept = inst->common.xerr;
  if (log->open) DB_log_close(inst, log->descriptor);
  inst->common.xerr = kept;
  db_log_delete_keeping_error(inst, log->info.name);
  log->made = log->open = false;
}

// After the rows went: the shapes only they referenced, then the log.
int clean_shapes(DB_INSTANCE* inst, const DB_REGINFO* r, ShapeLog* log) {
  if (!log->made) return 0;
  int rc = close_shape_log(inst, log);
  if (rc == 0 && log->count > 0) rc = db_layer_delete_orphan_shapes(inst, *log->layer, r->registration_id, &log->info, true);
  const int deleted = rc == 0 ? DB_log_delete(inst, log->info.name) : db_log_delete_keeping_error(inst, log->info.name);
  log->made = false;
  return rc ? rc : deleted;
}

// The raster ids of the rows about to go, in a log the raster code makes and fills.
struct RasterLog {
  bool made = false;
  DB_LOGFILE_INFO info{};
  int64_t count = 0;
};

// A raster column's table needs the raster code's logs; without them nothing is sent.
bool rasters_reachable(DB_INSTANCE* inst, const DB_REGINFO* r) {
  return !(r->object_flags & DB_REG_RASTER) ||
         (inst->raster_log_states && inst->raster_log_lineage && inst->raster_delete_logged);
}

// `fill` makes the log (its name set once it may exist); then it is counted.
template <class Fill>
int log_rasters(DB_INSTANCE* inst, RasterLog* log, Fill&& fill) {
  int rc = fill(&log->info);
  if (log->info.name[0]) log->made = true;
  if (rc == 0) rc = DB_log_count(inst, &log->info, &log->count);
  return rc;
}

// Deleted on a failure path: the failure stays the reported one.
void drop_raster_log(DB_INSTANCE* inst, RasterLog* log) {
  if (!log->made) return;
  db_log_delete_keeping_error(inst, log->info.name);
  log->made = false;
}

// After the rows went: the logged rasters no row names any more, then the log.
int clean_rasters(DB_INSTANCE* inst, const DB_REGINFO* r, RasterLog* log, bool committed) {
  if (!log->made) return 0;
  const int rc = log->count > 0 ? inst->raster_delete_logged(inst, r, &log->info, committed ? 1 : 0) : 0;
  const int deleted = rc == 0 ? DB_log_delete(inst, log->info.name) : db_log_delete_keeping_error(inst, log->info.name);
  log->made = false;
  return rc ? rc : deleted;
}

// After the rows went: the documents no row of the table holds any more (each column's
// delete committed after an operation that committed, else in the caller's
// transaction), the rasters likewise, then the shapes. `hold` ends before the shapes.
int clean_up(DB_INSTANCE* inst, const DB_REGINFO* r, ShapeLog* log, RasterLog* rasters, bool committed,
             OraCommitHold* hold = nullptr) {
  // The documents and rasters first: the shapes' removal commits, so nothing is left after it.
  int rc = 0;
  if (r->object_flags & DB_REG_XML) rc = db_xml_delete_orphan_docs(inst, *r, committed);
  if (rc == 0) rc = clean_rasters(inst, r, rasters, committed);
  if (hold) hold->release();
  if (rc) {
    drop_raster_log(inst, rasters);
    drop_shape_log(inst, log);
    return rc;
  }
  return clean_shapes(inst, r, log);
}

// ---- removal of a state list -------------------------------------------------------

int S_reg_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* state_list, int32_t which,
                                  const Text& sql, const Text& table) {
  const int32_t query_type = which == 0 ? kRemoveFromAdds : kRemoveFromDeletes;
  DB_GENERIC_CURSOR* node = nullptr;
  bool made = false;
  if (int rc = db_cache_generic_statement(inst, r->registration_id, query_type, sql, 1, sizeof(void*), &node, &made)) return rc;
  std::vector<int64_t> ids;
  if (!db_table_op_parse_ids(state_list, &ids)) return QO_INVALID_PARAM_VALUE;
  OCIType* tdo = nullptr;
  const std::string type = vyr::core::narrow(inst->admin_schema.c_str()) + ".VYRNUMTAB";
  void* numtab = nullptr;
  if (db_type_get_tdo(inst, type.c_str(), &tdo) != 0 || db_object_new(inst, OCI_TYPECODE_TABLE, tdo, &numtab) != 0 ||
      !numtab)
    return QO_DB_IO_ERROR;
  int rc = 0;
  for (int64_t id : ids) {
    OCINumber n;
    if (db_number_from_int64(inst, id, 1, &n) != 0 || db_coll_append(inst, &n, static_cast<OCIColl*>(numtab)) != 0) {
      rc = QO_DB_IO_ERROR;
      break;
    }
  }
  if (rc == 0 && db_vya_bind_object(&node->statement, ":numtab", tdo, &numtab, SQLT_NTY, nullptr) != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &node->statement);
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  if (rc == 0) {
    if (int32_t status = db_vya_execute_stmt(&node->statement, 1, kExecDefault); status != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG,
                       "S_reg_table_remove_state_list (%U),query type = %d) Execute error (%d).\n", table.c_str(),
                       query_type, inst->common.xerr.dbms_code);
      rc = QO_DB_IO_ERROR;
    }
  }
  db_object_free(inst, numtab);
  if (rc == 0) db_cache_generic_release(inst, node);
  return rc;
}

// ---- the cached trim statements ----------------------------------------------------

struct TrimBind {
  const char* name;
  int64_t value;
};

// The two lineage records' binds (the lineage, its high and its low state), after any
// given first; the names live as long as the record.
struct LineageBinds {
  std::string names[6];
  const DB_LINEAGE_SUBQUERY* k[2];
  LineageBinds(const DB_LINEAGE_SUBQUERY* k1, const DB_LINEAGE_SUBQUERY* k2) : k{k1, k2} {
    for (int i = 0; i < 2; ++i) {
      const std::string suffix = vyr::core::narrow(tree_suffix(k[i]));
      names[3 * i] = ":lineage_name" + suffix;
      names[3 * i + 1] = ":state_id" + suffix;
      names[3 * i + 2] = ":start_id" + suffix;
    }
  }
  std::vector<TrimBind> after(std::initializer_list<TrimBind> first = {}) const {
    std::vector<TrimBind> out(first);
    for (int i = 0; i < 2; ++i) {
      out.push_back({names[3 * i].c_str(), k[i]->lineage_name});
      out.push_back({names[3 * i + 1].c_str(), k[i]->high_id});
      out.push_back({names[3 * i + 2].c_str(), k[i]->low_id});
    }
    return out;
  }
};

int trim_statement(DB_INSTANCE* inst, int32_t registration_id, int32_t query_type, const Text& sql,
                   const std::vector<TrimBind>& binds, bool commit, const char* message, const Text& table,
                   int64_t high, int32_t level) {
  DB_GENERIC_CURSOR* node = nullptr;
  bool made = false;
  const int32_t count = int32_t(binds.size());
  if (int rc = db_cache_generic_statement(inst, registration_id, query_type, sql, count, kMaxTrimBinds * kOraNumberBytes, &node,
                                &made))
    return rc;
  auto* slots = static_cast<uint8_t(*)[kOraNumberBytes]>(node->owned);
  int32_t k = 0;
  for (const TrimBind& b : binds) {
    if (made && db_vya_bind_by_name(&node->statement, b.name, slots[k], kOraNumberBytes, SQLT_VNU, nullptr, nullptr)) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &node->statement);
      db_instance_set_dbms_error(inst, &e);
      db_vya_free(&node->statement);
      db_vya_init(inst, &node->statement);
      node->valid = 0;
      return QO_DB_IO_ERROR;
    }
    db_int64_to_oracle_number(b.value, slots[k]);
    ++k;
  }
  if (db_vya_execute_stmt(&node->statement, 1, kExecDefault) != 0) {
    const int32_t code = inst->common.xerr.dbms_code;
    MUB_print_vyrerr(inst->common.log, level, message, table.c_str(), static_cast<long long>(high), code,
                     registration_id);
    return failure_code(inst);
  }
  db_cache_generic_release(inst, node);
  if (commit && db_commit(inst) != 0) return QO_DB_IO_ERROR;
  return 0;
}

// The three trim UPDATEs, each kept per registration: the chain's kept adds rows moved
// to H (the first record's deletes, the second's states), the chain's deletes of older
// versions made by H, and the writers named in H's children's deletes re-pointed to H
// (the second record up to the state before H).
int S_reg_tab_trim_states_updt_adds(DB_INSTANCE* inst, int32_t registration_id, const Text& sql, const Text& table,
                                    int64_t high, const DB_LINEAGE_SUBQUERY* k1, const DB_LINEAGE_SUBQUERY* k2) {
  const LineageBinds lineages(k1, k2);
  return trim_statement(inst, registration_id, kTrimMoveAdds, sql, lineages.after({{":high_id", high}}), false,
                        "S_reg_tab_trim_states_updt_adds (%U,%lld) Execute error (%d).\nError when updating A%d kept "
                        "rows in adds table.\n",
                        table, high, VYR_LOG_DIAG);
}

int S_trim_states_mrglst_prc_upd_del(DB_INSTANCE* inst, int32_t registration_id, const Text& sql, const Text& table,
                                     int64_t high, int64_t low, const DB_LINEAGE_SUBQUERY* k1,
                                     const DB_LINEAGE_SUBQUERY* k2) {
  const std::string s1 = vyr::core::narrow(tree_suffix(k1)), s2 = vyr::core::narrow(tree_suffix(k2));
  const std::string n1 = ":lineage_name" + s1, st1 = ":state_id" + s1, sa1 = ":start_id" + s1, lo2 = ":low_id" + s2;
  return trim_statement(inst, registration_id, kTrimMoveDeletes, sql,
                        {{":high_id", high},
                         {n1.c_str(), k1->lineage_name},
                         {st1.c_str(), k1->high_id},
                         {sa1.c_str(), k1->low_id},
                         {lo2.c_str(), low}},
                        false,
                        "S_trim_states_mrglst_prc_upd_del (%U,%lld) Execute error (%d).\nError when updating D%d kept "
                        "rows in deletes table.\n",
                        table, high, VYR_LOG_DIAG);
}

int S_reg_tab_del_trim_merge_list_states_high(DB_INSTANCE* inst, int32_t registration_id, const Text& sql,
                                              const Text& table, int64_t high, const DB_LINEAGE_SUBQUERY* k1,
                                              const DB_LINEAGE_SUBQUERY* k2) {
  const std::string s1 = vyr::core::narrow(tree_suffix(k1)), s2 = vyr::core::narrow(tree_suffix(k2));
  const std::string n2 = ":lineage_name" + s2, st2 = ":state_id" + s2, sa2 = ":start_id" + s2, h1 = ":high_id" + s1;
  return trim_statement(inst, registration_id, kTrimRepointDeletes, sql,
                        {{":high_id", high},
                         {n2.c_str(), k2->lineage_name},
                         {st2.c_str(), k2->high_id - 1},
                         {sa2.c_str(), k2->low_id},
                         {h1.c_str(), high}},
                        false,
                        "S_reg_tab_del_trim_merge_list_states_high (%U,%lld) Execute error (%d).\nError when "
                        "updating D%d kept rows in deletes table.\n",
                        table, high, VYR_LOG_DIAG);
}

// A copy another version's save kept in the chain and replaced within it leaves no copy
// behind: its mark goes before the chain's deletes move to H, where it would name the
// version that replaced it and the next save of H would skip that edit.
int S_trim_states_drop_replaced_marks(DB_INSTANCE* inst, int32_t registration_id, const Text& deletes,
                                      const Text& table, int64_t high, const DB_LINEAGE_SUBQUERY* k1,
                                      const DB_LINEAGE_SUBQUERY* k2) {
  const LineageBinds lineages(k1, k2);
  return trim_statement(
      inst, registration_id, kTrimDropReplacedMarks,
      u"DELETE FROM " + deletes + u" m WHERE " +
          vyr::common::db_kept_replaced_marks(deletes, u"m", Text(k1->text), Text(k2->text)),
      lineages.after(), false,
      "S_trim_states_drop_replaced_marks (%U,%lld) Execute error (%d).\nError when updating D%d kept rows in deletes "
      "table.\n",
      table, high, VYR_LOG_DIAG);
}

// A statement with the record's markers on a statement of its own, or the plain text.
int run_with_range(DB_INSTANCE* inst, const Text& sql, const DB_LINEAGE_SUBQUERY* q, int32_t kind) {
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = 3;
  const std::string k = vyr::core::narrow(tree_suffix(q));
  uint8_t v[3][kOraNumberBytes];
  db_int64_to_oracle_number(q->lineage_name, v[0]);
  db_int64_to_oracle_number(q->low_id, v[1]);
  db_int64_to_oracle_number(q->high_id, v[2]);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc == 0) rc = db_vya_bind_by_name(&vya, (":lineage_name" + k).c_str(), v[0], kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, (":low_id" + k).c_str(), v[1], kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(&vya, (":high_id" + k).c_str(), v[2], kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kind);
  if (rc != 0 && inst->common.xerr.dbms_code == 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
  }
  db_vya_free(&vya);
  return rc;
}

// The trim's failure: rolled back, the logs gone, the code returned.
int trim_failed(DB_INSTANCE* inst, ShapeLog* log, RasterLog* rasters, int rc) {
  db_rollback_work(inst);
  drop_raster_log(inst, rasters);
  drop_shape_log(inst, log);
  return rc;
}

// Step 9: the deletes rows of the removed states, and of versions they wrote; commits.
int db_trim_delete_unneeded_deletes(DB_INSTANCE* inst, const DB_LINEAGE_SUBQUERY* k3, const DB_LINEAGE_SUBQUERY* k4,
                                    const VYRWCHAR* state_list, const Text& deletes, const Text& table, int64_t high,
                                    int32_t registration_id) {
  if (k3->bind) {
    const Text sql = u"DELETE FROM " + deletes + u" WHERE deleted_at IN (" + Text(k3->text) + u") OR vyr_state_id IN (" +
                     Text(k4->text) + u")";
    const std::string s3 = vyr::core::narrow(tree_suffix(k3)), s4 = vyr::core::narrow(tree_suffix(k4));
    const std::string n3 = ":lineage_name" + s3, l3 = ":low_id" + s3, h3 = ":high_id" + s3;
    const std::string n4 = ":lineage_name" + s4, l4 = ":low_id" + s4, h4 = ":high_id" + s4;
    return trim_statement(inst, registration_id, kTrimDropDeletes, sql,
                          {{n3.c_str(), k3->lineage_name}, {l3.c_str(), k3->low_id}, {h3.c_str(), k3->high_id},
                           {n4.c_str(), k4->lineage_name}, {l4.c_str(), k4->low_id}, {h4.c_str(), k4->high_id}},
                          true,
                          "DB_registered_table_trim_state (%U,%lld) Execute error (%d).\nError when deleting unneeded "
                          "rows from the deletes table.\n",
                          table, high, VYR_LOG_ERROR);
  }
  const Text sql = u"DELETE FROM " + deletes + u" WHERE deleted_at IN (" + Text(state_list) + u") OR vyr_state_id IN (" +
                   Text(state_list) + u")";
  if (int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecCommit)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_registered_table_trim_state (%U,%lld) Execute Immediate error (%d).\nError when deleting "
                     "unneeded rows from the deletes table.\n",
                     table.c_str(), static_cast<long long>(high), ora);
    return db_table_op_code(ora);
  }
  return 0;
}

bool ids_only(const VYRWCHAR* list) {
  std::vector<int64_t> ids;
  return db_table_op_parse_ids(list, &ids);
}

}  // namespace tree_rows
}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registered_table_remove_state_list(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* state_list) {
  using namespace tree_rows;
  if (!inst || !r || !state_list) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // The rasters and an XML column's documents no row holds any more go after the rows.
    if (!rasters_reachable(inst, r)) return QO_OPERATION_NOT_AVAILABLE;
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    // The list is bound as a collection: anything but ids is refused before a row goes.
    if (!ids_only(state_list)) return QO_INVALID_PARAM_VALUE;
    ShapeLog log;
    RasterLog rasters;
    // The logs go on every way out, the first failure kept.
    const auto failed = [&](int rc) {
      drop_raster_log(inst, &rasters);
      drop_shape_log(inst, &log);
      return rc;
    };
    bool binary = false;
    if (int rc = layer_of(inst, r, n, &log, &binary)) return rc;
    if (binary) {
      if (int rc = open_shape_log(inst, r, n, &log)) return failed(rc);
      if (int rc = db_log_states_shape_ids(inst, log.info, log.descriptor, n.adds.c_str(), state_list, nullptr, 1))
        return failed(rc);
      if (int rc = close_shape_log(inst, &log)) return failed(rc);
      if (int rc = DB_log_count(inst, &log.info, &log.count)) return failed(rc);
    }
    // The raster log's own steps, its deletion on a failure included, stay in the
    // caller's transaction, as the removal does, up to the shapes' committing clean-up.
    OraCommitHold hold(inst);
    if (r->object_flags & DB_REG_RASTER)
      if (int rc = log_rasters(inst, &rasters, [&](DB_LOGFILE_INFO* out) {
            return inst->raster_log_states(inst, r, n.adds.c_str(), state_list, out);
          }))
        return failed(rc);
    const Text admin = inst->admin_schema;
    if (int rc = S_reg_table_remove_state_list(
            inst, r, state_list, 0,
            u"DELETE FROM " + n.adds + u" WHERE VYR_STATE_ID IN (select /*+ CARDINALITY (t 1) */  t.column_value from "
                                       u"table (CAST (:numtab as " + admin + u".vyrnumtab)) t)",
            n.adds))
      return failed(rc);
    if (int rc = S_reg_table_remove_state_list(
            inst, r, state_list, 1,
            u"DELETE FROM " + n.deletes + u" WHERE DELETED_AT IN (select /*+ CARDINALITY (t 1) */ t.column_value from "
                                          u"table (CAST (:numtab as " + admin + u".vyrnumtab)) t) ",
            n.deletes))
      return failed(rc);
    return clean_up(inst, r, &log, &rasters, false, &hold);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_remove_state(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state_id) {
  using namespace tree_rows;
  try {
    const Text list = vyr::common::db_decimal(state_id);
    return DB_registered_table_remove_state_list(inst, r, list.c_str());
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_copy_changes(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t target_state, int32_t,
                                     const VYRWCHAR* seen, const VYRWCHAR* merged, const VYRWCHAR* target_lineage) {
  using namespace tree_rows;
  if (!inst || !r || !seen || !merged || !target_lineage) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // A raster column's values are copied with their rows: the versions share the raster.
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    const Text t = vyr::common::db_decimal(target_state);
    // The three lists go into the statements as written: ids only, or no statement runs.
    if (!ids_only(seen) || !ids_only(merged) || !ids_only(target_lineage)) return QO_INVALID_PARAM_VALUE;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = DB_table_describe(inst, n.business.c_str(), r, &count, &defs)) return rc;
    Text columns;
    for (int16_t i = 0; i < count; ++i) columns += Text(defs[i].name) + u",";
    std::free(defs);
    const Text X = seen, Y = merged, Z = target_lineage;
    const auto run = [&](std::initializer_list<Text> lines, int32_t kind, const Text& table) -> int {
      SQL_STRING s;
      db_sql_string_init(&s);
      int rc = 0;
      for (const Text& line : lines)
        if (rc == 0) rc = db_sql_string_append_list_w(&s, {line.c_str()});
      if (rc != 0) {
        db_sql_string_free(&s);
        return QO_OUT_OF_MEMORY;
      }
      const int32_t ora = db_execute_immediate(inst, s.text, 0, kind);
      if (ora != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_registered_table_copy_changes (%U,%lld) Execute Immediate error (%d).\n", table.c_str(),
                         static_cast<long long>(target_state), ora);
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL:\n%U\n", s.text);
        rc = ora < 0 ? ora : db_table_op_code(ora);
      }
      db_sql_string_free(&s);
      return rc;
    };
    // Only the merged states' own edits: a copy another version's save kept there (and
    // the row it hid there) is no change of theirs, and taken over it would undo that
    // save in T.
    vyr::common::KeptCopyNames kept;
    kept.adds = n.adds;
    kept.deletes = n.deletes;
    kept.rowid = n.rowid;
    // Every version the merged states wrote and did not delete, as an adds row of T.
    if (int rc = run({u"INSERT INTO " + n.adds + u" (" + columns + u"VYR_STATE_ID) ", u"SELECT " + columns + t + u" ",
                      u"FROM " + n.adds + u" a, (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID ", u"FROM " + n.deletes + u" ",
                      u"WHERE DELETED_AT IN (" + Y + u")) d ", u"WHERE a.VYR_STATE_ID IN (" + Y + u") AND ",
                      u"a.VYR_STATE_ID = d.VYR_STATE_ID(+) AND ", u"a." + n.rowid + u" = d.VYR_DELETES_ROW_ID(+) AND ",
                      u"d.VYR_STATE_ID IS NULL AND " + vyr::common::db_kept_own_edit(kept, u"a")},
                     kExecDefault, n.adds))
      return rc;
    // Every version the target sees whose row the merged states deleted: deleted by T.
    return run({u"INSERT INTO " + n.deletes + u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) ",
                u"SELECT a.VYR_STATE_ID, d.VYR_DELETES_ROW_ID," + t + u" ",
                u"FROM (SELECT a2." + n.rowid + u",a2.VYR_STATE_ID ",
                u"FROM " + n.adds + u" a2, (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID ", u"FROM " + n.deletes + u" ",
                u"WHERE DELETED_AT IN (" + X + u")) d2 ", u"WHERE a2.VYR_STATE_ID IN (" + Z + u") AND ",
                u"a2.VYR_STATE_ID = d2.VYR_STATE_ID(+) AND ", u"a2." + n.rowid + u" = d2.VYR_DELETES_ROW_ID(+) AND ",
                u"d2.VYR_STATE_ID IS NULL ", u"UNION ALL ", u"SELECT b." + n.rowid + u",0 ",
                u"FROM " + n.business + u" b, (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID ", u"FROM " + n.deletes + u" ",
                u"WHERE DELETED_AT IN (" + X + u")) d3 ", u"WHERE b." + n.rowid + u" = d3.VYR_DELETES_ROW_ID(+) AND ",
                u"d3.VYR_STATE_ID IS NULL) a, ", u"(SELECT DISTINCT e.VYR_DELETES_ROW_ID ", u"FROM " + n.deletes + u" e ",
                u"WHERE e.DELETED_AT IN (" + Y + u") AND " + vyr::common::db_kept_own_delete(kept, u"e") + u") d ",
                u"WHERE a." + n.rowid + u" = d.VYR_DELETES_ROW_ID"},
               kExecCommit, n.deletes);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_trim_states(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t high, int64_t low, int32_t,
                                    const VYRWCHAR* state_list, const DB_LINEAGE_SUBQUERY* k1,
                                    const DB_LINEAGE_SUBQUERY* k2, const DB_LINEAGE_SUBQUERY* k3,
                                    const DB_LINEAGE_SUBQUERY* k4, int32_t high_is_leaf) {
  using namespace tree_rows;
  if (!inst || !r || !state_list || !k1 || !k2 || !k3 || !k4 || !k1->text || !k2->text || !k3->text ||
      (k3->bind && !k4->text))
    return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (!rasters_reachable(inst, r)) return QO_OPERATION_NOT_AVAILABLE;
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    ShapeLog log;
    RasterLog rasters;
    bool binary = false;
    if (int rc = layer_of(inst, r, n, &log, &binary)) return trim_failed(inst, &log, &rasters, rc);
    if (binary)
      if (int rc = open_shape_log(inst, r, n, &log)) return trim_failed(inst, &log, &rasters, rc);
    // Locked until the trim's one commit: the log's steps leave their work to it.
    OraCommitHold hold(inst);
    const auto failed = [&](int code) {
      hold.release();
      return trim_failed(inst, &log, &rasters, code);
    };
    if (int rc = db_lock_deletes_table_for_compress(inst, r)) return failed(rc);
    const int32_t id = r->registration_id;
    // The versions of the chain nothing in it deleted become H's.
    int rc = S_reg_tab_trim_states_updt_adds(
        inst, id,
        u"UPDATE " + n.adds + u" SET vyr_state_id = :high_id WHERE ROWID IN (SELECT a.ROWID FROM " + n.adds +
            u" a, (SELECT VYR_DELETES_ROW_ID,vyr_state_id FROM   " + n.deletes + u" WHERE  deleted_at IN (" +
            Text(k1->text) + u")) d WHERE a.vyr_state_id IN (" + Text(k2->text) + u") AND a." + n.rowid +
            u" = d.VYR_DELETES_ROW_ID(+) AND a.vyr_state_id = d.vyr_state_id(+) AND d.vyr_state_id IS NULL)",
        n.business, high, k1, k2);
    if (rc) return failed(rc);
    // What the removed states' remaining adds rows reference.
    if (binary) {
      rc = db_log_states_shape_ids(inst, log.info, log.descriptor, n.adds.c_str(), state_list, k3, 1);
      if (rc == 0) rc = close_shape_log(inst, &log);
      if (rc == 0) rc = DB_log_count(inst, &log.info, &log.count);
      if (rc) return failed(rc);
    }
    if (r->object_flags & DB_REG_RASTER) {
      rc = log_rasters(inst, &rasters, [&](DB_LOGFILE_INFO* out) {
        return inst->raster_log_states(inst, r, n.adds.c_str(), state_list, out);
      });
      if (rc) return failed(rc);
    }
    // Those rows: deleted again inside the chain.
    const Text adds_removal = u"DELETE FROM " + n.adds + u" WHERE vyr_state_id IN (" +
                              Text(k3->bind ? k3->text : state_list) + u")";
    if (k3->bind) {
      if (run_with_range(inst, adds_removal, k3, kExecDefault) != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_registered_table_trim_state (%U,%lld) Execute error (%d).\nError when deleting unneeded "
                         "rows from the adds table.\n",
                         n.business.c_str(), static_cast<long long>(high), inst->common.xerr.dbms_code);
        return failed(failure_code(inst));
      }
    } else if (int32_t ora = db_execute_immediate(inst, adds_removal.c_str(), 0, kExecDefault)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_registered_table_trim_state (%U,%lld) Execute Immediate error (%d).\nError when deleting "
                       "unneeded rows from the adds table.\n",
                       n.business.c_str(), static_cast<long long>(high), ora);
      return failed(ora < 0 ? ora : db_table_op_code(ora));
    }
    rc = S_trim_states_drop_replaced_marks(inst, id, n.deletes, n.business, high, k1, k2);
    if (rc) return failed(rc);
    // Deletes the chain made of older versions: made by H.
    rc = S_trim_states_mrglst_prc_upd_del(inst, id,
                                          u"UPDATE " + n.deletes + u" SET deleted_at = :high_id WHERE deleted_at IN (" +
                                              Text(k1->text) + u") AND vyr_state_id < :low_id" + tree_suffix(k2),
                                          n.business, high, low, k1, k2);
    if (rc) return failed(rc);
    // H's children's deletes of versions the chain wrote now name H as the writer.
    if (!high_is_leaf) {
      rc = S_reg_tab_del_trim_merge_list_states_high(
          inst, id,
          u"UPDATE " + n.deletes + u" SET vyr_state_id = :high_id WHERE deleted_at > :high_id" + tree_suffix(k1) +
              u" AND vyr_state_id IN (" + Text(k2->text) + u")",
          n.business, high, k1, k2);
      if (rc) return failed(rc);
    }
    rc = db_trim_delete_unneeded_deletes(inst, k3, k4, state_list, n.deletes, n.business, high, id);
    if (rc) return failed(rc);
    // Committed: what the clean-up answers is returned, the rows stay as they are.
    hold.release();
    return clean_up(inst, r, &log, &rasters, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_make_state_base(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state, int32_t,
                                        const VYRWCHAR* lineage, const VYRWCHAR* removed) {
  using namespace tree_rows;
  if (!inst || !r || !lineage || !removed) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (!rasters_reachable(inst, r)) return QO_OPERATION_NOT_AVAILABLE;
    OraDeltaNames n;
    if (int rc = db_delta_names_of(r, &n)) return rc;
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = DB_table_describe(inst, n.business.c_str(), r, &count, &defs)) return rc;
    std::vector<DB_COLUMN_DEF> columns(defs, defs + count);
    std::free(defs);
    // A LONG RAW value cannot go through INSERT ... SELECT: a placeholder goes in first
    // (NULL, or HEXTORAW('00') for a NOT NULL column) and the value is copied after.
    Text list, long_raw;
    for (const DB_COLUMN_DEF& c : columns) {
      Text item = u"a." + Text(c.name);
      if (long_raw.empty() && c.type == DB_CT_BLOB && S_column_is_long_raw(inst, n.business.c_str(), c.name)) {
        long_raw = c.name;
        item = c.nullable ? u"NULL" : u"HEXTORAW('00')";
      }
      list += (list.empty() ? u"" : u",") + item;
    }
    ShapeLog log;
    RasterLog rasters;
    // Locked until the compress's one commit: the logs' steps leave their work to it.
    OraCommitHold hold(inst);
    const auto failed = [&](int rc) {
      hold.release();
      return trim_failed(inst, &log, &rasters, rc);
    };
    if (int rc = db_lock_deletes_table_for_compress(inst, r)) return failed(rc);
    bool binary = false;
    if (int rc = layer_of(inst, r, n, &log, &binary)) return failed(rc);
    const Text M = lineage, R = removed, S = vyr::common::db_decimal(state);
    if (binary) {
      int rc = open_shape_log(inst, r, n, &log);
      if (rc == 0) rc = db_log_states_shape_ids(inst, log.info, log.descriptor, n.adds.c_str(), removed, nullptr, 1);
      if (rc == 0) rc = close_shape_log(inst, &log);
      if (rc) return failed(rc);
      // The shapes of the base rows the lineage deleted, and of the removed adds rows.
      const Text data = db_make_logfile_data_table_name(inst, log.info);
      const bool own = db_log_without_data_id(log.info);
      const Text shape = log.info.column_name, id = vyr::common::db_decimal(log.info.data_id);
      const Text sql = (own ? u"INSERT INTO " + data + u" (vyr_row_id) SELECT b." + shape + u" "
                            : u"INSERT INTO " + data + u" (logfile_data_id,vyr_row_id) SELECT DISTINCT " + id + u",b." +
                                  shape + u" ") +
                       u" FROM   " + n.business + u" b WHERE  b." + n.rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID "
                       u"FROM   " + n.deletes + u" WHERE  DELETED_AT IN (" + M + u")) AND b." + shape +
                       u" IS NOT NULL UNION " + (own ? u" SELECT a." + shape + u" " : u" SELECT " + id + u",a." + shape + u" ") +
                       u" FROM " + n.adds + u" a WHERE  VYR_STATE_ID IN (" + R + u") AND " + shape + u" IS NOT NULL";
      if ((rc = S_execute_dmlsql(inst, sql.c_str(), kExecDefault,
                                 u"Error while adding base table rows to deleted feature logfile.")))
        return failed(rc);
      if ((rc = DB_log_count(inst, &log.info, &log.count))) return failed(rc);
    }
    // The rasters of the base rows the lineage deleted, and of the removed adds rows.
    if (r->object_flags & DB_REG_RASTER) {
      if (int rc = log_rasters(inst, &rasters, [&](DB_LOGFILE_INFO* out) {
            return inst->raster_log_lineage(inst, r, n.adds.c_str(), n.deletes.c_str(), lineage, removed, out);
          })) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_registered_table_make_state_base: \n\tError adding base table rows to raster logfile.\n");
        return failed(rc);
      }
    }
    const auto direct = [&](const Text& sql, int32_t kind, const char* message) -> int {
      const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kind);
      if (ora == 0) return 0;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, n.business.c_str(), S.c_str(), ora);
      return ora < 0 ? ora : db_table_op_code(ora);
    };
    // The base rows the lineage deleted.
    {
      const Text sql = u"DELETE FROM " + n.business + u" WHERE " + n.rowid + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM " +
                       n.deletes + u" WHERE DELETED_AT IN (" + M + u"))";
      const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kExecDefault);
      if (ora != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "DB_registered_table_make_state_base (%U,%lld)\nExecute Immediate error (%d).\nError when "
                         "deleting replaced rows from base table.\n",
                         n.business.c_str(), static_cast<long long>(state), ora);
        return failed(ora < 0 ? ora : db_table_op_code(ora));
      }
    }
    // The versions the lineage wrote and kept, into the base table.
    const Text kept = u" a WHERE  a.VYR_STATE_ID IN (" + M + u") AND (a." + n.rowid +
                      u",a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM   " +
                      n.deletes + u" WHERE  DELETED_AT IN (" + M + u"))";
    if (int rc = S_execute_dmlsql(inst, (u"INSERT INTO " + n.business + u" SELECT " + list + u" FROM   " + n.adds + kept).c_str(),
                                  kExecDefault, u"Error when copying rows between states."))
      return failed(rc);
    if (!long_raw.empty()) {
      const int rc = db_long_raw_copy_rows(
          inst, u"SELECT " + long_raw + u"," + n.rowid + u" FROM   " + n.adds + kept,
          [&](int64_t row_id, std::vector<uint8_t>& value) {
            return db_long_raw_update(inst, u"UPDATE " + n.business + u" SET " + long_raw + u" = :1 WHERE " + n.rowid +
                                                u" = " + vyr::common::db_decimal(row_id),
                                      value);
          });
      if (rc) return failed(rc);
    }
    if (int rc = direct(u"DELETE FROM " + n.adds + u" WHERE vyr_state_id IN (" + R + u") OR vyr_state_id = " + S, kExecDefault,
                        "DB_registered_table_make_state_base (%U,%U) Execute Immediate error (%d).\nError when "
                        "deleting unneeded rows from adds table.\n"))
      return failed(rc);
    if (int rc = direct(u"DELETE FROM " + n.deletes + u" WHERE  deleted_at IN (" + R + u") OR deleted_at = " + S,
                        kExecDefault,
                        "DB_registered_table_make_state_base (%U,%U) Execute Immediate error (%d).\nError when "
                        "deleting unneeded rows from deletes table.\n"))
      return failed(rc);
    if (int rc = direct(u"UPDATE " + n.deletes + u" SET    VYR_STATE_ID = 0 WHERE  VYR_STATE_ID IN (" + M + u")",
                        kExecCommit,
                        "DB_registered_table_make_state_base (%U,%U) Execute Immediate error (%d).\nError when "
                        "updating rows in deletes table.\n"))
      return failed(rc);
    hold.release();
    return clean_up(inst, r, &log, &rasters, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
