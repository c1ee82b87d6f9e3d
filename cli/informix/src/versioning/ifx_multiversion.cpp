// A registered table switched to multiversioned and back on Informix, through the CLI
// builds' one switch: the adds table a<n> is made like the business table with the state
// column, its three indexes, the business table's grants, user indexes, defaults and
// checks; any failure after it exists drops it again, the failure's extended error kept.
// A raster column's user trigger goes while the table is versioned (its side tables
// opened to the admin user) and comes back after.
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_storage_clause.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_dbms_stats.h"
#include "tables/ifx_registered_tables.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_index.h"
#include "tables/ifx_table_maintenance.h"
#include "tables/ifx_table_metadata.h"
#include "versioning/ifx_multiversion_rasters.h"
#include "versioning/ifx_table_like.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_geometry_type.h"
#include "vyr/cli/versioning/multiversion_switch.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kTableAdds = kTableLikeAdds;
constexpr int32_t kTableHistory = kTableLikeHistory;
constexpr int16_t kStatsLow = 8;
// DBTUNE parameters of the adds table's indexes.
constexpr int32_t kParamAIndexUser = 8, kParamAIndexRowid = 9, kParamAIndexStateid = 10;

Text business_of(const DB_REGINFO& reg) { return vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name); }

// The adds ('A') or deletes ('D') table as DDL and the table exports name it:
// "[database:]owner.a<n>".
Text delta_table(DB_INSTANCE*, const DB_REGINFO& reg, char16_t letter) {
  return db_make_registration_object_name(letter == u'A' ? u"a" : u"d", reg.registration_id, reg.database_name,
                                          reg.owner);
}

int drop_keeping_error(DB_INSTANCE* inst, const Text& table, int rc) {
  const DB_XERR kept = inst->common.xerr;
  (void)DB_table_drop(inst, table.c_str());
  inst->common.xerr = kept;
  return rc;
}

// The layer of a layer's registration, none for another table.
int layer_of(DB_INSTANCE* inst, const DB_REGINFO& reg, QO_LAYER** layer) {
  *layer = nullptr;
  if (!(reg.object_flags & DB_REG_LAYER)) return 0;
  return DB_layer_get_info_by_table_name(inst, nullptr, reg.table_name, nullptr, reg.owner, layer);
}

// The index storage texts of the registration's keyword, each checked as a storage
// clause; none without a keyword.
int adds_index_storage(DB_INSTANCE* inst, const DB_REGINFO& reg, Text (&out)[3]) {
  for (Text& t : out) t.clear();
  if (!reg.config_keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, reg.object_flags, reg.config_keyword, &k)) return rc;
  if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
  const int32_t ids[3] = {kParamAIndexRowid, kParamAIndexStateid, kParamAIndexUser};
  for (int i = 0; i < 3; ++i) {
    out[i] = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, ids[i]));
    if (!db_storage_clause_ok(out[i])) return QO_INVALID_PARAM_VALUE;
  }
  return 0;
}

}  // namespace

// The adds table's row-id, state and unique (row id, state) indexes and, for a layer, its
// spatial index; any failure drops the adds table.
int S_create_adds_table(DB_INSTANCE* inst, const DB_REGINFO& reg, const Text& adds) {
  const Text table = delta_table(inst, reg, u'A');
  Text storage[3];
  if (int rc = adds_index_storage(inst, reg, storage)) return rc;
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  if (!db_ddl_identifier_ok(rowid)) return QO_INVALID_NAME;
  const struct {
    const char16_t* create;
    const char16_t* suffix;
    Text columns;
    const Text& storage;
  } indexes[] = {
      {u"CREATE INDEX ", u"_rowid_ix1", rowid, storage[0]},
      {u"CREATE INDEX ", u"_state_ix2", u"VYR_STATE_ID", storage[1]},
      {u"CREATE UNIQUE INDEX ", u"_pk_ix3", rowid + u",VYR_STATE_ID", storage[2]},
  };
  for (const auto& ix : indexes) {
    const Text name = adds + ix.suffix;
    const Text sql = ix.create + name + u" on " + table + u" (" + ix.columns + u") " + ix.storage;
    if (int rc = db_execute_ddlsql(inst, sql, true, 3)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_create_adds_table Execute Error (%d) creating index %U\n",
                       int(inst->common.xerr.code), name.c_str());
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL stmt <%U>\n", sql.c_str());
      return drop_keeping_error(inst, table, rc);
    }
  }
  QO_LAYER* layer = nullptr;
  if (int rc = layer_of(inst, reg, &layer)) return rc;
  if (layer)
    if (int rc = DB_layer_enable_adds_indices(inst, layer, reg.registration_id))
      return drop_keeping_error(inst, table, rc);
  return 0;
}

// A table shaped like the registered table; kind 1 the adds table, kind 3 a history table
// (their bare names given).
int S_create_table_like(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t kind, const Text& name, bool allow_unique,
                        const Text& from_column, const Text& to_column) {
  if (kind != kTableAdds && kind != kTableHistory) return QO_OPERATION_NOT_AVAILABLE;
  if (kind == kTableHistory && (!db_ddl_identifier_ok(name) || !db_ddl_identifier_ok(from_column) ||
                                !db_ddl_identifier_ok(to_column)))
    return QO_INVALID_NAME;
  const Text business = business_of(reg);
  int16_t count = 0;
  DB_COLUMN_DEF* described = nullptr;
  if (int rc = DB_table_describe_from_dbms(inst, business.c_str(), &reg, &count, &described)) {
    std::free(described);
    return rc;
  }
  std::vector<DB_COLUMN_DEF> defs(described, described + count);
  std::free(described);
  QO_LAYER* layer = nullptr;
  if (int rc = layer_of(inst, reg, &layer)) return rc;
  for (DB_COLUMN_DEF& c : defs) {
    if (layer && vyr::core::wequal_nocase(vyr::core::wstr(c.name), vyr::core::wstr(layer->spatial_column)))
      c.type = vyr::cli::db_layer_flags_to_column_type(layer->eflags);
    if (vyr::core::wequal_nocase(vyr::core::wstr(c.name), vyr::core::wstr(reg.rowid_column))) c.nullable = 0;
  }
  if (kind == kTableAdds) {
    DB_COLUMN_DEF state{};
    vyr::core::wcopy(state.name, DB_COLUMN_NAME_LEN, u"VYR_STATE_ID");
    state.type = DB_CT_INT64;
    state.nullable = 0;
    state.rowid_kind = 3;
    defs.push_back(state);
  } else {
    // The versions' validity: from the moment each became current to the one it stopped.
    for (const Text* date : {&from_column, &to_column}) {
      DB_COLUMN_DEF d{};
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, *date);
      d.type = DB_CT_DATE;
      d.nullable = 0;
      defs.push_back(d);
    }
  }
  const Text made = kind == kTableAdds ? name : vyr::core::wstr(reg.owner) + u"." + name;
  if (int rc = db_table_create_with_defaults(inst, made.c_str(), int32_t(defs.size()), defs.data(), reg.config_keyword,
                                             kind, nullptr, nullptr, nullptr))
    return rc;
  // The index step drops the table itself when it fails.
  if (kind == kTableAdds)
    if (int rc = S_create_adds_table(inst, reg, name)) return rc;
  const Text table = kind == kTableAdds ? delta_table(inst, reg, u'A') : made;
  const std::vector<Text> skip = {u"r" + vyr::core::widen(std::to_string(reg.registration_id)) + u"_vyr_rowid_uk"};
  int rc = S_grant_all_privileges_to_vyr(inst, table);
  if (rc == 0) rc = db_table_copy_privileges(inst, business, table, false);
  if (rc == 0 && kind == kTableAdds)
    rc = db_table_copy_indexes(inst, business.c_str(), table.c_str(), skip, allow_unique, {}, reg.config_keyword,
                               kind);
  if (rc == 0) rc = db_table_copy_column_defaults(inst, business.c_str(), table.c_str());
  if (rc == 0) rc = db_table_copy_check_constraints(inst, business.c_str(), table.c_str());
  return rc == 0 ? 0 : drop_keeping_error(inst, table, rc);
}

namespace {

std::atomic<const MultiversionRasterSteps*>& raster_steps() {
  static std::atomic<const MultiversionRasterSteps*> steps{nullptr};
  return steps;
}

const vyr::cli::MultiversionSteps kSteps{
    delta_table,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, bool allow_unique) {
      return S_create_table_like(inst, reg, kTableAdds,
                                 db_make_registration_object_name(u"a", reg.registration_id, nullptr, nullptr),
                                 allow_unique);
    },
    S_create_deletes_table,
    db_table_grant_access,
    S_grant_all_privileges_to_vyr,
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) {
      return db_update_statistics(inst, true, business_of(reg), kStatsLow, u"");
    },
    [](DB_INSTANCE* inst, int32_t registration_id) { return db_clear_registration_modified(inst, registration_id); },
    // Without the raster part a raster column's trigger cannot be switched: nothing stays.
    [](DB_INSTANCE* inst, const DB_REGINFO& reg, bool* undo_deltas) {
      const MultiversionRasterSteps* steps = raster_steps().load();
      if (steps) return steps->on(inst, reg, undo_deltas);
      *undo_deltas = true;
      return int(QO_OPERATION_NOT_AVAILABLE);
    },
    [](DB_INSTANCE* inst, const DB_REGINFO& reg) {
      const MultiversionRasterSteps* steps = raster_steps().load();
      return steps ? steps->off(inst, reg) : int(QO_OPERATION_NOT_AVAILABLE);
    },
};

}  // namespace

const MultiversionRasterSteps* db_multiversion_raster_steps_set(const MultiversionRasterSteps* steps) {
  return raster_steps().exchange(steps);
}

}  // namespace vyr::informix

extern "C" {

int DB_registered_table_multiversion(DB_INSTANCE* inst, DB_REGINFO* registration, int32_t on, int32_t options) {
  if (!inst || !registration) return QO_INVALID_POINTER;
  const DB_REGINFO& r = *registration;
  if (!r.owner[0] || !r.table_name[0] || !r.rowid_column[0]) return QO_INVALID_NAME;
  // The names reach DDL as they are.
  if (!vyr::informix::db_ddl_identifier_ok(vyr::core::wstr(r.owner)) ||
      !vyr::informix::db_ddl_identifier_ok(vyr::core::wstr(r.table_name)) ||
      !vyr::informix::db_ddl_identifier_ok(vyr::core::wstr(r.rowid_column)))
    return QO_INVALID_NAME;
  try {
    return vyr::cli::db_registered_table_multiversion(inst, registration, on != 0, options, vyr::informix::kSteps);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
