// The XML searches a versioned table's derived table applies in each branch of its read:
// the searched columns' documents (or the log file of their matching document ids)
// joined around the branch's table, and their conditions after the branch's own.
#pragma once

#include <string>
#include <vector>

#include "vyr/cli/stream/xml_query.h"

namespace vyr::db2 {

// Written before the branch's table: each join opened, a column's documents once; with
// the state's log file in the branch the joins go inside parentheses.
std::u16string db_version_xml_joins_open(const std::vector<const vyr::cli::XmlRestriction*>& xml, bool log);
// Written after the branch's table under `alias`: the ON of each join, the last opened
// first, and the parenthesis closed.
std::u16string db_version_xml_joins_on(const std::vector<const vyr::cli::XmlRestriction*>& xml,
                                       const std::u16string& alias, bool log);
// The searches' conditions: every XPath condition and log file, and of the properties
// any one.
std::u16string db_version_xml_conditions(const std::vector<const vyr::cli::XmlRestriction*>& xml);

}  // namespace vyr::db2
