// The registration exports the server's registration workers call, in the least form
// that is correct on this back-end: identifier and table checks through the catalogue,
// the registry writes through the installed definer functions, the row-id generator of
// the registration, and the adds and deletes tables' bookkeeping.
// Names and values are bound; identifiers that reach DDL are checked and quoted.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "statement/pg_dbms.h"
#include "shared_state/pg_id_generators.h"
#include "statement/pg_names.h"
#include "shared_state/pg_pinfo.h"
#include "registry/pg_column_registry.h"
#include "registry/pg_registered_table.h"
#include "registry/pg_registration.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "connection/pg_error.h"
#include "tables/pg_table_index.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/sm_registration.h"

using namespace vyr::pg;

namespace {

std::string server_utf8(const VYRWCHAR* w) {
  std::string s;
  s = vyr::core::narrow(w);
  return s;
}

// Accepts plain ASCII names only: a letter or underscore first, then letters, digits, underscores
// or dollar signs. So road_2 and a$1 pass, while 2road, $a, a name with a space, an empty name and
// a null pointer do not. Length is not tested here; DB_check_identifier does that itself.
bool identifier(const VYRWCHAR* w) {
  if (!w || !w[0]) return false;
  for (const VYRWCHAR* p = w; *p; ++p) {
    bool alpha = (*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z') || *p == u'_';
    bool digit = *p >= u'0' && *p <= u'9';
    if (!(alpha || (p != w && (digit || *p == u'$')))) return false;
  }
  return true;
}

// Folds A to Z alone, whatever the locale, and passes other bytes through unchanged. Schema, table
// and column names must go through this before they are compared with catalogue names or quoted,
// because quoting makes PostgreSQL keep the case as given.
std::string lower_server_text(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Schema and table of a registration as the catalogue holds them (unquoted names fold).
std::string schema_of(const DB_REGINFO* r) { return lower_server_text(server_utf8(r->owner)); }
// Gives the bare catalogue name, for use as a bound value; statement text needs server_qualified
// instead.
std::string table_of(const DB_REGINFO* r) { return lower_server_text(server_utf8(r->table_name)); }
// Folding comes before quoting: owner GIS and table Roads must name the gis schema's roads table,
// which a quoted mixed-case name would miss.
std::string server_qualified(const DB_REGINFO* r) {
  return db_quote_identifier(schema_of(r)) + "." + db_quote_identifier(table_of(r));
}

// One statement on the bookkeeping session with text parameters; answers the first
// column of the first row as an integer when asked. Committed on success.
int run_server_sql(DB_INSTANCE* inst, const std::string& sql, const std::vector<std::string>& texts, int64_t* first = nullptr,
        bool commit = true) {
  // The result code hides an empty result: DDL, updates and selects without rows all come back as
  // 0. When the statement fails, the caller's first value is left as it was, so callers initialise
  // it and test the code before they use it.
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  // The texts are bound in order as $1, $2 and so on. Since they all arrive as strings, statements
  // that need another type cast the placeholder, as in $1::bigint.
  std::vector<PgParamDef> defs(texts.size(), PgParamDef{PG_CT_STRING, 256});
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), int(texts.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = cur.setString(int(i) + 1, 0, texts[i].c_str());
  if (rc == 0) rc = cur.executeDiscard();
  if (rc == 0 && first) {
    int ind = 0;
    int64_t v = 0;
    cur.getInt64(1, &ind, &v);
    *first = ind ? 0 : v;
  }
  // This has to come before the next test, which turns the same code into 0 and would leave the
  // caller's value unset.
  if (rc == QO_NO_MORE_ROWS && first) *first = 0, rc = 0;
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  cur.close();
  // With commit false the transaction stays open even after a failure. The caller then owns it and
  // must end it with a commit or a rollback on the bookkeeping connection; this is how two
  // statements are made one unit.
  if (!commit) return rc;
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

// The first column of the first row as text ("" for none or NULL); committed.
int run_text(DB_INSTANCE* inst, const std::string& sql, const std::vector<std::string>& texts, std::string* out) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  std::vector<PgParamDef> defs(texts.size(), PgParamDef{PG_CT_STRING, 256});
  std::u16string w = from_utf8(sql);
  int rc = cur.prepareWithParams(inst, nullptr, w.c_str(), int(texts.size()), defs.data());
  for (size_t i = 0; rc == 0 && i < texts.size(); ++i) rc = cur.setString(int(i) + 1, 0, texts[i].c_str());
  if (rc == 0) rc = cur.executeDiscard();
  // The zeroed buffer makes a missing row or a failed statement read as an empty text, so out is
  // set on each normal return.
  std::vector<char> buf(8192, 0);
  int ind = 0;
  if (rc == 0) cur.getString(1, &ind, buf.data(), buf.size());
  cur.close();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  *out = ind ? std::string() : std::string(buf.data());
  // The text is handed over before the transaction ends, so a caller must test the code: an empty
  // text alone does not tell a failure from an empty result.
  if (rc != 0) {
    db_trans_rollback_secondary(inst);
    return rc;
  }
  return db_trans_commit_secondary(inst);
}

// Reads the declared type as information_schema spells it, such as integer or double precision.
// Unlike run_server_sql it passes QO_NO_MORE_ROWS on, and callers rely on that to tell a missing
// column from a failed read. The column name must already be folded.
int column_type(DB_INSTANCE* inst, const DB_REGINFO* r, const std::string& column, std::string* type) {
  DBCursor cur;
  cur.useConnection(1);
  cur.disableSavepoint();
  static const PgParamDef defs[3] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 256}, {PG_CT_STRING, 64}};
  const char16_t* sql =
      u"SELECT data_type::text FROM information_schema.columns WHERE table_schema = $1 AND table_name = $2 AND "
      u"column_name = $3";
  int rc = cur.prepareWithParams(inst, nullptr, sql, 3, defs);
  std::string s = schema_of(r), t = table_of(r);
  if (rc == 0) rc = cur.setString(1, 0, s.c_str());
  if (rc == 0) rc = cur.setString(2, 0, t.c_str());
  if (rc == 0) rc = cur.setString(3, 0, column.c_str());
  if (rc == 0) rc = cur.executeDiscard();
  char buf[64] = {};
  int ind = 0;
  if (rc == 0) cur.getString(1, &ind, buf, sizeof buf);
  cur.close();
  db_trans_commit_secondary(inst);
  *type = buf;
  return rc;
}

// The two counts, one for tables and one for views, come back as two rows with the larger first.
// Reading only the first row is therefore enough: a view gives 1 then 0, and a name found in
// neither gives 0 and QO_TABLE_NOEXIST.
int table_exists(DB_INSTANCE* inst, const DB_REGINFO* r) {
  int64_t n = 0;
  int rc = run_server_sql(inst,
               "SELECT count(*) FROM pg_catalog.pg_tables t WHERE t.schemaname = $1 AND t.tablename = $2 UNION ALL "
               "SELECT count(*) FROM pg_catalog.pg_views v WHERE v.schemaname = $3 AND v.viewname = $4 ORDER BY 1 DESC",
               {schema_of(r), table_of(r), schema_of(r), table_of(r)}, &n);
  if (rc != 0) return rc;
  return n > 0 ? 0 : QO_TABLE_NOEXIST;
}

// Builds the quoted, qualified name of a side table from the registration id: registration 42 in
// schema gis has its adds in a42 and its deletes in d42. The text is filled in even when the name
// maker reports an error, so callers test the code before they use it.
int side_table(DB_INSTANCE* inst, const DB_REGINFO* r, bool adds, std::string* out) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  VYRWCHAR owner[DB_REGINFO_NAME_LEN] = {};
  std::u16string o = from_utf8(schema_of(r));
  // The copy writes no terminator; the zeroed array supplies it.
  std::copy(o.begin(), o.end(), owner);
  int rc = adds ? db_make_adds_table_name(inst, r->registration_id, owner, name)
                : db_make_deletes_table_name(inst, r->registration_id, owner, name);
  std::string bare = (adds ? "a" : "d") + std::to_string(r->registration_id);
  *out = db_quote_identifier(schema_of(r)) + "." + db_quote_identifier(bare);
  return rc;
}

}  // namespace

extern "C" {

// Length is tested before form, so an overlong name answers QO_NAME_TOO_LONG even if it also holds
// a bad character. An empty name passes the length test and ends as QO_INVALID_NAME.
int DB_check_identifier(DB_INSTANCE*, const VYRWCHAR* name) {
  if (!name) return QO_INVALID_POINTER;
  size_t n = 0;
  while (name[n]) ++n;
  if (n >= PG_OBJECT_NAME_LEN) return QO_NAME_TOO_LONG;
  return identifier(name) ? 0 : QO_INVALID_NAME;
}

// The mask adds 2 for SELECT, 4 for UPDATE, 8 for INSERT and 16 for DELETE, so SELECT with INSERT
// gives 10. It is cleared first and keeps 0 on any failure after the pointer check.
int DB_table_get_permissions(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table, int32_t* mask) {
  if (!inst || !user || !table || !mask) return QO_INVALID_POINTER;
  *mask = 0;
  try {
    VYRWCHAR db[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, name[DB_REGINFO_TABLE_LEN] = {};
    int rc = DB_table_parse_name(inst, table, db, owner, name);
    if (rc != 0) return rc;
    // The owner holds all four rights, 2 + 4 + 8 + 16 = 30, and is answered without a query. The
    // table's existence is not tested on this path.
    if (lower_server_text(server_utf8(owner)) == lower_server_text(server_utf8(user))) {
      *mask = 30;
      return 0;
    }
    // A table in a schema the user may not use grants him nothing.
    int64_t bits = 0;
    // The aggregate with coalesce yields one row in every case, so a table that is not in the
    // catalogue reads as mask 0 with a success code, not as an error.
    rc = run_server_sql(inst,
             "SELECT coalesce(max(CASE WHEN NOT has_schema_privilege(p.u, n.oid, 'USAGE') THEN 0 ELSE "
             "(CASE WHEN has_table_privilege(p.u, c.oid, 'SELECT') THEN 2 ELSE 0 END) + "
             "(CASE WHEN has_table_privilege(p.u, c.oid, 'UPDATE') THEN 4 ELSE 0 END) + "
             "(CASE WHEN has_table_privilege(p.u, c.oid, 'INSERT') THEN 8 ELSE 0 END) + "
             "(CASE WHEN has_table_privilege(p.u, c.oid, 'DELETE') THEN 16 ELSE 0 END) END), 0) "
             "FROM (SELECT $1::text AS u, $2::text AS s, $3::text AS t) p JOIN pg_catalog.pg_namespace n "
             "ON n.nspname = p.s JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = p.t",
             {lower_server_text(server_utf8(user)), lower_server_text(server_utf8(owner)), lower_server_text(server_utf8(name))}, &bits);
    if (rc == 0) *mask = int32_t(bits);
    return rc;
  } catch (...) {
    // Callers come in through a C interface, so no C++ exception may leave the function. Whatever
    // was thrown is reported as QO_OUT_OF_MEMORY; the other exports here that build strings do the
    // same.
    return QO_OUT_OF_MEMORY;
  }
}

// Checks that the table or view exists and, only if the registration has a row-id column, that the
// column has a whole-number type. This check also takes smallint and bigint, whereas
// DB_registered_table_add_rowid_column insists on integer.
int DB_registration_verify_table(DB_INSTANCE* inst, DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    int rc = table_exists(inst, r);
    if (rc != 0 || !(r->object_flags & DB_REG_ROWID_COLUMN)) return rc;
    // The engine adds a missing engine-maintained row-id column itself.
    std::string type;
    rc = column_type(inst, r, lower_server_text(server_utf8(r->rowid_column)), &type);
    // A missing column is acceptable only for a managed row id, because that one is added later; a
    // row id kept by the user has to be there already.
    if (rc == QO_NO_MORE_ROWS) return (r->object_flags & DB_REG_ROWID_MANAGED) ? 0 : QO_COLUMN_NOEXIST;
    if (rc != 0) return rc;
    return type == "integer" || type == "bigint" || type == "smallint" ? 0 : QO_INVALID_COLUMN_TYPE;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Reports success and leaves the record as it is.
int DB_registration_set_rowid_info(DB_INSTANCE*, DB_REGINFO*, int32_t) { return 0; }

// Fills in the current user's rights, but only for entries whose permissions are -1, the mark for
// not yet known. The first failure ends the run; entries done before it keep their masks, so a
// repeated call carries on with the rest.
int DB_registration_list_get_permissions(DB_INSTANCE* inst, DB_REGINFO* list, int32_t count) {
  if (!inst || (count > 0 && !list)) return QO_INVALID_POINTER;
  VYRWCHAR user[PG_USER_LEN] = {};
  DB_instance_get_current_user(inst, user);
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].permissions != -1) continue;
    // Large enough for the database, owner and table parts together; DB_table_get_permissions
    // parses the joined name into its parts again.
    VYRWCHAR full[DB_REGINFO_TABLE_LEN + 2 * DB_REGINFO_NAME_LEN] = {};
    DB_table_make_name(list[i].database_name, list[i].owner, list[i].table_name, full);
    int32_t mask = 0;
    if (int rc = DB_table_get_permissions(inst, user, full, &mask)) return rc;
    list[i].permissions = mask;
  }
  return 0;
}

// The registry writers and the maximum row id are in pg_registry_writes.cpp.

int DB_registered_table_add_rowid_column(DB_INSTANCE* inst, DB_REGINFO* r, int64_t* max_rowid) {
  if (!inst || !r || !max_rowid) return QO_INVALID_POINTER;
  // All three names go into DDL text below, where they cannot be bound as parameters, so a name of
  // any other form is refused before the first statement.
  if (!identifier(r->rowid_column) || !identifier(r->owner) || !identifier(r->table_name)) return QO_INVALID_NAME;
  try {
    if (r->database_name[0] && !db_is_current_database(inst, nullptr, r->database_name)) return QO_INVALID_DATABASE;
    VYRWCHAR user[PG_USER_LEN] = {};
    if (db_check_owner_is_current_user(inst, r->owner, user) != 0) return QO_NOT_OWNER;

    const std::string column = lower_server_text(server_utf8(r->rowid_column)), col = db_quote_identifier(column);
    // The index name follows from the registration id, for example r42_vyr_rowid_uk.
    const std::string uk = "r" + std::to_string(r->registration_id) + "_vyr_rowid_uk";
    const std::string schema = db_quote_identifier(schema_of(r)), table = server_qualified(r);
    // The keyword is read before anything changes: a missing one refuses the whole request.
    std::string storage;
    int rc = db_rowid_index_storage(inst, r, &storage);
    if (rc != 0) return rc;
    // Used at three places below, each of which first makes sure that no index of this name is
    // left. A unique violation here is how duplicate ids in the column are found.
    auto create_uk = [&] {
      return run_server_sql(inst, "CREATE UNIQUE INDEX " + db_quote_identifier(uk) + " ON " + table + " (" + col + ")" +
                           (storage.empty() ? "" : " " + storage),
                 {});
    };
    // Frees the index name for the create or rename that follows. It also means that an index of
    // this name from an earlier call is rebuilt, not reused. As with the other DDL here, the drop
    // is committed by itself and a later failure does not bring it back.
    rc = run_server_sql(inst, "DROP INDEX IF EXISTS " + schema + "." + db_quote_identifier(uk), {});
    if (rc != 0) return rc;

    // These flags carry the findings to the second half: number means that all rows get new ids,
    // build_uk_after that the unique index waits until they have them, and not_null that the
    // column already refuses NULL. The first two are always set together.
    bool number = false, build_uk_after = false, not_null = false;
    std::string type;
    rc = column_type(inst, r, column, &type);
    if (rc == QO_NO_MORE_ROWS) {
      // The column starts out nullable because the existing rows have no value for it yet; NOT
      // NULL follows once they are numbered.
      if ((rc = run_server_sql(inst, "ALTER TABLE " + table + " ADD " + col + " INTEGER NULL", {})) != 0) return rc;
      number = build_uk_after = true;
    } else if (rc != 0) {
      return rc;
    } else {
      // A column that exists must be exactly integer. It is not converted, and the request ends
      // here for bigint or smallint.
      if (type != "integer") return QO_INVALID_COLUMN_TYPE;
      int64_t nn = 0;
      rc = run_server_sql(inst,
               "SELECT a.attnotnull::int FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = "
               "a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND "
               "c.relname = $2 AND a.attname = $3",
               {schema_of(r), table_of(r), column}, &nn);
      if (rc != 0) return rc;
      not_null = nn != 0;

      // Single-column indexes on the column, in name order: "name:unique:constraint".
      std::string listing;
      rc = run_text(inst,
                    "SELECT string_agg(i.relname || ':' || x.indisunique::int || ':' || (EXISTS (SELECT 1 FROM "
                    "pg_catalog.pg_constraint k WHERE k.conindid = x.indexrelid AND k.conname = i.relname))::int, "
                    "',' ORDER BY i.relname) FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class t ON t.oid = "
                    "x.indrelid JOIN pg_catalog.pg_namespace n ON n.oid = t.relnamespace JOIN pg_catalog.pg_class i "
                    "ON i.oid = x.indexrelid JOIN pg_catalog.pg_attribute a ON a.attrelid = t.oid AND a.attnum = "
                    "x.indkey[0] WHERE n.nspname = $1 AND t.relname = $2 AND a.attname = $3 AND x.indnatts = 1",
                    {schema_of(r), table_of(r), column}, &listing);
      if (rc != 0) return rc;
      std::string unique_index;
      bool is_constraint = false;
      size_t pos = 0;
      // Takes one entry per turn; after the last one pos is put past the end, which stops the
      // loop. With a_ix:0:0,b_uk:1:1 the first turn drops a_ix and the second leaves unique_index
      // as b_uk with is_constraint true.
      while (!listing.empty() && pos <= listing.size()) {
        size_t comma = listing.find(',', pos);
        std::string item = listing.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? listing.size() + 1 : comma + 1;
        // An entry ends in a colon, a digit, a colon and a digit. Searching back from the third
        // character from the end skips the last colon and finds the one after the name: in ab:1:0
        // the search starts at index 3 and stops at 2, so a colon inside the index name stays part
        // of it.
        size_t c1 = item.rfind(':', item.size() - 3);
        std::string name = item.substr(0, c1);
        if (item[c1 + 1] == '1') {
          unique_index = name;
          is_constraint = item.back() == '1';
          break;
        }
        // A plain index met first goes; a failed drop only ends the search.
        if (run_server_sql(inst, "DROP INDEX " + schema + "." + db_quote_identifier(name), {}) != 0) break;
      }
      // A unique index on a nullable column does not rule out NULLs, so the rows may still need
      // numbering, and the index would then clash with the new ids. It is dropped, and clearing
      // the name lets the steps below build the registration's own index.
      if (!unique_index.empty() && !not_null) {
        rc = is_constraint ? run_server_sql(inst, "ALTER TABLE " + table + " DROP CONSTRAINT " + db_quote_identifier(unique_index), {})
                           : run_server_sql(inst, "DROP INDEX " + schema + "." + db_quote_identifier(unique_index), {});
        if (rc != 0) return rc;
        unique_index.clear();
      } else if (!unique_index.empty()) {
        // A constraint is replaced by a plain unique index under the registration's name. The old
        // name stays in unique_index on purpose: it keeps the later step from creating the index a
        // second time.
        if (is_constraint) {
          rc = run_server_sql(inst, "ALTER TABLE " + table + " DROP CONSTRAINT " + db_quote_identifier(unique_index), {});
          if (rc == 0) rc = create_uk();
          if (rc != 0) {
            // 23505 is PostgreSQL's unique violation. Duplicates are cured by numbering the rows
            // anew; any other failure is returned.
            if (!db_layer_xerr_has_state(inst, "23505")) return rc;
            number = build_uk_after = true;
          }
        } else if (lower_server_text(unique_index) != uk) {
          // The index already does what is needed and the column is NOT NULL, so a rename is
          // enough and saves a rebuild. The drop at the start has freed the name.
          rc = run_server_sql(inst, "ALTER INDEX " + schema + "." + db_quote_identifier(unique_index) + " RENAME TO " +
                             db_quote_identifier(uk), {});
          if (rc != 0) return rc;
        }
      }
      // Setting NOT NULL doubles as the test for NULLs, since PostgreSQL refuses it when a row
      // holds one. The refusal is not returned; it sends the table to numbering, after which the
      // same statement is run again.
      if (!number && !not_null) {
        rc = run_server_sql(inst, "ALTER TABLE " + table + " ALTER COLUMN " + col + " SET NOT NULL", {});
        if (rc == 0) not_null = true;
        else if (!unique_index.empty()) return rc;
        else number = build_uk_after = true;
      }
      // Reached without an index, either because none was found or because it was dropped above.
      // The build shows whether the ids are unique.
      if (!number && unique_index.empty()) {
        rc = create_uk();
        if (rc != 0) {
          if (!db_layer_xerr_has_state(inst, "23505")) return rc;
          number = build_uk_after = true;
        }
      }
      if (!number) {
        // Row ids must be 1 or more. A single row with 0 is enough to have the whole table
        // renumbered, not just that row.
        int64_t bad = 0;
        rc = run_server_sql(inst, "SELECT count(*) FROM " + table + " WHERE " + col + " IS NULL OR " + col + " <= 0", {}, &bad);
        if (rc != 0) return rc;
        // The index goes while rows are renumbered: a new id may equal one a later row still holds.
        if (bad > 0) {
          number = build_uk_after = true;
          if ((rc = run_server_sql(inst, "DROP INDEX " + schema + "." + db_quote_identifier(uk), {})) != 0) return rc;
        }
      }
    }

    // Every row gets a new id, including rows whose id was good: with a minimum of 1, rows holding
    // 5, 5 and NULL end as 1, 2 and 3 in no set order. Only this branch writes max_rowid;
    // otherwise the caller's value stays.
    if (number) {
      // Renumbering runs in its own transactions on the bookkeeping connection (number 1).
      db_trans_commit(inst);
      *max_rowid = 0;
      const std::string seq = db_quote_identifier("vyr_" + std::to_string(getpid()) + "_" +
                                                  "1_tseq");
      // An ascending sequence starts at its MINVALUE, so a minimum id of 100 makes 100 the first
      // number given out. A minimum of 0 or less counts as 1.
      const std::string create_seq = "CREATE TEMPORARY SEQUENCE " + seq + " INCREMENT BY 1 MINVALUE " +
                                     std::to_string(r->minimum_id > 0 ? r->minimum_id : 1);
      rc = run_server_sql(inst, create_seq, {});
      // 42P07 says that the name is taken. A temporary sequence lives as long as its session, so
      // one from a call that failed before its own drop can still be there; it is removed and the
      // create tried once more.
      if (rc != 0 && db_layer_xerr_has_state(inst, "42P07")) {
        run_server_sql(inst, "DROP SEQUENCE " + seq, {});
        rc = run_server_sql(inst, create_seq, {});
      }
      // One statement numbers the whole table, so a failure leaves no row half done. The column is
      // an integer, and a sequence value beyond 2147483647 makes the update fail.
      if (rc == 0) rc = run_server_sql(inst, "UPDATE " + table + " SET " + col + " = nextval('" + seq + "')", {});
      // In an empty table max is NULL, which run_server_sql turns into 0.
      if (rc == 0) rc = run_server_sql(inst, "SELECT max(" + col + ")::bigint FROM " + table, {}, max_rowid);
      if (rc == 0) rc = run_server_sql(inst, "DROP SEQUENCE " + seq, {});
      if (rc != 0) return rc;
    }
    // Still open for a column just added and for one that held NULLs. It has to come after the
    // numbering, which removes them.
    if (!not_null) {
      if ((rc = run_server_sql(inst, "ALTER TABLE " + table + " ALTER COLUMN " + col + " SET NOT NULL", {})) != 0) return rc;
    }
    if (build_uk_after && (rc = create_uk()) != 0) return rc;

    // The registration's generator starts past every id now in the table. A registration
    // that is to be multiversioned gets its adds table only after this column: the
    // largest id is the base table's.
    int64_t highest = 0;
    DB_REGINFO base = *r;
    base.object_flags &= ~DB_REG_MULTIVERSION;
    if ((rc = DB_registered_table_get_max_rowid(inst, &base, &highest)) != 0) return rc;
    // The larger of the two bounds wins: a highest id of 41 with a minimum of 1 starts the
    // generator at 42, with a minimum of 100 at 100.
    int64_t start = highest + 1 > r->minimum_id ? highest + 1 : r->minimum_id;
    VYRWCHAR owner[DB_REGINFO_NAME_LEN] = {};
    std::u16string o = from_utf8(schema_of(r));
    std::copy(o.begin(), o.end(), owner);
    return db_generator_init(inst, 2, r->registration_id, owner, start);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Tells whether the registration has any edits in its side tables. A side table that is not there
// makes the statement fail, and its code is returned with has_rows at 0.
int DB_registered_table_has_delta_rows(DB_INSTANCE* inst, const DB_REGINFO* r, int32_t* has_rows) {
  if (!inst || !r || !has_rows) return QO_INVALID_POINTER;
  *has_rows = 0;
  try {
    std::string adds, deletes;
    int rc = side_table(inst, r, true, &adds);
    if (rc == 0) rc = side_table(inst, r, false, &deletes);
    // Each inner LIMIT 1 stops at the first row, so large tables are not counted through. The sum
    // is 0, 1 or 2, and only its being above 0 matters.
    int64_t n = 0;
    if (rc == 0)
      rc = run_server_sql(inst, "SELECT (SELECT count(*) FROM (SELECT 1 FROM " + adds + " LIMIT 1) a) + (SELECT count(*) FROM "
                     "(SELECT 1 FROM " + deletes + " LIMIT 1) d)",
               {}, &n);
    *has_rows = n > 0;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_table_truncate(DB_INSTANCE* inst, const DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  // A table without versions has no side tables to empty, so this is a success and not an error.
  if (!(r->object_flags & DB_REG_MULTIVERSION)) return 0;
  try {
    std::string adds, deletes;
    int rc = side_table(inst, r, true, &adds);
    if (rc == 0) rc = side_table(inst, r, false, &deletes);
    if (rc == 0) rc = run_server_sql(inst, "TRUNCATE " + adds, {});
    if (rc == 0) rc = run_server_sql(inst, "TRUNCATE " + deletes, {});
    if (rc != 0 || !(r->object_flags & DB_REG_ARCHIVING)) return rc;
    // The edits just dropped end in the history at the archive moment: every open
    // history row is closed then.
    int64_t moment = 0;
    // The moment is taken only after both truncates have succeeded and only for an archiving
    // table. It is in seconds since 1970, as to_timestamp below expects.
    if ((rc = db_historical_archives_touch(inst, &moment)) != 0) return rc;
    DB_ARCHIVE_INFO info = {};
    if ((rc = db_registered_table_archive(inst, r, &info)) != 0) return rc;
    std::string history = server_utf8(info.history_table_name), to = lower_server_text(server_utf8(info.to_date));
    // The history table may be given with its owner: gis.roads_h splits into gis and roads_h.
    // Without a dot it is looked for in the registered table's own schema.
    size_t dot = history.find('.');
    std::string h_owner = dot == std::string::npos ? schema_of(r) : lower_server_text(history.substr(0, dot));
    std::string h_table = lower_server_text(dot == std::string::npos ? history : history.substr(dot + 1));
    std::u16string wo = from_utf8(h_owner), wt = from_utf8(h_table), wc = from_utf8(to);
    // These names come from the archive record, not from the checked registration, and go into the
    // text of the UPDATE, so they have to pass the same form test.
    if (!identifier(wo.c_str()) || !identifier(wt.c_str()) || !identifier(wc.c_str())) return QO_INVALID_NAME;
    // An open history row carries 9999-12-31 23:59:59 as its end. Matching on that value changes
    // open rows only; rows closed earlier keep their end.
    return run_server_sql(inst,
               "UPDATE " + db_quote_identifier(h_owner) + "." + db_quote_identifier(h_table) + " SET " +
                   db_quote_identifier(to) + " = to_timestamp($1::bigint)::timestamp(0) WHERE " +
                   db_quote_identifier(to) + " = $2::timestamp",
               {std::to_string(moment), "9999-12-31 23:59:59"});
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The base table takes the rows of one state: rows deleted in the lineage up to the
// state go, the adds rows of the lineage up to it that were not deleted come in. Both
// statements are one unit on the bookkeeping session.
int DB_registered_table_make_single_version(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t state_id,
                                            int64_t lineage_name) {
  if (!inst || !r) return QO_INVALID_POINTER;
  // Without versions there are no side tables to take rows from, so the call is refused, unlike
  // the truncate, which treats that as nothing to do.
  if (!(r->object_flags & DB_REG_MULTIVERSION)) return QO_TABLE_NOT_VERSIONED;
  if (!identifier(r->rowid_column)) return QO_INVALID_NAME;
  try {
    std::string adds, deletes;
    int rc = side_table(inst, r, true, &adds);
    if (rc == 0) rc = side_table(inst, r, false, &deletes);
    if (rc != 0) return rc;
    const std::string rowid = db_quote_identifier(lower_server_text(server_utf8(r->rowid_column)));
    // Selects the states that make up the wanted version. If the lineage holds 0, 3, 5 and 9 and
    // state_id is 5, these are 0, 3 and 5. The text is used three times below; both numbers are
    // 64-bit integers written out in decimal, so nothing needs quoting.
    const std::string lineage = "(SELECT lineage_id FROM " + db_systab_name(inst, "vyr_state_lineages") +
                                " WHERE lineage_name = " + std::to_string(lineage_name) +
                                " AND lineage_id <= " + std::to_string(state_id) + ")";
    // The adds table's columns but its state column, in the adds table's order.
    std::vector<std::string> columns;
    {
      DBCursor cur;
      cur.useConnection(1);
      cur.disableSavepoint();
      static const PgParamDef defs[2] = {{PG_CT_STRING, 64}, {PG_CT_STRING, 64}};
      rc = cur.prepareWithParams(inst, nullptr,
                                 u"SELECT column_name::text FROM information_schema.columns WHERE table_schema = $1 "
                                 u"AND table_name = $2 AND column_name <> 'vyr_state_id' ORDER BY ordinal_position",
                                 2, defs);
      // The catalogue is asked for the bare name, such as a42, because the quoted form in adds
      // would not match a stored name.
      std::string schema = schema_of(r), bare = "a" + std::to_string(r->registration_id);
      if (rc == 0) rc = cur.setString(1, 0, schema.c_str());
      if (rc == 0) rc = cur.setString(2, 0, bare.c_str());
      for (rc = rc == 0 ? cur.executeRowset(100) : rc; rc == 0; rc = cur.fetch()) {
        char buf[256] = {};
        int ind = 0;
        cur.getString(1, &ind, buf, sizeof buf);
        if (!ind) columns.push_back(db_quote_identifier(buf));
      }
      cur.close();
      // The loop ends normally with QO_NO_MORE_ROWS, so any other code is a failure. On success
      // nothing is committed here: the read shares its transaction with the two statements that
      // follow.
      if (rc != QO_NO_MORE_ROWS) {
        db_trans_rollback_secondary(inst);
        return rc;
      }
    }
    // No columns means that the adds table was not found. The rollback ends the read's
    // transaction.
    if (columns.empty()) {
      db_trans_rollback_secondary(inst);
      return QO_TABLE_NOEXIST;
    }
    // Both lists are built in one pass, so their columns stay in step. For objectid and name,
    // plain becomes objectid, name and prefixed becomes a.objectid, a.name, each name quoted.
    std::string plain, prefixed;
    for (const std::string& c : columns) {
      plain += (plain.empty() ? "" : ", ") + c;
      prefixed += (prefixed.empty() ? "a." : ", a.") + c;
    }
    // The delete must run before the insert. An edited row keeps its id, so its new version would
    // clash with the old one in the base table, or be deleted along with it. The transaction stays
    // open for the insert.
    rc = run_server_sql(inst,
             "DELETE FROM " + server_qualified(r) + " WHERE " + rowid + " IN (SELECT vyr_deletes_row_id FROM " + deletes +
                 " WHERE deleted_at IN " + lineage + ")",
             {}, nullptr, false);
    // The left join drops adds rows that a later state of the lineage replaced. Say row 12 was
    // added in state 3 and again in state 5, and a deletes row made in 5 names row 12 of state 3:
    // that version finds its match and stays out, while the version of state 5 comes in.
    if (rc == 0)
      rc = run_server_sql(inst,
               "INSERT INTO " + server_qualified(r) + " (" + plain + ") SELECT " + prefixed + " FROM " + adds +
                   " a LEFT JOIN (SELECT vyr_deletes_row_id, vyr_state_id FROM " + deletes + " WHERE deleted_at IN " +
                   lineage + ") d ON a." + rowid + " = d.vyr_deletes_row_id AND a.vyr_state_id = d.vyr_state_id" +
                   " WHERE a.vyr_state_id IN " + lineage + " AND d.vyr_state_id IS NULL",
               {}, nullptr, false);
    // Undoes the delete as well, so the base table is never left with rows missing. The side
    // tables are only read and keep their rows in either case.
    if (rc != 0) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
    return db_trans_commit_secondary(inst);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// Multiversioned views are made by the view workers; this back-end builds none here.

int DB_registered_table_delete_imv_view(DB_INSTANCE* inst, DB_REGINFO* r) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    if (r->database_name[0] && !db_is_current_database(inst, nullptr, r->database_name)) return QO_INVALID_DATABASE;
    const std::string schema = db_quote_identifier(schema_of(r)), view = lower_server_text(server_utf8(r->imv_view_name));
    // Only an archiving table can have a view without being multiversioned. On this path a view
    // that is missing is an error, QO_VIEW_NOEXIST, whereas the multiversioned path below
    // tolerates it.
    if (!(r->object_flags & DB_REG_MULTIVERSION)) {
      if (!(r->object_flags & DB_REG_ARCHIVING)) return QO_TABLE_NOT_VERSIONED;
      // An in-place archived table keeps a view of its current rows.
      int64_t n = 0;
      // The relkind test keeps a table or index of the same name from being taken for the view.
      int rc = run_server_sql(inst,
                   "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
                   "c.relnamespace WHERE c.relkind = 'v' AND n.nspname = $1 AND c.relname = $2",
                   {schema_of(r), view}, &n);
      if (rc != 0) return rc;
      if (n == 0 || !identifier(r->imv_view_name)) return QO_VIEW_NOEXIST;
      return run_server_sql(inst, "DROP VIEW " + schema + "." + db_quote_identifier(view), {});
    }
    // An empty name skips the view, but the edit functions are still removed.
    if (r->imv_view_name[0]) {
      if (!identifier(r->imv_view_name)) return QO_INVALID_NAME;
      // A failed drop is logged and the work goes on. That is possible because run_server_sql has
      // already rolled back, so the next statement does not meet an aborted transaction.
      if (run_server_sql(inst, "DROP VIEW IF EXISTS " + schema + "." + db_quote_identifier(view), {}) != 0)
        log_print(inst, 1, "Unable to drop IMV view %s on table %s.%s\n", view.c_str(), schema_of(r).c_str(),
                      table_of(r).c_str());
    }
    // The view's edit functions go with it; one already gone is no error.
    for (int kind = 0; kind < 3; ++kind) {
      VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
      db_make_mv_edit_function_name(r->registration_id, kind, fn);
      // The result is ignored on purpose. The statement gives no argument list, which PostgreSQL
      // accepts only if the name stands for a single function in the schema.
      run_server_sql(inst, "DROP FUNCTION IF EXISTS " + schema + "." + db_quote_identifier(server_utf8(fn)), {});
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The column registry's list of a table is in pg_column_registry_exports.cpp.

// Rewrites the table's registry rows from the catalogue's columns through the installed
// definer functions (delete, then insert), the row-id column marked, then brings them in
// line with the table as the column registry's sync does.
int DB_registered_column_metadata_update(DB_INSTANCE* inst, const DB_REGINFO* r, const DB_COLUMN_REGINFO*) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    std::string adm = db_admin_schema(inst);
    std::string reg = db_systab_name(inst, "vyr_column_registry");
    std::string rowid = lower_server_text(server_utf8(r->rowid_column));
    // The row-id column gets 3 when the engine maintains it, 1 when the user does, and 0 when the
    // registration has none.
    int32_t rowid_flags = (r->object_flags & DB_REG_ROWID_COLUMN) ? ((r->object_flags & DB_REG_ROWID_MANAGED) ? 3 : 1) : 0;
    // Wrapping the function in count runs it for each matching row and still returns one row. The
    // transaction is left open so that the old rows vanish only together with the arrival of the
    // new ones.
    int rc = run_server_sql(inst,
                 "SELECT count(" + adm + ".vyr_column_registry_def_delete(c.database_name, c.table_name, c.schema, "
                 "c.column_name)) FROM " + reg + " c WHERE c.schema = $1 AND c.table_name = $2",
                 {schema_of(r), server_utf8(r->table_name)}, nullptr, false);
    // Builds one registry row per catalogue column. A managed row id of type integer that is NOT
    // NULL gets type 2, size 32, scale 0 and flags 3; a nullable numeric(10,2) gets type 4, size
    // 10, scale 2 and flags 4. Types not listed fall to 5. Without the XML flag the join asks for
    // registration 0 in place of this one's id.
    if (rc == 0)
      rc = run_server_sql(inst,
               "SELECT count(" + adm + ".vyr_column_registry_def_insert(p.d, p.t, p.s, c.column_name::text, "
               "CASE WHEN x.column_id IS NOT NULL THEN 10 "
               "WHEN c.data_type IN ('smallint') THEN 1 WHEN c.data_type = 'integer' THEN 2 "
               "WHEN c.data_type = 'real' THEN 3 WHEN c.data_type IN ('double precision','numeric') THEN 4 "
               "WHEN c.data_type = 'bigint' THEN 11 WHEN c.data_type LIKE 'timestamp%' OR c.data_type = 'date' THEN 7 "
               "WHEN c.data_type = 'bytea' THEN 6 ELSE 5 END, coalesce(c.character_maximum_length, "
               "c.numeric_precision, 0), coalesce(c.numeric_scale, 0), NULL, "
               "(CASE WHEN c.is_nullable = 'YES' THEN 4 ELSE 0 END) + "
               "(CASE WHEN c.column_name::text = p.r THEN p.f ELSE 0 END) + "
               "(CASE WHEN x.column_id IS NOT NULL THEN 1048576 ELSE 0 END), NULL)) "
               "FROM information_schema.columns c CROSS JOIN (SELECT $1::text AS s, $2::text AS t, $3::text AS d, "
               "$4::text AS r, $5::integer AS f, $6::integer AS g) p "
               // A document-table XML column holds document ids: it is registered as an XML column.
               "LEFT JOIN " + db_systab_name(inst, "vyr_xml_columns") + " x ON x.registration_id = p.g AND "
               "lower(x.column_name) = lower(c.column_name::text) "
               "WHERE c.table_schema = p.s AND c.table_name = p.t",
               {schema_of(r), table_of(r), server_utf8(r->database_name), rowid, std::to_string(rowid_flags),
                std::to_string((r->object_flags & DB_REG_XML) ? r->registration_id : 0)},
               nullptr, false);
    // Brings the deleted rows back, so a failed rewrite leaves the registry as it was.
    if (rc != 0) {
      db_trans_rollback_secondary(inst);
      return rc;
    }
    // The rewrite is committed before the sync starts, so a failure in the sync is returned but
    // does not undo the new rows.
    if ((rc = db_trans_commit_secondary(inst)) != 0) return rc;
    // The catalogue alone cannot give a shape or raster column its kind and its layer or
    // raster column: the rows are brought in line as a describe's sync would, so that
    // they read right at once and the table's next query finds nothing to write.
    const std::u16string table = std::u16string(r->owner) + u"." + std::u16string(r->table_name);
    return db_column_registry_sync_table(inst, r, nullptr, table.c_str());
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
