// Row-by-row edits of a multiversioned table: in which state of a lineage the visible
// version of a row lives, the deletes row that hides a version, the removal of an adds
// row, and the admin procedure told that a table changed in a state. Nothing here
// commits the primary connection. The lineage a row is looked up in is written from the
// caller's record's numbers. The raster and the documents only a removed adds row used
// go after it. The row's document ids are read and handed back in the order of the XML
// columns' catalogue, in which the removal reads them again.
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "registry/db2_delta_rows.h"
#include "versioning/db2_removed_rasters.h"
#include "versioning/db2_xml_state_logs.h"
#include "vyr/cli/versioning/delta_rows.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend/version_sql.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"
#include "xml/db2_xml_names.h"
#include "xml/db2_xml_stream.h"

namespace vyr::db2::row_edits {
namespace {

using Text = std::u16string;

// The lineage the record names, its numbers written in.
int lineage_of(DB_INSTANCE* inst, const DB_LINEAGE_SUBQUERY& l, Text* out) {
  DB_STATE_INFO s{};
  s.state_id = l.high_id;
  s.lineage_name = l.lineage_name;
  DB_LINEAGE_SUBQUERY q{};
  if (int rc = DB_state_lineage_subquery(inst, &s, &q)) return rc;
  *out = vyr::core::wstr(q.text);
  std::free(q.text);
  return 0;
}

// The registration's XML columns in the catalogue's order (none without XML columns).
int xml_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<XMLCOLUMN_CACHE_ENTRY>* out) {
  return vyr::cli::db_delta_xml_columns(db_xml_delta_log_policy(), inst, reg, out);
}

// One lookup of the row: 0 with its state (and a layer's row id, the document ids of
// `documents->size()` XML columns, -1 for none, and the raster id), or QO_NO_MORE_ROWS,
// or -51 with the diagnostics as the extended error.
int read_row(DB_INSTANCE* inst, const Text& sql, bool layer, bool raster, bool from_adds, int64_t* state,
             int64_t* row_value, std::vector<int32_t>* documents, int32_t* raster_id) {
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr, sql);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_row_state ODBC parse error (%d).\n",
                     rc);
    db_instance_set_cursor_xerr(inst, st.lastError());
    return from_adds ? QO_DB_IO_ERROR : rc;
  }
  rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) return rc;
  int ind = 0;
  int column = 1;
  int64_t found = 0;
  if (rc == 0) rc = st.getInt64(column++, &ind, &found);
  int64_t value = -1;
  if (rc == 0 && layer) {
    rc = st.getInt64(column++, &ind, &value);
    if (ind) value = -1;
  }
  std::vector<int32_t> docs(documents->size(), -1);
  for (int32_t& d : docs) {
    if (rc != 0) break;
    rc = st.getInt(column++, &ind, &d);
    if (ind) d = -1;
  }
  int32_t rid = 0;
  if (rc == 0 && raster) {
    rc = st.getInt(column++, &ind, &rid);
    if (ind) rid = 0;
  }
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  *state = from_adds ? found : 0;
  if (layer && row_value) *row_value = value;
  *documents = docs;
  if (raster && raster_id) *raster_id = rid;
  return 0;
}

}  // namespace
}  // namespace vyr::db2::row_edits

namespace re = vyr::db2::row_edits;

extern "C" {

// 0 for a base row the lineage does not delete, else the lineage's state whose adds row
// it sees; -22 when the lineage sees no version of the row.
int DB_registered_table_get_row_state(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO* reg, int64_t,
                                      const VYRWCHAR*, const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY*,
                                      int64_t row_id, int64_t* state, int64_t* row_value, int32_t** xml_ids,
                                      int32_t* raster_id) {
  using namespace vyr::db2;
  if (!inst || !reg || !l1 || !state) return QO_INVALID_POINTER;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string r = db_delimited_identifier(n.rowid);
    if (r.empty()) return QO_INVALID_PARAM_VALUE;
    const bool layer = (reg->object_flags & DB_REG_LAYER) != 0;
    if (layer) {
      QO_LAYER* info = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, stream, n.business.c_str(), nullptr, inst->current_user, &info))
        return rc;
    }
    std::u16string raster;
    if (reg->object_flags & DB_REG_RASTER) {
      QO_RASTERCOLUMN column{};
      if (int rc = DB_rastercolumn_get_info_by_name(inst, stream, n.business.c_str(), nullptr, inst->current_user,
                                                    &column))
        return rc;
      raster = u",b." + db_delimited_identifier(vyr::core::wstr(column.column_name));
    }
    std::u16string lineage;
    if (int rc = re::lineage_of(inst, *l1, &lineage)) return rc;
    const std::u16string id = db_state_text(row_id);
    // One item per XML column, each ",b.<column>"; " " without XML columns.
    std::vector<XMLCOLUMN_CACHE_ENTRY> columns;
    if (int rc = re::xml_columns(inst, *reg, &columns)) return rc;
    std::u16string xml = columns.empty() ? u" " : u"";
    for (const XMLCOLUMN_CACHE_ENTRY& c : columns)
      xml += u",b." + db_delimited_identifier(vyr::core::wstr(c.column_name));
    std::vector<int32_t> documents(columns.size(), -1);
    // The document ids go to the caller once the row is found.
    auto found = [&](int rc) {
      if (rc != 0 || documents.empty() || !xml_ids) return rc;
      *xml_ids = static_cast<int32_t*>(std::malloc(documents.size() * sizeof(int32_t)));
      if (!*xml_ids) return int(QO_OUT_OF_MEMORY);
      for (size_t i = 0; i < documents.size(); ++i) (*xml_ids)[i] = documents[i];
      return 0;
    };
    const std::u16string base =
        layer ? u"SELECT 0,b." + r + xml + raster + u" FROM   " + n.business + u" b WHERE b." + r + u" = " + id +
                    u" AND NOT EXISTS (       SELECT " + kDeletesRowIdColumn + u", " + kStateIdColumn + u" FROM " +
                    n.deletes + u" d       WHERE " + kDeletedAtColumn + u" IN (" + lineage + u") AND b." + r +
                    u" = d." + kDeletesRowIdColumn + u") "
              : u"SELECT 0" + xml + raster + u" FROM " + n.business + u" b WHERE b." + r + u" = " + id +
                    u" AND    NOT EXISTS (    SELECT " + kDeletesRowIdColumn + u", " + kStateIdColumn + u"    FROM " +
                    n.deletes + u" d    WHERE " + kDeletedAtColumn + u" IN (" + lineage + u") AND b." + r + u" = d." +
                    kDeletesRowIdColumn + u")";
    int rc = re::read_row(inst, base, layer, !raster.empty(), false, state, row_value, &documents, raster_id);
    if (rc != QO_NO_MORE_ROWS) return found(rc);
    const std::u16string adds =
        layer ? u"SELECT b." + std::u16string(kStateIdColumn) + u",b." + r + u" " + xml + raster + u" FROM " +
                    n.adds + u" b WHERE b." + r + u" = " + id + u" AND b." + kStateIdColumn + u" IN (" + lineage +
                    u") AND  NOT EXISTS (   SELECT " + kDeletesRowIdColumn + u"," + kStateIdColumn + u"   FROM " +
                    n.deletes + u" d   WHERE " + kDeletedAtColumn + u" IN (" + lineage + u") AND         b." +
                    kStateIdColumn + u" = d." + kStateIdColumn + u" AND         b." + r + u" = d." +
                    kDeletesRowIdColumn + u" )"
              : u"SELECT b." + std::u16string(kStateIdColumn) + u" " + xml + raster + u" FROM " + n.adds + u" b WHERE b." +
                    r + u" = " + id + u" AND b." + kStateIdColumn + u" IN (" + lineage + u") AND  NOT EXISTS (    SELECT " +
                    kDeletesRowIdColumn + u"," + kStateIdColumn + u"    FROM " + n.deletes + u" d    WHERE " +
                    kDeletedAtColumn + u" IN (" + lineage + u") AND          b." + kStateIdColumn + u" = d." +
                    kStateIdColumn + u" AND          b." + r + u" = d." + kDeletesRowIdColumn + u") ";
    rc = re::read_row(inst, adds, layer, !raster.empty(), true, state, row_value, &documents, raster_id);
    return rc == QO_NO_MORE_ROWS ? QO_ROW_NOEXIST : found(rc);
  });
}

int DB_registered_table_insert_delete_row(DB_INSTANCE* inst, const DB_REGINFO* reg, int64_t row_id,
                                          int64_t creating_state, int64_t deleting_state) {
  using namespace vyr::db2;
  if (!inst || !reg) return QO_INVALID_POINTER;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    return db_execute_ddlsql(inst,
                             u"INSERT INTO " + n.deletes + u" (" + kStateIdColumn + u"," + kDeletesRowIdColumn + u"," +
                                 kDeletedAtColumn + u") VALUES (" + db_state_text(creating_state) + u"," +
                                 db_state_text(row_id) + u"," + db_state_text(deleting_state) + u")",
                             true, kDb2KeepOpen);
  });
}

// The adds row the state wrote, and the raster and the documents only it referred to
// after it. Whether another row refers to them is asked while the row still does (two
// rows then hold them); `xml_ids` are the row's document ids as the row-state lookup
// handed them back, in the XML columns' catalogue order.
int DB_registered_table_delete_adds_row(DB_STREAM* stream, const DB_REGINFO* reg, int32_t, int64_t row_id,
                                        int64_t state, int32_t, const int32_t* xml_ids, int32_t raster_id) {
  using namespace vyr::db2;
  if (!stream || !stream->common.instance || !reg) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  return vyr::db2::db_delta_guarded([&]() -> int {
    const Db2DeltaNames n = db_delta_names(inst, *reg);
    const std::u16string r = db_delimited_identifier(n.rowid);
    if (r.empty()) return QO_INVALID_PARAM_VALUE;
    Db2AddsRowRaster raster;
    if (int rc = raster.check(stream, *reg, raster_id)) return rc;
    // The documents no other row refers to, with their tables.
    std::vector<std::u16string> unused;
    if ((reg->object_flags & DB_REG_XML) && xml_ids) {
      std::vector<XMLCOLUMN_CACHE_ENTRY> columns;
      if (int rc = re::xml_columns(inst, *reg, &columns)) return rc;
      vyr::odbc::CliCursor use;
      for (size_t i = 0; i < columns.size(); ++i) {
        if (xml_ids[i] <= 0) continue;
        // Each column's statement of its own: the column is in its text.
        const std::u16string column = db_delimited_identifier(vyr::core::wstr(columns[i].column_name));
        bool used = false;
        if (int rc = db_is_xml_multiply_used(inst, stream, n.business, n.adds, column, xml_ids[i], true, use, &used))
          return rc;
        if (!used)
          unused.push_back(u"DELETE FROM " + db_xml_doc_table(vyr::core::wstr(reg->owner), columns[i].column_id) +
                           u" WHERE vyr_xml_id = " + vyr::core::widen(std::to_string(xml_ids[i])));
      }
    }
    int rc = db_execute_ddlsql(inst,
                               u"DELETE FROM " + n.adds + u" WHERE " + r + u" = " + db_state_text(row_id) + u" AND " +
                                   kStateIdColumn + u" = " + db_state_text(state),
                               true, kDb2KeepOpen);
    if (rc == kDb2NoRow) return 0;  // no row went: its raster and documents stay
    if (rc == 0) rc = raster.remove(inst);
    for (const std::u16string& sql : unused) {
      if (rc != 0) break;
      rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
      if (rc == kDb2NoRow) rc = 0;  // the document was gone already
    }
    return rc;
  });
}

}  // extern "C"
