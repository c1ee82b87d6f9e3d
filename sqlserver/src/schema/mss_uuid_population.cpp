// New UUIDs in a registered table's UUID column, and the same values carried into the
// rows of its adds and history tables, so that every version of a row keeps one UUID.
#include <string>

#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::u16string;
namespace mss = vyr::sqlserver;

constexpr int32_t kUuidMultiversioned = 8;
constexpr int32_t kUuidArchiving = 0x40000;
constexpr int kUuidTable = 0, kUuidAdds = 1, kUuidHistory = 3;

// The names every statement uses: the table, its adds and history tables, the column
// and the row-id column (both as one bracketed identifier).
struct UuidNames {
  Text table, adds, history, column, rowid;
};

int uuid_run(DB_INSTANCE* inst, const Text& sql) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr, sql, mss::kCursorDefault);
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The rows of one target that share a row id all take the smallest UUID among them.
Text shared_row_ids(const Text& target, const UuidNames& n, const char16_t* alias) {
  const Text a(alias), a_ = a + u"_";
  return u"Update " + target + u" set " + n.column + u" = " + a_ + u"." + n.column + u" from " + target + u" " + a +
         u" inner join (select " + n.rowid + u", min(cast(" + n.column + u" as varchar(38)))         " + n.column +
         u" from " + target + u" group by " + n.rowid + u" having count(*) > 1) " + a_ + u" on " + a + u"." +
         n.rowid + u" = " + a_ + u"." + n.rowid;
}

int populate_uuid_column(DB_INSTANCE* inst, const UuidNames& n, int kind) {
  if (kind == kUuidTable) return uuid_run(inst, u"Update " + n.table + u" set " + n.column + u" = newid()");
  if (kind == kUuidAdds) {
    if (int rc = uuid_run(inst, u"Update " + n.adds + u" set " + n.column + u" = newid() where " + n.rowid +
                                    u" NOT IN (select " + n.rowid + u" from " + n.table + u")"))
      return rc;
    return uuid_run(inst, shared_row_ids(n.adds, n, u"a"));
  }
  if (int rc = uuid_run(inst, u"Update " + n.history + u" set " + n.column + u" = newid() where " + n.rowid +
                                  u" NOT IN (select " + n.rowid + u" from " + n.table + u" UNION        select " +
                                  n.rowid + u" from " + n.adds + u")"))
    return rc;
  return uuid_run(inst, shared_row_ids(n.history, n, u"h"));
}

int copy_uuid_column(DB_INSTANCE* inst, const UuidNames& n, int kind) {
  if (kind == kUuidAdds)
    return uuid_run(inst, u"Update " + n.adds + u" set " + n.column + u" = b." + n.column + u" from " + n.adds +
                              u" a, " + n.table + u" b where a." + n.rowid + u" = b." + n.rowid);
  return uuid_run(inst, u"Update " + n.history + u" set " + n.column + u" = b." + n.column + u" from " + n.history +
                            u" h, (SELECT " + n.column + u", " + n.rowid + u" FROM " + n.table + u" UNION     SELECT " +
                            n.column + u", " + n.rowid + u" FROM " + n.adds + u") b where h." + n.rowid + u" = b." +
                            n.rowid);
}

// A column name as one bracketed identifier; -322 for anything else.
int uuid_identifier(DB_INSTANCE* inst, const VYRWCHAR* name, Text* out) {
  const Text n = vyr::core::wstr(name);
  if (n.empty() || DB_check_identifier(inst, name) != 0) return QO_INVALID_NAME;
  *out = mss::db_bracket_identifier(n);
  return 0;
}

}  // namespace

extern "C" int DB_table_populate_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                             const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  try {
    UuidNames n;
    if (int rc = uuid_identifier(inst, column, &n.column)) return rc;
    if (int rc = uuid_identifier(inst, registration->rowid_column, &n.rowid)) return rc;
    n.table = mss::db_make_table_name(registration->database_name, vyr::core::wstr(registration->owner),
                                      vyr::core::wstr(registration->table_name));
    n.adds = mss::db_make_adds_table_name(inst, registration->registration_id, registration->database_name,
                                          registration->owner);
    if (int rc = populate_uuid_column(inst, n, kUuidTable)) return rc;
    if (!(registration->object_flags & kUuidMultiversioned)) return 0;
    if (int rc = copy_uuid_column(inst, n, kUuidAdds)) return rc;
    if (int rc = populate_uuid_column(inst, n, kUuidAdds)) return rc;
    if (!(registration->object_flags & kUuidArchiving)) return 0;
    if (int rc = mss::db_make_history_table_name(inst, registration, &n.history)) return rc;
    if (int rc = copy_uuid_column(inst, n, kUuidHistory)) return rc;
    return populate_uuid_column(inst, n, kUuidHistory);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}
