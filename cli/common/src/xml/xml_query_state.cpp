// A layer query's XML state: the query's registered XML tables read from the catalogue,
// the selected, constrained and restricted columns matched by the build's name rules,
// and each row's documents read by id.
#include "vyr/cli/xml/xml_query_state.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/xml.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/common/blob_value_copy.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/state.h"
#include "vyr/common/xml_cache.h"
#include "vyr/common/xpath_compiler.h"
#include "vyr/core/deflate.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::cli {
namespace {

using U = std::u16string;

constexpr int32_t xq_kPiece = 60000;

// A registered table of the query with its product-stored XML columns.
struct XqTable {
  U written;
  DB_REGINFO reg{};
  std::vector<DB_XMLCOLUMN_INFO> columns;
};

U xq_without_alias(const U& written) {
  const size_t blank = written.find(u' ');
  return blank == U::npos ? written : written.substr(0, blank);
}

int xq_registration(DB_INSTANCE* inst, const U& table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& h = common_state(inst)->hooks;
  if (!h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_name_hook(h.server_context, table.c_str(), out);
}

// The registration's XML columns that keep their documents in a document table.
int xq_read_columns(const XmlQueryPolicy& P, DB_INSTANCE* inst, DB_STREAM* s, XqTable* t) {
  t->columns.clear();
  if (!(t->reg.object_flags & DB_REG_XML) || (t->reg.object_flags & DB_REG_NATIVE_XML)) return 0;
  const U sql = u"SELECT column_id, column_name, index_id, xflags FROM " + P.columns_table(inst) +
                u" WHERE registration_id = ? ORDER BY column_id";
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, s, sql, 1, pairs, true, vyr::odbc::kCursorPrimaryDefault);
  if (rc == 0) rc = c.setInt(1, 0, t->reg.registration_id);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    DB_XMLCOLUMN_INFO info{};
    int null = 0;
    if ((rc = c.getInt(1, &null, &info.column_id)) != 0) break;
    if ((rc = c.getWString(2, &null, info.column_name, DB_XMLCOLUMN_NAME_LEN)) != 0) break;
    if ((rc = c.getInt(3, &null, &info.index_id)) != 0) break;
    if (null) info.index_id = 0;
    if ((rc = c.getInt(4, &null, &info.xflags)) != 0) break;
    if (null) info.xflags = 0;
    info.registration_id = t->reg.registration_id;
    if ((rc = DB_table_make_name(t->reg.database_name, t->reg.owner, t->reg.table_name, info.table_name)) != 0) break;
    if (info.xflags & DB_XML_DOC_TABLE || !(info.xflags & DB_XML_NATIVE)) t->columns.push_back(info);
  }
  c.close();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

bool xq_names_table(const XmlQueryPolicy& P, DB_INSTANCE* inst, const U& name, const DB_REGINFO& reg) {
  return P.names_table(inst, name, reg);
}

// The XML column `column` of `table` for a constrained entry: -343 when it is none,
// -344 when the table is not one of the query's.
int xq_constrained(const XmlQueryPolicy& P, DB_INSTANCE* inst, DB_STREAM* s, const std::vector<XqTable>& tables,
                   const U& table, const U& column, DB_REGINFO* reg, DB_XMLCOLUMN_INFO* out) {
  XqTable own;
  own.written = table;
  int rc = xq_registration(inst, table, &own.reg);
  if (rc == QO_TABLE_NOREGISTERED) return QO_NOT_XML_COLUMN;
  if (rc) return rc;
  // A table of the query had its XML columns read with the query's tables.
  const XqTable* listed = nullptr;
  for (const XqTable& t : tables)
    if (t.reg.registration_id == own.reg.registration_id) listed = &t;
  if (!listed && (rc = xq_read_columns(P, inst, s, &own)) != 0) return rc;
  const XqTable& named = listed ? *listed : own;
  const DB_XMLCOLUMN_INFO* found = nullptr;
  for (const DB_XMLCOLUMN_INFO& c : named.columns)
    if (P.compare_names(inst, c.column_name, column.c_str()) == 0) found = &c;
  if (!found) return QO_NOT_XML_COLUMN;
  if (!listed) return QO_XML_TABLE_NOT_IN_QUERY;
  *reg = named.reg;
  *out = *found;
  return 0;
}

int xq_copy_out(const std::vector<uint8_t>& bytes, DB_BLOB_VALUE* value) {
  return vyr::common::db_blob_value_copy(value, bytes.data(), bytes.size());
}

}  // namespace

int xml_query_state_init(const XmlQueryPolicy& P, DB_STREAM* s, const XmlQueryDescription& query) {
  if (!s || !common_state(s)->instance) return QO_INVALID_POINTER;
  P.release(s);
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    std::vector<XqTable> tables;
    const bool given = query.registrations.size() == query.tables.size();
    for (size_t i = 0; i < query.tables.size(); ++i) {
      XqTable t;
      t.written = xq_without_alias(query.tables[i]);
      int rc = 0;
      if (given)
        t.reg = query.registrations[i];
      else
        rc = xq_registration(inst, t.written, &t.reg);
      if (rc == QO_TABLE_NOREGISTERED || (given && t.reg.registration_id == 0)) continue;
      if (rc) return rc;
      if ((rc = xq_read_columns(P, inst, s, &t)) != 0) return rc;
      tables.push_back(std::move(t));
    }
    // Made the stream's once a column is found.
    StreamXml found;
    StreamXml* x = &found;
    for (const XmlQueryXpath& e : query.xpaths) {
      StreamXmlXpathColumn c;
      if (int rc = xq_constrained(P, inst, s, tables, e.table, e.column, &c.registration, &c.info)) return rc;
      c.expression = e.expression;
      c.doc_table = P.doc_table(c.registration, c.info.column_id);
      x->xpaths.push_back(std::move(c));
    }
    for (const XmlQueryProperty& e : query.properties) {
      StreamXmlPropertyColumn c;
      if (int rc = xq_constrained(P, inst, s, tables, e.table, e.column, &c.registration, &c.info)) return rc;
      c.value = e.value;
      x->properties.push_back(c);
    }
    for (const XmlQueryLog& e : query.logs) {
      StreamXmlLogColumn c;
      if (int rc = xq_constrained(P, inst, s, tables, e.table, e.column, &c.registration, &c.info)) return rc;
      c.logfile = e.logfile;
      x->logs.push_back(std::move(c));
    }
    // The selected XML columns: by name over the query's tables, "*" for all of a table.
    const U user = P.current_user(inst);
    for (const U& selected : query.columns) {
      XmlColumnNameParts p;
      if (P.parse_column(inst, selected, user, false, &p) != 0) continue;
      for (const XqTable& t : tables) {
        if (!p.table.empty() && !xq_names_table(P, inst, (p.owner.empty() ? U() : p.owner + u".") + p.table, t.reg))
          continue;
        for (const DB_XMLCOLUMN_INFO& info : t.columns) {
          if (p.column != u"*" && P.compare_names(inst, info.column_name, p.column.c_str()) != 0) continue;
          bool have = false;
          for (const auto& c : x->columns)
            have = have || (c->info.registration_id == info.registration_id && c->info.column_id == info.column_id);
          if (have) continue;
          auto col = std::make_unique<StreamXmlColumn>();
          col->info = info;
          col->doc_table = P.doc_table(t.reg, info.column_id);
          col->database = vyr::core::wstr(t.reg.database_name);
          col->owner = vyr::core::wstr(t.reg.owner);
          col->table = vyr::core::wstr(t.reg.table_name);
          x->columns.push_back(std::move(col));
        }
      }
    }
    if (x->columns.empty() && x->xpaths.empty() && x->properties.empty() && x->logs.empty()) return 0;
    StreamXml* state = P.install_new(s);
    if (!state) return QO_OUT_OF_MEMORY;
    state->query = true;
    state->columns = std::move(found.columns);
    state->xpaths = std::move(found.xpaths);
    state->properties = std::move(found.properties);
    state->logs = std::move(found.logs);
    if (!query.xpaths.empty()) return xml_compile_xpath_columns(P, s, query.xpaths);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_compile_xpath_columns(const XmlQueryPolicy& P, DB_STREAM* s, const std::vector<XmlQueryXpath>& entries) {
  StreamXml* x = P.state(s);
  if (!x) return 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    for (StreamXmlXpathColumn& c : x->xpaths) {
      const XmlQueryXpath* entry = nullptr;
      for (const XmlQueryXpath& e : entries)
        if (xq_names_table(P, inst, e.table, c.registration) &&
            P.compare_names(inst, e.column.c_str(), c.info.column_name) == 0)
          entry = &e;
      if (!entry) return QO_NOT_XML_COLUMN;
      // The compiler types the terms by the cached index: the column's entry is read
      // again when the XML stamp moved (an index change of this or another connection).
      {
        const VYRWCHAR* columns[] = {c.info.column_name};
        const VYRWCHAR* tables[] = {c.info.table_name};
        int32_t cached = 0;
        XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
        const int rc = db_xml_cache_get_columns(inst, s, 1, columns, 1, tables, &cached, &entries);
        std::free(entries);
        if (rc) return rc;
      }
      VYRWCHAR name[XPATH_LOGNAME_LEN] = {};
      int64_t log_id = 0;
      SQL_STRING sql;
      db_sql_string_init(&sql);
      int rc = db_xpath_compile_query(s, inst, &c.registration, c.info.column_id, c.info.index_id,
                                      entry->expression.c_str(), name, &log_id, c.doc_table.c_str(), &sql);
      c.sql = sql.text ? U(sql.text) : U();
      db_sql_string_free(&sql);
      c.logfile_name = name;
      c.logfile_id = log_id;
      if (rc) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_stream_is_xml_column(const XmlQueryPolicy& P, DB_STREAM* s, const DB_COLUMN_DEF& column, int16_t position) {
  StreamXml* x = P.state(s);
  if (!x || !x->query) return 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  XmlColumnNameParts p;
  if (P.parse_column(inst, vyr::core::wstr(column.name), u"", true, &p) != 0) return 0;
  for (auto& c : x->columns) {
    if (P.compare_names(inst, p.column.c_str(), c->info.column_name) != 0) continue;
    if (p.owner.empty()) {
      // The same bare name in two tables: each described column takes the next one.
      if (c->stream_column >= 0 && c->stream_column != position) continue;
      c->stream_column = position;
      return 1;
    }
    const bool database_differs = !p.database.empty() && !c->database.empty() &&
                                  P.compare_names(inst, p.database.c_str(), c->database.c_str()) != 0;
    if (database_differs || P.compare_names(inst, p.owner.c_str(), c->owner.c_str()) != 0 ||
        P.compare_names(inst, p.table.c_str(), c->table.c_str()) != 0)
      continue;
    c->stream_column = position;
    return 1;
  }
  return 0;
}

int xml_fetch_query_value(const XmlQueryPolicy& P, DB_STREAM* s, vyr::odbc::CliCursor* cursor, int16_t position,
                          int16_t column, DB_BLOB_VALUE* value, int* null) {
  if (!s || !cursor || !value || !null) return QO_INVALID_POINTER;
  *null = 1;
  value->length = 0;
  StreamXml* x = P.state(s);
  StreamXmlColumn* col = nullptr;
  // A document id is an integer in the DBMS; its own XML type is not.
  const bool native = P.native_column(s, position);
  if (x && x->query && !native)
    for (auto& c : x->columns)
      if (c->stream_column == position) col = c.get();
  if (!col) return xml_read_native_value(s, cursor, column, null, value);
  int id_null = 0;
  int32_t id = 0;
  if (int rc = cursor->getInt(column, &id_null, &id)) return rc;
  if (id_null) return 0;
  return xml_fetch_query_document(P, s, position, id, value, null);
}

int xml_fetch_query_document(const XmlQueryPolicy& P, DB_STREAM* s, int16_t position, int32_t id,
                             DB_BLOB_VALUE* value, int* null) {
  if (!s || !value || !null) return QO_INVALID_POINTER;
  *null = 1;
  value->length = 0;
  StreamXml* x = P.state(s);
  StreamXmlColumn* col = nullptr;
  if (x && x->query)
    for (auto& c : x->columns)
      if (c->stream_column == position) col = c.get();
  if (!col) return QO_NOT_XML_COLUMN;
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    if (!col->fetch_ready) {
      const int32_t pairs[] = {DB_CT_INTEGER, 4};
      col->doc_fetch.reset();
      const U sql = u"SELECT vyr_xml_id, xml_doc FROM " + col->doc_table + u" WHERE vyr_xml_id = ?";
      if (int rc = col->doc_fetch.prepareParamsKind(inst, s, sql, 1, pairs, true, vyr::odbc::kCursorPrimaryDefault))
        return rc;
      col->fetch_ready = true;
    }
    int rc = col->doc_fetch.setInt(1, 0, id);
    if (rc == 0) rc = col->doc_fetch.execute();
    // An id without its document reads as no document.
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc) return rc;
    int32_t doc_id = 0;
    bool no_document = true;
    rc = db_xml_fetch_doc(inst, col->doc_fetch, 1, 2, col->info.xflags, &doc_id, &col->fetched, &no_document);
    col->doc_fetch.flushResults();
    if (rc || no_document) return rc;
    if ((rc = xq_copy_out(col->fetched, value)) != 0) return rc;
    *null = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_read_native_value(DB_STREAM* s, vyr::odbc::CliCursor* cursor, int16_t column, int* null, DB_BLOB_VALUE* value) {
  if (!s || !cursor || !null || !value) return QO_INVALID_POINTER;
  value->length = 0;
  try {
    std::vector<uint8_t> raw;
    int is_null = 0;
    for (;;) {
      const size_t at = raw.size();
      raw.resize(at + xq_kPiece + 2);
      int32_t got = 0;
      if (int rc = cursor->getBlobSegment(column, xq_kPiece, &is_null, &got, raw.data() + at)) return rc;
      raw.resize(at + size_t(got > 0 ? got : 0));
      if (is_null || got < xq_kPiece) break;
    }
    *null = 1;
    if (is_null || raw.empty()) return 0;  // empty but not NULL reads as NULL too
    std::u16string text(raw.size() / 2, u'\0');
    std::memcpy(text.data(), raw.data(), text.size() * 2);
    std::string doc;
    if (int rc = db_xml_wchars_to_doc(common_state(s)->instance, text, &doc)) return rc;
    const std::vector<uint8_t> transfer =
        db_xml_plain_transfer_form(reinterpret_cast<const uint8_t*>(doc.data()), int32_t(doc.size()));
    if (int rc = xq_copy_out(transfer, value)) return rc;
    *null = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_mark_xml_columns(const XmlQueryPolicy& P, DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count,
                         DB_COLUMN_DEF* defs) {
  if (!inst || (count > 0 && !defs)) return QO_INVALID_POINTER;
  try {
    XqTable t;
    t.reg = registration;
    if (int rc = xq_read_columns(P, inst, nullptr, &t)) return rc;
    for (int16_t i = 0; i < count; ++i) {
      if (defs[i].type != DB_CT_INTEGER) continue;
      for (const DB_XMLCOLUMN_INFO& c : t.columns)
        if (P.compare_names(inst, c.column_name, defs[i].name) == 0) {
          defs[i].type = DB_CT_XML;
          defs[i].size = defs[i].decimal_digits = 0;
          break;
        }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_query_restrictions(const XmlQueryPolicy& P, DB_STREAM* s, std::vector<XmlRestriction>* out) {
  out->clear();
  StreamXml* x = P.state(s);
  if (!x) return 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    auto of = [&P](const DB_REGINFO& reg, const DB_XMLCOLUMN_INFO& info) {
      XmlRestriction r;
      r.database = vyr::core::wstr(reg.database_name);
      r.owner = vyr::core::wstr(reg.owner);
      r.table = vyr::core::wstr(reg.table_name);
      r.column = vyr::core::wstr(info.column_name);
      r.column_id = info.column_id;
      r.doc_table = P.doc_table(reg, info.column_id);
      return r;
    };
    auto by_log = [&P, inst](const std::u16string& name, XmlRestriction* r) {
      DB_LOGFILE_INFO log{};
      if (int rc = DB_log_get_by_name(inst, name.c_str(), &log)) return rc;
      std::u16string table;
      if (int rc = P.log_table(inst, log, &table)) return rc;
      r->kind = XmlRestriction::kLogFile;
      r->log = log;
      r->log_table = std::move(table);
      return 0;
    };
    for (const StreamXmlXpathColumn& c : x->xpaths) {
      XmlRestriction r = of(c.registration, c.info);
      // The log-file form: the compiler's log file of the matching documents.
      if (!c.sql.empty())
        r.condition = c.sql;
      else if (int rc = by_log(c.logfile_name, &r))
        return rc;
      out->push_back(std::move(r));
    }
    for (const StreamXmlLogColumn& c : x->logs) {
      XmlRestriction r = of(c.registration, c.info);
      if (int rc = by_log(c.logfile, &r)) return rc;
      out->push_back(std::move(r));
    }
    for (const StreamXmlPropertyColumn& c : x->properties) {
      XmlRestriction r = of(c.registration, c.info);
      r.kind = XmlRestriction::kProperty;
      r.property = c.value;
      out->push_back(std::move(r));
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_stream_cache_init(const XmlQueryPolicy& P, DB_STREAM* s, const DB_REGINFO& reg, int16_t count,
                          const DB_COLUMN_DEF* defs) {
  if (!s || !common_state(s)->instance || (count > 0 && !defs)) return QO_INVALID_POINTER;
  StreamXml* have = P.state(s);
  if (have && have->registration.registration_id == reg.registration_id) return 0;
  P.release(s);
  try {
    // Made the stream's once complete.
    StreamXml built;
    DB_INSTANCE* inst = common_state(s)->instance;
    for (int16_t i = 0; i < count; ++i) {
      if (defs[i].type != DB_CT_XML) continue;
      auto col = std::make_unique<StreamXmlColumn>();
      const U name = P.last_part(defs[i].name);
      int rc = DB_xmlcolumn_get_info(inst, &reg, name.c_str(), &col->info, &col->index);
      // A column of the DBMS's own XML type has no document table.
      if (rc == QO_NOT_XML_COLUMN) continue;
      if (rc) return rc;
      if (!(col->info.xflags & DB_XML_DOC_TABLE) && (col->info.xflags & DB_XML_NATIVE)) continue;
      col->stream_column = i;
      col->doc_table = P.doc_table(reg, col->info.column_id);
      col->idx_table = P.idx_table(reg, col->info.column_id);
      built.columns.push_back(std::move(col));
    }
    if (!built.columns.empty() && MUB_deflate_init(&built.deflate) != 0) return QO_OUT_OF_MEMORY;
    StreamXml* x = P.install_new(s);
    if (!x) return QO_OUT_OF_MEMORY;
    x->registration = reg;
    x->columns = std::move(built.columns);
    x->deflate = built.deflate;
    built.deflate = nullptr;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int xml_stream_fetch_ids(const XmlQueryPolicy& P, DB_STREAM* s, const DB_REGINFO& reg, const VYRWCHAR* row_id_column,
                         int64_t row_id, std::vector<int32_t>* ids, bool* found) {
  if (!s || !common_state(s)->instance || !ids || !found || !row_id_column) return QO_INVALID_POINTER;
  ids->clear();
  *found = false;
  P.release(s);
  if (!(reg.object_flags & DB_REG_XML)) return 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  try {
    std::vector<U> names;
    if (int rc = P.registration_columns(inst, reg, &names)) return rc;
    std::vector<DB_COLUMN_DEF> defs(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      defs[i].type = DB_CT_XML;
      vyr::core::wcopy(defs[i].name, DB_COLUMN_NAME_LEN, names[i]);
    }
    if (int rc = xml_stream_cache_init(P, s, reg, int16_t(defs.size()), defs.data())) return rc;
    StreamXml* x = P.state(s);
    if (!x || x->columns.empty()) return 0;
    U sql = u"SELECT";
    for (size_t k = 0; k < x->columns.size(); ++k)
      sql += U(k ? u"," : u"") + u" " + P.quote(vyr::core::wstr(x->columns[k]->info.column_name));
    sql += u" FROM " + P.registered_table(reg) + u" WHERE " + P.quote(vyr::core::wstr(row_id_column)) + u" = ?";
    const int32_t pairs[] = {DB_CT_INT64, 8};
    vyr::odbc::CliCursor c;
    int rc = c.prepareParamsKind(inst, s, sql, 1, pairs, true, vyr::odbc::kCursorPrimaryDefault);
    if (rc == 0) rc = c.setInt64(1, 0, row_id);
    if (rc == 0) rc = c.execute();
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc) return rc;
    ids->assign(x->columns.size(), -1);
    for (size_t k = 0; k < x->columns.size(); ++k) {
      int null = 0;
      int32_t id = 0;
      if ((rc = c.getInt(int16_t(k + 1), &null, &id)) != 0) {
        ids->clear();
        return rc;
      }
      if (!null) (*ids)[k] = id;
    }
    c.close();
    *found = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
