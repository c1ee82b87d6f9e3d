// The insert exports of a stream over the value buffers, texts and arrays of the insert
// files: registered tables, their adds tables, binary layers (each shape's feature row
// and grid rows with its business row), archiving tables (each row dated with the
// stream's archive time) and tables without registration.
#include "stream/ora_insert_stream.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "stream/ora_archive_moment.h"
#include "catalog/ora_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_privileges.h"
#include "stream/ora_archive_import.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_insert_rows.h"
#include "stream/ora_insert_values.h"
#include "stream/ora_sdo_stream.h"
#include "stream/ora_stream.h"
#include "stream/ora_type_map.h"
#include "catalog/ora_identity_column.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

constexpr int32_t kInsertBit = 8;
// Identity columns from Oracle 12.1.
constexpr int32_t kFirstIdentityRelease = 17;
// Inserts that take no automatic area locks: registrations and layers flagged so.
constexpr int32_t kRegistrationNoAreaLocks = 0x20;
constexpr int32_t kLayerNoAreaLocks = 0x20000 | 0x100000;
constexpr int32_t kInsertSqlTypeStorages = 0x4000000 | 0x8000000;  // ST_Geometry, SDO_GEOMETRY
constexpr int32_t kStgeomStorage = 0x4000000;
constexpr int32_t kSdoStorage = 0x8000000;
// The points of a buffered insert's features share one buffer of this size.
constexpr int32_t kFeaturePointsBytes = 256 * 1024;

// Opens the record of a new insert on the stream, with its column names.
int32_t new_insert(DB_STREAM* s, int16_t column_count, const VYRWCHAR* const* columns, OraInsertStream** out) {
  db_insert_stream_free(s);
  auto* in = new (std::nothrow) OraInsertStream;
  if (!in) return QO_OUT_OF_MEMORY;
  s->insert = in;
  *out = in;
  try {
    for (int16_t i = 0; i < column_count; ++i) {
      if (!columns[i]) return QO_INVALID_POINTER;
      in->names.emplace_back(columns[i]);
    }
    for (const auto& n : in->names) in->name_pointers.push_back(n.c_str());
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

OraInsertStream* open_insert(DB_STREAM* s) { return s ? s->insert : nullptr; }

// The insert's statement: the registration's cached one while the insert holds it, else
// the stream's own.
DB_VYA* insert_statement(DB_STREAM* s) {
  return s->insert && s->insert->cached ? &s->insert->cached->adds_insert.statement : &s->edit.insert_update;
}

// A cached insert statement a failed bind or execute freed is no longer prepared.
void forget_freed_adds_insert(DB_INSTANCE* inst, DB_VERSIONED_CURSORS* v) {
  DB_CACHED_CURSOR& e = v->adds_insert;
  if (!e.prepared || e.statement.statement) return;
  e.prepared = 0;
  e.uses = 0;
  v->adds_insert_text.clear();
  if (OraCursorCaches* c = inst ? inst->caches : nullptr) --c->open_cached;
}

// Gives the cached insert statement back: kept prepared for the next insert of the same
// columns unless the connection's cursor budget says otherwise.
void release_adds_insert(DB_STREAM* s, OraInsertStream* in) {
  DB_VERSIONED_CURSORS* v = in->cached;
  if (!v) return;
  in->cached = nullptr;
  v->adds_insert_holder = nullptr;
  DB_INSTANCE* inst = s->common.instance;
  forget_freed_adds_insert(inst, v);
  db_cache_stmt_release(inst, &v->adds_insert);
  if (!v->adds_insert.prepared) v->adds_insert_text.clear();
}

// The statement an insert of this text runs on, prepared unless the registration's
// cached one already holds the same text. Another text leaves the cached statement to
// the columns it was made for and takes the stream's own.
int32_t S_select_insert_cursor(DB_STREAM* s, OraInsertStream* in, const std::u16string& sql, int32_t bind_count,
                               DB_VYA** out) {
  DB_INSTANCE* inst = s->common.instance;
  if (DB_VERSIONED_CURSORS* v = in->cached) {
    forget_freed_adds_insert(inst, v);
    DB_CACHED_CURSOR& e = v->adds_insert;
    if (e.prepared && v->adds_insert_text == sql) {
      ++e.uses;
      *out = &e.statement;
      return 0;
    }
    if (e.prepared) release_adds_insert(s, in);
  }
  DB_VYA* vya = insert_statement(s);
  db_vya_free(vya);
  if (int32_t rc = db_vya_init(inst, vya); rc != 0) return rc;
  vya->bind_count = bind_count;
  if (int32_t rc = db_stream_prepare_stmt(s, vya, sql.c_str()); rc != 0)
    return rc == 942 ? QO_TABLE_NOEXIST : rc > 0 ? QO_DB_IO_ERROR : rc;
  if (DB_VERSIONED_CURSORS* v = in->cached) {
    try {
      v->adds_insert_text = sql;
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    db_cache_stmt_prepared(inst, &v->adds_insert);
    v->adds_insert.uses = 1;
  }
  *out = vya;
  return 0;
}

std::u16string stream_user(DB_STREAM* s) {
  return s->identity.user && s->identity.user[0] ? std::u16string(s->identity.user)
                                                 : db_connected_user(s->common.instance);
}

// The layer of the insert's table, read into the layer cache: -25 without the insert
// privilege; ST_Geometry layers only where the type is installed (-1015); other object
// storages than ST_Geometry and SDO_GEOMETRY are not written here (-1008).
int32_t load_insert_layer(DB_STREAM* s, OraInsertStream* in, const OraTableName& base) {
  std::u16string table;
  try {
    table = base.owner + u"." + base.table;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  const VYRWCHAR* tables[1] = {table.c_str()};
  const int rc = db_layer_cache_load_tables(s->common.instance, s, int32_t(in->names.size()),
                                            in->name_pointers.data(), 1, tables);
  if (rc != 0 && rc != QO_TABLE_NOREGISTERED) return rc;
  const QO_LAYER* l = s->common.layer;
  if (!l) return 0;
  if (!(l->privileges & QO_PRIV_INSERT)) return QO_NO_PERMISSIONS;
  const int32_t kind = db_feature_storage_kind(l->eflags);
  in->st_layer = !kind && (l->eflags & kInsertSqlTypeStorages) == kStgeomStorage;
  if (in->st_layer && db_stgeom_type_owner(s->common.instance).empty()) return QO_TYPE_MISSING;
  in->sdo_layer = !kind && (l->eflags & kInsertSqlTypeStorages) == kSdoStorage;
  if (!kind && !in->st_layer && !in->sdo_layer)
    return (l->eflags & kInsertSqlTypeStorages) ? QO_OPERATION_NOT_AVAILABLE : QO_UNSUPPORTED_STORAGE;
  in->no_area_locks = in->state_id > 0 || (in->registration.object_flags & kRegistrationNoAreaLocks) ||
                      (l->eflags & kLayerNoAreaLocks);
  return 0;
}

// The shape of a row of a layer insert, when the row gives one.
COMPRESSED_FEATURE* row_shape(OraInsertStream* in, const int16_t* indicators, void* const* values) {
  const int32_t c = in->values.shape_column;
  if (!in->features || c < 0 || indicators[c] == DB_IND_NULL || !values[c]) return nullptr;
  return static_cast<COMPRESSED_FEATURE*>(values[c]);
}

// The layer's next feature id from the server's hook.
int32_t take_fid(DB_STREAM* s, int64_t* fid) {
  const int64_t id = db_stream_get_next_fid(s, 1);
  if (id < 0) {
    if (id == QO_DB_IO_ERROR && s->common.instance) s->common.xerr = s->common.instance->common.xerr;
    return int32_t(id);
  }
  *fid = id;
  return 0;
}

// Sends a layer's buffered rows: the features under the area lock, their grid rows,
// then the business rows, all under one savepoint, so that a failure anywhere takes
// back the flush's rows of both tables and nothing else. A refused area lock writes
// nothing and keeps the rows.
int32_t flush_layer_rows(DB_STREAM* s, OraInsertStream* in, DB_VYA* vya) {
  OraInsertValues& v = in->values;
  OraLayerInsert* f = in->features.get();
  if (v.array_rows == 0 && f->buffer.rows == 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
  v.savepoint_held = 1;
  int32_t rc = db_layer_insert_buffer_flush(s, f);
  const bool refused = rc != 0 && f->buffer.rows > 0;
  if (rc == 0) rc = db_execute_attributes(s, vya, &v);
  v.savepoint_held = 0;
  if (refused) return rc;
  if (rc != 0) {
    const DB_XERR kept = s->common.xerr;
    db_insert_rollback_to_savepoint(inst);
    s->common.xerr = kept;
    v.batch_rows -= v.array_rows;
    v.array_rows = 0;
    return rc;
  }
  f->buffer.flush_pending = 0;
  v.insert_array_executed = 0;
  if (v.batch_rows > 0 && s->row_locks) return DB_row_lock_flush(s);
  return 0;
}

// A row of a bulk load into a layer: its shape takes the next feature id and joins the
// feature buffer, its business row the arrays with that id; both are sent together.
int32_t buffer_layer_row(DB_STREAM* s, OraInsertStream* in, DB_VYA* vya, const int16_t* indicators,
                         void* const* values) {
  OraInsertValues& v = in->values;
  OraLayerInsert* f = in->features.get();
  COMPRESSED_FEATURE* shape = row_shape(in, indicators, values);
  int64_t fid = 0;
  const uint8_t* points = nullptr;
  int32_t length = 0;
  if (shape) {
    // A refused shape takes no feature id.
    if (int32_t rc = db_layer_insert_points(s, f, shape, &points, &length); rc != 0) return rc;
    if (int32_t rc = take_fid(s, &fid); rc != 0) return rc;
    shape->fid = fid;
    // Points that do not fit behind the buffered ones: those go first.
    if (db_layer_insert_buffer_needs_flush(f, length))
      if (int32_t rc = flush_layer_rows(s, in, vya); rc != 0) return rc;
  }
  if (int32_t rc = S_copy_insert_row(s, &v, indicators, values, fid); rc != 0) return rc;
  if (shape) {
    if (int32_t rc = S_copy_sqltype_feature_to_buffer(s, f, shape, points, length); rc != 0) {
      --v.array_rows;
      --v.batch_rows;
      return rc;
    }
  }
  const bool due = db_trans_autocommit_due(s->common.instance) != 0;
  if ((shape && db_layer_insert_buffer_due(f)) || v.array_rows >= v.array_size || due)
    if (int32_t rc = flush_layer_rows(s, in, vya); rc != 0) return rc;
  return due ? S_commit_insert_batch(s, &v) : 0;
}

// The shape of a row of an ST_Geometry layer insert; null for a NULL shape.
COMPRESSED_FEATURE* st_row_shape(OraInsertStream* in, const int16_t* indicators, void* const* values) {
  const int32_t c = in->values.shape_column;
  if (c < 0 || indicators[c] == DB_IND_NULL || !values[c]) return nullptr;
  return static_cast<COMPRESSED_FEATURE*>(values[c]);
}

// The id a row's NULL shape is set NULL by: -186 when no inserted column holds the
// registration's row ids.
int32_t st_null_row_id(OraInsertStream* in, const int16_t* indicators, void* const* values, int64_t* id) {
  const int32_t c = in->st->rowid_column;
  if (c < 0) return QO_LOG_NO_ROWID_COLUMN;
  *id = indicators[c] == DB_IND_NULL ? 0 : db_insert_row_id(in->values.columns[c], values[c]);
  return 0;
}

// A flush's end: a failure takes its rows back to the savepoint (the batch keeps the rows
// sent before it); else the batch's row locks follow.
int32_t end_flush(DB_STREAM* s, OraInsertValues& v, int32_t rc, int32_t batch_rows_before) {
  if (rc != 0) {
    const DB_XERR kept = s->common.xerr;
    db_insert_rollback_to_savepoint(s->common.instance);
    s->common.xerr = kept;
    v.batch_rows = batch_rows_before;
    v.array_rows = 0;
    return rc;
  }
  v.insert_array_executed = 0;
  if (v.batch_rows > 0 && s->row_locks) return DB_row_lock_flush(s);
  return 0;
}

// Sends an ST_Geometry layer's buffered rows under one savepoint: the area lock over
// their shapes, the array execute, the NULL updates. A failure takes the flush's rows
// back and nothing else; a refused area lock writes nothing and keeps the rows.
int32_t flush_st_rows(DB_STREAM* s, OraInsertStream* in, DB_VYA* vya) {
  OraInsertValues& v = in->values;
  OraStgeomInsert* st = in->st.get();
  if (v.array_rows == 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
  const int32_t sent = v.array_rows, batch_before = v.batch_rows;
  v.savepoint_held = 1;
  int32_t rc = db_stgeom_flush(s, st, vya, [&]() -> int32_t {
    if (int32_t e = db_execute_attributes(s, vya, &v); e != 0) return e;
    return db_stgeom_execute_insert_update(s, st);
  });
  v.savepoint_held = 0;
  if (rc != 0 && st->buffer.rows > 0) return rc;  // the lock refused: nothing went
  return end_flush(s, v, rc, batch_before - sent);
}

// A row of a bulk load into an ST_Geometry layer: its shape joins the constructor
// arrays beside its business row; points that do not fit behind the buffered ones send
// those first.
int32_t buffer_st_row(DB_STREAM* s, OraInsertStream* in, DB_VYA* vya, const int16_t* indicators, void* const* values) {
  OraInsertValues& v = in->values;
  OraStgeomInsert* st = in->st.get();
  COMPRESSED_FEATURE* shape = st_row_shape(in, indicators, values);
  int64_t id = 0;
  if (!shape) {
    if (int32_t rc = st_null_row_id(in, indicators, values, &id); rc != 0) return rc;
  } else if (db_stgeom_buffer_needs_flush(st, db_feature_points_bytes(shape))) {
    if (int32_t rc = flush_st_rows(s, in, vya); rc != 0) return rc;
  }
  if (int32_t rc = S_copy_insert_row(s, &v, indicators, values, 0); rc != 0) return rc;
  if (int32_t rc = S_copy_feature_to_buffer(s, st, shape, id); rc != 0) {
    --v.array_rows;
    --v.batch_rows;
    return rc;
  }
  const bool due = db_trans_autocommit_due(s->common.instance) != 0;
  if (db_stgeom_buffer_due(st) || v.array_rows >= v.array_size || due)
    if (int32_t rc = flush_st_rows(s, in, vya); rc != 0) return rc;
  return due ? S_commit_insert_batch(s, &v) : 0;
}

// The DBMS types of the inserted columns of the base table (an adds table's too). The
// rows a deletes table takes, three integers, need no describe.
int32_t S_describe_insert_columns(DB_STREAM* s, OraInsertStream* in, const OraTableName& base) {
  static const char16_t* const kDeletesColumns[3] = {u"VYR_DELETES_ROW_ID", u"VYR_STATE_ID", u"DELETED_AT"};
  if (in->registration.registration_id == 0 && in->names.size() == 3) {
    bool deletes = true;
    for (size_t i = 0; i < 3; ++i) deletes = deletes && in->names[i] == kDeletesColumns[i];
    if (deletes) {
      in->types.reset();
      in->types.types.assign(3, uint16_t(SQLT_NUM));
      in->types.column_count = 3;
      in->types.described = 1;
      return 0;
    }
  }
  return db_describe_edit_columns(s, &in->types, base.owner, base.table, int16_t(in->names.size()),
                                  in->name_pointers.data());
}

}  // namespace

// XML columns of the insert: XMLTYPE columns take their documents as objects; of the
// others only those the engine stores in its document tables, of a registered table,
// are written here (else -1008); their documents go row by row.
static int32_t S_init_insert_xml(DB_STREAM* s, OraInsertStream* in, int16_t count, const DB_COLUMN_DEF* defs) {
  in->xml_columns = 0;
  in->native_xml_columns = 0;
  int32_t xml = 0;
  std::vector<bool> native(size_t(count), false);
  const bool described = in->types.described && in->types.types.size() == size_t(count);
  for (int16_t i = 0; i < count; ++i) {
    native[size_t(i)] = db_column_is_native_xml(in->unregistered ? nullptr : &in->registration, defs[i],
                                                described ? in->types.types[size_t(i)] : 0);
    xml += defs[i].type == DB_CT_XML && !native[size_t(i)] ? 1 : 0;
  }
  if (int32_t rc = db_xml_native_binds_init(s, count, in->name_pointers.data(), native, &in->native_xml_columns))
    return rc;
  if (xml == 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (in->unregistered || !(in->registration.object_flags & DB_REG_XML) || !inst->xml_insert_init)
    return QO_OPERATION_NOT_AVAILABLE;
  int32_t found = 0;
  try {
    if (int32_t rc = inst->xml_insert_init(s, in->registration.owner, in->registration.table_name, count, defs, &found))
      return rc;
    in->xml_ids.assign(size_t(count), 0);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (found != xml) return QO_OPERATION_NOT_AVAILABLE;
  in->xml_columns = xml;
  return 0;
}

// The row's documents, then their ids into the row's XML columns (NULL without one).
static int32_t S_insert_row_xml(DB_STREAM* s, OraInsertStream* in, const int16_t* indicators, void* const* values) {
  if (int32_t rc = s->common.instance->xml_insert_docs(s, in->registration.registration_id, indicators, values,
                                                       in->xml_ids.data()))
    return rc;
  OraInsertValues& v = in->values;
  for (int16_t i = 0; i < v.column_count; ++i) {
    if (v.columns[i].type != DB_CT_XML) continue;
    const int32_t id = in->xml_ids[size_t(i)];
    std::memcpy(v.value(i, 0), &id, sizeof id);
    *v.indicator(i, 0) = id > 0 ? 0 : -1;
    *v.length(i, 0) = id > 0 ? uint16_t(sizeof id) : 0;
  }
  return 0;
}

void db_insert_stream_free(DB_STREAM* stream) {
  if (!stream || !stream->insert) return;
  release_adds_insert(stream, stream->insert);
  delete stream->insert;
  stream->insert = nullptr;
}

// The owner part of an unregistered insert's target ("OWNER.TABLE").
static int32_t noreg_owner(const OraInsertStream* in, std::u16string* out) {
  try {
    *out = in->target.substr(0, in->target.size() - in->table.size() - 1);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// An unregistered table's ST_Geometry values: the srid of the table's reference, else
// the one the column is listed with (-999 when it is not); z and measures as the
// reference's layer flags say. The objects, `rows` of them (1 for single rows), are
// bound as the column's ":a<n>".
int32_t noreg_st_bind(DB_STREAM* s, OraInsertStream* in, DB_VYA* vya, const std::u16string& column, int32_t rows) {
  DB_INSTANCE* inst = s->common.instance;
  QO_LAYER* l = s->common.layer;
  in->st.reset(new (std::nothrow) OraStgeomInsert);
  in->st_object.reset(new (std::nothrow) OraStgeomObjectWrite);
  if (!in->st || !in->st_object) return QO_OUT_OF_MEMORY;
  OraStgeomInsert* st = in->st.get();
  st->layer = l;
  st->srid_given = true;
  st->srid_layer = -1;
  st->nil_entity = db_stgeom_nil_entity(l->eflags, inst->st_release);
  int32_t srid = l->coordref->srid;
  // -1 is a reference whose srid is not known: no srid to write.
  if (srid == 0 || srid == -1) {
    if (!inst->stgeom_column_properties) return QO_OPERATION_NOT_AVAILABLE;
    int32_t properties = 0;
    std::u16string owner;
    if (int32_t rc = noreg_owner(in, &owner); rc != 0) return rc;
    if (int rc = inst->stgeom_column_properties(inst, owner.c_str(), in->table.c_str(), column.c_str(), &srid,
                                                 &properties);
        rc != 0) {
      s->common.xerr = inst->common.xerr;
      return rc;
    }
    // -999: the column is not listed.
    if (srid != -999) l->coordref->srid = srid;
  }
  st->srid = srid;
  return db_stgeom_init_noreg_array_insert(s, vya, in->st_object.get(), rows,
                                           in->values.bind_numbers[size_t(in->values.shape_column)]);
}

// Sends the buffered rows of a table no layer registers under one savepoint: the array
// execute, then each row's points through the locator its row returned. A failure takes
// the flush's rows back and nothing else.
static int32_t flush_noreg_st_rows(DB_STREAM* s, OraInsertStream* in, DB_VYA* vya) {
  OraInsertValues& v = in->values;
  OraStgeomObjectWrite* w = in->st_object.get();
  if (v.array_rows == 0) return 0;
  DB_INSTANCE* inst = s->common.instance;
  if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
  const int32_t sent = v.array_rows, batch_before = v.batch_rows;
  v.savepoint_held = 1;
  w->returned_rows = w->returned_over = 0;
  int32_t rc = db_execute_attributes(s, vya, &v);
  if (rc == 0) rc = db_stgeom_write_buffered_points(s, vya, w, nullptr);
  v.savepoint_held = 0;
  w->buffered = 0;
  db_stgeom_object_select_row(w, 0);
  return end_flush(s, v, rc, batch_before - sent);
}

// A row of a bulk load into a table no layer registers: its value joins the bind set
// as the object of its row, its business row the arrays.
static int32_t buffer_noreg_st_row(DB_STREAM* s, OraInsertStream* in, DB_VYA* vya, const int16_t* indicators,
                                   void* const* values) {
  OraInsertValues& v = in->values;
  OraStgeomObjectWrite* w = in->st_object.get();
  db_stgeom_object_select_row(w, v.array_rows);
  if (COMPRESSED_FEATURE* shape = st_row_shape(in, indicators, values)) {
    if (int32_t rc = db_stgeom_buffer_feature(s, in->st.get(), w, shape); rc != 0) return rc;
  } else {
    db_stgeom_set_object_null(w, true);
  }
  if (int32_t rc = S_copy_insert_row(s, &v, indicators, values, 0); rc != 0) return rc;
  w->buffered = v.array_rows;
  const bool due = db_trans_autocommit_due(s->common.instance) != 0;
  if (v.array_rows >= v.array_size || due)
    if (int32_t rc = flush_noreg_st_rows(s, in, vya); rc != 0) return rc;
  return due ? S_commit_insert_batch(s, &v) : 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

int DB_stream_init_insert_table(DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int64_t state_id, int16_t column_count, const VYRWCHAR* const* columns,
                                DB_INSERT_ID_CALLBACK) {
  if (!s || !s->common.instance || !table || !registration || column_count <= 0 || !columns)
    return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  const int32_t flags = registration->object_flags;
  s->common.layer = nullptr;
  OraInsertStream* in = nullptr;
  if (int32_t rc = new_insert(s, column_count, columns, &in); rc != 0) return rc;
  try {
    in->registration = *registration;
    in->state_id = state_id;
    // A multiversioned archiving table dates its rows through their states.
    in->archiving = (flags & DB_REG_ARCHIVING) && !(flags & DB_REG_MULTIVERSION) && state_id <= 0;
    in->default_owner = stream_user(s);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // The base table is described, an adds table written.
  OraTableName base;
  if (state_id > 0) {
    base.owner = registration->owner;
    base.table = registration->table_name;
  } else if (int rc = db_parse_table_name(table, in->default_owner, &base); rc != 0) {
    return rc;
  }
  try {
    in->target = state_id > 0 ? db_make_adds_table_name(registration->registration_id, registration->owner)
                              : base.owner + u"." + base.table;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // An adds-table insert runs on the registration's cached statement unless another
  // insert holds it now. The connection's caches are not made for it: their budget
  // costs round trips of its own.
  if (state_id > 0 && s->common.instance->caches) {
    DB_VERSIONED_CURSORS* v = nullptr;
    if (int32_t rc = db_cache_versioned_cursors_get(s->common.instance, registration->registration_id, &v); rc != 0)
      return rc;
    if (!v->adds_insert_holder) {
      v->adds_insert_holder = s;
      in->cached = v;
    }
  }
  // A log file on the stream needs each row's id: found before anything is written.
  if (s->archive.auto_log) {
    in->rowid_column = db_insert_rowid_column(in->name_pointers.data(), column_count, in->default_owner, *registration);
    if (in->rowid_column < 0) return in->rowid_column;
  }
  if (flags & DB_REG_LAYER)
    if (int32_t rc = load_insert_layer(s, in, base); rc != 0) return rc;
  // The raster column the insert names: its storage kind decides how its values go.
  if (flags & DB_REG_RASTER)
    if (int rc = db_stream_resolve_raster_column(s, column_count, columns, 1, &table, QO_PRIV_INSERT); rc != 0)
      return rc;
  return S_describe_insert_columns(s, in, base);
}

int DB_stream_init_insert_noreg_table(DB_STREAM* s, const VYRWCHAR* table, int16_t column_count,
                                     const VYRWCHAR* const* columns) {
  if (!s || !s->common.instance || !table || column_count <= 0 || !columns) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  OraInsertStream* in = nullptr;
  if (int32_t rc = new_insert(s, column_count, columns, &in); rc != 0) return rc;
  in->unregistered = 1;
  OraTableName name;
  try {
    in->default_owner = stream_user(s);
    if (int rc = db_parse_table_name(table, in->default_owner, &name); rc != 0) return rc;
    in->target = name.owner + u"." + name.table;
    in->table = name.table;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  int32_t bits = 0;
  const int rc = db_get_access_info_table(inst, s, table, &bits);
  if (rc == QO_DB_IO_ERROR) {
    db_get_access_info_clear(inst);
    return rc;
  }
  if (rc == QO_NO_PERMISSIONS || (rc == 0 && !(bits & kInsertBit))) return QO_NO_PERMISSIONS;
  if (rc != 0) return rc;
  if (int32_t d = db_describe_noreg_columns(s, &in->types, name.owner, name.table, column_count,
                                            in->name_pointers.data());
      d != 0)
    return d;
  if (inst->dbms_release >= kFirstIdentityRelease) {
    int32_t found = 0;
    if (int i = db_table_get_identity_column(inst, name.owner, name.table, &in->identity_column, &found); i != 0)
      return i;
    if (!found) in->identity_column.clear();
  }
  return 0;
}

int DB_stream_init_array_insert(DB_STREAM* s, int16_t column_count, const DB_COLUMN_DEF* defs, int32_t buffered) {
  OraInsertStream* in = open_insert(s);
  if (!in || !defs) return QO_INVALID_POINTER;
  if (column_count != int16_t(in->names.size())) return QO_INVALID_PARAM_VALUE;
  // The server sets the insert up again before every buffer it receives: rows gathered
  // from earlier buffers stay in their arrays for the next flush. Single rows asked for
  // after them send them first; they are never dropped.
  if (in->ready && in->buffered) {
    if (buffered) return 0;
    if (int rc = DB_stream_flush_buffered_inserts(s); rc != 0) return rc;
  }
  in->ready = 0;
  OraInsertValues& v = in->values;
  v = OraInsertValues();
  if (int32_t rc = db_insert_values_init(s, &v, column_count, defs, in->types.types.data(), in->unregistered != 0);
      rc != 0)
    return rc;
  // A shape into an unregistered table's ST_Geometry column goes as the type's object,
  // never as the feature id. Its values need the table's reference (the stream's layer
  // of id -1): without one it is refused before anything is prepared.
  const bool noreg_st = in->unregistered && v.shape_column >= 0 && v.shape_column == in->types.st_geometry_column;
  // So does one into its SDO_GEOMETRY column, as that type's object.
  const bool noreg_sdo = in->unregistered && v.shape_column >= 0 && v.shape_column == in->types.sdo_column;
  in->noreg_sdo = 0;
  if (noreg_st || noreg_sdo) {
    const QO_LAYER* pl = s->common.layer;
    if (!pl || pl->layer_id != -1 || !pl->coordref) return QO_FUNCTION_NOT_SUPPORTED;
    v.unbound_column = v.shape_column;
  }
  if (int32_t rc = S_init_insert_xml(s, in, column_count, defs); rc != 0) return rc;
  // The INSERT text over the described columns.
  OraInsertSqlParts parts;
  bool point_mode = false;
  try {
    parts.target = in->target;
    if (in->state_id > 0) {
      parts.alias = in->registration.table_name;
      parts.state_id = true;
    }
    parts.archiving = in->archiving != 0;
    // An ST_Geometry layer's shape is the type's constructor over binds of its own.
    if (in->st_layer && !in->unregistered && v.shape_column >= 0) {
      v.unbound_column = v.shape_column;
      parts.value_column = v.shape_column;
      if (int32_t rc = db_stgeom_constructor_sql(db_stgeom_type_owner(s->common.instance), &parts.value_text);
          rc != 0)
        return rc;
    }
    // An SDO_GEOMETRY layer's shape is one object bound by name.
    if (in->sdo_layer && !in->unregistered && v.shape_column >= 0) {
      v.unbound_column = v.shape_column;
      parts.value_column = v.shape_column;
      point_mode = db_sdo_append_bind_name(&parts.value_text, s->common.layer);
    }
    for (int16_t i = 0; i < column_count; ++i) {
      OraColumnName c;
      if (int rc = db_parse_column_name(in->names[i], in->default_owner, &c); rc != 0) return rc;
      parts.columns.push_back(c.column);
      parts.held_back.push_back(v.held_back(i));
    }
    // An annotation or CAD layer's parts go to their columns from each row's shape; a
    // caller naming those columns gives their values itself.
    if (in->sdo_layer && !in->unregistered && v.shape_column >= 0)
      v.anno_columns = db_stream_add_anno_columns(s->common.layer, parts.columns);
    if (v.anno_columns > 0) {
      parts.anno_columns = v.anno_columns;
      for (int16_t i = 0; i < column_count; ++i)
        if (v.held_back(i)) v.bind_numbers[size_t(i)] += v.anno_columns;
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  std::u16string sql;
  std::u16string points_of;
  try {
    if (noreg_st) points_of = in->table + u"." + parts.columns[size_t(v.shape_column)];
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  if (int32_t rc = in->unregistered ? S_build_noreg_insert_sql(parts.target, parts.columns, parts.held_back,
                                                               in->identity_column, &sql,
                                                               noreg_st ? in->table : std::u16string(), points_of)
                                    : S_build_insert_sql(parts, &sql);
      rc != 0)
    return rc;
  const bool identity = !in->identity_column.empty();
  // An object is one bind, an unregistered ST_Geometry value two, the constructor 14.
  const int32_t shape_binds = v.unbound_column < 0       ? 0
                              : in->sdo_layer || noreg_sdo ? 1
                              : noreg_st                   ? 2
                                                           : 14;
  DB_VYA* vya = nullptr;
  if (int32_t rc = S_select_insert_cursor(s, in, sql,
                                          column_count + (in->state_id > 0 || identity ? 1 : 0) +
                                              (in->archiving ? 1 : 0) + shape_binds + v.anno_columns,
                                          &vya);
      rc != 0)
    return rc;
  // Rows gather into arrays only when none of them carries a large object, nor brings
  // an identity back.
  // SDO_GEOMETRY objects go one row at a time.
  // So do raster values: their rasters are written with their rows.
  // A large object goes with its row whatever column holds it: an array carries no
  // LONG RAW either.
  bool raster_column = false, large_object = false;
  for (int16_t i = 0; i < column_count; ++i) {
    raster_column = raster_column || defs[i].type == DB_CT_RASTER;
    large_object = large_object || defs[i].type == DB_CT_BLOB || defs[i].type == DB_CT_CLOB ||
                   defs[i].type == DB_CT_NCLOB;
  }
  // An unregistered table's ST_Geometry values gather as objects, each row's points
  // written after the array's execute through the locator the row returned.
  in->buffered = buffered && !large_object && in->types.lob_count == 0 && !identity && !in->sdo_layer && !noreg_sdo &&
                 in->xml_columns == 0 && in->native_xml_columns == 0 && !raster_column;
  in->buffering_asked = buffered;
  int32_t rc = in->buffered ? S_allocate_insert_array(s, vya, &v, s->settings.attrbufsize, s->settings.maxarraysize)
                            : S_bind_insert_columns(s, vya, &v);
  if (rc == 0 && in->state_id > 0) rc = db_insert_set_state(&v, in->state_id);
  if (rc == 0 && in->archiving) {
    int64_t moment = 0;
    rc = db_archive_stream_moment(s, &moment);
    if (rc == 0) rc = db_insert_set_archive_date(&v, moment);
  }
  if (rc == 0 && identity) rc = db_bind_returning_identity(s, vya, &in->identity, &in->identity_indicator);
  // A binary layer's shapes: their feature rows and grid rows have statements of their own.
  const QO_LAYER* l = s->common.layer;
  in->features.reset();
  in->st.reset();
  in->st_object.reset();
  if (rc == 0 && noreg_st) {
    rc = noreg_st_bind(s, in, vya, parts.columns[size_t(v.shape_column)], in->buffered ? v.array_size : 1);
    if (rc != 0) {
      in->st.reset();
      in->st_object.reset();
    }
  } else if (rc == 0 && noreg_sdo) {
    std::u16string owner;
    if (int32_t o = noreg_owner(in, &owner); o != 0) return o;
    rc = db_sqltype_init_noreg_insert(s, l, owner.c_str(), in->table.c_str(),
                                      parts.columns[size_t(v.shape_column)].c_str(), vya,
                                      v.bind_numbers[size_t(v.shape_column)]);
    if (rc == 0) in->noreg_sdo = 1;
  } else if (rc == 0 && l && v.unbound_column >= 0 && in->sdo_layer) {
    rc = db_sqltype_rebind_columns(s, vya, point_mode);
  } else if (rc == 0 && l && v.unbound_column >= 0) {
    in->st.reset(new (std::nothrow) OraStgeomInsert);
    OraStgeomInsert* st = in->st.get();
    if (!st) return QO_OUT_OF_MEMORY;
    rc = db_stgeom_init_array_insert(s, st, l, in->buffered ? v.array_size : 1, kFeaturePointsBytes);
    if (rc == 0) {
      st->buffer.no_area_locks |= in->no_area_locks;
      try {
        st->table = in->target;
        st->shape_column = parts.columns[size_t(v.shape_column)];
        st->rowid_name = in->registration.rowid_column;
        st->state_id = in->state_id;
      } catch (const std::bad_alloc&) {
        rc = QO_OUT_OF_MEMORY;
      }
      // Found now; only a row with a NULL shape needs it.
      st->rowid_column = db_insert_rowid_column(in->name_pointers.data(), column_count, in->default_owner,
                                                in->registration);
    }
    if (rc == 0) rc = db_stgeom_bind_attributes(s, vya, st);
    if (rc != 0) in->st.reset();
  } else if (rc == 0 && l && !in->unregistered && v.shape_column >= 0) {
    in->features.reset(new (std::nothrow) OraLayerInsert);
    OraLayerInsert* f = in->features.get();
    if (!f) return QO_OUT_OF_MEMORY;
    rc = db_init_insert_feature(s, f, l);
    if (rc == 0) rc = db_bind_insert_update_feature(s, f);
    if (rc == 0 && in->buffered) {
      rc = db_layer_insert_buffer_init(f, v.array_size, kFeaturePointsBytes);
      f->buffer.no_area_locks = in->no_area_locks;
      f->buffer.lock_user = s->common.instance->common.hooks.server_context;
    }
    if (rc != 0) in->features.reset();
  }
  if (rc == 0) in->ready = 1;
  return rc;
}

static int insert_table_row(DB_STREAM* s, const int16_t* indicators, void* const* values, int32_t buffered,
                            int32_t log_descriptor) {
  OraInsertStream* in = open_insert(s);
  if (!in || !in->ready || !indicators || !values) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  OraInsertValues& v = in->values;
  DB_VYA* vya = insert_statement(s);
  if (buffered && in->buffered) {
    if (in->st_object) return buffer_noreg_st_row(s, in, vya, indicators, values);
    if (in->st) return buffer_st_row(s, in, vya, indicators, values);
    return in->features ? buffer_layer_row(s, in, vya, indicators, values)
                        : S_add_insert_row(s, vya, &v, indicators, values, 0);
  }
  if (in->buffered) return QO_INVALID_PARAM_VALUE;  // the values are bound as arrays
  if (int32_t rc = db_insert_prepare_raster_value(s, v, indicators, values); rc != 0) return rc;
  // XMLTYPE documents, refused before anything is written when they are no XML.
  if (int32_t rc = db_xml_copy_native_values(s, indicators, values); rc != 0) return rc;
  OraInsertRowFollowUp after;
  after.log_descriptor = log_descriptor;
  after.state_id = in->state_id;
  if (log_descriptor > 0 && in->rowid_column < 0) {
    // Found before the row is written, never after.
    in->rowid_column = db_insert_rowid_column(in->name_pointers.data(), int16_t(in->names.size()),
                                              in->default_owner, in->registration);
    if (in->rowid_column < 0) return in->rowid_column;
  }
  after.rowid_column = in->rowid_column;
  if (in->xml_columns > 0)
    after.before = [s, in, indicators, values] { return S_insert_row_xml(s, in, indicators, values); };
  if ((in->sdo_layer || in->noreg_sdo) && v.unbound_column >= 0) {
    // The row's object: its shape's value, or a NULL object.
    COMPRESSED_FEATURE* sdo_shape = st_row_shape(in, indicators, values);
    if (int32_t rc = db_sdo_set_row_indicators(s, sdo_shape ? 0 : -1, 0); rc != 0) return rc;
    if (sdo_shape)
      if (int32_t rc = db_sqltype_buffer_feature(s, s->common.layer, sdo_shape, 0); rc != 0) return rc;
    if (v.anno_columns > 0) {
      if (int32_t rc = S_sqltype_anno_values(&v, sdo_shape, s->common.layer->layer_mask); rc != 0) return rc;
      if (int32_t rc = S_sqltype_bind_anno_columns(s, vya, &v); rc != 0) return rc;
    }
    return db_insert_execute_row(s, vya, &v, indicators, values, after);
  }
  if (in->st_object) {
    // The row's value bound whole (a NULL shape a NULL object); its points go through
    // the returned locator, and the row goes back when they cannot be written.
    OraStgeomObjectWrite* w = in->st_object.get();
    COMPRESSED_FEATURE* st_shape = st_row_shape(in, indicators, values);
    if (st_shape) {
      if (int32_t rc = db_stgeom_buffer_feature(s, in->st.get(), w, st_shape); rc != 0) return rc;
    } else {
      db_stgeom_set_object_null(w, true);
    }
    DB_INSTANCE* inst = s->common.instance;
    if (st_shape && db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
    after.written = [s, vya, w, st_shape] { return db_stgeom_execute_feature(s, vya, w, st_shape); };
    const int32_t rc = db_insert_execute_row(s, vya, &v, indicators, values, after);
    if (rc != 0 && st_shape) {
      const DB_XERR kept = s->common.xerr;
      db_insert_rollback_to_savepoint(inst);
      s->common.xerr = kept;
    }
    if (rc == 0 && !in->identity_column.empty()) s->state_edits.last_autoincrement_id = in->identity;
    return rc;
  }
  if (in->st) {
    // The row's shape goes in its constructor's binds; a NULL one is set NULL after the
    // row, and both go back together when that fails.
    OraStgeomInsert* st = in->st.get();
    COMPRESSED_FEATURE* st_shape = st_row_shape(in, indicators, values);
    int64_t id = 0;
    if (!st_shape)
      if (int32_t rc = st_null_row_id(in, indicators, values, &id); rc != 0) return rc;
    db_stgeom_reset_insert_buffers(st);
    if (int32_t rc = S_copy_feature_to_buffer(s, st, st_shape, id); rc != 0) return rc;
    DB_INSTANCE* inst = s->common.instance;
    if (!st_shape && db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
    after.written = [s, st] { return db_stgeom_execute_insert_update(s, st); };
    const int32_t rc = db_stgeom_flush(s, st, vya, [&] { return db_insert_execute_row(s, vya, &v, indicators, values, after); });
    if (rc != 0 && !st_shape) {
      const DB_XERR kept = s->common.xerr;
      db_insert_rollback_to_savepoint(inst);
      s->common.xerr = kept;
    }
    db_stgeom_reset_insert_buffers(st);
    return rc;
  }
  // A shape's feature row is written right after its business row; when it fails, the
  // business row goes back too (to the row's savepoint), never the caller's transaction.
  COMPRESSED_FEATURE* shape = row_shape(in, indicators, values);
  DB_INSTANCE* inst = s->common.instance;
  // Documents go in before their row; when the row or one of its tag rows fails they go
  // back with it (after a refused document the transaction is gone already, and the
  // savepoint with it: that rollback's failure changes nothing).
  const bool documents = in->xml_columns > 0;
  if (documents && !shape && db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
  if (shape) {
    int64_t fid = 0;
    // Refused before its business row goes.
    if (int32_t rc = db_feature_refuses_cad(in->features.get(), shape); rc != 0) return rc;
    if (int32_t rc = take_fid(s, &fid); rc != 0) return rc;
    shape->fid = fid;
    if (db_insert_savepoint(inst) != 0) return QO_DB_IO_ERROR;
    after.written = [s, in, shape] { return db_execute_insert_feature(s, in->features.get(), shape); };
  }
  const int32_t rc = db_insert_execute_row(s, vya, &v, indicators, values, after);
  if (rc != 0 && (shape || documents)) {
    const DB_XERR kept = s->common.xerr;
    db_insert_rollback_to_savepoint(inst);
    s->common.xerr = kept;
  }
  if (rc == 0 && !in->identity_column.empty()) s->state_edits.last_autoincrement_id = in->identity;
  return rc;
}

int DB_stream_execute_insert_table(DB_STREAM* s, const int16_t* indicators, void* const* values, int32_t buffered,
                                   int32_t log_descriptor) {
  const int rc = insert_table_row(s, indicators, values, buffered, log_descriptor);
  OraInsertStream* in = rc != 0 && s && s->archive.import_edit ? open_insert(s) : nullptr;
  // An archive import records a row that fails on its own and goes on with the next.
  if (!in || !in->ready || in->buffered || rc == QO_INVALID_POINTER) return rc;
  int64_t row_id = 0;
  const int32_t at = db_insert_rowid_column(in->name_pointers.data(), int16_t(in->names.size()), in->default_owner,
                                            in->registration);
  if (at >= 0 && in->values.columns && indicators[at] != DB_IND_NULL)
    row_id = db_insert_row_id(in->values.columns[at], values[at]);
  return db_stream_archive_error_add(s, row_id, rc);
}

int DB_stream_flush_buffered_inserts(DB_STREAM* s) {
  OraInsertStream* in = open_insert(s);
  if (!s) return QO_INVALID_POINTER;
  if (!in || !in->ready) return 0;
  // Rows sent singly in place of an array end their flush as an array does: outside a
  // user's transaction they are committed, never left for a later refusal to undo.
  if (!in->buffered) {
    if (!in->buffering_asked) return 0;
    return DB_trans_auto_commit_control(s->common.instance) == 0 ? 0 : QO_DB_IO_ERROR;
  }
  if (in->features || in->st) {
    DB_VYA* vya = insert_statement(s);
    if (int32_t rc = in->st_object ? flush_noreg_st_rows(s, in, vya)
                     : in->st      ? flush_st_rows(s, in, vya)
                                   : flush_layer_rows(s, in, vya);
        rc != 0)
      return rc;
    return DB_trans_auto_commit_control(s->common.instance) == 0 ? 0 : QO_DB_IO_ERROR;
  }
  return db_insert_flush_buffered(s, insert_statement(s), &in->values, nullptr, OraFeatureRowWriter{});
}
