// Shape-only queries of binary layers: one statement on the feature table, executed
// with a rowset of the stream's array size and stepped row by row.
#include "stream/mss_array_fetch.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "stream/mss_layer_eflags.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_shape_values.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::sqlserver {

// Reads a layer's shapes from its feature table with one prepared statement. db_array_prepare
// builds the select, db_array_read_row turns the current row into the stream's shape record, and
// db_array_fetch passes both to the shared fetch routine in a table of calls. The select order
// fid, numofpts, entity, points and then anno_text ties the first two together, because the row
// step finds its columns by offset alone.
int db_array_prepare(DB_STREAM* s) {
  const QO_LAYER* l = s->common.layer;
  if (!l || !s->common.instance) return QO_INVALID_POINTER;
  s->array_rows = s->array_size > 0 ? s->array_size : 1;
  const std::u16string table = db_make_feature_table_name_for_layer(l, true);
  std::u16string sql = u"SELECT F_.fid,F_.numofpts,F_.entity,F_.points";
  if (l->eflags & kEflagAnno) sql += u", F_.anno_text";
  sql += u" FROM " + table + u" F_";
  // The join keeps only shapes whose fid occurs in the business table's spatial column; a fid held
  // by two business rows comes back twice.
  if (s->array_business_join) {
    sql += u", " + db_make_three_part_name(vyr::core::wstr(l->database_name), vyr::core::wstr(l->owner),
                                           vyr::core::wstr(l->table_name)) +
           u" B_ WHERE F_.fid = B_." + std::u16string(vyr::core::wstr(l->spatial_column));
  }
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtArray);
  if (!c) return QO_OUT_OF_MEMORY;
  if (int rc = c->prepare(s->common.instance, s, sql, kCursorDefault)) return rc;
  // Cleared only once the prepare has succeeded, so a failed one leaves the flag as it was.
  s->array_prepare_pending = 0;
  return 0;
}

int db_array_read_row(DB_STREAM* s, int16_t first, int32_t*) {
  COMPRESSED_FEATURE* f = s->shape_record;
  vyr::odbc::CliCursor* c = s->statements[kStmtArray];
  const QO_LAYER* l = s->common.layer;
  if (!f || !c || !l) return QO_INVALID_POINTER;
  int null = 0;
  int64_t fid = 0;
  int32_t points = 0;
  int16_t entity = 0;
  // Columns are counted from first: with first = 1 the points are column 4 and the annotation text
  // column 5. Values go to locals, so a failed read returns before the shape record is touched.
  int rc = c->getInt64(first, &null, &fid);
  if (rc == 0) rc = c->getInt(int16_t(first + 1), &null, &points);
  if (rc == 0) rc = c->getShort(int16_t(first + 2), &null, &entity);
  std::vector<uint8_t> bytes;
  bool none = true;
  if (rc == 0) rc = db_cursor_read_long_value(c, int16_t(first + 3), &bytes, &none);
  if (rc != 0) return rc;
  if (l->eflags & kEflagWkbPoints) {
    // The layer keeps OGC WKB: the shape is compressed here.
    if (!none && (rc = db_comp_feature_from_binary(s, bytes.data(), int32_t(bytes.size()),
                                                   const_cast<QO_LAYER*>(l), f, nullptr, nullptr)) != 0)
      return rc;
  } else if (!none) {
    // The buffer must be sized before the copy below. The core library's out-of-memory code is
    // turned into the one this backend returns; other codes pass through.
    if ((rc = MUB_comp_feature_alloc_by_size(f, l->eflags, int32_t(bytes.size()))) != 0)
      return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
    std::memcpy(f->data, bytes.data(), bytes.size());
    f->data_size = int32_t(bytes.size());
    f->flags &= ~KX_SF_ACTIVE;
  }
  // Set after the shape is stored, so the table's own column values stand over whatever the
  // conversion wrote.
  f->fid = fid;
  f->numofpts = points;
  f->entity = entity;
  if (l->eflags & kEflagAnno) {
    // The annotation is created for the first row that needs it and reused by later ones.
    if (!f->anno && MUB_anno_create(&f->anno) != 0) return QO_OUT_OF_MEMORY;
    rc = c->getWString(int16_t(first + 4), &null, f->anno->text, MUB_ANNO_TEXT_LEN + 1);
    // A null text becomes an empty one, so the previous row's text cannot linger in the reused
    // buffer.
    if (rc == 0 && null) f->anno->text[0] = 0;
  }
  return rc;
}

namespace {

vyr::odbc::CliCursor* array_statement(DB_STREAM* s) { return s->statements[kStmtArray]; }

const vyr::cli::ArrayFetchCalls kArrayFetch{db_stream_record, array_statement, db_array_prepare, db_array_read_row,
                                            db_stream_filter_row};

}  // namespace

int db_array_fetch(DB_STREAM* s, void** values, int16_t* indicators, int32_t* filter_results) {
  return vyr::cli::db_array_fetch(s, values, indicators, filter_results, kArrayFetch);
}

}  // namespace vyr::sqlserver
