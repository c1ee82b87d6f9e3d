// Layer alteration (request 5) and the extent merge of a stream's edits. The worker
// holds an update lock on the layer and the connection's transaction through guards:
// every exit releases the lock, and only the paths that finish commit.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vyr/core/errlog.h>
#include <vyr/sm_locks.h>
#include <vyr/sm_registration.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/common/layer_cache.h>
#include <vyr/shape/layer.h>

#include "layer/svr_layers.h"
#include "registry/svr_registry.h"

namespace {

// Both bits can be set on one record; index_build tests kAlterGeometryType first, so that bit
// decides which index call is made.
constexpr int32_t kAlterStgeom = 0x4000000, kAlterGeometryType = 0x8000000;
// Storage bits for which layer_alter answers a changed grid with an index check and rebuild. For a
// record with none of them, the new grid sizes simply travel to the definition write.
constexpr int32_t kIndexedStorage =
    LAYER_STORAGE_BINARY_A | kAlterStgeom | kAlterGeometryType | LAYER_STORAGE_BINARY_C | LAYER_STORAGE_BINARY_B;
constexpr int32_t kAlterRegHighPrecision = 0x4000;
constexpr int32_t kDescriptionCap = 1024;

// For failures of DB_ calls, whose extended error sits in the instance: it is brought into the
// handle before the code goes back. Codes decided in this layer are returned directly.
int32_t layer_alter_fail(SVR_HANDLE* h, int32_t rc) {
  last_xerr_from_instance(h);
  return rc;
}

// True when the DBMS keeps an index kind of its own for this storage. A storage mask of 0 stands
// for every storage: with kind -6 and mask 0 any eflags match, while with a non-zero mask at least
// one of its bits must be set in eflags.
bool alter_storage_dbms_index(const DB_SERVER_FACTS& f, int32_t eflags) {
  return f.layer_dbms_index_kind != 0 && (f.layer_dbms_index_storage == 0 || (eflags & f.layer_dbms_index_storage));
}

void grids_copy(QO_LAYER* to, const QO_LAYER& from) {
  to->gsize1 = from.gsize1;
  to->gsize2 = from.gsize2;
  to->gsize3 = from.gsize3;
}

bool same_text(const VYRWCHAR* a, const VYRWCHAR* b) { return MUB_wstrcmp(a, b) == 0; }

// A null reference equals another null and nothing else; the library comparison is reached with
// two real references.
bool same_ref(const KxCoordRef* a, const KxCoordRef* b) {
  if (!a || !b) return a == b;
  return KxCoordRefIsEqual(a, b) != 0;
}

// What a history table's layer may not differ in.
bool history_equal(const QO_LAYER& a, const QO_LAYER& b) {
  // Bounds are compared exactly, so the smallest numeric difference counts as a change. The grid
  // sizes are not compared, which lets a new grid through for a history table.
  return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy &&
         same_text(a.description, b.description) && a.eflags == b.eflags &&
         same_text(a.spatial_column, b.spatial_column) && a.minimum_id == b.minimum_id &&
         a.layer_mask == b.layer_mask && a.base_layer_id == b.base_layer_id && a.minz == b.minz &&
         a.maxz == b.maxz && a.minm == b.minm && a.maxm == b.maxm && same_ref(a.coordref, b.coordref);
}

// Both ends must hold their marker value exactly. The marker pair is a request for an empty range,
// unlike an inverted range, which extents_settle reads as "not given".
bool is_bound_marker(double lo, double hi) { return lo == LAYER_MARKER_MIN && hi == LAYER_MARKER_MAX; }
// A single point (lo == hi) is valid; a NaN at either end makes the comparison false and the range
// invalid.
bool range_valid(double lo, double hi) { return lo <= hi; }

// Widens in place and never shrinks: 0..10 joined with 5..20 becomes 0..20. Callers test both
// ranges for validity first.
void range_union(double* lo, double* hi, double cur_lo, double cur_hi) {
  if (cur_lo < *lo) *lo = cur_lo;
  if (cur_hi > *hi) *hi = cur_hi;
}

// The client's change (mode 1) replaces x/y and merges z and m; the stream's merge
// (mode 0) widens everything that is valid.
void extents_settle(QO_LAYER* n, const QO_LAYER& c, int32_t mode) {
  if (mode == 1) {
    // Both axes must carry the markers to empty the extent; with one marked axis the values go on
    // to the inversion test like ordinary bounds.
    if (is_bound_marker(n->minx, n->maxx) && is_bound_marker(n->miny, n->maxy)) {
      n->minx = n->miny = LAYER_EMPTY_MIN;
      n->maxx = n->maxy = LAYER_EMPTY_MAX;
    } else if (layer_extent_inverted(n)) {
      // An inverted extent carries no new bounds, so the current ones stay. A valid one falls
      // through both branches and stands as the client sent it, even if smaller than before.
      n->minx = c.minx, n->miny = c.miny, n->maxx = c.maxx, n->maxy = c.maxy;
    }
    // Each entry pairs pointers into n with the current bounds, so z and m go through the same
    // three cases independently of each other.
    struct R {
      double *lo, *hi;
      double clo, chi;
    } ranges[] = {{&n->minz, &n->maxz, c.minz, c.maxz}, {&n->minm, &n->maxm, c.minm, c.maxm}};
    for (R& r : ranges) {
      if (is_bound_marker(*r.lo, *r.hi)) {
        *r.lo = LAYER_EMPTY_MIN, *r.hi = LAYER_EMPTY_MAX;
      } else if (!range_valid(*r.lo, *r.hi)) {
        *r.lo = r.clo, *r.hi = r.chi;
      } else if (range_valid(r.clo, r.chi)) {
        // With a new z of 0..10 and a current z of 5..20 the result is 0..20: in this mode a z or
        // m range shrinks only through the markers. If the current range is invalid, the new one
        // stands unmerged.
        range_union(r.lo, r.hi, r.clo, r.chi);
      }
    }
    return;
  }
  // The merge has no marker case. An inverted new extent takes the current one, and an inverted
  // current extent leaves the new one untouched.
  if (layer_extent_inverted(n)) {
    n->minx = c.minx, n->miny = c.miny, n->maxx = c.maxx, n->maxy = c.maxy;
  } else if (!layer_extent_inverted(&c)) {
    range_union(&n->minx, &n->maxx, c.minx, c.maxx);
    range_union(&n->miny, &n->maxy, c.miny, c.maxy);
  }
  // Unlike mode 1, z and m are settled as a pair here: one invalid range in n takes both from the
  // current record, and one invalid range in the current record leaves both of n's as they are.
  if (!range_valid(n->minz, n->maxz) || !range_valid(n->minm, n->maxm)) {
    n->minz = c.minz, n->maxz = c.maxz, n->minm = c.minm, n->maxm = c.maxm;
  } else if (range_valid(c.minz, c.maxz) && range_valid(c.minm, c.maxm)) {
    range_union(&n->minz, &n->maxz, c.minz, c.maxz);
    range_union(&n->minm, &n->maxm, c.minm, c.maxm);
  }
}

// Copies origins, units, rounding values, flags and precision, and does nothing if either side is
// null. The srid, description and cluster tolerances are left out on purpose of the callers:
// layer_alter keeps the new ones, view_layers_update copies them itself.
void ref_origins_take(KxCoordRef* to, const KxCoordRef* from) {
  if (!to || !from) return;
  to->falsex = from->falsex, to->falsey = from->falsey, to->xyunits = from->xyunits;
  to->falsez = from->falsez, to->zunits = from->zunits, to->falsem = from->falsem, to->munits = from->munits;
  to->xy_round = from->xy_round, to->xy_half = from->xy_half;
  to->z_round = from->z_round, to->z_half = from->z_half, to->m_round = from->m_round, to->m_half = from->m_half;
  to->object_flags = from->object_flags;
  to->precision = from->precision;
  to->state_flags = from->state_flags;
}

// The grid-index exports work on a stream of the connection: a private one, opened on
// first use and closed with the guard.
class GridIndexStream {
 public:
  // Stores the handle and opens nothing, so declaring a guard on a path that may not need a stream
  // costs no database call.
  explicit GridIndexStream(SVR_HANDLE* h) : h_(h) {}
  // The struct itself is freed last, because the close and free calls before it still work through
  // the pointer.
  ~GridIndexStream() {
    if (!stream_) return;
    DB_stream_close(stream_, 1, 1);
    DB_stream_free(stream_);
    std::free(stream_);
  }
  // A copy would close and free the same stream a second time.
  GridIndexStream(const GridIndexStream&) = delete;
  GridIndexStream& operator=(const GridIndexStream&) = delete;
  int32_t get(DB_STREAM** out) {
    *out = nullptr;
    if (!stream_) {
      char name[32];
      // Connection 7 with counter 3 gives "7_3". The counter moves on with each opening, so the
      // next stream of this connection gets another name.
      std::snprintf(name, sizeof name, "%d_%u", h_->connection_id, h_->next_stream_id++);
      DB_STREAM_CALLER caller{h_->user_name, name};
      if (int32_t rc = DB_stream_init(&stream_, h_->instance, &caller, &h_->options)) return rc;
    }
    *out = stream_;
    return 0;
  }

 private:
  SVR_HANDLE* h_;
  DB_STREAM* stream_ = nullptr;
};

// A stream that can't be opened ends the step with its own code, before any index work starts.
int32_t spix_generate(GridIndexStream* grid, QO_LAYER* l) {
  DB_STREAM* stream = nullptr;
  int32_t rc = grid->get(&stream);
  return rc != 0 ? rc : DB_layer_generate_spix(stream, l);
}

// Index of a record by its storage kind; `built` false for kinds where nothing is made.
int32_t index_build(SVR_HANDLE* h, QO_LAYER* l, int32_t* indexed, bool* built) {
  *built = true;
  int32_t rc = 0;
  // These two storages build their grid index in two steps, generate and then enable, on a private
  // stream that closes when this block is left.
  if (l->eflags & (LAYER_STORAGE_BINARY_A | LAYER_STORAGE_BINARY_C)) {
    GridIndexStream grid(h);
    if ((rc = spix_generate(&grid, l)) != 0) return rc;
    // A first grid size of -1 asks for no index: the generate step has run, the enable step is
    // skipped, and the result counts as built with *indexed at 0.
    if (l->gsize1 == -1) {
      *indexed = 0;
      return 0;
    }
    rc = DB_layer_enable_spix_indices(h->instance, l->layer_id);
    // *indexed is written on success alone; after a failure it still holds what the caller put
    // there.
    if (rc == 0) *indexed = 1;
    return rc;
  }
  if (l->eflags & kAlterGeometryType) rc = DB_sqltype_create_index(h->instance, l);
  else if (l->eflags & kAlterStgeom) rc = DB_stgeom_create_index(h->instance, l);
  else {
    *built = false;
    return 0;
  }
  // The same -1 rule for the DBMS-made indexes: the call succeeded, but the layer is reported as
  // not indexed.
  if (rc == 0) *indexed = l->gsize1 != -1 ? 1 : 0;
  return rc;
}

// Carries the altered definition of a base layer to each view layer over it. It runs inside the
// caller's transaction, so a failure part-way returns before the commit and the base layer's
// change is not committed either.
int32_t view_layers_update(SVR_HANDLE* h, const QO_LAYER& n) {
  int32_t count = 0;
  int32_t* ids = nullptr;
  int32_t rc = view_layer_ids_collect(h, n.layer_id, &count, &ids);
  if (rc != 0 || count == 0) return rc;
  KxCoordRef* ref = nullptr;
  KxCoordRef* second = nullptr;
  // The references borrow these stack buffers as their descriptions, which is why the pointers are
  // cleared before the references are freed at the end.
  char text[kDescriptionCap] = {}, text2[kDescriptionCap] = {};
  // If one creation fails the loop is skipped, and the cleanup below frees whichever reference
  // exists.
  if (KxCoordRefCreate(&ref) != 0 || KxCoordRefCreate(&second) != 0) rc = QO_OUT_OF_MEMORY;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    QO_LAYER v;
    std::memset(&v, 0, sizeof v);
    // Attached anew for every view, because an earlier round may have dropped the secondary
    // reference from its record.
    ref->description = text;
    second->description = text2;
    v.coordref = ref;
    v.secondary_coordref = second;
    if ((rc = DB_layer_view_get_info(h->instance, nullptr, ids[i], &v)) != 0) {
      last_xerr_from_instance(h);
      break;
    }
    // The view takes the base's whole reference, including the srid and tolerances that
    // ref_origins_take leaves alone. A description longer than the buffer is cut to 1023 bytes and
    // a terminator.
    if (n.coordref) {
      char* keep = ref->description;
      ref_origins_take(ref, n.coordref);
      ref->srid = n.coordref->srid;
      ref->xy_cluster_tol = n.coordref->xy_cluster_tol;
      ref->z_cluster_tol = n.coordref->z_cluster_tol;
      ref->m_cluster_tol = n.coordref->m_cluster_tol;
      if (n.coordref->description) std::snprintf(keep, kDescriptionCap, "%s", n.coordref->description);
    }
    // The view keeps a secondary reference only if the base has the mask bit, a reference, and
    // that reference lacks flag 0x10.
    const bool drop_second = !(n.layer_mask & LAYER_MASK_SECONDARY_REF) || !n.secondary_coordref ||
                             (n.secondary_coordref->object_flags & 0x10);
    if (drop_second) {
      v.secondary_coordref = nullptr;
    } else {
      ref_origins_take(second, n.secondary_coordref);
      second->srid = n.secondary_coordref->srid;
      if (n.secondary_coordref->description)
        std::snprintf(text2, kDescriptionCap, "%s", n.secondary_coordref->description);
    }
    v.minx = n.minx, v.miny = n.miny, v.maxx = n.maxx, v.maxy = n.maxy;
    v.minz = n.minz, v.maxz = n.maxz, v.minm = n.minm, v.maxm = n.maxm;
    grids_copy(&v, n);
    v.minimum_id = n.minimum_id;
    v.layer_mask = n.layer_mask;
    // The base's flags replace the view's own, so the over-view bit has to be put back; without it
    // the record would no longer be marked as a view's layer.
    v.eflags = n.eflags | LAYER_OVER_VIEW;
    rc = layer_def_update(h, &v);
  }
  if (second) second->description = nullptr, KxCoordRefFree(second);
  if (ref) ref->description = nullptr, KxCoordRefFree(ref);
  std::free(ids);
  return rc;
}

// The feature-id start follows a changed minimum id unless features already lie above it.
void fid_start_follow(SVR_HANDLE* h, const QO_LAYER& n) {
  int64_t next = layer_fid_range(h, n.layer_id, 0);
  // With a new minimum of 1000, a next id of 50 leads straight to the reset. A next id of 5000 is
  // checked against the stored features: a highest id of 4800 keeps the numbering, a highest of
  // 300 resets it.
  if (next > n.minimum_id) {
    int64_t highest = 0;
    if (DB_layer_get_max_fid(h->instance, n.layer_id, &highest) == 0 && highest > n.minimum_id) return;
  }
  layer_fid_reset(h, n.layer_id);
  SM_layer_set_fid_start(h->sm_handle, n.layer_id, fid_start_from_minimum(&n));
}

// The I/O switch and the index rebuild change the connection's cached record in place.
// A failure after them rolls their work back without a definition write, so nothing
// would stamp the layer: the guard does, and the next look-up reads the row as it is.
class CachedLayerChanged {
 public:
  // Takes values, not a pointer: the cached record is the very thing that will change. The guard
  // does nothing until changed() names a layer.
  CachedLayerChanged(SVR_HANDLE* h, const QO_LAYER& row) : h_(h), eflags_(row.eflags) {
    grids_[0] = row.gsize1, grids_[1] = row.gsize2, grids_[2] = row.gsize3;
  }
  ~CachedLayerChanged() {
    if (layer_id_ == 0) return;
    // The switch wrote its mode and grid into the connection's cached record, the row
    // kept its own: the record takes the row's back now, for a stamp of the same clock
    // tick as the last one would not have it read again.
    QO_LAYER* cached = nullptr;
    // Goes through the instance's own look-up for the cached record, and simply skips the repair
    // if there is none.
    if (DB_layer_get_info(h_->instance, nullptr, layer_id_, &cached) == 0 && cached) {
      cached->eflags = eflags_;
      cached->gsize1 = grids_[0], cached->gsize2 = grids_[1], cached->gsize3 = grids_[2];
    }
    SM_layer_touch(h_->sm_handle, layer_id_);
  }
  CachedLayerChanged(const CachedLayerChanged&) = delete;
  CachedLayerChanged& operator=(const CachedLayerChanged&) = delete;
  // To be called before the step that touches the cached record, so that a step failing half-way
  // is covered too.
  void changed(int32_t layer_id) { layer_id_ = layer_id; }
  // Disarms the guard. Called after a successful commit, since from then on the cached values are
  // the ones to keep.
  void done() { layer_id_ = 0; }

 private:
  SVR_HANDLE* h_;
  int32_t eflags_;
  double grids_[3];
  int32_t layer_id_ = 0;
};

}  // namespace

int32_t layer_alter_shape_kinds(SVR_HANDLE* h, const QO_LAYER* layer, int32_t current_eflags) {
  // d holds the bits that differ in either direction; equal flags end the work here.
  const int32_t c = current_eflags, n = layer->eflags, d = c ^ n;
  if (d == 0) return 0;
  // Kinds present now and absent in the new flags: with current 0110 and new 0011, removed is
  // 0100. The added 0001 touches no stored feature.
  const int32_t removed = c & ~n & LAYER_SHAPE_KINDS;
  if (d & LAYER_SHAPE_PROPERTIES) return QO_SHAPE_KINDS_FIXED;
  if ((d & LAYER_SHAPE_KINDS) && server_facts().layer_shape_kinds_fixed) return QO_SHAPE_KINDS_FIXED;
  if (removed == 0) return 0;
  // Removing a kind deletes the layer's features of that kind. This runs inside the caller's
  // transaction, which is what can still take it back if a later step fails.
  return DB_layer_delete_feat_by_entity(h->instance, layer->layer_id, removed);
}

// Works on the connection's cached record in place, which is why layer_alter arms
// CachedLayerChanged before each call.
int32_t layer_set_io_mode(SVR_HANDLE* h, QO_LAYER* layer, int32_t index_changed, int32_t load_only) {
  QO_LAYER* cached = nullptr;
  int32_t rc = layer_get_by_id(h, layer->layer_id, &cached);
  if (rc != 0) {
    // The look-up's code is set by hand here, while a failed mode switch further down takes its
    // extended error from the instance.
    h->last_xerr.code = rc;
    return rc;
  }
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  layer_qualified_name(cached, full);
  DB_REGINFO reg;
  rc = registration_get_by_name(h->reg_cache, full, &reg);
  // An unregistered table is no error: the switch is then made with an all-zero registration.
  if (rc == QO_TABLE_NOREGISTERED) {
    std::memset(&reg, 0, sizeof reg);
  } else if (rc != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  if (load_only) {
    rc = DB_layer_set_load_only_mode(h->instance, cached, &reg, 0);
    // The flag changes only after the switch succeeded, so a failed one leaves the record's mode
    // bit as it was.
    if (rc == 0) cached->eflags |= LAYER_LOAD_ONLY;
  } else {
    // The new grid must be in the record before the call, because the cached record is what the
    // call is given. Without an index change the record's own grid is used.
    if (index_changed) grids_copy(cached, *layer);
    rc = DB_layer_set_normal_io_mode(h->instance, cached, &reg, 0);
    if (rc == 0) cached->eflags &= ~LAYER_LOAD_ONLY;
  }
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// When the new build fails, its code is returned even if the original index came back. *restored
// then tells the caller whether the layer was left in a state worth committing.
int32_t layer_regenerate_spatial_index(SVR_HANDLE* h, const QO_LAYER* current, QO_LAYER* layer, int32_t* indexed,
                                       int32_t* restored) {
  *restored = 0;
  *indexed = (current->eflags & LAYER_NO_INDEX) ? 0 : 1;
  // Load-only while the index is rebuilt.
  QO_LAYER work = *current;
  work.eflags |= LAYER_LOAD_ONLY;
  int32_t rc = layer_def_update(h, &work);
  if (rc != 0) return rc;
  // The load-only write above still carried the old grid. The new grid and mask go to the build
  // alone; layer_alter writes them to the definition at its end.
  grids_copy(&work, *layer);
  work.layer_mask = layer->layer_mask;
  bool built = false;
  int32_t first = index_build(h, &work, indexed, &built);
  if (first == 0 && built) return 0;
  if (first != 0) last_xerr_from_instance(h);
  MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error in setting new spatial index ...\nReset to layer's original spatial index.\n");
  QO_LAYER old = *current;
  int32_t again = 0;
  rc = index_build(h, &old, &again, &built);
  if (rc != 0) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "Error in setting layer's original spatail index.\nSet layer to LOAD-ONLY I/O mode.\n");
    // Neither index could be built, so load-only mode is the last state to fall back on. It counts
    // as restored, but not as indexed.
    if (layer_set_io_mode(h, &old, 0, 1) == 0) {
      *indexed = 0;
      *restored = 1;  // the layer stays usable in load-only mode
    }
    return first;
  }
  *indexed = (current->eflags & LAYER_NO_INDEX) ? 0 : 1;
  // The client should see why the new index failed, so the extended error is held across the
  // definition write.
  DB_XERR kept = h->last_xerr;
  // Writing the current record back also ends the load-only state stored at the start; if that
  // write fails, the layer is not reported as restored.
  if (layer_def_update(h, current) == 0) *restored = 1;
  h->last_xerr = kept;
  return first;
}

// The caller holds the layer's update lock and a started transaction. The record n is rewritten on
// the way (grid, flags, extents, origins, id), so a caller that needs the request afterwards must
// copy it first.
int32_t layer_alter(SVR_HANDLE* h, QO_LAYER* n, int32_t mode, DB_REGINFO* reg, LayerUpdateLock* lock,
                    LayerTransaction* trans) {
  const DB_SERVER_FACTS f = server_facts();
  QO_LAYER* cached = nullptr;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  layer_qualified_name(n, full);
  int32_t rc = layer_get_by_name(h, full, n->spatial_column, &cached);
  if (rc != 0) return rc;
  // A copy, because the mode switch edits the cached record in place and every comparison below
  // needs the values from before.
  const QO_LAYER c = *cached;
  const bool view = (c.eflags & LAYER_OVER_VIEW) != 0;
  // Holds QO_INVALID_GRID_SIZES past the commit: the other changes are stored, and the caller
  // still learns that the requested grid was not used. A non-zero return therefore doesn't prove
  // that nothing changed.
  int32_t result = 0;
  // Its destructor runs on every return from here on, while the caller still holds the lock, and
  // acts only if it was armed and not disarmed.
  CachedLayerChanged cache_guard(h, c);
  GridIndexStream grid(h);

  if (view && (n->minimum_id != c.minimum_id || n->eflags != c.eflags)) return QO_EDITS_REFUSED;
  // A secondary reference counts as new when the mask bit is set now, was not before, and the
  // primary srid is 0. Its origins are then taken from the request and not from the current
  // record.
  const bool secondary_new = n->coordref && n->coordref->srid == 0 && (n->layer_mask & LAYER_MASK_SECONDARY_REF) &&
                             !(c.layer_mask & LAYER_MASK_SECONDARY_REF);
  if (secondary_new && (rc = DB_layer_alter_spix_table(h->instance, n)) != 0) return layer_alter_fail(h, rc);
  if (!view && (!same_text(n->description, c.description) || n->eflags != c.eflags)) {
    QO_LAYER probe = *n;
    // The request's own id is not relied on before the definition write, so the working copies are
    // given the current layer's id.
    probe.layer_id = c.layer_id;
    if ((rc = layer_alter_shape_kinds(h, &probe, c.eflags)) != 0) return layer_alter_fail(h, rc);
  }

  int32_t nk = 0, ck = 0;
  if ((rc = MUB_layerinfo_get_spatial_index_type(n, &nk)) != 0) return rc;
  if ((rc = MUB_layerinfo_get_spatial_index_type(&c, &ck)) != 0) return rc;
  // Kind 0 means the request names no index. A layer that is to be loadable and indexed needs one:
  // the DBMS's own kind, or a grid calculated from the data.
  if (nk == 0 && !(n->eflags & LAYER_LOAD_ONLY)) {
    if (alter_storage_dbms_index(f, c.eflags)) {
      nk = f.layer_dbms_index_kind;
      n->gsize1 = nk;
    } else {
      DB_STREAM* stream = nullptr;
      rc = grid.get(&stream);
      if (rc == 0) rc = DB_layer_calculate_grid_sizes(stream, n, &n->gsize1, &n->gsize2, &n->gsize3);
      // With no spatial column to measure, the current grid and kind are kept and the alteration
      // goes on.
      if (rc == QO_NO_SPATIAL_COLUMN) {
        grids_copy(n, c);
        nk = ck;
      } else if (rc != 0) {
        return layer_alter_fail(h, rc);
      } else {
        nk = 1;
      }
    }
  }

  bool index_changed = false, rebuilt = false;
  // Besides the three sizes, a flip of the index option bit in the mask also counts as a new grid;
  // the XOR leaves just the bits that differ.
  const bool grid_diff = n->gsize1 != c.gsize1 || n->gsize2 != c.gsize2 || n->gsize3 != c.gsize3 ||
                         ((n->layer_mask ^ c.layer_mask) & LAYER_MASK_INDEX_OPTION);
  if (nk == 1 && grid_diff) {
    if (alter_storage_dbms_index(f, c.eflags)) return QO_INVALID_SPATIAL_INDEX;
    if (n->eflags & kIndexedStorage) {
      if (view) return QO_EDITS_REFUSED;
      index_changed = true;
      // A rebuild happens here only if the layer is in normal mode before and after. For a layer
      // leaving load-only mode, index_changed hands the new grid to the mode switch below.
      if (!(n->eflags & LAYER_LOAD_ONLY) && !(c.eflags & LAYER_LOAD_ONLY)) {
        // The new sizes are tried on a copy of the current record first, so that an unusable grid
        // is found while the existing index is still untouched.
        QO_LAYER probe = c;
        grids_copy(&probe, *n);
        rc = DB_layer_verify_spatial_index_parameters(&probe);
        if (rc == QO_INVALID_GRID_SIZES) {
          result = rc;
          MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                           "layer_alter: \n\tCouldn't build spatial index with new parameters (%.3f, %.3f, %.3f). \n",
                           n->gsize1, n->gsize2, n->gsize3);
          // The request's no-index bit is made to match the current layer again, since its old
          // grid and index state are what remain.
          if (c.eflags & LAYER_NO_INDEX) {
            n->eflags |= LAYER_NO_INDEX;
          } else {
            n->eflags &= ~LAYER_NO_INDEX;
            MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "layer_alter:  Keep original spatial index.\n");
          }
          grids_copy(n, c);
        } else if (rc != 0) {
          return rc;
        } else {
          int32_t indexed = 0, restored = 0;
          cache_guard.changed(c.layer_id);
          if ((rc = layer_regenerate_spatial_index(h, &c, n, &indexed, &restored)) != 0) {
            // The failed build still left a usable layer, with its old index or load-only, and
            // that state is committed. Without restoration the function returns with no commit.
            if (restored) trans->commit();
            return rc;
          }
          if (indexed) n->eflags &= ~LAYER_NO_INDEX;
          else n->eflags |= LAYER_NO_INDEX;
          rebuilt = indexed != 0;
        }
      }
    }
  }

  const bool was_load_only = (c.eflags & LAYER_LOAD_ONLY) != 0, load_only = (n->eflags & LAYER_LOAD_ONLY) != 0;
  if (was_load_only && !load_only) {
    if (view) return QO_EDITS_REFUSED;
    QO_LAYER work = *n;
    work.layer_id = c.layer_id;
    cache_guard.changed(c.layer_id);
    rc = layer_set_io_mode(h, &work, index_changed, 0);
    if (rc == QO_INVALID_GRID_SIZES) {
      result = rc;
      // The requested grid was refused during the switch: the layer leaves load-only mode with its
      // old grid and no index.
      if (index_changed) {
        grids_copy(n, c);
        n->eflags |= LAYER_NO_INDEX;
      }
      n->eflags &= ~LAYER_LOAD_ONLY;
    } else if (rc != 0) {
      return rc;
    } else {
      n->eflags &= ~(LAYER_LOAD_ONLY | LAYER_NO_INDEX);
      rebuilt = true;
    }
  } else if (!was_load_only && load_only) {
    if (view) return QO_EDITS_REFUSED;
    QO_LAYER work = *n;
    work.layer_id = c.layer_id;
    cache_guard.changed(c.layer_id);
    if ((rc = layer_set_io_mode(h, &work, 0, 1)) != 0) return rc;
    // Load-only and no-index are set together; the branch above clears both once the switch back
    // has built the index.
    n->eflags |= LAYER_LOAD_ONLY | LAYER_NO_INDEX;
  }

  int32_t kind = 0;
  double p1 = 0, p2 = 0, p3 = 0;
  if ((rc = MUB_layerinfo_get_spatial_index(n, &kind, &p1, &p2, &p3)) != 0) return rc;
  // Whatever path was taken, a record that ends with index kind -1 or 0 is stored as having no
  // index.
  if (kind == -1 || kind == 0) n->eflags |= LAYER_NO_INDEX;

  const bool anno_now = (c.eflags & LAYER_ANNOTATION) != 0, anno_new = (n->eflags & LAYER_ANNOTATION) != 0;
  // The annotation flag and its column go together: the storage checks come before the column is
  // added, so a refused request makes no table change here.
  if (anno_new && !anno_now) {
    if (view) return QO_EDITS_REFUSED;
    if (n->eflags & LAYER_STORAGE_BINARY_B) return QO_INVALID_FLAGS;
    if ((n->eflags & kAlterStgeom) || (f.layer_dbms_index_kind == -6 && (n->eflags & f.layer_dbms_index_storage)))
      return QO_ANNOTATION_REFUSED;
    if ((rc = DB_layer_add_anno_column(h->instance, c.layer_id)) != 0) return layer_alter_fail(h, rc);
  } else if (!anno_new && anno_now) {
    if (view) return QO_EDITS_REFUSED;
    if ((rc = DB_layer_delete_anno_column(h->instance, c.layer_id)) != 0) return layer_alter_fail(h, rc);
  }
  const bool fixed_now = (c.eflags & LAYER_FIXED_0x400000) != 0, fixed_new = (n->eflags & LAYER_FIXED_0x400000) != 0;
  // This flag can be added to a layer, except with binary B storage, but not taken away again.
  if (fixed_new && !fixed_now && (n->eflags & LAYER_STORAGE_BINARY_B)) return QO_INVALID_FLAGS;
  if (!fixed_new && fixed_now) return QO_STORAGE_CHANGE_REFUSED;

  if (view && n->coordref && c.coordref) {
    const KxCoordRef *a = n->coordref, *b = c.coordref;
    const bool text_same = std::strcmp(a->description ? a->description : "", b->description ? b->description : "") == 0;
    // Two NaN tolerances count as equal. Plain == would call them different and refuse a view
    // whose request changed nothing.
    auto tol_same = [](double x, double y) { return x == y || (x != x && y != y); };
    if (!text_same || !tol_same(a->xy_cluster_tol, b->xy_cluster_tol) || !tol_same(a->z_cluster_tol, b->z_cluster_tol) ||
        !tol_same(a->m_cluster_tol, b->m_cluster_tol))
      return QO_EDITS_REFUSED;
  }
  // Origins, units and precision of an existing layer are not up for change: the request's values
  // are overwritten with the current ones.
  if (!secondary_new) ref_origins_take(n->coordref, c.coordref);

  extents_settle(n, c, mode);
  if (c.eflags & kAlterGeometryType) n->eflags |= kAlterGeometryType;

  // A newly added secondary reference needs the grid index generated again, unless an earlier step
  // just rebuilt it or the layer has none to build.
  if ((n->layer_mask & LAYER_MASK_SECONDARY_REF) && !(c.layer_mask & LAYER_MASK_SECONDARY_REF) &&
      !(n->eflags & (LAYER_NO_INDEX | LAYER_LOAD_ONLY | kAlterGeometryType)) && !rebuilt) {
    QO_LAYER work = *n;
    work.layer_id = c.layer_id;
    if ((rc = spix_generate(&grid, &work)) != 0) return layer_alter_fail(h, rc);
    if ((rc = DB_layer_enable_spix_indices(h->instance, c.layer_id)) != 0) return layer_alter_fail(h, rc);
  }

  if (!n->owner[0]) svr_wcopy(n->owner, c.owner, QO_LAYER_NAME_LEN);
  n->layer_id = c.layer_id;
  // The definition write keeps its own code: -25 and every other failure reach the client.
  if ((rc = layer_def_update(h, n)) != 0) return rc;

  if ((n->layer_mask & LAYER_MASK_SECONDARY_REF) && reg->registration_id > 0 &&
      !(reg->object_flags & kAlterRegHighPrecision)) {
    // The flag is set on a copy, leaving the caller's registration as it was. A failure here is
    // logged and does not stop the alteration.
    DB_REGINFO r = *reg;
    r.object_flags |= kAlterRegHighPrecision;
    if ((rc = registration_alter(h->reg_cache, &r)) != 0)
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Couldn't mark registration %d as 64-bit (%d).\n", r.registration_id,
                       rc);
  }
  // The views change in the same transaction as their base layer, before the commit, so the two
  // can't end up committed apart.
  if (!view && (rc = view_layers_update(h, *n)) != 0) return rc;
  if (n->minimum_id != c.minimum_id) fid_start_follow(h, *n);
  // The order matters: a failed commit must find the guard still armed, and the lock is held until
  // the new definition is committed.
  if ((rc = trans->commit()) != 0) return rc;
  cache_guard.done();
  lock->release();
  return result;
}

int32_t layer_change(SVR_HANDLE* h, QO_LAYER* layer, int32_t mode) {
  if (h->read_only) return h->read_only_code;
  if (!layer->coordref) return QO_INVALID_PARAM_VALUE;
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  layer_qualified_name(layer, full);
  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  int32_t rc = registration_get_by_name(h->reg_cache, full, &reg);
  if (rc == QO_TABLE_NOREGISTERED) {
    std::memset(&reg, 0, sizeof reg);
  } else if (rc != 0) {
    h->last_xerr.code = rc;
    return rc;
  }
  if (id_list_required(h, &reg, 0x200)) return QO_EDIT_NEEDS_ID_LIST;
  QO_LAYER* cached = nullptr;
  if ((rc = layer_get_by_name(h, full, layer->spatial_column, &cached)) != 0) return rc;
  // Copied before anything changes; it serves the checks below and is the definition put back if
  // the history layer fails.
  const QO_LAYER current = *cached;
  // Changing a layer, like removing it, is for its owner or the administrator; checked
  // before any step that changes data.
  if (mode == 1 && (rc = owner_or_admin_check(h, current.owner)) != 0) return rc;

  LayerTransaction trans(h);
  if ((rc = trans.start()) != 0) return rc;
  LayerUpdateLock lock(h);
  if ((rc = lock.take(current.layer_id)) != 0) return rc;
  if ((layer->eflags ^ current.eflags) & LAYER_STORAGE_MASK) return QO_STORAGE_CHANGE_REFUSED;
  if ((reg.object_flags & DB_REG_HISTORY) && !history_equal(*layer, current)) return QO_HISTORY_TABLE_REFUSED;
  if (!(reg.object_flags & DB_REG_ARCHIVING) || !(reg.object_flags & DB_REG_MULTIVERSION))
    return layer_alter(h, layer, mode, &reg, &lock, &trans);

  // An archiving multiversioned table: the history table's layer takes the same change,
  // keeping its own id and, for a grid index, its own grid.
  DB_REGINFO history{};
  if ((rc = archive_history_registration_get(h, &reg, &history)) != 0) return rc;
  VYRWCHAR history_full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  if ((rc = DB_table_make_name(history.database_name, history.owner, history.table_name, history_full)) != 0)
    return rc;
  QO_LAYER* history_cached = nullptr;
  if ((rc = layer_get_by_name(h, history_full, layer->spatial_column, &history_cached)) != 0) return rc;
  // Taken before layer_alter rewrites the request in place, so that the history layer starts from
  // what the client sent.
  QO_LAYER copy = *layer;
  svr_wcopy(copy.table_name, history.table_name, QO_LAYER_TABLE_LEN);
  copy.layer_id = history_cached->layer_id;
  // A positive first size is a real grid and is replaced by the history layer's own. Zero and
  // negative values pass through, so a request for no index or a DBMS kind reaches both layers.
  if (copy.gsize1 > 0)
    copy.gsize1 = history_cached->gsize1, copy.gsize2 = history_cached->gsize2, copy.gsize3 = history_cached->gsize3;
  // Read out now, because the cached record may not survive the alteration of the business layer.
  const int32_t history_layer_id = history_cached->layer_id;
  // Success here has already committed and released the lock. The history layer therefore needs
  // its own transaction and lock, and a failure there has to be undone by a further alteration.
  if ((rc = layer_alter(h, layer, mode, &reg, &lock, &trans)) != 0) return rc;

  LayerTransaction history_trans(h);
  if ((rc = history_trans.start()) != 0) return rc;
  LayerUpdateLock history_lock(h);
  rc = history_lock.take(history_layer_id);
  if (rc == 0) rc = layer_alter(h, &copy, mode, &history, &history_lock, &history_trans);
  if (rc == 0) return 0;
  // The business layer gets its definition back; the client sees the history's failure.
  const DB_XERR saved = h->last_xerr;
  // Ended explicitly, since these guards would otherwise live to the end of the function and
  // overlap the restoring transaction and lock.
  history_trans.rollback();
  history_lock.release();
  // layer_alter writes into the record it is given, so it gets a copy of the saved definition.
  QO_LAYER restore = current;
  LayerTransaction restore_trans(h);
  LayerUpdateLock restore_lock(h);
  int32_t undo = restore_trans.start();
  if (undo == 0) undo = restore_lock.take(current.layer_id);
  if (undo == 0) undo = layer_alter(h, &restore, mode, &reg, &restore_lock, &restore_trans);
  if (undo != 0)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "layer_alter: layer %d not restored (%d).\n", current.layer_id, undo);
  h->last_xerr = saved;
  return rc;
}
