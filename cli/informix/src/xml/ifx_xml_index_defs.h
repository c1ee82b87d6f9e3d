// XML index definitions on Informix over the shared bodies: every catalogue write of one
// export (a definition with its tags, their changes, a column's values of dropped tags)
// joins one unit of work on the secondary connection, so that a failed step leaves the
// catalogue as it was.
#pragma once

#include <functional>

#include "vyr/backend/xml.h"
#include "vyr/cli/xml/xml_index_defs.h"

struct DB_INSTANCE;

namespace vyr::informix {

// Runs `body` over Informix's full policy, each catalogue write of it in one unit that
// commits once after a success and is undone whole after a failure; the unit's answer.
int db_xml_index_in_unit(DB_INSTANCE* inst, const std::function<int(const vyr::cli::XmlIndexPolicy&)>& body);

// Tag names longer than the catalogue procedures take, each logged: -467 when there is
// one.
int db_xml_check_index_tag_names(DB_INSTANCE* inst, const DB_XMLINDEX_INFO& index);

}  // namespace vyr::informix
