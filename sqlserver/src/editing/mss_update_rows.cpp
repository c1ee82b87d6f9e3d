// Updates that one set-based UPDATE cannot do: the rows are selected through a keyset
// cursor that locks them, each row's new values are written into the cursor's row
// buffer and the row is written back where it stands. A binary-storage layer's shape
// gets its feature row here (a new one for a row without a feature, the row's own one
// rewritten otherwise); a table that archives in place is updated in its current rows.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_edit.h"
#include "stream/mss_st_raster_value.h"
#include "stream/mss_stream_sql.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {

namespace {

// What the select list reads for an update column: a binary layer's shape column holds
// the feature id, a raster column or a document column the id.
DB_COLUMN_DEF select_def(const DB_COLUMN_DEF& d, const QO_LAYER* layer) {
  DB_COLUMN_DEF r = d;
  if (d.type == DB_CT_SHAPE) {
    const bool wide = layer && (layer->layer_mask & kLayerMaskWideFeatureIds);
    r.type = wide ? DB_CT_INT64 : DB_CT_INTEGER, r.size = wide ? 8 : 4;
  }
  if (d.type == DB_CT_RASTER || d.type == DB_CT_XML) r.type = DB_CT_INTEGER, r.size = 4;
  return r;
}

// The update columns the row loop writes, of the first n: all of them, or, when an old
// server's geography goes in set-based, the document columns that UPDATE leaves out.
std::vector<size_t> row_columns(const MssEditState& e, size_t n) {
  std::vector<size_t> out;
  for (size_t i = 0; i < n; ++i)
    if (!e.old_geography || (i < e.set_left_out.size() && e.set_left_out[i])) out.push_back(i);
  return out;
}

// The loop appends the geometry attributes after the columns: not when the set-based
// UPDATE writes the shape.
bool appends_attributes(const MssEditState& e) {
  return e.geometry_attributes && e.attribute_index < 0 && !e.old_geography;
}

// The keyset select of an update of a table: the set columns of the rows of its condition
// (the current rows of a table archiving in place); joined, with the feature table of a
// binary layer under the spatial column's name.
std::u16string S_build_by_row_select(DB_INSTANCE* inst, const MssEditState& e, bool joined,
                                     const QO_LAYER* layer = nullptr) {
  std::u16string sql = u"SELECT ";
  const std::u16string qualifier = joined ? e.target + u"." : std::u16string();
  const std::vector<size_t> cols = row_columns(e, e.update_columns.size());
  for (size_t j = 0; j < cols.size(); ++j) sql += (j ? u", " : u"") + qualifier + e.update_columns[cols[j]];
  if (appends_attributes(e)) sql += u", " + qualifier + u"KWX_GEOMATTR_DATA";
  sql += u" FROM " + e.target;
  if (joined) {
    const std::u16string g = db_edit_column_name(layer->spatial_column);
    sql += u" INNER JOIN " + db_edit_beside_layer(inst, *layer, u"f" + vyr::common::db_decimal(layer->layer_id)) +
           u" " + g + u" ON " + g + u".fid = " + e.target + u"." + g;
  }
  sql += u" WHERE " + e.update_condition;
  if (e.archive) sql += u" AND " + qualifier + u"KWX_TO_DATE = ?";
  return sql;
}

// The keyset select on the update cursor, its columns typed as the first n update columns.
int S_prepare_by_row_select(DB_STREAM* s, MssEditState& e, vyr::odbc::CliCursor* c, const std::u16string& sql,
                            const std::vector<int32_t>& pairs, size_t n) {
  c->reset();
  c->setUpdatable();
  // Described now, so the caller's column types apply before the columns are bound.
  if (int rc = c->openAndPrepareWithParams(s->common.instance, s, sql, int16_t(pairs.size() / 2), pairs.data(),
                                           kCursorPrimary))
    return rc;
  std::vector<DB_COLUMN_DEF> defs;
  for (size_t i : row_columns(e, n)) defs.push_back(select_def(e.update_defs[i], s->common.layer));
  return c->overrideColumnTypes(int16_t(defs.size()), defs.data());
}

// The one-row select: the set columns of the row of a row id (its current row when the
// table archives in place), locked as it is read.
std::u16string S_build_row_by_row_select(const MssEditState& e, size_t n) {
  std::u16string sql = u"SELECT ";
  const std::vector<size_t> cols = row_columns(e, n);
  for (size_t j = 0; j < cols.size(); ++j) sql += (j ? u", " : u"") + e.update_columns[cols[j]];
  if (appends_attributes(e)) sql += u", KWX_GEOMATTR_DATA";
  return sql + u" FROM " + e.target +
         (e.archive ? u" WITH (ROWLOCK,UPDLOCK) WHERE " + e.rowid_name + u" = ? AND KWX_TO_DATE = ?"
                    : u" WITH (READCOMMITTED) WHERE " + e.rowid_name + u" = ?");
}

int S_prepare_row_by_row_select(DB_STREAM* s, MssEditState& e, vyr::odbc::CliCursor* c, size_t n, bool wide_id) {
  std::vector<int32_t> pairs = {wide_id ? DB_CT_INT64 : DB_CT_INTEGER, wide_id ? 8 : 4};
  if (e.archive) pairs.insert(pairs.end(), {DB_CT_DATE, 16});
  return S_prepare_by_row_select(s, e, c, S_build_row_by_row_select(e, n), pairs, n);
}

// The document column of update column i; null for a column of the DBMS's own XML type.
MssXmlStreamColumn* document_column(DB_STREAM* s, size_t i) {
  MssStreamXml* x = db_stream_xml(s);
  if (!x) return nullptr;
  for (auto& c : x->columns)
    if (c->stream_column == int32_t(i)) return c.get();
  return nullptr;
}

// A document column of the current row: a row without a document gets a new one under a
// new id (written before the row, which refers to it); a row with one keeps its id and
// the document is rewritten under it, or deleted when the new value is NULL, once the
// rows are written.
int set_row_document(DB_STREAM* s, MssEditState& e, vyr::odbc::CliCursor* c, int16_t column, MssXmlStreamColumn& col, bool null,
                     bool* new_document) {
  int current_null = 0;
  int32_t current = 0;
  if (int rc = c->getInt(column, &current_null, &current)) return rc;
  col.doc_id = 0;
  if (current_null || current <= 0) {
    if (null) return 0;
    if (!col.insert_ready)
      if (int rc = db_xml_prepare_inserts(s, e.registration, int16_t(e.update_defs.size()), e.update_defs.data()))
        return rc;
    const int64_t id = db_xml_get_next_id(s->common.instance, e.registration.registration_id, col.info.column_name, 1);
    if (id < 0) return int(id);
    if (id == 0 || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    col.doc_id = int32_t(id);
    *new_document = true;
    return c->setColumnValue(column, 0, &col.doc_id);
  }
  col.ids.push_back(current);
  col.has_ids = true;
  return null ? c->setColumnValue(column, 1, nullptr) : 0;
}

// The documents listed by the rows written: rewritten with the new document, or deleted,
// a statement of `k` ids at a time.
int S_rewrite_documents(DB_STREAM* s, int32_t k, const int16_t* indicators, void* const* values) {
  MssStreamXml* x = db_stream_xml(s);
  if (!x) return 0;
  bool any = false, ready = true;
  for (const auto& c : x->columns) {
    any = any || c->has_ids;
    const int16_t kind = indicators[c->stream_column] == DB_IND_NULL ? DB_IND_NULL : DB_IND_VALUE;
    ready = ready && c->update_ids == k && c->update_indicator == kind;
  }
  if (!any) return 0;
  if (!ready)
    if (int rc = db_xml_prepare_update_by_ids(s, k, indicators)) return rc;
  return db_execute_update_xml(s, indicators, values);
}

// Whether a column's id list holds `k` ids.
bool documents_listed(DB_STREAM* s, int32_t k) {
  MssStreamXml* x = db_stream_xml(s);
  if (!x) return false;
  for (const auto& c : x->columns)
    if (int32_t(c->ids.size()) >= k) return true;
  return false;
}

// The new value of update column i in the current row of the cursor, at select-list
// position `column`. A native layer's geometry attributes are written with its shape, in
// their column (`attributes`, 0 for none).
int set_row_value(DB_STREAM* s, MssEditState& e, vyr::odbc::CliCursor* c, size_t i, int16_t column, int16_t indicator,
                  void* value, int16_t attributes, bool* new_document) {
  const DB_COLUMN_DEF& d = e.update_defs[i];
  const int null = indicator == DB_IND_NULL || !value ? 1 : 0;
  if (attributes == column) return 0;
  switch (d.type) {
    case DB_CT_SMALLINT:
    case DB_CT_INTEGER:
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE:
    case DB_CT_INT64: return vyr::cli::db_edit_set_column_number(c, column, null, d, value);
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID: {
      // The row buffer would cut a longer text: refused, as the insert refuses it.
      const size_t limit = d.type == DB_CT_UUID ? 38 : size_t(d.size > 0 ? d.size : 0);
      if (!null && vyr::core::wlen(static_cast<const VYRWCHAR*>(value)) > limit) return QO_NAME_TOO_LONG;
      return c->setColumnValue(column, null, value);
    }
    case DB_CT_DATE: {
      if (null) return c->setColumnValue(column, 1, nullptr);
      const SQL_TIMESTAMP_STRUCT ts = db_edit_timestamp(*static_cast<const DB_DATE_VALUE*>(value));
      return c->setColumnValue(column, 0, &ts);
    }
    case DB_CT_RASTER: {
      // The stream's ST_Raster column takes the value written of the record's bands as
      // the row's long value (NULL for none); others the raster id.
      if (db_edit_raster_value_column(s, d)) {
        std::vector<uint8_t>& bytes = e.st_raster_buffer;
        bytes.clear();
        if (!null)
          if (int rc = db_st_raster_write_value(static_cast<const QO_RASTERATTR*>(value), false, &bytes)) return rc;
        return c->setColumnLongValue(column, null, bytes.data(), int32_t(bytes.size()));
      }
      const int32_t id = null ? 0 : db_edit_raster_id(value);
      DB_COLUMN_DEF as_id = d;
      as_id.type = DB_CT_INTEGER;
      return vyr::cli::db_edit_set_column_number(c, column, null, as_id, &id);
    }
    case DB_CT_SHAPE: {
      if (db_edit_layer_native(s->common.layer)) {
        // The column's own value, or NULL.
        MssShapeParams shape;
        if (int rc = db_edit_shape_params(s, e, null ? DB_IND_NULL : DB_IND_VALUE, value, &shape)) return rc;
        if (attributes > 0) {
          const bool none = shape.null || !shape.cad;
          if (int rc = c->setColumnLongValue(attributes, none ? 1 : 0, none ? nullptr : shape.cad,
                                             none ? 0 : shape.cad_length))
            return rc;
        }
        if (shape.null) return c->setColumnLongValue(column, 1, nullptr, 0);
        // An old server's geography takes WKB only through a conversion in the statement:
        // the set-based UPDATE writes it, never this loop.
        if (e.old_geography) return QO_NOT_SET_UP;
        return c->setColumnLongValue(column, 0, e.shape_value.data(), int32_t(e.shape_value.size()));
      }
      int current_null = 0;
      int64_t current = 0;
      if (int rc = c->getInt64(column, &current_null, &current)) return rc;
      if (null) {
        if (current_null) return 0;
        // The feature may have no other row: looked at once the rows are written.
        e.cleared_features.push_back(current);
        return c->setColumnValue(column, 1, nullptr);
      }
      // A row without a feature gets a new one; a row with one has it rewritten.
      int64_t id = current_null ? 0 : current;
      if (int rc = db_edit_write_feature(s, static_cast<COMPRESSED_FEATURE*>(value), &id)) return rc;
      if (!current_null) return 0;
      // The id in the width the column is bound with; one that does not fit is refused.
      if (c->columnType(column) == DB_CT_INTEGER) {
        if (id < INT32_MIN || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
        const int32_t narrow = int32_t(id);
        return c->setColumnValue(column, 0, &narrow);
      }
      if (c->columnType(column) != DB_CT_INT64) return QO_INVALID_DATA_TYPE;
      return c->setColumnValue(column, 0, &id);
    }
    case DB_CT_XML: {
      if (MssXmlStreamColumn* col = document_column(s, i))
        return set_row_document(s, e, c, column, *col, null != 0, new_document);
      // A document id without a document table: NULL clears it, a document has nowhere
      // to go (refused as the set-based way refuses it).
      if (!db_edit_native_xml(d, &e.registration) && c->columnType(column) != DB_CT_XML) {
        if (null) return c->setColumnValue(column, 1, nullptr);
        return QO_INVALID_COLUMN_KIND;
      }
      // The DBMS's own XML: the document's text (its declared encoding blanked) as the
      // row's long value, the length in bytes.
      std::u16string text;
      bool none = true;
      if (int rc = db_edit_native_xml_text(s->common.instance, indicator, value, &text, &none)) return rc;
      return c->setColumnLongValue(column, none ? 1 : 0, text.data(), int32_t(text.size() * sizeof(char16_t)));
    }
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: {
      // The caller's bytes as the row's long value (a text's as UTF-16, as the row
      // buffer holds it); NULL for none.
      const auto* b = static_cast<const DB_BLOB_VALUE*>(value);
      if (null) return c->setColumnLongValue(column, 1, nullptr, 0);
      if (b->length < 0 || (b->length > 0 && !b->data)) return QO_INVALID_PARAM_VALUE;
      return c->setColumnLongValue(column, 0, b->data, b->length);
    }
    default: return QO_INVALID_DATA_TYPE;
  }
}

}  // namespace

namespace {

// The feature rows (and their spatial-index rows) of shapes set NULL that no row of the
// table, nor of a versioned table's adds table, uses any more: the grid search would
// keep finding them.
int S_delete_unused_features(DB_STREAM* s, MssEditState& e) {
  const QO_LAYER* l = s->common.layer;
  if (e.cleared_features.empty() || !l) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string f = db_edit_beside_layer(inst, *l, u"f" + vyr::common::db_decimal(l->layer_id));
  const std::u16string sp = db_edit_beside_layer(inst, *l, u"s" + vyr::common::db_decimal(l->layer_id));
  const std::u16string g = db_edit_column_name(l->spatial_column);
  auto unused_by = [&](const std::u16string& table) {
    return u" AND NOT EXISTS (SELECT 1 FROM " + table + u" WHERE " + table + u"." + g + u" = " + f + u".fid)";
  };
  std::u16string users = unused_by(e.target);
  if (e.registration.registration_id > 0 && (e.registration.object_flags & DB_REG_MULTIVERSION))
    users +=
        unused_by(db_edit_beside(inst, e.registration, u"a" + vyr::common::db_decimal(e.registration.registration_id)));
  std::vector<int64_t>& ids = e.cleared_features;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  int rc = 0;
  for (size_t first = 0; rc == 0 && first < ids.size(); first += 150) {
    std::u16string list;
    for (size_t i = first; i < ids.size() && i < first + 150; ++i)
      list += (i > first ? u"," : u"") + vyr::common::db_decimal(ids[i]);
    vyr::odbc::CliCursor c;
    rc = c.prepareAndExecute(inst, s, u"DELETE FROM " + f + u" WHERE fid IN (" + list + u")" + users, kCursorPrimary);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0)
      rc = c.prepareAndExecute(inst, s,
                               u"DELETE FROM " + sp + u" WHERE sp_fid IN (" + list + u") AND NOT EXISTS (SELECT 1 FROM " +
                                   f + u" WHERE " + f + u".fid = " + sp + u".sp_fid)",
                               kCursorPrimary);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
  }
  ids.clear();
  return rc;
}

// The row loop: every fetched row gets the first `n` update columns' new values and is
// written back; *rows counts them.
int S_update_rows_through_cursor(DB_STREAM* s, MssEditState& e, vyr::odbc::CliCursor* c, const int16_t* indicators,
                                 void* const* values, size_t n, int32_t rowset, int32_t* rows) {
  // The attribute column: the caller's, or the one the select appends after the others.
  const std::vector<size_t> cols = row_columns(e, n);
  int16_t attributes = 0;
  if (e.geometry_attributes && !e.old_geography) {
    attributes = int16_t(cols.size() + 1);
    for (size_t j = 0; j < cols.size(); ++j)
      if (int16_t(cols[j]) == e.attribute_index) attributes = int16_t(j + 1);
  }
  int rc = c->executeRowset(rowset);
  for (; rc == 0; rc = c->fetch()) {
    bool new_documents = false;
    for (size_t j = 0; rc == 0 && j < cols.size(); ++j) {
      const size_t i = cols[j];
      rc = set_row_value(s, e, c, i, int16_t(j + 1), indicators[i], values[i], attributes, &new_documents);
    }
    // The row refers to its new documents: they go in first.
    if (rc == 0 && new_documents) rc = db_execute_insert_xml(s, indicators, values);
    if (rc == 0) rc = c->updateCurrentRow();
    if (rc == 0 && documents_listed(s, rowset)) rc = S_rewrite_documents(s, rowset, indicators, values);
    if (rc != 0) break;
    ++*rows;
  }
  if (rc == QO_NO_MORE_ROWS) rc = S_rewrite_documents(s, rowset, indicators, values);
  if (rc == 0) rc = S_delete_unused_features(s, e);
  e.cleared_features.clear();
  return rc;
}

}  // namespace

int S_update_by_row(DB_STREAM* s, MssEditState& e, const int16_t* indicators, void* const* values, int32_t* rows) {
  *rows = 0;
  DB_INSTANCE* inst = s->common.instance;
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtUpdate);
  if (!c) return QO_OUT_OF_MEMORY;
  int rc = 0;
  if (!e.by_row_prepared) {
    std::vector<int32_t> pairs;
    db_edit_stream_param_pairs(s, &pairs);
    if (e.archive) pairs.insert(pairs.end(), {DB_CT_DATE, 16});
    rc = S_prepare_by_row_select(s, e, c, S_build_by_row_select(inst, e, false), pairs, e.update_defs.size());
    // A binary layer's condition may name its feature table's columns: joined, once.
    const QO_LAYER* l = s->common.layer;
    if (rc == QO_COLUMN_NOEXIST && e.update_has_where && l && l->layer_id > 0 && !db_edit_layer_native(l))
      rc = S_prepare_by_row_select(s, e, c, S_build_by_row_select(inst, e, true, l), pairs, e.update_defs.size());
    e.by_row_prepared = rc == 0;
  }
  int16_t pos = 1;
  if (rc == 0 && s->parameter_count > 0) {
    rc = db_stream_set_parameter_values(s, c, pos);
    pos = int16_t(pos + s->parameter_count);
  }
  if (rc == 0 && e.archive) {
    const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
    rc = c->setDate(pos, 0, &open);
  }
  if (rc == 0)
    rc = S_update_rows_through_cursor(s, e, c, indicators, values, e.update_defs.size(),
                                      std::max<int32_t>(2, s->array_size), rows);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_by_row ERROR %ld\n", long(rc));
  return rc;
}

int S_update_row_by_row(DB_STREAM* s, MssEditState& e, const int16_t* indicators, void* const* values,
                        int32_t* rows) {
  *rows = 0;
  DB_INSTANCE* inst = s->common.instance;
  // The update cursor holds the one-row UPDATE of the set-based way.
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  const size_t n = e.row_from_values ? e.update_defs.size() - 1 : e.update_defs.size();
  // The row id: the row's last value, or the one of the set-up.
  int64_t row_id = e.set_row_id;
  if (e.row_from_values) {
    if (indicators[n] == DB_IND_NULL) return QO_NO_ROWS_UPDATED;  // no row has a NULL id
    row_id = db_edit_row_id_value(e.update_defs[n], values[n]);
  }
  const bool wide = (e.registration.object_flags & DB_REG_ROWID_INT64) ||
                    (s->common.layer && (s->common.layer->layer_mask & kLayerMaskWideFeatureIds));
  int rc = 0;
  if (!e.by_row_prepared) {
    rc = S_prepare_row_by_row_select(s, e, c, n, wide);
    e.by_row_prepared = rc == 0;
  }
  if (rc == 0 && !wide && (row_id < INT32_MIN || row_id > INT32_MAX)) rc = QO_INVALID_PARAM_VALUE;
  if (rc == 0) rc = wide ? c->setInt64(1, 0, row_id) : c->setInt(1, 0, int32_t(row_id));
  if (rc == 0 && e.archive) {
    const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
    rc = c->setDate(2, 0, &open);
  }
  if (rc == 0) rc = S_update_rows_through_cursor(s, e, c, indicators, values, n, 2, rows);
  if (rc != 0) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_update_row_by_row ERROR %ld\n", long(rc));
  return rc;
}

}  // namespace vyr::sqlserver
