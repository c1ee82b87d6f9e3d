// Copies onto a companion table: indexes under the adds or history names and never
// unique, a unique index outside the allowed names refused, an existing copy passed
// over; CHECK constraints with the prefix; the XML indexes of exactly the named table.
#include <string>
#include <vector>

#include "../index_list_script.h"
#include "../mss_scripted.h"
#include "schema/mss_index_copies.h"
#include "vyr/core/wstring.h"

namespace {

using msstest::N;
using msstest::Scripted;
using namespace vyr::sqlserver;

// Fixture whose source table is an unregistered gis.parcels. The source indexes are scripted on
// their own, so that a test can replay the list for a second copy.
class MssIndexCopies : public Scripted {
 protected:
  void ready() {
    open_ready();
    inst_->schema_name = u"gis";
    inst_->common.hooks.registration_by_name_hook = &copy_not_registered;
    inst_->common.hooks.server_context = this;
  }
  // Static, because the hook is a plain function pointer. It reports the table as not registered
  // and leaves the record untouched.
  static int32_t copy_not_registered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }
  // Four rows describe three indexes, since ix_zone has two key columns. a1_ix1 and
  // R7_VYR_ROWID_UK are unique and ix_zone is not, which gives one index to allow, one to exclude
  // and one that needs neither.
  void expect_source_indexes() {
    msstest::expect_index_list(odbc_);
    odbc_.binds({"[GISDB].[GIS].[PARCELS]"});
    odbc_.row({"a1_ix1", "shape", "1", "0", "2"});
    odbc_.row({"R7_VYR_ROWID_UK", "objectid", "1", "0", "2"});
    odbc_.row({"ix_zone", "zone", "0", "0", "2"});
    odbc_.row({"ix_zone", "lot", "0", "0", "2"});
  }
};

TEST_F(MssIndexCopies, IndexesOntoTheAddsTable) {
  ready();
  expect_source_indexes();
  // The source index is unique, yet the copy has no UNIQUE keyword.
  odbc_.expect("CREATE   INDEX [a1_ix1_a] on [EDITOR1].[A7] ([shape]) ");
  odbc_.expect("CREATE   INDEX [ix_zone_a] on [EDITOR1].[A7] ([zone],[lot]) ");
  // Native error 1913 reports that the name is taken. The copy counts as done: it is logged and
  // the call returns 0.
  odbc_.fail("42S11", 1913, "The operation failed because an index or statistics with name 'ix_zone_a' already exists");
  // The last argument selects the name suffix: 1 gives _a and 3, further down, gives _h. The first
  // list excludes indexes, and the second names the unique ones that may be copied.
  ASSERT_EQ(db_table_duplicate_indexes(inst_, u"parcels", u"a7", {u"R7_VYR_ROWID_UK"}, false, {u"a1_ix1"}, nullptr, 1),
            0);
  EXPECT_NE(log_text().find("Unable to duplicate index ix_zone for table parcels onto table a7 because index "
                            "ix_zone_a already exists."),
            std::string::npos);
  // A unique index neither excluded nor allowed stops the copy.
  expect_source_indexes();
  // Copying follows the order of the list, so a1_ix1 has already been created when
  // R7_VYR_ROWID_UK, no longer excluded, ends the run. ix_zone is not reached.
  odbc_.expect("CREATE   INDEX [a1_ix1_h] on [EDITOR1].[H7] ([shape]) ");
  EXPECT_EQ(db_table_duplicate_indexes(inst_, u"parcels", u"h7", {}, false, {u"a1_ix1"}, nullptr, 3),
            QO_UNIQUE_INDEX_NOT_COPIED);
}

TEST_F(MssIndexCopies, CheckConstraintsWithThePrefix) {
  ready();
  odbc_.expect(
      "\t  SELECT c.CONSTRAINT_NAME, c.CHECK_CLAUSE\t  FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS c INNER JOIN         "
      "INFORMATION_SCHEMA.TABLE_CONSTRAINTS t     ON (c.CONSTRAINT_NAME = t.CONSTRAINT_NAME) AND       "
      "(c.CONSTRAINT_SCHEMA = t.CONSTRAINT_SCHEMA) AND       (c.CONSTRAINT_CATALOG = t.CONSTRAINT_CATALOG)     "
      "WHERE t.TABLE_CATALOG = ? AND           t.TABLE_SCHEMA = ? AND\t        t.TABLE_NAME = ? and "
      "t.CONSTRAINT_TYPE = 'CHECK'");
  // The names are bound here, so the quote in o'hare is passed as it is, without doubling.
  odbc_.binds({"gisdb", "gis", "o'hare"});
  odbc_.column("n", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("c", SQL_WVARCHAR, 4000, 0, true);
  odbc_.row({"c1", "([area]>(0))"});
  odbc_.row({"skip_me", "([lot]>(0))"});
  // A constraint whose clause comes back null leads to no statement, and the run still ends with
  // 0.
  odbc_.row({"c3", nullptr});
  // The clause arrives with its own parentheses and is wrapped once more. The name is the prefix,
  // an underscore and the source name.
  odbc_.expect("ALTER TABLE gis.a7 ADD  CONSTRAINT [A_c1]  CHECK (([area]>(0)))");
  ASSERT_EQ(db_table_duplicate_check_constraints(inst_, u"o'hare", u"gis.a7", u"A", u"skip_me"), 0);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;2=gis;3=o'hare;"), std::string::npos) << odbc_.params_log();
  // A name the prefix would make too long is left to the DBMS.
  odbc_.expect("ALTER TABLE gis.a7 ADD  CHECK (([area]>(0)))");
  // Prefix, underscore and name would come to 6 + 1 + 120 = 127 characters. The statement then
  // carries no CONSTRAINT name, and SQL Server generates one.
  ASSERT_EQ(S_add_check_constraint(inst_, u"gis.a7", std::u16string(120, u'n'), u"([area]>(0))", u"ABCDEF"), 0);
}

TEST_F(MssIndexCopies, XmlIndexesOfExactlyTheTable) {
  ready();
  // The table is matched by OBJECT_ID of the bound name, so the underscore in my_table is an
  // ordinary character and not a pattern.
  odbc_.expect(
      "SELECT xi.index_id,xi.name,c.name ,xi.secondary_type,using_xml_index_id FROM sys.xml_indexes xi INNER JOIN "
      "sys.index_columns i ON i.index_id = xi.index_id AND i.object_id = xi.object_id INNER JOIN sys.tables t ON "
      "t.object_id = i.object_id INNER JOIN sys.columns c ON i.object_id = c.object_id  AND i.column_id = "
      "c.column_id WHERE xi.type = 3 AND  t.object_id = OBJECT_ID(?) ORDER BY c.name,index_id");
  odbc_.binds({"gis.my_table"});
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("col", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("type", SQL_WVARCHAR, 1, 0, true);
  odbc_.column("used", SQL_INTEGER, 10, 0, true);
  odbc_.row({"32000", "xmlprim_parcels_doc", "doc", nullptr, nullptr});
  // The using id 32000 is resolved to the name of the row before it, and the type letter P is
  // later written as PATH.
  odbc_.row({"32001", "xmlpath_parcels_doc", "doc", "P", "32000"});
  std::vector<DB_NATIVE_XMLINDEX_INFO> list;
  ASSERT_EQ(db_table_get_xml_indexes(inst_, u"gis.my_table", &list), 0);
  EXPECT_NE(odbc_.params_log().find("1=gis.my_table;"), std::string::npos) << odbc_.params_log();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(N(list[1].used_index_name.c_str()), "xmlprim_parcels_doc");
  // The primary index must exist before a secondary one can refer to it. The suffix goes on both
  // the new name and the name after USING XML INDEX, so the copy points at the copied primary.
  odbc_.expect("CREATE PRIMARY XML INDEX [xmlprim_parcels_doc_h] on gis.h7([doc])");
  odbc_.expect("CREATE XML INDEX [xmlpath_parcels_doc_h] on gis.h7([doc]) USING XML INDEX [xmlprim_parcels_doc_h] for PATH");
  ASSERT_EQ(db_table_create_xml_indexes(inst_, u"gis.h7", list, 3), 0);
  // SQL Azure has none.
  inst_->azure = 1;
  // The list still holds two entries from the first read, so the check for empty also shows that
  // the call clears it. No query is scripted for Azure.
  EXPECT_EQ(db_table_get_xml_indexes(inst_, u"gis.my_table", &list), 0);
  EXPECT_TRUE(list.empty());
  inst_->azure = 0;
}

}  // namespace
