// The SELECT parts of a layer query's XML columns.
#include "xml/ora_xml_query_sql.h"

#include <algorithm>
#include <string>

#include "catalog/ora_dbms_names.h"
#include "catalog/ora_object_names.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/wstring.h"
#include "xml/ora_xml_catalog.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// The owner-qualified name stands in the text without an alias, so a FROM entry and the references
// to its columns must both come from here to match.
Text doc_table(const XMLCOLUMN_CACHE_ENTRY& e) { return db_make_xml_doc_table_name(e.column_id, e.owner); }
Text business(const XMLCOLUMN_CACHE_ENTRY& e) { return Text(e.owner) + u"." + e.table_name; }

bool of_table(DB_INSTANCE* inst, const XMLCOLUMN_CACHE_ENTRY& e, const OraXmlQueryTable& t) {
  return db_compare_names(inst, business(e).c_str(), t.table.c_str()) == 0;
}

// Tests and records in one call, so callers check of_table first: an id recorded at a table that
// does not own the column would lose its join at the table that does.
bool seen(std::vector<int32_t>* ids, int32_t id) {
  if (std::find(ids->begin(), ids->end(), id) != ids->end()) return true;
  ids->push_back(id);
  return false;
}

void condition(Text* where, const Text& term) { *where += (where->empty() ? u" WHERE " : u" AND ") + term; }

}  // namespace

// All ROWIDs come before the documents: for document tables A and B the text is "A.ROWID, B.ROWID,
// A.XML_DOC, B.XML_DOC, ". The trailing ", " needs another select item behind it.
Text S_add_xml_columns_to_select(const OraXmlStreamIo& io) {
  Text out;
  for (const OraXmlIoColumn& c : io.columns) out += doc_table(c.entry) + u".ROWID, ";
  for (const OraXmlIoColumn& c : io.columns) out += doc_table(c.entry) + u".XML_DOC, ";
  return out;
}

Text S_add_xml_property_columns(const OraXmlStreamIo& io) {
  Text out;
  for (const OraXmlPropertyFilter& f : io.properties) out += Text(f.entry.column_name) + u", ";
  return out;
}

// XPath searches go first, so a selected or filtered column that is also searched by SQL finds its
// document table already in `joined`.
Text S_add_xml_from_tables(DB_INSTANCE* inst, const OraXmlStreamIo& io, const OraXmlQueryTable& table,
                           std::vector<int32_t>* joined) {
  Text out;
  if (!table.versioned)
    for (const OraXmlXpathPredicate& p : io.xpaths) {
      if (!of_table(inst, p.entry, table)) continue;
      if (!p.sql.empty()) {
        if (!seen(joined, p.entry.column_id)) out += u" " + doc_table(p.entry) + u",";
      } else if (p.logfile_data_id > 0) {
        // The log data table is not recorded in `joined`, so the column's document table can still
        // be added below.
        out += u" " + p.logfile_data_table + u" XLF_" + vyr::common::db_decimal(p.entry.column_id) + u",";
      }
    }
  for (const OraXmlIoColumn& c : io.columns)
    if (of_table(inst, c.entry, table) && !seen(joined, c.entry.column_id)) out += u" " + doc_table(c.entry) + u",";
  for (const OraXmlPropertyFilter& f : io.properties)
    if (of_table(inst, f.entry, table) && !seen(joined, f.entry.column_id)) out += u" " + doc_table(f.entry) + u",";
  return out;
}

// Keeps a joined list of its own, filled in the same order as in S_add_xml_from_tables, so the
// joins here match the tables listed there.
void S_add_xml_conditions(DB_INSTANCE* inst, const OraXmlStreamIo& io, const std::vector<OraXmlQueryTable>& tables,
                          Text* where) {
  if (!where) return;
  std::vector<int32_t> joined;
  for (const OraXmlQueryTable& t : tables) {
    const Text name = t.alias.empty() ? t.table : t.alias;
    if (!t.versioned)
      for (const OraXmlXpathPredicate& p : io.xpaths) {
        if (!of_table(inst, p.entry, t)) continue;
        if (!p.sql.empty()) {
          // The compiled text follows " AND" directly and must bring its own leading separator.
          condition(where, doc_table(p.entry) + u"." + kXmlDocIdColumn + u" = " + name + u"." + p.entry.column_name +
                               u" AND" + p.sql);
          // With the id recorded, the outer join below is left out for this column; the search's
          // inner join already ties the two tables.
          joined.push_back(p.entry.column_id);
        } else if (p.logfile_data_id > 0) {
          condition(where, name + u"." + p.entry.column_name + u" = XLF_" + vyr::common::db_decimal(p.entry.column_id) +
                               u".vyr_row_id");
        }
      }
    // The (+) keeps a business row that has no document; a plain join would drop it from the
    // result.
    for (const OraXmlIoColumn& c : io.columns)
      if (of_table(inst, c.entry, t) && !seen(&joined, c.entry.column_id))
        condition(where, doc_table(c.entry) + u"." + kXmlDocIdColumn + u"(+) = " + name + u"." + c.entry.column_name);
    for (const OraXmlPropertyFilter& f : io.properties)
      if (of_table(inst, f.entry, t) && !seen(&joined, f.entry.column_id))
        condition(where, doc_table(f.entry) + u"." + kXmlDocIdColumn + u"(+) = " + name + u"." + f.entry.column_name);
    // For column id 7 and data id 12 this adds "( XLF_7.logfile_data_id = 12 )", which limits the
    // log data table to this search's rows.
    if (!t.versioned)
      for (const OraXmlXpathPredicate& p : io.xpaths)
        if (of_table(inst, p.entry, t) && p.sql.empty() && p.logfile_data_id > 0)
          condition(where, u"( XLF_" + vyr::common::db_decimal(p.entry.column_id) + u".logfile_data_id = " +
                               vyr::common::db_decimal(p.logfile_data_id) + u" )");
  }
  if (io.properties.empty()) return;
  Text terms;
  for (const OraXmlPropertyFilter& f : io.properties)
    terms += (terms.empty() ? u"" : u" OR ") + Text(u"( ") + doc_table(f.entry) + u".doc_property = " +
             vyr::common::db_decimal(f.value) + u" )";
  // AND binds tighter than OR, so several filters need the outer parentheses; without them a later
  // alternative would accept rows that fail the joins.
  condition(where, io.properties.size() > 1 ? u"(" + terms + u")" : terms);
}

}  // namespace vyr::ora
