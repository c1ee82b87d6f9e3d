// Privileges on a registered table and its side tables (the CLI family's body with
// DB2's grants): the adds and deletes tables get all four privileges with any write,
// the row-id generator I<n> all four with UPDATE or INSERT, and the business table's own
// grants are never widened; the multiversioned view takes the table's.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "registry/db2_registered_xml_grants.h"
#include "tables/db2_table_grants.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_grants.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kGeneratorPrivileges = 30;

Text grant_database(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  return vyr::core::wstr(reg->database_name[0] ? reg->database_name : inst->database);
}

// The row-id generator's use: granted whole, or revoked whole; a generator that is not
// there (and, for the revoke, a grantee who held nothing on it) is no failure.
int generator_access(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* grantee, bool grant,
                     bool with_grant_option) {
  const Text generator =
      db_make_rowid_generator_name(reg->registration_id, grant_database(inst, reg), vyr::core::wstr(reg->owner));
  const int rc = grant ? db_table_grant_access(inst, generator.c_str(), kGeneratorPrivileges, with_grant_option, grantee)
                       : db_table_revoke(inst, generator.c_str(), kGeneratorPrivileges, grantee);
  if (rc == QO_TABLE_NOEXIST || (!grant && rc == QO_GRANT_REFUSED)) return 0;
  return rc;
}

const vyr::cli::RegisteredGrantPolicy& grant_policy() {
  static const vyr::cli::RegisteredGrantPolicy policy = [] {
    vyr::cli::RegisteredGrantPolicy p{};
    p.table_name = [](DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name) {
      if (!reg->owner[0] || !reg->table_name[0]) return int(QO_INVALID_NAME);
      *name = grant_database(inst, reg) + u"." + vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
      return 0;
    };
    p.adds_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_adds_table_name(inst, reg->registration_id, grant_database(inst, reg), vyr::core::wstr(reg->owner));
    };
    p.deletes_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_deletes_table_name(inst, reg->registration_id, grant_database(inst, reg),
                                        vyr::core::wstr(reg->owner));
    };
    p.table_grant = db_table_grant_access;
    p.table_revoke = db_table_revoke;
    p.grantee_privileges = [](DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table, int32_t* held) {
      return db_table_grants_to(inst, table, grantee, held);
    };
    p.xml_grant = db_registered_xml_grant;
    p.xml_revoke = db_registered_xml_revoke;
    p.id_generators = generator_access;
    // The versioned view edits the table in its place (its triggers run with the owner's
    // rights): it takes every later grant and revoke of the table, or a right revoked from
    // the table would stay on the view.
    p.grants_versioned_view = true;
    p.missing_table_ends_grant = true;
    p.revokes_held_only = true;
    return p;
  }();
  return policy;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_registered_table_grant_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                     int32_t with_grant_option, const VYRWCHAR* grantee) {
  return vyr::cli::db_registered_table_grant_access(vyr::db2::grant_policy(), inst, reg, privileges, with_grant_option,
                                                    grantee);
}

int DB_registered_table_revoke_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                      const VYRWCHAR* grantee) {
  return vyr::cli::db_registered_table_revoke_access(vyr::db2::grant_policy(), inst, reg, privileges, grantee);
}

}  // extern "C"
