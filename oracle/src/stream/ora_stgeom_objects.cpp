#include "stream/ora_stgeom_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "statement/ora_error.h"
#include "statement/ora_lob.h"
#include "statement/ora_objects.h"
#include "stream/ora_spatial_search.h"
#include "stream/ora_stgeom_read.h"
#include "stream/ora_stgeom_write.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "stream/ora_type_map.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

namespace {

constexpr int32_t kObjectStStorage = 0x4000000;
constexpr int32_t kObjectLayerZ = 0x10000, kObjectLayerM = 0x80000;
constexpr uint32_t kObjectLobPrefetch = 4000;
// The read buffer of a row never holds less than this.
constexpr int32_t kObjectLeastRowBuffer = 16;
// Single reads go in pieces of this size.
constexpr uint64_t kObjectReadPiece = 60000;
constexpr int32_t kObjectUnknownSrid = -1;
// The return code of a value fetched inline as NULL.
constexpr int32_t kObjectNullValue = 1405;

VYR_ERRLOG* object_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

int32_t object_dbms_failure(DB_STREAM* s, DB_VYA* vya) {
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, vya);
  db_stream_set_dbms_error(s, &e);
  return QO_DB_IO_ERROR;
}

// A NUMBER attribute, 0 when NULL.
double object_number(DB_INSTANCE* inst, const OCINumber& n, OCIInd ind) {
  double v = 0;
  if (ind == OCI_IND_NULL || db_number_to_double(inst, &n, &v) != 0) return 0;
  return v;
}

const StGeometryImage* object_row(const OraStgeomObjectFetch& f, int32_t row) {
  return row >= 0 && size_t(row) < f.objects.size() ? static_cast<const StGeometryImage*>(f.objects[size_t(row)])
                                                    : nullptr;
}
const StGeometryIndicator* object_row_ind(const OraStgeomObjectFetch& f, int32_t row) {
  return row >= 0 && size_t(row) < f.indicators.size()
             ? static_cast<const StGeometryIndicator*>(f.indicators[size_t(row)])
             : nullptr;
}

bool object_row_present(DB_INSTANCE* inst, const OraStgeomObjectFetch& f, int32_t row) {
  const StGeometryImage* o = object_row(f, row);
  const StGeometryIndicator* i = object_row_ind(f, row);
  return o && i && db_stgeom_check_null_object(inst, o, i) == kStgeomPresent && i->points != OCI_IND_NULL &&
         o->points;
}

// A new batch: none of its rows' points read yet.
void db_stgeom_reset_lob_array_read(OraStgeomObjectFetch& f, int64_t batch) {
  f.read_for = batch;
  f.array_status = 0;
  std::fill(f.read.begin(), f.read.end(), uint8_t(0));
}

// The points of every present row of the batch, each into its row's buffer, in one
// array read. A failed read fails every row it was to fill, never leaving a row to be
// read from a buffer it did not fill.
void object_batch_read(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectFetch& f, int32_t rows) {
  DB_INSTANCE* inst = s->common.instance;
  std::vector<OCILobLocator*> locators;
  std::vector<void*> buffers;
  std::vector<uint64_t> capacities, bytes;
  std::vector<int32_t> of;
  for (int32_t r = 0; r < rows; ++r) {
    if (!object_row_present(inst, f, r)) continue;
    locators.push_back(object_row(f, r)->points);
    buffers.push_back(f.buffers.data() + size_t(r) * size_t(f.per_row));
    capacities.push_back(uint64_t(f.per_row));
    of.push_back(r);
  }
  bytes.assign(locators.size(), 0);
  if (locators.empty()) return;
  if (db_lob_array_read(vya, int32_t(locators.size()), locators.data(), kLobBinary, buffers.data(),
                        capacities.data(), bytes.data()) != 0) {
    MUB_print_vyrerr(object_log(s), VYR_LOG_ERROR, "db_stgeom_get_points_by_udt_locator_array::OCILobArrayRead error\n");
    if (inst) s->common.xerr = inst->common.xerr;
    f.array_status = QO_DB_IO_ERROR;
    return;
  }
  for (size_t k = 0; k < of.size(); ++k) {
    f.bytes[size_t(of[k])] = bytes[k];
    f.read[size_t(of[k])] = 1;
  }
}

// The row's points by the batch's read; a value longer than the row's buffer (or than
// what arrived) is read again whole, and one that still arrives short is refused.
int32_t db_stgeom_get_points_by_udt_locator_array(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectFetch& f, int32_t row, std::vector<uint8_t>* out) {
  if (f.array_status != 0 || !f.read[size_t(row)]) return QO_DB_IO_ERROR;
  const uint8_t* buffer = f.buffers.data() + size_t(row) * size_t(f.per_row);
  const int32_t got = int32_t(std::min<uint64_t>(f.bytes[size_t(row)], uint64_t(f.per_row)));
  const int32_t total = db_stgeom_points_total(buffer, got);
  if (total >= 0 && total <= got) {
    out->assign(buffer, buffer + total);
    return 0;
  }
  if (total < 0) {
    MUB_print_vyrerr(object_log(s), VYR_LOG_DIAG,
                     "db_stgeom_get_points_by_udt_locator_array::OCILobRead2 error::Cannot read LOB of (%d) Bytes\n",
                     got);
    return QO_DB_IO_ERROR;
  }
  out->assign(size_t(total), 0);
  uint64_t read = 0;
  if (db_vya_lob_read(vya, object_row(f, row)->points, kLobBinary, 1, out->data(), uint64_t(total), &read) != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    MUB_print_vyrerr(object_log(s), VYR_LOG_DIAG, "db_stgeom_get_points_by_udt_locator_array::OCILobRead2 error (%d)\n",
                     e.code);
    db_stream_set_dbms_error(s, &e);
    return QO_DB_IO_ERROR;
  }
  if (read < uint64_t(total)) {
    MUB_print_vyrerr(object_log(s), VYR_LOG_DIAG,
                     "db_stgeom_get_points_by_udt_locator_array::OCILobRead2 error::Cannot read LOB of (%d) Bytes\n",
                     total);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// The row's points by a read of their own, piece by piece.
// A value's whole points through its locator, cut to the length their header gives;
// failures logged under the reader's own name.
int32_t read_points_by_locator(DB_STREAM* s, DB_VYA* vya, OCILobLocator* locator, std::vector<uint8_t>* out,
                               const char* read_failed, const char* too_short, int32_t short_level) {
  if (int32_t rc = db_vya_lob_read_all(vya, locator, kLobBinary, kObjectReadPiece, out); rc != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    MUB_print_vyrerr(object_log(s), VYR_LOG_ERROR, read_failed, e.code);
    if (s->common.instance) s->common.xerr = s->common.instance->common.xerr;
    return QO_DB_IO_ERROR;
  }
  const int32_t total = db_stgeom_points_total(out->data(), int32_t(out->size()));
  if (total < 0 || size_t(total) > out->size()) {
    MUB_print_vyrerr(object_log(s), short_level, too_short, total);
    return QO_DB_IO_ERROR;
  }
  out->resize(size_t(total));
  return 0;
}

int32_t db_stgeom_get_points_by_udt_locator(DB_STREAM* s, DB_VYA* vya, OCILobLocator* locator, std::vector<uint8_t>* out) {
  return read_points_by_locator(s, vya, locator, out, "db_stgeom_get_points_by_udt_locator::OCILobRead error (%d)\n",
                                "db_stgeom_get_points_by_udt_locator::OCILobRead error::Cannot read LOB of (%d) Bytes\n",
                                VYR_LOG_DIAG);
}

// A reference without a known srid takes the row's spatial reference.
int32_t object_adopt_spref(DB_STREAM* s, KxCoordRef* ref, int32_t srid) {
  DB_INSTANCE* inst = s->common.instance;
  if (!inst->stgeom_srid_coordref) return QO_OPERATION_NOT_AVAILABLE;
  const int rc = inst->stgeom_srid_coordref(inst, srid, ref);
  if (rc == QO_DB_IO_ERROR) s->common.xerr = inst->common.xerr;
  return rc;
}

// The RETURNING hands each row's points locator to the next of the write's own.
sb4 object_points_in(void*, OCIBind*, ub4, ub4, void** buf, ub4* alen, ub1* piece, void** ind) {
  static sb2 null_indicator = -1;
  *buf = nullptr;
  *alen = 0;
  *piece = OCI_ONE_PIECE;
  *ind = &null_indicator;
  return OCI_CONTINUE;
}

// A buffered insert's row r returns its locator in iteration r: it goes to slot r. An
// update's rows go to the slots one after another.
sb4 object_points_out(void* context, OCIBind*, ub4 iteration, ub4 index, void** buf, ub4** alen, ub1* piece,
                      void** ind, ub2** rcode) {
  auto* w = static_cast<OraStgeomObjectWrite*>(context);
  const int32_t capacity = w->capacity;
  int32_t slot = std::min(w->returned_rows, capacity - 1);
  if (w->buffered > 0) {
    const bool own = index == 0 && iteration < ub4(capacity);
    slot = own ? int32_t(iteration) : capacity - 1;
    if (own) ++w->returned_rows;
    else ++w->returned_over;
  } else if (w->returned_rows < capacity) {
    ++w->returned_rows;
  } else {
    ++w->returned_over;
  }
  w->returned_lengths[size_t(slot)] = uint32_t(sizeof(OCILobLocator*));
  *buf = w->returned[size_t(slot)];
  *alen = &w->returned_lengths[size_t(slot)];
  *piece = OCI_ONE_PIECE;
  *ind = &w->returned_ind[size_t(slot)];
  *rcode = nullptr;
  return OCI_CONTINUE;
}

int32_t object_set_number(DB_INSTANCE* inst, double v, OCINumber* n, OCIInd* ind) {
  *ind = OCI_IND_NOTNULL;
  return db_number_from_double(inst, v, n);
}

}  // namespace

OraStgeomObjectWrite::~OraStgeomObjectWrite() {
  if (!instance) return;
  if (returned) db_lob_locators_free(returned, capacity);
  for (void* p : objects) {
    auto* o = static_cast<StGeometryImage*>(p);
    if (!o) continue;
    if (o->points) db_lob_locator_free(&o->points);
    db_object_free(instance, o);
  }
}

int32_t db_stgeom_object_write_init(DB_STREAM* s, OraStgeomObjectWrite* w, int32_t rows, int32_t objects) {
  if (!s || !s->common.instance || !w || rows < 1 || objects < 1) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  w->instance = inst;
  if (!w->type) {
    const std::string name = vyr::core::utf16_to_utf8(db_stgeom_type_owner(inst)) + ".ST_GEOMETRY";
    if (db_type_get_tdo(inst, name.c_str(), &w->type) != 0) {
      s->common.xerr = inst->common.xerr;
      return QO_DB_IO_ERROR;
    }
  }
  try {
    w->objects.reserve(size_t(objects));
    w->inds.reserve(size_t(objects));
    if (w->points.size() < size_t(objects)) w->points.resize(size_t(objects));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  while (w->objects.size() < size_t(objects)) {
    void* object = nullptr;
    void* ind = nullptr;
    if (db_object_new(inst, OCI_TYPECODE_OBJECT, w->type, &object) != 0 || !object ||
        db_object_get_ind(inst, object, &ind) != 0 || !ind) {
      if (object) db_object_free(inst, object);
      s->common.xerr = inst->common.xerr;
      return QO_DB_IO_ERROR;
    }
    w->objects.push_back(object);
    w->inds.push_back(ind);
    if (db_lob_locator_alloc(inst, &static_cast<StGeometryImage*>(object)->points) != 0) return QO_OUT_OF_MEMORY;
  }
  db_stgeom_object_select_row(w, 0);
  w->buffered = 0;
  if (w->capacity < rows) {
    if (w->returned) db_lob_locators_free(w->returned, w->capacity);
    w->returned = nullptr;
    w->capacity = 0;
    try {
      w->returned_lengths.assign(size_t(rows), 0);
      w->returned_ind.assign(size_t(rows), 0);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    if (db_lob_locators_alloc(inst, rows, &w->returned) != 0 || !w->returned) return QO_OUT_OF_MEMORY;
    w->capacity = rows;
  }
  w->returned_rows = 0;
  return 0;
}

void db_stgeom_object_select_row(OraStgeomObjectWrite* w, int32_t row) {
  if (row < 0 || size_t(row) >= w->objects.size()) return;
  w->row = row;
  w->object = static_cast<StGeometryImage*>(w->objects[size_t(row)]);
  w->ind = static_cast<StGeometryIndicator*>(w->inds[size_t(row)]);
}

int32_t db_stgeom_buffer_feature_values(DB_STREAM* s, const OraStgeomInsert* st, OraStgeomObjectWrite* w,
                                        const OraFeatureRowValues& v, bool nil) {
  DB_INSTANCE* inst = s->common.instance;
  if (!w->object || !w->ind || !st) return QO_INVALID_POINTER;
  StGeometryImage* o = w->object;
  StGeometryIndicator* i = w->ind;
  db_stgeom_set_object_null(w, false);
  // A nil shape is written with the layer's empty entity, its attributes 0 and present.
  const int32_t eflags = st->layer ? st->layer->eflags : 0;
  int32_t rc = object_set_number(inst, nil ? st->nil_entity : v.entity, &o->entity, &i->entity);
  if (rc == 0) rc = object_set_number(inst, nil ? 0 : v.numofpts, &o->numpts, &i->numpts);
  OCINumber* env[4] = {&o->minx, &o->miny, &o->maxx, &o->maxy};
  OCIInd* env_ind[4] = {&i->minx, &i->miny, &i->maxx, &i->maxy};
  for (int k = 0; k < 4 && rc == 0; ++k) rc = object_set_number(inst, nil ? 0 : v.env[k], env[k], env_ind[k]);
  const bool z = nil || (eflags & kObjectLayerZ), m = nil || (eflags & kObjectLayerM);
  if (rc == 0 && z) rc = object_set_number(inst, nil ? 0 : v.z[0], &o->minz, &i->minz);
  if (rc == 0 && z) rc = object_set_number(inst, nil ? 0 : v.z[1], &o->maxz, &i->maxz);
  // A shape without measures in a layer with them: 0 to 0, present.
  const bool measured = v.m_indicator == 0;
  if (rc == 0 && m) rc = object_set_number(inst, nil || !measured ? 0 : v.m[0], &o->minm, &i->minm);
  if (rc == 0 && m) rc = object_set_number(inst, nil || !measured ? 0 : v.m[1], &o->maxm, &i->maxm);
  if (rc == 0) rc = object_set_number(inst, nil ? 0 : v.area, &o->area, &i->area);
  if (rc == 0) rc = object_set_number(inst, nil ? 0 : v.len, &o->len, &i->len);
  if (rc == 0) {
    i->srid = OCI_IND_NOTNULL;
    rc = db_number_from_int(inst, st->srid, 1, &o->srid);
  }
  if (rc != 0) {
    s->common.xerr = inst->common.xerr;
    return QO_DB_IO_ERROR;
  }
  // The value goes with an empty BLOB; its points follow through the returned locator.
  db_lob_locator_set_empty(o->points);
  i->points = OCI_IND_NOTNULL;
  return 0;
}

int32_t db_stgeom_buffer_feature(DB_STREAM* s, const OraStgeomInsert* st, OraStgeomObjectWrite* w,
                                 const COMPRESSED_FEATURE* shape) {
  if (!w->object || !w->ind || !st || !shape) return QO_INVALID_POINTER;
  OraFeatureRowValues v;
  if (int32_t rc = db_stgeom_row_values(st, shape, &v)) return rc;
  const bool nil = shape->entity < 1;
  if (int32_t rc = db_stgeom_buffer_feature_values(s, st, w, v, nil)) return rc;
  // A nil shape has no points to write.
  try {
    std::vector<uint8_t>& points = w->points[size_t(w->row)];
    if (nil || shape->numofpts == 0 || !shape->data) points.clear();
    else points.assign(shape->data, shape->data + shape->data_size);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

void db_stgeom_set_object_null(OraStgeomObjectWrite* w, bool null) {
  if (!w->ind) return;
  OCIInd* a = &w->ind->entity;
  for (int k = 0; k < 14; ++k) a[k] = OCI_IND_NULL;
  w->ind->self = null ? OCI_IND_NULL : OCI_IND_NOTNULL;
  if (null && size_t(w->row) < w->points.size()) w->points[size_t(w->row)].clear();
}

namespace {

int32_t object_bind(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w, const char* name, const char* message,
                    int32_t level) {
  if (w->objects.empty()) return QO_INVALID_POINTER;
  if (int32_t rc = db_vya_bind_object(vya, name, w->type, w->objects.data(), SQLT_NTY, w->inds.data()); rc != 0)
    return rc;
  w->returned_rows = 0;
  w->returned_over = 0;
  vya->dynamic_context = w;
  vya->dynamic_context_set = 1;
  if (db_vya_bind_dynamic(vya, ":points_out", nullptr, int32_t(sizeof(OCILobLocator*)), SQLT_BLOB, 1,
                          object_points_in, object_points_out) != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, vya);
    MUB_print_vyrerr(object_log(s), level, message, e.code);
    db_stream_set_dbms_error(s, &e);
    db_vya_free(vya);
    db_vya_init(s->common.instance, vya);
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// Points into the locator row `r` handed back; a failure leaves no locator behind.
int32_t write_returned_points(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w, int32_t r,
                              const std::vector<uint8_t>& points) {
  uint32_t written = 0;
  if (db_vya_lob_write(vya, w->returned[size_t(r)], kLobBinary, 1, points.data(), uint32_t(points.size()),
                       &written) == 0)
    return 0;
  DB_OCI_ERROR e{};
  db_vya_get_error(&e, vya);
  MUB_print_vyrerr(object_log(s), VYR_LOG_ERROR, "db_stgeom_write_buffered_points::OCILobWrite error (%d)\n", e.code);
  if (s->common.instance) s->common.xerr = s->common.instance->common.xerr;
  db_lob_locators_reset(w->returned, w->capacity);
  return QO_DB_IO_ERROR;
}

// The points of the buffered rows, each into the locator its own row returned.
int32_t object_write_batch(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w) {
  const int32_t rows = w->buffered;
  const int32_t returned = w->returned_rows, over = w->returned_over;
  w->buffered = 0;
  w->returned_rows = w->returned_over = 0;
  db_stgeom_object_select_row(w, 0);
  // A row without its locator would keep an empty points BLOB.
  if (returned != rows || over > 0) {
    MUB_print_vyrerr(object_log(s), VYR_LOG_ERROR,
                     "db_stgeom_write_buffered_points: %d points locators returned for %d rows\n", returned + over, rows);
    db_lob_locators_reset(w->returned, w->capacity);
    return QO_DB_IO_ERROR;
  }
  for (int32_t r = 0; r < rows; ++r) {
    const auto* i = static_cast<const StGeometryIndicator*>(w->inds[size_t(r)]);
    const std::vector<uint8_t>& points = w->points[size_t(r)];
    if (i->self == OCI_IND_NULL || points.empty() || w->returned_ind[size_t(r)] == -1) continue;
    if (int32_t rc = write_returned_points(s, vya, w, r, points)) return rc;
  }
  db_lob_locators_reset(w->returned, w->capacity);
  return 0;
}

}  // namespace

int32_t db_stgeom_bind_object(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w, const char* name) {
  return object_bind(s, vya, w, name, "S_bind_insert_update2 Bind Error (%d)\n", VYR_LOG_ERROR);
}

int32_t S_bind_insert_update2(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w) {
  return db_stgeom_bind_object(s, vya, w, ":st1");
}

int32_t db_stgeom_bind_noreg_insert(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w, int32_t column) {
  char name[24];
  std::snprintf(name, sizeof name, ":a%d", column);
  return object_bind(s, vya, w, name, "db_stgeom_bind_noreg_insert Bind Error (%d)\n", VYR_LOG_DIAG);
}

int32_t db_stgeom_init_noreg_array_insert(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w, int32_t rows,
                                          int32_t column) {
  if (int32_t rc = db_stgeom_object_write_init(s, w, rows, rows); rc != 0) return rc;
  return db_stgeom_bind_noreg_insert(s, vya, w, column);
}

int32_t db_stgeom_execute_feature_update(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w,
                                         const COMPRESSED_FEATURE* shape) {
  const int32_t rows = w->returned_rows;
  w->returned_rows = 0;
  if (!w->ind || w->ind->self == OCI_IND_NULL || size_t(w->row) >= w->points.size()) return 0;
  const std::vector<uint8_t>& points = w->points[size_t(w->row)];
  if (points.empty()) return 0;
  // Points beyond what the shape holds are refused, never read past its buffer.
  if (shape && (shape->data_size > shape->data_capacity || int32_t(points.size()) > shape->data_capacity)) {
    MUB_print_vyrerr(object_log(s), VYR_LOG_DIAG, "\tin db_stgeom_execute_feature_update.... bytes %d > alloc_size %d\n",
                     shape->data_size, shape->data_capacity);
    return QO_INVALID_PARAM_VALUE;
  }
  for (int32_t r = 0; r < rows; ++r) {
    if (w->returned_ind[size_t(r)] == -1) continue;
    if (int32_t rc = write_returned_points(s, vya, w, r, points)) return rc;
  }
  db_lob_locators_reset(w->returned, w->capacity);
  return 0;
}

int32_t db_stgeom_execute_feature(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w,
                                  const COMPRESSED_FEATURE* shape) {
  return db_stgeom_execute_feature_update(s, vya, w, shape);
}

int32_t db_stgeom_set_update_row(DB_STREAM* s, const OraStgeomInsert* st, OraStgeomObjectWrite* w,
                                 const COMPRESSED_FEATURE* shape) {
  w->grows = false;
  // A failed execute may have handed back locators.
  w->returned_rows = w->returned_over = 0;
  if (int32_t rc = db_stgeom_buffer_feature(s, st, w, shape)) return rc;
  if (int32_t rc = db_stgeom_row_values(st, shape, &w->written)) return rc;
  w->grows = shape->entity > 0 && shape->numofpts > 0;
  return 0;
}

int32_t db_stgeom_write_buffered_points(DB_STREAM* s, DB_VYA* vya, OraStgeomObjectWrite* w,
                                        const COMPRESSED_FEATURE* shape) {
  if (w->buffered > 0) return object_write_batch(s, vya, w);
  const bool written = w->returned_rows > 0;
  // More rows than locators: some would keep an empty points BLOB.
  if (w->returned_over > 0) {
    MUB_print_vyrerr(object_log(s), VYR_LOG_ERROR,
                     "db_stgeom_write_buffered_points: %d rows beyond the %d points locators\n", w->returned_over,
                     w->capacity);
    w->returned_over = 0;
    w->returned_rows = 0;
    db_lob_locators_reset(w->returned, w->capacity);
    return QO_DB_IO_ERROR;
  }
  if (int32_t rc = db_stgeom_execute_feature_update(s, vya, w, shape)) return rc;
  if (written && w->grows && w->ind && w->ind->self != OCI_IND_NULL && s->common.layer)
    db_feature_extend_edit_envelope(s, s->common.layer, w->written);
  w->grows = false;
  return 0;
}

OraStgeomObjectFetch::~OraStgeomObjectFetch() {
  if (!instance) return;
  for (void* o : objects)
    if (o) db_object_free(instance, o);
}

int32_t db_stgeom_define_object_column(DB_STREAM* s, DB_VYA* vya, int32_t position, int32_t rows,
                                       OraStgeomObjectFetch* out) {
  if (!s || !s->common.instance || !vya || !out || rows < 1) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  out->instance = inst;
  if (!out->type) {
    const std::string name = vyr::core::utf16_to_utf8(db_stgeom_type_owner(inst)) + ".ST_GEOMETRY";
    if (db_type_get_tdo(inst, name.c_str(), &out->type) != 0) {
      s->common.xerr = inst->common.xerr;
      return QO_DB_IO_ERROR;
    }
  }
  // A row's share of the points buffer, never less than a header's worth.
  const int32_t points = s->settings.shapeptsbufsize > 0 ? s->settings.shapeptsbufsize : int32_t(kObjectLobPrefetch);
  try {
    out->objects.resize(size_t(rows), nullptr);
    out->indicators.assign(size_t(rows), nullptr);
    out->per_row = std::max(points / rows, kObjectLeastRowBuffer);
    out->buffers.assign(size_t(rows) * size_t(out->per_row), 0);
    out->bytes.assign(size_t(rows), 0);
    out->read.assign(size_t(rows), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  out->read_for = -1;
  out->array_status = 0;
  out->row_by_row = false;
  if (db_vya_define_object(vya, position, out->type, out->objects.data(), SQLT_NTY, out->indicators.data()) != 0)
    return object_dbms_failure(s, vya);
  if (db_vya_define_lob_prefetch(vya, position, kObjectLobPrefetch) != 0) return object_dbms_failure(s, vya);
  return 0;
}

int32_t db_stgeom_check_null_object(DB_INSTANCE* inst, const StGeometryImage* o, const StGeometryIndicator* i) {
  OraStgeomAttributes a;
  a.null_object = !o || !i || i->self == OCI_IND_NULL;
  if (a.null_object) return kStgeomNull;
  a.numpts_null = i->numpts == OCI_IND_NULL;
  a.entity_null = i->entity == OCI_IND_NULL;
  a.minx_null = i->minx == OCI_IND_NULL;
  a.miny_null = i->miny == OCI_IND_NULL;
  if (a.numpts_null && a.entity_null && a.minx_null && a.miny_null) return kStgeomEmpty;
  a.numpts = int32_t(object_number(inst, o->numpts, i->numpts));
  a.entity = int32_t(object_number(inst, o->entity, i->entity));
  a.len = i->len == OCI_IND_NULL ? 0.0 : object_number(inst, o->len, i->len);
  return db_stgeom_check_empty_object(a);
}

int32_t db_stgeom_read_object_attributes(DB_STREAM* s, const StGeometryImage* o, const StGeometryIndicator* i,
                                         COMPRESSED_FEATURE* shape) {
  DB_INSTANCE* inst = s->common.instance;
  QO_LAYER* l = s->common.layer;
  KxCoordRef* ref = l ? l->coordref : nullptr;
  if (!ref) return QO_INVALID_POINTER;
  // A registered layer's reference is its own; a table no layer registers takes the
  // first value's and holds the later ones to it.
  if (l->layer_id == -1) {
    if (i->srid == OCI_IND_NULL) return QO_COORDSYS_UNKNOWN;
    int32_t srid = 0;
    if (db_number_to_int(inst, &o->srid, 1, &srid) != 0) return QO_COORDSYS_UNKNOWN;
    if (ref->srid != kObjectUnknownSrid && ref->srid != 0) {
      if (ref->srid != srid) return QO_COORDREF_MISMATCH;
    } else if (int32_t rc = object_adopt_spref(s, ref, srid)) {
      return rc;
    }
  }
  auto value = [&](const OCINumber& n, OCIInd ind) { return object_number(inst, n, ind); };
  shape->numofpts = int32_t(value(o->numpts, i->numpts));
  shape->entity = int16_t(value(o->entity, i->entity));
  const double env[4] = {value(o->minx, i->minx), value(o->miny, i->miny), value(o->maxx, i->maxx),
                         value(o->maxy, i->maxy)};
  int64_t sys[4] = {};
  if (int32_t rc = KxsEnvelopeToSystem(ref, env, sys)) return rc;
  shape->minx = sys[0], shape->miny = sys[1], shape->maxx = sys[2], shape->maxy = sys[3];
  shape->minz = shape->maxz = shape->minm = shape->maxm = 0;
  if ((l->eflags & kObjectLayerZ) && i->minz != OCI_IND_NULL && i->maxz != OCI_IND_NULL) {
    if (int32_t rc = KxsValueToSystem(ref->falsez, ref->zunits, value(o->minz, i->minz), &shape->minz)) return rc;
    if (int32_t rc = KxsValueToSystem(ref->falsez, ref->zunits, value(o->maxz, i->maxz), &shape->maxz)) return rc;
  }
  double minm = value(o->minm, i->minm), maxm = value(o->maxm, i->maxm);
  if ((l->eflags & kObjectLayerM) && i->minm != OCI_IND_NULL && db_stgeom_measures_present(&minm, &maxm)) {
    if (int32_t rc = KxsValueToSystem(ref->falsem, ref->munits, minm, &shape->minm)) return rc;
    if (int32_t rc = KxsValueToSystem(ref->falsem, ref->munits, maxm, &shape->maxm)) return rc;
  }
  return 0;
}

int32_t db_read_points_lob(DB_STREAM* s, DB_VYA* vya, OCILobLocator* locator, std::vector<uint8_t>* out) {
  return read_points_by_locator(s, vya, locator, out, "S_copy_LOB_feature::OCILobRead error (%d)\n",
                                "S_copy_LOB_feature::Cannot read LOB of (%d) Bytes\n", VYR_LOG_ERROR);
}

int32_t db_stream_st_object_column(const DB_STREAM* s) {
  const OraSqlFetch* f = s->sql_text.fetch;
  const QO_LAYER* l = s->common.layer;
  const int16_t c = s->query.shape_column;
  if (!f || !l || !(l->eflags & kObjectStStorage) || c < 0 || size_t(c) >= f->columns.size()) return -1;
  return f->columns[size_t(c)].st_object ? c : -1;
}

namespace {

// The shape of the points read, with the counts, kind and ranges the value's attributes
// give; area and length not taken.
int32_t db_stgeom_complete_shape(DB_STREAM* s, const std::vector<uint8_t>& points, const COMPRESSED_FEATURE& values,
                          int64_t fid, COMPRESSED_FEATURE* shape) {
  if (int32_t rc = vyr::common::db_comp_feature_from_bytes(points.data(), int32_t(points.size()), s->common.layer->eflags,
                                                            shape);
      rc != 0)
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  if (!shape->coordref) shape->coordref = s->common.layer->coordref;
  shape->numofpts = values.numofpts;
  shape->entity = values.entity;
  shape->minx = values.minx, shape->miny = values.miny, shape->maxx = values.maxx, shape->maxy = values.maxy;
  shape->minz = values.minz, shape->maxz = values.maxz, shape->minm = values.minm, shape->maxm = values.maxm;
  shape->fid = fid;
  shape->area = shape->len = 0;
  shape->length_flag = shape->area_flag = 0;
  return 0;
}

}  // namespace

int32_t db_stgeom_copy_object_row(DB_STREAM* s, int32_t column, COMPRESSED_FEATURE* shape) {
  OraSqlFetch& f = *s->sql_text.fetch;
  OraStgeomObjectFetch* st = f.columns[size_t(column)].st_object.get();
  DB_INSTANCE* inst = s->common.instance;
  const int32_t row = f.batch_row;
  if (!st || row < 0) return QO_INVALID_POINTER;
  const StGeometryImage* o = object_row(*st, row);
  const StGeometryIndicator* i = object_row_ind(*st, row);
  // A registered layer's values fetched whole bring their points inline: behind the
  // client's columns, or behind the value a search's re-query appended.
  const OraSearchState* search = s->sql_text.search;
  const bool requeried = search && search->requery_whole_object && search->requery_shape_column == column;
  const int32_t p = requeried ? column + 1 : s->sql_text.layout.position(OraSelectItem::Reader);
  const OraSqlFetch::Column* inline_points =
      s->common.layer->layer_id != -1 && (s->fetch.st_whole_object || requeried) && p >= 0 &&
              size_t(p) < f.columns.size() && f.columns[size_t(p)].inline_points
          ? &f.columns[size_t(p)]
          : nullptr;
  // The first row of a batch reads the points of all its rows.
  DB_VYA* vya = db_stream_query_statement(s);
  if (inline_points) {
    const int64_t fid = db_stream_fetched_feature_id(s, row);
    if (db_stgeom_check_null_object(inst, o, i) != kStgeomPresent ||
        inline_points->codes[size_t(row)] == kObjectNullValue || inline_points->indicators[size_t(row)] == -1)
      return 1;
    COMPRESSED_FEATURE values{};
    if (int32_t rc = db_stgeom_read_object_attributes(s, o, i, &values)) return rc;
    std::vector<uint8_t> points;
    if (int32_t rc = db_stgeom_copy_inline_points(s, p, row, fid, i->points == OCI_IND_NULL ? nullptr : o->points,
                                                  &points))
      return rc;
    return db_stgeom_complete_shape(s, points, values, std::max<int64_t>(fid, 0), shape);
  }
  if (st->read_for != f.rows_total) {
    db_stgeom_reset_lob_array_read(*st, f.rows_total);
    if (!st->row_by_row) object_batch_read(s, vya, *st, f.batch_rows);
  }
  if (db_stgeom_check_null_object(inst, o, i) != kStgeomPresent) {
    // From a NULL or empty row on, points are read a row at a time.
    st->row_by_row = true;
    return 1;
  }
  // The value's attributes, kept apart while the points are copied in.
  COMPRESSED_FEATURE values{};
  if (int32_t rc = db_stgeom_read_object_attributes(s, o, i, &values)) return rc;
  std::vector<uint8_t> points;
  if (i->points == OCI_IND_NULL || !o->points) return QO_DB_IO_ERROR;
  const bool by_batch = st->read[size_t(row)] || st->array_status != 0;
  if (int32_t rc = by_batch ? db_stgeom_get_points_by_udt_locator_array(s, vya, *st, row, &points) : db_stgeom_get_points_by_udt_locator(s, vya, o->points, &points))
    return rc;
  return db_stgeom_complete_shape(s, points, values, std::max<int64_t>(db_stream_fetched_feature_id(s, row), 0), shape);
}

}  // namespace vyr::ora
