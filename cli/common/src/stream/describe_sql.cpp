// The described columns of a stream's statement.
#include "vyr/cli/stream/describe_sql.h"

#include <cstdlib>

#include "vyr/backend/raster_storage.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {
namespace {

bool is_long_type(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// The registration's raster column, as the raster catalogue records it, becomes a raster
// column of the list.
void mark_raster_column(DB_STREAM* stream, StreamRecord* s, const DB_REGINFO* reg, int16_t count, DB_COLUMN_DEF* list,
                        const DescribeSqlCalls& calls) {
  // Set before the early returns, so a registration without a raster, or a failed lookup, leaves
  // no index from an earlier describe.
  s->raster_column = -1;
  if (!reg || !(reg->object_flags & DB_REG_RASTER)) return;
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string table = calls.registration_table(*reg);
  QO_RASTERCOLUMN column{};
  const std::u16string user = calls.current_user(inst);
  const int rc = DB_rastercolumn_get_info_by_name(inst, stream, table.c_str(), nullptr, user.c_str(), &column);
  // Freed ahead of the result check, so a reference filled in by the call is released on failure
  // too. The record starts zeroed, which makes the null test valid.
  if (column.coordref) KxCoordRefFree(column.coordref);
  if (rc != 0) return;  // no raster column recorded: the column stays what the DBMS said
  for (int16_t i = 0; i < count; ++i) {
    DB_COLUMN_DEF& d = list[i];
    // Only an integer or blob column can stand for the raster; a column of another type is passed
    // over even if its name matches.
    if (d.type != DB_CT_INTEGER && d.type != DB_CT_BLOB) continue;
    if (calls.compare_names(inst, d.name, column.column_name) != 0) continue;
    d.type = DB_CT_RASTER;
    d.size = 0;
    d.decimal_digits = 0;
    s->raster_column = i;
    vyr::core::wcopy(s->raster_column_name, DB_COLUMN_NAME_LEN, vyr::core::wstr(d.name));
    return;
  }
}

}  // namespace

int db_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* registration, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds, const DescribeSqlCalls& calls) {
  // The stream reads the caller's definitions at every fetch: they must be asked for.
  if (!stream || !count || !defs) return QO_INVALID_POINTER;
  // The stream's column state is cleared before anything can fail, so a failed describe leaves no
  // pointer to an old list. That list is not freed here: the same pointer was handed to the
  // caller.
  StreamRecord* s = calls.record(stream);
  vyr_xerr_clear(&s->common.xerr);
  *count = 0;
  *defs = nullptr;
  if (layers) *layers = nullptr;
  s->column_count = 0;
  s->columns = nullptr;
  s->raster_column = -1;
  if (s->common.desc_entry && calls.layer_query(stream)) {
    // The describe cache's select list; the statement need not be prepared yet.
    if (spatial_kinds) *spatial_kinds = nullptr;
    return calls.describe_layer_query(stream, count, defs, layers);
  }
  vyr::odbc::CliCursor* c = calls.main_statement(stream);
  int16_t n = 0;
  DB_COLUMN_DEF* list = nullptr;
  // A stream without a main statement gives the same answer as one without columns.
  int rc = c ? c->getColumnDefs(&n, &list, nullptr, nullptr) : QO_NOTHING_TO_DESCRIBE;
  if (rc != 0) return rc;
  if (const LayerQueryTables* q = calls.layer_query(stream)) {
    // The hidden columns the shape readers need stand behind the caller's.
    const int hidden = q->feature_columns + q->extra_columns + (q->log_column_appended ? 1 : 0);
    // With 12 columns fetched, 8 feature columns, 1 extra and the log column, 10 are hidden and
    // the caller sees 2. If nothing remains, n is 0 and the next step frees the list and reports
    // nothing to describe.
    n = static_cast<int16_t>(n > hidden ? n - hidden : 0);
    // Marking comes before the list is taken, because the shape count there relies on the types
    // set here.
    calls.mark_layer_columns(stream, n, list);
  }
  return db_stream_take_column_list(stream, registration, n, list, count, defs, layers, spatial_kinds, calls);
}

// Takes over the list: it is freed on each error return, and on success it goes to both the caller
// and the stream.
int db_stream_take_column_list(DB_STREAM* stream, const DB_REGINFO* registration, int16_t n, DB_COLUMN_DEF* list,
                               int16_t* count, DB_COLUMN_DEF** defs, QO_LAYER*** layers, int32_t** spatial_kinds,
                               const DescribeSqlCalls& calls) {
  StreamRecord* s = calls.record(stream);
  // This hands out the stream's own array, not a copy.
  if (spatial_kinds) *spatial_kinds = s->column_spatial_types;
  if (n == 0) {
    std::free(list);
    return QO_NOTHING_TO_DESCRIBE;
  }
  if (layers) {
    *layers = static_cast<QO_LAYER**>(std::calloc(size_t(n), sizeof(QO_LAYER*)));
    if (!*layers) {
      std::free(list);
      return QO_OUT_OF_MEMORY;
    }
  }
  // Row-id kinds: the registration's row-id column, when it has one.
  const bool rowid = registration && (registration->object_flags & 1);
  // Only the first column with the row-id name gets a row-id kind; a second one of that name keeps
  // 3.
  bool rowid_found = false;
  int shapes = 0;
  for (int16_t i = 0; i < n; ++i) {
    DB_COLUMN_DEF& d = list[i];
    d.rowid_kind = 3;
    if (rowid && !rowid_found && calls.compare_names(s->common.instance, d.name, registration->rowid_column) == 0) {
      const bool user_set = registration->object_flags & 2;
      const bool wide = registration->object_flags & 0x10;
      // Traced from object_flags: 0x1 gives 2, 0x3 gives 1, 0x11 gives 5 and 0x13 gives 4.
      d.rowid_kind = static_cast<int16_t>(user_set ? (wide ? 4 : 1) : (wide ? 5 : 2));
      rowid_found = true;
    }
    // A long type of unknown length, reported as -1, gets the largest 32-bit signed size, so
    // readers see a positive limit. Known sizes stay.
    if (is_long_type(d.type) && d.size == -1) d.size = 2147483647;
    if (d.type == DB_CT_SHAPE) {
      ++shapes;
      s->shape_column = i;
      // The slot borrows the stream's layer pointer. The slots of other columns stay null from
      // calloc.
      if (layers) (*layers)[i] = s->common.layer;
    }
  }
  // The stream has room for a single shape column index, so two shapes can't be served. Both
  // arrays are released, and the stream's list pointer has not been set yet.
  if (shapes > 1) {
    std::free(list);
    if (layers) {
      std::free(*layers);
      *layers = nullptr;
    }
    return QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  mark_raster_column(stream, s, registration, n, list, calls);
  // Set only once nothing can fail any more. The stream and the caller now share one array, so the
  // caller must keep it alive while it fetches.
  s->column_count = n;
  s->columns = list;
  *count = n;
  *defs = list;
  return 0;
}

}  // namespace vyr::cli
