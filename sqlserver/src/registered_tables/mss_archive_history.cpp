// The history table of a multiversioned archiving table: the business table's columns
// as the catalogue has them plus the two date columns, its grants, indexes (not those
// the engine keeps itself) and check constraints copied. A failure after the table was
// made drops it again. An empty history table name asks for archiving in place.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "layers/mss_spatial_index.h"
#include "registered_tables/mss_companions.h"
#include "registered_tables/mss_nv_archive.h"
#include "schema/mss_column_list.h"
#include "schema/mss_dependents.h"
#include "schema/mss_index_copies.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "schema/mss_table_index.h"
#include "versioning/mss_archive.h"
#include "vyr/archive_record.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Bit of object_flags that changes three things here: the row-id index is named
// R<registration>_pk, the native XML indexes are excluded from copying, and the clustered index is
// not copied on Azure.
constexpr int32_t kHistNativeXml = 0x400000;

// The names the history table must not copy: the row-id index, unique indexes on the
// row id alone, the layer's and the XML and raster columns' own indexes.
int history_excluded(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& business, const QO_LAYER* layer,
                     bool keyword, std::vector<Text>* out) {
  const Text n = vyr::common::db_decimal(reg->registration_id);
  // For registration 12 with the native XML flag this is R12_pk; otherwise the name comes from the
  // shared helper.
  const Text rowid_index =
      (reg->object_flags & kHistNativeXml) ? u"R" + n + u"_pk" : db_make_rowid_index_name(reg->registration_id, nullptr);
  if (int rc = db_companion_engine_indexes(inst, business, rowid_index, reg->rowid_column, out)) return rc;
  if (layer) {
    // Layer 5 excludes a5_ix1 and a5_fk1. With native storage, the spatial indexes found on the
    // business table and R<registration>_pk are added.
    const Text l = vyr::common::db_decimal(layer->layer_id);
    out->push_back(u"a" + l + u"_ix1");
    out->push_back(u"a" + l + u"_fk1");
    if (layer->eflags & kLayerNativeStorage) {
      std::vector<SPATIAL_INDEX_ROW> rows;
      if (int rc = S_get_spatial_indexes(inst, business, &rows)) return rc;
      for (const SPATIAL_INDEX_ROW& r : rows) out->push_back(r.index_name);
      out->push_back(u"R" + n + u"_pk");
    }
  }
  std::vector<int32_t> xml_ids;
  // The XML columns are looked up only when a keyword was loaded; without one xml_ids stays empty.
  if ((reg->object_flags & DB_REG_XML) && keyword) {
    std::vector<REG_XML_COLUMN> xml;
    if (int rc = db_registration_xml_columns(inst, reg->registration_id, &xml)) return rc;
    for (const REG_XML_COLUMN& x : xml) xml_ids.push_back(x.id);
  }
  // Stays 0 when the table has no raster column, and is passed on like that to the index-name
  // helper.
  int32_t raster_id = 0;
  if (reg->object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, business.c_str(), nullptr, reg->owner, &raster))
      return rc;
    raster_id = raster.rastercolumn_id;
  }
  db_companion_column_indexes(xml_ids, raster_id, out);
  return (reg->object_flags & kHistNativeXml) ? db_companion_native_xml_indexes(inst, business, out) : 0;
}

// Everything after the CREATE TABLE; the caller drops the table on a failure.
int history_copies(DB_INSTANCE* inst, const DB_REGINFO* reg, const Text& history, const Text& business,
                   DB_DBTUNE_KEYWORD* k, bool large) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  // The option matters only for a table with large columns, and needs a loaded keyword that asks
  // for it and a server level above 1. The table name is bound as a parameter and not pasted into
  // the call.
  if (large && k && vyr::common::db_dbtune_param_get_int(k, kB_OUT_OF_ROW) > 0 && level > 1) {
    vyr::odbc::CliCursor st;
    const vyr::common::CursorParam one[] = {{DB_CT_NSTRING, 400}};
    int rc = db_cursor_prepare(st, inst, u"sp_tableoption ?,'large value types out of row','1' ", one);
    if (rc == 0) rc = db_cursor_set_text(st, 1, history);
    if (rc == 0) rc = st.execute();
    if (rc != 0 && rc != QO_NO_MORE_ROWS) return rc;
  }
  if (int rc = db_table_copy_grants(inst, reg->owner, reg->table_name, {history}, false, 0)) return rc;
  QO_LAYER* layer = nullptr;
  if (reg->object_flags & DB_REG_LAYER)
    if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, business.c_str(), nullptr, reg->owner, &layer)) return rc;
  std::vector<Text> excluded;
  if (int rc = history_excluded(inst, reg, business, layer, k != nullptr, &excluded)) return rc;
  if (int rc = db_table_duplicate_indexes(inst, business.c_str(), history.c_str(), excluded, true, {},
                                          reg->config_keyword, DB_TABLE_KIND_HISTORY))
    return rc;
  const bool native = layer && (layer->eflags & kLayerNativeStorage);
  // The check constraint of a native layer is left out of the copy: for layer 5 that is g5_ck. In
  // other cases the null passed below means that no name is skipped.
  const Text skipped = native ? u"g" + vyr::common::db_decimal(layer->layer_id) + u"_ck" : Text();
  if (int rc = db_table_duplicate_check_constraints(inst, reg->table_name, history, nullptr,
                                                    skipped.empty() ? nullptr : skipped.c_str()))
    return rc;
  // Only a table with no layer, native XML or raster column gets its clustered index copied, and
  // only on Azure.
  if (inst->azure && !layer && !(reg->object_flags & (kHistNativeXml | DB_REG_RASTER)))
    return db_table_duplicate_clustered_index(inst, reg, history, DB_TABLE_KIND_HISTORY);
  return 0;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_archive_create_history(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history_table,
                              const VYRWCHAR* from_column, const VYRWCHAR* to_column, int64_t start_time) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    VYRWCHAR current[MSS_NAME_LEN] = {};
    DB_database_get_current(inst, current);
    if (reg->database_name[0] && db_compare_names(inst, current, reg->database_name) != 0) return QO_INVALID_DATABASE;
    // Tested before the date columns, so archiving in place works with null column names. The
    // database check above applies to both ways.
    if (!history_table || !history_table[0]) return db_nv_archive_enable(inst, reg, start_time);
    if (!from_column || !to_column) return QO_INVALID_POINTER;
    // The names go into DDL: the history table as a (qualified) identifier, the columns
    // as single identifiers.
    if (DB_check_identifier(inst, history_table) != 0) return QO_INVALID_NAME;
    // All four names must be present and valid, as the columns are pasted into the DDL as given
    // and the owner and table name lead to the source of the copies.
    for (const VYRWCHAR* c : {from_column, to_column, reg->owner, reg->table_name})
      if (!c[0] || db_check_table_name(inst, c) != 0) return QO_INVALID_NAME;
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_load_keyword(inst, reg->config_keyword, true, &k, reg->object_flags | DB_REG_HISTORY)) return rc;
    Text storage = k ? db_keyword_text(k, kB_STORAGE) : Text();
    // The storage text is appended to the statement as it stands, so it is checked before anything
    // is created.
    if (int rc = db_dbtune_check_clause(storage)) return rc;
    RELEASE_RECORD release{};
    if (int rc = DB_instance_get_release(inst, &release)) return rc;
    // Releases 1 to 9 get DATETIME; release 10 and above get DATETIME2, and so does a major of 0.
    const Text date_type = release.major > 0 && release.major < 10 ? u"DATETIME" : u"DATETIME2";
    Text columns;
    bool large = false;
    int32_t count = 0;
    if (int rc = db_table_build_column_list(inst, reg, &columns, &large, &count, nullptr)) return rc;
    const Text history = vyr::core::wstr(history_table);
    // Only a space separates columns from the first date column, so the built list has to end with
    // its own comma. Both date columns are NOT NULL, so each history row needs a start and an end.
    Text sql = u"CREATE TABLE " + history + u" (" + columns + u" " + vyr::core::wstr(from_column) + u" " + date_type +
               u" NOT NULL, " + vyr::core::wstr(to_column) + u" " + date_type + u" NOT NULL)";
    if (!storage.empty()) sql += u" " + storage;
    // Up to this point a failure leaves nothing to undo; from here on the table exists and a
    // failed copy has to drop it.
    if (int rc = db_execute_immediate(inst, sql, true, 3)) return rc;
    const Text business = db_make_table_name(reg->database_name, vyr::core::wstr(reg->owner),
                                             vyr::core::wstr(reg->table_name));
    const int rc = history_copies(inst, reg, history, business, k, large);
    if (rc != 0) {
      // The drop can overwrite the instance's error, so the error that explains the failed copy is
      // saved and restored, and rc stays that of the copy.
      const DB_XERR kept = inst->common.xerr;
      DB_table_drop(inst, history_table);
      inst->common.xerr = kept;
    }
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_archive_delete(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history, int32_t option) {
  if (!inst || !history) return QO_INVALID_POINTER;
  try {
    // A history table with a registration goes the versioned way. An id of 0 stands for archiving
    // in place: it is disabled first and its definition deleted after, so a failed disable leaves
    // the definition there for another try.
    if (history->registration_id != 0) return db_archive_delete_versioned(inst, archiving_id, history, option);
    if (int rc = db_nv_archive_disable(inst, archiving_id)) return rc;
    return db_sp_archive_def_delete(inst, archiving_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
