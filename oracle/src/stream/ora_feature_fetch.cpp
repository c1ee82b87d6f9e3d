#include "stream/ora_feature_fetch.h"

#include <algorithm>
#include <new>
#include <string>

#include "catalog/ora_object_names.h"
#include "stream/ora_buffer_pools.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_stream_fetch.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

constexpr int32_t kFeatureFixedBytesPerRow = 602;
constexpr int32_t kLeastPointsBytesPerRow = 16;
constexpr int32_t kFeatureRowIdUnits = 18;
constexpr int32_t kFeatureNoData = 1403;
constexpr int32_t kFeatureSyntaxError = 920;

std::u16string decimal(int64_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

int32_t feature_failure(DB_STREAM* s, DB_VYA* vya, const char* what) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, what, e.code);
  db_stream_set_dbms_error(s, &e);
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  return e.code == kFeatureSyntaxError ? QO_SQL_SYNTAX_ERROR : QO_DB_IO_ERROR;
}

}  // namespace

OraFeatureArrays::~OraFeatureArrays() {
  if (locators) db_lob_locators_free(locators, allocated_rows);
  if (statement_made) db_vya_free(&statement);
  if (points_made) db_vya_free(&points_statement);
}

int32_t db_size_feature_arrays(const DB_STREAM* s, OraFeatureSizes* out) {
  *out = OraFeatureSizes{};
  const int32_t rows = std::clamp(s->settings.maxarraysize, 1, kMaxRowsPerArray);
  const int32_t points = s->settings.shapeptsbufsize;
  if (points < kLeastPointsBytesPerRow * rows) return QO_ARRAY_BUFFER_TOO_SMALL;
  out->rows = rows;
  out->fixed_bytes = int64_t(kFeatureFixedBytesPerRow) * rows;
  out->points_bytes = points;
  out->points_bytes_per_row = points / rows;
  return 0;
}

std::vector<int64_t> db_feature_id_list(std::vector<int64_t> ids, size_t from, int32_t rows) {
  std::vector<int64_t> list;
  if (from < ids.size()) {
    std::sort(ids.begin() + std::ptrdiff_t(from), ids.end());
    for (size_t k = from; k < ids.size() && int32_t(list.size()) < rows; ++k)
      if (ids[k] != 0 && (list.empty() || list.back() != ids[k])) list.push_back(ids[k]);
  }
  list.resize(size_t(std::max(rows, 0)), 0);
  return list;
}

namespace {

int32_t build_feature_arrays(DB_INSTANCE* inst, const OraFeatureSizes& sizes, int32_t storage,
                             std::unique_ptr<OraFeatureArrays, OraFeatureArraysFree>* out) {
  try {
    std::unique_ptr<OraFeatureArrays, OraFeatureArraysFree> f(new OraFeatureArrays);
    f->sizes = sizes;
    f->storage = storage;
    // One row more than the list holds: the fetch that asks for it learns the end.
    const size_t rows = size_t(sizes.rows) + 1;
    f->allocated_rows = int32_t(rows);
    f->fid_list.assign(size_t(sizes.rows), 0);
    f->ids.assign(rows, 0);
    f->npoints.assign(rows, 0);
    f->entities.assign(rows, 0);
    f->rowids.assign(rows * kFeatureRowIdUnits, 0);
    f->indicators.assign(rows, 0);
    f->points_indicators.assign(rows, 0);
    f->points_lengths.assign(rows, 0);
    f->points_codes.assign(rows, 0);
    f->anno_texts.assign(rows * kAnnoTextUnits, 0);
    f->anno_text_indicators.assign(rows, -1);
    f->anno_text_lengths.assign(rows, 0);
    if (storage == kStorageWkb) {
      if (db_lob_locators_alloc(inst, int32_t(rows), &f->locators) != 0) return QO_OUT_OF_MEMORY;
    } else {
      f->points.assign(rows * size_t(sizes.points_bytes_per_row), 0);
    }
    *out = std::move(f);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

bool same_layout(const OraFeatureArrays& f, const OraFeatureSizes& sizes, int32_t storage) {
  return f.storage == storage && f.sizes.rows == sizes.rows && f.sizes.points_bytes == sizes.points_bytes;
}

}  // namespace

void OraFeatureArraysFree::operator()(OraFeatureArrays* arrays) const { delete arrays; }

void db_feature_arrays_clear(OraFeatureArrays* f) {
  if (!f) return;
  if (f->statement_made) db_vya_free(&f->statement);
  if (f->points_made) db_vya_free(&f->points_statement);
  f->statement = DB_VYA{};
  f->points_statement = DB_VYA{};
  f->statement_made = f->points_made = false;
  f->batch_rows = f->rows_left = f->rows_total = 0;
  f->fetch_status = 0;
  f->query_unprepared = 1;
  f->features_only = false;
  f->with_anno_text = false;
  f->sql.clear();
}

int32_t db_init_feature_array(DB_STREAM* s) {
  if (s->sql_text.features) return 0;
  const QO_LAYER* l = s->common.layer;
  const int32_t storage = l ? db_feature_storage_kind(l->eflags) : 0;
  if (!storage) return QO_UNSUPPORTED_STORAGE;
  OraFeatureSizes sizes;
  if (int32_t rc = db_size_feature_arrays(s, &sizes)) return rc;
  DB_INSTANCE* inst = s->common.instance;
  if (!inst || !inst->caches) {
    // A stream on a connection without caches keeps arrays of its own.
    std::unique_ptr<OraFeatureArrays, OraFeatureArraysFree> own;
    if (int32_t rc = build_feature_arrays(inst, sizes, storage, &own)) return rc;
    s->sql_text.features = own.release();
    return 0;
  }
  if (int32_t rc = db_cache_get_array_buffers(s, kPoolFeatureAndIndex)) {
    db_cache_release_array_buffers(s);
    return rc;
  }
  OraFeatureEntry* e = s->fetch.feature_entry;
  if (!e->arrays || !same_layout(*e->arrays, sizes, storage)) {
    e->arrays.reset();
    // Half-built arrays are never lent: the entry gets them only when whole.
    if (int32_t rc = build_feature_arrays(inst, sizes, storage, &e->arrays)) {
      db_cache_release_array_buffers(s);
      return rc;
    }
    e->arrays->pooled = true;
  }
  db_feature_arrays_clear(e->arrays.get());
  s->sql_text.features = e->arrays.get();
  return 0;
}

int32_t db_prepare_feature_query(DB_STREAM* s, int32_t id_count) {
  OraFeatureArrays* f = s->sql_text.features;
  const QO_LAYER* l = s->common.layer;
  if (!f || !l) return QO_INVALID_POINTER;
  if (f->storage != kStorageBinary && f->storage != kStorageLob && f->storage != kStorageWkb)
    return QO_UNSUPPORTED_STORAGE;
  try {
    DB_INSTANCE* inst = s->common.instance;
    if (f->statement_made) db_vya_free(&f->statement);
    db_vya_init(inst, &f->statement);
    f->statement_made = true;
    f->batch_rows = f->rows_left = f->rows_total = 0;
    f->fetch_status = 0;
    const std::u16string id = decimal(l->layer_id);
    const std::u16string hint = f->features_only ? u"/*+ FULL (F_) */" : u"/*+ INDEX(F_ F" + id + u"_UK1) */";
    // An annotation layer's rows bring their text along.
    f->with_anno_text = (l->eflags & kLayerAnnotationText) != 0;
    std::u16string sql = u"SELECT " + hint + u" F_.fid,F_.numofpts,F_.entity,F_.points,F_.rowid" +
                         (f->with_anno_text ? u", F_.anno_text" : u"") + u" FROM " +
                         db_make_feature_table_name_for_layer(l, true) + u" F_";
    if (f->features_only) {
      // The features the business table references, each once.
      sql += u", " + std::u16string(l->owner) + u"." + l->table_name + u" B_ WHERE F_.fid = B_." + l->spatial_column;
    } else {
      sql += u" WHERE F_.FID IN (";
      for (int32_t n = 1; n <= f->sizes.rows; ++n) sql += (n > 1 ? u"," : u"") + (u":fid" + decimal(n));
      sql += u") ORDER BY F_.FID";
    }
    f->sql = std::move(sql);
    DB_VYA* vya = &f->statement;
    vya->bind_count = f->features_only ? 0 : f->sizes.rows;
    vya->define_count = f->with_anno_text ? 6 : 5;
    if (int32_t rc = db_stream_prepare_stmt(s, vya, f->sql.c_str())) {
      if (rc > 0) return feature_failure(s, vya, "db_prepare_feature_query OCI Prepare Error (%d).\n");
      return rc;
    }
    const char* define_error = "db_prepare_feature_query OCI Define Error (%d).\n";
    if (db_vya_define_by_pos(vya, 1, f->ids.data(), 8, SQLT_INT, f->indicators.data(), nullptr, nullptr) != 0 ||
        db_vya_define_by_pos(vya, 2, f->npoints.data(), 4, SQLT_INT, f->indicators.data(), nullptr, nullptr) != 0 ||
        db_vya_define_by_pos(vya, 3, f->entities.data(), 2, SQLT_INT, f->indicators.data(), nullptr, nullptr) != 0)
      return feature_failure(s, vya, define_error);
    const int32_t points =
        f->locators ? db_vya_define_by_pos(vya, 4, f->locators, int32_t(sizeof(OCILobLocator*)), SQLT_BLOB,
                                           f->points_indicators.data(), nullptr, nullptr)
                    : db_vya_define_by_pos(vya, 4, f->points.data(), f->sizes.points_bytes_per_row, SQLT_LBI,
                                           f->points_indicators.data(), f->points_lengths.data(),
                                           f->points_codes.data());
    if (points != 0 || db_vya_define_by_pos(vya, 5, f->rowids.data(), kFeatureRowIdUnits * 2, SQLT_CHR,
                                            f->indicators.data(), nullptr, nullptr) != 0)
      return feature_failure(s, vya, define_error);
    if (f->with_anno_text &&
        db_vya_define_by_pos(vya, 6, f->anno_texts.data(), kAnnoTextUnits * 2, SQLT_CHR, f->anno_text_indicators.data(),
                             f->anno_text_lengths.data(), nullptr) != 0)
      return feature_failure(s, vya, define_error);
    if (!f->features_only)
      if (int32_t rc = db_bind_FidList_array(s, id_count)) return rc;
    f->query_unprepared = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_prepare_feature_fetch(DB_STREAM* s) {
  if (int32_t rc = db_init_feature_array(s)) return rc;
  OraFeatureArrays* f = s->sql_text.features;
  f->features_only = true;
  const int32_t rc = db_prepare_feature_query(s, -1);
  // A query that cannot be made gives its sets back at once.
  if (rc != 0) db_free_feature_array(s);
  return rc;
}

int32_t db_bind_FidList_array(DB_STREAM* s, int32_t id_count) {
  OraFeatureArrays* f = s->sql_text.features;
  const int32_t max = f->sizes.rows;
  const int32_t n = id_count < 0 ? 0 : std::min(id_count, max);
  for (int32_t p = 1; p <= max; ++p) {
    // Placeholders 1..n take the list from its n-th element down, the others the rest
    // from the end.
    const int32_t element = p <= n ? n - p : max - (p - n);
    const std::string name = ":fid" + std::to_string(p);
    if (db_vya_bind_by_name(&f->statement, name.c_str(), &f->fid_list[size_t(element)], 8, SQLT_INT, nullptr,
                            nullptr) != 0)
      return feature_failure(s, &f->statement, "db_bind_FidList_array OCI obndrv Error (%d).\n");
  }
  return 0;
}

int32_t db_prepare_feature_batch(DB_STREAM* s, int32_t id_column) {
  if (int32_t rc = db_init_feature_array(s)) return rc;
  OraFeatureArrays* f = s->sql_text.features;
  const OraSqlFetch* fetch = s->sql_text.fetch;
  const int32_t shape = id_column >= 0 ? id_column : s->query.shape_column;
  if (!fetch || shape < 0 || size_t(shape) >= fetch->columns.size()) return QO_INVALID_PARAM_VALUE;
  try {
    std::vector<int64_t> ids;
    for (int32_t row = 0; row < fetch->batch_rows; ++row)
      ids.push_back(std::max<int64_t>(db_fetch_column_id(*fetch, shape, row), 0));
    const size_t from = size_t(std::max(fetch->batch_row, 0));
    const std::vector<int64_t> list = db_feature_id_list(std::move(ids), from, f->sizes.rows);
    // The statement is bound to the list's elements: rewrite them in place.
    std::copy(list.begin(), list.end(), f->fid_list.begin());
    int32_t count = 0;
    while (count < int32_t(list.size()) && list[size_t(count)] != 0) ++count;
    f->batch_rows = f->rows_left = f->rows_total = 0;
    f->fetch_status = 0;
    if (f->query_unprepared) return db_prepare_feature_query(s, count);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_array_fetch_features(DB_STREAM* s) {
  OraFeatureArrays* f = s->sql_text.features;
  if (!f || f->query_unprepared) return QO_INVALID_POINTER;
  if (f->fetch_status == kFeatureNoData) {
    // The last rows were the batch before: the list holds nothing more.
    f->fetch_status = 0;
    f->batch_rows = f->rows_left = 0;
    return kFeatureNoData;
  }
  DB_VYA* vya = &f->statement;
  const int32_t asked = f->sizes.rows + 1;
  int32_t rc;
  if (f->rows_left == 0 && f->rows_total == 0) {
    rc = db_vya_execute_stmt(vya, asked, kExecDefault);
    f->sql.clear();
    f->sql.shrink_to_fit();
  } else {
    rc = db_vya_fetch(vya, asked);
  }
  const int64_t total = vya->row_count;
  if (rc == kFeatureNoData) {
    const int64_t came = total - f->rows_total;
    f->fetch_status = kFeatureNoData;
    f->rows_total = 0;
    f->batch_rows = f->rows_left = came;
    return came > 0 ? 0 : kFeatureNoData;
  }
  if (rc != 0) {
    if (rc < 0 && rc != QO_DB_IO_ERROR) {
      s->common.xerr = s->common.instance->common.xerr;
      return rc;
    }
    return feature_failure(s, vya, "db_array_fetch_features OCI Fetch Error (%d)\n");
  }
  f->batch_rows = f->rows_left = total - f->rows_total;
  f->rows_total = total;
  f->fetch_status = 0;
  return 0;
}

void db_free_feature_array(DB_STREAM* s) {
  OraFeatureArrays* f = s->sql_text.features;
  if (!f) return;
  if (f->pooled) {
    db_cache_release_array_buffers(s);
  } else {
    delete f;
  }
  s->sql_text.features = nullptr;
}

}  // namespace vyr::ora
