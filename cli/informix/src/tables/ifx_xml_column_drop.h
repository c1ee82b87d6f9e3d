// A native XML column taken off its registered table, and off the table's adds table when
// the table is multiversioned.
#pragma once

#include "connection/ifx_instance.h"
#include "vyr/reginfo.h"
#include "vyr/xml_column_record.h"

namespace vyr::informix {

// The column dropped from owner.table, then from the adds table of a multiversioned
// registration even when the first drop failed; the adds drop's code replaces the first
// one's, and the extended error of the first failure is the one kept.
int S_xmlcolumn_delete_native(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO& column, const DB_REGINFO& registration);

}  // namespace vyr::informix
