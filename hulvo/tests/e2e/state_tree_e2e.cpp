// Reshaping and mending a hand-built state tree on the DBMS: compress, trim and merge
// through the server, and the administrator's diagnosis and repair of the catalogue and
// of the delta tables; every version reads what it read before.
#include <cstdio>
#include <functional>
#include <map>

#include <vyr/backend/logfile.h>
#include <vyr/client/version.h>

#include "server_e2e_fixture.h"

namespace vc = vyr::client;

namespace {

class VYR_ON_BED(StateTree) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(StateTree)() {
    need({"DB_registered_table_make_state_base", "DB_registered_table_copy_changes",
          "DB_instance_state_tree_diagnose_tables", "DB_instance_state_tree_repair_tables",
          "DB_instance_state_tree_diagnose_metadata", "DB_instance_state_tree_repair_metadata"});
  }

  std::string adds, dels, reg;

  // State records read from the server, their lineages freed on every way out.
  struct States {
    std::vector<DB_STATE_INFO> s;
    explicit States(size_t n) : s(n) {}
    DB_STATE_INFO& operator[](size_t i) { return s[i]; }
    ~States() {
      for (DB_STATE_INFO& x : s) vc::state_free(&x);
    }
  };

  // editor1's parcels (base rows 1, 2, 3), multiversioned, readable by the administrator.
  void make_table(Client& a) {
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer, name varchar(20)); "
                             "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
    DB_REGINFO got{};
    ASSERT_NO_FATAL_FAILURE(register_multiversioned(a, u"parcels", &got));
    reg = std::to_string(got.registration_id), adds = "a" + reg, dels = "d" + reg;
    ASSERT_EQ("", as_editor1("GRANT USAGE ON SCHEMA editor1 TO vyr; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                             "editor1.parcels, editor1." + adds + ", editor1." + dels + " TO vyr"));
  }

  // An edit of a state: rows added ("id:name" each), base or earlier rows deleted
  // ("id@state"), and the table marked modified there.
  void edit(int64_t state, std::vector<std::string> added, std::vector<std::string> deleted = {}) {
    const std::string sid = std::to_string(state);
    std::string sql;
    for (const std::string& a : added) {
      size_t colon = a.find(':');
      sql += "INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (" + a.substr(0, colon) + ", '" +
             a.substr(colon + 1) + "', " + sid + "); ";
    }
    for (const std::string& d : deleted) {
      size_t at = d.find('@');
      sql += "INSERT INTO editor1." + dels + " (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES (" +
             d.substr(at + 1) + ", " + d.substr(0, at) + ", " + sid + "); ";
    }
    ASSERT_EQ("", as_editor1(sql));
    ASSERT_EQ("", q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (" + sid + ", " + reg +
                    ")"));
  }

  // What a version reads of the table, from the catalogue's lineage of its state: base
  // rows no delete entry of the lineage hides, and the lineage's added rows not deleted.
  std::string rows_of(const std::string& version) {
    const std::string lin =
        "(SELECT l.lineage_id FROM vyr.vyr_state_lineages l, vyr.vyr_versions v, vyr.vyr_states s WHERE v.name = '" +
        version + "' AND s.state_id = v.state_id AND l.lineage_name = s.lineage_name AND l.lineage_id <= s.state_id)";
    const std::string rows =
        listed({.table = "(SELECT objectid, name FROM editor1.parcels b WHERE NOT EXISTS (SELECT 1 FROM editor1." + dels +
                         " d WHERE d.vyr_deletes_row_id = b.objectid AND d.deleted_at IN " + lin +
                         ") UNION ALL SELECT objectid, name FROM editor1." + adds + " a WHERE a.vyr_state_id IN " + lin +
                         " AND NOT EXISTS (SELECT 1 FROM editor1." + dels +
                         " d WHERE d.vyr_deletes_row_id = a.objectid AND d.vyr_state_id = a.vyr_state_id AND "
                         "d.deleted_at IN " + lin + ")) r",
                .columns = {"objectid", "name"},
                .order = "objectid, name",
                .column_sep = ":"});
    return rows.empty() ? "-" : rows;
  }
  std::map<std::string, std::string> every_version() {
    std::map<std::string, std::string> all;
    std::string names = listed({.table = "vyr.vyr_versions", .columns = {"name"}, .order = "name"});
    for (size_t i = 0, j; i < names.size(); i = j + 1) {
      j = names.find(',', i);
      if (j == std::string::npos) j = names.size();
      std::string n = names.substr(i, j - i);
      all[n] = rows_of(n);
    }
    return all;
  }
  void version_on(const std::string& name, int64_t state, int32_t id) {
    ASSERT_EQ("", q("INSERT INTO vyr.vyr_versions (name, owner, version_id, status, state_id, description, "
                    "parent_name, parent_owner, parent_version_id, creation_time) VALUES ('" + name + "', 'editor1', " +
                    std::to_string(id) + ", 1, " + std::to_string(state) + ", 'd', 'DEFAULT', 'vyr', 1, "
                    "LOCALTIMESTAMP)"));
  }
  std::string states() {
    return listed({.table = "vyr.vyr_states", .columns = {"state_id"}, .where = "state_id <> 0", .order = "state_id"});
  }
  static std::string error_of(Client& c) {
    vyr::client::XErr e;
    c.ext_error_get(&e);
    return std::string(e.message.begin(), e.message.end());
  }
};

// 0 - s1 - s2 - s3 (v3), s1 - s4 (v4), s1 - s5 (no version), DEFAULT on 0; rows added,
// updated and deleted on each branch.
TEST_F(VYR_ON_BED(StateTree), CompressTrimAndMergeKeepWhatEveryVersionReads) {
  ThreadServer sa, sv;
  start_as(sa, "editor1");
  start_as(sv, admin());
  Client a(sa.client()), admin(sv.client());
  ASSERT_NO_FATAL_FAILURE(make_table(a));
  States held(6);
  DB_STATE_INFO &s1 = held[0], &s2 = held[1], &s3 = held[2], &s4 = held[3], &s5 = held[4], &m = held[5];
  ASSERT_EQ(0, vc::state_create(a, 0, &s1));
  edit(s1.state_id, {"100:s1"}, {"1@0"});
  ASSERT_EQ(0, vc::state_close(a, s1.state_id));
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s2));
  edit(s2.state_id, {"200:s2", "100:s2"}, {"100@" + std::to_string(s1.state_id)});
  ASSERT_EQ(0, vc::state_close(a, s2.state_id));
  ASSERT_EQ(0, vc::state_create(a, s2.state_id, &s3));
  edit(s3.state_id, {"300:s3"}, {"2@0"});
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s4));
  edit(s4.state_id, {"400:s4"}, {"3@0"});
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s5));
  edit(s5.state_id, {"500:s5"});
  ASSERT_NO_FATAL_FAILURE(version_on("v3", s3.state_id, 501));
  ASSERT_NO_FATAL_FAILURE(version_on("v4", s4.state_id, 502));
  const std::map<std::string, std::string> before = every_version();
  ASSERT_EQ("1:a,2:b,3:c", before.at("DEFAULT"));
  ASSERT_EQ("3:c,100:s2,200:s2,300:s3", before.at("v3"));
  ASSERT_EQ("2:b,100:s1,400:s4", before.at("v4"));

  // Folding s1 into s3 would leave s4 and s5 without their parent: refused, nothing moves.
  EXPECT_EQ(QO_STATE_HAS_CHILDREN, vc::state_trim(admin, s1.state_id, s3.state_id));
  EXPECT_EQ(before, every_version());

  // s3's own part (since s1) merged into a new child of s4, once s4 is closed.
  EXPECT_EQ(QO_PARENT_NOT_CLOSED, vc::state_merge(a, s4.state_id, s3.state_id, &m));
  const std::string without_merge = states();
  EXPECT_EQ(without_merge, states()) << "a refused merge makes no state";
  ASSERT_EQ(0, vc::state_close(a, s4.state_id));
  ASSERT_EQ(0, vc::state_merge(a, s4.state_id, s3.state_id, &m)) << error_of(a);
  EXPECT_EQ(s4.state_id, m.parent_state_id);
  ASSERT_NO_FATAL_FAILURE(version_on("merged", m.state_id, 503));
  EXPECT_EQ("100:s2,200:s2,300:s3,400:s4", rows_of("merged")) << "s4's rows with s3's changes since s1";
  const std::map<std::string, std::string> with_merge = every_version();
  for (auto& [name, rows] : before) EXPECT_EQ(rows, with_merge.at(name)) << name;

  // The compress, once editor1's connection (and its marks on its states) is gone: the
  // leaf s5 goes, s2 folds into s3, s1 stays where the tree branches.
  const int64_t s1_id = s1.state_id, s2_id = s2.state_id, s5_id = s5.state_id;
  EXPECT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());
  ASSERT_EQ(0, vc::state_compress_tree(admin)) << error_of(admin);
  const std::string after = states();
  for (int64_t gone : {s2_id, s5_id})
    EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_states WHERE state_id = " + std::to_string(gone))) << after;
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_states WHERE state_id = " + std::to_string(s1_id))) << after;
  EXPECT_EQ(with_merge, every_version());
  EXPECT_EQ("0", q("SELECT count(*) FROM editor1." + adds + " WHERE vyr_state_id NOT IN (SELECT state_id FROM "
                   "vyr.vyr_states)")) << "no row is left in a state that is gone";
  EXPECT_EQ("SUCCESS", listed({.table = "vyr.vyr_compress_log", .columns = {"compress_status"},
                               .where = "compress_id = (SELECT max(compress_id) FROM vyr.vyr_compress_log)"}));
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_object_locks")) << "the compress lock is gone";
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_locks WHERE lock_type IN ('4', '5')"));
  EXPECT_EQ(0, admin.disconnect());
}

// The tools find each planted fault and the repair mends what can be mended, leaving
// every version's reads as they were.
TEST_F(VYR_ON_BED(StateTree), DiagnosisFindsPlantedFaultsAndRepairMendsThem) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(make_table(a));
  States held(3);
  DB_STATE_INFO &s1 = held[0], &s2 = held[1], &s3 = held[2];
  ASSERT_EQ(0, vc::state_create(a, 0, &s1));
  edit(s1.state_id, {"100:s1", "2:s1"}, {"1@0", "2@0"});
  ASSERT_EQ(0, vc::state_close(a, s1.state_id));
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s2));
  edit(s2.state_id, {"200:s2"});
  ASSERT_EQ(0, vc::state_create(a, s1.state_id, &s3));
  edit(s3.state_id, {"300:s3"});
  ASSERT_NO_FATAL_FAILURE(version_on("v2", s2.state_id, 501));
  ASSERT_NO_FATAL_FAILURE(version_on("v3", s3.state_id, 502));
  const std::string s1_id = std::to_string(s1.state_id), s3_id = std::to_string(s3.state_id);
  // A save's mark hides base row 3 from v3: not an edit of any state, and not a fault.
  ASSERT_EQ("", as_editor1("INSERT INTO editor1." + dels + " (vyr_state_id, vyr_deletes_row_id, deleted_at) VALUES "
                           "(-1, 3, " + s3_id + ")"));
  const std::map<std::string, std::string> before = every_version();
  ASSERT_EQ("2:s1,100:s1,300:s3", before.at("v3"));
  EXPECT_EQ(0, a.disconnect());
  EXPECT_EQ(0, sa.join());

  // The faults, as a restore without the catalogue's constraints leaves them: an adds
  // row of a state that is gone, a delete entry made in a state no version reaches any
  // more, a lineage entry and a modification row of a gone state, a state whose parent is
  // gone, and a version on a gone state.
  ASSERT_EQ("", q("ALTER TABLE vyr.vyr_mvtables_modified DROP CONSTRAINT mvtables_modified_fk1"));
  ASSERT_EQ("", as_editor1("INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (900, 'lost', "
                           "99001); INSERT INTO editor1." + dels + " (vyr_state_id, vyr_deletes_row_id, deleted_at) "
                           "VALUES (0, 3, 99002)"));
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (99003, 99003); "
                  "INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (99004, " + reg + "); "
                  "INSERT INTO vyr.vyr_states (state_id, owner, creation_time, closing_time, parent_state_id, "
                  "lineage_name) SELECT 99005, 'editor1', creation_time, closing_time, 99006, 99005 FROM "
                  "vyr.vyr_states WHERE state_id = " + s1_id + "; INSERT INTO vyr.vyr_state_lineages (lineage_name, "
                  "lineage_id) VALUES (99005, 99005)"));
  ASSERT_NO_FATAL_FAILURE(version_on("stale", 99007, 503));
  // And in s3: row 100 added again without the delete entry that hides s1's copy (v3
  // sees it twice), and base row 2, which s1 replaced, deleted a second time.
  ASSERT_EQ("", as_editor1("INSERT INTO editor1." + adds + " (objectid, name, vyr_state_id) VALUES (100, 's3', " +
                           s3_id + "); INSERT INTO editor1." + dels + " (vyr_state_id, vyr_deletes_row_id, "
                           "deleted_at) VALUES (0, 2, " + s3_id + ")"));
  ASSERT_EQ("2:s1,100:s1,100:s3,300:s3", rows_of("v3"));

  DB_INSTANCE* inst = nullptr;
  ASSERT_EQ(0, open_admin_instance("e2e_tools", &inst));
  // The administration entry points start the connection's log files before the tools.
  ASSERT_EQ(0, DB_log_init(inst));
  auto run = [&](auto&& tool, int expected = 0) {
    FILE* f = std::tmpfile();
    int rc = tool(f);
    std::string text;
    std::rewind(f);
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    std::fclose(f);
    EXPECT_EQ(expected, rc) << text;
    return text;
  };
  // The table as the DBMS reports the name it was made under.
  const std::string parcels = user_named("editor1") + "." + named("parcels");
  // The tools name a version by its owner as the engine's table keeps it, then its name.
  const std::string version_owner = q("SELECT owner FROM vyr.vyr_versions WHERE name = 'stale'");
  const std::string adds_named = bed().report_delta_name("editor1", adds),
                    dels_named = bed().report_delta_name("editor1", dels);
  auto has = [](const std::string& report, const std::string& line) {
    return report.find(line) != std::string::npos;
  };
  // Where the tools work out the states no version points at from the whole tree, the
  // state whose parent is gone stops them over every version's states before any table
  // is examined or changed; they examine v3's state then.
  const bool stops = bed().state_tools_stop_at_parentless_state();
  const std::u16string examined = stops ? u"State:" + W(s3_id) : u"*";
  if (stops) {
    const std::string stopped[] = {
        run([&](FILE* f) { return DB_instance_state_tree_diagnose_tables(inst, u"", u"*", f); }, QO_STATE_NOEXIST),
        run([&](FILE* f) { return DB_instance_state_tree_repair_tables(inst, u"", u"*", f); }, QO_STATE_NOEXIST)};
    for (const std::string& report : stopped) EXPECT_FALSE(has(report, "multiversioned tables examined")) << report;
    EXPECT_EQ("2:s1,100:s1,100:s3,300:s3", rows_of("v3")) << "nothing repaired";
  }
  std::string metadata = run([&](FILE* f) { return DB_instance_state_tree_diagnose_metadata(inst, f); });
  std::string tables = run([&](FILE* f) { return DB_instance_state_tree_diagnose_tables(inst, u"", examined.c_str(), f); });
  struct Finding {
    const std::string& report;
    std::string line;
  } findings[] = {
      {metadata, "Version " + version_owner + ".stale references state 99007, which does not exist."},
      {metadata, "State 99005 has a parent id of 99006, which is invalid."},
      {metadata, "Lineage entry for lineage 99003 has a state id of 99003, which is invalid."},
      {metadata, "Table " + parcels + " was reported modified in non-existing state 99004"},
      {tables, "1 rows referencing nonexistent states found in " + adds_named + " (" + parcels + ")"},
      {tables, "1 rows referencing nonexistent states found in " + dels_named + " (" + parcels + ")"},
      {tables, "1 multiversioned tables examined,\n                 1 multiversioned tables had orphaned"},
      {tables, "1 duplicate rows found in " + parcels},
      {tables, "1 redundant deletes entries found in " + dels_named + " (" + parcels + ")"},
      {tables, "   Versions:\n      " + version_owner + ".v3\n"},
  };
  for (const Finding& k : findings) EXPECT_TRUE(has(k.report, k.line)) << k.line << "\n" << k.report;

  std::string repaired = run([&](FILE* f) { return DB_instance_state_tree_repair_metadata(inst, f); });
  std::string cleaned =
      run([&](FILE* f) { return DB_instance_state_tree_repair_tables(inst, u"", examined.c_str(), f); });
  struct Mended {
    const std::string& report;
    std::string line;
  } mended[] = {
      {repaired, "Repaired version " + version_owner + ".stale's state from 99007 to 0."},
      {repaired, "State 99005 has a parent id of 99006, which is invalid -- contact TULO support."},
      {repaired, "1 lineage entries with invalid state ids removed."},
      {repaired, "1 mvtables modified rows with invalid state ids removed."},
      {cleaned, "Successfully cleaned " + parcels + "\n  1 adds rows removed.\n  1 delete rows removed, 1 delete rows "
                "recreated.\n  1 redundant deletes rows removed.\n"},
  };
  for (const Mended& k : mended) EXPECT_TRUE(has(k.report, k.line)) << k.line << "\n" << k.report;
  EXPECT_EQ("0", q("SELECT count(*) FROM vyr.vyr_state_lineages WHERE lineage_id = 99003"));
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_state_lineages WHERE lineage_id = 99005"))
      << "the state whose parent is gone is reported, not changed";
  EXPECT_EQ("1", as_editor1("SELECT count(*) FROM editor1." + dels + " WHERE vyr_state_id = -1"))
      << "the save's mark stays";
  std::map<std::string, std::string> after = every_version();
  EXPECT_EQ("1:a,2:b,3:c", after.at("stale")) << "moved to its parent version's state";
  after.erase("stale");
  EXPECT_EQ("2:s1,100:s3,300:s3", after.at("v3")) << "the newer copy of row 100 is the one v3 keeps";
  after["v3"] = before.at("v3");
  EXPECT_EQ(before, after);
  EXPECT_EQ("0", as_editor1("SELECT count(*) FROM editor1." + dels + " WHERE vyr_state_id = 0 AND "
                            "vyr_deletes_row_id = 2 AND deleted_at = " + s3_id)) << "the second delete of row 2 is gone";

  // Run again, nothing is left to find; the caller's configuration is as it was.
  metadata = run([&](FILE* f) { return DB_instance_state_tree_diagnose_metadata(inst, f); });
  tables = run([&](FILE* f) {
    return DB_instance_state_tree_diagnose_tables(inst, u"editor1.parcels", examined.c_str(), f);
  });
  for (const char* clean : {"All versions reference valid states.", "All lineage entries have valid state ids."})
    EXPECT_TRUE(has(metadata, clean)) << clean << "\n" << metadata;
  EXPECT_TRUE(has(tables, "1 multiversioned tables examined,\n                 0 multiversioned tables had"))
      << tables;
  DB_instance_close(inst);
}

// Only the administrator runs the tools; a user's call reads and changes nothing.
TEST_F(VYR_ON_BED(StateTree), ToolsRefuseAUserOtherThanTheAdministrator) {
  ASSERT_EQ("", q("INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (99003, 99003)"));
  DB_INSTANCE* inst = nullptr;
  std::u16string wdb = W(bed().database()), server = W(bed().server_part());
  DB_INSTANCE_HOOKS hooks;
  std::memset(&hooks, 0, sizeof hooks);
  hooks.default_database = wdb.c_str();
  std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(VYRWCHAR));
  std::u16string pw = W(password("editor1"));
  ASSERT_EQ(0, DB_instance_open("e2e_tools", u"vyr", wdb.c_str(), u"editor1", pw.c_str(), &hooks, 0, &inst, nullptr));
  struct Tool {
    const char* what;
    std::function<int(FILE*)> run;
  } tools[] = {
      {"diagnose metadata", [&](FILE* f) { return DB_instance_state_tree_diagnose_metadata(inst, f); }},
      {"repair metadata", [&](FILE* f) { return DB_instance_state_tree_repair_metadata(inst, f); }},
      {"diagnose tables", [&](FILE* f) { return DB_instance_state_tree_diagnose_tables(inst, u"", u"*", f); }},
      {"repair tables", [&](FILE* f) { return DB_instance_state_tree_repair_tables(inst, u"", u"*", f); }},
  };
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.what);
    FILE* f = std::tmpfile();
    EXPECT_EQ(QO_NO_PERMISSIONS, t.run(f));
    EXPECT_EQ(0L, std::ftell(f)) << "nothing reported";
    std::fclose(f);
  }
  EXPECT_EQ("1", q("SELECT count(*) FROM vyr.vyr_state_lineages WHERE lineage_id = 99003"));
  DB_instance_close(inst);
}

}  // namespace
