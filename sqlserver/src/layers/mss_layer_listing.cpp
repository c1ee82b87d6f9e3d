// The layer listing behind DB_layer_first and DB_layer_next: every layer read at the
// start, sorted by database, owner and table, with the connected user's privileges read
// once per database; then handed out one per call.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_errors.h"
#include "layers/mss_layers.h"
#include "catalog/mss_database_visit.h"
#include "schema/mss_privileges.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/errors.h"

// The open listing of a connection (CommonInstanceState::layer_listing).
struct LAYER_LISTING {
  int32_t loaded = 0;
  size_t next = 0;
  std::vector<QO_LAYER> records;  // each with coordinate references of its own
  vyr::odbc::CliCursor cursor;
};

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kListRefTextBytes = 1024;
constexpr int32_t kListBlock = 100;
// The user may not enter a database the statement reaches.
constexpr int32_t kNoDatabaseAccess = 916;

const char16_t kDiscoveryAll[] =
    u"SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,DATA_TYPE      FROM INFORMATION_SCHEMA.COLUMNS      "
    u"WHERE DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry'";

const char16_t kMyPermissions[] =
    u" cross apply fn_my_permissions (name, 'OBJECT')   WHERE permission_name in ('SELECT','INSERT','DELETE','UPDATE')"
    u"   and subentity_name = '' ";

// An order of names: with case exactly when the DBMS compares with case.
int compare_part(DB_INSTANCE*, bool case_sensitive, const VYRWCHAR* a, const VYRWCHAR* b) {
  return case_sensitive ? vyr::core::wstr(a).compare(vyr::core::wstr(b)) : MUB_wstrcasecmp(a, b);
}

int compare_table(DB_INSTANCE* inst, bool cs, const VYRWCHAR* db, const VYRWCHAR* owner, const VYRWCHAR* table,
                  const QO_LAYER& l) {
  if (int c = compare_part(inst, cs, db, l.database_name)) return c;
  if (int c = compare_part(inst, cs, owner, l.owner)) return c;
  return compare_part(inst, cs, table, l.table_name);
}

// The table list of the permission query of every spatial table of the current database:
// the engine's geometry columns, or INFORMATION_SCHEMA's; named geocol.
Text all_tables_list(DB_INSTANCE* inst) {
  if (inst->system_tables)
    return Text(inst->azure ? u"SELECT sel,isrt,upd,del, " : u"SELECT permission_name, ") +
           u"geocol.name FROM (select f_table_schema + '.' +   f_table_name  name from " +
           db_make_geocol_table_name(inst) + u"   where f_table_catalog = ? and f_table_schema != ? ) geocol ";
  return Text(inst->azure ? u"SELECT perms.sel, perms.isrt, perms.upd, perms.del, " : u"SELECT permission_name, ") +
         u"geocol.name FROM (select table_schema + '.' + table_name name from INFORMATION_SCHEMA.COLUMNS "
         u"where (DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry') and table_catalog = ? and "
         u"table_schema != ?) geocol ";
}

// The list, then what the user holds on each table.
Text all_tables_query(DB_INSTANCE* inst) {
  const Text list = all_tables_list(inst);
  if (!inst->azure) return list + u" " + kMyPermissions;
  if (inst->system_tables)
    return list + u"  cross apply " + db_make_get_permissions_function_name(inst) +
           u" (name)   WHERE sel = 1 or isrt = 1 or upd = 1 or del = 1 ";
  return list +
         u" cross apply        (select HAS_PERMS_BY_NAME(geocol.name,'OBJECT','SELECT') sel,                "
         u"HAS_PERMS_BY_NAME(geocol.name,'OBJECT','INSERT') isrt,                "
         u"HAS_PERMS_BY_NAME(geocol.name,'OBJECT','UPDATE') upd,                "
         u"HAS_PERMS_BY_NAME(geocol.name,'OBJECT','DELETE') del) perms";
}

void free_records(LAYER_LISTING* l) {
  for (QO_LAYER& r : l->records) {
    db_coordref_free_with_text(r.coordref);
    db_coordref_free_with_text(r.secondary_coordref);
  }
  l->records.clear();
}

int read_all(DB_INSTANCE* inst, LAYER_LISTING* l) {
  CommonInstanceState* st = &inst->common;
  int rc = 0;
  while (rc == 0) {
    st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;  // fresh references per record
    QO_LAYER row{};
    rc = db_layer_fetch_row(inst, &l->cursor, &row, 1);
    if (rc == QO_INVALID_SPATIAL_COLUMN_NAME) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "VYR code (%d): %U\n", inst->common.xerr.code,
                       inst->common.xerr.message);
      vyr_xerr_clear(&inst->common.xerr);
      db_coordref_free_with_text(row.coordref);
      db_coordref_free_with_text(row.secondary_coordref);
      rc = l->cursor.fetch();
      continue;
    }
    if (rc != 0) {
      db_coordref_free_with_text(row.coordref);
      db_coordref_free_with_text(row.secondary_coordref);
      break;
    }
    l->records.push_back(row);
    rc = l->cursor.fetch();
  }
  st->layer_coordref_alloc = st->layer_sec_coordref_alloc = 0;
  return rc;
}

// The record into the caller's, which keeps (or gets) its own coordinate references.
int copy_out(DB_INSTANCE* inst, const QO_LAYER& r, QO_LAYER* out) {
  CommonInstanceState* st = &inst->common;
  if (!out->coordref) {
    if (int rc = db_coordref_create_with_text(&out->coordref, kListRefTextBytes)) return rc;
    st->layer_coordref_alloc = 1;
  }
  if (r.secondary_coordref && !out->secondary_coordref) {
    if (int rc = db_coordref_create_with_text(&out->secondary_coordref, kListRefTextBytes)) return rc;
    st->layer_sec_coordref_alloc = 1;
  }
  KxCoordRef* cr = out->coordref;
  KxCoordRef* cr2 = out->secondary_coordref;
  *out = r;
  out->coordref = cr;
  out->secondary_coordref = cr2;
  // A layer without a secondary reference leaves the caller's one marked empty.
  if (!r.secondary_coordref && cr2) cr2->state_flags |= KX_CR_STATE_EMPTY;
  if (!r.secondary_coordref) cr2 = nullptr;
  int rc = db_layer_copy_coordref(r.coordref, cr);
  if (rc == 0 && cr2) rc = db_layer_copy_coordref(r.secondary_coordref, cr2);
  return rc;
}

}  // namespace

void db_layer_list_set_privileges(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                  const VYRWCHAR* table, int32_t mask, LAYER_LISTING* list) {
  const bool cs = DB_dbms_is_case_sensitive(inst) == 1;
  auto& r = list->records;
  size_t lo = 0, hi = r.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = compare_table(inst, cs, database, owner, table, r[mid]);
    if (c == 0) {
      // Every layer of the table (a table may hold several spatial columns).
      size_t first = mid;
      while (first > 0 && compare_table(inst, cs, database, owner, table, r[first - 1]) == 0) --first;
      for (size_t i = first; i < r.size() && compare_table(inst, cs, database, owner, table, r[i]) == 0; ++i)
        r[i].privileges |= mask;
      return;
    }
    if (c < 0) hi = mid; else lo = mid + 1;
  }
}

int db_layer_list_read_privileges(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, const Text& user, const Text& database) {
  LAYER_LISTING* list = inst->common.layer_listing;
  const Text bare_user = db_bare_part(user);
  PermQuery query;
  query.direct = all_tables_query(inst);
  query.over_cache = [inst](const Text& cache) {
    return all_tables_list(inst) + u" inner join " + cache + u" p on         object_id(geocol.name) = p.object_id ";
  };
  query.direct_values = query.cache_values = {database, bare_user};
  query.param_size = 32;
  const int16_t name_column = inst->azure ? 5 : 2;
  for (;;) {
    cursor->reset();
    int rc = db_prepexec_perm_query(inst, nullptr, *cursor, database, bare_user, query);
    // 916: a table of the list lies in a database the user may not enter; the rows that
    // did come are still the answer.
    if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kNoDatabaseAccess) {
      vyr_xerr_clear(&inst->common.xerr);
      rc = cursor->fetch();
      if (rc != 0) rc = QO_NO_MORE_ROWS;
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    Text previous;
    int32_t bits = 0;
    auto flush = [&]() {
      if (previous.empty()) return;
      TableNameParts p;
      if (db_parse_table_name(previous, u"", &p) == 0)
        db_layer_list_set_privileges(inst, database.c_str(), p.owner.c_str(), p.table.c_str(), bits, list);
    };
    for (; rc == 0; rc = cursor->fetch()) {
      VYRWCHAR name[QO_LAYER_NAME_LEN + QO_LAYER_TABLE_LEN + 2] = {};
      int null = 0;
      if (cursor->getWString(name_column, &null, name, sizeof name / sizeof *name) != 0 || null == vyr::common::kCursorNull) continue;
      const Text current = vyr::core::wstr(name);
      if (current != previous) {
        flush();
        previous = current;
        bits = 0;
      }
      bits |= db_permission_row_bits(inst, *cursor);
    }
    if (rc == QO_NO_MORE_ROWS) {
      flush();
      return 0;
    }
    // Timed out while the rows came: from now on the cache table answers.
    if (rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kTimeoutDbmsCode && inst->permission_threshold >= 1) {
      inst->permission_threshold = 0;
      continue;
    }
    return rc;
  }
}

int db_layer_list_get_privileges(DB_INSTANCE* inst) {
  LAYER_LISTING* list = inst->common.layer_listing;
  const bool cs = DB_dbms_is_case_sensitive(inst) == 1;
  std::stable_sort(list->records.begin(), list->records.end(), [&](const QO_LAYER& a, const QO_LAYER& b) {
    return compare_table(inst, cs, a.database_name, a.owner, a.table_name, b) < 0;
  });
  MssDatabaseVisit visit(inst);
  const Text start = vyr::core::wstr(inst->current_database);
  Text here = start, user = vyr::core::wstr(inst->current_user), unreachable, pending_db, pending_user;
  vyr::odbc::CliCursor cursor;
  int first_error = 0;
  for (QO_LAYER& r : list->records) {
    const Text db = vyr::core::wstr(r.database_name);
    if (db_compare_names(inst, db.c_str(), here.c_str()) != 0) {
      if (!unreachable.empty() && db_compare_names(inst, db.c_str(), unreachable.c_str()) == 0) continue;
      visit.leave();
      if (db_compare_names(inst, db.c_str(), start.c_str()) != 0 && visit.enter(db) != 0) {
        vyr_xerr_clear(&inst->common.xerr);
        unreachable = db;
        here = start;
        continue;
      }
      here = db;
      user = vyr::core::wstr(inst->current_user);
    }
    if (db_compare_names(inst, r.owner, user.c_str()) == 0) {
      r.privileges = kPrivAll;
      continue;
    }
    if (pending_db.empty() || db_compare_names(inst, db.c_str(), pending_db.c_str()) != 0) {
      if (!pending_db.empty()) {
        int rc = db_layer_list_read_privileges(inst, &cursor, pending_user, pending_db);
        if (rc != 0 && rc != QO_NO_PERMISSIONS) {
          first_error = rc;
          break;
        }
      }
      pending_db = db;
      pending_user = user;
    }
  }
  if (first_error == 0 && !pending_db.empty()) {
    int rc = db_layer_list_read_privileges(inst, &cursor, pending_user, pending_db);
    if (rc != 0 && rc != QO_NO_PERMISSIONS) first_error = rc;
  }
  cursor.close();
  const int back = visit.leave();
  return first_error != 0 ? first_error : back;
}

void db_layer_list_free(DB_INSTANCE* inst) {
  if (!inst || !inst->common.layer_listing) return;
  LAYER_LISTING* l = inst->common.layer_listing;
  free_records(l);
  delete l;
  inst->common.layer_listing = nullptr;
}

int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  if (sql) {
    db_layer_list_free(inst);
    LAYER_LISTING* l = new (std::nothrow) LAYER_LISTING;
    if (!l) return QO_OUT_OF_MEMORY;
    inst->common.layer_listing = l;
    Text text;
    if (!inst->system_tables) {
      text = kDiscoveryAll;
    } else if (inst->cross_db_query_filter > 0) {
      // The current database is bound, never pasted into the text.
      text = vyr::core::wstr(sql) + u" AND ly.database_name = ? ORDER BY layer_id";
    } else {
      text = vyr::core::wstr(sql) + u" ORDER BY layer_id";
    }
    const bool filtered = inst->system_tables && inst->cross_db_query_filter > 0;
    const int32_t pairs[] = {DB_CT_NSTRING, 32};
    int rc = l->cursor.prepareWithParams(inst, nullptr, text, filtered ? 1 : 0, filtered ? pairs : nullptr);
    if (rc == 0 && filtered) rc = l->cursor.setWString(1, 0, inst->current_database);
    if (rc == 0) rc = l->cursor.executeRowset(kListBlock);
    if (rc == 0) rc = read_all(inst, l);
    if (rc == QO_NO_MORE_ROWS) rc = l->records.empty() ? 0 : db_layer_list_get_privileges(inst);
    if (rc != 0) {
      db_layer_list_free(inst);
      return rc == KX_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
    }
    l->cursor.close();
    l->loaded = 1;
  }
  LAYER_LISTING* l = inst->common.layer_listing;
  if (!l || !l->loaded || l->next >= l->records.size()) {
    db_layer_list_free(inst);
    return QO_NO_MORE_ROWS;
  }
  const QO_LAYER& r = l->records[l->next++];
  if (int rc = copy_out(inst, r, out)) {
    db_layer_list_free(inst);
    return rc;
  }
  if (out->eflags & QO_LAYER_SELECT_ONLY) out->privileges &= QO_PRIV_SELECT;
  if (out->privileges == kPrivAll) return 0;
  int32_t roles = 0;
  const std::vector<Text>* names = nullptr;
  if (int rc = db_get_user_roles(inst, vyr::core::wstr(out->database_name), &roles, &names)) return rc;
  out->privileges |= roles;
  return out->privileges ? 0 : QO_NO_PERMISSIONS;
}

}  // namespace vyr::sqlserver
