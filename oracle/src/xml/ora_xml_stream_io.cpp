// The XML document I/O record of a stream: fetch slots, the storage kind of a document
// table, the re-read of documents longer than their slot and the value the client gets.
#include "xml/ora_xml_stream_io.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_catalog_describe.h"
#include "statement/ora_error.h"
#include "vyr/backend/xml.h"
#include "layers/ora_layer_accessors.h"
#include "logfile/ora_log.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_doc_text.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/backend/logfile.h"
#include "vyr/reginfo.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"

namespace vyr::ora {
namespace {

// Answered by an execute or fetch while a further piece of the document is due (OCI_NEED_DATA);
// the read loops run as long as they see it.
constexpr int32_t kPieceFollows = 99;
constexpr int32_t kRowIdSlot = 76;  // bytes of a fetched ROWID text
constexpr int32_t kXmlNoData = 1403;  // ORA-01403: the execute found no row

// Both flags are needed: DB_XML_DOC_WIDE on a compressed column does not make it wide text, as its
// slots hold compressed bytes.
bool wide_text(const XMLCOLUMN_CACHE_ENTRY& e) {
  return (e.xflags & DB_XML_UNCOMPRESSED) && (e.xflags & DB_XML_DOC_WIDE);
}

// Logs the failure, copies the statement's OCI error to the stream and gives the code to return.
// It reads the error from `vya`, so it must be called before the statement is freed.
int32_t stream_failure(DB_STREAM* s, DB_VYA* vya, const char* what) {
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, what, vya->last_status);
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_stream_set_dbms_error(s, &e);
  return QO_DB_IO_ERROR;
}

// The parts of "[[owner.]table.]column"; the owner and table stay empty when not given.
void split_qualified(const std::u16string& name, std::u16string* owner, std::u16string* table,
                     std::u16string* column) {
  // Splits from the right: "A.B.C" gives column C, then "A.B" gives table B and owner A. A name
  // with more dots keeps the surplus in the owner, so "W.A.B.C" has owner "W.A".
  const size_t last = name.rfind(u'.');
  if (last == std::u16string::npos) {
    *column = name;
    return;
  }
  *column = name.substr(last + 1);
  const std::u16string rest = name.substr(0, last);
  const size_t first = rest.rfind(u'.');
  if (first == std::u16string::npos) {
    *table = rest;
    return;
  }
  *table = rest.substr(first + 1);
  *owner = rest.substr(0, first);
}

// The document read again by the row's ROWID, piece by piece.
int32_t reread(DB_STREAM* s, OraXmlIoColumn& c, int32_t row, std::vector<uint8_t>* whole) {
  DB_INSTANCE* inst = s->common.instance;
  // The statement is prepared on the first long document of the column and kept in the record for
  // later rows, with the ROWID bound anew on each call. db_xml_free_stream_io frees it.
  if (!c.reread) {
    c.reread = new (std::nothrow) DB_VYA{};
    if (!c.reread) return QO_OUT_OF_MEMORY;
    if (int32_t rc = db_vya_init(inst, c.reread)) return rc;
    c.reread->bind_count = 1;
    c.reread->define_count = 1;
    const std::u16string doc = db_make_xml_doc_table_name(c.entry.column_id, c.entry.owner);
    const std::u16string sql = u"SELECT " + doc + u".xml_doc FROM " + doc + u" WHERE rowid = :row_id";
    if (db_vya_prepare_stmt(c.reread, sql.c_str()) != 0) {
      // The error is taken before the statement goes. Dropping the statement makes the next call
      // prepare again instead of running one that was not prepared.
      const int32_t rc = stream_failure(s, c.reread, "db_xml_fetch_column_doc: prepare error (%d).\n");
      db_vya_free(c.reread);
      delete c.reread;
      c.reread = nullptr;
      return rc;
    }
  }
  DB_VYA* vya = c.reread;
  // A local copy gives the bind a writable buffer; it has to live until the execute below has read
  // it.
  std::u16string rowid = c.rowids[size_t(row)];
  int16_t ind = 0;
  if (db_vya_bind_by_name(vya, ":row_id", rowid.data(), int32_t((rowid.size() + 1) * 2), SQLT_STR, nullptr,
                          nullptr) != 0)
    return stream_failure(s, vya, "db_xml_fetch_column_doc: bind error (%d).\n");
  // A BLOB is read as long binary, a CLOB or NCLOB as long character data. The define gives no
  // buffer, so the execute answers kPieceFollows and the loop supplies the room piece by piece.
  const uint16_t type = c.storage_kind == kXmlKindBlob ? SQLT_LBI : SQLT_LNG;
  if (db_vya_define_by_pos(vya, 1, nullptr, 0, type, &ind, nullptr, nullptr) != 0)
    return stream_failure(s, vya, "db_xml_fetch_column_doc: define error (%d).\n");
  whole->clear();
  int32_t rc = db_vya_execute_stmt(vya, 1, kExecDefault);
  // Grows the buffer by one piece, fetches into the new room and trims it to what arrived. Were a
  // piece 1000 bytes, a document of 2500 would take the buffer to 1000, 2000 and 3000, and the
  // last trim would leave 2500.
  while (rc == kPieceFollows) {
    const size_t have = whole->size();
    whole->resize(have + size_t(kXmlRereadPiece));
    uint32_t length = uint32_t(kXmlRereadPiece);
    if (db_vya_set_piece(vya, whole->data() + have, length, &ind, &length, nullptr) != OCI_SUCCESS)
      return stream_failure(s, vya, "db_xml_fetch_column_doc: piece error (%d).\n");
    rc = db_vya_fetch(vya, 1);
    // Must follow the fetch, which fills the buffer and sets `length`; resizing earlier could move
    // or cut the room OCI writes to.
    whole->resize(have + std::min<size_t>(length, size_t(kXmlRereadPiece)));
  }
  if (rc != 0) return stream_failure(s, vya, "db_xml_fetch_column_doc: fetch error (%d).\n");
  return 0;
}

// The cache entry of the XML column `column` of `table`; -343 when it is none, -344
// when the table is none of the query's.
int32_t constrained(DB_STREAM* s, const DB_QUERYINFO& q, const VYRWCHAR* table, const VYRWCHAR* column,
                    XMLCOLUMN_CACHE_ENTRY* out) {
  // The column is looked up in its own table first and the table compared with the query's
  // afterwards, so a column that is not XML is reported as such even when its table is not in the
  // query.
  DB_INSTANCE* inst = s->common.instance;
  if (!table || !column) return QO_NOT_XML_COLUMN;
  const std::u16string qualified = db_xml_owned_table(inst, table);
  const VYRWCHAR* tables[] = {qualified.c_str()};
  int32_t count = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  int32_t rc = db_xml_cache_get_columns(inst, s, 1, &column, 1, tables, &count, &entries);
  if (rc == 0 && count == 0) rc = QO_NOT_XML_COLUMN;
  if (rc == 0) {
    *out = *entries[0];
    out->next = nullptr;
  }
  // Frees the array on success and failure alike. The entry was copied and its `next` cut, so *out
  // does not lead into the list it came from.
  std::free(entries);
  if (rc) return rc;
  for (int32_t t = 0; t < q.table_count; ++t) {
    const std::u16string named = db_xml_owned_table(inst, q.tables[t]);
    if (db_compare_names(inst, named.c_str(), qualified.c_str()) == 0) return 0;
  }
  return QO_XML_TABLE_NOT_IN_QUERY;
}

// The data table (owner.table) and data id of the named log file.
int32_t xml_logfile_rows(DB_INSTANCE* inst, const VYRWCHAR* name, OraXmlXpathPredicate* p) {
  DB_LOGFILE_INFO info{};
  // logfile_name is not set here. For a log file the client named it therefore stays empty, and
  // db_xml_free_stream_io, which deletes log files by that name, leaves the client's file alone.
  if (int32_t rc = DB_log_get_by_name(inst, name, &info)) return rc;
  // A log file in the shared data table names none of its own.
  p->logfile_data_table = db_make_logfile_data_table_name(inst, info);
  p->logfile_data_id = info.data_id;
  return 0;
}

// The value the client gets of a document's stored bytes.
int32_t hand_out(OraXmlIoColumn* c, const uint8_t* data, int32_t length, OraXmlDocValue* value) {
  // Nothing is copied for a compressed document: value->data points into the column's fetch or
  // long buffer and holds until that buffer is filled again.
  if (!(c->entry.xflags & DB_XML_UNCOMPRESSED)) {
    // The stored form carries the header written at insert: it goes out as fetched.
    value->data = data;
    value->length = length;
    return 0;
  }
  std::string converted;
  const bool text = c->entry.xflags & (DB_XML_DOC_TEXT | DB_XML_DOC_WIDE);
  if (text) {
    // The stored bytes are UTF-16, two to a unit: 12 bytes give 6 units. The copy also avoids
    // reading the byte buffer through a wider type.
    std::u16string wide(size_t(length) / 2, u'\0');
    std::memcpy(wide.data(), data, wide.size() * 2);
    // A stored terminator is not the document's.
    while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
    if (int32_t rc = db_xml_text_to_doc(wide, &converted)) return rc;
    // `data` now points into the local string, which must outlive the copy into client_buffer
    // below.
    data = reinterpret_cast<const uint8_t*>(converted.data());
    length = int32_t(converted.size());
  }
  // The header is built in front of the document in the column's own buffer, so the value holds
  // until the next document of this column is handed out.
  c->client_buffer.assign(size_t(length) + size_t(vyr::core::kXmlDocHeaderSize), 0);
  vyr::core::xml_doc_header_write(length, true, c->client_buffer.data());
  if (length > 0) std::memcpy(c->client_buffer.data() + vyr::core::kXmlDocHeaderSize, data, size_t(length));
  value->data = c->client_buffer.data();
  // The length leaves out the header, although `data` starts at it; db_xml_stream_query_value adds
  // the header size when it copies.
  value->length = length;
  return 0;
}

// The kind is read from the catalog once per column and kept in the record, as later calls find it
// already set.
int32_t known_storage_kind(DB_INSTANCE* inst, OraXmlIoColumn* c) {
  if (c->storage_kind == kXmlKindUnknown) {
    const std::u16string doc = db_make_xml_doc_table_name(c->entry.column_id, nullptr);
    // The owner is passed on its own, so the table name is made without one.
    if (int32_t rc = db_xml_get_doc_storage_kind(inst, c->entry.owner, doc.c_str(), &c->storage_kind)) return rc;
  }
  // The range test relies on the known kinds lying between kXmlKindBlob and kXmlKindNclob, with
  // kXmlKindUnknown outside.
  return c->storage_kind < kXmlKindBlob || c->storage_kind > kXmlKindNclob ? QO_INVALID_COLUMN_TYPE : 0;
}

}  // namespace

// Builds the record from the query's XPath, property and log-file searches and its selected XML
// columns. When there are none it returns 0 and leaves *io as it was, so the caller must set it to
// null beforehand. Once *io is set the caller owns the record, on an error too.
int32_t db_xml_query_init(DB_STREAM* s, const DB_QUERYINFO& q, OraXmlStreamIo** io) {
  if (!s || !io) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  try {
    auto x = std::make_unique<OraXmlStreamIo>();
    for (int32_t i = 0; i < q.xpath_count; ++i) {
      OraXmlXpathPredicate p;
      const DB_XPATH_SEARCH& e = q.xpath_searches[i];
      if (int32_t rc = constrained(s, q, e.table, e.column, &p.entry)) return rc;
      // A null expression becomes an empty one and is still compiled with the others.
      p.xpath = e.xpath ? e.xpath : u"";
      x->xpaths.push_back(std::move(p));
    }
    for (int32_t i = 0; i < q.property_count; ++i) {
      OraXmlPropertyFilter f;
      const DB_XML_PROPERTY_SEARCH& e = q.property_searches[i];
      if (int32_t rc = constrained(s, q, e.table, e.column, &f.entry)) return rc;
      f.value = e.property;
      x->properties.push_back(f);
    }
    // A log file of ids is a search already run: its rows join as a compiled XPath's.
    std::vector<OraXmlXpathPredicate> logs;
    for (int32_t i = 0; i < q.xml_log_count && q.xml_log_searches; ++i) {
      OraXmlXpathPredicate p;
      const DB_XML_LOG_SEARCH& e = q.xml_log_searches[i];
      if (int32_t rc = constrained(s, q, e.table, e.column, &p.entry)) return rc;
      // A log search must name its file: a null or empty name is refused before any lookup of the
      // log file.
      if (!e.logfile || !e.logfile[0]) return QO_INVALID_PARAM_VALUE;
      if (int32_t rc = xml_logfile_rows(inst, e.logfile, &p)) return rc;
      logs.push_back(std::move(p));
    }
    std::vector<std::u16string> tables;
    std::vector<const VYRWCHAR*> table_ptrs;
    for (int32_t t = 0; t < q.table_count; ++t) tables.push_back(db_xml_owned_table(inst, q.tables[t]));
    // The pointers are taken in a second loop, once `tables` has stopped growing; growth moves the
    // strings and would leave earlier pointers dangling.
    for (const std::u16string& t : tables) table_ptrs.push_back(t.c_str());
    int32_t count = 0;
    XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
    // The selected columns are looked up over all tables of the query in one call. Without columns
    // the lookup is skipped and count stays 0.
    int32_t rc = q.column_count > 0 ? db_xml_cache_get_columns(inst, s, q.column_count, q.columns,
                                                               int32_t(table_ptrs.size()), table_ptrs.data(), &count,
                                                               &entries)
                                    : 0;
    for (int32_t k = 0; rc == 0 && k < count; ++k) {
      x->columns.emplace_back();
      // The entry is copied into the record and its list link cut, so the array can be freed right
      // after the loop.
      x->columns.back().entry = *entries[k];
      x->columns.back().entry.next = nullptr;
    }
    std::free(entries);
    if (rc) return rc;
    if (x->columns.empty() && x->xpaths.empty() && x->properties.empty() && logs.empty()) return 0;
    *io = x.release();
    // The record is handed over before this step: compiling can create log files, and after a
    // failure the caller needs the record to have them deleted.
    if (!(*io)->xpaths.empty())
      if (int32_t rc2 = db_xml_xpath_compile_all(s, *io)) return rc2;
    // Appended only after the compile, which runs over all of io->xpaths. Added earlier, these
    // would be compiled as empty XPaths and their log data replaced.
    for (OraXmlXpathPredicate& p : logs) (*io)->xpaths.push_back(std::move(p));
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Turns each XPath into one of two forms: SQL text that joins the document table, or a log file
// whose ids are joined instead. S_add_xml_conditions tells them apart by whether p.sql is empty.
int32_t db_xml_xpath_compile_all(DB_STREAM* s, OraXmlStreamIo* io) {
  if (!s || !io) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  try {
    for (OraXmlXpathPredicate& p : io->xpaths) {
      DB_REGINFO reg{};
      const std::u16string table = std::u16string(p.entry.owner) + u"." + p.entry.table_name;
      if (int32_t rc = db_registration_get_by_name(inst, table.c_str(), &reg)) return rc;
      const std::u16string doc = db_make_xml_doc_table_name(p.entry.column_id, p.entry.owner);
      VYRWCHAR name[XPATH_LOGNAME_LEN] = {};
      SQL_STRING sql;
      db_sql_string_init(&sql);
      const int32_t rc = db_xpath_compile_query(s, inst, &reg, p.entry.column_id, p.entry.index.index_id,
                                                p.xpath.c_str(), name, &p.logfile_id, doc.c_str(), &sql);
      // Copied before the SQL string is freed; a null text becomes an empty string.
      p.sql = sql.text ? std::u16string(sql.text) : std::u16string();
      db_sql_string_free(&sql);
      p.logfile_name = name;
      // Tested only after the string is freed and the log file's name recorded, so a failure here
      // does not leak the text, and freeing the record still deletes the file.
      if (rc) return rc;
      // Ids that went to a log file are read from its data rows.
      if (p.sql.empty() && !p.logfile_name.empty())
        if (int32_t read = xml_logfile_rows(inst, p.logfile_name.c_str(), &p)) return read;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Slots of wide text are twice as large. Allocation and row offsets both take the size from here,
// so the two cannot disagree.
int32_t db_xml_fetch_slot_size(const XMLCOLUMN_CACHE_ENTRY& column) {
  return wide_text(column) ? 2 * kXmlFetchSlot : kXmlFetchSlot;
}

int32_t db_xml_size_fetch_slots(OraXmlStreamIo* io, int32_t rows) {
  if (!io || rows < 1) return QO_INVALID_PARAM_VALUE;
  try {
    for (OraXmlIoColumn& c : io->columns) {
      // One block holds the slots of all rows: with slots of 1000 bytes, row 3 starts at byte
      // 3000.
      c.fetch_buffer.assign(size_t(rows) * size_t(db_xml_fetch_slot_size(c.entry)), 0);
      c.lengths.assign(size_t(rows), 0);
      c.return_codes.assign(size_t(rows), 0);
      // An id of -1 stands for a row whose document id has not been fetched.
      c.ids.assign(size_t(rows), -1);
      c.rowids.assign(size_t(rows), std::u16string());
    }
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  // Set last, so when memory runs out the record does not claim rows that some column has no slots
  // for.
  io->rows = rows;
  return 0;
}

// Finds the kind from the described type of the XML_DOC column. A table without that column, or
// with another type in it, gives QO_INVALID_COLUMN_TYPE and leaves the kind unknown.
int32_t db_xml_get_doc_storage_kind(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* doc_table,
                                    int32_t* kind) {
  if (!inst || !doc_table || !kind) return QO_INVALID_POINTER;
  *kind = kXmlKindUnknown;
  DB_VYA_COLUMN* columns = nullptr;
  int32_t count = 0, is_view = 0;
  uint32_t object_id = 0;
  const int32_t rc = db_describe_table(inst, owner, doc_table, &columns, &count, &is_view, &object_id);
  // Running out of memory keeps its own code; other describe errors are reported as a DBMS error.
  if (rc == QO_OUT_OF_MEMORY) return rc;
  if (rc != 0) {
    std::free(columns);
    return QO_DB_IO_ERROR;
  }
  int32_t result = QO_INVALID_COLUMN_TYPE;
  for (int32_t i = 0; i < count; ++i) {
    if (db_wstr_casecmp(inst, columns[i].name, u"XML_DOC") != 0) continue;
    // CLOB and NCLOB share the type SQLT_CLOB, so the character set form has to tell them apart.
    if (columns[i].type == SQLT_BLOB) *kind = kXmlKindBlob, result = 0;
    else if (columns[i].type == SQLT_CLOB)
      *kind = columns[i].charset_form == SQLCS_NCHAR ? kXmlKindNclob : kXmlKindClob, result = 0;
    break;
  }
  std::free(columns);
  return result;
}

// Matches a described column to a column of the record and notes its place in the select list, by
// which the fetch methods look it up. Returns 1 when it matched, 0 otherwise, also for null input.
int32_t db_xml_set_column_position(DB_STREAM* stream, OraXmlStreamIo* io, const VYRWCHAR* qualified_column,
                                   int32_t position) {
  if (!stream || !io || !qualified_column) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  std::u16string owner, table, column;
  split_qualified(qualified_column, &owner, &table, &column);
  // A table given without an owner is the current user's. A bare column name leaves both parts
  // empty and is compared by column alone.
  if (!table.empty() && owner.empty()) owner = inst->current_user;
  for (OraXmlIoColumn& c : io->columns) {
    // Column names must be equal to the letter, while owner and table go through db_compare_names.
    if (column != c.entry.column_name) continue;
    if (!table.empty() && (db_compare_names(inst, table.c_str(), c.entry.table_name) != 0 ||
                           db_compare_names(inst, owner.c_str(), c.entry.owner) != 0))
      continue;
    c.position = position;
    return 1;
  }
  return 0;
}

// Hands out the document of one row already fetched into the slots. The value points into buffers
// of the column and holds until they are next filled.
int32_t db_xml_fetch_column_doc(DB_STREAM* stream, OraXmlStreamIo* io, int32_t stream_column, int32_t row,
                                OraXmlDocValue* value) {
  if (!stream || !io || !value) return QO_INVALID_POINTER;
  OraXmlIoColumn* c = nullptr;
  for (OraXmlIoColumn& k : io->columns)
    if (k.position == stream_column) c = &k;
  if (!c) return QO_NOT_XML_COLUMN;
  // Rows count from 0. The column's own size is tested besides io->rows, as the arrays below are
  // indexed without a check.
  if (row < 0 || row >= io->rows || size_t(row) >= c->lengths.size()) return QO_INVALID_PARAM_VALUE;
  DB_INSTANCE* inst = stream->common.instance;
  // Must come before the re-read, which picks its define type by the storage kind.
  if (int32_t rc = known_storage_kind(inst, c)) return rc;
  value->doc_id = c->ids[size_t(row)];
  try {
    // kXmlTruncated means that the document did not fit its slot, so the slot holds only its start
    // and the whole is read again by ROWID.
    if (c->return_codes[size_t(row)] == kXmlTruncated) {
      if (int32_t rc = reread(stream, *c, row, &c->long_buffer)) return rc;
      return hand_out(c, c->long_buffer.data(), int32_t(c->long_buffer.size()), value);
    }
    return hand_out(c, c->fetch_buffer.data() + size_t(row) * size_t(db_xml_fetch_slot_size(c->entry)),
                    c->lengths[size_t(row)], value);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Reads a document by its id instead of from a fetched row. An id without a row and a row with a
// NULL document both return 0 with *found 0; only the return code tells a failure from these.
int32_t db_xml_fetch_doc_by_id(DB_STREAM* stream, OraXmlStreamIo* io, int32_t stream_column, int32_t doc_id,
                               OraXmlDocValue* value, int32_t* found) {
  if (!stream || !io || !value || !found) return QO_INVALID_POINTER;
  *found = 0;
  OraXmlIoColumn* c = nullptr;
  for (OraXmlIoColumn& k : io->columns)
    if (k.position == stream_column) c = &k;
  if (!c) return QO_NOT_XML_COLUMN;
  DB_INSTANCE* inst = stream->common.instance;
  if (int32_t rc = known_storage_kind(inst, c)) return rc;
  value->doc_id = doc_id;
  try {
    // Prepared on first use and kept for the column, so later ids need only a new bind and
    // execute.
    if (!c->by_id) {
      c->by_id = new (std::nothrow) DB_VYA{};
      if (!c->by_id) return QO_OUT_OF_MEMORY;
      if (int32_t rc = db_vya_init(inst, c->by_id)) {
        // The initialisation failed, so the struct alone is deleted; resetting the pointer lets
        // the next call start afresh.
        delete c->by_id;
        c->by_id = nullptr;
        return rc;
      }
      c->by_id->bind_count = 1;
      c->by_id->define_count = 1;
      const std::u16string doc = db_make_xml_doc_table_name(c->entry.column_id, c->entry.owner);
      const std::u16string sql =
          u"SELECT " + doc + u".xml_doc FROM " + doc + u" WHERE " + doc + u"." + kXmlDocIdColumn + u" = :xml_id";
      if (db_vya_prepare_stmt(c->by_id, sql.c_str()) != 0) {
        const int32_t rc = stream_failure(stream, c->by_id, "db_xml_fetch_doc_by_id: prepare error (%d).\n");
        db_xml_free_statement(&c->by_id);
        return rc;
      }
    }
    DB_VYA* vya = c->by_id;
    // The bind takes the address of this local, so the bind is made again on each call before the
    // execute.
    int32_t bound = doc_id;
    int16_t ind = 0;
    if (db_vya_bind_by_name(vya, ":xml_id", &bound, 4, SQLT_INT, nullptr, nullptr) != 0)
      return stream_failure(stream, vya, "db_xml_fetch_doc_by_id: bind error (%d).\n");
    const uint16_t type = c->storage_kind == kXmlKindBlob ? SQLT_LBI : SQLT_LNG;
    if (db_vya_define_by_pos(vya, 1, nullptr, 0, type, &ind, nullptr, nullptr) != 0)
      return stream_failure(stream, vya, "db_xml_fetch_doc_by_id: define error (%d).\n");
    // Shares the column's long buffer with the re-read by ROWID, so a compressed document handed
    // out from there earlier is overwritten.
    std::vector<uint8_t>& whole = c->long_buffer;
    whole.clear();
    int32_t rc = db_vya_execute_stmt(vya, 1, kExecDefault);
    // The same piecewise loop as in reread: the buffer grows by a piece, and the trim waits for
    // the length the fetch sets.
    while (rc == kPieceFollows) {
      const size_t have = whole.size();
      whole.resize(have + size_t(kXmlRereadPiece));
      uint32_t length = uint32_t(kXmlRereadPiece);
      if (db_vya_set_piece(vya, whole.data() + have, length, &ind, &length, nullptr) != OCI_SUCCESS)
        return stream_failure(stream, vya, "db_xml_fetch_doc_by_id: piece error (%d).\n");
      rc = db_vya_fetch(vya, 1);
      whole.resize(have + std::min<size_t>(length, size_t(kXmlRereadPiece)));
    }
    // No row: the id names no document (the cleaning of orphans may have run).
    if (rc == kXmlNoData) return 0;
    if (rc != 0) return stream_failure(stream, vya, "db_xml_fetch_doc_by_id: fetch error (%d).\n");
    // The row exists but its document is NULL, which counts as not found.
    if (ind == -1) return 0;
    *found = 1;
    return hand_out(c, whole.data(), int32_t(whole.size()), value);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Reads the document ids that one business row holds in the XML columns of its table, in the order
// the column cache lists them. A NULL id becomes -1. `ids` is cleared first and filled only on
// success, so it stays empty for a table without XML columns and after an error.
int32_t db_xml_fetch_ids(DB_STREAM* stream, const std::u16string& table, const std::u16string& rowid_column,
                         int64_t row_id, std::vector<int32_t>* ids) {
  if (!stream || !ids) return QO_INVALID_POINTER;
  ids->clear();
  DB_INSTANCE* inst = stream->common.instance;
  const std::u16string qualified = db_xml_owned_table(inst, table);
  const VYRWCHAR* all = u"*";
  const VYRWCHAR* tables[] = {qualified.c_str()};
  int32_t count = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  if (int32_t rc = db_xml_cache_get_columns(inst, stream, 1, &all, 1, tables, &count, &entries)) {
    std::free(entries);
    return rc;
  }
  if (count == 0) {
    std::free(entries);
    return 0;
  }
  try {
    std::u16string sql = u"SELECT ";
    // For columns A and B this gives "SELECT A, B", and the defines below follow the same order.
    for (int32_t k = 0; k < count; ++k) sql += (k ? u", " : u"") + std::u16string(entries[k]->column_name);
    sql += u" FROM " + qualified + u" WHERE " + rowid_column + u" = :row_id";
    // The names are in the SQL text by now and the loops below need just `count`, so the entries
    // can go.
    std::free(entries);
    // Sized before the defines, since OCI keeps the addresses of the elements and the vectors must
    // not move until the execute is done.
    std::vector<int32_t> values(size_t(count), -1);
    std::vector<int16_t> nulls(size_t(count), 0);
    DB_VYA vya;
    if (int32_t rc = db_vya_init(inst, &vya)) return rc;
    vya.bind_count = 1;
    vya.define_count = count;
    // Takes the error from the statement before freeing it, so the returns after a failed call
    // below need no clean-up of their own.
    auto failed = [&]() {
      std::fprintf(stderr, "db_xml_fetch_ids: Execute/Fetch error %d.\n\n", vya.last_status);
      const int32_t rc = stream_failure(stream, &vya, "db_xml_fetch_ids: Execute/Fetch error %d.\n\n");
      db_vya_free(&vya);
      return rc;
    };
    // Row ids are 64 bits wide: the bind gives 8 bytes, while the document ids are defined with 4.
    int64_t bound = row_id;
    if (db_vya_prepare_stmt(&vya, sql.c_str()) != 0) return failed();
    for (int32_t k = 0; k < count; ++k)
      if (db_vya_define_by_pos(&vya, k + 1, &values[size_t(k)], 4, SQLT_INT, &nulls[size_t(k)], nullptr, nullptr) != 0)
        return failed();
    if (db_vya_bind_by_name(&vya, ":row_id", &bound, 8, SQLT_INT, nullptr, nullptr) != 0) return failed();
    // No row (ORA-01403) is a failure too: the caller deletes a row it named.
    if (db_vya_execute_stmt(&vya, 1, kExecExactFetch) != 0) return failed();
    db_vya_free(&vya);
    for (int32_t k = 0; k < count; ++k)
      if (nulls[size_t(k)] == -1) values[size_t(k)] = -1;
    *ids = std::move(values);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Takes the address of the pointer so that it can null it, which makes a second call on the same
// pointer do nothing.
void db_xml_free_statement(DB_VYA** vya) {
  if (!*vya) return;
  db_vya_free(*vya);
  delete *vya;
  *vya = nullptr;
}

// Frees what the record owns: log files, statements, the deflate state and last the record through
// which they are reached. A null record is accepted, so callers can pass what a failed
// db_xml_query_init left.
void db_xml_free_stream_io(OraXmlStreamIo* io, DB_INSTANCE* inst) {
  if (!io) return;
  // Without an instance the log files cannot be deleted and are left. A name is present only for
  // searches compiled here, and the result of the deletion does not stop the rest.
  if (inst)
    for (const OraXmlXpathPredicate& p : io->xpaths)
      if (!p.logfile_name.empty()) DB_log_delete(inst, p.logfile_name.c_str());
  for (OraXmlIoColumn& c : io->columns)
    for (DB_VYA** v : {&c.reread, &c.by_id, &c.insert, &c.index_insert, &c.update, &c.remove, &c.index_update_insert,
                       &c.index_delete, &c.shared_test})
      db_xml_free_statement(v);
  if (io->deflate) MUB_deflate_end(io->deflate);
  delete io;
}

}  // namespace vyr::ora
