// The column registry as the server writes it: the rows of a newly created table, one
// altered column (also on the history table of an archived versioned table), and the
// connection's cached column list kept in step with them.
#include <cstring>

#include <vyr/archive_record.h>
#include <vyr/common/codepage.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/sm_registration.h>

#include "registry/svr_registry.h"

int32_t registered_column_metadata_create(REG_CACHE* cache, const VYRWCHAR* table, const DB_COLUMN_DEF* columns,
                                          int16_t count) {
  SVR_HANDLE* h = cache->server;
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(cache, table, &r);
  if (rc != 0) return rc;
  rc = DB_registered_column_metadata_create(h->instance, &r, columns, count);
  if (rc != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  // The registration's row moved the registry's stamp before its columns were written: a
  // connection that read it in between keeps it without them until the stamp moves
  // again, which it does now, after the rows.
  return registration_touch(cache, r.registration_id);
}

int32_t registered_columns_refresh(REG_CACHE* cache, const DB_REGINFO* registration) {
  if (REG_CACHE_ENTRY* e = registration_cache_find(cache, registration->registration_id))
    registration_columns_forget(e);
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  int32_t rc = DB_table_make_name(registration->database_name, registration->owner, registration->table_name, full);
  if (rc != 0) return rc;
  DB_COLUMN_REGINFO* list = nullptr;
  int16_t count = 0;
  return svr_registered_columns_get_list(cache, full, &list, &count);
}

namespace {

// Names of a column record folded as the registry keeps them (a leading blank of the
// database name dropped first where the DBMS writes one; a quoted owner keeps its case).
int32_t column_fold(SVR_HANDLE* h, DB_COLUMN_REGINFO* c) {
  if (DB_dbms_is_case_sensitive(h->instance)) return 0;
  const DB_SERVER_FACTS facts = server_facts();
  if (facts.registration_name_case == DB_NAME_CASE_KEPT) return 0;
  if (facts.database_name_blank && c->database_name[0] == u' ')
    std::memmove(c->database_name, c->database_name + 1, sizeof c->database_name - sizeof(VYRWCHAR));
  struct {
    VYRWCHAR* field;
    int32_t cap;
    bool owner;
  } fields[] = {{c->database_name, DB_REGINFO_NAME_LEN, false},
                {c->owner, DB_REGINFO_NAME_LEN, true},
                {c->table_name, DB_REGINFO_TABLE_LEN, false},
                {c->column_name, DB_COLREG_COLUMN_LEN, false}};
  for (auto& f : fields)
    if (int32_t rc = registration_name_fold(facts, REG_FOLD_REGISTRATION, f.owner, f.field, f.cap, h->locale))
      return rc;
  return 0;
}

// The entry forgets its columns; a permission word read under the old stamp stays valid
// under the stamp this change made.
void entry_restamp(REG_CACHE* cache, int32_t id, int64_t stamp) {
  REG_CACHE_ENTRY* e = registration_cache_find(cache, id);
  if (!e) return;
  registration_columns_forget(e);
  if ((e->valid & REG_VALID_PERMISSIONS) && e->stamp == stamp)
    e->stamp = SM_registration_time_last_modified(cache->server->sm_handle, id);
}

}  // namespace

int32_t registered_column_metadata_alter(REG_CACHE* cache, const VYRWCHAR* table, const DB_COLUMN_REGINFO* column) {
  SVR_HANDLE* h = cache->server;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
  DB_REGINFO r;
  int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name);
  if (rc == 0) rc = SM_registration_find(h->sm_handle, database, owner, name, &r);
  if (rc != 0) return rc;
  const int64_t stamp = r.stamp;
  // The owner as the DBMS compares its users, or the administrator.
  if ((rc = owner_or_admin_check(h, r.owner)) != 0) return rc;
  if (id_list_required(h, &r, 0x200)) return QO_EDIT_NEEDS_ID_LIST;
  DB_COLUMN_REGINFO c = *column;
  if ((rc = column_fold(h, &c)) != 0) return rc;
  if ((rc = DB_registered_column_metadata_alter(h->instance, &r, &c)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  entry_restamp(cache, r.registration_id, stamp);
  if ((r.object_flags & (DB_REG_ARCHIVING | DB_REG_MULTIVERSION)) != (DB_REG_ARCHIVING | DB_REG_MULTIVERSION)) return 0;
  // The history table of an archived versioned table keeps the same column description.
  VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
  DB_table_make_name(r.database_name, r.owner, r.table_name, full);
  DB_ARCHIVE_INFO info;
  if ((rc = SM_archive_find(h->sm_handle, full, nullptr, &info)) != 0) return rc;
  DB_REGINFO history;
  if ((rc = registration_get_by_name(cache, info.history_table_name, &history)) != 0) return rc;
  svr_wcopy(c.table_name, history.table_name, DB_REGINFO_TABLE_LEN);
  if ((rc = DB_registered_column_metadata_alter(h->instance, &history, &c)) != 0) {
    last_xerr_from_instance(h);
    return rc;
  }
  entry_restamp(cache, history.registration_id, history.stamp);
  return 0;
}
