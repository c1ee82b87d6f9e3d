/*
 * Turns the XML values of one row into document rows and tag rows, and takes old ones out. Both
 * entry points walk the columns and run the same chain for a set value: parse it, build its stored
 * form in the shared buffer, write that to a smart large object, bind the object's pointer and
 * execute. Statements stay prepared in the column from one row to the next, with their markers
 * bound again on each run. Large objects live for one run and must stay open until its execute is
 * done. Errors gather in the instance first and are then copied to the stream.
 */
#include "xml/ifx_xml_documents.h"

#include <sqlext.h>

#include <new>
#include <string>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Informix's driver code of a smart large object's pointer.
constexpr SQLSMALLINT kSqlInfxUdtFixed = -100;

// Builds the markers of an IN list: 3 ids give "?,?,?". A count of 0 or 1 gives one "?", so the
// list is valid SQL either way; the update skips a column without ids before it gets here.
Text id_list(int32_t ids) {
  Text out = u"?";
  for (int32_t i = 1; i < ids; ++i) out += u",?";
  return out;
}

// The last statement failure as the instance's extended error; its code.
int statement_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& c) {
  vyr::common::CursorError e;
  vyr::odbc::cli_read_error(SQL_HANDLE_STMT, c.statement(), inst->primary, &raw_statement_rules(), &e);
  db_cli_set_instance_xerr(inst, e);
  // A diagnostic without a code, or one that says no more rows, becomes the general I/O error, so
  // a caller testing for nonzero still sees the failure.
  return e.code && e.code != QO_NO_MORE_ROWS ? e.code : int(QO_DB_IO_ERROR);
}
int statement_failure(DB_INSTANCE* inst, XmlStatement& s) { return statement_failure(inst, s.cursor); }

// Sizes the marker buffers once, before anything is bound. Binding hands the driver addresses
// inside these vectors, so they must not grow between a bind and the execute that reads them.
int prepare(DB_INSTANCE* inst, XmlStatement& s, const Text& sql, size_t markers) {
  // Cleared first and set again at the end, so a statement whose preparation fails halfway is
  // prepared anew on the next use.
  s.ready = false;
  s.ints.assign(markers, 0);
  s.indicators.assign(markers, 0);
  SQLRETURN r = s.cursor.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = s.cursor.prepareStatementText(sql);
  if (!SQL_SUCCEEDED(r)) return statement_failure(inst, s);
  s.ready = true;
  return 0;
}

int bound(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, SQLRETURN r) {
  return SQL_SUCCEEDED(r) ? 0 : statement_failure(inst, c);
}

// Markers count from 1 and the buffers from 0, so marker 4 uses ints[3] and indicators[3]. The
// driver gets the address and not the number; the value is read at execute and has to stay in its
// slot until then.
int bind_int(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, XmlMarkers& m, SQLUSMALLINT pos, bool null, int32_t value) {
  m.ints[pos - 1] = value;
  m.indicators[pos - 1] = null ? SQL_NULL_DATA : 0;
  return bound(inst, c, c.bindParameterTo(pos, SQL_C_SLONG, SQL_INTEGER, 0, 0, &m.ints[pos - 1], 0, &m.indicators[pos - 1]));
}
int bind_int(DB_INSTANCE* inst, XmlStatement& s, SQLUSMALLINT pos, bool null, int32_t value) {
  return bind_int(inst, s.cursor, s, pos, null, value);
}

// A large object's pointer as the marker's value; NULL without an object.
int bind_object(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, XmlMarkers& m, SQLUSMALLINT pos, DB_LO_HANDLE* h) {
  // Static because the driver keeps the address until the statement executes, long after this call
  // has returned. The indicator makes the value NULL, so the byte itself carries nothing.
  static unsigned char none[1] = {0};
  if (!h) {
    m.indicators[pos - 1] = SQL_NULL_DATA;
    return bound(inst, c, c.bindParameterTo(pos, SQL_C_BINARY, kSqlInfxUdtFixed, 1, 0, none, 1, &m.indicators[pos - 1]));
  }
  // The length the driver reported for the pointer is used when it lies between 1 and the buffer's
  // size; otherwise the whole buffer counts as the pointer. The bound address is the handle's own
  // memory, so the handle must outlive the execute.
  const SQLLEN n = h->pointer_ind > 0 && size_t(h->pointer_ind) <= h->pointer.size() ? h->pointer_ind
                                                                                     : SQLLEN(h->pointer.size());
  m.indicators[pos - 1] = n;
  return bound(inst, c, c.bindParameterTo(pos, SQL_C_BINARY, kSqlInfxUdtFixed, SQLULEN(h->pointer.size()), 0,
                                          h->pointer.data(), SQLLEN(h->pointer.size()), &m.indicators[pos - 1]));
}
int bind_object(DB_INSTANCE* inst, XmlStatement& s, SQLUSMALLINT pos, DB_LO_HANDLE* h) {
  return bind_object(inst, s.cursor, s, pos, h);
}

int execute(DB_INSTANCE* inst, vyr::odbc::CliCursor& c) {
  const SQLRETURN r = c.executeBound();
  // No data is success here: an UPDATE or DELETE that matches no row, such as clearing the tag
  // rows of a document that has none, is a normal result.
  if (r == SQL_NO_DATA || SQL_SUCCEEDED(r)) return 0;
  return statement_failure(inst, c);
}
int execute(DB_INSTANCE* inst, XmlStatement& s) { return execute(inst, s.cursor); }

// The large objects of one statement's run, closed and freed when it ends.
struct Objects {
  DB_LO_HANDLE* doc = nullptr;
  DB_LO_HANDLE* text = nullptr;
  // Closes both objects even when the first close fails, and returns the first failure. The
  // pointers are nulled so that the destructor, which calls this again, finds nothing left to
  // free.
  int close() {
    int rc = db_xml_lo_close(doc);
    const int t = db_xml_lo_close(text);
    doc = text = nullptr;
    return rc ? rc : t;
  }
  ~Objects() { close(); }
};

// The column's value in this row, or null when there is nothing to store: no position in the
// stream, a NULL indicator, a missing pointer, or an empty value. An empty document is therefore
// handled just as a NULL one.
const DB_BLOB_VALUE* row_value(const XmlWriteColumn& col, const int16_t* indicators, void* const* values) {
  const int32_t i = col.stream_column;
  if (i < 0 || indicators[i] == DB_IND_NULL || !values[i]) return nullptr;
  const auto* v = static_cast<const DB_BLOB_VALUE*>(values[i]);
  return v->length > 0 && v->data ? v : nullptr;
}

// The instance's error (a parse's, a conflict's) as the stream's when it holds none yet.
void error_to_stream(DB_STREAM* s, int rc) {
  // The first error wins: a code already in the stream is kept. When the instance holds no code
  // either, the return code stands in, so the stream does not stay without an error after a
  // failure.
  DB_XERR& x = s->common.xerr;
  if (x.code != 0) return;
  x = s->common.instance->common.xerr;
  if (x.code == 0) x.code = rc;
}

int parse(DB_STREAM* s, const XmlWriteColumn& col, const DB_BLOB_VALUE& v, DbXmlParsedDoc* parsed) {
  DB_INSTANCE* inst = s->common.instance;
  // An answer other than 1 from the server check is passed on as not case-sensitive.
  const int32_t cs = DB_dbms_is_case_sensitive(inst) == 1 ? 1 : 0;
  const int rc = db_xml_parse_for_storage(inst, v.data, v.length, col.index, cs, parsed);
  if (rc) error_to_stream(s, rc);
  return rc;
}

// The stored form of the column's kind: deflated behind its header, the client's bytes,
// or the UTF-16 form of the text kinds (by the encoding the parser reported). *convert
// tells a conversion's failure from a deflate's.
int stored_form(DB_INSTANCE* inst, XmlWrites& w, const XmlWriteColumn& col, const DB_BLOB_VALUE& v,
                const DbXmlParsedDoc& parsed, bool* convert) {
  *convert = false;
  const int32_t f = col.info.xflags;
  // Without the uncompressed flag the document is deflated and the text flags are not looked at;
  // they matter just for documents stored uncompressed.
  if (!(f & DB_XML_UNCOMPRESSED)) return db_xml_compress_doc(&w.deflate, v.data, v.length, &w.stored);
  w.stored.assign(v.data, v.data + v.length);
  if (!(f & (DB_XML_DOC_TEXT | DB_XML_DOC_WIDE))) return 0;
  *convert = true;
  std::u16string wide;
  const int rc = vyr::cli::db_xml_doc_to_wchars(inst, w.stored.data(), v.length, vyr::core::widen(parsed.encoding), f,
                                                false, &wide);
  if (rc) return rc;
  // The wide characters are stored as raw bytes in memory order, two per UTF-16 unit: "<a/>"
  // becomes 8 bytes.
  const auto* bytes = reinterpret_cast<const uint8_t*>(wide.data());
  w.stored.assign(bytes, bytes + wide.size() * sizeof(char16_t));
  return 0;
}

// xml_doc_val: the text content in the narrow code page, no object when it is empty.
int text_object(DB_INSTANCE* inst, const XmlWriteColumn& col, const DbXmlParsedDoc& parsed, int32_t mode,
                DB_LO_HANDLE** out) {
  *out = nullptr;
  const std::string text = vyr::core::narrow(parsed.content());
  // Returning 0 with a null object is deliberate input for bind_object, which then binds NULL for
  // the column.
  if (text.empty()) return 0;
  return db_xml_lo_write(inst, out, mode, col.doc_table + u".xml_doc_val", text.data(), text.size());
}

int set_doc_property(DB_INSTANCE* inst, const XmlWriteColumn& col, int32_t doc_id) {
  return db_xml_doc_property_write(inst, col.doc_table, doc_id, 1);
}

// A failure after the document's rows were begun: nothing of them stays.
int undo(DB_STREAM* s, int rc, const char* what) {
  DB_INSTANCE* inst = s->common.instance;
  // Copied to the stream before the rollback runs, so the error kept is that of the failed step
  // and not one the rollback might leave in the instance. The rollback's own result is not looked
  // at, and the caller gets the original code.
  error_to_stream(s, rc);
  DB_trans_user_rollback(inst);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, s->common.xerr.dbms_code);
  return rc;
}

// The stored form, or the failure answered: a conversion's as it is, a deflate's with
// the row undone.
int stored_or_fail(DB_STREAM* s, XmlWrites& w, const XmlWriteColumn& col, const DB_BLOB_VALUE& v,
                   const DbXmlParsedDoc& parsed, const char* convert_message, const char* failure) {
  DB_INSTANCE* inst = s->common.instance;
  bool convert = false;
  const int rc = stored_form(inst, w, col, v, parsed, &convert);
  if (rc == 0) return 0;
  if (!convert) return undo(s, rc, failure);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, convert_message, rc);
  return rc;
}

}  // namespace

// The deflate state is handed to the compressor by address and shared by the documents of all
// columns, so it is ended once here, and just when one was made.
XmlWrites::~XmlWrites() {
  if (deflate) MUB_deflate_end(deflate);
}

Text db_xml_doc_insert_sql(const XmlWriteColumn& c) {
  return u"INSERT INTO " + c.doc_table + u" (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)";
}
// The marker order is fixed for the code that binds it: 1 the document, 2 the mark, 3 the text,
// then the ids from 4. With 2 ids the statement has 5 markers, the ids being 4 and 5. The insert
// orders its columns differently.
Text db_xml_doc_update_sql(const XmlWriteColumn& c, int32_t ids) {
  return u"UPDATE " + c.doc_table + u" SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN (" +
         id_list(ids) + u")";
}
Text db_xml_doc_delete_sql(const XmlWriteColumn& c, int32_t ids) {
  return u"DELETE FROM " + c.doc_table + u" WHERE vyr_xml_id IN (" + id_list(ids) + u")";
}
Text db_xml_idx_delete_sql(const XmlWriteColumn& c, int32_t ids) {
  return u"DELETE FROM " + c.idx_table + u" WHERE vyr_xml_id IN (" + id_list(ids) + u")";
}
Text db_xml_tag_insert_sql(const XmlWriteColumn& c) {
  return u"INSERT INTO " + c.idx_table + u" (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) VALUES (?,?,?,?,?)";
}

// On success the caller owns the open handle and must pass it to db_xml_lo_close after the
// statement that uses its pointer has run. On failure the handle is closed and freed here and
// *handle stays null, so there is nothing to release.
int db_xml_lo_write(DB_INSTANCE* inst, DB_LO_HANDLE** handle, int32_t open_mode, const std::u16string& column,
                    const void* data, size_t size) {
  if (!inst || !handle || (size > 0 && !data)) return QO_INVALID_POINTER;
  *handle = nullptr;
  const int32_t use = open_mode == 2 ? kLoForUpdate : kLoForInsert;
  DB_LO_HANDLE* h = db_lo_handle_new();
  if (!h) return QO_OUT_OF_MEMORY;
  try {
    h->column = column;
  } catch (const std::bad_alloc&) {
    db_lo_free(h, false);
    return QO_OUT_OF_MEMORY;
  }
  int r = db_lo_init(inst, h, use);
  if (SQL_SUCCEEDED(r)) {
    h->mode = kLoWrite;
    // The caller's buffer is lent to the handle for the length of the open call, which takes the
    // bytes from it. Afterwards the handle is made to forget it, so that closing or freeing the
    // handle cannot reach memory it does not own.
    h->data = static_cast<unsigned char*>(const_cast<void*>(data));
    h->capacity = size;
    h->length = SQLLEN(size);
    r = db_lo_open(h, use);
    h->data = nullptr;
    h->capacity = 0;
  }
  if (!SQL_SUCCEEDED(r)) {
    // The error lives in the handle, so it is copied to the instance before the handle is closed
    // and freed. Running out of memory is passed on as its own code and leaves the instance's
    // error as it was.
    if (r != QO_OUT_OF_MEMORY) db_cli_set_instance_xerr(inst, h->error);
    db_lo_close(h);
    db_lo_free(h, false);
    return r == QO_OUT_OF_MEMORY ? r : int(QO_DB_IO_ERROR);
  }
  *handle = h;
  return 0;
}

int db_xml_lo_close(DB_LO_HANDLE* h) {
  if (!h) return 0;
  const int r = db_lo_close(h);
  // Copied before the free below, which takes the error away with the handle. The handle is freed
  // whether or not the close worked, so it must not be used or closed again.
  if (!SQL_SUCCEEDED(r) && h->inst) db_cli_set_instance_xerr(h->inst, h->error);
  db_lo_free(h, false);
  return SQL_SUCCEEDED(r) ? 0 : int(QO_DB_IO_ERROR);
}

int db_xml_doc_property_write(DB_INSTANCE* inst, const std::u16string& doc_table, int32_t doc_id, int32_t value) {
  vyr::odbc::CliCursor c;
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  int rc = c.prepareParamsKind(inst, nullptr, u"UPDATE " + doc_table + u" SET doc_property = ? WHERE vyr_xml_id = ?", 2,
                               pairs, false, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, value);
  if (rc == 0) rc = c.setInt(2, 0, doc_id);
  if (rc == 0) rc = c.execute();
  // An update that touched no row reports no more rows; that counts as done.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc) db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

int db_xml_tag_row_insert(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, XmlMarkers& m, const std::u16string& idx_table,
                          int32_t doc_id, int32_t tag_id, int32_t type, const DB_XML_TAG_VALUE& v) {
  try {
    if (m.ints.size() < 5) m.ints.resize(5, 0), m.indicators.resize(5, 0);
    DB_LO_HANDLE* text = nullptr;
    // Frees the large object on every way out, exceptions included. It holds a reference to the
    // variable, so setting text to null after the explicit close below disarms it.
    struct Close {
      DB_LO_HANDLE*& h;
      ~Close() { db_xml_lo_close(h); }
    } close{text};
    int rc = bind_int(inst, c, m, 1, false, doc_id);
    if (rc == 0) rc = bind_int(inst, c, m, 2, false, tag_id);
    if (rc == 0) {
      m.number = v.number;
      m.indicators[2] = type == DB_XML_CLASS_NUMBER ? 0 : SQL_NULL_DATA;
      rc = bound(inst, c, c.bindParameterTo(3, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &m.number, 0, &m.indicators[2]));
    }
    if (rc == 0) {
      m.text = type == DB_XML_CLASS_STRING && v.text ? std::u16string(v.text) : std::u16string();
      // The indicator is the length in bytes without the terminator, while the buffer length
      // passed to the bind counts it: "abc" gives 6 and 8.
      m.indicators[3] = type == DB_XML_CLASS_STRING ? SQLLEN(m.text.size() * sizeof(char16_t)) : SQL_NULL_DATA;
      rc = bound(inst, c, c.bindParameterTo(4, SQL_C_WCHAR, SQL_WVARCHAR, kXmlStringTagLimit, 0, m.text.data(),
                                            SQLLEN((m.text.size() + 1) * sizeof(char16_t)), &m.indicators[3]));
    }
    if (rc == 0 && type == DB_XML_CLASS_TEXT) {
      const std::string narrow = vyr::core::narrow(v.text ? v.text : u"");
      rc = db_xml_lo_write(inst, &text, 1, idx_table + u".text_tag", narrow.data(), narrow.size());
    }
    if (rc == 0) rc = bind_object(inst, c, m, 5, text);
    if (rc == 0) rc = execute(inst, c);
    // Closed here and not left to the guard, so that a failed close is returned as the row's
    // failure.
    if (rc == 0) rc = db_xml_lo_close(text), text = nullptr;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_index_tag_values_insert(DB_INSTANCE* inst, XmlWriteColumn& col, const DB_XML_TAG_VALUE_LIST& values,
                                   int32_t doc_id, std::vector<XmlKnownTag>* known) {
  if (!inst || !col.index || !known) return QO_INVALID_POINTER;
  try {
    // A full pass over the strings comes before the first insert, so one overlong value stops the
    // document while none of its tag rows exist. 255 characters pass, 256 do not.
    for (const DB_XML_TAG_VALUE* v = values.first; v; v = v->next) {
      if (v->value_class != DB_XML_CLASS_STRING || vyr::core::wlen(v->text ? v->text : u"") <= kXmlStringTagLimit)
        continue;
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "Error (%d) - Invalid tag value: << %U >>\n",
                       QO_XML_INVALID_TAG_VALUE, v->text);
      return QO_XML_INVALID_TAG_VALUE;
    }
    XmlStatement& s = col.tag_insert;
    if (!s.ready)
      if (int rc = prepare(inst, s, db_xml_tag_insert_sql(col), 5)) return rc;
    const DB_XMLINDEX_INFO& index = *col.index;
    bool conflict = false;
    for (const DB_XML_TAG_VALUE* v = values.first; v; v = v->next) {
      if (!v->tag_path) continue;
      const std::u16string name(v->tag_path);
      // A class that is neither number nor string is treated as text, both for the comparison with
      // the tag's type and for the column it is written to.
      const int32_t type = v->value_class == DB_XML_CLASS_NUMBER || v->value_class == DB_XML_CLASS_STRING
                               ? v->value_class
                               : int32_t(DB_XML_CLASS_TEXT);
      int32_t tag_id = 0, tag_type = 0;
      bool found = false;
      for (int32_t i = 0; !found && i < index.tag_count; ++i)
        if (vyr::core::wequal_nocase(index.tags[i].tag_name, name))
          found = true, tag_id = index.tags[i].tag_id, tag_type = index.tags[i].data_type;
      // The index's own tags take precedence; the known list is searched just for names the index
      // lacks, and an entry counts only under the same index id.
      for (const XmlKnownTag& k : *known)
        if (!found && k.index_id == index.index_id && vyr::core::wequal_nocase(k.name, name))
          found = true, tag_id = k.tag_id, tag_type = k.data_type;
      // The value is skipped and the loop goes on, so the other values still get their rows. Say
      // "price" is unknown and first comes as a number: it is remembered as one, and a later
      // "price" holding a string ends up here. The message goes to the instance, from where the
      // insert copies it to the stream.
      if (found && tag_type != type) {
        const std::string msg = "QO_XML_TAG_CONFLICT Error: " + vyr::core::narrow(name);
        db_xerr_set_a(&inst->common.xerr, 0, 0, msg.c_str());
        MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "QO_XML_TAG_CONFLICT Warning: %U\n\n", name.c_str());
        conflict = true;
        continue;
      }
      // Remembered before the row is written, with this value's type, which then binds later
      // values of the same name. The list belongs to the column, so this holds across documents
      // and not just within one.
      if (!found) known->push_back({name, 0, type, index.index_id});
      if (int rc = db_xml_tag_row_insert(inst, s.cursor, s, col.idx_table, doc_id, tag_id, type, *v)) return rc;
    }
    return conflict ? QO_XML_TAG_CONFLICT : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_execute_insert_xml(DB_STREAM* s, XmlWrites& w, const int16_t* indicators, void* const* values) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  if (!indicators || !values) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  try {
    for (auto& c : w.columns) {
      XmlWriteColumn& col = *c;
      const DB_BLOB_VALUE* v = row_value(col, indicators, values);
      // A column without a value or without a new document id is passed over, and its prepared
      // statement stays untouched.
      if (!v || col.doc_id <= 0) continue;
      DbXmlParsedDoc parsed;
      if (int rc = parse(s, col, *v, &parsed)) return rc;
      if (int rc = stored_or_fail(s, w, col, *v, parsed, "db_execute_insert_xml  Error convert xml (%d)\n",
                                  "db_execute_insert_xml  Error (%d)\n"))
        return rc;
      XmlStatement& st = col.doc_insert;
      Objects objects;
      int rc = st.ready ? 0 : prepare(inst, st, db_xml_doc_insert_sql(col), 4);
      if (rc == 0) rc = bind_int(inst, st, 1, false, col.doc_id);
      // The mark starts as NULL. Whether it is needed is known after the tag values have been
      // inserted, which happens once the document row is in, so a conflict is written by a
      // separate update further down.
      if (rc == 0) rc = bind_int(inst, st, 2, true, 0);
      if (rc == 0) rc = db_xml_lo_write(inst, &objects.doc, 1, col.doc_table + u".xml_doc", w.stored.data(), w.stored.size());
      if (rc == 0) rc = bind_object(inst, st, 3, objects.doc);
      if (rc == 0) rc = text_object(inst, col, parsed, 1, &objects.text);
      if (rc == 0) rc = bind_object(inst, st, 4, objects.text);
      if (rc) return undo(s, rc, "db_execute_insert_xml  Error (%d)\n");
      if ((rc = execute(inst, st)) != 0) return undo(s, rc, "db_execute_insert_xml Execute Error (%d)\n");
      // The row holds the object's pointer and has been executed, so the objects can go. They are
      // closed explicitly because the destructor would drop a failure that must undo the row.
      if ((rc = objects.close()) != 0) return undo(s, rc, "db_execute_insert_xml  Error (%d)\n");
      if (!col.index || col.info.index_id <= 0) continue;
      rc = db_xml_index_tag_values_insert(inst, col, parsed.values, col.doc_id, &col.known);
      // A conflict is reported through the stream's error but does not end the call: the document
      // is kept and marked, the next column follows, and the function can still return 0.
      if (rc == QO_XML_TAG_CONFLICT) error_to_stream(s, rc);
      else if (rc) return undo(s, rc, "db_execute_insert_xml Execute Error (%d)\n");
      // The document is in; values that did not fit their tags only mark it.
      if (rc == QO_XML_TAG_CONFLICT || parsed.conflicts.count > 0)
        if ((rc = set_doc_property(inst, col, col.doc_id)) != 0)
          return undo(s, rc, "db_execute_insert_xml Execute Error (%d)\n");
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_execute_update_xml(DB_STREAM* s, XmlWrites& w, const int16_t* indicators, void* const* values) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  if (!indicators || !values) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  try {
    for (auto& c : w.columns) {
      XmlWriteColumn& col = *c;
      if (col.ids.empty()) continue;
      const int32_t k = int32_t(col.ids.size());
      const DB_BLOB_VALUE* v = row_value(col, indicators, values);
      const bool sets = v != nullptr;
      const bool indexed = col.index && col.info.index_id > 0;
      XmlStatement& st = col.doc_update;
      // The SQL depends on the number of ids and on whether there is a value, so a change in
      // either prepares again. Going from 2 ids to 3, for example, needs IN (?,?,?). With the same
      // shape as last time the statements are reused.
      if (!st.ready || col.update_ids != k || col.update_sets != sets) {
        int rc = sets ? prepare(inst, st, db_xml_doc_update_sql(col, k), size_t(3 + k))
                      : prepare(inst, st, db_xml_doc_delete_sql(col, k), size_t(k));
        if (rc == 0 && indexed) rc = prepare(inst, col.idx_delete, db_xml_idx_delete_sql(col, k), size_t(k));
        if (rc) return rc;
        col.update_ids = k;
        col.update_sets = sets;
      }
      DbXmlParsedDoc parsed;
      Objects objects;
      // The new value is parsed, converted and written to its object before the old tag rows are
      // deleted, so a document that does not parse leaves this column's rows as they were.
      if (sets) {
        if (int rc = parse(s, col, *v, &parsed)) return rc;
        if (int rc = stored_or_fail(s, w, col, *v, parsed, "db_execute_insert_xml  Error converting xml (%d)\n",
                                    "db_execute_update_xml  Error (%d)\n"))
          return rc;
        int rc = db_xml_lo_write(inst, &objects.doc, 2, col.doc_table + u".xml_doc", w.stored.data(), w.stored.size());
        if (rc == 0) rc = bind_object(inst, st, 1, objects.doc);
        if (rc) return undo(s, rc, "db_execute_update_xml  Error (%d)\n");
      }
      // The old tag rows go in both cases. For a rewrite they must go before the new ones are
      // inserted below, since this deletes by document id and would take the new rows too.
      if (indexed) {
        int rc = 0;
        for (int32_t i = 0; rc == 0 && i < k; ++i) rc = bind_int(inst, col.idx_delete, SQLUSMALLINT(i + 1), false, col.ids[i]);
        if (rc == 0) rc = execute(inst, col.idx_delete);
        if (rc) return undo(s, rc, "db_execute_update_xml Execute Error (%d)\n");
      }
      // With a value the ids follow the three SET markers, so 2 ids take markers 4 and 5; for a
      // delete they take 1 and 2.
      const SQLUSMALLINT first = sets ? 4 : 1;
      for (int32_t i = 0; i < k; ++i)
        if (int rc = bind_int(inst, st, SQLUSMALLINT(first + i), false, col.ids[i]))
          return undo(s, rc, "db_execute_update_xml  Error (%d)\n");
      if (sets) {
        bool mark = parsed.conflicts.count > 0;
        // One value can serve several documents: the tag rows are written once per id, while a
        // single execute below rewrites all the document rows with the same object pointers.
        for (int32_t i = 0; indexed && i < k; ++i) {
          if (col.ids[i] <= 0) continue;
          const int rc = db_xml_index_tag_values_insert(inst, col, parsed.values, col.ids[i], &col.known);
          if (rc == QO_XML_TAG_CONFLICT) mark = true;
          else if (rc) return undo(s, rc, "db_execute_update_xml Execute Error (%d)\n");
        }
        // Unlike the insert, the tag values are written before the document row, so the mark is
        // already known and goes into the same statement: 1 after a conflict, otherwise NULL,
        // which also clears a mark left by an earlier value.
        if (int rc = bind_int(inst, st, 2, !mark, 1)) {
          error_to_stream(s, rc);
          DB_trans_user_rollback(inst);
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_execute_update_xml set conflict error (%d,%d)\n", rc,
                           s->common.xerr.dbms_code);
          return rc;
        }
        int rc = text_object(inst, col, parsed, 2, &objects.text);
        if (rc == 0) rc = bind_object(inst, st, 3, objects.text);
        if (rc) return undo(s, rc, "db_execute_update_xml  Error (%d)\n");
      }
      if (int rc = execute(inst, st)) return undo(s, rc, "db_execute_update_xml Execute Error (%d)\n");
      if (int rc = objects.close()) return undo(s, rc, "db_execute_update_xml  Error (%d)\n");
      // The ids are used up once written. The caller must fill them again for the next row, or the
      // column is skipped; the prepared statements stay for it.
      col.ids.clear();
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
