#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_procedures.h"
#include "editing/mss_edit.h"
#include "schema/mss_privileges.h"
#include "shared_state/mss_sm_store.h"
#include "stream/mss_st_raster_value.h"
#include "vyr/backend/xml.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_documents.h"

namespace vyr::sqlserver {

namespace {

void release_edit_state(DB_STREAM* s) {
  delete s->edit;
  s->edit = nullptr;
  s->edit_release = nullptr;
}

template <typename T>
void keep(MssRecordedParam* r, const T& v) {
  r->bytes.resize(sizeof v);
  std::memcpy(r->bytes.data(), &v, sizeof v);
}

void keep_bytes(MssRecordedParam* r, const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  r->bytes.assign(p, p + n);
}

template <typename T>
T kept(const MssRecordedParam& r) {
  T v{};
  if (r.bytes.size() >= sizeof v) std::memcpy(&v, r.bytes.data(), sizeof v);
  return v;
}


}  // namespace

SQL_TIMESTAMP_STRUCT db_edit_timestamp(const DB_DATE_VALUE& d) {
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(d.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(d.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(d.tm_mday);
  ts.hour = static_cast<SQLUSMALLINT>(d.tm_hour);
  ts.minute = static_cast<SQLUSMALLINT>(d.tm_min);
  ts.second = static_cast<SQLUSMALLINT>(d.tm_sec);
  return ts;
}

MssEditState* db_stream_edit_state(DB_STREAM* stream) {
  if (!stream->edit) {
    stream->edit = new (std::nothrow) MssEditState();
    if (stream->edit) stream->edit_release = &release_edit_state;
  }
  return stream->edit;
}

int db_edit_param_pair(const DB_COLUMN_DEF& def, int32_t* type, int32_t* size) {
  *type = def.type;
  *size = def.size;
  switch (def.type) {
    case DB_CT_SMALLINT: *size = 2; break;
    case DB_CT_INTEGER:
    case DB_CT_FLOAT:
    case DB_CT_RASTER: *type = def.type == DB_CT_RASTER ? DB_CT_INTEGER : def.type; *size = 4; break;
    case DB_CT_DOUBLE:
    case DB_CT_INT64: *size = 8; break;
    case DB_CT_STRING:
    case DB_CT_NSTRING: *type = DB_CT_NSTRING; break;  // the client's texts are wide
    case DB_CT_UUID: *type = DB_CT_NSTRING; *size = 38; break;
    case DB_CT_DATE: *size = 16; break;
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *size = 0; break;
    case DB_CT_SHAPE: *type = DB_CT_INT64; *size = 8; break;  // a binary layer's feature id
    case DB_CT_XML:
      if (def.size == 0) *type = DB_CT_INTEGER, *size = 4;  // the document id
      else *type = DB_CT_NCLOB, *size = 0;
      break;
    default: return QO_INVALID_COLUMN_KIND;
  }
  return 0;
}

int db_edit_param_pair(const DB_COLUMN_DEF& def, const QO_LAYER* layer, int32_t* type, int32_t* size) {
  if (int rc = db_edit_param_pair(def, type, size)) return rc;
  // A native layer's shape goes as its column value.
  if (def.type == DB_CT_SHAPE && db_edit_layer_native(layer)) *type = DB_CT_BLOB, *size = 0;
  return 0;
}

bool db_edit_raster_value_column(const DB_STREAM* s, const DB_COLUMN_DEF& def) {
  return def.type == DB_CT_RASTER && s && s->raster_storage_kind == kRasterKindStRaster;
}

int db_edit_stream_param_pair(const DB_STREAM* s, const DB_COLUMN_DEF& def, const QO_LAYER* layer, int32_t* type,
                              int32_t* size) {
  if (db_edit_raster_value_column(s, def)) {
    *type = DB_CT_BLOB, *size = 0;
    return 0;
  }
  return db_edit_param_pair(def, layer, type, size);
}

int db_edit_bind_stream_value(DB_STREAM* s, vyr::odbc::CliCursor* cursor, int16_t pos, const DB_COLUMN_DEF& def,
                              int16_t indicator, const void* value, bool state_update, MssRecordedParam* record) {
  DB_INSTANCE* inst = s ? s->common.instance : nullptr;
  if (!db_edit_raster_value_column(s, def)) return db_edit_bind_value(inst, cursor, pos, def, indicator, value, record);
  const bool null = indicator == DB_IND_NULL || !value;
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  std::vector<uint8_t>& bytes = e->st_raster_buffer;
  bytes.clear();
  if (!null) {
    if (int rc = db_st_raster_write_value(static_cast<const QO_RASTERATTR*>(value), state_update, &bytes)) {
      MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_ERROR,
                       "db_st_raster_write_value: no value for the raster (%d)\n", rc);
      return rc;
    }
  }
  if (record) {
    record->type = DB_CT_BLOB, record->null = null;
    record->bytes.assign(bytes.begin(), bytes.end());
  }
  if (!cursor) return 0;
  return cursor->setBlob(pos, null ? 1 : 0, null ? 0 : int32_t(bytes.size()), null ? nullptr : bytes.data());
}

int db_edit_bind_value(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int16_t pos, const DB_COLUMN_DEF& def, int16_t indicator,
                       const void* value, MssRecordedParam* record) {
  const int null = (indicator == DB_IND_NULL || !value) ? 1 : 0;
  MssRecordedParam local;
  MssRecordedParam* r = record ? record : &local;
  // Without a cursor the value is only kept.
  vyr::odbc::CliCursor none;
  vyr::odbc::CliCursor& c = cursor ? *cursor : none;
  r->null = null != 0;
  r->bytes.clear();
  switch (def.type) {
    case DB_CT_SMALLINT: {
      const int16_t v = null ? 0 : *static_cast<const int16_t*>(value);
      r->type = DB_CT_SMALLINT, keep(r, v);
      return !cursor ? 0 : c.setShort(pos, null, v);
    }
    case DB_CT_INTEGER: {
      const int32_t v = null ? 0 : *static_cast<const int32_t*>(value);
      r->type = DB_CT_INTEGER, keep(r, v);
      return !cursor ? 0 : c.setInt(pos, null, v);
    }
    case DB_CT_FLOAT: {
      const float v = null ? 0 : *static_cast<const float*>(value);
      r->type = DB_CT_FLOAT, keep(r, v);
      return !cursor ? 0 : c.setFloat(pos, null, v);
    }
    case DB_CT_DOUBLE: {
      const double v = null ? 0 : *static_cast<const double*>(value);
      r->type = DB_CT_DOUBLE, keep(r, v);
      return !cursor ? 0 : c.setDouble(pos, null, v);
    }
    case DB_CT_INT64: {
      const int64_t v = null ? 0 : *static_cast<const int64_t*>(value);
      r->type = DB_CT_INT64, keep(r, v);
      return !cursor ? 0 : c.setInt64(pos, null, v);
    }
    case DB_CT_STRING:
    case DB_CT_UUID:
    case DB_CT_NSTRING: {
      r->type = DB_CT_NSTRING;
      const auto* t = static_cast<const VYRWCHAR*>(value);
      if (!null) {
        const size_t n = vyr::core::wlen(t);
        const size_t limit = def.type == DB_CT_UUID ? 38 : size_t(def.size > 0 ? def.size : 0);
        // The statement would cut it: the row would not hold what the caller gave.
        if (n > limit) return QO_NAME_TOO_LONG;
        keep_bytes(r, t, (n + 1) * sizeof(VYRWCHAR));
      }
      return !cursor ? 0 : c.setWString(pos, null, null ? nullptr : t);
    }
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: {
      r->type = def.type;
      const auto* b = static_cast<const DB_BLOB_VALUE*>(value);
      if (!null && b->length > 0) keep_bytes(r, b->data, size_t(b->length));
      if (!cursor) return 0;
      if (def.type == DB_CT_NCLOB)
        return c.setNClob(pos, null, null ? 0 : b->length,
                          null ? nullptr : reinterpret_cast<const VYRWCHAR*>(b->data));
      return !cursor ? 0 : c.setBlob(pos, null, null ? 0 : b->length, null ? nullptr : b->data);
    }
    case DB_CT_DATE: {
      const SQL_TIMESTAMP_STRUCT ts = null ? SQL_TIMESTAMP_STRUCT{} : db_edit_timestamp(*static_cast<const DB_DATE_VALUE*>(value));
      r->type = DB_CT_DATE, keep(r, ts);
      return !cursor ? 0 : c.setDate(pos, null, &ts);
    }
    case DB_CT_RASTER: {
      const int32_t v = null ? 0 : db_edit_raster_id(value);
      r->type = DB_CT_INTEGER, keep(r, v);
      return !cursor ? 0 : c.setInt(pos, null, v);
    }
    case DB_CT_XML: {
      // A column of the DBMS's own XML type goes through db_edit_bind_native_xml, which
      // keeps its text until the statement ran.
      if (def.size != 0) return QO_INVALID_COLUMN_KIND;
      // A document reaches a product-stored column through the stream's XML state, which
      // binds the id of the document it wrote; a value here has no document table to go
      // to. Only a NULL is bound.
      if (!null) return QO_INVALID_COLUMN_KIND;
      r->type = DB_CT_INTEGER, keep(r, int32_t(0));
      return !cursor ? 0 : c.setInt(pos, 1, 0);
    }
    default:
      MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_ERROR,
                       "S_set_input_values::Invalid column data type (%d)\n", def.type);
      return QO_INVALID_COLUMN_KIND;
  }
}

bool db_edit_native_xml(const DB_COLUMN_DEF& def, const DB_REGINFO* registration) {
  return def.type == DB_CT_XML &&
         (def.size != 0 || (registration && registration->registration_id > 0 &&
                            (registration->object_flags & DB_REG_NATIVE_XML)));
}

int db_edit_native_xml_text(DB_INSTANCE* inst, int16_t indicator, const void* value, std::u16string* text,
                            bool* none) {
  text->clear();
  const auto* b = static_cast<const DB_BLOB_VALUE*>(value);
  *none = indicator == DB_IND_NULL || !b || !b->data || b->length <= 0;
  if (*none) return 0;
  // The conversion blanks the declared encoding in what it reads: a copy of the client's.
  std::vector<uint8_t> copy(b->data, b->data + b->length);
  return db_xml_doc_to_wchars(inst, copy.data(), b->length, u"", 0, false, text);
}

int db_edit_bind_native_xml(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int16_t pos, int16_t indicator, const void* value,
                            std::u16string* text, MssRecordedParam* record) {
  bool none = true;
  if (int rc = db_edit_native_xml_text(inst, indicator, value, text, &none)) return rc;
  if (record) {
    record->type = DB_CT_NCLOB;
    record->null = none;
    keep_bytes(record, text->data(), text->size() * sizeof(char16_t));
  }
  if (!cursor) return 0;
  return cursor->setNClob(pos, none ? 1 : 0, none ? 0 : int32_t(text->size() * sizeof(char16_t)),
                          none ? nullptr : reinterpret_cast<const VYRWCHAR*>(text->c_str()));
}

int db_edit_bind_recorded(vyr::odbc::CliCursor& c, int16_t pos, const MssRecordedParam& p) {
  const int null = p.null ? 1 : 0;
  switch (p.type) {
    case DB_CT_SMALLINT: return c.setShort(pos, null, kept<int16_t>(p));
    case DB_CT_INTEGER: return c.setInt(pos, null, kept<int32_t>(p));
    case DB_CT_FLOAT: return c.setFloat(pos, null, kept<float>(p));
    case DB_CT_DOUBLE: return c.setDouble(pos, null, kept<double>(p));
    case DB_CT_INT64: return c.setInt64(pos, null, kept<int64_t>(p));
    case DB_CT_NSTRING:
      return c.setWString(pos, null, null ? nullptr : reinterpret_cast<const VYRWCHAR*>(p.bytes.data()));
    case DB_CT_DATE: {
      const SQL_TIMESTAMP_STRUCT ts = kept<SQL_TIMESTAMP_STRUCT>(p);
      return c.setDate(pos, null, &ts);
    }
    case DB_CT_NCLOB:
      return c.setNClob(pos, null, int32_t(p.bytes.size()), reinterpret_cast<const VYRWCHAR*>(p.bytes.data()));
    case DB_CT_BLOB:
    case DB_CT_CLOB:
      return c.setBlob(pos, null, int32_t(p.bytes.size()),
                       const_cast<unsigned char*>(p.bytes.data()));
    default: return QO_INVALID_COLUMN_KIND;
  }
}

int64_t db_edit_row_id_value(const DB_COLUMN_DEF& def, const void* value) {
  if (!value) return 0;
  switch (def.type) {
    case DB_CT_SMALLINT: return *static_cast<const int16_t*>(value);
    case DB_CT_INTEGER: return *static_cast<const int32_t*>(value);
    case DB_CT_FLOAT: return static_cast<int64_t>(*static_cast<const float*>(value));
    case DB_CT_DOUBLE: return static_cast<int64_t>(*static_cast<const double*>(value));
    case DB_CT_INT64: return *static_cast<const int64_t*>(value);
    default: return 0;
  }
}

int db_edit_table_name(DB_STREAM* s, const VYRWCHAR* table, TableNameParts* parts, std::u16string* sql_name) {
  if (!table || !table[0]) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string owner = vyr::core::wstr(s->owner_name);
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), owner.empty() ? db_current_user_name(inst) : owner,
                                   true, parts))
    return rc;
  *sql_name = db_bracket_identifier(db_bare_part(parts->database)) + u"." +
              db_bracket_identifier(db_bare_part(parts->owner)) + u"." +
              db_bracket_identifier(db_bare_part(parts->table));
  return 0;
}

std::u16string db_edit_column_name(const VYRWCHAR* column) {
  std::u16string c = vyr::core::wstr(column);
  // The last part, outside brackets and quotes.
  size_t cut = 0;
  char16_t close = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    if (close) {
      if (c[i] == close) close = 0;
    } else if (c[i] == u'[') {
      close = u']';
    } else if (c[i] == u'"') {
      close = u'"';
    } else if (c[i] == u'.') {
      cut = i + 1;
    }
  }
  return db_bracket_identifier(db_bare_part(c.substr(cut)));
}

int db_edit_condition(const VYRWCHAR* where, std::u16string* condition) {
  std::u16string t;
  if (int rc = vyr::common::db_sql_edit_where(where, &t)) return rc;
  *condition = t.empty() ? u"1 = 1" : u"(" + t + u")";
  return 0;
}

bool db_edit_archives_in_place(const DB_REGINFO& r) {
  return (r.object_flags & DB_REG_ARCHIVING) && !(r.object_flags & DB_REG_MULTIVERSION);
}

std::u16string db_edit_registered_name(DB_INSTANCE* inst, const DB_REGINFO& r) {
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db_bracket_identifier(db) + u"." + db_bracket_identifier(vyr::core::wstr(r.owner)) + u"." +
         db_bracket_identifier(vyr::core::wstr(r.table_name));
}

std::u16string db_registered_plain_name(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& object) {
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db + u"." + vyr::core::wstr(r.owner) + u"." + object;
}

std::u16string db_edit_beside(DB_INSTANCE* inst, const DB_REGINFO& r, std::u16string_view object) {
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db_bracket_identifier(db) + u"." + db_bracket_identifier(vyr::core::wstr(r.owner)) + u"." +
         db_bracket_identifier(object);
}

std::u16string db_edit_beside_layer(DB_INSTANCE* inst, const QO_LAYER& l, std::u16string_view object) {
  std::u16string db = vyr::core::wstr(l.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db_bracket_identifier(db) + u"." + db_bracket_identifier(vyr::core::wstr(l.owner)) + u"." +
         db_bracket_identifier(object);
}

std::u16string db_edit_number(int64_t v) { return vyr::core::widen(std::to_string(v)); }

void db_edit_stream_param_pairs(const DB_STREAM* s, std::vector<int32_t>* pairs) {
  for (int16_t i = 0; i < s->parameter_count && s->parameter_types; ++i) {
    const int32_t type = s->parameter_types[i].type;
    pairs->insert(pairs->end(), {type == DB_CT_STRING ? DB_CT_NSTRING : type, s->parameter_types[i].size});
  }
}

bool db_edit_registration(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const int rc = h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, out)
                                             : db_shared_state_store().registration_get_by_name(inst, table, out);
  if (rc != 0 || out->registration_id <= 0) {
    *out = DB_REGINFO{};
    return false;
  }
  return true;
}

}  // namespace vyr::sqlserver
