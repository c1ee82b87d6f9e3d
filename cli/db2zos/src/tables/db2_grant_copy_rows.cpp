// A table's grants on DB2 for z/OS, read from SYSIBM.SYSTABAUTH for their copy: users'
// grants alone (z/OS has no group grantees), a blank letter read as N, and no CONTROL
// letter. Grantees are written as given, with no kind word before them.
#include "tables/db2_grant_copy_rows.h"

#include <string>
#include <vector>

#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

using Text = std::u16string;

int db_table_read_grant_rows(DB_INSTANCE* inst, const Text& owner, const Text& table, std::vector<Db2GrantRow>* rows) {
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(
      st, inst,
      u"SELECT DISTINCT auth.grantee, REPLACE(auth.ALTERAUTH,' ','N') || REPLACE(auth.DELETEAUTH,' ','N') || "
      u"REPLACE(auth.INDEXAUTH,' ','N') || REPLACE(auth.INSERTAUTH,' ','N') || REPLACE(auth.SELECTAUTH,' ','N') || "
      u"REPLACE(auth.REFERENCESAUTH,' ','N') || REPLACE(auth.UPDATEAUTH,' ','N') FROM sysibm.systabauth auth WHERE "
      u"auth.tcreator = ? AND auth.ttname = ? AND auth.grantee != ? AND auth.granteetype = ' ' ORDER BY "
      u"auth.grantee",
      params, false);
  if (rc == 0) rc = calls.set_text(st, 1, owner);
  if (rc == 0) rc = calls.set_text(st, 2, table);
  if (rc == 0) rc = calls.set_text(st, 3, owner);
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    Db2GrantRow row;
    bool null = false;
    if ((rc = calls.text(st, 1, &null, &row.grantee)) != 0 || (rc = calls.text(st, 2, &null, &row.letters)) != 0)
      break;
    while (!row.grantee.empty() && row.grantee.back() == u' ') row.grantee.pop_back();
    rows->push_back(std::move(row));
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

Text db_grant_grantee_word(const Text&, const Text&) { return Text(); }

}  // namespace vyr::db2
