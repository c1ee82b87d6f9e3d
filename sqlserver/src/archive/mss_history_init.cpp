// A new history table filled from a state of its business table: the to-date index,
// every row the state sees as an open version (with its feature, spatial-index and
// raster rows), the id tables, and last the catalogue row that makes the table archive.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/mss_history_rows.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_edit.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_table_ddl.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_layer_sql.h"
#include "stream/mss_version_sql.h"
#include "versioning/mss_archive.h"
#include "vyr/archive_record.h"
#include "vyr/backend/layers.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/state_select_one.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using U = std::u16string;

constexpr int32_t kLayerNoSpatialIndexCopy = 0x100000;
constexpr int32_t kFilterNormal = 2;

// The business layer's rows the state sees, copied into the history layer: features,
// then (unless the layer keeps none) their spatial-index rows. Native layers keep their
// shapes in the rows themselves.
int S_populate_history_layer(DB_INSTANCE* inst, const QO_LAYER& business, const QO_LAYER& history,
                             const U& source, const std::vector<int64_t>& values) {
  if (business.eflags & kLayerNativeStorage) return 0;
  const U hf = db_make_feature_table_name_for_layer(&history, true);
  const U bf = db_make_feature_table_name_for_layer(&business, true);
  const U sql = u"INSERT INTO " + hf + u" SELECT * FROM " + bf + u" WHERE fid IN (SELECT " +
                db_bracket_identifier(vyr::core::wstr(business.spatial_column)) + u" FROM " + source + u")";
  const int32_t six[] = {DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, 6, six, false, kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  c.close();
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_populate_history_layer: %dError populating F table.\n", rc);
    return rc;
  }
  if (business.eflags & kLayerNoSpatialIndexCopy) return 0;
  vyr::odbc::CliCursor s;
  rc = s.prepareAndExecute(inst, nullptr,
                           u"INSERT INTO " + db_make_spix_table_name_for_layer(&history, true) + u" SELECT * FROM " +
                               db_make_spix_table_name_for_layer(&business, true) + u" WHERE sp_fid IN (SELECT fid FROM " +
                               hf + u")",
                           kCursorPrimary);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  s.close();
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_populate_history_layer: %d Error populating S table.\n", rc);
  return rc;
}

// The documents (and, where the business column is indexed, the index rows) of the
// XML columns the copy carries, for the rows the state sees.
int S_populate_history_xmls(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                            const U& source, const std::vector<U>& copied, const std::vector<int64_t>& values) {
  std::vector<MssArchiveXmlColumn> own, kept;
  if (int rc = db_archive_xml_columns(inst, business.registration_id, &own)) return rc;
  if (int rc = db_archive_xml_columns(inst, history.registration_id, &kept)) return rc;
  for (const MssArchiveXmlColumn& b : own) {
    bool carried = false;
    for (const U& c : copied) carried = carried || vyr::core::wequal_nocase(c, db_bracket_identifier(b.name));
    const MssArchiveXmlColumn* h = nullptr;
    for (const MssArchiveXmlColumn& k : kept)
      if (vyr::core::wequal_nocase(k.name, b.name)) h = &k;
    if (!carried || !h) continue;
    const U hdoc = db_make_xml_doc_table_name(h->id, history.database_name, history.owner);
    const U bdoc = db_make_xml_doc_table_name(b.id, business.database_name, business.owner);
    const U sql = u"INSERT INTO " + hdoc + u" (vyr_xml_id,doc_property,xml_doc,xml_doc_val) SELECT       "
                  u"vyr_xml_id,doc_property,xml_doc,xml_doc_val FROM " + bdoc + u" WHERE vyr_xml_id IN (SELECT " +
                  db_bracket_identifier(b.name) + u"      FROM " + source + u")";
    std::vector<int32_t> pairs;
    for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), pairs.data(), false, kCursorPrimary);
    for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    c.close();
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "S_populate_history_xmls: %d Error populating xmldoc table. SQL: %U\n", rc, sql.c_str());
      return rc;
    }
    if (b.index_id <= 0 || h->index_id <= 0) continue;
    const U idx = db_archive_xml_index_rows_sql(inst, db_make_xml_idx_table_name(h->id, history.database_name, history.owner),
                                                db_make_xml_idx_table_name(b.id, business.database_name, business.owner),
                                                h->index_id, hdoc);
    vyr::odbc::CliCursor x;
    rc = x.prepareAndExecute(inst, nullptr, idx, kCursorPrimary);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    x.close();
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "S_populate_history_xmls: %d Error populating xmldix table.  SQL: %U\n", rc, idx.c_str());
      return rc;
    }
  }
  return 0;
}

// The layer of a registered table, looked up by its plain name: the bracketed name of
// the SQL texts would be compared as it is and find none.
int layer_of(DB_INSTANCE* inst, const DB_REGINFO& r, QO_LAYER** out) {
  *out = nullptr;
  const U name = db_registered_plain_name(inst, r, vyr::core::wstr(r.table_name));
  return DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, nullptr, out);
}

// The to-date index of the history: unique on the business row id and the to-date,
// clustered and with storage as the keyword says.
int create_to_date_index(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                         const DB_ARCHIVE_INFO& archive, const DB_DBTUNE_KEYWORD* k) {
  const U rowid = db_bracket_identifier(vyr::core::wstr(business.rowid_column));
  const U to = db_bracket_identifier(vyr::core::wstr(archive.to_date));
  U clustered, extra, storage;
  if (k) {
    if (vyr::common::db_dbtune_param_get_int(k, kB_CLUSTER_TO_DATE) > 0) clustered = u"CLUSTERED";
    const U lists[] = {vyr::core::wstr(business.rowid_column) + u"," + vyr::core::wstr(archive.to_date)};
    if (int rc = db_dbtune_get_extra_index_column(inst, k, kB_PARTITION_TO_DATE,
                                                  db_edit_registered_name(inst, history), lists, 1, &extra))
      return rc;
    storage = db_keyword_text(k, kB_INDEX_TO_DATE);
  }
  U sql = u"CREATE UNIQUE " + clustered + u" INDEX R" + vyr::common::db_decimal(history.registration_id) +
          u"_VYR_TODATE on " + db_edit_registered_name(inst, history) + u" (" + rowid + u", " + to + extra + u")";
  if (!storage.empty()) sql += u" " + storage;
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecute(inst, nullptr, sql, kCursorPrimary);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  c.close();
  if (rc == 0) rc = DB_trans_def_commit(inst);
  return rc;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_archive_init_history(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns,
                                       const DB_REGINFO* business, const DB_REGINFO* history,
                                       const DB_ARCHIVE_INFO* archive, int64_t state_id) {
  if (!inst || !business || !history || !archive || (column_count > 0 && !columns)) return QO_INVALID_POINTER;
  if (column_count <= 0) return QO_INVALID_PARAM_VALUE;
  try {
    const U business_table = db_edit_registered_name(inst, *business);
    // The keyword of the history: its _ARCHIVE form when it has rows.
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (int rc = db_load_keyword(inst, history->config_keyword, true, &k, history->object_flags | DB_REG_HISTORY))
      return rc;
    // A missing unique to-date index would let a row have two open versions: its
    // failure ends the initialisation.
    if (int rc = create_to_date_index(inst, *business, *history, *archive, k)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_archive_init_history: %d Error creating the to-date index.\n",
                       rc);
      return rc;
    }
    DB_STATE_INFO state{};
    if (int rc = DB_state_get_by_id(inst, state_id, 0, &state)) return rc;
    std::free(state.lineage_list);
    state.lineage_list = nullptr;
    VYRWCHAR* lineage = nullptr;
    if (int rc = DB_state_lineage_string(inst, &state, nullptr, 0, &lineage, 1, 0, 0)) {
      std::free(lineage);
      return rc;
    }
    const U lineage_text = lineage ? U(lineage) : U();
    std::free(lineage);

    // The business layer: attribute data kept inline is copied as a column; kept in
    // the side table it is joined.
    QO_LAYER* business_layer = nullptr;
    if (business->object_flags & DB_REG_LAYER)
      if (int rc = layer_of(inst, *business, &business_layer)) return rc;
    const bool native = business_layer && (business_layer->eflags & kLayerNativeStorage);
    const bool inline_cad = native && (business_layer->layer_mask & DB_HAS_GEOM_COL_MASK);
    const bool side_cad = native && (business_layer->layer_mask & kLayerMaskCadData) && !inline_cad;
    // The history table's own columns (its row id and the two dates) are not the business
    // table's: the insert writes them itself.
    std::vector<U> names;
    U list;
    for (int32_t i = 0; i < column_count; ++i) {
      const U name = vyr::core::wstr(columns[i].name);
      if (vyr::core::wequal_nocase(name, vyr::core::wstr(history->rowid_column)) ||
          vyr::core::wequal_nocase(name, vyr::core::wstr(archive->from_date)) ||
          vyr::core::wequal_nocase(name, vyr::core::wstr(archive->to_date)))
        continue;
      list += (names.empty() ? u"" : u",") + db_bracket_identifier(name);
      names.push_back(db_bracket_identifier(name));
    }
    if (names.empty()) return QO_NOTHING_TO_DESCRIBE;
    int32_t copied = int32_t(names.size());
    if (inline_cad) names.push_back(u"KWX_GEOMATTR_DATA"), list += u",KWX_GEOMATTR_DATA", ++copied;
    if (side_cad) names.push_back(u"VYR_STATE_ID");

    // The rows the state sees, as a derived table with six markers.
    vyr::common::OneTableStateSelect one;
    vyr::common::db_state_select_one_table(business->registration_id, vyr::core::wstr(business->table_name),
                                           vyr::core::wstr(business->rowid_column), names, kFilterNormal,
                                           state.state_id, state.lineage_name, &one);
    DB_STATE_SELECT& ss = one.select;
    ss.lineage_text = lineage_text.c_str();
    VYRWCHAR* text = nullptr;
    int64_t uses = 0;
    int rc = db_state_select_generate_sql(inst, nullptr, &ss, business_table.c_str(), 0, 0, false, nullptr, &text,
                                          &uses);
    const U source = text ? U(text) : U();
    std::free(text);
    if (rc != 0) return rc;
    const std::vector<int64_t> values = {state.lineage_name, state.state_id, state.lineage_name,
                                         state.state_id,     state.lineage_name, state.state_id};

    if (history->object_flags & DB_REG_LAYER) {
      QO_LAYER* history_layer = nullptr;
      if ((rc = layer_of(inst, *history, &history_layer)) != 0) return rc;
      if (!business_layer || !history_layer) return QO_LAYER_NOEXIST;
      if ((rc = S_populate_history_layer(inst, *business_layer, *history_layer, source, values)) != 0) return rc;
    }
    if (history->object_flags & DB_REG_XML)
      if ((rc = S_populate_history_xmls(inst, *business, *history, source, names, values)) != 0) return rc;
    if (history->object_flags & DB_REG_RASTER) {
      RasterColumnOperation raster(inst, nullptr);
      if ((rc = raster.createHistory(*business, *history, source, ss)) != 0) return rc;
    }

    // The archiving moment: the DBMS clock, or the record's earlier date. The change
    // stamp read back may be a later one already stored (it moves on by a second at
    // each touch): an archive, at the clock, must not close these versions before
    // they start.
    int64_t moment = 0;
    if ((rc = DB_dbms_current_time(inst, &moment)) != 0) return rc;
    int64_t stamp = moment;
    if ((rc = db_shared_state_store().table_touch(inst, SM_STAMP_ARCHIVES, &stamp)) != 0) return rc;
    if (archive->archive_date != 0 && archive->archive_date < moment) moment = archive->archive_date;
    SQL_TIMESTAMP_STRUCT from_date{};
    if ((rc = db_history_timestamp(moment, &from_date)) != 0) return rc;

    U from_text = u" FROM " + source;
    if (side_cad) {
      const U alias = db_bracket_identifier(vyr::core::wstr(business->table_name));
      from_text += u" LEFT JOIN " +
                   db_edit_beside_layer(inst, *business_layer,
                                        u"VYR_GEOMETRY" + vyr::common::db_decimal(business_layer->layer_id)) +
                   u" g ON g.geometry_id = " + alias + u"." + names[0] + u" and g.VYR_STATE_ID = " + alias +
                   u".VYR_STATE_ID";
    }
    if ((rc = S_history_table_insert(inst, copied, list, db_bracket_identifier(vyr::core::wstr(archive->from_date)),
                                     db_bracket_identifier(vyr::core::wstr(archive->to_date)), from_text, *history,
                                     from_date, values)) != 0)
      return rc;

    // The history's generators start where the business table's stand.
    IdGeneratorNames history_ids, business_ids;
    if ((rc = db_generator_names(inst, history->database_name, history->owner, history->registration_id,
                                 &history_ids)) != 0 ||
        (rc = db_generator_names(inst, business->database_name, business->owner, business->registration_id,
                                 &business_ids)) != 0)
      return rc;
    const U& hi = history_ids.table;
    const U& bi = business_ids.table;
    vyr::odbc::CliCursor ids;
    rc = ids.prepareAndExecute(inst, nullptr,
                               u"UPDATE " + hi + u" SET base_id = a.base_id, num_ids = a.num_ids,     last_id = a.last_id FROM " +
                                   hi + u" h INNER JOIN " + bi + u" a ON h.id_type = a.id_type     WHERE h.id_type <> 2",
                               kCursorDefault);
    ids.close();
    if (rc != 0 && rc != QO_NO_MORE_ROWS && rc != QO_TABLE_NOEXIST) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_archive_init_history: %dError populating history's I table.\n", rc);
      return rc;
    }
    return db_sp_archive_def_insert(inst, business->registration_id, history->registration_id, moment, archive);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
