/*
 * Reads, inserts, updates, deletes, renames and re-points rows of the versions table and reports
 * each outcome as a result code. Reads build a SELECT over one fixed column list and copy the row
 * by position into a DB_VERSION_INFO; writes, apart from one direct INSERT, call installed
 * functions through prepared cursors. Calls told to work in the user's transaction use connection
 * 0 and leave commit or rollback to the caller; otherwise they use connection 1 and end its
 * transaction themselves. Only the scan keeps state between calls: its cursor and open flag live
 * in the instance's versioning scans.
 */
#include "versioning/pg_versions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "versioning/pg_states.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "versioning/pg_versioning_util.h"
#include "versioning/pg_where.h"
#include "connection/pg_error.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg {

std::string db_version_name_suffix(int k) {
  char buf[8] = {};
  if (k >= 1 && k <= 99) {
    std::snprintf(buf, sizeof buf, "%02d", k);
  } else if (k >= 100 && k <= 159) {
    // This range fills in the hex pairs that end in a letter, which the decimal range could not
    // give: k = 100 gives 10, printed 0a; k = 105 gives 0f; k = 106 gives 0 + 10 + 16 = 26,
    // printed 1a; k = 159 gives 9f. No suffix therefore comes up twice for k from 1 to 256.
    int v = (k - 100) % 6 + 10 + 16 * ((k - 100) / 6);
    std::snprintf(buf, sizeof buf, "%02x", v);
  } else if (k >= 160 && k <= 255) {
    std::snprintf(buf, sizeof buf, "%02x", k);
  } else if (k == 256) {
    return "00";
  }
  // For a k outside the ranges buf is still zeroed, and the empty text tells the insert loop that
  // the suffixes have run out.
  return buf;
}

namespace {

// The order is a contract with fill_version_info, which reads columns 1 to 10 by position; a
// column added or moved here has to be changed there too.
const char* const kVersionColumns =
    "name,owner,version_id,status,state_id,description,parent_name,parent_owner,parent_version_id,creation_time";

// The columns a scan's where text may be parsed against, each with the kind its values are read
// as. The names are those of kVersionColumns.
const PgWhereColumn kVersionWhere[] = {
    {"name", PgWhereKind::text},           {"owner", PgWhereKind::text},
    {"version_id", PgWhereKind::integer},  {"status", PgWhereKind::integer},
    {"state_id", PgWhereKind::integer},    {"description", PgWhereKind::text},
    {"parent_name", PgWhereKind::text},    {"parent_owner", PgWhereKind::text},
    {"parent_version_id", PgWhereKind::integer}, {"creation_time", PgWhereKind::time},
};

const PgParamDef kVersionName = {PG_CT_NSTRING, 64};
const PgParamDef kOwner = {PG_CT_NSTRING, 32};
const PgParamDef kVersionI32 = {PG_CT_INTEGER, 4};
const PgParamDef kVersionI64 = {PG_CT_INT64, 8};

std::string versions_table(DB_INSTANCE* inst) { return db_systab_name(inst, "vyr_versions"); }

void clear_version_info(DB_VERSION_INFO* v) {
  std::memset(v, 0, sizeof *v);
  // Four bytes take the terminating zero along with the three letters.
  std::memcpy(v->tag, "VeR", 4);
}

// The cursor must stand on a row selected with kVersionColumns. Both owners are folded after
// reading, so a record holds them in the same form that db_lower_owner gives for the bound
// parameters.
void fill_version_info(DB_INSTANCE* inst, DBCursor& cur, DB_VERSION_INFO* v) {
  clear_version_info(v);
  int ind = 0;
  int32_t status = 0;
  PgTime t;
  cur.getWString(1, &ind, v->name, DB_VERSION_NAME_LEN);
  cur.getWString(2, &ind, v->owner, DB_VERSION_OWNER_LEN);
  db_wstr_to_lower(inst, v->owner, DB_VERSION_OWNER_LEN);
  cur.getInt(3, &ind, &v->version_id);
  cur.getInt(4, &ind, &status);
  v->status = uint32_t(status);
  cur.getInt64(5, &ind, &v->state_id);
  cur.getWString(6, &ind, v->description, DB_VERSION_DESCRIPTION_LEN);
  cur.getWString(7, &ind, v->parent_name, DB_VERSION_NAME_LEN);
  cur.getWString(8, &ind, v->parent_owner, DB_VERSION_OWNER_LEN);
  db_wstr_to_lower(inst, v->parent_owner, DB_VERSION_OWNER_LEN);
  cur.getInt(9, &ind, &v->parent_version_id);
  // The record was cleared above, so a null time, or one that cannot be read, leaves creation_time
  // at 0.
  if (cur.getTimestamp(10, &ind, &t) == 0 && !ind) v->creation_time = db_pgtime_to_epoch(t);
}

// Chooses the connection before a statement is prepared. In PostgreSQL a failed statement aborts
// its whole transaction, so work inside the user's transaction runs under a savepoint; on
// connection 1 a failed write is followed by a rollback of the whole transaction instead.
void use(DBCursor& cur, int in_user_transaction) {
  if (in_user_transaction) {
    cur.useConnection(0);
    cur.enableSavepoint();
  } else {
    cur.useConnection(1);
    cur.disableSavepoint();
  }
}

int prepare_version_cursor(DB_INSTANCE* inst, DBCursor& cur, const std::string& sql, int n, const PgParamDef* defs) {
  std::u16string w = from_utf8(sql);
  return cur.prepareWithParams(inst, nullptr, w.c_str(), n, defs);
}

// One version by owner and name (texts) or by id; -126 when none.
int get_one_version(DB_INSTANCE* inst, const char* where, int32_t id, const std::u16string* owner, const VYRWCHAR* name,
            DB_VERSION_INFO* out) {
  DBCursor cur;
  use(cur, 0);
  const PgParamDef by_name[2] = {kOwner, kVersionName};
  std::string sql = std::string("SELECT ") + kVersionColumns + " FROM " + versions_table(inst) + " WHERE " + where;
  // A non-null owner selects the form with two texts, owner as $1 and name as $2; otherwise the id
  // is $1. The markers in the where text passed in must be numbered to match.
  int rc = owner ? prepare_version_cursor(inst, cur, sql, 2, by_name) : prepare_version_cursor(inst, cur, sql, 1, &kVersionI32);
  if (rc == 0) rc = owner ? cur.setWString(1, 0, owner->c_str()) : cur.setInt(1, 0, id);
  if (rc == 0 && owner) rc = cur.setWString(2, 0, name);
  if (rc == 0) rc = cur.execute();
  // A successful execute already stands on the first row, so no fetch is needed. With no row it
  // gives QO_NO_MORE_ROWS, which is translated at the end, and out keeps what the caller put
  // there.
  if (rc == 0) fill_version_info(inst, cur, out);
  cur.close();
  // Ends the transaction that the SELECT began on connection 1, after a failure too, so that a
  // lookup does not leave it open.
  db_trans_commit_secondary(inst);
  return rc == QO_NO_MORE_ROWS ? QO_VERSION_NOEXIST : rc;
}

bool version_is_admin(DB_INSTANCE* inst) { return DB_instance_user_is_vyr_admin(inst, inst->user_name) != 0; }

// The owner comes separately because the one bound to the statement can differ from v->owner, as
// when a user who is not the admin creates a version.
void log_values(DB_INSTANCE* inst, const char* head, const DB_VERSION_INFO* v, const std::u16string& owner) {
  std::string n, o, d;
  n = vyr::core::narrow(v->name);
  o = vyr::core::narrow(owner.c_str());
  d = vyr::core::narrow(v->description);
  log_print(inst, 0,
            "%sversion_name   = \"%s\"\nowner          = \"%s\"\nstatus         = %x\nstate_id       = %lld "
            "\ndescription    = \"%s\"\n",
            head, n.c_str(), o.c_str(), v->status, (long long)v->state_id, d.c_str());
}

// Takes the result of execute so that the two calls can be nested: an execute error passes through
// unchanged, and otherwise the integer in the first column is mapped to a result code.
int function_value(DBCursor& cur, int rc) {
  if (rc != 0) return rc;
  int32_t v = 0;
  int ind = 0;
  cur.getInt(1, &ind, &v);
  return db_function_result(v);
}

}  // namespace
}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_version_get_by_id(DB_INSTANCE* inst, int32_t version_id, DB_VERSION_INFO* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  // Cleared before the checks that follow, so out holds a tagged blank unless a row is found.
  // Without the system tables the call returns 0 with that blank, so a caller has to look at
  // version_id (0 then) as well as at the result.
  clear_version_info(out);
  if (!inst->open.system_tables) return 0;
  if (version_id < 1) return QO_VERSION_NOEXIST;
  return get_one_version(inst, "version_id = $1", version_id, nullptr, nullptr, out);
}

int DB_version_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* name, DB_VERSION_INFO* out) {
  if (!inst || !owner || !name || !out) return QO_INVALID_POINTER;
  clear_version_info(out);
  if (!inst->open.system_tables) return 0;
  // Only the owner is folded; the name is compared exactly as given.
  std::u16string o = db_lower_owner(inst, owner);
  return get_one_version(inst, "owner = $1 AND name = $2", 0, &o, name, out);
}

int DB_version_parse_name(DB_INSTANCE* inst, const VYRWCHAR* qualified, VYRWCHAR* owner, VYRWCHAR* name) {
  if (!inst || !qualified || !owner || !name) return QO_INVALID_POINTER;
  // Emptied first, so a refused text leaves no half-parsed owner or name behind.
  owner[0] = name[0] = 0;
  std::u16string text = qualified;
  size_t dot = std::u16string::npos;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'"') quoted = !quoted;
    else if (text[i] == u'.' && !quoted) dot = i;
  }
  std::u16string o = dot == std::u16string::npos ? std::u16string(inst->user_name) : text.substr(0, dot);
  std::u16string n = dot == std::u16string::npos ? text : text.substr(dot + 1);
  bool owner_quoted = o.size() >= 2 && o.front() == u'"' && o.back() == u'"';
  if (owner_quoted) o = o.substr(1, o.size() - 2);
  // Too long is refused, not cut: a cut name could name another version.
  if (n.empty() || o.empty() || n.size() >= DB_VERSION_NAME_LEN || o.size() >= DB_VERSION_OWNER_LEN)
    return QO_INVALID_VERSION_NAME;
  // The lengths were tested with >=, so both copies leave room for the terminating zero. The owner
  // buffer must hold DB_VERSION_OWNER_LEN units, the length that the folding below is given.
  std::copy(o.begin(), o.end(), owner);
  owner[o.size()] = 0;
  if (!owner_quoted) db_wstr_to_lower(inst, owner, DB_VERSION_OWNER_LEN);
  std::copy(n.begin(), n.end(), name);
  name[n.size()] = 0;
  return 0;
}

// Mode 1 opens the scan and returns its first row, mode 2 returns the next one, and mode 3 closes
// it and is the only mode that accepts a null out. An instance has one version scan at a time, so
// opening ends the one before. Running out of rows closes the scan as well, and a further mode 2
// then gives QO_SCAN_NOT_OPEN.
int DB_version_scan(DB_INSTANCE* inst, int32_t mode, const VYRWCHAR* where, DB_VERSION_INFO* out) {
  if (!inst || (mode != 3 && !out)) return QO_INVALID_POINTER;
  PgVersioningScans* s = db_versioning_scans(inst);
  if (!s) return QO_OUT_OF_MEMORY;
  DBCursor& cur = s->versions;
  // Closes the cursor before its transaction ends, clears the flag and hands rc back, so callers
  // can return it directly. The end of the rows is a normal finish and commits; other errors roll
  // back.
  auto end = [&](int rc) {
    cur.close();
    s->versions_open = false;
    if (rc == 0 || rc == QO_NO_MORE_ROWS)
      db_trans_commit_secondary(inst);
    else
      db_trans_rollback_secondary(inst);
    return rc;
  };
  if (mode == 3) return s->versions_open ? end(0) : 0;
  int rc;
  if (mode == 2) {
    if (!s->versions_open) return QO_SCAN_NOT_OPEN;
    rc = cur.fetch();
  } else if (mode == 1) {
    if (s->versions_open) end(0);
    PgWhere w;
    // Parsed before the cursor is set up, so a bad where text returns with nothing to undo. An
    // earlier scan has been closed by then all the same.
    if ((rc = db_where_parse(where, kVersionWhere, sizeof kVersionWhere / sizeof *kVersionWhere, 1, &w)) != 0)
      return rc;
    use(cur, 0);
    std::string sql = std::string("SELECT ") + kVersionColumns + " FROM " + versions_table(inst);
    // The condition is the text the parser produced; the values go separately as parameters,
    // numbered from $1 in the order of w.values.
    if (!w.condition.empty()) sql += " WHERE " + w.condition;
    if (!w.order_by.empty()) sql += " ORDER BY " + w.order_by;
    std::vector<PgParamDef> defs;
    // The types must be known at prepare time and follow the same order as the binding loop.
    // Integers are bound with 64 bits whatever the column's width, and everything else, times
    // included, as text.
    for (const PgWhereValue& v : w.values) defs.push_back(v.is_integer ? kVersionI64 : PgParamDef{PG_CT_NSTRING, 4000});
    rc = prepare_version_cursor(inst, cur, sql, int(defs.size()), defs.data());
    for (size_t i = 0; rc == 0 && i < w.values.size(); ++i)
      rc = w.values[i].is_integer ? cur.setInt64(int(i) + 1, 0, w.values[i].integer)
                                  : cur.setString(int(i) + 1, 0, w.values[i].text.c_str());
    if (rc == 0) rc = cur.execute();
  } else {
    return QO_INVALID_PARAM_VALUE;
  }
  // A failed open, an empty result and the end of the rows all leave here, with out untouched.
  if (rc != 0) return end(rc);
  s->versions_open = true;
  fill_version_info(inst, cur, out);
  return 0;
}

// Tries the name as given and, when unique_name is set, goes on through the suffixes until an
// insert succeeds. out_name holds the requested name until a row is stored, then the stored one.
int DB_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* v, int32_t unique_name, VYRWCHAR* out_name,
                           int32_t in_user_transaction) {
  if (!inst || !v || !out_name) return QO_INVALID_POINTER;
  wcopy(out_name, DB_VERSION_NAME_LEN, v->name);
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc != 0) return rc;
  PgTime t = db_epoch_to_pgtime(now);
  DBCursor cur;
  use(cur, in_user_transaction);
  cur.enableSavepoint();  // a taken name is retried in the same transaction
  const PgParamDef defs[10] = {kVersionName, kOwner, kVersionI32, kVersionI32, kVersionI64, {PG_CT_NSTRING, 64}, kVersionName, kOwner, kVersionI32,
                               {PG_CT_DATE, 8}};
  rc = prepare_version_cursor(inst, cur,
               "INSERT INTO " + versions_table(inst) +
                   " (name, owner, version_id, status, state_id, description, parent_name, parent_owner, "
                   "parent_version_id, creation_time) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
               10, defs);
  if (rc != 0) log_print(inst, 0, "DB_versions_def_insert open error.\n");
  std::u16string owner = db_lower_owner(inst, v->owner), parent_owner = db_lower_owner(inst, v->parent_owner);
  std::u16string name = v->name;
  for (int k = 0; rc == 0; ++k) {
    if (k > 0) {
      std::string suffix = db_version_name_suffix(k);
      // The given name and all 256 suffixed ones were taken.
      if (suffix.empty()) {
        rc = QO_VERSION_EXISTS;
        break;
      }
      // Built from the original name on each round, so roads is followed by roads01 and roads02,
      // not by roads0102.
      name = std::u16string(v->name) + from_utf8(suffix);
      // A name without room for its suffix is refused rather than cut, for a cut name could
      // collide with another version.
      if (name.size() >= DB_VERSION_NAME_LEN) {
        rc = QO_VERSION_EXISTS;
        break;
      }
    }
    cur.setWString(1, 0, name.c_str());
    cur.setWString(2, 0, owner.c_str());
    cur.setInt(3, 0, v->version_id);
    cur.setInt(4, 0, int32_t(v->status));
    cur.setInt64(5, 0, v->state_id);
    // The second argument is the null flag: an empty description, parent name or parent owner and
    // a parent id of 0 are stored as null.
    cur.setWString(6, v->description[0] == 0, v->description);
    cur.setWString(7, v->parent_name[0] == 0, v->parent_name);
    cur.setWString(8, parent_owner.empty(), parent_owner.c_str());
    cur.setInt(9, v->parent_version_id == 0, v->parent_version_id);
    cur.setTimestamp(10, 0, &t);
    // One prepared statement serves all the names tried, so the cursor is made ready again before
    // each execute.
    cur.rearm();
    rc = cur.execute();
    if (rc == 0) break;
    // 23505 is PostgreSQL's unique violation. Errors other than these two states end the loop,
    // since another name would not cure them.
    bool taken = db_xerr_has_sqlstate(inst, "23505") || db_xerr_has_sqlstate(inst, "40002");
    if (!taken) {
      log_values(inst, "DB_version_def_insert() Exec error.\n", v, owner);
      break;
    }
    if (!unique_name) {
      rc = QO_VERSION_EXISTS;
      break;
    }
    rc = 0;  // the next suffix
  }
  cur.close();
  if (rc == 0) {
    wcopy(out_name, DB_VERSION_NAME_LEN, name.c_str());
    return in_user_transaction ? 0 : db_trans_commit_secondary(inst);
  }
  if (!in_user_transaction) db_trans_rollback_secondary(inst);
  return rc;
}

// Leaves the numbering of a taken name to the installed function and afterwards reads the stored
// name back by version id, so v->version_id must already be set by the caller.
int DB_sp_versions_def_insert(DB_INSTANCE* inst, const DB_VERSION_INFO* v, int32_t unique_name, VYRWCHAR* out_name,
                              int32_t in_user_transaction) {
  if (!inst || !v || !out_name) return QO_INVALID_POINTER;
  wcopy(out_name, DB_VERSION_NAME_LEN, v->name);
  int64_t now = 0;
  int rc = DB_dbms_current_time(inst, &now);
  if (rc != 0) return rc;
  PgTime t = db_epoch_to_pgtime(now);
  // The owner field names the owner only for the admin; anyone else creates his own.
  bool owner_given = (v->status & DB_VERSION_STATUS_OWNER_GIVEN) && version_is_admin(inst);
  std::u16string owner = db_lower_owner(inst, owner_given ? v->owner : inst->user_name);
  std::u16string parent_owner = db_lower_owner(inst, v->parent_owner);
  DBCursor cur;
  use(cur, in_user_transaction);
  const PgParamDef defs[11] = {kVersionName, kOwner, kVersionI32, kVersionI32, kVersionI64, {PG_CT_NSTRING, 64}, kVersionName, kOwner, kVersionI32,
                               {PG_CT_DATE, 8}, kVersionI32};
  rc = prepare_version_cursor(inst, cur,
               "SELECT " + db_systab_name(inst, "VYR_versions_def_insert") +
                   " ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) ",
               11, defs);
  if (rc != 0) log_print(inst, 0, "DB_sp_versions_def_insert open error.\n");
  if (rc == 0) {
    cur.setWString(1, 0, v->name);
    cur.setWString(2, 0, owner.c_str());
    cur.setInt(3, 0, v->version_id);
    // The owner-given flag is an instruction to this call and not part of the stored status, so it
    // is masked out.
    cur.setInt(4, 0, int32_t(v->status & ~uint32_t(DB_VERSION_STATUS_OWNER_GIVEN)));
    cur.setInt64(5, 0, v->state_id);
    // Unlike the direct INSERT, an empty description is sent here as an empty text, not as null.
    cur.setWString(6, 0, v->description);
    cur.setWString(7, v->parent_name[0] == 0, v->parent_name);
    cur.setWString(8, parent_owner.empty(), parent_owner.c_str());
    cur.setInt(9, v->parent_version_id == 0, v->parent_version_id);
    cur.setTimestamp(10, 0, &t);
    // 1 asks for a unique name, 2 for the name as given.
    cur.setInt(11, 0, unique_name ? 1 : 2);
    rc = function_value(cur, cur.execute());
  }
  cur.close();
  // The function reports a taken name by raising an exception, which arrives as P0001,
  // PostgreSQL's general code for raised errors. Only the message tells this case from others, so
  // both texts must stay in step with the function's wording.
  if (rc == QO_DB_IO_ERROR) {
    if (db_xerr_has_sqlstate(inst, "P0001") &&
        (db_xerr_message_has(inst, "already exists") || db_xerr_message_has(inst, "Unable to generate")))
      rc = QO_VERSION_EXISTS;
    else if (db_xerr_has_sqlstate(inst, "23505") || db_xerr_has_sqlstate(inst, "40002"))
      rc = unique_name ? 0 : QO_VERSION_EXISTS;
  }
  if (rc != 0) {
    // A result with a code of its own needs no extended error, so that is cleared; QO_DB_IO_ERROR
    // keeps it for the caller and logs the values that were sent.
    if (rc != QO_DB_IO_ERROR) vyr_xerr_clear(&inst->common.xerr);
    else log_values(inst, "DB_sp_version_def_insert() Exec error.\n", v, owner);
    if (!in_user_transaction) db_trans_rollback_secondary(inst);
    return rc;
  }
  if (!in_user_transaction && (rc = db_trans_commit_secondary(inst)) != 0) return rc;
  // Without numbering, out_name already holds the right name from the start of the call.
  if (!unique_name) return 0;
  // The name stored, which the function may have numbered.
  DBCursor back;
  // The same connection as the insert: inside the user's transaction the new row is not yet
  // committed, and another connection could not see it.
  back.useConnection(in_user_transaction ? 0 : 1);
  back.disableSavepoint();
  rc = prepare_version_cursor(inst, back, "SELECT name FROM " + versions_table(inst) + " WHERE version_id = $1", 1, &kVersionI32);
  if (rc == 0) rc = back.setInt(1, 0, v->version_id);
  if (rc == 0) rc = back.execute();
  int ind = 0;
  if (rc == 0) back.getWString(1, &ind, out_name, DB_VERSION_NAME_LEN);
  back.close();
  if (!in_user_transaction) db_trans_commit_secondary(inst);
  return rc == QO_NO_MORE_ROWS ? QO_VERSION_NOEXIST : rc;
}

// Reads only status, description, name and owner from v; the other fields are ignored.
int DB_sp_versions_def_update(DB_INSTANCE* inst, const DB_VERSION_INFO* v) {
  if (!inst || !v) return QO_INVALID_POINTER;
  DBCursor cur;
  use(cur, 0);
  const PgParamDef defs[4] = {kVersionI32, {PG_CT_NSTRING, 64}, kVersionName, kOwner};
  int rc = prepare_version_cursor(inst, cur, " SELECT " + db_systab_name(inst, "VYR_versions_def_update") + " ($1, $2, $3, $4) ", 4,
                   defs);
  if (rc != 0) log_print(inst, 0, "DB_sp_versions_def_update open error.\n");
  std::u16string owner = db_lower_owner(inst, v->owner);
  if (rc == 0) {
    cur.setInt(1, 0, int32_t(v->status));
    cur.setWString(2, 0, v->description);
    cur.setWString(3, 0, v->name);
    cur.setWString(4, 0, owner.c_str());
    rc = function_value(cur, cur.execute());
  }
  cur.close();
  if (rc == 0) return db_trans_commit_secondary(inst);
  db_trans_rollback_secondary(inst);
  return rc;
}

int DB_sp_versions_def_delete(DB_INSTANCE* inst, const VYRWCHAR* owner_in, const VYRWCHAR* name) {
  if (!inst || !owner_in || !name) return QO_INVALID_POINTER;
  std::u16string owner = db_lower_owner(inst, owner_in);
  const PgParamDef defs[2] = {kVersionName, kOwner};
  // Children refer to their parent by name and owner, not by id, so these two are what the count
  // looks for.
  DBCursor count;
  count.disableSavepoint();
  int rc = prepare_version_cursor(inst, count,
                   "SELECT count(*) FROM " + versions_table(inst) + " WHERE parent_name = $1 AND parent_owner = $2", 2,
                   defs);
  if (rc == 0) rc = count.setWString(1, 0, name);
  if (rc == 0) rc = count.setWString(2, 0, owner.c_str());
  if (rc == 0) rc = count.execute();
  int64_t children = 0;
  int ind = 0;
  if (rc == 0) count.getInt64(1, &ind, &children);
  count.close();
  // A failed count must not pass for zero children, so it returns before the delete.
  if (rc != 0) return rc;
  if (children > 0) return QO_VERSION_HAS_CHILDREN;
  DBCursor cur;
  use(cur, 0);
  // The function takes the owner first, the reverse of the count's order, so it needs its own
  // definitions.
  const PgParamDef fdefs[2] = {kOwner, kVersionName};
  rc = prepare_version_cursor(inst, cur, "SELECT " + db_systab_name(inst, "VYR_versions_def_delete") + " ($1, $2) ", 2, fdefs);
  if (rc == 0) rc = cur.setWString(1, 0, owner.c_str());
  if (rc == 0) rc = cur.setWString(2, 0, name);
  if (rc == 0) rc = function_value(cur, cur.execute());
  cur.close();
  // Committed at once like the other version writes, so a later rollback of the
  // bookkeeping connection cannot undo a delete already reported.
  if (rc == 0) return db_trans_commit_secondary(inst);
  db_trans_rollback_secondary(inst);
  return rc;
}

// Sends the new state together with v->state_id, the state the caller believes the version to
// have, so v must carry the state last read and not the wanted one.
int DB_sp_versions_def_change_state(DB_INSTANCE* inst, const DB_VERSION_INFO* v, int64_t new_state_id,
                                    int32_t in_user_transaction) {
  if (!inst || !v) return QO_INVALID_POINTER;
  std::u16string owner = db_lower_owner(inst, v->owner);
  DBCursor cur;
  use(cur, in_user_transaction);
  const PgParamDef defs[4] = {kVersionI64, kVersionName, kOwner, kVersionI64};
  int rc =
      prepare_version_cursor(inst, cur, "SELECT " + db_systab_name(inst, "VYR_versions_def_change_state") + " ($1,$2,$3,$4)", 4, defs);
  if (rc != 0) log_print(inst, 0, "DB_sp_versions_def_change_state parse error.\n");
  // Read directly instead of through function_value, because the sign matters here: a positive
  // value is success, zero needs the lookup below, and a negative one is returned as the error.
  int32_t changed = 0;
  if (rc == 0) {
    cur.setInt64(1, 0, new_state_id);
    cur.setWString(2, 0, v->name);
    cur.setWString(3, 0, owner.c_str());
    cur.setInt64(4, 0, v->state_id);
    rc = cur.execute();
    int ind = 0;
    if (rc == 0) cur.getInt(1, &ind, &changed);
    if (rc == 0 && changed < 0) rc = changed;  // a refusal of the function (-25, -172)
  }
  cur.close();
  if (rc != 0) {
    if (!in_user_transaction) db_trans_rollback_secondary(inst);
    return rc;
  }
  if (!in_user_transaction && (rc = db_trans_commit_secondary(inst)) != 0) return rc;
  if (changed > 0) return 0;
  // Zero has two possible causes, which the lookup tells apart: a version that is still there
  // gives QO_VERSION_HAS_MOVED, and one that is gone gives QO_VERSION_NOEXIST.
  DB_VERSION_INFO now;
  rc = get_one_version(inst, "owner = $1 AND name = $2", 0, &owner, v->name, &now);
  return rc == 0 ? QO_VERSION_HAS_MOVED : rc;
}

int DB_sp_versions_def_rename(DB_INSTANCE* inst, const VYRWCHAR* owner_in, const VYRWCHAR* old_name,
                              const VYRWCHAR* new_name) {
  if (!inst || !owner_in || !old_name || !new_name) return QO_INVALID_POINTER;
  std::u16string owner = db_lower_owner(inst, owner_in);
  // Both functions take the new name, the old name and the owner in that order, so one loop and
  // one set of definitions serve them.
  const PgParamDef defs[3] = {kVersionName, kVersionName, kOwner};
  int32_t renamed = 0;
  for (const char* fn : {"VYR_versions_def_rename", "VYR_versions_def_rename_parent"}) {
    DBCursor cur;
    // use() is not called here: the cursor keeps its default connection, and the plain commit and
    // rollback below go with it rather than the secondary ones.
    cur.disableSavepoint();
    int rc = prepare_version_cursor(inst, cur, "SELECT " + db_systab_name(inst, fn) + " ($1, $2, $3) ", 3, defs);
    if (rc == 0) rc = cur.setWString(1, 0, new_name);
    if (rc == 0) rc = cur.setWString(2, 0, old_name);
    if (rc == 0) rc = cur.setWString(3, 0, owner.c_str());
    if (rc == 0) rc = cur.execute();
    int32_t n = 0;
    int ind = 0;
    if (rc == 0) cur.getInt(1, &ind, &n);
    cur.close();
    if (rc != 0) {
      // Tested before the rollback, while the extended error still belongs to the failed call.
      bool taken = db_xerr_has_sqlstate(inst, "23505") || db_xerr_has_sqlstate(inst, "40002");
      db_trans_rollback(inst);
      return taken ? QO_VERSION_EXISTS : rc;
    }
    if ((rc = db_trans_commit(inst)) != 0) return rc;
    // Only the first function's count shows whether the version exists, and with none renamed the
    // second is not called. A zero from the second is no error, since a version need not have
    // children.
    if (std::strcmp(fn, "VYR_versions_def_rename") == 0) {
      renamed = n;
      if (renamed <= 0) return QO_VERSION_NOEXIST;
    }
  }
  return 0;
}

}  // extern "C"
