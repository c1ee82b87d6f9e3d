// The installed T-SQL objects: their texts (the back-end's sql/**/*.sql files, one object
// a file) and what every creator of a family of them does: drop the family, create each
// object, grant it and list it, and undo the listed objects after a failed creation.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// The release of the installed procedure set.
constexpr int32_t kProcedureSetRelease = 103;
// The objects one installation run has created, in creation order.
constexpr size_t kObjectListSlots = 200;
struct MssObjectList {
  std::vector<std::u16string> names;  // without owner
};

// The text of a resource file as one line (comment lines left out, each line's leading
// and trailing blanks trimmed, lines joined by one blank); null for an unknown name.
const std::string* db_sql_resource(const char* name);
// Every resource name, sorted.
std::vector<std::string> db_sql_resource_names();
// The resource with {owner} and {db} (the administrative owner and database) and the
// given placeholders filled in.
std::u16string db_sql_object_text(const DB_INSTANCE* inst, const char* name,
                                  const std::map<std::string, std::u16string>& values = {});

// GRANT (or REVOKE) a privilege on an object to a grantee; a success ends the unit of
// work.
int db_grant_revoke(DB_INSTANCE* inst, const char* privilege, std::u16string_view object, const char* grantee,
                    bool grant);
// The same with a privilege list and any grantee, in brackets unless PUBLIC. A revoke of
// what was never granted succeeds; the admin owner granting to itself succeeds, anyone
// else -9; no right to grant -25; a revoke that needs CASCADE is run again with it.
int db_grant_revoke(DB_INSTANCE* inst, std::u16string_view privileges, std::u16string_view object,
                    std::u16string_view grantee, bool grant, bool with_grant_option);
// [name] with every ']' doubled: an identifier that no name can break out of.
std::u16string db_bracket_identifier(std::u16string_view name);
// EXECUTE to PUBLIC on <owner>.<name> (the name alone without an owner).
int db_grant_execute_to_public(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view name);
// Runs a CREATE text; when the object exists (native 2729 or 3012) it is dropped by the
// given name and created once more. A final failure is logged with the text.
int db_execute_create_w(DB_INSTANCE* inst, std::u16string_view text, std::u16string_view name);
// Drops every listed object by its kind (functions and the view by their own
// statements); failures are logged and passed over.
void db_drop_installed_objects(DB_INSTANCE* inst, const MssObjectList& list);
// One object of a family: the resource's text created, EXECUTE (or the privilege given)
// granted to PUBLIC, the name listed. A failed create undoes the list (after logging its
// text as "Failed SQL" when asked); a failed grant returns its code and undoes nothing.
int db_create_listed_object(DB_INSTANCE* inst, MssObjectList* list, const char* name,
                            const std::map<std::string, std::u16string>& values = {},
                            bool log_failed_text = false, const char* privilege = "EXECUTE");
// Drops each named object of a family (procedures), failures ignored.
void db_drop_procedures(DB_INSTANCE* inst, std::initializer_list<const char16_t*> names);

// The installation check's rule for what VYR_procedure_release answered: 0 when the set
// is current for this server level or of a later release, 1 when it must be made again.
int db_stored_procedures_answer(int32_t value, int32_t level);

// The creators.
int db_create_procedure_release(DB_INSTANCE* inst, MssObjectList* list);
int db_create_server_config_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_dbtune_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_registry_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_sref_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_metadata_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_locator_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_rascol_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_archives_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_layer_stats_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_layer_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_xml_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_logfile_pool_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_pinfo_procedures(DB_INSTANCE* inst, MssObjectList* list);
// The lock procedures of one kind ("layer", "state", "table" or "object"): the conflict
// test, the insert (and for layers the update), the delete and the delete of a
// connection's locks.
int db_create_lock_procedures(DB_INSTANCE* inst, MssObjectList* list, const char* kind);
// The loop of the conflict tests over the candidate holders (the "holder_loop" value).
std::u16string_view db_lock_holder_loop();
int db_create_keyset_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_lineage_mod_procedures(DB_INSTANCE* inst, MssObjectList* list);
int db_create_last_modified_procedures(DB_INSTANCE* inst, MssObjectList* list);

}  // namespace vyr::sqlserver
