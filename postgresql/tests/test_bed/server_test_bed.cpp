// The server suite's test bed on PostgreSQL: the engine installed once per run into a
// template database through the back-end's own exports, as the set-up would; each case
// on a copy of it; plain SQL over libpq as the admin role or an editor.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <vyr/backend_api.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>

#include "pq.h"
#include "vyr_test_paths.h"
#include "vyr/testing/server_test_bed.h"

// A namespace of its own: the suite's files share a translation unit with this one.
namespace vyr::pg::server_bed {

namespace pgt = vyr::pg::testing;

std::string env(const char* name) {
  // getenv gives null for an unset variable, which must not reach a std::string. Unset and empty
  // variables therefore look the same to the callers.
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Widens byte by byte, one code unit each, with no decoding. Only ASCII text keeps its meaning, so
// names and passwords passed through here have to be ASCII.
std::u16string W(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string read_text(const std::string& path) {
  std::string out;
  // A file that cannot be opened gives an empty text, not an error.
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// One text as the admin role; the first value, or "ERROR:...". On a case's database
// the session is held until the database goes.
std::string sql(const std::string& text, const std::string& db = "postgres") { return pgt::admin_exec(text, db); }

// The engine installed through the back-end's own exports, as the set-up would.
int install_engine(const std::string& db) {
  std::u16string wdb = W(db), server = W("127.0.0.1," + env("PGPORT"));
  DB_INSTANCE_HOOKS hooks;
  // Every hook that is not set below has to read as zero or null.
  std::memset(&hooks, 0, sizeof hooks);
  hooks.default_database = wdb.c_str();
  hooks.admin_mode = 1;
  // One unit more than the length is copied, so that the terminating zero goes along into the
  // fixed array.
  std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(VYRWCHAR));
  std::u16string user = W(env("PGUSER")), pw = W(env("PGPASSWORD"));
  // The set-up's progress lines go to a log of their own.
  std::string log_path = "/tmp/vyre2e_setup_" + std::to_string(getpid()) + ".log";
  VYR_ERRLOG* log = nullptr;
  MUB_errlog_open_path(log_path.c_str(), "w", &log);
  DB_INSTANCE* inst = nullptr;
  // From here on each step runs only while rc is 0, so the first failure skips the rest and its
  // code is what the function returns.
  int rc = DB_instance_open("setup", u"vyr", wdb.c_str(), user.c_str(), pw.c_str(), &hooks, 0, &inst, log);
  if (rc == 0) rc = DB_instance_system_tables_create(inst, nullptr);
  if (rc == 0) rc = DB_instance_shared_memory_create(inst, nullptr);
  // Optional tables are created only when the engine reports them missing. Any other answer, an
  // error code included, leaves them alone and rc at 0.
  if (rc == 0 && DB_instance_logfile_pool_tables_exist(inst, 0) == QO_TABLE_NOEXIST)
    rc = DB_instance_logfile_pool_tables_create(inst, nullptr, 0);
  if (rc == 0 && DB_instance_dbtune_table_exists(inst) == QO_TABLE_NOEXIST) rc = DB_instance_dbtune_table_create(inst, nullptr);
  if (rc == 0 && DB_instance_svr_config_table_exists(inst) == QO_TABLE_NOEXIST) {
    rc = DB_instance_svr_config_tables_create(inst, nullptr);
    SERVER_CONFIG_PROPERTY failed;
    // On an empty table the migration writes every parameter with its default.
    if (rc == 0) rc = DB_svr_config_table_migrate(inst, &failed);
  }
  if (rc == 0) rc = DB_instance_stored_procedures_create(inst, nullptr);
  // The instance was opened with this log, so it is closed while the log is still open. It is null
  // when the open itself failed before making one.
  if (inst) DB_instance_close(inst);
  // The log's text becomes part of the test failure here, because the file is removed a few lines
  // down whether or not the set-up worked.
  if (rc != 0) ADD_FAILURE() << read_text(log_path);
  MUB_errlog_close(log);
  std::remove(log_path.c_str());
  return rc;
}

// One connection kept open for the object's life, so a transaction begun in one sql() call is
// still open in the next. Callers look at ok() before the first statement, as a failed connection
// shows only there and in error().
class PgSession : public vyr::testing::BedSession {
 public:
  explicit PgSession(const std::string& conninfo) : s_(conninfo) {}
  bool ok() const override { return s_.ok(); }
  std::string error() const override { return s_.error(); }
  std::string sql(const std::string& text) override { return s_.value(text); }
  std::string hold_connection_ids(int count) override {
    // The first id and the row count come from one call, then a loop on the server inserts a
    // process row for each id. With a count of 3 and a first id of 50, i runs from 0 to 2 and the
    // rows get 50, 51 and 52. It all happens in one statement, so a failed insert takes back the
    // rows before it.
    return sql("DO $$ DECLARE b bigint; BEGIN SELECT o_base_id INTO b FROM vyr.VYR_get_primary_oid(12, " +
               std::to_string(count) + "); FOR i IN 0 .. " + std::to_string(count - 1) +
               " LOOP PERFORM vyr.VYR_pinfo_def_insert((b + i)::integer, 1, 'Y', 'linux', 'node', 'N'); END LOOP; "
               "END $$");
  }

 private:
  pgt::PqSession s_;
};

// InstallEngine() sets the template, StartCase() copies it into db_, the methods between work on
// that copy, and EndCase() drops it. Statements that return nothing give an empty text and
// failures a text starting with "ERROR", so methods that report success pass that text on, while
// methods that count turn it into -1.
class PgServerTestBed : public vyr::testing::ServerTestBed {
 public:
  PgServerTestBed() {
    // Read in the body, when both members are already initialised. In an initialiser for
    // unsupported_, the flag would be set back to false afterwards, since it is declared later.
    unsupported_ = vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  }

  // A query's column is typed as raster once the stream names its raster column; before
  // that a binary raster column is the integer column that holds the raster's id.
  int32_t own_answer(const std::string& request, int32_t shared) const override {
    if (request == "column type of a binary raster column a query names without its raster column")
      return DB_CT_INTEGER;
    // Requests are matched by their full text, so a reworded request in the suite falls through to
    // the shared answer.
    return shared;
  }
  // A PostGIS column's attributes are its functions of the column.
  std::string own_text(const std::string& request, const std::string& shared) const override {
    if (request == "shape attribute 10 of the edit cases' layer") return "st_area(shape)";
    if (request == "shape attribute 2 of the edit cases' layer") return "st_minx(shape)";
    return shared;
  }

  bool InstallEngine(std::string* why) override {
    // A constructor has no way to report a failure, so its result is checked here, before any
    // database is touched.
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    // Checked before the installation starts, so a missing setting is reported by its name and not
    // as a failed connection. The first one missing ends the check.
    for (const char* v : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD"})
      if (env(v).empty()) {
        *why = std::string(v) + " of the test bed is not set";
        return false;
      }
    // The builder gets the name of the database to fill and answers true only for return code 0.
    // An empty template name means that the build failed, and no case can be started from it.
    tpl_ = pgt::shared_template("e2e_engine", [](const std::string& db) { return install_engine(db) == 0; });
    if (tpl_.empty()) *why = "the engine's template database could not be set up";
    return !tpl_.empty();
  }
  CaseStart StartCase(const std::string&, std::string* why) override {
    // Named as scratch copies are, so a run's reset drops one a killed case left.
    db_ = pgt::unique_db_name("vyrsys_e2e");
    // An empty text means that the copy was made; otherwise the text is the reason, which goes
    // into the message.
    std::string rc = pgt::copy_database(db_, tpl_);
    if (!rc.empty()) {
      *why = "the case's database: " + rc;
      return CaseStart::kFailed;
    }
    return CaseStart::kReady;
  }
  // A DBMS session of a server that just ended, or of the bed's held ones, may still be
  // closing, and FORCE cannot end another role's: the drop waits for those first. One
  // still there after that goes with the run's reset.
  bool EndCase(std::string*) override {
    // The bed's own held connections are closed first. Those of other roles would otherwise be
    // counted below and use up the whole wait.
    pgt::close_held_sessions();
    // At most 300 rounds with 10 ms between them, so about three seconds and the time of the
    // queries. The admin's own sessions are left out of the count, because FORCE can end them.
    for (int i = 0; i < 300; ++i) {
      if (sql("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db_ + "' AND usename <> current_user") == "0")
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Runs on the default "postgres" database, as PostgreSQL does not drop the database a session
    // is connected to. IF EXISTS lets it pass when no copy was made.
    sql("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
    return true;
  }

  std::string nls() const override { return server_part() + "^" + db_; }
  std::string server_part() const override { return "127.0.0.1," + env("PGPORT"); }
  std::string database() const override { return db_; }
  std::string admin_user() const override { return env("PGUSER"); }
  std::string password(const std::string& user) const override {
    // The admin's password is known only from the environment; the other roles' come from the test
    // support code.
    return user == env("PGUSER") ? env("PGPASSWORD") : pgt::role_password(user);
  }

  std::string admin_sql(const std::string& text) override { return sql(text, db_); }
  std::string user_sql(const std::string& user, const std::string& text) override {
    return pgt::user_exec(db_, user, text);
  }
  std::unique_ptr<vyr::testing::BedSession> open_session(const std::string& user) override {
    // The caller owns the session and should let it go before EndCase(). One of another role that
    // is still open holds up the drop for the full wait.
    return std::make_unique<PgSession>(pgt::pq_conninfo(db_, user));
  }
  std::string hold_connection_id(int64_t id) override {
    // The function answers "0" when the row was written. That is turned into the empty text that
    // means success in this class; anything else is passed on as an error.
    const std::string rc =
        admin_sql("SELECT vyr.VYR_pinfo_def_insert(" + std::to_string(id) + ", 1, 'Y', 'linux', 'node', 'N')");
    return rc == "0" ? "" : "ERROR: the process row: " + rc;
  }
  std::string make_table(const std::string& owner, const std::string& table,
                         const std::vector<std::pair<std::string, std::string>>& columns) override {
    std::string cols;
    // Two type names are the suite's own: "shape" becomes an untyped geometry and "text" a
    // varchar(64). Any other is passed to PostgreSQL as it stands. The pairs (id, integer) and (s,
    // shape) give "id integer, s geometry".
    for (const auto& [name, type] : columns)
      cols += (cols.empty() ? "" : ", ") + name + " " + (type == "shape" ? "geometry" : type == "text" ? "varchar(64)" : type);
    return user_sql(owner, "CREATE TABLE " + owner + "." + table + " (" + cols + ")");
  }
  std::string make_spatial_table(const std::string& owner, const std::string& table, const std::vector<SpatialRow>& rows,
                                 int32_t* kind, bool* search_as_text) override {
    *kind = 8;  // PostGIS geometry: the search shape goes as WKB
    *search_as_text = false;
    // The doc column exists only when at least one row has a document. The rows without one then
    // have to supply NULL, because the INSERT names no columns and fills them by position.
    const bool docs = std::any_of(rows.begin(), rows.end(), [](const SpatialRow& r) { return !r.doc.empty(); });
    std::string made = user_sql(owner, "CREATE TABLE " + owner + "." + table +
                                           " (objectid integer PRIMARY KEY, name varchar(20), shape geometry(Geometry, "
                                           "4326)" + (docs ? ", doc bytea" : "") + ")");
    // Some hundred rows a statement: a case's layer of thousands is made in a few.
    std::string values;
    // The loop also ends when made holds a text, so a failed CREATE TABLE or INSERT stops the work
    // and its error is what the caller gets.
    for (size_t i = 0; i < rows.size() && made.empty(); ++i) {
      const SpatialRow& r = rows[i];
      std::string hex;
      // Taken as unsigned, since a negative char would give a negative index into the digits. A
      // byte of 0xa7 is written as "a7".
      for (unsigned char ch : r.doc) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
      }
      // Name and shape text are set between quotes without escaping, so they must not contain a
      // single quote.
      values += (values.empty() ? "" : ", ") + std::string("(") + std::to_string(r.id) + ", '" + r.name +
                "', ST_GeomFromText('" + r.wkt + "', 4326)" +
                (docs ? ", " + (r.doc.empty() ? std::string("NULL") : bytes_literal(hex)) : "") + ")";
      // Sends the gathered rows after every 200th and after the last. For 450 rows that makes
      // three statements, with 200, 200 and 50. Clearing the text also restarts the comma logic
      // for the next one.
      if ((i + 1) % 200 == 0 || i + 1 == rows.size()) {
        made = user_sql(owner, "INSERT INTO " + owner + "." + table + " VALUES " + values);
        values.clear();
      }
    }
    return made;
  }
  std::string spatial_ids(const std::string& table, const std::string& relation, const double box[4]) override {
    auto number = [](double v) {
      std::ostringstream out;
      // Seventeen significant digits are enough to give back the same double, so the box on the
      // server has exactly the caller's corners.
      out.precision(17);
      out << v;
      return out.str();
    };
    // The box is given as minimum x, minimum y, maximum x, maximum y. Its reference 4326 must
    // match that of the column, because PostGIS refuses to relate shapes with different ones.
    const std::string shape = "public.ST_MakeEnvelope(" + number(box[0]) + ", " + number(box[1]) + ", " + number(box[2]) +
                              ", " + number(box[3]) + ", 4326)";
    static const std::map<std::string, std::string> functions = {
        {"intersects", "public.ST_Intersects"}, {"touches", "public.ST_Touches"},
        {"overlaps", "public.ST_Overlaps"},     {"crosses", "public.ST_Crosses"},
        {"within", "public.ST_Within"},         {"contains", "public.ST_Contains"}};
    // An empty relation keeps this condition and lists every row. "envelope" compares bounding
    // boxes only, while the named relations look at the shapes themselves.
    std::string where = "true";
    if (relation == "envelope") {
      where = "shape && " + shape;
    } else if (!relation.empty()) {
      // An unknown relation gives an error text here. No statement is sent, so a misspelt name
      // cannot pass for an empty result.
      const auto f = functions.find(relation);
      if (f == functions.end()) return "ERROR: no relation " + relation;
      where = f->second + "(shape, " + shape + ")";
    }
    // string_agg gives NULL when no row matches, which coalesce turns into an empty text. The ids
    // come in ascending order, for example "1,4,9", so the result can be compared as plain text.
    return admin_sql("SELECT coalesce(string_agg(objectid::text, ',' ORDER BY objectid), '') FROM " + table +
                     " WHERE " + where);
  }
  int64_t count_rows(const std::string& table, const std::string& condition) override {
    // The engine keeps its spatial references in the public schema, its other tables in vyr.
    const std::string name = table.find('.') != std::string::npos ? table
                             : table == "spatial_references"     ? "public.vyr_spatial_references"
                                                                 : "vyr.vyr_" + table;
    const std::string n = admin_sql("SELECT count(*) FROM " + name + (condition.empty() ? "" : " WHERE " + condition));
    // The first character is tested before the conversion, because stoll throws on an error text
    // or an empty one. Both become -1, which no real count can be.
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  int64_t count_tables(const std::string& schema, const std::string& table) override {
    // Without a schema, tables of this name are counted in all schemas together.
    const std::string n = admin_sql("SELECT count(*) FROM pg_tables WHERE tablename = '" + table + "'" +
                                    (schema.empty() ? "" : " AND schemaname = '" + schema + "'"));
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  std::string table_names(const std::string& schema) override {
    // Sorting by the lower-case name keeps the order from depending on how the names are written.
    return admin_sql("SELECT coalesce(string_agg(tablename, ',' ORDER BY lower(tablename)), '') FROM pg_tables "
                     "WHERE schemaname = '" + schema + "'");
  }
  std::string view_names(const std::string& schema) override {
    return admin_sql("SELECT coalesce(string_agg(viewname, ',' ORDER BY lower(viewname)), '') FROM pg_views "
                     "WHERE schemaname = '" + schema + "'");
  }
  // Storage texts: the fill factor, which the relation's options show. The reads are the
  // catalogue's own; a relation's options other than the fill factor show as they are.
  std::string storage_text(bool, int mark) const override {
    return "WITH (fillfactor = " + std::to_string(mark) + ")";
  }
  static std::string fill_factor_of(const std::string& options) {
    static const std::string word = "fillfactor=";
    // Only a lone fill factor is shortened: "fillfactor=70" gives "70". A text with a comma holds
    // further options and comes back whole, so an unexpected option shows up in the comparison.
    if (options.rfind(word, 0) == 0 && options.find(',') == std::string::npos) return options.substr(word.size());
    return options;
  }
  std::string storage_mark(const std::string&, const std::string& relation) override {
    // Looks the relation up by name alone, in any schema. One without options has NULL there and
    // gives an empty text.
    return fill_factor_of(
        admin_sql("SELECT coalesce(array_to_string(reloptions, ','), '') FROM pg_class WHERE relname = '" + relation +
                  "'"));
  }
  std::string indexes_with_storage(const std::string&, const std::string& table, const std::string& pattern) override {
    // Each index is listed as name, uniqueness and options, separated by colons, as in
    // "a_ix:true:fillfactor=70". The loop below takes this apart to shorten the options.
    const std::string listed =
        admin_sql("SELECT string_agg(c.relname || ':' || i.indisunique || ':' || coalesce(array_to_string(c.reloptions, "
                  "','), ''), ',' ORDER BY c.relname) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN "
                  "pg_class t ON t.oid = i.indrelid WHERE t.relname = '" + table + "' AND c.relname LIKE '" + pattern +
                  "'");
    // An error text may contain commas and colons itself, so it is returned before the splitting
    // can change it.
    if (listed.rfind("ERROR", 0) == 0) return listed;
    std::string out;
    size_t at = 0;
    for (size_t comma; at <= listed.size(); at = comma + 1) {
      // After the last comma find gives npos, which min cuts down to the text's length. That makes
      // the last piece end at the end of the text, and the test at the foot of the loop then
      // leaves it.
      comma = std::min(listed.find(',', at), listed.size());
      const std::string one = listed.substr(at, comma - at);
      // The options follow the last colon, so "a_ix:true:fillfactor=70" becomes "a_ix:true:70". A
      // second option of the same index was split off at its comma; it has no colon and is kept as
      // it is.
      const size_t last = one.rfind(':');
      out += (out.empty() ? "" : ",") + (last == std::string::npos ? one : one.substr(0, last + 1) +
                                                                             fill_factor_of(one.substr(last + 1)));
      if (comma == listed.size()) break;
    }
    return out;
  }
  std::string indexes_on_column(const std::string&, const std::string& table, const std::string& column) override {
    // The column is searched in the index's printed definition with both brackets around it. An
    // index on "(code)" matches, but one on "(code, id)" does not.
    return admin_sql("SELECT string_agg(c.relname || ':' || i.indisunique, ',') FROM pg_index i JOIN pg_class c ON "
                     "c.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid WHERE t.relname = '" + table +
                     "' AND pg_get_indexdef(i.indexrelid) LIKE '%(" + column + ")%'");
  }
  std::string count_indexes_on(const std::string&, const std::string& table, const std::string& columns) override {
    // The columns must be written as PostgreSQL prints them, with a comma and a space between,
    // such as "a, b". The brackets make it the full list in that order, not a part of one.
    return admin_sql("SELECT count(*) FROM pg_indexes WHERE tablename = '" + table + "' AND indexdef LIKE '%(" +
                     columns + ")%'");
  }
  std::string lock_table_at_once(const std::string& user, const std::string& table) override {
    // NOWAIT makes the statement fail at once when another session holds any lock on the table, so
    // the answer tells whether one does. The commit gives the lock back straight away.
    return user_sql(user, "BEGIN; LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE NOWAIT; COMMIT");
  }
  std::string trigger_tables(const std::string& schema, const std::string& trigger) override {
    return admin_sql("SELECT coalesce(string_agg(c.relname, ',' ORDER BY c.relname), '') FROM pg_trigger t JOIN "
                     "pg_class c ON c.oid = t.tgrelid JOIN pg_namespace s ON s.oid = c.relnamespace WHERE "
                     "s.nspname = '" + schema + "' AND t.tgname = '" + trigger + "'");
  }
  int64_t count_relations(const std::string& schema, const std::string& name) override {
    // The kinds are tables, partitioned tables, views, materialised views, sequences and foreign
    // tables. Indexes have rows in pg_class too, and leaving their kind out keeps them from being
    // counted.
    const std::string n = admin_sql("SELECT count(*) FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace "
                                    "WHERE s.nspname = '" + schema + "' AND c.relname = '" + name +
                                    "' AND c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f')");
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  std::string table_columns(const std::string& schema, const std::string& table) override {
    // System columns have numbers below 1, and a dropped column keeps its catalogue row, so both
    // have to be filtered out. The order is that of the table's definition.
    return admin_sql("select coalesce(string_agg(a.attname, ',' order by a.attnum), '') from pg_attribute a "
                     "join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace "
                     "where n.nspname = '" + schema + "' and c.relname = '" + table +
                     "' and a.attnum > 0 and not a.attisdropped");
  }
  std::string table_indexes(const std::string& schema, const std::string& table) override {
    return admin_sql("select coalesce(string_agg(indexname, ',' order by indexname), '') from pg_indexes "
                     "where schemaname = '" + schema + "' and tablename = '" + table + "'");
  }
  std::string column_kind(const std::string& schema, const std::string& table, const std::string& column) override {
    // The catalogue itself: information_schema shows another owner's columns to no one else.
    return admin_sql("SELECT CASE WHEN t IN ('integer', 'smallint', 'bigint') THEN 'integer' WHEN t IN ('text', "
                     "'character varying', 'character') THEN 'text' WHEN t = 'bytea' THEN 'bytes' ELSE t END FROM "
                     "(SELECT format_type(a.atttypid, NULL) AS t FROM pg_attribute a JOIN pg_class c ON c.oid = "
                     "a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '" + schema +
                     "' AND c.relname = '" + table + "' AND a.attname = '" + column +
                     "' AND a.attnum > 0 AND NOT a.attisdropped) k");
  }
  // Both tables keep their text's search vectors in "vectors", searched through their
  // index where there is one; read by their owner, whose schema another role may not enter.
  int64_t text_search_rows(const std::string& table, const std::string& word) override {
    // Turning sequential scans off makes the planner prefer the index even on a small table. SET
    // returns no row, so the count is the first value of the text. The table must come as
    // "owner.table", since the part before the dot is the role that asks.
    const std::string n = user_sql(table.substr(0, table.find('.')), "SET enable_seqscan = off; SELECT count(*) FROM " +
                                   table + " WHERE vectors @@ plainto_tsquery('english', '" + word + "')");
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  std::string secondary_indexes(const std::string& schema, const std::string& table) override {
    // The index's schema is taken from its table. The index behind the primary key is left out;
    // unique indexes that are not the primary key stay in.
    return admin_sql("SELECT coalesce(string_agg(c.relname, ',' ORDER BY c.relname), '') FROM pg_index i JOIN pg_class "
                     "c ON c.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid JOIN pg_namespace s ON s.oid = "
                     "t.relnamespace WHERE s.nspname = '" + schema + "' AND t.relname = '" + table +
                     "' AND NOT i.indisprimary");
  }
  int64_t primary_keys(const std::string& schema, const std::string& table) override {
    const std::string n = admin_sql("SELECT count(*) FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid JOIN "
                                    "pg_namespace s ON s.oid = t.relnamespace WHERE s.nspname = '" + schema +
                                    "' AND t.relname = '" + table + "' AND i.indisprimary");
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  // The SQL state PostgreSQL gives for invalid XML content.
  std::string xml_parse_refusal_mark() const override { return "SQL state: 2200N"; }
  std::string xml_element_texts(const std::string& user, const std::string& table, const std::string& key,
                                const std::string& column, const std::string& element) override {
    // xpath returns an array, of which the first match is taken. Where nothing matches, the
    // element is NULL and the word NULL is written, so the row still shows. Two rows could read
    // "1:red|2:NULL".
    return user_sql(user, "SELECT string_agg(" + key + " || ':' || COALESCE((xpath('" + element + "/text()', " + column +
                              "))[1]::text, 'NULL'), '|' ORDER BY " + key + ") FROM " + table);
  }
  // The row's version: an update in place changes it too.
  std::string xml_index_row_mark() const override { return "x.xmin"; }
  int64_t count_constraints(const std::string& table, const std::string& name) override {
    // The table has to be given as "schema.table", because both parts are cut at this dot.
    // Constraint names are compared in lower case, so the caller's spelling does not matter.
    const size_t dot = table.find('.');
    const std::string n = admin_sql("SELECT count(*) FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN "
                                    "pg_namespace s ON s.oid = c.relnamespace WHERE s.nspname = '" + table.substr(0, dot) +
                                    "' AND c.relname = '" + table.substr(dot + 1) + "' AND lower(k.conname) = lower('" +
                                    name + "')");
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  // The documents' text search (its name numbered by the DBMS), the index values' text
  // search, the properties', the tags' and the values' indexes.
  std::string xml_side_indexes(int32_t column_id) const override {
    const std::string n = std::to_string(column_id);
    // The names stand in sorted order with commas between, as secondary_indexes() lists them, so
    // the two texts can be compared directly. Column 5 begins with
    // "doc_val_R_5,text_tag_5,xml_doc5_ix".
    return "doc_val_R_" + n + ",text_tag_" + n + ",xml_doc" + n + "_ix,xmlix" + n + "_db,xmlix" + n + "_id,xmlix" + n +
           "_st,xmlix" + n + "_tg";
  }
  // The C++ escape leaves a single backslash, so "4a" becomes '\x4a', PostgreSQL's hex form of a
  // bytea value. make_spatial_table() writes its documents with it.
  std::string bytes_literal(const std::string& hex) const override { return "'\\x" + hex + "'"; }
  std::string bytes_type() const override { return "bytea"; }
  std::string table_right(const std::string& user, const std::string& table, const std::string& right) override {
    // Asked by the table's owner, who may read the name: another role may not see the schema.
    const std::string text = "SELECT has_table_privilege('" + user + "', '" + table + "', '" + right + "')::text";
    const size_t dot = table.find('.');
    // The answer is "true" or "false". A name without a schema has no owner to ask, so the admin
    // role does.
    return dot == std::string::npos ? admin_sql(text) : user_sql(table.substr(0, dot), text);
  }
  // The layer's registration, spatial reference and layer rows, its shapes in PostGIS
  // columns.
  std::string make_layer(const LayerSetup& l) override {
    constexpr int32_t kPostgisStorage = 0x8000000;
    const std::string id = admin_sql(
        "INSERT INTO vyr.vyr_table_registry (database_name, owner, schema, table_name, rowid_column, object_flags, "
        "registration_date) VALUES (current_database(), '" + l.owner + "', '" + l.owner + "', '" + l.table + "', '" +
        l.rowid_column + "', 7, 1700000000) RETURNING registration_id");
    // atoi gives 0 for an error text or an empty one, so this test catches every failed insert.
    // The text itself goes into the message.
    if (std::atoi(id.c_str()) <= 0) return "ERROR: no registration: " + id;
    // Each layer gets a spatial reference of its own. It has to be inserted before the layer row,
    // which stores the srid returned here.
    const std::string srid = admin_sql(
        "INSERT INTO public.vyr_spatial_references (falsex, falsey, xyunits, falsez, zunits, falsem, munits, srtext) "
        "VALUES (-1000, -1000, 100, -100000, 10000, -100000, 10000, 'UNKNOWN') RETURNING srid");
    if (std::atoi(srid.c_str()) <= 0) return "ERROR: no spatial reference: " + srid;
    const std::string layer = admin_sql(
        "INSERT INTO vyr.vyr_layers (layer_id, description, database_name, owner, schema, table_name, spatial_column, "
        "eflags, layer_mask, minx, miny, maxx, maxy, cdate, srid, base_layer_id, gsize1, gsize2, gsize3, minimum_id) "
        "VALUES (" + std::to_string(l.layer_id) + ", '" + l.table + "', current_database(), '" + l.owner + "', '" +
        l.owner + "', '" + l.table + "', '" + l.spatial_column + "', " +
        std::to_string(kPostgisStorage | l.shape_types) + ", 0, 0, 0, 10, 10, 1700000000, " + srid +
        ", 0, -2, 0, 0, 1)");
    // This insert returns no value, so here an empty text is the success and any text is the
    // error.
    return layer.empty() ? "" : "ERROR: no layer row: " + layer;
  }
  // A domain over bytea stands in for the raster library's type, with a function giving a
  // value's raster id as the installed one does.
  std::string make_st_raster_type(const std::string& owner) override {
    std::string made = user_sql(owner, "CREATE DOMAIN " + owner + ".st_raster AS bytea");
    // The function reads the first four bytes as a number, high byte first. The bytes 00 00 01 02
    // become the hex text "00000102" and then 258. st_raster_value_hex() puts the raster id in
    // just that place. The domain must exist first, as the function takes it as its argument.
    if (made.empty())
      made = user_sql(owner, "CREATE FUNCTION " + owner + ".raster_id(" + owner + ".st_raster) RETURNS integer AS $$ "
                             "SELECT ('x' || encode(substring($1::bytea from 1 for 4), 'hex'))::bit(32)::integer $$ "
                             "LANGUAGE sql IMMUTABLE STRICT");
    return made;
  }
  std::string to_st_raster_column(const std::string& table, const std::string& column, int32_t column_id) override {
    const std::string owner = table.substr(0, table.find('.'));
    // USING NULL drops whatever the column held, because the old values are not converted. The
    // column must therefore allow NULL.
    std::string done = user_sql(owner, "ALTER TABLE " + table + " ALTER COLUMN " + column + " TYPE " + owner +
                                           ".st_raster USING NULL");
    // The owner changes the table, but the engine's own table is updated as the admin role, and
    // only when the change worked. The OR adds the bits of 196608 (0x30000) and keeps those
    // already set.
    if (done.empty())
      done = admin_sql("UPDATE vyr.vyr_raster_columns SET rastercolumn_mask = rastercolumn_mask | 196608 WHERE "
                       "rastercolumn_id = " + std::to_string(column_id));
    return done;
  }
  // The value: raster id; kind (-1, or 0 for a row's new version in a state); the empty
  // extent; one property "rastercolumnID" (256 wide characters of name, its integer, 2,048
  // of text); the band count and 4 bytes of padding; 88 bytes per band; the opaque data's
  // length (0). Every number in network order.
  std::string st_raster_value_hex(int32_t kind, int32_t column_id,
                                  const std::vector<QO_RASTERBAND>& bands) const override {
    std::string out;
    // Writes the lowest bytes of v, highest first, as two hex digits each: put(258, 2) adds
    // "0102". The buffer has room for the two digits and the terminator.
    auto put = [&](uint64_t v, int bytes) {
      char b[3];
      for (int i = bytes - 1; i >= 0; --i) {
        std::snprintf(b, sizeof b, "%02x", unsigned((v >> (8 * i)) & 0xff));
        out += b;
      }
    };
    auto i32 = [&](int32_t v) { put(uint32_t(v), 4); };
    auto f64 = [&](double d) {
      uint64_t v = 0;
      // Copying the bytes gives the double's bit pattern as an integer, which put() can then write
      // in the right order on a machine of either byte order.
      std::memcpy(&v, &d, 8);
      put(v, 8);
    };
    i32(bands.empty() ? 0 : bands[0].raster_id);
    i32(kind);
    // The minimums are larger than the maximums, which is what marks the extent as empty.
    for (double d : {9.999e35, 9.999e35, -9.999e35, -9.999e35}) f64(d);
    i32(1);
    const std::u16string name = u"rastercolumnID";
    // The name has 14 characters, so 242 zeros follow it. The field keeps its fixed width, and
    // everything after it stays at the expected offset.
    for (int i = 0; i < 256; ++i) put(i < int(name.size()) ? name[size_t(i)] : 0, 2);
    i32(column_id);
    for (int i = 0; i < 2048; ++i) put(0, 2);
    i32(int32_t(bands.size()));
    i32(0);
    for (const QO_RASTERBAND& b : bands) {
      // This line gives 24 bytes, the doubles 48 and the last four integers 16, together the 88 of
      // one band. The zeros fill places and must stay. A value without bands has 4668 bytes and
      // each band adds 88.
      for (int32_t v : {b.rasterband_id, b.sequence_nbr, b.band_types, b.band_width, b.band_height, 0}) i32(v);
      for (double d : {b.eminx, b.eminy, b.emaxx, b.emaxy, b.block_origin_x, b.block_origin_y}) f64(d);
      for (int32_t v : {b.block_width, b.block_height, b.band_flags, 0}) i32(v);
    }
    i32(0);
    return out;
  }
  std::string list_rows(const RowList& l) override {
    auto literal = [](const std::string& text) {
      std::string out = "'";
      // A quote inside the text is doubled, as SQL wants it: it's becomes 'it''s'. This lets a
      // separator be any character.
      for (char ch : text) out += ch == '\'' ? std::string("''") : std::string(1, ch);
      return out + "'";
    };
    std::string row;
    for (const std::string& c : l.columns) {
      // Splits the suite's notation into the column, the form to show it in and the decimals. A
      // form not handled below leaves the plain column.
      const ListedColumn f = listed_column(c);
      std::string value = f.column;
      if (f.form == "x" || f.form == "y") {
        const std::string coordinate = (f.form == "x" ? "ST_X(" : "ST_Y(") + f.column + ")";
        // With decimals the coordinate goes through numeric, because PostgreSQL's round() takes a
        // digit count only for that type. Without them the cast to int rounds to a whole number.
        value = f.decimals ? "round(" + coordinate + "::numeric, " + std::to_string(f.decimals) + ")"
                           : coordinate + "::int";
      } else if (f.form == "hex") {
        value = "encode(" + f.column + ", 'hex')";
      } else if (f.form == "type") {
        value = "GeometryType(" + f.column + ")";
      } else if (f.form == "points") {
        value = "ST_NPoints(" + f.column + ")";
      } else if (f.form == "text") {
        value = "ST_AsText(" + f.column + ")";
      }
      // Joining NULL with || makes the whole row NULL, and string_agg would then skip it. The
      // coalesce keeps such a row and shows the value as an empty text.
      row += (row.empty() ? "" : " || " + literal(l.column_sep) + " || ") + "coalesce((" + value + ")::text, '')";
    }
    // Without an order the rows come as the server finds them, so only a list of at most one row
    // is then sure to compare equal.
    const std::string text = "SELECT coalesce(string_agg(" + row + ", " + literal(l.row_sep) +
                             (l.order.empty() ? "" : " ORDER BY " + l.order) + "), '') FROM " + l.table +
                             (l.where.empty() ? "" : " WHERE " + l.where);
    return l.user.empty() ? admin_sql(text) : user_sql(l.user, text);
  }
  // EXECUTE on the security-definer functions the view's update, insert and delete
  // rules call.
  std::string view_edit_rights(const std::string& user, const std::string& view) override {
    // The rules are tied to the functions they call through pg_depend. The event types 2, 3 and 4
    // are update, insert and delete, so a user who may only update and insert gives
    // "2:true,3:true,4:false". A call to a function that is not security definer is not listed.
    return admin_sql("SELECT string_agg(r.ev_type::text || ':' || has_function_privilege('" + user +
                     "', p.oid, 'EXECUTE')::text, ',' ORDER BY r.ev_type) FROM pg_rewrite r JOIN pg_depend d ON "
                     "d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid AND d.refclassid = 'pg_proc'::regclass "
                     "JOIN pg_proc p ON p.oid = d.refobjid WHERE r.ev_class = '" + view +
                     "'::regclass AND r.ev_type IN ('2', '3', '4') AND p.prosecdef");
  }
  std::string lost_uncommitted_edit(const std::string& user, const std::string& insert) override {
    std::unique_ptr<vyr::testing::BedSession> lost = open_session(user);
    if (!lost->ok()) return "ERROR: " + lost->error();
    // The process id has to be asked for while the session is alive, since the second session
    // needs it to name the one to end.
    const std::string pid = lost->sql("SELECT pg_backend_pid()");
    if (std::string e = lost->sql("BEGIN"); !e.empty()) return e;
    if (std::string e = lost->sql(insert); !e.empty()) return e;
    // A second session of the same role ends the first, which PostgreSQL allows without superuser
    // rights. The insert was never committed, so the server rolls it back. The boolean answer
    // reads "t" when the signal was sent.
    const std::string ended = user_sql(user, "SELECT pg_terminate_backend(" + pid + ")");
    return ended == "t" ? "" : "ERROR: the session was not ended: " + ended;
  }
  // A constraint trigger checked at the commit refuses every row the transaction
  // inserted into the table.
  std::string refuse_commits_into(const std::string& table, bool refused) override {
    const std::string schema = table.substr(0, table.find('.'));
    // The trigger goes first, because PostgreSQL does not drop a function that a trigger still
    // uses.
    if (!refused)
      return admin_sql("DROP TRIGGER vyr_refuse_commits ON " + table + "; DROP FUNCTION " + schema +
                       ".vyr_refuse_commits()");
    // Being initially deferred, the trigger does not run at the insert, which succeeds. It raises
    // its error at the COMMIT, so the whole transaction fails there. Updates and deletes do not
    // fire it.
    return admin_sql("CREATE FUNCTION " + schema +
                     ".vyr_refuse_commits() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'refused'; "
                     "END$$; CREATE CONSTRAINT TRIGGER vyr_refuse_commits AFTER INSERT ON " + table +
                     " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION " + schema + ".vyr_refuse_commits()");
  }
  // A refused row aborts the transaction; only the first hundred executions of an insert
  // keep a savepoint each, which takes the refused row back alone.
  RefusedRowRules refused_row_rules() const override { return {.late_failure_rolls_back = true}; }
  // An unnamed column check is named <table>_<column>_check; the message shows the row's
  // values and the back-end names the table after it.
  std::vector<std::string> check_refusal_marks(const std::string& owner, const std::string& table,
                                               const std::string& column, int64_t row_id,
                                               const std::string& value) const override {
    // For editor1's table parcels with a check on code, row 7 and value -1, the marks are
    // "parcels_code_check", "Failing row contains (7, -1," and ".editor1.parcels)". The second
    // fits only when the id and the checked value are the table's first two columns and a third
    // follows. The database name is left out because it differs from case to case.
    return {table + "_" + column + "_check", "Failing row contains (" + std::to_string(row_id) + ", " + value + ",",
            "." + owner + "." + table + ")"};
  }
  // PostGIS's typed column refuses a shape of another type; the transaction follows
  // refused_row_rules(), so no batch of its own goes back.
  BatchRefusals batch_refusals() const override {
    // The shape column takes points only, which is what makes an area fail with the text
    // batch_refusal_mark() expects.
    return {.strict_columns = "objectid integer PRIMARY KEY, descr varchar(40), shape geometry(Point)"};
  }
  std::string narrow_text_sql(int32_t width) const override {
    // Changing the type needs an exclusive lock. The timeout turns a wait for another session's
    // lock into an error after ten seconds, so the case cannot hang.
    return "SET lock_timeout = '10s'; ALTER TABLE editor1.strict ALTER COLUMN descr TYPE varchar(" +
           std::to_string(width) + ")";
  }
  std::string batch_refusal_mark(BatchFault fault, int64_t id) const override {
    switch (fault) {
      case BatchFault::kDuplicateId: return "Key (objectid)=(" + std::to_string(id) + ") already exists";
      // The width is part of the server's message, so this mark fits only after
      // narrow_text_sql(10). The table starts out with varchar(40).
      case BatchFault::kTooLongText: return "value too long for type character varying(10)";
      case BatchFault::kAreaInPointColumn: return "does not match column type (Point)";
    }
    // Reached only by a fault the switch does not list.
    return "";
  }
  // The delta tables' row policies refuse a grantee's rows in a state it may not edit
  // and hide those of a state it may not read.
  StateRowGuard state_row_guard() const override {
    // The refusal is a piece of the message PostgreSQL gives when a new row breaks a policy. Reads
    // give no message; the rows are just missing from the result.
    return {.writes_refused = true, .reads_filtered = true, .refusal = "row-level security"};
  }
  // The side tables' row policies follow the delta rows': the write runs and meets them.
  std::string protected_side_write(const std::string& user, const std::string&, const std::string&,
                                   const std::string& sql) override {
    return user_sql(user, sql);
  }
  std::string set_time_zone(const std::string& zone) override {
    // The setting takes effect for sessions that start afterwards. Those already open keep their
    // zone, so a server has to connect after this call to see it.
    return admin_sql("ALTER DATABASE " + db_ + " SET timezone = '" + zone + "'");
  }
  int64_t dbms_clock() override {
    // clock_timestamp() gives the time of the call itself and not of the transaction's start.
    // Seconds since the epoch do not depend on the zone set by set_time_zone().
    const std::string n = admin_sql("SELECT floor(extract(epoch FROM clock_timestamp()))::bigint");
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }
  int64_t server_sessions_after_wait(pid_t server_pid) override {
    // With a process id only that server's sessions count, found by the start of their application
    // name. With 0 every session on the case's database counts, except the one asking and those
    // the bed holds open itself, which would otherwise keep the count above zero.
    const std::string which = server_pid ? " and application_name like 'Wendal(sv=" + std::to_string(server_pid) + ";%'"
                                         : " and pid <> pg_backend_pid() and application_name <> '" +
                                               std::string(pgt::kHeldApplication) + "'";
    std::string n;
    // Asks up to 100 times with 50 ms between, so for about five seconds, and stops at the first
    // zero. A session that is still there after that shows in the returned count.
    for (int i = 0; i < 100; ++i) {
      n = admin_sql("select count(*) from pg_stat_activity where datname = current_database()" + which);
      if (n == "0") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return n.empty() || n[0] < '0' || n[0] > '9' ? -1 : std::stoll(n);
  }

  bool engine_in_dbms() const override { return true; }
  int32_t dbms_id() const override { return VYR_DBMS_POSTGRESQL; }
  int32_t connection_properties() const override { return 0x240006F; }
  const std::set<std::string>& unsupported() const override { return unsupported_; }

 private:
  std::set<std::string> unsupported_;
  bool manifest_read_ = false;
  // Empty until InstallEngine() has worked; StartCase() copies from it.
  std::string tpl_;
  // The running case's database, replaced by each StartCase(). Methods that send SQL to the case
  // need it set.
  std::string db_;
};

}  // namespace vyr::pg::server_bed

std::unique_ptr<vyr::testing::ServerTestBed> vyr::testing::make_server_test_bed() {
  return std::make_unique<vyr::pg::server_bed::PgServerTestBed>();
}
