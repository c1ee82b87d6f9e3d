// The table catalogue on the real server: the table listing under each filter, truncation
// and views, keyset tables kept to their connection, drops and renames with hostile
// names, grants, auto-increment columns, metadata rows, locators and the kwexstore
// change counters, each with another user's rows left alone.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor_registry.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "catalog/pg_systab_util.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg::testing {
namespace {

// Narrows UTF-16 text through vyr::core::narrow, so that results can be compared with plain
// literals and shown by SCOPED_TRACE.
std::string n8(const std::u16string& s) {
  std::string out;
  out = vyr::core::narrow(s);
  return out;
}
// A null pointer reads as the empty string, because building a std::u16string from null is
// undefined. An output the engine left null therefore fails its comparison instead of crashing the
// test.
std::string n8(const VYRWCHAR* s) { return n8(std::u16string(s ? s : u"")); }

// Registrations the server would hand out, by bare table name.
struct FakeRegistry {
  // Keyed by the name exactly as add() was given it. The search in lookup() respects case, so a
  // test has to add the name in the spelling the engine asks for.
  std::map<std::string, DB_REGINFO> tables;
  // Has the signature of registration_by_name_hook; ctx has to be the FakeRegistry stored as
  // server_context, since it is cast straight back. The part before the last dot is cut off: in
  // "editor1.parcels" rfind gives 7 and substr(8) leaves "parcels", while a name without a dot is
  // used from position 0. The owner plays no part in the match, and a miss leaves *out untouched.
  static int32_t lookup(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
    auto* self = static_cast<FakeRegistry*>(ctx);
    std::string t = n8(table);
    t = t.substr(t.rfind('.') == std::string::npos ? 0 : t.rfind('.') + 1);
    auto it = self->tables.find(t);
    if (it == self->tables.end()) return QO_TABLE_NOREGISTERED;
    *out = it->second;
    return 0;
  }
  // The owner is fixed as editor1 and the fields not set here stay zero. Adding a name a second
  // time replaces its registration, which the auto-increment test uses to change the flags of
  // reg_ai halfway through.
  void add(const char* table, int32_t id, int32_t flags, const char16_t* rowid = u"objectid") {
    DB_REGINFO r = {};
    r.registration_id = id;
    r.object_flags = flags;
    wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
    std::u16string t = from_utf8(table);
    wcopy(r.table_name, DB_REGINFO_TABLE_LEN, t.c_str());
    wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
    tables[table] = r;
  }
};

// Texts the session sends through the direct-execution path.
struct ExecLog {
  // Kept in the order of sending. The observer gets a bare pointer to this log, so it has to be
  // unhooked before the log goes out of scope.
  std::vector<std::string> texts;
  static void observe(void* ctx, PGconn*, const char* sql) { static_cast<ExecLog*>(ctx)->texts.push_back(sql); }
  // Counts texts that contain the word, not occurrences: a statement with the word in it twice
  // still counts once. The metadata test reads the number as "how many statements were sent".
  size_t count(const std::string& word) const {
    return size_t(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& t) { return t.find(word) != std::string::npos; }));
  }
};

// Gives each of two users an engine session (ed1_, ed2_) and a plain SQL session beside it. Tests
// act through the engine session and prepare or verify through plain SQL, so a result is not
// judged by the code that produced it. Both engine sessions look registrations up in the one
// registry_.
class TableCatalog : public EditorRegistry {
 protected:
  void SetUp() override {
    // The base comes first because as() and PlainSqlSession both need db_. The ids 41 and 42 tell
    // the two connections apart; 41 comes back in the keyset test as the table name keyset_41.
    EditorRegistry::SetUp();
    ed1_ = as("editor1", 41);
    ed2_ = as("editor2", 42);
    ASSERT_TRUE(ed1_->ok() && ed2_->ok());
    editor2_ = std::make_unique<PlainSqlSession>(db_->name(), "editor2");
    ASSERT_TRUE(editor2_->ok());
  }
  // release() needs a live DB_INSTANCE, so it runs before the sessions are reset, and the sessions
  // end before the base is torn down. googletest calls TearDown after a fatal failure in SetUp
  // too, which is why a session pointer may be null here.
  void TearDown() override {
    for (Session* s : {ed1_.get(), ed2_.get()})
      if (s) release(s->get());
    ed1_.reset();
    ed2_.reset();
    EditorRegistry::TearDown();
  }
  // Opens an engine session prepared like a server connection: system tables on, an id of its own,
  // backend services, layer cache and the registration hook. A test may change these settings
  // later through e1() or e2().
  std::unique_ptr<Session> as(const char* user, int32_t vyr_id) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    DB_INSTANCE* i = s->get();
    i->open.system_tables = 1;
    i->vyr_id = vyr_id;
    db_get_postgis_schema(i);
    db_backend_services_install(i);
    // EXPECT and not ASSERT, since the fatal googletest macros return without a value and so do
    // not compile in a function that returns one.
    EXPECT_EQ(db_layer_cache_init(i, 0), 0);
    // Context and hook belong together: lookup() casts its context to FakeRegistry, so another
    // object stored here would be read as the wrong type.
    i->common.hooks.server_context = &registry_;
    i->common.hooks.registration_by_name_hook = FakeRegistry::lookup;
    return s;
  }
  // Undoes as() in reverse order: the layer cache was set up after the backend services and is
  // freed before them.
  static void release(DB_INSTANCE* i) {
    db_layer_cache_free(i);
    db_backend_services_release(i);
  }
  // Ids of a kind (10 metadata rows, 11 locators) handed to `login` as its draws: the
  // engine draws each id before it writes a row under it.
  void drawn(const std::string& login, int kind, int64_t first, int64_t last) {
    // Both ends are included, so 101 to 123 hands out 23 ids, and first > last hands out none. A
    // failed ASSERT leaves this helper alone, not the calling test, which goes on and fails later
    // at the insert.
    for (int64_t id = first; id <= last; ++id) ASSERT_EQ(give_drawn_id(db_->name(), login, kind, id), "") << id;
  }
  DB_INSTANCE* e1() { return ed1_->get(); }
  DB_INSTANCE* e2() { return ed2_->get(); }
  // Runs SQL as editor1 outside the engine session ed1_, so what it reads there has to be
  // committed already. Set-up statements are compared with "", which is what a script without a
  // result row gives.
  std::string as1(const std::string& sql) { return editor_->value(sql); }
  std::string as2(const std::string& sql) { return editor2_->value(sql); }
  // Gives the count as text, "0" or "1". pg_class holds views, sequences and indexes as well as
  // tables, so this works for a view name too. The names are compared as stored, so an unquoted
  // table created as T has to be asked for as "t".
  std::string exists(const std::string& schema, const std::string& rel) {
    return q("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '" +
             schema + "' AND c.relname = '" + rel + "'");
  }

  // Declared before the sessions and so destroyed after them, because each session's hooks hold
  // its address.
  FakeRegistry registry_;
  std::unique_ptr<Session> ed1_, ed2_;
  std::unique_ptr<PlainSqlSession> editor2_;
};

// The tables of one owner a listing gives, with their spatial column and kind.
std::map<std::string, std::string> listed(DB_INSTANCE* inst, int32_t flags, const std::string& owner, int* rc) {
  // Zero and null at the start, so that a call which fails without writing its outputs leaves the
  // loop with nothing to do and the frees with null, which free() accepts.
  int32_t n = 0, *kinds = nullptr;
  VYRWCHAR **names = nullptr, **columns = nullptr;
  *rc = DB_table_list_tables(inst, flags, &n, &names, &columns, &kinds);
  std::map<std::string, std::string> out;
  for (int32_t i = 0; i < n; ++i) {
    // Names arrive qualified, with the owner between two dots. For "db.editor1.spat_t" the prefix
    // ".editor1." is found at 2 and is 9 long, so substr(11) gives "spat_t". The leading dot keeps
    // an owner whose name merely ends in the same letters from matching.
    std::string name = n8(names[i]);
    std::string prefix = "." + owner + ".";
    size_t at = name.find(prefix);
    if (at != std::string::npos)
      out[name.substr(at + prefix.size())] = columns[i] ? n8(columns[i]) + "/" + std::to_string(kinds[i]) : "-";
    // Outside the owner test on purpose: the caller owns the strings of the other owners' tables
    // as well. A table without a spatial column has a null column pointer, shown as "-" above and
    // harmless to free.
    std::free(names[i]);
    std::free(columns[i]);
  }
  std::free(names);
  std::free(columns);
  std::free(kinds);
  return out;
}

// Joins the names in the map's byte order, so an expected text has to be sorted the same way:
// "a12x" before "mv_t", and "reg_sp" before "reg_t" because 's' comes before 't'.
std::string keys(const std::map<std::string, std::string>& m) {
  std::string s;
  for (const auto& kv : m) s += (s.empty() ? "" : " ") + kv.first;
  return s;
}

// Runs one set of tables through each combination of mode and filter. a12, d7, i3 and keyset_5 are
// in none of the expected lists, whatever the flags, while a12x, one letter longer than a12, is
// listed like an ordinary table: the whole name has to fit the pattern before a table is held
// back.
TEST_F(TableCatalog, Listing_EachFilterRowGivesItsTables) {
  ASSERT_EQ(as1("CREATE TABLE plain_t (a int); CREATE TABLE spat_t (a int, shape geometry); "
                "CREATE TABLE reg_t (objectid int); CREATE TABLE reg_sp (objectid int, shape geometry); "
                "CREATE TABLE hist_t (a int); CREATE TABLE mv_t (a int); CREATE VIEW mv_v AS SELECT * FROM mv_t; "
                "CREATE TABLE a12 (a int); CREATE TABLE d7 (a int); CREATE TABLE i3 (a int); "
                "CREATE TABLE a12x (a int); CREATE TABLE keyset_5 (a int)"),
            "");
  // The registrations matter in mode 1 alone. There hist_t appears with flags 0 and nowhere else,
  // and mv_t and its view mv_v take turns: 0x20 lists the view without the table, 2 and 2 | 4 the
  // table without the view. In mode 0 reg_t and hist_t are listed just like plain_t.
  reg(1, "reg_t", 0);
  reg(2, "reg_sp", 0);
  reg(3, "hist_t", 0x100000);
  reg(4, "mv_t", 8, "'objectid'", "NULL", "NULL", "NULL", "'mv_v'");
  // One row is one call. Rows that combine flags list the union of the single ones: in mode 1,
  // flag 2 gives "mv_t reg_t", flag 4 gives "a12x plain_t", and 2 | 4 gives these four. In mode 0,
  // flags 0 list nothing, where mode 1 lists the most.
  struct Case {
    int engine, flags;
    const char* tables;  // editor1's tables listed, sorted
  } cases[] = {
      {1, 0x20, "a12x mv_v plain_t reg_sp reg_t spat_t"},
      {1, 2 | 4 | 8, "a12x mv_t plain_t reg_t spat_t"},
      {1, 2 | 4, "a12x mv_t plain_t reg_t"},
      {1, 2 | 8, "mv_t reg_t spat_t"},
      {1, 2, "mv_t reg_t"},
      {1, 4 | 8, "a12x plain_t spat_t"},
      {1, 4, "a12x plain_t"},
      {1, 8, "spat_t"},
      {1, 0, "a12x hist_t mv_t mv_v plain_t reg_sp reg_t spat_t"},
      {0, 0x20, "a12x hist_t mv_t mv_v plain_t reg_sp reg_t spat_t"},
      {0, 4 | 8, "a12x hist_t mv_t mv_v plain_t reg_sp reg_t spat_t"},
      {0, 4, "a12x hist_t mv_t mv_v plain_t reg_t"},
      {0, 8, "reg_sp spat_t"},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("engine " + std::to_string(c.engine) + " flags " + std::to_string(c.flags));
    // The same session serves both modes, so the listing has to follow the setting at the time of
    // the call and not the one the session was opened with.
    e1()->open.system_tables = c.engine;
    int rc = -1;
    auto got = listed(e1(), c.flags, "editor1", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(keys(got), c.tables);
    // Asked with count() first, because operator[] on a missing key would insert it. The value is
    // the spatial column and its kind, joined by a slash in listed().
    if (got.count("spat_t")) {
      EXPECT_EQ(got["spat_t"], "shape/8");
    }
    if (got.count("plain_t")) {
      EXPECT_EQ(got["plain_t"], "-");
    }
  }
}

TEST_F(TableCatalog, Listing_EachOwnerSeesOnlyTheTablesItMaySelect) {
  // USAGE on the schema alone does not bring a table into the listing: closed_t is as reachable as
  // open_t, and the missing SELECT is what keeps it out for editor1.
  ASSERT_EQ(as2("CREATE TABLE open_t (a int); CREATE TABLE closed_t (a int); GRANT USAGE ON SCHEMA editor2 TO "
                "editor1; GRANT SELECT ON open_t TO editor1"),
            "");
  ASSERT_EQ(as1("CREATE TABLE mine (a int)"), "");
  int rc = -1;
  EXPECT_EQ(keys(listed(e1(), 4 | 8, "editor2", &rc)), "open_t");
  EXPECT_EQ(rc, 0);
  // The owner sees both tables without a grant, which shows that closed_t was missing above
  // because of who asked and not because of the filter.
  EXPECT_EQ(keys(listed(e2(), 4 | 8, "editor2", &rc)), "closed_t open_t");
  EXPECT_EQ(keys(listed(e2(), 4 | 8, "editor1", &rc)), "");
  EXPECT_EQ(keys(listed(e1(), 4 | 8, "editor1", &rc)), "mine");
}

TEST_F(TableCatalog, TruncateAndViewDrop_OnlyWhatIsNamed) {
  ASSERT_EQ(as1("CREATE TABLE t (a int); INSERT INTO t VALUES (1), (2); CREATE TABLE victim (a int); "
                "CREATE VIEW v AS SELECT * FROM t"),
            "");
  // An unquoted upper-case name is folded, so T means the table t. The count below comes from
  // another session, so the truncation must have been committed by then.
  EXPECT_EQ(DB_table_truncate(e1(), u"T"), 0);
  EXPECT_EQ(as1("SELECT count(*) FROM editor1.t"), "0");
  // The text is refused as a name, and victim is still there a few lines down. The next call is a
  // well-formed name with three parts, and it fails for another reason: its database is not the
  // connected one.
  EXPECT_EQ(DB_table_truncate(e1(), u"t; drop table victim"), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_truncate(e1(), u"otherdb.editor1.t"), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_view_drop(e1(), u"victim"), QO_VIEW_NOEXIST) << "a table is no view";
  EXPECT_EQ(exists("editor1", "victim"), "1");
  EXPECT_EQ(DB_view_drop(e1(), u"V"), 0);
  EXPECT_EQ(exists("editor1", "v"), "0");
  EXPECT_EQ(DB_view_drop(e1(), u"v"), QO_VIEW_NOEXIST);
  // Starts at 1 so that the 0 expected for a table proves the call wrote its answer.
  int32_t flag = 1;
  EXPECT_EQ(db_table_is_view(e1(), u"editor1", u"t", &flag), 0);
  EXPECT_EQ(flag, 0);
}

TEST_F(TableCatalog, Keyset_BelongsToItsConnection) {
  ASSERT_EQ(as1("CREATE TABLE victim (a int)"), "");
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {}, again[PG_OBJECT_NAME_LEN] = {};
  int32_t id = -1;
  // Before the first create the connection has no keyset table, and both calls report that state
  // rather than an SQL error. The same answer comes back at the end, after the table is removed.
  EXPECT_EQ(DB_keysettable_get_keyset_id(e1(), &id), QO_NOT_SET_UP);
  EXPECT_EQ(DB_keysettable_delete_keyset(e1(), 0), QO_NOT_SET_UP);
  EXPECT_EQ(DB_keysettable_create(e1(), nullptr), QO_FAILURE);
  ASSERT_EQ(DB_keysettable_create(e1(), name), 0);
  std::string table = n8(name);
  // A temporary table in PostgreSQL lives in a schema pg_temp_N that belongs to its session, which
  // is why the first part is tested as a prefix only. The second part carries the session's
  // vyr_id, here 41.
  EXPECT_EQ(table.rfind("pg_temp_", 0), 0u) << table;
  EXPECT_EQ(table.substr(table.find('.')), ".keyset_41");
  ASSERT_EQ(DB_keysettable_create(e1(), again), 0);
  EXPECT_EQ(n8(again), table) << "the second call hands back the same table";

  int32_t first = -1, second = -1;
  ASSERT_EQ(DB_keysettable_get_keyset_id(e1(), &first), 0);
  ASSERT_EQ(DB_keysettable_get_keyset_id(e1(), &second), 0);
  EXPECT_NE(first, second);
  // Two rows go under the first id and one under the second. Deleting the first keyset must then
  // leave 3 - 2 = 1 row, so one table can serve several keysets at a time.
  ASSERT_EQ(db_sql_run(e1(), "INSERT INTO " + table + " (keyset_id, long_val) VALUES (" + std::to_string(first) +
                                 ", 1), (" + std::to_string(first) + ", 2), (" + std::to_string(second) + ", 3)",
                       1, 1),
            0);
  int64_t n = -1;
  ASSERT_EQ(db_sql_int64(e1(), "SELECT count(*) FROM " + table, &n), 0);
  EXPECT_EQ(n, 3) << "rows survive the commit";
  ASSERT_EQ(DB_keysettable_delete_keyset(e1(), first), 0);
  ASSERT_EQ(db_sql_int64(e1(), "SELECT count(*) FROM " + table, &n), 0);
  EXPECT_EQ(n, 1);

  // Another connection neither reads nor drops it, nor drops anything else through it.
  EXPECT_NE(db_sql_int64(e2(), "SELECT count(*) FROM " + table, &n), 0);
  EXPECT_EQ(DB_keysettable_remove(e2(), name), QO_KEYSET_DROP_FAILED);
  EXPECT_EQ(DB_keysettable_remove(e1(), u"editor1.victim"), QO_KEYSET_DROP_FAILED);
  EXPECT_EQ(exists("editor1", "victim"), "1");
  EXPECT_EQ(DB_keysettable_remove(e1(), nullptr), QO_FAILURE);

  // The description is one block that the caller frees. A table that is no keyset table is not an
  // error: the call succeeds with a count of 0, so callers have to look at the count before they
  // read a column.
  int16_t count = 0;
  DB_COLUMN_DEF* cols = nullptr;
  ASSERT_EQ(db_keysettable_describe(e1(), name, &count, &cols), 0);
  ASSERT_EQ(count, 5);
  EXPECT_EQ(n8(cols[2].name), "STR_VAL");
  EXPECT_EQ(cols[2].size, 256);
  EXPECT_EQ(cols[0].nullable, 0);
  std::free(cols);
  ASSERT_EQ(db_keysettable_describe(e1(), u"editor1.victim", &count, &cols), 0);
  EXPECT_EQ(count, 0);

  // Removal also clears what the connection remembers, so asking for an id afterwards says "not
  // set up" instead of handing out an id for a table that is gone.
  ASSERT_EQ(DB_keysettable_remove(e1(), name), 0);
  EXPECT_EQ(DB_keysettable_get_keyset_id(e1(), &id), QO_NOT_SET_UP);
  EXPECT_NE(db_sql_int64(e1(), "SELECT count(*) FROM " + table, &n), 0);
}

// Column definitions of a keyset table are its fixed columns, asked by name in any case
// and order, without a trip to the registry or the DBMS; a name it lacks is no column.
TEST_F(TableCatalog, Keyset_ColumnDefsAreTheFixedColumns) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  ASSERT_EQ(DB_keysettable_create(e1(), name), 0);
  // The name without its pg_temp_N schema, as a client may also send it.
  const std::u16string bare = std::u16string(name).substr(std::u16string(name).find(u'.') + 1);
  // The rows are in the order of the question, not of the table: STR_VAL is at index 2 in the
  // describe test and asked second here. The mixed spelling shows that names are matched without
  // case and answered in upper case.
  struct Col {
    const char16_t* asked;
    const char* name;
    int32_t type, size, nullable;
  } cols[] = {{u"date_val", "DATE_VAL", DB_CT_DATE, 36, 1},
              {u"Str_Val", "STR_VAL", DB_CT_STRING, 256, 1},
              {u"KEYSET_ID", "KEYSET_ID", DB_CT_INTEGER, 10, 0},
              {u"dbl_val", "DBL_VAL", DB_CT_DOUBLE, 8, 1},
              {u"long_val", "LONG_VAL", DB_CT_INTEGER, 10, 1}};
  const VYRWCHAR* asked[5];
  for (int i = 0; i < 5; ++i) asked[i] = cols[i].asked;
  // The connection's table, qualified or bare, and one that the DBMS does not hold.
  for (const VYRWCHAR* table : {static_cast<const VYRWCHAR*>(name), bare.c_str(), u"editor1.KEYSET_99"}) {
    SCOPED_TRACE(n8(table));
    DB_COLUMN_DEF* defs = nullptr;
    QO_LAYER** layers = nullptr;
    // Definitions come back in the order asked. The layer array is handed out too, with one null
    // entry per column since a keyset table has no layers, and both arrays are freed by the
    // caller.
    ASSERT_EQ(DB_table_get_column_defs(e1(), nullptr, table, nullptr, 5, asked, &defs, &layers), 0);
    ASSERT_NE(defs, nullptr);
    ASSERT_NE(layers, nullptr);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(cols[i].name);
      EXPECT_EQ(n8(defs[i].name), cols[i].name);
      EXPECT_EQ(defs[i].type, cols[i].type);
      EXPECT_EQ(defs[i].size, cols[i].size);
      EXPECT_EQ(defs[i].nullable, cols[i].nullable);
      EXPECT_EQ(defs[i].rowid_kind, 3);
      EXPECT_EQ(layers[i], nullptr);
    }
    std::free(defs);
    std::free(layers);

    // One missing name fails the whole call and hands nothing back.
    const VYRWCHAR* missing[] = {u"str_val", u"shape"};
    // Both pointers still hold the freed arrays of the call above. Set to null here, they let the
    // checks below show that a failed call left no array behind.
    defs = nullptr;
    layers = nullptr;
    EXPECT_EQ(DB_table_get_column_defs(e1(), nullptr, table, nullptr, 2, missing, &defs, &layers),
              QO_COLUMN_NOEXIST);
    EXPECT_EQ(defs, nullptr);
    EXPECT_EQ(layers, nullptr);
  }

  // Any other table still comes from the DBMS, in its own names and types.
  ASSERT_EQ(as1("CREATE TABLE keysetlike (str_val varchar(12))"), "");
  // The name begins with "keyset" but is an ordinary table. It has a str_val of its own, 12 wide
  // where the fixed column is 256, so the size tells which source answered.
  const VYRWCHAR* one[] = {u"str_val"};
  DB_COLUMN_DEF* defs = nullptr;
  // The layer output is optional: a caller that does not want it passes null.
  ASSERT_EQ(DB_table_get_column_defs(e1(), nullptr, u"keysetlike", nullptr, 1, one, &defs, nullptr), 0);
  EXPECT_EQ(defs[0].size, 12);
  std::free(defs);
  // asked[0] is date_val, a column of keyset tables that keysetlike lacks, so the fixed columns
  // must not stand in for it.
  EXPECT_NE(DB_table_get_column_defs(e1(), nullptr, u"keysetlike", nullptr, 1, asked, &defs, nullptr), 0);
  ASSERT_EQ(DB_keysettable_remove(e1(), name), 0);
}

TEST_F(TableCatalog, DropAndRename_HostileNamesRefusedUnregisteredTablesRenamed) {
  ASSERT_EQ(as1("CREATE TABLE victim (a int); CREATE TABLE t (a int); CREATE VIEW tv AS SELECT * FROM t"), "");
  // Statement ends, a closing quote, a trailing keyword and a comment start. Each goes through the
  // drop, both sides of a rename and the new column name, since each of these positions becomes
  // part of a statement.
  for (const char16_t* bad : {u"t; drop table victim", u"t\"; drop table victim; --", u"t cascade",
                              u"editor1.t--"}) {
    SCOPED_TRACE(n8(bad));
    EXPECT_EQ(DB_table_drop(e1(), bad), QO_INVALID_NAME);
    EXPECT_EQ(DB_table_rename(e1(), u"t", bad), QO_INVALID_NAME);
    EXPECT_EQ(DB_table_rename(e1(), bad, u"t2"), QO_INVALID_NAME);
    EXPECT_EQ(DB_table_rename_column(e1(), u"t", u"a", bad), QO_INVALID_NAME);
  }
  EXPECT_EQ(exists("editor1", "victim"), "1");
  EXPECT_EQ(DB_table_rename(e1(), u"t", u"editor2.t"), QO_INVALID_PARAM_VALUE) << "a table keeps its schema";

  // Not registered: renamed all the same.
  ASSERT_EQ(DB_table_rename(e1(), u"victim", u"Renamed"), 0);
  EXPECT_EQ(exists("editor1", "renamed"), "1");
  EXPECT_EQ(exists("editor1", "victim"), "0");
  ASSERT_EQ(DB_table_rename_column(e1(), u"renamed", u"A", u"b"), 0);
  EXPECT_EQ(as1("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'editor1' AND table_name = "
                "'renamed' AND column_name = 'b'"),
            "1");
  EXPECT_NE(DB_table_rename_column(e1(), u"renamed", u"nosuch", u"c"), 0);

  // A view goes through the second statement.
  EXPECT_EQ(DB_table_drop(e1(), u"tv"), 0);
  EXPECT_EQ(exists("editor1", "tv"), "0");
  // Dropping has to work without the system tables as well. The second drop of the same table
  // fails, so a missing table is reported and not passed over.
  e1()->open.system_tables = 0;
  EXPECT_EQ(DB_table_drop(e1(), u"renamed"), 0);
  EXPECT_EQ(exists("editor1", "renamed"), "0");
  EXPECT_NE(DB_table_drop(e1(), u"renamed"), 0);
}

TEST_F(TableCatalog, DropRegistered_RemovesIdTableAndIdFunctions) {
  // The table i7 and the functions i7_get_ids and i7_return_ids carry the registration id 7 that
  // parcels gets below. i8 looks the same but belongs to no registration in this test, so no drop
  // may touch it.
  ASSERT_EQ(as1("CREATE TABLE parcels (objectid int); CREATE TABLE i7 (id_type int, base_id int, num_ids int, "
                "last_id int); CREATE FUNCTION i7_get_ids(integer, integer) RETURNS integer LANGUAGE sql AS "
                "'SELECT 1'; CREATE FUNCTION i7_return_ids(integer, integer, integer) RETURNS integer LANGUAGE sql "
                "AS 'SELECT 1'; CREATE TABLE plain (a int); CREATE TABLE i8 (id_type int, base_id int, num_ids "
                "int, last_id int); CREATE TABLE bare (a int)"),
            "");
  registry_.add("parcels", 7, DB_REG_ROWID_COLUMN);
  registry_.add("bare", 9, DB_REG_ROWID_COLUMN);  // no id table, no functions
  // One call removes the table, i7 and both functions. In the LIKE pattern further down "_" stands
  // for a single character, so it covers both function names.
  ASSERT_EQ(DB_table_drop(e1(), u"parcels"), 0);
  EXPECT_EQ(exists("editor1", "parcels"), "0");
  EXPECT_EQ(exists("editor1", "i7"), "0");
  EXPECT_EQ(q("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = "
              "'editor1' AND p.proname LIKE 'i7_%'"),
            "0");
  ASSERT_EQ(DB_table_drop(e1(), u"plain"), 0);
  EXPECT_EQ(exists("editor1", "i8"), "1") << "an unregistered table leaves id tables alone";
  // Registered under 9, but there is no i9 and no function for it. The missing companions must not
  // fail the drop.
  EXPECT_EQ(DB_table_drop(e1(), u"bare"), 0);
}

TEST_F(TableCatalog, Grants_ReadAsRecordsAndGrantedToOneQuotedRole) {
  ASSERT_EQ(as1("CREATE TABLE g1 (a int); CREATE TABLE g2 (a int); CREATE TABLE g3 (a int); "
                "GRANT USAGE ON SCHEMA editor1 TO editor2"),
            "");
  DB_GRANTINFO* list = nullptr;
  // Starts at -1 so that the 0 below is known to be written. A table nobody was granted gives
  // success with no records, so the owner's own rights are not listed, while a missing table is an
  // error.
  int32_t n = -1;
  EXPECT_EQ(DB_table_get_grantinfo_list(e1(), u"editor1", u"g1", &list, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(DB_table_get_grantinfo_list(e1(), u"editor1", u"nosuch", &list, &n), QO_TABLE_NOEXIST);

  ASSERT_EQ(as1("GRANT SELECT ON g1 TO editor2 WITH GRANT OPTION; GRANT UPDATE ON g1 TO editor2"), "");
  // Owner and table are found in spite of their case, the owner even inside double quotes.
  ASSERT_EQ(DB_table_get_grantinfo_list(e1(), u"\"EDITOR1\"", u"G1", &list, &n), 0);
  // Two GRANT statements for one role make one record. Its privileges are split by grant option:
  // SELECT was given with it and shows as 2 in the one mask, UPDATE without it and shows as 4 in
  // the other.
  ASSERT_EQ(n, 1);
  EXPECT_EQ(n8(list[0].grantee), "editor2");
  EXPECT_EQ(list[0].with_grant_option, 2);
  EXPECT_EQ(list[0].without_grant_option, 4);
  std::free(list);

  // UPDATE alone brings SELECT along.
  ASSERT_EQ(DB_table_grant_access(e1(), u"g2", 4, 0, u"editor2"), 0);
  EXPECT_EQ(as1("SELECT has_table_privilege('editor2', 'editor1.g2', 'SELECT') AND has_table_privilege('editor2', "
              "'editor1.g2', 'UPDATE') AND NOT has_table_privilege('editor2', 'editor1.g2', 'DELETE')"),
            "t");
  EXPECT_EQ(DB_table_grant_access(e1(), u"g2", 1, 0, u"editor2"), QO_INVALID_PARAM_VALUE);
  // A grantee text is one role name, never SQL.
  EXPECT_NE(DB_table_grant_access(e1(), u"g3", 2, 0, u"editor2; DROP TABLE g1"), 0);
  EXPECT_NE(DB_table_grant_access(e1(), u"g3", 2, 0, u"editor2, editor1"), 0);
  EXPECT_EQ(exists("editor1", "g1"), "1");
  EXPECT_EQ(as1("SELECT has_table_privilege('editor2', 'editor1.g3', 'SELECT')"), "f");
  // PUBLIC never gets the grant option.
  ASSERT_EQ(as1("GRANT USAGE ON SCHEMA editor1 TO PUBLIC"), "");
  // The grant option is asked for with 1. PostgreSQL does not allow it for PUBLIC, so the call has
  // to leave it out instead of failing: the 2 ends up in the mask without grant option.
  ASSERT_EQ(DB_table_grant_access(e1(), u"g3", 2, 1, u"public"), 0);
  ASSERT_EQ(DB_table_get_grantinfo_list(e1(), u"editor1", u"g3", &list, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(n8(list[0].grantee), "PUBLIC");
  EXPECT_EQ(list[0].with_grant_option, 0);
  EXPECT_EQ(list[0].without_grant_option, 2);
  std::free(list);
}

TEST_F(TableCatalog, Grants_RevokeKeepsSelectWhileAnEditingPrivilegeStays) {
  ASSERT_EQ(as1("CREATE TABLE r1 (a int); GRANT USAGE ON SCHEMA editor1 TO editor2; "
                "GRANT SELECT, UPDATE, DELETE ON r1 TO editor2"),
            "");
  // Asks the server whether editor2 holds the privilege; the answer is "t" or "f". This looks at
  // the effect on the role, not at the engine's own grant records.
  auto holds = [&](const char* privilege) {
    return as1(std::string("SELECT has_table_privilege('editor2', 'editor1.r1', '") + privilege + "')");
  };
  // The rows depend on their order, since each starts from what the one before left. SELECT,
  // UPDATE and DELETE are held at first; 2 | 4 takes UPDATE but leaves SELECT because DELETE
  // remains; 2 alone then finds nothing it may take; 2 | 16 removes DELETE, and with no editing
  // privilege left SELECT goes too.
  struct Case {
    int32_t mask;
    int rc;
    const char* select;
    const char* update;
    const char* del;
  } cases[] = {
      {0, 0, "t", "t", "t"},                          // nothing asked: nothing done
      {2 | 4, 0, "t", "f", "t"},                       // SELECT stays for DELETE
      {2, QO_NOTHING_TO_REVOKE, "t", "f", "t"},        // SELECT alone cannot go yet
      {2 | 16, 0, "f", "f", "f"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mask);
    EXPECT_EQ(DB_table_revoke_access(e1(), u"r1", k.mask, u"editor2"), k.rc);
    EXPECT_EQ(holds("SELECT"), k.select);
    EXPECT_EQ(holds("UPDATE"), k.update);
    EXPECT_EQ(holds("DELETE"), k.del);
  }
  // A grantee text is one role name, never SQL.
  ASSERT_EQ(as1("GRANT SELECT ON r1 TO editor2"), "");
  EXPECT_NE(DB_table_revoke_access(e1(), u"r1", 2, u"editor2; DROP TABLE r1"), 0);
  EXPECT_EQ(exists("editor1", "r1"), "1");
  EXPECT_EQ(holds("SELECT"), "t");
}

TEST_F(TableCatalog, Autoincrement_NextIdSetAndReset) {
  // Three inserts take both sequences, a's and b's, to 3. noserial has no sequence at all, and
  // reg_ai has one but gets registered below.
  ASSERT_EQ(as1("CREATE TABLE ai (x int, a serial, b serial); INSERT INTO ai (x) VALUES (1), (2), (3); "
                "CREATE TABLE noserial (x int); CREATE TABLE reg_ai (x int, a serial)"),
            "");
  int64_t v = 0;
  ASSERT_EQ(DB_table_get_next_aincr_id(e1(), u"ai", &v), 0);
  EXPECT_EQ(v, 4) << "the lower-numbered serial column";
  // A reset rewinds the sequences even though rows 1 to 3 are still in the table, so the next id
  // is 1 again. is_called being false means that the start value itself comes next.
  ASSERT_EQ(DB_table_reset_autoincrement(e1(), u"ai"), 0);
  EXPECT_EQ(as1("SELECT is_called FROM editor1.ai_b_seq"), "f") << "both sequences restart";
  ASSERT_EQ(DB_table_get_next_aincr_id(e1(), u"ai", &v), 0);
  EXPECT_EQ(v, 1);
  // Brings the sequence back in line with the data: the largest a is 3, so the next id is 4. With
  // a last argument of 0 the call succeeds even for x, which has no sequence, while with 1 the
  // same column is refused.
  ASSERT_EQ(DB_table_set_autoincrement(e1(), u"ai", u"a", 1), 0);
  ASSERT_EQ(DB_table_get_next_aincr_id(e1(), u"ai", &v), 0);
  EXPECT_EQ(v, 4) << "set to the column's maximum";
  EXPECT_EQ(DB_table_set_autoincrement(e1(), u"ai", u"x", 1), QO_TYPE_MISSING);
  EXPECT_EQ(DB_table_set_autoincrement(e1(), u"ai", u"x", 0), 0);
  EXPECT_EQ(DB_table_set_autoincrement(e1(), u"ai", u"a) FROM editor1.ai; --", 1), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_get_next_aincr_id(e1(), u"noserial", &v), QO_NO_AUTOINCREMENT);

  // A registered table's ids are the engine's.
  registry_.add("reg_ai", 5, DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED);
  EXPECT_EQ(DB_table_get_next_aincr_id(e1(), u"reg_ai", &v), QO_UNSUPPORTED);
  EXPECT_EQ(DB_table_reset_autoincrement(e1(), u"reg_ai"), QO_UNSUPPORTED);
  registry_.add("reg_ai", 5, DB_REG_ROWID_COLUMN);
  EXPECT_EQ(DB_table_get_next_aincr_id(e1(), u"reg_ai", &v), QO_NO_AUTOINCREMENT);
  EXPECT_EQ(DB_table_reset_autoincrement(e1(), u"reg_ai"), 0);

  // With an interval of 3, a commit falls due on the third call and the count starts over: six
  // calls give 0, 0, 1, 0, 0, 1. An interval of 0 turns this off.
  ASSERT_EQ(DB_trans_set_autocommit(e1(), 3), 0);
  std::string due;
  for (int i = 0; i < 6; ++i) due += std::to_string(db_trans_autocommit_due(e1()));
  EXPECT_EQ(due, "001001");
  ASSERT_EQ(DB_trans_set_autocommit(e1(), 0), 0);
  EXPECT_EQ(db_trans_autocommit_due(e1()), 0);
}

// Builds a record ready to insert. The fields not set stay zero, so object_database is an empty
// text, which the metadata test then finds stored as NULL.
DB_METADATA_RECORD meta(int32_t id, const char16_t* name, const char16_t* owner, const char16_t* property) {
  DB_METADATA_RECORD r = {};
  r.record_id = id;
  wcopy(r.object_name, DB_METADATA_OBJECT_LEN, name);
  wcopy(r.object_owner, DB_METADATA_PART_LEN, owner);
  r.object_type = 1;
  wcopy(r.class_name, DB_METADATA_PART_LEN, u"notes");
  wcopy(r.property, DB_METADATA_PART_LEN, property);
  wcopy(r.prop_value, DB_METADATA_VALUE_LEN, u"v");
  return r;
}

TEST_F(TableCatalog, Metadata_WrittenFoundAndDeletedOnlyForTheirOwner) {
  std::vector<DB_METADATA_RECORD> mine;
  for (int32_t i = 0; i < 23; ++i) mine.push_back(meta(101 + i, u"parcels", u"EDITOR1", u"p"));
  // Ids 101 to 123 match the 23 records above one for one. 201 is drawn by nobody.
  drawn("editor1", 10, 101, 123);
  drawn("editor2", 10, 200, 200);
  // The insert takes the address of a pointer to the first record, so the records have to lie side
  // by side in memory, as they do in the vector.
  DB_METADATA_RECORD* first = mine.data();
  ASSERT_EQ(DB_sp_metadata_def_insert(e1(), &first, 23), 0);
  EXPECT_EQ(n8(mine[0].object_owner), "editor1") << "the caller's record holds the stored owner";
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata WHERE object_owner = 'editor1' AND object_database IS NULL"),
            "23");
  DB_METADATA_RECORD theirs = meta(200, u"parcels", u"editor2", u"p");
  DB_METADATA_RECORD* tp = &theirs;
  ASSERT_EQ(DB_sp_metadata_def_insert(e2(), &tp, 1), 0);
  DB_METADATA_RECORD forged = meta(201, u"parcels", u"editor2", u"p");
  DB_METADATA_RECORD* fp = &forged;
  EXPECT_NE(DB_sp_metadata_def_insert(e1(), &fp, 1), 0) << "rows are written in the caller's own name";
  // PostgreSQL refuses further statements in a transaction after an error, so the session rolls
  // back before it goes on.
  db_trans_rollback(e1());
  // Rows go only under ids the connection drew, never another login's draw: one refused
  // row leaves none of the call's rows, even when the caller commits after it.
  drawn("editor1", 10, 131, 131);
  drawn("editor2", 10, 133, 133);
  // 132 was drawn by nobody and 133 by editor2. In both rounds the first record, 131, is good, so
  // its absence afterwards shows that the call undid its own work: the commit that follows would
  // otherwise have kept it.
  for (int32_t undrawn : {132, 133}) {
    SCOPED_TRACE(undrawn);
    std::vector<DB_METADATA_RECORD> part = {meta(131, u"parcels", u"editor1", u"p"),
                                            meta(undrawn, u"parcels", u"editor1", u"p")};
    DB_METADATA_RECORD* pp = part.data();
    EXPECT_EQ(DB_sp_metadata_def_insert(e1(), &pp, 2), QO_NO_PERMISSIONS);
    ASSERT_EQ(db_trans_commit(e1()), 0);
    EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata WHERE record_id BETWEEN 124 AND 199"), "0");
    EXPECT_EQ(q("SELECT string_agg(id || owner, ',' ORDER BY id) FROM vyr.vyr_id_draws WHERE id_type = 10 AND id "
                "BETWEEN 131 AND 133"),
              "131editor1,133editor2")
        << "the draws stay unused";
  }

  DB_METADATA_RECORD r = {};
  // 105 is one of the 23 rows written above. 999 was not written and gives an error code of its
  // own, apart from a failed query.
  ASSERT_EQ(DB_metadata_get_info_by_id(e1(), 105, &r), 0);
  EXPECT_EQ(n8(r.object_name), "parcels");
  EXPECT_EQ(r.object_type, 1);
  EXPECT_EQ(DB_metadata_get_info_by_id(e1(), 999, &r), QO_METADATA_ID_NOEXIST);

  // Scans: by condition (with or without its where), by object name.
  struct Scan {
    const char16_t* filter;
    const char16_t* object;
    int rows;
  } scans[] = {
      {u"where record_id between 121 and 199", nullptr, 3},
      {u"record_id between 121 and 199", nullptr, 3},
      {nullptr, u"parcels", 23},
      {nullptr, u"editor2.parcels", 1},
      {nullptr, u"otherdb.editor1.parcels", 0},
      {nullptr, nullptr, 24},
  };
  for (const Scan& s : scans) {
    SCOPED_TRACE(n8(s.filter ? s.filter : s.object ? s.object : u"all"));
    // first() already delivers a row, so the loop counts before it calls next(), and an empty scan
    // ends with a count of 0. Checking rc after the loop separates the regular end from an error
    // that cut the scan short.
    int rows = 0, rc = DB_metadata_first(e1(), &r, s.filter, s.object);
    for (; rc == 0; rc = DB_metadata_next(e1(), &r, s.filter, s.object)) ++rows;
    EXPECT_EQ(rc, QO_NO_MORE_ROWS);
    EXPECT_EQ(rows, s.rows);
  }
  for (const char16_t* bad : {u"1=1) OR (1=1", u"1=1; DELETE FROM vyr.vyr_metadata", u"1=1 -- x", u"1=1 /* x */"})
    EXPECT_EQ(DB_metadata_first(e1(), &r, bad, nullptr), QO_INVALID_PARAM_VALUE);

  // Deletes go in groups of ten, the last one padded.
  ExecLog log;
  e1()->exec_observer = &ExecLog::observe;
  e1()->exec_observer_ctx = &log;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 23; ++i) ids.push_back(101 + i);
  ASSERT_EQ(DB_sp_metadata_def_delete(e1(), 23, ids.data()), 0);
  // 23 ids make groups of 10, 10 and 3, so three statements. The last is filled up with seven -1,
  // which keeps the argument count fixed and matches none of the ids used here.
  EXPECT_EQ(log.count("metadata_def_delete"), 3u);
  EXPECT_EQ(log.count("121, 122, 123, -1, -1, -1, -1, -1, -1, -1"), 1u);
  // A count of 0 still sends one statement, made of padding alone. Ten -1 in a row occur in no
  // earlier text, whose longest run is seven, so the count of 1 belongs to this call.
  ASSERT_EQ(DB_sp_metadata_def_delete(e1(), 0, nullptr), 0);
  EXPECT_EQ(log.count("-1, -1, -1, -1, -1, -1, -1, -1, -1, -1"), 1u);
  // log is a local variable, so the session must stop writing to it before the test ends.
  e1()->exec_observer = nullptr;
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata WHERE object_owner = 'editor1'"), "0");

  int32_t other = 200;
  EXPECT_NE(DB_sp_metadata_def_delete(e1(), 1, &other), 0);
  db_trans_rollback(e1());
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata WHERE record_id = 200"), "1");
}

// Builds a locator without properties. A test that wants some sets property_count itself and
// passes the ids, names and values beside the record.
DB_LOCATOR_INFO locator(int32_t id, const char16_t* name, const char16_t* owner) {
  DB_LOCATOR_INFO l = {};
  l.locator_id = id;
  wcopy(l.name, DB_LOCATOR_NAME_LEN, name);
  wcopy(l.owner, DB_LOCATOR_NAME_LEN, owner);
  wcopy(l.category, DB_LOCATOR_NAME_LEN, u"Address");
  l.type = 1;
  return l;
}

// One free for each array; the strings inside are not freed separately. The record itself stays
// with the caller, and a locator without properties has null arrays, which free() accepts.
void free_locator(DB_LOCATOR_INFO* l) {
  std::free(l->property_names);
  std::free(l->property_values);
}

TEST_F(TableCatalog, Locators_WrittenFoundAndDeletedOnlyForTheirOwner) {
  const VYRWCHAR* names[3] = {u"Style", u"Fields", u"Minimum"};
  const VYRWCHAR* values[3] = {u"US", u"street,zone", u"80"};
  // Properties are stored as metadata rows, so each needs a record id of its own, drawn as kind
  // 10, next to the locator's id, drawn as kind 11.
  int32_t ids[3] = {301, 302, 303};
  DB_LOCATOR_INFO l = locator(1, u"LOC1", u"EDITOR1");
  l.property_count = 3;
  drawn("editor1", 11, 1, 3);
  drawn("editor1", 10, 301, 303);
  drawn("editor2", 11, 5, 5);
  drawn("editor2", 10, 400, 400);
  // A locator goes only under an id its connection drew, and its properties only under
  // drawn ids: a refused property leaves neither the locator nor any other property.
  DB_LOCATOR_INFO undrawn = locator(4, u"LOC4", u"editor1");
  EXPECT_EQ(DB_sp_vyrlocators_def_insert(e1(), &undrawn, nullptr, nullptr, nullptr), QO_NO_PERMISSIONS);
  db_trans_rollback(e1());
  // The locator id 3 and the first two property ids are drawn, only 309 is not. The refusal
  // therefore comes after good parts, and the commit shows that none of them stayed.
  int32_t some_undrawn[3] = {301, 302, 309};
  undrawn.locator_id = 3;
  undrawn.property_count = 3;
  EXPECT_EQ(DB_sp_vyrlocators_def_insert(e1(), &undrawn, some_undrawn, names, values), QO_NO_PERMISSIONS);
  ASSERT_EQ(db_trans_commit(e1()), 0);
  // No locators, no metadata rows, and editor1's 6 draws still unused: 1 to 3 and 301 to 303. That
  // is why the inserts below can use the same ids.
  EXPECT_EQ(q("SELECT (SELECT count(*) FROM vyr.vyr_locators) || '|' || (SELECT count(*) FROM vyr.vyr_metadata) || "
              "'|' || (SELECT count(*) FROM vyr.vyr_id_draws WHERE owner = 'editor1' AND id_type IN (10, 11))"),
            "0|0|6");
  ASSERT_EQ(DB_sp_vyrlocators_def_insert(e1(), &l, ids, names, values), 0);
  // The id 2 is drawn and free, so what clashes is the name within the owner. The rollback clears
  // the transaction for the reads that follow.
  DB_LOCATOR_INFO dup = locator(2, u"LOC1", u"editor1");
  EXPECT_EQ(DB_sp_vyrlocators_def_insert(e1(), &dup, nullptr, nullptr, nullptr), QO_LOCATOR_EXISTS);
  db_trans_rollback(e1());

  // The owner part is matched without case and may be left out, in which case the caller is meant.
  // The name part keeps its case, as the check after the loop shows.
  for (const char16_t* name : {u"EDITOR1.LOC1", u"LOC1", u"editor1.LOC1"}) {
    SCOPED_TRACE(n8(name));
    DB_LOCATOR_INFO got = {};
    ASSERT_EQ(DB_locator_get_info(e1(), name, &got), 0);
    EXPECT_EQ(got.locator_id, 1);
    EXPECT_EQ(n8(got.owner), "editor1");
    ASSERT_EQ(got.property_count, 3);
    EXPECT_EQ(n8(got.property_names[1]), "Fields");
    EXPECT_EQ(n8(got.property_values[1]), "street,zone");
    free_locator(&got);
  }
  DB_LOCATOR_INFO got = {};
  EXPECT_EQ(DB_locator_get_info(e1(), u"loc1", &got), QO_LOCATOR_NOEXIST) << "the name keeps its case";
  // The quote stays part of the name looked for, so no locator matches; had it ended the literal,
  // the OR would have found LOC1.
  EXPECT_EQ(DB_locator_get_info(e1(), u"LOC1' OR '1'='1", &got), QO_LOCATOR_NOEXIST);
  ASSERT_EQ(DB_locator_get_info_by_id(e1(), 1, &got), 0);
  EXPECT_EQ(got.property_count, 3);
  EXPECT_EQ(n8(got.property_names[2]), "Minimum");
  free_locator(&got);
  EXPECT_EQ(DB_locator_get_info_by_id(e1(), 77, &got), QO_LOCATOR_NOEXIST);

  // A locator without properties can be changed and removed.
  DB_LOCATOR_INFO bare = locator(3, u"LOC2", u"editor1");
  ASSERT_EQ(DB_sp_vyrlocators_def_insert(e1(), &bare, nullptr, nullptr, nullptr), 0);
  wcopy(bare.category, DB_LOCATOR_NAME_LEN, u"Parcel");
  ASSERT_EQ(DB_sp_vyrlocators_def_update(e1(), &bare, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(q("SELECT category FROM vyr.vyr_locators WHERE locator_id = 3"), "Parcel");

  // Another user's locator and properties stay.
  DB_LOCATOR_INFO theirs = locator(5, u"LOC9", u"editor2");
  theirs.property_count = 1;
  // With a property_count of 1 the address of a single id serves as the array, and only the first
  // entry of names and values is used.
  int32_t tid = 400;
  ASSERT_EQ(DB_sp_vyrlocators_def_insert(e2(), &theirs, &tid, names, values), 0);
  int32_t* regs = nullptr;
  int32_t nregs = -1;
  // Deleting by id would reach LOC9 if ownership were not checked. Its row and its property 400
  // are counted afterwards, and again after the refused update.
  EXPECT_NE(DB_sp_vyrlocators_def_delete(e1(), 5, &regs, &nregs), 0);
  db_trans_rollback(e1());
  std::free(regs);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_locators WHERE locator_id = 5"), "1");
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata WHERE record_id = 400"), "1");
  EXPECT_NE(DB_sp_vyrlocators_def_update(e1(), &theirs, nullptr, nullptr, nullptr), 0);
  db_trans_rollback(e1());
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata WHERE record_id = 400"), "1");

  // The list, whole and by condition.
  DB_LOCATOR_INFO* list = nullptr;
  int32_t n = 0;
  ASSERT_EQ(DB_locator_get_info_list(e1(), nullptr, &list, &n), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[0].property_count, 3);
  EXPECT_EQ(list[1].property_count, 0);
  EXPECT_EQ(list[1].property_names, nullptr);
  EXPECT_EQ(list[2].property_count, 1);
  for (int32_t i = 0; i < n; ++i) free_locator(&list[i]);
  std::free(list);
  ASSERT_EQ(DB_locator_get_info_list(e1(), u"WHERE name = 'LOC1'", &list, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(list[0].property_count, 3);
  free_locator(&list[0]);
  std::free(list);
  EXPECT_EQ(DB_locator_get_info_list(e1(), u"name = 'LOC1') OR (1=1", &list, &n), QO_INVALID_PARAM_VALUE);
  // list still held the array freed above, so null here shows that a refused condition clears the
  // output.
  EXPECT_EQ(list, nullptr);

  // Deleting a locator names the registered tables that lost their last one.
  reg(11, "roads", 0);
  reg(12, "rivers", 0);
  std::u16string dbname = from_utf8(db_->name());
  // References from tables to locators: roads points to locator 1, rivers to 1 and to 9. Deleting
  // locator 1 leaves roads without a reference, while rivers keeps one, so 11 alone is reported.
  std::vector<DB_METADATA_RECORD> refs = {meta(501, u"roads", u"editor1", u"Locator ID"),
                                          meta(502, u"rivers", u"editor1", u"Locator ID"),
                                          meta(503, u"rivers", u"editor1", u"Locator ID")};
  const char16_t* refvals[3] = {u"1", u"1", u"9"};
  // meta() fills in general values, and these three have to be replaced for a row to count as a
  // locator reference. The value is the locator id written as text.
  for (int i = 0; i < 3; ++i) {
    wcopy(refs[size_t(i)].class_name, DB_METADATA_PART_LEN, u"VYR internal");
    wcopy(refs[size_t(i)].prop_value, DB_METADATA_VALUE_LEN, refvals[i]);
    wcopy(refs[size_t(i)].object_database, DB_METADATA_PART_LEN, dbname.c_str());
  }
  DB_METADATA_RECORD* rp = refs.data();
  drawn("editor1", 10, 501, 503);
  ASSERT_EQ(DB_sp_metadata_def_insert(e1(), &rp, 3), 0);
  ASSERT_EQ(DB_sp_vyrlocators_def_delete(e1(), 1, &regs, &nregs), 0);
  ASSERT_EQ(nregs, 1);
  EXPECT_EQ(regs[0], 11);
  std::free(regs);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_locators WHERE locator_id = 1"), "0");
  // Gone are the locator's own properties 301 to 303 and the references 501 and 502. Left are
  // editor2's property 400 and the reference to locator 9, 503.
  EXPECT_EQ(q("SELECT string_agg(record_id::text, ',' ORDER BY record_id) FROM vyr.vyr_metadata"), "400,503");
  ASSERT_EQ(DB_sp_vyrlocators_def_delete(e1(), 3, &regs, &nregs), 0) << "no properties, no tables";
  EXPECT_EQ(nregs, 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_locators WHERE locator_id = 3"), "0");
}

TEST_F(TableCatalog, KwxCounters_ReadWithoutCase) {
  // The test builds the counter table itself and grants it to PUBLIC, because editor1's session
  // has to read it. Eleven generated rows and KWX_ITEMS make the 12 expected from the list.
  q("CREATE TABLE vyr.kwx_tables_last_modified (table_name varchar(160), last_modified_count integer); "
    "GRANT SELECT ON vyr.kwx_tables_last_modified TO PUBLIC; INSERT INTO vyr.kwx_tables_last_modified SELECT "
    "'KWX_T' || g, g FROM generate_series(1, 11) g; INSERT INTO vyr.kwx_tables_last_modified VALUES ('KWX_ITEMS', "
    "77)");
  uint32_t v = 0;
  // The name is stored in upper case and asked in lower case. A name without a row gives
  // QO_TABLE_NOEXIST, and the text with quotes is treated as just such a name.
  ASSERT_EQ(DB_kwxtable_get_timestamp(e1(), u"kwx_items", &v), 0);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(DB_kwxtable_get_timestamp(e1(), u"kwx_none", &v), QO_TABLE_NOEXIST);
  EXPECT_EQ(DB_kwxtable_get_timestamp(e1(), u"x' OR '1'='1", &v), QO_TABLE_NOEXIST);
  DB_KWX_TABLE_TIMESTAMP* list = nullptr;
  int32_t n = 0;
  ASSERT_EQ(DB_kwxtable_get_timestamp_list(e1(), &list, &n), 0);
  EXPECT_EQ(n, 12);
  std::free(list);
  ASSERT_EQ(db_trans_commit(e1()), 0);  // the session's reads hold the table until it ends its transaction
  q("DROP TABLE vyr.kwx_tables_last_modified");
  // Without the table the list call fails and sets its outputs back: list pointed to freed memory
  // and n was 12 before the call.
  EXPECT_NE(DB_kwxtable_get_timestamp_list(e1(), &list, &n), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(n, 0);
}

// Stores the pointers without copying, so the table array and the condition have to live as long
// as the record is used.
DB_QUERYINFO table_list(const VYRWCHAR* const* tables, int32_t n, const VYRWCHAR* where) {
  DB_QUERYINFO qi = {};
  qi.table_count = n;
  qi.tables = tables;
  qi.where = where;
  return qi;
}

TEST_F(TableCatalog, Views_MadeFromTheListsWithTheFilterKeptInside) {
  ASSERT_EQ(as1("CREATE TABLE vt (a int, b text); INSERT INTO vt VALUES (1, 'x'), (2, 'y'), (3, 'z'); "
                "CREATE TABLE victim (a int)"),
            "");
  const VYRWCHAR* tables[1] = {u"vt"};
  const VYRWCHAR* cols[2] = {u"a", u"b"};
  // Starting at -1 shows that the call writes 0 for a table that has neither a layer nor a raster
  // column.
  int32_t layer = -1, raster = -1;
  VYRWCHAR spatial[PG_OBJECT_NAME_LEN] = {}, rcol[PG_OBJECT_NAME_LEN] = {};
  // The two conditions differ by leading blanks and the word WHERE. Both forms are accepted and
  // must give the same view, which is checked by comparing the definitions the server prints.
  DB_QUERYINFO with_where = table_list(tables, 1, u"  WHERE a > 1");
  DB_QUERYINFO without = table_list(tables, 1, u"a > 1");
  // With a name count of 0 the view takes its column names from the select list. v3 passes two
  // names instead, and "Y" is folded to y. Of the rows 1, 2 and 3, a > 1 keeps two.
  ASSERT_EQ(DB_table_create_view(e1(), u"v1", 0, 2, nullptr, cols, &with_where, &layer, spatial, &raster, rcol), 0);
  EXPECT_EQ(layer, 0);
  EXPECT_EQ(raster, 0);
  ASSERT_EQ(DB_table_create_view(e1(), u"v2", 0, 2, nullptr, cols, &without, &layer, spatial, &raster, rcol), 0);
  EXPECT_EQ(as1("SELECT count(*) FROM editor1.v1"), "2");
  EXPECT_EQ(as1("SELECT pg_get_viewdef('editor1.v1'::regclass) = pg_get_viewdef('editor1.v2'::regclass)"), "t");
  const VYRWCHAR* names[2] = {u"x", u"Y"};
  ASSERT_EQ(DB_table_create_view(e1(), u"v3", 2, 2, names, cols, &without, &layer, spatial, &raster, rcol), 0);
  EXPECT_EQ(as1("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns WHERE "
              "table_schema = 'editor1' AND table_name = 'v3'"),
            "x,y");

  // Each client text stays one expression of the one statement.
  struct Bad {
    const char16_t* where;
    const char16_t* column;
    const char16_t* table;
    const char16_t* view;
    int rc;
  } bad[] = {
      {u"a > 1; DROP TABLE victim", u"a", u"vt", u"v9", QO_INVALID_PARAM_VALUE},
      {u"a > 1) OR (1=1", u"a", u"vt", u"v9", QO_INVALID_PARAM_VALUE},
      {u"a > 1 -- x", u"a", u"vt", u"v9", QO_INVALID_PARAM_VALUE},
      {nullptr, u"a FROM vt; DROP TABLE victim; SELECT a", u"vt", u"v9", QO_INVALID_PARAM_VALUE},
      {nullptr, u"a", u"vt; DROP TABLE victim", u"v9", QO_INVALID_PARAM_VALUE},
      {nullptr, u"a", u"vt", u"v9 AS SELECT 1; DROP TABLE victim; --", QO_INVALID_NAME},
      {nullptr, u"a", u"otherdb.editor1.vt", u"v9", QO_INVALID_DATABASE},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(n8(b.where ? b.where : b.column));
    const VYRWCHAR* t[1] = {b.table};
    const VYRWCHAR* c[1] = {b.column};
    DB_QUERYINFO qi = table_list(t, 1, b.where);
    EXPECT_EQ(DB_table_create_view(e1(), b.view, 0, 1, nullptr, c, &qi, &layer, spatial, &raster, rcol), b.rc);
  }
  // victim still being there shows that no second statement ran, and the missing v9 that no
  // refused call left a view behind.
  EXPECT_EQ(exists("editor1", "victim"), "1");
  EXPECT_EQ(exists("editor1", "v9"), "0");
}

}  // namespace
}  // namespace vyr::pg::testing
