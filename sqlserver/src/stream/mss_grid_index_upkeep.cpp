// The index rows the editing streams write and delete with their features, inside the
// caller's transaction.
#include <limits>
#include <new>
#include <vector>

#include "catalog/mss_object_names.h"
#include "connection/mss_cli_profile.h"
#include "stream/mss_grid_index.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kSearchKindFeature = 3;
constexpr int32_t kSearchKindBusiness = 4;
constexpr int32_t kSearchKindPointsBusiness = 11;

}  // namespace

// Slot 0 counts the rows waiting in the insert array: db_spix_add_row raises it and a successful
// flush zeroes it. Slot 1 is a row limit taken from the stream's own sizes for the search kinds
// tested here, otherwise the index array size.
void db_spix_init_counters(DB_STREAM* stream) {
  int32_t rows = kSpixArrayRows;
  const int32_t kind = stream->fetch_kind;
  if (kind == kSearchKindFeature) rows = stream->rowset_size;
  else if ((kind == kSearchKindBusiness || kind == kSearchKindPointsBusiness) && stream->business_table_needed)
    rows = stream->array_size;
  stream->spix_counters[0] = 0;
  stream->spix_counters[1] = rows;
  stream->spix_counters[2] = stream->spix_counters[3] = 0;
}

// Must run before db_insert_feature_spix. A grid search prepared later on the same stream takes
// over the slot, so the insert then has to be prepared again.
int db_init_insert_spix(DB_STREAM* stream) {
  if (!stream || !stream->common.instance || !stream->common.layer) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  db_spix_init_counters(stream);
  // The grid search and the index insert share the statement slot.
  stream->filter_envelope[0] = stream->filter_envelope[1] = std::numeric_limits<int64_t>::max();
  // Minimums at the largest int64 and maximums at 0 form an inverted, empty envelope, so no
  // earlier search's box stays on the stream.
  stream->filter_envelope[2] = stream->filter_envelope[3] = 0;
  // With no shape record, db_grid_search_fetch refuses the stream.
  stream->shape_record = nullptr;
  vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtIndex1);
  if (!cursor) return QO_OUT_OF_MEMORY;
  int32_t pairs[14];
  // All seven values are bound as 64-bit whatever the layer's id width, which is why
  // db_insert_feature_spix passes true for wide_fid.
  for (int i = 0; i < 7; ++i) pairs[2 * i] = DB_CT_INT64, pairs[2 * i + 1] = 8;
  try {
    const Name sql = u"INSERT INTO " + db_make_spix_table_name_for_layer(stream->common.layer, true) +
                     u" (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy)     VALUES ( ?, ?, ?, ?, ?, ?, ? )";
    if (int rc = cursor->prepareParamsKind(inst, stream, sql, 7, pairs, false, kCursorPrimary)) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // This size must match the limit at which db_insert_feature_spix sends the array.
  return cursor->setArraySize(kSpixArrayRows);
}

int db_init_delete_spix(DB_STREAM* stream, int32_t n) {
  if (!stream || !stream->common.instance || !stream->common.layer) return QO_INVALID_POINTER;
  // The upper bound exists because the marker count is passed on as int16_t.
  if (n <= 0 || n > INT16_MAX) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  // Deletes have a slot of their own, so preparing one leaves the insert statement in place.
  vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtIndex2);
  if (!cursor) return QO_OUT_OF_MEMORY;
  try {
    Name sql = u"DELETE FROM " + db_make_spix_table_name_for_layer(stream->common.layer, true) +
               u" WHERE sp_fid in ( ?";
    std::vector<int32_t> pairs = {DB_CT_INT64, 8};
    // Adds one marker and one type pair per further id: n = 3 gives "( ?, ?, ?)" and six numbers
    // in pairs.
    for (int32_t i = 1; i < n; ++i) {
      sql += u", ?";
      pairs.insert(pairs.end(), {DB_CT_INT64, 8});
    }
    sql += u")";
    // Zero until the prepare succeeds, so after a failure db_execute_delete_spix refuses every
    // count.
    stream->spix_delete_ids = 0;
    if (int rc = cursor->prepareParamsKind(inst, stream, sql, int16_t(n), pairs.data(), false, kCursorPrimary))
      return rc;
    stream->spix_delete_ids = n;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_insert_feature_spix(DB_STREAM* stream, const COMPRESSED_FEATURE* feature) {
  if (!stream || !feature || !stream->common.instance || !stream->common.layer) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  const QO_LAYER* layer = stream->common.layer;
  vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtIndex1);
  if (!cursor) return QO_OUT_OF_MEMORY;
  try {
    MssGridRule rule{};
    if (int rc = db_spix_rule(inst, layer, &rule)) return rc;
    // The feature's envelope is used as it stands, without the conversion from layer coordinates
    // that the rebuild makes.
    const int64_t envelope[4] = {feature->minx, feature->miny, feature->maxx, feature->maxy};
    std::vector<MssGridCell> cells;
    const int rc = (layer->layer_mask & kLayerMaskShapeExactGrid)
                       ? S_calc_sparse_cells(rule, feature->fid, envelope, feature, &cells)
                       : db_spix_feature_cells(rule, feature->fid, envelope, &cells);
    if (rc != 0) return rc;
    for (const MssGridCell& c : cells) {
      if (int r = db_spix_add_row(*cursor, true, c, &stream->spix_counters[0])) return r;
      // Sending the array as soon as it is full leaves room for the next row. One feature's rows
      // may thus be split between two executes, and the last partial array waits until the caller
      // runs db_execute_insert_spix.
      if (stream->spix_counters[0] >= kSpixArrayRows) {
        if (int r = db_execute_insert_spix(stream)) return r;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_execute_insert_spix(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  // With nothing buffered this succeeds at once, so it can be called at the end of any edit.
  if (stream->spix_counters[0] <= 0) return 0;
  vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtIndex1);
  if (!cursor) return QO_OUT_OF_MEMORY;
  // The flush works on a copy; the stream's counter changes only after success.
  int32_t buffered = stream->spix_counters[0];
  const int rc = db_spix_flush_rows(*cursor, &buffered);
  if (rc == 0) {
    stream->spix_counters[0] = 0;
    return 0;
  }
  DB_INSTANCE* inst = stream->common.instance;
  // The DBMS code is taken before the rollback's own statements can replace it.
  const int32_t native = stream->common.xerr.dbms_code ? stream->common.xerr.dbms_code : inst->common.xerr.dbms_code;
  // Features whose index rows failed would be missing from grid searches, so the user's
  // transaction is rolled back here. Callers must expect more than this array to be undone.
  DB_trans_user_rollback(inst);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_execute_insert_spix Execute Error (%d)\n", native);
  return rc;
}

int db_execute_delete_spix(DB_STREAM* stream, int32_t n, const int64_t* ids) {
  if (!stream || !stream->common.instance || (n > 0 && !ids)) return QO_INVALID_POINTER;
  // The ids must fill the statement prepared for them, no more and no fewer.
  if (n != stream->spix_delete_ids || n <= 0) return QO_INVALID_PARAM_VALUE;
  vyr::odbc::CliCursor* cursor = db_stream_statement(stream, kStmtIndex2);
  if (!cursor) return QO_OUT_OF_MEMORY;
  int rc = 0;
  for (int32_t i = 0; i < n && rc == 0; ++i) rc = cursor->setInt64(int16_t(i + 1), 0, ids[i]);
  if (rc == 0) rc = cursor->execute();
  // Deleting no rows is a success, since a feature may have none: the rebuild writes none for an
  // empty envelope.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // Unlike the insert, a failed delete is only logged and returned; any rollback is left to the
  // caller.
  if (rc != 0)
    MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR, "db_execute_delete_spix Execute Error (%d)\n",
                     rc);
  return rc;
}

}  // namespace vyr::sqlserver
