// The XML state of a DB2 stream: the CLI family's bodies with DB2's names and texts. The
// state lives in the stream's XML part, released with the stream's other parts; the
// edit streams reach the document writes through the hooks registered here.
#include "xml/db2_xml_stream.h"

#include <sqlext.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "logfile/db2_log.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_stream_xml.h"
#include "tables/db2_table_describe.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/db2_xml_cleanup.h"
#include "xml/db2_xml_columns.h"
#include "xml/db2_xml_documents.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

// The one type kept in the stream's kXmlBuffers slot. The casts back from the slot name this same
// type, so nothing else may be stored there. In this code target and key are filled by
// xs_update_set_up and read by xs_current_ids; a state made on another path has them empty.
struct Db2XmlStreamPart : vyr::cli::StreamXml {
  // A one-row update's table and the column its row is found by.
  U target, key;
};

void xs_release_xml(DB_STREAM* s, int32_t, int32_t) { db_xml_free_stream_io(s); }

// Built during static initialisation, it ties the slot to its release function, so that ending a
// stream's parts also goes through db_xml_free_stream_io and its log file cleanup.
const Db2StreamPartRegistration kXsXmlRelease(Db2StreamPart::kXmlBuffers, xs_release_xml);

// The slot owns a single state, so the old one is released first; overwriting the pointer would
// leak it together with its log files. If the allocation fails, the slot is left null and the
// caller gets null.
vyr::cli::StreamXml* xs_install_new(DB_STREAM* s) {
  db_xml_free_stream_io(s);
  auto* x = new (std::nothrow) Db2XmlStreamPart();
  s->parts[size_t(Db2StreamPart::kXmlBuffers)] = x;
  return x;
}

int xs_compare(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); }

// A name that cannot be parsed counts as not naming the table instead of raising an error. Table
// and owner must both match under DB2's name comparison.
bool xs_names_table(DB_INSTANCE* inst, const U& name, const DB_REGINFO& reg) {
  TableName t;
  if (db_parse_table_name(inst, name, vyr::core::wstr(inst->current_user), true, &t) != 0) return false;
  return db_compare_names(t.table.c_str(), reg.table_name) == 0 && db_compare_names(t.owner.c_str(), reg.owner) == 0;
}

// Validity is judged by the parsed result: a name without a column part is invalid, while empty
// database, owner or table parts are passed on as they are.
int xs_parse_column(DB_INSTANCE* inst, std::u16string_view name, std::u16string_view owner, bool want_database,
                 vyr::cli::XmlColumnNameParts* out) {
  ColumnName n;
  db_parse_column_name(inst, name, owner, want_database, &n);
  *out = {n.database, n.owner, n.table, n.column};
  return n.column.empty() ? int(QO_INVALID_NAME) : 0;
}

// A column's last part, without its quotes.
U xs_last_part(const VYRWCHAR* name) {
  U s = vyr::core::wstr(name);
  // For S.T."Doc" the cut after the last dot leaves "Doc" in quotes, and unquoting gives Doc. A
  // name without a dot is kept whole.
  const size_t dot = s.rfind(u'.');
  if (dot != U::npos) s = s.substr(dot + 1);
  return db_unquote_identifier(s);
}

// Names are appended to what the list already holds, and the column ids are dropped. The list may
// have grown even when an error is returned, so the result code has to be tested first.
int xs_registration_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<U>* names) {
  std::vector<std::pair<int32_t, U>> columns;
  const int rc = db_xml_registration_columns(inst, reg.registration_id, &columns);
  for (const auto& c : columns) names->push_back(c.second);
  return rc;
}

// The callbacks through which the shared CLI code reaches DB2's names and this stream's slot.
// Since state, release and install_new all work on the same slot, they have to be changed
// together.
const vyr::cli::XmlQueryPolicy kXsPolicy = [] {
  vyr::cli::XmlQueryPolicy p{};
  p.columns_table = [](DB_INSTANCE* i) { return db_make_system_table_name(i, SystemTable::kXmlColumns); };
  p.compare_names = xs_compare;
  p.names_table = xs_names_table;
  p.current_user = [](DB_INSTANCE* i) { return vyr::core::wstr(i->current_user); };
  p.parse_column = xs_parse_column;
  p.doc_table = [](const DB_REGINFO& reg, int32_t id) { return db_xml_doc_table(reg.owner, id); };
  p.state = db_stream_xml;
  p.release = db_xml_free_stream_io;
  p.install_new = xs_install_new;
  // A document id is fetched as an integer; DB2's own XML type as binary.
  p.native_column = [](DB_STREAM* s, int16_t position) {
    // Positions count from 0: with 3 described columns, 0 to 2 are looked up and 3 is answered
    // with false. A stream without buffer types has no native columns.
    return s->buffer_types && position >= 0 && position < s->described_columns &&
           s->buffer_types[position] == SQL_C_BINARY;
  };
  p.log_table = [](DB_INSTANCE* i, const DB_LOGFILE_INFO& log, U* out) {
    *out = db_log_data_table(i, log);
    return 0;
  };
  p.idx_table = [](const DB_REGINFO& reg, int32_t id) { return db_xml_idx_table(reg.owner, id); };
  p.last_part = xs_last_part;
  p.quote = [](const U& name) { return db_delimited_identifier(name); };
  p.registered_table = db_xml_business_table;
  p.registration_columns = xs_registration_columns;
  return p;
}();

// "<text> IN (?,?, ... ?<close>"
U xs_id_list(int32_t k, const char16_t* close) {
  // With k = 3 and " )" as the close this gives " IN (?,?,? )", and with k = 1 " IN (? )". The
  // bracket is closed by the last marker, so k must be at least 1.
  U s = u" IN (";
  for (int32_t i = 0; i < k; ++i) s += i + 1 < k ? U(u"?,") : u"?" + U(close);
  return s;
}

int xs_prepare_index_insert(DB_INSTANCE* inst, const U& idx_table, vyr::odbc::CliCursor* insert, DB_STREAM* s, bool) {
  return db_xml_prepare_index_insert(inst, idx_table, insert, s);
}

int xs_insert_tag_values(DB_INSTANCE* inst, const DB_XML_TAG_VALUE_LIST& values, int32_t doc_id,
                      const DB_XMLINDEX_INFO& index, vyr::odbc::CliCursor& insert) {
  return vyr::cli::db_xml_insert_tag_values(
      inst, values, doc_id, index, insert,
      [](const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b); });
}

// The column name is delimited here because it is spliced into the statement text; a name that
// cannot be delimited comes back empty and is refused. The row id column is left unnamed, as the
// query does not use it.
int xs_multiply_used(DB_INSTANCE* inst, DB_STREAM* s, const U& business, const U& adds, const U&,
                  const VYRWCHAR* xml_column, int32_t id, bool prepare, vyr::odbc::CliCursor& statement, bool* used) {
  const U column = db_delimited_identifier(vyr::core::wstr(xml_column));
  if (column.empty()) return QO_INVALID_NAME;
  return db_is_xml_multiply_used(inst, s, business, adds, column, id, prepare, statement, used);
}

// The entries are matched to the host's members by position. The last three lambdas share one
// signature, so swapping them would still compile and would aim the statement at the wrong table
// or action.
const vyr::cli::StreamXmlHost kXsHost{
    db_stream_xml,
    [](DB_STREAM* s, const DB_REGINFO& reg, int16_t count, const DB_COLUMN_DEF* defs) {
      return vyr::cli::xml_stream_cache_init(kXsPolicy, s, reg, count, defs);
    },
    xs_prepare_index_insert,
    xs_insert_tag_values,
    db_xml_set_doc_property,
    db_xml_get_new_doc_id,
    xs_multiply_used,
    [](const vyr::cli::StreamXmlColumn& c) {
      return u"INSERT INTO " + c.doc_table + u" (vyr_xml_id, doc_property, xml_doc, xml_doc_val) VALUES (?,?,?,?)";
    },
    [](const vyr::cli::StreamXmlColumn& c, int32_t k) {
      // The markers run xml_doc, doc_property, xml_doc_val and then the ids, whereas the INSERT
      // above has the id first and doc_property before xml_doc. Values bound by position have to
      // follow each statement's own order.
      return u"UPDATE " + c.doc_table + u" SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id" +
             xs_id_list(k, u" )");
    },
    [](const vyr::cli::StreamXmlColumn& c, int32_t k) {
      return u"DELETE FROM " + c.doc_table + u" WHERE vyr_xml_id" + xs_id_list(k, u" )");
    },
    [](const vyr::cli::StreamXmlColumn& c, int32_t k) {
      return u"DELETE FROM " + c.idx_table + u" WHERE vyr_xml_id" + xs_id_list(k, u")");
    },
};

// The edit's described columns with the registration's XML columns (integers holding
// document ids) marked as XML, then the state made for them.
int xs_set_up(DB_STREAM* s, const DB_REGINFO& reg, const std::vector<DB_COLUMN_DEF>& defs) {
  DB_INSTANCE* inst = s->common.instance;
  if (reg.object_flags & DB_REG_NATIVE_XML) return 0;
  // The marking changes the definitions it is given, so it works on a copy and the caller's
  // description of the edit stays as it was.
  std::vector<DB_COLUMN_DEF> marked = defs;
  if (int rc = db_table_mark_xml_columns(inst, reg, int16_t(marked.size()), marked.data())) return rc;
  return vyr::cli::stream_xml_prepare_inserts(kXsHost, s, reg, int16_t(marked.size()), marked.data());
}

// Writes the row's documents first and then reports their ids, so the row can be stored with them.
// It needs the state that xs_set_up leaves on the stream.
int xs_insert_docs(DB_STREAM* s, const int16_t* indicators, void* const* values, std::vector<int32_t>* ids) {
  if (int rc = vyr::cli::stream_xml_insert_row_docs(kXsHost, s, indicators, values)) return rc;
  const vyr::cli::StreamXml* x = db_stream_xml(s);
  for (const auto& c : x->columns) {
    if (c->stream_column < 0) continue;
    // The ids are indexed by stream column, not by XML column. If the one XML column is stream
    // column 2 and the list is empty, it grows to 3 entries, 0, 0 and the document id; columns
    // without documents keep 0.
    if (ids->size() <= size_t(c->stream_column)) ids->resize(size_t(c->stream_column) + 1, 0);
    (*ids)[size_t(c->stream_column)] = c->doc_id;
  }
  return 0;
}

int xs_update_set_up(DB_STREAM* s, const DB_REGINFO& reg, const std::vector<U>& columns, const U& target,
                     const U& key) {
  DB_INSTANCE* inst = s->common.instance;
  if (reg.object_flags & DB_REG_NATIVE_XML) return 0;
  std::vector<DB_COLUMN_DEF> defs(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    // Just the names are known here, so each column is described as an integer, the form in which
    // the table holds a document id, before the registration's XML columns are marked.
    defs[i].type = DB_CT_INTEGER;
    vyr::core::wcopy(defs[i].name, DB_COLUMN_NAME_LEN, xs_last_part(columns[i].c_str()));
  }
  if (int rc = db_table_mark_xml_columns(inst, reg, int16_t(defs.size()), defs.data())) return rc;
  if (int rc = vyr::cli::xml_stream_cache_init(kXsPolicy, s, reg, int16_t(defs.size()), defs.data())) return rc;
  // Target and key are stored after the cache is initialised, because that step can install a
  // fresh part through xs_install_new and values set earlier would be lost with the old one. The
  // test covers a stream left without a state.
  if (auto* x = static_cast<Db2XmlStreamPart*>(db_stream_xml(s))) {
    x->target = target;
    x->key = key;
  }
  return 0;
}

// An empty document counts as no value: a length of 0 is treated like a NULL indicator or a null
// pointer, so xs_update_docs stores 0 for the column.
bool xs_has_value(const vyr::cli::StreamXmlColumn& c, const int16_t* indicators, void* const* values) {
  const int32_t i = c.stream_column;
  if (i < 0 || indicators[i] == DB_IND_NULL || !values[i]) return false;
  const auto* v = static_cast<const DB_BLOB_VALUE*>(values[i]);
  return v->length > 0 && v->data;
}

// The row's current document ids, one per column (-1: none, or no such row).
int xs_current_ids(DB_STREAM* s, const Db2XmlStreamPart& x, int64_t row_id, std::vector<int32_t>* out) {
  DB_INSTANCE* inst = s->common.instance;
  // Filled with -1 up front, so a missing row, a NULL and an id of 0 or less all end up the same
  // way, and the result has one entry per XML column.
  out->assign(x.columns.size(), -1);
  U sql = u"SELECT ";
  for (size_t k = 0; k < x.columns.size(); ++k) {
    const U column = db_delimited_identifier(vyr::core::wstr(x.columns[k]->info.column_name));
    if (column.empty()) return QO_INVALID_NAME;
    sql += (k ? u", " : u"") + column;
  }
  // Target and key go into the text as given, so they must already be written as a statement names
  // them. The row id is bound through the single marker.
  sql += u" FROM " + x.target + u" WHERE " + x.key + u" = ?";
  const int32_t pairs[] = {DB_CT_INT64, 8};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, s, sql, 1, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt64(1, 0, row_id);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  // The execute has already moved to the first row, which is why the columns are read without a
  // fetch. Result columns count from 1, hence k + 1.
  for (size_t k = 0; rc == 0 && k < x.columns.size(); ++k) {
    int null = 0;
    int32_t id = 0;
    if ((rc = c.getInt(int16_t(k + 1), &null, &id)) == 0 && !null && id > 0) (*out)[k] = id;
  }
  if (rc) {
    // The cursor's error is copied to the stream before returning, since the cursor is local and
    // its error goes with it.
    db_cli_set_stream_xerr(s, db_cli_record(c.lastError(), SQL_ERROR));
    return rc;
  }
  c.close();
  return 0;
}

// Runs before the row's own update and fills in the ids it will store. Say the current ids are 7,
// -1 and 9, and the new row has values for the first two columns: the first keeps 7, the second
// gets a new id and an inserted document, and the third becomes 0. Documents 7 and 9 stay recorded
// in their columns' ids for xs_update_after.
int xs_update_docs(DB_STREAM* s, int64_t row_id, const int16_t* indicators, void* const* values,
                   std::vector<int32_t>* ids) {
  auto* x = static_cast<Db2XmlStreamPart*>(db_stream_xml(s));
  DB_INSTANCE* inst = s->common.instance;
  std::vector<int32_t> current;
  if (int rc = xs_current_ids(s, *x, row_id, &current)) return rc;
  bool any_new = false;
  for (size_t k = 0; k < x->columns.size(); ++k) {
    vyr::cli::StreamXmlColumn& col = *x->columns[k];
    const size_t i = size_t(col.stream_column);
    if (ids->size() <= i) ids->resize(i + 1, 0);
    // The state is reused from row to row, so the previous row's id and id list are cleared before
    // this row's are set; otherwise they would carry over into the writes below.
    col.doc_id = 0;
    col.ids.clear();
    col.has_ids = current[k] > 0;
    if (col.has_ids) col.ids = {current[k]};
    const bool value = xs_has_value(col, indicators, values);
    // A document the row has keeps its id: it is rewritten (or deleted) after the row.
    if (!value || col.has_ids) {
      (*ids)[i] = value ? current[k] : 0;
      continue;
    }
    // The insert statements are prepared when a column first needs a new document, so updates that
    // just rewrite existing ones do without them. The columns are already in the state, so no
    // definitions are passed.
    if (!col.insert_ready)
      if (int rc = vyr::cli::stream_xml_prepare_inserts(kXsHost, s, x->registration, 0, nullptr)) return rc;
    // The 64-bit result carries either a negative error code or an id. Zero is refused because it
    // stands for no document in the ids, and anything above 2147483647 would not fit the 32-bit
    // doc_id.
    const int64_t id = db_xml_get_new_doc_id(inst, x->registration.registration_id, col.info.column_name, 1);
    if (id < 0) return int(id);
    if (id == 0 || id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    col.doc_id = int32_t(id);
    (*ids)[i] = col.doc_id;
    any_new = true;
  }
  // One call after the loop, when each column's id is known; it is skipped if no column got a new
  // document.
  return any_new ? vyr::cli::stream_xml_execute_insert(kXsHost, s, indicators, values) : 0;
}

// Runs after the row's update and after xs_update_docs, whose has_ids and ids it relies on. With
// no earlier document in the row there is nothing to rewrite or delete.
int xs_update_after(DB_STREAM* s, const int16_t* indicators, void* const* values) {
  vyr::cli::StreamXml* x = db_stream_xml(s);
  bool any = false, ready = true;
  for (const auto& c : x->columns) {
    any = any || c->has_ids;
    const int16_t kind = indicators[c->stream_column] == DB_IND_NULL ? DB_IND_NULL : DB_IND_VALUE;
    // The prepared statements fit one id per column and one kind of change, value or NULL. If the
    // last row set a column to a value and this one sets it to NULL, the kinds differ and they are
    // prepared again.
    ready = ready && c->update_ids == 1 && c->update_indicator == kind;
  }
  if (!any) return 0;
  if (!ready)
    if (int rc = vyr::cli::stream_xml_prepare_update_by_ids(kXsHost, s, 1, indicators)) return rc;
  return vyr::cli::stream_xml_execute_update(kXsHost, s, indicators, values);
}

int xs_delete_init(DB_INSTANCE* inst, const DB_REGINFO& reg, vyr::cli::XmlDeleteContext* x) {
  return vyr::cli::xml_delete_context_load(db_xml_orphan_policy(), inst, reg,
                                           db_delimited_identifier(vyr::core::wstr(reg.rowid_column)), x);
}

// The column must arrive as a plain name, because xs_multiply_used delimits it before building the
// statement.
const vyr::cli::XmlDocCleanupCalls kXsCleanup{
    [](DB_INSTANCE* inst, DB_STREAM* s, const U& business, const U& adds, const U& rowid, const U& column,
       int32_t id, bool prepare, vyr::odbc::CliCursor& statement, bool* used) {
      return xs_multiply_used(inst, s, business, adds, rowid, column.c_str(), id, prepare, statement, used);
    },
    [](DB_INSTANCE* inst, const U& doc_table, int32_t placeholders, const std::vector<int32_t>& ids,
       vyr::odbc::CliCursor& statement, bool* prepared) {
      return vyr::cli::xml_delete_docs_by_ids(db_xml_orphan_policy(), inst, doc_table, placeholders, ids, statement,
                                              prepared);
    }};

// A state that belongs to a query answers false even if it lists columns, so it is not taken for
// an edit's state.
bool xs_has_columns(DB_STREAM* s) {
  const vyr::cli::StreamXml* x = db_stream_xml(s);
  return x && !x->query && !x->columns.empty();
}

bool xs_is_column(DB_STREAM* s, int32_t column) { return vyr::cli::stream_xml_column_at(kXsHost, s, column) != nullptr; }

// For a column without product-stored XML the caller's id is left untouched, so the return value
// has to be tested before the id is used.
bool xs_doc_id_at(DB_STREAM* s, int32_t column, int32_t* id) {
  const vyr::cli::StreamXmlColumn* c = vyr::cli::stream_xml_column_at(kXsHost, s, column);
  if (c) *id = c->doc_id;
  return c != nullptr;
}

int xs_state_update_init(DB_STREAM* s, const DB_REGINFO& reg, int16_t count, const DB_COLUMN_DEF* defs,
                         std::vector<U>* names) {
  if (reg.object_flags & DB_REG_NATIVE_XML) return 0;
  if (int rc = vyr::cli::xml_stream_cache_init(kXsPolicy, s, reg, count, defs)) return rc;
  if (const vyr::cli::StreamXml* x = db_stream_xml(s))
    for (const auto& c : x->columns) names->push_back(vyr::core::wstr(c->info.column_name));
  return 0;
}

// Matched to the hook members by position. An insert calls xs_set_up once and then xs_insert_docs
// per row; an update calls xs_update_set_up, then xs_update_docs before and xs_update_after
// following each row's change.
const Db2StreamXmlHooks kXsHooks{
    xs_set_up,
    xs_insert_docs,
    xs_update_set_up,
    xs_update_docs,
    xs_update_after,
    xs_delete_init,
    [](DB_INSTANCE* inst, DB_STREAM* s, vyr::cli::XmlDeleteContext* x) {
      return vyr::cli::xml_collect_unused_doc_ids(inst, s, kXsCleanup, x);
    },
    [](DB_INSTANCE* inst, vyr::cli::XmlDeleteContext* x) { return vyr::cli::xml_delete_collected_docs(inst, kXsCleanup, x); },
    xs_state_update_init,
    [](DB_STREAM* s) {
      const vyr::cli::StreamXml* x = db_stream_xml(s);
      return x ? x->columns.size() : size_t(0);
    },
    [](DB_STREAM* s, const U& business, const U& adds, const U& rowid, const int32_t* current, bool other,
       const int16_t* ind, void* const* values, bool* in_place) {
      return vyr::cli::stream_xml_update_state_docs(kXsHost, s, business, adds, rowid, current, other, ind, values,
                                                    in_place);
    },
    [](DB_STREAM* s, const int16_t* ind, void* const* values) {
      return vyr::cli::stream_xml_execute_update(kXsHost, s, ind, values);
    },
    xs_has_columns,
    xs_is_column,
    xs_doc_id_at};
const Db2StreamXmlRegistration kXsHooksRegistration(&kXsHooks);

}  // namespace

const vyr::cli::XmlQueryPolicy& db_xml_query_policy() { return kXsPolicy; }
const vyr::cli::StreamXmlHost& db_xml_stream_host() { return kXsHost; }

// The pointer is borrowed from the stream. It dangles once db_xml_free_stream_io or xs_install_new
// has run, so it must be fetched again after any call that may rebuild the state.
vyr::cli::StreamXml* db_stream_xml(DB_STREAM* s) {
  return s ? static_cast<Db2XmlStreamPart*>(s->parts[size_t(Db2StreamPart::kXmlBuffers)]) : nullptr;
}

void db_xml_free_stream_io(DB_STREAM* s) {
  if (!s) return;
  auto* x = static_cast<Db2XmlStreamPart*>(s->parts[size_t(Db2StreamPart::kXmlBuffers)]);
  // The slot is emptied before the state is taken apart, so a second release finds null and does
  // nothing.
  s->parts[size_t(Db2StreamPart::kXmlBuffers)] = nullptr;
  if (!x) return;
  // The log files of a query's XPath conditions live as long as the state.
  if (s->common.instance)
    for (const vyr::cli::StreamXmlXpathColumn& c : x->xpaths)
      if (!c.logfile_name.empty()) DB_log_delete(s->common.instance, c.logfile_name.c_str());
  // Deleted last, because the loop above still reads the log file names out of it.
  delete x;
}

int64_t db_xml_get_new_doc_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column, int32_t count) {
  if (!inst || !inst->common.hooks.xml_id_range_get) return QO_FAILURE;
  return inst->common.hooks.xml_id_range_get(inst->common.hooks.server_context, registration_id, column, count);
}

// Decides by looking for a second row instead of counting. UNION ALL keeps equal rows apart. If
// document 7 is in one business row and one adds row, the execute lands on the first and the fetch
// finds the second, so it is used more than once; with a single row the fetch runs out and the
// answer stays false.
int db_is_xml_multiply_used(DB_INSTANCE* inst, DB_STREAM* s, const U& business, const U& adds, const U& column,
                            int32_t id, bool prepare, vyr::odbc::CliCursor& statement, bool* used) {
  if (!inst || !used) return QO_INVALID_POINTER;
  *used = false;
  // The cursor's error is copied to the connection before the reset. The statement is no longer
  // prepared after a failure, so the next call has to ask for preparation.
  auto fail = [&](int rc) {
    db_instance_set_cursor_xerr(inst, statement.lastError());
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_is_xml_multiply_used() error (%d).\n", rc);
    statement.reset();
    return rc;
  };
  // Without prepare, the table and column arguments are ignored and the statement from an earlier
  // call runs again, so it must have been made for the same tables and column.
  if (prepare) {
    statement.reset();
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
    // On the primary connection: the rows of its own open work count too.
    if (int rc = statement.prepareParamsKind(inst, s,
                                             u"SELECT " + column + u",0 as VYR_STATE_ID_W FROM " + business +
                                                 u" WHERE " + column + u" = ? UNION ALL SELECT " + column +
                                                 u",VYR_STATE_ID FROM " + adds + u" WHERE " + column + u" = ?",
                                             2, pairs, true, vyr::odbc::kCursorPrimary))
      return fail(rc);
  }
  // Each half of the union has its own marker, and both take the same document id.
  int rc = statement.setInt(1, 0, id);
  if (rc == 0) rc = statement.setInt(2, 0, id);
  if (rc == 0) rc = statement.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc == 0) rc = statement.fetch();  // the second row
  if (rc == 0) *used = true;
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return fail(rc);
  // Two rows settle the answer, so the rest are dropped and the kept statement can be executed for
  // the next id.
  statement.flushResults();
  return 0;
}

int db_xml_fetch_ids(DB_STREAM* s, const DB_REGINFO& reg, const VYRWCHAR* row_id_column, int64_t row_id,
                     std::vector<int32_t>* ids) {
  bool found = false;
  const int rc = vyr::cli::xml_stream_fetch_ids(kXsPolicy, s, reg, row_id_column, row_id, ids, &found);
  // A row that is not there has no documents: one -1 per column.
  if (rc == 0 && !found)
    if (const vyr::cli::StreamXml* x = db_stream_xml(s)) ids->assign(x->columns.size(), -1);
  return rc;
}

}  // namespace vyr::db2
