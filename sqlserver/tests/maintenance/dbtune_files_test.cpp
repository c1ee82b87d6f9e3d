// DBTUNE from a file of the installation's etc folder: loaded, refused without a home
// or for a name that would lead out of the folder, and imported as one unit.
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

}  // namespace
