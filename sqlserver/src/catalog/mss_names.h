// Names of the administrative objects: tables, procedures and functions live in the
// administrative database under the administrative owner ("vyr" when the instance has
// none), created under <owner>.<name> and reached under <database>.<owner>.<name>.
#pragma once

#include <string>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

std::u16string db_admin_owner(const DB_INSTANCE* inst);
// <owner>.<name>, the name an object is created and dropped under.
std::u16string db_make_vyr_object_name(const DB_INSTANCE* inst, std::u16string_view name);
// <admin database>.<owner>.<name>, the name a table is read and a procedure called under.
std::u16string db_make_systab_name(const DB_INSTANCE* inst, std::u16string_view name);

}  // namespace vyr::sqlserver
