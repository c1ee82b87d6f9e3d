// A native XML column dropped from its table and, for a multiversioned table, from its
// adds table too: the adds drop runs even after the table's failed, its code wins, and the
// first failure's DBMS answer is the one kept.
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "tables/ifx_xml_column_drop.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

class InformixXmlColumnDrop : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_NAME_LEN, u"parcels");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"deed");
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  DB_REGINFO reg_{};
  DB_XMLCOLUMN_INFO column_{};
};

TEST_F(InformixXmlColumnDrop, TheAddsTableLosesTheColumnWithItsTable) {
  struct Case {
    const char* what;
    int32_t flags;
    int table_native;  // 0: the drop succeeds
    int adds_native;
    int rc;
    int kept;  // the DBMS code the extended error keeps
  } cases[] = {
      {"plain table", 0, 0, 0, 0, 0},
      {"multiversioned", DB_REG_MULTIVERSION, 0, 0, 0, 0},
      {"the table refuses", DB_REG_MULTIVERSION, -242, 0, QO_DB_IO_ERROR, -242},
      {"the adds table refuses", DB_REG_MULTIVERSION, 0, -217, QO_COLUMN_NOEXIST, -217},
      {"both refuse", DB_REG_MULTIVERSION, -242, -217, QO_COLUMN_NOEXIST, -242},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reg_.object_flags = k.flags;
    inst_->common.xerr = DB_XERR{};
    expect("ALTER TABLE editor1.parcels DROP (deed) ");
    if (k.table_native) odbc_.fail("HY000", k.table_native, "refused");
    if (k.flags & DB_REG_MULTIVERSION) {
      expect("ALTER TABLE editor1.a12 DROP (deed) ");
      if (k.adds_native) odbc_.fail("S0022", k.adds_native, "no such column");
    }
    EXPECT_EQ(vyr::informix::S_xmlcolumn_delete_native(inst_, column_, reg_), k.rc);
    if (k.rc) EXPECT_EQ(inst_->common.xerr.dbms_code, k.kept);
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

}  // namespace
