/*
 * Finds the SQL Server spatial reference id of a layer and remembers it on the instance.
 * db_layer_get_native_srid looks in layer_native_srids first; otherwise it reads the catalogue
 * tables or derives the id from the coordinate reference, depending on the layer's storage, and
 * adds the result. A derived id must also be in the server's own list, kept in native_srids. Both
 * lists last until db_native_srid_cache_free, so a layer whose reference changes needs its entry
 * removed, or the old id is returned.
 */
#include "catalog/mss_srid.h"

#include <algorithm>
#include <new>

#include "catalog/mss_names.h"
#include "connection/mss_cli_profile.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"

namespace vyr::sqlserver {

namespace {

int read_native_srids(DB_INSTANCE* inst) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(
      inst, nullptr, u"SELECT spatial_reference_id FROM sys.spatial_reference_systems      ORDER BY spatial_reference_id",
      kCursorPrimary, 100);
  std::vector<int32_t> ids;
  // The first row is read before the first fetch. The loop's normal end is QO_NO_MORE_ROWS, and
  // any other code is a failure.
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int32_t id = 0;
    if ((rc = cursor.getInt(1, &null, &id)) != 0) return rc;
    if (!null) ids.push_back(id);
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  std::sort(ids.begin(), ids.end());
  // Stored after a complete read, so a failure halfway leaves no partial list behind. It is sorted
  // because the lookup is a binary search.
  inst->native_srids = std::move(ids);
  return 0;
}

}  // namespace

int db_native_srid_is_valid(DB_INSTANCE* inst, int32_t srid, int32_t* valid) {
  *valid = 0;
  // An empty list means "not read yet". After a failed read on Azure it stays empty, so the next
  // call tries again.
  if (inst->native_srids.empty()) {
    int rc = read_native_srids(inst);
    if (rc != 0) {
      if (!inst->azure) return rc;
      *valid = 1;
      return 0;
    }
  }
  *valid = std::binary_search(inst->native_srids.begin(), inst->native_srids.end(), srid) ? 1 : 0;
  return 0;
}

int db_get_auth_srid(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t* srid) {
  *srid = -1;
  const std::u16string sql = u"select auth_srid from " + db_make_systab_name(inst, u"VYR_spatial_references") +
                             u" S INNER JOIN " + db_make_systab_name(inst, u"VYR_layers") +
                             u" L on S.srid = L.srid where     L.layer_id = ?";
  const int32_t pair[2] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 1, pair, true, kCursorAutonomous);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_get_auth_srid error.\n");
    return rc;
  }
  if ((rc = cursor.setInt(1, 0, layer->layer_id)) != 0) return rc;
  rc = cursor.execute();
  // No row for the layer: *srid is still -1, and db_layer_get_native_srid passes this code on
  // without remembering anything.
  if (rc == QO_NO_MORE_ROWS) return -1;
  if (rc != 0) return rc;
  int null = 0;
  int32_t value = -1;
  if ((rc = cursor.getInt(1, &null, &value)) != 0) return rc;
  *srid = null ? (layer->coordref ? layer->coordref->srid : -1) : value;
  return 0;
}

// Parses the description into a coordinate system and takes its factory code, for example 4326, as
// the SRID if the server lists it. On failure *srid is 0, so callers must go by the return code.
int db_coordref_native_srid(DB_INSTANCE* inst, const KxCoordRef* coordref, int32_t* srid) {
  *srid = 0;
  if (!coordref || !coordref->description || !coordref->description[0]) return QO_COORDREF_MISMATCH;
  RqObject* system = rq_coordsys_from_string(coordref->description);
  if (!system) return QO_COORDREF_MISMATCH;
  const int32_t code = rq_factory_code(system);
  // The parsed object belongs to this function and is released as soon as the code is read, ahead
  // of the returns below.
  rq_coordsys_del(system);
  if (code <= 0) return QO_COORDREF_MISMATCH;
  int32_t valid = 0;
  if (int rc = db_native_srid_is_valid(inst, code, &valid)) return rc;
  if (!valid) return QO_COORDREF_MISMATCH;
  *srid = code;
  return 0;
}

int db_layer_get_native_srid(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t* srid) {
  *srid = -1;
  // A negative entry does not count as an answer: with (7, -1) in the list, layer 7 is looked up
  // again.
  for (const auto& [id, value] : inst->layer_native_srids)
    if (id == layer->layer_id && value >= 0) {
      *srid = value;
      return 0;
    }
  int rc = (layer->eflags & QO_STORAGE_GEOMETRY_TYPE) ? db_get_auth_srid(inst, layer, srid)
                                                       : db_coordref_native_srid(inst, layer->coordref, srid);
  if (rc != 0) return rc;
  return db_native_srid_cache_add(inst, layer->layer_id, *srid);
}

// Puts the pair in front, so the newest entry of a layer is found first. Running out of memory
// becomes a return code instead of an exception.
int db_native_srid_cache_add(DB_INSTANCE* inst, int32_t layer_id, int32_t srid) {
  try {
    inst->layer_native_srids.insert(inst->layer_native_srids.begin(), {layer_id, srid});
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Takes out the first entry of the layer; a layer that is not listed changes nothing.
void db_native_srid_cache_remove(DB_INSTANCE* inst, int32_t layer_id) {
  auto& list = inst->layer_native_srids;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == layer_id; });
  if (it != list.end()) list.erase(it);
}

// Clearing native_srids also makes the next validity check read the server's list again.
void db_native_srid_cache_free(DB_INSTANCE* inst) {
  inst->layer_native_srids.clear();
  inst->native_srids.clear();
}

}  // namespace vyr::sqlserver
