// Extent statistics of SQL Server layer queries (the counting in vyr/cli/layers/extent_stats_run.h):
// its select lists (COUNT_BIG, the native types' point counts and envelopes, a binary
// layer's feature-table columns), its statistics rows and its stream set-up.
#include <memory>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "connection/mss_stream.h"
#include "layers/mss_extent_stats.h"
#include "layers/mss_layer_stats_rows.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/extent_stats_run.h"
#include "vyr/common/extent_stats.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

namespace {

// Supplies the SQL Server half of extent statistics as two tables of functions. The shared export
// calls through kMssExtentStats, which hands it the instance's cache slot, the choice of method
// and the computation. The computation runs in vyr::cli and calls back through kMssExtentRun for
// the select lists, the stored statistics and a stream of its own. Whether a layer is binary
// decides both the method and the columns, and kept answers stay in the instance's
// extent_stats_cache until db_extent_stats_cache_free drops them.
constexpr int32_t kExtentBinaryStorage = 0x1000000;

using U = std::u16string;
using vyr::cli::ExtentTable;
using vyr::cli::kExtentMethodCount;
using vyr::cli::kExtentMethodCountPoints;

bool binary_layer(const QO_LAYER& layer) { return (layer.eflags & kExtentBinaryStorage) != 0; }

// The select list of a method over one table; -196 for storage the methods cannot read.
int method_columns(int32_t method, const ExtentTable& t, std::vector<U>* out) {
  const QO_LAYER* l = t.layer;
  const U g = l->spatial_column;
  const U shape = t.reference + u"." + g;
  const bool binary = t.binary;
  const bool geometry = (l->eflags & QO_STORAGE_GEOMETRY_TYPE) != 0;
  const bool geography = (l->eflags & QO_STORAGE_GEOGRAPHY_TYPE) != 0;
  out->clear();
  if (method == kExtentMethodCount) {
    // COUNT_BIG returns a bigint, so more than 2,147,483,647 rows still count. This method reads
    // no shape, which is why it returns before the storage check.
    out->push_back(u"COUNT_BIG(" + t.rowid + u")");
    return 0;
  }
  if (!binary && !geometry && !geography) return QO_UNSUPPORTED_STORAGE;
  if (method == kExtentMethodCountPoints) {
    out->push_back(u"COUNT_BIG(" + t.reference + u"." + t.rowid + u")");
    // The spatial column's name serves as the qualifier of a binary layer's stored columns. With a
    // column Shape and a reference t the two texts are sum(Shape.numofpts) and
    // sum(t.Shape.STNumPoints()); over no rows either sum is NULL, not 0.
    out->push_back(binary ? u"sum(" + g + u".numofpts)" : u"sum(" + shape + u".STNumPoints())");
    return 0;
  }
  if (binary) {
    // Same five values in the same order as the native list below: points, low x, low y, high x,
    // high y.
    for (const char16_t* c : {u".numofpts", u".eminx", u".eminy", u".emaxx", u".emaxy"}) out->push_back(g + c);
    return 0;
  }
  U envelope = u"(" + shape + u".STEnvelope())";
  // The geography type has no STEnvelope, so the shape goes through WKB into a geometry first. WKB
  // carries no SRID, hence the explicit one, 0 for a layer without a coordinate reference.
  if (geography) {
    const int32_t srid = l->coordref ? l->coordref->srid : 0;
    envelope = u"(geometry::STGeomFromWKB(" + shape + u".STAsBinary()," + vyr::core::widen(std::to_string(srid)) +
               u").STEnvelope())";
  }
  out->push_back(shape + u".STNumPoints()");
  // STPointN counts from 1 and the envelope's ring starts at its low corner, so point 3 is the
  // opposite one: a box from (0,0) to (10,5) gives (0,0) here and (10,5) below.
  out->push_back(u"(" + envelope + u".STPointN(1)).STX");
  out->push_back(u"(" + envelope + u".STPointN(1)).STY");
  out->push_back(u"(" + envelope + u".STPointN(3)).STX");
  out->push_back(u"(" + envelope + u".STPointN(3)).STY");
  return 0;
}

int layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, int64_t* features, int64_t* points) {
  MSS_LAYER_STATS_ROW st;
  // On an error neither output is written.
  if (int rc = db_get_layer_stats(inst, layer_id, version_id, &st)) return rc;
  *features = st.total_features;
  *points = st.total_points;
  return 0;
}

bool database_usable(DB_INSTANCE* inst, const VYRWCHAR* table) { return db_database_is_usable(inst, table, nullptr); }

int open_stream(DB_STREAM* caller, DB_STREAM** out) {
  const DB_STREAM_CALLER who{caller->owner_name, caller->stream_id};
  return DB_stream_init(out, caller->common.instance, &who, &caller->settings);
}

U admin_owner(DB_INSTANCE* inst) { return inst->admin_schema; }

// Filled by position, so the order must follow the fields of ExtentRunPolicy.
const vyr::cli::ExtentRunPolicy kMssExtentRun{binary_layer, method_columns, layer_stats,
                                              database_usable, open_stream, admin_owner};

}  // namespace

int db_extent_stats_method(bool binary, int32_t flags, int32_t count, const DB_EXTENT_REQUEST* extents) {
  const int32_t method = vyr::common::db_extent_stats_method(flags, count, extents);
  return binary ? vyr::cli::db_extent_stats_binary_method(method, count, extents) : method;
}

void db_extent_stats_cache_free(DB_INSTANCE* inst) {
  // The slot is a shared pointer, so an answer still held elsewhere outlives the reset.
  if (inst) inst->extent_stats_cache.reset();
}

}  // namespace vyr::sqlserver

namespace {

using namespace vyr::sqlserver;

// Gives the slot's address, so that the shared code can replace the kept answers as well as read
// them.
std::shared_ptr<void>* mss_kept_extent_stats(DB_INSTANCE* inst) { return &inst->extent_stats_cache; }

int32_t mss_extent_stats_method(DB_STREAM* s, const DB_QUERYINFO* q, int32_t method, int32_t count,
                                const DB_EXTENT_REQUEST* extents) {
  // Here the layers behind the query have to be looked up to learn whether one is binary;
  // db_extent_stats_method is told so by its caller.
  return vyr::cli::db_extent_stats_any_binary(kMssExtentRun, s, q)
             ? vyr::cli::db_extent_stats_binary_method(method, count, extents)
             : method;
}

int mss_extent_stats_compute(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t flags,
                             int32_t method, int32_t count, const DB_EXTENT_REQUEST* extents,
                             std::vector<DB_EXTENT_CELL>* cells) {
  return vyr::cli::db_extent_stats_compute(kMssExtentRun, s, q, ss, flags, method, count, extents, cells);
}

const vyr::common::ExtentStatsPolicy kMssExtentStats{mss_kept_extent_stats, mss_extent_stats_method,
                                                     mss_extent_stats_compute};

}  // namespace

const vyr::common::ExtentStatsPolicy& vyr::sqlserver::db_extent_stats_policy() { return kMssExtentStats; }
