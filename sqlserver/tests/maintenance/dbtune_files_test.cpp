// DBTUNE and a file of the installation's etc folder: loaded, refused without a home or
// for a name that would lead out of the folder, imported as one unit, and the table
// written to such a file (read back as the table holds it).
#include <cstdlib>
#include <string>

#include "../mss_scripted.h"
#include "dbtune_loaded_rows.h"
#include "vyr/backend_api.h"
#include "vyr/core/dbtune.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::Scripted;

class MssDbtuneFiles : public Scripted {
 protected:
  // etc/dbtune.vyr with DEFAULTS B_STORAGE.
  void write_file() {
    std::system(("mkdir -p '" + dir_ + "/etc'").c_str());
    std::u16string value = u"ON [GIS]";
    DBTUNE_PARAM_INFO param{};
    vyr::core::wcopy(param.parameter_name, DBTUNE_NAME_LEN, u"B_STORAGE");
    param.config_string = value.data();
    DBTUNE_KEYWORD_INFO keyword{};
    vyr::core::wcopy(keyword.keyword, DBTUNE_NAME_LEN, u"DEFAULTS");
    keyword.num_parameters = 1;
    keyword.parameters = &param;
    DBTUNE_KEYWORD_INFO* list[] = {&keyword};
    ASSERT_EQ(MUB_dbtuneinfo_write_file(list, 1, vyr::core::widen(dir_ + "/etc/dbtune.vyr").c_str()), 0);
  }
};

constexpr const char* kInsertCall = "{ call gisdb.vyr.VYR_dbtune_def_insert (?, ?, ?) }";
constexpr const char* kUpdateCall = "{ call gisdb.vyr.VYR_dbtune_def_update (?, ?, ?) }";

TEST_F(MssDbtuneFiles, LoadReadsTheEtcFolderOnly) {
  open_ready();
  write_file();
  odbc_.expect(kInsertCall);
  odbc_.binds({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
  for (const std::vector<std::string>& row : msstest::loaded_builtin_rows()) odbc_.binds(row);
  odbc_.expect(kUpdateCall);
  EXPECT_EQ(DB_instance_load_dbtune_table(inst_, u"dbtune.vyr", 0), 0);
  EXPECT_NE(odbc_.params_log().find("1=DEFAULTS;2=B_STORAGE;3=ON [GIS];"), std::string::npos) << odbc_.params_log();
  for (const char16_t* name : {u"../dbtune.vyr", u"/etc/passwd", u"etc\\dbtune.vyr", u""})
    EXPECT_EQ(DB_instance_load_dbtune_table(inst_, name, 0), QO_INVALID_PARAM_VALUE) << msstest::N(name);
  unsetenv("DIZUVEV");
  EXPECT_EQ(DB_instance_load_dbtune_table(inst_, u"dbtune.vyr", 0), QO_NO_HOME);
}

// The table emptied and loaded in one unit; a failed emptying rolls back and is returned.
TEST_F(MssDbtuneFiles, ImportEmptiesThenLoads) {
  open_ready();
  write_file();
  odbc_.expect("{ call gisdb.vyr.VYR_dbtune_def_truncate }");
  odbc_.expect(kInsertCall);
  odbc_.binds({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
  for (const std::vector<std::string>& row : msstest::loaded_builtin_rows()) odbc_.binds(row);
  odbc_.expect(kUpdateCall);
  EXPECT_EQ(DB_instance_import_dbtune(inst_, u"dbtune.vyr", 0), 0);
  odbc_.expect("{ call gisdb.vyr.VYR_dbtune_def_truncate }");
  odbc_.fail("42000", 229, "The EXECUTE permission was denied.");
  const int rollbacks = odbc_.counts().rollbacks;
  EXPECT_NE(DB_instance_import_dbtune(inst_, u"dbtune.vyr", 0), 0);
  EXPECT_GT(odbc_.counts().rollbacks, rollbacks);
}


// The table's keywords written to a file of the etc folder, which reads back as they
// are; an empty table writes no file; the name rules and the home as for the load.
TEST_F(MssDbtuneFiles, ExportWritesTheTableToTheEtcFolder) {
  open_ready();
  inst_->server_version_level = 6;
  inst_->common.hooks.binary_storage_allowed = 1;
  const char* select = "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune ORDER BY keyword";
  odbc_.expect(select);
  odbc_.row({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
  odbc_.row({"DEFAULTS", "A_STORAGE", "ON [ADDS]"});
  odbc_.row({"MYKEY", "B_STORAGE", "ON [K]"});
  std::system(("mkdir -p '" + dir_ + "/etc'").c_str());
  ASSERT_EQ(DB_instance_export_dbtune(inst_, u"out.vyr"), 0) << odbc_.faults();
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  ASSERT_EQ(MUB_dbtuneinfo_read_file(&list, &count, vyr::core::widen(dir_ + "/etc/out.vyr").c_str(), 0), 0);
  std::string read;
  for (int32_t i = 0; i < count; ++i)
    for (int32_t p = 0; p < list[i]->num_parameters; ++p)
      read += msstest::N(list[i]->keyword) + " " + msstest::N(list[i]->parameters[p].parameter_name) + " " +
              msstest::N(list[i]->parameters[p].config_string) + ";";
  MUB_dbtunekeywordinfo_free_list(list, count);
  EXPECT_EQ(read, "DEFAULTS B_STORAGE ON [GIS];DEFAULTS A_STORAGE ON [ADDS];MYKEY B_STORAGE ON [K];");

  odbc_.expect(select);  // an empty table
  for (const char* column : {"keyword", "parameter_name", "config_string"})
    odbc_.column(column, SQL_WVARCHAR, 32, 0, true);
  EXPECT_EQ(DB_instance_export_dbtune(inst_, u"empty.vyr"), 0);
  EXPECT_NE(std::system(("test -e '" + dir_ + "/etc/empty.vyr'").c_str()), 0) << "no file for an empty table";
  for (const char16_t* name : {u"../out.vyr", u"/tmp/out.vyr", u""}) {
    odbc_.expect(select);
    odbc_.row({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
    EXPECT_EQ(DB_instance_export_dbtune(inst_, name), QO_INVALID_PARAM_VALUE) << msstest::N(name);
  }
  odbc_.expect(select);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.vyr.VYR_dbtune'.");
  EXPECT_NE(DB_instance_export_dbtune(inst_, u"out.vyr"), 0);
  unsetenv("DIZUVEV");
  odbc_.expect(select);
  odbc_.row({"DEFAULTS", "B_STORAGE", "ON [GIS]"});
  EXPECT_EQ(DB_instance_export_dbtune(inst_, u"out.vyr"), QO_NO_HOME);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
