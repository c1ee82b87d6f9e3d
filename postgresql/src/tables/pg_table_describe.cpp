// What a table looks like and who owns it: column definitions from the catalogue,
// the tables a user may see, a table's owner and a view's text. Names are bound as
// parameters, never pasted.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include "tables/pg_column_types.h"
#include "tables/pg_table_catalog.h"
#include "statement/pg_cursor.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "statement/pg_names.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/cursor_text_binds.h"
#include "vyr/reginfo.h"
#include "vyr/errors.h"

namespace vyr::pg {

// $1 is the table, $2 its owner as a user and $3 its schema. Both readers below bind the owner to
// $2 and $3, so a table is found only where its schema bears its owner's name. Without SELECT
// privilege the inner query gives no oid and the result is empty, just as for a missing table. The
// four result columns and their order are relied on by both readers.
const char16_t kTableColumnsSql[] =
    u" SELECT  a.attname,  a.atttypid,    pg_catalog.format_type(a.atttypid, a.atttypmod),    cast(a.attnotnull "
    u"AS INTEGER)  FROM pg_catalog.pg_attribute a  WHERE a.attrelid = (select c.oid from pg_class c ,pg_user,"
    u"pg_namespace n where  relowner = usesysid AND relnamespace = n.oid AND relname = lower($1)  AND usename = "
    u"lower($2) AND n.nspname = lower($3)  AND has_table_privilege(current_user, c.oid,'SELECT'))    AND "
    u"a.attnum > 0 AND NOT a.attisdropped  ORDER BY a.attnum ";

namespace {

// One row of the table-columns statement.
using ColumnRow = PgDescribedColumn;

// Receives the answer to the statement sent by db_table_columns_send_ahead. The values are copied
// into one flat list, four cells to a row, because the strings belong to the PGresult.
void take_columns_ahead(DB_INSTANCE* inst, const PGresult* r) {
  PgColumnsAhead& a = inst->columns_ahead;
  // A result of another shape leaves answered false, and the describe then reads the catalogue
  // itself.
  if (!a.sent || PQnfields(r) != 4) return;  // dropped meanwhile
  a.answered = true;
  a.rows = PQntuples(r);
  a.cells.clear();
  a.nulls.clear();
  for (int i = 0; i < a.rows; ++i)
    for (int k = 0; k < 4; ++k) {
      a.cells.push_back(PQgetvalue(r, i, k));
      // PQgetvalue gives an empty string for NULL, so the null marks are kept in a list of their
      // own.
      a.nulls.push_back(PQgetisnull(r, i, k) ? 1 : 0);
    }
}

// Rows asked for ahead serve a describe while their answer is still on its way (then no
// other statement ran on the primary since they were read), or once a layer read alone
// took their answer in the same transaction (pg_layer_read.cpp) and nothing went since.
bool columns_ahead_serve(const DB_INSTANCE* inst) {
  const PgColumnsAhead& a = inst->columns_ahead;
  if (!a.sent) return false;
  if (inst->primary_warming > 0) return true;
  // The stamps must still match: one more statement sent on the primary, or another transaction,
  // could mean the table has changed, and the kept rows no longer serve.
  return a.answered && a.kept && a.kept_at == inst->primary_sends && a.kept_serial == inst->trans_serial[0];
}

}  // namespace

// Narrower than columns_ahead_serve: rows already answered and kept do not count, only an answer
// still pending.
bool db_table_columns_on_their_way(const DB_INSTANCE* inst) {
  return inst && inst->columns_ahead.sent && inst->primary_warming > 0;
}

// Takes the pending answer now and stamps it as kept. The literal true stands for the state before
// settling, which can no longer be read from the instance afterwards.
void db_table_columns_settle_ahead(DB_INSTANCE* inst) {
  if (!db_table_columns_on_their_way(inst)) return;
  db_primary_warm_settle(inst);
  db_table_columns_keep_through_read(inst, true);
}

// were_pending has to be taken before the answer was read. Nothing is kept if the rows were not
// pending then, have not arrived, or other answers are still on their way.
void db_table_columns_keep_through_read(DB_INSTANCE* inst, bool were_pending) {
  if (!inst) return;
  PgColumnsAhead& a = inst->columns_ahead;
  if (!were_pending || !a.sent || !a.answered || inst->primary_warming > 0) return;
  a.kept = true;
  a.kept_at = inst->primary_sends;
  // Together with kept_at this fixes the moment up to which the rows are known to hold;
  // columns_ahead_serve compares both.
  a.kept_serial = inst->trans_serial[0];
}

// Returns whether the statements went out or, when the rows for this table already serve and there
// is nothing else to send, true at once. Asking for another table replaces the earlier request, as
// the instance holds only one.
bool db_table_columns_send_ahead(DB_INSTANCE* inst, const VYRWCHAR* name, const PgWarmStatement* also) {
  if (!inst || !name) return false;
  // Taken before the name is resolved, since finding the owner may itself send a statement and
  // change the counters this depends on.
  const bool serving = columns_ahead_serve(inst);
  PgTableRef t;
  if (db_table_ref(inst, name, &t) != 0) {
    db_table_columns_ahead_drop(inst);
    return false;
  }
  const std::string tb = db_utf8(t.table), ow = db_utf8(t.owner);
  PgColumnsAhead& kept = inst->columns_ahead;
  if (serving && kept.table == tb && kept.owner == ow) {
    // Already asked for: only `also` goes (a pipeline, which leaves the rows serving).
    return !also || db_primary_warm_send(inst, {*also});
  }
  db_table_columns_ahead_drop(inst);
  PgWarmStatement s(vyr::core::narrow(kTableColumnsSql), 3, take_columns_ahead, {tb, ow, ow});
  PgColumnsAhead& a = inst->columns_ahead;
  // Set before the send, because take_columns_ahead throws away an answer that finds sent false.
  a.table = tb, a.owner = ow, a.sent = true;
  std::vector<PgWarmStatement> list{s};
  if (also) list.push_back(*also);
  // The drop resets the very object that a refers to, so the return below then gives false.
  if (!db_primary_warm_send(inst, list)) db_table_columns_ahead_drop(inst);
  return a.sent;
}

// An answer that arrives after this finds sent false and is ignored, so a request can be dropped
// while it is still under way.
void db_table_columns_ahead_drop(DB_INSTANCE* inst) {
  if (inst) inst->columns_ahead = PgColumnsAhead{};
}

// Takes the rows from the first source that fits: those read earlier in the same DB_table_describe
// call, those asked for ahead, or a fresh query. All three then go through the same conversion. On
// success *out is one malloc'ed block that the caller frees; on an error it stays null and *count
// 0.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* name, const DB_REGINFO* reg, int16_t* count,
                                DB_COLUMN_DEF** out) {
  if (!inst || !name || !count || !out) return QO_INVALID_POINTER;
  *count = 0;
  *out = nullptr;
  // Rows asked for ahead are this describe's only while they serve (columns_ahead_serve);
  // the name's owner, below, may still ask for the session's user.
  PgColumnsAhead& a = inst->columns_ahead;
  // Read before db_table_ref, which may send a statement of its own and so change the answer.
  const bool pending = columns_ahead_serve(inst);
  PgTableRef t;
  if (int rc = db_table_ref(inst, name, &t)) {
    db_table_columns_ahead_drop(inst);
    return rc;
  }
  std::string tb = db_utf8(t.table), ow = db_utf8(t.owner);
  std::vector<ColumnRow> rows;
  int rc = 0;
  PgDescribeCall& call = inst->describe_call;
  const bool ahead = pending && a.table == tb && a.owner == ow;
  // Settling runs take_columns_ahead, which fills a; only after this can a.answered be tested for
  // a request that was pending.
  if (ahead) db_pipeline_settle(inst, inst->primary, false);  // their answers, nothing sent
  if (call.open && call.described && call.table == tb && call.owner == ow) {
    // Described a moment ago by this same DB_table_describe call (the registry's sync).
    rows = std::move(call.rows);
    // The rows were moved out, so the mark must go too. While the call is open, the block after
    // the branches stores them again.
    call.described = false;
    db_table_columns_ahead_drop(inst);
    if (rows.empty()) return QO_TABLE_NOEXIST;
  } else if (ahead && a.answered) {
    for (int i = 0; i < a.rows; ++i) {
      // Row 2, for example, starts at cell 8: name at 8, type oid at 9, type text at 10, not-null
      // flag at 11.
      const size_t at = size_t(i) * 4;
      ColumnRow c;
      c.name = a.nulls[at] ? std::u16string() : from_utf8(a.cells[at]);
      c.oid = std::strtoll(a.cells[at + 1].c_str(), nullptr, 10);
      c.type_null = a.nulls[at + 2] != 0;
      if (!c.type_null) c.type = from_utf8(a.cells[at + 2]);
      c.notnull = int32_t(std::strtol(a.cells[at + 3].c_str(), nullptr, 10));
      rows.push_back(std::move(c));
    }
    // Rows asked for ahead serve one describe only, whichever way it ends.
    db_table_columns_ahead_drop(inst);
    if (rows.empty()) return QO_TABLE_NOEXIST;
  } else {
    db_table_columns_ahead_drop(inst);
    DBCursor cur;
    cur.prepareAtFirstExecute();
    cur.readsOnly();
    PgParamDef defs[3] = {{PG_CT_STRING, 160}, {PG_CT_STRING, 64}, {PG_CT_STRING, 64}};
    rc = cur.prepareParams(inst, nullptr, kTableColumnsSql, 3, defs);
    if (rc == 0) rc = cur.setString(1, 0, tb.c_str());
    if (rc == 0) rc = cur.setString(2, 0, ow.c_str());
    if (rc == 0) rc = cur.setString(3, 0, ow.c_str());
    if (rc == 0) rc = cur.execute();
    // A table that exists but cannot be read by the current user also ends here.
    if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
    if (rc != 0) return rc;
    // execute() has already placed the cursor on the first row, so the body runs before the first
    // fetch.
    for (; rc == 0; rc = cur.fetch()) {
      VYRWCHAR col[PG_OBJECT_NAME_LEN] = {}, type[PG_OBJECT_NAME_LEN] = {};
      int ind = 0, tind = 0;
      ColumnRow c;
      cur.getWString(1, &ind, col, PG_OBJECT_NAME_LEN);
      if (!ind) c.name = col;
      cur.getInt64(2, &ind, &c.oid);
      cur.getWString(3, &tind, type, PG_OBJECT_NAME_LEN);
      c.type_null = tind != 0;
      if (!c.type_null) c.type = type;
      cur.getInt(4, &ind, &c.notnull);
      rows.push_back(std::move(c));
    }
    // Running out of rows is the normal end; any other code means the column list may be
    // incomplete, and it is not returned.
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  // Kept only inside a DB_table_describe call. A direct call finds open false and stores nothing.
  if (call.open) {
    call.described = true;
    call.table = tb, call.owner = ow;
    call.rows = rows;
  }
  std::vector<DB_COLUMN_DEF> cols;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ColumnRow& c = rows[i];
    // A name as long as the buffer is refused too, as it would leave no room for the terminator.
    if (c.name.size() >= DB_COLUMN_NAME_LEN) return QO_NAME_TOO_LONG;
    DB_COLUMN_DEF d;
    if (int e = db_column_def_from_pg_type(inst, c.name.c_str(), c.oid, c.type_null ? u"" : c.type.c_str(), !c.notnull,
                                           &d, nullptr)) {
      log_print(inst, 0, "DB_table_describe::Error converting column %d\n", int(i));
      return e;
    }
    // Columns whose conversion gives no positive type are left out without an error. If none
    // remain, the table is reported as missing.
    if (d.type > 0) cols.push_back(d);
  }
  if (cols.empty()) return QO_TABLE_NOEXIST;
  // The registered row id column is found by name without regard to case and marked 1 when the
  // engine manages it, 2 otherwise.
  if (reg && (reg->object_flags & DB_REG_ROWID_COLUMN)) {
    for (DB_COLUMN_DEF& d : cols)
      if (wcasecmp(d.name, reg->rowid_column) == 0) d.rowid_kind = (reg->object_flags & DB_REG_ROWID_MANAGED) ? 1 : 2;
  }
  // The count goes back as an int16_t, which ends at 32767.
  if (cols.size() > 32767) return QO_NAME_TOO_LONG;
  *out = static_cast<DB_COLUMN_DEF*>(std::malloc(cols.size() * sizeof(DB_COLUMN_DEF)));
  if (!*out) return QO_OUT_OF_MEMORY;
  std::memcpy(*out, cols.data(), cols.size() * sizeof(DB_COLUMN_DEF));
  *count = int16_t(cols.size());
  return 0;
}

// Looks the relation up by name and schema and returns the role that owns it, which may differ
// from the schema in the given name. owner is an empty string on any failure after the null check.
int db_table_get_owner_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* owner) {
  if (!inst || !name || !owner) return QO_INVALID_POINTER;
  owner[0] = 0;
  PgTableRef t;
  if (int rc = db_table_ref(inst, name, &t)) return rc;
  DBCursor cur;
  int rc = db_table_catalog_query(inst, cur, u"SELECT  u.usename FROM pg_user u \nWhere u.usesysid IN (Select relowner from pg_class c "
                             u"where c.relname = lower($1) \n                 AND c.relnamespace IN (Select oid from "
                             u"pg_namespace n \n                                        where n.nspname = lower($2))) ", t);
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  if (cur.getRowCount() > 1) return QO_TYPE_MISSING;
  VYRWCHAR u[PG_OBJECT_NAME_LEN] = {};
  int ind = 0;
  cur.getWString(1, &ind, u, PG_OBJECT_NAME_LEN);
  if (ind) u[0] = 0;
  // An owner of 31 characters passes and one of 32 is refused; it is never cut, since a cut name
  // could be another user's.
  if (wlen(u) >= 32) return QO_NAME_TOO_LONG;
  wcopy(owner, 33, u);
  return 0;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

VYR_EXPORT int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg,
                                           int16_t* count, DB_COLUMN_DEF** columns) {
  return db_table_describe_from_dbms(inst, table, reg, count, columns);
}

VYR_EXPORT int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t* count,
                                 DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  *count = 0;
  *columns = nullptr;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  // The registry's sync that the hook may run describes the table from the catalogue:
  // this call's describe takes those rows instead of reading them again, and forgets
  // them when it returns.
  struct Call {
    DB_INSTANCE* inst;
    explicit Call(DB_INSTANCE* i) : inst(i) { inst->describe_call = PgDescribeCall{}, inst->describe_call.open = true; }
    // Runs on every way out of DB_table_describe, so no later call can pick up rows from this one.
    ~Call() { inst->describe_call = PgDescribeCall{}; }
  } call(inst);
  if (h.column_defs_hook && h.server_context) {
    DB_COLUMN_REGINFO* entries = nullptr;
    int16_t n = 0;
    int rc = h.column_defs_hook(h.server_context, table, &entries, &n);
    // A hook that succeeds with no entries ends the call with 0 columns and no look at the
    // catalogue. A hook that fails is not an error: the catalogue answers.
    if (rc == 0 && n == 0) return 0;
    // The registry entries have no agreed layout yet: the catalogue answers instead.
    if (rc == 0 && entries && h.column_defs_release) h.column_defs_release(n, entries);
  }
  return db_table_describe_from_dbms(inst, table, reg, count, columns);
}

VYR_EXPORT int DB_table_get_owner(DB_INSTANCE* inst, const VYRWCHAR* table, VYRWCHAR* owner) {
  return db_table_get_owner_name(inst, table, owner);
}

// On success each string and the array itself are malloc'ed and pass to the caller. An empty list
// is a success with *names null and *count 0.
VYR_EXPORT int DB_table_list(DB_INSTANCE* inst, int32_t mask, void*, int32_t* count, VYRWCHAR*** names) {
  if (!inst || !count || !names) return QO_INVALID_POINTER;
  *count = 0;
  *names = nullptr;
  std::u16string sql =
      u"SELECT relname,nspname FROM pg_class,pg_namespace WHERE pg_class.relnamespace = pg_namespace.oid AND relkind "
      u"in ('r','v') AND relname !~ '^pg_' AND nspname !~ '^information_' ";
  // The current user's privileges are asked for by the session itself.
  const std::pair<int32_t, const char16_t*> bits[] = {{2, u"SELECT"}, {4, u"UPDATE"}, {8, u"INSERT"}, {16, u"DELETE"}};
  // The bits add up: mask 6 lists only tables on which the user has both SELECT and UPDATE, and a
  // mask without any of these bits applies no privilege filter.
  for (const auto& b : bits)
    if (mask & b.first) sql += u" AND has_table_privilege (current_user, pg_class.oid,'" + std::u16string(b.second) + u"') ";
  sql += u" ORDER BY nspname, relname";
  log_print(inst, 1, "Table list query: %s\n", db_utf8(sql).c_str());
  DBCursor cur;
  int rc = cur.prepare(inst, nullptr, sql.c_str());
  if (rc == 0) rc = cur.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc;
  std::u16string database = db_current_database(inst);
  std::vector<VYRWCHAR*> out;
  auto cleanup = [&] {
    for (VYRWCHAR* p : out) std::free(p);
  };
  for (; rc == 0; rc = cur.fetch()) {
    VYRWCHAR rel[PG_OBJECT_NAME_LEN] = {}, nsp[PG_OBJECT_NAME_LEN] = {};
    int ind = 0;
    cur.getWString(1, &ind, rel, PG_TABLE_PART_LEN);
    cur.getWString(2, &ind, nsp, PG_OBJECT_NAME_LEN);
    std::u16string schema(nsp), table(rel);
    // Catalogue schemas and the engine's own and PostGIS tables stay hidden.
    if (schema == u"pg_catalog" || schema.rfind(u"pg_temp_", 0) == 0 || schema.rfind(u"pg_toast", 0) == 0 ||
        schema == u"vyr" || schema == u"topology")
      continue;
    if (table == u"spatial_ref_sys" || table == u"geometry_columns" || table == u"geography_columns" ||
        table == u"raster_columns" || table == u"raster_overviews" || table.rfind(u"vyr_", 0) == 0 ||
        table.rfind(u"keyset_", 0) == 0)
      continue;
    // The schema part is held to 31 characters. A schema with a dot that fails the name check is
    // cut to 29 and gets two quotes, again 31 at most, so that its dot is not read as a separator;
    // other long names are simply cut.
    if (db_check_table_name(inst, schema.c_str()) == QO_INVALID_NAME && schema.find(u'.') != std::u16string::npos)
      schema = u"\"" + schema.substr(0, 29) + u"\"";
    else if (schema.size() > 31)
      schema.resize(31);
    std::u16string entry = schema.empty() ? table : database + u"." + schema + u"." + table;
    if (entry.size() >= DB_TABLE_LIST_ENTRY_LEN) continue;  // cannot be named in an entry
    VYRWCHAR* p = db_wdup(entry);
    if (!p) {
      cleanup();
      return QO_OUT_OF_MEMORY;
    }
    out.push_back(p);
  }
  // A read that breaks off discards what was gathered, so the caller never takes a partial list
  // for a full one.
  if (rc != QO_NO_MORE_ROWS) {
    cleanup();
    return rc;
  }
  if (out.empty()) return 0;
  *names = static_cast<VYRWCHAR**>(std::malloc(out.size() * sizeof(VYRWCHAR*)));
  if (!*names) {
    cleanup();
    return QO_OUT_OF_MEMORY;
  }
  // Only the pointers are copied. From here the strings belong to the caller, and cleanup must not
  // run any more.
  std::memcpy(*names, out.data(), out.size() * sizeof(VYRWCHAR*));
  *count = int32_t(out.size());
  return 0;
}

// Returns the text in a calloc'ed buffer that the caller frees; *text stays null on every error
// after the null check.
VYR_EXPORT int DB_table_get_view_definition(DB_INSTANCE* inst, const VYRWCHAR* view, VYRWCHAR** text) {
  if (!inst || !view || !text) return QO_INVALID_POINTER;
  *text = nullptr;
  PgTableRef t;
  if (int rc = db_table_ref(inst, view, &t)) return rc;
  // The view is looked up by catalogue as well, so a name without a database part takes the
  // current one.
  std::string db = db_utf8(t.database.empty() ? db_current_database(inst) : t.database);
  std::string ow = db_utf8(t.owner), tb = db_utf8(t.table);
  DBCursor cur;
  PgParamDef defs[3] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 64}, {PG_CT_STRING, 160}};
  int rc = cur.prepareParams(inst, nullptr,
                             u"SELECT view_definition::text FROM information_schema.views WHERE table_catalog = "
                             u"lower($1) AND table_schema = lower($2) AND table_name = lower($3)",
                             3, defs);
  if (rc == 0) rc = vyr::common::db_cursor_execute_texts(cur, {db.c_str(), ow.c_str(), tb.c_str()});
  if (rc == QO_NO_MORE_ROWS) return QO_VIEW_NOEXIST;
  if (rc != 0) return rc;
  int ind = 0;
  int32_t len = 0;
  cur.getLength(1, &ind, &len);
  // PostgreSQL lists a view the user may access but gives its text as NULL unless the user owns
  // it. A row without text therefore means missing permission, not a missing view.
  if (ind || len <= 0) return QO_NO_PERMISSIONS;
  VYRWCHAR* buf = static_cast<VYRWCHAR*>(std::calloc(size_t(len) + 1, sizeof(VYRWCHAR)));
  if (!buf) return QO_OUT_OF_MEMORY;
  rc = cur.getWString(1, &ind, buf, size_t(len) + 1);
  if (rc != 0) {
    std::free(buf);
    return rc;
  }
  *text = buf;
  return 0;
}

}  // extern "C"
