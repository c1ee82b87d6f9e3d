// z/OS's own forms where DB2's differ: the session's user read as USER and delimited only
// where it still fits, no row-organisation clause on a new table whatever the release,
// and spatial predicates without a selectivity.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "tables/type_names_script.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2ZosSqlForms : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
};

TEST_F(Db2ZosSqlForms, TheRealUserIsReadAsUserAndDelimitedOnlyWhereItFits) {
  // A hyphen makes a name one DB2 reads only delimited.
  const std::string plain = "EDITOR1", quoted29 = "GIS-" + std::string(25, 'X'),
                    quoted30 = "GIS-" + std::string(26, 'X');
  struct Case {
    const char* name;
    const std::string* read;  // the user read, or none: the DBMS refuses
    int rc;
    std::string user;  // the user then
  } cases[] = {
      {"a plain name", &plain, 0, "EDITOR1"},
      {"29 characters that need quotes", &quoted29, 0, "\"" + quoted29 + "\""},
      {"30 characters that need quotes do not fit", &quoted30, QO_FAILURE, ""},
      {"the DBMS refuses", nullptr, QO_DB_IO_ERROR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inst_->current_user[0] = 0;
    scripted_db2().expect("SELECT RTRIM(USER) FROM SYSIBM.SYSDUMMY1");
    scripted_db2().on_connection(primary_);
    if (c.read) {
      scripted_db2().column("1", SQL_VARCHAR, 128, 0, true);
      scripted_db2().row({c.read->c_str()});
    } else {
      scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
    }
    VYRWCHAR user[vyr::db2::kUserLen] = {};
    EXPECT_EQ(DB_instance_get_real_user(inst_, user), c.rc);
    if (c.rc == 0) EXPECT_EQ(vyr::core::narrow(user), c.user);
    if (!c.read) EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  }
  vyr::core::wcopy(inst_->current_user, vyr::db2::kUserLen, u"EDITOR1");
}

TEST_F(Db2ZosSqlForms, ANewTableTakesNoOrganisationClauseOnAnyRelease) {
  // The open read release 10.5, which on DB2 would add ORGANIZE BY ROW.
  db2test::expect_type_names(primary_, true);
  scripted_db2().expect("CREATE TABLE EDITOR1.T (N INTEGER) ");
  DB_COLUMN_DEF n{};
  vyr::core::wcopy(n.name, DB_COLUMN_NAME_LEN, u"N");
  n.type = DB_CT_INTEGER;
  n.size = 10;
  n.nullable = 1;
  n.rowid_kind = 3;
  EXPECT_EQ(DB_table_create(inst_, u"EDITOR1.T", 1, &n, nullptr, 0), 0);
  EXPECT_EQ(scripted_db2().statements().find("ORGANIZE"), std::string::npos);
}

TEST(Db2ZosSpatialFilterSql, APredicateEndsWithoutASelectivity) {
  DB_INSTANCE inst{};
  VYRWCHAR sql[DB_TEXT_OUT_LEN] = {};
  ASSERT_EQ(DB_connection_get_spatial_filter_sql(&inst, u"GIS.PARCELS.SHAPE", 5, 0, nullptr, sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql),
            "DB2GSE.EnvelopesIntersect( DB2GSE.ST_GeomFromWKB(cast(? as BLOB(4M)), cast(? as INTEGER)), "
            "GIS.PARCELS.SHAPE ) = 1 ");
}

}  // namespace
