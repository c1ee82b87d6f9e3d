// A table's columns as the DBMS describes them: the registration's row-id column by its
// exact name and kind (64-bit ids read as 64-bit integers), the failures of the prepare
// kept as the extended error, and names that are not plain refused before anything is
// sent.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../raster_store/raster_column_script.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::core::wstr;

class InformixTableDescribe : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
  // The two id columns differ by a suffix and by case, so a search that matched a prefix or
  // ignored case would pick the wrong one.
  void expect_parcels() {
    odbc_.expect("SELECT * FROM vyrdb:ann.parcels");
    odbc_.on_connection(first_);
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("OBJECTID_2", SQL_INTEGER, 10, 0, false);
    odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  }
  // Everything but the flags and the row-id name stays zero. A test that needs a registration id
  // sets it afterwards.
  static DB_REGINFO registration(int32_t flags, const char16_t* rowid) {
    DB_REGINFO r{};
    r.object_flags = flags;
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
    return r;
  }
};

TEST_F(InformixTableDescribe, TheRowidColumnIsFoundByItsExactName) {
  // Flag 0x1 says there is a row-id column, 0x2 that the engine gives the ids and 0x10 that they
  // are 64-bit. The kinds follow: 1 and 2 for engine and user ids, 4 and 5 for their 64-bit forms,
  // 3 for any other column. With 0x1 | 0x10 the second column is kind 5.
  struct Case {
    const char* what;
    int32_t flags;
    const char16_t* rowid;
    int16_t kind0, kind1;
    // The DBMS reports OBJECTID_2 as SQL_INTEGER in every case. DB_CT_INT64 therefore comes from
    // the registration's 0x10 flag, and only for the column that the name matches.
    int32_t type1;
  };
  const Case cases[] = {
      {"engine ids", 0x1 | 0x2, u"OBJECTID_2", 3, 1, DB_CT_INTEGER},
      {"the user's ids", 0x1, u"OBJECTID_2", 3, 2, DB_CT_INTEGER},
      {"engine 64-bit ids", 0x1 | 0x2 | 0x10, u"OBJECTID_2", 3, 4, DB_CT_INT64},
      {"the user's 64-bit ids", 0x1 | 0x10, u"OBJECTID_2", 3, 5, DB_CT_INT64},
      {"a name in another case is another column", 0x1 | 0x2, u"objectid_2", 3, 3, DB_CT_INTEGER},
      {"no row-id column", 0x2, u"OBJECTID_2", 3, 3, DB_CT_INTEGER},
  };
  for (const Case& c : cases) {
    expect_parcels();
    const DB_REGINFO r = registration(c.flags, c.rowid);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"vyrdb:ann.parcels", &r, &count, &defs), 0) << c.what;
    ASSERT_EQ(count, 3) << c.what;
    EXPECT_EQ(defs[0].rowid_kind, c.kind0) << c.what;
    EXPECT_EQ(defs[1].rowid_kind, c.kind1) << c.what;
    EXPECT_EQ(defs[1].type, c.type1) << c.what;
    EXPECT_EQ(defs[2].rowid_kind, 3) << c.what;
    EXPECT_EQ(wstr(defs[2].name), u"name");
    EXPECT_EQ(defs[2].type, DB_CT_STRING);
    // Each describe allocates a new array that the caller owns, so it is released in every round.
    std::free(defs);
  }
  EXPECT_EQ(odbc_.transactions(), "") << "a describe commits nothing";
}

TEST_F(InformixTableDescribe, PrepareFailuresAreKeptAndNamesThatAreNotPlainRefused) {
  struct Case {
    const char* sqlstate;
    int native;
    int code;
  };
  for (const Case& c : {Case{"S0002", -206, QO_TABLE_NOEXIST}, Case{"42000", -272, QO_NO_PERMISSIONS},
                        Case{"HY000", -999, QO_DB_IO_ERROR}}) {
    // Clears the error of the round before, so the native code checked below belongs to this
    // failure.
    DB_instance_clear_xerr(inst_);
    expect_parcels();
    // The failure is placed on the prepare. A missing table and a missing permission have codes of
    // their own; another native code, here -999, ends as the I/O error.
    odbc_.fail_prepare(c.sqlstate, c.native, "refused");
    // A value no describe of this table gives, so that the 0 below shows the count is reset on
    // failure.
    int16_t count = 7;
    DB_COLUMN_DEF* defs = nullptr;
    EXPECT_EQ(DB_table_describe_from_dbms(inst_, u"vyrdb:ann.parcels", nullptr, &count, &defs), c.code)
        << c.sqlstate;
    EXPECT_EQ(inst_->common.xerr.dbms_code, c.native) << c.sqlstate;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(defs, nullptr);
  }
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  // Quotes only as one pair round the owner, as the delta tables are named.
  for (const char16_t* bad : {u"ann.parcels; DROP TABLE x", u"ann.par'cels", u"vyrdb:'ann.parcels", u"vyrdb:''.a12",
                              u"vyrdb:'ann'x.a12", u"x'ann'.a12", u"vyrdb:'ann'.'a12'"})
    EXPECT_EQ(DB_table_describe_from_dbms(inst_, bad, nullptr, &count, &defs), QO_INVALID_PARAM_VALUE);
  // The one accepted quoted form goes into the statement with its quotes kept.
  odbc_.expect("SELECT * FROM vyrdb:'ann'.a12");
  odbc_.on_connection(first_);
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"vyrdb:'ann'.a12", nullptr, &count, &defs), 0) << odbc_.faults();
  EXPECT_EQ(count, 1);
  std::free(defs);
}

// A registration's product-stored XML column, an integer of document ids to the DBMS, is
// described as an XML column by the XML columns' catalogue; its other integers stay.
TEST_F(InformixTableDescribe, AProductStoredXmlColumnIsDescribedAsOne) {
  odbc_.expect("SELECT * FROM vyrdb:ann.parcels");
  odbc_.on_connection(first_);
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("deed", SQL_INTEGER, 10, 0, true);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  // A second read, made after the describe, because the DBMS knows deed only as an integer. The
  // registration's id is bound; its columns are then matched by name.
  odbc_.expect("SELECT column_id, column_name, index_id, xflags FROM VYRSCRIPT:vyr.vyr_xml_columns WHERE "
               "registration_id = ? ORDER BY column_id");
  odbc_.on_connection(first_);
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_VARCHAR, 32, 0, false);
  odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
  odbc_.binds({"12"});
  odbc_.row({"7", "deed", "0", "128"});
  // Flag 0x2000 is what this registration has beyond those of the row-id cases, whose scripts
  // contain no read of the XML columns.
  DB_REGINFO r = registration(0x1 | 0x2000, u"objectid");
  r.registration_id = 12;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"vyrdb:ann.parcels", &r, &count, &defs), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].type, DB_CT_XML);
  // The 10 digits the DBMS gave for the document id would mean nothing for an XML column, so the
  // size is replaced along with the type.
  EXPECT_EQ(defs[1].size, 0);
  EXPECT_EQ(defs[2].type, DB_CT_STRING);
  std::free(defs);
}

TEST_F(InformixTableDescribe, ARegisteredRasterColumnIsDescribedAsOne) {
  odbc_.expect("SELECT * FROM editor1.parcels");
  odbc_.on_connection(first_);
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("img", SQL_INTEGER, 10, 0, true);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  // Owner and table come from the name as given. No database was written there, so the one bound
  // first is VYRSCRIPT.
  odbc_.expect((std::string(ifxtest::kRasterColumnSelect) + "WHERE database_name = ? AND owner = ? AND table_name = ?")
                   .c_str());
  odbc_.on_connection(first_);
  odbc_.binds({"VYRSCRIPT", "editor1", "parcels"});
  ifxtest::raster_column_columns(odbc_);
  // Only the column named img becomes a raster. objectid has the same integer type from the DBMS
  // and must keep it, which shows that the match goes by name.
  odbc_.row({"7", nullptr, "VYRSCRIPT", "editor1", "parcels", "img", "1700000000", nullptr, "40", "0", "0", nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  // Flag 0x40 marks a registration with a raster column and takes the place of 0x2000 in the XML
  // case.
  const DB_REGINFO raster = registration(0x1 | 0x40, u"objectid");
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst_, u"editor1.parcels", &raster, &count, &defs), 0) << odbc_.faults();
  ASSERT_EQ(count, 3);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].type, DB_CT_RASTER) << "the catalogue's raster column";
  EXPECT_EQ(defs[2].type, DB_CT_STRING);
  std::free(defs);
}

}  // namespace
