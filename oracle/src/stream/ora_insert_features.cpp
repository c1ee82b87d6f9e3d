/*
 * Writes the feature rows of one spatial layer, inserting or updating them with their points or
 * OGC WKB and their grid index rows. A prepared statement stays bound to the fields of one
 * OraLayerInsert, so a row is sent by refilling those fields and executing. WKB storage takes a
 * second step: the row goes in first, its row id leads to a LOB locator, and the bytes are written
 * through that. Index rows gather in f->cells and go out as arrays. Initialise first, then bind,
 * then execute; the buffered path queues rows and replays them through the same statement at
 * flush.
 */
#include "stream/ora_insert_features.h"

#include <cmath>
#include <cstring>
#include <new>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_lob.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_grid_cells.h"
#include "stream/ora_grid_delete.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_stream.h"
#include "vyr/backend_api.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace vyr::ora {

namespace {

constexpr int32_t kFeatureLayerHasZ = 0x10000;
constexpr int32_t kFeatureLayerHasM = 0x80000;
constexpr int32_t kFeatureLayerLoadOnly = 0x100000;
constexpr int32_t kFeatureLayerNoGrid = 0x40000000;
// S_init_feature_target tests these bits only after db_feature_storage_kind has returned no kind,
// to choose which refusal the caller gets.
constexpr int32_t kFeatureSqlTypeStorages = 0x4000000 | 0x8000000;  // ST_Geometry, SDO_GEOMETRY
constexpr int32_t kFeatureLayerCad = 0x400000;

VYR_ERRLOG* features_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

// A value that cannot be converted becomes NaN rather than an error. db_feature_row_values relies
// on this to turn unusable measure bounds into NULL.
double to_plane(double origin, double units, double rounding, double half, int64_t value) {
  double out = 0;
  if (KxsValueToPlane(origin, units, rounding, half, value, &out) != 0) return std::nan("");
  return out;
}

// Grows the stream's envelope of written shapes by one row.
void extend_envelope(DB_STREAM* s, const QO_LAYER* l, const OraFeatureRowValues& r) {
  // The order matters here: the envelope array runs min x, min y, max x, max y, min z, min m, max
  // z, max m, and zm interleaves the same way. The row keeps z and m as separate min/max pairs, so
  // z[1] lands in the third place of zm, not the second. NULL measures are passed as NaN.
  OraStreamEditBuffers& e = s->edit;
  OraEditEnvelope env{{e.min_x, e.min_y, e.max_x, e.max_y, e.min_z, e.min_m, e.max_z, e.max_m}};
  const double zm[4] = {r.z[0], r.m_indicator == 0 ? r.m[0] : std::nan(""), r.z[1],
                        r.m_indicator == 0 ? r.m[1] : std::nan("")};
  db_stream_extend_edit_envelope(&env, (l->eflags & kFeatureLayerHasZ) != 0, (l->eflags & kFeatureLayerHasM) != 0, r.env, zm);
  e.min_x = env.v[0], e.min_y = env.v[1], e.max_x = env.v[2], e.max_y = env.v[3];
  e.min_z = env.v[4], e.min_m = env.v[5], e.max_z = env.v[6], e.max_m = env.v[7];
}

// The index rows of one written feature, gathered behind the others' for the next index
// insert.
int32_t add_cells(OraLayerInsert* f, const COMPRESSED_FEATURE* shape, const OraFeatureRowValues& r) {
  // A nil shape covers no cells, and a layer without a grid keeps no index, so neither adds rows.
  // The cells are computed from the integer system envelope, not from the plane one that goes into
  // the feature row.
  if (!f->grid || r.entity == KX_SHAPE_NIL) return 0;
  return db_add_spix_rows(f->rule, f->layer->layer_mask, r.fid, r.system_env, shape, &f->cells);
}

// The insert gives OCI no row id; OCI hands back each returned one into the next slot.
sb4 rowid_in(void*, OCIBind*, ub4, ub4, void** buf, ub4* alen, ub1* piece, void** ind) {
  // Static because OCI reads the indicator through this pointer after the callback has returned; a
  // local would be gone by then.
  static sb2 null_indicator = -1;
  *buf = nullptr;
  *alen = 0;
  *piece = OCI_ONE_PIECE;
  *ind = &null_indicator;
  return OCI_CONTINUE;
}

sb4 rowid_out(void* context, OCIBind*, ub4, ub4, void** buf, ub4** alen, ub1* piece, void** ind, ub2** rcode) {
  // The context is the OraLayerInsert set as dynamic_context when :row_id was bound, so that
  // object must stay at its address while the statement is in use.
  OraLobRowidBuffers& r = static_cast<OraLayerInsert*>(context)->returned;
  if (r.rows < 1) return OCI_ERROR;
  // Row ids fill the slots in execution order, from 0 after `returned` is reset. `returned` stops
  // at r.rows, and any further id reuses the last slot instead of running past the buffer: with 2
  // slots, ids one to three go to slots 0, 1 and 1.
  const int32_t slot = std::min(r.returned, r.rows - 1);
  if (r.returned < r.rows) ++r.returned;
  // The length is in bytes and works both ways: it tells OCI the room in the slot before the call,
  // and OCI stores the returned length through the same pointer.
  r.lengths[size_t(slot)] = kRowIdChars * sizeof(VYRWCHAR);
  *buf = &r.rowids[size_t(slot) * kRowIdChars];
  *alen = &r.lengths[size_t(slot)];
  *piece = OCI_ONE_PIECE;
  *ind = &r.indicators[size_t(slot)];
  *rcode = nullptr;
  return OCI_CONTINUE;
}

}  // namespace

void db_feature_extend_edit_envelope(DB_STREAM* s, const QO_LAYER* l, const OraFeatureRowValues& r) {
  extend_envelope(s, l, r);
}

// WKB describes geometry alone and has no place for CAD data, so a CAD layer in that storage
// refuses a shape carrying some. An empty CAD part passes, as does any shape on the other storage
// kinds.
int32_t db_feature_refuses_cad(const OraLayerInsert* f, const COMPRESSED_FEATURE* shape) {
  return f->kind == kStorageWkb && (f->layer->eflags & kFeatureLayerCad) && shape->cad && shape->cad->size > 0
             ? QO_INVALID_FLAGS
             : 0;
}

namespace {

// The conversion buffer and its capacity live in f and are reused from shape to shape. A pointer
// to f->wkb taken earlier may therefore be overwritten or left dangling by the next conversion.
int32_t to_wkb(DB_STREAM* s, OraLayerInsert* f, const COMPRESSED_FEATURE* shape, int32_t* size) {
  const int rc = vyr::common::db_feature_to_wkb(shape, f->layer->coordref, &f->wkb, &f->wkb_capacity, size);
  if (rc != 0)
    MUB_print_vyrerr(features_log(s), VYR_LOG_DIAG, "db_execute_insert_feature:: Error converting feature to OGC WKB.\n\n");
  return rc;
}

// The WKB of a row written whole at offset 1 into its selected locator.
int32_t write_wkb(DB_STREAM* s, OraLayerInsert* f, int32_t i, const uint8_t* bytes, int32_t length) {
  // Index i refers to the locators filled by the last db_LOB_get_feat_descriptors, so that must
  // have run for these rows. LOB offsets count from 1.
  uint32_t written = 0;
  if (db_vya_lob_write(&f->locator_select, f->returned.locators[i], kLobBinary, 1, bytes, uint32_t(length), &written) == 0)
    return 0;
  MUB_print_vyrerr(features_log(s), VYR_LOG_ERROR, "db_execute_insert_feature::OCILobWrite error (%d)\n",
                   int(f->locator_select.last_status));
  // The LOB call works on the instance's connection, so its error details are copied to the
  // stream, where the caller of a stream function looks for them.
  if (s->common.instance) s->common.xerr = s->common.instance->common.xerr;
  return QO_DB_IO_ERROR;
}

// Bound again for each row, unlike the scalar columns, because both the address and the length of
// the points change from shape to shape.
int32_t bind_points(DB_STREAM* s, OraLayerInsert* f, const char* message) {
  if (f->kind == kStorageWkb) return 0;  // EMPTY_BLOB(), written through the locator
  if (db_vya_bind_by_name(&f->feature, ":points", const_cast<uint8_t*>(f->points), f->points_length, SQLT_LBI,
                          nullptr, nullptr) != 0)
    return db_insert_statement_failed(s, &f->feature, message);
  return 0;
}

// The stream's envelope grows only after the execute succeeds, so a rejected row never widens it.
// f->row must already hold the row's values, since the statement reads them from there.
int32_t execute_row(DB_STREAM* s, OraLayerInsert* f, const char* message = "db_execute_insert_feature Execute Error (%d)\n") {
  if (db_vya_execute(&f->feature, 1) != 0) return db_stream_statement_failure(s, &f->feature, message);
  extend_envelope(s, f->layer, f->row);
  return 0;
}

}  // namespace

// Falls back to the shape's own data_size when the library reports no positive compressed size.
int32_t db_feature_points_bytes(const COMPRESSED_FEATURE* shape) {
  const int32_t n = MUB_get_compressed_buffer_size(shape);
  return n > 0 ? n : shape->data_size;
}

// The WKB buffer is released with std::free, so whatever grows it must allocate with the malloc
// family.
OraLayerInsert::~OraLayerInsert() {
  db_vya_free(&feature);
  db_vya_free(&grid_insert);
  db_vya_free(&locator_select);
  std::free(wkb);
}

namespace {

// What every writer of the layer's rows knows: its kind, whether it keeps the grid
// index, the returned row ids' room and the tables' names.
int32_t S_init_feature_target(OraLayerInsert* f, const QO_LAYER* l) {
  f->layer = l;
  f->kind = db_feature_storage_kind(l->eflags);
  if (!f->kind) return (l->eflags & kFeatureSqlTypeStorages) ? QO_OPERATION_NOT_AVAILABLE : QO_UNSUPPORTED_STORAGE;
  if (!l->coordref) return QO_INVALID_POINTER;
  // The index is kept unless the layer is load-only, is flagged as having no grid, or has a first
  // grid size of -1. Later steps look only at f->grid, so this is the one place that decides it.
  f->grid = !(l->eflags & (kFeatureLayerLoadOnly | kFeatureLayerNoGrid)) && l->gsize1 != -1;
  try {
    f->feature_table = db_make_feature_table_name_for_layer(l, true);
    // The index table is the layer owner's table S<layer id>; layer 42 gives S42.
    f->grid_table = db_make_two_part_name(l->owner, u"S" + vyr::core::widen(std::to_string(l->layer_id)));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // Table names cannot be bound as parameters and are joined into the SQL text, so both must pass
  // as identifiers before a statement is built from them.
  if (db_ddl_name_check(f->feature_table) != 0 || db_ddl_name_check(f->grid_table) != 0) return QO_INVALID_NAME;
  return 0;
}

}  // namespace

// Prepares the statements but binds nothing. db_bind_insert_update_feature has to follow before
// the first execute, which itself binds no more than :points.
int32_t db_init_insert_feature(DB_STREAM* s, OraLayerInsert* f, const QO_LAYER* l) {
  if (!s || !f || !l) return QO_INVALID_POINTER;
  if (int32_t rc = S_init_feature_target(f, l); rc != 0) return rc;
  if (int32_t rc = db_prepare_insert_feature(s, f); rc != 0) return rc;
  if (!f->grid) return 0;
  if (int32_t rc = db_init_insert_spix(s, f); rc != 0) {
    // The feature statement is released again when the index insert cannot be prepared, so a
    // failed call does not leave half of the pair behind.
    db_vya_free(&f->feature);
    return rc;
  }
  return 0;
}

int32_t db_prepare_insert_feature(DB_STREAM* s, OraLayerInsert* f) {
  const std::u16string sql = db_ora_insert_feature_sql(f->feature_table, f->layer->eflags);
  db_vya_free(&f->feature);
  if (int32_t rc = db_vya_init(s->common.instance, &f->feature); rc != 0) return rc;
  // Room for the largest set: thirteen scalar columns, :anno_text on an annotation layer, and
  // either :points or, for WKB, :row_id.
  f->feature.bind_count = 15;
  // ORA-00942 means the table or view does not exist and gets its own code. Other positive values
  // are Oracle errors and become an I/O error; negative ones are already this library's codes and
  // pass through.
  if (int32_t rc = db_stream_prepare_stmt(s, &f->feature, sql.c_str()); rc != 0)
    return rc == 942 ? QO_TABLE_NOEXIST : rc > 0 ? QO_DB_IO_ERROR : rc;
  return 0;
}

int32_t db_init_insert_spix(DB_STREAM* s, OraLayerInsert* f) {
  DB_INSTANCE* inst = s->common.instance;
  const QO_LAYER* l = f->layer;
  f->cells.clear();
  // The server release is read once and kept on the instance, zero meaning not read yet. The grid
  // rule depends on its major and minor numbers, so this must come before db_ora_grid_rule.
  if (inst->release.release == 0)
    if (int rc = DB_instance_get_release(inst, &inst->release); rc != 0) return rc;
  if (int rc = db_ora_grid_rule(inst->config, l, inst->release.major, inst->release.minor, &f->rule); rc != 0)
    return rc;
  const std::u16string grid = u"INSERT INTO " + f->grid_table +
                              u" (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy) VALUES ( :fid, :gx, :gy, :eminx, "
                              u":eminy, :emaxx, :emaxy )";
  db_vya_free(&f->grid_insert);
  if (int32_t rc = db_vya_init(inst, &f->grid_insert); rc != 0) return rc;
  f->grid_insert.bind_count = 7;
  if (int32_t rc = db_stream_prepare_stmt(s, &f->grid_insert, grid.c_str()); rc != 0)
    return rc == 942 ? QO_TABLE_NOEXIST : rc > 0 ? QO_DB_IO_ERROR : rc;
  return 0;
}

int32_t db_feature_size_returned_rowids(DB_STREAM* s, OraLayerInsert* f, int32_t rows) {
  OraLobRowidBuffers& r = f->returned;
  // The count restarts even when the buffers are large enough, so the next returned row id goes to
  // slot 0.
  r.returned = 0;
  if (r.rows >= rows) return 0;
  // Growing the buffers replaces the locator array that the locator select has its define on. Zero
  // slots forces db_LOB_get_feat_descriptors to prepare and define again; otherwise it would fetch
  // into the old array.
  f->locator_slots = 0;
  if (int32_t rc = db_lob_rowid_buffers_alloc(s->common.instance, &r, rows); rc != 0)
    return rc < 0 ? rc : QO_OUT_OF_MEMORY;
  return 0;
}

int32_t S_LOB_bind_returning_rowids(DB_STREAM* s, OraLayerInsert* f) {
  DB_VYA* v = &f->feature;
  if (int32_t rc = db_feature_size_returned_rowids(s, f, kMaxRowsPerArray); rc != 0) return rc;
  v->dynamic_context = f;
  v->dynamic_context_set = 1;
  // The dynamic bind makes OCI ask the two callbacks for storage at execute time. Room is made for
  // kMaxRowsPerArray ids up front, so a buffered flush can collect one per row.
  if (db_vya_bind_dynamic(v, ":row_id", nullptr, kRowIdChars * int32_t(sizeof(VYRWCHAR)), SQLT_CHR, 1, rowid_in,
                          rowid_out) != 0)
    return db_insert_statement_failed(s, v, "S_LOB_bind_returning_rowids: OCI Bind At Execute Error (%d)\n");
  return 0;
}

int32_t S_bind_spix_record(DB_STREAM* s, OraLayerInsert* f) {
  static const char* const kGridNames[7] = {":fid", ":gx", ":gy", ":eminx", ":eminy", ":emaxx", ":emaxy"};
  // Binds the start of seven separate column arrays with 8-byte elements. An execute of n rows
  // then reads the first n entries of each, which is how db_execute_insert_spix fills them.
  for (int i = 0; i < 7; ++i)
    if (db_vya_bind_by_name(&f->grid_insert, kGridNames[i], f->grid_values[i], 8, SQLT_INT, nullptr, nullptr) != 0)
      return db_insert_statement_failed(s, &f->grid_insert, "S_bind_spix_record OCI Bind Error (%d)\n");
  return 0;
}

// Binds addresses inside f->row, so a later row is sent by overwriting that member, not by binding
// again. Neither f nor its row may move while the statement is bound. Preparing the statement
// again drops these binds, and this must then be repeated.
int32_t db_bind_insert_update_feature(DB_STREAM* s, OraLayerInsert* f, bool bind_fid) {
  DB_VYA* v = &f->feature;
  OraFeatureRowValues& r = f->row;
  struct Bind {
    const char* name;
    void* value;
    int32_t size;
    uint16_t type;
    int16_t* ind;
  } binds[] = {
      {":fid", &r.fid, 8, SQLT_INT, nullptr},
      {":numofpts", &r.numofpts, 4, SQLT_INT, nullptr},
      {":entity", &r.entity, 2, SQLT_INT, nullptr},
      {":eminx", &r.env[0], 8, SQLT_FLT, nullptr},
      {":eminy", &r.env[1], 8, SQLT_FLT, nullptr},
      {":emaxx", &r.env[2], 8, SQLT_FLT, nullptr},
      {":emaxy", &r.env[3], 8, SQLT_FLT, nullptr},
      {":eminz", &r.z[0], 8, SQLT_FLT, nullptr},
      {":emaxz", &r.z[1], 8, SQLT_FLT, nullptr},
      {":min_measure", &r.m[0], 8, SQLT_FLT, &r.m_indicator},
      {":max_measure", &r.m[1], 8, SQLT_FLT, &r.m_indicator},
      {":area", &r.area, 8, SQLT_FLT, nullptr},
      {":len", &r.len, 8, SQLT_FLT, nullptr},
  };
  // An update by row ids has no :fid, and binding a name the text lacks is an Oracle error, so
  // that entry is recognised by its address and skipped. Both measure bounds share one indicator
  // and are NULL together.
  for (const Bind& b : binds)
    if ((bind_fid || b.value != &r.fid) && db_vya_bind_by_name(v, b.name, b.value, b.size, b.type, b.ind, nullptr) != 0)
      return db_insert_statement_failed(s, v, "db_allocate_feature_array Bind Error (%d)\n");
  if ((f->layer->eflags & kLayerAnnotationText) &&
      db_vya_bind_by_name(v, ":anno_text", r.anno_text, int32_t(sizeof r.anno_text), SQLT_CHR, &r.anno_indicator,
                          &r.anno_length) != 0)
    return db_insert_statement_failed(s, v, "db_allocate_feature_array Bind Error (%d)\n");
  // An update by row ids knows its rows: OGC WKB's locators are selected by them, a
  // batch's worth of slots.
  if (f->kind == kStorageWkb) {
    // An empty batch_rowids is what marks the returning form, so db_init_update_features must fill
    // it before it comes here.
    const int32_t rc = f->batch_rowids.empty() ? S_LOB_bind_returning_rowids(s, f)
                                               : db_feature_size_returned_rowids(s, f, kLocatorBatchSlots);
    if (rc != 0) return rc;
  }
  return f->grid ? S_bind_spix_record(s, f) : 0;
}

int32_t db_feature_row_values(const QO_LAYER* l, const COMPRESSED_FEATURE* shape, int64_t fid,
                              OraFeatureRowValues* out) {
  const KxCoordRef* ref = l->coordref;
  if (!ref || !shape) return QO_INVALID_POINTER;
  // Built in a local and copied out at the end, so a failure leaves the caller's row, which may be
  // the bound one, as it was.
  OraFeatureRowValues r;
  r.fid = fid;
  r.numofpts = shape->numofpts;
  r.entity = shape->entity;
  // The integer envelope is kept beside the converted one: the grid cells and the feature buffer
  // work in system units, while the table columns take plane coordinates.
  const int64_t sys[4] = {shape->minx, shape->miny, shape->maxx, shape->maxy};
  std::memcpy(r.system_env, sys, sizeof sys);
  if (int32_t rc = KxsEnvelopeToPlane(ref, sys, r.env); rc != 0) return rc;
  if (l->eflags & kFeatureLayerHasZ) {
    r.z[0] = to_plane(ref->falsez, ref->zunits, ref->z_round, ref->z_half, shape->minz);
    r.z[1] = to_plane(ref->falsez, ref->zunits, ref->z_round, ref->z_half, shape->maxz);
  }
  // Measures only where the layer and the shape have them; NaN bounds go as NULL.
  if ((l->eflags & kFeatureLayerHasM) && shape->ms) {
    r.m[0] = to_plane(ref->falsem, ref->munits, ref->m_round, ref->m_half, shape->minm);
    r.m[1] = to_plane(ref->falsem, ref->munits, ref->m_round, ref->m_half, shape->maxm);
    // One unusable bound makes both NULL. A minimum of 2.5 with a NaN maximum, for example, stores
    // no measures at all instead of half a range.
    r.m_indicator = std::isnan(r.m[0]) || std::isnan(r.m[1]) ? -1 : 0;
  }
  // The shape library keeps area and length in layer units.
  r.area = shape->area;
  r.len = shape->len;
  if ((l->eflags & kLayerAnnotationText) && shape->anno && shape->anno->text[0]) {
    const size_t n = vyr::core::wlen(shape->anno->text);
    std::memcpy(r.anno_text, shape->anno->text, n * sizeof(VYRWCHAR));
    // The bind length counts bytes, not characters, and the terminator is left out: with 2-byte
    // characters, a text of 5 gives 10.
    r.anno_length = uint16_t(n * sizeof(VYRWCHAR));
    r.anno_indicator = 0;
  }
  *out = r;
  return 0;
}

int32_t db_execute_insert_spix(DB_STREAM* s, OraLayerInsert* f) {
  size_t at = 0;
  while (at < f->cells.size()) {
    // Sends the cells in groups of at most kGridArrayRows; one cell more than that makes a full
    // execute followed by an execute of a single row.
    const int32_t n = int32_t(std::min<size_t>(kGridArrayRows, f->cells.size() - at));
    for (int32_t k = 0; k < n; ++k) {
      const vyr::common::GridCell& c = f->cells[at + size_t(k)];
      const int64_t v[7] = {c.fid, c.gx, c.gy, c.eminx, c.eminy, c.emaxx, c.emaxy};
      // Turns the row-wise cell into the column-wise arrays the insert is bound to.
      for (int i = 0; i < 7; ++i) f->grid_values[i][k] = v[i];
    }
    if (db_vya_execute(&f->grid_insert, n) != 0) {
      // The remaining cells are dropped on failure too, so they cannot go out later together with
      // another feature's.
      f->cells.clear();
      return db_stream_statement_failure(s, &f->grid_insert, "db_execute_insert_spix Execute Error (%d)\n");
    }
    at += size_t(n);
  }
  f->cells.clear();
  return 0;
}

int32_t db_LOB_get_feat_descriptors(DB_STREAM* s, OraLayerInsert* f, int32_t rows, int32_t slots) {
  DB_INSTANCE* inst = s->common.instance;
  int32_t count = rows;
  DB_VYA* v = &f->locator_select;
  OraLobRowidBuffers& r = f->returned;
  // At least one row id must have come back for each requested row. Together with the limit on
  // slots, this keeps the statement's slot count within the room of r.locators.
  if (count < 1 || count > r.returned || slots > r.rows) return QO_INVALID_PARAM_VALUE;
  const char* failure = "db_LOB_get_feat_descriptors OCI Error (%d)\n";
  // Prepared once for the most rows asked so far; unused slots are bound NULL.
  if (count > f->locator_slots || slots > f->locator_slots) {
    // Preparing for the larger of rows and slots spares a new statement when batch sizes vary.
    // After a call for 3 rows, one for 2 reuses the statement with its third slot NULL; a call for
    // 5 prepares again.
    count = std::max(count, slots);
    db_vya_free(v);
    f->locator_slots = 0;
    if (int32_t rc = db_vya_init(inst, v); rc != 0) return rc;
    try {
      f->slot_ids.assign(size_t(count) * kRowIdChars, 0);
      f->slot_indicators.assign(size_t(count), -1);
      f->slot_lengths.assign(size_t(count), 0);
      f->locator_fids.assign(size_t(count), 0);
      f->locator_indicators.assign(size_t(count), -1);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    f->locator_slots = count;
    // One bind per row id slot; the two defines are the feature id and the locator.
    v->bind_count = count;
    v->define_count = 2;
    const std::u16string sql = db_ora_locator_select_sql(f->feature_table, count);
    if (int32_t rc = db_stream_prepare_stmt(s, v, sql.c_str()); rc != 0) return rc > 0 ? QO_DB_IO_ERROR : rc;
    // Both defines point at arrays, so a single execute fetches up to `count` rows and fills
    // r.locators from index 0.
    if (db_vya_define_by_pos(v, 1, f->locator_fids.data(), 8, SQLT_INT, f->locator_indicators.data(), nullptr,
                             nullptr) != 0 ||
        db_vya_define_by_pos(v, 2, r.locators, int32_t(sizeof(OCILobLocator*)), SQLT_BLOB, nullptr, nullptr,
                             nullptr) != 0)
      return db_insert_statement_failed(s, v, failure);
    for (int32_t k = 0; k < count; ++k) {
      const std::string name = ":r" + std::to_string(k);
      if (db_vya_bind_by_name(v, name.c_str(), &f->slot_ids[size_t(k) * kRowIdChars],
                              kRowIdChars * int32_t(sizeof(VYRWCHAR)), SQLT_CHR, &f->slot_indicators[size_t(k)],
                              &f->slot_lengths[size_t(k)]) != 0)
        return db_insert_statement_failed(s, v, failure);
    }
  }
  for (int32_t k = 0; k < f->locator_slots; ++k) {
    VYRWCHAR* slot = &f->slot_ids[size_t(k) * kRowIdChars];
    if (k < rows) {
      std::memcpy(slot, &r.rowids[size_t(k) * kRowIdChars], kRowIdChars * sizeof(VYRWCHAR));
      f->slot_indicators[size_t(k)] = 0;
    } else {
      // A NULL row id equals nothing in SQL, so an unused slot selects no row. The blanks
      // overwrite the id left there by an earlier, larger call.
      for (int32_t c = 0; c < kRowIdChars; ++c) slot[c] = u' ';
      f->slot_indicators[size_t(k)] = -1;
    }
    f->slot_lengths[size_t(k)] = kRowIdChars * sizeof(VYRWCHAR);
  }
  // Asks for as many rows as there are slots. Status 1403, no data found, is normal when some
  // slots are NULL or match nothing, so success is judged by the row count below.
  const int32_t rc = db_vya_execute_stmt(v, f->locator_slots, kExecDefault);
  if (rc != 0 && rc != 1403) return db_insert_statement_failed(s, v, failure);
  if (v->row_count < 1) {
    MUB_print_vyrerr(features_log(s), VYR_LOG_ERROR, "db_LOB_get_feat_descriptors::No locators retuned on fetch.\n");
    return 1403;
  }
  return 0;
}

namespace {

// One feature row, its WKB and its grid rows; the messages name the caller.
int32_t insert_feature_row(DB_STREAM* s, OraLayerInsert* f, const COMPRESSED_FEATURE* shape, const char* bind_message,
                           const char* execute_message) {
  // Refusals and conversions of the row's values come before any SQL, so a shape that fails there
  // sends nothing to the server.
  if (int32_t rc = db_feature_refuses_cad(f, shape); rc != 0) return rc;
  if (int32_t rc = db_feature_row_values(f->layer, shape, shape->fid, &f->row); rc != 0) return rc;
  f->points = shape->data;
  f->points_length = db_feature_points_bytes(shape);
  // Makes this row's returned id land in slot 0, where the locator lookup for one row reads it.
  f->returned.returned = 0;
  if (int32_t rc = bind_points(s, f, bind_message); rc != 0) return rc;
  if (int32_t rc = execute_row(s, f, execute_message); rc != 0) return rc;
  if (f->kind == kStorageWkb) {
    int32_t size = 0;
    // The blob is created empty by the insert, so its locator can be selected only after the
    // execute. The WKB is then written through it.
    if (int32_t rc = db_LOB_get_feat_descriptors(s, f, 1); rc != 0) return rc;
    if (int32_t rc = to_wkb(s, f, shape, &size); rc != 0) return rc;
    if (int32_t rc = write_wkb(s, f, 0, f->wkb, size); rc != 0) return rc;
  }
  if (int32_t rc = add_cells(f, shape, f->row); rc != 0) return rc;
  return db_execute_insert_spix(s, f);
}

}  // namespace

int32_t db_execute_insert_feature(DB_STREAM* s, OraLayerInsert* f, const COMPRESSED_FEATURE* shape) {
  return insert_feature_row(s, f, shape, "db_execute_insert_feature Bind Error (%d)\n",
                            "db_execute_insert_feature Execute Error (%d)\n");
}

// Does the same as db_execute_insert_feature; only the messages differ, so that the log names the
// caller.
int32_t db_execute_insert_row_feature(DB_STREAM* s, OraLayerInsert* f, const COMPRESSED_FEATURE* shape) {
  return insert_feature_row(s, f, shape, "db_execute_insert_row_feature Bind Error (%d)\n",
                            "db_execute_insert_row_feature Execute Error (%d)\n");
}

namespace {

// The update's text prepared on the writer's statement, in place of what it held.
int32_t S_prepare_update_text(DB_STREAM* s, OraLayerInsert* f, const std::u16string& sql, int32_t binds) {
  if (sql.empty()) return QO_UNSUPPORTED_STORAGE;
  db_vya_free(&f->feature);
  if (int32_t rc = db_vya_init(s->common.instance, &f->feature); rc != 0) return rc;
  f->feature.bind_count = binds;
  if (int32_t rc = db_stream_prepare_stmt(s, &f->feature, sql.c_str()); rc != 0)
    return rc == 942 ? QO_TABLE_NOEXIST : rc > 0 ? QO_DB_IO_ERROR : rc;
  return 0;
}

// The index insert and the old rows' delete of an update, prepared once.
int32_t S_init_update_grid(DB_STREAM* s, OraLayerInsert* f, const QO_LAYER* l, const DB_REGINFO* reg) {
  if (!f->grid) return 0;
  // The index insert must be ready as well as the delete, since an update replaces a feature's
  // cells by removing the old rows and adding new ones. The delete's registration is kept in f for
  // the execute.
  if (int32_t rc = db_init_insert_spix(s, f); rc != 0) return rc;
  return db_init_delete_spix_array(s, l, reg, &f->registration);
}

}  // namespace

int32_t db_init_update_feature(DB_STREAM* s, OraLayerInsert* f, const QO_LAYER* l, const DB_REGINFO* reg) {
  if (!s || !f || !l) return QO_INVALID_POINTER;
  if (int32_t rc = S_init_feature_target(f, l); rc != 0) return rc;
  const std::u16string sql = db_make_update_feature_sql(f->feature_table, l->eflags);
  if (int32_t rc = S_prepare_update_text(s, f, sql, 15); rc != 0) return rc;
  if (int32_t rc = S_init_update_grid(s, f, l, reg); rc != 0) return rc;
  // Binds with :fid, so f->row.fid names the row to update. The update is ready to execute once
  // this returns 0.
  return db_bind_insert_update_feature(s, f, true);
}

int32_t db_init_update_features(DB_STREAM* s, OraLayerInsert* f, const QO_LAYER* l, const DB_REGINFO* reg,
                                bool first_batch, const std::vector<std::u16string>& rowids) {
  if (!s || !f || !l) return QO_INVALID_POINTER;
  const int32_t count = int32_t(rowids.size());
  if (count < 1 || count > kLocatorBatchSlots) return QO_INVALID_PARAM_VALUE;
  // Later batches reuse the target names, the index insert and the registered delete, so the first
  // call on f must pass first_batch as true. Only the feature statement depends on the number of
  // row ids and is built anew below.
  if (first_batch) {
    if (int32_t rc = S_init_feature_target(f, l); rc != 0) return rc;
    if (int32_t rc = S_init_update_grid(s, f, l, reg); rc != 0) return rc;
  }
  const std::u16string sql = db_make_update_features_sql(f->feature_table, l->eflags, count);
  // Without :fid there are at most fourteen fixed binds, plus one per row id: three rows give 17,
  // the last ones being :row0 to :row2.
  if (int32_t rc = S_prepare_update_text(s, f, sql, 14 + count); rc != 0) return rc;
  try {
    // Must be filled before the bind call below, which takes a non-empty batch as the sign to
    // select locators by these ids instead of binding :row_id. The vector must also keep its
    // storage until the execute, because the :row<k> binds point into it.
    f->batch_rowids.assign(size_t(count) * kRowIdChars, u' ');
    f->batch_rowid_lengths.assign(size_t(count), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  for (int32_t k = 0; k < count; ++k) {
    const std::u16string& id = rowids[size_t(k)];
    // An id longer than a slot is cut to fit; a shorter one leaves blanks behind it, and the byte
    // length tells OCI where it ends.
    const size_t n = std::min<size_t>(id.size(), kRowIdChars);
    std::memcpy(&f->batch_rowids[size_t(k) * kRowIdChars], id.data(), n * sizeof(VYRWCHAR));
    f->batch_rowid_lengths[size_t(k)] = uint16_t(n * sizeof(VYRWCHAR));
  }
  int32_t rc = db_bind_insert_update_feature(s, f, false);
  if (rc != 0) return rc;
  for (int32_t k = 0; k < count && rc == 0; ++k) {
    const std::string name = ":row" + std::to_string(k);
    if (db_vya_bind_by_name(&f->feature, name.c_str(), &f->batch_rowids[size_t(k) * kRowIdChars],
                            kRowIdChars * int32_t(sizeof(VYRWCHAR)), SQLT_CHR, nullptr,
                            &f->batch_rowid_lengths[size_t(k)]) != 0)
      rc = db_insert_statement_failed(s, &f->feature, "db_init_update_features: OCI Bind Error (%d)\n");
  }
  return rc;
}

int32_t db_execute_update_feature(DB_STREAM* s, OraLayerInsert* f, const COMPRESSED_FEATURE* shape, int32_t count,
                                  const int64_t* fids) {
  if (!s || !f || !shape || !fids || count < 1) return QO_INVALID_POINTER;
  if (!f->kind) return QO_UNSUPPORTED_STORAGE;
  if (int32_t rc = db_feature_refuses_cad(f, shape); rc != 0) return rc;
  // One shape goes to all the rows of the call. fids[0] matters to the statement only in the form
  // that binds :fid; the other form finds its rows by their ids.
  if (int32_t rc = db_feature_row_values(f->layer, shape, fids[0], &f->row); rc != 0) return rc;
  f->points = shape->data;
  f->points_length = db_feature_points_bytes(shape);
  f->returned.returned = 0;
  if (int32_t rc = bind_points(s, f, "db_execute_update_feature Bind Error (%d)\n"); rc != 0) return rc;
  if (int32_t rc = execute_row(s, f, "db_execute_update_features: OCI Execute Error (%d)\n"); rc != 0) return rc;
  const int64_t updated = db_vya_get_row_count(&f->feature);
  if (updated < 1) return QO_NO_ROWS_UPDATED;
  if (f->kind == kStorageWkb) {
    // By row ids the rows are the ones given; by fid the one the update returned.
    const bool by_rowids = !f->batch_rowids.empty();
    if (by_rowids) {
      const int32_t n = int32_t(f->batch_rowid_lengths.size());
      if (n > f->returned.rows) return QO_INVALID_PARAM_VALUE;
      // Places the given ids where RETURNING would have put them, so the locator lookup works the
      // same for both forms. It needs the room sized when the statement was bound, hence the check
      // before the copy.
      std::memcpy(f->returned.rowids.data(), f->batch_rowids.data(), size_t(n) * kRowIdChars * sizeof(VYRWCHAR));
      f->returned.returned = n;
    }
    const int32_t rows = by_rowids ? f->returned.returned : 1;
    int32_t size = 0;
    // By row ids the full batch of slots is requested, so a shorter last batch reuses the same
    // locator statement. The positive 1403 is turned into a library code for the caller.
    if (int32_t rc = db_LOB_get_feat_descriptors(s, f, rows, by_rowids ? kLocatorBatchSlots : 0); rc != 0)
      return rc == 1403 ? QO_DB_IO_ERROR : rc;
    if (int32_t rc = to_wkb(s, f, shape, &size); rc != 0) return rc;
    // An id that matches no row yields no locator, so only the fetched ones are written: 5 ids
    // with 4 rows found means 4 writes. Their order does not matter, because the rows receive the
    // same bytes.
    const int32_t locked = int32_t(std::min<int64_t>(f->locator_select.row_count, rows));
    for (int32_t k = 0; k < locked; ++k)
      if (int32_t rc = write_wkb(s, f, k, f->wkb, size); rc != 0) return rc;
  }
  if (!f->grid) return 0;
  // The old index rows are deleted by feature id, so this has to come before the new ones are
  // inserted under the same ids.
  if (int32_t rc = db_execute_delete_spix_array(s, f->registration, count, fids); rc != 0) return rc;
  for (int32_t k = 0; k < count; ++k) {
    // The cells are the same shape's, repeated under each id. They stay gathered in f->cells until
    // db_execute_insert_spix sends them. The changed f->row.fid is set again from fids[0] by the
    // next update.
    f->row.fid = fids[k];
    if (int32_t rc = add_cells(f, shape, f->row); rc != 0) return rc;
  }
  return 0;
}

int32_t db_layer_insert_buffer_init(OraLayerInsert* f, int32_t rows, int32_t points_bytes) {
  if (int32_t rc = db_allocate_feature_array(&f->buffer, rows, points_bytes); rc != 0) return rc;
  // Tells the buffer that flushing is this code's task: a flush has to go through
  // db_layer_insert_buffer_flush, which also knows the row values and the cells.
  f->buffer.caller_flushes = 1;
  f->buffer.layer_id = f->layer ? f->layer->layer_id : 0;
  try {
    f->buffered.clear();
    // `buffered` runs parallel to the rows of the feature buffer, entry i holding the scalar
    // values of the points in row i.
    f->buffered.reserve(size_t(f->buffer.capacity));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int32_t db_layer_insert_points(DB_STREAM* s, OraLayerInsert* f, const COMPRESSED_FEATURE* shape,
                                const uint8_t** points, int32_t* length) {
  if (int32_t rc = db_feature_refuses_cad(f, shape); rc != 0) return rc;
  // The points returned here still belong to the shape; for WKB they belong to f->wkb and last
  // only until the next conversion, so they must be buffered before then.
  if (f->kind != kStorageWkb) {
    *points = shape->data;
    *length = db_feature_points_bytes(shape);
    return 0;
  }
  if (int32_t rc = to_wkb(s, f, shape, length); rc != 0) return rc;
  *points = f->wkb;
  return 0;
}

bool db_layer_insert_buffer_needs_flush(const OraLayerInsert* f, int32_t length) {
  // An empty buffer never asks for a flush, even for a shape larger than its whole room, since
  // flushing would gain nothing. With 100 bytes remaining, 150 bytes ask for one only if rows are
  // already waiting.
  return f->buffer.rows > 0 && length > f->buffer.remaining();
}

bool db_layer_insert_buffer_due(const OraLayerInsert* f) {
  // Checked after adding a row: the buffer is due when its rows are used up or when it holds an
  // oversized shape.
  return f->buffer.rows >= f->buffer.capacity || f->buffer.oversized != nullptr;
}

// Copies the values into the bound row; pointing at the buffered entry instead would leave the
// statement reading the old ones.
void db_feature_array_select_row(OraLayerInsert* f, int32_t i) { f->row = f->buffered[size_t(i)]; }

int32_t S_copy_sqltype_feature_to_buffer(DB_STREAM* s, OraLayerInsert* f, const COMPRESSED_FEATURE* shape,
                                         const uint8_t* points, int32_t length) {
  OraFeatureRowValues r;
  if (int32_t rc = db_feature_row_values(f->layer, shape, shape->fid, &r); rc != 0) return rc;
  if (int32_t rc = add_cells(f, shape, r); rc != 0) return rc;
  try {
    f->buffered.push_back(r);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The empty writer is passed because the buffer does not flush itself here. The caller tests
  // db_layer_insert_buffer_needs_flush beforehand and db_layer_insert_buffer_due afterwards.
  const int32_t rc = db_buffer_feature(s, &f->buffer, points, length, r.system_env, OraFeatureRowWriter{});
  // Removes the values again when the points were not taken, which keeps the two lists in step.
  if (rc != 0) f->buffered.pop_back();
  return rc;
}

int32_t db_layer_insert_buffer_flush(DB_STREAM* s, OraLayerInsert* f) {
  if (f->buffer.rows == 0) return 0;
  // Taken before the flush so that the writer can recognise the last row whatever happens to the
  // buffer's own count.
  const int32_t rows = f->buffer.rows;
  // With the count at 0 and one execute per row, the id of row k lands in slot k, which the WKB
  // step depends on.
  f->returned.returned = 0;
  f->written.clear();
  const OraFeatureRowWriter write = [&](int32_t i, const uint8_t* points, int32_t length) -> int32_t {
    db_feature_array_select_row(f, i);
    f->points = points;
    f->points_length = length;
    if (int32_t rc = bind_points(s, f, "db_execute_insert_feature Bind Error (%d)\n"); rc != 0) return rc;
    if (int32_t rc = execute_row(s, f); rc != 0) return rc;
    // Only pointers are kept, so the buffered bytes must stay in place until the last row has been
    // handled.
    if (f->kind == kStorageWkb) f->written.push_back({points, length});
    if (i < rows - 1) return 0;
    // After the last row, still under the area lock: the WKB through the rows' locators
    // (in fid order, which is the rows' order), then the index rows.
    if (f->kind == kStorageWkb) {
      if (int32_t rc = db_LOB_get_feat_descriptors(s, f, rows); rc != 0) return rc;
      for (int32_t k = 0; k < rows; ++k)
        if (int32_t rc = write_wkb(s, f, k, f->written[size_t(k)].bytes, f->written[size_t(k)].length); rc != 0)
          return rc;
    }
    // Runs once for the whole buffer, so cells of many small features share the insert arrays.
    return db_execute_insert_spix(s, f);
  };
  const int32_t rc = db_flush_feature_array(s, &f->buffer, write);
  // A refused area lock keeps the rows for a later flush; otherwise they are gone.
  if (f->buffer.rows == 0) {
    // Values and cells are dropped together with the rows. Left behind after a failed flush, they
    // would be matched with the next rows buffered.
    f->buffered.clear();
    f->cells.clear();
  }
  return rc;
}

}  // namespace vyr::ora
