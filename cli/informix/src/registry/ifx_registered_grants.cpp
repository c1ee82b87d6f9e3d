// Privileges on a registered table and the tables beside it on Informix (the CLI family's
// body with Informix's grants): the layer's or XML columns' tables through their own
// grants, the adds and deletes tables all four privileges with any write, the
// multiversioned view the table's, and the id table i<n> all four with UPDATE or INSERT
// (its routines hand out the row ids of those who write). Every object is named
// "<database>:<owner>.<name>", the current database standing in for an empty one.
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_metadata.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_grants.h"
#include "vyr/cli/xml/xml_table_grants.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

constexpr int32_t kIdTablePrivileges = 30;

Text database_of(const DB_INSTANCE* inst, const DB_REGINFO& reg) {
  return vyr::core::wstr(reg.database_name[0] ? reg.database_name : inst->current_database);
}

Text object_of(const DB_INSTANCE* inst, const DB_REGINFO& reg, const char16_t* stem) {
  const Text database = database_of(inst, reg);
  return db_make_registration_object_name(stem, reg.registration_id, database.c_str(), reg.owner);
}

// The id table's use: granted whole, or revoked whole; an id table that is not there (and,
// for the revoke, a grantee who held nothing on it) is no failure.
int id_table_access(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* grantee, bool grant,
                    bool with_grant_option) {
  const Text table = object_of(inst, *reg, u"i");
  const int rc = grant ? db_table_grant_access(inst, table.c_str(), kIdTablePrivileges, with_grant_option, grantee)
                       : db_table_revoke_policy().revoke(inst, table.c_str(), kIdTablePrivileges, grantee);
  if (rc == QO_TABLE_NOEXIST || (!grant && rc == QO_GRANT_REFUSED)) return 0;
  return rc;
}

// The ids of the registration's XML columns.
int xml_column_ids(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<int32_t>* ids) {
  ids->clear();
  vyr::odbc::CliCursor c;
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT column_id FROM " + db_make_system_table_name(inst, u"vyr_xml_columns") +
                                   u" WHERE registration_id = ?",
                               1, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, reg.registration_id);
  if (rc == 0) rc = c.executeQuery();
  for (; rc == 0; rc = c.fetch()) {
    int null = 0;
    int32_t id = 0;
    if ((rc = c.getInt(1, &null, &id)) != 0) break;
    ids->push_back(id);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

// An XML column's document and index tables live beside the registered table, in its
// database and owner.
const vyr::cli::XmlGrantPolicy& xml_grant_policy() {
  static const vyr::cli::XmlGrantPolicy p = {
      [](DB_INSTANCE* inst, const DB_REGINFO& reg) {
        return vyr::core::wequal_nocase(database_of(inst, reg), vyr::core::wstr(inst->current_database))
                   ? 0
                   : int(QO_INVALID_DATABASE);
      },
      [](const DB_REGINFO& reg) {
        return vyr::core::wstr(reg.database_name) + u":" + vyr::core::wstr(reg.owner) + u"." +
               vyr::core::wstr(reg.table_name);
      },
      [](const DB_REGINFO& reg, int32_t id, bool index_values) {
        return db_make_registration_object_name(index_values ? u"vyr_xml_idx" : u"vyr_xml_doc", id,
                                                reg.database_name, reg.owner);
      },
      xml_column_ids,
      db_table_grant_access,
      [](DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
        return db_table_revoke_policy().revoke(inst, table, mask, grantee);
      },
  };
  return p;
}

// The XML bodies name the tables by the registration's database: the current one
// stands in for an empty one here too.
DB_REGINFO with_database(const DB_INSTANCE* inst, const DB_REGINFO& reg) {
  DB_REGINFO r = reg;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, database_of(inst, reg));
  return r;
}

const vyr::cli::RegisteredGrantPolicy& grant_policy() {
  static const vyr::cli::RegisteredGrantPolicy policy = [] {
    vyr::cli::RegisteredGrantPolicy p{};
    p.table_name = [](DB_INSTANCE* inst, const DB_REGINFO* reg, Text* name) {
      const Text database = database_of(inst, *reg), owner = vyr::core::wstr(reg->owner),
                 table = vyr::core::wstr(reg->table_name);
      // The names reach GRANT and REVOKE as they are.
      if (!db_ddl_identifier_ok(database) || !db_ddl_identifier_ok(owner) || !db_ddl_identifier_ok(table))
        return int(QO_INVALID_NAME);
      *name = database + u":" + owner + u"." + table;
      return 0;
    };
    p.adds_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) { return object_of(inst, *reg, u"a"); };
    p.deletes_table = [](DB_INSTANCE* inst, const DB_REGINFO* reg) { return object_of(inst, *reg, u"d"); };
    p.table_grant = db_table_grant_access;
    p.table_revoke = [](DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, const VYRWCHAR* grantee) {
      return db_table_revoke_policy().revoke(inst, table, mask, grantee);
    };
    p.grantee_privileges = [](DB_INSTANCE* inst, const VYRWCHAR* grantee, const VYRWCHAR* table, int32_t* held) {
      return db_table_revoke_policy().grantee_privileges(inst, table, grantee, held);
    };
    p.xml_grant = [](DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool with_grant_option,
                     const VYRWCHAR* grantee) {
      return vyr::cli::db_xml_grant_access(xml_grant_policy(), inst, with_database(inst, reg), mask,
                                           with_grant_option, grantee);
    };
    p.xml_revoke = [](DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee,
                      int32_t held) {
      return vyr::cli::db_xml_revoke_access(xml_grant_policy(), inst, with_database(inst, reg), mask, grantee, held);
    };
    p.id_generators = id_table_access;
    // The view is edited in the table's place: a right taken from the table must not stay
    // on the view.
    p.grants_versioned_view = true;
    return p;
  }();
  return policy;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_registered_table_grant_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                     int32_t with_grant_option, const VYRWCHAR* grantee) {
  return vyr::cli::db_registered_table_grant_access(vyr::informix::grant_policy(), inst, reg, privileges,
                                                    with_grant_option, grantee);
}

int DB_registered_table_revoke_access(DB_INSTANCE* inst, const DB_REGINFO* reg, int32_t privileges,
                                      const VYRWCHAR* grantee) {
  return vyr::cli::db_registered_table_revoke_access(vyr::informix::grant_policy(), inst, reg, privileges, grantee);
}

}  // extern "C"
