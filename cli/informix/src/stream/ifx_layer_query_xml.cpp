/*
 * Turns a layer query's XML searches into SQL conditions and reads the documents of its selected
 * XML columns. An XPath search becomes a condition on the column's document table or a log file of
 * matching ids; the client's log files and property searches become subselects on the same column.
 * After the describe, integer columns that hold document ids are marked as XML and recorded with
 * their document table. For a row, the recorded position leads to that table, and a cursor
 * prepared at first use fetches the document by its id.
 */
#include "stream/ifx_layer_query_xml.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "logfile/ifx_log.h"
#include "stream/ifx_layer_query.h"
#include "vyr/common/log_files.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/xml.h"
#include "vyr/backend_api.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/common/blob_value_copy.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ifx_xml_tables.h"
#include "xml/ifx_xpath_sql.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The column's cache entry with its index and tags, which the compiler types its terms
// by; one the cache holds already is kept.
int cache_column(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& info,
                 const DB_XMLINDEX_INFO* index) {
  if (db_xml_cached_column(inst, info.column_id)) return 0;
  XMLCOLUMN_CACHE_ENTRY* e = nullptr;
  if (int rc = db_xml_cache_store(inst, reg.database_name, reg.owner, reg.table_name, info.column_name,
                                  info.column_id, info.index_id, reg.registration_id, info.minimum_id,
                                  info.config_keyword, info.xflags, &e))
    return rc;
  // The store reads the column's index with its tags itself.
  if (!index || !e || e->index.tags) return 0;
  e->index.index_id = index->index_id;
  e->index.index_type = index->index_type;
  if (index->tag_count <= 0) return 0;
  // The tags are copied because the caller frees the index and its own tags as soon as this
  // returns.
  auto* tags = static_cast<DB_XMLINDEX_TAG*>(std::malloc(sizeof(DB_XMLINDEX_TAG) * size_t(index->tag_count)));
  if (!tags) return QO_OUT_OF_MEMORY;
  for (int32_t i = 0; i < index->tag_count; ++i) tags[i] = index->tags[i];
  e->index.tags = tags;
  e->index.tag_count = index->tag_count;
  return 0;
}

// A searched XML column of one of the query's tables, as the condition names it.
struct SearchedColumn {
  DB_REGINFO reg{};
  DB_XMLCOLUMN_INFO info{};
  Text qualified;  // the column as the query's statement names it
  Text doc;        // its document table
};

// Checks that the table is registered with XML and belongs to the query, caches the column for the
// XPath compiler, then gives the names the condition is written with. All three kinds of search go
// through here.
int searched_column(DB_STREAM* s, const VYRWCHAR* table_name, const VYRWCHAR* column_name, const QuerySpec& q,
                    SearchedColumn* out) {
  DB_INSTANCE* inst = s->common.instance;
  if (!table_name || !column_name) return QO_INVALID_POINTER;
  // An unregistered table and a registered one without XML get the same code.
  if (!db_registration_by_name(inst, vyr::core::wstr(table_name), &out->reg) || !(out->reg.object_flags & DB_REG_XML))
    return QO_NOT_XML_COLUMN;
  const QueryTable* table = nullptr;
  for (const QueryTable& t : q.tables)
    if (vyr::core::wequal_nocase(t.owner, vyr::core::wstr(out->reg.owner)) &&
        vyr::core::wequal_nocase(t.table, vyr::core::wstr(out->reg.table_name)))
      table = &t;
  if (!table) return QO_XML_TABLE_NOT_IN_QUERY;
  DB_XMLINDEX_INFO* index = nullptr;
  if (int rc = DB_xmlcolumn_get_info(inst, &out->reg, column_name, &out->info, &index)) return rc;
  int rc = cache_column(inst, out->reg, out->info, index);
  // Released before the result is tested, so both outcomes free it.
  if (index) DB_xmlindex_free_tags(index), std::free(index);
  if (rc) return rc;
  // The column's name goes into the statement's text.
  const Text column = vyr::core::wstr(out->info.column_name);
  if (!db_plain_name(column)) return QO_INVALID_NAME;
  out->qualified = db_query_table_name(*table) + u"." + column;
  out->doc = db_xml_column_tables(inst, out->info, &out->reg).doc;
  return 0;
}

// " IN (SELECT vyr_row_id FROM <data table> [WHERE logfile_data_id = <id>])": the ids a
// log file lists.
Text log_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  Text ids = u" IN (SELECT vyr_row_id FROM " + db_log_data_table(inst, log);
  if (vyr::common::db_log_has_data_id(log)) ids += u" WHERE logfile_data_id = " + db_xml_number(log.data_id);
  return ids + u")";
}

// The compiler answers with a condition over the document table or with the name of a log file of
// matching ids. An answer with neither is refused as not supported.
int one_condition(DB_STREAM* s, const DB_XPATH_SEARCH& x, const QuerySpec& q, Text* out, std::vector<Text>* logs) {
  DB_INSTANCE* inst = s->common.instance;
  SearchedColumn c;
  if (int rc = searched_column(s, x.table, x.column, q, &c)) return rc;
  const DB_REGINFO& reg = c.reg;
  const DB_XMLCOLUMN_INFO& info = c.info;
  const Text& doc = c.doc;
  int rc = 0;
  VYRWCHAR logfile[XPATH_LOGNAME_LEN] = {};
  int64_t log_id = 0;
  SQL_STRING sql;
  db_sql_string_init(&sql);
  rc = db_xpath_compile_query(s, inst, &reg, info.column_id, info.index_id, x.xpath, logfile, &log_id, doc.c_str(),
                              &sql);
  // Copied out first, since the string is freed on the next line whether or not the compile
  // succeeded.
  const Text condition = sql.text ? Text(sql.text) : Text();
  db_sql_string_free(&sql);
  if (rc) return rc;
  if (!condition.empty()) {
    *out = u" " + c.qualified + u" IN (SELECT vyr_xml_id FROM " + doc + u" WHERE" + condition + u")";
    return 0;
  }
  // The log-file route: the matching documents' ids are the log file's row ids. The log
  // file lives as long as the query.
  if (!logfile[0]) return QO_FUNCTION_NOT_SUPPORTED;
  // The name is handed over before the look-up, so the caller knows of the log file even if the
  // look-up fails.
  logs->push_back(vyr::core::wstr(logfile));
  DB_LOGFILE_INFO log{};
  if ((rc = DB_log_get_by_name(inst, logfile, &log)) != 0) return rc;
  *out = u" " + c.qualified + log_ids(inst, log);
  return 0;
}

}  // namespace

int db_layer_query_xpath_conditions(DB_STREAM* s, const DB_QUERYINFO& query, const QuerySpec& q,
                                    std::vector<Text>* out, std::vector<Text>* logs) {
  // The conditions start afresh, but log file names are added to what the caller's list holds.
  // Names gathered before a later search fails stay in that list.
  out->clear();
  if (query.xpath_count > 0 && !query.xpath_searches) return QO_INVALID_POINTER;
  for (int32_t i = 0; i < query.xpath_count; ++i) {
    const DB_XPATH_SEARCH& x = query.xpath_searches[i];
    if (!x.table || !x.column || !x.xpath) return QO_INVALID_POINTER;
    Text condition;
    if (int rc = one_condition(s, x, q, &condition, logs)) return rc;
    out->push_back(std::move(condition));
  }
  DB_INSTANCE* inst = s->common.instance;
  // Each log file of the client's: the column's document among its ids.
  if (query.xml_log_count > 0 && !query.xml_log_searches) return QO_INVALID_POINTER;
  for (int32_t i = 0; i < query.xml_log_count; ++i) {
    const DB_XML_LOG_SEARCH& l = query.xml_log_searches[i];
    SearchedColumn c;
    if (int rc = searched_column(s, l.table, l.column, q, &c)) return rc;
    if (!l.logfile) return QO_INVALID_POINTER;
    DB_LOGFILE_INFO log{};
    if (int rc = DB_log_get_by_name(inst, l.logfile, &log)) return rc;
    out->push_back(u" " + c.qualified + log_ids(inst, log));
  }
  // The properties: a document with one of them.
  if (query.property_count > 0 && !query.property_searches) return QO_INVALID_POINTER;
  Text any;
  for (int32_t i = 0; i < query.property_count; ++i) {
    const DB_XML_PROPERTY_SEARCH& p = query.property_searches[i];
    SearchedColumn c;
    if (int rc = searched_column(s, p.table, p.column, q, &c)) return rc;
    // Properties 3 and 5 give two subselects joined by OR, one testing doc_property = 3 and the
    // other doc_property = 5.
    any += Text(any.empty() ? u"" : u" OR") + u" " + c.qualified + u" IN (SELECT vyr_xml_id FROM " + c.doc +
           u" WHERE doc_property = " + db_xml_number(p.property) + u")";
  }
  // The parentheses keep the alternatives together as one condition, whatever the statement joins
  // it with.
  if (!any.empty()) out->push_back(u" (" + any + u")");
  return 0;
}

int db_layer_query_mark_documents(DB_STREAM* s, std::vector<DB_COLUMN_DEF>* defs) {
  LayerQuery* lq = s->layer_query;
  if (!lq) return 0;
  // Positions from an earlier describe would point at the wrong columns, so the list is built
  // anew.
  lq->documents.clear();
  DB_INSTANCE* inst = s->common.instance;
  try {
    for (const QueryTable& t : lq->spec.tables) {
      DB_REGINFO reg{};
      // Tables that store XML natively are passed over; the columns marked below hold a document
      // id instead of the document.
      if (!db_registration_by_name(inst, t.owner + u"." + t.table, &reg) || !(reg.object_flags & DB_REG_XML) ||
          (reg.object_flags & DB_REG_NATIVE_XML))
        continue;
      for (size_t i = 0; i < defs->size(); ++i) {
        DB_COLUMN_DEF& d = (*defs)[i];
        if (d.type != DB_CT_INTEGER) continue;
        Text name = vyr::core::wstr(d.name);
        // A described name may carry a qualifier: "roads.body" is looked up as "body".
        if (const size_t dot = name.rfind(u'.'); dot != Text::npos) name.erase(0, dot + 1);
        DB_XMLCOLUMN_INFO info{};
        DB_XMLINDEX_INFO* index = nullptr;
        const int rc = DB_xmlcolumn_get_info(inst, &reg, name.c_str(), &info, &index);
        if (index) DB_xmlindex_free_tags(index), std::free(index);
        // An ordinary integer column ends up here and keeps its type; any other failure ends the
        // marking.
        if (rc == QO_NOT_XML_COLUMN) continue;
        if (rc) return rc;
        // The new type also makes the integer test skip this column for the tables that follow, so
        // a position is recorded at most once.
        d.type = DB_CT_XML;
        d.size = d.decimal_digits = 0;
        LayerQuery::Document doc;
        doc.position = int16_t(i);
        doc.doc_table = db_xml_column_tables(inst, info, &reg).doc;
        doc.xflags = info.xflags;
        lq->documents.push_back(std::move(doc));
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The output starts as null with length 0 and becomes non-null only after the value has been
// filled, so each early return leaves it null. A position that was not marked gives
// QO_NOT_XML_COLUMN.
int db_layer_query_document(DB_STREAM* s, int16_t position, int32_t id, DB_BLOB_VALUE* value, bool* null) {
  *null = true;
  value->length = 0;
  LayerQuery* lq = s->layer_query;
  LayerQuery::Document* doc = nullptr;
  if (lq)
    for (LayerQuery::Document& d : lq->documents)
      if (d.position == position) doc = &d;
  if (!doc) return QO_NOT_XML_COLUMN;
  DB_INSTANCE* inst = s->common.instance;
  try {
    if (!doc->fetch) {
      auto c = std::make_unique<vyr::odbc::CliCursor>();
      const int32_t pairs[] = {DB_CT_INTEGER, 4};
      if (int rc = c->prepareParamsKind(inst, s, u"SELECT vyr_xml_id, xml_doc FROM " + doc->doc_table +
                                                     u" WHERE vyr_xml_id = ?",
                                        1, pairs, true, vyr::odbc::kCursorPrimaryDefault))
        return rc;
      // Kept only after a successful prepare; after a failure the next row prepares again. Later
      // rows just bind another id.
      doc->fetch = std::move(c);
    }
    int rc = doc->fetch->setInt(1, 0, id);
    if (rc == 0) rc = doc->fetch->execute();
    // An id without its document reads as no document.
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc) return rc;
    int32_t doc_id = 0;
    bool none = true;
    // 1 and 2 are the places of vyr_xml_id and xml_doc in the cursor's select list. The buffer
    // belongs to the column's record and is used again for its next row.
    rc = vyr::cli::db_xml_fetch_doc(inst, *doc->fetch, 1, 2, doc->xflags, &doc_id, &doc->fetched, &none);
    // Flushed before the result is tested, so the cursor is ready for the next row's execution
    // even after a failed read.
    doc->fetch->flushResults();
    if (rc || none) return rc;
    if (int copied = vyr::common::db_blob_value_copy(value, doc->fetched.data(), doc->fetched.size())) return copied;
    *null = false;
    return 0;
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into a return code, so that exception does not reach the
    // caller.
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
