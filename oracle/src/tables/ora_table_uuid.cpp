// A registered table's UUID column filled where it is empty, and the values carried
// into its adds and history tables so that every version of a row keeps one UUID. A
// value already there is never replaced: other tables and clients may hold it.
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "transactions/ora_trans.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/uuid_text.h"
#include "vyr/core/uuid.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using Text = std::u16string;
using vyr::ora::OraCursor;

enum UuidKind { kUuidBase = 0, kUuidAdds = 1, kUuidHistory = 3 };

struct UuidNames {
  Text base, adds, history, column, rowid;
};

// A failure after rows were changed: the work goes back, the failure's error stays.
int uuid_failed(DB_INSTANCE* inst, int rc) {
  const DB_XERR kept = inst->common.xerr;
  DB_trans_updt_rollback(inst);
  inst->common.xerr = kept;
  return rc;
}

// The history table of an archiving registration: the server's archive lookup when it
// has one, else the archive catalogue.
int history_table(DB_INSTANCE* inst, const DB_REGINFO* r, Text* out) {
  DB_ARCHIVE_INFO info{};
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  const Text table = Text(r->owner) + u"." + r->table_name;
  const int rc = h.archive_find_hook ? h.archive_find_hook(h.server_context, table.c_str(), 0, &info)
                                     : DB_archive_get_info(inst, r->registration_id, -1, &info);
  if (rc != 0) return rc;
  size_t n = 0;
  while (n < DB_ARCHIVE_TABLE_LEN && info.history_table_name[n]) ++n;
  out->assign(info.history_table_name, n);
  return vyr::ora::db_ddl_name_check(*out) == 0 ? 0 : QO_INVALID_NAME;
}

// Gives each row id the query finds a new UUID in the kind's table, where it has none.
int populate_uuid_rows(DB_INSTANCE* inst, const UuidNames& n, UuidKind kind) {
  const Text& c = n.column;
  const Text& id = n.rowid;
  Text select, target;
  switch (kind) {
    case kUuidBase:
      select = u"SELECT " + id + u" FROM " + n.base + u" WHERE " + c + u" IS NULL";
      target = n.base;
      break;
    case kUuidAdds:
      // Versions of a row added in states share one UUID: one update a row id.
      select = u"SELECT DISTINCT " + id + u" FROM " + n.adds + u" WHERE " + c + u" IS NULL AND " + id +
               u" NOT IN (SELECT " + id + u" FROM " + n.base + u")";
      target = n.adds;
      break;
    case kUuidHistory:
      select = u"SELECT DISTINCT " + id + u" FROM " + n.history + u" WHERE " + c + u" IS NULL AND " + id +
               u" NOT IN (SELECT " + id + u" FROM " + n.base + u" UNION ALL SELECT " + id + u" FROM " + n.adds + u")";
      target = n.history;
      break;
  }
  std::vector<int64_t> ids;
  {
    OraCursor rows;
    int rc = rows.prepare(inst, nullptr, select);
    if (rc == 0) rc = rows.execute();
    rc = vyr::common::db_fetch_ids_checked(rows, rc, &ids, false);
    if (rc != QO_NO_MORE_ROWS) return uuid_failed(inst, rc);
  }
  if (ids.empty()) return 0;
  vyr::common::UuidGenerator gen;
  if (int rc = gen.create()) return rc;
  OraCursor update;
  if (int rc = update.prepare(inst, nullptr,
                              u"UPDATE " + target + u" SET " + c + u" = :uuid_val WHERE " + id + u" = :rowid_val AND " +
                                  c + u" IS NULL");
      rc != 0)
    return uuid_failed(inst, rc);
  const auto commit_step = [inst] {
    return vyr::ora::db_trans_autocommit_due(inst) && DB_trans_updt_commit(inst) != 0 ? QO_DB_IO_ERROR : 0;
  };
  if (int rc = vyr::common::db_uuid_fill_rows(update, ids, gen.get(), commit_step)) return uuid_failed(inst, rc);
  return 0;
}

// Copies the values of a row's origins (its base row, or its base and adds rows) into
// the kind's empty rows of the same row id; the smallest when they differ.
int copy_uuid_values(DB_INSTANCE* inst, const UuidNames& n, UuidKind kind) {
  const Text& c = n.column;
  const Text& id = n.rowid;
  const Text sql =
      kind == kUuidAdds
          ? u"UPDATE " + n.adds + u" a SET a." + c + u" = (SELECT b." + c + u" FROM " + n.base + u" b WHERE b." + id +
                u" = a." + id + u") WHERE a." + c + u" IS NULL AND a." + id + u" IN (SELECT " + id + u" FROM " +
                n.base + u")"
          : u"UPDATE " + n.history + u" h SET h." + c + u" = (SELECT MIN(b." + c + u") FROM (SELECT " + c + u"," + id +
                u" FROM " + n.base + u" UNION SELECT " + c + u"," + id + u" FROM " + n.adds + u") b WHERE b." + id +
                u" = h." + id + u") WHERE h." + c + u" IS NULL AND h." + id + u" IN (SELECT " + id + u" FROM " +
                n.base + u" UNION ALL SELECT " + id + u" FROM " + n.adds + u")";
  OraCursor update;
  int rc = update.prepare(inst, nullptr, sql);
  if (rc == 0) rc = update.execute();
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return uuid_failed(inst, rc);
  return 0;
}

}  // namespace

extern "C" int DB_table_populate_uuid_column(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                             const VYRWCHAR* column) {
  if (!inst || !registration || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    UuidNames n;
    n.column = column;
    n.rowid = registration->rowid_column;
    n.base = Text(registration->owner) + u"." + registration->table_name;
    n.adds = vyr::ora::db_make_adds_table_name(registration->registration_id, registration->owner);
    for (const Text* name : {&n.column, &n.rowid, &n.base, &n.adds})
      if (name->empty() || vyr::ora::db_ddl_name_check(*name) != 0) return QO_INVALID_NAME;
    if (int rc = populate_uuid_rows(inst, n, kUuidBase)) return rc;
    if (!(registration->object_flags & DB_REG_MULTIVERSION)) return DB_trans_updt_commit(inst) ? QO_DB_IO_ERROR : 0;
    if (int rc = copy_uuid_values(inst, n, kUuidAdds)) return rc;
    if (int rc = populate_uuid_rows(inst, n, kUuidAdds)) return rc;
    if (registration->object_flags & DB_REG_ARCHIVING) {
      if (int rc = history_table(inst, registration, &n.history)) return rc;
      if (int rc = copy_uuid_values(inst, n, kUuidHistory)) return rc;
      if (int rc = populate_uuid_rows(inst, n, kUuidHistory)) return rc;
    }
    return DB_trans_updt_commit(inst) ? QO_DB_IO_ERROR : 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
