// The indexes the master keeps in every kwexstore of the database: the registry's
// OWNER_MVV_IX and the versions table's VER_STATE_IX. The checks tell the server's
// upgrade question whether one is missing; the upgrades create those missing.
#include <string>
#include <vector>

#include "statement/ora_kept_indexes.h"
#include "statement/ora_identifiers.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

struct KeptIndex {
  const char16_t* table;  // as the catalogue names it
  const char16_t* index;
  const char* upgrade;  // the names in the failure lines
  const char* check;
  std::u16string create(const std::u16string& schema) const {
    const std::u16string s = db_sql_identifier(schema);
    return table == std::u16string(u"TABLE_REGISTRY")
               ? u"CREATE INDEX " + s + u".OWNER_MVV_IX on " + s + u".table_registry(owner,imv_view_name)"
               : u"CREATE INDEX " + s + u".VER_STATE_IX ON " + s + u".VERSIONS (STATE_ID)";
  }
};

const KeptIndex kRegistryIndex{u"TABLE_REGISTRY", u"OWNER_MVV_IX", "db_upgrade_registry_indexes",
                               "db_registry_indexes_need_upgrade"};
const KeptIndex kVersionsIndex{u"VERSIONS", u"VER_STATE_IX", "db_upgrade_versions_indexes",
                               "db_versions_indexes_need_upgrade"};

// 1 when the schema has the index, 0 when not, else the Oracle code (positive).
int has_index(DB_INSTANCE* inst, const KeptIndex& k, const std::u16string& schema) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select 1 from all_indexes where owner = " + db_text_literal(schema) + u" and table_name = '" + k.table +
                         u"' and index_name = '" + k.index + u"'");
  if (rc == 0) rc = c.execute();
  if (rc == 0) return 1;
  if (rc == QO_NO_MORE_ROWS) return 0;
  const int ora = c.lastError().native > 0 ? int(c.lastError().native) : QO_DB_IO_ERROR;
  inst->common.xerr.code = ora;
  return ora > 0 ? -ora : ora;  // negative here: told apart from the answers
}

// Every schema in turn; `check` stops at the first one without the index.
int walk(DB_INSTANCE* inst, const KeptIndex& k, bool check, int32_t* flag) {
  if (flag) *flag = 0;
  if (inst->admin_schema != u"VYR") return 0;
  std::vector<std::u16string> names;
  if (int rc = db_instance_list_names(inst, &names)) {
    MUB_print_vyrerr(inst->common.log, 1, "Error in getting instance list. (%d)\n", rc);
    return rc;
  }
  for (const std::u16string& schema : names) {
    const int has = has_index(inst, k, schema);
    if (has < 0) {
      const int ora = -has;
      MUB_print_vyrerr(inst->common.log, check ? 1 : 0, "%s - OCI Exec/Fetch error (%d) INDEX.\n",
                       check ? k.check : k.upgrade, ora);
      return ora;
    }
    if (has == 1) continue;
    if (check) {
      *flag = 1;
      return 0;
    }
    db_execute_immediate(inst, k.create(schema).c_str(), 0, kExecEndsTransaction);
  }
  return 0;
}

}  // namespace

std::u16string db_text_literal(const std::u16string& text) {
  std::u16string out = u"'";
  for (char16_t ch : text) {
    if (ch == u'\'') out += u'\'';
    out += ch;
  }
  return out + u"'";
}

int db_instance_list_names(DB_INSTANCE* inst, std::vector<std::u16string>* names) {
  names->clear();
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"select instance_name from VYR.instances where instance_name in (select username from all_users)");
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[33] = {};
    int ind = 0;
    if ((rc = c.getWString(1, &ind, name, 33)) != 0) break;
    std::u16string n = vyr::core::wstr(name);
    for (char16_t& ch : n)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
    // The rows are writable by more than the admin: a name no schema can have ends the
    // list before any of it reaches DDL.
    if (db_schema_name_check(n) != 0) {
      names->clear();
      return QO_INVALID_NAME;
    }
    names->push_back(std::move(n));
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  names->clear();
  return rc < 0 ? rc : QO_DB_IO_ERROR;
}

int db_registry_indexes_need_upgrade(DB_INSTANCE* inst, int32_t* flag) { return walk(inst, kRegistryIndex, true, flag); }
int db_versions_indexes_need_upgrade(DB_INSTANCE* inst, int32_t* flag) { return walk(inst, kVersionsIndex, true, flag); }
int db_upgrade_registry_indexes(DB_INSTANCE* inst) { return walk(inst, kRegistryIndex, false, nullptr); }
int db_upgrade_versions_indexes(DB_INSTANCE* inst) { return walk(inst, kVersionsIndex, false, nullptr); }

}  // namespace vyr::ora

