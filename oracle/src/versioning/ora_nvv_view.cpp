#include "versioning/ora_nvv_view.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "catalog/ora_table_grants.h"
#include "shared_state/ora_sm_store.h"
#include "tables/ora_table_describe.h"
#include "versioning/ora_nvv_texts.h"
#include "vyr/backend/registry.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

struct NvvViewNames {
  U owner, table, qualified, view;
};

int nvv_view_names(const DB_REGINFO& r, const U& view, NvvViewNames* n) {
  n->owner = vyr::core::wstr(r.owner);
  n->table = vyr::core::wstr(r.table_name);
  n->qualified = n->owner + u"." + n->table;
  n->view = view;
  for (const U* name : {&n->qualified, &n->view})
    if (int rc = db_ddl_name_check(*name)) return rc;
  return 0;
}

}  // namespace

int S_execute_ddlsql(DB_INSTANCE* inst, const U& sql, const U& failure, int32_t kind) {
  const int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, kind);
  switch (ora) {
    case 0: case 2273: case 2429:
    case QO_TRANS_IN_PROGRESS: case QO_OBJECT_EXISTS: case QO_SQL_SYNTAX_ERROR: case QO_COLUMN_NOEXIST:
    case QO_TABLE_NOEXIST: case QO_NO_PERMISSIONS:
      return ora;
    case 942: return QO_TABLE_NOEXIST;
    case 1031: return QO_NO_PERMISSIONS;
    default: break;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_ddlsql (\"%U\") Execute Immediate error (%d).\n%U\n",
                   sql.c_str(), ora, failure.c_str());
  DB_XERR& x = inst->common.xerr;
  x.code = QO_DB_IO_ERROR;
  if (x.dbms_code == 0) x.dbms_code = ora;
  vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, failure.c_str());
  return QO_DB_IO_ERROR;
}

int db_archive_create_nv_view(DB_INSTANCE* inst, const DB_REGINFO& r, const U& view_name) {
  NvvViewNames n;
  if (int rc = nvv_view_names(r, view_name, &n)) return rc;
  std::vector<DB_COLUMN_DEF> described;
  if (int rc = db_table_describe_columns(inst, n.qualified.c_str(), &r, &described)) return rc;
  std::vector<U> columns;
  for (const DB_COLUMN_DEF& d : described) columns.push_back(vyr::core::wstr(d.name));
  DB_REGINFO view = r;
  vyr::core::wcopy(view.imv_view_name, DB_REGINFO_TABLE_LEN, n.view.c_str());
  U text;
  if (int rc = db_nvv_view_generate_sql(inst, view, columns, &text)) return rc;
  const U on = n.view + u" for table " + n.table;
  if (int rc = S_execute_ddlsql(inst, text, u"Unable to create NV archive view " + on)) return rc;
  static const struct {
    int kind;
    const char16_t* what;
  } triggers[] = {{kNvvInsert, u"insert"}, {kNvvUpdate, u"update"}, {kNvvDelete, u"delete"}};
  for (const auto& t : triggers) {
    if (int rc = db_nvv_trigger_generate_sql(inst, view, columns, t.kind, &text)) return rc;
    if (int rc = S_execute_ddlsql(inst, text, u"Unable to create NVV " + U(t.what) + u" trigger for view " + on))
      return rc;
  }
  view.object_flags |= DB_REG_ARCHIVING;
  if (int rc = DB_sp_registry_def_update(inst, &view)) return rc;
  int64_t now = 0;
  if (int rc = db_shared_state_store().dbms_current_time(inst, &now)) return rc;
  if (int rc = db_shared_state_store().table_touch(inst, SM_STAMP_REGISTRY, &now)) return rc;
  // Exactly the table's grants: an UPDATE grantee is given no INSERT or DELETE.
  return db_table_copy_grants(inst, r.table_name, n.owner + u"." + n.view, false);
}

int db_archive_drop_nv_view(DB_INSTANCE* inst, const DB_REGINFO& r, const U& view_name) {
  NvvViewNames n;
  if (int rc = nvv_view_names(r, view_name, &n)) return rc;
  int first = 0;
  for (int kind : {kNvvInsert, kNvvUpdate, kNvvDelete}) {
    U name;
    db_make_nvv_trigger_name(r.registration_id, kind, &name);
    const int rc = S_execute_ddlsql(inst, u"DROP TRIGGER " + n.owner + u"." + name,
                                    u"Failed to drop NVV trigger " + name + u" on " + n.owner + u"." + n.view);
    if (!first) first = rc;
  }
  const int rc = S_execute_ddlsql(inst, u"DROP VIEW " + n.owner + u"." + n.view + u" ",
                                  u"Failed to drop NV archive view for table " + n.qualified);
  return first ? first : rc;
}

}  // namespace vyr::ora
