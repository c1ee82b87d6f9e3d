// The type names of the whole process: each asked of the driver once, on the connection
// asking first, SMALLINT falling back to INTEGER's name without filling INTEGER's entry,
// two SQL types sharing one entry, BIGINT asked by Informix's own code, and a type the
// driver lacks refused rather than named empty. The names live as long as the process,
// so the steps run in one case, in order.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "catalog/ifx_data_types.h"
#include "catalog/ifx_describe.h"
#include "vyr/errors.h"

namespace {

using vyr::informix::db_get_data_type;

class InformixDataTypes : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  void expect_types(int type, std::vector<const char*> names) {
    odbc_.expect_type_info(type);
    odbc_.on_connection(first_);
    odbc_.column("TYPE_NAME", SQL_WVARCHAR, 128, 0, false);
    for (const char* n : names) odbc_.row({n});
  }
};

TEST_F(InformixDataTypes, EachNameIsAskedOnceAndKeptForTheProcess) {
  std::u16string name;
  // No SMALLINT on this driver: INTEGER's name, asked for SMALLINT's entry.
  expect_types(SQL_SMALLINT, {});
  expect_types(SQL_INTEGER, {"integer", "serial"});
  ASSERT_EQ(db_get_data_type(inst_, SQL_SMALLINT, &name), 0);
  EXPECT_EQ(name, u"integer");
  // INTEGER's own entry takes its own lookup, once.
  expect_types(SQL_INTEGER, {"int"});
  ASSERT_EQ(db_get_data_type(inst_, SQL_INTEGER, &name), 0);
  EXPECT_EQ(name, u"int");
  ASSERT_EQ(db_get_data_type(inst_, SQL_INTEGER, &name), 0);
  ASSERT_EQ(db_get_data_type(inst_, SQL_SMALLINT, &name), 0);
  EXPECT_EQ(name, u"integer");

  // The Informix BLOB and LONGVARBINARY share one entry.
  expect_types(-102, {"blob"});
  ASSERT_EQ(db_get_data_type(inst_, -102, &name), 0);
  ASSERT_EQ(db_get_data_type(inst_, SQL_LONGVARBINARY, &name), 0);
  EXPECT_EQ(name, u"blob");

  expect_types(-114, {"bigint"});
  ASSERT_EQ(db_get_data_type(inst_, SQL_BIGINT, &name), 0);
  EXPECT_EQ(name, u"bigint");

  // DOUBLE falls back to FLOAT, then REAL.
  expect_types(SQL_DOUBLE, {});
  expect_types(SQL_FLOAT, {});
  expect_types(SQL_REAL, {"smallfloat"});
  ASSERT_EQ(db_get_data_type(inst_, SQL_DOUBLE, &name), 0);
  EXPECT_EQ(name, u"smallfloat");

  // A type the driver lacks names nothing and is asked again next time.
  expect_types(vyr::informix::kSqlInfxClob, {});
  EXPECT_EQ(db_get_data_type(inst_, vyr::informix::kSqlInfxClob, &name), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(name, u"");
  EXPECT_NE(log_text().find("RDBMS driver unable to support data type (-103) in db_get_data_type"),
            std::string::npos);
  odbc_.expect_type_info(vyr::informix::kSqlInfxClob);
  odbc_.fail("HY000", -908, "lost");
  EXPECT_EQ(db_get_data_type(inst_, vyr::informix::kSqlInfxClob, &name), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -908);

  EXPECT_EQ(db_get_data_type(inst_, SQL_TYPE_DATE, &name), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Unexpected data type (91) in db_get_data_type"), std::string::npos);

  EXPECT_EQ(odbc_.transactions(), "") << "the lookups commit nothing";

  // Another connection of the process reads the names without asking.
  close();
  open_ready();
  ASSERT_EQ(db_get_data_type(inst_, SQL_INTEGER, &name), 0);
  EXPECT_EQ(name, u"int");
}

}  // namespace
