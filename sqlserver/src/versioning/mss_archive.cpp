#include "versioning/mss_archive.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_layer_sql.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registration.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

int registration_layer(DB_INSTANCE* inst, const DB_REGINFO& reg, QO_LAYER* layer, bool* found) {
  // The current database is asked only for a registration that names none.
  const std::u16string current = reg.database_name[0] ? std::u16string() : db_current_database_name(inst);
  return vyr::cli::db_registration_layer_row(inst, db_make_layer_table_name(inst), current, reg, layer, found);
}

}  // namespace

int db_archive_xml_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<MssArchiveXmlColumn>* out) {
  return vyr::cli::db_archive_xml_columns(inst, db_make_xmlcolumns_table_name(inst), MSS_NAME_LEN, registration_id,
                                          out);
}

namespace {

const vyr::cli::ArchiveCataloguePolicy kArchiveCataloguePolicy = {
    [](DB_INSTANCE* inst) { return db_make_archives_table_name(inst); },
    [](const DB_REGINFO& reg) {
      return db_make_table_name(reg.database_name, vyr::core::wstr(reg.owner), vyr::core::wstr(reg.table_name));
    },
    registration_layer,
    db_archive_xml_columns,
    db_registry_compare_names,
    kLayerNativeStorage,
};

}  // namespace

std::u16string db_archive_xml_index_rows_sql(const DB_INSTANCE* inst, const std::u16string& history_idx,
                                             const std::u16string& business_idx, int32_t history_index_id,
                                             const std::u16string& history_doc) {
  const Text tags = db_make_xml_index_tags_table_name(inst);
  return u"INSERT INTO " + history_idx + u" (vyr_xml_id, tag_id, double_tag, text_tag, string_tag) SELECT x.vyr_xml_id, "
         u"h.tag_id, x.double_tag, x.text_tag, x.string_tag FROM " + business_idx + u" x INNER JOIN " + tags +
         u" b ON b.tag_id = x.tag_id INNER JOIN " + tags + u" h ON h.tag_name = b.tag_name AND h.index_id = " +
         vyr::core::widen(std::to_string(history_index_id)) + u" WHERE x.vyr_xml_id IN (SELECT vyr_xml_id FROM " +
         history_doc + u") AND x.vyr_xml_id NOT IN (SELECT vyr_xml_id FROM " + history_idx + u")";
}

int db_sp_archive_def_insert(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id, int64_t archive_date,
                             const DB_ARCHIVE_INFO* archive) {
  const int32_t types[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_NSTRING, 32,
                           DB_CT_NSTRING, 32, DB_CT_INT64,  8, DB_CT_INT64,   8};
  vyr::odbc::CliCursor c;
  int rc = c.openAndPrepareWithParams(
      inst, nullptr, u"{ call " + db_make_vyr_object_name(inst, u"VYR_archives_def_insert", 1) + u" (?,?,?,?,?,?) }", 6,
      types, kCursorOwnTrans);
  if (rc == 0) rc = c.setInt(1, 0, archiving_id);
  if (rc == 0) rc = c.setInt(2, 0, history_id);
  if (rc == 0) rc = c.setWString(3, 0, archive->from_date);
  if (rc == 0) rc = c.setWString(4, 0, archive->to_date);
  if (rc == 0) rc = c.setInt64(5, 0, archive_date);
  if (rc == 0) rc = c.setInt64(6, 0, 0);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // Releasing the own connection commits the row, or rolls it back after a failure.
  const int closed = c.closeStatement(true);
  return rc != 0 ? rc : closed;
}

int db_sp_archive_def_delete(DB_INSTANCE* inst, int32_t archiving_id) {
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr,
                               u"{ call " + db_make_vyr_object_name(inst, u"VYR_archives_def_delete", 1) + u" (" +
                                   vyr::core::widen(std::to_string(archiving_id)) + u") }",
                               kCursorOwnTrans);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  const int closed = c.closeStatement(true);
  return rc != 0 ? rc : closed;
}

int db_sync_history_id_generators(DB_INSTANCE* inst, const DB_REGINFO* business, const DB_REGINFO* history) {
  return vyr::cli::db_sync_history_id_generators(kArchiveCataloguePolicy, inst, business, history);
}

int db_split_shared_history_features(DB_INSTANCE* inst, const DB_REGINFO* history, const QO_LAYER* layer) {
  const Text table =
      db_make_table_name(history->database_name, vyr::core::wstr(history->owner), vyr::core::wstr(history->table_name));
  const Text column = vyr::core::wstr(layer->spatial_column), rowid = vyr::core::wstr(history->rowid_column);
  struct Shared {
    int64_t fid = 0, uses = 0;
  };
  std::vector<Shared> shared;
  {
    vyr::odbc::CliCursor c;
    int rc = c.prepareAndExecute(inst, nullptr,
                                 u"SELECT " + column + u",count_big(*) FROM " + table + u" GROUP BY " + column +
                                     u" having count_big(*) > 1",
                                 kCursorPrimary);
    while (rc == 0) {
      Shared s;
      int null = 0;
      if ((rc = c.getInt64(1, &null, &s.fid)) != 0 || (rc = c.getInt64(2, &null, &s.uses)) != 0) break;
      // NULL shapes share no feature.
      if (!null) shared.push_back(s);
      rc = c.fetch();
    }
    c.close();
    if (rc != QO_NO_MORE_ROWS && rc != 0) return rc;
  }
  if (shared.empty()) return 0;
  const Text features = db_make_feature_table_name_for_layer(layer, true);
  const Text spix = db_make_spix_table_name_for_layer(layer, true);
  const Text copy_feature =
      u"INSERT INTO " + features +
      u" (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,    min_measure,max_measure,area,len,points) "
      u"SELECT ?,numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len,points FROM " +
      features + u"    WHERE fid = ?";
  const Text copy_spix = u"INSERT INTO " + spix +
                         u" (sp_fid,gx,gy,eminx,eminy,emaxx,emaxy)    SELECT ?,gx,gy,eminx,eminy,emaxx,emaxy FROM " +
                         spix + u" WHERE sp_fid = ?";
  const Text repoint = u"UPDATE " + table + u" SET " + column + u" = ? WHERE " + rowid + u" = (SELECT TOP 1 " + rowid +
                       u" FROM " + table + u" WHERE " + column + u" = ?)";
  const int32_t types[] = {DB_CT_INT64, 8, DB_CT_INT64, 8};
  vyr::odbc::CliCursor statements[3];
  const Text* texts[3] = {&copy_feature, &copy_spix, &repoint};
  int rc = 0;
  for (int i = 0; i < 3 && rc == 0; ++i)
    rc = statements[i].openAndPrepareWithParams(inst, nullptr, *texts[i], 2, types, kCursorPrimary);
  int64_t next = 0, left = 0;
  for (const Shared& s : shared) {
    for (int64_t k = 1; k < s.uses && rc == 0; ++k) {
      if (left == 0) {
        rc = db_shared_state_store().registration_ids_get(inst, history->database_name, history->owner, history->registration_id, 1, 100, &next, &left);
        if (rc == 0 && left <= 0) rc = QO_FAILURE;
        if (rc != 0) break;
      }
      for (int i = 0; i < 3 && rc == 0; ++i) {
        rc = statements[i].setInt64(1, 0, next);
        if (rc == 0) rc = statements[i].setInt64(2, 0, s.fid);
        if (rc == 0) rc = statements[i].execute();
        // A feature without spatial-index rows copies none.
        if (rc == QO_NO_MORE_ROWS) rc = 0;
      }
      ++next;
      --left;
    }
    if (rc != 0) break;
  }
  for (vyr::odbc::CliCursor& st : statements) st.close();
  if (left > 0) {
    const int given = db_shared_state_store().registration_ids_return(inst, history->database_name, history->owner, history->registration_id, 1, next, left);
    if (rc == 0) rc = given;
  }
  return rc;
}

int db_archive_delete_versioned(DB_INSTANCE* inst, int32_t archiving_id, const DB_REGINFO* history, int32_t option) {
  if (history->object_flags & DB_REG_LAYER) {
    QO_LAYER layer;
    bool found = false;
    if (int rc = registration_layer(inst, *history, &layer, &found)) return rc;
    if (found && (layer.eflags & kLayerBinaryFeatures)) {
      if (int rc = DB_layer_drop_user_trigger(inst, layer.layer_id)) return rc;
      if (!option)
        if (int rc = db_split_shared_history_features(inst, history, &layer)) return rc;
      if (int rc = DB_layer_create_user_trigger(inst, &layer)) return rc;
    }
  }
  return db_sp_archive_def_delete(inst, archiving_id);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_archive_get_info(DB_INSTANCE* inst, int32_t archiving_id, int32_t history_id,
                                   DB_ARCHIVE_INFO* out) {
  return vyr::cli::db_archive_get_info(kArchiveCataloguePolicy, inst, archiving_id, history_id, out);
}

// The catalogue row alone, through VYR_archives_def_delete.
extern "C" int DB_archive_delete_metadata(DB_INSTANCE* inst, int32_t archiving_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return db_sp_archive_def_delete(inst, archiving_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
