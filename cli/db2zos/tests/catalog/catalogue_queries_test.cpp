// z/OS's catalogue questions read SYSIBM: a sequence's increment by its bound owner and
// name (-400 and 0 without the sequence, -51 with the DBMS's error on a failure), and a
// constraint's existence by its table's creator, name and the constraint's name.
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "db2_scripted.h"
#include "catalog/db2_probes.h"
#include "layers/db2_layer_verify.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "shared_state/db2_sequences.h"
#include "shared_state/db2_store.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

// Each test starts on a connection opened as VYR, then queues the expected statement, its binds
// and its result before the call under test, which uses them up.
class Db2ZosCatalogue : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
};

TEST_F(Db2ZosCatalogue, ASequencesIncrementIsReadFromSysibmByItsBoundOwnerAndName) {
  auto& odbc = scripted_db2();
  struct Case {
    const char* name;
    // A null here still gives a result set with its column, only without a row, so "no such
    // sequence" is told apart from a refused query.
    const char* row;  // the increment found, or none
    bool fails;
    int rc;
    int32_t increment;
  } cases[] = {{"found", "5", false, 0, 5},
               {"no such sequence", nullptr, false, QO_SEQUENCE_NOEXIST, 0},
               {"the catalogue refuses", nullptr, true, QO_DB_IO_ERROR, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    odbc.expect("SELECT INCREMENT FROM   SYSIBM.SYSSEQUENCES WHERE  OWNER = ? AND NAME = ?");
    odbc.binds({"VYR", "STATE_ID_GENERATOR"});
    if (c.fails) {
      odbc.fail("42501", -551, "VYR does not have the privilege to read SYSIBM.SYSSEQUENCES");
    } else {
      odbc.column("INCREMENT", SQL_INTEGER, 10, 0, false);
      if (c.row) odbc.row({c.row});
    }
    // Starting at -1 proves that the call itself writes the 0 expected when the sequence is
    // missing or the read fails.
    int32_t increment = -1;
    // One dotted name goes in and two values are bound: VYR as the owner, STATE_ID_GENERATOR as
    // the name.
    EXPECT_EQ(vyr::db2::db_sequence_get_increment(inst_, u"VYR.STATE_ID_GENERATOR", &increment), c.rc);
    EXPECT_EQ(increment, c.increment);
    // The return code is only the general I/O error; DB2's own -551 has to survive in the
    // instance's error record.
    if (c.fails) EXPECT_EQ(inst_->common.xerr.dbms_code, -551);
  }
}

TEST_F(Db2ZosCatalogue, AConstraintIsFoundInSysibmByItsTablesCreatorAndName) {
  auto& odbc = scripted_db2();
  for (const char* count : {"1", "0"}) {
    SCOPED_TRACE(count);
    odbc.expect("SELECT COUNT(*) FROM SYSIBM.SYSTABCONST WHERE TBCREATOR = ? AND TBNAME = ? AND CONSTNAME = ? ");
    // The lookup is expected on the autonomous connection, not the primary one.
    odbc.on_connection(autonomous_);
    // The table is passed as GIS.PARCELS but bound as bare PARCELS, its creator being a bind of
    // its own.
    odbc.binds({"GIS", "PARCELS", "PARCELS_PK"});
    odbc.column("1", SQL_INTEGER, 10, 0, false);
    odbc.row({count});
    // The result is an answer, not an error code: 0 means no such constraint, whereas
    // db_index_exists below returns 0 when the index is there.
    EXPECT_EQ(vyr::db2::db_constraint_exists(inst_, u"GIS", u"GIS.PARCELS", u"PARCELS_PK"),
              std::string(count) == "1" ? vyr::db2::kDb2ConstraintExists : 0);
  }
}

TEST_F(Db2ZosCatalogue, AnIndexIsFoundByItsNameAndTableWhateverItsCreator) {
  auto& odbc = scripted_db2();
  struct Case {
    const char* name;
    const char* count;  // the count read, or none: the catalogue refuses
    int rc;
  } cases[] = {{"there", "1", 0}, {"not there", "0", QO_INDEX_NOEXIST}, {"the catalogue refuses", nullptr, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With no creator in the condition, a same-named index on a same-named table of another
    // creator counts too.
    odbc.expect("SELECT COUNT(*) FROM SYSIBM.SYSINDEXES WHERE NAME = ? AND TBNAME = ? ");
    odbc.on_connection(autonomous_);
    // The index name is bound first, although the call takes the table first.
    odbc.binds({"VER_STATE_IX", "VERSIONS"});
    if (c.count) {
      odbc.column("1", SQL_INTEGER, 10, 0, false);
      odbc.row({c.count});
    } else {
      odbc.fail("57011", -904, "SQL0904N  Unsuccessful execution caused by an unavailable resource.");
    }
    EXPECT_EQ(vyr::db2::db_index_exists(inst_, u"VERSIONS", u"VER_STATE_IX"), c.rc);
    if (!c.count) EXPECT_EQ(inst_->common.xerr.dbms_code, -904);
  }
}

TEST_F(Db2ZosCatalogue, ALayersTableTypeIsReadFromSysibmByItsUpperCasedCreatorAndName) {
  auto& odbc = scripted_db2();
  QO_LAYER layer{};
  // Owner and table are stored in lower case so that the binds GIS and ROADS show the
  // upper-casing.
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"gis");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"roads");
  struct Case {
    const char* type;  // the row's TYPE, or no row
    int rc;
    bool view;
  } cases[] = {{"V", 0, true}, {"T", 0, false}, {nullptr, QO_TABLE_NOEXIST, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "no row");
    odbc.expect("SELECT TYPE FROM SYSIBM.SYSTABLES WHERE CREATOR = ? AND NAME = ?");
    odbc.binds({"GIS", "ROADS"});
    odbc.column("TYPE", SQL_CHAR, 1, 0, false);
    if (c.type) odbc.row({c.type});
    // The flag starts as the opposite of what is expected, so a call that left it alone would
    // fail; without a row it must go from true to false.
    bool view = !c.view;
    EXPECT_EQ(vyr::db2::db_is_layer_a_view(inst_, layer, &view), c.rc);
    EXPECT_EQ(view, c.view);
  }
}

}  // namespace
