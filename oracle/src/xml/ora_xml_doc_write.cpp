// The documents of a stream's rows written into their document tables, with their tag
// index rows: stored forms, inserts, updates and deletes by id.
#include "xml/ora_xml_doc_write.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

#include "catalog/ora_object_names.h"
#include "statement/ora_error.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"
#include "xml/ora_xml_tag_rows.h"

namespace vyr::ora {
namespace {

// Upper bound on the ids one update or delete statement takes. A column held by 100 rows is
// written in one execute; 101 rows are refused with QO_INVALID_PARAM_VALUE.
constexpr int32_t kMaxUpdateIds = 100;

// A compressed column is never text here, even with a text flag set. The answer settles both the
// conversion of the document and the type an insert binds it with, so those two places have to
// keep asking the same question.
bool text_kind(const OraXmlIoColumn& c) {
  return (c.entry.xflags & DB_XML_UNCOMPRESSED) && (c.entry.xflags & (DB_XML_DOC_TEXT | DB_XML_DOC_WIDE));
}

// The statement's failure in the stream, the user's transaction rolled back.
int32_t write_failure(DB_STREAM* s, DB_VYA* vya, const char* what, bool rollback) {
  DB_INSTANCE* inst = s->common.instance;
  DB_OCI_ERROR e;
  // The error is copied out of the statement before the rollback, so the stream and the log get
  // the failure that caused it and nothing the rollback may leave behind.
  db_vya_get_error(&e, vya);
  if (rollback) DB_trans_user_rollback(inst);
  db_stream_set_dbms_error(s, &e);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, e.code);
  // Callers see one code for every failed statement; the Oracle error itself is in the stream and
  // its number in the log.
  return QO_DB_IO_ERROR;
}

// Frees whatever the slot holds before filling it, which lets a column be prepared again when the
// number of ids changes. `binds` has to follow the SQL text: the document insert passes 4 for its
// four placeholders, the update id_count + 3.
int32_t new_statement(DB_INSTANCE* inst, DB_VYA** slot, int32_t binds) {
  db_xml_free_statement(slot);
  *slot = new (std::nothrow) DB_VYA{};
  if (!*slot) return QO_OUT_OF_MEMORY;
  if (int32_t rc = db_vya_init(inst, *slot)) return rc;
  (*slot)->bind_count = binds;
  return 0;
}

// Allocation and setup errors pass through as they are, while a statement the stream cannot
// prepare comes back as QO_DB_IO_ERROR.
int32_t prepare(DB_STREAM* s, DB_VYA** slot, int32_t binds, const std::u16string& sql) {
  if (int32_t rc = new_statement(s->common.instance, slot, binds)) return rc;
  const int32_t rc = db_stream_prepare_stmt(s, *slot, sql.c_str());
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

// Several helpers are handed the instance and not the stream, so their error is copied over whole
// for the stream to carry it.
void instance_error_to_stream(DB_STREAM* s) { s->common.xerr = s->common.instance->common.xerr; }

// The id list " :xml_id1, ... :xml_id<n>)".
std::u16string id_list(int32_t n) {
  // Two ids give " :xml_id1, :xml_id2)". The closing parenthesis is part of the list and the
  // opening one belongs to the caller's "IN (", so n has to be at least 1 for the SQL to balance.
  std::u16string out;
  for (int32_t i = 1; i <= n; ++i)
    out += u" :xml_id" + vyr::core::widen(std::to_string(i)) + (i < n ? u"," : u")");
  return out;
}

// Placeholders count from 1 and the vector from 0, so ids[0] goes to :xml_id1, as id_list writes
// them. The binds take the addresses of the elements: both vectors must stay alive and keep their
// size until the statement has run.
int32_t bind_ids(DB_VYA* vya, std::vector<int32_t>& ids, std::vector<int16_t>* ind) {
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::string name = ":xml_id" + std::to_string(i + 1);
    if (db_vya_bind_by_name(vya, name.c_str(), &ids[i], 4, SQLT_INT, ind ? &(*ind)[i] : nullptr, nullptr) != 0)
      return QO_DB_IO_ERROR;
  }
  return 0;
}

// One parse serves every later step: it yields the encoding for the stored form, the text for
// xml_doc_val and the values for the tag rows. A tag conflict is not a failure here; the result is
// 0 and callers have to look at conflicts.count.
int32_t parse(DB_STREAM* s, const OraXmlIoColumn& c, const OraXmlDocValue& v, DbXmlParsedDoc* parsed) {
  DB_INSTANCE* inst = s->common.instance;
  // An index_id of 0 or below means the column has no index, and the parser then gets null in its
  // place.
  const DB_XMLINDEX_INFO* index = c.entry.index.index_id > 0 ? &c.entry.index : nullptr;
  const int32_t rc = db_xml_parse_for_storage(inst, v.data, v.length, index, DB_dbms_is_case_sensitive(inst) == 1,
                                              parsed);
  if (rc) {
    instance_error_to_stream(s);
    return rc;
  }
  // A value that did not fit its tag is named, as the indexer names its own conflicts.
  if (parsed->conflicts.count > 0 && parsed->conflicts.first && parsed->conflicts.first->tag_path) {
    const std::u16string message =
        u"QO_XML_TAG_CONFLICT Error: " + std::u16string(parsed->conflicts.first->tag_path) + u"\n\n";
    db_xerr_set(&inst->common.xerr, 0, 0, message.c_str(), nullptr);
  }
  return 0;
}

// :xml_doc_val as LONG text without a terminator (LONG keeps every byte), NULL when the
// parser collected nothing.
struct DocText {
  // The text and its indicator are bound by address, so callers keep this object in scope until
  // after the execute.
  std::u16string text;
  int16_t ind = 0;
};
int32_t bind_doc_val(DB_VYA* vya, const DbXmlParsedDoc& parsed, DocText* t) {
  t->text = parsed.content();
  // An indicator of -1 makes Oracle store NULL, whatever the buffer holds.
  t->ind = t->text.empty() ? -1 : 0;
  // The length is in bytes, two for each UTF-16 unit: a text of three units is bound with length
  // 6.
  return db_vya_bind_by_name(vya, ":xml_doc_val", t->text.data(), int32_t(t->text.size() * 2), SQLT_LNG, &t->ind,
                             nullptr)
             ? QO_DB_IO_ERROR
             : 0;
}

}  // namespace

// Fills the stream's record with one entry for each XML column the catalog knows. A record passed
// in is reused and its columns are appended to, so it should be empty. After an error the record
// may already be in `*io`, partly filled, and still has to be freed by its holder.
int32_t db_xml_stream_io_init(DB_STREAM* stream, const std::u16string& owner, const std::u16string& table,
                              int32_t count, const DB_COLUMN_DEF* defs, OraXmlStreamIo** io) {
  if (!stream || !io || (count > 0 && !defs)) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  try {
    if (!*io) *io = new OraXmlStreamIo;
    OraXmlStreamIo* x = *io;
    x->owner = owner;
    std::vector<const VYRWCHAR*> names;
    for (int32_t i = 0; i < count; ++i)
      if (defs[i].type == DB_CT_XML) names.push_back(defs[i].name);
    // Without an XML column the record stays empty and the call succeeds; the callers test the
    // column count to see whether there is anything to prepare.
    if (names.empty()) return 0;
    const std::u16string qualified = owner + u"." + table;
    const VYRWCHAR* tables[] = {qualified.c_str()};
    int32_t found = 0;
    XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
    int32_t rc = db_xml_cache_get_columns(inst, stream, int32_t(names.size()), names.data(), 1, tables, &found,
                                          &entries);
    // An error ends the loop through rc and not by returning, so the array of entries below is
    // still freed.
    for (int32_t k = 0; rc == 0 && k < found; ++k) {
      x->columns.emplace_back();
      OraXmlIoColumn& c = x->columns.back();
      // The entry is copied by value, since the stream uses it long after this call. The copy's
      // link to the next cache entry is cut because the copy is not part of that list.
      c.entry = *entries[k];
      c.entry.next = nullptr;
      // `position` is the column's place in the caller's definitions, not among the XML columns:
      // for ID, NAME, DOC with DOC as XML it is 2. Names must match exactly, case included.
      // Without a match it stays negative and the loops over stream values skip the column.
      for (int32_t i = 0; i < count && c.position < 0; ++i)
        if (std::u16string_view(defs[i].name) == std::u16string_view(c.entry.column_name)) c.position = i;
      rc = db_xml_get_text_update_method(inst, c.entry, &c.text_update_method, &c.text_update_memory);
    }
    std::free(entries);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Picks the encoding in a fixed order: the declared name, then for wide columns the byte order
// mark, then UTF-8. A document in a column that is not wide is therefore read as UTF-8 when it
// declares nothing, even if it starts with a mark.
int32_t db_xml_doc_to_wchars(const uint8_t* doc, int32_t length, const char* declared, int32_t xflags,
                             std::u16string* out) {
  if (!out || length < 0 || (length > 0 && !doc)) return QO_INVALID_POINTER;
  std::string name = declared && declared[0] ? declared : "";
  const bool wide = (xflags & DB_XML_DOC_WIDE) != 0;
  if (name.empty() && wide) {
    const char* mark = db_xml_byte_order_mark(doc, length);
    name = mark ? mark : "UTF-8";
  }
  if (name.empty()) name = "UTF-8";
  if (int32_t rc = db_xml_bytes_to_text(name, doc, length, out)) return rc;
  try {
    // Wide columns keep a terminator as part of the stored text: "<a/>" becomes five units, which
    // db_xml_stored_form turns into 10 bytes.
    if (wide) out->push_back(u'\0');
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

// Produces one of three forms in `out`: the compressed document, its bytes unchanged, or its text
// as UTF-16. The result must be bound with the type db_xml_doc_bind_type gives for the same column
// and the same `update` value.
int32_t db_xml_stored_form(OraXmlStreamIo* io, const OraXmlIoColumn& c, const uint8_t* doc, int32_t length,
                           const char* declared, bool update, std::vector<uint8_t>* out) {
  if (!io || !out) return QO_INVALID_POINTER;
  try {
    // Compression comes before the text test, so text flags have no effect on a compressed column.
    // The deflate state belongs to the stream's record and is shared by all its documents.
    if (!(c.entry.xflags & DB_XML_UNCOMPRESSED)) return db_xml_compress_doc(&io->deflate, doc, length, out);
    // Bytes an update binds as LONG into a text column would be read as UTF-16: they go as
    // the text they declare.
    const bool as_text = text_kind(c) || (update && c.storage_kind != kXmlKindBlob);
    if (!as_text) {
      out->assign(doc, doc + length);
      return 0;
    }
    std::u16string text;
    // An update that gets here without text_kind has a column with neither text flag. It is then
    // not wide, so no terminator is added and an undeclared document is read as UTF-8.
    const int32_t flags = text_kind(c) ? c.entry.xflags : c.entry.xflags | DB_XML_DOC_TEXT;
    if (int32_t rc = db_xml_doc_to_wchars(doc, length, declared, flags, &text)) return rc;
    out->resize(text.size() * 2);
    if (!text.empty()) std::memcpy(out->data(), text.data(), text.size() * 2);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// An insert goes by the column's flags, an update by the kind of the table's column. An
// uncompressed column with no text flag whose storage is not a BLOB is thus inserted as LONG RAW
// bytes but updated as LONG text, which is why db_xml_stored_form needs `update` too.
uint16_t db_xml_doc_bind_type(const OraXmlIoColumn& c, bool update) {
  if (!(c.entry.xflags & DB_XML_UNCOMPRESSED)) return SQLT_LBI;
  if (update) return c.storage_kind == kXmlKindBlob ? SQLT_LBI : SQLT_LNG;
  return text_kind(c) ? SQLT_LNG : SQLT_LBI;
}

int32_t db_xml_insert_prepare(DB_STREAM* s, OraXmlStreamIo* io) {
  if (!s || !io) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  try {
    for (OraXmlIoColumn& c : io->columns) {
      // Columns that already have their insert statement are left alone, so a repeated call
      // prepares only what is still open.
      if (c.insert) continue;
      const int32_t n = c.entry.column_id;
      // The storage kind is looked up once and kept in the column, where the update's choice of
      // form and bind type reads it later.
      if (c.storage_kind == kXmlKindUnknown) {
        if (int32_t rc = db_xml_get_doc_storage_kind(inst, io->owner.c_str(),
                                                     db_make_xml_doc_table_name(n, nullptr).c_str(), &c.storage_kind))
          return rc;
      }
      const std::u16string sql = u"INSERT INTO " + db_make_xml_doc_table_name(n, io->owner.c_str()) + u" (" +
                                 kXmlDocIdColumn +
                                 u", doc_property, xml_doc, xml_doc_val) VALUES (:xml_id, :doc_prop, :xml_doc, "
                                 u":xml_doc_val)";
      if (int32_t rc = prepare(s, &c.insert, 4, sql)) return rc;
      // Tag rows go into a table of their own with a separate statement, prepared only for indexed
      // columns.
      if (c.entry.index.index_id > 0) {
        if (int32_t rc = prepare(s, &c.index_insert, 6,
                                 db_xml_index_insert_sql(db_make_xml_idx_table_name(n, io->owner.c_str()))))
          return rc;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Writes one document under an id the caller has already obtained: parse, convert, insert the
// document row, then its tag rows. The insert statements must have been prepared, or the result is
// QO_NOT_SET_UP.
int32_t db_execute_insert_xml(DB_STREAM* s, OraXmlStreamIo* io, int32_t xml_column, const OraXmlDocValue* value) {
  if (!s || !io) return QO_INVALID_POINTER;
  if (xml_column < 0 || size_t(xml_column) >= io->columns.size()) return QO_NOT_XML_COLUMN;
  // No value, or an id of 0 or below, means there is no document to write and counts as success.
  if (!value || value->doc_id <= 0) return 0;
  OraXmlIoColumn& c = io->columns[size_t(xml_column)];
  if (!c.insert) return QO_NOT_SET_UP;
  DB_INSTANCE* inst = s->common.instance;
  try {
    DbXmlParsedDoc parsed;
    if (int32_t rc = parse(s, c, *value, &parsed)) return rc;
    if (int32_t rc = db_xml_stored_form(io, c, value->data, value->length, parsed.encoding, false, &io->doc_buffer)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_execute_insert_xml  Error convert xml (%d)\n",
                       s->common.xerr.dbms_code);
      return rc;
    }
    int32_t id = value->doc_id, prop = 0;
    // A new document starts with doc_property NULL, meaning no conflict; the mark is set further
    // down, once the tag values have been tried.
    int16_t prop_ind = -1;
    DocText text;
    DB_VYA* v = c.insert;
    // The chain stops at the first bind that fails, so the statement runs only with all four
    // values bound. `id`, `prop`, `text` and doc_buffer all outlive the execute.
    if (db_vya_bind_by_name(v, ":xml_id", &id, 4, SQLT_INT, nullptr, nullptr) != 0 ||
        db_vya_bind_by_name(v, ":doc_prop", &prop, 4, SQLT_INT, &prop_ind, nullptr) != 0 ||
        db_vya_bind_by_name(v, ":xml_doc", io->doc_buffer.data(), int32_t(io->doc_buffer.size()),
                            db_xml_doc_bind_type(c, false), nullptr, nullptr) != 0 ||
        bind_doc_val(v, parsed, &text) != 0 || db_vya_execute(v, 1) != 0)
      return write_failure(s, v, "db_execute_insert_xml  Error (%d)\n", true);
    if (c.entry.index.index_id <= 0 || !c.index_insert) return 0;
    int32_t rc = S_insert_indexed_tags(inst, c.entry, io->owner, parsed.values, id, c.entry.index, c.entry.column_id,
                                       c.index_insert, &c.text_update_method);
    // Conflicts found by the parser count the same as one reported while the tag rows were
    // inserted.
    if (rc == 0 && parsed.conflicts.count > 0) rc = QO_XML_TAG_CONFLICT;
    if (rc == 0) return 0;
    // An error already in the stream is kept, as it is the more direct one.
    if (s->common.xerr.code == 0) instance_error_to_stream(s);
    if (rc != QO_XML_TAG_CONFLICT) return rc;
    // The document is in; a value that did not fit its tag only marks it.
    if (parsed.conflicts.count > 0) {
      // The mark is written as doc_property 1. If that fails, the rollback takes the document just
      // inserted with it.
      if (int32_t mark = db_xml_set_doc_property(inst, io->owner, c.entry.column_id, id, 1)) {
        DB_trans_user_rollback(inst);
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_execute_insert_xml  Error (%d)\n", mark);
        return mark;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Prepares update and delete statements that take exactly id_count ids. Unlike the insert's, these
// are replaced on each call and for all columns, because the IN list is part of the SQL text.
int32_t db_xml_update_prepare(DB_STREAM* s, OraXmlStreamIo* io, int32_t id_count) {
  if (!s || !io) return QO_INVALID_POINTER;
  if (id_count < 1 || id_count > kMaxUpdateIds) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = s->common.instance;
  try {
    const std::u16string list = id_list(id_count);
    for (OraXmlIoColumn& c : io->columns) {
      const int32_t n = c.entry.column_id;
      if (c.storage_kind == kXmlKindUnknown) {
        if (int32_t rc = db_xml_get_doc_storage_kind(inst, io->owner.c_str(),
                                                     db_make_xml_doc_table_name(n, nullptr).c_str(), &c.storage_kind))
          return rc;
      }
      const std::u16string doc = db_make_xml_doc_table_name(n, io->owner.c_str());
      const std::u16string id = kXmlDocIdColumn;
      // For two ids the condition ends in "IN ( :xml_id1, :xml_id2)" and the statement has five
      // binds: document, property, text and the two ids.
      if (int32_t rc = prepare(s, &c.update, id_count + 3,
                               u"UPDATE " + doc +
                                   u" SET xml_doc = :xml_doc, doc_property = :doc_prop, xml_doc_val = :xml_doc_val "
                                   u"WHERE " + id + u" IN (" + list))
        return rc;
      if (int32_t rc = prepare(s, &c.remove, id_count + 1, u"DELETE FROM " + doc + u" WHERE " + id + u" IN (" + list))
        return rc;
      if (c.entry.index.index_id > 0) {
        const std::u16string idx = db_make_xml_idx_table_name(n, io->owner.c_str());
        if (int32_t rc = prepare(s, &c.index_update_insert, 6, db_xml_index_insert_sql(idx))) return rc;
        if (int32_t rc = prepare(s, &c.index_delete, id_count, u"DELETE FROM " + idx + u" WHERE " + id + u" IN (" + list))
          return rc;
      }
      // Set after the column's statements are ready; db_execute_update_xml reads this many ids
      // from its caller's array.
      c.update_ids = id_count;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Writes the same document to all the ids, or deletes their documents when `value` is null. `ids`
// must hold at least update_ids elements. The value's own doc_id is not read, so callers may leave
// it at -1.
int32_t db_execute_update_xml(DB_STREAM* s, OraXmlStreamIo* io, int32_t xml_column, const OraXmlDocValue* value,
                              const int32_t* ids) {
  if (!s || !io || !ids) return QO_INVALID_POINTER;
  if (xml_column < 0 || size_t(xml_column) >= io->columns.size()) return QO_NOT_XML_COLUMN;
  OraXmlIoColumn& c = io->columns[size_t(xml_column)];
  if (!c.update || !c.remove || c.update_ids < 1) return QO_NOT_SET_UP;
  DB_INSTANCE* inst = s->common.instance;
  const bool replace = value != nullptr;
  try {
    std::vector<int32_t> bound(ids, ids + c.update_ids);
    std::vector<int16_t> bound_ind(bound.size(), 0);
    DbXmlParsedDoc parsed;
    bool parsed_done = false, conflict = false;
    const bool indexed = c.entry.index.index_id > 0 && c.index_delete && c.index_update_insert;
    // The old tag rows go first and the new ones follow. In the other order the delete, which goes
    // by document id, would remove the rows just written.
    if (indexed) {
      std::vector<int32_t> gone = bound;
      if (bind_ids(c.index_delete, gone, nullptr) != 0 || db_vya_execute(c.index_delete, 1) != 0) {
        const int32_t rc = write_failure(s, c.index_delete, "db_execute_update_xml Execute Error (%d)\n", false);
        instance_error_to_stream(s);
        return rc;
      }
      if (replace) {
        if (int32_t rc = parse(s, c, *value, &parsed)) return rc;
        parsed_done = true;
        conflict = parsed.conflicts.count > 0;
        for (int32_t id : bound) {
          // A batch may contain rows without a document, with an id of 0 or below. They get no tag
          // rows here, and in the IN list they match nothing, since documents are inserted under
          // ids above 0.
          if (id <= 0) continue;
          const int32_t rc = S_insert_indexed_tags(inst, c.entry, io->owner, parsed.values, id, c.entry.index,
                                                   c.entry.column_id, c.index_update_insert, &c.text_update_method);
          // A conflict on one id does not stop the others; it is remembered and marks the
          // documents at the end.
          if (rc == QO_XML_TAG_CONFLICT) {
            conflict = true;
          } else if (rc != 0) {
            instance_error_to_stream(s);
            DB_trans_user_rollback(inst);
            std::fprintf(stderr, "db_execute_update_xml Execute Error (%d)\n", rc);
            return rc;
          }
        }
      }
    }
    DB_VYA* v = replace ? c.update : c.remove;
    int32_t prop = 1;
    int16_t prop_ind = 0;
    DocText text;
    if (replace) {
      // An indexed column has been parsed above already; the others are parsed here, for the
      // encoding and the text.
      if (!parsed_done) {
        if (int32_t rc = parse(s, c, *value, &parsed)) return rc;
        conflict = parsed.conflicts.count > 0;
      }
      if (int32_t rc = db_xml_stored_form(io, c, value->data, value->length, parsed.encoding, true, &io->doc_buffer)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_execute_insert_xml  Error convert xml (%d)\n",
                         s->common.xerr.dbms_code);
        return rc;
      }
      // The bound property is 1 and the indicator decides whether it is used: a conflict stores 1,
      // and no conflict stores NULL, which clears a mark left by the earlier document.
      prop_ind = conflict ? 0 : -1;
      if (db_vya_bind_by_name(v, ":xml_doc", io->doc_buffer.data(), int32_t(io->doc_buffer.size()),
                              db_xml_doc_bind_type(c, true), nullptr, nullptr) != 0 ||
          bind_doc_val(v, parsed, &text) != 0 ||
          db_vya_bind_by_name(v, ":doc_prop", &prop, 4, SQLT_INT, &prop_ind, nullptr) != 0)
        return write_failure(s, v, "db_execute_update_xml set conflict error (%d)\n", true);
    }
    if (bind_ids(v, bound, replace ? &bound_ind : nullptr) != 0 || db_vya_execute(v, 1) != 0)
      return write_failure(s, v, "db_execute_update_xml set conflict error (%d)\n", true);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int32_t db_xml_doc_from_wchars(std::u16string_view text, std::string* out) { return db_xml_text_to_doc(text, out); }

// Updates the text indexes of the columns whose update method, read at init, equals `method`.
// Columns without an index are passed over, and the first error ends the run.
int32_t db_xml_sync_text_indexes(DB_INSTANCE* inst, OraXmlStreamIo* io, int32_t method) {
  if (!inst || !io) return QO_INVALID_POINTER;
  for (const OraXmlIoColumn& c : io->columns) {
    if (c.entry.index.index_id <= 0 || c.text_update_method != method) continue;
    if (int32_t rc = S_update_text_index_by_column(inst, c.entry.column_id, true, c.text_update_memory, true)) return rc;
  }
  return 0;
}

// Ids are handed out by the server through a hook of the instance, not by a statement here.
// Without the hook no id can be had and the call fails.
int64_t db_xml_get_next_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t count) {
  if (!inst || !inst->common.hooks.xml_id_range_get) return QO_FAILURE;
  return inst->common.hooks.xml_id_range_get(inst->common.hooks.server_context, registration_id, column, count);
}

int32_t db_xml_insert_new_doc(DB_STREAM* s, OraXmlStreamIo* io, int32_t registration_id, int32_t xml_column,
                              const DB_BLOB_VALUE* doc, int32_t* id) {
  if (!s || !io || !doc || !id || xml_column < 0 || size_t(xml_column) >= io->columns.size())
    return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  const int64_t next = db_xml_get_next_id(inst, registration_id, io->columns[size_t(xml_column)].entry.column_name, 1);
  // A negative result is an error code and not an id. Only for a database error is the instance's
  // error copied to the stream.
  if (next < 0) {
    if (next == QO_DB_IO_ERROR) instance_error_to_stream(s);
    return int32_t(next);
  }
  // The hook answers in 64 bits but document ids are 32-bit: 2147483647 is the last one accepted,
  // 2147483648 is refused.
  if (next == 0 || next > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  const OraXmlDocValue v{int32_t(next), doc->length, static_cast<const uint8_t*>(doc->data)};
  // The caller's `*id` is set only after the insert has succeeded, so a failed document never
  // leaves its id behind.
  if (int32_t rc = db_execute_insert_xml(s, io, xml_column, &v)) return rc;
  *id = int32_t(next);
  return 0;
}

// Starts a stream's XML work: the record is built and the inserts prepared. `*found` of 0 with
// result 0 means the table has no XML columns to handle.
int32_t db_xml_stream_insert_init(DB_STREAM* s, const std::u16string& owner, const std::u16string& table,
                                  int16_t count, const DB_COLUMN_DEF* defs, int32_t* found) {
  if (!s || !found) return QO_INVALID_POINTER;
  *found = 0;
  // A record of an earlier operation on the stream ends first.
  db_xml_stream_close(s);
  if (int32_t rc = db_xml_stream_io_init(s, owner, table, count, defs, &s->xml_io)) return rc;
  *found = int32_t(s->xml_io->columns.size());
  return *found > 0 ? db_xml_insert_prepare(s, s->xml_io) : 0;
}

// An update needs the insert statements as well, because a row whose XML column was empty gets a
// new document. One id per statement suits updates row by row; a batch prepares again for its own
// size.
int32_t db_xml_stream_update_init(DB_STREAM* s, const std::u16string& owner, const std::u16string& table,
                                  int16_t count, const DB_COLUMN_DEF* defs, int32_t* found) {
  if (int32_t rc = db_xml_stream_insert_init(s, owner, table, count, defs, found)) return rc;
  return *found > 0 ? db_xml_update_prepare(s, s->xml_io, 1) : 0;
}

// Brings one row's documents in line with the new values and reports in `ids` what the row must
// now hold. With old id 7, a null value deletes document 7 and gives 0, and a new value overwrites
// it and gives 7. With no old id, a value is inserted under a fresh id.
int32_t db_xml_stream_update_docs(DB_STREAM* s, int32_t registration_id, const std::u16string& table,
                                  const std::u16string& rowid_column, int64_t row_id, const int16_t* indicators,
                                  void* const* values, int32_t* ids) {
  if (!s || !indicators || !values || !ids) return QO_INVALID_POINTER;
  OraXmlStreamIo* io = s->xml_io;
  if (!io || io->columns.empty()) return 0;
  DB_INSTANCE* inst = s->common.instance;
  try {
    // The row's ids come in the cache's order of the table's XML columns.
    std::vector<int32_t> current;
    if (int32_t rc = db_xml_fetch_ids(s, table, rowid_column, row_id, &current)) return rc;
    const VYRWCHAR* all = u"*";
    const VYRWCHAR* tables[] = {table.c_str()};
    int32_t count = 0;
    XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
    int32_t rc = db_xml_cache_get_columns(inst, s, 1, &all, 1, tables, &count, &entries);
    // All XML columns of the table are asked for, not just the stream's, because the fetched ids
    // line up with that full list. Names are copied so the array can be freed before rc is tested.
    std::vector<std::u16string> names;
    for (int32_t k = 0; rc == 0 && k < count; ++k) names.emplace_back(entries[k]->column_name);
    std::free(entries);
    if (rc != 0) return rc;
    for (size_t k = 0; k < io->columns.size(); ++k) {
      const OraXmlIoColumn& c = io->columns[k];
      const int32_t i = c.position;
      if (i < 0) continue;
      // The old id is found by column name: with names A, B and ids 7, 0, column B gets 0 and
      // counts as having no document. A column not found keeps -1, to the same effect.
      int32_t old = -1;
      for (size_t n = 0; n < names.size() && n < current.size(); ++n)
        if (names[n] == c.entry.column_name) old = current[n];
      const DB_BLOB_VALUE* b = db_stream_xml_document(indicators, values, i);
      // `ids` is indexed by the column's place in the stream, not by k.
      ids[i] = 0;
      if (!b) {
        if (old > 0)
          if (int32_t d = db_execute_update_xml(s, io, int32_t(k), nullptr, &old)) return d;
        continue;
      }
      if (old > 0) {
        const OraXmlDocValue v{old, b->length, b->data};
        if (int32_t u = db_execute_update_xml(s, io, int32_t(k), &v, &old)) return u;
        ids[i] = old;
        continue;
      }
      if (int32_t w = db_xml_insert_new_doc(s, io, registration_id, int32_t(k), b, &ids[i])) return w;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Sets one value per XML column on a batch of rows. held[i][r] is the id row r has in stream
// column i, and added[i][r] returns the id of a document created for it. Held ids 5, 0, 9 with a
// new document overwrite 5 and 9 and insert one for the middle row, so added becomes 0, 12, 0 if
// the server hands out 12.
int32_t db_xml_stream_update_rows_docs(DB_STREAM* s, int32_t registration_id,
                                       const std::vector<std::vector<int32_t>>& held, const int16_t* indicators,
                                       void* const* values, std::vector<std::vector<int32_t>>* added) {
  if (!s || !indicators || !values || !added) return QO_INVALID_POINTER;
  OraXmlStreamIo* io = s->xml_io;
  added->assign(held.size(), {});
  if (!io || io->columns.empty()) return 0;
  try {
    for (size_t k = 0; k < io->columns.size(); ++k) {
      const int32_t i = io->columns[k].position;
      if (i < 0 || size_t(i) >= held.size()) continue;
      std::vector<int32_t> ids = held[size_t(i)];
      const int32_t n = int32_t(ids.size());
      if (n < 1 || n > kMaxUpdateIds) return QO_INVALID_PARAM_VALUE;
      (*added)[size_t(i)].assign(ids.size(), 0);
      const DB_BLOB_VALUE* b = db_stream_xml_document(indicators, values, i);
      bool any = false;
      // With no document held in any row there is nothing to update or delete, and the statement
      // is not run.
      for (int32_t id : ids) any = any || id > 0;
      if (any) {
        // The statements take as many ids as the batch has rows.
        if (io->columns[k].update_ids != n)
          if (int32_t rc = db_xml_update_prepare(s, io, n)) return rc;
        // The id in the value is a filler; the documents written are those in `ids`. Without a
        // document the call gets null and deletes them.
        const OraXmlDocValue v{-1, b ? b->length : 0, b ? b->data : nullptr};
        if (int32_t rc = db_execute_update_xml(s, io, int32_t(k), b ? &v : nullptr, ids.data())) return rc;
      }
      // Each row that had no document gets its own copy under its own id. When the new value is
      // null the loop does not run and `added` stays at zeros.
      for (int32_t r = 0; b && r < n; ++r)
        if (ids[size_t(r)] <= 0)
          if (int32_t rc = db_xml_insert_new_doc(s, io, registration_id, int32_t(k), b, &(*added)[size_t(i)][size_t(r)]))
            return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Inserts the documents of a new row. Only the entries of `ids` at XML columns are written: the
// new id, or 0 where the value is null.
int32_t db_xml_stream_insert_docs(DB_STREAM* s, int32_t registration_id, const int16_t* indicators,
                                  void* const* values, int32_t* ids) {
  if (!s || !indicators || !values || !ids) return QO_INVALID_POINTER;
  OraXmlStreamIo* io = s->xml_io;
  if (!io) return 0;
  for (size_t k = 0; k < io->columns.size(); ++k) {
    const OraXmlIoColumn& c = io->columns[k];
    const int32_t i = c.position;
    if (i < 0) continue;
    ids[i] = 0;
    const DB_BLOB_VALUE* b = db_stream_xml_document(indicators, values, i);
    if (!b) continue;
    if (int32_t rc = db_xml_insert_new_doc(s, io, registration_id, int32_t(k), b, &ids[i])) return rc;
  }
  return 0;
}

// Ends the stream's XML work. The buffered text indexes are brought up to date first, since that
// needs the columns the record holds. A failure there is only logged, and the record is freed all
// the same.
void db_xml_stream_close(DB_STREAM* s) {
  if (!s || !s->xml_io) return;
  DB_INSTANCE* inst = s->common.instance;
  if (inst)
    if (int32_t rc = db_xml_sync_text_indexes(inst, s->xml_io, kXmlTextUpdateBuffered))
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Unable to update Oracle Text Index, Error = %d.\n\n", rc);
  db_xml_free_stream_io(s->xml_io, inst);
  // Clearing the pointer makes a second close do nothing and lets the next init build a new
  // record.
  s->xml_io = nullptr;
}

}  // namespace vyr::ora
