// The versioning and XML tables' storage texts and the repairs their checks make.
#pragma once

#include <string>
#include <string_view>

#include "connection/mss_instance.h"
#include "vyr/dbtune_records.h"

namespace vyr::sqlserver {

// The versioning tables take their texts whenever the keyword was read, even empty ones;
// without it the keys get "WITH FILLFACTOR = 75" and the table nothing.
std::u16string db_versioning_index_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot);
std::u16string db_versioning_table_text(const DB_SYSTAB_STORAGE_CONFIG* st, int32_t slot);
// Appends "(<detail>)" to the message of the instance's extended error.
int db_instance_append_error_detail(DB_INSTANCE* inst, std::u16string_view detail);
// *has 1 when the catalogue table has an index of that name.
int db_systab_has_index(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index, int32_t* has);
// *lacks 1 when VERSIONS has no index ver_state_ix.
int db_versions_lacks_state_index(DB_INSTANCE* inst, int32_t* lacks);
// Gives VERSIONS its state_id index when it lacks it.
int db_upgrade_version_state_index(DB_INSTANCE* inst);
// Rebuilds a tag table of the older layout (tags in VYR_xml_tags of their own) in the
// current one, renumbering the tags of every XML index's values; the old tables stay
// when the values cannot be renumbered.
int db_migrate_xml_tags(DB_INSTANCE* inst, const std::u16string& index_text, const std::u16string& table_text);
// Adds the xflags column an older XML columns table lacks; no commit.
int db_xml_columns_add_xflags(DB_INSTANCE* inst);

}  // namespace vyr::sqlserver
