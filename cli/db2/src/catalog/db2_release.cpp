// The release row of the engine's schema: which release made it, read at every open and
// rewritten by an upgrade. Values go as markers, never into the text.
#include <cstring>
#include <string>

#include "catalog/db2_release.h"

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

// Compared with a strict greater-than: a schema at exactly this release leaves the instance's flag
// at 0.
constexpr int32_t kRowIdColumnsRelease = 103001;

// In marker order: the first six fit db_release_bind, and the seventh is the release in the
// update's WHERE clause. Reordering the markers means changing this array and the binding
// together.
const vyr::common::CursorParam kReleaseParams[] = {
    {DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}, {DB_CT_NSTRING, RELEASE_DESC_LEN},
    {DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}, {DB_CT_INTEGER, 4}};

}  // namespace

// The record's six values on markers 1..6.
int db_release_bind(vyr::odbc::CliCursor& st, const RELEASE_RECORD* rel) {
  // The first setter that fails stops the later ones, and its code is returned.
  int rc = st.setInt(1, 0, rel->major);
  if (rc == 0) rc = st.setInt(2, 0, rel->minor);
  if (rc == 0) rc = st.setInt(3, 0, rel->bugfix);
  // The description is bound from a copy whose last character is forced to zero, so a record
  // without a terminator is cut to RELEASE_DESC_LEN - 1 characters instead of being read past its
  // end.
  VYRWCHAR desc[RELEASE_DESC_LEN] = {};
  std::memcpy(desc, rel->desc, sizeof desc);
  desc[RELEASE_DESC_LEN - 1] = 0;
  if (rc == 0) rc = st.setWString(4, 0, desc);
  if (rc == 0) rc = st.setInt(5, 0, rel->release);
  if (rc == 0) rc = st.setInt(6, 0, rel->release_low);
  return rc;
}

// The span is a prefix of the array and is not checked: count must be at most 7. With 6 it covers
// what db_release_bind sets, with 7 also the old release.
std::span<const vyr::common::CursorParam> db_release_params(size_t count) {
  return std::span<const vyr::common::CursorParam>(kReleaseParams, count);
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  std::memset(release, 0, sizeof *release);
  // An instance without system tables is no failure: the answer is 0 with release -1 and the other
  // fields zero.
  if (!inst->has_system_tables) {
    release->release = -1;
    return 0;
  }
  db_instance_xerr_clear(inst);
  vyr::odbc::CliCursor st;
  int rc = st.prepare(inst, nullptr,
                      u"SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM " +
                          db_make_system_table_name(inst, SystemTable::kRelease));
  // Whatever stopped the prepare is reported as an invalid release table, with the extended error
  // cleared again so that no diagnostics stay behind.
  if (rc != 0) {
    db_instance_xerr_clear(inst);
    return QO_RELEASE_TABLE_INVALID;
  }
  rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) {
    // A release table without its row holds no release: the engine's code for a missing
    // release, never a positive answer a caller could take for success.
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_get_release() Error fetching Release record. (%d)\n",
                     rc);
    (void)db_commit_ddlsql(inst);
    return QO_RELEASE_TABLE_INVALID;
  }
  // A missing table may come to light only when the statement runs, so it gets the same answer
  // here as at the prepare.
  if (rc == QO_TABLE_NOEXIST) return QO_RELEASE_TABLE_INVALID;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  int null = 0;
  int32_t* numbers[] = {&release->major, &release->minor, &release->bugfix};
  for (int i = 0; i < 3 && rc == 0; ++i) rc = st.getInt(i + 1, &null, numbers[i]);
  if (rc == 0) rc = st.getWString(4, &null, release->desc, RELEASE_DESC_LEN);
  if (rc == 0) rc = st.getInt(5, &null, &release->release);
  if (rc == 0) rc = st.getInt(6, &null, &release->release_low);
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  (void)db_commit_ddlsql(inst);
  // Set only after a full read: 103002 gives 1 and 103001 gives 0. The earlier returns leave the
  // flag as it was.
  inst->release_above_103001 = release->release > kRowIdColumnsRelease ? 1 : 0;
  return 0;
}

int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr,
                                u"UPDATE " + db_make_system_table_name(inst, SystemTable::kRelease) +
                                    u" SET major = ?, minor = ?, bugfix = ?, description = ?, release = ?, "
                                    u"vyrsvr_rel_low = ? WHERE release = ?",
                                db_release_params(7));
  if (rc == QO_TABLE_NOEXIST) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_update_release() ODBC Parse Error (%d)\nRELEASE table does not exist.\n", rc);
    return QO_RELEASE_TABLE_INVALID;
  }
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_update_release() ODBC Parse Error(%d).\n", rc);
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  // Marker 7 is the release the row must still hold, so a row already at another release is left
  // alone.
  if ((rc = db_release_bind(st, rel)) == 0) rc = st.setInt(7, 0, old_release);
  if (rc == 0) rc = st.execute();
  // An update that matches no row counts as success, so a 0 from here does not prove that a row
  // was changed.
  if (rc == QO_NO_MORE_ROWS || rc == kDb2NoRow) rc = 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  // The commit's code is the result: the new row counts as written only when this also returns 0.
  return db_commit_ddlsql(inst);
}

}  // extern "C"
