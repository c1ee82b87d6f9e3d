/*
 * Supplies the value, type and naming helpers the edit statements share. The edit state hangs off
 * the stream, is created on first request and holds buffers reused from row to row. Parameter
 * types are chosen when a statement is prepared and values are bound per row, so the type and bind
 * functions must take the same branch for a column. The rest turns caller text and registrations
 * into bracketed SQL names and a WHERE condition, and looks registrations up.
 */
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

// Installed beside the state it deletes. Both pointers are cleared, so a later
// db_stream_edit_state starts with a fresh state.
void release_edit_state(DB_STREAM* s) {
  delete s->edit;
  s->edit = nullptr;
  s->edit_release = nullptr;
}

}  // namespace

// Returns null when the allocation fails, and callers turn that into QO_OUT_OF_MEMORY. The release
// hook is set only once there is a state to release.
MssEditState* db_stream_edit_state(DB_STREAM* stream) {
  if (!stream->edit) {
    stream->edit = new (std::nothrow) MssEditState();
    if (stream->edit) stream->edit_release = &release_edit_state;
  }
  return stream->edit;
}

// The three-argument overload decides first; a native layer's shape then overrides it with a blob
// of size 0. A shape of a binary-storage layer keeps the overload's pair, as its column takes a
// feature id.
int db_edit_param_pair(const DB_COLUMN_DEF& def, const QO_LAYER* layer, int32_t* type, int32_t* size) {
  if (int rc = db_edit_param_pair(def, type, size)) return rc;
  // A native layer's shape goes as its column value.
  if (def.type == DB_CT_SHAPE && db_edit_layer_native(layer)) *type = DB_CT_BLOB, *size = 0;
  return 0;
}

// Both the parameter type and the bind test this, which keeps a raster column's declared type and
// its bound value in step.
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

// Columns other than ST_Raster ones go to db_edit_bind_value. A raster is first serialised into
// the edit state's buffer, then copied to the record if one is given, then bound. A null cursor
// means record without binding.
int db_edit_bind_stream_value(DB_STREAM* s, vyr::odbc::CliCursor* cursor, int16_t pos, const DB_COLUMN_DEF& def,
                              int16_t indicator, const void* value, bool state_update, MssRecordedParam* record) {
  DB_INSTANCE* inst = s ? s->common.instance : nullptr;
  if (!db_edit_raster_value_column(s, def)) return db_edit_bind_value(inst, cursor, pos, def, indicator, value, record);
  const bool null = indicator == DB_IND_NULL || !value;
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  // The buffer belongs to the edit state, so the bytes passed to setBlob outlive this call; the
  // next raster value bound on the stream overwrites them.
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

// A nonzero size is enough by itself. With size 0 the registration decides: it needs a positive id
// and the native XML flag, so an unregistered table's size 0 column is not native.
bool db_edit_native_xml(const DB_COLUMN_DEF& def, const DB_REGINFO* registration) {
  return def.type == DB_CT_XML &&
         (def.size != 0 || (registration && registration->registration_id > 0 &&
                            (registration->object_flags & DB_REG_NATIVE_XML)));
}

// A null indicator, a missing value or data pointer, and a length of 0 or less all count as no
// document: none is true, text is empty and the result is 0.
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

// The caller owns text and must keep it while the cursor may read it; the insert keeps one string
// per column for this. Lengths are in bytes: a text of 10 char16_t units is bound with length 20.
int db_edit_bind_native_xml(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, int16_t pos, int16_t indicator, const void* value,
                            std::u16string* text, MssRecordedParam* record) {
  bool none = true;
  if (int rc = db_edit_native_xml_text(inst, indicator, value, text, &none)) return rc;
  if (record) {
    record->type = DB_CT_NCLOB;
    record->null = none;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text->data());
    record->bytes.assign(bytes, bytes + text->size() * sizeof(char16_t));
  }
  if (!cursor) return 0;
  return cursor->setNClob(pos, none ? 1 : 0, none ? 0 : int32_t(text->size() * sizeof(char16_t)),
                          none ? nullptr : reinterpret_cast<const VYRWCHAR*>(text->c_str()));
}

// An owner missing from the name comes from the stream, else from the current user. The parts stay
// as parsed, while sql_name gets them stripped and bracketed again, so callers that need bare
// names strip the parts themselves.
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
  // Holds the closing character awaited, or 0 outside a delimiter. For dbo.[my.table].[a.b] the
  // dots inside brackets are skipped, cut ends just after the second outer dot, and the result is
  // [a.b].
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

// The parentheses keep the caller's condition whole when more is joined to it: a = 1 OR b = 2
// followed by AND would otherwise bind to b = 2 alone. An empty condition becomes 1 = 1, which
// matches the whole table and still leaves valid SQL after WHERE.
int db_edit_condition(const VYRWCHAR* where, std::u16string* condition) {
  std::u16string t;
  if (int rc = vyr::common::db_sql_edit_where(where, &t)) return rc;
  *condition = t.empty() ? u"1 = 1" : u"(" + t + u")";
  return 0;
}

// A multiversioned table is excluded even with archiving on; the insert adds its archive row id
// and date columns on this answer.
bool db_edit_archives_in_place(const DB_REGINFO& r) {
  return (r.object_flags & DB_REG_ARCHIVING) && !(r.object_flags & DB_REG_MULTIVERSION);
}

std::u16string db_edit_registered_name(DB_INSTANCE* inst, const DB_REGINFO& r) {
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db_bracket_identifier(db) + u"." + db_bracket_identifier(vyr::core::wstr(r.owner)) + u"." +
         db_bracket_identifier(vyr::core::wstr(r.table_name));
}

// Unlike its neighbours this joins the parts without brackets, so the result is not quoted for use
// in SQL text.
std::u16string db_registered_plain_name(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& object) {
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  return db + u"." + vyr::core::wstr(r.owner) + u"." + object;
}

// Names another object in the registered table's database and owner; an empty database name means
// the current one.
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


// The instance's hook answers when it is set, else the shared state store. A failed lookup and an
// id of 0 or less both return false with out reset, so no half-filled registration reaches the
// caller; the error code itself is dropped.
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
