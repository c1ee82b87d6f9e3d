// XML documents of a stream: stored, replaced, deleted and read with the rows that
// refer to them by document id.
#include "stream/pg_stream_xml.h"

#include <cstdlib>
#include <cstring>

#include "catalog/pg_systab_util.h"
#include "connection/pg_db_stream.h"
#include "connection/pg_text.h"
#include "statement/pg_names.h"
#include "tables/pg_table_util.h"
#include "vyr/backend_api.h"
#include "vyr/common/xml_parse.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/deflate.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"

namespace vyr::pg {
namespace {

void xml_record_release(void* p) { delete static_cast<PgStreamXml*>(p); }

std::u16string xml_last_name_part(const VYRWCHAR* name) {
  std::u16string s(name ? name : u"");
  size_t dot = s.rfind(u'.');
  return dot == std::u16string::npos ? s : s.substr(dot + 1);
}

int xml_prepare(DB_STREAM* stream, DBCursor& cur, bool& ready, const std::string& sql, int count, const PgParamDef* defs) {
  if (ready) return 0;
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(stream->common.instance, stream, w.c_str(), count, defs);
  if (rc == 0) ready = true;
  return rc;
}

int xml_run(DBCursor& cur) {
  cur.rearm();
  int rc = cur.executeDiscard();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The instance's message (a parse error, a tag conflict) becomes the stream's when the
// stream holds none.
void xml_xerr_to_stream(DB_STREAM* stream, int rc) {
  DB_XERR& s = stream->common.xerr;
  if (s.code != 0 && s.code != rc) return;
  s = stream->common.instance->common.xerr;
  if (s.code == 0) s.code = rc;
}

int xml_parse(DB_STREAM* stream, const PgStreamXmlColumn& col, const uint8_t* doc, int32_t length,
              DbXmlParsedDoc* out) {
  DB_INSTANCE* inst = stream->common.instance;
  int rc = db_xml_parse_for_storage(inst, doc, length, col.index.index_id > 0 ? &col.index : nullptr,
                                    DB_dbms_is_case_sensitive(inst), out);
  if (rc != 0) xml_xerr_to_stream(stream, rc);
  return rc;
}

// The stored form of a document: compressed behind its header, or the bytes as they came.
int xml_pack(PgStreamXml& xml, const PgStreamXmlColumn& col, const uint8_t* doc, int32_t length) {
  if (col.xflags & DB_XML_UNCOMPRESSED) {
    xml.packed.assign(doc, doc + length);
    return 0;
  }
  return db_xml_compress_doc(&xml.deflate, doc, length, &xml.packed);
}

// Binds the stored document at `pos`: text columns take its characters.
int xml_bind_doc(DBCursor& cur, int pos, const PgStreamXmlColumn& col, const std::vector<uint8_t>& packed) {
  if (col.xflags & DB_XML_DOC_TEXT) {
    std::u16string w;
    if (int rc = db_xml_doc_to_wchars(packed.data(), int32_t(packed.size()), &w)) return rc;
    return cur.setNClob(pos, 0, w);
  }
  return cur.setBlob(pos, 0, packed);
}

int xml_bind_text(DBCursor& cur, int pos, const std::u16string& text) {
  return cur.setNClob(pos, text.empty() ? 1 : 0, text);
}

int xml_prepare_index_insert(DB_STREAM* stream, PgStreamXmlColumn& col) {
  static const PgParamDef defs[5] = {
      {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_DOUBLE, 8}, {PG_CT_CLOB, 0}, {PG_CT_STRING, 256}};
  return xml_prepare(stream, col.idx_insert, col.idx_insert_ready,
                 "INSERT INTO " + col.idx_table + " (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)            "
                 "VALUES ($1,$2,$3,$4,$5)",
                 5, defs);
}

// The index rows of a document; a value that does not fit its tag marks the document.
int xml_write_index_rows(DB_STREAM* stream, PgStreamXmlColumn& col, int32_t doc_id, const DbXmlParsedDoc& parsed, bool* conflict) {
  *conflict = parsed.conflicts.count > 0;
  if (col.index.index_id <= 0) return 0;
  if (int rc = xml_prepare_index_insert(stream, col)) return rc;
  DB_INSTANCE* inst = stream->common.instance;
  int rc = db_xml_write_tag_values(inst, col.idx_insert, col.index, doc_id, parsed.values,
                                   DB_dbms_is_case_sensitive(inst) != 0);
  if (rc == QO_XML_TAG_CONFLICT) {
    xml_xerr_to_stream(stream, rc);
    *conflict = true;
    return 0;
  }
  if (rc != 0) xml_xerr_to_stream(stream, rc);
  return rc;
}

int xml_set_property(DB_STREAM* stream, PgStreamXmlColumn& col, int32_t doc_id) {
  DBCursor mark;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("UPDATE " + col.doc_table + " SET doc_property = 1 WHERE vyr_xml_id = $1");
  int rc = mark.prepareWithParams(stream->common.instance, stream, sql.c_str(), 1, defs);
  if (rc == 0) rc = mark.setInt(1, 0, doc_id);
  if (rc == 0) rc = xml_run(mark);
  return rc;
}

int xml_load_columns(DB_STREAM* stream, PgStreamXml& xml) {
  DB_INSTANCE* inst = stream->common.instance;
  DBCursor cur;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT column_id, column_name, index_id, xflags FROM " +
                                 db_systab_name(inst, "vyr_xml_columns") +
                                 " WHERE registration_id = $1 ORDER BY column_id");
  int rc = cur.prepareWithParams(inst, stream, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, int32_t(xml.reg.registration_id));
  if (rc == 0) rc = cur.executeDiscard();
  std::vector<int32_t> index_ids;
  for (; rc == 0; rc = cur.fetch()) {
    auto col = std::make_unique<PgStreamXmlColumn>();
    int ind = 0;
    int32_t index_id = 0;
    VYRWCHAR name[DB_REGINFO_NAME_LEN] = {};
    cur.getInt(1, &ind, &col->column_id);
    cur.getWString(2, &ind, name, DB_REGINFO_NAME_LEN);
    cur.getInt(3, &ind, &index_id);
    if (ind) index_id = 0;
    cur.getInt(4, &ind, &col->xflags);
    col->name = name;
    col->doc_table = db_xml_doc_table_name(xml.reg, col->column_id);
    col->idx_table = db_xml_idx_table_name(xml.reg, col->column_id);
    index_ids.push_back(index_id);
    xml.columns.push_back(std::move(col));
  }
  cur.close();
  if (rc != QO_NO_MORE_ROWS) return rc;
  for (size_t i = 0; i < xml.columns.size(); ++i) {
    if (index_ids[i] <= 0) continue;
    PgStreamXmlColumn& col = *xml.columns[i];
    DB_XMLINDEX_INFO info{};
    if ((rc = db_xmlindex_get_info_by_id(inst, index_ids[i], &info)) != 0) return rc;
    col.tags.assign(info.tags, info.tags + info.tag_count);
    DB_xmlindex_free_tags(&info);
    col.index = info;
    col.index.tags = col.tags.empty() ? nullptr : col.tags.data();
    col.index.tag_count = int32_t(col.tags.size());
  }
  return 0;
}

}  // namespace

PgStreamXml::~PgStreamXml() {
  if (deflate) MUB_deflate_end(deflate);
}

int db_stream_xml_load(DB_STREAM* stream, const DB_REGINFO& reg, PgStreamXml* into) try {
  into->columns.clear();
  into->reg = reg;
  if (reg.registration_id == 0 || !(reg.object_flags & DB_REG_XML)) return 0;
  return xml_load_columns(stream, *into);
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

PgStreamXml* db_stream_xml_of(DB_STREAM* stream) {
  PgOwned& o = stream->rec.xml_io;
  return o.release == xml_record_release ? static_cast<PgStreamXml*>(o.data) : nullptr;
}

int db_stream_xml_cache_init(DB_STREAM* stream, const DB_REGINFO& reg, PgStreamXml** out) try {
  *out = nullptr;
  PgStreamXml* have = db_stream_xml_of(stream);
  if (have && have->reg.registration_id == reg.registration_id) {
    *out = have;
    return 0;
  }
  PgOwned& o = stream->rec.xml_io;
  if (o.data) {
    if (o.release) o.release(o.data);
    else std::free(o.data);
  }
  o.data = nullptr, o.release = nullptr;
  auto xml = std::make_unique<PgStreamXml>();
  if (int rc = db_stream_xml_load(stream, reg, xml.get())) return rc;
  o.data = xml.get();
  o.release = xml_record_release;
  *out = xml.release();
  return 0;
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

PgStreamXmlColumn* db_stream_is_xml_column(PgStreamXml& xml, const VYRWCHAR* column) {
  std::u16string name = db_lower(xml_last_name_part(column));
  for (auto& c : xml.columns)
    if ((c->xflags & DB_XML_DOC_TABLE) && db_lower(c->name) == name) return c.get();
  return nullptr;
}

PgStreamXmlColumn* db_stream_xml_query_column(DB_STREAM* stream, const VYRWCHAR* column,
                                              const std::u16string& first_table) {
  std::u16string name(column ? column : u"");
  size_t dot = name.rfind(u'.');
  std::u16string table = dot == std::u16string::npos ? first_table : name.substr(0, dot);
  if (table.empty()) return nullptr;
  DB_INSTANCE* inst = stream->common.instance;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return nullptr;
  PgStreamXml* have = db_stream_xml_of(stream);
  DB_REGINFO reg{};
  if (hooks.registration_by_name_hook(hooks.server_context, table.c_str(), &reg) != 0) return nullptr;
  if (!have || have->reg.registration_id != reg.registration_id)
    if (db_stream_xml_cache_init(stream, reg, &have) != 0 || !have) return nullptr;
  return db_stream_is_xml_column(*have, column);
}

int db_execute_insert_xml(DB_STREAM* stream, PgStreamXml& xml, PgStreamXmlColumn& col, int32_t doc_id,
                          const uint8_t* doc, int32_t length) try {
  DbXmlParsedDoc parsed;
  if (int rc = xml_parse(stream, col, doc, length, &parsed)) return rc;
  static const PgParamDef defs[4] = {{PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_BLOB, 0}, {PG_CT_CLOB, 0}};
  PgParamDef use[4] = {defs[0], defs[1], defs[2], defs[3]};
  if (col.xflags & DB_XML_DOC_TEXT) use[2] = {PG_CT_NCLOB, 0};
  int rc = xml_prepare(stream, col.doc_insert, col.doc_insert_ready,
                   "INSERT INTO " + col.doc_table + " (vyr_xml_id, doc_property, xml_doc, xml_doc_val)        "
                   "VALUES ($1,$2,$3,$4)",
                   4, use);
  if (rc == 0) rc = xml_pack(xml, col, doc, length);
  if (rc == 0) rc = col.doc_insert.setInt(1, 0, doc_id);
  if (rc == 0) rc = col.doc_insert.setInt(2, 1, 0);
  if (rc == 0) rc = xml_bind_doc(col.doc_insert, 3, col, xml.packed);
  if (rc == 0) rc = xml_bind_text(col.doc_insert, 4, parsed.content());
  if (rc == 0) rc = xml_run(col.doc_insert);
  if (rc != 0) {
    log_print(stream->common.instance, 0, "db_execute_insert_xml  Error (%d)\n", rc);
    return rc;
  }
  bool conflict = false;
  if ((rc = xml_write_index_rows(stream, col, doc_id, parsed, &conflict)) != 0) return rc;
  if (conflict && (rc = xml_set_property(stream, col, doc_id)) != 0)
    log_print(stream->common.instance, 0, "db_execute_insert_xml  Error (%d)\n", rc);
  return rc;
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

int db_stream_xml_insert_value(DB_STREAM* stream, PgStreamXml& xml, PgStreamXmlColumn& col, int16_t indicator,
                               const DB_BLOB_VALUE* value, int32_t* doc_id) {
  *doc_id = 0;
  if (indicator == DB_IND_NULL || !value || value->length < 0 || (value->length > 0 && !value->data)) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.xml_id_range_get) return QO_TABLE_NOREGISTERED;
  int64_t id = hooks.xml_id_range_get(hooks.server_context, int32_t(xml.reg.registration_id), col.name.c_str(), 1);
  if (id <= 0) return id < 0 ? int(id) : QO_FAILURE;
  if (id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  int rc = db_execute_insert_xml(stream, xml, col, int32_t(id), value->data, value->length);
  if (rc == 0) *doc_id = int32_t(id);
  return rc;
}

int db_execute_update_xml(DB_STREAM* stream, PgStreamXml& xml, PgStreamXmlColumn& col, int32_t doc_id,
                          const uint8_t* doc, int32_t length) try {
  DbXmlParsedDoc parsed;
  if (int rc = xml_parse(stream, col, doc, length, &parsed)) return rc;
  PgParamDef defs[4] = {{PG_CT_BLOB, 0}, {PG_CT_INTEGER, 4}, {PG_CT_CLOB, 0}, {PG_CT_INTEGER, 4}};
  if (col.xflags & DB_XML_DOC_TEXT) defs[0] = {PG_CT_NCLOB, 0};
  int rc = xml_prepare(stream, col.doc_replace, col.doc_replace_ready,
                   "UPDATE " + col.doc_table + " SET xml_doc = $1, doc_property = $2, xml_doc_val = $3 WHERE vyr_xml_id IN ($4)",
                   4, defs);
  static const PgParamDef id_def[1] = {{PG_CT_INTEGER, 4}};
  if (rc == 0 && col.index.index_id > 0)
    rc = xml_prepare(stream, col.idx_delete, col.idx_delete_ready, "DELETE FROM " + col.idx_table + " WHERE vyr_xml_id IN ($1)",
                 1, id_def);
  // The old index rows go before the new ones are written.
  if (rc == 0 && col.index.index_id > 0) {
    rc = col.idx_delete.setInt(1, 0, doc_id);
    if (rc == 0) rc = xml_run(col.idx_delete);
  }
  bool conflict = false;
  if (rc == 0) rc = xml_write_index_rows(stream, col, doc_id, parsed, &conflict);
  if (rc == 0) rc = xml_pack(xml, col, doc, length);
  if (rc == 0) rc = xml_bind_doc(col.doc_replace, 1, col, xml.packed);
  if (rc == 0) rc = col.doc_replace.setInt(2, conflict ? 0 : 1, 1);
  if (rc == 0) rc = xml_bind_text(col.doc_replace, 3, parsed.content());
  if (rc == 0) rc = col.doc_replace.setInt(4, 0, doc_id);
  if (rc == 0) rc = xml_run(col.doc_replace);
  if (rc != 0) log_print(stream->common.instance, 0, "db_execute_update_xml Execute Error (%d)\n", rc);
  return rc;
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

int db_stream_xml_delete_doc(DB_STREAM* stream, PgStreamXmlColumn& col, int32_t doc_id) {
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  // The index rows follow through their foreign key.
  int rc = xml_prepare(stream, col.doc_delete, col.doc_delete_ready,
                   "DELETE FROM " + col.doc_table + " WHERE vyr_xml_id IN ($1)", 1, defs);
  if (rc == 0) rc = col.doc_delete.setInt(1, 0, doc_id);
  if (rc == 0) rc = xml_run(col.doc_delete);
  return rc;
}

int db_stream_fetch_xml_column(DB_STREAM* stream, PgStreamXmlColumn& col, int32_t doc_id, DB_BLOB_VALUE* value,
                               int* null_indicator) {
  *null_indicator = 1;
  value->length = 0;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  const std::string doc = (col.xflags & DB_XML_DOC_TEXT) ? "convert_to(xml_doc, 'UTF8')" : "xml_doc";
  int rc = xml_prepare(stream, col.doc_fetch, col.doc_fetch_ready,
                   "SELECT " + doc + " FROM " + col.doc_table + " WHERE vyr_xml_id = $1", 1, defs);
  if (rc == 0) rc = col.doc_fetch.setInt(1, 0, doc_id);
  if (rc == 0) {
    col.doc_fetch.rearm();
    rc = col.doc_fetch.executeDiscard();
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  PgBytes buf{0, nullptr};
  int32_t len = 0, ind = 0;
  rc = col.doc_fetch.getBlob(1, &ind, &buf, &len);
  struct Free {
    unsigned char* p;
    ~Free() { std::free(p); }
  } keep{buf.data};
  if (rc != 0 || ind) return rc;
  const uint8_t* bytes = buf.data;
  std::string declared;
  if ((col.xflags & DB_XML_DOC_TEXT) && len > 0) {
    if ((rc = db_xml_doc_from_wchars(std::string(buf.data, buf.data + len), &declared)) != 0) return rc;
    bytes = reinterpret_cast<const uint8_t*>(declared.data());
    len = int32_t(declared.size());
  }
  // Uncompressed documents are handed out behind a header of their own.
  const bool own_header = (col.xflags & DB_XML_UNCOMPRESSED) != 0;
  const int32_t total = own_header ? len + vyr::core::kXmlDocHeaderSize : len;
  if (total > value->capacity || !value->data) {
    void* p = std::realloc(value->data, size_t(total > 0 ? total : 1));
    if (!p) return QO_OUT_OF_MEMORY;
    value->data = static_cast<uint8_t*>(p);
    value->capacity = total;
  }
  uint8_t* at = value->data;
  if (own_header) {
    vyr::core::xml_doc_header_write(len, true, at);
    at += vyr::core::kXmlDocHeaderSize;
  }
  if (len > 0) std::memcpy(at, bytes, size_t(len));
  value->length = total;
  *null_indicator = 0;
  return 0;
}

// A native XML value is handed out as a stored document is: behind the 8-byte header,
// marked as not compressed, with its length written in.
int db_stream_fetch_native_xml(DB_STREAM* stream, DBCursor& cur, int column, int* null_indicator,
                               DB_BLOB_VALUE* value) {
  (void)stream;
  constexpr int32_t kPiece = DB_LONG_VALUE_PIECE;
  constexpr int32_t kHead = vyr::core::kXmlDocHeaderSize;
  *null_indicator = 1;
  value->length = 0;
  int32_t length = 0;
  for (;;) {
    if (!value->data || value->capacity - kHead - length < kPiece) {
      // Grown by a piece at a time; a reallocation failure leaves the caller's buffer.
      if (int64_t(value->capacity) + kPiece + kHead > INT32_MAX) return QO_OUT_OF_MEMORY;
      const int32_t grown = (value->data ? value->capacity : 0) + kPiece + kHead;
      void* p = std::realloc(value->data, size_t(grown));
      if (!p) return QO_OUT_OF_MEMORY;
      value->data = static_cast<uint8_t*>(p);
      value->capacity = grown;
    }
    int ind = 0;
    int32_t got = 0;
    if (int rc = cur.getBlobSegment(column, kPiece, &ind, &got, value->data + kHead + length)) return rc;
    if (ind) return 0;
    length += got;
    if (got < kPiece) break;
  }
  if (length == 0) return 0;  // an empty value is reported as NULL
  vyr::core::xml_doc_header_write(length, true, value->data);
  value->length = length + kHead;
  *null_indicator = 0;
  return 0;
}

int db_bind_native_xml(DBCursor& cur, int pos, int16_t indicator, const void* value) {
  const auto* b = static_cast<const DB_BLOB_VALUE*>(value);
  if (indicator != DB_IND_VALUE || !b || !b->data || b->length <= 0) return cur.setString(pos, 1, nullptr);
  std::string text;
  if (int rc = db_xml_native_doc_convert(b->data, b->length, {}, 0, &text)) return rc;
  return cur.setString(pos, 0, text.c_str());
}

int db_xml_fetch_id(DB_STREAM* stream, const std::string& table, const std::string& key_column, int64_t row_id,
                    const PgStreamXmlColumn& col, int32_t* doc_id) {
  *doc_id = 0;
  DBCursor cur;
  static const PgParamDef defs[1] = {{PG_CT_INT64, 8}};
  std::u16string sql =
      from_utf8("SELECT " + db_quote_ident(col.name) + " FROM " + table + " WHERE " + key_column + " = $1");
  int rc = cur.prepareWithParams(stream->common.instance, stream, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt64(1, 0, row_id);
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int ind = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, doc_id);
  if (rc == 0 && ind) *doc_id = 0;
  cur.close();
  return rc;
}

int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool include_adds) try {
  DBCursor cur;
  static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT column_id, column_name FROM " + db_systab_name(inst, "vyr_xml_columns") +
                                 " WHERE registration_id = $1");
  int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
  if (rc == 0) rc = cur.setInt(1, 0, int32_t(reg.registration_id));
  if (rc == 0) rc = cur.executeDiscard();
  std::vector<std::pair<int32_t, std::u16string>> columns;
  for (; rc == 0; rc = cur.fetch()) {
    int ind = 0;
    int32_t id = 0;
    VYRWCHAR name[DB_REGINFO_NAME_LEN] = {};
    cur.getInt(1, &ind, &id);
    cur.getWString(2, &ind, name, DB_REGINFO_NAME_LEN);
    columns.emplace_back(id, name);
  }
  cur.close();
  if (rc != QO_NO_MORE_ROWS) return rc;
  const std::string business = db_quote_ident(reg.owner) + "." + db_quote_ident(reg.table_name);
  std::string adds;
  if (include_adds) {
    VYRWCHAR a[PG_OBJECT_NAME_LEN] = {};
    if ((rc = db_make_adds_table_name(inst, reg.registration_id, reg.owner, a)) != 0) return rc;
    adds = db_utf8(a);
  }
  for (const auto& [id, name] : columns) {
    const std::string doc = db_xml_doc_table_name(reg, id), c = db_quote_ident(name);
    std::string text = "DELETE FROM " + doc + " WHERE NOT EXISTS (SELECT " + c + " FROM " + business + " WHERE " +
                       business + "." + c + " = " + doc + ".vyr_xml_id)";
    if (include_adds)
      text += " AND NOT EXISTS (SELECT " + c + " FROM " + adds + " WHERE " + adds + "." + c + " = " + doc + ".vyr_xml_id)";
    DBCursor del;
    std::u16string w = from_utf8(text);
    rc = del.prepareWithParams(inst, nullptr, w.c_str(), 0, nullptr);
    if (rc == 0) rc = xml_run(del);
    if (rc != 0) {
      log_print(inst, 0, "db_xml_delete_orphan_docs Execute  error (%d).\n", int(inst->common.xerr.dbms_code));
      log_print(inst, 0, "Error when deleting orphan xml docs from the %s table.\n", doc.c_str());
      return rc;
    }
  }
  return 0;
} catch (...) {
  return QO_OUT_OF_MEMORY;
}

}  // namespace vyr::pg
