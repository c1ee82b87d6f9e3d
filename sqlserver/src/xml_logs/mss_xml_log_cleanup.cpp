// The versioning code collects the document ids of removed rows into log files; the
// documents among them that no row shares any more go here.
#include "xml_logs/mss_xml_log_cleanup.h"

#include <string>

#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "logfile/mss_log.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/mss_xml_cleanup.h"
#include "xml/mss_xml_columns.h"

namespace vyr::sqlserver {

// One DELETE is run per XML column, with columns[i] and logs[i] taken as a pair, so both lists
// must have the same order and length. Being in the log only makes a document a candidate for
// removal.
int db_xml_delete_orphan_docs_by_log(DB_INSTANCE* inst, const DB_REGINFO& reg,
                                     const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                                     const std::vector<const DB_LOGFILE_INFO*>& logs, bool commit) {
  if (!inst || columns.size() != logs.size()) return QO_INVALID_POINTER;
  try {
    const std::u16string business = db_xml_qualified(reg, vyr::core::wstr(reg.table_name));
    // The adds table is named from the registration id, as a12 for id 12.
    const std::u16string adds = db_xml_qualified(reg, u"a" + vyr::core::widen(std::to_string(reg.registration_id)));
    for (size_t i = 0; i < columns.size(); ++i) {
      // A null entry is found only when its turn comes, after the earlier columns have been
      // handled.
      if (!columns[i] || !logs[i]) return QO_INVALID_POINTER;
      const std::u16string doc = db_xml_doc_table(reg, columns[i]->column_id);
      const std::u16string column = db_bracket_identifier(vyr::core::wstr(columns[i]->column_name));
      // Both checks are needed: a document may have lost its last row in the business table and
      // still be used by a row of the adds table, or the other way round.
      const std::u16string sql = u"DELETE FROM " + doc + u"  WHERE vyr_xml_id IN (SELECT vyr_row_id FROM " +
                                 db_log_data_table(inst, *logs[i]) + u" " +
                                 db_log_key_condition(*logs[i], u" WHERE ") + u") AND" +
                                 db_xml_no_row_refers(business, column, doc, u"  ") + u" AND" +
                                 db_xml_no_row_refers(adds, column, doc, u"  ");
      if (int rc = db_xml_run_orphan_delete(inst, sql, doc, commit ? 1 : 2, "db_xml_delete_orphan_docs_by_log"))
        return rc;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::sqlserver
