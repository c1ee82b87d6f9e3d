/*
 * Turns select lists into client column definitions, kept in step with fetch types and object type
 * names in the three lists of OraDescribed. The columns come from a prepared statement, asked one
 * by one, or from a describe-cache entry without asking the DBMS; db_describe_append_item maps
 * each item that has a DBMS description. Given a stream, the describe also notes geometry kinds
 * and may attach a layer record to it. The remaining functions answer the describe cache in its
 * own DescColumn form, from SQL text, registered columns or fixed names.
 */
#include "stream/ora_describe.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "statement/ora_error.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_sql.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/desc_column_records.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/oci/oci.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/layer_record.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {

namespace {

// Describe answers of the statement layer and Oracle's codes the describe tells apart.
constexpr int32_t kNotInSelectList = 1007;
constexpr int32_t kInvalidIdentifier = 904;
constexpr int32_t kTableMissing = 942;
// ORA-04044 says that the name belongs to a procedure, function, package or type, which cannot
// stand there; it is answered as a missing table.
constexpr int32_t kObjectMissing = 4044;

// The stream takes the error when there is one, and the instance is then left alone; with neither,
// the error is dropped.
void record_error(DB_INSTANCE* inst, DB_STREAM* stream, const DB_OCI_ERROR& e) {
  if (stream) {
    db_stream_set_dbms_error(stream, &e);
    return;
  }
  if (inst) db_instance_set_dbms_error(inst, &e);
}

// The table name is not filled in, which is how db_desc_entry_count_buffers tells a DBMS-described
// column from a registered one.
vyr::common::DescColumn desc_column(const DB_COLUMN_DEF& def, const OraFetchType& fetch) {
  vyr::common::DescColumn d;
  d.name = vyr::core::wstr(def.name);
  d.type = def.type;
  d.size = def.size;
  d.decimal_digits = int16_t(def.decimal_digits);
  d.nullable = def.nullable;
  d.rowid_kind = def.rowid_kind;
  d.bind_size = fetch.buffer_size;
  d.bind_type = fetch.oracle_type;
  return d;
}

struct PseudoColumn {
  const char16_t* name;
  int32_t nullable;
};
// The first ten are DOUBLE of 19 digits, the rest integers.
const PseudoColumn kPseudoColumns[] = {
    {u"AREA", 0},  {u"LEN", 0},   {u"EMINX", 0},       {u"EMAXX", 0},       {u"EMINY", 0},
    {u"EMAXY", 0}, {u"EMINZ", 1}, {u"EMAXZ", 1},       {u"MIN_MEASURE", 1}, {u"MAX_MEASURE", 1},
    {u"FID", 0},   {u"NUMOFPTS", 0}, {u"ENTITY", 0},
};
// Also the index of FID, which db_shape_attr_column_def relies on: a new DOUBLE name must go
// before FID and raise this count.
constexpr int kDoublePseudoColumns = 10;

constexpr int32_t kStGeometryLayer = 0x4000000 | 0x400000;
constexpr int32_t kSdoLayer = 0x8000000;
constexpr int kLayerDescriptionBytes = 1024;

// The geometry kind of an object column, 0 for no geometry: ST_Geometry of any schema
// but MDSYS, SDO_GEOMETRY of MDSYS.
int32_t geometry_kind(const DB_VYA_COLUMN& item) {
  if (item.type != SQLT_NTY) return 0;
  const std::u16string type = vyr::core::wstr(item.type_name), schema = vyr::core::wstr(item.type_schema);
  // MDSYS has an ST_GEOMETRY type of its own, which is not the one meant here; hence the schema
  // test.
  if (type == u"ST_GEOMETRY" && schema != u"MDSYS") return kGeometryStGeometry;
  if (type == u"SDO_GEOMETRY" && schema == u"MDSYS") return kGeometrySdo;
  return 0;
}

// A layer record of the stream's own for a geometry column outside any layer: id -1, the
// engine's default coordinate reference with a description buffer of its own, so that
// shapes read before the client names a reference of its own still convert.
int32_t give_own_layer(DB_STREAM* stream, int32_t kind) {
  // Zeroed memory leaves every field not set below at 0 or null.
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  if (!layer) return QO_OUT_OF_MEMORY;
  layer->layer_id = -1;
  layer->eflags = kind == kGeometrySdo ? kSdoLayer : kStGeometryLayer;
  KxCoordRef* ref = nullptr;
  char* description = static_cast<char*>(std::calloc(1, kLayerDescriptionBytes));
  if (!description || KxCoordRefCreate(&ref) != 0 || !ref) {
    std::free(description);
    std::free(layer);
    return QO_OUT_OF_MEMORY;
  }
  // The buffer is released apart from the reference, as the failure path below does:
  // KxCoordRefFree first, then the description.
  ref->description = description;
  if (int32_t rc = db_coordref_set_default(ref)) {
    KxCoordRefFree(ref);
    std::free(description);
    std::free(layer);
    return rc;
  }
  layer->coordref = ref;
  // The stream gets the layer only once it is complete, so a failure above leaves the stream as it
  // was.
  stream->common.layer = layer;
  return 0;
}

}  // namespace

int32_t db_describe_select(DB_INSTANCE* inst, DB_STREAM* stream, DB_VYA* vya, OraDescribed* out) {
  // The lists are emptied before anything can fail, so old columns never survive into an error
  // return.
  out->columns.clear();
  out->fetch.clear();
  out->object_types.clear();
  if (!vya) return QO_INVALID_POINTER;
  try {
    // Select-list positions count from 1, while the stream's arrays and shape_column count from 0;
    // hence the column - 1 below.
    for (int32_t column = 1;; ++column) {
      DB_VYA_COLUMN item;
      const int32_t rc = db_vya_describe_column(vya, &item, column);
      // ORA-01007 for the very first column means that the statement has no select list at all.
      if (rc == kNotInSelectList) {
        if (column == 1) return QO_NOTHING_TO_DESCRIBE;
        return rc;
      }
      if (rc != 0) {
        // Negative codes are returned as they are; positive ones mean that Oracle has an error to
        // fetch from the statement.
        if (rc < 0) return rc;
        DB_OCI_ERROR e;
        db_vya_get_error(&e, vya);
        // A missing table or an unknown identifier is not logged, but it is still recorded for the
        // caller.
        if (e.code != kTableMissing && e.code != kInvalidIdentifier)
          MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_ERROR,
                           "db_describe_select describe error (%d), column %d.\n", e.code, column);
        record_error(inst, stream, e);
        // Oracle reports parse errors at the describe, so they take the prepare's codes.
        if (e.code == kObjectMissing) return QO_TABLE_NOEXIST;
        return db_map_execute_error(inst, e.code);
      }
      // The name ends at its described length, 31 characters at most.
      const size_t units = std::min<size_t>(item.name_length / 2, DB_COLUMN_NAME_LEN - 1);
      item.name[units] = 0;
      // Done once, after the first column has been described, so a statement that fails there
      // keeps the stream's former array. Zeroed entries mean no geometry, and the minimum of one
      // avoids a zero-size calloc, which may return null.
      if (stream && column == 1) {
        std::free(stream->query.object_column_info);
        stream->query.object_column_info =
            static_cast<int32_t*>(std::calloc(size_t(std::max(vya->define_count, 1)), sizeof(int32_t)));
        if (!stream->query.object_column_info) return QO_OUT_OF_MEMORY;
      }
      // Its one failure is out of memory, which the catch below answers.
      if (db_describe_append_item(inst, item, out) != 0) throw std::bad_alloc();
      if (const int32_t kind = geometry_kind(item); kind && stream) {
        stream->query.object_column_info[column - 1] = kind;
        // A layer the stream already has stays; the shape column is this one all the same.
        if (!stream->common.layer) {
          if (int32_t made = give_own_layer(stream, kind)) return made;
          // A reference the client set before the describe is the new layer's.
          if (int32_t taken = db_stream_own_layer_take_coordref(stream)) return taken;
        }
        // With several geometry columns the last one becomes the shape column, though each keeps
        // its own kind in the array.
        stream->query.shape_column = int16_t(column - 1);
      }
      if (column >= vya->define_count) return 0;
    }
  } catch (const std::bad_alloc&) {
    // An append may have run out of memory between two of the lists, so all three are emptied
    // rather than left with different lengths.
    out->columns.clear();
    out->fetch.clear();
    out->object_types.clear();
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_describe_from_entry(DB_STREAM* stream, const DESC_CACHE_ENTRY* e, int32_t count, OraDescribed* out,
                               const DB_VYA_COLUMN* shape_item, const DB_VYA_COLUMN* raster_item) {
  out->columns.clear();
  out->fetch.clear();
  out->object_types.clear();
  if (!stream || !e || !e->columns || !e->bind_types || !e->bind_sizes) return QO_INVALID_POINTER;
  // The entry may have more columns than asked for, and the surplus is ignored; with fewer it
  // cannot answer.
  if (count < 0 || e->columns_described < count) return -1;
  try {
    for (int32_t k = 0; k < count; ++k) {
      // The given item goes ahead of the type checks below, which would turn down a shape read as
      // an object.
      if (shape_item && k == e->shape_column) {
        if (int32_t rc = db_describe_append_item(stream->common.instance, *shape_item, out)) return rc;
        continue;
      }
      if (raster_item && k == e->raster_column) {
        if (int32_t rc = db_describe_append_item(stream->common.instance, *raster_item, out)) return rc;
        continue;
      }
      const int32_t type = e->bind_types[k];
      // An XMLTYPE column is defined as its object, as the entry's own describe mapped it;
      // an engine's XML column as the document id it holds, which the describe marks.
      const bool xmltype = type == SQLT_NTY && e->columns[k].type == DB_CT_XML;
      const bool doc_ids = type == SQLT_INT && e->columns[k].type == DB_CT_XML;
      // Refused are an unmapped type 0, an object other than XMLTYPE, and an XML column fetched as
      // neither object nor INTEGER. Columns appended before the refusal stay in out, so the caller
      // must not use them after -1.
      if (!xmltype && !doc_ids && (type == 0 || type == SQLT_NTY || e->columns[k].type == DB_CT_XML)) return -1;
      out->columns.push_back(e->columns[k]);
      // The ids are as wide as INT64TYPES says, as the DBMS's describe and the define give them.
      const DB_INSTANCE* inst = stream->common.instance;
      // Document ids take 8 bytes with INT64TYPES on and 4 with it off or without an instance; the
      // size in the entry is not used for them.
      const int32_t size = doc_ids ? (inst && inst->config && inst->config->int64types ? 8 : 4) : e->bind_sizes[k];
      out->fetch.push_back(OraFetchType{size, type});
      // Plain columns get an empty name too, so that index k means the same column in all three
      // lists.
      if (xmltype) out->object_types.emplace_back(u"SYS.XMLTYPE");
      else out->object_types.emplace_back();
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // Reached only when every column could be taken over, so a refused entry leaves the stream's
  // geometry kinds as they were.
  std::free(stream->query.object_column_info);
  stream->query.object_column_info = static_cast<int32_t*>(std::calloc(size_t(std::max(count, 1)), sizeof(int32_t)));
  return stream->query.object_column_info ? 0 : QO_OUT_OF_MEMORY;
}

// After an out-of-memory return the three lists may differ in length, so out must not be read by
// index.
int32_t db_describe_append_item(DB_INSTANCE* inst, const DB_VYA_COLUMN& item, OraDescribed* out) {
  DB_COLUMN_DEF def{};
  OraFetchType fetch;
  db_map_dbms_to_vyr_type(inst, item, &def, &fetch);
  try {
    out->columns.push_back(def);
    out->fetch.push_back(fetch);
    // An SDO_GEOMETRY column gives "MDSYS.SDO_GEOMETRY".
    out->object_types.push_back(item.type == SQLT_NTY ? vyr::core::wstr(item.type_schema) + u"." +
                                                            vyr::core::wstr(item.type_name)
                                                      : std::u16string());
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int32_t db_describe_append_rowid(DB_INSTANCE* inst, OraDescribed* out) {
  DB_VYA_COLUMN item{};
  item.type = SQLT_RDD;
  vyr::core::wcopy(item.name, 32, u"ROWID");
  // Five characters of two bytes each, since name lengths are counted in bytes.
  item.name_length = 10;
  return db_describe_append_item(inst, item, out);
}

int32_t db_describe_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, OraDescribed* out,
                        std::vector<DB_VYA_COLUMN>* dbms) {
  out->columns.clear();
  out->fetch.clear();
  if (dbms) dbms->clear();
  if (!inst || !sql) return QO_INVALID_POINTER;
  DB_VYA vya;
  int32_t rc = db_vya_init(inst, &vya);
  if (rc == 0) rc = db_vya_prepare_stmt(&vya, sql);
  if (rc == 0) {
    // Without a stream no geometry kinds or layer are noted, and a DBMS error goes to the
    // instance.
    rc = db_describe_select(inst, nullptr, &vya, out);
    for (size_t i = 0; rc == 0 && dbms && i < out->columns.size(); ++i) {
      DB_VYA_COLUMN c{};
      // The failure ends the loop through rc. The column pushed after it does not matter, because
      // the list is emptied below.
      if (db_vya_describe_column(&vya, &c, int32_t(i) + 1) != 0) rc = QO_DB_IO_ERROR;
      dbms->push_back(c);
    }
    if (rc != 0 && dbms) dbms->clear();
  } else if (rc > 0) {
    // The error is read from the statement, so this has to come before db_vya_free.
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

int32_t db_desc_describe_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) {
  out->clear();
  OraDescribed described;
  // On failure out stays empty, because nothing is converted until the whole text has been
  // described.
  if (int32_t rc = db_describe_sql(inst, sql, &described)) return rc;
  for (size_t k = 0; k < described.columns.size(); ++k)
    out->push_back(desc_column(described.columns[k], described.fetch[k]));
  return 0;
}

int32_t db_desc_column_lookup(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) {
  out->clear();
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.column_defs_hook) return -1;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  int32_t rc = db_get_table_column_defs_hook(inst, table, &records, &n);
  if (rc != 0) return rc;
  // A type that cannot be mapped stops the loop, yet control still reaches the release below.
  for (int16_t i = 0; i < n && rc == 0; ++i) {
    const DB_COLUMN_REGINFO& r = records[i];
    vyr::common::DescColumn d = vyr::common::db_registered_column_desc(r);
    OraFetchType bind;
    rc = db_map_vyr_to_dbms_bind_type(r, &bind);
    d.bind_size = bind.buffer_size;
    d.bind_type = bind.oracle_type;
    out->push_back(std::move(d));
  }
  // The records belong to the server's hooks and go back whether or not the mapping succeeded; the
  // values needed are already in out.
  if (hooks.column_defs_release) hooks.column_defs_release(n, records);
  // The caller gets all columns or none.
  if (rc != 0) out->clear();
  return rc;
}

int32_t db_special_column_def(const VYRWCHAR* name, vyr::common::DescColumn* out) {
  if (!name) return 1;
  const std::u16string text = vyr::core::wstr(name);
  bool special = false;
  // Case does not matter for the match, and the definition is built with the name as the caller
  // spelled it.
  for (const char16_t* own : {u"QO_ROW_ID", u"VYR_STATE_ID", u"KWX_TILING"}) special |= vyr::core::wequal_nocase(text, own);
  if (!special) return 1;
  *out = vyr::common::db_rowid_column_desc(text, 10, SQLT_INT);
  return 0;
}

int32_t db_shape_attr_column_def(DB_INSTANCE* inst, const VYRWCHAR* name, vyr::common::DescColumn* out) {
  if (!name) return -1;
  const std::u16string text = vyr::core::wstr(name);
  for (int k = 0; k < int(sizeof kPseudoColumns / sizeof kPseudoColumns[0]); ++k) {
    if (!vyr::core::wequal_nocase(text, kPseudoColumns[k].name)) continue;
    *out = vyr::common::DescColumn{};
    out->name = text;
    out->nullable = kPseudoColumns[k].nullable;
    // Kind 3 sets pseudo-columns apart from registered row-id columns, for which
    // db_registered_rowid_kind yields 1, 2, 4 or 5.
    out->rowid_kind = 3;
    // The table's order decides the type: MAX_MEASURE at index 9 is still DOUBLE, FID at index 10
    // is the first integer.
    if (k < kDoublePseudoColumns) {
      out->type = DB_CT_DOUBLE;
      out->size = 19;
      out->bind_size = 8;
      out->bind_type = SQLT_FLT;
    } else if (k == kDoublePseudoColumns && inst && inst->config && inst->config->int64types) {
      out->type = DB_CT_INT64;  // FID with 64-bit ids
      out->size = 38;
      out->bind_size = 8;
      out->bind_type = SQLT_INT;
    } else {
      // NUMOFPTS and ENTITY come here whatever the id width; FID does so when INT64TYPES is off or
      // no instance is given.
      out->type = DB_CT_INTEGER;
      out->size = 10;
      out->bind_size = 4;
      out->bind_type = SQLT_INT;
    }
    return 0;
  }
  return -1;
}

}  // namespace vyr::ora
