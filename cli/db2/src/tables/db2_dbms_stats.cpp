/*
 * Composes a REORG or RUNSTATS command as text and has the server run it by binding that text to a
 * call of SYSPROC.ADMIN_CMD. Both table operations take the same path: the name is split into
 * owner and table, the command is built from the two parts, then it is run. The first non-zero
 * code ends the path and is logged and returned. A reorganisation goes on to collect statistics.
 */
#include "tables/db2_dbms_stats.h"

#include <span>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A delimited identifier with its quotes doubled; empty for a name with control
// characters, which no command may carry.
Text delimited(const Text& name) {
  Text out = u"\"";
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7f) return Text();
    // A quote within the name is doubled so that it cannot end the identifier early: A"B becomes
    // "A""B".
    out += c == u'"' ? Text(u"\"\"") : Text(1, c);
  }
  return out + u"\"";
}

// The call need not yield rows, so the no-more-rows code counts as success. On a failure the
// cursor's error is copied to the instance and nothing is committed here.
int admin_cmd(DB_INSTANCE* inst, const Text& command, bool commit = true) {
  const vyr::common::CursorParam param{DB_CT_NSTRING, int32_t(command.size() + 1)};
  vyr::odbc::CliCursor st;
  int rc = db2_primary_calls().prepare(st, inst, u"CALL SYSPROC.ADMIN_CMD(?)", std::span(&param, 1), false);
  if (rc == 0) rc = st.setWString(1, 0, command.c_str());
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return rc;
  }
  st.close();
  return commit ? db_commit_ddlsql(inst) : 0;
}

int split(DB_INSTANCE* inst, const VYRWCHAR* default_owner, const VYRWCHAR* table, TableName* name) {
  return db_parse_table_name(inst, vyr::core::wstr(table), default_owner ? vyr::core::wstr(default_owner) : Text(),
                             false, name);
}

}  // namespace

int db_admin_cmd_text(const Text& owner, const Text& table, bool reorg, Text* text) {
  const Text o = delimited(owner), t = delimited(table);
  // *text is written only once both names have passed.
  if (o.empty() || t.empty()) return QO_INVALID_NAME;
  *text = reorg ? u"REORG TABLE " + o + u"." + t
                : u"RUNSTATS ON TABLE " + o + u"." + t + u" WITH DISTRIBUTION AND DETAILED INDEXES ALL";
  return 0;
}

int db_table_analyze(DB_INSTANCE* inst, const VYRWCHAR* default_owner, const VYRWCHAR* table, bool commit) {
  if (!inst || !table) return QO_INVALID_POINTER;
  TableName name;
  Text command;
  int rc = split(inst, default_owner, table, &name);
  if (rc == 0) rc = db_admin_cmd_text(name.owner, name.table, false, &command);
  if (rc == 0) rc = admin_cmd(inst, command, commit);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in analyzing table (%U) Execute error on table RUNSTATS (%d)\n",
                     table, rc);
  return rc;
}

int db_table_reorg(DB_INSTANCE* inst, const VYRWCHAR* default_owner, const VYRWCHAR* table, int32_t* count) {
  if (!inst || !table) return QO_INVALID_POINTER;
  if (count) *count = 0;
  TableName name;
  Text command;
  int rc = split(inst, default_owner, table, &name);
  if (rc == 0) rc = db_admin_cmd_text(name.owner, name.table, true, &command);
  if (rc == 0) rc = admin_cmd(inst, command);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Error rebuilding index on (%U) Execute error on table REORG operation (%d)\n", table, rc);
    return rc;
  }
  // The REORG is already committed here, so a failing RUNSTATS gives its code although the table
  // has been reorganised.
  return db_table_analyze(inst, default_owner, table);
}

}  // namespace vyr::db2
