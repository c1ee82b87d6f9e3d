// DBTUNE, server configuration, the function installer and the instance queries on a
// database with the engine's tables installed once into a template and copied per test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "instance/pg_compress_log.h"
#include "vyr/common/backend.h"
#include "catalog/pg_dbtune.h"
#include "instance/pg_install.h"
#include "catalog/pg_instance_query.h"
#include "instance/pg_server_config.h"
#include "engine_db.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "systab_db.h"
#include "statement/pg_trans.h"
#include "statement/pg_warm.h"
#include "round_trips.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/core/bitmap.h"
#include "vyr/core/dbtune.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

using Rows = std::map<std::string, std::string>;  // "KEYWORD/PARAMETER" -> value

// Flattens a keyword list into a map, so two lists compare equal whatever order their records and
// parameters came in. A pair that occurs twice keeps the later value. The list stays the caller's,
// who frees it after this returns.
Rows rows_of(DBTUNE_KEYWORD_INFO** list, int32_t n) {
  Rows r;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t p = 0; p < list[k]->num_parameters; ++p) {
      std::string kw, name, value;
      kw = vyr::core::narrow(list[k]->keyword);
      name = vyr::core::narrow(list[k]->parameters[p].parameter_name);
      value = vyr::core::narrow(list[k]->parameters[p].config_string);
      r[kw + "/" + name] = value;
    }
  return r;
}

// A dbtune file written by the core library's writer from rows "KEYWORD/PARAM" -> value.
void write_dbtune(const std::string& path, const Rows& rows) {
  // Rows are grouped by the text before the first slash: "DEFAULTS/B_INDEX_USER" goes under
  // "DEFAULTS" as parameter "B_INDEX_USER". The map also fixes the file's order, with keywords
  // written sorted by name.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> by_kw;
  for (const auto& [k, v] : rows) by_kw[k.substr(0, k.find('/'))].push_back({k.substr(k.find('/') + 1), v});
  // The records and the outer parameter list get their full size here, because ptrs keeps
  // addresses of recs elements and each record points into its own params entry. Growing either
  // one later would leave those pointers dangling.
  std::vector<DBTUNE_KEYWORD_INFO> recs(by_kw.size());
  std::vector<DBTUNE_KEYWORD_INFO*> ptrs;
  std::vector<std::vector<DBTUNE_PARAM_INFO>> params(by_kw.size());
  std::vector<std::u16string> texts;
  // config_string points straight into the strings held here. A reallocation would move them, and
  // a short string keeps its characters inside the object, so its old pointer would go bad. One
  // text is pushed per row, so this reserve is exactly enough.
  texts.reserve(rows.size());
  size_t i = 0;
  for (const auto& [kw, list] : by_kw) {
    wcopy_utf8(recs[i].keyword, DBTUNE_NAME_LEN, kw.c_str());
    for (const auto& [name, value] : list) {
      DBTUNE_PARAM_INFO p = {};
      wcopy_utf8(p.parameter_name, DBTUNE_NAME_LEN, name.c_str());
      texts.push_back(from_utf8(value));
      p.config_string = texts.back().data();
      params[i].push_back(p);
    }
    recs[i].num_parameters = int32_t(params[i].size());
    // The address is taken only once the keyword's parameters are complete, since every push_back
    // before this could have moved them.
    recs[i].parameters = params[i].data();
    ptrs.push_back(&recs[i]);
    ++i;
  }
  std::u16string wpath = from_utf8(path);
  // A failed ASSERT leaves only this helper, not the calling test, which goes on with a file that
  // may be absent or incomplete. It also requires the function to return void.
  ASSERT_EQ(MUB_dbtuneinfo_write_file(ptrs.data(), int32_t(ptrs.size()), wpath.c_str()), 0);
}

// Null for both keyword and parameter selects the whole table. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value.
Rows table_rows(DB_INSTANCE* inst) {
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t n = 0;
  EXPECT_EQ(db_dbtune_get_list_helper(inst, nullptr, nullptr, &list, &n), 0);
  Rows r = rows_of(list, n);
  MUB_dbtunekeywordinfo_free_list(list, n);
  return r;
}

// A temporary installation home with an etc folder; DIZUVEV points at it while alive.
struct Home {
  std::string dir;
  Home() {
    // mkdtemp writes the unique name over the X characters in place, so the template has to be a
    // writable array and not a string literal.
    char tmpl[] = "/tmp/vyrhome_XXXXXX";
    dir = mkdtemp(tmpl);
    mkdir((dir + "/etc").c_str(), 0700);
    setenv("DIZUVEV", dir.c_str(), 1);
  }
  // The variable is process-wide and is removed here, not set back to an earlier value. Two of
  // these objects alive together would therefore disturb each other.
  ~Home() {
    unsetenv("DIZUVEV");
    std::system(("rm -rf " + dir).c_str());
  }
  std::string etc(const char* name) const { return dir + "/etc/" + name; }
};

// Each test gets a session of its own in s_, while q() works on another connection. So q() sees
// only what the session has committed, and a q() statement that needs an exclusive lock on a table
// waits as long as the session's transaction still holds one there.
class Installed : public EngineDbTest<0> {
 protected:
  void SetUp() override {
    EngineDbTest<0>::SetUp();
    s_ = std::make_unique<Session>(db_->name());
    ASSERT_TRUE(s_->ok());
    s_->get()->open.system_tables = 1;  // as an open finds them
  }
  void TearDown() override {
    // The session is closed before the base class tears down, because it was opened on the base's
    // db_.
    s_.reset();
    EngineDbTest<0>::TearDown();
  }
  DB_INSTANCE* inst() { return s_->get(); }

  std::unique_ptr<Session> s_;
};


TEST_F(Installed, DbtuneFileGoesThroughTheTableAndBackUnchanged) {
  Home home;
  // UI_TEXT may hold a semicolon. In a storage parameter such as B_STORAGE the same character
  // makes the insert fail with -66, as the refusal test below shows.
  const Rows given = {{"DEFAULTS/B_INDEX_USER", "WITH (FILLFACTOR = 80)"},
                      {"DEFAULTS/GEOMETRY_STORAGE", "ST_GEOMETRY"},
                      {"DATA_DICTIONARY/STATES_INDEX", "WITH (FILLFACTOR = 90)"},
                      {"DATA_DICTIONARY/B_STORAGE", "TABLESPACE pg_default"},
                      {"MY_KEYWORD/UI_TEXT", "Mine; with a semicolon"}};
  write_dbtune(home.etc("dbtune.vyr"), given);
  ASSERT_EQ(DB_instance_import_dbtune(inst(), u"dbtune.vyr", 0), 0);

  Rows table = table_rows(inst());
  for (const auto& [k, v] : given) EXPECT_EQ(table[k], v) << k;
  // Known keywords are completed with their built-in sets.
  EXPECT_EQ(table["LOGFILE_DEFAULTS/SESSION_TEMP_TABLE"], "1.000000");
  EXPECT_EQ(table["PG_GEOMETRY/GEOMETRY_STORAGE"], "PG_GEOMETRY");
  // The file gives DATA_DICTIONARY no B_INDEX_USER, and the value that appears is the built-in 75,
  // not the 80 the file sets under DEFAULTS. Completion takes the keyword's own built-in set and
  // does not copy from DEFAULTS.
  EXPECT_EQ(table["DATA_DICTIONARY/B_INDEX_USER"], "WITH (FILLFACTOR = 75)");
  // Asked with count() because operator[] would add an empty entry for the missing key, and the
  // comparison of the whole map further down would then fail.
  EXPECT_EQ(table.count("MY_KEYWORD/B_STORAGE"), 0u) << "an unknown keyword keeps only its own rows";

  // Back out to a file and in again: the same rows.
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t n = 0;
  ASSERT_EQ(db_dbtune_get_list_helper(inst(), nullptr, nullptr, &list, &n), 0);
  std::u16string out = from_utf8(home.etc("out.vyr"));
  ASSERT_EQ(MUB_dbtuneinfo_write_file(list, n, out.c_str()), 0);
  // The list is freed before the reader below reuses the same two variables for the one it
  // allocates.
  MUB_dbtunekeywordinfo_free_list(list, n);
  ASSERT_EQ(MUB_dbtuneinfo_read_file(&list, &n, out.c_str(), 0), 0);
  EXPECT_EQ(rows_of(list, n), table);
  MUB_dbtunekeywordinfo_free_list(list, n);

  // The system-table storage comes from the keyword's rows.
  auto* st = static_cast<DB_SYSTAB_STORAGE_CONFIG*>(std::calloc(1, sizeof(DB_SYSTAB_STORAGE_CONFIG)));
  // The keyword is given in lower case and still finds the DATA_DICTIONARY rows.
  ASSERT_EQ(DB_read_system_tab_storage_config(inst(), u"data_dictionary", st), 0);
  EXPECT_EQ(st->state, DB_SYSTAB_STORAGE_FILLED);
  EXPECT_EQ(std::u16string(st->text[DB_SYSTAB_STATES_INDEX]), u"WITH (FILLFACTOR = 90)");
  EXPECT_EQ(std::u16string(st->text[DB_SYSTAB_B_STORAGE]), u"TABLESPACE pg_default");
  // An unknown keyword is no error: the call answers 0 and shows the lack of rows by setting the
  // state back from filled to 0. The same struct is passed again, so a state left over from the
  // first call would be noticed.
  ASSERT_EQ(DB_read_system_tab_storage_config(inst(), u"NO_SUCH_KEYWORD", st), 0);
  EXPECT_EQ(st->state, 0);
  std::free(st);

  // In PostGIS-only mode the load makes PostGIS geometry the default storage.
  inst()->postgis_version[0] = 3;
  ASSERT_EQ(DB_instance_set_property(inst(), u"QO_INSTALL_POSTGIS_KWX", u"TRUE"), 0);
  ASSERT_EQ(DB_instance_import_dbtune(inst(), u"dbtune.vyr", 0), 0);
  EXPECT_EQ(table_rows(inst())["DEFAULTS/GEOMETRY_STORAGE"], "PG_GEOMETRY");
}

TEST_F(Installed, DbtuneKeywordsAndListThroughTheExports) {
  Home home;
  write_dbtune(home.etc("dbtune.vyr"), {{"MY_KEYWORD/UI_TEXT", "mine"}, {"MY_KEYWORD/B_STORAGE", "TABLESPACE pg_default"}});
  ASSERT_EQ(DB_instance_import_dbtune(inst(), u"dbtune.vyr", 0), 0);

  VYRWCHAR** names = nullptr;
  int32_t n = 0;
  ASSERT_EQ(DB_dbtune_get_keywords(inst(), &names, &n), 0);
  std::set<std::string> keywords;
  for (int32_t i = 0; i < n; ++i) {
    std::string k;
    k = vyr::core::narrow(names[i]);
    keywords.insert(k);
  }
  MUB_dbtune_free_keyword_list(names, n);
  // The set drops repeats, so its size equals n only if no keyword was returned twice.
  EXPECT_EQ(keywords.size(), size_t(n)) << "each keyword once";
  EXPECT_EQ(keywords.count("MY_KEYWORD"), 1u);
  EXPECT_EQ(keywords.count("DEFAULTS"), 1u);

  // Keyword and parameter match without regard to case. A null parameter asks for the keyword's
  // whole set, and a keyword with no rows is a success with zero records, not an error.
  struct Case {
    const char16_t* keyword;
    const char16_t* parameter;
    int32_t records;
    Rows rows;
  } cases[] = {
      {u"my_keyword", nullptr, 1,
       {{"MY_KEYWORD/UI_TEXT", "mine"}, {"MY_KEYWORD/B_STORAGE", "TABLESPACE pg_default"}}},
      {u"MY_KEYWORD", u"ui_text", 1, {{"MY_KEYWORD/UI_TEXT", "mine"}}},
      {u"NO_SUCH_KEYWORD", nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    trace = vyr::core::narrow(c.keyword);
    SCOPED_TRACE(trace);
    // Outputs start empty whatever the caller left in them.
    DBTUNE_KEYWORD_INFO** list = reinterpret_cast<DBTUNE_KEYWORD_INFO**>(&n);
    int32_t count = 99;
    ASSERT_EQ(DB_dbtune_get_list(inst(), c.keyword, c.parameter, &list, &count), 0);
    EXPECT_EQ(count, c.records);
    EXPECT_EQ(rows_of(list, count), c.rows);
    MUB_dbtunekeywordinfo_free_list(list, count);
  }
  DBTUNE_KEYWORD_INFO** all = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DB_dbtune_get_list(inst(), nullptr, nullptr, &all, &count), 0);
  EXPECT_EQ(count, int32_t(keywords.size())) << "one record per keyword";
  EXPECT_EQ(rows_of(all, count), table_rows(inst()));
  MUB_dbtunekeywordinfo_free_list(all, count);
}

TEST_F(Installed, DbtuneWritesAreRefusedUnlessSafeAndByTheAdmin) {
  Home home;
  write_dbtune(home.etc("dbtune.vyr"), {{"DEFAULTS/B_INDEX_USER", "WITH (FILLFACTOR = 80)"}});
  ASSERT_EQ(DB_instance_import_dbtune(inst(), u"dbtune.vyr", 0), 0);
  // Every refusal below is compared with this snapshot, so a rejected file may neither add its own
  // row nor remove one that was there.
  const Rows before = table_rows(inst());

  // The first three put a statement separator or a comment into a storage text and get -66. The
  // last has harmless text under a parameter name that is not known and gets -429. Each file holds
  // a single row, so the row the error must name is known.
  struct Case {
    const char* what;
    Rows file;
    int expected;
  } cases[] = {
      {"statement separator", {{"DEFAULTS/B_STORAGE", "TABLESPACE t; DROP TABLE vyr.vyr_layers"}}, -66},
      {"comment", {{"DATA_DICTIONARY/STATES_INDEX", "WITH (FILLFACTOR = 90) -- x"}}, -66},
      {"block comment", {{"DEFAULTS/A_STORAGE", "/* x */"}}, -66},
      {"unknown parameter", {{"DEFAULTS/NO_SUCH_PARAMETER", "1"}}, -429},
  };
  for (const Case& c : cases) {
    write_dbtune(home.etc("bad.vyr"), c.file);
    DBTUNE_KEYWORD_INFO** list = nullptr;
    int32_t n = 0;
    std::u16string path = from_utf8(home.etc("bad.vyr"));
    // Reading the file succeeds even for the bad texts: the values are checked by the insert, not
    // by the file reader.
    ASSERT_EQ(MUB_dbtuneinfo_read_file(&list, &n, path.c_str(), 0), 0) << c.what;
    DBTUNE_ERROR_INFO err = {};
    EXPECT_EQ(DB_dbtune_insert(inst(), list, n, 1, &err), c.expected) << c.what;
    // The error record names the offending row, for example DEFAULTS and B_STORAGE for the first
    // case, which is the file's only key.
    EXPECT_EQ(ascii_of(err.keyword) + "/" + ascii_of(err.parameter_name), c.file.begin()->first) << c.what;
    MUB_dbtunekeywordinfo_free_list(list, n);
    EXPECT_EQ(table_rows(inst()), before) << c.what;
  }
  // The load takes a plain file name inside the etc folder. A name that carries a directory or
  // climbs out of the folder is answered with -66, even though "../dbtune.vyr" and
  // "etc/dbtune.vyr" end in a name that exists there.
  for (const char16_t* name : {u"../dbtune.vyr", u"etc/dbtune.vyr", u"..", u""})
    EXPECT_EQ(DB_instance_load_dbtune_table(inst(), name, 0), -66);
  EXPECT_EQ(DB_dbtune_delete_data(inst(), u"", nullptr), -66);
  EXPECT_EQ(DB_dbtune_delete_data(inst(), u"NO_SUCH_KEYWORD", nullptr), -1002);
  // Deleting matches names without regard to case, and with a parameter given it removes that row.
  // A keyword that has no rows answers -1002, as the line above shows.
  EXPECT_EQ(DB_dbtune_delete_data(inst(), u"defaults", u"b_index_user"), 0);
  EXPECT_EQ(table_rows(inst()).count("DEFAULTS/B_INDEX_USER"), 0u);

  // The same file and keyword are used as for the administrator and the home is still set, so -25
  // can only come from who is asking.
  Session editor(db_->name(), "editor1", editor_password().c_str());
  ASSERT_TRUE(editor.ok());
  EXPECT_EQ(DB_instance_import_dbtune(editor.get(), u"dbtune.vyr", 0), -25);
  EXPECT_EQ(DB_dbtune_delete_data(editor.get(), u"DEFAULTS", nullptr), -25);
  // Taken away early to show the load's answer without an installation home. The destructor of
  // home unsets it once more, which does no harm.
  unsetenv("DIZUVEV");
  EXPECT_EQ(DB_instance_load_dbtune_table(inst(), u"dbtune.vyr", 0), -95);
}

TEST_F(Installed, ServerConfigurationDefaultsWritesAndRefusals) {
  DB_SERVER_CONFIG defaults, cfg;
  db_server_config_defaults(&defaults);
  ASSERT_EQ(DB_server_config_read(inst(), 0, &cfg), 0);
  EXPECT_EQ(cfg.connections, defaults.connections);
  EXPECT_EQ(cfg.maxgridsperfeat, 8000);
  EXPECT_EQ(cfg.layer_cache_size, 10);
  // A fresh table answers what the set-up driver assumes before the table exists.
  int32_t count = 0;
  const SERVER_CONFIG_DEFAULT* table = db_server_config_default_table(&count);
  // Walks the table of defaults and compares each with the field the reader filled, found by its
  // byte offset in the struct. A parameter added to that table is covered here without a change to
  // the test.
  for (int32_t i = 0; i < count; ++i) {
    int32_t expected = 0, got = 0;
    ASSERT_TRUE(db_server_config_default(vyr::common::backend_facts(), table[i].name, &expected));
    // Copied byte by byte into an int32_t, so the read depends on neither the alignment nor the
    // declared type at that offset.
    std::memcpy(&got, reinterpret_cast<const char*>(&cfg) + table[i].offset, sizeof got);
    EXPECT_EQ(got, expected) << table[i].name;
  }
  EXPECT_EQ(cfg.streampoolsize, 3);
  EXPECT_EQ(cfg.logfilepoolsize, 10);
  EXPECT_EQ(cfg.maxstandalonelogs, 3);
  EXPECT_EQ(cfg.allowsessionlogfile, 1);
  EXPECT_EQ(q("select count(*) from vyr.vyr_server_config"), "39");

  SERVER_CONFIG_PROPERTY failed = {};
  // One bad value refuses the whole configuration. The precision of 32 causes the -375, and the
  // valid connections value of 5 in the same struct must not reach the table, where CONNECTIONS
  // stays 999999.
  DB_SERVER_CONFIG refused = defaults;
  refused.defaultprecision = 32;
  refused.connections = 5;
  EXPECT_EQ(db_insert_server_config_table(inst(), &refused, &failed), -375);
  EXPECT_EQ(q("select num_prop_value from vyr.vyr_server_config where prop_name = 'CONNECTIONS'"), "999999");

  DB_SERVER_CONFIG changed = defaults;
  changed.connections = 77;
  changed.statecaching = 5;  // a flag is stored as 0 or 1
  ASSERT_EQ(DB_instance_load_svr_config_table(inst(), &changed, &failed), 0);
  // The test commits nothing between the load and this query on the other connection, so the load
  // has to commit its rows itself.
  EXPECT_EQ(q("select num_prop_value from vyr.vyr_server_config where prop_name = 'STATECACHING'"), "1");

  // Rows as a hand-edited or older table might hold them. A precision of 0 is read as 64, TEMPDIR
  // is accepted for TEMP, a LOGS row without text reads as UNUSED, and an unknown name does not
  // make the read fail.
  ASSERT_EQ(q("update vyr.vyr_server_config set num_prop_value = 0 where prop_name = 'DEFAULTPRECISION'; "
              "update vyr.vyr_server_config set prop_name = 'TEMPDIR', char_prop_value = '/srv/tmp' where "
              "prop_name = 'TEMP'; insert into vyr.vyr_server_config values ('MAXBUFCOUNT', null, 900), "
              "('LOGS', null, 0), ('SOMETHING_ELSE', 'x', 1)"),
            "");
  ASSERT_EQ(DB_server_config_read(inst(), 0, &cfg), 0);
  EXPECT_EQ(cfg.connections, 77);
  EXPECT_EQ(cfg.defaultprecision, 64);
  EXPECT_EQ(std::u16string(cfg.temp), u"/srv/tmp");
  EXPECT_EQ(std::u16string(cfg.logs), u"UNUSED");
  // The check accepts the 900 from the MAXBUFCOUNT row inserted above as well as 512, so it does
  // not settle which of the two wins.
  EXPECT_TRUE(cfg.minbufobjects == 900 || cfg.minbufobjects == 512);

  // An older table without the newest parameter is completed; a current one is left.
  ASSERT_EQ(q("delete from vyr.vyr_server_config where prop_name = 'MAXGRIDSPERFEAT'"), "");
  ASSERT_EQ(DB_svr_config_table_migrate(inst(), &failed), 0);
  EXPECT_EQ(q("select num_prop_value from vyr.vyr_server_config where prop_name = 'MAXGRIDSPERFEAT'"), "8000");
  // The completion adds only what is missing: the 77 written earlier survives and is not set back
  // to the default.
  EXPECT_EQ(q("select num_prop_value from vyr.vyr_server_config where prop_name = 'CONNECTIONS'"), "77");
  // A count that fails is the upgrade's failure, never an upgrade skipped as done.
  ASSERT_EQ(db_trans_commit(inst()), 0);
  // Renaming a table needs an exclusive lock. Without the commit just before, the session's open
  // transaction could still hold a read lock on it and this statement would wait without end.
  ASSERT_EQ(q("alter table vyr.vyr_server_config rename to vyr_server_config_kept"), "");
  EXPECT_NE(DB_svr_config_table_migrate(inst(), &failed), 0);
  // The failed statement left the session's transaction aborted. It has to end before the table
  // gets its name back and the session is used again.
  db_trans_rollback(inst());
  ASSERT_EQ(q("alter table vyr.vyr_server_config_kept rename to vyr_server_config"), "");

  Session editor(db_->name(), "editor1", editor_password().c_str());
  ASSERT_TRUE(editor.ok());
  EXPECT_EQ(db_insert_server_config_table(editor.get(), &defaults, &failed), -25);
  EXPECT_EQ(DB_instance_set_status(editor.get(), 3), -25);

  // Without a readable schema the reader answers the defaults and sends nothing.
  inst()->schema_readable = 0;
  ASSERT_EQ(DB_server_config_read(inst(), 0, &cfg), 0);
  // The table still holds 77 for CONNECTIONS, so getting the default here shows that its rows were
  // not used.
  EXPECT_EQ(cfg.connections, defaults.connections);
}

// The layer count is the primary's and the configuration's rows the secondary's: the
// count goes first, without waiting, and its answer is read after the rows. A count that
// cannot go ahead (the primary busy with another pipeline) or fails there is read as
// before, with that read's failure.
TEST_F(Installed, ServerConfigurationReadsTheLayerCountBesideItsRows) {
  DB_INSTANCE* in = inst();
  // Twelve rows stand for the layers, so that the cache size (count / 5 * 5 + 10) shows
  // the count; nothing of the session holds the table meanwhile.
  ASSERT_EQ(db_trans_commit(in), 0);
  ASSERT_EQ(q("alter table vyr.vyr_layers rename to vyr_layers_kept; "
              "create table vyr.vyr_layers as select g from generate_series(1, 12) g"),
            "");
  // Runs one call with libpq tracing switched on for both connections and keeps the trace as text.
  // Sharing one stream makes an offset in that text comparable across connections: a smaller
  // offset was sent earlier.
  struct Traced {
    std::string text;
    explicit Traced(DB_INSTANCE* in, const std::function<void()>& call) {
      char* buf = nullptr;
      size_t len = 0;
      FILE* f = open_memstream(&buf, &len);
      // Both connections into one trace: what is sent shows in the order it went.
      for (PGconn* c : {in->primary, in->secondary}) {
        // PQtrace comes first because it resets the trace flags. With timestamps suppressed each
        // line begins with its direction, which sent() relies on.
        PQtrace(c, f);
        PQsetTraceFlags(c, PQTRACE_SUPPRESS_TIMESTAMPS);
      }
      call();
      // Tracing ends on both connections before the stream is closed, since libpq would otherwise
      // go on writing to a closed FILE.
      PQuntrace(in->primary);
      PQuntrace(in->secondary);
      std::fclose(f);
      // With open_memstream the buffer and length are only valid after a flush or close, so the
      // copy is made after fclose. The buffer then belongs to the caller and is released with
      // free.
      text.assign(buf, len);
      std::free(buf);
    }
    // Offsets of the lines sent that hold `what`.
    std::vector<size_t> sent(const char* what) const {
      std::vector<size_t> at;
      for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos) end = text.size();
        const std::string l = text.substr(line, end - line);
        // Lines sent by the client start with F and a tab, those from the server with B. The test
        // for F keeps out replies, such as an error message, that mention the same table.
        if (l.rfind("F\t", 0) == 0 && l.find(what) != std::string::npos) at.push_back(line);
        line = end + 1;
      }
      return at;
    }
  };
  DB_SERVER_CONFIG cfg;
  // Starts at a value that is not success, so a lambda that was never run could not pass as a good
  // read.
  int rc = -1;
  Traced ahead(in, [&] { rc = DB_server_config_read(in, 0, &cfg); });
  ASSERT_EQ(rc, 0);
  // Integer division: 12 / 5 is 2, times 5 is 10, plus 10 gives 20. An empty table would give 10,
  // so the value shows that the count reached the result.
  EXPECT_EQ(cfg.layer_cache_size, 20);
  const std::vector<size_t> counts = ahead.sent("vyr.vyr_layers"), rows = ahead.sent("vyr.vyr_server_config");
  ASSERT_EQ(counts.size(), 1u) << ahead.text;
  ASSERT_EQ(rows.size(), 1u) << ahead.text;
  EXPECT_LT(counts[0], rows[0]) << ahead.text;
  // The count was sent as a pipeline on the primary. Once the read returns nothing may be pending
  // there and the pipeline must be closed, or the next ordinary statement on that connection would
  // fail.
  EXPECT_EQ(in->primary_warming, 0);
  EXPECT_EQ(PQpipelineStatus(in->primary), PQ_PIPELINE_OFF);

  // The primary already answering another pipeline: the count follows the rows.
  ASSERT_EQ(q("insert into vyr.vyr_layers select g from generate_series(13, 15) g"), "");
  // Leaves an unread answer on the primary, which keeps it in pipeline mode, so the read that
  // follows cannot send its count ahead.
  ASSERT_TRUE(db_primary_warm_send(in, {PgWarmStatement("SELECT 1")}));
  Traced busy(in, [&] { rc = DB_server_config_read(in, 0, &cfg); });
  ASSERT_EQ(rc, 0);
  // Three more rows make 15, and 15 / 5 * 5 + 10 is 25. The count sent after the rows is therefore
  // fresh and not the 12 of the read before.
  EXPECT_EQ(cfg.layer_cache_size, 25);
  ASSERT_EQ(busy.sent("vyr.vyr_layers").size(), 1u) << busy.text;
  EXPECT_GT(busy.sent("vyr.vyr_layers")[0], busy.sent("vyr.vyr_server_config")[0]) << busy.text;

  // A count that fails ahead fails the read as the count alone fails, and leaves both
  // connections usable.
  int64_t layers = 0;
  ASSERT_EQ(db_trans_commit(in), 0);
  ASSERT_EQ(q("drop table vyr.vyr_layers"), "");
  // Takes the error of the plain count as the yardstick, so the test needs no fixed code: the
  // configuration read must fail with the same one.
  const int alone = DB_instance_get_layer_count(in, &layers);
  ASSERT_NE(alone, 0);
  // Ends the transaction that the failed count aborted. Otherwise the next read would fail for
  // that reason and not because the table is missing.
  ASSERT_EQ(db_trans_commit(in), 0);
  EXPECT_EQ(DB_server_config_read(in, 0, &cfg), alone);
  EXPECT_NE(PQtransactionStatus(in->primary), PQTRANS_INERROR);
  ASSERT_EQ(db_trans_commit(in), 0);
  // The original table comes back under its name. It has no rows, so the count is 0 and the cache
  // size falls to its base of 10, which also shows that both connections still work after the
  // failure.
  ASSERT_EQ(q("alter table vyr.vyr_layers_kept rename to vyr_layers"), "");
  EXPECT_EQ(DB_instance_get_layer_count(in, &layers), 0);
  EXPECT_EQ(layers, 0);
  EXPECT_EQ(DB_server_config_read(in, 0, &cfg), 0);
  EXPECT_EQ(cfg.layer_cache_size, 10);
}

// The server's first question of the session's user is answered by the primary's
// warming, sent at the instance's start, while that answer is still on its way; once
// another statement ran on the primary the question is read anew.
TEST_F(Installed, TheSessionsUserComesWithThePrimarysWarming) {
  DB_INSTANCE* in = inst();
  static DB_SERVER_CONFIG cfg;  // the instance keeps a pointer to it
  ASSERT_EQ(DB_server_config_read(in, 0, &cfg), 0);
  VYRWCHAR plain[64] = {};
  // Asked before any warming is sent, so this is the name as an ordinary statement reads it. Both
  // passes below are compared with it.
  ASSERT_EQ(DB_instance_get_real_user(in, plain), 0);
  ASSERT_NE(plain[0], 0);
  // The first pass asks right after the start, when the warming's answer can still be used. The
  // second puts a layer count in between, which uses up the primary's pending answers, so the
  // question costs a round trip again.
  for (const bool between : {false, true}) {
    ASSERT_EQ(DB_instance_init(in, &cfg), 0);
    ASSERT_GT(in->primary_warming, 0);
    if (between) {
      int64_t layers = 0;
      ASSERT_EQ(DB_instance_get_layer_count(in, &layers), 0);
    }
    VYRWCHAR name[64] = {};
    int rc = -1;
    // Reading the warming's answer counts as no round trip, because its statements were already
    // sent by DB_instance_init. Either way the name must be the same and nothing may stay pending
    // on the primary.
    EXPECT_EQ(round_trips(in->primary, [&] { rc = DB_instance_get_real_user(in, name); }), between ? 1u : 0u)
        << between;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(std::u16string(name), std::u16string(plain)) << between;
    EXPECT_EQ(in->primary_warming, 0);
    EXPECT_EQ(PQpipelineStatus(in->primary), PQ_PIPELINE_OFF);
    // Taken once: the next question is read.
    EXPECT_EQ(round_trips(in->primary, [&] { rc = DB_instance_get_real_user(in, name); }), 1u);
    EXPECT_EQ(std::u16string(name), std::u16string(plain));
    // The layer cache is released before the next pass runs DB_instance_init on the same instance
    // again.
    db_layer_cache_free(in);
  }
}

// A server checks the instance's status right after the open: the primary reads it
// while the secondary still logs in, and the check takes that answer without a
// statement, once, while nothing else went on the primary and only a moment later;
// otherwise the status is read anew.
TEST_F(Installed, TheStatusReadWhileTheSecondaryLogsInServesTheCheckAfterTheOpen) {
  // An unset variable becomes empty text, because building a std::string from a null pointer is
  // undefined.
  auto env = [](const char* n) { return std::string(std::getenv(n) ? std::getenv(n) : ""); };
  DB_INSTANCE_HOOKS hooks{};
  wcopy_utf8(hooks.server_part, DB_HOOKS_SERVER_PART_LEN, ("127.0.0.1," + env("PGPORT")).c_str());
  const std::u16string db = from_utf8(db_->name()), user = from_utf8(env("PGUSER")), pw = from_utf8(env("PGPASSWORD"));
  enum class Between { kNothing, kStatement, kPause };
  // With nothing in between the check costs no round trip, whether the row holds 1 or 4 or is
  // absent. A statement in between, or a pause, makes the answer read ahead unusable and costs
  // one.
  const struct {
    const char* what;
    int32_t stored;  // the STATUS row's value; 0: no row
    Between between;
    size_t trips;  // of the check on the primary
  } cases[] = {{"served", 1, Between::kNothing, 0},
               {"a paused instance", 4, Between::kNothing, 0},
               {"no status row", 0, Between::kNothing, 0},
               {"a statement between", 4, Between::kStatement, 1},
               {"asked too late", 4, Between::kPause, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the row, so a value left by the case before cannot stand in for "no
    // status row".
    ASSERT_EQ(q("DELETE FROM vyr.vyr_server_config WHERE prop_name = 'STATUS'"), "");
    if (c.stored)
      ASSERT_EQ(q("INSERT INTO vyr.vyr_server_config (prop_name, num_prop_value) VALUES ('STATUS', " +
                  std::to_string(c.stored) + ")"), "");
    DB_INSTANCE* in = nullptr;
    // Opened through the public call and not taken from the fixture's session, because the status
    // is read ahead while this open is under way. Each case needs a fresh open, and the instance
    // is closed at the end of the pass.
    ASSERT_EQ(DB_instance_open("inst", u"vyr", db.c_str(), user.c_str(), pw.c_str(), &hooks, 0, &in, nullptr), 0);
    ASSERT_EQ(in->open.system_tables, 1);
    ASSERT_EQ(db_trans_commit(in), 0);  // the open's end, as the server makes it
    if (c.between == Between::kStatement) {
      int64_t layers = 0;
      ASSERT_EQ(DB_instance_get_layer_count(in, &layers), 0);
    } else if (c.between == Between::kPause) {
      // 600 milliseconds is longer than an answer read during the open stays usable. Shortening
      // this pause could let the old answer through and break the expected single trip.
      usleep(600 * 1000);
    }
    int32_t status = -1;
    int rc = -1;
    EXPECT_EQ(round_trips(in->primary, [&] { rc = DB_instance_get_status(in, &status); }), c.trips);
    EXPECT_EQ(rc, 0);
    // A missing row reads as status 1, both from the answer taken ahead and from the statement
    // sent by the second check.
    EXPECT_EQ(status, c.stored ? c.stored : 1);
    // Taken once: the next check reads.
    EXPECT_EQ(round_trips(in->primary, [&] { rc = DB_instance_get_status(in, &status); }), 1u);
    EXPECT_EQ(status, c.stored ? c.stored : 1);
    EXPECT_EQ(PQpipelineStatus(in->primary), PQ_PIPELINE_OFF);
    EXPECT_EQ(DB_instance_close(in), 0);
  }
}

TEST_F(Installed, InstallerStampsTheReleaseOnlyWhenEveryGroupIsIn) {
  // Counts the release function in the catalog. Its presence is the installation's stamp: 0 means
  // no complete installation, whatever other functions exist.
  const std::string release_functions =
      "select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
      "where n.nspname = 'vyr' and p.proname = 'vyr_procedure_release'";
  // The answer is the reverse of what the name suggests: 1 asks for an installation and 0 says
  // that the functions are there and current.
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst(), nullptr), 1);
  size_t n = 0;
  const PgFunctionGroup* groups = db_function_groups(&n);
  ASSERT_GT(n, 1u);
  for (size_t i = 0; i < n; ++i) EXPECT_NE(groups[i].install, nullptr) << groups[i].name;

  // A group this build cannot install stops the run before the release is stamped, and
  // the log names that group.
  const PgFunctionGroup broken[] = {groups[0], {"not built here", nullptr}, groups[n - 1]};
  // The real last group stands behind the broken one. A run that skipped the broken group and went
  // on would reach it, and the stamp would show in the count below.
  EXPECT_EQ(db_install_function_groups(inst(), broken, 3), -1008);
  ASSERT_EQ(s_->log_lines({"Function group"}).size(), 1u);
  EXPECT_NE(s_->log_lines({"Function group"})[0].find("\"not built here\""), std::string::npos);
  EXPECT_EQ(q(release_functions), "0");
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst(), nullptr), 1);

  // Every function comes with the groups: the separate function set is always present.
  EXPECT_EQ(DB_instance_functions_exists(inst()), 0);
  EXPECT_EQ(DB_instance_functions_create(inst(), nullptr), 0);

  // Every group in, the release last.
  ASSERT_EQ(DB_instance_stored_procedures_create(inst(), nullptr), 0);
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst(), nullptr), 0) << "PostGIS-only: no ST_Geometry check";
  // Packs four properties of the release function into one text: it runs with its owner's rights,
  // belongs to vyr, has a fixed search path and may be executed by editor1. pg_temp is named last
  // because PostgreSQL searches it first when a path does not mention it.
  EXPECT_EQ(q("select p.prosecdef || ' ' || pg_get_userbyid(p.proowner) || ' ' || array_to_string(p.proconfig, ';') "
              "|| ' ' || has_function_privilege('editor1', p.oid, 'EXECUTE') from pg_proc p join pg_namespace n on "
              "n.oid = p.pronamespace where n.nspname = 'vyr' and p.proname = 'vyr_procedure_release'"),
            "true vyr search_path=vyr, pg_catalog, pg_temp true");
  EXPECT_EQ(q("select vyr.vyr_procedure_release()"), std::to_string(PG_FUNCTIONS_RELEASE));
  // Installing twice replaces the functions.
  ASSERT_EQ(DB_instance_stored_procedures_create(inst(), nullptr), 0);
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst(), nullptr), 0);

  // A broken-off reinstall leaves no stamp behind.
  EXPECT_EQ(db_reinstall_function_groups(inst(), broken, 3), -1008);
  EXPECT_EQ(q(release_functions), "0");
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst(), nullptr), 1);

  // An older release asks for an install.
  ASSERT_EQ(q("create function vyr.vyr_procedure_release() returns integer as 'select " +
              std::to_string(PG_FUNCTIONS_RELEASE - 1) + "' language sql"),
            "");
  // The function exists but reports one less than PG_FUNCTIONS_RELEASE, so the check compares the
  // number and does not only look for the name.
  EXPECT_EQ(DB_instance_stored_procedures_exists(inst(), nullptr), 1);

  Session editor(db_->name(), "editor1", editor_password().c_str());
  ASSERT_TRUE(editor.ok());
  EXPECT_EQ(DB_instance_stored_procedures_create(editor.get(), nullptr), -25);
  EXPECT_EQ(DB_instance_st_geometry_exists(inst(), nullptr), 1) << "no ST_Geometry installed";
  // Removing a type that is not installed is a success, not an error.
  EXPECT_EQ(DB_instance_st_geometry_remove(inst()), 0);
}

TEST_F(Installed, InstanceQueries) {
  RELEASE_RECORD rel;
  ASSERT_EQ(DB_instance_get_release(inst(), &rel), 0);
  EXPECT_EQ(rel.release, 103006);
  EXPECT_EQ(rel.release_low, 93001);
  EXPECT_EQ(std::u16string(rel.desc), u"10.3.1 kwexstore");
  RELEASE_RECORD next = rel;
  next.release = 103007;
  wcopy_utf8(next.desc, RELEASE_DESC_LEN, "it's next");
  // The second argument is the release the row holds now, 103006, and the record brings its
  // replacement. The apostrophe in the description has to come back unchanged, which shows that
  // the text is passed as a value.
  ASSERT_EQ(DB_instance_update_release(inst(), 103006, &next), 0);
  ASSERT_EQ(DB_instance_get_release(inst(), &rel), 0);
  EXPECT_EQ(rel.release, 103007);
  EXPECT_EQ(std::u16string(rel.desc), u"it's next");

  VYRWCHAR user[PG_NAME_LEN];
  ASSERT_EQ(DB_instance_get_real_user(inst(), user), 0);
  EXPECT_EQ(std::u16string(user), u"vyr");
  // The comparison ignores case: VYR matches the user vyr.
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst(), u"VYR"), 1);
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst(), u"editor1"), 0);
  EXPECT_EQ(DB_instance_user_is_vyr_admin(inst(), u""), 0);
  int32_t flag = -1;
  EXPECT_EQ(db_instance_user_is_superuser(inst(), &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(db_instance_is_read_only(inst(), &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(DB_instance_test_server(inst()), 0);

  int32_t status = 0;
  ASSERT_EQ(DB_instance_get_status(inst(), &status), 0);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(DB_instance_set_status(inst(), 3), 0);
  ASSERT_EQ(DB_instance_get_status(inst(), &status), 0);
  EXPECT_EQ(status, 3);
  // Without a STATUS row the instance counts as being in status 1, although 3 was set just before.
  ASSERT_EQ(q("delete from vyr.vyr_server_config where prop_name = 'STATUS'"), "");
  ASSERT_EQ(DB_instance_get_status(inst(), &status), 0);
  EXPECT_EQ(status, 1);

  ASSERT_EQ(q("insert into public.vyr_spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, "
              "munits, srtext) values (1, 0, 0, 1, 0, 1, 0, 1, 'x'); insert into vyr.vyr_layers (layer_id, "
              "database_name, owner, schema, table_name, spatial_column, eflags, layer_mask, minx, miny, maxx, "
              "maxy, cdate, srid, base_layer_id, gsize1, gsize2, gsize3) select id, 'd', 'o', 'o', 't' || id, "
              "'s', 0, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0 from unnest(array[3, 11]) id; insert into vyr.vyr_metadata "
              "(object_name, object_owner, object_type, creation_date) values ('t', 'o', 1, now())"),
            "");
  MUB_BITMAP* bits = nullptr;
  ASSERT_EQ(DB_instance_get_layer_number_bitmap(inst(), 20, &bits), 0);
  // Bits are numbered from 0 and layer ids from 1, so ids 3 and 11 set bits 2 and 10. The second
  // scan starts at bit 3, just past the first hit.
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 0, 1), 2);
  EXPECT_EQ(MUB_Bitmap_Scan(bits, 3, 1), 10);
  MUB_Bitmap_Destroy(bits);
  // The pointer starts with a junk value to show that a failing call still clears its output. A
  // bitmap for 10 layers has no room for id 11, hence -28 and a null pointer, and nothing to
  // destroy.
  bits = reinterpret_cast<MUB_BITMAP*>(&status);
  EXPECT_EQ(DB_instance_get_layer_number_bitmap(inst(), 10, &bits), -28);
  EXPECT_EQ(bits, nullptr);

  int64_t count = -1;
  EXPECT_EQ(DB_instance_get_layer_count(inst(), &count), 0);
  EXPECT_EQ(count, 2);
  // The condition may come with or without its leading WHERE, and blanks before it do not matter.
  // Null counts the whole table. A condition with a statement separator is refused with -66, and
  // the final count of 1 shows that its delete did not run.
  EXPECT_EQ(DB_instance_get_metadata_count(inst(), u"  WHERE object_type = 1", &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(DB_instance_get_metadata_count(inst(), u"object_type = 2 or false", &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(DB_instance_get_metadata_count(inst(), u"1=1; delete from vyr.vyr_metadata", &count), -66);
  EXPECT_EQ(DB_instance_get_metadata_count(inst(), nullptr, &count), 0);
  EXPECT_EQ(count, 1);
  int32_t by_table = -1;
  // Owner and table are split at the dot and matched without regard to case, so "o.T" finds table
  // t of owner o.
  EXPECT_EQ(DB_instance_get_metadata_count_by_table(inst(), u"o.T", &by_table), 0);
  EXPECT_EQ(by_table, 1);
  EXPECT_EQ(DB_instance_get_metadata_count_by_table(inst(), u"t", &by_table), 0) << "default owner vyr";
  EXPECT_EQ(by_table, 0);
  // The quote is taken as part of the table name. Pasted into the statement it would have changed
  // the condition, but as a value it matches no row and the count is 0.
  EXPECT_EQ(DB_instance_get_metadata_count_by_table(inst(), u"o.t' OR ''='", &by_table), 0);
  EXPECT_EQ(by_table, 0);
  int32_t max_version = 0;
  EXPECT_EQ(DB_instance_get_max_version_id(inst(), &max_version), 0);
  EXPECT_EQ(max_version, 1);
  EXPECT_EQ(DB_instance_get_max_state_id(inst(), &count), 0);
  EXPECT_EQ(count, 0);

  // VACUUM cannot run inside a transaction block, so this call has to work outside the session's
  // usual transaction. That is why an ordinary query follows it.
  EXPECT_EQ(DB_instance_update_table_stats(inst(), u"vacuum full verbose"), 0);
  EXPECT_EQ(DB_instance_update_table_stats(inst(), nullptr), 0);
  EXPECT_EQ(DB_instance_get_max_locator_id(inst(), &count), 0) << "the session is usable after VACUUM";
  Session editor(db_->name(), "editor1", editor_password().c_str());
  ASSERT_TRUE(editor.ok());
  EXPECT_EQ(DB_instance_update_table_stats(editor.get(), nullptr), -25);
}

TEST_F(Installed, KeywordRecordsTakeOwnRowsOverTheDefaultKeyword) {
  Home home;
  write_dbtune(home.etc("dbtune.vyr"), {{"DEFAULTS/B_INDEX_USER", "WITH (FILLFACTOR = 80)"},
                                        {"MYKW/A_STORAGE", "TABLESPACE mine"},
                                        {"MYKW_ARCHIVE/A_STORAGE", "TABLESPACE arch"},
                                        {"LOGFILE_DEFAULTS/SESSION_TEMP_TABLE", "0"}});
  ASSERT_EQ(DB_instance_import_dbtune(inst(), u"dbtune.vyr", 0), 0);

  DB_DBTUNE_KEYWORD* k = nullptr;
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, u"mykw", &k), 0);
  EXPECT_EQ(k->own_rows, 1);
  // The accessors take a parameter's number. With the rows written above, 7 gives the A_STORAGE
  // text, 1 the B_INDEX_USER text and 26 the SESSION_TEMP_TABLE value.
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(k, 7)), u"TABLESPACE mine");
  // MYKW has no row for this parameter, so the value comes from DEFAULTS. The next two have a row
  // in neither keyword and take the built-in value: own rows first, then DEFAULTS, then the
  // built-in set.
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(k, 1)), u"WITH (FILLFACTOR = 80)");
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(k, 47)), u"pg_catalog.english");
  EXPECT_EQ(db_dbtune_param_is_true(k, 63), 1) << "built-in UNICODE_STRING";
  DB_DBTUNE_KEYWORD* again = nullptr;
  // The same pointer comes back for another spelling of the name, so records are kept per instance
  // and looked up without regard to case. The caller does not free them.
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, u"MYKW", &again), 0);
  EXPECT_EQ(again, k);

  // With the archiving flag the record is the one of the name with _ARCHIVE added, so MYKW answers
  // with the row of MYKW_ARCHIVE.
  ASSERT_EQ(db_dbtune_get_keyword(inst(), DB_DBTUNE_ARCHIVING_FLAG, u"MYKW", &k), 0);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(k, 7)), u"TABLESPACE arch");
  ASSERT_EQ(db_dbtune_get_keyword(inst(), 0, nullptr, &k), 0);
  EXPECT_EQ(std::u16string(k->name), u"DEFAULTS");

  ASSERT_EQ(db_dbtune_get_logfile_keyword(inst(), nullptr, &k), 0);
  // The file's 0 has to win over the built-in 1 for this parameter, so the value shows that the
  // row was read.
  EXPECT_EQ(db_dbtune_param_get_int(k, 26), 0);
  ASSERT_EQ(db_dbtune_get_logfile_keyword(inst(), u"NO_SUCH", &k), 0);
  EXPECT_EQ(k->own_rows, 0);
  EXPECT_EQ(db_dbtune_param_get_int(k, 26), 0) << "the default keyword's row";
  // The other lookups fall back when a keyword has no rows. This one does not and answers -313.
  EXPECT_EQ(db_dbtune_get_defaults_keyword(inst(), u"NO_SUCH", &k), -313);

  // A null record is allowed: the number accessors answer -66, the text one an empty string and
  // the flag one 0.
  EXPECT_EQ(db_dbtune_param_get_int(nullptr, 26), -66);
  EXPECT_EQ(db_dbtune_param_get_double(nullptr, 26), -66.0);
  EXPECT_EQ(std::u16string(db_dbtune_param_get_string(nullptr, 7)), u"");
  EXPECT_EQ(db_dbtune_param_is_true(nullptr, 63), 0);
  // Frees the records with the cache, so k and again must not be used after this line.
  db_dbtune_cache_free(inst());
  EXPECT_EQ(inst()->common.dbtune_cache, nullptr);
}

TEST_F(Installed, MigrationAddsMissingKnownRowsAndKeepsTheRest) {
  Home home;
  write_dbtune(home.etc("dbtune.vyr"), {{"DEFAULTS/B_STORAGE", "TABLESPACE keep"}});
  ASSERT_EQ(DB_instance_import_dbtune(inst(), u"dbtune.vyr", 0), 0);
  // Takes away one whole keyword and a single row of another, because the migration has to fill
  // both kinds of gap. The DEFAULTS row from the file differs from a built-in value and must be
  // left alone.
  ASSERT_EQ(q("delete from vyr.vyr_dbtune where keyword = 'PG_GEOMETRY' or (keyword = 'DATA_DICTIONARY' and "
              "parameter_name = 'STATES_INDEX')"),
            "");
  DBTUNE_ERROR_INFO err = {};
  ASSERT_EQ(DB_dbtune_table_migrate(inst(), nullptr, &err), 0);
  Rows rows = table_rows(inst());
  EXPECT_EQ(rows["PG_GEOMETRY/GEOMETRY_STORAGE"], "PG_GEOMETRY");
  EXPECT_EQ(rows["PG_GEOMETRY/UI_TEXT"], "User Interface text description");
  // The restored row has the built-in value.
  EXPECT_EQ(rows["DATA_DICTIONARY/STATES_INDEX"], "WITH (FILLFACTOR = 75)");
  EXPECT_EQ(rows["DEFAULTS/B_STORAGE"], "TABLESPACE keep");
  // A second migration finds nothing missing and must leave the rows exactly as they were.
  ASSERT_EQ(DB_dbtune_table_migrate(inst(), nullptr, &err), 0);
  EXPECT_EQ(table_rows(inst()), rows);
}

TEST_F(Installed, CompressLogFollowsOneRunToItsEnd) {
  // Static so that the lambda below can use it without a capture. Only a lambda without captures
  // converts to a plain function pointer, and the hook hands out this object's address.
  static SM_PINFO pinfo = {};
  pinfo.connection_id = 42;
  pinfo.pid = 4242;
  inst()->common.hooks.own_pinfo_hook = [](void*, SM_PINFO** out) -> int32_t {
    *out = &pinfo;
    return 0;
  };
  DB_COMPRESS_LOG_INFO info;
  EXPECT_EQ(DB_instance_compress_log_get_info(inst(), 1, &info), -1018) << "no log table yet";
  // No run has been started, so there is nothing to finish and the answer is -14. The same code
  // comes back below once a run is over.
  EXPECT_EQ(DB_instance_compress_log_finish(inst(), "SUCCESS"), -14);
  ASSERT_EQ(DB_instance_compress_log_start(inst(), 1), 0);
  int64_t n = 0;
  // Counted through the session itself, which sees its own uncommitted row. The connection id 42
  // comes from the process information of the hook.
  ASSERT_EQ(db_sql_int64(inst(), "select count(*) from vyr.vyr_compress_log where compress_status = 'IN PROGRESS' "
                                 "and start_state_count = 1 and direct_connect = 'Y' and vyr_id = 42", &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(q("select count(*) from vyr.vyr_compress_log"), "0") << "the start commits nothing";
  // The leading asterisk marks an intermediate state: the text is stored without it, the end time
  // stays null and the run remains open. The other connection sees the row now, so this call
  // commits.
  ASSERT_EQ(DB_instance_compress_log_finish(inst(), "*TRIMMED"), 0);
  EXPECT_EQ(q("select compress_status || ' ' || (compress_end is null) from vyr.vyr_compress_log"), "TRIMMED true");
  EXPECT_EQ(DB_instance_compress_log_get_info(inst(), 1, &info), -1018) << "nothing finished successfully yet";
  ASSERT_EQ(DB_instance_compress_log_finish(inst(), "SUCCESS"), 0);
  EXPECT_EQ(DB_instance_compress_log_finish(inst(), "SUCCESS"), -14) << "the run is over";
  // Kinds 1 and 2 both find this run, as it is the only one that finished. Kind 3 does not exist
  // and answers -66.
  for (int kind : {1, 2}) {
    ASSERT_EQ(DB_instance_compress_log_get_info(inst(), kind, &info), 0) << kind;
    EXPECT_STREQ(info.tag, "ScP");
    EXPECT_EQ(info.connection_id, 42);
    EXPECT_EQ(info.server_id, 4242);
    EXPECT_EQ(info.direct_connect, 1);
    EXPECT_EQ(info.start_state_count, 1);
    EXPECT_EQ(info.end_state_count, 1);
    // Equal times are allowed because the run may begin and end within the same second. The bound
    // on the next line only shows that the value is a present-day count of seconds since 1970.
    EXPECT_GE(info.end_time, info.start_time);
    EXPECT_GT(info.start_time, 1700000000);
    EXPECT_EQ(std::u16string(info.status), u"SUCCESS");
  }
  EXPECT_EQ(DB_instance_compress_log_get_info(inst(), 3, &info), -66);
}

TEST_F(Installed, StorageComesFromTheFileUntilTheTableExists) {
  auto* st = static_cast<DB_SYSTAB_STORAGE_CONFIG*>(std::calloc(1, sizeof(DB_SYSTAB_STORAGE_CONFIG)));
  // The view goes first because it depends on the table, and PostgreSQL refuses to drop a table
  // that a view still uses.
  ASSERT_EQ(q("drop view vyr.dbtune; drop table vyr.vyr_dbtune"), "");
  unsetenv("DIZUVEV");
  // With neither the table nor an installation home there is no source left for the storage texts,
  // and the answer is -37.
  EXPECT_EQ(DB_read_system_tab_storage_config(inst(), u"DATA_DICTIONARY", st), -37);
  {
    // The home lives only in this block. The check after it runs with the file deleted, so the 60
    // it finds must come from the table.
    Home home;
    write_dbtune(home.etc("dbtune.vyr"), {{"DATA_DICTIONARY/STATES_INDEX", "WITH (FILLFACTOR = 60)"}});
    ASSERT_EQ(DB_read_system_tab_storage_config(inst(), u"DATA_DICTIONARY", st), 0);
    EXPECT_EQ(st->state, DB_SYSTAB_STORAGE_FILLED);
    EXPECT_EQ(std::u16string(st->text[DB_SYSTAB_STATES_INDEX]), u"WITH (FILLFACTOR = 60)");
    // The import creates the table with that storage and loads the file.
    ASSERT_EQ(DB_instance_import_dbtune(inst(), u"dbtune.vyr", 0), 0);
  }
  EXPECT_EQ(table_rows(inst())["DATA_DICTIONARY/STATES_INDEX"], "WITH (FILLFACTOR = 60)");
  // A lost view is made again by the test.
  ASSERT_EQ(q("drop view vyr.dbtune"), "");
  // 0 means that the table exists. The view was dropped just before, and the privilege query can
  // only succeed if this call made it again and granted SELECT so that editor1 can read it.
  EXPECT_EQ(DB_instance_dbtune_table_exists(inst()), 0);
  EXPECT_EQ(q("select has_table_privilege('editor1', 'vyr.dbtune', 'SELECT')"), "t");
  std::free(st);
}

}  // namespace
