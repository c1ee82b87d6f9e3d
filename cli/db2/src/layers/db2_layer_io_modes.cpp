// A layer's indexes by name on DB2 (its grid index "A<layer id>_IX1", the same on the
// adds table with "_a", the registration's unique row-id index "R<id>_RK1"), dropped for
// a bulk load and made again for normal I/O with the sizes and storage they had.
#include <cstdio>
#include <new>
#include <string>

#include "catalog/db2_dbtune.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "layers/db2_layer_index_parts.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_layer_index_metadata.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kRowidColumn = 0x1, kMultiversioned = 0x8;
constexpr int32_t kBIndexRowid = 3, kBRunstats = 5;

// A drop that finds no index: DB2 names a missing object as undefined.
bool no_index(int rc) { return rc == QO_INDEX_NOEXIST || rc == QO_ROW_NOEXIST || rc == QO_TABLE_NOEXIST; }

int drop_named(DB_INSTANCE* inst, const Text& index) {
  const int rc = DB_table_drop_index(inst, nullptr, index.c_str());
  return no_index(rc) ? 0 : rc;
}



// The default unit of work ends here; a client's transaction is the client's.
int end_unit(DB_INSTANCE* inst) {
  if (inst->user_transaction) return 0;
  return db2_primary_calls().commit(inst) == 0 ? 0 : int(QO_DB_IO_ERROR);
}

}  // namespace

Text db_layer_index_name(int32_t layer_id) { return u"A" + vyr::core::widen(std::to_string(layer_id)) + u"_IX1"; }

// A keyword's parameter, the registration's flags choosing its variant: -87 for a keyword
// DBTUNE does not hold.
int db_layer_keyword_param(DB_INSTANCE* inst, const VYRWCHAR* keyword, int64_t flags, int32_t id, Text* value) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, flags, keyword, &k)) return rc;
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  *value = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, id));
  return vyr::common::db_dbtune_clause_ends_ddl(*value) ? int(QO_INVALID_PARAM_VALUE) : 0;
}

int db_xerr_append_index_name(DB_INSTANCE* inst, int rc, const Text& index) {
  const Text message = vyr::core::wstr(inst->common.xerr.message) + u" (" + index + u")";
  vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message);
  return rc;
}

int db_layer_registration_by_id(DB_INSTANCE* inst, int64_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_id_hook) return 0;
  const int rc = h.registration_by_id_hook(h.server_context, id, out);
  if (rc != 0) *out = DB_REGINFO{};
  return rc == QO_TABLE_NOREGISTERED ? 0 : rc;
}

int db_registration_create_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(reg.owner));
  const Text table = db_delimited_identifier(vyr::core::wstr(reg.table_name));
  const Text column = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (owner.empty() || table.empty() || column.empty()) return QO_INVALID_NAME;
  Text sql = u"CREATE UNIQUE INDEX " + db_make_rowid_index_name(reg.registration_id, u"") + u" on " + owner + u"." +
             table + u" (" + column + u" ASC) ";
  if (reg.config_keyword[0]) {
    Text storage;
    if (int rc = db_layer_keyword_param(inst, reg.config_keyword, reg.object_flags, kBIndexRowid, &storage)) return rc;
    sql += storage;
  }
  const int rc = db_execute_ddlsql(inst, sql, true, 3);
  // An index there already is the one this makes.
  return rc == QO_INDEX_EXISTS || rc == QO_OBJECT_EXISTS ? 0 : rc;
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_layer_disable_attr_indices(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return drop_named(inst, db_layer_index_name(layer_id));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The grid index's failure names the index in the extended error already.
int DB_layer_enable_attr_indices(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  return DB_sqltype_create_index(inst, layer);
}

int DB_layer_disable_adds_indices(DB_INSTANCE* inst, int32_t layer_id, int64_t registration_id) {
  (void)registration_id;
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return drop_named(inst, db_make_adds_index_name(db_layer_index_name(layer_id)));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_enable_adds_indices(DB_INSTANCE* inst, const QO_LAYER* layer, int64_t registration_id) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return db_layer_enable_adds_index(inst, *layer, registration_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Every step runs; the first that failed is the answer (a missing index is no failure).
int DB_layer_set_load_only_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer || !registration) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    int first = 0;
    DB_XERR first_error{};
    auto step = [&](int rc) {
      if (rc != 0 && first == 0) {
        first = rc;
        first_error = inst->common.xerr;
      }
    };
    // The sizes the index is made again with.
    step(db_layer_store_spatial_index_metadata(inst, *layer));
    step(drop_named(inst, db_layer_index_name(layer->layer_id)));
    step(drop_named(inst, db_make_rowid_index_name(registration->registration_id, vyr::core::wstr(registration->owner))));
    if (registration->object_flags & kMultiversioned)
      step(DB_layer_disable_adds_indices(inst, layer->layer_id, registration->registration_id));
    step(end_unit(inst));
    if (first != 0) inst->common.xerr = first_error;
    return first;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_set_normal_io_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer || !registration) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    const bool multiversioned = registration->object_flags & kMultiversioned;
    (void)drop_named(inst, db_layer_index_name(layer->layer_id));
    if (multiversioned) (void)DB_layer_disable_adds_indices(inst, layer->layer_id, registration->registration_id);
    db_instance_xerr_clear(inst);
    if (int rc = DB_layer_enable_attr_indices(inst, layer)) return rc;
    if (registration->object_flags & kRowidColumn)
      if (int rc = db_registration_create_rowid_index(inst, *registration)) return rc;
    if (multiversioned)
      if (int rc = db_layer_enable_adds_index(inst, *layer, registration->registration_id)) return rc;
    if (layer->layer_config[0]) {
      Text runstats;
      if (int rc = db_layer_keyword_param(inst, layer->layer_config, registration->object_flags, kBRunstats, &runstats))
        return rc;
      if (runstats == u"YES" || runstats == u"yes") {
        const Text owner = vyr::core::wstr(layer->owner);
        if (int rc = db_table_analyze(inst, owner.c_str(), layer->table_name)) return rc;
      }
    }
    return end_unit(inst);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
