/*
 * Answers questions about the connected database and the engine's tables, mostly with one-value
 * statements run through the small helpers at the top. The layer count, the status and the
 * session's user can also be asked on the primary ahead of need: sending marks a slot in the
 * instance, a callback files the answer in it, and the later read settles the pipeline and takes
 * it. A slot is emptied by that read, so an answer serves once, and an unusable one leads to the
 * ordinary query. Updates of the release row and the status commit on their own, while properties
 * change only fields of the instance.
 */
#include "catalog/pg_instance_query.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "vyr/common/instance_status.h"
#include "vyr/common/state.h"
#include "vyr/core/bitmap.h"
#include "vyr/errors.h"
#include "vyr/common/number_bitmap.h"

namespace vyr::pg {
namespace {

std::string T(DB_INSTANCE* inst, const char* table) { return db_systab_name(inst, table); }

constexpr const char* kRealUserSql = "Select USER";

// A name as the server answered it, lower-cased, into a 32-character name.
int name_of(VYRWCHAR* buf, VYRWCHAR* name) {
  // Only A to Z change, so 'A' (65) becomes 'a' (97) and letters outside ASCII stay as they are.
  // The text is rewritten in place, so buf must belong to the caller.
  for (VYRWCHAR* p = buf; *p; ++p)
    if (*p >= u'A' && *p <= u'Z') *p = VYRWCHAR(*p + 32);
  // The destination needs room for PG_NAME_LEN units; the callers' 512-unit buffers are larger,
  // which is why the copy is given the limit.
  wcopy(name, PG_NAME_LEN, buf);
  return 0;
}

// One text value of an immediate query, lower-cased, into a 32-character name.
int query_name(DB_INSTANCE* inst, const VYRWCHAR* sql, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  // Emptied before anything runs, so a failed query does not leave an earlier name behind.
  name[0] = 0;
  DBCursor cur;
  cur.readsOnly();
  int rc = cur.executeImmediate(inst, nullptr, sql);
  if (rc != 0) return rc;
  int ind = 0;
  VYRWCHAR buf[512] = {};
  if ((rc = cur.getWString(1, &ind, buf, 512)) != 0) return rc;
  return name_of(buf, name);
}

// Reads the first column of the first row as a 64-bit number. The result is zeroed and the error
// record cleared before the statement runs, so after a failed execution the caller finds 0 and
// only this call's error.
int count_of(DB_INSTANCE* inst, const std::string& sql, int64_t* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  *out = 0;
  vyr_xerr_clear(&inst->common.xerr);
  // Counts and maxima of catalogue tables: they leave the transaction holding nothing.
  DBCursor cur;
  cur.readsOnly();
  int rc = cur.executeImmediate(inst, nullptr, from_utf8(sql).c_str());
  if (rc != 0) return rc;
  int ind = 0;
  return cur.getInt64(1, &ind, out);
}

// Hands a one-column id query to the shared bitmap builder. out_of_range is an error code chosen
// by the caller, -28 for layers and -227 for raster columns, and a negative n is refused before
// the builder sees it.
int id_bitmap(DB_INSTANCE* inst, const char* sql, int32_t n, MUB_BITMAP** bitmap, int out_of_range) {
  if (!inst || !bitmap || n < 0) return QO_INVALID_POINTER;
  *bitmap = nullptr;
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor cur;
  std::u16string w = from_utf8(sql);
  // The builder receives the execution as a callable and runs it itself. The lambda refers to cur,
  // inst and w by reference, so these must stay alive until the builder returns.
  const auto execute = [&] { return cur.executeImmediate(inst, nullptr, w.c_str()); };
  return vyr::common::db_cursor_number_bitmap(cur, execute, n, out_of_range, 0, bitmap);
}

// Compares without regard to ASCII case. Lengths are checked first, so a prefix is no match:
// "true" equals "TRUE", but "TRU" does not. The casts to unsigned char keep toupper defined for
// bytes above 127.
bool ieq(const VYRWCHAR* a, const char* b) {
  std::string s = ascii_of(a);
  if (s.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

int db_require_admin(DB_INSTANCE* inst) {
  VYRWCHAR user[PG_NAME_LEN] = {};
  int rc = DB_instance_get_current_user(inst, user);
  // A failed lookup goes back with its own code, so callers can tell "could not find out" from
  // "not the admin".
  if (rc != 0) return rc;
  return DB_instance_user_is_vyr_admin(inst, user) ? 0 : QO_NO_PERMISSIONS;
}

int db_instance_get_current_schema(DB_INSTANCE* inst, VYRWCHAR* name) {
  return query_name(inst, u"Select current_schema()", name);
}

int db_instance_user_is_superuser(DB_INSTANCE* inst, int32_t* flag) {
  if (!inst || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  VYRWCHAR user[PG_NAME_LEN] = {};
  int rc = DB_instance_get_current_user(inst, user);
  if (rc != 0) return rc;
  return db_role_is_superuser(inst, user, flag);
}

int db_role_is_superuser(DB_INSTANCE* inst, const VYRWCHAR* user, int32_t* flag) {
  if (!inst || !user || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  // Each step below runs only if the one before it succeeded, and the first failure is what the
  // caller gets. The flag is already 0 by then.
  int rc = 0;
  DBCursor cur;
  cur.prepareAtFirstExecute();  // asked once: parsed with its execution, one round trip
  cur.readsOnly();
  PgParamDef def = {PG_CT_STRING, 128};
  // A count gives one row even when no role matches, so an unknown role or an ordinary one reads
  // as 0 rather than as a missing row. The name is a bound value and cannot alter the statement.
  rc = cur.prepareParams(inst, nullptr,
                         u"Select count(rolname) From pg_catalog.pg_roles \nwhere rolsuper = true and rolname = lower($1)",
                         1, &def);
  if (rc == 0) rc = cur.setWString(1, 0, user);
  if (rc == 0) rc = cur.execute();
  if (rc != 0) return rc;
  int ind = 0;
  int64_t n = 0;
  cur.getInt64(1, &ind, &n);
  *flag = int32_t(n);
  return 0;
}

int db_instance_is_read_only(DB_INSTANCE* inst, int32_t* flag) {
  if (!inst || !flag) return QO_INVALID_POINTER;
  *flag = 0;
  DBCursor cur;
  cur.readsOnly();
  // The server answers "on" or "off". Both begin with 'o', so the second letter decides, and the
  // test below needs both letters.
  int rc = cur.executeImmediate(inst, nullptr, u"SHOW transaction_read_only");
  if (rc != 0) return rc;
  char v[16] = {};
  int ind = 0;
  cur.getString(1, &ind, v, sizeof v);
  *flag = (std::tolower(static_cast<unsigned char>(v[0])) == 'o' && std::tolower(static_cast<unsigned char>(v[1])) == 'n') ? 1 : 0;
  return 0;
}

// Takes the value from the first line that holds the key and reads no further. A key that is not
// found is no error: the call returns 0 with an empty value, so callers must look at the value as
// well as the code.
int db_read_datasource_file(DB_INSTANCE* inst, const char* path, const char* key, VYRWCHAR* value,
                            size_t capacity) {
  if (!path || !key || !value || capacity == 0) return QO_INVALID_POINTER;
  value[0] = 0;
  FILE* f = std::fopen(path, "r");
  if (!f) {
    log_print(inst, 0, "Error: Unable to open datasource file '%s' to get connection info.\n", path);
    return QO_FILE_OPEN_FAILED;
  }
  char line[512];
  std::string found;
  bool have = false;
  while (!have && std::fgets(line, sizeof line, f)) {
    std::string s(line);
    // Comments are cut before the key is searched for, so a key that stands only in a comment is
    // not found.
    size_t c = s.find("--");
    if (c != std::string::npos) s.erase(c);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t k = s.find(key);
    if (k == std::string::npos) continue;
    size_t p = k + std::strlen(key);
    bool quoted = false;
    // Steps over blanks, tabs, equals signs and opening quotes in whatever order they come. With
    // the key "db", the line 'db = "my base" x' leaves p on the 'm' and quoted set.
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '=' || s[p] == '"')) {
      if (s[p] == '"') quoted = true;
      ++p;
    }
    std::string v = s.substr(p);
    if (quoted) {
      // The last quote ends the value and what follows it is dropped, so the example above gives
      // 'my base'. Without a closing quote the rest of the line is kept.
      size_t q = v.rfind('"');
      if (q != std::string::npos) v.erase(q);
    }
    found = v;
    have = true;
  }
  std::fclose(f);
  std::string packed;
  // Every space goes, including those inside quotes, so 'my base' is handed out as 'mybase'.
  for (char ch : found)
    if (ch != ' ') packed += ch;
  wcopy_utf8(value, capacity, packed);
  return 0;
}

int db_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
  if (!inst || !table || !out) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // The hook is called with the server context as its first argument, so both must be set before
  // it can be used.
  if (!h.server_context || !h.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return h.registration_by_name_hook(h.server_context, table, out);
}

// The instance must not be null here; callers check it first. The two forms count different
// things: rows of the layer table, or, without that table, distinct tables, so a table with two
// spatial columns counts once.
std::string db_layer_count_sql(DB_INSTANCE* inst) {
  if (inst->open.system_tables) return "SELECT count(*) FROM  " + T(inst, "vyr_layers");
  // Without the engine's tables: the tables that hold a spatial column.
  return "SELECT count(*) FROM (SELECT DISTINCT TABLE_SCHEMA,TABLE_NAME FROM INFORMATION_SCHEMA.COLUMNS "
         "WHERE (DATA_TYPE = 'USER-DEFINED' AND (UDT_NAME = 'st_geometry' OR UDT_NAME = 'geometry'))) t ";
}

namespace {

// Callback of the warming. It files the count only if the slot is still marked and the result is
// one row of one column; otherwise answered stays false and the reader has to ask for itself. A
// NULL counts as 0.
void take_layer_count(DB_INSTANCE* inst, const PGresult* r) {
  PgCountAhead& a = inst->layer_count_ahead;
  if (!a.sent || PQnfields(r) != 1 || PQntuples(r) != 1) return;  // dropped meanwhile
  a.answered = true;
  a.value = PQgetisnull(r, 0, 0) ? 0 : std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
}

}  // namespace

bool db_layer_count_send_ahead(DB_INSTANCE* inst) {
  if (!inst) return false;
  PgCountAhead& a = inst->layer_count_ahead;
  a = PgCountAhead{};
  // Marked before the send because the callback ignores an answer whose slot is not marked. If the
  // send fails the slot is reset, which also turns the return value to false.
  a.sent = true;
  if (!db_primary_warm_send(inst, {PgWarmStatement(db_layer_count_sql(inst), 0, take_layer_count)})) a = PgCountAhead{};
  return a.sent;
}

bool db_layer_count_take_ahead(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return false;
  // Its answer while it is still on its way: no other statement ran on the primary since.
  PgCountAhead& a = inst->layer_count_ahead;
  // The answer counts only while the warming is unsettled. Once the primary has been settled for
  // something else, the count may be out of date and is left unused.
  const bool on_way = a.sent && inst->primary_warming > 0;
  // Settling comes before the look at a.answered, since the callback that sets it has not run
  // while the answer is on its way.
  if (on_way) db_pipeline_settle(inst, inst->primary, false);
  const bool answered = on_way && a.answered;
  if (answered) {
    *count = a.value;
    vyr_xerr_clear(&inst->common.xerr);  // as the count's own read does
  }
  // The slot is emptied whether or not it was answered, so a second call returns false. When the
  // result is false, *count is left as the caller had it.
  a = PgCountAhead{};
  return answered;
}

void db_layer_count_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->layer_count_ahead = PgCountAhead{};
}

namespace {

// Files the user's name for DB_instance_get_real_user. Unlike the layer count, a NULL is no answer
// here: the slot stays unanswered and the ordinary query runs.
void take_user(DB_INSTANCE* inst, const PGresult* r) {
  PgUserAhead& a = inst->user_ahead;
  if (!a.sent || PQnfields(r) != 1 || PQntuples(r) != 1 || PQgetisnull(r, 0, 0)) return;
  a.answered = true;
  a.name = PQgetvalue(r, 0, 0);
}

}  // namespace

namespace {

// How long after it went the status sent ahead still answers the check.
constexpr int64_t kStatusKeptMs = 500;

// Narrow text for the warming, built by the same function as the statement in
// DB_instance_get_status, so both ask the same question.
std::string status_sql(DB_INSTANCE* inst) {
  return vyr::core::narrow(vyr::common::db_instance_status_sql(from_utf8(T(inst, "vyr_server_config"))));
}

void take_status(DB_INSTANCE* inst, const PGresult* r) {
  PgStatusAhead& a = inst->status_ahead;
  // No row at all is accepted here, unlike in the other two callbacks: a missing status row is an
  // answer too, and the shared function below turns it into a status. Two or more rows leave the
  // slot unanswered.
  if (!a.sent || PQnfields(r) != 1 || PQntuples(r) > 1) return;  // dropped meanwhile
  const bool found = PQntuples(r) == 1;
  const bool null = found && PQgetisnull(r, 0, 0);
  a.status = vyr::common::db_instance_status_of_row(
      found, null, found && !null ? int32_t(std::strtol(PQgetvalue(r, 0, 0), nullptr, 10)) : 0);
  a.answered = true;
}

// The answer sent ahead, when it is still this question's: taken once.
bool status_take_ahead(DB_INSTANCE* inst, int32_t* status) {
  PgStatusAhead& a = inst->status_ahead;
  if (!a.sent) return false;
  // An answer that has already arrived is good here as well, so settling is needed only while the
  // warming is still under way.
  if (inst->primary_warming > 0) db_pipeline_settle(inst, inst->primary, false);
  // The answer must have come, nothing else may have gone out on the primary since, and it must be
  // younger than the limit. Sent at 1000 ms, it is taken at 1499 but not at 1500.
  const bool fresh = a.answered && a.sends == inst->primary_sends && db_steady_ms() - a.sent_ms < kStatusKeptMs;
  if (fresh) *status = a.status;
  a = PgStatusAhead{};
  return fresh;
}

}  // namespace

bool db_instance_status_send_ahead(DB_INSTANCE* inst) {
  // The status is read from vyr_server_config, so without the engine's tables there is nothing to
  // ask.
  if (!inst || !inst->open.system_tables) return false;
  PgStatusAhead& a = inst->status_ahead;
  a = PgStatusAhead{};
  a.sent = true;
  // The clock starts before the send, so the time on the way counts towards the age of the answer.
  a.sent_ms = db_steady_ms();
  if (!db_primary_warm_send(inst, {PgWarmStatement(status_sql(inst), 0, take_status)})) a = PgStatusAhead{};
  // Noted after the send, so that the warming's own traffic is not mistaken for a later statement.
  // Noted earlier, a counter raised by the send would make the answer look stale at once.
  a.sends = inst->primary_sends;
  return a.sent;
}

// Sends nothing itself: it marks the slot and returns the statement for the caller to put into its
// warming. The instance must not be null. If the warming never goes, the later read finds nothing
// under way and asks normally.
PgWarmStatement db_real_user_ahead(DB_INSTANCE* inst) {
  inst->user_ahead = PgUserAhead{};
  inst->user_ahead.sent = true;
  return PgWarmStatement(kRealUserSql, 0, take_user);
}

void db_real_user_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->user_ahead = PgUserAhead{};
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_instance_get_real_user(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  // The answer asked for with the warming is this question's while it is still on its
  // way: no other statement ran on the primary since.
  PgUserAhead& a = inst->user_ahead;
  const bool ahead = a.sent && inst->primary_warming > 0;
  if (ahead) db_pipeline_settle(inst, inst->primary, false);
  if (ahead && a.answered) {
    VYRWCHAR buf[512] = {};
    // The name is copied out before the drop, because the drop empties the very slot that a refers
    // to.
    wcopy_utf8(buf, 512, a.name.c_str());
    db_real_user_ahead_drop(inst);
    return name_of(buf, name);
  }
  // Whatever is left in the slot came too late or failed. It is dropped before the query so that
  // no later call can take it.
  db_real_user_ahead_drop(inst);
  return query_name(inst, from_utf8(kRealUserSql).c_str(), name);
}

int DB_instance_get_admin_user(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  // No query is needed, as the name comes from db_admin_schema. The caller's buffer must hold
  // PG_NAME_LEN units.
  wcopy_utf8(name, PG_NAME_LEN, db_admin_schema(inst));
  return 0;
}

// The admin schema is pinned to vyr, so the admin is the role of that name.
int DB_instance_user_is_vyr_admin(DB_INSTANCE* inst, const VYRWCHAR* name) {
  // A null or empty name is answered with "no" instead of an error code, so the result can be used
  // directly as a condition.
  if (!inst || !name || !name[0]) return 0;
  return ieq(name, db_admin_schema(inst)) ? 1 : 0;
}

int DB_instance_lock(DB_INSTANCE*) { return 0; }
int DB_instance_check_password(const char*) { return 0; }

int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count) {
  // Checked here and not left to count_of, because db_layer_count_sql reads the instance while the
  // argument is being built.
  if (!inst) return QO_INVALID_POINTER;
  return count_of(inst, db_layer_count_sql(inst), count);
}

int DB_instance_get_state_count(DB_INSTANCE* inst, int64_t* count) {
  return count_of(inst, "SELECT count(*) FROM  " + T(inst, "vyr_states"), count);
}

int DB_instance_get_rascol_count(DB_INSTANCE* inst, int64_t* count) {
  return count_of(inst, "SELECT count(*) FROM " + T(inst, "vyr_raster_columns"), count);
}

// The caller's condition is one statement's filter: it is prepared (a second statement
// cannot ride along) and kept in parentheses.
int DB_instance_get_metadata_count(DB_INSTANCE* inst, const VYRWCHAR* where, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  *count = 0;
  vyr_xerr_clear(&inst->common.xerr);
  std::string sql = "SELECT count(*) FROM " + T(inst, "vyr_metadata");
  if (where) {
    std::string w;
    w = vyr::core::narrow(where);
    // A leading "where " is optional and skipped in any letter case. For "  where id = 5", p goes
    // from 2 to 8 and the filter becomes WHERE (id = 5).
    size_t p = w.find_first_not_of(" \t");
    if (p != std::string::npos && w.size() >= p + 6 && strncasecmp(w.c_str() + p, "where ", 6) == 0) p += 6;
    // A condition that is blank, or holds nothing after its "where ", adds no filter, so all rows
    // are counted.
    if (p != std::string::npos && w.find_first_not_of(" \t", p) != std::string::npos) {
      // A semicolon is refused wherever it stands, even inside a quoted literal such as 'a;b'.
      if (w.find(';') != std::string::npos) return QO_INVALID_PARAM_VALUE;
      sql += " WHERE (" + w.substr(p) + ")";
    }
  }
  DBCursor cur;
  std::u16string ws = from_utf8(sql);
  int rc = cur.prepareAndExecute(inst, nullptr, ws.c_str(), 1);
  if (rc != 0) return rc;
  int ind = 0;
  return cur.getInt64(1, &ind, count);
}

// Table and owner are bound values: a name cannot change the statement.
int DB_instance_get_metadata_count_by_table(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t* count) {
  if (!inst || !table || !count) return QO_INVALID_POINTER;
  *count = 0;
  vyr_xerr_clear(&inst->common.xerr);
  VYRWCHAR user[PG_NAME_LEN] = {};
  // The current user is needed before the name can be split, as the parser takes it along with the
  // table. A failure of either step ends the call with the count at 0.
  int rc = DB_instance_get_current_user(inst, user);
  if (rc != 0) return rc;
  VYRWCHAR owner[PG_OWNER_PART_LEN] = {}, name[PG_TABLE_PART_LEN] = {};
  if ((rc = db_parse_table_name(inst, table, user, nullptr, owner, name)) != 0) return rc;
  DBCursor cur;
  PgParamDef defs[2] = {{PG_CT_STRING, 160}, {PG_CT_STRING, 32}};
  std::u16string sql =
      from_utf8("SELECT count(*) FROM " + T(inst, "vyr_metadata") + " WHERE object_name = $1 AND object_owner = $2");
  if ((rc = cur.prepareParams(inst, nullptr, sql.c_str(), 2, defs)) != 0) return rc;
  // The order follows the statement, where $1 is the object's name and $2 its owner; the parser
  // returns them the other way round.
  cur.setWString(1, 0, name);
  cur.setWString(2, 0, owner);
  if ((rc = cur.execute()) != 0) return rc;
  int ind = 0;
  int64_t n = 0;
  cur.getInt64(1, &ind, &n);
  *count = int32_t(n & 0xFFFFFFFF);
  return 0;
}

int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id) {
  if (!id) return QO_INVALID_POINTER;
  // The helper writes 64 bits, so the value is read into a local and then narrowed. When the
  // statement fails, the caller's id is set to 0.
  int64_t v = 0;
  int rc = count_of(inst, "SELECT MAX(version_id) FROM " + T(inst, "vyr_versions"), &v);
  *id = int32_t(v);
  return rc;
}

// MAX over an empty table still yields one row, holding NULL, so emptiness does not show up as
// QO_NO_MORE_ROWS from the statement.
int DB_instance_get_max_state_id(DB_INSTANCE* inst, int64_t* id) {
  return count_of(inst, "SELECT MAX(state_id) FROM  " + T(inst, "vyr_states"), id);
}

int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id) {
  return count_of(inst, "SELECT MAX(record_id) FROM " + T(inst, "vyr_metadata"), id);
}

int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id) {
  return count_of(inst, "SELECT MAX(locator_id) FROM  " + T(inst, "vyr_locators"), id);
}

int DB_instance_get_layer_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  // The temporary string lives until the whole call has returned, so passing its c_str() is valid;
  // the helper makes its own wide copy.
  return id_bitmap(inst, ("SELECT layer_id FROM " + T(inst, "vyr_layers")).c_str(), n, bitmap, -28);
}

int DB_instance_get_rascol_number_bitmap(DB_INSTANCE* inst, int32_t n, MUB_BITMAP** bitmap) {
  return id_bitmap(inst, ("SELECT rastercolumn_id FROM " + T(inst, "vyr_raster_columns")).c_str(), n, bitmap, -227);
}

int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  *rel = RELEASE_RECORD{};
  vyr_xerr_clear(&inst->common.xerr);
  DBCursor cur;
  std::u16string sql =
      from_utf8("SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM " + T(inst, "vyr_version"));
  // The catalogue first: before an install the table is missing, which is no error.
  int rc = db_probe_table(inst, "*", T(inst, "vyr_version"), 0);
  // Runs only if the probe found the table. A failing statement would abort an open PostgreSQL
  // transaction, which the probe avoids when the table is missing.
  if (rc == 0) rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  // An instance opened before its tables existed still reads a release created since.
  if (rc == QO_TABLE_NOEXIST && !inst->open.system_tables) {
    rel->release = -1;
    // The case is reported as success, so an error noted by the probe must not stay behind for the
    // caller to find.
    vyr_xerr_clear(&inst->common.xerr);
    return 0;
  }
  // The instance was opened with the engine's tables, so their version table being absent is an
  // error here and not a database before its install.
  if (rc == QO_TABLE_NOEXIST) return QO_RELEASE_TABLE_INVALID;
  if (rc == QO_NO_MORE_ROWS) {
    rel->release = -1;  // a table without a row records no release
    return 0;
  }
  if (rc != 0) return rc;
  int ind = 0;
  // Positions follow the select list: the description is column 4, ahead of the release in column
  // 5. A change to the list must be made here too.
  cur.getInt(1, &ind, &rel->major);
  cur.getInt(2, &ind, &rel->minor);
  cur.getInt(3, &ind, &rel->bugfix);
  cur.getWString(4, &ind, rel->desc, RELEASE_DESC_LEN);
  cur.getInt(5, &ind, &rel->release);
  cur.getInt(6, &ind, &rel->release_low);
  return 0;
}

// Replaces the release row only where it still carries old_release, then commits. On a failure
// before that, nothing is committed or rolled back here and the transaction is left to the caller.
int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release, const RELEASE_RECORD* rel) {
  if (!inst || !rel) return QO_INVALID_POINTER;
  DBCursor cur;
  PgParamDef defs[7] = {{PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_STRING, 96},
                        {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}, {PG_CT_INTEGER, 4}};
  // $5 writes the new release while $7 is compared with the stored one; the WHERE sees the row as
  // it was before the update, so both can name the same column.
  std::u16string sql = from_utf8("UPDATE " + T(inst, "vyr_version") +
                                 " SET MAJOR = $1, MINOR = $2, BUGFIX = $3, DESCRIPTION = $4, RELEASE = $5, "
                                 "VYRSVR_REL_LOW = $6  WHERE RELEASE = $7");
  cur.setPrintErrors(1);
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 7, defs);
  if (rc != 0) return rc;
  cur.setInt(1, 0, rel->major);
  cur.setInt(2, 0, rel->minor);
  cur.setInt(3, 0, rel->bugfix);
  cur.setWString(4, 0, rel->desc);
  cur.setInt(5, 0, rel->release);
  cur.setInt(6, 0, rel->release_low);
  cur.setInt(7, 0, old_release);
  if ((rc = cur.execute()) != 0) return rc;
  cur.close();
  return db_trans_commit(inst);
}

int DB_instance_get_status(DB_INSTANCE* inst, int32_t* status) {
  if (!inst || !status) return QO_INVALID_POINTER;
  *status = 0;
  // An answer sent ahead and still fresh saves the round trip; in every other case the slot is now
  // empty and the query below runs.
  if (status_take_ahead(inst, status)) return 0;
  DBCursor cur;
  cur.readsOnly();
  const std::u16string sql = vyr::common::db_instance_status_sql(from_utf8(T(inst, "vyr_server_config")));
  const int rc = cur.executeImmediate(inst, nullptr, sql.c_str());
  // The execution's code is passed on untested, so the shared function decides what a failure or a
  // missing row means for the status.
  return vyr::common::db_instance_status_answer(cur, rc, status);
}

// Changing the status stops or opens the instance for everyone: only the admin may.
int DB_instance_set_status(DB_INSTANCE* inst, int32_t status) {
  if (!inst) return QO_INVALID_POINTER;
  int rc = db_require_admin(inst);
  if (rc != 0) return rc;
  DBCursor cur;
  PgParamDef def = {PG_CT_INTEGER, 4};
  std::u16string sql =
      from_utf8("UPDATE " + T(inst, "vyr_server_config") + " SET num_prop_value = $1 WHERE prop_name = 'STATUS'");
  rc = cur.prepareParams(inst, nullptr, sql.c_str(), 1, &def);
  if (rc == 0) rc = cur.setInt(1, 0, status);
  if (rc == 0) rc = cur.execute();
  cur.close();
  // Called even when the update failed. The update's code then takes precedence, and the commit's
  // own code is returned only after a successful update.
  int commit = db_trans_commit(inst);
  return rc != 0 ? rc : commit;
}

int DB_instance_set_property(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* value) {
  if (!inst || !name) return QO_INVALID_POINTER;
  // Only "TRUE", in any letter case, switches a property on. A null value, "1" or "yes" all mean
  // off.
  const bool on = value && ieq(value, "TRUE");
  if (ieq(name, "QO_UNICODE_STRING_TYPE_ONLY") || ieq(name, "QO_GENERIC_DDL_STRING_TYPE")) {
    inst->common.hooks.unicode_string_types = on ? 1 : 0;
    return 0;
  }
  if (ieq(name, "QO_INSTALL_FULL_KWX")) {
    // A full install also lifts the PostGIS-only mark, which the branch below would otherwise
    // leave in place once set.
    inst->postgis_only = 0;
    inst->postgis_install = on ? 1 : 0;
    return 0;
  }
  if (ieq(name, "QO_INSTALL_POSTGIS_KWX") || ieq(name, "QO_UPGRADE_POSTGIS_KWX")) {
    inst->postgis_install = on ? 1 : 0;
    // The look-up below is skipped when the mark is already set, or when the first part of the
    // PostGIS version is under 2.
    if (inst->postgis_only || inst->postgis_version[0] < 2) return 0;
    int64_t st_oid = inst->oids.st_geometry, geom_oid = inst->oids.geometry;
    // Type ids already known are kept, and only missing ones are looked up. This result is not
    // tested because the absence of st_geometry is one of the cases being told apart.
    if (st_oid <= 0) db_instance_get_type_oid(inst, "st_geometry", &st_oid);
    // Starts as "no error", so a geometry id known beforehand passes the e.code test without a
    // look-up.
    DB_PG_ERROR e = db_pg_error_make(0, nullptr);
    if (geom_oid <= 0) e = db_instance_get_type_oid(inst, "geometry", &geom_oid);
    inst->oids.st_geometry = st_oid;
    inst->oids.geometry = geom_oid;
    // Set only when geometry exists and st_geometry does not: ids 17000 and 0 give 1, while 17000
    // and 18000 give 0.
    inst->postgis_only = (e.code == 0 && geom_oid > 0 && st_oid <= 0) ? 1 : 0;
    return 0;
  }
  return QO_INVALID_PARAM_VALUE;
}

}  // extern "C"
