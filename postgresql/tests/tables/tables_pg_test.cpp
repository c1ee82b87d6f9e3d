// User tables on the real server: the type table run as DDL, create -> describe round
// trips, the metadata creator with a PostGIS column, indexes with and without a DBTUNE
// keyword, privileges seen from a second role, and hostile or foreign names refused.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine_db.h"
#include "plain_sql_session.h"
#include "tables/pg_column_types.h"
#include "layers/pg_describe_hooks.h"
#include "statement/pg_names.h"
#include "statement/pg_dbms.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_columns.h"
#include "tables/pg_table_create.h"
#include "tables/pg_table_index.h"
#include "tables/pg_table_privileges.h"
#include "tables/pg_table_util.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/archive_record.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::pg::testing {
namespace {

// Expected values in this file are plain narrow literals, so every UTF-16 name coming back from
// the API goes through here before it is compared or printed.
std::string n8(const std::u16string& s) {
  std::string out;
  out = vyr::core::narrow(s);
  return out;
}

// Builds one column definition for a create call. The value-initialised struct leaves all other
// fields zero, and rowid_kind 3 is the same value the describe tests expect back for a column with
// no row id marked. Size 0 and digits 0 leave the choice to the type's default, and a column is
// nullable unless the last argument is 0.
DB_COLUMN_DEF col(const char16_t* name, int type, int size = 0, int digits = 0, int nullable = 1) {
  DB_COLUMN_DEF d{};
  wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type, d.size = size, d.decimal_digits = digits, d.nullable = nullable, d.rowid_kind = 3;
  return d;
}

// Holds two sessions of different roles on one test database, so a test can act as the owner and
// then look as a stranger. Checks through q run in a session of their own, so type_of and exists
// see only what editor1 has committed.
class UserTables : public EngineDbTest<1> {
 protected:
  // The base set-up has to run first because as reads the database's name from db_. The fatal
  // assertion keeps a test body from running with a session that failed to connect.
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ed1_ = as("editor1");
    ed2_ = as("editor2");
    ASSERT_TRUE(ed1_->ok() && ed2_->ok());
  }
  // Connects as the given role and fills in the instance state the table code works with,
  // including the PostGIS version and schema found on this server. The metadata test later
  // overwrites that schema name to force a failed registration.
  std::unique_ptr<Session> as(const char* user) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    DB_INSTANCE* i = s->get();
    i->open.system_tables = 1;
    i->cfg_int64types = 1;
    db_get_postgis_version(i, i->postgis_version);
    db_get_postgis_schema(i);
    return s;
  }
  // The pointer is borrowed from the session object, which keeps ownership; a test must not free
  // it or keep it beyond the fixture.
  DB_INSTANCE* e1() { return ed1_->get(); }
  DB_INSTANCE* e2() { return ed2_->get(); }
  // The server's type of a column of editor1's table.
  std::string type_of(const std::string& table, const std::string& column) {
    // The names are pasted in as literals and compared exactly, so callers pass the stored
    // lower-case form. A column that is absent or dropped gives an empty string, which several
    // tests use as their proof that it is gone.
    return q("SELECT format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
             "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = '" + table +
             "' AND a.attname = '" + column + "'");
  }
  // Counts in every schema and for every kind of relation, so it works for indexes as well as
  // tables. The answer is text: "0" for none, "1" for one, and more if two schemas hold the same
  // name.
  std::string exists(const std::string& table) { return q("SELECT count(*) FROM pg_class WHERE relname = '" + table + "'"); }

  // Members of a derived class are destroyed before those of its base, so both sessions close
  // before the base's own members go.
  std::unique_ptr<Session> ed1_, ed2_;
};

// A table's columns asked for ahead serve the next describe of that table only while no
// other statement ran on the primary since: then the describe sends no statement of its
// own and answers as it would have; for another table, after another statement (which
// here adds a column), after a drop, or for a missing table it reads as before.
TEST_F(UserTables, ColumnsAskedForAheadServeOnlyTheNextDescribeOfTheirTable) {
  // The same array serves both tables: ahead_a takes all three columns, ahead_b is created with a
  // count of 1 and so has objectid alone. A describe answered with the wrong table's rows would
  // therefore show at once.
  std::vector<DB_COLUMN_DEF> cols = {col(u"objectid", DB_CT_INTEGER, 10, 0, 0), col(u"name", DB_CT_STRING, 40),
                                     col(u"area", DB_CT_DOUBLE)};
  ASSERT_EQ(DB_table_create(e1(), u"ahead_a", int32_t(cols.size()), cols.data(), nullptr, 0), 0);
  ASSERT_EQ(DB_table_create(e1(), u"ahead_b", 1, cols.data(), nullptr, 0), 0);
  ASSERT_EQ(DB_trans_updt_commit(e1()), 0);
  // Flattens a describe into one string of name:type:size:nullable; entries, so a whole answer can
  // be compared in one step. It calls the variant that reads the DBMS directly, and frees the
  // returned array itself.
  auto describe = [&](const char16_t* table, int16_t* n, std::string* text) {
    DB_COLUMN_DEF* got = nullptr;
    int rc = DB_table_describe_from_dbms(e1(), table, nullptr, n, &got);
    text->clear();
    for (int16_t i = 0; i < *n; ++i)
      *text += n8(got[i].name) + ":" + std::to_string(got[i].type) + ":" + std::to_string(got[i].size) + ":" +
               std::to_string(got[i].nullable) + ";";
    std::free(got);
    return rc;
  };
  int16_t n = 0;
  // The reference answer, taken before the observer is installed and before anything is asked for
  // ahead. Later cases must give this same text, with or without the added column's entry at its
  // end.
  std::string plain;
  ASSERT_EQ(describe(u"ahead_a", &n, &plain), 0);
  ASSERT_EQ(n, 3);
  std::vector<std::string> sent;
  // The observer is a plain function pointer, so the lambda may capture nothing; the list it
  // appends to travels through exec_observer_ctx instead.
  e1()->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  e1()->exec_observer_ctx = &sent;
  // Recognises a column read by the catalogue table named in its text. Other statements the
  // session sends, such as those that open a transaction, do not count.
  auto own_reads = [&] {
    size_t k = 0;
    for (const std::string& t : sent) k += t.find("pg_catalog.pg_attribute") != std::string::npos;
    return k;
  };
  // The rows build on each other. The third adds a column that stays for the fourth, which is why
  // that one also has added set. In the last row even an answer without rows is used: the describe
  // returns -37 with no column read of its own.
  const struct {
    const char* what;
    const char16_t* ahead;  // nullptr: nothing asked for ahead
    const char* between;    // a statement on the primary between, "" none; "drop": a drop
    const char16_t* described;
    int rc;
    size_t own;
    bool added;  // the column the statement between adds is described
  } cases[] = {
      {"the same table", u"ahead_a", "", u"ahead_a", 0, 0, false},
      {"another table", u"ahead_b", "", u"ahead_a", 0, 1, false},
      {"a statement between", u"ahead_a", "ALTER TABLE editor1.ahead_a ADD COLUMN added integer", u"ahead_a", 0, 1,
       true},
      {"dropped", u"ahead_a", "drop", u"ahead_a", 0, 1, true},
      {"a missing table", u"ahead_none", "", u"ahead_none", -37, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    if (c.ahead) {
      EXPECT_TRUE(db_table_columns_send_ahead(e1(), c.ahead));
    }
    // This has to be tested before the non-empty branch, since "drop" is itself non-empty and
    // would otherwise be sent to the server as SQL.
    if (std::string(c.between) == "drop") {
      db_table_columns_ahead_drop(e1());
    } else if (*c.between) {
      // The ALTER runs in the session's own open transaction on the primary, so the following
      // describe can see the column without a commit, and the rows asked for earlier are out of
      // date.
      ASSERT_EQ(db_execute_direct_primary(e1(), from_utf8(c.between).c_str(), 0, 2), 0);
    }
    // Taken after the request ahead and the statement between, so neither is charged to the
    // describe. If the list holds one column read here and still one afterwards, the describe's
    // own count is 0; if it then holds two, the count is 1.
    const size_t before = own_reads();
    std::string text;
    EXPECT_EQ(describe(c.described, &n, &text), c.rc);
    EXPECT_EQ(own_reads() - before, c.own);
    if (c.rc == 0) {
      // The added column is appended last because columns come in table order; 10 is the size
      // reported for an integer and 1 says it is nullable.
      EXPECT_EQ(text, c.added ? plain + "added:" + std::to_string(DB_CT_INTEGER) + ":10:1;" : plain);
    }
    // Whether the rows were used, discarded or dropped, the request must not survive the describe,
    // or a later call could take rows of unknown age.
    EXPECT_FALSE(e1()->columns_ahead.sent) << "asked for ahead once";
    // In libpq this status means idle inside a valid transaction block. It rules out both a
    // command still in progress, whose results nobody collected, and a transaction left in the
    // failed state, which the -37 case might otherwise cause.
    EXPECT_EQ(PQtransactionStatus(e1()->primary), PQTRANS_INTRANS);
  }
  // The observer's context is a local vector while the session lives on in the fixture, so the
  // hook is taken out before the vector goes.
  e1()->exec_observer = nullptr;
}

// Every describe reads the catalogue again: a session that sent nothing since its last
// describe, its own transaction still open, sees another session's committed column at
// once (a server's request loop keeps that transaction open between requests, so rows
// kept from an earlier describe could be any age), as it sees its own.
TEST_F(UserTables, EveryDescribeReadsTheCatalogueAgain) {
  std::vector<DB_COLUMN_DEF> cols = {col(u"objectid", DB_CT_INTEGER, 10, 0, 0), col(u"name", DB_CT_STRING, 40)};
  ASSERT_EQ(DB_table_create(e1(), u"kept_a", int32_t(cols.size()), cols.data(), nullptr, 0), 0);
  ASSERT_EQ(DB_table_create(e1(), u"kept_b", 1, cols.data(), nullptr, 0), 0);
  ASSERT_EQ(DB_trans_updt_commit(e1()), 0);
  std::vector<std::string> sent;
  e1()->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  e1()->exec_observer_ctx = &sent;
  // Clears the observer however the test ends. A failing ASSERT returns from the middle of the
  // function, and the session would otherwise keep a pointer to the local list.
  struct Unobserve {
    DB_INSTANCE* inst;
    ~Unobserve() { inst->exec_observer = nullptr; }
  } unobserve{e1()};
  // Connects as editor1 too, because only the table's owner may alter it; what matters here is
  // that it is a separate session with its own transactions.
  PlainSqlSession other_session(db_->name(), "editor1");
  // The columns described, and the describe's own reads of the catalogue.
  auto describe = [&](const char16_t* table, size_t* reads) {
    // Emptying the list first makes the count below cover this one call, so no difference between
    // before and after is needed.
    sent.clear();
    DB_COLUMN_DEF* got = nullptr;
    int16_t n = 0;
    std::string text;
    EXPECT_EQ(DB_table_describe_from_dbms(e1(), table, nullptr, &n, &got), 0);
    for (int16_t i = 0; i < n; ++i) text += n8(got[i].name) + ":" + std::to_string(got[i].type) + ";";
    std::free(got);
    *reads = 0;
    for (const std::string& t : sent) *reads += t.find("pg_catalog.pg_attribute") != std::string::npos;
    return text;
  };
  // The expected answers grow as the cases add columns: a, then added, then other. The case table
  // stores pointers into these strings, so they must be declared before it and outlive the loop.
  const std::string a = "objectid:" + std::to_string(DB_CT_INTEGER) + ";name:" + std::to_string(DB_CT_STRING) + ";";
  const std::string b = "objectid:" + std::to_string(DB_CT_INTEGER) + ";";
  const std::string added = a + "added:" + std::to_string(DB_CT_INTEGER) + ";";
  const std::string other = added + "other:" + std::to_string(DB_CT_INTEGER) + ";";
  // The order of the rows matters, since each ALTER stays in effect for the rows after it. A read
  // count of 1 in every row, even for an unchanged table asked for twice running, is what shows
  // that no rows are kept.
  const struct {
    const char* what;
    const char* between;  // "P: sql" on the primary, "S: sql" on the secondary, "commit", "user", "other: sql"
    const char16_t* table;
    const char* columns;
    size_t reads;
  } cases[] = {
      {"a first describe", "", u"kept_a", a.c_str(), 1},
      {"the same table again", "", u"kept_a", a.c_str(), 1},
      {"another table", "", u"kept_b", b.c_str(), 1},
      {"back to the first", "", u"kept_a", a.c_str(), 1},
      {"a statement on the primary", "P: ALTER TABLE editor1.kept_a ADD COLUMN added integer", u"kept_a",
       added.c_str(), 1},
      {"a statement on the secondary", "S: SELECT 1", u"kept_a", added.c_str(), 1},
      {"another session's column, nothing of ours between", "other: ALTER TABLE editor1.kept_a ADD COLUMN other integer",
       u"kept_a", other.c_str(), 1},
      {"in a user transaction", "user", u"kept_a", other.c_str(), 1},
      {"in it again", "", u"kept_a", other.c_str(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string between = c.between;
    size_t reads_before = 0;
    // rfind with position 0 matches only at the start, so it tests for a prefix. The length cut
    // off follows the prefix: 3 characters for "P: " and "S: ", 7 for "other: ".
    if (between.rfind("P: ", 0) == 0) {
      ASSERT_EQ(db_execute_direct_primary(e1(), from_utf8(between.substr(3)).c_str(), 0, 0), 0);
    } else if (between.rfind("S: ", 0) == 0) {
      ASSERT_EQ(db_execute_direct_secondary(e1(), from_utf8(between.substr(3)).c_str(), 0, 0), 0);
    } else if (between.rfind("other: ", 0) == 0) {
      ASSERT_EQ(db_trans_commit(e1()), 0);  // the session's own ALTER, whose lock would hold the other's back
      // This describe gives the session an open transaction and a fresh answer that it could
      // wrongly repeat. It must still lack the other column; the one after the other session's
      // ALTER must have it, although this session sent nothing in between.
      ASSERT_EQ(describe(c.table, &reads_before), added);  // a new transaction, nothing sent since
      ASSERT_EQ(other_session.value(between.substr(7)), "");
    } else if (between == "user") {
      // The user transaction stays open across the last two rows, so the second describes the
      // table again inside it. It is closed only after the loop.
      ASSERT_EQ(DB_trans_user_start(e1()), 0);
    }
    size_t reads = 0;
    EXPECT_EQ(describe(c.table, &reads), c.columns);
    EXPECT_EQ(reads, c.reads);
  }
  e1()->exec_observer = nullptr;
  // Ends the transaction begun by the "user" row; the two calls have to stay paired if rows are
  // moved or removed.
  ASSERT_EQ(DB_trans_user_commit(e1()), 0);
}

// Inside a server, a describe of a registered table first runs the server's hook, whose
// column registry sync describes the table from the catalogue: the call's own describe
// takes those rows, so one call reads the catalogue once, and answers for the caller's
// registration (none here: no row id marked) as a call without the hook would. The next
// call reads it again and sees another session's committed column.
TEST_F(UserTables, ADescribeAfterTheRegistrysSyncReadsTheCatalogueOnce) {
  std::vector<DB_COLUMN_DEF> cols = {col(u"objectid", DB_CT_INTEGER, 10, 0, 0), col(u"name", DB_CT_STRING, 40)};
  ASSERT_EQ(DB_table_create(e1(), u"synced_a", int32_t(cols.size()), cols.data(), nullptr, 0), 0);
  ASSERT_EQ(DB_trans_updt_commit(e1()), 0);
  // Registers objectid as the table's row id column. The describe below must nevertheless report
  // rowid_kind as for an unregistered table, because the caller passes no registration.
  ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (registration_id, database_name, owner, table_name, rowid_column, "
              "object_flags, registration_date) VALUES (51, current_database(), 'editor1', 'synced_a', 'objectid', " +
              std::to_string(DB_REG_ROWID_COLUMN) + ", 1700000000)"),
            "");
  std::vector<std::string> sent;
  DB_INSTANCE* inst = e1();
  inst->exec_observer = [](void* ctx, PGconn*, const char* sql) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
  };
  inst->exec_observer_ctx = &sent;
  // The server's hook: the registry's records of the table, synced with the catalogue.
  DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  // The server context is handed back as the first argument of the hook, which is how the hook,
  // unable to capture anything, finds the instance again.
  hooks.server_context = inst;
  // The hook works on the same instance as the describe that calls it, so its own catalogue read
  // lands in the same list of sent statements. Without sharing, one call would show two reads.
  hooks.column_defs_hook = [](void* ctx, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* n) -> int32_t {
    return DB_registered_columns_get_list(static_cast<DB_INSTANCE*>(ctx), table, out, n);
  };
  // Records given out by the hook come back here once the caller is done with them, and are
  // released as one block.
  hooks.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* records) { std::free(records); };
  // Puts the instance back to having no hooks and no observer on every way out, including a failed
  // ASSERT, since the fixture's session outlives the locals used here.
  struct Unhook {
    DB_INSTANCE* inst;
    ~Unhook() {
      inst->exec_observer = nullptr;
      inst->common.hooks.column_defs_hook = nullptr;
      inst->common.hooks.column_defs_release = nullptr;
      inst->common.hooks.server_context = nullptr;
    }
  } unhook{inst};
  PlainSqlSession other_session(db_->name(), "editor1");
  // Goes through DB_table_describe, the entry that runs the server's hook, unlike the helpers in
  // the two tests above. The text carries rowid_kind, so a row id mark leaking in from the
  // registry's records would change it.
  auto describe = [&](size_t* reads) {
    sent.clear();
    DB_COLUMN_DEF* got = nullptr;
    int16_t n = 0;
    std::string text;
    EXPECT_EQ(DB_table_describe(inst, u"editor1.synced_a", nullptr, &n, &got), 0);
    for (int16_t i = 0; i < n; ++i)
      text += n8(got[i].name) + ":" + std::to_string(got[i].type) + ":" + std::to_string(got[i].rowid_kind) + ";";
    std::free(got);
    *reads = 0;
    for (const std::string& t : sent) *reads += t.find("pg_catalog.pg_attribute") != std::string::npos;
    return text;
  };
  // The answer of a describe without the hook.
  DB_COLUMN_DEF* plain = nullptr;
  int16_t plain_n = 0;
  // Skips the hook by asking the DBMS variant directly, which makes it the yardstick for the
  // hooked call. It is read from the server, not written out, so the two paths are compared with
  // each other.
  ASSERT_EQ(DB_table_describe_from_dbms(inst, u"editor1.synced_a", nullptr, &plain_n, &plain), 0);
  std::string expected;
  for (int16_t i = 0; i < plain_n; ++i)
    expected += n8(plain[i].name) + ":" + std::to_string(plain[i].type) + ":" + std::to_string(plain[i].rowid_kind) + ";";
  std::free(plain);
  // Guards the yardstick itself: two empty answers would also be equal.
  ASSERT_EQ(plain_n, 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first call" : "after another session's column");
    if (round == 1) {
      // Ending the transaction releases whatever locks it still holds on the table. ALTER TABLE
      // needs an exclusive lock, and the test would hang if this session held one against it.
      ASSERT_EQ(db_trans_commit(inst), 0);  // the column's ALTER waits for no lock of ours
      ASSERT_EQ(other_session.value("ALTER TABLE editor1.synced_a ADD COLUMN added integer"), "");
      // The new column is not a row id either, so its rowid_kind is 3 like the rest.
      expected += "added:" + std::to_string(DB_CT_INTEGER) + ":3;";
    }
    size_t reads = 0;
    EXPECT_EQ(describe(&reads), expected);
    // The hook's sync and the call's describe both need the columns, so without reuse this would
    // be 2. In the second round 0 would mean that rows survived from the first.
    EXPECT_EQ(reads, 1u) << "the sync's rows serve the call's describe";
    // The sharing lasts for one call only; left open, it could feed the next describe with old
    // rows.
    EXPECT_FALSE(inst->describe_call.open);
  }
}

// Each row makes a one-column table and compares the server's type, or the refusal. Size and
// digits can change the type: a float of 5,2 becomes numeric(5,2) while 7,2 is refused, and a
// string of 10485760 becomes text while the wide string of that size stays character varying. In
// this table -56 goes with sizes or digits the type does not take, -53 with types that cannot be
// made this way.
TEST_F(UserTables, TypeTable_EachClientTypeBecomesItsServerTypeOrIsRefused) {
  struct Case {
    int type, size, digits;
    const char* server;  // format_type of the made column; "" when refused
    int rc;
  } cases[] = {
      {DB_CT_SMALLINT, 0, 0, "smallint", 0},
      {DB_CT_SMALLINT, 6, 0, "", -56},
      {DB_CT_SMALLINT, 5, 1, "", -56},
      {DB_CT_INTEGER, 10, 0, "integer", 0},
      {DB_CT_INTEGER, 12, 0, "", -56},
      {DB_CT_INTEGER, 4, 0, "", -56},
      {DB_CT_FLOAT, 0, 0, "real", 0},
      {DB_CT_FLOAT, 5, 2, "numeric(5,2)", 0},
      {DB_CT_FLOAT, 7, 2, "", -56},
      {DB_CT_FLOAT, 5, 0, "", -56},
      {DB_CT_DOUBLE, 0, 0, "double precision", 0},
      {DB_CT_DOUBLE, 12, 0, "numeric(12,0)", 0},
      {DB_CT_DOUBLE, 8, 2, "numeric(8,2)", 0},
      {DB_CT_DOUBLE, 8, 0, "", -56},
      {DB_CT_DOUBLE, 6, 2, "", -56},
      {DB_CT_STRING, 0, 0, "character varying(255)", 0},
      {DB_CT_STRING, 40, 0, "character varying(40)", 0},
      {DB_CT_STRING, 10485760, 0, "text", 0},
      {DB_CT_STRING, 0, 2, "", -56},
      {DB_CT_NSTRING, 10485760, 0, "character varying(10485760)", 0},
      {DB_CT_NSTRING, -1, 0, "", -56},
      {DB_CT_BLOB, 0, 0, "bytea", 0},
      {DB_CT_DATE, 0, 0, "timestamp without time zone", 0},
      {DB_CT_XML, 0, 0, "xml", 0},
      {DB_CT_INT64, 19, 0, "bigint", 0},
      {DB_CT_INT64, 9, 0, "", -56},
      {DB_CT_INT64, 19, 1, "", -56},
      {DB_CT_UUID, 0, 0, "character varying(38)", 0},
      {DB_CT_CLOB, 0, 0, "text", 0},
      {DB_CT_NCLOB, 0, 0, "text", 0},
      {DB_CT_SHAPE, 0, 0, "", -53},
      {DB_CT_RASTER, 0, 0, "", -53},
      {40, 0, 0, "", -53},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Tables are numbered by row, starting at tt0. The check after the loop names tt27, which is
    // the UUID row, so adding or removing a row above that one means changing the name there too.
    std::string table = "tt" + std::to_string(n++);
    DB_COLUMN_DEF d = col(u"v", c.type, c.size, c.digits);
    std::u16string name = from_utf8(table);
    SCOPED_TRACE(table + " type " + std::to_string(c.type) + " size " + std::to_string(c.size));
    EXPECT_EQ(DB_table_create(e1(), name.c_str(), 1, &d, nullptr, 0), c.rc);
    // Checked for refusals as well: an error code alone would not show that no table was left
    // behind. For a success the "1" also shows that the create was committed, since the question
    // comes from another session.
    EXPECT_EQ(exists(table), c.rc == 0 ? "1" : "0");
    if (c.rc == 0) {
      EXPECT_EQ(type_of(table, "v"), c.server);
    }
  }
  // The UUID column defaults to the nil id.
  EXPECT_EQ(q("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'tt27')"),
            "'{00000000-0000-0000-0000-000000000000}'::character varying");
}

// The main road: every client type and a PostGIS column, described back, indexed,
// SELECT granted to a second role that then sees exactly that.
TEST_F(UserTables, CreateDescribeIndexGrant_SecondRoleSeesExactlyTheGrant) {
  // The fill factors differ on purpose: 90 belongs to the table's storage and 60 to the index's. A
  // mix-up of the two parameters would show in the reloptions read below.
  q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES ('PARCELS', 'GEOMETRY_STORAGE', "
    "'PG_GEOMETRY'), ('PARCELS', 'B_WITH_OIDS', '1'), ('PARCELS', 'B_STORAGE', 'WITH (fillfactor = 90)'), "
    "('PARCELS', 'B_INDEX_USER', 'WITH (fillfactor = 60)')");
  // ObjectId and guid are the two columns that may not be null, and the mixed case of ObjectId
  // checks folding. The last column names no storage itself; GEOMETRY_STORAGE of the PARCELS
  // keyword decides it, and it is described back as a shape.
  std::vector<DB_COLUMN_DEF> cols = {
      col(u"ObjectId", DB_CT_INTEGER, 10, 0, 0), col(u"small", DB_CT_SMALLINT, 5), col(u"ratio", DB_CT_FLOAT),
      col(u"area", DB_CT_DOUBLE),          col(u"name", DB_CT_STRING, 40),      col(u"photo", DB_CT_BLOB),
      col(u"surveyed", DB_CT_DATE),       col(u"doc", DB_CT_XML, 2147483647),  col(u"big", DB_CT_INT64, 19),
      col(u"guid", DB_CT_UUID, 38, 0, 0), col(u"notes", DB_CT_CLOB),           col(u"label", DB_CT_NSTRING, 30),
      col(u"remarks", DB_CT_NCLOB),       col(u"shape", DB_CT_SHAPE_BY_KEYWORD),
  };
  ASSERT_EQ(DB_table_create(e1(), u"Parcels", int32_t(cols.size()), cols.data(), u"PARCELS", 0), 0);
  EXPECT_EQ(q("SELECT reloptions::text FROM pg_class WHERE oid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'parcels')"), "{fillfactor=90}");
  // WITH OIDS is ignored, said once.
  ASSERT_EQ(DB_table_create(e1(), u"parcels2", 1, cols.data(), u"PARCELS", 0), 0);
  // Two tables were created with the keyword by now, so a message for each create would give 2.
  EXPECT_EQ(ed1_->log_lines({"WITH_OIDS"}).size(), 1u);

  int16_t n = 0;
  DB_COLUMN_DEF* got = nullptr;
  ASSERT_EQ(DB_table_describe(e1(), u"parcels", nullptr, &n, &got), 0);
  // What the catalogue can tell: the wide string types read as strings, UUIDs as their text.
  struct Want {
    // Some types do not survive the round trip. The guid column goes in as a UUID, is stored as
    // character varying(38), and so comes back as a string of 38; label goes in as a wide string
    // of 30 and comes back as a plain one.
    const char* name;
    int type, size, digits, nullable;
  } want[] = {
      {"objectid", DB_CT_INTEGER, 10, 0, 0}, {"small", DB_CT_SMALLINT, 5, 0, 1}, {"ratio", DB_CT_FLOAT, 0, 0, 1},
      {"area", DB_CT_DOUBLE, 0, 0, 1},       {"name", DB_CT_STRING, 40, 0, 1},   {"photo", DB_CT_BLOB, 0, 0, 1},
      {"surveyed", DB_CT_DATE, 0, 0, 1},     {"doc", DB_CT_XML, 2147483647, 0, 1}, {"big", DB_CT_INT64, 19, 0, 1},
      {"guid", DB_CT_STRING, 38, 0, 0},      {"notes", DB_CT_CLOB, 0, 0, 1},     {"label", DB_CT_STRING, 30, 0, 1},
      {"remarks", DB_CT_CLOB, 0, 0, 1},      {"shape", DB_CT_SHAPE, 0, 0, 1},
  };
  // Must be fatal, because the loop below indexes want by the returned count and a longer answer
  // would run past its end.
  ASSERT_EQ(n, int16_t(sizeof want / sizeof want[0]));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(n8(got[i].name), want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].size, want[i].size);
    EXPECT_EQ(got[i].decimal_digits, want[i].digits);
    EXPECT_EQ(got[i].nullable, want[i].nullable);
    EXPECT_EQ(got[i].rowid_kind, 3);
  }
  std::free(got);

  // Indexes: one with the keyword's storage, one without.
  DB_INDEX_DESC ix[2] = {};
  // The descriptors only point at these arrays, so they have to stay alive until both create calls
  // are done.
  VYRWCHAR names1[2][DB_INDEX_COLUMN_LEN] = {u"name", u"area"};
  VYRWCHAR names2[1][DB_INDEX_COLUMN_LEN] = {u"objectid"};
  ix[0].column_count = 2, ix[0].column_names = names1, wcopy(ix[0].index_name, DB_INDEX_NAME_LEN, u"parcels_name_ix");
  ix[1].column_count = 1, ix[1].column_names = names2, ix[1].unique = 1;
  // An index name may carry its owner. The catalogue holds the bare name, which is what the
  // describe below returns.
  wcopy(ix[1].index_name, DB_INDEX_NAME_LEN, u"editor1.parcels_oid_uk");
  ASSERT_EQ(DB_table_create_indexes(e1(), u"parcels", 1, &ix[0], u"PARCELS", 0), 0);
  ASSERT_EQ(DB_table_create_indexes(e1(), u"parcels", 1, &ix[1], nullptr, 0), 0);
  EXPECT_EQ(q("SELECT reloptions::text FROM pg_class WHERE relname = 'parcels_name_ix'"), "{fillfactor=60}");
  // Without a keyword the index gets no storage clause, so the column is null, not an empty list;
  // "t" is the server's text for true.
  EXPECT_EQ(q("SELECT reloptions IS NULL FROM pg_class WHERE relname = 'parcels_oid_uk'"), "t");
  int32_t count = 0;
  DB_INDEX_DESC* desc = nullptr;
  ASSERT_EQ(DB_table_describe_indexes(e1(), u"parcels", &count, &desc), 0);
  ASSERT_EQ(count, 2);  // ordered by name
  EXPECT_EQ(n8(desc[0].index_name), "parcels_name_ix");
  EXPECT_EQ(desc[0].unique, 0);
  ASSERT_EQ(desc[0].column_count, 2);
  EXPECT_EQ(n8(desc[0].column_names[0]), "name");
  EXPECT_EQ(n8(desc[0].column_names[1]), "area");
  EXPECT_EQ(n8(desc[1].index_name), "parcels_oid_uk");
  EXPECT_EQ(desc[1].unique, 1);
  // The descriptions own their column name lists as well, so the array goes back through its
  // matching release function, not through free.
  db_free_index_descriptions(count, desc);
  VYRWCHAR owner_table[DB_INDEX_NAME_LEN] = {};
  EXPECT_EQ(DB_table_get_name_from_index_name(e1(), u"parcels_oid_uk", owner_table), 0);
  EXPECT_EQ(n8(owner_table), "parcels");

  // Before the grant editor2 sees nothing and cannot describe the table.
  int32_t mask = -1;
  // The mask starts at -1, so a 0 afterwards was written by the call and is not a leftover.
  EXPECT_EQ(DB_table_get_user_permissions(e2(), u"editor2", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, 0);
  // For a role without any privilege the table answers with -37, the same code as one that does
  // not exist.
  EXPECT_EQ(DB_table_describe(e2(), u"editor1.parcels", nullptr, &n, &got), -37);
  ASSERT_EQ(db_grant_revoke(e1(), "SELECT", "editor1.parcels", db_grantee_sql(e1(), u"editor2").c_str(), 1), 0);
  EXPECT_EQ(DB_table_get_user_permissions(e2(), u"editor2", u"editor1.parcels", &mask), 0);
  // SELECT alone is 2. The owner's mask below is 30, which is 2 + 4 + 8 + 16, so it holds this bit
  // and three more.
  EXPECT_EQ(mask, 2);
  EXPECT_EQ(DB_table_get_user_permissions(e1(), u"editor2", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, 2) << n8(e1()->common.xerr.message);
  EXPECT_EQ(DB_table_get_user_permissions(e1(), u"editor1", u"parcels", &mask), 0);
  EXPECT_EQ(mask, 30);
  // The grant went to editor2 by name, so PUBLIC still has none and gets the no-privilege code
  // -25.
  EXPECT_EQ(db_table_get_grantee_privileges(e1(), u"PUBLIC", u"parcels", &mask, 1), -25);
  ASSERT_EQ(DB_table_describe(e2(), u"editor1.parcels", nullptr, &n, &got), 0);
  EXPECT_EQ(n, 14);
  std::free(got);
  int32_t global = 0;
  EXPECT_EQ(db_user_get_global_privileges(e2(), &global), 0);
  // Only the one bit is tested, since this test does not fix what other global privileges the role
  // has.
  EXPECT_TRUE(global & 2);
  // The grant on the table brings no usage of the schema it lies in: editor2 can describe
  // editor1.parcels by now and is still refused here. The vyr schema is open to everybody.
  EXPECT_EQ(db_schema_check_usage(e2(), u"editor1", u"editor2"), -25);
  EXPECT_EQ(db_schema_check_usage(e2(), u"vyr", u"editor2"), 0);
  EXPECT_EQ(db_schema_check_usage(e2(), u"vyr", u"public"), 0);

  // Takes the same bit that the mask reported, 2 for SELECT, and leaves editor2 with nothing
  // again.
  ASSERT_EQ(db_table_revoke(e1(), u"parcels", 2, u"editor2"), 0);
  EXPECT_EQ(DB_table_get_user_permissions(e2(), u"editor2", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, 0);

  // The owner and the list.
  VYRWCHAR owner[33] = {};
  // Asked after the revoke, so finding a table's owner needs no privilege on it; only a table that
  // does not exist gives -37.
  EXPECT_EQ(DB_table_get_owner(e2(), u"editor1.parcels", owner), 0);
  EXPECT_EQ(n8(owner), "editor1");
  EXPECT_EQ(DB_table_get_owner(e2(), u"editor1.nosuch", owner), -37);
  int32_t listed = 0;
  VYRWCHAR** list = nullptr;
  ASSERT_EQ(DB_table_list(e1(), 2 | 8, nullptr, &listed, &list), 0);
  std::vector<std::string> seen;
  // Each name is a block of its own, freed as soon as it is copied, and the array of pointers is
  // freed after the loop.
  for (int i = 0; i < listed; ++i) seen.push_back(n8(list[i])), std::free(list[i]);
  std::free(list);
  // Listed names are fully qualified as database.owner.table, hence the database's name in front.
  EXPECT_NE(std::find(seen.begin(), seen.end(), db_->name() + ".editor1.parcels"), seen.end());
  // The system's own tables must stay out of a list of user tables.
  for (const std::string& s : seen) EXPECT_EQ(s.find(".vyr."), std::string::npos) << s;
}

// One table carries a column for each feature: a unique one, one with a default, a PostGIS one and
// a serial one. The same metadata is then altered a field at a time, so each refusal can be put
// down to the field just changed.
TEST_F(UserTables, MetadataCreate_DefaultsUniquePrimaryKeyAndPostgisColumn) {
  DB_COLUMN_METADATA c[5] = {};
  auto set = [](DB_COLUMN_METADATA& m, const char16_t* name, int type, int size, int nullable) {
    wcopy(m.name, DB_METADATA_NAME_LEN, name);
    m.column_type = type, m.size = size, m.nullable = nullable;
  };
  set(c[0], u"objectid", DB_CT_INTEGER, 10, 0);
  set(c[1], u"code", DB_CT_STRING, 12, 1);
  c[1].unique = 1;
  set(c[2], u"status", DB_CT_SMALLINT, 0, 1);
  std::u16string def = u"7";
  // The struct holds a pointer into the string's own buffer, so def must outlive every call that
  // uses c[2]. It is put back after the refused text further down.
  c[2].default_text = def.data();
  set(c[3], u"shape", DB_CT_SHAPE, 0, 1);
  c[3].spatial_kind = DB_SPATIAL_KIND_POSTGIS;
  c[3].shape_flags = PG_SHAPE_POINTS | PG_SHAPE_HAS_Z;
  set(c[4], u"id2", DB_CT_INTEGER, 0, 1);
  c[4].serial = 1;
  VYRWCHAR pk[1][DB_METADATA_NAME_LEN] = {u"objectid"};
  DB_TABLE_METADATA md{};
  wcopy(md.owner, DB_METADATA_NAME_LEN, u"editor1");
  wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"wells");
  wcopy(md.pk_constraint, DB_METADATA_TABLE_LEN, u"wells_pk");
  md.column_count = 5, md.columns = c, md.pk_column_count = 1, md.pk_columns = pk;
  QO_LAYER layer{};
  ASSERT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), 0) << n8(e1()->common.xerr.message);
  // The column was declared with Z and without M. Masking both and comparing with Z checks that
  // the one is set and the other is not.
  EXPECT_EQ(layer.eflags & (PG_SHAPE_HAS_Z | PG_SHAPE_HAS_M), PG_SHAPE_HAS_Z);
  // Registered without a type modifier, and without the dimension and type checks.
  EXPECT_EQ(type_of("wells", "shape"), "geometry");
  PlainSqlSession owner(db_->name(), "editor1");
  EXPECT_EQ(owner.value("SELECT f_geometry_column FROM public.geometry_columns WHERE f_table_schema = 'editor1' AND "
                        "f_table_name = 'wells'"),
            "shape");
  EXPECT_EQ(q("SELECT count(*) FROM pg_constraint WHERE conrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND conname IN "
              "('enforce_dims_shape', 'enforce_geotype_shape')"),
            "0");
  EXPECT_EQ(q("SELECT conname FROM pg_constraint WHERE conrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND contype = 'p'"),
            "wells_pk");
  // The primary key has type 'p' and is not counted here, so the one unique constraint comes from
  // the code column.
  EXPECT_EQ(q("SELECT count(*) FROM pg_constraint WHERE conrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND contype = 'u'"), "1");
  EXPECT_EQ(q("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid "
              "AND a.attnum = d.adnum WHERE d.adrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND a.attname = 'status'"),
            "7");
  // SERIAL is shorthand, not a type: the server creates an integer column with a sequence default,
  // and integer is what the catalogue shows.
  EXPECT_EQ(type_of("wells", "id2"), "integer");  // SERIAL

  // A client default that is more than one expression is refused before any DDL.
  std::u16string evil = u"0); DROP TABLE editor1.wells; --";
  // Pasted behind DEFAULT, this text would close the column list after the 0, drop the table made
  // above and comment out the rest. Hence the check below that wells still exists.
  c[2].default_text = evil.data();
  // A new table name is needed, or the create could fail merely because wells is already there.
  wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"wells2");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), -66);
  EXPECT_EQ(exists("wells2"), "0");
  EXPECT_EQ(exists("wells"), "1");
  // With a good default again, the only thing wrong in the next call is the PostGIS schema.
  c[2].default_text = def.data();

  // A failed spatial registration leaves no table behind.
  wcopy(e1()->postgis_schema, PG_POSTGIS_SCHEMA_LEN, u"nosuch");
  // The table's columns are all valid here, so the failure comes from registering the shape in a
  // schema that does not exist. The table has to be undone with it.
  EXPECT_NE(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), 0);
  EXPECT_EQ(exists("wells2"), "0");

  // Owner checks: another user's name, or a table name of another owner.
  EXPECT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor2", &md, &layer), -9);
  wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"editor2.wells3");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), -453);

  // Adding a nullable serial column leaves it nullable; removing its serial default.
  DB_COLUMN_METADATA extra{};
  set(extra, u"seq", DB_CT_INT64, 12, 1);
  // In PostgreSQL a SERIAL column is NOT NULL by definition, so a nullable one needs extra work;
  // attnotnull must read "f" afterwards.
  extra.serial = 1;
  ASSERT_EQ(DB_table_add_column_with_metadata(e1(), u"wells", &extra), 0);
  EXPECT_EQ(q("SELECT attnotnull FROM pg_attribute WHERE attrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND attname = 'seq'"), "f");
  DB_COLUMN_METADATA plain = extra;
  plain.serial = 0;
  // The first definition is the present one, the second the wanted one. Turning a plain column
  // into a serial one is refused with -296, while the opposite direction works and removes the
  // column's default.
  EXPECT_EQ(DB_table_alter_column_with_metadata(e1(), u"wells", &plain, &extra), -296);
  ASSERT_EQ(DB_table_alter_column_with_metadata(e1(), u"wells", &extra, &plain), 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = "
              "d.adnum WHERE d.adrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND a.attname = 'seq'"),
            "0");
}

TEST_F(UserTables, Indexes_RefusedTextsDuplicatesAndDrops) {
  DB_COLUMN_DEF cols[2] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 20)};
  ASSERT_EQ(DB_table_create(e1(), u"t", 2, cols, nullptr, 0), 0);
  // The columns are given as one text, which may hold several names and a direction. The same text
  // is read back further down.
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_ab", u"a, b DESC", 0, nullptr, 0), 0);
  // The name is taken, which gives -63 even though the columns differ from those of the existing
  // index.
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_ab", u"a", 0, nullptr, 0), -63);
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_x", u"a); DROP TABLE editor1.t; --", 0, nullptr, 0), -322);
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_y", u"a", 0, u"NOSUCH", 0), -87);
  // The access method is a separate piece of text that ends up in the DDL, so it is checked as
  // well: anything beyond a single method name is refused.
  EXPECT_EQ(db_table_create_index_by_config_string(e1(), u"t", u"a", 0, u"t_w", nullptr, 0, u"gist; drop", nullptr,
                                                   nullptr, nullptr),
            -66);
  // Passes method, storage and predicate each on its own. The definition read back is the server's
  // own spelling, so the fill factor appears in quotes and the predicate in parentheses.
  EXPECT_EQ(db_table_create_index_by_config_string(e1(), u"t", u"b", 0, u"t_b", nullptr, 0, u"btree",
                                                   u"WITH (fillfactor = 70)", nullptr, u"a > 0"),
            0);
  EXPECT_EQ(q("SELECT pg_get_indexdef((SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 't_b'))"),
            "CREATE INDEX t_b ON editor1.t USING btree (b) WITH (fillfactor='70') WHERE (a > 0)");
  EXPECT_EQ(exists("t"), "1");
  std::u16string key;
  int32_t unique = -1;
  EXPECT_EQ(db_table_get_index_columns(e1(), u"t", u"t_ab", &key, &unique), 0);
  EXPECT_EQ(n8(key), "a, b DESC");
  EXPECT_EQ(unique, 0);
  EXPECT_EQ(DB_table_drop_index(e1(), u"t", u"t_ab"), 0);
  EXPECT_EQ(DB_table_drop_index(e1(), u"t", u"t_ab"), -64);
  // Starting from a dropped index, reading its columns gives the same -64 as dropping it a second
  // time.
  EXPECT_EQ(db_table_get_index_columns(e1(), u"t", u"t_ab", &key, &unique), -64);

  // A failure in a batch removes the indexes the batch made.
  DB_INDEX_DESC ix[2] = {};
  VYRWCHAR a[1][DB_INDEX_COLUMN_LEN] = {u"a"};
  VYRWCHAR bad[1][DB_INDEX_COLUMN_LEN] = {u"nosuch"};
  // The order is what makes the test: t_a1 is valid and built first, then t_a2 fails on its
  // missing column. The first index must be gone afterwards, so the whole batch counts as one
  // step.
  ix[0].column_count = 1, ix[0].column_names = a, wcopy(ix[0].index_name, DB_INDEX_NAME_LEN, u"t_a1");
  ix[1].column_count = 1, ix[1].column_names = bad, wcopy(ix[1].index_name, DB_INDEX_NAME_LEN, u"t_a2");
  EXPECT_NE(DB_table_create_indexes(e1(), u"t", 2, ix, nullptr, 0), 0);
  EXPECT_EQ(exists("t_a1"), "0");
}

TEST_F(UserTables, Names_QuotedFoldedOrRefused) {
  DB_COLUMN_DEF c = col(u"v", DB_CT_INTEGER);
  struct Case {
    // The length rows sit on PostgreSQL's limit of 63 bytes for an identifier. A name of 64 would
    // be cut short by the server without an error, so it must be refused beforehand. In the made
    // field an empty text goes with a refusal, and nullptr means only the return code is checked.
    std::u16string table;
    int rc;
    const char* made;
  } cases[] = {
      {u"UpperCase", 0, "uppercase"},
      {u"\"Quoted\"", 0, "quoted"},
      {u"a\"b", -322, ""},
      {u"t; DROP TABLE editor1.x", -322, ""},
      {u"it's", -322, ""},
      {std::u16string(63, u'n'), 0, nullptr},
      {std::u16string(64, u'n'), -322, ""},
      {std::u16string(129, u'n'), -322, ""},
      {u"editor2.stolen", -453, ""},
      {u"otherdb.editor1.t", -162, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(n8(k.table));
    EXPECT_EQ(DB_table_create(e1(), k.table.c_str(), 1, &c, nullptr, 0), k.rc);
    // Looks for the stored form: UpperCase is found as uppercase, and the quoted name is found as
    // quoted, so double quotes around a name do not preserve its case.
    if (k.made && *k.made) {
      EXPECT_EQ(exists(k.made), "1");
    }
  }
  // The refused name would have shown up here had the owner part been dropped and the rest used.
  EXPECT_EQ(exists("stolen"), "0");
  DB_COLUMN_DEF bad = col(u"v;drop", DB_CT_INTEGER);
  // Column names are held to the same rule as table names, with the same code.
  EXPECT_EQ(DB_table_create(e1(), u"t2", 1, &bad, nullptr, 0), -322);
  EXPECT_EQ(exists("t2"), "0");
  // A user whose current schema is not its own may not create.
  ASSERT_EQ(db_sql_run(e1(), "SET search_path = public", 0, 0), 0);
  // SET changes only the server's side, so the instance's own copy of the schema name is emptied
  // along with it; otherwise it would still say editor1.
  e1()->open.current_schema[0] = 0;
  EXPECT_EQ(DB_table_create(e1(), u"t3", 1, &c, nullptr, 0), -453);
  // A second role cannot describe or index a table it may not read.
  EXPECT_EQ(DB_table_create_index(e2(), u"editor1.uppercase", u"ix", u"v", 0, nullptr, 0) != 0, true);
  // The call above only has to fail with some code, so this is the check that really counts.
  EXPECT_EQ(exists("ix"), "0");
}

// The oid of one of editor1's tables, for catalogue checks.
std::string rel(const std::string& table) {
  // A subquery in parentheses that can stand wherever SQL expects an oid. It finds indexes as well
  // as tables, and yields null for an unknown name, so a comparison with it matches no row.
  return "(SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' "
         "AND c.relname = '" + table + "')";
}

TEST_F(UserTables, AddColumn_TypesNullabilityKeywordsAndRefusals) {
  DB_COLUMN_DEF a = col(u"a", DB_CT_INTEGER);
  ASSERT_EQ(DB_table_create(e1(), u"t", 1, &a, nullptr, 0), 0);
  // The two differ in nullability, since the add has to carry that over just as a create does:
  // guid may be null, code may not.
  DB_COLUMN_DEF guid = col(u"Guid", DB_CT_UUID, 38, 0, 1), code = col(u"code", DB_CT_STRING, 12, 0, 0);
  ASSERT_EQ(DB_table_add_column(e1(), u"t", &guid, nullptr), 0);
  // A bare name and one with its owner reach the same table.
  ASSERT_EQ(DB_table_add_column(e1(), u"editor1.t", &code, nullptr), 0);
  EXPECT_EQ(type_of("t", "guid"), "character varying(38)");
  // The condition attnum > 1 leaves out column a, which has number 1, and the system columns,
  // whose numbers are negative.
  EXPECT_EQ(q("SELECT string_agg(attname || '=' || attnotnull, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = " +
              rel("t") + " AND attnum > 1"),
            "guid=false,code=true");

  q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES ('XMLKW', 'XML_COLUMN_STORAGE', "
    "'VYR_XML')");
  // Only the keyword is filled in, because it is what ties the added column to the XMLKW storage
  // rules.
  DB_REGINFO reg{};
  wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"XMLKW");
  DB_COLUMN_DEF doc = col(u"doc", DB_CT_XML), big = col(u"big", DB_CT_INT64, 19);
  struct Case {
    const char* what;
    const char16_t* table;
    DB_COLUMN_DEF column;
    const DB_REGINFO* reg;
    int rc;
  } cases[] = {
      {"native XML refused by the keyword", u"t", doc, &reg, -53},
      {"keyword that does not exist", u"t", big, nullptr, 0},
      {"bad column name", u"t", col(u"x; drop table t", DB_CT_INTEGER), nullptr, -322},
      {"bad table name", u"t\"; drop", big, nullptr, -322},
      {"another database", u"otherdb.editor1.t", big, nullptr, -162},
      {"size the type cannot take", u"t", col(u"s", DB_CT_SMALLINT, 9), nullptr, -56},
  };
  // The second row's registration does not exist yet when the table is written, so its pointer and
  // its expected code are patched in here. The index 1 must keep pointing at the row for the
  // missing keyword.
  DB_REGINFO missing{};
  wcopy(missing.config_keyword, DB_REGINFO_NAME_LEN, u"NOSUCH");
  cases[1].reg = &missing, cases[1].rc = -87;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DB_table_add_column(e1(), c.table, &c.column, c.reg), c.rc);
  }
  // The three are a, guid and code. A dropped column keeps its row in pg_attribute, so a count of
  // 3 also rules out that one was added and then taken away again.
  EXPECT_EQ(q("SELECT count(*) FROM pg_attribute WHERE attrelid = " + rel("t") + " AND attnum > 0"), "3");
  // With the keyword, a non-XML column is added with its storage rules.
  ASSERT_EQ(DB_table_add_column(e1(), u"t", &big, &reg), 0);
  EXPECT_EQ(type_of("t", "big"), "bigint");
  // A second role cannot change editor1's table.
  DB_COLUMN_DEF other = col(u"other", DB_CT_INTEGER);
  EXPECT_NE(DB_table_add_column(e2(), u"editor1.t", &other, nullptr), 0);
  // No such column means an empty type, which confirms that the failed call changed nothing.
  EXPECT_EQ(type_of("t", "other"), "");
}

TEST_F(UserTables, DropColumn_PostgisRegistrationGoesWithTheColumn) {
  DB_COLUMN_DEF cols[2] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 10)};
  ASSERT_EQ(DB_table_create(e1(), u"roads", 2, cols, nullptr, 0), 0);
  ASSERT_EQ(db_table_ddl(e1(), "SELECT public.AddGeometryColumn('editor1', 'roads', 'shape', 0, 'LINESTRING', 2)", 0), 0);
    // The starting value is none of the real kinds, so both answers below must have been written
    // by the call.
    int32_t kind = -1;
  EXPECT_EQ(db_table_spatial_column_kind(e1(), u"editor1", u"roads", u"shape", &kind), 0);
  EXPECT_EQ(kind, DB_SPATIAL_KIND_POSTGIS);
  EXPECT_EQ(db_table_spatial_column_kind(e1(), u"editor1", u"roads", u"a", &kind), 0);
  EXPECT_EQ(kind, DB_SPATIAL_KIND_NONE);
  // An ordinary column is a valid question with the answer "none"; a column that does not exist is
  // an error.
  EXPECT_EQ(db_table_spatial_column_kind(e1(), u"editor1", u"roads", u"nosuch", &kind), -37);

  EXPECT_EQ(DB_table_drop_column(e1(), u"roads", u"shape"), 0);
  EXPECT_EQ(q("SELECT count(*) FROM public.geometry_columns WHERE f_table_schema = 'editor1' AND f_table_name = "
              "'roads'"),
            "0");
  EXPECT_EQ(type_of("roads", "shape"), "");
  // A second drop finds no such column and gives -38. The next two refusals are separate cases:
  // text that is not a name gives -322, and a role without rights on the table -25.
  EXPECT_EQ(DB_table_drop_column(e1(), u"roads", u"shape"), -38);
  EXPECT_EQ(DB_table_drop_column(e1(), u"roads", u"b; drop table roads"), -322);
  EXPECT_EQ(DB_table_drop_column(e2(), u"editor1.roads", u"b"), -25);
  EXPECT_EQ(type_of("roads", "b"), "character varying(10)");
  // Table and column names are both folded, so this drops roads.b.
  EXPECT_EQ(DB_table_drop_column(e1(), u"Roads", u"B"), 0);
  EXPECT_EQ(type_of("roads", "b"), "");
  // Inside a user transaction nothing is committed by the drop.
  e1()->user_trans = 1;
  // With user_trans set, the drop leaves the commit to the caller. The drops above were visible to
  // the other session at once, so outside a user transaction the call commits by itself.
  ASSERT_EQ(DB_table_drop_column(e1(), u"roads", u"a"), 0);
  EXPECT_EQ(type_of("roads", "a"), "integer");  // another session still sees it
  ASSERT_EQ(db_trans_rollback(e1()), 0);
  // Put back by hand, since it was set by hand and not by starting a user transaction.
  e1()->user_trans = 0;
  EXPECT_EQ(type_of("roads", "a"), "integer");
}

TEST_F(UserTables, CheckConstraints_OneExpressionOverTheTable) {
  DB_COLUMN_DEF cols[2] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 10)};
  ASSERT_EQ(DB_table_create(e1(), u"t", 2, cols, nullptr, 0), 0);
  // The constraint does not keep this exact name: it is listed below as a_positive.
  ASSERT_EQ(db_table_add_check_constraint(e1(), u"t", u"Positive", u"a > 0"), 0);
  ASSERT_EQ(db_table_add_check_constraint(e1(), u"t", nullptr, u"b <> 'x'"), 0);
  // No clause is nothing to do and counts as success, which is why only two constraints are listed
  // below although three calls returned 0.
  EXPECT_EQ(db_table_add_check_constraint(e1(), u"t", u"none", nullptr), 0);
  // The fourth clause has as many closing as opening parentheses, so a plain count would pass it.
  // Followed from the left, the depth goes 1, 0, -1, 0: the second closing one would end the CHECK
  // itself and leave an OR outside it.
  struct Case {
    const char16_t* name;
    const char16_t* clause;
    int rc;
  } refused[] = {
      {u"c1", u"a > 0); DROP TABLE editor1.t; --", -66},
      {u"c2", u"a > 0 /* x */", -66},
      {u"c3", u"nosuch > 0", -66},
      {u"c4", u"(SELECT 1) = 1) OR (1", -66},
      {u"bad name", u"a > 1", -322},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(n8(c.clause));
    EXPECT_EQ(db_table_add_check_constraint(e1(), u"t", c.name, c.clause), c.rc);
  }
  EXPECT_EQ(exists("t"), "1");
  int32_t n = 0;
  VYRWCHAR **names = nullptr, **clauses = nullptr;
  // Names and clauses come back as two arrays with matching positions. The clauses are the
  // server's own text, so they carry added parentheses and casts that the input did not have.
  ASSERT_EQ(db_table_get_check_constraints(e1(), u"t", &n, &names, &clauses), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(n8(names[0]), "a_positive");
  EXPECT_EQ(n8(clauses[0]), "((a > 0))");
  EXPECT_EQ(n8(clauses[1]), "(((b)::text <> 'x'::text))");
  db_free_check_constraints(n, names, clauses);
  // The raster type is not installed here.
  EXPECT_EQ(db_table_add_raster_column(e1(), u"t", u"img"), -1015);
}

TEST_F(UserTables, MarkColumns_LayerBlobsAndRasterColumnsFromTheCatalogue) {
  // The layer row below is inserted on its own, without the row its foreign key would ask for.
  q("ALTER TABLE vyr.vyr_layers DROP CONSTRAINT layers_fk");
  // No parcels table is created in this test: which columns are marked follows from these
  // registered rows and the names in the column array alone.
  q("INSERT INTO vyr.vyr_layers (database_name, owner, schema, table_name, spatial_column, eflags, layer_mask, minx, "
    "miny, maxx, maxy, cdate, srid, base_layer_id, gsize1, gsize2, gsize3) VALUES ('" + db_->name() +
    "', 'editor1', 'editor1', 'parcels', 'shape', 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0)");
  q("INSERT INTO vyr.vyr_raster_columns (rastercolumn_id, database_name, owner, schema, table_name, raster_column, "
    "cdate, base_rastercolumn_id, rastercolumn_mask) VALUES (5, '" + db_->name() +
    "', 'editor1', 'editor1', 'parcels', 'img', 0, 0, 0)");
  DB_COLUMN_DEF cols[4] = {col(u"a", DB_CT_INTEGER), col(u"photo", DB_CT_BLOB), col(u"Shape", DB_CT_BLOB),
                           col(u"img", DB_CT_INTEGER)};
  // The type changes only where the name matches the registered spatial column, without regard to
  // case. Shape becomes a shape, while photo is a blob of the same type and stays one.
  ASSERT_EQ(db_table_mark_layer_blob_columns(e1(), 4, cols, u"parcels"), 0);
  EXPECT_EQ(cols[1].type, DB_CT_BLOB);
  EXPECT_EQ(cols[2].type, DB_CT_SHAPE);
  ASSERT_EQ(db_table_mark_raster_columns(e1(), 4, cols, u"parcels"), 0);
  EXPECT_EQ(cols[3].type, DB_CT_RASTER);
  // A table without a raster column is an error for this call. The matching call for layers just
  // below takes such a table, returns 0 and leaves the columns as they are.
  EXPECT_EQ(db_table_mark_raster_columns(e1(), 4, cols, u"roads"), -226);
  DB_COLUMN_DEF other[1] = {col(u"shape", DB_CT_BLOB)};
  ASSERT_EQ(db_table_mark_layer_blob_columns(e1(), 1, other, u"roads"), 0);
  EXPECT_EQ(other[0].type, DB_CT_BLOB);

  // Raster table names take the column's owner, or stay bare for an unknown column.
  VYRWCHAR out[PG_OBJECT_NAME_LEN] = {};
  // All four name builders share one signature, so the table can hold them as pointers. Column id
  // 5 is registered to editor1 and gives a name with that owner; id 9 has no row and gives the
  // bare name.
  struct Name {
    int (*make)(DB_INSTANCE*, DB_STREAM*, int32_t, VYRWCHAR*);
    int32_t id;
    const char* want;
  } names[] = {
      {db_make_raster_table_name, 5, "editor1.vyr_ras_5"},   {db_make_rasterband_table_name, 5, "editor1.vyr_bnd_5"},
      {db_make_raster_aux_table_name, 5, "editor1.vyr_aux_5"}, {db_make_raster_blocks_table_name, 5, "editor1.vyr_blk_5"},
      {db_make_raster_table_name, 9, "vyr_ras_9"},           {db_make_raster_blocks_table_name, 9, "vyr_blk_9"},
  };
  for (const Name& nm : names) {
    EXPECT_EQ(nm.make(e1(), nullptr, nm.id, out), 0);
    EXPECT_EQ(n8(out), nm.want);
  }
  // Without an instance there is nowhere to look the owner up, so even the registered id 5 gives a
  // bare name, still with success.
  EXPECT_EQ(db_make_raster_table_name(nullptr, nullptr, 5, out), 0);
  EXPECT_EQ(n8(out), "vyr_ras_5");
}

// Plays the server's archive lookup. It knows exactly one table, spelled owner.table, and answers
// -414 for any other spelling, so the test can tell which name the caller built.
int32_t archive_hook(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (std::u16string(table) != u"editor1.parcels") return -414;
  wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.parcels_h");
  return 0;
}

TEST_F(UserTables, HistoryTableName_FromTheArchiveHook) {
  DB_REGINFO reg{};
  wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  // Starts with a character in it, so the buffer is not empty by chance.
  VYRWCHAR out[PG_OBJECT_NAME_LEN] = {u'x'};
  EXPECT_EQ(db_make_history_table_name(e1(), &reg, out), -1008);
  int marker = 0;
  // The hook ignores its context; any address that is not null will do.
  e1()->common.hooks.server_context = &marker;
  e1()->common.hooks.archive_find_hook = archive_hook;
  ASSERT_EQ(db_make_history_table_name(e1(), &reg, out), 0);
  EXPECT_EQ(n8(out), "editor1.parcels_h");
  // With a database name in the registration the name handed to the hook is no longer plain
  // editor1.parcels, so the hook's -414 comes through. The output must be emptied too, or the name
  // found before would still stand in it.
  wcopy(reg.database_name, DB_REGINFO_NAME_LEN, u"gisdb");
  EXPECT_EQ(db_make_history_table_name(e1(), &reg, out), -414);
  EXPECT_EQ(n8(out), "");
  // The context points at a local variable, while the session outlives this test's body.
  e1()->common.hooks = DB_INSTANCE_HOOKS{};
}

TEST_F(UserTables, DuplicateIndexes_OntoTheAddsTable) {
  DB_COLUMN_DEF cols[3] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 20), col(u"c", DB_CT_INTEGER)};
  ASSERT_EQ(DB_table_create(e1(), u"parcels", 3, cols, nullptr, 0), 0);
  ASSERT_EQ(DB_table_create(e1(), u"a7", 3, cols, nullptr, 0), 0);
  // Each index brings something a copy could lose: a different method, an expression with storage
  // and a predicate, uniqueness, or a place on the skip list.
  for (const char* ddl : {"CREATE INDEX p_b ON editor1.parcels (b)", "CREATE INDEX p_hash ON editor1.parcels USING hash (c)",
                          "CREATE INDEX p_lower ON editor1.parcels (lower((b)::text)) WITH (fillfactor = 70) WHERE a > 0",
                          "CREATE UNIQUE INDEX p_uk ON editor1.parcels (a)", "CREATE INDEX p_skip ON editor1.parcels (c, a)"})
    ASSERT_EQ(db_table_ddl(e1(), ddl, 0), 0) << ddl;
  // Gives an empty string for an index that does not exist, so it serves for checks of presence
  // and of absence.
  auto def = [&](const std::string& index) {
    return q("SELECT pg_get_indexdef(c.oid) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
             "n.nspname = 'editor1' AND c.relname = '" + index + "'");
  };
  const VYRWCHAR* skip[] = {u"P_SKIP"};
  // p_uk is unique and no list names it as acceptable, so the whole call is refused with -195. The
  // skip list is matched without regard to case: P_SKIP stands for p_skip.
  EXPECT_EQ(db_registered_table_duplicate_indexes(e1(), u"parcels", u"a7", skip, 1, 0, nullptr, 0, nullptr,
                                                  DB_TABLE_KIND_ADDS),
            -195);
  EXPECT_EQ(def("p_b_a"), "");  // nothing copied before the refusal
  const VYRWCHAR* unique_ok[] = {u"p_uk"};
  ASSERT_EQ(db_registered_table_duplicate_indexes(e1(), u"parcels", u"a7", skip, 1, 0, unique_ok, 1, nullptr,
                                                  DB_TABLE_KIND_ADDS),
            0);
  // For the adds table the copy's name is the old one with _a behind it, so p_b becomes p_b_a.
  EXPECT_EQ(def("p_b_a"), "CREATE INDEX p_b_a ON editor1.a7 USING btree (b)");
  EXPECT_EQ(def("p_hash_a"), "CREATE INDEX p_hash_a ON editor1.a7 USING hash (c)");
  EXPECT_EQ(def("p_lower_a"),
            "CREATE INDEX p_lower_a ON editor1.a7 USING btree (lower((b)::text)) WITH (fillfactor='70') WHERE (a > 0)");
  EXPECT_EQ(def("p_uk_a"), "CREATE INDEX p_uk_a ON editor1.a7 USING btree (a)");  // no longer unique
  EXPECT_EQ(def("p_skip_a"), "");
  // Copying again meets the names already there and passes over them.
  EXPECT_EQ(db_registered_table_duplicate_indexes(e1(), u"parcels", u"a7", skip, 1, 1, nullptr, 0, nullptr,
                                                  DB_TABLE_KIND_ADDS),
            0);
  // Four of the five indexes meet their earlier copies, as p_skip is never tried. The second call
  // passes 1 where the first passed 0, and with it p_uk is not refused although no unique list is
  // given.
  EXPECT_EQ(ed1_->log_lines({"Unable to duplicate index"}).size(), 4u);

  // Single-column unique keys mark their metadata entries.
  DB_COLUMN_METADATA md[3] = {};
  wcopy(md[0].name, DB_METADATA_NAME_LEN, u"A");
  wcopy(md[1].name, DB_METADATA_NAME_LEN, u"b");
  wcopy(md[2].name, DB_METADATA_NAME_LEN, u"c");
  // Entries are matched by name without regard to case. Only p_uk is unique over a single column,
  // so only the entry for a is marked.
  ASSERT_EQ(db_table_get_unique_key_columns(e1(), u"editor1", u"parcels", md, 3), 0);
  EXPECT_EQ(md[0].unique, 1);
  EXPECT_EQ(md[1].unique + md[2].unique, 0);
}

TEST_F(UserTables, UniqueIndexes_ListedAndRecreatedWithOrWithoutTheHistoryColumn) {
  DB_COLUMN_DEF cols[3] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 20), col(u"kwx_to_date", DB_CT_DATE)};
  for (const char16_t* t : {u"h", u"h2", u"h3"}) ASSERT_EQ(DB_table_create(e1(), t, 3, cols, nullptr, 0), 0);
  // Uses the history column as its second key part, because that is the part the re-creation below
  // either keeps or leaves out.
  ASSERT_EQ(db_table_ddl(e1(), "CREATE UNIQUE INDEX h_uk ON editor1.h (a, kwx_to_date)", 0), 0);
  ASSERT_EQ(db_table_ddl(e1(), "CREATE INDEX h_plain ON editor1.h (b)", 0), 0);
    int32_t n = 0;
  DB_UNIQUE_INDEX_INFO* list = nullptr;
  ASSERT_EQ(db_table_list_unique_indexes(e1(), u"h", &n, &list), 0);
  // h_plain is not unique and must not be listed.
  ASSERT_EQ(n, 1);
  EXPECT_EQ(n8(list[0].index_name), "h_uk");
  EXPECT_EQ(n8(list[0].method), "btree");
  ASSERT_EQ(list[0].column_count, 2);
  EXPECT_EQ(n8(list[0].column_names[0]), "a");
  EXPECT_EQ(n8(list[0].column_names[1]), "kwx_to_date");
  // The listed record is used again as the template for another table. Only the index name
  // changes, since index names must be unique within a schema.
  wcopy(list[0].index_name, DB_INDEX_NAME_LEN, u"h2_uk");
  ASSERT_EQ(db_table_create_unique_indexes(e1(), u"h2", 1, list, 1), 0);
  wcopy(list[0].index_name, DB_INDEX_NAME_LEN, u"h3_uk");
  // The last argument decides about the history column: 1 kept the key as (a, kwx_to_date) on h2,
  // 0 reduces it to (a) on h3.
  ASSERT_EQ(db_table_create_unique_indexes(e1(), u"h3", 1, list, 0), 0);
  EXPECT_EQ(q("SELECT pg_get_indexdef(" + rel("h2_uk") + ")"),
            "CREATE UNIQUE INDEX h2_uk ON editor1.h2 USING btree (a, kwx_to_date)");
  EXPECT_EQ(q("SELECT pg_get_indexdef(" + rel("h3_uk") + ")"), "CREATE UNIQUE INDEX h3_uk ON editor1.h3 USING btree (a)");
  // Stored records are checked again before they reach DDL.
  wcopy(list[0].column_names[0], DB_INDEX_COLUMN_LEN, u"a); drop table h; --");
  wcopy(list[0].index_name, DB_INDEX_NAME_LEN, u"h3_bad");
  // The altered column name would end the column list and start a second statement; it is refused
  // with -66 although it sits in a record that came from a listing.
  EXPECT_EQ(db_table_create_unique_indexes(e1(), u"h3", 1, list, 0), -66);
  db_free_unique_indexes(n, list);
  // Without a place for the count the caller could not use the list, so the call is refused.
  EXPECT_EQ(db_table_list_unique_indexes(e1(), u"h2", nullptr, &list), -66);
}

TEST_F(UserTables, CopyGrants_GroupsPerGranteeWithoutGrantOptions) {
  DB_COLUMN_DEF cols[2] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 20)};
  for (const char16_t* t : {u"src", u"dst1", u"dst2"}) ASSERT_EQ(DB_table_create(e1(), t, 2, cols, nullptr, 0), 0);
  // PostgreSQL gives EXECUTE on a new function to PUBLIC. Unless that is revoked here, editor2
  // could run f1 in any case and the routine checks below would prove nothing.
  for (const char* g : {"GRANT SELECT, UPDATE ON editor1.src TO editor2", "GRANT SELECT ON editor1.src TO PUBLIC",
                        "CREATE FUNCTION editor1.f1() RETURNS int LANGUAGE sql AS 'SELECT 1'",
                        "REVOKE EXECUTE ON FUNCTION editor1.f1() FROM PUBLIC"})
    ASSERT_EQ(db_table_ddl(e1(), g, 0), 0) << g;
  const VYRWCHAR* targets[] = {u"editor1.dst1", u"dst2"};
  // The owner may come in quotes, and the targets with or without one. The 1 before the last
  // argument widens the grants: editor2 holds SELECT and UPDATE on src and receives all four
  // privileges, while PUBLIC, with SELECT alone, receives just that.
  ASSERT_EQ(db_table_copy_grants(e1(), u"\"editor1\"", u"src", 2, targets, 1, 0), 0);
  auto acl = [&](const std::string& table) {
    // Lists a table's grants in a fixed order, without the owner's own. Grantee 0 is PUBLIC, and a
    // + marks a grant option, so one passed on by mistake would read editor2:SELECT+.
    return q("SELECT string_agg(g, ',' ORDER BY g) FROM (SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE "
             "a.grantee::regrole::text END || ':' || a.privilege_type || CASE WHEN a.is_grantable THEN '+' ELSE '' END "
             "AS g FROM pg_class c, aclexplode(c.relacl) a WHERE c.oid = " + rel(table) + " AND a.grantee <> c.relowner) x");
  };
  EXPECT_EQ(acl("dst1"), "PUBLIC:SELECT,editor2:DELETE,editor2:INSERT,editor2:SELECT,editor2:UPDATE");
  EXPECT_EQ(acl("dst2"), acl("dst1"));

  // A grant option is not passed on; the two groups of editor2 still both arrive.
  ASSERT_EQ(db_table_ddl(e1(), "REVOKE ALL ON editor1.src FROM editor2, PUBLIC", 0), 0);
  // Together with the next grant this gives editor2 two entries that differ in the grant option,
  // and so fall into separate groups.
  ASSERT_EQ(db_table_ddl(e1(), "GRANT SELECT ON editor1.src TO editor2 WITH GRANT OPTION", 0), 0);
  ASSERT_EQ(db_table_ddl(e1(), "GRANT INSERT ON editor1.src TO editor2", 0), 0);
  // Clears what the first copy left, so the list below shows only what the second one brings. This
  // time the widening argument is 0 and only the privileges held on src arrive.
  ASSERT_EQ(db_table_ddl(e1(), "REVOKE ALL ON editor1.dst1 FROM editor2, PUBLIC", 0), 0);
    ASSERT_EQ(db_table_copy_grants(e1(), u"editor1", u"src", 1, targets, 0, 0), 0);
  EXPECT_EQ(acl("dst1"), "editor2:INSERT,editor2:SELECT");

  // Routine mode: EXECUTE for those who may change the table.
  const VYRWCHAR* functions[] = {u"editor1.f1"};
  // The 12 at the end switches to routines. At this point editor2 holds INSERT on src, so it may
  // change the table and is given EXECUTE.
  ASSERT_EQ(db_table_copy_grants(e1(), u"editor1", u"src", 1, functions, 0, 12), 0);
  EXPECT_EQ(q("SELECT has_function_privilege('editor2', (SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
              "p.pronamespace WHERE n.nspname = 'editor1' AND p.proname = 'f1'), 'EXECUTE')"), "t");
  ASSERT_EQ(db_table_ddl(e1(), "REVOKE INSERT ON editor1.src FROM editor2", 0), 0);
  // The EXECUTE from the copy before must go first, since copying only grants and would leave it
  // in place. With nothing but SELECT left on src, editor2 gets none this time.
  ASSERT_EQ(db_table_ddl(e1(), "REVOKE EXECUTE ON FUNCTION editor1.f1() FROM editor2", 0), 0);
    ASSERT_EQ(db_table_copy_grants(e1(), u"editor1", u"src", 1, functions, 0, 12), 0);
  EXPECT_EQ(q("SELECT has_function_privilege('editor2', (SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
              "p.pronamespace WHERE n.nspname = 'editor1' AND p.proname = 'f1'), 'EXECUTE')"), "f");
  // Names that would not stand as one object are refused.
  const VYRWCHAR* evil[] = {u"dst1; DROP TABLE editor1.src"};
  // Gives the copy something more to pass on, so the refusal below is about the target's name.
  ASSERT_EQ(db_table_ddl(e1(), "GRANT UPDATE ON editor1.src TO editor2", 0), 0);
    EXPECT_EQ(db_table_copy_grants(e1(), u"editor1", u"src", 1, evil, 0, 0), -66);
  EXPECT_EQ(exists("src"), "1");
}

TEST_F(UserTables, ReadonlyColumns_WhatTheUserMayChange) {
  DB_COLUMN_DEF cols[2] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 20)};
  ASSERT_EQ(DB_table_create(e1(), u"t", 2, cols, nullptr, 0), 0);
  DB_COLUMN_METADATA md[2] = {};
  wcopy(md[0].name, DB_METADATA_NAME_LEN, u"A");
  wcopy(md[1].name, DB_METADATA_NAME_LEN, u"b");
  ASSERT_EQ(db_table_get_readonly_columns(e1(), u"editor1", u"t", md, 2), 0);
  EXPECT_EQ(md[0].readonly + md[1].readonly, 0);
  // On failure both columns are marked as read-only, so a caller that passes over the code still
  // does not take them for changeable.
  EXPECT_EQ(db_table_get_readonly_columns(e2(), u"editor1", u"t", md, 2), -37);
  EXPECT_EQ(md[0].readonly + md[1].readonly, 2);
  // SELECT makes the table visible to editor2, and UPDATE on the one column makes b changeable; a
  // stays read-only.
  ASSERT_EQ(db_table_ddl(e1(), "GRANT SELECT, UPDATE (b) ON editor1.t TO editor2", 0), 0);
    ASSERT_EQ(db_table_get_readonly_columns(e2(), u"editor1", u"t", md, 2), 0);
  EXPECT_EQ(md[0].readonly, 1);
  EXPECT_EQ(md[1].readonly, 0);
  // INSERT for the whole table, held only through PUBLIC, is enough to make a changeable as well.
  // The entries are used again from the call before, so the flag has to be cleared and not merely
  // set.
  ASSERT_EQ(db_table_ddl(e1(), "GRANT INSERT ON editor1.t TO PUBLIC", 0), 0);
    ASSERT_EQ(db_table_get_readonly_columns(e2(), u"editor1", u"t", md, 2), 0);
  EXPECT_EQ(md[0].readonly + md[1].readonly, 0);
}


TEST_F(UserTables, XmlColumn_ByNameOrAnyAndNoneForWhatCannotBeDescribed) {
  // Created over a separate plain connection, so the tables are committed and reach the session
  // only through the catalogue.
  ASSERT_EQ(pq_exec(pq_conninfo(db_->name(), "editor1"),
                    "CREATE TABLE editor1.docs (id integer, body xml, note text);"
                    "CREATE TABLE editor1.plain (id integer, note text)"),
            "");
  struct Case {
    // A null column asks whether the table has any XML column at all. The answer is just 1 or 0,
    // never an error code: a missing table and a text that is no name both count as having none.
    const char16_t* table;
    const char16_t* column;
    int has;
  } cases[] = {
      {u"editor1.docs", u"body", 1}, {u"editor1.docs", u"BODY", 1}, {u"editor1.docs", nullptr, 1},
      {u"editor1.docs", u"note", 0}, {u"editor1.plain", nullptr, 0}, {u"editor1.nosuch", nullptr, 0},
      {u"editor1.docs; DROP TABLE editor1.docs", nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db_table_has_xml_column(e1(), c.table, c.column), c.has) << n8(c.table) << "/" << (c.column ? n8(c.column) : "");
  // The last case carried a DROP TABLE behind the name, so docs must still be there.
  EXPECT_EQ(q("SELECT count(*) FROM pg_tables WHERE schemaname = 'editor1' AND tablename = 'docs'"), "1");
}

}  // namespace
}  // namespace vyr::pg::testing
