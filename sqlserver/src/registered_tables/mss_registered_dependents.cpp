// SQL Server's companion tables of a registered table (vyr/cli/registry/registered_dependents.h),
// asked of the catalogue (OBJECT_ID), and the locator ids its metadata rows record;
// names and values are bound.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "schema/mss_locators.h"
#include "schema/mss_metadata_rows.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_dependents.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"

namespace {

namespace mss = vyr::sqlserver;
using Text = std::u16string;

// -267 from a delete by query: no row matched.
constexpr int kLocatorNoRows = QO_NO_STATISTICS;

// The locator rows of a table: "Locator ID" metadata rows of object type 1.
Text locator_rows(DB_INSTANCE* inst, const char16_t* select, const char16_t* extra) {
  return Text(u"SELECT ") + select + u" from " + mss::db_make_metadata_table_name(inst) +
         u" WHERE object_name = ? AND    object_database = ? AND object_owner = ? AND object_type = 1 AND    "
         u"class_name = N'VYR internal' AND property = N'Locator ID'" +
         extra;
}

Text registered_database(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (reg->database_name[0]) return vyr::core::wstr(reg->database_name);
  VYRWCHAR current[DB_REGINFO_NAME_LEN] = {};
  DB_database_get_current(inst, current);
  return vyr::core::wstr(current);
}

// OBJECT_ID of a user table: NULL when it does not exist.
int table_exists(DB_INSTANCE* inst, const Text& table, bool* exists) {
  *exists = false;
  const int32_t pairs[] = {DB_CT_NSTRING, int32_t(table.size() > 390 ? table.size() : 390)};
  vyr::odbc::CliCursor c;
  int rc = c.prepareWithParams(inst, nullptr, u"SELECT OBJECT_ID(?, N'U')", 1, pairs);
  if (rc == 0) rc = c.setWString(1, 0, table.c_str());
  if (rc == 0) rc = c.execute();
  int null = vyr::common::kCursorNull;
  int32_t id = 0;
  if (rc == 0) rc = c.getInt(1, &null, &id);
  if (rc == QO_NO_MORE_ROWS || (rc == 0 && null == vyr::common::kCursorNull)) return 0;
  if (rc != 0) return rc;
  *exists = true;
  return 0;
}

const vyr::cli::DependentTablePolicy kDependentTablePolicy = {
    table_exists,
    [](const QO_LAYER* layer) { return mss::db_make_feature_table_name_for_layer(layer, true); },
    [](const QO_LAYER* layer) { return mss::db_make_spix_table_name_for_layer(layer, true); },
    [](const QO_LAYER* layer) {
      return mss::db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner);
    },
    [](const DB_REGINFO* reg) {
      return mss::db_make_ids_table_name(reg->registration_id, reg->database_name, reg->owner);
    },
    [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return mss::db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner);
    },
    [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return mss::db_make_deletes_table_name(inst, reg->registration_id, reg->database_name, reg->owner);
    },
    [](const DB_REGINFO* reg) {
      return mss::db_make_table_name(reg->database_name, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name));
    },
    [](DB_INSTANCE* inst, const QO_RASTERCOLUMN& column) {
      const int32_t id = column.rastercolumn_id;
      return std::vector<Text>{mss::db_make_raster_table_name(inst, nullptr, id),
                               mss::db_make_rasterband_table_name(inst, nullptr, id),
                               mss::db_make_raster_aux_table_name(inst, nullptr, id),
                               mss::db_make_raster_blocks_table_name(inst, nullptr, id)};
    },
    [](DB_INSTANCE* inst) { return mss::db_make_xmlcolumns_table_name(inst); },
    [](int32_t id, const DB_REGINFO* reg) { return mss::db_make_xml_doc_table_name(id, reg->database_name, reg->owner); },
    [](int32_t id, const DB_REGINFO* reg) { return mss::db_make_xml_idx_table_name(id, reg->database_name, reg->owner); },
    mss::kLayerNativeStorage,
    mss::kLayerCad,
    mss::DB_HAS_GEOM_COL_MASK,
};

}  // namespace

extern "C" {

int DB_registration_get_dependent_tables(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                         VYRWCHAR*** names, int32_t* count) {
  return vyr::cli::db_registration_get_dependent_tables(kDependentTablePolicy, inst, registration, table, names, count);
}

int DB_registered_table_get_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t** ids, int32_t* count) {
  if (!inst || !reg || !ids || !count) return QO_INVALID_POINTER;
  *ids = nullptr;
  *count = 0;
  try {
    const int32_t pairs[] = {DB_CT_NSTRING, 160, DB_CT_NSTRING, 32, DB_CT_NSTRING, 32};
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr, locator_rows(inst, u"prop_value", u""), 3, pairs, true,
                                 mss::kCursorDefault);
    const Text database = registered_database(inst, reg);
    if (rc == 0) rc = c.setWString(1, 0, reg->table_name);
    if (rc == 0) rc = c.setWString(2, 0, database.c_str());
    if (rc == 0) rc = c.setWString(3, 0, reg->owner);
    std::vector<int32_t> found;
    for (rc = rc == 0 ? c.executeRowset(100) : rc; rc == 0; rc = c.fetch()) {
      VYRWCHAR value[256] = {};
      int null = 0;
      if ((rc = c.getWString(1, &null, value, 256)) != 0) break;
      if (null == vyr::common::kCursorNull) continue;
      const long long id = std::strtoll(vyr::core::narrow(value).c_str(), nullptr, 10);
      if (id > 0 && id <= INT32_MAX) found.push_back(int32_t(id));
    }
    return rc != QO_NO_MORE_ROWS ? rc : mss::db_ids_hand_out(found, ids, count);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_delete_locator(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t locator_id,
                                       int32_t* last) {
  if (!inst || !reg || !last) return QO_INVALID_POINTER;
  *last = 0;
  try {
    const Text database = registered_database(inst, reg);
    const Text id = vyr::core::widen(std::to_string(locator_id));
    // The table's own rows only, every name and the id bound.
    const Text query = u"SELECT m.record_id FROM " + mss::db_make_metadata_table_name(inst) +
                       u" m WHERE m.object_type = 1 AND    m.object_database = ? AND m.object_owner = ? AND "
                       u"m.object_name = ? AND (class_name = N'VYR internal' AND property = N'Locator ID' AND "
                       u"prop_value = ?)";
    int rc = mss::db_metadata_delete_by_query(
        inst, query, {database, vyr::core::wstr(reg->owner), vyr::core::wstr(reg->table_name), id});
    if (rc == kLocatorNoRows) return QO_METADATA_NOEXIST;
    if (rc != 0) return rc;
    int32_t only = 0;
    rc = mss::db_table_uses_only_locator(inst, reg->table_name, database.c_str(), reg->owner, locator_id, &only);
    if (rc == QO_DB_IO_ERROR) return rc;
    *last = rc == 0 ? only : 0;
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
