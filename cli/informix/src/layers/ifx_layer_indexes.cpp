// A layer's R-tree index on Informix: made over the business table's spatial column with
// the spatial type's operator class, unless the table has an R-tree index of any name
// already, with the storage clause of the layer's DBTUNE keyword checked before it is
// appended, then the table's statistics brought up to date. Load-only mode drops the
// layer's own indexes (the R-tree, the adds table's twin, the row-id index); normal I/O
// mode makes them again.
#include "layers/ifx_layer_indexes.h"

#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_registered_tables.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The business and adds tables' R-tree parameters of the Informix build's DBTUNE.
constexpr int32_t kB_RTREE = 5;
constexpr int32_t kA_RTREE = 11;

// The layer keyword's storage clause of parameter `id`: empty without a keyword; -66 for
// a clause that fails the check (a value read from a table others fill never adds a
// statement of its own).
int storage_clause(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t id, Text* clause) {
  clause->clear();
  if (!layer->layer_config[0]) return 0;
  DB_DBTUNE_KEYWORD* keyword = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer->layer_config, &keyword)) return rc;
  const VYRWCHAR* storage = keyword ? vyr::common::db_dbtune_param_get_string(keyword, id) : nullptr;
  *clause = storage ? vyr::core::wstr(storage) : Text();
  return db_storage_clause_ok(*clause) ? 0 : QO_INVALID_PARAM_VALUE;
}

// A failed CREATE INDEX: its index named behind the DBMS's message (a display text, cut
// to its field) and its text in the log.
int create_failed(DB_INSTANCE* inst, const char* what, int rc, const Text& index, const Text& sql) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute Error (%d) creating index %U\n", what, rc,
                   index.c_str());
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL stmt <%U>\n", sql.c_str());
  inst->common.xerr.code = rc;
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN,
                   vyr::core::wstr(inst->common.xerr.message) + u" " + index);
  return rc;
}

// The table's statistics after its index; a failure is -51, the index kept.
int update_statistics(DB_INSTANCE* inst, const char* what, const Text& table, int32_t kind) {
  const int rc = db_execute_ddlsql(inst, u"UPDATE STATISTICS FOR TABLE " + table, false, kind);
  if (rc == 0 || rc == kNoRowTouched) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute error (%d).\n", what, rc);
  inst->common.xerr.code = rc;
  return QO_DB_IO_ERROR;
}

Text rtree_index_name(int32_t layer_id) { return u"A" + vyr::core::widen(std::to_string(layer_id)) + u"_IX1"; }

// The adds table's twin of the business table's index name.
Text adds_index_name(int32_t layer_id) {
  Text index = rtree_index_name(layer_id);
  if (index.size() > 28) index.resize(28);
  return index + u"_a";
}

// A drop of an index that is not there is no failure.
int drop_index(DB_INSTANCE* inst, const Text& index, int32_t kind = 3) {
  const int rc = db_execute_ddlsql(inst, u"DROP INDEX " + index, true, kind);
  return rc == kNoRowTouched || rc == QO_INDEX_NOEXIST ? 0 : rc;
}

int layer_of(DB_INSTANCE* inst, int32_t layer_id, QO_LAYER** layer) {
  *layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, layer)) return rc;
  return *layer ? 0 : QO_LAYER_NOEXIST;
}

bool versioned(const DB_REGINFO* reg) { return reg && (reg->object_flags & DB_REG_MULTIVERSION); }
bool has_rowid_index(const DB_REGINFO* reg) { return reg && (reg->object_flags & DB_REG_ROWID_COLUMN); }

Text rowid_index_name(int64_t registration_id) {
  return u"r" + vyr::core::widen(std::to_string(registration_id)) + u"_vyr_rowid_uk";
}

// Every index load-only mode takes away, each tried: the first failure is the answer.
int drop_layer_indexes(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* reg) {
  int first = drop_index(inst, rtree_index_name(layer->layer_id));
  if (has_rowid_index(reg)) {
    const Text owner = vyr::core::wstr(reg->owner);
    const Text index = owner.empty() ? rowid_index_name(reg->registration_id)
                                     : owner + u"." + rowid_index_name(reg->registration_id);
    const int rc = db_plain_name(owner) ? drop_index(inst, index) : QO_INVALID_NAME;
    if (!first) first = rc;
  }
  if (versioned(reg)) {
    const int rc = drop_index(inst, adds_index_name(layer->layer_id));
    if (!first) first = rc;
  }
  return first;
}

// The drops first (a partial index of an earlier run goes), then each index made again.
int make_layer_indexes(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* reg) {
  (void)drop_index(inst, rtree_index_name(layer->layer_id));
  if (versioned(reg)) (void)drop_index(inst, adds_index_name(layer->layer_id));
  if (int rc = DB_layer_enable_attr_indices(inst, layer)) return rc;
  if (has_rowid_index(reg))
    if (int rc = db_layer_create_rowid_index(inst, *reg)) return rc;
  return versioned(reg) ? DB_layer_enable_adds_indices(inst, layer, reg->registration_id) : 0;
}

}  // namespace

int db_layer_rtree_index_exists(DB_INSTANCE* inst, const QO_LAYER* layer) {
  const int32_t pairs[] = {DB_CT_NSTRING, 64, DB_CT_NSTRING, 320};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u" SELECT  si.idxname  FROM    systables st, sysindices si, sysams sa  WHERE   "
                               u"st.tabtype = 'T' AND  st.owner = ?  AND  st.tabname = ? AND  si.tabid = st.tabid AND "
                               u" si.amid = sa.am_id AND  sa.am_name = 'rtree' ",
                               2, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setWString(1, 0, layer->owner);
  if (rc == 0) rc = c.setWString(2, 0, layer->table_name);
  if (rc == 0) rc = c.executeQuery();
  return rc == 0 ? 0 : -1;
}

int db_layer_drop_rtree_index(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t kind) {
  return drop_index(inst, rtree_index_name(layer->layer_id), kind);
}

int db_layer_drop_adds_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  return drop_index(inst, adds_index_name(layer->layer_id));
}

int db_layer_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  // The DBMS's own answer for an index already over the column passes through as -315.
  constexpr int kColumnsIndexed = -315;
  const int rc = db_create_unique_rowid_index(inst, reg, rowid_index_name(reg.registration_id));
  return rc == kColumnsIndexed ? 0 : rc;
}

}  // namespace vyr::informix

extern "C" {

int DB_layer_enable_attr_indices(DB_INSTANCE* inst, const QO_LAYER* layer) {
  using namespace vyr::informix;
  if (!inst || !layer) return QO_INVALID_POINTER;
  const Text owner = vyr::core::wstr(layer->owner);
  const Text table = vyr::core::wstr(layer->table_name);
  const Text column = vyr::core::wstr(layer->spatial_column);
  if (!db_plain_name(owner) || !db_plain_name(table) || !db_plain_name(column)) return QO_INVALID_PARAM_VALUE;
  if (db_layer_rtree_index_exists(inst, layer) == 0) return 0;
  const Text index = rtree_index_name(layer->layer_id);
  Text clause;
  if (int rc = storage_clause(inst, layer, kB_RTREE, &clause)) return rc;
  const Text sql = u"CREATE INDEX " + index + u" on " + owner + u"." + table + u" (" + column +
                   u" St_Geometry_Ops) using RTree " + clause;
  const int32_t kind = inst->user_trans_active ? kKeepOpen : kCommitAfter;
  const int rc = db_execute_ddlsql(inst, sql, false, kind);
  if (rc != 0 && rc != kNoRowTouched) return create_failed(inst, "DB_layer_enable_attr_indices", rc, index, sql);
  return update_statistics(inst, "DB_layer_enable_attr_indices", owner + u"." + table, kind);
}

int DB_layer_enable_adds_indices(DB_INSTANCE* inst, const QO_LAYER* layer, int64_t registration_id) {
  using namespace vyr::informix;
  if (!inst || !layer) return QO_INVALID_POINTER;
  const Text column = vyr::core::wstr(layer->spatial_column);
  if (!db_plain_name(column) || registration_id <= 0) return QO_INVALID_PARAM_VALUE;
  const Text index = adds_index_name(layer->layer_id);
  const Text adds = db_make_delta_table_name(inst, u'a', registration_id, layer->database_name, layer->owner);
  Text clause;
  if (int rc = storage_clause(inst, layer, kA_RTREE, &clause)) return rc;
  const Text sql =
      u"CREATE INDEX " + index + u" on " + adds + u" (" + column + u" St_Geometry_Ops) using RTree " + clause;
  const int32_t kind = inst->user_trans_active ? kKeepOpen : kCommitAfter;
  const int rc = db_execute_ddlsql(inst, sql, true, kind);
  if (rc != 0 && rc != kNoRowTouched) return create_failed(inst, "DB_layer_enable_adds_indices", rc, index, sql);
  return update_statistics(inst, "DB_layer_enable_adds_indices", adds, kind);
}

int DB_layer_disable_attr_indices(DB_INSTANCE* inst, int32_t layer_id) {
  using namespace vyr::informix;
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = layer_of(inst, layer_id, &layer)) return rc;
    return drop_index(inst, rtree_index_name(layer->layer_id));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Only the layer names the index: the registration id is not needed for it.
int DB_layer_disable_adds_indices(DB_INSTANCE* inst, int32_t layer_id, int64_t) {
  using namespace vyr::informix;
  if (!inst) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = layer_of(inst, layer_id, &layer)) return rc;
    return drop_index(inst, adds_index_name(layer->layer_id));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_set_load_only_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return vyr::informix::drop_layer_indexes(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_set_normal_io_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    return vyr::informix::make_layer_indexes(inst, layer, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
