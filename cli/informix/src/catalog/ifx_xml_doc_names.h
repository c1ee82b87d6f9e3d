// How Informix names a registration's tables and its XML columns' documents for the
// family's clean-up of documents no row refers to: one set of names for the XML columns'
// own deletes, the streams' and the versioning operations'.
#pragma once

#include <string>

#include "connection/ifx_instance.h"
#include "vyr/cli/xml/xml_orphan_docs.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The registration's business table and adds table as statements name them.
std::u16string db_xml_business_table(const DB_REGINFO& reg);
std::u16string db_xml_adds_table(DB_INSTANCE* inst, const DB_REGINFO& reg);

// The XML columns' catalogue, the tables above, the document tables in the
// registration's database and owner, and the columns by their plain names.
const vyr::cli::XmlOrphanDocsPolicy& db_xml_orphan_policy();

}  // namespace vyr::informix
