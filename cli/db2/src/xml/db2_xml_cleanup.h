// Documents of engine-storage XML columns that no row refers to any more, removed after
// the rows that referred to them went.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vyr/cli/xml/xml_orphan_docs.h"
#include "vyr/common/xml_cache.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// DB2's names of the XML columns' catalogue, tables and columns for the family's clean-up.
const vyr::cli::XmlOrphanDocsPolicy& db_xml_orphan_policy();

// The registration's XML columns by id and name, from their catalogue.
int db_xml_registration_columns(DB_INSTANCE* inst, int32_t registration_id,
                                std::vector<std::pair<int32_t, std::u16string>>* out);

// Every document of the registration's XML columns that no row of its table (nor, when
// `versioned`, of its adds table) refers to; the index values go with them (their
// foreign key cascades). The deletes run in the caller's unit of work on the primary
// connection: they commit with the deletes of the rows. 0, or the first failure with
// the DBMS's error in the extended error.
int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned);

// The same for the documents whose ids a log file holds, one log file per XML column
// (the deleted-document log files of a versioning operation): those that neither the
// table nor its adds table refers to go. With `commit` the deletes are committed, unless
// the client's transaction is open, which keeps them in its unit of work. -1 when the
// counts of columns and log files differ.
int db_xml_delete_orphan_docs_by_log(DB_INSTANCE* inst, const DB_REGINFO& reg,
                                     const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                                     const std::vector<const DB_LOGFILE_INFO*>& logs, bool commit);

}  // namespace vyr::db2
