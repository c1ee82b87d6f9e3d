// Archiving removed. In place: the edit view, the archive keys, the past versions, the
// keys without the to-date, the UUID indexes, the archive columns and their registry rows
// and the registration's flag go in one unit of work, so a failure there rolls the table
// back with its history; the table is reorganised, then its row-id index is made unique
// again and its lock table dropped; the catalogue row goes last. A history table keeps
// its rows: only the catalogue row goes. An open client transaction is refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/db2_instance.h"
#include "db2_open_fixture.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace db2_archive_removal_test {

using db2test::scripted_db2;

constexpr int32_t kFlags = 0x1 | 0x2 | 0x40000;
// A history registration of id 0: archived in place.
const DB_REGINFO kInPlace{};

int32_t by_id(void*, int64_t id, DB_REGINFO* out) {
  if (id != 14) return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 14;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"GISDB");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  vyr::core::wcopy(out->imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  out->object_flags = kFlags;
  out->minimum_id = 1;
  return 0;
}

// GID is the table's UUID column.
DB_COLUMN_REGINFO g_columns[2];
int32_t columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  g_columns[0] = DB_COLUMN_REGINFO{};
  g_columns[1] = DB_COLUMN_REGINFO{};
  vyr::core::wcopy(g_columns[0].column_name, DB_COLREG_COLUMN_LEN, u"OBJECTID");
  vyr::core::wcopy(g_columns[1].column_name, DB_COLREG_COLUMN_LEN, u"GID");
  g_columns[1].object_flags = 0x100;
  *out = g_columns;
  *count = 2;
  return 0;
}
void release(int16_t, DB_COLUMN_REGINFO*) {}

class Db2ArchiveRemoval : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("OWNER", u"owner");
    inst_->clock_read = 1;
    inst_->clock_offset = 0;
    inst_->common.hooks.registration_by_id_hook = by_id;
    inst_->common.hooks.column_defs_hook = columns;
    inst_->common.hooks.column_defs_release = release;
  }
  void ddl(const char* sql) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
  }
  void key_count(const std::string& sql) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().binds({"OWNER", "ROADS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({"0"});
  }
  void catalogue_delete() {
    scripted_db2().expect("call VYR.vyr_archives_del (?,?,?)");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"14", "<out>", "<out>"});
    scripted_db2().output(2, "0");
    scripted_db2().output(3, "");
  }
};

TEST_F(Db2ArchiveRemoval, InPlaceTheHistoryGoesInOneUnitOrNotAtAll) {
  const std::string keyed =
      " SELECT COUNT(*)  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
      "AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";
  enum Fail { kPastVersions, kColumns, kReorg, kRowidIndex, kNone };
  for (int fail_at : {kPastVersions, kColumns, kReorg, kRowidIndex, kNone}) {
    SCOPED_TRACE(fail_at);
    const size_t mark = scripted_db2().transactions().size();
    ddl("DROP VIEW OWNER.ROADS_EVW");
    for (const char* t : {"NVV14_INSERT", "NVV14_UPDATE", "NVV14_DELETE"}) {
      ddl(("DROP TRIGGER OWNER." + std::string(t)).c_str());
      scripted_db2().fail("42704", -204, "an undefined name");
    }
    ddl("DROP INDEX OWNER.kwx_ct1_14");
    ddl("ALTER TABLE OWNER.ROADS DROP CONSTRAINT kwx_ct2_14");
    ddl("ALTER TABLE OWNER.ROADS DROP CONSTRAINT kwx_ct3_14");
    ddl("DELETE FROM OWNER.ROADS WHERE KWX_TO_DATE < TIMESTAMP '9999-12-31 23:59:59.000000'");
    const std::string primary = std::to_string(primary_);
    if (fail_at == kPastVersions) {
      scripted_db2().fail("57011", -964, "log full");
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
      EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + primary + ";");
      continue;
    }
    key_count(keyed + "'P' ");
    key_count(keyed + "'U' ");
    key_count(" SELECT COUNT(*)  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON ( "
              "si.INDSCHEMA = so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
              "si.UNIQUERULE = 'U'  AND so.CONSTNAME IS NULL ");
    ddl("DROP INDEX OWNER.UUID_14");
    scripted_db2().fail("42704", -204, "an undefined name");
    ddl("CREATE INDEX OWNER.UUID_14 ON OWNER.ROADS(GID)");
    ddl("ALTER TABLE OWNER.ROADS DROP KWX_FROM_DATE DROP KWX_TO_DATE DROP KWX_ARCHIVE_OID");
    if (fail_at == kColumns) {
      scripted_db2().fail("42893", -478, "a dependent object");
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
      EXPECT_EQ(scripted_db2().transactions().substr(mark), "rollback " + primary + ";");
      continue;
    }
    for (const char* c : {"KWX_FROM_DATE", "KWX_TO_DATE", "KWX_ARCHIVE_OID"}) {
      ddl("call VYR.vyr_delete_colreg (?,?,?,?,?,?)");
      scripted_db2().binds({"GISDB", "ROADS", "OWNER", c, "<out>", "<out>"});
      scripted_db2().output(5, "0");
      scripted_db2().output(6, "");
    }
    // The registration neither archives nor names an edit view any more.
    ddl("call VYR.vyr_update_registr (?,?,?,?,?,?,?,?,?)");
    scripted_db2().binds({"14", "OBJECTID", "<null>", std::to_string(kFlags & ~0x40000), "<null>", "1", "<null>",
                          "<out>", "<out>"});
    scripted_db2().output(8, "0");
    scripted_db2().expect("call VYR.vyr_upd_lastMod (?,?,?,?,?) ");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"TABLE_REGISTRY", "<now>", "<out>", "<out>", "<out>"});
    scripted_db2().output(3, "2027-01-02-05.00.01.000000");
    scripted_db2().output(4, "0");
    ddl("CALL SYSPROC.ADMIN_CMD('REORG TABLE OWNER.ROADS')");
    if (fail_at == kReorg) {
      scripted_db2().fail("57016", -668, "the table is not available");
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0) << "and the catalogue row stays";
      continue;
    }
    ddl("DROP INDEX OWNER.R14_RK1");
    ddl("CREATE UNIQUE INDEX OWNER.R14_RK1 ON OWNER.ROADS (OBJECTID)");
    if (fail_at == kRowidIndex) {
      scripted_db2().fail("23505", -603, "duplicate values");
      EXPECT_LT(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
      continue;
    }
    ddl("DROP TABLE OWNER.L14");
    catalogue_delete();
    ASSERT_EQ(DB_archive_delete(inst_, 14, &kInPlace, 0), 0);
    // The first unit ends with the registry row (its stamp on the autonomous connection),
    // then the reorganisation and the second unit commit; the catalogue row last.
    const std::string p = "commit " + primary + ";", a = "commit " + std::to_string(autonomous_) + ";";
    EXPECT_EQ(scripted_db2().transactions().substr(mark), p + a + a + p + p + p + a + a);
  }
}

TEST_F(Db2ArchiveRemoval, AHistoryTableKeepsItsRowsAndAnOpenTransactionIsRefused) {
  DB_REGINFO history{};
  history.registration_id = 15;
  catalogue_delete();
  EXPECT_EQ(DB_archive_delete(inst_, 14, &history, 0), 0);

  inst_->user_transaction = 1;
  EXPECT_EQ(DB_archive_delete(inst_, 14, &kInPlace, 0), QO_TRANS_IN_PROGRESS);
  EXPECT_EQ(DB_archive_delete(inst_, 14, &history, 0), QO_TRANS_IN_PROGRESS);
  inst_->user_transaction = 0;
}

}  // namespace db2_archive_removal_test
