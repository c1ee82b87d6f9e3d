// The area the rows of a list of row ids cover, in system units, for the automatic area
// lock of a delete or update by ids: feature ids through the feature table, other row
// ids in conditions of 150 over the layer's table.
#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "stream/ora_stream.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kIdListBatch = 150;

// Grows one envelope over all batches and returns 0 or the first error. With no ids, or when no
// batch has an extent, the envelope stays inverted (minimum above maximum), which callers must
// take as empty.
int32_t id_list_envelope(DB_STREAM* s, const DB_REGINFO* reg, const QO_LAYER* layer, const int64_t* ids,
                               int32_t count, int64_t envelope[4]) {
  if (!s || !s->common.instance || !reg || !layer || !envelope || (count > 0 && !ids)) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  // The column name goes into the condition as plain text, so it is checked before it is used.
  if (int rc = vyr::ora::db_ddl_name_check(reg->rowid_column)) return rc;
  // The minima start at the highest value and the maxima at 0, so the first part found replaces
  // them, given system units that are not negative.
  envelope[0] = envelope[1] = std::numeric_limits<int64_t>::max();
  envelope[2] = envelope[3] = 0;
  if (count <= 0) return 0;
  // The row ids are the feature ids.
  if (std::u16string(reg->rowid_column) == layer->spatial_column)
    return DB_envelope_get_by_fids(s, layer, count, ids, envelope);
  VYRWCHAR table[vyr::ora::kOwnerPartUnits + 1 + vyr::ora::kTablePartUnits + 1] = {};
  if (int rc = DB_table_make_name(reg->database_name, reg->owner, reg->table_name, table)) return rc;
  const VYRWCHAR* names[1] = {table};
  // 400 ids make three queries, of 150, 150 and 100 ids.
  for (int32_t first = 0; first < count; first += kIdListBatch) {
    std::u16string condition = std::u16string(reg->rowid_column) + u" IN (";
    for (int32_t i = first; i < count && i < first + kIdListBatch; ++i)
      condition += (i > first ? u"," : u"") + vyr::core::widen(std::to_string(ids[i]));
    condition += u")";
    DB_QUERYINFO q{};
    // The query info holds only pointers, so names and condition must outlive the call below.
    q.table_count = 1, q.tables = names, q.where = condition.c_str();
    double extent[4];
    if (int rc = DB_layer_calculate_envelope(inst, layer, &q, nullptr, 0, extent, nullptr, nullptr)) {
      // The calculation reports on the instance, while the caller looks for error details on the
      // stream.
      s->common.xerr = inst->common.xerr;
      return rc;
    }
    // An inverted extent has nothing to add, and converting it would spoil the running minima and
    // maxima.
    if (extent[0] > extent[2] || extent[1] > extent[3]) continue;
    int64_t part[4];
    if (int rc = vyr::common::db_envelope_to_system(layer, extent, part)) return rc;
    envelope[0] = std::min(envelope[0], part[0]), envelope[1] = std::min(envelope[1], part[1]);
    envelope[2] = std::max(envelope[2], part[2]), envelope[3] = std::max(envelope[3], part[3]);
  }
  return 0;
}

}  // namespace

extern "C" {

int DB_envelope_get_id_list(DB_STREAM* stream, const DB_REGINFO* registration, const QO_LAYER* layer,
                            const int64_t* row_ids, int32_t count, int64_t envelope[4]) {
  // An exception must not leave a function with C linkage, so running out of memory becomes a
  // return code.
  try {
    return id_list_envelope(stream, registration, layer, row_ids, count, envelope);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
