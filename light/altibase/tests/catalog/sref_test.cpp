// Spatial references of the Altibase build through the scripted driver: the unknown
// system (SRIDs 0 and -1, the text "UNKNOWN") answered without the DBMS, a column's SRID
// from GEOMETRY_COLUMNS with a missing catalogue taken as no row, and the cache.
#include <cstdlib>
#include <string>

#include "../ab_scripted.h"
#include "catalog/ab_sref.h"
#include "vyr/spatial_ref_record.h"

namespace {

using abtest::N;
using abtest::Scripted;

constexpr const char* kLookupSql = " SELECT    auth_srid,    srtext  FROM SPATIAL_REF_SYS  WHERE srid = ? ";
constexpr const char* kGeocolSql =
    " SELECT srid  FROM GEOMETRY_COLUMNS  WHERE f_table_schema = ?  AND f_table_name = ?  AND f_geometry_column = ?  "
    "AND srid IS NOT NULL ";

// A coordinate reference with a definition buffer of its own, as the server hands one in.
class Ref {
 public:
  Ref() {
    if (KxCoordRefCreate(&ref) == 0) ref->description = static_cast<char*>(std::calloc(1, 1024));
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { release(ref); }
  KxCoordRef* ref = nullptr;

 private:
  static void release(KxCoordRef* r) {
    if (!r) return;
    std::free(r->description);
    r->description = nullptr;
    KxCoordRefFree(r);
  }
};

using AbSref = Scripted;

TEST_F(AbSref, UnknownSystemNeedsNoQueryAndIsCached) {
  open_ready();
  const int executes = odbc_.counts().executes;
  for (int32_t srid : {0, -1}) {
    Ref r;
    ASSERT_EQ(vyr::altibase::db_lookup_srid(inst_, srid, r.ref), 0) << srid;
    EXPECT_EQ(r.ref->srid, srid);
    EXPECT_EQ(std::string(r.ref->description), "UNKNOWN");
  }
  EXPECT_EQ(inst_->coordref_count, 2);
  VYRWCHAR text[DB_SRTEXT_WIDE_LEN];
  EXPECT_EQ(DB_connection_get_srtext(inst_, 0, text), 0);
  EXPECT_EQ(N(text), "UNKNOWN");
  // The definition "UNKNOWN" is SRID 0 in every database.
  Ref unknown;
  ASSERT_EQ(vyr::altibase::db_lookup_srid(inst_, 0, unknown.ref), 0);
  int32_t srid = -5;
  EXPECT_EQ(DB_connection_get_valid_srid(inst_, 0, unknown.ref, &srid), 0);
  EXPECT_EQ(srid, 0);
  EXPECT_EQ(odbc_.counts().executes, executes);
}

TEST_F(AbSref, CatalogueRowsAndTheirFailures) {
  open_ready();
  odbc_.expect(kLookupSql);
  odbc_.binds({"7"});
  odbc_.row({"500000", "UNKNOWN"});
  Ref r;
  ASSERT_EQ(vyr::altibase::db_lookup_srid(inst_, 7, r.ref), 0);
  EXPECT_EQ(r.ref->srid, 7);
  EXPECT_NE(odbc_.params_log().find("1=7;"), std::string::npos) << odbc_.params_log();
  // Read once per connection.
  Ref again;
  EXPECT_EQ(vyr::altibase::db_lookup_srid(inst_, 7, again.ref), 0);
  EXPECT_EQ(again.ref->srid, 7);

  odbc_.expect(kLookupSql);
  odbc_.binds({"8"});
  Ref none;
  EXPECT_EQ(vyr::altibase::db_lookup_srid(inst_, 8, none.ref), QO_SRID_UNKNOWN);

  odbc_.expect(kLookupSql);
  odbc_.binds({"9"});
  odbc_.fail("08S01", 0, "link lost");
  EXPECT_EQ(vyr::altibase::db_lookup_srid(inst_, 9, none.ref), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(N(inst_->common.xerr.message), "link lost");
}

TEST_F(AbSref, ColumnSridFromGeometryColumns) {
  open_ready();
  struct Case {
    const char* what;
    std::vector<const char*> row;  // empty: no row
    const char* fail_state;        // the catalogue query fails with this state
    int rc;
  } cases[] = {
      {"listed column", {"7"}, nullptr, 0},
      {"column not listed", {}, nullptr, 0},
      {"no catalogue in the database", {}, "42S02", 0},
      {"another failure", {}, "42000", QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    expect_session();
    if (inst_) DB_instance_close(inst_);
    inst_ = nullptr;
    ASSERT_EQ(open(), 0);
    odbc_.expect(kGeocolSql);
    odbc_.binds({"EDITOR1", "ROADS", "SHAPE"});
    if (!c.row.empty()) odbc_.row(c.row);
    if (c.fail_state) odbc_.fail(c.fail_state, 0, "catalogue failure");
    if (!c.row.empty()) {
      odbc_.expect(kLookupSql);
      odbc_.binds({"7"});
      odbc_.row({"500000", "UNKNOWN"});
    }
    Ref r;
    EXPECT_EQ(DB_table_get_coordref(inst_, nullptr, u"roads", u"shape", 0, r.ref), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(r.ref->srid, c.row.empty() ? 0 : 7);
      EXPECT_EQ(std::string(r.ref->description), "UNKNOWN");
      // Names folded and bound, never written into the text.
      EXPECT_NE(odbc_.params_log().find("1=EDITOR1;2=ROADS;3=SHAPE;"), std::string::npos) << odbc_.params_log();
    }
    EXPECT_EQ(odbc_.faults(), "");
  }
}

}  // namespace
