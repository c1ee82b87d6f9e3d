#include <vyr/common/spatial_filter.h>

#include <vyr/errors.h>
#include <vyr/shape/errors.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include <cstdlib>

namespace {

// Shape-library answers as product codes; out of memory is -12 here.
int32_t map_kx(int32_t rc) {
  int32_t m = MUB_map_shape_error_to_vyr(rc);
  return m == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : m;
}

int32_t kx_method(const QO_FILTER& f) { return KxsMethodFromClient(f.method); }

bool envelope_only(const QO_FILTER& f) { return f.method < 2; }

// Prepares a feature for the shape comparisons, once.
int32_t prepare_feature(COMPRESSED_FEATURE* shape, const int64_t* envelope, const QO_LAYER* layer) {
  int32_t rc = MUB_feature_uncompress(1, shape, layer);
  if (rc == 0) rc = KxsShapeGenerateParametricPts(shape);
  if (rc) return map_kx(rc);
  if (envelope) {
    shape->minx = envelope[0];
    shape->miny = envelope[1];
    shape->maxx = envelope[2];
    shape->maxy = envelope[3];
    return 0;
  }
  rc = KxsNvelop(shape);
  return rc ? map_kx(rc) : 0;
}

}  // namespace

int32_t db_spatial_filters_make(int16_t count, const QO_FILTER* filters, SPATIAL_SEARCH_RECORD** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  if (count <= 0) return 0;
  if (!filters) return QO_INVALID_POINTER;
  auto* recs = static_cast<SPATIAL_SEARCH_RECORD*>(std::calloc(count, sizeof(SPATIAL_SEARCH_RECORD)));
  if (!recs) return QO_OUT_OF_MEMORY;
  *out = recs;
  for (int16_t j = 0; j < count; ++j) {
    if (filters[j].filter_kind != QO_FILTER_KIND_SHAPE) return QO_NOT_SHAPE_FILTER;
    recs[j].shape = filters[j].shape;
    int32_t m = kx_method(filters[j]);
    recs[j].method = m >= 0 ? m + 1 : 0;  // 0: unknown, envelope answers stay open
  }
  return 0;
}

void db_spatial_filters_free(int16_t count, const QO_FILTER*, SPATIAL_SEARCH_RECORD* records) {
  if (!records) return;
  for (int16_t j = 0; j < count; ++j) KxsSearchRecordRelease(&records[j]);
  std::free(records);
}

int32_t db_spatial_test_envelopes(int32_t row_count, const int64_t* candidates, SPATIAL_FILTER_GROUP* group,
                                  int32_t** results, int32_t* kept, int64_t* ids) {
  if (kept) *kept = 0;
  if (!kept || !group || !ids || (row_count > 0 && !candidates)) return QO_INVALID_POINTER;
  if (group->count > 0 && (!group->filters || !group->records)) return QO_INVALID_POINTER;
  int32_t k = 0;
  for (int32_t i = 0; i < row_count; ++i) {
    const int64_t* row = candidates + 7 * static_cast<int64_t>(i);
    const int64_t* env = row + 3;  // min x, min y, max x, max y
    bool rejected = false;
    for (int16_t j = 0; j < group->count && !rejected; ++j) {
      const QO_FILTER& f = group->filters[j];
      const COMPRESSED_FEATURE* s = f.shape;
      // Envelopes that only touch (equal coordinates) overlap.
      bool disjoint = s->maxx < env[0] || s->maxy < env[1] || env[2] < s->minx || env[3] < s->miny;
      if (disjoint && f.truth) {
        rejected = true;
        break;
      }
      if (!disjoint && envelope_only(f) && !f.truth) {
        rejected = true;
        break;
      }
      if (results) results[k][j] = 0;
      if (envelope_only(f)) continue;
      int32_t a = KxsEnvSect(&group->records[j], env);
      if (a < 0) {
        *kept = k;
        return map_kx(a);
      }
      if (a == KX_ENV_OPEN) continue;
      if (!f.truth) {
        rejected = a == KX_ENV_HOLDS;
      } else if (a == KX_ENV_CANNOT_HOLD) {
        rejected = true;
      } else if (a == KX_ENV_HOLDS && results) {
        results[k][j] = DB_SPATIAL_ENVELOPE_PROVEN;
      }
    }
    if (!rejected) ids[k++] = row[0];
  }
  *kept = k;
  return 0;
}

int32_t db_spatial_test_shapes(int32_t row_count, COMPRESSED_FEATURE** shapes, const int64_t* envelopes,
                               int32_t uncompress, const QO_LAYER* layer, SPATIAL_FILTER_GROUP* group,
                               int32_t** results, int32_t* kept, int64_t* ids) {
  if (kept) *kept = 0;
  if (!kept || !group || !ids || (row_count > 0 && !shapes)) return QO_INVALID_POINTER;
  if (group->count > 0 && (!group->filters || !group->records)) return QO_INVALID_POINTER;
  int32_t k = 0;
  char relation[KX_RELATION_BUFFER_SIZE];
  for (int32_t i = 0; i < row_count; ++i) {
    COMPRESSED_FEATURE* shape = shapes[i];
    bool prepared = !uncompress;
    bool rejected = false;
    for (int16_t j = 0; j < group->count && !rejected; ++j) {
      const QO_FILTER& f = group->filters[j];
      SPATIAL_SEARCH_RECORD* rec = &group->records[j];
      int32_t local = 0;
      int32_t* result = results && results[i] ? &results[i][j] : &local;
      if (!prepared && (!envelope_only(f) || group->relation_detail == 1)) {
        int32_t rc = prepare_feature(shape, envelopes ? envelopes + 4 * static_cast<int64_t>(i) : nullptr, layer);
        if (rc) {
          *kept = k;
          return rc;
        }
        prepared = true;
      }
      if (envelope_only(f) || *result != 0) {
        // Decided already; only the relation is recorded when asked.
        if (group->relation_detail) KxsSrchComp(rec, shape, KX_SM_INTERSECTS, result, relation, 1);
        continue;
      }
      int32_t method = kx_method(f);
      int32_t m = map_kx(KxsSrchComp(rec, shape, method, result, relation, group->relation_detail));
      if (method == KX_SM_RELATE && m == 0) {
        int32_t e = KxEvaluateRelation(KxShapeGetType(f.shape), KxShapeGetType(shape), *result, relation, f.relation);
        if (e == 1) {
          m = 0;
        } else if (e == 0) {
          m = -1;
        } else {
          m = map_kx(e);
          if (m == -1) m = QO_RELATION_EVALUATION;
        }
      }
      if (f.truth) {
        if (m == -1) {
          rejected = true;
          continue;
        }
      } else {
        if (m == 0) {
          rejected = true;
          continue;
        }
        if (m == -1) continue;
      }
      // A failed comparison is an error in both truth modes, never a silent hit.
      if (m != 0) {
        *kept = k;
        return m;
      }
    }
    if (!rejected) ids[k++] = shape->fid;
  }
  *kept = k;
  return 0;
}
