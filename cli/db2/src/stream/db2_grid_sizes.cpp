// Grid sizes of a layer's Spatial Extender index, proposed from its shapes, and the index
// made again: a layer of
// points spread evenly gets one level from its density (common's rule, fed DB2's row
// count); any other layer, or points too close for that, feeds the envelope of every
// shape to the core library's estimator, a block of rows at a time.
#include <cstdio>
#include <new>
#include <span>
#include <string>

#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "stream/db2_stream.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_point_grid.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/layer.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

// Rows asked for per block when the envelopes are read.
constexpr int32_t kEnvelopeRows = 250;
// Any one of these eflags bits keeps a layer from the point density rule and sends it straight to
// the estimator.
constexpr int32_t kNotPoints = 0x4 | 0x8 | 0x10 | 0x40000;

// Names ready to be put into statement text; table already holds owner and table joined by a dot.
struct GridNames {
  Text table, column;
};

// False when any of the three names comes back empty; column may have been set by then, so n is to
// be used only after true.
bool grid_names(const QO_LAYER& l, GridNames* n) {
  const Text owner = db_statement_part(vyr::core::wstr(l.owner)), table = db_statement_part(vyr::core::wstr(l.table_name));
  n->column = db_statement_part(vyr::core::wstr(l.spatial_column));
  if (owner.empty() || table.empty() || n->column.empty()) return false;
  n->table = owner + u"." + table;
  return true;
}

// Copies the cursor's last error to the instance and the log. The caller gets QO_DB_IO_ERROR
// whatever the native code was, so the detail is found only there.
int statement_failure(DB_INSTANCE* inst, const vyr::odbc::CliCursor& st) {
  const vyr::common::CursorError& e = st.lastError();
  db_instance_set_cursor_xerr(inst, e);
  const Text state = vyr::core::widen(e.sqlstate);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                   "DB_layer_calculate_grid_sizes Error: %d, %U\nDB_layer_calculate_grid_sizes: %U\n", int(e.native),
                   state.c_str(), e.message.c_str());
  return QO_DB_IO_ERROR;
}

// Counts rows whose shape is not NULL. A failed prepare returns its own code; later failures go
// through statement_failure.
int count_shapes(DB_INSTANCE* inst, const GridNames& n, int64_t* rows) {
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, u"SELECT COUNT(*) FROM " + n.table + u" where " + n.column + u" IS NOT NULL",
                         std::span<const vyr::common::CursorParam>(), false);
  if (rc != 0) return rc;
  int null = 0;
  if ((rc = st.execute()) == 0) rc = st.getInt64(1, &null, rows);
  // A result without a row counts as zero shapes, not as an error.
  if (rc == QO_NO_MORE_ROWS) *rows = 0, rc = 0;
  return rc == 0 ? 0 : statement_failure(inst, st);
}

// Feeds one envelope per non-NULL shape to the estimator, then asks it for the three sizes.
int estimated(DB_INSTANCE* inst, const QO_LAYER& l, const GridNames& n, double* g1, double* g2, double* g3) {
  MUB_LAYER_GRID* grid = nullptr;
  // The library's -999 becomes QO_OUT_OF_MEMORY; its other codes pass through unchanged.
  if (int32_t rc = MUB_LayerGrid_create_from_coordref(l.coordref, &grid)) return rc == -999 ? int(QO_OUT_OF_MEMORY) : rc;
  // Frees the estimator on every way out, including an exception from the string building below.
  struct Free {
    MUB_LAYER_GRID* g;
    ~Free() { MUB_LayerGrid_free(g); }
  } release{grid};
  Text sql = u"SELECT ";
  // "SELECT " is 7 characters long, so the first function gets no comma and the next three do.
  // Their order, min x, min y, max x, max y, is the order in which e is filled and passed on.
  for (const char16_t* f : {u"ST_MinX", u"ST_MinY", u"ST_MaxX", u"ST_MaxY"})
    sql += Text(sql.size() > 7 ? u"," : u"") + u"DB2GSE." + f + u"(" + n.column + u")";
  sql += u" FROM " + n.table + u" WHERE " + n.column + u" IS NOT NULL";
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, std::span<const vyr::common::CursorParam>(), false);
  if (rc != 0) return rc;
  bool any = false;
  // executeRowset already stands on the first row, so the body reads before fetch is called. The
  // normal end is QO_NO_MORE_ROWS, not 0.
  for (rc = st.executeRowset(kEnvelopeRows); rc == 0; rc = st.fetch()) {
    double e[4] = {};
    int null = 0;
    for (int i = 0; i < 4 && rc == 0; ++i) rc = st.getDouble(i + 1, &null, &e[i]);
    if (rc == 0 && (rc = MUB_LayerGrid_apply_envelope(grid, e[0], e[1], e[2], e[3])) != 0) break;
    if (rc != 0) break;
    any = true;
  }
  if (rc != QO_NO_MORE_ROWS) return statement_failure(inst, st);
  if ((rc = MUB_LayerGrid_get_grid_sizes(grid, g1, g2, g3)) != 0) return rc;
  // No shapes and a zero first size is answered as QO_NO_SPATIAL_COLUMN; a nonzero size stands
  // even when no row was read.
  return !any && *g1 == 0 ? int(QO_NO_SPATIAL_COLUMN) : 0;
}

}  // namespace
}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

// Once the pointers are checked the three sizes are zeroed, so later failures that set nothing
// leave zeros. The point rule fills only grid1, which leaves a single level with grid2 and grid3
// at 0.
int DB_layer_calculate_grid_sizes(DB_STREAM* stream, QO_LAYER* layer, double* grid1, double* grid2, double* grid3) {
  if (!layer || !grid1 || !grid2 || !grid3) return QO_INVALID_POINTER;
  *grid1 = *grid2 = *grid3 = 0;
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    db_instance_xerr_clear(inst);
    GridNames names;
    if (!grid_names(*layer, &names)) return QO_INVALID_NAME;
    if (!(layer->eflags & kNotPoints)) {
      // The count is handed over as a callback. Zero rows turn into an error here, so an empty
      // layer ends with QO_NO_SPATIAL_COLUMN when the rule passes that code on.
      const int rc = vyr::common::db_layer_point_grid(inst, layer, [&](int64_t* rows) {
        const int counted = count_shapes(inst, names, rows);
        return counted == 0 && *rows == 0 ? int(QO_NO_SPATIAL_COLUMN) : counted;
      }, grid1);
      // Only success with grid1 still 0 goes on to the estimator; an error or a found size ends
      // here.
      if (rc != 0 || *grid1 != 0) return rc;
    }
    return estimated(inst, *layer, names, grid1, grid2, grid3);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes a return code, since callers reach this function through a C
    // interface.
    return QO_OUT_OF_MEMORY;
  }
}

// The layer's grid index made again: dropped (one already gone is what is asked), made
// with the layer's sizes, committed.
int DB_layer_generate_spix(DB_STREAM* stream, QO_LAYER* layer) {
  if (!layer) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    (void)DB_layer_disable_attr_indices(inst, layer->layer_id);
    // Runs after the drop, whose result is ignored; a failure here returns before the commit.
    if (int rc = DB_layer_enable_attr_indices(inst, layer)) return rc;
    if (int rc = DB_trans_updt_commit(inst)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Performing commit\n", rc);
      return rc;
    }
    // Printed only after the commit went through, and flushed at once so that it shows even when
    // stdout is buffered.
    std::printf("Generated Spatial Index\n");
    std::fflush(stdout);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// DB2 keeps no statistics of its grid index this could read.
int DB_layer_sp_stats(DB_INSTANCE*, QO_LAYER*, void*) { return QO_OPERATION_NOT_AVAILABLE; }

}  // extern "C"
