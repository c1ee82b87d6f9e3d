// The authorization names a user acts under on DB2, as a list a catalogue query takes:
// each of the user's operating-system groups upper-cased and the user as given, each a
// quoted literal, separated by commas. The connection's own user's list is built once.
#pragma once

#include <string>
#include <vector>

#include "connection/db2_instance.h"

namespace vyr::db2 {

// The user's group names: 0, or -9 for a user the system does not know.
using Db2GroupLookup = int (*)(const std::string& user, std::vector<std::string>* groups);
// Sets the lookup (tests); answers the one it replaces. The default asks the system.
Db2GroupLookup db_group_lookup_set(Db2GroupLookup lookup);

// 0 with the user's groups upper-cased and then the user as given, one name each, or the
// group lookup's code.
int db_user_grantee_names(const VYRWCHAR* user, std::vector<std::u16string>* names);
// 0 with the list, or the group lookup's code.
int db_user_grantee_list(DB_INSTANCE* inst, const VYRWCHAR* user, std::u16string* list);

}  // namespace vyr::db2

// The same setter under a name the library exports, for a test program that loads the
// library and cannot link its objects (the server suite's bed).
extern "C" VYR_EXPORT vyr::db2::Db2GroupLookup vyr_db2_group_lookup_set(vyr::db2::Db2GroupLookup lookup);
