#include "connection/ifx_cli_profile.h"

#include <string>

#include "connection/ifx_attrs.h"
#include "connection/ifx_errors.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

class InformixProfile final : public vyr::odbc::CliProfile {
 public:
  InformixProfile() {
    // Both connections keep autocommit off: the secondary's cursors end its transaction.
    autonomous_autocommit = false;
    refuse_unset_markers = true;
    sqlstates = &statement_rules();
    // The driver describes a character large object as a type of its own.
    clob_type = driver::kSqlClob;
  }

  vyr::odbc::CliSession* session(DB_INSTANCE* inst) const override { return inst; }
  // No pool of connections: pooled statements run on the primary connection, a stream's
  // in the user's transaction as all of a stream's statements do; so do the engine's
  // reads that a pooled DBMS commits as they go, which write nothing, and the statements
  // another DBMS gives a connection of their own: their caller's unit ends them.
  int32_t adjust_role(const DB_INSTANCE*, const DB_STREAM*, int32_t role) const override {
    if (role == vyr::odbc::kCursorAutocommit || role == vyr::odbc::kCursorOwnTrans) return vyr::odbc::kCursorPrimary;
    return role == vyr::odbc::kCursorDefault ? vyr::odbc::kCursorPrimaryDefault : role;
  }
  VYR_ERRLOG* log(DB_INSTANCE* inst) const override { return inst ? inst->common.log : nullptr; }

  int diagnose(DB_INSTANCE* inst, DB_STREAM* stream, SQLSMALLINT handle_type, SQLHANDLE handle, SQLHDBC failed,
               int report, vyr::common::CursorError* record) const override {
    vyr::common::CursorError own;
    vyr::common::CursorError* r = record ? record : &own;
    const int rc = vyr::odbc::cli_read_error(handle_type, handle, failed, sqlstates, r);
    const bool reported = vyr::odbc::cli_report_wanted(report, rc);
    if (reported && inst) {
      db_cli_set_instance_xerr(inst, *r);
      if ((report & vyr::odbc::kReportToStream) && stream) stream->common.xerr = inst->common.xerr;
    }
    return rc;
  }
};

const InformixProfile profile_object;
const vyr::odbc::CliProfileRegistration cli_registration(profile_object);

}  // namespace

const vyr::odbc::CliProfile& cli_profile() { return profile_object; }

void db_cli_set_instance_xerr(DB_INSTANCE* inst, const vyr::common::CursorError& record) {
  DB_XERR& x = inst->common.xerr;
  vyr_xerr_clear(&x);
  x.code = QO_DB_IO_ERROR;
  x.dbms_code = record.native;
  vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, record.message);
  vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, vyr::core::widen(record.sqlstate));
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%d, %U\n%U\n", record.native, x.text, x.message);
}

}  // namespace vyr::informix
