// Catalogue writers of registrations: names folded to the DBMS's identifier case on a
// copy, the back-end's definition export, then the shared state told what changed.
#include <cstring>

#include <vyr/common/codepage.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>

#include "svr_registry.h"

int32_t registration_name_fold(int32_t dbms, RegFoldKind kind, bool owner, VYRWCHAR* field, int32_t cap,
                               const char* locale) {
  int32_t needed = 0;
  bool lower_family = dbms == VYR_DBMS_INFORMIX || dbms == VYR_DBMS_POSTGRESQL;
  bool quoted = field[0] == u'"';
  switch (kind) {
    case REG_FOLD_REGISTRATION:
      if (dbms == VYR_DBMS_UNSUPPORTED_15) return 0;
      if (lower_family) return owner ? 0 : MUB_wstrToLower(field, cap, locale, &needed);
      return owner && quoted ? 0 : MUB_wstrToUpper(field, cap, locale, &needed);
    case REG_FOLD_RASTER:
      if (lower_family) return owner ? 0 : MUB_wstrToLower(field, cap, locale, &needed);
      return owner && quoted ? 0 : MUB_wstrToUpper(field, cap, locale, &needed);
    case REG_FOLD_OWNER_ONLY:
      if (!owner || dbms == VYR_DBMS_INFORMIX || quoted) return 0;
      return MUB_wstrToUpper(field, cap, locale, &needed);
  }
  return 0;
}

int32_t registry_def_fold(SVR_HANDLE* h, DB_REGINFO* r) {
  if (DB_dbms_is_case_sensitive(h->instance)) return 0;
  int32_t dbms = DB_dbms_get_id();
  struct {
    VYRWCHAR* field;
    int32_t cap;
    bool owner;
  } fields[] = {{r->database_name, DB_REGINFO_NAME_LEN, false},
                {r->owner, DB_REGINFO_NAME_LEN, true},
                {r->table_name, DB_REGINFO_TABLE_LEN, false},
                {r->rowid_column, DB_REGINFO_NAME_LEN, false},
                {r->imv_view_name, DB_REGINFO_TABLE_LEN, false}};
  for (auto& f : fields)
    if (int32_t rc = registration_name_fold(dbms, REG_FOLD_REGISTRATION, f.owner, f.field, f.cap, h->locale))
      return rc;
  return 0;
}

namespace {

// Steps after the export (the caller ran the touch on success): a lost connection is
// answered at once; in direct-connect mode the instance lock serialises the writers of
// the client's threads, and a lock that cannot be had fails the write.
int32_t writer_end(SVR_HANDLE* h, int32_t rc, bool copy_on_success) {
  if (rc == QO_OPERATION_NOT_AVAILABLE) return rc;
  if (h->direct_connect) {
    int32_t lock = DB_instance_lock(h->instance);
    if (lock != 0 && rc == 0) rc = QO_LOCK_CONFLICT;
  }
  if (rc != 0 || copy_on_success) last_xerr_from_instance(h);
  return rc;
}

}  // namespace

int32_t registry_def_insert(SVR_HANDLE* h, const DB_REGINFO* request) {
  DB_REGINFO r = *request;
  int32_t rc = registry_def_fold(h, &r);
  if (rc != 0) return rc;
  rc = DB_registration_verify_table(h->instance, &r);
  if (rc != 0) return rc;
  rc = DB_sp_registry_def_insert(h->instance, &r);
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) rc = SM_shared_registration_set(h->sm_handle, r.registration_id, &r);
  return writer_end(h, rc, true);
}

int32_t registry_def_update(SVR_HANDLE* h, const DB_REGINFO* request) {
  DB_REGINFO r = *request;
  int32_t rc = registry_def_fold(h, &r);
  if (rc != 0) return rc;
  rc = DB_sp_registry_def_update(h->instance, &r);
  if (rc == QO_DB_CONNECTION_GONE) return rc;
  if (rc == 0) rc = SM_shared_registration_set(h->sm_handle, r.registration_id, &r);
  return writer_end(h, rc, false);
}

int32_t registry_def_delete(SVR_HANDLE* h, int32_t id) {
  return writer_end(h, DB_sp_registry_def_delete(h->instance, id), false);
}

int32_t registration_id_new(SVR_HANDLE* h) {
  int64_t id = SM_shared_info(h->sm_handle, 23);
  if (id > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  return static_cast<int32_t>(id);
}

int32_t registration_id_return(SVR_HANDLE* h, int32_t id) {
  return SM_return_registration_id(h->sm_handle, id);
}
