// The log-file form of an XPath search over the scripted driver: a text predicate with
// "=" logs only the documents whose whole value equals the literal (case ignored), and
// a missing index-values table gives -370 with the log file removed again.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/backend/logfile.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xpath_logfile.h"
#include "xml_test_rows.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

const char* kXlSelect =
    "select text_tag,vyr_xml_id from [gisdb].[gis].[vyr_xml_idx3] x INNER JOIN       gisdb.vyr.VYR_xml_index_tags t "
    "on x.tag_id = t.tag_id  where t.tag_name = N'/a/b/d'  AND CONTAINS (x.text_tag, '\"Red\"')  AND index_id = 4\n";

const char* kXlPoolInsert =
    "INSERT INTO gisdb.vyr.VYR_logpool_4 (logfile_data_id,vyr_row_id) SELECT 2147483646, ? WHERE NOT EXISTS (SELECT 1 "
    "FROM gisdb.vyr.VYR_logpool_4 WHERE logfile_data_id = 2147483646 AND vyr_row_id = ?)";

class MssXpathLogfile : public Scripted {
 protected:
  void start() {
    open_ready();
    msstest::start_log_files(inst_, &config_);
  }
  void TearDown() override {
    if (inst_) inst_->server_config = nullptr;
    Scripted::TearDown();
  }
  void expect_new_log(bool roles_asked) { msstest::expect_new_pool_log(odbc_, roles_asked, logs_made_++); }
  int logs_made_ = 0;  // the temporary log files' names made so far
  DB_SERVER_CONFIG config_ = {};
};

TEST_F(MssXpathLogfile, WholeTextValuesIntoALogFile) {
  start();
  DB_REGINFO reg = msstest::xml_test_registration();
  vyr::core::wcopy(reg.rowid_column, sizeof reg.rowid_column / 2, u"OBJECTID");
  XPATH_COMPILE_CONTEXT ctx{};
  ctx.instance = inst_;
  ctx.registration = &reg;
  ctx.column_id = 3;
  ctx.index_id = 4;
  XPATH_PRED pred{};
  std::u16string tag = u"d", value = u"Red";
  vyr::core::wcopy(pred.path, XPATH_PATH_LEN, u"/a/b");
  pred.tag = tag.data();
  pred.value = value.data();
  pred.value_kind = XPATH_VALUE_TEXT;
  pred.op = XPATH_OP_EQ;
  expect_new_log(true);
  odbc_.expect(kXlSelect);
  odbc_.column("text_tag", SQL_WLONGVARCHAR, 0, 0, true);
  odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"red", "21"});
  odbc_.row({"red roof", "22"});  // a word of it only
  odbc_.row({"RED", "23"});
  odbc_.expect(kXlPoolInsert);
  odbc_.binds({"21", "21"});
  odbc_.binds({"23", "23"});
  ASSERT_EQ(mss::db_generate_xpath_pred_logfile(&ctx, &pred), 0) << vyr::core::narrow(inst_->common.xerr.message);
  ASSERT_NE(pred.logfile[0], 0);
  EXPECT_EQ(odbc_.faults(), "");
  std::string ids;
  for (const std::string& line : msstest::bound_values(odbc_))
    if (line.rfind("1=2", 0) == 0) ids += line;
  EXPECT_EQ(ids, "1=21;2=21;1=23;2=23;") << "whole values only, case ignored";

  // The index-values table is missing: -370, the log file gone again.
  expect_new_log(false);  // the roles are known by now
  odbc_.expect(kXlSelect);
  odbc_.fail("42S02", 208, "Invalid object name 'gisdb.gis.vyr_xml_idx3'.");
  odbc_.expect("DELETE FROM gisdb.vyr.VYR_logpool_4");
  odbc_.expect("{call gisdb.vyr.VYR_logfile_pool_release_id (?)}");
  odbc_.binds({"4"});
  EXPECT_EQ(mss::db_generate_xpath_pred_logfile(&ctx, &pred), QO_XML_TABLES_MISSING);
  EXPECT_EQ(pred.logfile[0], 0);
}

}  // namespace
