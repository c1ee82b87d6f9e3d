// A registered table's row-id column over the scripted client: added and numbered when
// missing, renumbered for duplicates, NULLs or values below 1, kept when unique and
// positive, an existing unique index on it accepted without a drop or a rename, the
// types refused; the numbering block's commit interval following AUTOCOMMIT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_layer_alter.h"
#include "registry/ora_row_range_block.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Declared by hand here; SetUp stores the returned pointer in inst.common.backend before any test
// runs.
vyr::common::BackendServices* services();
}

namespace ora_rowid_column_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

const char* kDescribe = "SELECT t.OBJECTID FROM GIS.ROADS t";
// The 12 in the index name is the registration id set in SetUp. The trailing space matters: the
// history table test appends a storage clause straight after it, giving "(OBJECTID) TABLESPACE
// ARCH".
const char* kIndex = "CREATE UNIQUE INDEX R12_vyr_rowid_uk on GIS.ROADS (OBJECTID) ";
const char* kMin = "SELECT MIN(OBJECTID) FROM GIS.ROADS";
const char* kNotNull = "ALTER TABLE GIS.ROADS MODIFY (OBJECTID NOT NULL)";

// Holds one registration, GIS.ROADS with id 12 and row-id column OBJECTID, and helpers that script
// the statements the tests share. Helpers must be called in the order the code under test sends
// its statements.
class OraRowidColumnTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    // inst keeps only a pointer to this member, so a test can change config later, as the refusal
    // test does with int64types, and the instance sees it.
    config = DB_SERVER_CONFIG{};
    inst.config = &config;
    reg.registration_id = 12;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  }
  // Scripts the probe that tells whether the column exists and what it looks like. The size stays
  // 22 whatever the type, so cases differ only in type, precision, scale and nullability.
  void describe(int type, int precision, int scale, bool nullable) {
    script.expect(kDescribe);
    script.column("OBJECTID", type, 22, precision, scale, nullable);
  }
  void minimum(const char* value) {
    script.expect(kMin);
    // Precision 0 with scale -127 is how Oracle describes a NUMBER without declared precision,
    // which is what an aggregate such as MIN returns.
    script.column("MIN(OBJECTID)", SQLT_NUM, 22, 0, -127);
    script.row({value});
  }
  // The numbering block the connection's AUTOCOMMIT asks for, run as it is written.
  void numbering(int32_t autocommit) {
    // The expected text comes from the builder itself, so this proves that the block is sent and
    // with which autocommit, not that its text is right. The builder allocates the block and the
    // caller must release it with free.
    VYRWCHAR* block = nullptr;
    ASSERT_EQ(db_make_row_range_update_block(&inst, &reg, autocommit, 0, nullptr, kRangeBlockTable, &block), 0);
    script.expect(vyr::core::narrow(block).c_str());
    std::free(block);
  }
  DB_SERVER_CONFIG config;
  DB_REGINFO reg{};
};

TEST_F(OraRowidColumnTest, TheColumnIsAddedNumberedMadeNotNullAndIndexedLast) {
  // The interval is not a fixed multiple of AUTOCOMMIT: 100 gives 2500, 1000 gives 10000, and 0
  // still gives 100000.
  const struct {
    int32_t autocommit;
    const char* interval;
  } cases[] = {{0, "100000"}, {100, "2500"}, {1000, "10000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autocommit);
    // The connection's setting and the value handed to numbering() must be the same, or the
    // scripted block would differ from the one sent.
    DB_trans_set_autocommit(&inst, c.autocommit);
    script.expect(kDescribe);
    // ORA-00904 on the probe is what stands for a missing column, and leads to the ADD.
    script.fail(904, "ORA-00904: \"T\".\"OBJECTID\": invalid identifier");
    vyr::ora::testing::not_oracle().insert(kDescribe);
    script.expect("ALTER TABLE GIS.ROADS ADD OBJECTID INTEGER NULL");
    VYRWCHAR* block = nullptr;
    ASSERT_EQ(db_make_row_range_update_block(&inst, &reg, c.autocommit, 0, nullptr, kRangeBlockTable, &block), 0);
    // The interval is checked as literal text because numbering() compares the builder only with
    // itself and would accept a wrong interval on both sides.
    EXPECT_NE(vyr::core::narrow(block).find(std::string("commit_interval INTEGER := ") + c.interval + ";"),
              std::string::npos);
    std::free(block);
    numbering(c.autocommit);
    // Rows that were there before the ADD hold NULL until the block has numbered them, so NOT NULL
    // can only follow it.
    script.expect(kNotNull);
    script.expect(kIndex);
    EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, nullptr), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  DB_trans_set_autocommit(&inst, 0);
}

TEST_F(OraRowidColumnTest, ExistingValuesAreKeptOrRenumbered) {
  // The unique index is tried first, as the test for duplicates. With 1452 the minimum is never
  // read: the rows are numbered and the index is tried again. A minimum of "0" leads to
  // renumbering with the index already in place.
  const struct {
    const char* what;
    bool nullable;
    int index_failure;  // Oracle's code of the first CREATE UNIQUE INDEX
    const char* min;
    int not_null_failure;
    bool renumbered;
  } cases[] = {
      {"unique positive values kept", false, 0, "5", 0, false},
      {"duplicates renumbered, indexed after", false, 1452, nullptr, 0, true},
      {"values below 1 renumbered", false, 0, "0", 0, true},
      {"NULLs renumbered", true, 0, "1", 2296, true},
      {"nullable without NULLs made NOT NULL", true, 0, "1", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    describe(SQLT_NUM, 38, 0, c.nullable);
    script.expect(kIndex);
    if (c.index_failure) script.fail(c.index_failure, "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
    if (c.min) minimum(c.min);
    // MIN skips NULLs and a unique index admits them, so a minimum of "1" does not rule them out.
    // Only the NOT NULL change does: 2296 means NULLs exist, and the rows are then numbered.
    if (c.min && c.min[0] != '0' && c.nullable) {
      script.expect(kNotNull);
      if (c.not_null_failure) script.fail(c.not_null_failure, "ORA-02296: cannot enable - null values found");
    }
    if (c.renumbered) numbering(0);
    // After numbering, a nullable column gets the NOT NULL change, here for the second time
    // because the first attempt failed with 2296.
    if (c.renumbered && c.nullable) script.expect(kNotNull);
    // Only a failed first attempt is repeated; an index that was created stays through the
    // renumbering.
    if (c.index_failure) script.expect(kIndex);
    EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, nullptr), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// An index on the column under another name: a unique one serves as it stands (a
// primary key keeps its constraint), a non-unique one is dropped and the index made.
TEST_F(OraRowidColumnTest, AnExistingUniqueIndexServesWithoutADropOrARename) {
  const char* indexes =
      "SELECT ind.index_name, ind.uniqueness, col.column_name FROM all_indexes ind, all_ind_columns col WHERE "
      "ind.table_owner = :owner_name and ind.table_name = :table_name and ind.index_name = col.index_name and "
      "ind.table_owner = col.table_owner and ind.table_name = col.table_name and ind.index_type not like 'FUNCTION%' "
      "ORDER BY ind.index_name, col.column_position";
  for (const char* uniqueness : {"UNIQUE", "NONUNIQUE"}) {
    SCOPED_TRACE(uniqueness);
    describe(SQLT_NUM, 38, 0, false);
    script.expect(kIndex);
    // ORA-01408 says that the column list is indexed but not by which index or whether it is
    // unique, hence the catalog query that follows.
    script.fail(1408, "ORA-01408: such column list already indexed");
    script.expect(indexes);
    // The number after the slash is the value's length in bytes at two per character: GIS gives 6
    // and ROADS gives 10.
    script.binds({":owner_name 1/6=GIS; :table_name 1/10=ROADS"});
    script.row({"ROADS_PK", uniqueness, "OBJECTID"});
    if (std::string(uniqueness) == "NONUNIQUE") {
      script.expect("drop index GIS.ROADS_PK");
      script.expect(kIndex);
    }
    // Both paths go on to the minimum check, since a unique index does not show that the values
    // are positive.
    minimum("1");
    EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, nullptr), 0);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A history table's index takes the storage of its keyword's archive set when DBTUNE has
// one, else the keyword's own; a keyword with neither is refused before the index.
TEST_F(OraRowidColumnTest, AHistoryTablesIndexTakesTheArchiveSetOrTheKeywordsOwn) {
  const char* read =
      "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
      "keyword = :default_keyword";
  // Builds the expected bind text with the length in bytes at two per character, so
  // GIS_KW_ARCHIVE, 14 characters, becomes "1/28=GIS_KW_ARCHIVE".
  const auto bound = [](const char* name, const std::string& value) {
    return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
  };
  // The query also returns DEFAULTS rows, and these do not count as finding the keyword. In the
  // second case the archive read yields only DEFAULTS, so GIS_KW is read and gives TABLESPACE GIS;
  // in the third both reads yield only DEFAULTS and the call fails.
  const struct {
    const char* what;
    std::vector<std::vector<const char*>> archive_rows, own_rows;
    bool reads_own;
    const char* storage;
    int rc;
  } cases[] = {
      {"an archive set", {{"GIS_KW_ARCHIVE", "B_INDEX_ROWID", "TABLESPACE ARCH"}}, {}, false, "TABLESPACE ARCH", 0},
      {"the keyword's own", {{"DEFAULTS", "B_STORAGE", "PCTFREE 0"}},
       {{"GIS_KW", "B_INDEX_ROWID", "TABLESPACE GIS"}}, true, "TABLESPACE GIS", 0},
      {"neither", {{"DEFAULTS", "B_STORAGE", "PCTFREE 0"}}, {{"DEFAULTS", "B_STORAGE", "PCTFREE 0"}}, true, nullptr,
       QO_DBTUNE_KEYWORD_NOTFOUND},
  };
  vyr::core::wcopy(reg.config_keyword, DB_REGINFO_NAME_LEN, u"GIS_KW");
  reg.object_flags = 0x100000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case uses the same keyword, so rows cached by the previous case could answer in place
    // of the scripted reads.
    vyr::common::db_dbtune_cache_free(&inst);
    describe(SQLT_NUM, 38, 0, false);
    script.expect(read);
    script.binds({bound(":upper_lyr_keyword", "GIS_KW_ARCHIVE"), bound(":default_keyword", "DEFAULTS")});
    for (const auto& r : c.archive_rows) script.row(r);
    if (c.reads_own) {
      script.expect(read);
      script.binds({bound(":upper_lyr_keyword", "GIS_KW"), bound(":default_keyword", "DEFAULTS")});
      for (const auto& r : c.own_rows) script.row(r);
    }
    // A null storage marks the refused case, where neither the index nor the minimum statement may
    // be sent.
    if (c.storage) script.expect((std::string(kIndex) + c.storage).c_str());
    if (c.storage) minimum("5");
    EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, nullptr), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  vyr::common::db_dbtune_cache_free(&inst);
}

// A table holding a spatial type: an empty record is read by the table's name first; a
// registration with a row-id column is left alone; else OBJECTID is added and kept by
// the system, on a versioned registration's adds table too.
TEST_F(OraRowidColumnTest, ASpatialTypeTableGetsTheRowidColumnItsRegistrationLacks) {
  // What the hook should answer and the name it was asked for. It travels through server_context
  // because a lambda used as a plain function pointer cannot capture.
  struct Stored {
    int rc;
    int32_t flags;
    std::u16string asked;
  };
  // Bit 0x1 marks a registration that already has its row-id column. Without it the call adds 0x3
  // and keeps the other bits, so 0 becomes 0x3 and 0x8 becomes 0xb. A refused adds table still
  // leaves 0xb, as the main table was finished first.
  const struct {
    const char* what;
    bool empty;         // the caller's record is empty: the hook answers
    int hook_rc;
    int32_t flags;      // the registration's object flags
    int adds_ora;       // -1: no adds table statement
    int rc;
    int32_t want_flags;
  } cases[] = {
      {"a stored registration with its row-id column", true, 0, 0x1, -1, 0, 0x1},
      {"a failing registration read", true, QO_DB_IO_ERROR, 0, -1, QO_DB_IO_ERROR, 0},
      {"a stored registration without one", true, 0, 0, -1, 0, 0x3},
      {"a given record with one", false, 0, 0x3, -1, 0, 0x3},
      {"a versioned registration", false, 0, 0x8, 0, 0, 0xb},
      {"a versioned registration whose adds table refuses", false, 0, 0x8, 1031, QO_NO_PERMISSIONS, 0xb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stored stored{c.hook_rc, c.flags, {}};
    inst.common.hooks.server_context = &stored;
    inst.common.hooks.registration_by_name_hook = [](void* ctx, const VYRWCHAR* name, DB_REGINFO* r) -> int {
      auto* st = static_cast<Stored*>(ctx);
      // Recorded before the failure return, so the name is checked for a failing read too.
      st->asked = name;
      if (st->rc) return st->rc;
      r->registration_id = 12;
      vyr::core::wcopy(r->owner, DB_REGINFO_NAME_LEN, u"GIS");
      vyr::core::wcopy(r->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
      r->object_flags = st->flags;
      return 0;
    };
    DB_REGINFO r{};
    if (!c.empty) {
      r = reg;
      // Cleared so that the later check on "OBJECTID" proves that the call filled the name in.
      r.rowid_column[0] = 0;
      r.object_flags = c.flags;
    }
    // An existing OBJECTID that is unique and positive is scripted, so no ADD or numbering is
    // expected on the main table.
    if (!(c.flags & 0x1) && !c.hook_rc) {
      describe(SQLT_NUM, 38, 0, false);
      script.expect(kIndex);
      minimum("1");
    }
    if (c.adds_ora >= 0) {
      script.expect("ALTER TABLE GIS.A12 ADD (OBJECTID  NUMBER(38,0) NULL) ");
      if (c.adds_ora) script.fail(c.adds_ora, "ORA-01031: insufficient privileges");
    }
    EXPECT_EQ(db_spatial_type_table_add_rowid(&inst, u"GIS.ROADS", u"GIS.A12", &r), c.rc);
    EXPECT_EQ(r.object_flags, c.want_flags);
    // For a record that was already filled in, the empty string shows that the hook was not
    // called.
    EXPECT_EQ(stored.asked, c.empty ? u"GIS.ROADS" : u"");
    if (!c.hook_rc && !(c.flags & 0x1)) EXPECT_EQ(vyr::core::narrow(r.rowid_column), "OBJECTID");
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // stored lived inside the loop body, so the hook and its context must not outlast the loop.
  inst.common.hooks.registration_by_name_hook = nullptr;
  inst.common.hooks.server_context = nullptr;
}

// Only the probe is scripted for the type cases, so the refusal has to come from the description
// alone. Precision 4 holds at most 9999, which fits 16 bits and is too narrow for a row id.
TEST_F(OraRowidColumnTest, UnsuitableColumnsAndNamesAreRefusedBeforeAnyChange) {
  const struct {
    const char* what;
    int type, precision, scale;
    int int64types;
    int rc;
  } cases[] = {
      {"a string", SQLT_CHR, 0, 0, 0, QO_INVALID_COLUMN_TYPE},
      {"a 16-bit integer", SQLT_NUM, 4, 0, 0, QO_INVALID_COLUMN_TYPE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config.int64types = c.int64types;
    describe(c.type, c.precision, c.scale, false);
    EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, nullptr), c.rc);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  // The column name goes into the statement text, not into a bind, so it must be refused before
  // the probe; no statement is scripted here.
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"ID); DROP TABLE X; --");
  EXPECT_EQ(DB_registered_table_add_rowid_column(&inst, &reg, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_rowid_column_test
