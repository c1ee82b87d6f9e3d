// The spatial-references exports over the scripted client: rows read (UNKNOWN texts,
// NULL tolerances and authorities), an equal reference found or a new one added under
// the package's lock with max + 1, changes and deletions refused for missing or used
// srids, and the package's answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "spatial_ref/ora_spatial_ref.h"
#include "vyr/backend_api.h"
#include "vyr/proj/rq.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/spatial_ref_record.h"

namespace vyr::ora::ora_spatial_ref_test {
namespace {

// Runs the spatial-reference calls against a scripted client that holds the expected SQL, binds
// and answers. A fixture record with fixed origins, units and tolerances feeds the searches and
// changes, so the shared bind lists describe that record. Creating searches for an equal
// reference, takes the package's lock, reads the highest srid and inserts; altering and deleting
// count the rows concerned before they lock. Later tests cover commits inside and outside a user
// transaction, the built-in default references, and matching a configured srid with Oracle's own
// coordinate system text.
const std::string kSelect =
    "SELECT  srid, description, auth_name, auth_srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
    "object_flags, srtext, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.spatial_references";
// Only references without an authority can match. NVL makes a stored NULL tolerance equal to a
// bound 0.
const char* kFindEqual =
    "select srid from VYR.spatial_references where falsex = :falsex and falsey = :falsey and xyunits = :xyunits and "
    "falsez = :falsez and zunits = :zunits and falsem = :falsem and munits = :munits and srtext = :srtext and "
    "object_flags = :object_flags and auth_srid is null and auth_name is null and NVL(xycluster_tol,0.0) = "
    ":xycluster_tol and NVL(zcluster_tol,0.0) = :zcluster_tol and NVL(mcluster_tol,0.0) = :mcluster_tol";
// The lock routine takes no argument and reports through :sql_code like the other blocks, so a
// lock held elsewhere is an output and not a failed statement.
const char* kLock =
    "BEGIN /* Wendal plsql */ VYR.sref_util.lock_spatial_references; :sql_code := VYR.vyr_util.QO_SUCCESS; "
    "EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
const char* kMax = "select max(srid) from VYR.spatial_references";
// Insert and alter fill the same record; the routine's name goes between this text and
// kChangeTail.
const std::string kChange =
    "DECLARE spatial VYR.sref_util.sref_record_t; BEGIN /* Wendal plsql */ spatial.falsex := :falsex; spatial.falsey "
    ":= :falsey; spatial.xyunits := :xyunits; spatial.falsez := :falsez; spatial.zunits := :zunits; spatial.falsem "
    ":= :falsem; spatial.munits := :munits; spatial.xycluster_tol := :xycluster_tol; spatial.zcluster_tol := "
    ":zcluster_tol; spatial.mcluster_tol := :mcluster_tol; spatial.object_flags := :object_flags; spatial.srtext := "
    ":srtext; spatial.description := :description; spatial.auth_name := :auth_name; spatial.auth_srid := :auth_srid; "
    "spatial.srid := :srid; VYR.sref_util.";
const std::string kChangeTail =
    " (spatial);:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
    ":error_string := SQLERRM; END;";
// Deletion needs only the srid, so it passes a plain argument and not the record.
const char* kDelete =
    "BEGIN /* Wendal plsql */ VYR.sref_util.delete_spatial_references (:sref_id); :sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

// These values are the fixture record's. Text is bound without a terminator at two bytes a
// character: UNKNOWN gives 7 * 2 = 14.
const std::vector<std::string> kFindBinds = {
    ":falsex 4/8=-400",   ":falsey 4/8=-400",      ":xyunits 4/8=1e+09",      ":falsez 4/8=-1e+05",
    ":zunits 4/8=10000",  ":falsem 4/8=-1e+05",    ":munits 4/8=10000",       ":srtext 1/14=UNKNOWN",
    ":object_flags 3/4=1", ":xycluster_tol 4/8=0.5", ":zcluster_tol 4/8=0.001", ":mcluster_tol 4/8=0.001"};

// The order follows the block's text, and the last test replaces entries by position: 11 is the
// srtext, 13 the authority name and 14 its srid. Adding a bind before those means changing the
// indexes there.
std::vector<std::string> change_binds(const char* srid, bool authority) {
  std::vector<std::string> b = {":falsex 4/8=-400",       ":falsey 4/8=-400",      ":xyunits 4/8=1e+09",
                                ":falsez 4/8=-1e+05",     ":zunits 4/8=10000",     ":falsem 4/8=-1e+05",
                                ":munits 4/8=10000",      ":xycluster_tol 4/8=0.5", ":zcluster_tol 4/8=0.001",
                                ":mcluster_tol 4/8=0.001", ":object_flags 3/4=1",   ":srtext 1/14=UNKNOWN",
                                ":description 1/8=mine"};
  // Name and srid of the authority are either both given or both NULL.
  if (authority) b.insert(b.end(), {":auth_name 1/8=EPSG", ":auth_srid 3/4=4326"});
  else b.insert(b.end(), {":auth_name 1/8=<null>", ":auth_srid 3/4=<null>"});
  b.insert(b.end(), {std::string(":srid 3/4=") + srid, ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  return b;
}

// Each test starts with a fresh record whose values must stay in step with kFindBinds and
// change_binds. The record owns its reference, which TearDown releases whether or not a call has
// filled in its text.
class OraSpatialRefTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    ASSERT_EQ(KxCoordRefCreate(&record.coordref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(record.coordref, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
    record.coordref->xy_cluster_tol = 0.5;
    record.coordref->z_cluster_tol = record.coordref->m_cluster_tol = 0.001;
    record.coordref->object_flags = 1;
    vyr::core::wcopy(record.description, DB_SREFINFO_DESCRIPTION_LEN, u"mine");
  }
  void TearDown() override {
    free_record(&record);
    OraInstanceTest::TearDown();
  }
  static void free_record(DB_SREFINFO* r) {
    if (!r->coordref) return;
    // The text is freed on its own and cleared first, so KxCoordRefFree never sees a pointer that
    // is already released. The null test above lets a record without a reference pass.
    std::free(r->coordref->description);
    r->coordref->description = nullptr;
    KxCoordRefFree(r->coordref);
    r->coordref = nullptr;
  }
  // All sixteen columns are described although no row follows, so the reader gets a complete but
  // empty result.
  void select_no_row(const std::string& sql) {
    script.expect(sql.c_str());
    for (const char* c : {"SRID", "DESCRIPTION", "AUTH_NAME", "AUTH_SRID", "FALSEX", "FALSEY", "XYUNITS", "FALSEZ",
                          "ZUNITS", "FALSEM", "MUNITS", "OBJECT_FLAGS", "SRTEXT", "XYCLUSTER_TOL", "ZCLUSTER_TOL",
                          "MCLUSTER_TOL"})
      script.column(c, SQLT_CHR, 4000);
  }
  // The answer to a counting query is one row, even when the count is 0.
  void count(const std::string& sql, const char* rows) {
    script.expect(sql.c_str());
    script.row({rows});
  }
  // A code other than 0 plays a lock that was not obtained. The tests pass -54, Oracle's code for
  // a busy resource, and expect QO_LOCK_CONFLICT.
  void lock(const char* code = "0") {
    script.expect(kLock);
    script.binds({":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    script.output(":sql_code", code);
  }
  DB_SREFINFO record{};
};

TEST_F(OraSpatialRefTest, RowsAreReadWithTheirReferences) {
  script.expect((kSelect + " WHERE srid = :srid").c_str());
  script.binds({":srid 3/4=42"});
  // The values follow kSelect's column order. The record comes in with tolerances of 0.5 and
  // 0.001, so the zeros expected below show that a NULL and the -5 overwrite them and do not leave
  // old values standing.
  script.row({"42", "World", nullptr, nullptr, "-400", "-400", "1e9", "-100000", "10000", "-100000", "10000", "1",
              "UNKNOWN", nullptr, "-5", "0.001"});
  ASSERT_EQ(DB_spatial_ref_get_info(&inst, 42, &record), 0);
  EXPECT_EQ(record.srid, 42);
  EXPECT_EQ(vyr::core::narrow(record.description), "World");
  EXPECT_EQ(record.auth_name[0], 0);
  EXPECT_EQ(record.auth_srid, 0);
  EXPECT_EQ(record.coordref->srid, 42);
  EXPECT_EQ(record.coordref->xyunits, 1e9);
  EXPECT_EQ(record.coordref->description, nullptr);  // UNKNOWN: no text
  EXPECT_EQ(record.coordref->xy_round, 0);           // and no derived values
  EXPECT_EQ(record.coordref->xy_cluster_tol, 0);     // NULL
  EXPECT_EQ(record.coordref->z_cluster_tol, 0);      // negative
  EXPECT_EQ(record.coordref->m_cluster_tol, 0.001);

  select_no_row(kSelect + " WHERE srid = :srid");
  script.binds({":srid 3/4=987654"});
  EXPECT_EQ(DB_spatial_ref_get_info(&inst, 987654, &record), QO_SRID_UNKNOWN);
  // A null record is refused without a statement; none is queued for this call.
  EXPECT_EQ(DB_spatial_ref_get_info(&inst, 1, nullptr), QO_INVALID_POINTER);

  // The list uses the same columns with no condition, so both readers must treat a row alike.
  script.expect(kSelect.c_str());
  script.row({"1", "A", "EPSG", "4326", "-400", "-400", "1e9", "-100000", "10000", "-100000", "10000", "1",
              "GEOGCS[\"GCS_WGS_1984\"]", "1e-9", "0.001", "0.001"});
  script.row({"2", "B", nullptr, nullptr, "0", "0", "1000", "0", "1", "0", "1", "0", "UNKNOWN", nullptr, nullptr,
              nullptr});
  DB_SREFINFO* list = nullptr;
  int32_t n = 0;
  ASSERT_EQ(DB_spatial_ref_get_info_list(&inst, &list, &n), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(vyr::core::narrow(list[0].auth_name), "EPSG");
  EXPECT_EQ(list[0].auth_srid, 4326);
  ASSERT_NE(list[0].coordref->description, nullptr);
  EXPECT_STREQ(list[0].coordref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  // Only a reference with a real text gets derived values. The single read above had UNKNOWN and
  // kept 0.
  EXPECT_EQ(list[0].coordref->xy_round, KxsCalcCRound(1e9));
  EXPECT_EQ(list[1].coordref->description, nullptr);
  // The caller owns the list: first each element's reference, then the array.
  for (int i = 0; i < n; ++i) free_record(&list[i]);
  std::free(list);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSpatialRefTest, AnEqualReferenceIsFoundAndANewOneAddedUnderTheLock) {
  // Equal, without an authority: its srid and -254, nothing added.
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  script.row({"7"});
  // Without an authority the match ends the call before the lock, and the found srid is written
  // into the record.
  EXPECT_EQ(DB_spatial_ref_create(&inst, &record), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(record.srid, 7);
  // With an authority a new row is added all the same; the commit ends the lock.
  record.auth_srid = 4326;
  vyr::core::wcopy(record.auth_name, DB_SREFINFO_AUTH_NAME_LEN, u"EPSG");
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  // The search is still made and finds 7, but with an authority set that answer is not used: the
  // highest srid, 41, gives 42.
  script.row({"7"});
  lock();
  script.expect(kMax);
  script.row({"41"});
  script.expect((kChange + "insert_spatial_references" + kChangeTail).c_str());
  script.binds(change_binds("42", true));
  script.output(":sql_code", "0");
  // Taken just before the call, because the count runs on through the whole test.
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_spatial_ref_create(&inst, &record), 0);
  EXPECT_EQ(record.srid, 42);
  EXPECT_EQ(script.counts().commits - commits, 1);
  // The first reference of an empty table is 1; a package error is its product code
  // and the srid goes back to 0.
  record.auth_srid = 0;
  // The authority srid is back to 0 while the name copied in above was not cleared, yet both are
  // expected as NULL: the srid decides whether there is an authority.
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  lock();
  script.expect(kMax);
  // max over an empty table gives one row holding NULL, not an empty result, and has to be read as
  // 0.
  script.row({nullptr});
  script.expect((kChange + "insert_spatial_references" + kChangeTail).c_str());
  script.binds(change_binds("1", false));
  // The insert is refused by the package, so the srid of 1 already worked out must not remain in
  // the record.
  script.output(":sql_code", "-20037");
  script.output(":error_string", "ORA-20037: refused");
  EXPECT_EQ(DB_spatial_ref_create(&inst, &record), QO_TABLE_NOEXIST);
  EXPECT_EQ(record.srid, 0);
  // The log names the call and quotes the failing block.
  EXPECT_NE(log_text().find("DB_spatial_ref_create() error: DECLARE spatial VYR.sref_util.sref_record_t;"),
            std::string::npos);
  // The lock held elsewhere: -49 and nothing added.
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  // No query for the highest srid is queued after this: without the lock two sessions could work
  // out the same number.
  lock("-54");
  EXPECT_EQ(DB_spatial_ref_create(&inst, &record), QO_LOCK_CONFLICT);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSpatialRefTest, ChecksChangesAndDeletions) {
  // Check: no equal reference, an equal one without authority, one with an authority
  // that more than one layer uses.
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  // An empty search result means that the reference is unknown, which here is the answer and not a
  // failure.
  EXPECT_EQ(DB_spatial_ref_check(&inst, &record), QO_SRID_UNKNOWN);
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  script.row({"9"});
  EXPECT_EQ(DB_spatial_ref_check(&inst, &record), QO_SPATIALREF_EXISTS);
  EXPECT_EQ(record.srid, 9);
  record.auth_srid = 4326;
  vyr::core::wcopy(record.auth_name, DB_SREFINFO_AUTH_NAME_LEN, u"EPSG");
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  script.row({"9"});
  // With an authority the match alone is not enough. The layers using srid 9 are counted, and 2 of
  // them make the check answer QO_SRID_UNKNOWN.
  count("SELECT count(*) from VYR.LAYERS WHERE srid = 9", "2");
  EXPECT_EQ(DB_spatial_ref_check(&inst, &record), QO_SRID_UNKNOWN);

  // Alter: a missing srid, then the change under the lock.
  count("SELECT count(*) from VYR.spatial_references WHERE srid = 9", "0");
  EXPECT_EQ(DB_spatial_ref_alter(&inst, &record), QO_SRID_UNKNOWN);
  count("SELECT count(*) from VYR.spatial_references WHERE srid = 9", "1");
  lock();
  script.expect((kChange + "alter_spatial_references" + kChangeTail).c_str());
  // An alteration sends every field of the record and not just the changed ones, with the record's
  // own srid as the key.
  script.binds(change_binds("9", true));
  script.output(":sql_code", "0");
  EXPECT_EQ(DB_spatial_ref_alter(&inst, &record), 0);

  // Delete: missing, used by a layer, deleted.
  count("SELECT count(*) from VYR.spatial_references WHERE srid = 5", "0");
  EXPECT_EQ(DB_spatial_ref_delete(&inst, 5), QO_SRID_UNKNOWN);
  count("SELECT count(*) from VYR.spatial_references WHERE srid = 5", "1");
  // One layer is enough to stop the deletion, and it stops before the lock is taken.
  count("SELECT count(*) from VYR.LAYERS WHERE srid = 5", "1");
  EXPECT_EQ(DB_spatial_ref_delete(&inst, 5), QO_SRID_IN_USE);
  count("SELECT count(*) from VYR.spatial_references WHERE srid = 5", "1");
  count("SELECT count(*) from VYR.LAYERS WHERE srid = 5", "0");
  // The lock comes only after both counts allow the deletion.
  lock();
  script.expect(kDelete);
  script.binds({":sref_id 3/4=5", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
  script.output(":sql_code", "0");
  const int commits = script.counts().commits;
  EXPECT_EQ(DB_spatial_ref_delete(&inst, 5), 0);
  EXPECT_EQ(script.counts().commits - commits, 1);
  EXPECT_EQ(script.faults(), "");
}

// A change ends as an update: inside the caller's user transaction nothing is committed
// (that work is the caller's), outside it one commit ends the change and its lock, and a
// commit that fails is the change's failure, not a made reference.
TEST_F(OraSpatialRefTest, ChangesCommitByTheUpdateRuleAndReportAFailedCommit) {
  record.auth_srid = 4326;
  vyr::core::wcopy(record.auth_name, DB_SREFINFO_AUTH_NAME_LEN, u"EPSG");
  // Each of these three queues a full successful exchange and then makes the call, so that a
  // failure in the tests below can come only from the transaction's end.
  auto create = [&] {
    script.expect(kFindEqual);
    script.binds(kFindBinds);
    script.column("SRID", SQLT_NUM, 22, 10, 0);
    lock();
    script.expect(kMax);
    script.row({"41"});
    script.expect((kChange + "insert_spatial_references" + kChangeTail).c_str());
    script.binds(change_binds("42", true));
    script.output(":sql_code", "0");
    return DB_spatial_ref_create(&inst, &record);
  };
  // The srid comes from the record, so this relies on 42 being there, from an earlier create or
  // set by hand.
  auto alter = [&] {
    count("SELECT count(*) from VYR.spatial_references WHERE srid = 42", "1");
    lock();
    script.expect((kChange + "alter_spatial_references" + kChangeTail).c_str());
    script.binds(change_binds("42", true));
    script.output(":sql_code", "0");
    return DB_spatial_ref_alter(&inst, &record);
  };
  auto remove = [&] {
    count("SELECT count(*) from VYR.spatial_references WHERE srid = 42", "1");
    count("SELECT count(*) from VYR.LAYERS WHERE srid = 42", "0");
    lock();
    script.expect(kDelete);
    script.binds({":sref_id 3/4=42", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    script.output(":sql_code", "0");
    return DB_spatial_ref_delete(&inst, 42);
  };
  // With the user's transaction open the three changes run one after the other, and the lock taken
  // by each is left for the caller's commit to end.
  ASSERT_EQ(DB_trans_user_start(&inst), 0);
  int commits = script.counts().commits;
  EXPECT_EQ(create(), 0);
  EXPECT_EQ(alter(), 0);
  EXPECT_EQ(remove(), 0);
  EXPECT_EQ(script.counts().commits - commits, 0) << "the caller's open transaction was committed";
  ASSERT_EQ(DB_trans_user_commit(&inst), 0);

  struct Case {
    const char* what;
    std::function<int()> change;
  } cases[] = {{"create", create}, {"alter", alter}, {"delete", remove}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed create sets the srid to 0, so it is put back for the alter case that follows.
    record.srid = 42;
    // This must be set before the change runs, since the lambda both queues and calls. The
    // statements then succeed and only the commit fails, with 3135.
    script.end_fails_next(1, 3135, "connection lost contact");
    EXPECT_EQ(c.change(), QO_DB_IO_ERROR);
    EXPECT_EQ(inst.common.xerr.dbms_code, 3135);
    if (std::string(c.what) == "create") EXPECT_EQ(record.srid, 0) << "a reference not made keeps no srid";
  }

  // The connection lost while adding: -69, which the commit that ends the lock (failing
  // as well) does not overwrite.
  script.expect(kFindEqual);
  script.binds(kFindBinds);
  script.column("SRID", SQLT_NUM, 22, 10, 0);
  lock();
  script.expect(kMax);
  script.row({"41"});
  script.expect((kChange + "insert_spatial_references" + kChangeTail).c_str());
  script.binds(change_binds("42", true));
  // Both the insert and the transaction's end fail. The first error decides the result, and the
  // record loses its srid as after any failed insert.
  script.fail(3114, "not connected to ORACLE");
  script.end_fails_next(1, 3114, "not connected to ORACLE");
  EXPECT_EQ(DB_spatial_ref_create(&inst, &record), QO_DB_CONNECTION_GONE);
  EXPECT_EQ(inst.common.xerr.code, QO_DB_CONNECTION_GONE);
  EXPECT_EQ(inst.common.xerr.dbms_code, 3114);
  EXPECT_EQ(record.srid, 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSpatialRefTest, SharedSridsAuthoritiesAndTheDefaultReferences) {
  // Every layer of the srid stores SDO_GEOMETRY, or not every one.
  const char* layers = "select owner,table_name,spatial_column, eflags from VYR.layers where srid = :srid";
  record.srid = 9;
  // The first layer's flags, 134217744, are 134217728 + 16. The second row decides: 134217728 and
  // 134217729 both contain 134217728 and give 1, while 3 does not and gives 0. One layer without
  // that bit is enough to clear the answer.
  for (const auto& [second, flag] : {std::pair<const char*, int32_t>{"134217728", 1}, {"134217729", 1}, {"3", 0}}) {
    script.expect(layers);
    script.binds({":srid 3/4=9"});
    script.row({"GIS", "ROADS", "SHAPE", "134217744"});
    script.row({"GIS", "RIVERS", "SHAPE", second});
    // Starting at -1 shows that the call writes the answer in the 0 case too.
    int32_t got = -1;
    EXPECT_EQ(db_check_shared_srid_conditions(&inst, nullptr, &record, 2, &got), 0);
    EXPECT_EQ(got, flag) << second;
  }
  // By authority srid: -999 asks nothing; one row gives the reference.
  int64_t n = 0;
  // No statement is queued, so -999 must be turned away before the count.
  EXPECT_EQ(db_spatial_ref_count_by_auth_srid(&inst, -999, &n), QO_COORDSYS_UNKNOWN);
  const char* by_auth = "SELECT count(*) from VYR.SPATIAL_REFERENCES WHERE auth_srid = :id";
  script.expect(by_auth);
  script.binds({":id 3/4=4326"});
  // Two references with the same authority srid leave no single answer, so the call ends after the
  // count and reads no reference.
  script.row({"2"});
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  EXPECT_EQ(db_spatial_ref_get_coordref_by_auth_srid(&inst, 4326, ref), QO_COORDSYS_UNKNOWN);
  script.expect(by_auth);
  script.binds({":id 3/4=4326"});
  script.row({"1"});
  script.expect(
      "SELECT falsex,falsey,xyunits,falsez,zunits,falsem,munits,srtext FROM VYR.spatial_references WHERE auth_srid = "
      ":srid");
  script.binds({":srid 3/4=4326"});
  script.row({"-400", "-400", "1e9", "-100000", "10000", "-100000", "10000", "UNKNOWN"});
  EXPECT_EQ(db_spatial_ref_get_coordref_by_auth_srid(&inst, 4326, ref), 0);
  // The srid is set from the authority srid that was asked for; the query does not select the
  // row's own srid.
  EXPECT_EQ(ref->srid, 4326);
  EXPECT_EQ(ref->xyunits, 1e9);
  // Unlike the record readers, this call keeps UNKNOWN as a text and works out the rounding value
  // for it as well.
  EXPECT_EQ(ref->xy_round, KxsCalcCRound(1e9));
  EXPECT_STREQ(ref->description, "UNKNOWN");
  // The text was allocated for the reference and is released by the caller, then cleared before
  // the reference itself goes.
  std::free(ref->description);
  ref->description = nullptr;
  KxCoordRefFree(ref);

  // The defaults: srid 0 and max + 1, each with the WGS 1984 units and 4326's text.
  char text[1024] = {};
  // The expected text is made by the projection library itself, so text and length follow whatever
  // it writes for 4326.
  RqObject* gcs = rq_factory_geogcs(4326);
  ASSERT_NE(gcs, nullptr);
  rq_geogcs_to_string(gcs, text, sizeof text);
  rq_geogcs_del(gcs);
  const std::string srtext = ":srtext 1/" + std::to_string(std::string(text).size() * 2) + "=" + text;
  // The three default references differ only in srid, authority srid and description. An authority
  // srid of 0 is bound as 0 here, not as NULL, because these rows still carry the name
  // ST_GEOMETRY.
  auto defaults = [&](const char* srid, const char* auth, const char* description) {
    const std::string d = description;
    return std::vector<std::string>{":falsex 4/8=-400",       ":falsey 4/8=-400",
                                    ":xyunits 4/8=1e+09",     ":falsez 4/8=-1e+05",
                                    ":zunits 4/8=10000",      ":falsem 4/8=-1e+05",
                                    ":munits 4/8=10000",      ":xycluster_tol 4/8=8.983153e-09",
                                    ":zcluster_tol 4/8=0.001", ":mcluster_tol 4/8=0.001",
                                    ":object_flags 3/4=1",    srtext,
                                    ":description 1/" + std::to_string(d.size() * 2) + "=" + d,
                                    ":auth_name 1/22=ST_GEOMETRY", std::string(":auth_srid 3/4=") + auth,
                                    std::string(":srid 3/4=") + srid, ":sql_code 3/8=<null>",
                                    ":error_string 1/1024=<null>"};
  };
  // Srid 0 is a fixed number, so neither the lock nor the highest srid is asked for.
  script.expect((kChange + "insert_spatial_references" + kChangeTail).c_str());
  script.binds(defaults("0", "0", "Default Spatial Reference SRID 0"));
  script.output(":sql_code", "0");
  EXPECT_EQ(db_spatial_ref_create_srid0(&inst), 0);
  // max + 1 is taken under the table's lock, as the exports take it.
  lock();
  script.expect(kMax);
  // The highest srid, 6, gives 7, which is bound and also handed back to the caller.
  script.row({"6"});
  script.expect((kChange + "insert_spatial_references" + kChangeTail).c_str());
  script.binds(defaults("7", "4326", "WGS_1984 Spatial Reference AUTH_SRID 4326"));
  script.output(":sql_code", "0");
  int32_t srid = 0;
  EXPECT_EQ(db_spatial_ref_create_wgs84(&inst, &srid), 0);
  EXPECT_EQ(srid, 7);
  lock();
  script.expect(kMax);
  script.row({"7"});
  script.expect((kChange + "insert_spatial_references" + kChangeTail).c_str());
  script.binds(defaults("8", "0", "WGS_1984 Spatial Reference AUTH_SRID 0"));
  // This call answers -1 for the package's refusal and does not pass on a product code.
  script.output(":sql_code", "-20254");
  EXPECT_EQ(db_spatial_ref_create_wgs84_auth0(&inst), -1);
  // The lock held elsewhere: -49 and no srid read.
  lock("-54");
  EXPECT_EQ(db_spatial_ref_create_wgs84(&inst, &srid), QO_LOCK_CONFLICT);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSpatialRefTest, TheDbtuneSridIsCheckedAgainstOraclesAndTheLayersSystem) {
  // The same text serves as Oracle's answer and, in the second case, as the layer's own system.
  char wgs84[1024] = {};
  RqObject* gcs = rq_factory_geogcs(4326);
  ASSERT_NE(gcs, nullptr);
  rq_geogcs_to_string(gcs, wgs84, sizeof wgs84);
  rq_geogcs_del(gcs);
  const char* cs_srs = "SELECT wktext from MDSYS.CS_SRS WHERE srid = :id";
  QO_LAYER layer{};
  layer.layer_id = 3;
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  // The reference's text points at this local buffer, so a case changes the layer's system by
  // rewriting it, and the pointer must be cleared before the reference is freed.
  char own[1024] = "UNKNOWN";
  ref->description = own;
  ref->srid = 42;
  layer.coordref = ref;
  inst.dbms_release = 17;
  // Not in MDSYS.CS_SRS: the input projection stays, srid 0.
  script.expect(cs_srs);
  script.binds({":id 3/4=99"});
  // The column is described but no row is given: Oracle does not know srid 99. The call still
  // succeeds, with srid 0 and a line in the log.
  script.column("WKTEXT", SQLT_CHR, 4000);
  int32_t srid = -1;
  EXPECT_EQ(db_sqltype_validate_spatial_ref_text(&inst, &layer, 99, &srid), 0);
  EXPECT_EQ(srid, 0);
  EXPECT_NE(log_text().find("DBTune SDO_SRID (99) does not exits in mdsys.CS_SRS"), std::string::npos);
  // The same system as the layer's: the srid and nothing else.
  std::strcpy(own, wgs84);
  script.expect(cs_srs);
  script.binds({":id 3/4=8307"});
  script.row({wgs84});
  EXPECT_EQ(db_sqltype_validate_spatial_ref_text(&inst, &layer, 8307, &srid), 0);
  EXPECT_EQ(srid, 8307);
  // An UNKNOWN layer used by no one else: its reference takes the srid and Oracle's text.
  std::strcpy(own, "UNKNOWN");
  script.expect(cs_srs);
  script.binds({":id 3/4=8307"});
  script.row({wgs84});
  // The stored reference is read in full first, because the alteration writes all its fields and
  // the untouched ones must keep their values.
  script.expect((kSelect + " WHERE srid = :srid").c_str());
  script.binds({":srid 3/4=42"});
  script.row({"42", "mine", nullptr, nullptr, "-400", "-400", "1e9", "-100000", "10000", "-100000", "10000", "1",
              "UNKNOWN", "0.5", "0.001", "0.001"});
  // The count of 1 is this layer itself. The queries after it are those of an ordinary alteration:
  // the srid exists, the lock, the change.
  count("SELECT count(*) from VYR.LAYERS WHERE srid = 42", "1");
  count("SELECT count(*) from VYR.spatial_references WHERE srid = 42", "1");
  lock();
  script.expect((kChange + "alter_spatial_references" + kChangeTail).c_str());
  std::vector<std::string> b = change_binds("42", true);
  // The text stored is Oracle's after being parsed and written out again by the library, so the
  // expected one takes the same way and may differ from the input.
  RqObject* parsed = rq_coordsys_from_string(wgs84);
  ASSERT_NE(parsed, nullptr);
  char again[1024] = {};
  rq_coordsys_to_string(parsed, again, sizeof again);
  rq_coordsys_del(parsed);
  // Only the text and the authority change. The length again counts two bytes a character, as
  // ORACLE000 gives 9 * 2 = 18 in the next line.
  b[11] = ":srtext 1/" + std::to_string(std::string(again).size() * 2) + "=" + again;
  b[13] = ":auth_name 1/18=ORACLE000";
  b[14] = ":auth_srid 3/4=8307";
  script.binds(b);
  script.output(":sql_code", "0");
  EXPECT_EQ(db_sqltype_validate_spatial_ref_text(&inst, &layer, 8307, &srid), 0);
  EXPECT_EQ(srid, 8307);
  // The text is the local array and was never allocated, so the pointer is cleared before the
  // reference is freed.
  ref->description = nullptr;
  KxCoordRefFree(ref);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora::ora_spatial_ref_test
