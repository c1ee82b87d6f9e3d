// ST_COORDINATE_SYSTEMS from the installation's coordinate-system file: every record
// inserted through the package with its values bound, commits every 500 rows, the
// refresh keeping ids from 200000 on, the stamp that says when to refresh, and the
// package's failures as product codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "layers/ora_stgeom_coordsys.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// Every test here runs with VYR as both type owner and session user, and with DIZUVEV naming a
// directory of its own, so the loader reads whatever file() last wrote under etc.
class OraStgeomCoordsysTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    // The process id keeps test processes that run side by side out of each other's directory;
    // tests of one process reuse the path after TearDown has removed it.
    home = std::filesystem::path(::testing::TempDir()) / ("ora_cref_" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "etc");
    setenv("DIZUVEV", home.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a value left set would point later tests at
    // a removed directory.
    unsetenv("DIZUVEV");
    std::filesystem::remove_all(home);
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  // Opening the stream truncates, so each call replaces the earlier file. The stream is a
  // temporary that closes at the end of the statement, which puts the text on disk before the code
  // under test opens it.
  void file(const std::string& text) { std::ofstream(home / "etc" / "gcspcs.cref") << text; }
  // The insert block answers `sql_code`; the stamp query answers `stamp` (none when empty);
  // statements starting with `fail` fail with `error`.
  void model(std::string sql_code = "0", std::string stamp = "", std::string fail = "", int error = 0,
             std::string count = "0") {
    // Whatever its text, a statement is described as having the single column X, which is why each
    // row pushed below holds one value.
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [=, this](vyr::oci::ScriptedCall& c) {
                   // Both vectors grow together, so bound[i] holds the values of sent[i].
                   // Recording comes before the failure is chosen, so a refused statement is
                   // counted too.
                   sent.push_back(c.sql);
                   bound.push_back(c.bound);
                   // The failure is looked at first and wins over the other answers. rfind(fail,
                   // 0) == 0 is a prefix test that an empty string would pass for every statement,
                   // hence the check for empty.
                   if (!fail.empty() && c.sql.rfind(fail, 0) == 0) {
                     c.error = error;
                     c.error_message = "refused";
                   } else if (c.sql.find("st_cref_util") != std::string::npos) {
                     // The insert block catches its own exceptions, so a refused insert still
                     // executes without a client error and shows only in these two outputs.
                     c.output(":SQL_CODE", sql_code);
                     if (sql_code != "0") c.output(":ERROR_STRING", "ORA-20031: id in use");
                   } else if (c.sql.rfind("SELECT description", 0) == 0 && !stamp.empty()) {
                     // An empty stamp gives no row at all, as from a table without the record of
                     // id 0, rather than a row with an empty value.
                     c.rows.push_back({stamp});
                   } else if (c.sql.rfind("select count(*)", 0) == 0) {
                     c.rows.push_back({count});
                   }
                 });
  }
  std::filesystem::path home;
  std::vector<std::string> sent;
  std::vector<std::map<std::string, std::string>> bound;
};

// Each record is an id and four fields enclosed in question marks; the definition holds commas of
// its own, so a comma alone does not end a field. Record 0 carries the stamp in its description.
// Ids 0 and 4326 lie below 200000 and 250000 above it, so a full load sends three inserts and a
// refresh two.
const char kFile[] =
    "0,?gcspcs?,?VYR?,?gcspcs 7?,??\n"
    "4326,?GCS_WGS_1984?,?EPSG?,?WGS 84?,?GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]?\n"
    "250000,?Local grid?,?VYR?,?site grid?,?LOCAL_CS[\"grid\"]?\n";

TEST_F(OraStgeomCoordsysTest, EveryRecordIsInsertedWithItsValuesAndTheRefreshKeepsTheOthers) {
  file(kFile);
  model();
  // Commits are compared as a difference, so those counted before the load do not matter.
  const int commits = script.counts().commits;
  EXPECT_EQ(db_stgeom_load_coordinate_systems(&inst), 0);
  ASSERT_EQ(sent.size(), 3u);
  // The owner VYR is part of the text because a bind variable cannot stand for a schema or package
  // name; the record's values are all bound. The placeholders are lower case here, but the
  // recorded binds are looked up in upper case.
  EXPECT_EQ(sent[0],
            "DECLARE cref VYR.st_cref_util.cref_record_t; BEGIN /* Wendal plsql */ cref.id := :cref_id; cref.name := "
            ":cref_name; cref.organization := :cref_org; cref.description := :cref_desc; cref.definition := "
            ":cref_def; VYR.st_cref_util.insert_cref(cref); :sql_code := VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN "
            "OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  EXPECT_EQ(bound[1].at(":CREF_ID"), "4326");
  EXPECT_EQ(bound[1].at(":CREF_NAME"), "GCS_WGS_1984");
  EXPECT_EQ(bound[1].at(":CREF_ORG"), "EPSG");
  EXPECT_EQ(bound[1].at(":CREF_DESC"), "WGS 84");
  // The enclosing question marks are gone, while the quotes and the comma inside the definition
  // arrive unchanged, with no escaping needed for a bound value.
  EXPECT_EQ(bound[1].at(":CREF_DEF"), "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]");
  EXPECT_EQ(bound[2].at(":CREF_ID"), "250000");
  // Three rows stay below the batch of 500, so only the closing commit is counted.
  EXPECT_EQ(script.counts().commits - commits, 1);

  // Both vectors are cleared together to keep their indexes in step.
  sent.clear();
  bound.clear();
  EXPECT_EQ(db_stgeom_reload_coordinate_systems(&inst), 0);
  // The record of id 250000 is passed over, leaving ids 0 and 4326. The reload itself sends no
  // delete; that belongs to db_stgeom_coordinate_ref_update.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(bound[0].at(":CREF_ID"), "0");
  EXPECT_EQ(bound[1].at(":CREF_ID"), "4326");
}

// 500 inserted rows: one commit on the way and the last; 499: only the last.
TEST_F(OraStgeomCoordsysTest, TheLoadCommitsEveryFiveHundredRows) {
  // The closing commit does not depend on rows being left over: with exactly 500 rows it follows
  // the batch commit with no insert in between, which makes 2.
  for (const auto& [rows, expected] : {std::pair{500, 2}, std::pair{499, 1}}) {
    SCOPED_TRACE(rows);
    std::string text;
    // The ids run from 2001 to at most 2500, all distinct.
    for (int i = 1; i <= rows; ++i) text += std::to_string(2000 + i) + ",?cs?,?EPSG?,?d?,?PROJCS[\"x\"]?\n";
    file(text);
    script.discard();
    model();
    const int commits = script.counts().commits;
    EXPECT_EQ(db_stgeom_load_coordinate_systems(&inst), 0);
    EXPECT_EQ(script.counts().commits - commits, expected);
  }
}

TEST_F(OraStgeomCoordsysTest, FailuresOfTheFileAndOfThePackage) {
  // No file: -79 before any statement.
  model();
  EXPECT_EQ(db_stgeom_load_coordinate_systems(&inst), QO_TEMP_FILE_WRITE);
  std::u16string stamp = u"x";
  EXPECT_EQ(db_stgeom_read_cref_stamp(&inst, &stamp), QO_TEMP_FILE_WRITE);
  EXPECT_TRUE(sent.empty());
  // A record whose field never closes, or that stops short: the searches end at the
  // text's end, and the file is refused whole, before any statement.
  for (const char* broken : {"0,?gcspcs?,?VYR?,?v 1?,??\n4326,?GCS_WGS_1984?,?EPSG?,?WGS 84?,?GEOGCS[",
                             "0,?gcspcs?,?VYR?,?v 1?,??\n4326,?GCS_WGS_1984", "4326,"}) {
    // The first two texts begin with a complete record 0, yet even the stamp is refused: a sound
    // first record does not make up for a broken one after it.
    file(broken);
    EXPECT_EQ(db_stgeom_load_coordinate_systems(&inst), QO_TEMP_FILE_WRITE) << broken;
    EXPECT_EQ(db_stgeom_read_cref_stamp(&inst, &stamp), QO_TEMP_FILE_WRITE) << broken;
    EXPECT_TRUE(sent.empty()) << broken;
  }
  // The package's own code (-20031) becomes -31 with its text; the load stops there.
  file(kFile);
  script.discard();
  model("-20031");
  // The product code is the package's code plus 20000: -20031 + 20000 = -31. Oracle leaves -20000
  // to -20999 to errors raised by applications.
  EXPECT_EQ(db_stgeom_load_coordinate_systems(&inst), -31);
  // The first record is refused, so the other two are never sent.
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error executing stored procedure VYR.st_cref_util.insert_cref");
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20031: id in use");
  // A type owner that is no plain name never reaches the block.
  sent.clear();
  // The owner is written into the block's text, so a name with a space has to be turned down
  // before the text is used.
  inst.admin_schema = u"VYR x";
  EXPECT_EQ(db_stgeom_load_coordinate_systems(&inst), QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(sent.empty());
}

TEST_F(OraStgeomCoordsysTest, TheStampSaysWhenToReload) {
  // `loaded` is the stamp the table answers, with "" for no row; `answer` is 4 when a reload is
  // due and 0 when it is not.
  struct Case {
    const char* file;
    const char* loaded;
    int answer;
  };
  // Without a record 0 this file has no stamp to compare: a table that has any stamp is then left
  // alone, and one without a stamp still answers 4.
  const std::string other = "4326,?GCS_WGS_1984?,?EPSG?,?WGS 84?,?GEOGCS[\"x\"]?\n";
  for (const Case& k : {Case{kFile, "gcspcs 7", 0}, Case{kFile, "gcspcs 6", 4}, Case{kFile, "", 4},
                        Case{other.c_str(), "gcspcs 6", 0}, Case{other.c_str(), "", 4}}) {
    SCOPED_TRACE(std::string(k.loaded) + " / " + k.file);
    file(k.file);
    script.discard();
    model("0", k.loaded);
    // Cleared in each round so that a bit set by an earlier case cannot pass for this one's.
    inst.st_flags = 0;
    EXPECT_EQ(db_stgeom_check_cref_stamp(&inst), k.answer);
    EXPECT_EQ((inst.st_flags & kInstallCoordRefs) != 0, k.answer == 4);
  }
  std::u16string stamp;
  file(kFile);
  EXPECT_EQ(db_stgeom_read_cref_stamp(&inst, &stamp), 0);
  EXPECT_EQ(stamp, u"gcspcs 7");
}

// The refresh: a schema without ST_SPREFS_FK1 goes on; a failing delete is -51, rolled
// back, the object named.
TEST_F(OraStgeomCoordsysTest, TheRefreshDeletesTheFilesRowsAndReloadsThem) {
  file(kFile);
  // 2431 is Oracle's error for disabling a constraint that does not exist, the one failure of this
  // statement the test expects the refresh to pass over.
  model("0", "", "ALTER TABLE ST_SPATIAL_REFERENCES DISABLE", 2431);
  EXPECT_EQ(db_stgeom_coordinate_ref_update(&inst), 0);
  // The refused disabling, the delete, and the inserts of ids 0 and 4326.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], "ALTER TABLE ST_SPATIAL_REFERENCES DISABLE CONSTRAINT ST_SPREFS_FK1");
  EXPECT_EQ(sent[1], "DELETE FROM ST_COORDINATE_SYSTEMS WHERE ID < 200000");

  sent.clear();
  script.discard();
  // 1031 is Oracle's error for insufficient privileges; the caller gets the general QO_DB_IO_ERROR
  // and finds the table in the message.
  model("0", "", "DELETE FROM ST_COORDINATE_SYSTEMS", 1031);
  const int rollbacks = script.counts().rollbacks;
  EXPECT_EQ(db_stgeom_coordinate_ref_update(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(sent.size(), 3u);
  EXPECT_EQ(script.counts().rollbacks - rollbacks, 1);
  EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("ST_COORDINATE_SYSTEMS"), std::string::npos);
}

TEST_F(OraStgeomCoordsysTest, TheDefaultReferencesAreMissingWithoutASridInTheirRange) {
  // A single row in the range is enough to count the defaults as present; only a count of 0
  // answers 1.
  for (const auto& [count, missing] : {std::pair{"0", 1}, std::pair{"5", 0}}) {
    sent.clear();
    bound.clear();
    script.discard();
    model("0", "", "", 0, count);
    EXPECT_EQ(db_stgeom_default_sprefs_missing(&inst), missing);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "select count(*) from VYR.ST_SPATIAL_REFERENCES where srid >= :min_id and srid <= :max_id");
    // Both ends are inclusive, and the upper one fits the sequence, which is recreated to start at
    // 300001.
    EXPECT_EQ(bound[0].at(":MIN_ID"), "2000");
    EXPECT_EQ(bound[0].at(":MAX_ID"), "300000");
  }
}

// The file's rows never go without the file to replace them; a failing reload is
// rolled back rather than left for the caller to commit.
TEST_F(OraStgeomCoordsysTest, TheRefreshNeverLeavesTheTableWithoutTheFilesRows) {
  model();
  // The file is read before anything is deleted, so a missing file leaves the table as it was.
  EXPECT_EQ(db_stgeom_coordinate_ref_update(&inst), QO_TEMP_FILE_WRITE);
  EXPECT_TRUE(sent.empty());

  file(kFile);
  script.discard();
  model("-20031");
  const int rollbacks = script.counts().rollbacks;
  EXPECT_EQ(db_stgeom_coordinate_ref_update(&inst), -31);
  // The first insert is refused after the delete has gone out, so this rollback is what brings the
  // deleted rows back. The error record still describes the insert afterwards.
  EXPECT_EQ(script.counts().rollbacks - rollbacks, 1);
  EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error executing stored procedure VYR.st_cref_util.insert_cref");
}

// The export reloads only when the stamps differ, and clears the flag once reloaded.
TEST_F(OraStgeomCoordsysTest, TheExportReloadsOnlyAStaleTable) {
  file(kFile);
  model("0", "gcspcs 7");
  EXPECT_EQ(DB_coordinate_sys_load(&inst), 0);
  EXPECT_EQ(sent, std::vector<std::string>{"SELECT description from ST_COORDINATE_SYSTEMS WHERE ID = 0"});
  sent.clear();
  script.discard();
  model("0", "gcspcs 6");
  EXPECT_EQ(DB_coordinate_sys_load(&inst), 0);
  // One stamp query, three statements up to and including the delete, and two inserts. The delete
  // stands at index 3 because, when the disabling succeeds, one more statement comes before it
  // than in the refused case.
  ASSERT_EQ(sent.size(), 1u + 3 + 2);
  EXPECT_EQ(sent[3], "DELETE FROM ST_COORDINATE_SYSTEMS WHERE ID < 200000");
  EXPECT_EQ(inst.st_flags & kInstallCoordRefs, 0);
}

TEST_F(OraStgeomCoordsysTest, TheReferenceSequenceIsMadeToStartPastTheDefaults) {
  // 300004 is already past the last default id, 300000, so the sequence is kept; 120 would hand
  // out ids among the defaults, so it is dropped and created again.
  for (const auto& [value, remade] : {std::pair{"300004", false}, std::pair{"120", true}}) {
    const std::string current = value;
    SCOPED_TRACE(current);
    sent.clear();
    script.discard();
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [this, current](vyr::oci::ScriptedCall& c) {
                   sent.push_back(c.sql);
                   // Only the CURRVAL query gets a row; the drop and the create simply succeed.
                   if (c.sql.find("CURRVAL") != std::string::npos) c.rows.push_back({current});
                 });
    EXPECT_EQ(db_stgeom_reset_spref_sequence(&inst), 0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], "SELECT VYR.ST_SPREF_SEQ.CURRVAL FROM dual");
    EXPECT_EQ(sent.size() > 1, remade);
    if (remade) {
      // Plain DDL in Oracle commits the session's open transaction; the expected text is therefore
      // the wrapped form that autonomous_ddl() builds.
      EXPECT_EQ(sent[1], vyr::ora::testing::autonomous_ddl("DROP SEQUENCE VYR.ST_SPREF_SEQ"));
      // Only the beginning is compared, so options after the start value may change without
      // breaking the test.
      EXPECT_EQ(vyr::ora::testing::ddl_of_autonomous(sent[2]).rfind(
                    "CREATE SEQUENCE VYR.ST_SPREF_SEQ INCREMENT BY 1 START WITH 300001", 0),
                0u)
          << sent[2];
    }
  }
}

}  // namespace
}  // namespace vyr::ora
