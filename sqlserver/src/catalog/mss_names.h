// Names of the administrative objects: tables, procedures and functions live in the
// administrative database under the administrative owner ("vyr" when the instance has
// none), created under <owner>.<name> and reached under <database>.<owner>.<name>.
#pragma once

#include <string>

#include "connection/mss_instance.h"
#include "vyr/layer_record.h"

namespace vyr::sqlserver {

std::u16string db_admin_owner(const DB_INSTANCE* inst);
// <owner>.<name>, the name an object is created and dropped under.
std::u16string db_make_vyr_object_name(const DB_INSTANCE* inst, std::u16string_view name);
// <admin database>.<owner>.<name>, the name a table is read and a procedure called under.
std::u16string db_make_systab_name(const DB_INSTANCE* inst, std::u16string_view name);

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {

// The parts of [database.][owner.]table; brackets and double quotes hide the dots they
// enclose and stay with the part. A missing owner is the default, a missing database
// empty. -56 for a part too long for its field (33, 33 and 161 units), -66 for more
// than three parts.
struct TableNameParts {
  std::u16string database, owner, table;
};
int db_parse_table_name(std::u16string_view name, std::u16string_view default_owner, TableNameParts* out);
// <database>.<owner>.f<layer id> of a layer's binary feature table.
std::u16string db_make_feature_table_name(const QO_LAYER& layer);
// Whether a table part names one of the connection's temporary keyset tables
// ("##keyset_..."; the prefix under the case rule).
bool db_is_keyset_table(const DB_INSTANCE* inst, std::u16string_view table_part);
// Upper case unless the database is case-sensitive.
std::u16string db_name_fold_case(const DB_INSTANCE* inst, std::u16string_view name);

}  // namespace vyr::sqlserver
