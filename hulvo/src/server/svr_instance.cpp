// Opening the DBMS instance: the hook block the back-end calls back through, the
// connect texts per DBMS, and the default transaction.
#include <cstdint>
#include <cstring>

#include <vyr/common/codepage.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/reginfo.h>
#include <vyr/sm_registration.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"
#include "privilege/svr_privileges.h"
#include "registry/svr_registry.h"
#include "server/svr_instance.h"

namespace {

// The context must be the record that fill_instance_hooks stored as server_context. The hooks
// below also test for a null sm_handle because the instance is opened before the shared state is
// attached and closed after it is released, so a call can arrive while there is none.
SVR_HANDLE* server_of(void* ctx) { return static_cast<SVR_HANDLE*>(ctx); }

// Without shared state the stamp is 0, not an error code.
int64_t layer_stamp_hook(void* ctx, int32_t layer_id) {
  SVR_HANDLE* h = server_of(ctx);
  return h && h->sm_handle ? SM_layer_get_time_last_modified(h->sm_handle, layer_id) : 0;
}

// The back-end's raster-column cache reads the shared raster-column stamp.
int64_t raster_column_stamp_hook(void* ctx) {
  SVR_HANDLE* h = server_of(ctx);
  return h && h->sm_handle ? SM_rastercolumn_get_time_last_modified(h->sm_handle) : 0;
}

// The XML-column cache reads the shared XML-column stamp.
int64_t xml_stamp_hook(void* ctx) {
  SVR_HANDLE* h = server_of(ctx);
  return h && h->sm_handle ? SM_xml_get_time_last_modified(h->sm_handle) : 0;
}

// Document ids come from the shared state's id blocks, as the server's own inserts take them.
int64_t xml_id_range_hook(void* ctx, int32_t registration_id, const VYRWCHAR* column, int32_t count) {
  // Errors travel through the same 64-bit return value as the result, so a caller has to rule out
  // an error before using the number as an id.
  SVR_HANDLE* h = server_of(ctx);
  if (!h || !h->sm_handle || !column) return QO_INVALID_PARAM_VALUE;
  return SM_xml_get_id_range(h->sm_handle, registration_id, column, count);
}

// Feature ids of a binary layer's new shapes come from the shared state's id ranges, as
// the server's own layer requests take them; without the hook a back-end writing feature
// rows has no id for its first shape.
int64_t layer_id_range_hook(void* ctx, int32_t layer_id, int32_t count, DB_INSTANCE*) {
  SVR_HANDLE* h = server_of(ctx);
  if (!h || !h->sm_handle) return QO_INVALID_PARAM_VALUE;
  return SM_layer_get_fid_range(h->sm_handle, layer_id, count);
}

// Looks the row up in the shared state by this connection's id and does not consult h->pinfo. The
// output is null whenever the hook answers QO_FAILURE.
int32_t own_pinfo_hook(void* ctx, SM_PINFO** out) {
  if (!out) return QO_INVALID_PARAM_VALUE;
  SVR_HANDLE* h = server_of(ctx);
  *out = h && h->sm_handle ? SM_pinfo_find(h->sm_handle, h->connection_id) : nullptr;
  return *out ? 0 : QO_FAILURE;
}

int32_t pinfo_by_id_hook(void* ctx, int64_t connection_id, SM_PINFO** out) {
  if (!out) return QO_INVALID_PARAM_VALUE;
  SVR_HANDLE* h = server_of(ctx);
  *out = nullptr;
  // The range test comes before the narrowing cast: id 4294967297 would otherwise be cut to 1 and
  // find another connection's row.
  if (h && h->sm_handle && connection_id >= INT32_MIN && connection_id <= INT32_MAX)
    *out = SM_pinfo_find(h->sm_handle, static_cast<int32_t>(connection_id));
  return *out ? 0 : QO_FAILURE;
}

// Registrations come from the shared-state handle's cache, which reads the table registry
// on a miss and drops what it holds when the registry changes.
int32_t registration_by_name_hook(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  SVR_HANDLE* h = server_of(ctx);
  if (!table || !out || !h || !h->reg_cache) return QO_INVALID_PARAM_VALUE;
  // The id is cleared first, so a result that fails after the parameter check does not leave an
  // old registration id behind.
  out->registration_id = 0;
  if (!h->sm_handle || !h->instance) return QO_TABLE_NOREGISTERED;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {},
           name[DB_REGINFO_TABLE_LEN] = {};
  // The table text is split into database, owner and name by the back-end's own rules; a parse
  // error is returned as it is and no lookup takes place.
  if (int32_t rc = DB_table_parse_name(h->instance, table, database, owner, name)) return rc;
  return SM_registration_find(h->sm_handle, database, owner, name, out);
}

int32_t registration_by_id_hook(void* ctx, int64_t registration_id, DB_REGINFO* out) {
  SVR_HANDLE* h = server_of(ctx);
  if (!out || !h || !h->reg_cache) return QO_INVALID_PARAM_VALUE;
  // Ids outside 1 to INT32_MAX cannot name a registration here and are answered as not registered,
  // before the cast to 32 bits.
  if (!h->sm_handle || registration_id <= 0 || registration_id > INT32_MAX) return QO_TABLE_NOREGISTERED;
  return SM_shared_registration_get(h->sm_handle, static_cast<int32_t>(registration_id), out);
}

int32_t column_defs_hook(void* ctx, const VYRWCHAR* table, DB_COLUMN_REGINFO** out,
                         int16_t* count) {
  // Both outputs are reset before the parameters are checked, so a failing call leaves an empty
  // list. A successful lookup with no columns is turned into "not registered".
  if (count) *count = 0;
  if (out) *out = nullptr;
  SVR_HANDLE* h = server_of(ctx);
  if (!table || !out || !count || !h || !h->reg_cache) return QO_INVALID_PARAM_VALUE;
  int32_t rc = svr_registered_columns_get_list(h->reg_cache, table, out, count);
  if (rc == 0 && *count == 0) rc = QO_TABLE_NOREGISTERED;
  return rc;
}

// The records stay in the registration cache.
void column_defs_release(int16_t, DB_COLUMN_REGINFO*) {}

void modified_tables_forget_hook(void* ctx) {
  SVR_HANDLE* h = server_of(ctx);
  // -1 is the value start-up gives this field before a state has been recorded; the bitmap itself
  // is left alone.
  if (h) h->modified_state_id = -1;
}

int32_t archive_find_hook(void* ctx, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  SVR_HANDLE* h = server_of(ctx);
  if (!out || !h || !h->sm_handle) return QO_INVALID_PARAM_VALUE;
  return SM_archive_find(h->sm_handle, table, nullptr, out);
}

// Returns an index counted from the start of s, also when the search begins later, or -1 when the
// character does not occur. The start must not lie beyond the terminator.
int32_t wfind(const VYRWCHAR* s, VYRWCHAR c, int32_t from = 0) {
  for (int32_t i = from; s[i]; ++i)
    if (s[i] == c) return i;
  return -1;
}

// Case-blind search of "^ ^" from `from`.
int32_t find_caret_blank_caret(const VYRWCHAR* s, int32_t from) {
  // The three tests run left to right and stop at the terminator, so a short tail is not read past
  // its end.
  for (int32_t i = from; s[i] && s[i + 1] && s[i + 2]; ++i)
    if (s[i] == u'^' && s[i + 1] == u' ' && s[i + 2] == u'^') return i;
  return -1;
}

}  // namespace

// Fills the whole block, so the caller need not initialise it. The hooks not assigned here stay
// null through the memset. The default database and the locale are pointers into the record, which
// therefore has to outlive their use.
void fill_instance_hooks(SVR_HANDLE* h, DB_INSTANCE_HOOKS* hooks) {
  std::memset(hooks, 0, sizeof *hooks);
  hooks->server_context = h;
  hooks->layer_stamp_hook = layer_stamp_hook;
  hooks->rastercolumn_stamp_get = raster_column_stamp_hook;
  hooks->xml_stamp_get = xml_stamp_hook;
  hooks->default_database = h->default_database;
  hooks->own_pinfo_hook = own_pinfo_hook;
  hooks->pinfo_by_id_hook = pinfo_by_id_hook;
  hooks->registration_by_name_hook = registration_by_name_hook;
  hooks->registration_by_id_hook = registration_by_id_hook;
  hooks->column_defs_hook = column_defs_hook;
  hooks->column_defs_release = column_defs_release;
  hooks->modified_tables_forget_hook = modified_tables_forget_hook;
  hooks->archive_find_hook = archive_find_hook;
  hooks->xml_id_range_get = xml_id_range_hook;
  hooks->layer_id_range_get = layer_id_range_hook;
  hooks->copy_grants_hook = copy_grants_hook;
  hooks->locale = h->locale;
  hooks->admin_mode = 0;
  hooks->default_storage = 1;
}

// Rewrites db in place. With HOST, "srv^sales;x" gives server "srv" and db "sales". With OPTIONS,
// the tail from "^ ^" also joins the server part: "srv^sales;x^ ^opt" gives "srv^ ^opt" and
// "sales". Without a caret db stays whole, and OPTIONS copies all of it to the server part.
void split_server_part(const DB_SERVER_FACTS& facts, VYRWCHAR* db, VYRWCHAR* server, int32_t cap) {
  if (facts.server_part == DB_SERVER_PART_NONE) return;
  int32_t caret = wfind(db, u'^');
  if (caret < 0) {
    if (facts.server_part == DB_SERVER_PART_OPTIONS) svr_wcopy(server, db, cap);
    return;
  }
  svr_wcopy(server, db, caret + 1 < cap ? caret + 1 : cap);
  const VYRWCHAR* rest = db + caret + 1;
  if (facts.server_part == DB_SERVER_PART_HOST) {
    int32_t semi = wfind(rest, u';');
    int32_t n = semi < 0 ? MUB_wstrlen(rest) : semi;
    // Source and target overlap in the same buffer, hence memmove. The result is shorter than the
    // input by at least the caret, so the terminator fits.
    std::memmove(db, rest, static_cast<size_t>(n) * sizeof(VYRWCHAR));
    db[n] = 0;
    return;
  }
  int32_t semi = wfind(rest, u';');
  if (semi >= 0) {
    int32_t opt = find_caret_blank_caret(rest, semi + 1);
    // The limit is the room left after the text already in the server part, less one for the
    // terminator.
    if (opt >= 0) MUB_wstrncat(server, rest + opt, cap - 1 - MUB_wstrlen(server));
    std::memmove(db, rest, static_cast<size_t>(semi) * sizeof(VYRWCHAR));
    db[semi] = 0;
    return;
  }
  // With no semicolon the database name runs up to "^ ^", or to the end of the text if that is
  // absent: "srv^sales^ ^opt" has its marker at 5 in the rest, which leaves "sales".
  int32_t opt = find_caret_blank_caret(rest, 0);
  int32_t n = MUB_wstrlen(rest);
  if (opt >= 0) {
    MUB_wstrncat(server, rest + opt, cap - 1 - MUB_wstrlen(server));
    n = opt;
  }
  std::memmove(db, rest, static_cast<size_t>(n) * sizeof(VYRWCHAR));
  db[n] = 0;
}

int32_t schema_lock_property_read(SVR_HANDLE* h) {
  // A property the back-end cannot read leaves schema locks on.
  int32_t flag = 0;
  int32_t rc = DB_get_kwxconfig_property(h->instance, u"DISABLE_SCHEMA_LOCK", &flag);
  h->schema_lock_disabled = rc == 0 ? flag : 0;
  return rc;
}

// Opens the instance and then either reads the schema-lock property or starts the default
// transaction, as the DBMS's facts say. QO_PASSWORD_EXPIRES is success in direct-connect mode and
// a failure otherwise. After a failure h->instance may still be set; connection_close releases it.
int32_t server_connect_dbms(SVR_HANDLE* h, const VYRWCHAR* password, int32_t admin_mode) {
  DB_INSTANCE_HOOKS hooks;
  fill_instance_hooks(h, &hooks);
  hooks.admin_mode = admin_mode;
  h->schema_lock_disabled = 0;
  const DB_SERVER_FACTS facts = server_facts();
  if (facts.instance_name_upper) {
    int32_t needed = 0;
    int32_t rc = MUB_wstrToUpper(h->instance_text, 257, h->locale, &needed);
    if (rc != 0) return rc;
  }
  // From here on h->database holds only the database name; the server part travels in the hook
  // block, so the split has to come before the open.
  split_server_part(facts, h->database, hooks.server_part, DB_HOOKS_SERVER_PART_LEN);
  int32_t rc = DB_instance_open(h->direct_connect ? nullptr : h->service_name, h->instance_text,
                                h->database, h->user_name, password, &hooks, h->direct_connect,
                                &h->instance, h->errlog);
  if (rc != 0 && rc != QO_PASSWORD_EXPIRES) {
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "CAN'T OPEN INSTANCE: %s.\n", h->service_name);
    last_xerr_from_instance(h);
    return rc;
  }
  bool expiring = rc == QO_PASSWORD_EXPIRES;
  if (expiring) {
    last_xerr_from_instance(h);
    // For an expiring password the DBMS code of the extended error is taken as the number of days
    // left, which parent_report_status later sends.
    h->expiry_days = h->last_xerr.dbms_code;
    if (!h->direct_connect) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Password Expiring (Application server). \n");
      return rc;
    }
  }
  // Set only once the open counts as complete; connection_close ends the log files only when this
  // is set, but closes the instance in either case.
  h->instance_open = 1;
  // A name given at start is kept. Only an empty one is filled from the session, and only for a
  // DBMS whose facts allow it.
  if (!h->user_name[0] && facts.user_from_session)
    DB_instance_get_current_user(h->instance, h->user_name);
  if (facts.schema_lock_switch) {
    schema_lock_property_read(h);
  } else {
    rc = DB_trans_def_start(h->instance);
    if (rc != 0) {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "CAN'T START DEFAULT TRANS (%d)\n", rc);
      last_xerr_from_instance(h);
      return rc;
    }
  }
  return expiring ? QO_PASSWORD_EXPIRES : 0;
}
