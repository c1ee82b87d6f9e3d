// The XML columns of a DB2 layer query. Product-stored columns are searched through
// their document tables joined behind their table's reference (an XPath's compiled
// condition or log file, a document property); DB2's own XML columns through XMLEXISTS,
// the client's XPath text written as a literal with its quotes doubled. The engine's
// conditions stand outside the client's parenthesised condition, so it cannot undo them.
#include "stream/db2_layer_query_xml.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "stream/db2_layer_query.h"
#include "tables/db2_table_describe.h"
#include "vyr/cli/xml/xml_documents.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

// A function-local static is ready on first use, even when a registration object is constructed
// during another file's static initialisation.
std::atomic<const Db2LayerQueryXmlHooks*>& lx_hooks() {
  static std::atomic<const Db2LayerQueryXmlHooks*> hooks{nullptr};
  return hooks;
}

// A missing hook and a failed lookup both read as "not registered".
bool lx_registration(DB_INSTANCE* inst, const U& table, DB_REGINFO* reg) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  *reg = {};
  return h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, table.c_str(), reg) == 0;
}

bool lx_same(const U& owner, const U& table, const TableName& t) {
  return db_compare_names(owner.c_str(), t.owner.c_str()) == 0 && db_compare_names(table.c_str(), t.table.c_str()) == 0;
}

U lx_number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// The text as a DB2 string literal's inside: each quote doubled.
U lx_literal(const U& text) {
  U out;
  out.reserve(text.size() + 8);
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += u'\'';
  }
  return out;
}

// An XPath search on a table registered with DB2's own XML columns: its table one of the
// query's, its column one of those, written as an XMLEXISTS condition.
int lx_native_condition(DB_INSTANCE* inst, const DB_XPATH_SEARCH& x, const std::vector<TableName>& tables,
                        const U& user, U* out) {
  TableName named;
  if (db_parse_table_name(inst, vyr::core::wstr(x.table), user, true, &named) != 0) return QO_NOT_XML_COLUMN;
  const TableName* listed = nullptr;
  for (const TableName& t : tables)
    if (lx_same(named.owner, named.table, t)) listed = &t;
  // The upper-cased name serves both as XQuery variable and as quoted identifier, and both are
  // case-sensitive, so the two spellings must agree. Column shape of O.T with the path /a[b='x']
  // gives: AND XMLEXISTS('$SHAPE/a[b=''x'']' PASSING O.T.SHAPE AS "SHAPE").
  const U column = db_ascii_upper(vyr::core::wstr(x.column));
  // Tested before the table's presence in the query, so a column that is not XML is reported as
  // such even when its table is not listed either.
  if (!db_column_is_native_xml(inst, named.owner.c_str(), named.table.c_str(), named.table.c_str(), column.c_str()))
    return QO_NOT_XML_COLUMN;
  if (!listed) return QO_XML_TABLE_NOT_IN_QUERY;
  // The column names the XQuery variable too: an ordinary identifier alone.
  if (column.size() > 32 || !db_ordinary_identifier(column)) return QO_INVALID_NAME;
  *out += u" AND XMLEXISTS('$" + column + lx_literal(vyr::core::wstr(x.xpath)) + u"' PASSING " + listed->owner +
          u"." + listed->table + u"." + column + u" AS \"" + column + u"\")";
  return 0;
}

}  // namespace

// Keeps the pointer, not a copy: the hooks must live as long as streams may use them.
void db_layer_query_xml_hooks_set(const Db2LayerQueryXmlHooks* hooks) { lx_hooks().store(hooks); }

// Divides the searches in two. An XPath on a natively stored column becomes condition text at
// once; the others are gathered in a description that goes to the registered XML code, whose
// restrictions are then read back and marked where their table is versioned.
int db_layer_query_xml_set_up(DB_STREAM* s, const DB_QUERYINFO& query, const std::vector<TableName>& tables,
                              const std::function<bool(size_t)>& versioned, Db2LayerQueryXml* out) {
  DB_INSTANCE* inst = s->common.instance;
  // Emptied before the checks, so a reused object carries nothing over from an earlier query.
  out->restrictions.clear();
  out->native_conditions.clear();
  // Only a positive count needs its array; with a count of zero a null array is accepted and the
  // loop is not entered.
  if ((query.xpath_count > 0 && !query.xpath_searches) || (query.property_count > 0 && !query.property_searches) ||
      (query.xml_log_count > 0 && !query.xml_log_searches))
    return QO_INVALID_POINTER;
  try {
    const U user = vyr::core::wstr(s->owner_name ? s->owner_name : inst->current_user);
    vyr::cli::XmlQueryDescription d;
    for (const TableName& t : tables) {
      d.tables.push_back(t.owner + u"." + t.table);
      DB_REGINFO reg{};
      // An unregistered table still gets an entry, with id 0, so that registrations[i] keeps
      // describing tables[i].
      if (!lx_registration(inst, d.tables.back(), &reg)) reg.registration_id = 0;
      d.registrations.push_back(reg);
    }
    for (int32_t i = 0; i < query.column_count; ++i)
      if (query.columns[i]) d.columns.push_back(vyr::core::wstr(query.columns[i]));
    for (int32_t i = 0; i < query.xpath_count; ++i) {
      const DB_XPATH_SEARCH& x = query.xpath_searches[i];
      if (!x.table || !x.column || !x.xpath) return QO_INVALID_POINTER;
      DB_REGINFO reg{};
      if (lx_registration(inst, vyr::core::wstr(x.table), &reg) && (reg.object_flags & DB_REG_NATIVE_XML)) {
        if (int rc = lx_native_condition(inst, x, tables, user, &out->native_conditions)) return rc;
        // Kept out of d.xpaths, so a query with native searches alone does not count as needing
        // the XML code.
        continue;
      }
      d.xpaths.push_back({x.table, x.column, x.xpath});
    }
    for (int32_t i = 0; i < query.property_count; ++i) {
      const DB_XML_PROPERTY_SEARCH& x = query.property_searches[i];
      if (!x.table || !x.column) return QO_INVALID_POINTER;
      d.properties.push_back({x.table, x.column, x.property});
    }
    for (int32_t i = 0; i < query.xml_log_count; ++i) {
      const DB_XML_LOG_SEARCH& x = query.xml_log_searches[i];
      if (!x.table || !x.column || !x.logfile) return QO_INVALID_POINTER;
      d.logs.push_back({x.table, x.column, x.logfile});
    }
    const Db2LayerQueryXmlHooks* h = lx_hooks().load();
    const bool product = !d.xpaths.empty() || !d.properties.empty() || !d.logs.empty();
    // Without the XML code a query can still run as long as it has no search on product-stored
    // columns.
    if (!h) return product ? int(QO_FUNCTION_NOT_SUPPORTED) : 0;
    // Called even without searches: the selected columns may need the state, and one left by an
    // earlier query is replaced.
    if (int rc = h->state_init(s, d)) return rc;
    if (!product) return 0;
    if (int rc = h->restrictions(s, &out->restrictions)) return rc;
    // A versioned table's read applies its searches inside its derived table.
    for (vyr::cli::XmlRestriction& r : out->restrictions)
      for (size_t t = 0; t < tables.size(); ++t)
        if (lx_same(r.owner, r.table, tables[t]) && versioned(t)) r.in_version = true;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// A null select is accepted as long as no restriction is marked for a version; the first marked
// one refuses it.
int db_layer_query_version_xml(const DB_STATE_SELECT* select, const Db2LayerQueryXml& xml,
                               std::vector<vyr::cli::XmlRestriction>* out) {
  out->clear();
  for (const vyr::cli::XmlRestriction& r : xml.restrictions) {
    // Unmarked searches belong to the outer WHERE part. db_layer_query_xml_filters skips on the
    // same flag the other way round, so a search is applied in one of the two places.
    if (!r.in_version) continue;
    // Only a state's own rows (the normal filter and its insert form) take them.
    if (!select || (select->filter_type != 2 && select->filter_type != 4)) return QO_FUNCTION_NOT_SUPPORTED;
    out->push_back(r);
  }
  return 0;
}

U db_layer_query_xml_joins(const Db2LayerQueryXml& xml, const TableName& table, const U& called) {
  U out;
  std::vector<int32_t> joined;
  const U reference = called.empty() ? table.owner + u"." + table.table : called;
  // A second search on a column adds no second join, since the document table stands under its own
  // name and could not be listed twice. The kind of the first join therefore decides.
  auto join = [&](const vyr::cli::XmlRestriction& r, const char16_t* kind) {
    if (std::find(joined.begin(), joined.end(), r.column_id) != joined.end()) return;
    joined.push_back(r.column_id);
    out += U(kind) + r.doc_table + u" ON " + r.doc_table + u".vyr_xml_id = " + reference + u"." + r.column + u" ";
  };
  for (const vyr::cli::XmlRestriction& r : xml.restrictions) {
    if (!lx_same(r.owner, r.table, table) || r.kind == vyr::cli::XmlRestriction::kProperty) continue;
    if (r.kind == vyr::cli::XmlRestriction::kXpath) {
      join(r, u" INNER JOIN ");
    } else {
      // Column id 7 gives the alias XLF_7. The WHERE part builds the same name from the same id,
      // so both places must change together.
      const U alias = u"XLF_" + lx_number(r.column_id);
      out += u" INNER JOIN " + r.log_table + u" " + alias + u" ON " + reference + u"." + r.column + u" = " + alias +
             u".vyr_row_id ";
    }
  }
  // Properties come in a second pass so that a column searched by XPath as well keeps its INNER
  // join. LEFT keeps a row without a document in one column, which the OR over the properties may
  // still accept through another.
  for (const vyr::cli::XmlRestriction& r : xml.restrictions)
    if (lx_same(r.owner, r.table, table) && r.kind == vyr::cli::XmlRestriction::kProperty) join(r, u" LEFT JOIN ");
  return out;
}

void db_layer_query_xml_filters(const Db2LayerQueryXml& xml, U* where) {
  // Looks at the text at each call: the first condition written to an empty part gets WHERE, later
  // ones AND.
  auto connect = [where]() { *where += where->empty() ? u" WHERE " : u" AND "; };
  std::vector<const vyr::cli::XmlRestriction*> properties;
  for (const vyr::cli::XmlRestriction& r : xml.restrictions) {
    if (r.in_version) continue;
    if (r.kind == vyr::cli::XmlRestriction::kProperty) {
      properties.push_back(&r);
    } else if (r.kind == vyr::cli::XmlRestriction::kXpath) {
      connect();
      *where += r.condition;
    } else if (!((r.log.flags & DB_LOG_STANDALONE) && r.log.pool_table <= 0)) {
      // A log file of its own table holds its ids alone.
      connect();
      *where += u" ( XLF_" + lx_number(r.column_id) + u".logfile_data_id = " + lx_number(r.log.data_id) + u" )";
    }
  }
  // Several properties are alternatives, and AND binds tighter than OR, so they need a parenthesis
  // of their own. Values 3 and 5 on document table D in an empty part give: WHERE ( (
  // D.doc_property = 3 ) OR ( D.doc_property = 5 )).
  if (!properties.empty()) {
    *where += where->empty() ? (properties.size() > 1 ? u" WHERE (" : u" WHERE ")
                             : (properties.size() > 1 ? u" AND (" : u" AND ");
    for (size_t i = 0; i < properties.size(); ++i)
      *where += (i ? u" OR " : u"") + U(u" ( ") + properties[i]->doc_table + u".doc_property = " +
                lx_number(properties[i]->property) + u" )";
    if (properties.size() > 1) *where += u")";
  }
  // Each native condition starts with " AND ", five characters; cutting them lets " AND
  // XMLEXISTS(...)" follow WHERE as "XMLEXISTS(...)".
  if (!xml.native_conditions.empty()) {
    // The first condition's connector is the WHERE keyword on an empty part.
    *where += where->empty() ? u" WHERE " + xml.native_conditions.substr(5) : xml.native_conditions;
  }
}

void db_layer_query_xml_mark(DB_STREAM* s, int16_t count, DB_COLUMN_DEF* list) {
  const Db2LayerQueryXmlHooks* h = lx_hooks().load();
  if (!h || !list) return;
  for (int16_t i = 0; i < count; ++i) {
    DB_COLUMN_DEF& d = list[i];
    // The type test stands first so that the hook, which also records the column's place, is asked
    // about integer columns alone. Position i counts from 0.
    if (d.type != DB_CT_INTEGER || !h->is_column(s, d, i)) continue;
    d.type = DB_CT_XML;
    d.size = 0;
    d.decimal_digits = 0;
  }
}

void db_layer_query_xml_release(DB_STREAM* s) {
  if (const Db2LayerQueryXmlHooks* h = lx_hooks().load()) h->release(s);
}

int db_stream_row_xml(DB_STREAM* s, int16_t position, bool native, int64_t id, const uint8_t* bytes, int64_t length,
                      void* value, int16_t* indicator) {
  // Set to NULL ahead of everything else, so the error returns below leave it that way too.
  if (indicator) *indicator = DB_IND_NULL;
  auto* v = static_cast<DB_BLOB_VALUE*>(value);
  // A native value needs bytes and a positive length. For a document id 0 is valid and a negative
  // id means no document.
  const bool present = native ? (bytes && length > 0) : id >= 0;
  if (!v) {
    // No buffer of the caller's: only whether the row has a value there.
    if (indicator && present) *indicator = DB_IND_VALUE;
    return 0;
  }
  // Only the length is reset; the buffer and its capacity stay with the value for the next row.
  v->length = 0;
  if (!present) return 0;
  int null = 1;
  if (native) {
    // DB2's own XML value as fetched (an empty one is none).
    if (length > INT32_MAX - 16) return QO_OUT_OF_MEMORY;
    try {
      const std::vector<uint8_t> t = vyr::cli::db_xml_plain_transfer_form(bytes, int32_t(length));
      // The buffer only grows: with a capacity of 100, 40 bytes reuse it and 140 reallocate it.
      // v->data must therefore be null or come from the malloc family. If realloc fails, the old
      // block and its capacity remain valid in the value.
      if (!v->data || int64_t(t.size()) > v->capacity) {
        void* p = std::realloc(v->data, t.size());
        if (!p) return QO_OUT_OF_MEMORY;
        v->data = static_cast<uint8_t*>(p);
        v->capacity = int32_t(t.size());
      }
      std::memcpy(v->data, t.data(), t.size());
      v->length = int32_t(t.size());
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    null = 0;
  } else {
    const Db2LayerQueryXmlHooks* h = lx_hooks().load();
    if (!h) return QO_FUNCTION_NOT_SUPPORTED;
    // `null` starts at 1, so the row counts as having a value only if the hook clears it.
    if (int rc = h->row_document(s, position, id, v, &null)) return rc;
  }
  if (indicator) *indicator = null ? DB_IND_NULL : DB_IND_VALUE;
  return 0;
}

}  // namespace vyr::db2
