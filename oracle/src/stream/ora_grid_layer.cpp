// Layer-wide work on a binary layer's grid index: the grid sizes proposed from the
// features' envelopes, and the statistics of the index rows. The cell and counting rules
// are common's; this file reads the rows.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "stream/ora_grid_layer.h"
#include "stream/ora_stream.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/grid_cells.h"
#include "vyr/common/grid_stats.h"
#include "vyr/common/layer_point_grid.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/shape/layer.h"

namespace vyr::ora {

int db_grid_estimate_from_envelopes(DB_INSTANCE* inst, const KxCoordRef* ref, std::u16string_view sql,
                                    const char* error_format, double* g1, double* g2, double* g3) {
  MUB_LAYER_GRID* grid = nullptr;
  if (int32_t rc = MUB_LayerGrid_create_from_coordref(ref, &grid)) return rc == -999 ? QO_OUT_OF_MEMORY : rc;
  struct Free {
    MUB_LAYER_GRID* g;
    ~Free() { MUB_LayerGrid_free(g); }
  } release{grid};
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc != 0) return rc;
  bool any = false;
  for (rc = c.execute(); rc == 0; rc = c.fetch()) {
    double e[4] = {};
    int ind = 0;
    bool null = false;
    for (int i = 0; i < 4 && rc == 0; ++i) {
      rc = c.getDouble(i + 1, &ind, &e[i]);
      null = null || ind != 0;
    }
    if (rc != 0) break;
    // The extent of a table without values is a row of NULLs, not an envelope at 0.
    if (null) continue;
    if ((rc = MUB_LayerGrid_apply_envelope(grid, e[0], e[1], e[2], e[3])) != 0) break;
    any = true;
  }
  if (rc != QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, error_format, int(c.lastError().native));
    return QO_DB_IO_ERROR;
  }
  if ((rc = MUB_LayerGrid_get_grid_sizes(grid, g1, g2, g3)) != 0) return rc;
  return any ? 0 : int(QO_NO_SPATIAL_COLUMN);
}

namespace {

using Text = std::u16string;

constexpr int32_t kGridBinaryKinds = 0x1000000 | 0x10000000 | 0x2000000;
constexpr int32_t kGridStGeometry = 0x4000000, kGridSdoGeometry = 0x8000000;
constexpr int32_t kGridPoints = 0x2, kGridMultiversioned = 0x8;
constexpr int32_t kGridNotPoints = 0x4 | 0x8 | 0x10 | 0x40000;

// F<n> and S<n>, qualified with the owner when the layer is another user's.
Text grid_table(DB_INSTANCE* inst, const QO_LAYER& l, const char16_t* prefix) {
  const Text bare = prefix + vyr::common::db_decimal(l.layer_id);
  return inst->current_user == Text(l.owner) ? bare : Text(l.owner) + u"." + bare;
}

int log_failure(DB_INSTANCE* inst, const char* message, const OraCursor& c) {
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, int(c.lastError().native));
  return QO_DB_IO_ERROR;
}

// The table whose rows are the layer's shapes: the business table of a native kind.
Text grid_shape_rows(DB_INSTANCE* inst, const QO_LAYER& l) {
  if (l.eflags & (kGridStGeometry | kGridSdoGeometry)) return Text(l.owner) + u"." + Text(l.table_name);
  return grid_table(inst, l, u"F");
}

// A layer of points spread evenly: one level holding about one feature a cell.
int point_density(DB_INSTANCE* inst, const QO_LAYER* l, double* g1) {
  return vyr::common::db_layer_point_grid(inst, l, [&](int64_t* rows) {
    OraCursor c;
    int rc = c.prepare(inst, nullptr, u"SELECT COUNT(*) FROM " + grid_shape_rows(inst, *l));
    if (rc == 0) rc = c.execute();
    int ind = 0;
    if (rc == 0) rc = c.getInt64(1, &ind, rows);
    return rc;
  }, g1);
}

// The envelopes ST_Geometry values carry as attributes: the business table's, and of
// a multiversioned table also the adds table's rows that no delete hides.
int stgeom_envelopes(DB_INSTANCE* inst, const QO_LAYER& l, Text* sql) {
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  const Text owner(l.owner), table(l.table_name), k(l.spatial_column), business = owner + u"." + table;
  DB_REGINFO reg{};
  if (int rc = hooks.registration_by_name_hook(hooks.server_context, business.c_str(), &reg)) return rc;
  const Text rowid(reg.rowid_column);
  for (const Text* name : {&owner, &table, &k, &rowid})
    if (!name->empty())
      if (int rc = db_ddl_name_check(*name)) return rc;
  auto attrs = [&](const char16_t* alias) {
    const Text a = Text(alias) + u"." + k + u".";
    return a + u"minx," + a + u"miny," + a + u"maxx," + a + u"maxy";
  };
  if (reg.object_flags & kGridMultiversioned) {
    const Text adds = db_make_adds_table_name(reg.registration_id, l.owner),
               deletes = db_make_deletes_table_name(reg.registration_id, l.owner);
    *sql = u"SELECT " + attrs(u"b") + u" FROM " + business + u" b WHERE b." + k + u" IS NOT NULL UNION ALL SELECT " +
           attrs(u"a") + u" FROM " + adds + u" a WHERE a." + k + u" IS NOT NULL AND (a." + rowid +
           u", a.vyr_state_id) NOT IN (SELECT vyr_deletes_row_id, vyr_state_id FROM " + deletes + u")";
  } else if (l.eflags & kGridPoints) {
    const Text b = u"b." + k + u".";
    *sql = u"SELECT MIN(" + b + u"minx),MIN(" + b + u"miny),MAX(" + b + u"maxx),MAX(" + b + u"maxy) FROM " + business +
           u" b WHERE b." + k + u" IS NOT NULL";
  } else {
    *sql = u"SELECT " + attrs(u"b") + u" FROM " + business + u" b WHERE b." + k + u" IS NOT NULL";
  }
  return 0;
}

// The core library's estimator fed every feature envelope.
int estimated(DB_INSTANCE* inst, const QO_LAYER* l, double* g1, double* g2, double* g3) {
  Text sql = u"SELECT  eminx, eminy, emaxx, emaxy from " + grid_table(inst, *l, u"F");
  if (l->eflags & kGridStGeometry)
    if (int rc = stgeom_envelopes(inst, *l, &sql)) return rc;
  return db_grid_estimate_from_envelopes(inst, l->coordref, sql, "DB_layer_calculate_grid_sizes Error (%d)\n", g1, g2,
                                         g3);
}

}  // namespace

int db_layer_computed_grid_sizes(DB_INSTANCE* inst, QO_LAYER* layer) {
  DB_STREAM* s = nullptr;
  if (int rc = DB_stream_init(&s, inst, nullptr, nullptr)) return rc;
  const int rc = DB_layer_calculate_grid_sizes(s, layer, &layer->gsize1, &layer->gsize2, &layer->gsize3);
  DB_stream_free(s);
  std::free(s);
  return rc;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_calculate_grid_sizes(DB_STREAM* stream, QO_LAYER* layer, double* grid1, double* grid2, double* grid3) {
  if (!layer || !grid1 || !grid2 || !grid3) return QO_INVALID_POINTER;
  *grid1 = *grid2 = *grid3 = 0;
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    if (!(layer->eflags & (kGridBinaryKinds | kGridStGeometry | kGridSdoGeometry))) return QO_OPERATION_NOT_AVAILABLE;
    if (!(layer->eflags & kGridNotPoints)) {
      if (int rc = point_density(inst, layer, grid1)) return rc;
      if (*grid1 != 0) return 0;
    }
    // SDO_GEOMETRY values carry no envelope to read: only the point density serves them.
    if (!(layer->eflags & (kGridBinaryKinds | kGridStGeometry))) return QO_OPERATION_NOT_AVAILABLE;
    return estimated(inst, layer, grid1, grid2, grid3);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_sp_stats(DB_INSTANCE* inst, QO_LAYER* layer, void* out) {
  if (!layer || !out) return QO_INVALID_POINTER;
  auto* stats = static_cast<QO_SI_STATS*>(out);
  std::memset(stats, 0, sizeof *stats);
  if (!inst) return QO_INVALID_POINTER;
  // An ST_Geometry layer's index table is the type's, its envelope columns named apart.
  const bool st = (layer->eflags & kGridStGeometry) != 0;
  if (!(layer->eflags & kGridBinaryKinds) && !st) return QO_OPERATION_NOT_AVAILABLE;
  if (st && !inst->stgeom_spix_table) return QO_OPERATION_NOT_AVAILABLE;
  try {
    Text index;
    if (st) {
      if (int rc = inst->stgeom_spix_table(inst, layer->owner, layer->table_name, &index)) return rc;
      if (index.empty() || db_ddl_name_check(index) != 0) return QO_INVALID_NAME;
    }
    int64_t grid[vyr::common::kGridLevels] = {};
    if (int rc = vyr::common::db_spix_grid_to_system(layer, grid)) return rc;
    const int32_t levels = grid[2] >= 1 ? 3 : grid[1] >= 1 ? 2 : 1;
    OraCursor c;
    int rc = c.prepare(inst, nullptr,
                       st ? u"SELECT gx,gy,minx,miny,maxx,maxy FROM " + index + u" ORDER BY gx,gy"
                          : u"SELECT gx,gy,eminx,eminy,emaxx,emaxy FROM " + grid_table(inst, *layer, u"S") +
                                u" ORDER BY gx,gy");
    if (rc != 0) return log_failure(inst, "DB_layer_sp_stats Error (%d)\n", c);
    vyr::common::GridStatsRun run;
    for (rc = c.execute(); rc == 0; rc = c.fetch()) {
      int64_t r[6] = {};
      int ind = 0;
      bool fits = true;
      for (int i = 0; i < 6 && fits; ++i) fits = c.getInt64(i + 1, &ind, &r[i]) == 0;
      // A row whose numbers do not fit 64-bit integers is left out.
      if (fits) vyr::common::db_spix_stats_count_row(stats, grid, levels, r, &run);
    }
    if (rc != QO_NO_MORE_ROWS) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_sp_stats(%d) Fetch Error (%d)\n", layer->layer_id,
                       int(c.lastError().native));
      return QO_DB_IO_ERROR;
    }
    vyr::common::db_spix_stats_close(stats, run);
    const Text table = Text(layer->owner) + u"." + Text(layer->table_name);
    vyr::core::wcopy(stats->table, QO_SI_STATS_TABLE_LEN, table.c_str());
    vyr::core::wcopy(stats->column, QO_SI_STATS_COLUMN_LEN, layer->spatial_column);
    stats->levels = 1 + (layer->gsize2 != 0) + (layer->gsize3 != 0);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"

extern "C" {

// Cursor types are not kept by this back-end.
int DB_stream_set_cursor_type(DB_STREAM*, int32_t) { return QO_OPERATION_NOT_AVAILABLE; }

// An execute the server answers without running the query leaves no search pending.
void DB_reset_search_query(DB_STREAM* stream) {
  if (stream) stream->filters.search_pending = 0;
}

}  // extern "C"
