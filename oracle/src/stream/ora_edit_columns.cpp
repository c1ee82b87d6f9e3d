#include "stream/ora_edit_columns.h"

#include <new>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_names.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

constexpr int32_t kEditNotInSelectList = 1007;
constexpr int32_t kEditInvalidIdentifier = 904;
constexpr int32_t kEditTableMissing = 942;
constexpr uint16_t kEditClob = 112, kEditBlob = 113;

// Geometry columns are noted for unregistered tables only.
struct EditGeometryNotes {
  const std::u16string* st_owner = nullptr;  // empty: any owner
};

void record_edit_error(DB_INSTANCE* inst, DB_STREAM* stream, const DB_OCI_ERROR& e) {
  if (stream)
    db_stream_set_dbms_error(stream, &e);
  else if (inst)
    db_instance_set_dbms_error(inst, &e);
}

int32_t describe_edit_select(DB_INSTANCE* inst, DB_STREAM* stream, OraEditColumnTypes* types, const VYRWCHAR* sql,
                 int32_t column_count, const EditGeometryNotes* notes) {
  types->reset();
  if (!inst || !sql) return QO_INVALID_POINTER;
  DB_VYA vya;
  int32_t rc = db_vya_init(inst, &vya);
  if (rc == 0) rc = db_vya_prepare_stmt(&vya, sql);
  try {
    std::vector<uint16_t> found;
    int32_t lobs = 0, st = -1, sdo = -1;
    for (int32_t column = 1; rc == 0; ++column) {
      DB_VYA_COLUMN item;
      rc = db_vya_describe_column(&vya, &item, column);
      if (rc != 0) break;
      found.push_back(item.type);
      if (item.type == kEditClob || item.type == kEditBlob) ++lobs;
      if (notes && item.type == SQLT_NTY) {
        const std::u16string name = vyr::core::wstr(item.type_name);
        if (name == u"ST_GEOMETRY" &&
            (notes->st_owner->empty() || *notes->st_owner == vyr::core::wstr(item.type_schema)))
          st = column - 1;
        else if (name == u"SDO_GEOMETRY")
          sdo = column - 1;
      }
      if (column >= vya.define_count) break;
    }
    // A text without a select list has nothing the edit can use.
    if (rc == kEditNotInSelectList) rc = QO_NOTHING_TO_DESCRIBE;
    if (rc > 0) {
      DB_OCI_ERROR e;
      db_vya_get_error(&e, &vya);
      record_edit_error(inst, stream, e);
      rc = e.code == kEditInvalidIdentifier ? QO_COLUMN_NOEXIST
           : e.code == kEditTableMissing    ? QO_TABLE_NOEXIST
                                        : QO_DB_IO_ERROR;
    }
    // A select list of other length than asked is not the edit's.
    if (rc == 0 && int32_t(found.size()) != column_count) rc = QO_DB_IO_ERROR;
    if (rc == 0) {
      types->types = std::move(found);
      types->lob_count = lobs;
      types->column_count = column_count;
      types->st_geometry_column = st;
      types->sdo_column = sdo;
      types->described = 1;
    }
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace

int32_t db_describe_query_columns(DB_INSTANCE* inst, DB_STREAM* stream, OraEditColumnTypes* types,
                                  const VYRWCHAR* sql, int32_t column_count) {
  return describe_edit_select(inst, stream, types, sql, column_count, nullptr);
}

int32_t db_edit_columns_sql(std::u16string_view owner, std::u16string_view table, int32_t count,
                            const VYRWCHAR* const* names, std::u16string* out) {
  out->clear();
  if (count <= 0 || !names) return QO_INVALID_POINTER;
  try {
    std::u16string text = u"SELECT ";
    for (int32_t i = 0; i < count; ++i) {
      if (!names[i]) return QO_INVALID_POINTER;
      OraColumnName parsed;
      if (int rc = db_parse_column_name(names[i], owner, &parsed)) return rc;
      std::u16string column;
      if (int rc = db_identifier_part(parsed.column, kColumnPartUnits, &column)) return rc;
      // Written into the text as it is: only a plain or a well-formed quoted name.
      if (int rc = db_ddl_name_check(column)) return rc;
      if (i) text += u",";
      text += column;
    }
    std::u16string o, t;
    if (int rc = db_identifier_part(owner, kOwnerPartUnits, &o)) return rc;
    if (int rc = db_identifier_part(table, kTablePartUnits, &t)) return rc;
    if (int rc = db_ddl_name_check(o)) return rc;
    if (int rc = db_ddl_name_check(t)) return rc;
    text += u" FROM  " + o + u"." + t + u" ";
    *out = std::move(text);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int32_t db_describe_update_columns(DB_INSTANCE* inst, OraEditColumnTypes* types, std::u16string_view owner,
                                   std::u16string_view table, int32_t count, const DB_COLUMN_DEF* columns) {
  if (!types) return QO_INVALID_POINTER;
  types->reset();
  if (count <= 0 || !columns) return QO_INVALID_POINTER;
  std::u16string sql;
  try {
    std::vector<std::u16string> names(static_cast<size_t>(count));
    std::vector<const VYRWCHAR*> pointers(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      names[i] = vyr::core::wstr(columns[i].name);
      pointers[i] = names[i].c_str();
    }
    if (int32_t rc = db_edit_columns_sql(owner, table, count, pointers.data(), &sql)) return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return describe_edit_select(inst, nullptr, types, sql.c_str(), count, nullptr);
}

int32_t db_describe_edit_columns(DB_STREAM* stream, OraEditColumnTypes* types, std::u16string_view owner,
                                 std::u16string_view table, int32_t count, const VYRWCHAR* const* names) {
  if (!stream || !types) return QO_INVALID_POINTER;
  types->reset();
  std::u16string sql;
  if (int32_t rc = db_edit_columns_sql(owner, table, count, names, &sql)) return rc;
  return describe_edit_select(stream->common.instance, stream, types, sql.c_str(), count, nullptr);
}

int32_t db_describe_noreg_columns(DB_STREAM* stream, OraEditColumnTypes* types, std::u16string_view owner,
                                  std::u16string_view table, int32_t count, const VYRWCHAR* const* names) {
  if (!stream || !types) return QO_INVALID_POINTER;
  types->reset();
  std::u16string sql;
  if (int32_t rc = db_edit_columns_sql(owner, table, count, names, &sql)) return rc;
  return S_describe_noreg_query(stream, types, sql.c_str(), count);
}

int32_t S_describe_noreg_query(DB_STREAM* stream, OraEditColumnTypes* types, const VYRWCHAR* sql,
                               int32_t column_count) {
  if (!stream || !types || !stream->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  // The engine's ST_Geometry type is its administrator's.
  const EditGeometryNotes notes{&inst->admin_schema};
  return describe_edit_select(inst, stream, types, sql, column_count, &notes);
}

}  // namespace vyr::ora
