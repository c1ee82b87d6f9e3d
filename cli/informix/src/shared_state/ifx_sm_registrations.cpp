// The registrations the shared-state manager reads on Informix
// (vyr/cli/shared_state/registration_by_binds.h): one registry row of the engine's table,
// every value bound, a failed read -51 with the DBMS's diagnostics kept.
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "shared_state/ifx_sm_figures.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/cli/shared_state/registration_by_binds.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

// The members are given by position: the first builds the start of the query, the second turns a
// failed read into the code returned. The text stops after WHERE because the shared reads add the
// condition, by id or by parts, so nothing may follow it here.
const vyr::cli::RegistrationByBinds kRegistrationReads{
    [](DB_INSTANCE* inst) {
      return u"SELECT registration_id, table_name, owner, database_name, rowid_column, description, object_flags, "
             u"registration_date, config_keyword, minimum_id, imv_view_name FROM " +
             db_make_system_table_name(inst, u"table_registry") + u" WHERE ";
    },
    [](DB_INSTANCE* inst, const vyr::common::CursorError& error, int rc) {
      // The diagnostics are stored first, since the return below folds nearly every failure into
      // QO_DB_IO_ERROR. A lost connection keeps its own code, so a caller can still tell it apart.
      db_cli_set_instance_xerr(inst, error);
      return rc == QO_DB_CONNECTION_LOST ? rc : int(QO_DB_IO_ERROR);
    },
    nullptr};

}  // namespace

int InformixSharedStateStore::registration_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out) {
  return vyr::cli::db_registration_get_by_id(kRegistrationReads, inst, registration_id, out);
}

int InformixSharedStateStore::registration_get_by_parts(DB_INSTANCE* inst, const VYRWCHAR* database,
                                                        const VYRWCHAR* owner, const VYRWCHAR* table,
                                                        DB_REGINFO* out) {
  return vyr::cli::db_registration_get_by_parts(kRegistrationReads, inst, database, owner, table, out);
}

int InformixSharedStateStore::xml_column_id(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* column,
                                            int32_t* column_id) {
  if (!inst || !column || !column_id) return QO_INVALID_POINTER;
  *column_id = 0;
  // One type and size pair for each marker, in marker order: the registration id, then the column
  // name.
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, 32};
  vyr::odbc::CliCursor c;
  // Read on the primary connection, unlike the lock and process rows, which use the secondary one.
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"SELECT column_id FROM " + db_make_system_table_name(inst, u"vyr_xml_columns") +
                                   u" WHERE registration_id = ? AND column_name = ?",
                               2, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = c.setInt(1, 0, registration_id);
  if (rc == 0) rc = c.setWString(2, 0, column);
  if (rc == 0) rc = c.execute();
  int null = 0;
  if (rc == 0) rc = c.getInt(1, &null, column_id);
  // No row means the name is no XML column, not a DBMS failure: it returns before the extended
  // error is set, whichever step reported it.
  if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
  // Copied while the cursor still exists, as lastError belongs to it and the cursor ends with this
  // function.
  if (rc) db_cli_set_instance_xerr(inst, c.lastError());
  return rc;
}

int InformixSharedStateStore::xml_largest_doc_id(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t column_id,
                                                 int64_t* id) {
  // The registration is needed for its database and owner, which go into the table's name together
  // with column_id.
  if (!inst || !registration || !id) return QO_INVALID_POINTER;
  // The registration's own document table, never the current user's.
  return db_table_get_max_id(inst,
                             db_make_registration_object_name(u"vyr_xml_doc", column_id, registration->database_name,
                                                              registration->owner),
                             u"vyr_xml_id", id);
}

}  // namespace vyr::informix
