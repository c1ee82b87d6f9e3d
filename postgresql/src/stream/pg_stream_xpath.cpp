// The XPath searches of a layer query: each names an XML column of a query table and an
// expression. A document-table column's search is compiled into a condition on its
// document table or into a log file of matching document ids, which the statement joins;
// a native XML column's search is a condition on the value itself.
#include "stream/pg_stream_xpath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "connection/pg_db_stream.h"
#include "connection/pg_text.h"
#include "statement/pg_names.h"
#include "stream/pg_stream_query.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend_api.h"
#include "vyr/common/ascii_case.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

using vyr::common::db_ascii_lower;

bool xs_ieq(const U& a, const U& b) { return db_ascii_lower(a) == db_ascii_lower(b); }

// The query table a search names (owner optional, the connection's user by default).
int xs_table_index(DB_INSTANCE* inst, const PgQuery& q, const VYRWCHAR* table, int32_t* index) {
  VYRWCHAR db[PG_CURRENT_DB_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  if (int rc = db_parse_table_name(inst, table, inst->user_name, db, owner, tab)) return rc;
  for (size_t i = 0; i < q.tables.size(); ++i) {
    VYRWCHAR d2[PG_CURRENT_DB_LEN] = {}, o2[PG_OWNER_PART_LEN] = {}, t2[PG_TABLE_PART_LEN] = {};
    if (db_parse_table_name(inst, q.tables[i].c_str(), inst->user_name, d2, o2, t2) != 0) continue;
    if (xs_ieq(owner, o2) && xs_ieq(tab, t2)) {
      *index = int32_t(i);
      return 0;
    }
  }
  return QO_XML_TABLE_NOT_IN_QUERY;
}

U xs_alias(const PgQuery& q, int32_t index) {
  const DB_STATE_SELECT* ss = q.state_select;
  if (!ss || !ss->tables || index >= ss->table_count || ss->tables[index].registration_id == 0) return U();
  return U(ss->tables[index].alias);
}

U xs_literal(const U& s) {
  U out = u"'";
  for (char16_t c : s) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out + u"'";
}

// A log file the row's document id must be listed in: joined as a search's own log file
// of matching ids is.
int xs_log_filter(DB_INSTANCE* inst, const VYRWCHAR* name, PgXmlFilter* f) {
  if (!name) return QO_INVALID_POINTER;
  DB_LOGFILE_INFO log{};
  if (int rc = DB_log_get_by_name(inst, name, &log)) return rc;
  f->log_data_id = log.data_id;
  f->log_data_table = log.data_owner[0] ? U(log.data_owner) + u"." + U(log.data_table) : U(log.data_table);
  f->log_has_data_id = !((log.flags & DB_LOG_STANDALONE) && log.pool_table <= 0);
  return 0;
}

}  // namespace

void db_stream_native_xpath_filter(PgXmlFilter* filter, const std::u16string& qualifier, const VYRWCHAR* xpath) {
  filter->native = true;
  filter->condition = u"array_dims(xpath(" + xs_literal(xpath) + u", " + qualifier + u"." + filter->column +
                      u")) IS NOT NULL";
}

int db_stream_xpath_compile(DB_STREAM* stream, const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& column,
                            const VYRWCHAR* xpath, PgXmlFilter* filter, std::u16string* log_name) {
  DB_INSTANCE* inst = stream->common.instance;
  log_name->clear();
  filter->doc_table = from_utf8(db_xml_doc_table_name(reg, column.column_id));
  VYRWCHAR made[XPATH_LOGNAME_LEN] = {};
  int64_t log_id = 0;
  SQL_STRING sql;
  db_sql_string_init(&sql);
  struct Free {
    SQL_STRING* s;
    ~Free() { db_sql_string_free(s); }
  } free_sql{&sql};
  int rc = db_xpath_compile_query(stream, inst, &reg, column.column_id, column.index_id, xpath, made, &log_id,
                                  filter->doc_table.c_str(), &sql);
  if (rc != 0) return rc;
  if (sql.used > 0 && sql.text) {
    filter->condition = sql.text;
    return 0;
  }
  // The log-file form: the ids of the documents that match.
  *log_name = made;
  return xs_log_filter(inst, made, filter);
}

namespace {

// The XML column a search names, and the filter that will restrict its table: -343 for a
// column that is not an XML column of its table, -344 for a table outside the query.
int xs_search_column(DB_INSTANCE* inst, const PgQuery& q, const std::vector<DB_REGINFO>& regs, const VYRWCHAR* table,
                     const VYRWCHAR* name, DB_XMLCOLUMN_INFO* column, PgXmlFilter* f) {
  if (!table || !name) return QO_INVALID_PARAM_VALUE;
  int32_t index = -1;
  if (int rc = xs_table_index(inst, q, table, &index)) return rc;
  const DB_REGINFO& reg = regs[size_t(index)];
  if (reg.registration_id <= 0 || !(reg.object_flags & (DB_REG_XML | DB_REG_NATIVE_XML))) return QO_NOT_XML_COLUMN;
  std::vector<DB_XMLCOLUMN_INFO> columns;
  if (int rc = db_xml_columns_of(inst, reg, &columns)) return rc;
  const DB_XMLCOLUMN_INFO* found = nullptr;
  for (const DB_XMLCOLUMN_INFO& c : columns)
    if (xs_ieq(c.column_name, name)) found = &c;
  if (!found) return QO_NOT_XML_COLUMN;
  *column = *found;
  f->database = reg.database_name;
  f->owner = reg.owner;
  f->table = reg.table_name;
  f->column = db_ascii_lower(found->column_name);
  f->column_id = found->column_id;
  f->table_index = index;
  f->doc_table = from_utf8(db_xml_doc_table_name(reg, found->column_id));
  return 0;
}

}  // namespace

int db_stream_xml_query_init(DB_STREAM* stream, const DB_QUERYINFO* query, const std::vector<DB_REGINFO>& regs) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || !query) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  PgQuery& q = sq->q;
  q.xml_filters.clear();
  const int32_t xpaths = std::max(query->xpath_count, 0), logs = std::max(query->xml_log_count, 0),
                properties = std::max(query->property_count, 0);
  if ((xpaths && !query->xpath_searches) || (logs && !query->xml_log_searches) ||
      (properties && !query->property_searches))
    return QO_INVALID_POINTER;
  try {
    for (int32_t i = 0; i < xpaths; ++i) {
      const DB_XPATH_SEARCH& x = query->xpath_searches[i];
      DB_XMLCOLUMN_INFO column{};
      PgXmlFilter f;
      if (int rc = xs_search_column(inst, q, regs, x.table, x.column, &column, &f)) return rc;
      if (!x.xpath) return QO_INVALID_POINTER;
      if (column.xflags & DB_XML_NATIVE) {
        U qualifier = xs_alias(q, f.table_index);
        if (qualifier.empty()) qualifier = db_ascii_lower(q.tables[size_t(f.table_index)]);
        db_stream_native_xpath_filter(&f, qualifier, x.xpath);
      } else {
        // The compiler reads the index's tag types in the connection's XML-column cache:
        // the column's entry is read again, so that a changed index counts.
        const DB_REGINFO& reg = regs[size_t(f.table_index)];
        if (int rc = db_xml_cache_add(inst, &column, reg.registration_id)) return rc;
        U made;
        int rc = db_stream_xpath_compile(stream, reg, column, x.xpath, &f, &made);
        if (!made.empty()) sq->xpath_logs.push_back(made);
        if (rc != 0) return rc;
      }
      q.xml_filters.push_back(std::move(f));
    }
    // Log-file and property searches read the documents' ids and properties, which a
    // native XML column does not keep.
    for (int32_t i = 0; i < logs; ++i) {
      const DB_XML_LOG_SEARCH& x = query->xml_log_searches[i];
      DB_XMLCOLUMN_INFO column{};
      PgXmlFilter f;
      if (int rc = xs_search_column(inst, q, regs, x.table, x.column, &column, &f)) return rc;
      if (column.xflags & DB_XML_NATIVE) return QO_NOT_XML_COLUMN;
      if (int rc = xs_log_filter(inst, x.logfile, &f)) return rc;
      q.xml_filters.push_back(std::move(f));
    }
    for (int32_t i = 0; i < properties; ++i) {
      const DB_XML_PROPERTY_SEARCH& x = query->property_searches[i];
      DB_XMLCOLUMN_INFO column{};
      PgXmlFilter f;
      if (int rc = xs_search_column(inst, q, regs, x.table, x.column, &column, &f)) return rc;
      if (column.xflags & DB_XML_NATIVE) return QO_NOT_XML_COLUMN;
      f.property = true;
      f.condition = f.doc_table + u".doc_property = " + vyr::core::widen(std::to_string(x.property));
      q.xml_filters.push_back(std::move(f));
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

void db_stream_xpath_logs_keep(DB_STREAM* stream) {
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  if (!sq || sq->xpath_logs.empty()) return;
  std::vector<U>*& kept = stream->rec.xpath_logs;
  if (!kept) kept = new (std::nothrow) std::vector<U>();
  if (kept) {
    try {
      kept->insert(kept->end(), sq->xpath_logs.begin(), sq->xpath_logs.end());
    } catch (...) {
    }
  }
  sq->xpath_logs.clear();
}

void db_stream_xpath_logs_delete(DB_STREAM* stream, bool dropping) {
  std::vector<U>*& kept = stream->rec.xpath_logs;
  if (!kept) return;
  DB_INSTANCE* inst = stream->common.instance;
  // Inside the user's transaction the tables stay locked: the next close deletes them,
  // and a temporary log file still there goes with the connection.
  if (inst && !inst->user_trans) {
    DB_XERR kept_error = inst->common.xerr;
    for (const U& name : *kept) DB_log_delete(inst, name.c_str());
    inst->common.xerr = kept_error;
    kept->clear();
  }
  if (kept->empty() || dropping) {
    delete kept;
    kept = nullptr;
  }
}

}  // namespace vyr::pg
