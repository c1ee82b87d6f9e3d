// The documents of a registered table's XML columns that no row refers to any more,
// deleted after rows of the table went. Each build names its catalogue, tables and
// columns through the policy; the statements are the same.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vyr/common/cursor.h"
#include "vyr/common/xml_cache.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::cli {

struct XmlOrphanDocsPolicy {
  // The XML columns catalogue as statements name it.
  std::u16string (*columns_table)(DB_INSTANCE* inst);
  // The registration's business table and adds table as statements name them.
  std::u16string (*business_table)(DB_INSTANCE* inst, const DB_REGINFO& reg);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const DB_REGINFO& reg);
  // The document table of the registration's XML column `column_id`.
  std::u16string (*doc_table)(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t column_id);
  // The column as statements write it; empty for a name no statement may carry.
  std::u16string (*column_part)(const std::u16string& name);
  // A failed statement's diagnostics kept as the instance's extended error.
  void (*keep_error)(DB_INSTANCE* inst, const vyr::common::CursorError& error);
};

// The registration's XML columns (id, name), read on the primary connection.
int db_xml_registration_columns(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, int32_t registration_id,
                                std::vector<std::pair<int32_t, std::u16string>>* out);

// " NOT EXISTS (SELECT <column> FROM <table> WHERE <table>.<column> = <doc>.vyr_xml_id)"
std::u16string db_xml_no_row_refers(const std::u16string& table, const std::u16string& column,
                                    const std::u16string& doc);

// One orphan delete on the primary connection: no row is no failure; a failure is kept
// and logged with the document table under `step`.
int db_xml_run_orphan_delete(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const std::u16string& sql,
                             const std::u16string& doc, const char* step);

// Every document of the registration's XML columns that no row of its table (nor, when
// `versioned`, of its adds table) refers to; the index values go with them (their
// foreign key cascades). The deletes run in the caller's unit of work on the primary
// connection. 0, or the first failure with the DBMS's error in the extended error.
int db_xml_delete_orphan_docs(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned);

// The documents log files collected, one log file per XML column in the order of
// `columns`, that no row of the business or adds table refers to any more; `log_rows`
// writes the SELECT of a log file's ids. The deletes run in the caller's unit of work.
// 0, or the first failure.
int db_xml_delete_orphan_docs_by_log(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg,
                                     const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                                     const std::vector<const DB_LOGFILE_INFO*>& logs,
                                     std::u16string (*log_rows)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log));

}  // namespace vyr::cli
