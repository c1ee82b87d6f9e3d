// DBTUNE on SQL Server: a keyword read over its defaults with SQL Server's adjustments
// (geometry storage by server level, one clustered index, Azure's empty storage texts),
// integer texts, the archive form, a missing raster keyword, the extra index column, the
// parameter list and row deletion.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_dbtune.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssDbtune = Scripted;

// The scripted driver takes a statement by its whole text, so spacing and markers have to match
// what the back-end sends. One query brings both the keyword's own rows and those of its default
// keyword; the first column tells them apart.
constexpr const char* kRowsSql =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";

// One result row, its members in the column order of kRowsSql.
struct Row {
  const char* keyword;
  const char* name;
  const char* value;
};

// One keyword record read through the back-end, freed at the end.
struct Keyword {
  // Zeroed at the start, so the destructor has a defined record to free even when an ASSERT leaves
  // the test early.
  DB_DBTUNE_KEYWORD k{};
  ~Keyword() { vyr::common::db_dbtune_keyword_free(&k); }
  std::string text(int32_t id) const { return N(vyr::common::db_dbtune_param_get_string(&k, id)); }
  int number(int32_t id) const { return vyr::common::db_dbtune_param_get_int(&k, id); }
};

// Scripts the read and its result; an empty list gives a result without rows. The caller adds
// binds() afterwards, because the bound keywords differ from test to test and belong to the
// statement expected last.
void expect_rows(vyr::odbc::ScriptedOdbc& odbc, const std::vector<Row>& rows) {
  odbc.expect(kRowsSql);
  for (const Row& r : rows) odbc.row({r.keyword, r.name, r.value});
}

TEST_F(MssDbtune, AdjustmentsAfterReading) {
  struct Case {
    const char* what;
    int32_t level;
    int32_t azure;
    std::vector<Row> rows;
    int32_t id;
    const char* text;  // null: check the number
    // Compared only when text is null; the text cases leave it 0.
    int number;
  };
  // The clustering cases belong together. B_CLUSTER_SHAPE is 1 when no row sets it, and
  // B_CLUSTER_USER = 1 under TEST turns it to 0, so one clustered index remains. A row that names
  // B_CLUSTER_SHAPE itself, even under DEFAULTS, keeps its 1. Storage names are matched without
  // regard to case but returned as written: "geometry" stays lower case on level 6. For integers,
  // "  =  4" gives 4, while "none" has no digits and leaves the earlier -1.
  const Case cases[] = {
      {"OGCWKB stays on level 3", 3, 0, {{"TEST", "GEOMETRY_STORAGE", "OGCWKB"}}, mss::kGEOMETRY_STORAGE, "OGCWKB", 0},
      {"GEOMETRY needs level 4", 3, 0, {{"TEST", "GEOMETRY_STORAGE", "GEOMETRY"}}, mss::kGEOMETRY_STORAGE,
       "VYRBINARY", 0},
      {"GEOMETRY on level 6", 6, 0, {{"TEST", "GEOMETRY_STORAGE", "geometry"}}, mss::kGEOMETRY_STORAGE, "geometry", 0},
      {"unknown storage", 6, 0, {{"TEST", "GEOMETRY_STORAGE", "BLOB"}}, mss::kGEOMETRY_STORAGE, "VYRBINARY", 0},
      {"one clustered index", 6, 0, {{"TEST", "B_CLUSTER_USER", "1"}}, mss::kB_CLUSTER_SHAPE, nullptr, 0},
      {"DEFAULTS keeps its clustering", 6, 0,
       {{"DEFAULTS", "B_CLUSTER_SHAPE", "1"}, {"TEST", "B_CLUSTER_USER", "1"}}, mss::kB_CLUSTER_SHAPE, nullptr, 1},
      {"the keyword keeps its clustering", 6, 0,
       {{"TEST", "A_CLUSTER_ROWID", "1"}, {"TEST", "A_CLUSTER_SHAPE", "1"}}, mss::kA_CLUSTER_SHAPE, nullptr, 1},
      {"integer after other characters", 6, 0, {{"TEST", "NUM_DEFAULT_CURSORS", "  =  4"}}, 145, nullptr, 4},
      {"integer without digits left alone", 6, 0, {{"TEST", "NUM_DEFAULT_CURSORS", "none"}}, 145, nullptr, -1},
      {"Azure takes no file group", 6, 1, {{"TEST", "I_STORAGE", "ON [IDS]"}}, 63, "", 0},
      {"elsewhere it stays", 6, 0, {{"TEST", "I_STORAGE", "ON [IDS]"}}, 63, "ON [IDS]", 0},
  };
  open_ready();
  for (const Case& c : cases) {
    inst_->server_version_level = c.level;
    inst_->azure = c.azure;
    expect_rows(odbc_, c.rows);
    odbc_.binds({"TEST", "DEFAULTS"});
    // Declared inside the loop, so each case reads into an empty record and frees it before the
    // next one.
    Keyword kw;
    ASSERT_EQ(mss::db_dbtune_read_keyword(inst_, 0, u"test", u"DEFAULTS", &kw.k), 0) << c.what;
    // A flag, not a count: it is 1 also for the case with two rows under TEST.
    EXPECT_EQ(kw.k.own_rows, 1) << c.what;
    EXPECT_EQ(N(kw.k.name), "TEST") << c.what;
    if (c.text)
      EXPECT_EQ(kw.text(c.id), c.text) << c.what;
    else
      EXPECT_EQ(kw.number(c.id), c.number) << c.what;
  }
  inst_->azure = 0;
  // the keyword and its default keyword go out as parameters, folded
  EXPECT_NE(odbc_.params_log().find("1=TEST;2=DEFAULTS;\n"), std::string::npos);
}

TEST_F(MssDbtune, AKeywordWithoutRowsTakesItsDefaults) {
  open_ready();
  expect_rows(odbc_, {{"DEFAULTS", "B_STORAGE", "ON [GIS]"}, {"DEFAULTS", "B_CLUSTER_USER", "1"}});
  odbc_.binds({"NOSUCH", "DEFAULTS"});
  Keyword kw;
  // The read succeeds for an unknown keyword, and own_rows is what tells the caller that the
  // values came from DEFAULTS. The record then carries the name DEFAULTS, not the name asked for.
  ASSERT_EQ(mss::db_dbtune_read_keyword(inst_, 0, u"NOSUCH", u"DEFAULTS", &kw.k), 0);
  EXPECT_EQ(kw.k.own_rows, 0);
  EXPECT_EQ(N(kw.k.name), "DEFAULTS");
  EXPECT_EQ(kw.text(12), "ON [GIS]");
  // no adjustment for a keyword without rows
  EXPECT_EQ(kw.number(mss::kB_CLUSTER_SHAPE), 1);
  // a raster keyword must exist
  expect_rows(odbc_, {{"DEFAULTS", "B_STORAGE", "ON [GIS]"}});
  odbc_.binds({"NOSUCH", "DEFAULTS"});
  // A plain pointer without the Keyword guard: on this failure it has to stay null, so the caller
  // has nothing to free. The DEFAULTS row scripted above does not make up for the missing keyword.
  DB_DBTUNE_KEYWORD* raster = nullptr;
  EXPECT_EQ(vyr::common::db_dbtune_get_defaults_keyword(inst_, u"NOSUCH", &raster), QO_KEYWORD_NO_ROWS);
  EXPECT_EQ(raster, nullptr);
}

TEST_F(MssDbtune, LogFileKeywordRules) {
  open_ready();
  expect_rows(odbc_, {{"LOGFILE_DEFAULTS", "LF_CLUSTER_NAME", "1"}, {"LOGFILE_DEFAULTS", "LD_STORAGE", "ON [LOGS]"}});
  odbc_.binds({"LOGFILE_DEFAULTS", "LOGFILE_DEFAULTS"});
  inst_->azure = 1;
  Keyword kw;
  // Without a keyword the default keyword fills both markers and counts as the keyword itself. The
  // adjustments therefore apply, unlike for NOSUCH above: LF_CLUSTER_NAME = 1 leaves LF_CLUSTER_ID
  // at 0, and Azure empties the LD_STORAGE text.
  ASSERT_EQ(mss::db_dbtune_read_keyword(inst_, 0, nullptr, u"LOGFILE_DEFAULTS", &kw.k), 0);
  inst_->azure = 0;
  EXPECT_EQ(N(kw.k.name), "LOGFILE_DEFAULTS");
  EXPECT_EQ(kw.number(mss::kLF_CLUSTER_ID), 0);
  EXPECT_EQ(kw.text(70), "");
}

TEST_F(MssDbtune, ArchivingTablesReadTheArchiveForm) {
  open_ready();
  // With the archiving flag the folded name gets its suffix, "mykey" to MYKEY_ARCHIVE, and a count
  // shows whether such rows exist before they are read. The count of 3 is not held against the
  // single row that the read then returns.
  odbc_.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_dbtune WHERE keyword = ?");
  odbc_.binds({"MYKEY_ARCHIVE"});
  odbc_.row({"3"});
  expect_rows(odbc_, {{"MYKEY_ARCHIVE", "B_STORAGE", "ON [ARCH]"}});
  odbc_.binds({"MYKEY_ARCHIVE", "DEFAULTS"});
  Keyword kw;
  ASSERT_EQ(mss::db_dbtune_read_keyword(inst_, DB_DBTUNE_ARCHIVING_FLAG, u"mykey", u"DEFAULTS", &kw.k), 0);
  EXPECT_EQ(N(kw.k.name), "MYKEY_ARCHIVE");
  EXPECT_EQ(kw.text(12), "ON [ARCH]");
  EXPECT_NE(odbc_.params_log().find("1=MYKEY_ARCHIVE;\n1=MYKEY_ARCHIVE;2=DEFAULTS;\n"), std::string::npos);
  // a keyword of 24 characters is never suffixed
  expect_rows(odbc_, {});
  // No COUNT is scripted here, since the read has to come first for this name. With the 8
  // characters of _ARCHIVE it would have grown to 32.
  odbc_.binds({"ABCDEFGHIJKLMNOPQRSTUVWX", "DEFAULTS"});
  Keyword longer;
  ASSERT_EQ(mss::db_dbtune_read_keyword(inst_, DB_DBTUNE_ARCHIVING_FLAG, u"ABCDEFGHIJKLMNOPQRSTUVWX", u"DEFAULTS",
                                        &longer.k),
            0);
}

// The result is a piece to append to an index's column list, so it is either empty or starts with
// its comma, as in ",editor".
TEST_F(MssDbtune, ExtraIndexColumn) {
  struct Case {
    const char* what;
    const char* column;
    const char* probe_state;  // null: no probe; "" the column is there
    int rc;
    const char* out;
  };
  // Has to outlive the cases, which keep only a pointer to its characters.
  const std::string long_name(32, 'c');
  // OWNER_ID is found as owner_id in the second list, whatever its case, so the table is not
  // asked. The probe's SQLSTATE decides the rest: 42S22, column not found, drops the name, while
  // 42S02, table not found, keeps it.
  const Case cases[] = {
      {"empty parameter", "", nullptr, 0, ""},
      {"in an index list already", "OWNER_ID", nullptr, 0, ""},
      {"name too long", long_name.c_str(), nullptr, QO_UNKNOWN_DBTUNE_PARAMETER, ""},
      {"table has it", "editor", "", 0, ",editor"},
      {"table lacks it", "editor", "42S22", 0, ""},
      {"table not made yet", "editor", "42S02", 0, ",editor"},
  };
  open_ready();
  const std::u16string lists[] = {u"parcel_id", u"shape_id, owner_id"};
  for (const Case& c : cases) {
    Keyword kw;
    expect_rows(odbc_, {{"TEST", "B_INDEX_USER", c.column}});
    odbc_.binds({"TEST", "DEFAULTS"});
    ASSERT_EQ(mss::db_dbtune_read_keyword(inst_, 0, u"TEST", u"DEFAULTS", &kw.k), 0);
    if (c.probe_state) {
      odbc_.expect(("select [" + std::string(c.column) + "] from gisdb.gis.parcels").c_str());
      // The native code is 207 for both states, so the different outcomes can come only from the
      // SQLSTATE.
      if (*c.probe_state) odbc_.fail(c.probe_state, 207, "Invalid name.");
    }
    // A value the call has to overwrite: the cases that expect "" prove that the output is
    // cleared, on the error return too.
    std::u16string out = u"unchanged";
    EXPECT_EQ(mss::db_dbtune_get_extra_index_column(inst_, &kw.k, 14, u"gisdb.gis.parcels", lists, 2, &out), c.rc)
        << c.what;
    EXPECT_EQ(vyr::core::narrow(out), c.out) << c.what;
  }
}

TEST_F(MssDbtune, ParameterListHasTheLiveParametersTextFirst) {
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  // The list is had without an instance. The array and each name in it pass to the caller, who
  // releases them with free(), the names before the array that holds them.
  ASSERT_EQ(DB_dbtune_get_parameters(nullptr, &names, &count), 0);
  // Changes whenever a parameter is added to the live ones or retired from them.
  EXPECT_EQ(count, 142);
  std::vector<std::string> all;
  for (int32_t i = 0; i < count; ++i) {
    all.push_back(N(names[i]));
    std::free(names[i]);
  }
  std::free(names);
  EXPECT_EQ(all.front(), "F_STORAGE");
  EXPECT_EQ(all.back(), "RAS_CLUSTER_ID");  // number 188, the highest live integer parameter
  // the text parameters end with UI_TERRAIN_TEXT, then the integers start in table order
  const auto terrain = std::find(all.begin(), all.end(), "UI_TERRAIN_TEXT");
  // Ends the test before the next check reads through an end iterator.
  ASSERT_NE(terrain, all.end());
  EXPECT_EQ(*(terrain + 1), "F_CLUSTER_FID");
  for (const char* obsolete : {"S_INDEX_1", "B_MS_SPINDEX", "F_TEXT_IN_ROW", "XML_TAGS_TABLE"})
    EXPECT_EQ(std::find(all.begin(), all.end(), obsolete), all.end()) << obsolete;
}

TEST_F(MssDbtune, DeletingRows) {
  open_ready();
  // A missing keyword is refused outright, whereas a missing parameter name is sent on as a null,
  // as the next call shows.
  EXPECT_EQ(DB_dbtune_delete_data(inst_, nullptr, nullptr), QO_INVALID_PARAM_VALUE);
  const char* call = "{ call gisdb.vyr.VYR_dbtune_def_delete (?, ?) }";
  odbc_.expect(call);
  odbc_.binds({"MYKEY", "<null>"});
  odbc_.row_count(12);
  // Taken before the call, because the delete makes another connection the last one. The log's
  // length is noted for the same reason: only a commit written after this point counts.
  const int primary = odbc_.last_connection();
  const size_t seen = odbc_.transactions().size();
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"mykey", nullptr), 0);
  // On a connection of its own, committed there: nothing is left open on the primary.
  const int own = odbc_.last_connection();
  const std::string ends = odbc_.transactions().substr(seen);
  EXPECT_NE(own, primary);
  EXPECT_NE(ends.find("commit " + std::to_string(own) + ";"), std::string::npos) << ends;
  odbc_.expect(call);
  odbc_.binds({"MYKEY", "B_STORAGE"});
  // The procedure itself succeeds; it is the row count of 0 that becomes QO_NO_ROWS_DELETED.
  odbc_.row_count(0);
  EXPECT_EQ(DB_dbtune_delete_data(inst_, u"mykey", u"b_storage"), QO_NO_ROWS_DELETED);
  EXPECT_NE(odbc_.params_log().find("1=MYKEY;2=<null>;\n1=MYKEY;2=B_STORAGE;\n"), std::string::npos);
}

}  // namespace

namespace {

using MssDbtuneImport = msstest::Scripted;

// One keyword of a dbtune file with its parameters.
struct FileKeyword {
  // info points into params, and each param into values. The object is therefore used where it was
  // built and has to outlive the import call; a copy's pointers would still lead into the first
  // object.
  DBTUNE_KEYWORD_INFO info{};
  std::vector<DBTUNE_PARAM_INFO> params;
  std::vector<std::u16string> values;
  FileKeyword(const char16_t* keyword, std::vector<std::pair<const char16_t*, const char16_t*>> rows) {
    vyr::core::wcopy(info.keyword, DBTUNE_NAME_LEN, keyword);
    values.reserve(rows.size());
    for (auto& [name, value] : rows) {
      values.push_back(value);
      DBTUNE_PARAM_INFO p{};
      vyr::core::wcopy(p.parameter_name, DBTUNE_NAME_LEN, name);
      params.push_back(p);
    }
    // The addresses are taken only when both vectors have stopped growing. A short text such as
    // "1" may lie inside its string object, so moving the string would move the characters too.
    for (size_t i = 0; i < params.size(); ++i) params[i].config_string = values[i].data();
    info.num_parameters = static_cast<int32_t>(params.size());
    info.parameters = params.data();
  }
};

constexpr const char* kDbtuneInsertCall = "{ call gisdb.vyr.VYR_dbtune_def_insert (?, ?, ?) }";
constexpr const char* kDbtuneUpdateCall = "{ call gisdb.vyr.VYR_dbtune_def_update (?, ?, ?) }";

TEST_F(MssDbtuneImport, ExistingRowsAreUpdatedAndTheImportCommitsOnce) {
  open_ready();
  FileKeyword kw(u"mykey", {{u"b_storage", u"ON [GIS]"}, {u"NO_SUCH_PARAMETER", u"x"}, {u"B_CLUSTER_USER", u"1"}});
  DBTUNE_KEYWORD_INFO* records[] = {&kw.info};
  // The call is expected once with two sets of binds, one for each known parameter. Its failure
  // holds for both executions, which is why the log below shows each row twice, first as insert
  // and then as update.
  odbc_.expect(kDbtuneInsertCall);
  odbc_.binds({"MYKEY", "B_STORAGE", "ON [GIS]"});
  odbc_.binds({"MYKEY", "B_CLUSTER_USER", "1"});
  odbc_.fail("23000", 2627, "Violation of PRIMARY KEY constraint 'dbtune_pk'.");
  odbc_.expect(kDbtuneUpdateCall);
  odbc_.binds({"MYKEY", "B_STORAGE", "ON [GIS]"});
  odbc_.binds({"MYKEY", "B_CLUSTER_USER", "1"});
  // Read after open_ready(), so that only commits of the import are counted.
  const int commits = odbc_.counts().commits;
  DBTUNE_ERROR_INFO error{};
  EXPECT_EQ(DB_dbtune_insert(inst_, records, 1, 1, &error), 0);
  EXPECT_EQ(odbc_.counts().commits, commits + 1);
  // every known parameter tried as a new row, then as a change; the unknown one left out
  EXPECT_NE(odbc_.params_log().find("1=MYKEY;2=B_STORAGE;3=ON [GIS];\n1=MYKEY;2=B_STORAGE;3=ON [GIS];\n"
                                    "1=MYKEY;2=B_CLUSTER_USER;3=1;\n1=MYKEY;2=B_CLUSTER_USER;3=1;\n"),
            std::string::npos)
      << odbc_.params_log();
  EXPECT_EQ(odbc_.params_log().find("NO_SUCH_PARAMETER"), std::string::npos);
}

// A row that can be neither added nor changed ends the import with nothing of it kept:
// the rows written before it are rolled back, not committed.
TEST_F(MssDbtuneImport, AFailedImportLeavesTheTableUnchanged) {
  open_ready();
  FileKeyword first(u"DEFAULTS", {{u"B_STORAGE", u"ON [GIS]"}});
  FileKeyword second(u"MYKEY", {{u"A_STORAGE", u"ON [ADDS]"}});
  DBTUNE_KEYWORD_INFO* records[] = {&first.info, &second.info};
  odbc_.expect(kDbtuneInsertCall);
  odbc_.binds({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
  odbc_.fail("42000", 8152, "String or binary data would be truncated.");
  odbc_.expect(kDbtuneUpdateCall);
  odbc_.binds({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
  odbc_.fail("42000", 8152, "String or binary data would be truncated.");
  const int commits = odbc_.counts().commits, rollbacks = odbc_.counts().rollbacks;
  DBTUNE_ERROR_INFO error{};
  // The first record fails on insert and on update, so the import stops there, and error names the
  // row that caused it.
  EXPECT_NE(DB_dbtune_insert(inst_, records, 2, 1, &error), 0);
  EXPECT_EQ(odbc_.counts().commits, commits);
  EXPECT_EQ(odbc_.counts().rollbacks, rollbacks + 1);
  EXPECT_EQ(N(error.keyword), "DEFAULTS");
  EXPECT_EQ(N(error.parameter_name), "B_STORAGE");
  EXPECT_EQ(N(error.config_string), "ON [GIS]");
  // the second keyword was never sent
  EXPECT_EQ(odbc_.params_log().find("MYKEY"), std::string::npos);
  EXPECT_NE(log_text().find("Error insert/update following data into DBTUNE table:"), std::string::npos);
  // The driver's own message has to outlast the rollback that follows the failure.
  EXPECT_NE(N(inst_->common.xerr.message).find("would be truncated"), std::string::npos);
}

// A clause text that would end the DDL it goes into (a statement separator or a
// comment) is refused by name before any row is written; such characters elsewhere, and
// in the texts that are no clause, are kept.
TEST_F(MssDbtuneImport, AClauseTextThatWouldEndItsDdlIsRefusedByName) {
  open_ready();
  struct Case {
    const char16_t* parameter;
    const char16_t* value;
    bool refused;
  } cases[] = {
      {u"B_STORAGE", u"ON [GIS]; DROP TABLE vyr.VYR_layers", true},
      {u"b_index_user", u"WITH FILLFACTOR = 60 -- the rest", true},
      {u"A_PARTITION_ROWID", u"ON s(objectid) /* x */", true},
      {u"GEOMTAB_PK", u"WITH FILLFACTOR = 75;", true},
      {u"UI_TEXT", u"Roads; all of them", false},
      {u"B_CLUSTER_USER", u"1", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(N(k.parameter));
    FileKeyword before(u"GIS_ROADS", {{u"B_INDEX_SHAPE", u"WITH FILLFACTOR = 70"}});
    FileKeyword kw(u"GIS_ROADS", {{k.parameter, k.value}});
    // The good record stands first on purpose: if texts were checked only as their rows were
    // written, its insert would already be in the statement log when the second record is refused.
    DBTUNE_KEYWORD_INFO* records[] = {&before.info, &kw.info};
    const std::string sent_before = odbc_.statements();
    DBTUNE_ERROR_INFO error{};
    if (k.refused) {
      EXPECT_EQ(DB_dbtune_insert(inst_, records, 2, 1, &error), QO_INVALID_PARAM_VALUE);
      EXPECT_EQ(N(error.keyword), "GIS_ROADS");
      // The parameter is reported in its folded form, so b_index_user comes back in the spelling
      // of the parameter table.
      EXPECT_EQ(N(error.parameter_name), vyr::core::narrow(vyr::common::db_dbtune_keyword_name(k.parameter)));
      EXPECT_EQ(N(error.config_string), vyr::core::narrow(k.value));
      // not even the keyword's good row before it
      EXPECT_EQ(odbc_.statements(), sent_before);
      EXPECT_NE(log_text().find("Refused storage text in dbtune:"), std::string::npos);
      // Nothing was scripted for a refused case, so no expectation is left over for the next one.
      continue;
    }
    odbc_.expect(kDbtuneInsertCall);
    odbc_.binds({"GIS_ROADS", "B_INDEX_SHAPE", "WITH FILLFACTOR = 70"});
    odbc_.binds({"GIS_ROADS", vyr::core::narrow(k.parameter), vyr::core::narrow(k.value)});
    // Scripted without binds, since both inserts succeed and no row has to be changed.
    odbc_.expect(kDbtuneUpdateCall);
    EXPECT_EQ(DB_dbtune_insert(inst_, records, 2, 1, &error), 0);
  }
}

}  // namespace
