// The layer columns of a fetched row into a layer record, and one layer's row into the
// cache or the caller's record.
#include "vyr/cli/layers/layer_row_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/coordref_copy.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/errors.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::cli {

// Gives the place of each of the 48 layer columns in a select that leaves out columns 3 to 5 (the
// grid sizes) and 39; those have 0 here. Column 6, minx, is then the third one selected.
const int16_t kLayerColumnsWithoutGrid[48] = {1,  2,  0,  0,  0,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                              30, 31, 32, 33, 34, 35, 0,  36, 37, 38, 39, 40, 41, 42, 43, 44};

namespace {

using Text = std::u16string;

// The minimum lies above the maximum, which marks an empty range. A z or m range left at these
// values is written back as two NULLs by bind_range.
constexpr double kEmptyMin = 9.999e35;
constexpr double kEmptyMax = -9.999e35;

bool is_null(int16_t n) { return n == vyr::common::kCursorNull; }

// A column that is not selected or cannot be read counts as NULL too.
bool double_null(vyr::odbc::CliCursor& c, int16_t col) {
  if (col <= 0) return true;
  int null = 0;
  double v = 0;
  return c.getDouble(col, &null, &v) != 0 || is_null(null);
}

// A NULL keeps the value; a NaN is the projection library's; a negative one 0.
void read_tolerance(vyr::odbc::CliCursor& c, int16_t col, double* value) {
  if (col <= 0) return;
  int null = 0;
  double v = 0;
  if (c.getDouble(col, &null, &v) != 0 || is_null(null)) return;
  *value = std::isnan(v) ? rq_double_nan() : (v < 0 ? 0.0 : v);
}

// The seven origins and units from the column of the first on (`at` maps each).
template <class At>
void read_origins(vyr::odbc::CliCursor& c, const At& at, int first, KxCoordRef* ref) {
  // The array follows the column order of the select: columns 26 to 32 fill the primary reference
  // and 40 to 46 the secondary one.
  double* fields[] = {&ref->falsex, &ref->falsey, &ref->xyunits, &ref->falsez, &ref->zunits, &ref->falsem, &ref->munits};
  for (int i = 0; i < 7; ++i) *fields[i] = db_layer_read_double(c, at(first + i), 0);
}

// The record already holds the cut column name when this runs, so the message shows the cut form.
int spatial_column_too_long(DB_INSTANCE* inst, const QO_LAYER* l) {
  const std::string text = "Spatial column name '" + vyr::core::narrow(l->database_name) + "." +
                           vyr::core::narrow(l->owner) + "." + vyr::core::narrow(l->table_name) + "." +
                           vyr::core::narrow(l->spatial_column) + "' exceeds " +
                           std::to_string(kLayerSpatialColumnMax) + " chars long.";
  db_xerr_set_a(&::common_state(inst)->xerr, QO_INVALID_SPATIAL_COLUMN_NAME, 0, text.c_str());
  return QO_INVALID_SPATIAL_COLUMN_NAME;
}

// The secondary reference's tolerances and text from its own row.
int copy_secondary_row(DB_INSTANCE* inst, KxCoordRef* ref) {
  // A scratch reference receives the lookup and is freed whether it succeeds or fails. The origins
  // and units of ref stay those read from the layer's row.
  DB_SREFINFO info{};
  if (int rc = db_coordref_create_with_text(&info.coordref, kLayerRefTextBytes)) return rc;
  int rc = DB_spatial_ref_get_info(inst, ref->srid, &info);
  if (rc == 0) {
    ref->xy_cluster_tol = info.coordref->xy_cluster_tol;
    ref->z_cluster_tol = info.coordref->z_cluster_tol;
    ref->m_cluster_tol = info.coordref->m_cluster_tol;
    db_layer_set_ref_text(ref, info.coordref->description);
  }
  db_coordref_free_with_text(info.coordref);
  return rc;
}

}  // namespace

// A column number of 0 or less, a failed read and a NULL all give if_null, so one unreadable
// column does not stop the row. The 0 comes from the column map for columns that are not selected.
double db_layer_read_double(vyr::odbc::CliCursor& c, int16_t col, double if_null) {
  if (col <= 0) return if_null;
  int null = 0;
  double v = 0;
  if (c.getDouble(col, &null, &v) != 0 || is_null(null)) return if_null;
  return v;
}

int32_t db_layer_read_int(vyr::odbc::CliCursor& c, int16_t col, int32_t if_null) {
  if (col <= 0) return if_null;
  int null = 0;
  int32_t v = 0;
  if (c.getInt(col, &null, &v) != 0 || is_null(null)) return if_null;
  return v;
}

// Tells a NULL from a stored number that happens to equal the default passed to db_layer_read_int.
bool db_layer_int_null(vyr::odbc::CliCursor& c, int16_t col) {
  if (col <= 0) return true;
  int null = 0;
  int32_t v = 0;
  return c.getInt(col, &null, &v) != 0 || is_null(null);
}

// A name column into its field, cut to the field (the callers check the spatial column).
Text db_layer_read_name(vyr::odbc::CliCursor& c, int16_t col) {
  if (col <= 0) return Text();
  VYRWCHAR buf[QO_LAYER_TABLE_LEN * 2] = {};
  int null = 0;
  // The capacity is passed in characters, not bytes.
  if (c.getWString(col, &null, buf, sizeof buf / sizeof *buf) != 0 || is_null(null)) return Text();
  return vyr::core::wstr(buf);
}

// cap counts the terminator and must be at least 1, since cap - 1 would wrap around at 0. A cap of
// 32 keeps at most 31 characters.
void db_layer_put_name(VYRWCHAR* dst, size_t cap, const Text& s) {
  const size_t n = std::min(s.size(), cap - 1);
  std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), dst);
  dst[n] = 0;
}

// Does nothing for a reference without a text buffer. The buffer must hold kLayerRefTextBytes;
// longer text is cut to fit, and a null text writes an empty string.
void db_layer_set_ref_text(KxCoordRef* ref, const char* text) {
  if (!ref->description) return;
  std::snprintf(ref->description, kLayerRefTextBytes, "%s", text ? text : "");
}

// The cut name is stored first so that the error text can quote it, while the length test uses the
// uncut name. A name of exactly kLayerSpatialColumnMax characters passes.
int db_layer_take_spatial_column(DB_INSTANCE* inst, QO_LAYER* l, const Text& column) {
  db_layer_put_name(l->spatial_column, kLayerSpatialColumnMax + 1, column);
  return column.size() > size_t(kLayerSpatialColumnMax) ? spatial_column_too_long(inst, l) : 0;
}

// Reuse needs both the instance's flag and the pointer. A pointer found while the flag is clear
// does not count, and a new reference is created in its place.
int db_layer_ensure_primary(DB_INSTANCE* inst, QO_LAYER* l) {
  CommonInstanceState* st = ::common_state(inst);
  if (st->layer_coordref_alloc && l->coordref) return 0;
  if (int rc = db_coordref_create_with_text(&l->coordref, kLayerRefTextBytes)) return rc;
  st->layer_coordref_alloc = 1;
  return 0;
}

int db_layer_ensure_secondary(DB_INSTANCE* inst, QO_LAYER* l) {
  CommonInstanceState* st = ::common_state(inst);
  if (st->layer_sec_coordref_alloc && l->secondary_coordref) return 0;
  if (int rc = db_coordref_create_with_text(&l->secondary_coordref, kLayerRefTextBytes)) return rc;
  st->layer_sec_coordref_alloc = 1;
  return 0;
}

// Fills a record for a spatial column without layer data of its own: owner, table and column names
// come from columns p, p + 1 and p + 2, and the other values set here are defaults. The primary
// reference must exist already, as its text is set without a check.
int db_layer_read_unregistered(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, QO_LAYER* l, int16_t p, int32_t eflags) {
  l->layer_id = l->layer_mask = l->base_layer_id = l->optimal_array_size = l->stats_date = l->cdate = 0;
  l->minimum_id = 1;
  l->minx = l->miny = l->minz = l->minm = kEmptyMin;
  l->maxx = l->maxy = l->maxz = l->maxm = kEmptyMax;
  l->description[0] = l->layer_config[0] = l->database_name[0] = 0;
  l->eflags = eflags;
  db_layer_set_ref_text(l->coordref, "UNKNOWN");
  db_layer_put_name(l->owner, QO_LAYER_NAME_LEN, db_layer_read_name(c, p));
  db_layer_put_name(l->table_name, QO_LAYER_TABLE_LEN, db_layer_read_name(c, int16_t(p + 1)));
  if (int rc = db_layer_take_spatial_column(inst, l, db_layer_read_name(c, int16_t(p + 2)))) return rc;
  return db_layer_ensure_secondary(inst, l);
}

// Reads one row into l, with p as the cursor column where the layer's columns begin. The caller
// must have given l a primary reference, for instance through db_layer_ensure_primary. On an error
// it returns at once and leaves the record partly filled.
int db_layer_read_columns(const LayerRowPolicy& policy, DB_INSTANCE* inst, vyr::odbc::CliCursor& c, QO_LAYER* l,
                          int16_t p) {
  // k: 1-based of the 48; 0 for a column the build does not select.
  const int16_t* map = policy.columns;
  // With p = 4 and kLayerColumnsWithoutGrid, k = 6 maps to 3 and gives column 4 + 3 - 1 = 6, while
  // k = 3 maps to 0, which the readers take as absent. Without a map, k = 6 gives column 9.
  auto at = [p, map](int k) {
    const int16_t n = map ? map[k - 1] : static_cast<int16_t>(k);
    return n > 0 ? static_cast<int16_t>(p + n - 1) : int16_t(0);
  };
  l->layer_id = db_layer_read_int(c, at(1), 0);
  l->description[0] = 0;
  db_layer_put_name(l->description, QO_LAYER_DESC_LEN, db_layer_read_name(c, at(2)));
  l->gsize1 = db_layer_read_double(c, at(3), 0);
  l->gsize2 = db_layer_read_double(c, at(4), 0);
  l->gsize3 = db_layer_read_double(c, at(5), 0);
  l->minx = db_layer_read_double(c, at(6), 0);
  l->miny = db_layer_read_double(c, at(7), 0);
  l->maxx = db_layer_read_double(c, at(8), 0);
  l->maxy = db_layer_read_double(c, at(9), 0);
  // Missing z and m bounds fall back to an empty range, unlike x and y, which fall back to 0; a
  // layer without z or m thus does not seem to have a range at 0.
  l->minz = db_layer_read_double(c, at(10), kEmptyMin);
  l->minm = db_layer_read_double(c, at(11), kEmptyMin);
  l->maxz = db_layer_read_double(c, at(12), kEmptyMax);
  l->maxm = db_layer_read_double(c, at(13), kEmptyMax);
  l->eflags = db_layer_read_int(c, at(14), 0);
  l->layer_mask = db_layer_read_int(c, at(15), 0);
  db_layer_put_name(l->database_name, QO_LAYER_NAME_LEN, db_layer_read_name(c, at(16)));
  db_layer_put_name(l->table_name, QO_LAYER_TABLE_LEN, db_layer_read_name(c, at(17)));
  db_layer_put_name(l->owner, QO_LAYER_NAME_LEN, db_layer_read_name(c, at(18)));
  if (int rc = db_layer_take_spatial_column(inst, l, db_layer_read_name(c, at(19)))) return rc;
  l->cdate = db_layer_read_int(c, at(20), 0);
  db_layer_put_name(l->layer_config, QO_LAYER_KEYWORD_LEN, db_layer_read_name(c, at(21)));
  l->optimal_array_size = db_layer_read_int(c, at(22), 0);
  l->stats_date = db_layer_read_int(c, at(23), 0);
  int null = 0;
  int64_t minimum = 0;
  // A NULL, a zero or a failed read gives 1, the same start as for an unregistered layer.
  l->minimum_id = c.getInt64(at(24), &null, &minimum) == 0 && !is_null(null) && minimum != 0 ? minimum : 1;
  l->base_layer_id = db_layer_read_int(c, at(25), 0);

  KxCoordRef* ref = l->coordref;
  read_origins(c, at, 26, ref);
  char text[kLayerRefTextBytes] = {};
  if (c.getString(at(33), &null, text, sizeof text) != 0 || is_null(null)) text[0] = 0;
  // Blanks are cut from the end only, and only if the policy asks for it; a text of nothing but
  // blanks becomes empty.
  if (policy.trims_text)
    for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = 0;
  db_layer_set_ref_text(ref, text);
  ref->srid = db_layer_read_int(c, at(34), 0);
  ref->object_flags = db_layer_read_int(c, at(35), 0);
  read_tolerance(c, at(36), &ref->xy_cluster_tol);
  read_tolerance(c, at(37), &ref->z_cluster_tol);
  read_tolerance(c, at(38), &ref->m_cluster_tol);
  // Read origins and units make the reference usable for the layer's shapes.
  ref->state_flags = (ref->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  // Runs after the origins, units and tolerances are in place; the secondary reference keeps the
  // same order below.
  policy.set_rounding(ref);

  // The column is checked for NULL separately, because -1 could also be a stored value. A NULL or
  // unselected column skips the policy's lookup.
  const int32_t auth = db_layer_read_int(c, at(39), -1);
  if (!db_layer_int_null(c, at(39)) && policy.auth_srid)
    if (int rc = policy.auth_srid(inst, *l, auth)) return rc;

  CommonInstanceState* st = ::common_state(inst);
  // Column 40, the secondary falsex, decides whether the row has a secondary reference. Without
  // one, an allocated reference is marked empty and kept for the next row; a pointer that does not
  // count as allocated is dropped.
  if (double_null(c, at(40))) {
    if (st->layer_sec_coordref_alloc && l->secondary_coordref)
      l->secondary_coordref->state_flags |= KX_CR_STATE_EMPTY;
    else
      l->secondary_coordref = nullptr;
    return 0;
  }
  if (int rc = db_layer_ensure_secondary(inst, l)) return rc;
  // Taken only after the ensure call, which may have put a new reference into the record.
  KxCoordRef* sec = l->secondary_coordref;
  read_origins(c, at, 40, sec);
  sec->srid = db_layer_read_int(c, at(47), 0);
  sec->object_flags = db_layer_read_int(c, at(48), 0);
  sec->state_flags = (sec->state_flags & ~KX_CR_STATE_EMPTY) | KX_CR_STATE_ACTIVE;
  // The lookup goes by the srid just read, so it must follow it. With an srid of 0 or less the
  // reference keeps the tolerances and text it already had.
  if (sec->srid > 0)
    if (int rc = copy_secondary_row(inst, sec)) return rc;
  policy.set_rounding(sec);
  return 0;
}

// Prepares a record for the next row without new allocations. The references are zeroed as well,
// but their addresses and text buffers are saved around each memset, which would otherwise lose
// them.
void db_layer_clear_keeping_refs(QO_LAYER* l) {
  KxCoordRef* refs[] = {l->coordref, l->secondary_coordref};
  std::memset(l, 0, sizeof *l);
  for (KxCoordRef* r : refs) {
    if (!r) continue;
    char* text = r->description;
    std::memset(r, 0, sizeof *r);
    r->description = text;
    if (text) text[0] = 0;
  }
  l->coordref = refs[0];
  l->secondary_coordref = refs[1];
}

int db_layer_copy_coordref(const KxCoordRef* src, KxCoordRef* dst) {
  return vyr::common::db_coordref_copy_into(src, dst, kLayerRefTextBytes);
}

// Reads into a local record first, so a failed fetch leaves the caller's record alone. With
// caching, *layer is set to the cached record; without it, *layer must already point to a record,
// which is filled in place.
int db_layer_read_one(DB_INSTANCE* inst, DB_STREAM* stream, const std::function<int(QO_LAYER*)>& fetch_row,
                      QO_LAYER** layer, int32_t store_mode, bool caching) {
  QO_LAYER work{};
  int rc = db_coordref_create_with_text(&work.coordref, kLayerRefTextBytes);
  if (rc == 0) rc = db_coordref_create_with_text(&work.secondary_coordref, kLayerRefTextBytes);
  CommonInstanceState* st = ::common_state(inst);
  const int32_t saved[2] = {st->layer_coordref_alloc, st->layer_sec_coordref_alloc};
  // The flags normally describe another record's references. Setting them while fetch_row runs
  // makes the ensure functions reuse those of work, and the saved values are put back even if the
  // fetch fails.
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 1;
  // Kept apart from work, so that the copies and the release below use these two whatever
  // fetch_row does to the record's pointers.
  KxCoordRef* own[2] = {work.coordref, work.secondary_coordref};
  if (rc == 0) rc = fetch_row(&work);
  st->layer_coordref_alloc = saved[0];
  st->layer_sec_coordref_alloc = saved[1];
  if (rc == 0 && caching) {
    QO_LAYER* cached = nullptr;
    rc = db_layer_cache_store(inst, stream, &work, &cached, store_mode);
    *layer = cached;
  } else if (rc == 0) {
    QO_LAYER* dst = *layer;
    // The caller's references outlive the struct assignment and receive a copy of the contents;
    // pointing at those of work would leave them dangling after the release below. A reference the
    // caller lacks is skipped.
    KxCoordRef* cr = dst->coordref;
    KxCoordRef* cr2 = dst->secondary_coordref;
    *dst = work;
    dst->coordref = cr;
    dst->secondary_coordref = cr2;
    if (cr) rc = db_layer_copy_coordref(own[0], cr);
    if (rc == 0 && cr2) rc = db_layer_copy_coordref(own[1], cr2);
  }
  db_coordref_free_with_text(own[0]);
  db_coordref_free_with_text(own[1]);
  return rc;
}

}  // namespace vyr::cli
