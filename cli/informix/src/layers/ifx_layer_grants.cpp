// A layer's business-table grants on Informix: the client's privileges to a grantee, and
// SELECT to the administrative user. A grant commits at once outside a user's
// transaction; inside one the caller's commit ends it.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_statement.h"
#include "layers/ifx_layer_indexes.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::informix {

std::u16string db_layer_make_table_name(const QO_LAYER* layer) {
  const std::u16string database = vyr::core::wstr(layer->database_name);
  const std::u16string owner = vyr::core::wstr(layer->owner);
  const std::u16string table = vyr::core::wstr(layer->table_name);
  if (database.empty() || owner.empty() || table.empty() || !db_plain_name(database) || !db_plain_name(owner) ||
      !db_plain_name(table))
    return {};
  return database + u":" + owner + u"." + table;
}

namespace {

using Text = std::u16string;

constexpr size_t kNameMax = 32;

Text layer_table(const QO_LAYER* layer) { return db_layer_make_table_name(layer); }

int32_t commit_kind(const DB_INSTANCE* inst) { return inst->user_trans_active ? kKeepOpen : kCommitAfter; }

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_layer_grant_access(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t mask, int32_t grant_option,
                          const VYRWCHAR* grantee) {
  using namespace vyr::informix;
  if (!inst || !layer || !grantee) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  const Text to = vyr::core::wstr(grantee);
  // An identifier or PUBLIC, and at least one privilege.
  if (to.empty() || to.size() > kNameMax || !db_plain_name(to)) return QO_INVALID_PARAM_VALUE;
  if (!(mask & 0x1e)) return QO_INVALID_PARAM_VALUE;
  const Text table = layer_table(layer);
  if (table.empty()) return QO_INVALID_PARAM_VALUE;
  Text sql = u"GRANT ";
  if (mask & 0x4) sql += u"UPDATE, ";
  if (mask & 0x8) sql += u"INSERT, ";
  if (mask & 0x10) sql += u"DELETE, ";
  // Every grant reads the rows it changes.
  sql += u"SELECT, ";
  sql[sql.size() - 2] = u' ';
  sql += u" ON " + table + u" to " + to;
  if (grant_option) sql += u" WITH GRANT OPTION";
  const int rc = db_execute_ddlsql(inst, sql, true, commit_kind(inst));
  if (rc == kNoRowTouched) return 0;
  return rc == QO_NO_PERMISSIONS ? QO_GRANT_REFUSED : rc;
}

int DB_layer_grant_vyr_privileges(DB_INSTANCE* inst, const QO_LAYER* layer, int32_t grant) {
  using namespace vyr::informix;
  if (!inst || !layer) return QO_INVALID_POINTER;
  const Text table = layer_table(layer);
  if (table.empty()) return QO_INVALID_PARAM_VALUE;
  const Text sql = grant == 1 ? u"GRANT SELECT ON " + table + u" TO vyr" : u"REVOKE SELECT ON " + table + u" FROM vyr";
  int rc = db_execute_ddlsql(inst, sql, false, commit_kind(inst));
  if (rc == 0 || rc == kNoRowTouched || rc == QO_NO_PERMISSIONS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_layer_grant_vyr_privileges: Execute Immediate error (%d).\n",
                   rc);
  if (rc == QO_TABLE_NOEXIST) return rc;
  inst->common.xerr.dbms_code = rc;
  return QO_DB_IO_ERROR;
}

}  // extern "C"
