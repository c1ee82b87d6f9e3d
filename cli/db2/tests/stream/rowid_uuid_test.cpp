// Row ids by UUID on DB2: the UUIDs declared into SESSION.t<registration>, joined to the
// table (its current rows when archived, its adds table too when multiversioned, always
// an outer join so a missing UUID is told), the temporary table dropped at the end, and
// a column name that is no identifier refused before anything runs.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "stream/db2_stream.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using db2test::scripted_db2;

// Three inputs but two distinct UUIDs: the first and third differ only in letter case, and the
// second is the one the scripted join finds no row for.
const VYRWCHAR* const kRuUuids[] = {u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", u"{11111111-2222-3333-4444-555555555555}",
                                    u"{6f9619ff-8b86-d011-b42d-00c04fc964ff}"};

class Db2RowidUuid : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("GIS", u"gis");
    // The stream is built directly and only its common state is tied to inst_, so the unique_ptr
    // owns it and DB_stream_free is not involved.
    stream_ = std::make_unique<DB_STREAM>();
    db_common_stream_state_init(&stream_->common, inst_);
  }
  void TearDown() override {
    // The stream goes before the base class tears down, because its common state was initialised
    // with inst_.
    stream_.reset();
    Db2OpenTest::TearDown();
  }
  static DB_REGINFO registration(int32_t flags) {
    DB_REGINFO r{};
    // This number shows up in the expected SQL: 12 gives SESSION.t12 and, for a multiversioned
    // table, the adds table A12.
    r.registration_id = 12;
    r.object_flags = flags;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }
  std::unique_ptr<DB_STREAM> stream_;
};

TEST_F(Db2RowidUuid, EachRegistrationKindJoinsItsRowsAndAMissingUuidGetsNoId) {
  struct Case {
    const char* why;
    int32_t flags;
    const char* join;
  };
  const Case cases[] = {
      {"plain", 0,
       "SELECT b.OBJECTID, t.GLOBALID FROM SESSION.t12 t LEFT OUTER JOIN GIS.PARCELS b ON t.GLOBALID = b.GLOBALID"},
      {"archived: the current rows only", DB_REG_ARCHIVING,
       "SELECT b.OBJECTID, t.GLOBALID FROM SESSION.t12 t LEFT OUTER JOIN GIS.PARCELS b ON ( t.GLOBALID = b.GLOBALID AND "
       "b.KWX_TO_DATE = TIMESTAMP '9999-12-31 23:59:59.000000' )"},
      {"multiversioned: the adds table too", DB_REG_MULTIVERSION,
       "SELECT U_.OBJECTID, t.GLOBALID FROM SESSION.t12 t LEFT OUTER JOIN (SELECT b.OBJECTID, b.GLOBALID FROM "
       "GIS.PARCELS b UNION SELECT a.OBJECTID, a.GLOBALID FROM GISDB.GIS.A12 a) U_ ON t.GLOBALID = U_.GLOBALID"},
  };
  // Only the join text differs between cases. The declare, the inserts and the drop are the same
  // for each, and every case ends by dropping its temporary table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const DB_REGINFO reg = registration(c.flags);
    scripted_db2().expect(
        "DECLARE GLOBAL TEMPORARY TABLE SESSION.t12 (GLOBALID CHAR(38)) WITH REPLACE ON COMMIT PRESERVE ROWS");
    scripted_db2().expect("INSERT INTO SESSION.t12 VALUES (?)");
    // One INSERT text carries three sets of values, one per UUID in the caller's order. The third
    // is bound in lower case, as it was given.
    for (const VYRWCHAR* uuid : kRuUuids) scripted_db2().binds({vyr::core::narrow(uuid)});
    scripted_db2().expect(c.join);
    scripted_db2().column("OBJECTID", SQL_BIGINT, 19, 0, true);
    scripted_db2().column("GLOBALID", SQL_CHAR, 38, 0, true);
    // Two rows answer three inputs. The upper-case UUID with 42 has to fill both ids[0] and
    // ids[2], so results are matched to inputs by UUID without regard to case, not by row
    // position. The null OBJECTID is what the outer join yields for an unmatched UUID, and it
    // becomes 0.
    scripted_db2().row({"42", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"});
    scripted_db2().row({nullptr, "{11111111-2222-3333-4444-555555555555}"});
    scripted_db2().expect("DROP TABLE SESSION.t12");
    // Starting at 7 makes the 0 expected in ids[1] a value the call must write.
    int64_t ids[3] = {7, 7, 7};
    ASSERT_EQ(DB_stream_query_rowid_by_uuid_array(stream_.get(), &reg, nullptr, u"GLOBALID", kRuUuids, 3, ids), 0);
    EXPECT_EQ(ids[0], 42);
    EXPECT_EQ(ids[1], 0) << "no row holds it";
    EXPECT_EQ(ids[2], 42) << "the same UUID in another case";
  }
}

TEST_F(Db2RowidUuid, AUuidColumnThatIsNoNameSendsNothing) {
  const DB_REGINFO reg = registration(0);
  int64_t ids[3] = {};
  // The log is compared with this copy instead of an empty string, so statements already logged
  // before the call do not matter.
  const std::string before = scripted_db2().statements();
  EXPECT_EQ(DB_stream_query_rowid_by_uuid_array(stream_.get(), &reg, nullptr, u"G\nID", kRuUuids, 3, ids),
            QO_INVALID_NAME);
  EXPECT_EQ(scripted_db2().statements(), before);
}

}  // namespace
