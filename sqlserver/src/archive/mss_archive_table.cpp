// A versioned archiving table's history brought up to date with the edits of a stretch
// of a lineage: the open versions of every row the stretch inserted, updated or deleted
// close at the archiving moment, and the rows as the stretch's last state has them open
// new versions. Everything runs on the primary connection inside the caller's
// transaction; the caller rolls it all back on a failure.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/mss_archive_table.h"
#include "archive/mss_history_rows.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_edit.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_column_rows.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_grid_index.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_layer_sql.h"
#include "versioning/mss_archive.h"
#include "vyr/archive_record.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/version_sql.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/archive_step_sql.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/backend_api.h"

namespace vyr::sqlserver {
namespace {

using U = std::u16string;

// Tested against layer_mask. Together with DB_HAS_GEOM_COL_MASK it decides whether the final
// insert has to join the layer's VYR_GEOMETRY table.
constexpr int32_t kArchiveCadTable = 0x800000;
// Tested against eflags, not layer_mask. When set, spatial-index rows are neither copied nor
// rebuilt.
constexpr int32_t kArchiveNoSpatialIndex = 0x100000;

// The values a stretch record's markers take: lineage name, end state, start state;
// none when its text carries the numbers.
void add_values(const DB_LINEAGE_SUBQUERY& q, std::vector<int64_t>* out) {
  // The order must follow the markers inside q.text, because binding is purely positional. An
  // unbound text adds nothing here, so the value list and the markers stay the same length.
  if (q.bind) out->insert(out->end(), {q.lineage_name, q.high_id, q.low_id});
}

// Runs one statement whose markers are all 64-bit integers; sql must hold exactly values.size() of
// them, in the same order. A null message suppresses the log entry, but the code is still
// returned.
int run_bound(DB_INSTANCE* inst, const U& sql, const std::vector<int64_t>& values, const char* message) {
  std::vector<int32_t> pairs;
  // Two entries per marker, type then byte size: two values give {DB_CT_INT64, 8, DB_CT_INT64, 8}.
  for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, int16_t(values.size()), pairs.data(), false, kCursorPrimary);
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 1), 0, values[i]);
  if (rc == 0) rc = c.execute();
  // A statement that found no rows to write counts as success, since a stretch may have nothing to
  // copy for a given table.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  c.close();
  if (rc != 0 && message) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, rc, sql.c_str());
  return rc;
}

// Takes the record from the instance's hook when one is installed and asks DB_archive_get_info
// otherwise. The hook is keyed by both the plain owner.table name and the registration id.
int archive_of(DB_INSTANCE* inst, const DB_REGINFO& r, DB_ARCHIVE_INFO* out) {
  std::memset(out, 0, sizeof *out);
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.archive_find_hook) return DB_archive_get_info(inst, r.registration_id, 0, out);
  const U table = vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
  return h.archive_find_hook(h.server_context, table.c_str(), r.registration_id, out);
}

// Same pattern as archive_of: the hook answers if present, else the shared state store does. The
// output is zeroed first on both paths.
int registration_named(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  std::memset(out, 0, sizeof *out);
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  return h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, out)
                                     : db_shared_state_store().registration_get_by_name(inst, table, out);
}

// Index rows hold cells of one particular grid, so they can be copied between layers only when all
// three sizes match exactly.
bool same_grid(const QO_LAYER& a, const QO_LAYER& b) {
  return a.gsize1 == b.gsize1 && a.gsize2 == b.gsize2 && a.gsize3 == b.gsize3;
}


// Adds rows that no state of the second segment deleted again.
U not_deleted_again(const U& D, const U& R, const U& SL2) { return vyr::common::archive_not_deleted_again_sql(D, R, SL2); }

}  // namespace

// The text begins at FROM, so callers put their own select list in front of it. Its markers are
// those of SL1 followed by those of SL2, and values must be bound in that order.
U db_archive_changed_rows_sql(const U& A, const U& D, const U& R, const U& SL1, const U& SL2) {
  return vyr::common::archive_changed_rows_sql(A, D, R, SL1, SL2);
}

// The two date markers come first, the closing moment and then the open date; the markers of SL1,
// SL2 and SL3 follow. The caller's binding relies on this order.
U db_archive_close_versions_sql(const U& H, const U& to, const U& A, const U& D, const U& R, const U& SL1,
                                const U& SL2, const U& SL3) {
  // Both moments are bound.
  static const vyr::common::ArchiveStepSqlPolicy kMarkers{u"?", u"?"};
  return vyr::common::archive_close_versions_sql(kMarkers, H, to, A, D, R, SL1, SL2, SL3);
}

// Reads each history feature that has no index row, restores its envelope (and its points where
// the grid needs them) and hands it to a temporary stream that inserts the index rows. The
// features must already be in the history's feature table.
int S_rebuild_history_spatial_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!layer) return QO_INVALID_POINTER;
  if (layer->eflags & (kArchiveNoSpatialIndex | kLayerNoIndex)) return 0;
  // The column order is relied on below: the feature is read from column 1 on and the envelope
  // from columns 5 to 8. The NOT IN leaves features indexed by earlier archiving untouched.
  const U read = u"SELECT fid,numofpts,entity,points,eminx,eminy,emaxx,emaxy FROM " +
                 db_make_feature_table_name_for_layer(layer, true) + u" WHERE fid NOT IN (SELECT sp_fid FROM " +
                 db_make_spix_table_name_for_layer(layer, true) + u")";
  vyr::odbc::CliCursor reader;
  int rc = reader.prepareAndExecute(inst, nullptr, read, kCursorPrimary);
  // Every feature already has its index rows, so no stream is needed.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  DB_STREAM* stream = nullptr;
  DB_STREAM_OPTIONS options{};
  const DB_STREAM_CALLER caller{inst->current_user, ""};
  if ((rc = DB_stream_init(&stream, inst, &caller, &options)) != 0) return rc;
  // The stream gets its own copy, so the caller's const layer is not exposed to changes made
  // through the stream.
  QO_LAYER copy = *layer;
  stream->common.layer = &copy;
  COMPRESSED_FEATURE feature{};
  rc = db_init_insert_spix(stream);
  // The first row is already current after prepareAndExecute, so the body runs before the first
  // fetch. A failure of db_init_insert_spix skips the loop, and a complete read leaves rc at
  // QO_NO_MORE_ROWS.
  for (; rc == 0; rc = reader.fetch()) {
    int16_t indicator = 0;
    int null = 0;
    if ((rc = db_stream_read_feature_columns(stream, &reader, 1, &feature, &indicator)) != 0) break;
    // A null or empty shape has no extent to index; the row is passed over and reading goes on.
    if (indicator == DB_IND_NULL || feature.entity == 0) continue;
    int64_t envelope[4] = {};
    // Result columns 5 to 8 are eminx, eminy, emaxx and emaxy, so i = 0 reads column 5 and i = 3
    // reads column 8.
    for (int16_t i = 0; rc == 0 && i < 4; ++i) rc = reader.getInt64(int16_t(5 + i), &null, &envelope[i]);
    if (rc != 0) break;
    feature.minx = envelope[0], feature.miny = envelope[1], feature.maxx = envelope[2], feature.maxy = envelope[3];
    // Cells by the shape need its points.
    if ((layer->layer_mask & kLayerMaskShapeExactGrid) && (rc = MUB_feature_uncompress(1, &feature, layer)) != 0) {
      rc = MUB_map_shape_error_to_vyr(rc);
      break;
    }
    rc = db_insert_feature_spix(stream, &feature);
  }
  reader.close();
  // Only a read that reached the last row gets the closing execute. Any other code skips it and is
  // returned after the cleanup.
  if (rc == QO_NO_MORE_ROWS) rc = db_execute_insert_spix(stream);
  MUB_comp_feature_free(&feature);
  // The layer pointer refers to a local variable, so it is detached before the stream is released.
  stream->common.layer = nullptr;
  DB_stream_free(stream);
  // DB_stream_free is followed by a separate free of the stream structure itself.
  std::free(stream);
  return rc == QO_CORE_OUT_OF_MEMORY ? int(QO_OUT_OF_MEMORY) : rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

// Takes exactly three sub-lineage selections in stretch. Side data (features, index rows,
// documents, rasters) is copied first, then old versions are closed, then new ones inserted, and
// the id generators are synchronised last. Each failure returns at once and leaves the earlier
// steps' writes in the open transaction.
extern "C" int DB_registered_table_archive_table(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                                                 const DB_LINEAGE_SUBQUERY* stretch) {
  if (!inst || !business || !stretch) return QO_INVALID_POINTER;
  // Checked before the texts become strings, because building a std::u16string from a null pointer
  // is undefined.
  for (int i = 0; i < 3; ++i)
    if (!stretch[i].text) return QO_INVALID_PARAM_VALUE;
  try {
    const U A = db_make_adds_table_name(inst, business->registration_id, business->database_name, business->owner);
    const U D = db_make_deletes_table_name(inst, business->registration_id, business->database_name, business->owner);
    const U R = db_bracket_identifier(vyr::core::wstr(business->rowid_column));
    const U SL1 = stretch[0].text, SL2 = stretch[1].text, SL3 = stretch[2].text;

    DB_ARCHIVE_INFO archive{};
    if (int rc = archive_of(inst, *business, &archive)) return rc;
    DB_REGINFO history{};
    // The archive record names the history table; its registration supplies the flags that decide
    // which side data is copied below.
    if (int rc = registration_named(inst, archive.history_table_name, &history)) return rc;
    const U H = db_edit_registered_name(inst, history);
    const U from = db_bracket_identifier(vyr::core::wstr(archive.from_date));
    const U to = db_bracket_identifier(vyr::core::wstr(archive.to_date));

    QO_LAYER *business_layer = nullptr, *history_layer = nullptr;
    // Both pointers stay null when the history is not a layer, and the later layer steps test for
    // that.
    if (history.object_flags & DB_REG_LAYER) {
      // The layers by their plain names: a bracketed part would reach the layer rows'
      // read with its brackets.
      const U bn = db_registered_plain_name(inst, *business, vyr::core::wstr(business->table_name));
      const U hn = db_registered_plain_name(inst, history, vyr::core::wstr(history.table_name));
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, bn.c_str(), nullptr, nullptr, &business_layer))
        return rc;
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, hn.c_str(), nullptr, nullptr, &history_layer))
        return rc;
      if (!business_layer || !history_layer) return QO_LAYER_NOEXIST;
    }
    const bool native = history_layer && (history_layer->eflags & kLayerNativeStorage);
    const bool inline_cad = native && (history_layer->layer_mask & DB_HAS_GEOM_COL_MASK);

    // The history's own columns but its row id and dates.
    std::vector<DB_COLUMN_REGINFO> defs;
    // The definitions serve twice: for the insert's column list here and for finding the XML
    // columns further down.
    if (int rc = db_registered_column_rows(inst, H, &defs)) return rc;
    U list;
    int32_t count = 0;
    for (const DB_COLUMN_REGINFO& d : defs) {
      // The row id is recognised by its flag and the dates by name, ignoring case. The two date
      // columns are passed to S_history_table_insert on their own, so listing them here would name
      // them twice.
      if ((d.object_flags & DB_COLREG_ROWID) || vyr::core::wequal_nocase(vyr::core::wstr(d.column_name), vyr::core::wstr(archive.from_date)) ||
          vyr::core::wequal_nocase(vyr::core::wstr(d.column_name), vyr::core::wstr(archive.to_date)))
        continue;
      // With a row id, NAME, ZONE and the two dates, the list becomes [NAME],[ZONE] and count is
      // 2.
      list += (count++ ? u"," : u"") + db_bracket_identifier(vyr::core::wstr(d.column_name));
    }
    // count has to grow with the list, as both are handed to the insert together.
    if (inline_cad) list += u",KWX_GEOMATTR_DATA", ++count;
    if (count == 0) return QO_NOTHING_TO_DESCRIBE;

    // The adds rows of the stretch that no state of it deleted again: the inserted and
    // updated rows as the end state has them.
    const U changed = db_archive_changed_rows_sql(A, D, R, SL1, SL2);
    // One list serves every statement built around the changed text. With both selections bound it
    // holds six values, name, high and low of the first and then of the second; with neither bound
    // it is empty.
    std::vector<int64_t> changed_values;
    add_values(stretch[0], &changed_values);
    add_values(stretch[1], &changed_values);

    // Features and their spatial-index rows of a binary layer, where the history lacks them.
    if (business_layer && !(business_layer->eflags & kLayerNativeStorage)) {
      const U hf = db_make_feature_table_name_for_layer(history_layer, true);
      // SELECT * copies by position, so both feature tables need the same column order. The NOT IN
      // matters when an edit kept its shape: the new version then names a fid that the history may
      // already hold.
      if (int rc = run_bound(inst,
                             u"INSERT INTO " + hf + u" SELECT * FROM " +
                                 db_make_feature_table_name_for_layer(business_layer, true) + u" WHERE fid IN (SELECT " +
                                 db_bracket_identifier(vyr::core::wstr(history_layer->spatial_column)) + changed +
                                 u")      AND fid NOT IN (SELECT fid FROM " + hf + u")",
                             changed_values, "DB_registered_table_archive_table: %dError populating F table: %U\n"))
        return rc;
      if (!(business_layer->eflags & kArchiveNoSpatialIndex)) {
        const U hs = db_make_spix_table_name_for_layer(history_layer, true);
        // With different grids the cells are computed anew. This must follow the feature insert,
        // because the rebuild looks for features in the history's table that lack index rows.
        if (!same_grid(*business_layer, *history_layer)) {
          if (int rc = S_rebuild_history_spatial_index(inst, history_layer)) return rc;
        } else if (int rc = run_bound(inst,
                               u"INSERT INTO " + hs + u" SELECT * FROM " +
                                   db_make_spix_table_name_for_layer(business_layer, true) + u" WHERE sp_fid IN (SELECT " +
                                   db_bracket_identifier(vyr::core::wstr(history_layer->spatial_column)) + changed +
                                   u")          AND sp_fid NOT IN (SELECT sp_fid FROM " + hs + u")",
                               changed_values, "DB_registered_table_archive_table: %dError populating S table: %U\n"))
          return rc;
      }
    }
    // Documents the new versions name and the history lacks, with their index rows.
    if (history.object_flags & DB_REG_XML) {
      std::vector<MssArchiveXmlColumn> own, kept;
      if (int rc = db_archive_xml_columns(inst, business->registration_id, &own)) return rc;
      if (int rc = db_archive_xml_columns(inst, history.registration_id, &kept)) return rc;
      // The history's columns drive the loop, and each XML column must be known on both sides. The
      // match is by name because the two tables have different XML column ids, and those ids name
      // the document tables.
      for (const DB_COLUMN_REGINFO& d : defs) {
        if (d.vyr_type != DB_CT_XML) continue;
        const MssArchiveXmlColumn *b = nullptr, *h = nullptr;
        for (const MssArchiveXmlColumn& x : own)
          if (vyr::core::wequal_nocase(x.name, vyr::core::wstr(d.column_name))) b = &x;
        for (const MssArchiveXmlColumn& x : kept)
          if (vyr::core::wequal_nocase(x.name, vyr::core::wstr(d.column_name))) h = &x;
        if (!b || !h) return QO_INVALID_PARAM_VALUE;
        const U hdoc = db_make_xml_doc_table_name(h->id, history.database_name, history.owner);
        if (int rc = run_bound(inst,
                               u"INSERT INTO " + hdoc +
                                   u" (vyr_xml_id,doc_property,xml_doc,xml_doc_val) SELECT           "
                                   u"vyr_xml_id,doc_property,xml_doc,xml_doc_val FROM " +
                                   db_make_xml_doc_table_name(b->id, business->database_name, business->owner) +
                                   u" WHERE vyr_xml_id IN (SELECT " + db_bracket_identifier(b->name) + u"           " +
                                   changed + u") AND vyr_xml_id NOT IN (SELECT vyr_xml_id FROM " + hdoc + u")",
                               changed_values, "DB_registered_table_archive_table: %dError populating xmldoc table: %U\n"))
          return rc;
        // Without an index on the history's column there are no index rows to keep.
        if (h->index_id <= 0) continue;
        const U hidx = db_make_xml_idx_table_name(h->id, history.database_name, history.owner);
        // Runs after the documents are in, since the statement is built over the history's
        // document table. It has no markers, hence the empty value list.
        if (int rc = run_bound(inst,
                               db_archive_xml_index_rows_sql(
                                   inst, hidx, db_make_xml_idx_table_name(b->id, business->database_name, business->owner),
                                   h->index_id, hdoc),
                               {}, "DB_registered_table_archive_table: %dError populating xmlidx table: %U\n"))
          return rc;
      }
    }
    if (history.object_flags & DB_REG_RASTER) {
      // The raster copy takes both triples whether or not the texts bind them, unlike add_values.
      const int64_t first[3] = {stretch[0].lineage_name, stretch[0].high_id, stretch[0].low_id};
      const int64_t second[3] = {stretch[1].lineage_name, stretch[1].high_id, stretch[1].low_id};
      RasterColumnOperation raster(inst, nullptr);
      if (int rc = raster.updateHistory(*business, history, changed, first, second)) return rc;
    }

    // Open versions of the rows inserted or updated in the stretch, and of the rows a
    // state of it deleted without having added them, close at the moment.
    SQL_TIMESTAMP_STRUCT moment{};
    if (int rc = db_history_timestamp(archive_time, &moment)) return rc;
    // Open versions carry this fixed to-date, so the closing statement finds them by comparing
    // with it.
    const SQL_TIMESTAMP_STRUCT open = db_history_open_date();
    const U close = db_archive_close_versions_sql(H, to, A, D, R, SL1, SL2, SL3);
    {
      std::vector<int64_t> values;
      for (int i = 0; i < 3; ++i) add_values(stretch[i], &values);
      // Dates take markers 1 and 2 and lineage values start at 3. With all three selections bound
      // there are 2 + 9 = 11 markers and 22 entries in pairs.
      std::vector<int32_t> pairs = {DB_CT_DATE, 16, DB_CT_DATE, 16};
      for (size_t i = 0; i < values.size(); ++i) pairs.insert(pairs.end(), {DB_CT_INT64, 8});
      vyr::odbc::CliCursor c;
      int rc = c.prepareParamsKind(inst, nullptr, close, int16_t(pairs.size() / 2), pairs.data(), false, kCursorPrimary);
      if (rc == 0) rc = c.setDate(1, 0, &moment);
      if (rc == 0) rc = c.setDate(2, 0, &open);
      for (size_t i = 0; rc == 0 && i < values.size(); ++i) rc = c.setInt64(int16_t(i + 3), 0, values[i]);
      if (rc == 0) rc = c.execute();
      // No match is normal: a stretch that only inserted new rows has no open version to close.
      if (rc == QO_NO_MORE_ROWS) rc = 0;
      c.close();
      if (rc != 0) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_archive_table Execute error (%d).\n", rc);
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "SQL: %U\n", close.c_str());
        return rc;
      }
    }

    // New open versions from the moment.
    U from_text = changed;
    // Attribute data kept beside the layer is joined in. The LEFT JOIN keeps rows that have none,
    // and matching on state as well as id picks the data of that very edit. SL1 still precedes
    // SL2, so changed_values fits this text too.
    if (native && business_layer && (business_layer->layer_mask & kArchiveCadTable) &&
        !(business_layer->layer_mask & DB_HAS_GEOM_COL_MASK))
      from_text = u" FROM " + A + u" a INNER JOIN (" + SL1 + u") SL ON a.VYR_STATE_ID = SL.lineage_id LEFT JOIN " +
                  db_edit_beside_layer(inst, *business_layer,
                                       u"VYR_GEOMETRY" + vyr::common::db_decimal(business_layer->layer_id)) +
                  u" g     ON g.geometry_id = a." + R + u" and g.VYR_STATE_ID = a.VYR_STATE_ID    " +
                  not_deleted_again(D, R, SL2);
    // Must come after the close: new versions carry the open date, and closing afterwards would
    // end them as well. Both steps use the same moment, so an updated row's old version ends
    // exactly where its new one begins.
    if (int rc = S_history_table_insert(inst, count, list, from, to, from_text, history, moment, changed_values))
      return rc;

    // A failure here fails the whole archiving, even though the rows are already written.
    if (int rc = db_sync_history_id_generators(inst, business, &history)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "DB_registered_table_archive_table: %dError updating history's I table.\n", rc);
      return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // The function has C linkage, so running out of memory is reported as a code instead of an
    // exception crossing that boundary.
    return QO_OUT_OF_MEMORY;
  }
}
