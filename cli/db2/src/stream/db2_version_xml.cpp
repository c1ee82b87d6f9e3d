// XML searches inside a versioned table's derived table. A document table is joined once
// per column however many searches test it (twice it would be an ambiguous name); a log
// file of document ids is joined under XLF_<column id>. A property's documents are joined
// as an XPath's are: its condition keeps only rows with a document anyway. A log file of its own table holds
// its ids alone, so it needs no condition on its data id.
#include "stream/db2_version_xml.h"

#include <string>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/logfile_record.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;
using R = vyr::cli::XmlRestriction;

U number(int64_t n) { return vyr::core::widen(std::to_string(n)); }
U log_alias(const R& r) { return u"XLF_" + number(r.column_id); }

bool joined_before(const std::vector<const R*>& xml, size_t i) {
  if (xml[i]->kind == R::kLogFile) return false;
  for (size_t k = 0; k < i; ++k)
    if (xml[k]->kind != R::kLogFile && xml[k]->doc_table == xml[i]->doc_table) return true;
  return false;
}

}  // namespace

U db_version_xml_joins_open(const std::vector<const R*>& xml, bool log) {
  U out;
  for (size_t i = 0; i < xml.size(); ++i) {
    if (i == 0 && log) out += u"( ";
    if (xml[i]->kind == R::kLogFile)
      out += xml[i]->log_table + u" " + log_alias(*xml[i]) + u" INNER JOIN ";
    else if (!joined_before(xml, i))
      out += xml[i]->doc_table + u" INNER JOIN ";
  }
  return out;
}

U db_version_xml_joins_on(const std::vector<const R*>& xml, const U& alias, bool log) {
  U out;
  for (size_t i = xml.size(); i-- > 0;) {
    const R& r = *xml[i];
    if (r.kind == R::kLogFile)
      out += u" ON " + alias + u"." + r.column + u" = " + log_alias(r) + u".vyr_row_id ";
    else if (!joined_before(xml, i))
      out += u" ON " + alias + u"." + r.column + u" = " + r.doc_table + u".vyr_xml_id ";
  }
  if (log && !xml.empty()) out += u") ";
  return out;
}

U db_version_xml_conditions(const std::vector<const R*>& xml) {
  U out;
  std::vector<const R*> properties;
  for (const R* r : xml) {
    if (r->kind == R::kProperty) {
      properties.push_back(r);
    } else if (r->kind == R::kXpath) {
      out += u" AND " + r->condition + u" ";
    } else if (!((r->log.flags & DB_LOG_STANDALONE) && r->log.pool_table <= 0)) {
      out += u" AND " + log_alias(*r) + u".logfile_data_id = " + number(r->log.data_id) + u" ";
    }
  }
  for (size_t i = 0; i < properties.size(); ++i)
    out += (i ? U(u" OR") : properties.size() > 1 ? U(u" AND (") : U(u" AND")) + u" ( " + properties[i]->doc_table +
           u".doc_property = " + number(properties[i]->property) + u" )";
  if (properties.size() > 1) out += u" )";
  if (!properties.empty()) out += u" ";
  return out;
}

}  // namespace vyr::db2
