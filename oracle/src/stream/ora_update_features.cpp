#include "stream/ora_update_features.h"

#include <new>
#include <string>

#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_grid_delete.h"
#include "stream/ora_insert_features.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

// One statement on a record of its own, its binds given by the caller; the DBMS error
// in the stream on failure.
struct FeatureStatement {
  explicit FeatureStatement(DB_INSTANCE* inst) { db_vya_init(inst, &vya); }
  ~FeatureStatement() { db_vya_free(&vya); }
  DB_VYA vya;
};

int32_t feature_update_failed(DB_STREAM* s, DB_VYA* vya, int32_t rc, const char* format) {
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, vya);
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, format, e.code);
  db_stream_set_dbms_error(s, &e);
  return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc < 0 ? rc : QO_DB_IO_ERROR;
}

// The update's own feature insert (the row statement), for a row that gets a feature it
// did not have: prepared and bound once for the change.
int32_t db_init_insert_row_feature(DB_STREAM* s, std::shared_ptr<OraLayerInsert>* kept, int32_t layer_id,
                                   OraLayerInsert** out) {
  // An update may have made the holder before any insert.
  if (!*kept || !(*kept)->layer) {
    const QO_LAYER* layer = s->common.layer;
    if (!layer || layer->layer_id != layer_id) return QO_LAYER_NOEXIST;
    auto writer = std::shared_ptr<OraLayerInsert>(new (std::nothrow) OraLayerInsert);
    if (!writer) return QO_OUT_OF_MEMORY;
    if (int32_t rc = db_init_insert_feature(s, writer.get(), layer)) return rc;
    if (int32_t rc = db_bind_insert_update_feature(s, writer.get())) return rc;
    if (*kept) writer->by_fid = (*kept)->by_fid;
    *kept = writer;
  }
  *out = kept->get();
  return 0;
}

}  // namespace

int32_t S_get_fid_xmlid_by_rowid(DB_STREAM* s, OraChangeStream* c, const std::u16string& key, int64_t row_id,
                                 int64_t* fid) {
  *fid = -1;
  FeatureStatement st(s->common.instance);
  DB_VYA* v = &st.vya;
  v->bind_count = 1;
  v->define_count = 1;
  const std::u16string sql =
      u"SELECT " + c->spatial_column + u" FROM " + c->owner + u"." + c->table + u" WHERE " + key + u" = :a1";
  if (int32_t rc = db_stream_prepare_stmt(s, v, sql.c_str())) return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
  int64_t id = row_id, found = -1;
  int16_t ind = 0;
  if (db_vya_bind_by_name(v, ":a1", &id, sizeof id, SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(v, 1, &found, sizeof found, SQLT_INT, &ind, nullptr, nullptr) != 0)
    return feature_update_failed(s, v, QO_DB_IO_ERROR, "S_get_fid_xmlid_by_rowid Error (%d)\n");
  const int32_t rc = db_vya_execute_stmt(v, 1, kExecDefault);
  if (rc == 1403) return QO_NO_ROWS_UPDATED;
  if (rc != 0) return feature_update_failed(s, v, rc, "S_get_fid_xmlid_by_rowid Error (%d)\n");
  *fid = ind == -1 ? -1 : found;
  return 0;
}

int32_t S_update_row_feature_xml(DB_STREAM* s, std::shared_ptr<OraLayerInsert>* writer, int32_t layer_id,
                                 const DB_REGINFO* reg, COMPRESSED_FEATURE* shape, int64_t fid) {
  // The feature keeps its row and its id, which other row versions may hold too; its
  // old index rows go by the delete cached for the table.
  if (!*writer) {
    *writer = std::shared_ptr<OraLayerInsert>(new (std::nothrow) OraLayerInsert);
    if (!*writer) return QO_OUT_OF_MEMORY;
  }
  std::shared_ptr<OraLayerInsert>& kept = (*writer)->by_fid;
  if (!kept) {
    const QO_LAYER* layer = s->common.layer;
    if (!layer || layer->layer_id != layer_id) return QO_LAYER_NOEXIST;
    auto f = std::shared_ptr<OraLayerInsert>(new (std::nothrow) OraLayerInsert);
    if (!f) return QO_OUT_OF_MEMORY;
    if (int32_t rc = db_init_update_feature(s, f.get(), layer, reg)) return rc;
    kept = f;
  }
  shape->fid = fid;
  const int32_t rc = db_execute_update_feature(s, kept.get(), shape, 1, &fid);
  // A row whose feature is missing from the feature table gets it again.
  if (rc == QO_NO_ROWS_UPDATED) {
    if (kept->grid)
      if (int32_t d = db_execute_delete_spix_array(s, kept->registration, 1, &fid)) return d;
    OraLayerInsert* f = nullptr;
    if (int32_t w = db_init_insert_row_feature(s, writer, layer_id, &f)) return w;
    return db_execute_insert_row_feature(s, f, shape);
  }
  if (rc != 0) return rc;
  return db_execute_insert_spix(s, kept.get());
}

int32_t S_update_features_by_rowids(DB_STREAM* s, std::shared_ptr<OraLayerInsert>* writer, int32_t layer_id,
                                    const DB_REGINFO* reg, COMPRESSED_FEATURE* shape,
                                    const std::vector<OraFeatureRowRef>& rows, size_t first, size_t count) {
  if (!*writer) {
    *writer = std::shared_ptr<OraLayerInsert>(new (std::nothrow) OraLayerInsert);
    if (!*writer) return QO_OUT_OF_MEMORY;
  }
  std::shared_ptr<OraLayerInsert>& kept = (*writer)->by_rowids;
  const bool first_batch = !kept;
  if (first_batch) {
    const QO_LAYER* layer = s->common.layer;
    if (!layer || layer->layer_id != layer_id) return QO_LAYER_NOEXIST;
    kept = std::shared_ptr<OraLayerInsert>(new (std::nothrow) OraLayerInsert);
    if (!kept) return QO_OUT_OF_MEMORY;
  }
  std::vector<std::u16string> rowids;
  std::vector<int64_t> fids;
  for (size_t k = first; k < first + count; ++k) {
    rowids.push_back(rows[k].feature_rowid);
    fids.push_back(rows[k].fid);
  }
  int32_t rc = db_init_update_features(s, kept.get(), s->common.layer, reg, first_batch, rowids);
  if (rc == 0) rc = db_execute_update_feature(s, kept.get(), shape, int32_t(count), fids.data());
  // A writer that failed its first preparation is made again by the next update.
  if (rc != 0 && first_batch) kept.reset();
  return rc;
}

int32_t S_update_features_grid_rows(DB_STREAM* s, std::shared_ptr<OraLayerInsert>* writer) {
  if (!*writer || !(*writer)->by_rowids) return 0;
  return db_execute_insert_spix(s, (*writer)->by_rowids.get());
}

int32_t S_insert_row_feature_xml(DB_STREAM* s, std::shared_ptr<OraLayerInsert>* writer, int32_t layer_id,
                                 COMPRESSED_FEATURE* shape, int64_t* fid) {
  OraLayerInsert* f = nullptr;
  if (int32_t rc = db_init_insert_row_feature(s, writer, layer_id, &f)) return rc;
  const int64_t id = db_stream_get_next_fid(s, 1);
  if (id < 0) {
    if (id == QO_DB_IO_ERROR) s->common.xerr = s->common.instance->common.xerr;
    return int32_t(id);
  }
  shape->fid = id;
  *fid = id;
  return db_execute_insert_row_feature(s, f, shape);
}

// The rows of the condition that hold a feature, read with the feature table under the
// spatial column's name (a condition may name its columns).
std::u16string S_build_select_existing_sql(const OraChangeStream& c) {
  const std::u16string t = c.owner + u"." + c.table, column = c.spatial_column;
  return u"SELECT " + t + u".ROWID, " + t + u"." + column + u", " + column + u".ROWID FROM " + t + u", " +
         c.feature_table + u" " + column +
         u" WHERE " + (c.where.empty() ? u"" : u"(" + c.where + u") AND ") + t + u"." + column + u" IS NOT NULL AND " +
         t + u"." + column + u" = " + column + u".FID";
}

// The rows of the condition with their documents' ids, the ids first.
std::u16string S_build_select_existing_xml_sql(const OraChangeStream& c, const std::vector<int16_t>& xml) {
  const std::u16string t = c.owner + u"." + c.table;
  std::u16string sql = u"SELECT DISTINCT ";
  for (int16_t i : xml) sql += t + u"." + c.columns[size_t(i)] + u",";
  sql += t + u".ROWID FROM " + t;
  return c.where.empty() ? sql : sql + u" WHERE (" + c.where + u")";
}

// The rows of the condition without a feature.
std::u16string S_build_select_no_feature_sql(const OraChangeStream& c) {
  return u"SELECT ROWID, -1 FROM " + c.owner + u"." + c.table + u" WHERE " +
         (c.where.empty() ? u"" : u"(" + c.where + u") AND ") + c.spatial_column + u" IS NULL";
}

namespace {

// Runs the prepared select and hands each fetched row's slot in the batch to `take`,
// batch by batch, until the rows run out.
template <typename Take>
int32_t fetch_in_batches(DB_STREAM* s, DB_VYA* v, int32_t batch, Take take) {
  int64_t before = 0;
  int32_t rc = db_vya_execute_stmt(v, batch, kExecDefault);
  for (;;) {
    if (rc != 0 && rc != 1403)
      return feature_update_failed(s, v, rc, "S_update_existing_features_xml: OCI Execute/Fetch Error (%d).\n");
    const int64_t total = db_vya_get_row_count(v);
    for (int64_t i = 0; i < total - before && i < batch; ++i) take(size_t(i));
    before = total;
    if (rc == 1403) return 0;
    rc = db_vya_fetch(v, batch);
  }
}

int32_t select_feature_rows(DB_STREAM* s, OraChangeStream* c, bool with_feature, std::vector<OraFeatureRowRef>* rows) {
  rows->clear();
  constexpr int32_t kBatch = 100;
  const std::u16string sql = with_feature ? S_build_select_existing_sql(*c) : S_build_select_no_feature_sql(*c);
  FeatureStatement st(s->common.instance);
  DB_VYA* v = &st.vya;
  const bool parameters = !c->where.empty() && s->sql_text.param_count > 0;
  v->bind_count = parameters ? s->sql_text.param_count : 0;
  v->define_count = with_feature ? 3 : 2;
  if (int32_t rc = db_stream_prepare_stmt(s, v, sql.c_str())) return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
  VYRWCHAR ids[kBatch][kRowIdChars + 1] = {}, feature_ids[kBatch][kRowIdChars + 1] = {};
  uint16_t lengths[kBatch] = {}, feature_lengths[kBatch] = {};
  int64_t fids[kBatch] = {};
  int16_t fid_ind[kBatch] = {};
  if (db_vya_define_by_pos(v, 1, ids, int32_t(sizeof ids[0]), SQLT_CHR, nullptr, lengths, nullptr) != 0 ||
      db_vya_define_by_pos(v, 2, fids, sizeof(int64_t), SQLT_INT, fid_ind, nullptr, nullptr) != 0 ||
      (with_feature && db_vya_define_by_pos(v, 3, feature_ids, int32_t(sizeof feature_ids[0]), SQLT_CHR, nullptr,
                                            feature_lengths, nullptr) != 0))
    return feature_update_failed(s, v, QO_DB_IO_ERROR, "S_init_select_existing_features_xml: OCI Define Error (%d).\n");
  if (parameters)
    if (int32_t rc = db_stream_set_parameter_values(s, v)) return rc;
  return fetch_in_batches(s, v, kBatch, [&](size_t i) {
    OraFeatureRowRef row;
    const size_t n = lengths[i] ? lengths[i] / sizeof(VYRWCHAR) : std::char_traits<char16_t>::length(ids[i]);
    row.rowid.assign(ids[i], n < size_t(kRowIdChars) ? n : size_t(kRowIdChars));
    row.fid = with_feature && fid_ind[i] != -1 ? fids[i] : -1;
    if (with_feature) {
      const size_t m = feature_lengths[i] ? feature_lengths[i] / sizeof(VYRWCHAR)
                                          : std::char_traits<char16_t>::length(feature_ids[i]);
      row.feature_rowid.assign(feature_ids[i], m < size_t(kRowIdChars) ? m : size_t(kRowIdChars));
    }
    rows->push_back(std::move(row));
  });
}

}  // namespace

int32_t S_init_select_existing_features_xml(DB_STREAM* s, OraChangeStream* c, std::vector<OraFeatureRowRef>* rows) {
  return select_feature_rows(s, c, true, rows);
}

int32_t S_init_select_existing_xml(DB_STREAM* s, OraChangeStream* c, const std::vector<int16_t>& xml,
                                   std::vector<OraFeatureRowRef>* rows) {
  rows->clear();
  constexpr int32_t kBatch = 100;
  const size_t k = xml.size();
  FeatureStatement st(s->common.instance);
  DB_VYA* v = &st.vya;
  const bool parameters = !c->where.empty() && s->sql_text.param_count > 0;
  v->bind_count = parameters ? s->sql_text.param_count : 0;
  v->define_count = int32_t(k) + 1;
  const std::u16string sql = S_build_select_existing_xml_sql(*c, xml);
  if (int32_t rc = db_stream_prepare_stmt(s, v, sql.c_str())) return rc > 0 ? db_map_execute_error(s->common.instance, rc) : rc;
  std::vector<int32_t> ids(k * kBatch, 0);
  std::vector<int16_t> id_ind(k * kBatch, 0);
  VYRWCHAR rowids[kBatch][kRowIdChars + 1] = {};
  uint16_t lengths[kBatch] = {};
  for (size_t j = 0; j < k; ++j)
    if (db_vya_define_by_pos(v, int32_t(j) + 1, &ids[j * kBatch], sizeof(int32_t), SQLT_INT, &id_ind[j * kBatch],
                             nullptr, nullptr) != 0)
      return feature_update_failed(s, v, QO_DB_IO_ERROR, "S_init_select_existing_features_xml: OCI Define Error (%d).\n");
  if (db_vya_define_by_pos(v, int32_t(k) + 1, rowids, int32_t(sizeof rowids[0]), SQLT_CHR, nullptr, lengths, nullptr) != 0)
    return feature_update_failed(s, v, QO_DB_IO_ERROR, "S_init_select_existing_features_xml: OCI Define Error (%d).\n");
  if (parameters)
    if (int32_t rc = db_stream_set_parameter_values(s, v)) return rc;
  return fetch_in_batches(s, v, kBatch, [&](size_t i) {
    OraFeatureRowRef row;
    const size_t n = lengths[i] ? lengths[i] / sizeof(VYRWCHAR) : std::char_traits<char16_t>::length(rowids[i]);
    row.rowid.assign(rowids[i], n < size_t(kRowIdChars) ? n : size_t(kRowIdChars));
    for (size_t j = 0; j < k; ++j) row.doc_ids.push_back(id_ind[j * kBatch + i] == -1 ? -1 : ids[j * kBatch + i]);
    rows->push_back(std::move(row));
  });
}

int32_t S_init_select_non_existent_features_xml(DB_STREAM* s, OraChangeStream* c,
                                                std::vector<OraFeatureRowRef>* rows) {
  return select_feature_rows(s, c, false, rows);
}

}  // namespace vyr::ora
