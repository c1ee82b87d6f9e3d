// The description of one table by the Netezza build over the scripted driver: the
// database part, the view check, columns, rights, defaults and the primary key, each
// query with owner and table bound; key positions the record cannot hold are refused.
#include <cstdlib>
#include <string>

#include "../nz_scripted.h"

namespace {

using nztest::kMaskSql;
using nztest::N;

// Scripts, in order, the catalogue queries behind one table description, then checks the record
// that is filled. The view check and a SELECT on the table come first in both tests. After them
// the mask decides: 0x10 brings rights, defaults and the key, 0x8 the key alone. The record lives
// in the fixture, which frees what the calls allocated.
constexpr const char* kIsViewSql =
    " SELECT COUNT(*)  FROM _V_VIEW v  WHERE UPPER(v.OBJTYPE) = 'VIEW'  AND v.OWNER = ?  AND v.VIEWNAME = ? ";
constexpr const char* kDefaultsSql =
    " SELECT    ATTNAME AS column_name ,    ADSRC AS default_value  FROM _V_RELATION_COLUMN_DEF  WHERE OWNER = ?  AND "
    "NAME = ? ";
constexpr const char* kKeySql =
    " SELECT    CONSTRAINTNAME AS pk_name ,    ATTNAME AS pkcol_name ,    CONSEQ AS pkcol_num  FROM "
    "_V_RELATION_KEYDATA  WHERE CONTYPE = 'p'  AND OWNER = ?  AND RELATION = ?  ORDER BY CONSEQ ";

class NzMetadata : public nztest::Scripted {
 protected:
  // The default texts go before the array that points to them. The loop tests the array pointer
  // too, because a test may clear it and leave column_count as it was.
  ~NzMetadata() override {
    for (int32_t i = 0; m_.columns && i < m_.column_count; ++i) std::free(m_.columns[i].default_text);
    std::free(m_.columns);
    std::free(m_.pk_columns);
  }
  void reopen() {
    odbc_.reset();
    if (inst_) DB_instance_close(inst_), inst_ = nullptr;
    expect_session();
    ASSERT_EQ(open(), 0);
  }
  // Scripts the part common to both tests. The count of 0 says the table is no view, and the
  // columns come from the SELECT's described result, so no table row is needed.
  void expect_table() {
    odbc_.expect(kIsViewSql);
    odbc_.binds({"PLANNER", "PARKS"});
    odbc_.row({"0"});
    odbc_.expect("SELECT * FROM PLANNER.PARKS");
    odbc_.column("ID", SQL_INTEGER, 10, 0, false);
    odbc_.column("NAME", SQL_VARCHAR, 20, 0, true);
  }
  // Zeroed, so the destructor frees only null pointers if no call ever filled it.
  DB_TABLE_METADATA m_{};
};

TEST_F(NzMetadata, WholeDescriptionOfAnotherOwnersTable) {
  reopen();
  expect_table();
  odbc_.expect(kMaskSql);
  // Rights are asked for the session's user, while the other queries bind the table's owner.
  odbc_.binds({"EDITOR1", "PARKS", "GISDB"});
  odbc_.row({"2"});
  odbc_.expect(kDefaultsSql);
  odbc_.binds({"PLANNER", "PARKS"});
  // The second list marks nulls: ID has no default and ends as a null pointer, while NAME keeps
  // its quotes as part of the text.
  odbc_.row_bytes({"ID", ""}, {false, true});
  odbc_.row_bytes({"NAME", "'none'"});
  odbc_.expect(kKeySql);
  odbc_.binds({"PLANNER", "PARKS"});
  odbc_.row({"PARKS_PK", "ID", "1"});
  ASSERT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"planner.parks", 0x10, &m_), 0);
  EXPECT_EQ(N(m_.database_name), "GISDB") << "the current database fills the missing part";
  EXPECT_EQ(N(m_.owner), "PLANNER");
  EXPECT_EQ(m_.is_view, 0);
  ASSERT_EQ(m_.column_count, 2);
  EXPECT_EQ(m_.privileges, 2);
  // Read only without a right to change rows.
  EXPECT_EQ(m_.columns[0].readonly, 1);
  EXPECT_EQ(m_.columns[0].default_text, nullptr);
  EXPECT_EQ(N(m_.columns[1].default_text), "'none'");
  ASSERT_EQ(m_.pk_column_count, 1);
  EXPECT_EQ(N(m_.pk_columns[0]), "ID");
  EXPECT_EQ(N(m_.pk_constraint), "PARKS_PK");
  // Owner and table bound to every catalogue query.
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("\n1=PLANNER;2=PARKS;\n"), std::string::npos) << log;
  EXPECT_NE(log.find("1=EDITOR1;2=PARKS;3=GISDB;"), std::string::npos) << log;
}

// Position 1 is accepted in the test above; 0 and 65 must fail the whole call.
TEST_F(NzMetadata, KeyPositionsOutsideTheRecordAreRefused) {
  for (const char* position : {"0", "65"}) {
    SCOPED_TRACE(position);
    reopen();
    expect_table();
    odbc_.expect(kKeySql);
    odbc_.binds({"PLANNER", "PARKS"});
    odbc_.row({"PARKS_PK", "ID", position});
    EXPECT_EQ(DB_table_get_dbms_metadata(inst_, nullptr, u"planner.parks", 0x8, &m_), QO_INVALID_PARAM_VALUE);
    // The record is reused by the next pass and by the destructor, so each freed pointer is nulled
    // to prevent a second free.
    std::free(m_.columns), m_.columns = nullptr;
    std::free(m_.pk_columns), m_.pk_columns = nullptr;
    m_.pk_column_count = 0;
  }
}

}  // namespace
