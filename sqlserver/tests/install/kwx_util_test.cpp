// The kwx_util routines: the release check (a missing release procedure or an older set
// asks for a (re)install; the current release does not; the server's question gets the
// same answer) and the installation (drop all, create in order, grant all but the release
// procedure; a failed create undoes what the run made).
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../mss_scripted.h"
#include "catalog/mss_procedures.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

class MssKwxUtil : public Scripted {};

TEST_F(MssKwxUtil, ReleaseDecidesTheInstall) {
  open_ready();
  const char* call = "{ call gisdb.vyr.kwx_util_release }";
  struct Case {
    const char* release;  // null: the procedure is missing
    int answer;
  } cases[] = {{nullptr, 1}, {"2", 1}, {"3", 0}, {"4", 0}};
  for (const Case& c : cases) {
    odbc_.expect(call);
    if (c.release) {
      odbc_.row({c.release});
    } else {
      odbc_.fail("42000", 2812, "Could not find stored procedure 'gisdb.vyr.kwx_util_release'.");
    }
    EXPECT_EQ(DB_kwx_util_functions_exists(inst_), c.answer) << (c.release ? c.release : "missing");
    odbc_.expect(call);
    if (c.release) {
      odbc_.row({c.release});
    } else {
      odbc_.fail("42000", 2812, "Could not find stored procedure 'gisdb.vyr.kwx_util_release'.");
    }
    int32_t flag = -1;
    EXPECT_EQ(DB_connection_is_kwx_util_upgradeable(inst_, &flag), 0);
    EXPECT_EQ(flag, c.answer) << (c.release ? c.release : "missing");
  }
}

struct Routine {
  const char* name;
  bool function;
};
const Routine kRoutines[] = {
    {"kwx_util_release", false}, {"next_rowid", false},       {"is_simple", true},
    {"rowid_name", true},        {"is_versioned", true},      {"version_view_name", true},
    {"is_replicated", true},     {"globalid_name", true},     {"next_globalid", false},
    {"geometry_type", false},    {"spatial_ref_info", false}, {"get_extent", false},
    {"geometry_columns", false}, {"geometry_column_type", true}, {"isKwexstore", false},
    {"get_filtered_table_names", false}, {"is_archive_enabled", true}, {"archive_view_name", true},
};

// The drops of a run: the first two routines are missing, which is no failure.
void expect_drops(vyr::odbc::ScriptedOdbc& odbc) {
  int n = 0;
  for (const Routine& r : kRoutines) {
    odbc.expect((std::string(r.function ? "DROP FUNCTION vyr." : "DROP PROCEDURE vyr.") + r.name).c_str());
    if (n++ < 2) odbc.fail("42000", 3701, "Cannot drop the procedure, because it does not exist.");
  }
}

std::string create_text(DB_INSTANCE* inst, const char* name) {
  return vyr::core::narrow(vyr::sqlserver::db_sql_object_text(inst, name));
}

TEST_F(MssKwxUtil, CreateInstallsEveryRoutineInOrder) {
  open_ready();
  expect_drops(odbc_);
  odbc_.expect("CREATE PROCEDURE vyr.kwx_util_release AS SELECT 3");
  std::vector<std::string> texts;
  for (size_t i = 1; i < std::size(kRoutines); ++i) texts.push_back(create_text(inst_, kRoutines[i].name));
  for (size_t i = 1; i < std::size(kRoutines); ++i) {
    odbc_.expect(texts[i - 1].c_str());
    odbc_.expect(("GRANT EXECUTE ON vyr." + std::string(kRoutines[i].name) + " TO PUBLIC").c_str());
  }
  EXPECT_EQ(DB_kwx_util_functions_create(inst_), 0);
  // two texts as written: the global id in braces, the row id from the registration's
  // id procedure with the owner quoted
  EXPECT_EQ(create_text(inst_, "next_globalid"),
            "CREATE PROCEDURE vyr.next_globalid @guid NVARCHAR(38) OUTPUT AS SET NOCOUNT ON; SELECT @guid = N'{' + "
            "CAST(NEWID() AS NVARCHAR(36)) + N'}'");
  EXPECT_NE(texts[0].find("EXECUTE ' + QUOTENAME(@owner) + N'.' + QUOTENAME(N'i' + CAST(@reg_id AS NVARCHAR(12)) + "
                          "N'_get_ids') + N' 2, 1, @base_id OUTPUT, @num_ids OUTPUT'"),
            std::string::npos);
  EXPECT_NE(texts[0].find("FROM gisdb.vyr.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table"),
            std::string::npos);
}

// The functions' headers: parameters and result types as SQL clients call them.
TEST(MssKwxUtilTexts, FunctionHeaders) {
  const char* two = "(@owner NVARCHAR(128), @table NVARCHAR(128)) RETURNS ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"is_simple", two + std::string("VARCHAR(14)")},
      {"rowid_name", two + std::string("NVARCHAR(128)")},
      {"is_versioned", two + std::string("VARCHAR(14)")},
      {"version_view_name", two + std::string("NVARCHAR(128)")},
      {"is_replicated", two + std::string("VARCHAR(14)")},
      {"globalid_name", two + std::string("NVARCHAR(128)")},
      {"geometry_column_type",
       "(@owner NVARCHAR(128), @table NVARCHAR(128), @column NVARCHAR(128)) RETURNS VARCHAR(128)"},
      {"is_archive_enabled", two + std::string("NVARCHAR(128)")},
      {"archive_view_name", two + std::string("NVARCHAR(128)")},
  };
  for (const auto& [name, header] : cases) {
    const std::string* text = vyr::sqlserver::db_sql_resource(name.c_str());
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(text->rfind("CREATE FUNCTION {owner}." + name + " " + header + " AS BEGIN ", 0), 0u) << *text;
  }
}

// A failed create drops what the run made (functions by DROP FUNCTION), logs the text and
// returns the code; a failed release procedure stops the run before anything is listed.
TEST_F(MssKwxUtil, AFailedCreateUndoesTheRun) {
  open_ready();
  expect_drops(odbc_);
  odbc_.expect("CREATE PROCEDURE vyr.kwx_util_release AS SELECT 3");
  for (size_t i = 1; i <= 2; ++i) {
    odbc_.expect(create_text(inst_, kRoutines[i].name).c_str());
    odbc_.expect(("GRANT EXECUTE ON vyr." + std::string(kRoutines[i].name) + " TO PUBLIC").c_str());
  }
  odbc_.expect(create_text(inst_, "rowid_name").c_str());
  odbc_.fail("42000", 262, "CREATE FUNCTION permission denied in database 'gisdb'.");
  odbc_.expect("drop procedure vyr.next_rowid");
  odbc_.expect("drop function vyr.is_simple");
  EXPECT_EQ(DB_kwx_util_functions_create(inst_), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("Failed SQL:'CREATE FUNCTION vyr.rowid_name"), std::string::npos);

  expect_drops(odbc_);
  odbc_.expect("CREATE PROCEDURE vyr.kwx_util_release AS SELECT 3");
  odbc_.fail("42000", 262, "CREATE PROCEDURE permission denied in database 'gisdb'.");
  EXPECT_EQ(DB_kwx_util_functions_create(inst_), QO_NO_PERMISSIONS);
  EXPECT_NE(log_text().find("Failed SQL:'CREATE PROCEDURE vyr.kwx_util_release AS SELECT 3'"), std::string::npos);
}

// A failed grant returns its code at once; nothing is undone.
TEST_F(MssKwxUtil, AFailedGrantEndsTheRun) {
  open_ready();
  expect_drops(odbc_);
  odbc_.expect("CREATE PROCEDURE vyr.kwx_util_release AS SELECT 3");
  odbc_.expect(create_text(inst_, "next_rowid").c_str());
  odbc_.expect("GRANT EXECUTE ON vyr.next_rowid TO PUBLIC");
  odbc_.fail("42000", 4613, "Grantor does not have GRANT permission.");
  EXPECT_EQ(DB_kwx_util_functions_create(inst_), QO_NO_PERMISSIONS);
}

}  // namespace
