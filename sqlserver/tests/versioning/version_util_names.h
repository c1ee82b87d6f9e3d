// The version_util objects as their creator drops them (each by the DROP of its kind)
// and then creates them, in order.
#pragma once

namespace msstest {

// Each entry is a whole statement, because functions, procedures and the view need different DROP
// forms. The order differs from that of the creates, so the two arrays cannot be paired by
// position.
inline const char* const kVersionUtilDrops[] = {
    "DROP FUNCTION vyr.VYR_get_view_state",       "DROP FUNCTION vyr.VYR_get_version_access",
    "DROP PROCEDURE vyr.set_current_version",     "DROP PROCEDURE vyr.VYR_current_version_writable",
    "DROP PROCEDURE vyr.VYR_current_version_not_default", "DROP PROCEDURE vyr.create_version",
    "DROP PROCEDURE vyr.delete_version",          "DROP PROCEDURE vyr.edit_version",
    "DROP PROCEDURE vyr.VYR_parse_version_name",  "DROP PROCEDURE vyr.VYR_new_branch_state",
    "DROP PROCEDURE vyr.set_default",             "DROP PROCEDURE vyr.VYR_set_globals",
    "DROP PROCEDURE vyr.VYR_get_globals",         "DROP FUNCTION vyr.check_mv_release",
    "DROP FUNCTION vyr.VYR_is_user_vyr_dba",      "DROP PROCEDURE vyr.VYR_get_current_user_name",
    "DROP VIEW vyr.VYR_generate_guid",            "DROP FUNCTION vyr.retrieve_guid"};
// Bare names in order of creation, the same 18 objects as in the drops. VYR_get_current_user_name
// is created first but dropped sixteenth, and VYR_current_version_not_default is created last but
// dropped fifth. An object added to one array belongs in the other too.
inline const char* const kVersionUtilCreates[] = {
    "VYR_get_current_user_name", "VYR_get_view_state",  "VYR_get_version_access", "set_current_version",
    "VYR_current_version_writable", "create_version",   "delete_version",         "edit_version",
    "VYR_parse_version_name",    "VYR_new_branch_state", "set_default",           "VYR_set_globals",
    "VYR_get_globals",           "check_mv_release",    "VYR_is_user_vyr_dba",    "VYR_generate_guid",
    "retrieve_guid",             "VYR_current_version_not_default"};

}  // namespace msstest
