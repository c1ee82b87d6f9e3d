// DBTUNE, the server parameters and index rebuild through the server on PostgreSQL: the
// administrator lists, imports, exports and changes them; a user reads them and changes
// nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <vyr/client/config.h>
#include <vyr/core/dbtune.h>
#include <vyr/reginfo.h>

#include "server_e2e_fixture.h"

namespace vc = vyr::client;

namespace {

// Sets up the installation folder the dbtune files are read from. The servers start inside the
// case bodies, so they run with the variable already set.
class VYR_ON_BED(Config) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Config)() { need({"DB_dbtune_get_list", "DB_dbtune_insert"}); }

  // The base fixture is set up first. DIZUVEV is then set for the whole process to the folder
  // whose etc directory holds the files that the imports name.
  void SetUp() override {
    VYR_ON_BED(Server)::SetUp();
    home_ = make_home();
    mkdir((home_ + "/etc").c_str(), 0700);
    setenv("DIZUVEV", home_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DIZUVEV");
    std::string cmd = "rm -rf '" + home_ + "'";
    // EXPECT rather than ASSERT: a failed removal is reported, yet the base fixture's TearDown
    // still runs.
    EXPECT_EQ(0, std::system(cmd.c_str()));
    VYR_ON_BED(Server)::TearDown();
  }
  // A snapshot of the table as text: taken before a call and compared after it, it shows that a
  // refused call changed nothing.
  static std::string dbtune_rows() { return bed().dbtune_rows(); }
  std::string home_;
};

TEST_F(VYR_ON_BED(Config), DbtuneListImportExportAndChangesByTheAdministratorOnly) {
  // The servers are declared before their clients, so when an ASSERT leaves the case early the
  // clients are destroyed first.
  ThreadServer admin_s, user_s;
  start_as(admin_s, admin());
  start_as(user_s, "editor1");
  Client admin(admin_s.client()), user(user_s.client());

  // A small file: the import completes the table with every known keyword's defaults.
  std::ofstream(home_ + "/etc/dbtune.vyr") << "##DEFAULTS\nB_INDEX_USER \"WITH (FILLFACTOR = 80)\"\nEND\n";
  vc::DbtuneFailure f;
  // The import takes a bare file name, looked up in the etc folder; on failure the value it
  // reports is printed.
  ASSERT_EQ(0, vc::dbtune_import(admin, u"dbtune.vyr", &f)) << std::string(f.value.begin(), f.value.end());
  EXPECT_EQ("WITH (FILLFACTOR = 80)", bed().dbtune_value("DEFAULTS", "B_INDEX_USER"));
  std::vector<vc::DbtuneRow> all, user_view;
  // "_NULL" in place of a keyword or a parameter sets no condition on it, so this lists the whole
  // table.
  ASSERT_EQ(0, vc::dbtune_get_list(admin, u"_NULL", u"_NULL", &all));
  ASSERT_FALSE(all.empty());
  ASSERT_EQ(0, vc::dbtune_get_list(user, u"_NULL", u"_NULL", &user_view));
  // The vectors compare element by element, so the order of the rows has to agree as well.
  EXPECT_EQ(all, user_view) << "reading is for everyone";
  std::vector<std::u16string> keywords, parameters;
  ASSERT_EQ(0, vc::dbtune_get_keywords(user, &keywords));
  EXPECT_NE(keywords.end(), std::find(keywords.begin(), keywords.end(), u"DEFAULTS"));
  ASSERT_EQ(0, vc::dbtune_get_parameters(user, &parameters));
  EXPECT_NE(parameters.end(), std::find(parameters.begin(), parameters.end(), u"B_STORAGE"));
  std::vector<vc::DbtuneRow> one;
  ASSERT_EQ(0, vc::dbtune_get_list(admin, u"DEFAULTS", u"B_INDEX_USER", &one));
  ASSERT_EQ(1u, one.size());

  // Export: the listed rows written as a dbtune file into the installation's folder.
  const std::string before = dbtune_rows();
  {
    // Groups the flat rows by keyword; kw[i] and params[i] belong together. Rows (A, x), (A, y),
    // (B, z) give two keywords with two parameters and one.
    std::vector<DBTUNE_KEYWORD_INFO> kw;
    std::vector<std::vector<DBTUNE_PARAM_INFO>> params;
    for (const vc::DbtuneRow& r : all) {
      // Only the last keyword is compared, so the rows of one keyword must stand next to each
      // other in the list; otherwise it would be written twice.
      if (kw.empty() || kw.back().keyword != r.keyword) {
        kw.push_back({});
        std::copy(r.keyword.begin(), r.keyword.end(), kw.back().keyword);
        params.emplace_back();
      }
      DBTUNE_PARAM_INFO p{};
      std::copy(r.parameter.begin(), r.parameter.end(), p.parameter_name);
      // The text is borrowed, not copied: r refers to the element in "all", which has to stay
      // unchanged until the file is written.
      p.config_string = const_cast<VYRWCHAR*>(r.value.c_str());
      params.back().push_back(p);
    }
    // Pointers into kw and params are taken only now that both have stopped growing, as a
    // push_back could move their elements and leave the pointers dangling.
    std::vector<DBTUNE_KEYWORD_INFO*> list;
    for (size_t i = 0; i < kw.size(); ++i) {
      kw[i].num_parameters = int32_t(params[i].size());
      kw[i].parameters = params[i].data();
      list.push_back(&kw[i]);
    }
    std::u16string path = W(home_ + "/etc/exported.vyr");
    ASSERT_EQ(0, MUB_dbtuneinfo_write_file(list.data(), int32_t(list.size()), path.c_str()));
  }
  // The user may not import it; the administrator imports it and the table is as it was.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::dbtune_import(user, u"exported.vyr", &f));
  // A refusal for want of permission names no keyword.
  EXPECT_EQ(u"", f.keyword);
  ASSERT_EQ(0, vc::dbtune_import(admin, u"exported.vyr", &f));
  EXPECT_EQ(before, dbtune_rows()) << "export and import round trip";
  // Files outside the folder are not read for anyone.
  std::ofstream(home_ + "/outside.vyr") << "##DEFAULTS\nB_STORAGE \"\"\nEND\n";
  ASSERT_EQ(0, symlink((home_ + "/outside.vyr").c_str(), (home_ + "/etc/link.vyr").c_str()));
  // The two codes differ: a name that climbs out of the folder is refused as a parameter, while
  // the link has a plain name and fails at the opening.
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::dbtune_import(admin, u"../outside.vyr"));
  EXPECT_EQ(QO_FILE_OPEN_FAILED, vc::dbtune_import(admin, u"link.vyr"));
  EXPECT_EQ(before, dbtune_rows());

  // Rows in and out: the administrator only; a storage text that would end the DDL is
  // refused by name.
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::dbtune_insert(user, {{u"GIS_ROADS", u"B_STORAGE", u""}}));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::dbtune_delete_data(user, u"DEFAULTS", u"_NULL"));
  EXPECT_EQ(before, dbtune_rows());
  // The semicolon in UI_TEXT is accepted, while the one in B_STORAGE below is refused: the check
  // depends on the parameter.
  ASSERT_EQ(0, vc::dbtune_insert(admin, {{u"GIS_ROADS", u"B_INDEX_USER", u"WITH (FILLFACTOR = 60)"},
                                         {u"GIS_ROADS", u"UI_TEXT", u"Roads; all of them"}}));
  EXPECT_EQ("WITH (FILLFACTOR = 60)", bed().dbtune_value("GIS_ROADS", "B_INDEX_USER"));
  EXPECT_EQ(QO_INVALID_PARAM_VALUE,
            vc::dbtune_insert(admin, {{u"GIS_ROADS", u"B_STORAGE", u"TABLESPACE t; DROP TABLE vyr.vyr_layers"}}, &f));
  EXPECT_EQ(u"B_STORAGE", f.parameter);
  EXPECT_EQ(0, bed().count_rows("dbtune", "keyword = 'GIS_ROADS' AND parameter_name = 'B_STORAGE'"));
  // With "_NULL" as the parameter, all rows of the keyword go.
  ASSERT_EQ(0, vc::dbtune_delete_data(admin, u"GIS_ROADS", u"_NULL"));
  EXPECT_EQ(0, bed().count_rows("dbtune", "keyword = 'GIS_ROADS'"));
  EXPECT_EQ(before, dbtune_rows());
  user_s.disconnect_and_join();
  admin_s.disconnect_and_join();
}

TEST_F(VYR_ON_BED(Config), ServerParametersAreSetByTheAdministratorAndReadByAll) {
  ThreadServer admin_s, user_s;
  start_as(admin_s, admin());
  start_as(user_s, "editor1");
  Client admin(admin_s.client()), user(user_s.client());
  DB_SERVER_CONFIG cfg{}, seen{};
  ASSERT_EQ(0, vc::server_config_get(admin, &cfg));
  ASSERT_EQ(0, vc::server_config_get(user, &seen));
  EXPECT_EQ(cfg.maxblobsize, seen.maxblobsize);
  const std::string stored = bed().server_parameter("MAXBLOBSIZE");

  // The load takes the whole structure, so it starts from the values just read and only one of
  // them differs.
  DB_SERVER_CONFIG changed = cfg;
  changed.maxblobsize = cfg.maxblobsize + 1000;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::server_config_load(user, changed));
  EXPECT_EQ(stored, bed().server_parameter("MAXBLOBSIZE"))
      << "a user's attempt changes nothing";
  ASSERT_EQ(0, vc::server_config_load(admin, changed));
  EXPECT_EQ(std::to_string(changed.maxblobsize),
            bed().server_parameter("MAXBLOBSIZE"));
  // This session was opened before the change and still reads the new value.
  ASSERT_EQ(0, vc::server_config_get(user, &seen));
  EXPECT_EQ(changed.maxblobsize, seen.maxblobsize);
  user_s.disconnect_and_join();
  admin_s.disconnect_and_join();
}

VYR_CASE_NEEDS(Config, IndexRebuildOfARegisteredTable, "DB_is_mv_view", "DB_registration_verify_table",
              "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
              "DB_registered_column_metadata_update", "DB_table_rebuild_index");
TEST_F(VYR_ON_BED(Config), IndexRebuildOfARegisteredTable) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                           "CREATE INDEX parcels_name ON editor1.parcels (name); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b')"));
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::u16string t = u"parcels", col = u"objectid";
  // The copies write no terminator; the zeroed structure supplies it.
  std::copy(t.begin(), t.end(), r.table_name);
  std::copy(col.begin(), col.end(), r.rowid_column);
  r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  r.minimum_id = 1;
  ASSERT_EQ(0, c.registration_create(r));
  // A text that differs once the index has been built anew; it is compared before and after each
  // rebuild.
  const auto build = [] { return bed().index_build_mark("editor1", "parcels", "parcels_name"); };
  // A back-end that builds no index anew answers so in its own way: a code of its own,
  // or success with nothing run; the index stays as it was, and usable.
  const int32_t answer = bed().own_answer("index rebuild of a registered table", 0);
  const bool built = bed().own_text("index of a registered table after its rebuild", "built anew") == "built anew";
  const auto rebuilt = [&](const std::string& before) {
    if (built) {
      EXPECT_NE(before, build()) << "the index was built anew";
    } else {
      EXPECT_EQ(before, build()) << "the index is as it was";
    }
  };
  const std::string first = build();
  ASSERT_NE("", first) << "the index is there";
  // An error text must not pass as a mark, since the same error twice would look like an unchanged
  // index. rfind with position 0 gives 0 only when the text begins with "ERROR".
  ASSERT_NE(0u, first.rfind("ERROR", 0)) << first;
  ASSERT_EQ(answer, vc::table_rebuild_index(c, u"editor1.parcels", 0));
  rebuilt(first);
  DB_REGINFO got{};
  ASSERT_EQ(0, c.registration_get_by_name(u"parcels", &got));
  // A fresh mark is needed: compared with the first one, the second rebuild would seem done even
  // if it did nothing.
  const std::string second = build();
  // The same rebuild again, now with the flag 0x10 and the registration just read.
  ASSERT_EQ(answer, vc::table_rebuild_index(c, u"editor1.parcels", 0x10, &got));
  rebuilt(second);
  EXPECT_EQ("t", bed().index_usable("editor1", "parcels", "parcels_name"));
  s.disconnect_and_join();
}

}  // namespace
