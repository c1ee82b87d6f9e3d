// Documents among the ids of log files that no row refers to any more.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/common/xml_cache.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

// Per XML column, the documents whose ids its log file holds and that neither a row of
// the table nor one of its adds table refers to; committed after each column when
// asked. The first failure ends it.
int db_xml_delete_orphan_docs_by_log(DB_INSTANCE* inst, const DB_REGINFO& reg,
                                     const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                                     const std::vector<const DB_LOGFILE_INFO*>& logs, bool commit);

}  // namespace vyr::sqlserver
