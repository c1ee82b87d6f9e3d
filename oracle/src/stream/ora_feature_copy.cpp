#include "stream/ora_feature_copy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_object_names.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/feature.h"

namespace vyr::ora {

namespace {

constexpr int32_t kValueComplete = 0;
constexpr int32_t kValueNull = 1405;
constexpr int32_t kValueCut = 1406;
constexpr int32_t kPointsEnd = 1403;
constexpr int32_t kMoreData = 99;
constexpr int32_t kRowIdUnits = 18;
// The growth of the private buffer of a WKB value longer than the points buffer.
constexpr int32_t kWkbGrowth = 8192;

VYR_ERRLOG* copy_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

int32_t shape_code(int32_t rc) { return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc; }

// The bytes into the shape's transfer form; the arrays it may hold are stale then.
int32_t put_bytes(const QO_LAYER* l, COMPRESSED_FEATURE* shape, const uint8_t* bytes, int32_t size) {
  if (int32_t rc = vyr::common::db_comp_feature_from_bytes(bytes, size, l->eflags, shape)) return shape_code(rc);
  if (!shape->coordref) shape->coordref = l->coordref;
  return 0;
}

// The statement that fetched the feature rows: the grid search's while one runs, else
// the feature statement.
DB_VYA* fetching_statement(DB_STREAM* s, OraFeatureArrays& f) {
  const OraSearchState* st = s->sql_text.search;
  return st && st->active ? db_stream_query_statement(s) : &f.statement;
}

int32_t S_copy_binary_feature_row(DB_STREAM* s, OraFeatureArrays& f, int32_t row, COMPRESSED_FEATURE* shape) {
  const int32_t code = f.points_indicators[size_t(row)] == -1 ? kValueNull : f.points_codes[size_t(row)];
  if (code == kValueNull) return 1;
  if (code == kValueCut) {
    if (int32_t rc = db_fetch_points_only(s, row, shape)) {
      MUB_print_vyrerr(copy_log(s), VYR_LOG_ERROR, "db_copy_feature_row Error fetching POINTS buffer (%d/%d).\n",
                       int32_t(f.ids[size_t(row)]), rc);
      return rc;
    }
  } else if (code == kValueComplete) {
    const uint8_t* slice = f.points.data() + size_t(f.sizes.points_bytes_per_row) * size_t(row);
    if (int32_t rc = put_bytes(s->common.layer, shape, slice, f.points_lengths[size_t(row)])) return rc;
  } else {
    MUB_print_vyrerr(copy_log(s), VYR_LOG_ERROR, "db_copy_feature_row Error fetching POINTS data (%d/%d).\n", code,
                     int32_t(f.ids[size_t(row)]));
    return db_stream_statement_failure(s, fetching_statement(s, f), "db_copy_feature_row (%d)\n");
  }
  return db_shape_set_row_header(f, shape, row);
}

int32_t S_copy_LOB_feature(DB_STREAM* s, OraFeatureArrays& f, int32_t row, COMPRESSED_FEATURE* shape) {
  if (f.points_indicators[size_t(row)] == -1) return 1;
  std::vector<uint8_t> wkb(size_t(std::max(f.sizes.points_bytes, 1)));
  size_t got = 0;
  uint64_t bytes = 0;
  DB_VYA* vya = fetching_statement(s, f);
  int32_t rc = db_vya_lob_read_piece(vya, f.locators[row], kLobBinary, true, wkb.data(), wkb.size(), &bytes);
  got = size_t(bytes);
  // More waiting: a buffer 8,192 bytes larger each time takes the rest.
  while (rc == kMoreData) {
    wkb.resize(wkb.size() + kWkbGrowth);
    rc = db_vya_lob_read_piece(vya, f.locators[row], kLobBinary, false, wkb.data() + got, wkb.size() - got,
                               &bytes);
    got += size_t(bytes);
  }
  if (rc != 0) {
    MUB_print_vyrerr(copy_log(s), VYR_LOG_ERROR, "S_copy_LOB_feature::OCILobRead error (%d)\n", rc);
    s->common.xerr = s->common.instance->common.xerr;
    return QO_DB_IO_ERROR;
  }
  if (!shape->coordref) shape->coordref = s->common.layer->coordref;
  if ((rc = vyr::common::db_comp_feature_from_wkb(wkb.data(), int32_t(got), s->common.layer, shape)) != 0) {
    MUB_print_vyrerr(copy_log(s), VYR_LOG_DIAG,
                     "S_copy_LOB_feature: Error converting OGC WKB to compressed feature, rc = %d.\n\n", rc);
    return rc;
  }
  return db_shape_set_row_header(f, shape, row);
}

}  // namespace

int32_t db_shape_set_anno_text(COMPRESSED_FEATURE* shape, std::u16string_view text) {
  if (!shape->anno && MUB_anno_create(&shape->anno) != 0) return QO_OUT_OF_MEMORY;
  MUB_initialize_anno(shape->anno);
  std::memcpy(shape->anno->text, text.data(), std::min(text.size(), size_t(MUB_ANNO_TEXT_LEN)) * 2);
  return 0;
}

int32_t db_shape_set_row_header(const OraFeatureArrays& f, COMPRESSED_FEATURE* shape, int32_t row) {
  shape->fid = f.ids[size_t(row)];
  shape->numofpts = f.npoints[size_t(row)];
  shape->entity = f.entities[size_t(row)];
  if (f.with_anno_text) {
    // The row's text, empty when NULL.
    const size_t n = f.anno_text_indicators[size_t(row)] == -1
                         ? 0
                         : std::min(size_t(f.anno_text_lengths[size_t(row)]) / 2, size_t(kAnnoTextUnits));
    if (int32_t rc = db_shape_set_anno_text(shape, {f.anno_texts.data() + size_t(row) * kAnnoTextUnits, n})) return rc;
  }
  shape->derived[0] = shape->derived[1] = 0;
  shape->len = 0;
  shape->length_flag = 0;
  return 0;
}

int32_t db_feature_row_of(const OraFeatureArrays& f, int64_t fid) {
  for (int64_t k = 0; k < f.batch_rows; ++k)
    if (f.ids[size_t(k)] == fid && f.indicators[size_t(k)] != -1) return int32_t(k);
  return -1;
}

namespace {

// The stream's own statement that reads one row's points again by its row id, prepared
// once a stream.
int32_t S_prepare_points_stmt(DB_STREAM* s, OraFeatureArrays& f, const QO_LAYER* l) {
  if (f.points_made) return 0;
  DB_VYA* vya = &f.points_statement;
  db_vya_init(s->common.instance, vya);
  f.points_made = true;
  vya->bind_count = 1;
  vya->define_count = 1;
  const std::u16string sql =
      u"SELECT points FROM " + db_make_feature_table_name_for_layer(l, true) + u" WHERE rowid = :row_id";
  if (int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str())) {
    db_vya_free(vya);
    f.points_made = false;
    return rc > 0 ? QO_DB_IO_ERROR : rc;
  }
  return 0;
}

}  // namespace

int32_t db_fetch_points_only(DB_STREAM* s, int32_t row, COMPRESSED_FEATURE* shape) {
  OraFeatureArrays* f = s->sql_text.features;
  const QO_LAYER* l = s->common.layer;
  if (!f || !l) return QO_INVALID_POINTER;
  try {
    DB_VYA* vya = &f->points_statement;
    if (int32_t rc = S_prepare_points_stmt(s, *f, l)) return rc;
    // The statement keeps its define and bind on the stream's arrays: the row's ROWID is
    // copied to the one bound.
    const char16_t* rowid = f->rowids.data() + size_t(row) * kRowIdUnits;
    const int32_t units = int32_t(std::find(rowid, rowid + kRowIdUnits, u'\0') - rowid);
    std::copy_n(rowid, kRowIdUnits, f->points_rowid);
    int16_t& ind = f->points_ind;
    if (db_vya_define_by_pos(vya, 1, nullptr, 0, SQLT_LBI, &ind, nullptr, nullptr) != 0 ||
        db_vya_bind_by_name(vya, ":row_id", f->points_rowid, units * 2, SQLT_CHR, nullptr, nullptr) != 0)
      return db_stream_statement_failure(s, vya, "db_fetch_points_only OCI Define Error (%d).\n");
    int32_t rc = db_vya_execute_stmt(vya, 0, kExecDefault);
    if (rc < 0) {
      s->common.xerr = s->common.instance->common.xerr;
      return rc;
    }
    rc = db_vya_fetch(vya, 1);
    std::vector<uint8_t>& buffer = f->points_readbuf;
    buffer.clear();
    uint8_t piece[kPointsPiece];
    while (rc == kMoreData) {
      uint32_t length = kPointsPiece;
      if (db_vya_set_piece(vya, piece, length, &ind, &length, nullptr) != OCI_SUCCESS)
        return db_stream_statement_failure(s, vya, "db_fetch_points_only OCI Execute/Fetch Error (%d)\n");
      rc = db_vya_fetch(vya, 1);
      buffer.insert(buffer.end(), piece, piece + std::min<uint32_t>(length, kPointsPiece));
    }
    if (rc != 0 && rc != kPointsEnd)
      return db_stream_statement_failure(s, vya, "db_fetch_points_only OCI Execute/Fetch Error (%d)\n");
    if (buffer.empty()) return db_stream_statement_failure(s, vya, "db_fetch_points_only: no POINTS value (%d)\n");
    return put_bytes(l, shape, buffer.data(), int32_t(buffer.size()));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_copy_feature_row(DB_STREAM* s, int32_t row, COMPRESSED_FEATURE* shape) {
  OraFeatureArrays* f = s->sql_text.features;
  if (!f || !shape || !s->common.layer) return QO_INVALID_POINTER;
  const bool next = row < 0;
  int64_t index = row;
  if (next) {
    index = f->batch_rows - f->rows_left;
    if (index >= f->batch_rows) return QO_NO_MORE_ROWS;
  } else if (index >= f->batch_rows) {
    return QO_INVALID_PARAM_VALUE;
  }
  int32_t rc;
  switch (f->storage) {
    case kStorageBinary:
    case kStorageLob:
      rc = S_copy_binary_feature_row(s, *f, int32_t(index), shape);
      if (next) --f->rows_left;
      return rc;
    case kStorageWkb: rc = S_copy_LOB_feature(s, *f, int32_t(index), shape); break;
    default: return QO_UNSUPPORTED_STORAGE;
  }
  if (next && rc >= 0) --f->rows_left;
  return rc;
}

}  // namespace vyr::ora
