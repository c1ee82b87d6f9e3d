/*
 * Buffers the ST_Geometry shapes of an insert as column arrays and binds them, with the points, to
 * the 14 arguments of the constructor call. A shape goes in by S_copy_feature_to_buffer;
 * db_stgeom_flush then lays the batch's points out at one stride, binds them and runs the caller's
 * execute inside db_flush_feature_array. Rows given no shape at all are inserted as empty values,
 * and db_stgeom_execute_insert_update sets them to NULL afterwards, so it has to run before the
 * buffers are reset. A spatial search reuses the same arrays with a capacity of one row to bind
 * its search shape.
 */
#include "stream/ora_stgeom_write.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_lob.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_stream.h"
#include "stream/ora_type_map.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {

namespace {

constexpr int32_t kLayerPoints = 0x2;
constexpr int32_t kLayerLines = 0x4;
constexpr int32_t kLayerAreas = 0x10;
constexpr int32_t kLayerHasZ = 0x10000;
constexpr int32_t kLayerHasM = 0x80000;
// Either bit alone turns the area locks off: db_stgeom_init_array_insert tests the union against
// 0.
constexpr int32_t kLayerNoAreaLocks = 0x20000 | 0x100000;
// The Oracle indicator value for NULL; an indicator of 0 marks a value that is there.
constexpr int16_t kNull = -1;

VYR_ERRLOG* write_log(DB_STREAM* s) { return s->common.instance ? s->common.instance->common.log : nullptr; }

// Folds ASCII letters only, so names that differ in the case of other letters stay different.
std::u16string upper(std::u16string_view t) {
  std::u16string out(t);
  for (char16_t& c : out)
    if (c < 128) c = char16_t(std::toupper(int(c)));
  return out;
}

// Tells whether a length (or, with `area`, an area) can be measured: the multipart bit is masked
// off first, so a multipart line counts as a line. A point gives false for both and keeps its
// zeros.
bool measured_kind(int16_t entity, bool area) {
  const int16_t kind = int16_t(entity & ~KX_SHAPE_MULTIPART);
  if (area) return kind == KX_SHAPE_AREA;
  return kind == KX_SHAPE_LINE || kind == KX_SHAPE_SIMPLE_LINE || kind == KX_SHAPE_AREA;
}

// Row `i` of the arrays from a shape's values; a nil row with its NULL ranges.
void set_row(OraStgeomInsert* st, int32_t i, const OraFeatureRowValues& r, bool nil) {
  // Each array gets its element written, nil row or not, so a slot used again holds nothing of the
  // batch before.
  OraStgeomRows& a = st->rows;
  const size_t k = size_t(i);
  a.entity[k] = r.entity;
  a.numpts[k] = r.numofpts;
  a.minx[k] = r.env[0], a.miny[k] = r.env[1], a.maxx[k] = r.env[2], a.maxy[k] = r.env[3];
  // Entity, numpts and the envelope share this indicator and are not NULL even in a nil row; that
  // makes it an empty value rather than a NULL one.
  a.shared_ind[k] = 0;
  const int32_t flags = st->layer->eflags;
  a.minz[k] = r.z[0], a.maxz[k] = r.z[1];
  // The condition groups as (not nil and the layer has Z), so the z range is NULL for a nil row
  // and for all rows of a layer without Z.
  a.z_ind[k] = !nil && (flags & kLayerHasZ) ? 0 : kNull;
  a.minm[k] = r.m[0], a.maxm[k] = r.m[1];
  a.m_ind[k] = nil ? kNull : r.m_indicator;
  a.area[k] = r.area, a.len[k] = r.len;
  a.area_ind[k] = a.len_ind[k] = nil ? kNull : 0;
  a.srid[k] = st->srid;
  a.srid_ind[k] = 0;
  a.points_len[k] = 0;
  // The points start as NULL; S_copy_feature_to_buffer sets the length and indicator afterwards
  // for a row that has a shape.
  a.points_ind[k] = kNull;
}

}  // namespace

// The entity code stored for an empty value. The layer's kinds are tested in the order points,
// lines, areas and the first match wins, so a layer with points and areas gets 4. Z adds 2 and M
// adds 1: an area layer with both gives 16 + 2 + 1 = 19. Up to kStgeomNilCodeRelease, or with none
// of the three kinds, the code is 0.
int16_t db_stgeom_nil_entity(int32_t flags, int32_t st_release) {
  if (st_release <= kStgeomNilCodeRelease) return 0;
  int16_t code = 0;
  if (flags & kLayerPoints)
    code = 4;
  else if (flags & kLayerLines)
    code = 12;
  else if (flags & kLayerAreas)
    code = 16;
  else
    return 0;
  if (flags & kLayerHasZ) code += 2;
  if (flags & kLayerHasM) code += 1;
  return code;
}

// The owner becomes part of the SQL text and cannot be bound, so it has to pass the name check
// first. For owner GIS the result is "GIS.st_geometry(:st1,:st2, ... ,:st14)"; the names must
// match those bound below, :st1 to :st13 for the attributes and :st14 for the points.
int32_t db_stgeom_constructor_sql(const std::u16string& st_owner, std::u16string* out) {
  if (st_owner.empty() || db_ddl_name_check(st_owner) != 0) return QO_INVALID_NAME;
  std::u16string t = st_owner + u".st_geometry(";
  for (int i = 1; i <= 14; ++i) t += (i > 1 ? u",:st" : u":st") + vyr::core::widen(std::to_string(i));
  *out = t + u")";
  return 0;
}

// Returns the index of the layer's shape column in an insert's column list, or -1. Names are
// compared without quotes and with ASCII case folded; a null name or one that does not parse is
// passed over.
int32_t db_stgeom_find_insert_column(const VYRWCHAR* const* names, int16_t count, std::u16string_view default_owner,
                                     const QO_LAYER* l) {
  if (!names || !l) return -1;
  const std::u16string column = upper(l->spatial_column), table = upper(l->table_name), owner = upper(l->owner);
  int32_t found = -1;
  for (int16_t i = 0; i < count; ++i) {
    OraColumnName c;
    if (!names[i] || db_parse_column_name(names[i], default_owner, &c) != 0) continue;
    if (upper(db_strip_identifier_quotes(c.column)) != column) continue;
    // The layer's table under another owner is another table.
    if (!c.table.empty() && upper(db_strip_identifier_quotes(c.table)) == table && !c.owner.empty() &&
        upper(db_strip_identifier_quotes(c.owner)) != owner)
      continue;
    // The loop goes on after a match, so of several matching names the last one counts.
    found = i;
  }
  return found;
}

// The prepared NULL update is kept from batch to batch and released here at the latest.
OraStgeomInsert::~OraStgeomInsert() { db_vya_free(&null_update); }

// Sizes the arrays for the full capacity at once: set_row writes by index and never grows them,
// and the attribute binds take their addresses. Only the points array is sized anew, in
// db_stgeom_flush.
int32_t db_stgeom_init_arrays(OraStgeomInsert* st) {
  const size_t n = size_t(st->capacity);
  try {
    OraStgeomRows& a = st->rows;
    a.entity.assign(n, 0);
    for (auto* v : {&a.numpts, &a.srid}) v->assign(n, 0);
    for (auto* v : {&a.minx, &a.miny, &a.maxx, &a.maxy, &a.minz, &a.maxz, &a.minm, &a.maxm, &a.area, &a.len})
      v->assign(n, 0.0);
    for (auto* v : {&a.shared_ind, &a.z_ind, &a.m_ind, &a.area_ind, &a.len_ind, &a.srid_ind, &a.points_ind})
      v->assign(n, kNull);
    a.points_len.assign(n, 0);
    a.points.assign(n, 0);
    a.stride = 1;
    st->values.clear();
    st->values.reserve(n);
    st->row_ids.clear();
    st->row_ids.reserve(n);
    st->null_ids.clear();
    st->null_ids.reserve(n);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Has to run before the first row is copied: it sets the layer, srid and nil code that set_row and
// db_stgeom_buffer_empty_row read. The layer is kept by pointer and must outlive the insert state.
int32_t db_stgeom_init_array_insert(DB_STREAM* s, OraStgeomInsert* st, const QO_LAYER* l, int32_t capacity,
                                    int32_t points_bytes) {
  if (!s || !st || !l || !l->coordref) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  st->layer = l;
  // The capacity is forced into 1 to kMaxRowsPerArray, so a request of 0 still gives one row.
  st->capacity = std::clamp(capacity, 1, kMaxRowsPerArray);
  // The srid is looked up once a layer.
  if (!st->srid_given && (st->srid == 0 || st->srid_layer != l->layer_id)) {
    // An srid of 0 counts as not known and is looked up again; one given by the caller, as for a
    // search shape, never reaches this lookup.
    if (!inst->stgeom_layer_srid) return QO_OPERATION_NOT_AVAILABLE;
    int32_t srid = 0;
    if (int rc = inst->stgeom_layer_srid(inst, const_cast<QO_LAYER*>(l), &srid); rc != 0) {
      // The lookup leaves its error in the instance, so it is copied to the stream, where the
      // caller finds it.
      s->common.xerr = inst->common.xerr;
      return rc;
    }
    st->srid = srid;
    st->srid_layer = l->layer_id;
  }
  st->nil_entity = db_stgeom_nil_entity(l->eflags, inst->st_release);
  if (int32_t rc = db_stgeom_init_arrays(st); rc != 0) return rc;
  if (int32_t rc = db_allocate_feature_array(&st->buffer, st->capacity, points_bytes); rc != 0) return rc;
  st->buffer.caller_flushes = 1;
  // The same limit as in db_stgeom_buffer_needs_flush: points longer than this get a batch of
  // their own.
  st->buffer.alone_above = kStgeomInlinePointsMost;
  st->buffer.layer_id = l->layer_id;
  st->buffer.no_area_locks = (l->eflags & kLayerNoAreaLocks) != 0;
  // The callback set now is this stream's for the insert's life.
  st->buffer.own_callback = 1;
  st->buffer.callback = db_autolock_callback();
  st->buffer.lock_user = inst->common.hooks.server_context;
  return 0;
}

void db_stgeom_set_autolock_callback(OraStgeomInsert* st, OraAutolockCallback callback, void* user) {
  // Call this after db_stgeom_init_array_insert, which would put the default callback back.
  st->buffer.own_callback = 1;
  st->buffer.callback = callback;
  st->buffer.lock_user = user;
}

int32_t db_stgeom_row_values(const OraStgeomInsert* st, const COMPRESSED_FEATURE* shape, OraFeatureRowValues* out) {
  // Worked out in a local, so `out` stays untouched when a step fails.
  OraFeatureRowValues r;
  if (int32_t rc = db_feature_row_values(st->layer, shape, shape->fid, &r); rc != 0) return rc;
  // Length and area the shape does not carry are measured, in the layer's units when the
  // shape comes without a reference of its own (as a server's rows do).
  COMPRESSED_FEATURE measured = *shape;
  // The reference is replaced in the copy; the caller's shape is not changed.
  if (!KxsCoordRefIsActive(measured.coordref)) measured.coordref = st->layer->coordref;
  // A length of 0 is taken as not carried by the shape. Lines and areas are measured for length,
  // areas alone for area.
  if (r.len == 0.0 && measured_kind(r.entity, false))
    if (int32_t rc = KxShapeGetLength(&measured, 0, &r.len); rc != 0) return rc;
  if (r.area == 0.0 && measured_kind(r.entity, true))
    if (int32_t rc = KxShapeGetArea(&measured, 0, &r.area); rc != 0) return rc;
  // A measured layer's shape without measures has the range 0 to 0.
  if ((st->layer->eflags & kLayerHasM) && r.m_indicator != 0) {
    // The indicator of 0 makes set_row bind this range as values; otherwise minm and maxm would go
    // in as NULL.
    r.m[0] = r.m[1] = 0;
    r.m_indicator = 0;
  }
  *out = r;
  return 0;
}

void db_stgeom_buffer_empty_row(OraStgeomInsert* st, int32_t row) {
  OraFeatureRowValues r;
  r.entity = st->nil_entity;
  set_row(st, row, r, true);
}

// Adds one row to the batch and leaves the flushing to the caller: ask
// db_stgeom_buffer_needs_flush before it and db_stgeom_buffer_due after it. A full batch is
// refused with QO_INVALID_PARAM_VALUE.
int32_t S_copy_feature_to_buffer(DB_STREAM* s, OraStgeomInsert* st, const COMPRESSED_FEATURE* shape, int64_t row_id) {
  OraFeatureBuffer& b = st->buffer;
  // The index is taken before db_buffer_feature adds the row, so it is the slot this row's
  // attributes go to.
  const int32_t row = b.rows;
  if (row >= st->capacity) return QO_INVALID_PARAM_VALUE;
  OraFeatureRowValues r;
  // A null pointer and a shape with an entity below 1 are both stored as an empty value, but only
  // the null pointer is noted in null_ids and so becomes NULL later.
  const bool nil = !shape || shape->entity < 1;
  const uint8_t* points = nullptr;
  int32_t length = 0;
  if (!nil) {
    if (int32_t rc = db_stgeom_row_values(st, shape, &r); rc != 0) return rc;
    points = shape->data;
    length = db_feature_points_bytes(shape);
  }
  // A NULL or nil shape covers nothing: the lock envelope stays as it is.
  static const int64_t kNothing[4] = {OraFeatureBuffer::kEmptyMin, OraFeatureBuffer::kEmptyMin, 0, 0};
  try {
    st->values.push_back(r);
    st->row_ids.push_back(row_id);
    if (!shape) st->null_ids.push_back(row_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The writer is empty because the points are laid out only at the flush, when the longest row is
  // known.
  if (int32_t rc = db_buffer_feature(s, &b, points, length, nil ? kNothing : r.system_env, OraFeatureRowWriter{});
      rc != 0) {
    // The lists must stay in step with the buffer's rows, so a row that was refused is taken out
    // again.
    st->values.pop_back();
    st->row_ids.pop_back();
    if (!shape) st->null_ids.pop_back();
    return rc;
  }
  if (nil) {
    db_stgeom_buffer_empty_row(st, row);
  } else {
    set_row(st, row, r, false);
    // The length array is 16 bits wide, hence the cap. It does no harm to an oversized row, whose
    // bind uses oversized_length instead.
    st->rows.points_len[size_t(row)] = uint16_t(std::min<int32_t>(length, UINT16_MAX));
    st->rows.points_ind[size_t(row)] = 0;
  }
  return 0;
}

// Asked before a row of `length` bytes is added. An empty batch never needs a flush, so a row
// above the inline limit can start a batch of its own.
bool db_stgeom_buffer_needs_flush(const OraStgeomInsert* st, int32_t length) {
  return st->buffer.rows > 0 && (length > st->buffer.remaining() || length > kStgeomInlinePointsMost);
}

bool db_stgeom_buffer_due(const OraStgeomInsert* st) {
  // Asked after a row is added: an oversized row makes the batch due at once, since its points are
  // bound for a single row.
  return st->buffer.rows >= st->capacity || st->buffer.oversized != nullptr;
}

int32_t db_stgeom_bind_attributes_to_stmt(DB_VYA* vya, OraStgeomInsert* st) {
  // The bind order matches the constructor's arguments. Arrays sharing an indicator are NULL
  // together: both z bounds, or both m bounds. Failures are only returned, not logged, because the
  // insert and the search shape report them differently.
  OraStgeomRows& a = st->rows;
  struct Bind {
    const char* name;
    void* value;
    int32_t size;
    uint16_t type;
    int16_t* ind;
  };
  const Bind binds[] = {
      {":st1", a.entity.data(), 2, SQLT_INT, a.shared_ind.data()},
      {":st2", a.numpts.data(), 4, SQLT_INT, a.shared_ind.data()},
      {":st3", a.minx.data(), 8, SQLT_FLT, a.shared_ind.data()},
      {":st4", a.miny.data(), 8, SQLT_FLT, a.shared_ind.data()},
      {":st5", a.maxx.data(), 8, SQLT_FLT, a.shared_ind.data()},
      {":st6", a.maxy.data(), 8, SQLT_FLT, a.shared_ind.data()},
      {":st7", a.minz.data(), 8, SQLT_FLT, a.z_ind.data()},
      {":st8", a.maxz.data(), 8, SQLT_FLT, a.z_ind.data()},
      {":st9", a.minm.data(), 8, SQLT_FLT, a.m_ind.data()},
      {":st10", a.maxm.data(), 8, SQLT_FLT, a.m_ind.data()},
      {":st11", a.area.data(), 8, SQLT_FLT, a.area_ind.data()},
      {":st12", a.len.data(), 8, SQLT_FLT, a.len_ind.data()},
      {":st13", a.srid.data(), 4, SQLT_INT, a.srid_ind.data()},
  };
  for (const Bind& b : binds)
    if (db_vya_bind_by_name(vya, b.name, b.value, b.size, b.type, b.ind, nullptr) != 0)
      return QO_DB_IO_ERROR;
  return 0;
}

int32_t db_stgeom_bind_attributes(DB_STREAM* s, DB_VYA* vya, OraStgeomInsert* st) {
  if (db_stgeom_bind_attributes_to_stmt(vya, st) != 0)
    return db_insert_statement_failed(s, vya, "dbesql:db_stgeom_bind_attributes() Bind Error (%d)\n");
  return 0;
}

int32_t db_stgeom_bind_points_attribute_to_stmt(DB_VYA* vya, OraStgeomInsert* st) {
  OraStgeomRows& a = st->rows;
  const OraFeatureBuffer& b = st->buffer;
  int32_t rc = 0;
  // An oversized row is alone in its batch, so its points are bound straight from where they lie,
  // with their own length as the size and no arrays beside them.
  if (b.oversized) {
    a.points_ind[0] = 0;
    rc = db_vya_bind_by_name(vya, ":st14", const_cast<uint8_t*>(b.oversized), b.oversized_length, SQLT_LBI, nullptr,
                             nullptr);
  } else {
    // The stride is the element size: row i starts at i * stride, and points_len tells how much of
    // that element counts. The array can move with each flush, so this bind is made again every
    // time.
    rc = db_vya_bind_by_name(vya, ":st14", a.points.data(), a.stride, SQLT_LBI, a.points_ind.data(),
                             a.points_len.data());
  }
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

int32_t db_stgeom_bind_points_attribute(DB_STREAM* s, DB_VYA* vya, OraStgeomInsert* st) {
  if (db_stgeom_bind_points_attribute_to_stmt(vya, st) != 0)
    return db_insert_statement_failed(s, vya, "dbesql:db_stgeom_bind_points_attribute() Bind Error (%d)\n");
  return 0;
}

// Appends one ROWID as a fixed-width element of kStgeomRowIdChars, filled up with zeros. The text
// must be shorter than that, so that a terminator always follows it, and may hold no zero itself,
// which would end it early as SQLT_STR.
int32_t db_stgeom_buffer_null_rowid(OraStgeomInsert* st, std::u16string_view rowid) {
  if (rowid.empty() || rowid.size() >= size_t(kStgeomRowIdChars) || rowid.find(u'\0') != std::u16string_view::npos)
    return QO_INVALID_PARAM_VALUE;
  try {
    const size_t at = st->null_rowids.size();
    st->null_rowids.resize(at + size_t(kStgeomRowIdChars), u'\0');
    std::copy(rowid.begin(), rowid.end(), st->null_rowids.begin() + std::ptrdiff_t(at));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Runs after the batch's insert. It sets the rows without a shape to NULL, found by ROWID when any
// were collected and else by row id, and then extends the edit envelope by the rows that have a
// shape; when the update fails the envelope is left alone.
int32_t db_stgeom_execute_insert_update(DB_STREAM* s, OraStgeomInsert* st) {
  const bool by_rowid = !st->null_rowids.empty();
  if (st->null_ids.empty() && !by_rowid) {
    for (size_t i = 0; i < st->values.size(); ++i)
      if (st->values[i].entity > 0) db_feature_extend_edit_envelope(s, st->layer, st->values[i]);
    return 0;
  }
  DB_VYA* u = &st->null_update;
  // Prepared once a stream, again after a failure or for the other key.
  if (!st->null_prepared || st->null_prepared_rowid != (by_rowid ? 1 : 0)) {
    // These names go into the statement text, so each is checked; the row-id column only matters
    // when it is the key.
    if (db_ddl_name_check(st->table) != 0 || db_ddl_name_check(st->shape_column) != 0 ||
        (!by_rowid && db_ddl_name_check(st->rowid_name) != 0))
      return QO_INVALID_NAME;
    const std::u16string sql =
        by_rowid ? u"UPDATE " + st->table + u" SET " + st->shape_column + u" = NULL WHERE ROWID = :row_id"
                 : u"UPDATE " + st->table + u" SET " + st->shape_column + u" = NULL WHERE " + st->rowid_name +
                       u" = :objid" + (st->state_id > 0 ? u" AND VYR_STATE_ID = :state_id" : u"");
    db_vya_free(u);
    // Stays 0 until the prepare has succeeded, so a failure in between leads to a new prepare next
    // time.
    st->null_prepared = 0;
    if (int32_t rc = db_vya_init(s->common.instance, u); rc != 0) return rc;
    // Must equal the placeholders in the text: two for the row id with a state, one otherwise.
    u->bind_count = !by_rowid && st->state_id > 0 ? 2 : 1;
    // A positive code is Oracle's own, 942 meaning that the table or view does not exist; a
    // negative one is already one of ours and passes through.
    if (int32_t rc = db_stream_prepare_stmt(s, u, sql.c_str()); rc != 0)
      return rc == 942 ? QO_TABLE_NOEXIST : rc > 0 ? QO_DB_IO_ERROR : rc;
    st->null_prepared = 1;
    st->null_prepared_rowid = by_rowid ? 1 : 0;
  }
  // null_rowids is one flat run of characters, so its row count is its size divided by the element
  // width.
  const int32_t count =
      by_rowid ? int32_t(st->null_rowids.size() / size_t(kStgeomRowIdChars)) : int32_t(st->null_ids.size());
  int32_t rc = 0;
  // The size is in bytes, two for each UTF-16 character.
  bool bound = by_rowid ? db_vya_bind_by_name(u, ":row_id", st->null_rowids.data(), kStgeomRowIdChars * 2, SQLT_STR,
                                              nullptr, nullptr) == 0
                        : db_vya_bind_by_name(u, ":objid", st->null_ids.data(), 8, SQLT_INT, nullptr, nullptr) == 0;
  if (bound && !by_rowid && st->state_id > 0) {
    try {
      // An array execute reads one element of every bind for each row, so the single state id is
      // repeated for all of them.
      st->null_states.assign(st->null_ids.size(), st->state_id);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    bound = db_vya_bind_by_name(u, ":state_id", st->null_states.data(), 8, SQLT_INT, nullptr, nullptr) == 0;
  }
  if (!bound) {
    rc = db_insert_statement_failed(s, u, "db_execute_attributes - Bind NULL (%d).\n");
  } else if (const int32_t x = db_vya_execute(u, count); x != 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, u);
    // QO_COLUMN_NOEXIST from the execute counts as success here.
    rc = x == QO_COLUMN_NOEXIST ? 0 : QO_DB_IO_ERROR;
    if (rc != 0) {
      MUB_print_vyrerr(write_log(s), VYR_LOG_ERROR, "db_stgeom_execute_insert_update - update NULL (%d).\n", e.code);
      db_stream_set_dbms_error(s, &e);
    }
  }
  // The keys are dropped after a failure too, so the next batch does not update these rows again.
  st->null_ids.clear();
  st->null_rowids.clear();
  if (rc != 0) {
    db_vya_free(u);
    st->null_prepared = 0;
    return rc;
  }
  for (size_t i = 0; i < st->values.size(); ++i)
    if (st->values[i].entity > 0) db_feature_extend_edit_envelope(s, st->layer, st->values[i]);
  return 0;
}

// Empties the batch but keeps the prepared NULL update and the attribute arrays, whose old
// elements set_row overwrites.
void db_stgeom_reset_insert_buffers(OraStgeomInsert* st) {
  OraFeatureBuffer& b = st->buffer;
  b.rows = 0;
  b.used = 0;
  b.oversized = nullptr;
  b.oversized_length = 0;
  b.reset_lock();
  st->values.clear();
  st->row_ids.clear();
  st->null_ids.clear();
  st->null_rowids.clear();
}

int32_t db_stgeom_flush(DB_STREAM* s, OraStgeomInsert* st, DB_VYA* vya, const std::function<int32_t()>& execute) {
  OraFeatureBuffer& b = st->buffer;
  const int32_t rows = b.rows;
  // With nothing buffered there is no lock to take or points to bind, but the statement still
  // runs.
  if (rows == 0) return execute();
  // The batch's points at one stride: the longest row's.
  int32_t stride = 1;
  // Row lengths of 40, 100 and 60 give a stride of 100 and an array of 300 bytes, the third row
  // starting at byte 200. An oversized row needs no array, so one byte stands in.
  if (!b.oversized)
    for (int32_t i = 0; i < rows; ++i) stride = std::max(stride, b.lengths[size_t(i)]);
  try {
    st->rows.points.assign(b.oversized ? 1 : size_t(stride) * size_t(rows), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  st->rows.stride = stride;
  const OraFeatureRowWriter write = [&](int32_t i, const uint8_t* points, int32_t length) -> int32_t {
    if (!b.oversized && length > 0)
      std::memcpy(st->rows.points.data() + size_t(i) * size_t(stride), points, size_t(length));
    // Rows before the last are only copied. Binding and executing wait for the last one, when all
    // the points are in place.
    if (i < rows - 1) return 0;
    // Under the area lock: the rows and the NULL updates of those without a shape.
    if (int32_t rc = db_stgeom_bind_points_attribute(s, vya, st); rc != 0) return rc;
    return execute();
  };
  // db_flush_feature_array keeps the rows when the lock is refused.
  const int32_t rc = db_flush_feature_array(s, &b, write);
  // Rows still in the buffer mean the batch was not written; they are kept with their lists so
  // that the flush can be tried again.
  if (b.rows == 0) db_stgeom_reset_insert_buffers(st);
  return rc;
}

namespace {

constexpr int32_t kEnvelopeMethods = 1;  // 0 and 1 search by the envelope alone
constexpr int32_t kLastMethod = 8;

// A bind of the search shape that failed: logged, the DBMS error the stream's, the
// statement freed.
int32_t filter_bind_failed(DB_STREAM* s, DB_VYA* vya) {
  // The error is read before the statement is freed, as it is fetched through that statement; the
  // new init leaves the caller a fresh one.
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  MUB_print_vyrerr(write_log(s), VYR_LOG_DIAG, "db_stgeom_bind_ql_filter_columns Bind Error (%d)\n", e.code);
  db_stream_set_dbms_error(s, &e);
  db_vya_free(vya);
  db_vya_init(s->common.instance, vya);
  return QO_DB_IO_ERROR;
}

void release_points_lob(OraStgeomFilter* f) {
  if (!f->locator) return;
  // The temporary BLOB is freed first, because that takes the locator, and the locator itself only
  // then.
  if (f->instance) db_lob_free_temporary(f->instance, f->locator);
  db_lob_locator_free(&f->locator);
}

}  // namespace

// Frees the BLOB through the instance kept in the filter, so that instance must still exist at
// this point.
OraStgeomFilter::~OraStgeomFilter() { release_points_lob(this); }

int32_t db_stgeom_set_filter_shape(DB_STREAM* s, const QO_LAYER* l, int32_t method, int32_t srid,
                                   const COMPRESSED_FEATURE* shape) {
  if (!s || !l || !shape) return QO_INVALID_POINTER;
  if (method < 0 || method > kLastMethod) return QO_INVALID_PARAM_VALUE;
  // The old filter goes before the new one is built, so after a failure from here on the stream
  // has no search shape.
  db_stgeom_filter_free(s);
  auto* f = new (std::nothrow) OraStgeomFilter;
  if (!f) return QO_OUT_OF_MEMORY;
  f->instance = s->common.instance;
  f->method = method;
  // The filter's srid is the caller's: no layer to look it up for.
  f->values.srid = srid;
  f->values.srid_given = true;
  // An empty search shape has no points, and its length is 0.
  const int32_t length = shape->entity > 0 ? std::max(db_feature_points_bytes(shape), 0) : 0;
  int32_t rc = db_stgeom_init_array_insert(s, &f->values, l, 1, length);
  // The search shape goes through the same path as an inserted row, so it gets the same measured
  // length and area and the same nil values.
  if (rc == 0) rc = S_copy_feature_to_buffer(s, &f->values, shape, 0);
  if (rc == 0 && shape->entity > 0) {
    try {
      // The filter keeps its own copy of the points, since each prepare writes them to a new BLOB,
      // possibly long after this call.
      f->points.assign(shape->data, shape->data + length);
    } catch (const std::bad_alloc&) {
      rc = QO_OUT_OF_MEMORY;
    }
  }
  if (rc != 0) {
    delete f;
    return rc;
  }
  // NULL for an empty search shape, 0 for one with points; it is bound with the BLOB locator.
  f->points_ind = f->values.rows.points_ind[0];
  f->set = 1;
  // From here the stream owns the filter, and db_stgeom_filter_free deletes it.
  s->st_filter = f;
  return 0;
}

// Must agree with what db_stgeom_bind_ql_filter_columns binds: methods 0 and 1 take the 4 envelope
// values, 2 to 8 all 14 constructor arguments, and no active filter takes none.
int32_t db_stgeom_filter_bind_count(const DB_STREAM* s) {
  const OraStgeomFilter* f = s->st_filter;
  if (!f || !f->set) return 0;
  return f->method <= kEnvelopeMethods ? 4 : 14;
}

int32_t db_stgeom_bind_ql_filter_columns(DB_STREAM* s, DB_VYA* vya) {
  OraStgeomFilter* f = s->st_filter;
  if (!f || !f->set) return 0;
  OraStgeomRows& a = f->values.rows;
  if (f->method <= kEnvelopeMethods) {
    double* env[4] = {a.minx.data(), a.miny.data(), a.maxx.data(), a.maxy.data()};
    const char* names[4] = {":minx", ":miny", ":maxx", ":maxy"};
    for (int k = 0; k < 4; ++k)
      if (db_vya_bind_by_name(vya, names[k], env[k], 8, SQLT_FLT, a.shared_ind.data(), nullptr) != 0)
        return filter_bind_failed(s, vya);
    return 0;
  }
  if (int32_t rc = db_stgeom_bind_attributes_to_stmt(vya, &f->values); rc != 0) return filter_bind_failed(s, vya);
  // The points go in a temporary BLOB of the session; a new one for each prepare.
  release_points_lob(f);
  if (db_lob_locator_alloc(s->common.instance, &f->locator) != 0 || !f->locator) {
    f->locator = nullptr;
    return filter_bind_failed(s, vya);
  }
  if (db_vya_lob_create_temporary(vya, f->locator, kLobBinary) != 0) {
    // No temporary BLOB came into being, so only the locator is freed.
    db_lob_locator_free(&f->locator);
    return filter_bind_failed(s, vya);
  }
  if (!f->points.empty()) {
    uint32_t written = 0;
    // LOB offsets start at 1 in Oracle. Writing fewer bytes than asked counts as a failure, as the
    // search would run on a cut shape.
    if (db_vya_lob_write(vya, f->locator, kLobBinary, 1, f->points.data(), uint32_t(f->points.size()), &written) !=
            0 ||
        written != f->points.size()) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, vya);
      MUB_print_vyrerr(write_log(s), VYR_LOG_DIAG, "db_stgeom_bind_ql_filter_columns::OCILobWrite error (%d)\n",
                       e.code);
      return filter_bind_failed(s, vya);
    }
  }
  // What is bound is the address of the locator pointer inside the filter, so the filter must stay
  // alive until the statement has run.
  if (db_vya_bind_by_name(vya, ":st14", &f->locator, int32_t(sizeof(OCILobLocator*)), SQLT_BLOB, &f->points_ind,
                          nullptr) != 0)
    return filter_bind_failed(s, vya);
  return 0;
}

void db_stgeom_filter_clear(DB_STREAM* s) {
  // Only switches the filter off, so that the bind count is 0 and nothing is bound; its memory and
  // BLOB stay until db_stgeom_filter_free or a new search shape.
  if (s->st_filter) s->st_filter->set = 0;
}

void db_stgeom_filter_free(DB_STREAM* s) {
  delete s->st_filter;
  s->st_filter = nullptr;
}

}  // namespace vyr::ora
