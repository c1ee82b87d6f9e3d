/*
 * Helper routines behind a database session: name comparison and folding, timestamp parsing, owner
 * and current-database checks, name lists, the PostGIS version and the list of databases. They
 * share the DB_INSTANCE, which holds the session's ids, configuration and error state, and they
 * query the server through short-lived DBCursor objects. Zero means success for the functions that
 * return a status code, while the yes/no checks return 1 or true for a match. Name lists are
 * handed over as a calloc or realloc array of separately allocated strings, which the caller then
 * owns.
 */
#include "statement/pg_dbms.h"

#include <cmath>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <libpq-fe.h>

#include "statement/pg_cursor.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "connection/pg_values.h"
#include "vyr/common/codepage.h"
#include "vyr/common/id_lists.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

const char* locale_of(DB_INSTANCE* inst) { return inst ? inst->common.hooks.locale : nullptr; }

// Folding that would change a text's length falls back to ASCII folding.
VYRWCHAR* fold(DB_INSTANCE* inst, VYRWCHAR* text, int n, bool upper) {
  return vyr::common::wstr_fold(text, n, locale_of(inst), upper, vyr::common::FoldFallback::Ascii);
}

// Frees the first n strings and then the array, so a half-built list can be released by passing
// the number of entries made so far.
void free_names(VYRWCHAR** names, int32_t n) {
  if (!names) return;
  for (int32_t i = 0; i < n; ++i) std::free(names[i]);
  std::free(names);
}

}  // namespace

void db_set_vyr_id(DB_INSTANCE* inst, int32_t id) {
  if (inst) inst->vyr_id = id;
}

int32_t db_get_current_vyr_id(DB_INSTANCE* inst) { return inst ? inst->vyr_id : -1; }

void db_instance_set_session_user(DB_INSTANCE* inst, const VYRWCHAR* name) {
  if (!inst) return;
  if (name && *name)
    wcopy(inst->user_name, PG_USER_LEN, name);
  else
    inst->user_name[0] = 0;
}

int db_compare_names(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return wcasecmp(a, b); }

// Compares at most n UTF-16 units without regard to case; a negative n compares the whole names. A
// null name counts as empty.
int db_name_ncompare(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b, int n) {
  std::u16string x(a ? a : u""), y(b ? b : u"");
  if (n >= 0) {
    if (x.size() > size_t(n)) x.resize(size_t(n));
    if (y.size() > size_t(n)) y.resize(size_t(n));
  }
  return wcasecmp(x.c_str(), y.c_str());
}

VYRWCHAR* db_wstr_to_lower(DB_INSTANCE* inst, VYRWCHAR* text, int n) { return fold(inst, text, n, false); }
VYRWCHAR* db_wstr_to_upper(DB_INSTANCE* inst, VYRWCHAR* text, int n) { return fold(inst, text, n, true); }

// Overwrites the first match of each word with spaces in place, so the text keeps its length and
// needs no new buffer. In "a USING INDEX b" the space after USING belongs to both words; blanking
// leaves it a space, so " INDEX " still matches on the second pass.
void db_strip_using_index(VYRWCHAR* clause) {
  if (!clause || !*clause) return;
  for (const char16_t* word : {u" USING ", u" INDEX "}) {
    size_t len = wlen(clause);
    // Adding 7 to i instead of subtracting it from the unsigned len keeps clauses shorter than a
    // word from wrapping around.
    for (size_t i = 0; i + 7 <= len; ++i) {
      bool match = true;
      for (size_t k = 0; k < 7 && match; ++k) {
        char16_t c = clause[i + k];
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        match = c == word[k];
      }
      if (match) {
        for (size_t k = 0; k < 7; ++k) clause[i + k] = u' ';
        break;
      }
    }
  }
}

int db_parse_int_list(const char* text, int32_t* count, int64_t** values) {
  if (!text) return -1;
  if (!count || !values) return QO_INVALID_POINTER;
  return vyr::common::db_parse_id_list(text, count, values);
}

// Yields whole seconds since 1970-01-01 UTC. For "1970-01-02 01:00:00+02" that is 86400 + 3600 -
// 7200 = 82800. Text without an offset is taken as UTC, and out is written only on success.
bool db_timestamptz_text_to_epoch(const char* text, int64_t* out) {
  // "YYYY-MM-DD HH:MM:SS[.ffffff]+HH[:MM[:SS]]": the zone offset the server wrote
  // makes the instant independent of the client's and the server's time zones.
  int y, mo, d, h, mi, s, n = 0;
  // The %n conversion is not counted in sscanf's result, so six means every field up to the
  // seconds was read and n marks where the rest begins.
  if (!text || std::sscanf(text, "%d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6) return false;
  const char* p = text + n;
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p) {
    }
  int64_t offset = 0;
  if (*p == '+' || *p == '-') {
    // The sign covers minutes and seconds too: "-03:30" gives -(10800 + 1800) = -12600, and
    // subtracting it moves the instant later.
    int sign = *p == '-' ? -1 : 1, oh = 0, om = 0, os = 0;
    if (std::sscanf(p + 1, "%d:%d:%d", &oh, &om, &os) < 1) return false;
    offset = sign * (oh * 3600LL + om * 60LL + os);
  }
  int64_t days = int64_t(db_date_to_julian(y, mo, d)) - db_date_to_julian(1970, 1, 1);
  *out = days * 86400 + h * 3600LL + mi * 60LL + s - offset;
  return true;
}

// On a match, user receives the session's own spelling of the name, not the owner's; otherwise it
// is emptied. The buffer must hold PG_USER_LEN units.
int db_check_owner_is_current_user(DB_INSTANCE* inst, const VYRWCHAR* owner, VYRWCHAR* user) {
  if (!inst || !owner || !user) return QO_INVALID_POINTER;
  VYRWCHAR current[PG_USER_LEN] = {};
  int rc = DB_instance_get_current_user(inst, current);
  if (rc == 0 && current[0] && wcasecmp(owner, current) == 0) {
    wcopy(user, PG_USER_LEN, current);
    return 0;
  }
  user[0] = 0;
  return QO_NOT_OWNER;
}

// A non-empty table takes precedence and database is then ignored. A table name that does not
// parse answers 0.
int db_is_current_database(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database) {
  if (!inst) return 0;
  VYRWCHAR current[PG_CURRENT_DB_LEN];
  DB_database_get_current(inst, current);
  VYRWCHAR part[PG_DB_PART_LEN] = {};
  const VYRWCHAR* named = database;
  if (table && table[0]) {
    VYRWCHAR user[PG_USER_LEN] = {}, owner[PG_OWNER_PART_LEN], name[PG_TABLE_PART_LEN];
    DB_instance_get_current_user(inst, user);
    if (db_parse_table_name(inst, table, user, part, owner, name) != 0) return 0;
    named = part;
  }
  // No database part names the current one. A session reaches no other database,
  // so any other name is answered as such instead of being let through.
  if (!named || !named[0]) return 1;
  return wcasecmp(named, current) == 0 ? 1 : 0;
}

int db_make_name_list(const char* const* words, int32_t n, int32_t* count, VYRWCHAR*** names) {
  *count = 0;
  auto** list = static_cast<VYRWCHAR**>(std::calloc(size_t(n), sizeof(VYRWCHAR*)));
  if (!list) return QO_OUT_OF_MEMORY;
  for (int32_t i = 0; i < n; ++i) {
    list[i] = static_cast<VYRWCHAR*>(std::calloc(32, sizeof(VYRWCHAR)));
    if (!list[i]) {
      // Only the i entries before the failed one exist. The caller's names pointer is left
      // untouched and its count stays 0.
      free_names(list, i);
      return QO_OUT_OF_MEMORY;
    }
    wcopy_utf8(list[i], 32, words[i]);
  }
  *count = n;
  *names = list;
  return 0;
}

int db_get_server_version_level(DB_INSTANCE*, int32_t* level) {
  if (level) *level = 0;
  return 0;
}

int db_get_array_fetch_size(DB_INSTANCE* inst) { return inst ? inst->cfg_max_array_size : 0; }

void db_instance_reset_query_state(DB_INSTANCE*) {}

int db_get_postgis_version(DB_INSTANCE* inst, int32_t version[3]) {
  if (!inst || !version) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  version[0] = version[1] = version[2] = 0;
  // The session's open read the geometry type's id already: a known id answers the
  // count without a round trip.
  int64_t count = inst->oids.geometry > 0 ? 1 : 0;
  // The query runs only when the cached id is unknown. A failed query and a zero count both leave
  // the version at 0.0.0 with a return of 0.
  if (count == 0 &&
      (db_select_int64_secondary(inst, u"SELECT count(*) FROM pg_type WHERE typname = 'geometry'", &count) != 0 ||
       count == 0))
    return 0;
  // The installed extension's version, from the catalogue: asking the library for it
  // would load PostGIS into a back-end that does not preload it (about 15 ms) in the
  // open's own path; the warming statements load it while the session's start goes on.
  // A PostGIS in public that is not an extension is asked as before.
  char text[64] = {};
  int ind = 0;
  {
    DBCursor cur;
    cur.readsOnly();
    if (cur.executeImmediate(inst, nullptr,
                             u"SELECT e.extversion FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n ON "
                             u"n.oid = e.extnamespace WHERE e.extname = 'postgis' AND n.nspname = 'public'") == 0)
      cur.getString(1, &ind, text, sizeof text);
  }
  // Still empty when the catalogue query did not succeed, which is what sends control to the
  // library call.
  if (!text[0]) {
    DBCursor cur;
    if (cur.executeImmediate(inst, nullptr, u"Select public.postgis_lib_version()") != 0) return 0;
    cur.getString(1, &ind, text, sizeof text);
  }
  // Parts that cannot be read keep their zero: "3.4" gives 3, 4, 0.
  if (text[0]) std::sscanf(text, "%d.%d.%d", &version[0], &version[1], &version[2]);
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_check_special_privileges(DB_INSTANCE* inst, int32_t) {
  return inst && inst->superuser ? 0 : QO_NO_PERMISSIONS;
}

int DB_database_list(DB_INSTANCE* inst, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  VYRWCHAR** list = nullptr;
  int32_t n = 0;
  {
    DBCursor cur;
    int rc = cur.executeImmediate(
        inst, nullptr,
        u"select datname from pg_catalog.pg_database where datallowconn = 'TRUE' and datistemplate = "
        u"'FALSE' and has_database_privilege(datname,'connect')");
    // A zero code from executeImmediate means the first row is already available, so the body runs
    // before the first fetch. Any nonzero code ends the loop, and with no rows the caller gets
    // count 0 and null names.
    for (int more = rc; more == 0; more = cur.fetch()) {
      VYRWCHAR name[PG_CURRENT_DB_LEN] = {};
      int ind = 0;
      cur.getWString(1, &ind, name, PG_CURRENT_DB_LEN);
      // Each slot holds 31 units plus the terminator. Longer names are left out, since a shortened
      // one would no longer identify its database.
      if (wlen(name) >= 32) continue;
      // The result goes to a separate pointer because a failed realloc leaves the old block
      // allocated, and list is still needed to free it.
      auto** grown = static_cast<VYRWCHAR**>(std::realloc(list, size_t(n + 1) * sizeof(VYRWCHAR*)));
      if (!grown) {
        free_names(list, n);
        return QO_OUT_OF_MEMORY;
      }
      list = grown;
      list[n] = static_cast<VYRWCHAR*>(std::calloc(32, sizeof(VYRWCHAR)));
      if (!list[n]) {
        free_names(list, n);
        return QO_OUT_OF_MEMORY;
      }
      wcopy(list[n++], 32, name);
    }
  }
  VYRWCHAR current[PG_CURRENT_DB_LEN];
  DB_database_get_current(inst, current);
  // Moves the current database to the front and keeps the others in order: with c current, [a, b,
  // c] becomes [c, a, b]. The ranges overlap, hence memmove. Without a match the server's order
  // stands.
  for (int32_t i = 0; i < n; ++i) {
    if (wcasecmp(list[i], current) != 0) continue;
    VYRWCHAR* hit = list[i];
    std::memmove(list + 1, list, size_t(i) * sizeof(VYRWCHAR*));
    list[0] = hit;
    break;
  }
  *count = n;
  *names = list;
  return 0;
}

}  // extern "C"
