// Sequences: the CREATE text, the grant to PUBLIC (through the owner's procedure for
// another owner's sequence), and how Oracle's answers become product codes.
#include <gtest/gtest.h>

#include <string>

#include "../ora_autonomous_ddl.h"
#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sequences.h"
#include "shared_state/ora_sm_store.h"
#include "statement/ora_vya.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/errors.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

std::string sequence_text(const std::u16string& s) { return vyr::core::narrow(s.c_str()); }

TEST(OraSequenceTextTest, EveryOptionAsGiven) {
  struct Case {
    int64_t increment, start, max;
    bool cycle;
    int32_t cache;
    std::string expected;
  } cases[] = {
      {16, 1, 4294967295LL, false, -1, "CREATE SEQUENCE ED.R7 INCREMENT BY 16 START WITH 1 NOCYCLE "},
      {1, 100, 4294967295LL, false, 1, "CREATE SEQUENCE ED.R7 INCREMENT BY 1 START WITH 100 NOCYCLE NOCACHE "},
      {10, 5000000000LL, 9000000000LL, true, 100,
       "CREATE SEQUENCE ED.R7 INCREMENT BY 10 START WITH 5000000000 MAXVALUE 9000000000 CYCLE CACHE 100 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sequence_text(db_sequence_create_text(u"ED.R7", c.increment, c.start, c.max, c.cycle, c.cache)),
              c.expected);
}

class OraSequenceTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"VYR";
  }
  OraSharedStateStore store;
};

TEST_F(OraSequenceTest, TheOwnersSequenceIsGrantedDirectlyAnotherOwnersThroughItsProcedure) {
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.I5 INCREMENT BY 10 START WITH 1 NOCYCLE CACHE 100 ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.I5 TO PUBLIC").c_str());
  EXPECT_EQ(store.sequence_create(&inst, u"VYR.I5", 10, 1, 4294967295LL, false, 100), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE ED.R7 INCREMENT BY 16 START WITH 1 NOCYCLE ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl(
                    "CREATE PROCEDURE ED.gs2p_R7 IS PRAGMA AUTONOMOUS_TRANSACTION; BEGIN /* Wendal plsql */ EXECUTE "
                    "IMMEDIATE 'GRANT SELECT ON R7 TO PUBLIC'; END;")
                    .c_str());
  script.expect("BEGIN /* Wendal plsql */ ED.gs2p_R7; END;");
  script.expect(vyr::ora::testing::autonomous_ddl("DROP PROCEDURE ED.gs2p_R7").c_str());
  EXPECT_EQ(store.sequence_create(&inst, u"ED.R7", 16, 1, 4294967295LL, false, -1), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // A quoted name cannot go into the procedure's literal: nothing is granted. In the
  // creation's literal its quote is doubled.
  script.expect(vyr::ora::testing::autonomous_ddl(
                    "CREATE SEQUENCE \"ED\".\"R7'x\" INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE ")
                    .c_str());
  testing::not_oracle().insert("CREATE SEQUENCE \"ED\".\"R7'x\" INCREMENT BY 1 START WITH 1 NOCYCLE NOCACHE ");
  EXPECT_EQ(store.sequence_create(&inst, u"\"ED\".\"R7'x\"", 1, 1, 4294967295LL, false, 1), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSequenceTest, OraclesAnswersBecomeProductCodes) {
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.I5 INCREMENT BY 10 START WITH 1 NOCYCLE ").c_str());
  script.fail(955, "name is already used by an existing object");
  EXPECT_EQ(store.sequence_create(&inst, u"VYR.I5", 10, 1, 4294967295LL, false, -1), QO_SEQUENCE_EXISTS);
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.I5 INCREMENT BY 10 START WITH 1 NOCYCLE ").c_str());
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(store.sequence_create(&inst, u"VYR.I5", 10, 1, 4294967295LL, false, -1), QO_DB_IO_ERROR);

  struct Exists {
    int ora;
    int32_t rc;
  } exists[] = {{0, 0}, {8002, 0}, {2289, QO_SEQUENCE_NOEXIST}, {1031, QO_NO_PERMISSIONS}};  // else the statement layer's code
  for (const Exists& e : exists) {
    SCOPED_TRACE(e.ora);
    script.expect("SELECT VYR.I5.currval FROM dual");
    if (e.ora) script.fail(e.ora, "sequence answer");
    EXPECT_EQ(store.sequence_exists(&inst, u"VYR.I5"), e.rc);
  }

  struct Drop {
    int ora;
    int32_t rc;
  } drops[] = {{0, 0}, {1031, QO_NO_PERMISSIONS}, {2289, QO_TABLE_NOEXIST}, {54, QO_DB_IO_ERROR}};
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.ora);
    script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE VYR.I5").c_str());
    if (d.ora) script.fail(d.ora, "sequence answer");
    EXPECT_EQ(store.sequence_drop(&inst, u"VYR.I5"), d.rc);
  }

  script.expect("SELECT VYR.I5.NEXTVAL FROM dual");
  script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
  script.row({"4294967301"});
  int64_t v = 0;
  EXPECT_EQ(store.sequence_get_nextval(&inst, u"VYR.I5", &v), 0);
  EXPECT_EQ(v, 4294967301LL);
  script.expect("SELECT VYR.I5.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  EXPECT_EQ(store.sequence_get_nextval(&inst, u"VYR.I5", &v), QO_SEQUENCE_NOEXIST);
  EXPECT_EQ(script.faults(), "");
}

// CURRVAL, else (a session that has not used it) the dictionary's last number, by the
// owner and name without their quotes.
TEST_F(OraSequenceTest, TheCurrentValueFallsBackToTheDictionary) {
  script.expect("SELECT ED.R7.CURRVAL FROM dual");
  script.column("CURRVAL", SQLT_NUM, 22, 0, -127);
  script.row({"41"});
  int64_t v = 0;
  EXPECT_EQ(store.sequence_get_currval(&inst, u"ED.R7", &v), 0);
  EXPECT_EQ(v, 41);

  struct Case {
    const char* last;  // null: no row
    int32_t rc;
    int64_t value;
  } cases[] = {{"4294967297", 0, 4294967297LL}, {nullptr, QO_SEQUENCE_NOEXIST, 0}};
  for (const Case& c : cases) {
    script.expect("SELECT \"ED\".R7.CURRVAL FROM dual");
    script.fail(8002, "sequence R7.CURRVAL is not yet defined in this session");
    script.expect("SELECT last_number FROM all_sequences WHERE sequence_owner = :owner AND sequence_name = :sequence");
    script.column("LAST_NUMBER", SQLT_NUM, 22, 0, -127);
    script.binds({":owner 1/4=ED; :sequence 1/4=R7"});  // the quotes gone
    if (c.last) script.row({c.last});
    EXPECT_EQ(store.sequence_get_currval(&inst, u"\"ED\".R7", &v), c.rc);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  script.expect("SELECT ED.R8.CURRVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  EXPECT_EQ(store.sequence_get_currval(&inst, u"ED.R8", &v), QO_SEQUENCE_NOEXIST);
}

// The shared-state manager's new ids (its codes 15 to 18) come from the admin schema's
// four generators, layer, registration and raster-column ids (22 to 24) from the VYR
// schema's whatever the admin schema; another kind is refused without a statement.
TEST_F(OraSequenceTest, EachObjectIdTypeDrawsFromItsGenerator) {
  inst.admin_schema = u"GIS";
  struct Case {
    int32_t id_type;
    const char* sequence;
  } cases[] = {{5, "VYR.LAYER_ID_GENERATOR"},
               {6, "VYR.TABLE_ID_GENERATOR"},
               {7, "VYR.RASTERCOLUMN_ID_GENERATOR"},
               {8, "GIS.STATE_ID_GENERATOR"},
               {9, "GIS.VERSION_ID_GENERATOR"},
               {10, "GIS.METADATA_ID_GENERATOR"},
               {11, "GIS.LOCATOR_ID_GENERATOR"}};
  int64_t next = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sequence);
    script.expect(("SELECT " + std::string(c.sequence) + ".NEXTVAL FROM dual").c_str());
    script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
    script.row({std::to_string(++next).c_str()});
    int64_t id = 0;
    EXPECT_EQ(store.object_id_get(&inst, c.id_type, &id), 0);
    EXPECT_EQ(id, next);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  int64_t id = 7;
  EXPECT_EQ(store.object_id_get(&inst, 12, &id), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(script.statements(), "");
}

TEST_F(OraSequenceTest, RecreateDropsWhatIsThereAndNamesFollowTheirObject) {
  script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE VYR.I5").c_str());
  script.fail(2289, "sequence does not exist");  // nothing to drop is fine
  script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE VYR.I5 INCREMENT BY 10 START WITH 7 NOCYCLE CACHE 100 ").c_str());
  script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON VYR.I5 TO PUBLIC").c_str());
  EXPECT_EQ(store.sequence_recreate(&inst, u"VYR.I5", 10, 7, 4294967295LL, false, 100), 0);
  script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE VYR.I5").c_str());
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(store.sequence_recreate(&inst, u"VYR.I5", 10, 7, 4294967295LL, false, 100), QO_NO_PERMISSIONS);
  EXPECT_EQ(script.faults(), "");

  EXPECT_EQ(sequence_text(OraSharedStateStore::fid_sequence_make_name(u"ED", 5)), "ED.I5");
  EXPECT_EQ(sequence_text(OraSharedStateStore::rowid_sequence_make_name(u"ED", 4000000000u)), "ED.R4000000000");
  EXPECT_EQ(sequence_text(OraSharedStateStore::raster_sequence_make_name(u"ED", 3, false)), "ED.VYR_RID_3");
  EXPECT_EQ(sequence_text(OraSharedStateStore::raster_sequence_make_name(u"ED", 3, true)), "ED.VYR_BID_3");
}


// Raster and band ids: one from the column's sequence; a missing one is made by the
// column's owner to start where the caller says, and refused to anyone else.
TEST_F(OraSequenceTest, RasterIdsComeFromTheColumnsSequenceWhichOnlyItsOwnerMakes) {
  QO_RASTERCOLUMN column{};
  std::u16string owner = u"ED", table = u"IMAGES";
  owner.copy(column.owner, owner.size());
  table.copy(column.table_name, table.size());
  column.rastercolumn_id = 3;
  inst.current_user = u"ED";
  static int64_t first = 0;
  const auto start = [](void*, const QO_RASTERCOLUMN*) { return first; };
  int64_t id = 0;

  script.expect("SELECT ED.VYR_RID_3.NEXTVAL FROM dual");
  script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
  script.row({"12"});
  EXPECT_EQ(store.raster_id_next(&inst, &column, 0, start, nullptr, &id), 0);
  EXPECT_EQ(id, 12);

  // Missing: made after the highest id in use; one made meanwhile by another connection
  // is taken as it is.
  struct Made {
    int create_ora;
    int32_t rc;
    int64_t id;
  } made[] = {{0, 0, 7}, {955, 0, 7}, {1031, QO_DB_IO_ERROR, 0}};
  for (const Made& m : made) {
    SCOPED_TRACE(m.create_ora);
    first = 7;
    script.expect("SELECT ED.VYR_BID_3.NEXTVAL FROM dual");
    script.fail(2289, "sequence does not exist");
    script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE ED.VYR_BID_3 INCREMENT BY 1 START WITH 7 NOCYCLE ").c_str());
    if (m.create_ora) script.fail(m.create_ora, "sequence answer");
    if (!m.create_ora) script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON ED.VYR_BID_3 TO PUBLIC").c_str());
    if (m.rc == 0) {
      script.expect("SELECT ED.VYR_BID_3.NEXTVAL FROM dual");
      script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
      script.row({"7"});
    }
    id = 0;
    EXPECT_EQ(store.raster_id_next(&inst, &column, 1, start, nullptr, &id), m.rc);
    EXPECT_EQ(id, m.id);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }

  // No start to give, or another user's column: nothing is made.
  first = 0;
  script.expect("SELECT ED.VYR_RID_3.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  EXPECT_EQ(store.raster_id_next(&inst, &column, 0, start, nullptr, &id), QO_FAILURE);
  inst.current_user = u"VYR";
  first = 7;
  script.expect("SELECT ED.VYR_RID_3.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  EXPECT_EQ(store.raster_id_next(&inst, &column, 0, start, nullptr, &id), QO_FAILURE);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraSequenceTest, OnlyTheOwnerDropsARasterColumnsSequence) {
  QO_RASTERCOLUMN column{};
  std::u16string owner = u"ED";
  owner.copy(column.owner, owner.size());
  column.rastercolumn_id = 3;
  inst.current_user = u"ED";
  struct Case {
    int ora;
    int32_t rc;
  } cases[] = {{0, 0}, {2289, 0}, {1031, QO_NO_PERMISSIONS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE ED.VYR_RID_3").c_str());
    if (c.ora) script.fail(c.ora, "sequence answer");
    EXPECT_EQ(store.raster_ids_drop(&inst, &column, 0), c.rc);
  }
  inst.current_user = u"VYR";
  EXPECT_EQ(store.raster_ids_drop(&inst, &column, 1), 0);  // nothing sent
  EXPECT_EQ(script.faults(), "");
}

// A binary layer's feature ids come from its own sequence I<layer>, not from its table's
// row ids: a draw takes NEXTVAL and the nine ids after it, a peek answers the next of
// them or CURRVAL + 1. The owner makes a missing one above
// the layer's highest feature id and not below its minimum id; another user is told
// there is none, and a layer of a DBMS geometry type has none to ask.
class OraLayerFidTest : public OraSequenceTest {
 protected:
  void SetUp() override {
    OraSequenceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"ED";
    inst.common.backend = services();
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    add_layer(6, 0x10000000, 1);
    add_layer(8, 0x1000000, 500);
    add_layer(9, QO_STORAGE_GEOMETRY_TYPE, 1);
  }
  void TearDown() override {
    db_layer_cache_free(&inst);
    OraSequenceTest::TearDown();
  }
  void add_layer(int32_t id, int32_t eflags, int32_t minimum_id) {
    QO_LAYER row{};
    row.layer_id = id;
    row.eflags = eflags;
    row.minimum_id = minimum_id;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"ED");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, (u"PLOTS" + vyr::core::widen(std::to_string(id))).c_str());
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  // A one-number answer (null: a NULL).
  void number(const char* sql, const char* column, const char* value) {
    script.expect(sql);
    script.column(column, SQLT_NUM, 22, 0, -127);
    script.row({value});
  }
};

TEST_F(OraLayerFidTest, FeatureIdsComeFromTheLayersOwnSequence) {
  // One value gives ten ids; the connection hands out the nine after it itself, and a
  // peek answers the next of them.
  int64_t id = 0;
  number("SELECT ED.I6.NEXTVAL FROM dual", "NEXTVAL", "31");
  for (int64_t want = 31; want <= 40; ++want) {
    EXPECT_EQ(store.layer_fid_next(&inst, 6, 1, &id), 0);
    EXPECT_EQ(id, want);
    if (want == 33) {
      EXPECT_EQ(store.layer_fid_next(&inst, 6, 0, &id), 0);
      EXPECT_EQ(id, 34);
    }
  }
  EXPECT_EQ(script.counts().executes, 1);
  number("SELECT ED.I6.NEXTVAL FROM dual", "NEXTVAL", "41");
  EXPECT_EQ(store.layer_fid_next(&inst, 6, 1, &id), 0);
  EXPECT_EQ(id, 41);
  // The layer's ids forgotten (emptied, say): the next one is drawn anew.
  store.layer_fids_forget(&inst, 6);
  number("SELECT ED.I6.NEXTVAL FROM dual", "NEXTVAL", "51");
  EXPECT_EQ(store.layer_fid_next(&inst, 6, 1, &id), 0);
  EXPECT_EQ(id, 51);
  // Without a block a peek reads the sequence's current value.
  number("SELECT ED.I8.CURRVAL FROM dual", "CURRVAL", "530");
  EXPECT_EQ(store.layer_fid_next(&inst, 8, 0, &id), 0);
  EXPECT_EQ(id, 531);
  EXPECT_EQ(script.faults(), "");
  script.reset();
  inst.fid_blocks.clear();

  // Missing: made by the owner above the highest feature id, the minimum id the floor.
  struct Missing {
    const char* what;
    int32_t layer;
    const char* highest;  // MAX(FID) of the feature table; null: an empty table
    const char* start;
  } missing[] = {{"above the highest feature id", 6, "40", "41"},
                 {"an empty feature table", 6, nullptr, "1"},
                 {"below the minimum id", 8, "40", "500"}};
  for (const Missing& m : missing) {
    SCOPED_TRACE(m.what);
    const std::string n = std::to_string(m.layer);
    script.expect(("SELECT ED.I" + n + ".NEXTVAL FROM dual").c_str());
    script.fail(2289, "sequence does not exist");
    number(("SELECT MAX(FID) FROM ED.F" + n).c_str(), "MAX(FID)", m.highest);
    script.expect(vyr::ora::testing::autonomous_ddl("CREATE SEQUENCE ED.I" + n + " INCREMENT BY 10 START WITH " +
                                                    m.start + " NOCYCLE ")
                      .c_str());
    script.expect(vyr::ora::testing::autonomous_ddl("GRANT SELECT ON ED.I" + n + " TO PUBLIC").c_str());
    number(("SELECT ED.I" + n + ".NEXTVAL FROM dual").c_str(), "NEXTVAL", m.start);
    id = 0;
    EXPECT_EQ(store.layer_fid_next(&inst, m.layer, 1, &id), 0);
    EXPECT_EQ(std::to_string(id), m.start);
    EXPECT_EQ(script.faults(), "");
    script.reset();
    inst.fid_blocks.clear();
  }

  // Another user's layer without its sequence: nothing is made.
  inst.current_user = u"VYR";
  script.expect("SELECT ED.I6.NEXTVAL FROM dual");
  script.fail(2289, "sequence does not exist");
  EXPECT_EQ(store.layer_fid_next(&inst, 6, 1, &id), QO_SEQUENCE_NOEXIST);
  // A layer of a DBMS geometry type keeps no feature ids of its own: nothing is asked.
  EXPECT_EQ(store.layer_fid_next(&inst, 9, 1, &id), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(script.faults(), "");
}

// A layer cleared of its ids loses its sequence too, when the session's user owns it:
// the drop runs in a block of its own, so the user's open transaction is not committed,
// and a sequence already gone is no failure.
TEST_F(OraLayerFidTest, TheOwnerDropsTheLayersSequenceInABlockOfItsOwn) {
  struct Drop {
    const char* what;
    const char16_t* user;
    int32_t layer;
    int ora;     // the drop's answer; -1: no drop is sent
    int32_t rc;
  } drops[] = {{"a binary layer's sequence", u"ED", 6, 0, 0},
               {"one already gone", u"ED", 8, 2289, 0},
               {"a layer of a DBMS geometry type (none was made)", u"ED", 9, 2289, 0},
               {"no right to drop it", u"ED", 6, 1031, QO_NO_PERMISSIONS},
               {"another failure", u"ED", 6, 4021, QO_DB_IO_ERROR},
               {"another user's layer", u"VYR", 6, -1, 0}};
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.what);
    inst.current_user = d.user;
    // The layer's rows go in the user's transaction, which is still open afterwards.
    script.expect("DELETE FROM VYR.LAYERS WHERE LAYER_ID = 6");
    ASSERT_EQ(db_execute_immediate(&inst, u"DELETE FROM VYR.LAYERS WHERE LAYER_ID = 6", 1, kExecDefault), 0);
    if (d.ora >= 0) {
      script.expect(vyr::ora::testing::autonomous_ddl("DROP SEQUENCE ED.I" + std::to_string(d.layer)).c_str());
      if (d.ora) script.fail(d.ora, "sequence answer");
    }
    EXPECT_EQ(store.layer_fids_drop(&inst, d.layer), d.rc);
    EXPECT_NE(script.session().find("transaction=open"), std::string::npos) << script.session();
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

}  // namespace
}  // namespace vyr::ora
