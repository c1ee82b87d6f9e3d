// The layer's row of LAYERS, written only through the engine's procedures: inserted with
// its spatial reference found or made and its spatial column registered with the
// Spatial Extender, its definition updated with its reference kept in step (a reference
// another layer or raster column shares is never changed in place), deleted with its
// column unregistered, its extent widened on the autonomous connection, its table
// renamed. The procedures commit inside the DBMS.
#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_gse.h"
#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "catalog/db2_primary_procs.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "layers/db2_layer_srid_upgrade.h"
#include "tables/db2_layer_index_metadata.h"
#include "shared_state/db2_procedures.h"
#include "spatial_ref/db2_spatial_refs.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The layer's column the Spatial Extender knows already (auto-registration): never stored.
constexpr int32_t kAutoRegistered = 0x20;
// The answer of an auto-registration that finds the row there already.
constexpr int kAutoRegisteredExists = -16;

PrimaryProcValue text_or_null(const VYRWCHAR* text, int32_t size) {
  const Text v = vyr::core::wstr(text);
  return primary_text(v, size, v.empty());
}

std::vector<PrimaryProcValue> insert_values(const QO_LAYER& l, int32_t cdate, int32_t srid) {
  std::vector<PrimaryProcValue> in = {
      primary_int(l.layer_id),
      text_or_null(l.description, 128),
      primary_text(vyr::core::wstr(l.database_name), 64),
      primary_text(vyr::core::wstr(l.owner), 64),
      primary_text(vyr::core::wstr(l.table_name), 320),
      primary_text(vyr::core::wstr(l.spatial_column), 64),
      primary_int(l.eflags & ~kAutoRegistered),
      primary_int(l.layer_mask),
      primary_double(l.minx),
      primary_double(l.miny),
      primary_double(l.maxx),
      primary_double(l.maxy)};
  // The procedure takes MINZ, MINM, MAXZ, MAXM.
  const bool z_empty = l.minz > l.maxz, m_empty = l.minm > l.maxm;
  in.push_back(primary_double(z_empty ? 0 : l.minz, z_empty));
  in.push_back(primary_double(m_empty ? 0 : l.minm, m_empty));
  in.push_back(primary_double(z_empty ? 0 : l.maxz, z_empty));
  in.push_back(primary_double(m_empty ? 0 : l.maxm, m_empty));
  in.push_back(primary_int(cdate));
  in.push_back(text_or_null(l.layer_config, 64));
  in.push_back(primary_int(l.optimal_array_size, l.optimal_array_size == 0));
  in.push_back(primary_int(0, true));  // the statistics date: none yet
  in.push_back(primary_bigint(l.minimum_id));
  in.push_back(primary_int(srid));
  in.push_back(primary_int(l.base_layer_id));
  in.push_back(primary_int(0, true));  // no secondary srid
  return in;
}

int layer_insert(DB_INSTANCE* inst, QO_LAYER* layer) {
  Text table = vyr::core::wstr(layer->table_name);
  table.erase(std::remove(table.begin(), table.end(), u' '), table.end());
  if (table.empty()) return QO_INVALID_LAYER_NAME;
  if (!layer->coordref) return QO_INVALID_POINTER;
  // A layer named without its database is one of the database this instance works in,
  // as the layer's row and its grid sizes' row keep it.
  if (!layer->database_name[0]) vyr::core::wcopy(layer->database_name, QO_LAYER_NAME_LEN, inst->database);
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc != 0) return rc;
  int32_t srid = 0;
  if ((rc = db_sp_spatial_ref_def_insert(inst, layer->coordref, &srid)) != 0) return rc;
  const bool auto_registered = (layer->eflags & kAutoRegistered) != 0;
  bool registered_here = false;
  if (!auto_registered) {
    rc = db_sp_gselayers_def_insert(inst, layer, srid);
    if (rc != 0 && rc != QO_ALREADY_REGISTERED) return rc;
    registered_here = rc == 0;
  }
  PrimaryProcAnswer answer;
  const char16_t* procedure = u"vyr_insert_layer";
  // The row keeps the low 32 bits of the time.
  rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 26),
                            insert_values(*layer, int32_t(uint32_t(uint64_t(now))), srid), &answer);
  VyrErrlog* log = inst->common.log;
  const Text owner = vyr::core::wstr(layer->owner), column = vyr::core::wstr(layer->spatial_column);
  if (rc == QO_DB_IO_ERROR && answer.code == 0 && answer.sqlstate == u"23505") {
    if (!auto_registered) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error Creating %U.%U.%U (%d,%s) Layer entry already exists.\n",
                       owner.c_str(), table.c_str(), column.c_str(), int(QO_ALREADY_REGISTERED), "23505");
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Layer already exists.\n");
      rc = inst->common.xerr.code = QO_ALREADY_REGISTERED;
    } else {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error Auto-Registering %U.%U.%U (%d,%s) Layer entry already exists.\n",
                       owner.c_str(), table.c_str(), column.c_str(), kAutoRegisteredExists, "23505");
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Max layer number exceeded or Layer already exist.\n");
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "If layer not exist, increase layer parameter in pemvar.defs\n");
      rc = inst->common.xerr.code = kAutoRegisteredExists;
    }
  } else if (rc != 0 && answer.code != 0) {
    if (rc == QO_ALREADY_REGISTERED) MUB_print_vyrerr(log, VYR_LOG_ERROR, "Layer already exists.\n");
    if (auto_registered) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error Auto-Registering %U.%U.%U (%d,%d)\n", owner.c_str(), table.c_str(),
                       column.c_str(), rc, int(answer.code));
      if (!answer.message.empty()) MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error text: %U\n", answer.message.c_str());
    }
  }
  if (rc != 0) {
    // The column this call registered goes again: no registration without its layer.
    if (registered_here) {
      const DB_XERR kept = inst->common.xerr;
      (void)db_sp_gselayers_def_delete(inst, layer->owner, layer->table_name, layer->spatial_column);
      inst->common.xerr = kept;
    }
    return rc;
  }
  // The grid sizes' row is a record beside the layer: its failure leaves the layer made.
  const DB_XERR kept = inst->common.xerr;
  if (db_layer_store_spatial_index_metadata(inst, *layer) != 0) inst->common.xerr = kept;
  db_layer_cache_mark_changed(inst, layer->layer_id);
  return 0;
}

// The layer mask's request for a spatial-reference upgrade (never stored).
constexpr int32_t kUpgradeRequest = 0x8;

std::vector<PrimaryProcValue> update_values(const QO_LAYER& l) {
  std::vector<PrimaryProcValue> in = {primary_int(l.layer_id), text_or_null(l.description, 128), primary_int(l.eflags),
                                      primary_int(l.layer_mask & ~kUpgradeRequest), primary_double(l.minx),
                                      primary_double(l.miny), primary_double(l.maxx), primary_double(l.maxy)};
  const bool z_empty = l.minz > l.maxz, m_empty = l.minm > l.maxm;
  in.push_back(primary_double(z_empty ? 0 : l.minz, z_empty));
  in.push_back(primary_double(m_empty ? 0 : l.minm, m_empty));
  in.push_back(primary_double(z_empty ? 0 : l.maxz, z_empty));
  in.push_back(primary_double(m_empty ? 0 : l.maxm, m_empty));
  in.push_back(text_or_null(l.layer_config, 64));
  in.push_back(primary_int(l.optimal_array_size, l.optimal_array_size == 0));
  in.push_back(primary_int(0, true));  // the statistics date is not the definition's
  in.push_back(primary_bigint(l.minimum_id));
  in.push_back(primary_int(0, true));  // no secondary srid
  return in;
}

// How many layers and raster columns share the layer's spatial reference.
int shared_reference_count(DB_INSTANCE* inst, int32_t layer_id, int64_t* count) {
  const Text layers = db_make_system_table_name(inst, SystemTable::kLayers);
  const Text sql = u"SELECT COUNT (DISTINCT a.layer_id) + COUNT (DISTINCT b.rastercolumn_id) FROM " + layers +
                   u" a LEFT OUTER JOIN      " + db_make_system_table_name(inst, SystemTable::kRasterColumns) +
                   u" b ON (a.srid = b.srid) WHERE (a.srid = (SELECT srid FROM " + layers + u" WHERE layer_id = ?)) ";
  const vyr::common::CursorParam param{DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  int rc = calls.prepare(st, inst, sql, std::span(&param, 1), false);
  if (rc == 0) rc = st.setInt(1, 0, layer_id);
  if (rc == 0) rc = st.execute();
  bool null = false;
  if (rc == 0) rc = calls.int64(st, 1, &null, count);
  if (rc == QO_NO_MORE_ROWS) {
    *count = 0;
    return 0;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update ODBC oparse error.\n");
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  return 0;
}

int move_layer_srid(DB_INSTANCE* inst, QO_LAYER* layer, int32_t srid) {
  const char16_t* move = u"vyr_update_ly_srid";
  const int rc =
      db_primary_procedure(inst, move, db_primary_call_text(move, 4), {primary_int(layer->layer_id), primary_int(srid)});
  if (rc == 0) layer->coordref->srid = srid;
  return rc;
}

int layer_update(DB_INSTANCE* inst, QO_LAYER* layer) {
  if (!layer->coordref) return QO_INVALID_POINTER;
  // The shapes move to the new reference first; the row then points at it.
  int32_t upgraded = 0;
  if (layer->coordref->srid == 0 && (layer->layer_mask & kUpgradeRequest)) {
    bool moved = false;
    if (int rc = db_layer_upgrade_spatial_ref(inst, layer, &upgraded, &moved)) {
      if (moved) (void)move_layer_srid(inst, layer, upgraded);
      return rc;
    }
  }
  const char16_t* procedure = u"vyr_update_layer";
  int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 19), update_values(*layer));
  if (rc != 0) return rc;
  db_layer_cache_mark_changed(inst, layer->layer_id);
  int64_t sharing = 0;
  if ((rc = shared_reference_count(inst, layer->layer_id, &sharing)) != 0) return rc;
  if (upgraded) return move_layer_srid(inst, layer, upgraded);
  if (sharing <= 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_layers_def_update error.\n");
    return QO_DB_IO_ERROR;
  }
  if (sharing == 1) {
    // The layer's own reference takes the new values in place.
    QO_LAYER* cached = nullptr;
    if (DB_layer_get_info(inst, nullptr, layer->layer_id, &cached) != 0 || !cached || !cached->coordref) return 0;
    layer->coordref->srid = cached->coordref->srid;
    DB_SREFINFO record{};
    record.srid = layer->coordref->srid;
    record.coordref = layer->coordref;
    if ((rc = db_sp_gsespatialref_def_alter(inst, &record)) != 0) return rc;
    const KxCoordRef& r = *layer->coordref;
    const char16_t* aux = u"vyr_update_sref_ax";
    return db_primary_procedure(inst, aux, db_primary_call_text(aux, 7),
                                {primary_int(r.srid), primary_int(r.object_flags), primary_double(r.xy_cluster_tol),
                                 primary_double(r.z_cluster_tol), primary_double(r.m_cluster_tol)});
  }
  // A shared reference keeps its values: the layer moves to one equal to its own.
  int32_t srid = 0;
  if (db_sp_spatial_ref_def_insert(inst, layer->coordref, &srid) != 0) return QO_DB_IO_ERROR;
  return move_layer_srid(inst, layer, srid);
}

int layer_delete(DB_INSTANCE* inst, int32_t layer_id) {
  QO_LAYER* cached = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &cached)) return rc;
  if (!cached) return QO_LAYER_NOEXIST;
  const Text owner = vyr::core::wstr(cached->owner), table = vyr::core::wstr(cached->table_name),
             column = vyr::core::wstr(cached->spatial_column);
  if (int rc = db_layer_cache_remove(inst, layer_id)) return rc;
  const char16_t* procedure = u"vyr_delete_layer";
  if (int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 3), {primary_int(layer_id)}))
    return rc;
  // A client's transaction is the client's to end.
  if (!inst->user_transaction && db2_primary_calls().commit(inst) != 0) return QO_DB_IO_ERROR;
  // The column goes from the Spatial Extender after its layer; one it does not know is gone.
  const int rc = db_sp_gselayers_def_delete(inst, owner.c_str(), table.c_str(), column.c_str());
  return rc == QO_LAYER_NOEXIST ? 0 : rc;
}

int layer_update_extent(DB_INSTANCE* inst, int32_t layer_id, const double* envelope, const double* zm) {
  Db2ProcCall call(u"vyr_update_ly_ext", db_call_text(u"vyr_update_ly_ext", 11), {});
  call.inputs.push_back(proc_int(layer_id));
  // An empty z or m range goes as two NULLs.
  const bool z_empty = zm[2] < zm[0], m_empty = zm[1] > zm[3];
  const double values[] = {envelope[0], envelope[1], envelope[2], envelope[3], zm[0], zm[1], zm[2], zm[3]};
  const bool nulls[] = {false, false, false, false, z_empty, m_empty, z_empty, m_empty};
  for (int i = 0; i < 8; ++i) call.inputs.push_back(proc_double(nulls[i] ? 0 : values[i], nulls[i]));
  // A code leaves the autonomous connection's unit of work as it is.
  call.on_code = [](DB_INSTANCE* instance, const Db2ProcAnswer& a) {
    DB_CLI_ERROR record{};
    return int(db_cli_set_proc_error(instance, &record, a.code, a.message.c_str(), u"vyr_update_ly_ext"));
  };
  const int rc = db_call_procedure(inst, call);
  if (rc == 0) db_layer_cache_mark_changed(inst, layer_id);
  return rc;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_sp_layers_def_insert(DB_INSTANCE* inst, QO_LAYER* layer) {
  using namespace vyr::db2;
  if (!inst || !layer) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return layer_insert(inst, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_update(DB_INSTANCE* inst, QO_LAYER* layer) {
  using namespace vyr::db2;
  if (!inst || !layer) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return layer_update(inst, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_delete(DB_INSTANCE* inst, int32_t layer_id) {
  using namespace vyr::db2;
  if (!inst) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return layer_delete(inst, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_update_extent(DB_INSTANCE* inst, int32_t layer_id, const double* envelope, const double* zm) {
  using namespace vyr::db2;
  if (!inst || !envelope || !zm) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return layer_update_extent(inst, layer_id, envelope, zm);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_sp_layers_def_change_table_name(DB_INSTANCE* inst, int32_t layer_id, const VYRWCHAR* table) {
  using namespace vyr::db2;
  if (!inst || !table) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    const char16_t* procedure = u"vyr_rename_layer";
    const int rc = db_primary_procedure(inst, procedure, db_primary_call_text(procedure, 4),
                                        {primary_text(vyr::core::wstr(table), 320), primary_int(layer_id)});
    if (rc == 0) db_layer_cache_mark_changed(inst, layer_id);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
