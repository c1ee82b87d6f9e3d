// What the table code asks z/OS's catalogue about a table: SYSIBM's and SYSIBMTS's tables
// by the table's creator (the owner it is named with, else the connected user) and
// name, both bound; every row read, past any block; views and their text, which
// SYSVIEWS keeps in rows of its own, joined in order.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "catalog/db2_table_catalogue.h"
#include "layers/db2_layer_srid_upgrade.h"
#include "tables/db2_table_create.h"
#include "tables/db2_table_indexes.h"
#include "tables/db2_table_triggers.h"
#include "tables/db2_views.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;
using vyr::db2::Db2ObjectName;

constexpr const char* kTriggers = "SELECT SCHEMA, NAME FROM SYSIBM.SYSTRIGGERS WHERE TBOWNER = ? AND TBNAME = ?";
constexpr const char* kTextIndexes =
    "SELECT INDEXSCHEMA, INDEXNAME FROM SYSIBMTS.SYSTEXTINDEXES WHERE INDEXSCHEMA = ? AND TABLENAME = ?";

class Db2ZosTableCatalogue : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("EDITOR1", u"editor1"); }
  void script_names(const char* sql, std::vector<std::string> binds, const std::vector<std::string>& names) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds(binds);
    scripted_db2().column("SCHEMA", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("NAME", SQL_VARCHAR, 128, 0, false);
    for (const std::string& n : names) scripted_db2().row({"GIS", n.c_str()});
  }
};

TEST_F(Db2ZosTableCatalogue, TriggersAndTextIndexesAreListedOverEveryBlockByTheTablesCreator) {
  // 150 triggers: more than one block of 100, all listed.
  std::vector<std::string> many;
  for (int i = 0; i < 150; ++i) many.push_back("TRG" + std::to_string(i));
  script_names(kTriggers, {"GIS", "ROADS"}, many);
  std::vector<Db2ObjectName> names;
  ASSERT_EQ(vyr::db2::db_table_get_trigger_names(inst_, u"gis.roads", &names), 0);
  ASSERT_EQ(names.size(), 150u);
  EXPECT_EQ(vyr::core::narrow(names[149].name.c_str()), "TRG149");

  // Unqualified: the connected user's table.
  script_names(kTextIndexes, {"EDITOR1", "PARCELS"}, {"PARCELS_TX"});
  ASSERT_EQ(vyr::db2::db_table_get_text_indexes(inst_, u"parcels", &names), 0);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(vyr::core::narrow(names[0].name.c_str()), "PARCELS_TX");

  // Dropping them drops each by its catalogue name.
  script_names(kTriggers, {"GIS", "ROADS"}, {"ROADS_AI", "ROADS_AD"});
  scripted_db2().expect("DROP TRIGGER \"GIS\".\"ROADS_AI\"");
  scripted_db2().expect("DROP TRIGGER \"GIS\".\"ROADS_AD\"");
  EXPECT_EQ(vyr::db2::db_table_drop_triggers(inst_, u"GIS.ROADS"), 0);

  // A catalogue that refuses is the DBMS's error.
  script_names(kTriggers, {"GIS", "ROADS"}, {});
  scripted_db2().fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
  EXPECT_EQ(vyr::db2::db_table_get_trigger_names(inst_, u"GIS.ROADS", &names), QO_DB_IO_ERROR);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
}

TEST_F(Db2ZosTableCatalogue, TheIntegerKeyIsCountedInSyscolumnsByTheTablesCreator) {
  struct Case {
    const char* name;
    const char* table;
    const char* owner;
    const char* count;  // none: the catalogue refuses
    int rc;
  } cases[] = {{"an integer key", "GIS.ROADS", "GIS", "1", 0},
               {"none (a BIGINT or nullable key)", "ROADS", "EDITOR1", "0", QO_NO_INTEGER_KEY},
               {"the catalogue refuses", "GIS.ROADS", "GIS", nullptr, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_db2().expect(
        "SELECT COUNT(*) FROM SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ? AND TBNAME = ? AND NULLS = 'N' AND "
        "TYPENAME = 'INTEGER' AND KEYSEQ > 0 ");
    scripted_db2().binds({c.owner, "ROADS"});
    if (c.count) {
      scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
      scripted_db2().row({c.count});
    } else {
      scripted_db2().fail("42501", -551, "SQL0551N  EDITOR1 does not have the privilege.");
    }
    EXPECT_EQ(vyr::db2::db_table_check_integer_key(inst_, vyr::core::widen(c.table).c_str()), c.rc);
  }
}

TEST_F(Db2ZosTableCatalogue, CheckConstraintsAreCopiedAndDroppedFromSyschecks) {
  scripted_db2().expect(
      "SELECT ch.CHECKNAME, ch.CHECKCONDITION FROM SYSIBM.SYSCHECKS ch WHERE ch.TBOWNER = ? AND ch.TBNAME = ?");
  scripted_db2().binds({"GIS", "PARCELS"});
  scripted_db2().column("CHECKNAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("CHECKCONDITION", SQL_VARCHAR, 2048, 0, false);
  scripted_db2().row({"CK1", "CODE >= 0"});
  scripted_db2().row({"CK2", "STATUS IN ('open', 'closed')"});
  scripted_db2().expect("ALTER TABLE GIS.A12 ADD CHECK (CODE >= 0) ");
  scripted_db2().expect("ALTER TABLE GIS.A12 ADD CHECK (STATUS IN ('open', 'closed')) ");
  EXPECT_EQ(vyr::db2::db_table_copy_check_constraints(inst_, u"gis.parcels", u"GIS.A12"), 0);

  // Three constraints dropped by name; a failure of the second stops there and is returned.
  scripted_db2().expect("SELECT ch.CHECKNAME FROM SYSIBM.SYSCHECKS ch WHERE ch.TBOWNER = ? AND ch.TBNAME = ?");
  scripted_db2().binds({"GIS", "PARCELS"});
  scripted_db2().column("CHECKNAME", SQL_VARCHAR, 128, 0, false);
  for (const char* n : {"CK1", "CK2", "CK3"}) scripted_db2().row({n});
  scripted_db2().expect("ALTER TABLE GIS.PARCELS DROP CONSTRAINT CK1 ");
  scripted_db2().expect("ALTER TABLE GIS.PARCELS DROP CONSTRAINT CK2 ");
  scripted_db2().fail("42704", -204, "SQL0204N  \"CK2\" is an undefined name.");
  EXPECT_NE(vyr::db2::db_table_drop_check_constraints(inst_, u"GIS", u"PARCELS"), 0);
  EXPECT_EQ(scripted_db2().statements().find("CK3"), std::string::npos);
}

TEST_F(Db2ZosTableCatalogue, ViewsAreTypeVInSystablesAndTheirTextIsJoinedFromSysviewsInOrder) {
  // Whether a name is a view.
  for (const char* count : {"1", "0"}) {
    SCOPED_TRACE(count);
    scripted_db2().expect(
        " SELECT COUNT(*)  FROM SYSIBM.SYSTABLES st  WHERE st.TYPE = 'V'  AND st.CREATOR = ?  AND st.NAME = ? ");
    scripted_db2().binds({"GIS", "PARCELS_EVW"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({count});
    bool view = false;
    ASSERT_EQ(vyr::db2::db_table_is_view(inst_, u"PARCELS_EVW", u"GIS", &view), 0);
    EXPECT_EQ(view, std::string(count) == "1");
  }

  // A registered object of TYPE V is marked a view.
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS_V");
  scripted_db2().expect("SELECT TYPE FROM SYSIBM.SYSTABLES WHERE CREATOR = ? AND NAME = ?");
  scripted_db2().binds({"GIS", "PARCELS_V"});
  scripted_db2().column("TYPE", SQL_CHAR, 1, 0, false);
  scripted_db2().row({"V"});
  ASSERT_EQ(vyr::db2::db_is_object_view(inst_, &reg), 0);
  EXPECT_EQ(reg.object_flags & 0x80, 0x80);

  // A view of 3,200 characters: three rows, joined in SEQNO order.
  const std::string a(1500, 'a'), b(1500, 'b'), c(200, 'c');
  scripted_db2().expect("SELECT 1500 * COUNT(SEQNO) FROM SYSIBM.SYSVIEWS WHERE CREATOR = ? AND NAME = ?");
  scripted_db2().binds({"GIS", "PARCELS_V"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"4500"});
  scripted_db2().expect("SELECT TEXT FROM SYSIBM.SYSVIEWS WHERE CREATOR = ? AND NAME = ? ORDER BY SEQNO ASC");
  scripted_db2().binds({"GIS", "PARCELS_V"});
  scripted_db2().column("TEXT", SQL_VARCHAR, 1500, 0, false);
  for (const std::string* part : {&a, &b, &c}) scripted_db2().row({part->c_str()});
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"gis.parcels_v", &text), 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(vyr::core::narrow(text), a + b + c);
  std::free(text);

  // No such view: -239 and no text, the view's rows not read.
  scripted_db2().expect("SELECT 1500 * COUNT(SEQNO) FROM SYSIBM.SYSVIEWS WHERE CREATOR = ? AND NAME = ?");
  scripted_db2().binds({"EDITOR1", "NONE_V"});
  scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
  scripted_db2().row({"0"});
  text = reinterpret_cast<VYRWCHAR*>(&reg);
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"NONE_V", &text), QO_VIEW_NOEXIST);
  EXPECT_EQ(text, nullptr);
}

}  // namespace

namespace {

// The defaults come quoted from the statement for a character column (SYSCOLUMNS keeps
// them bare), as they are for a numeric one, in column order; rows beyond the slots are
// read and left.
TEST_F(Db2ZosTableCatalogue, ColumnDefaultsAreReadFromSyscolumnsInColumnOrder) {
  scripted_db2().expect(
      "SELECT NAME, CASE WHEN COLTYPE LIKE '%CHAR%' AND DEFAULTVALUE IS NOT NULL THEN '''' || "
      "REPLACE(DEFAULTVALUE, '''', '''''') || '''' ELSE DEFAULTVALUE END FROM SYSIBM.SYSCOLUMNS WHERE TBCREATOR = ? "
      "AND TBNAME = ? ORDER BY COLNO ");
  scripted_db2().binds({"GIS", "PARCELS"});
  scripted_db2().column("NAME", SQL_VARCHAR, 128, 0, false);
  scripted_db2().column("2", SQL_VARCHAR, 1536, 0, true);
  scripted_db2().row({"NOTE", "'abc'"});
  scripted_db2().row({"CODE", "0"});
  scripted_db2().row({"SHAPE", nullptr});
  std::vector<std::u16string> names, defaults;
  ASSERT_EQ(vyr::db2::db_table_get_column_defaults(inst_, u"GIS", u"PARCELS", 2, &names, &defaults), 0);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"NOTE", u"CODE"}));
  EXPECT_EQ(defaults, (std::vector<std::u16string>{u"'abc'", u"0"}));
}

}  // namespace

namespace {

// Name patterns of the admin schema's own tables escape their underscores (a client's
// VYRXLOGPOOL table is no pool table); the schema is an ordinary name.
TEST(Db2ZosCatalogueTexts, APrefixPatternEscapesItsUnderscores) {
  EXPECT_EQ(vyr::core::narrow(vyr::db2::db_prefixed_tables_query(u"VYR", u"VYR_LOGPOOL_")),
            "SELECT NAME FROM SYSIBM.SYSTABLES WHERE CREATOR = 'VYR' AND NAME LIKE 'VYR\\_LOGPOOL\\_%' ESCAPE '\\'");
  EXPECT_EQ(vyr::core::narrow(vyr::db2::db_state_index_count_query(u"VYR")),
            "SELECT COUNT(*) FROM SYSIBM.SYSINDEXES WHERE CREATOR = 'VYR' AND NAME = 'VER_STATE_IX'");
}

}  // namespace
