// The instances table of the master schema VYR: one row a kwexstore of the database,
// named after the schema that holds it. Every query reads the master's table, whatever
// the instance's own admin schema is. A scan reads its rows at the start and hands
// them out one a call, so that no statement stays open between calls.
#include "instance/ora_instances.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_names.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "statement/ora_kept_indexes.h"
#include "statement/ora_error.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

struct OraInstanceScan {
  std::vector<DB_INSTANCE_INFO> rows;
  size_t next = 0;
};

namespace {

constexpr char16_t kMaster[] = u"VYR";

// The rows whose schema is a user of the database, with an optional condition that
// starts with a blank.
int read_rows(DB_INSTANCE* inst, const std::u16string& condition, std::vector<DB_INSTANCE_INFO>* out) {
  out->clear();
  std::u16string sql = std::u16string(u"SELECT instance_id,UPPER(instance_name),creation_date,status FROM ") +
                       kMaster + u".instances WHERE instance_name in (select username from all_users)";
  if (!condition.empty()) sql += u" AND " + condition + u" ";
  sql += u" ORDER BY instance_id";
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    DB_INSTANCE_INFO row{};
    int ind = 0;
    if ((rc = c.getInt(1, &ind, &row.id)) != 0) break;
    if ((rc = c.getWString(2, &ind, row.schema, sizeof row.schema / sizeof row.schema[0])) != 0) break;
    vyr::core::wcopy(row.name, sizeof row.name / sizeof row.name[0], row.schema);
    out->push_back(row);
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  out->clear();
  return rc < 0 ? rc : QO_DB_IO_ERROR;
}

// The scan's rows live from its start to its end (the last row handed out, a failure
// or mode 3): a closed scan holds nothing.
int scan(DB_INSTANCE* inst, int32_t mode, const std::u16string& condition, DB_INSTANCE_INFO* row) {
  if (mode == kScanEnd) {
    db_instance_scan_free(inst);
    return 0;
  }
  if (mode == kScanFirst) {
    db_instance_scan_free(inst);
    auto s = std::make_unique<OraInstanceScan>();
    if (int rc = read_rows(inst, condition, &s->rows)) return rc;
    inst->instance_scan = s.release();
  } else if (mode != kScanNext) {
    return QO_INVALID_PARAM_VALUE;
  } else if (!inst->instance_scan) {
    return QO_SCAN_NOT_OPEN;
  }
  OraInstanceScan* s = inst->instance_scan;
  if (!row) return QO_INVALID_POINTER;
  *row = DB_INSTANCE_INFO{};
  if (s->next >= s->rows.size()) {
    db_instance_scan_free(inst);
    return QO_NO_MORE_ROWS;
  }
  *row = s->rows[s->next++];
  return 0;
}

// The rows of a table; a missing table is -37, another failure -51 (the error kept).
int row_count(DB_INSTANCE* inst, const std::u16string& table, int64_t* count) {
  *count = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr, u"SELECT COUNT(*) FROM " + table);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  int ind = 0;
  return c.getInt64(1, &ind, count);
}

// 1 when the scan with this condition gives a row, else 0.
int any_row(DB_INSTANCE* inst, const std::u16string& condition) {
  DB_INSTANCE_INFO row{};
  const int rc = scan(inst, kScanFirst, condition, &row);
  scan(inst, kScanEnd, u"", nullptr);
  return rc == 0 ? 1 : 0;
}

}  // namespace

void db_instance_scan_free(DB_INSTANCE* inst) {
  if (!inst) return;
  delete inst->instance_scan;
  inst->instance_scan = nullptr;
}

namespace {

// 1 when the user owns tables in this registry, 0 when not, -51 with the line logged.
int owns_registered_tables(DB_INSTANCE* inst, const std::u16string& user, bool count) {
  OraCursor c;
  const std::u16string sql = std::u16string(count ? u"select count(*) from " : u"select 1 from ") +
                             db_sql_identifier(inst->admin_schema) + u".table_registry where owner = upper(:owner_in)";
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.setWString(1, 0, user.c_str());
  if (rc == 0) rc = c.execute();
  int64_t n = 0;
  int ind = 0;
  if (rc == 0 && count) rc = c.getInt64(1, &ind, &n);
  if (rc == 0) return count ? (n > 0 ? 1 : 0) : 1;
  if (rc == QO_NO_MORE_ROWS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_instance_check_user() OCI bind error (%d).\n",
                   int(c.lastError().native));
  return QO_DB_IO_ERROR;
}

}  // namespace

int db_instance_check_user(DB_INSTANCE* inst) {
  const std::u16string user = db_strip_identifier_quotes(db_connected_user(inst));
  if (vyr::core::wequal_nocase(user, inst->admin_schema)) return 0;
  const bool master = inst->admin_schema == kMaster;
  bool own_instance = false;
  DB_INSTANCE_INFO row{};
  int rc = scan(inst, kScanFirst, u"", &row);
  for (; rc == 0; rc = scan(inst, kScanNext, u"", &row)) {
    const std::u16string name = vyr::core::wstr(row.schema);
    if (!vyr::core::wequal_nocase(name, user)) continue;
    if (name != kMaster) own_instance = true;
    const int owns = owns_registered_tables(inst, user, false);
    if (owns < 0) {
      scan(inst, kScanEnd, u"", nullptr);
      return owns;
    }
    if (owns == 1 || name == kMaster) continue;
    // His tables belong in his own instance.
    scan(inst, kScanEnd, u"", nullptr);
    return master ? QO_USER_HAS_OWN_INSTANCE : QO_USER_NOT_IN_INSTANCE;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (own_instance || master) return 0;
  const int owns = owns_registered_tables(inst, user, true);
  if (owns < 0) return owns;
  return owns == 1 ? 0 : QO_USER_NOT_IN_INSTANCE;
}

}  // namespace vyr::ora

using vyr::ora::scan;

extern "C" {

int DB_instance_scan(DB_INSTANCE* inst, int32_t mode, DB_INSTANCE_INFO* row) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    return vyr::ora::scan(inst, mode, u"", row);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr::core::wcopy(name, 33, inst->admin_schema.c_str());
  return 0;
}

int DB_instance_instancename_exists(DB_INSTANCE* inst) {
  if (!inst) return 0;
  try {
    return vyr::ora::any_row(inst, u" INSTANCE_NAME=" + vyr::ora::db_text_literal(inst->admin_schema) + u" ");
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int DB_instance_dependent_instances_exist(DB_INSTANCE* inst) {
  if (!inst) return 0;
  try {
    return vyr::ora::any_row(inst, u" INSTANCE_NAME != " + vyr::ora::db_text_literal(inst->admin_schema) + u" ");
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The tables this schema owns in the registries of the other kwexstores.
int DB_instance_hasregdata_inother_instances(DB_INSTANCE* inst, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  try {
    DB_INSTANCE_INFO row{};
    int rc = scan(inst, 1, u"", &row);
    for (; rc == 0; rc = scan(inst, 2, u"", &row)) {
      const std::u16string name = vyr::core::wstr(row.schema);
      if (int bad = vyr::ora::db_schema_name_check(name)) {
        scan(inst, 3, u"", nullptr);
        return bad;
      }
      vyr::ora::OraCursor c;
      int64_t n = 0;
      int ind = 0;
      int q = c.prepare(inst, nullptr,
                        u"select count(*) FROM " + vyr::ora::db_sql_identifier(name) +
                            u".table_registry where owner = :owner ");
      if (q == 0) q = c.setWString(1, 0, inst->admin_schema.c_str());
      if (q == 0) q = c.execute();
      if (q == 0) q = c.getInt64(1, &ind, &n);
      if (q != 0) {
        scan(inst, 3, u"", nullptr);
        return QO_DB_IO_ERROR;
      }
      if (name != inst->admin_schema) *count += int32_t(n);
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    inst->common.xerr.code = rc;
    const std::u16string message = u"Error in counting table registry entries for " + inst->admin_schema + u" instance";
    vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message.c_str());
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The connection entries of every kwexstore of the database.
int DB_instance_has_connections(DB_INSTANCE* inst, int32_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  try {
    DB_INSTANCE_INFO row{};
    int rc = scan(inst, 1, u"", &row);
    for (; rc == 0; rc = scan(inst, 2, u"", &row)) {
      int64_t n = 0;
      const std::u16string name = vyr::core::wstr(row.schema);
      if (int bad = vyr::ora::db_schema_name_check(name)) {
        scan(inst, 3, u"", nullptr);
        return bad;
      }
      if (int q = vyr::ora::row_count(inst, vyr::ora::db_sql_identifier(name) + u".PROCESS_INFORMATION", &n)) {
        const DB_XERR& x = inst->common.xerr;
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code),
                         x.message, x.text);
        scan(inst, 3, u"", nullptr);
        return q;
      }
      *count += int32_t(n);
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    inst->common.xerr.code = rc;
    const std::u16string message = u"Error in counting connection entries for " + inst->admin_schema + u" instance";
    vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, message.c_str());
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The row of a kwexstore, through the master's instances package.
int DB_sp_instances_def_delete(DB_INSTANCE* inst, int32_t instance_id) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    int32_t id = instance_id;
    const vyr::ora::OraPackageBind binds[] = {{":instance_id", &id, sizeof id, SQLT_INT}};
    const std::u16string block =
        vyr::ora::db_package_block(u"VYR", u"", u"VYR.instances_util.delete_instances(:instance_id);");
    return vyr::ora::db_package_run(inst, block, binds,
                                    "Error executing stored procedure VYR.instances_util.delete_instances");
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
