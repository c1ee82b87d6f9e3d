// The indexes a layer keeps on the business table, its adds table and the registration's
// row-id column.
#include <new>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_indexes.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using Text = std::u16string;

Text attr_index_name(int32_t layer_id) { return u"A" + vyr::core::widen(std::to_string(layer_id)) + u"_IX1"; }

Text keyword_text(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k) return Text();
  const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, id);
  return v ? Text(v) : Text();
}

// CREATE [UNIQUE] INDEX <name> on <table> (<column>) <storage>, reporting: 0 or the
// product code.
int create_index(DB_INSTANCE* inst, bool unique, const Text& name, const Text& table, const Text& column,
                 const Text& storage) {
  for (const Text& n : {name, table, column})
    if (int rc = db_ddl_name_check(n)) return rc;
  const Text sql = Text(unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + name + u" on " + table + u" (" + column +
                   u") " + storage;
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

void log_failure(DB_INSTANCE* inst, const char* who, const Text& name, const Text& sql) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute Error (%d) creating index %U\nSQL stmt <%U>\n", who,
                   inst->common.xerr.code, name.c_str(), sql.c_str());
  db_instance_xerr_append_name(inst, name.c_str());
}

int drop_index(DB_INSTANCE* inst, const Text& name) {
  if (int rc = db_ddl_name_check(name)) return rc;
  const int rc = db_execute_immediate(inst, (u"DROP INDEX " + name).c_str(), 1, kExecEndsTransaction);
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

// A failure is logged with the caller's words and the index named.
int create_logged(DB_INSTANCE* inst, bool unique, const Text& name, const Text& table, const Text& column,
                  const Text& storage, const char* who) {
  const int rc = create_index(inst, unique, name, table, column, storage);
  if (rc != 0 && rc != QO_INVALID_NAME && rc != QO_NAME_TOO_LONG)
    log_failure(inst, who, name,
                Text(unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") + name + u" on " + table + u" (" + column +
                    u") " + storage);
  return rc;
}

}  // namespace

int db_layer_create_attr_index(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k, bool unique) {
  return create_logged(inst, unique, attr_index_name(layer.layer_id), db_layer_make_table_name(layer),
                       layer.spatial_column, keyword_text(k, kB_INDEX_SHAPE), "DB_layer_enable_attr_indices");
}

int S_layer_enable_nonunique_attr_index(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  return db_layer_create_attr_index(inst, layer, k, false);
}

int db_layer_create_adds_index(DB_INSTANCE* inst, const QO_LAYER& layer, int64_t registration_id,
                               const DB_DBTUNE_KEYWORD* k) {
  return create_logged(inst, false, db_make_adds_index_name(attr_index_name(layer.layer_id)),
                       db_make_adds_table_name(registration_id, layer.owner), layer.spatial_column,
                       keyword_text(k, kA_INDEX_SHAPE), "DB_layer_enable_adds_indices");
}

int S_layer_enable_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_DBTUNE_KEYWORD* k) {
  const Text name = db_make_rowid_index_name(reg.registration_id, nullptr);
  const Text table = db_make_two_part_name(reg.owner, reg.table_name);
  const Text storage = keyword_text(k, kB_INDEX_ROWID);
  const int rc = create_index(inst, true, name, table, reg.rowid_column, storage);
  // The index there already is what this wants. A missing row-id column is not: the
  // caller must learn the table has none.
  if (rc == 0 || rc == QO_OBJECT_EXISTS) return 0;
  if (rc != QO_INVALID_NAME && rc != QO_NAME_TOO_LONG)
    log_failure(inst, "S_layer_enable_rowid_index", name,
                u"CREATE UNIQUE INDEX " + name + u" on " + table + u" (" + Text(reg.rowid_column) + u") " + storage);
  return rc;
}

int db_layer_drop_attr_index(DB_INSTANCE* inst, int32_t layer_id) { return drop_index(inst, attr_index_name(layer_id)); }

int db_layer_drop_adds_index(DB_INSTANCE* inst, int32_t layer_id) {
  return drop_index(inst, db_make_adds_index_name(attr_index_name(layer_id)));
}

int S_layer_disable_rowid_index(DB_INSTANCE* inst, const VYRWCHAR* owner, int64_t registration_id) {
  return drop_index(inst, db_make_rowid_index_name(registration_id, owner));
}

}  // namespace vyr::ora

using namespace vyr::ora;

namespace {

// The keyword's record when the layer names one; -87 for a keyword without rows.
int layer_keyword(DB_INSTANCE* inst, const QO_LAYER& layer, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  if (!layer.layer_config[0]) return 0;
  const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer.layer_config, k);
  if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !db_dbtune_keyword_found(*k, layer.layer_config)))
    return QO_DBTUNE_KEYWORD_NOTFOUND;
  return rc;
}

}  // namespace

extern "C" {

int DB_layer_enable_attr_indices(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = layer_keyword(inst, *layer, &k)) return rc;
    return db_layer_create_attr_index(inst, *layer, k, true);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_enable_adds_indices(DB_INSTANCE* inst, const QO_LAYER* layer, int64_t registration_id) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = layer_keyword(inst, *layer, &k)) return rc;
    return db_layer_create_adds_index(inst, *layer, registration_id, k);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_disable_attr_indices(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return db_layer_drop_attr_index(inst, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Only the layer names the adds index; the registration id is not needed.
int DB_layer_disable_adds_indices(DB_INSTANCE* inst, int32_t layer_id, int64_t) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return db_layer_drop_adds_index(inst, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
