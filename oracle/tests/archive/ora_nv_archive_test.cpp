// Archiving in place over the scripted client: the statements that turn it on and off,
// in order, with what each answer does to the rest.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "archive/ora_archive.h"
#include "versioning/ora_states.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

DB_REGINFO nv_roads() {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  return r;
}

DB_REGINFO g_registration;
int32_t nv_registration_of(void*, int64_t, DB_REGINFO* out) {
  *out = g_registration;
  return 0;
}

int32_t columns_of(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* records = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  vyr::core::wcopy(records[0].column_name, DB_COLREG_COLUMN_LEN, u"OBJECTID");
  records[0].object_flags = DB_COLREG_ROWID;
  vyr::core::wcopy(records[1].column_name, DB_COLREG_COLUMN_LEN, u"GLOBALID");
  records[1].object_flags = 0x100;
  *out = records;
  *count = 2;
  return 0;
}
void columns_release(int16_t, DB_COLUMN_REGINFO* records) { std::free(records); }

// The scripted database of one table: it answers every statement of the conversion, a
// failure where a case asks for one, and keeps the order they came in.
class OraNvArchiveTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
    inst.dbms_release = 15;
    g_registration = nv_roads();
    DB_INSTANCE_HOOKS& h = inst.common.hooks;
    h.registration_by_id_hook = nv_registration_of;
    h.column_defs_hook = columns_of;
    h.column_defs_release = columns_release;
    install_model();
  }
  // A reset drops the model: made again after each.
  void install_model() {
    script.model(
        [this](const std::string& sql, std::vector<std::string>* columns) {
          if (sql == "SELECT SYSDATE FROM DUAL " || (scripted_describe && sql == "SELECT * FROM \"GIS\".\"ROADS\"") ||
              sql.find("TULO PLK_1 ") != std::string::npos ||
              sql.rfind("SELECT table_name,column_name,diminfo", 0) == 0 ||
              sql.rfind("INSERT INTO USER_SDO_GEOM_METADATA", 0) == 0 ||
              sql.find("FROM VYR.vyr_xml_columns") != std::string::npos || sql == "SELECT * FROM GIS.F21" ||
              sql.rfind("SELECT fid FROM GIS.F7", 0) == 0 || sql.rfind("SELECT numofpts", 0) == 0 ||
              sql.rfind("SELECT points FROM GIS.F7", 0) == 0)
            return false;
          if (sql.rfind("SELECT ai.index_name", 0) == 0 || sql.rfind("SELECT aic.column_name", 0) == 0)
            *columns = {"NAME"};
          else if (sql.rfind("select ac.constraint_name", 0) == 0)
            *columns = {"CONSTRAINT_NAME", "KIND"};
          else if (sql.rfind("SELECT ac.owner", 0) == 0)
            *columns = {"OWNER", "TABLE_NAME", "CONSTRAINT_NAME"};
          else if (sql.rfind("SELECT * FROM", 0) == 0 && !archived)
            *columns = table_columns;
          else if (sql.rfind("SELECT * FROM", 0) == 0)
            *columns = {"OBJECTID", "NAME", "GLOBALID", "KWX_FROM_DATE", "KWX_TO_DATE", "KWX_ARCHIVE_OID"};
          else if (sql.rfind("SELECT archiving_regid", 0) == 0)
            *columns = {"ARCHIVING_REGID", "HISTORY_REGID", "FROM_DATE", "TO_DATE", "ARCHIVE_DATE", "ARCHIVE_FLAGS"};
          else if (sql.rfind("SELECT uic.index_name", 0) == 0)
            *columns = {"INDEX_NAME", "COLUMN_NAME", "UNIQUENESS", "ITYP_OWNER", "ITYP_NAME", "PARAMETERS"};
          else if (sql.find("user_constraints") != std::string::npos)
            *columns = {"SEARCH_CONDITION", "CONSTRAINT_NAME"};
          else if (sql.find("_tab_privs") != std::string::npos)
            *columns = {"GRANTEE", "PRIVILEGE", "GRANTABLE"};
          else if (sql.find("FROM dual") != std::string::npos)
            *columns = {"UTC", "LOCAL"};
          else if (sql.rfind("select srid, properties from", 0) == 0)
            *columns = {"SRID", "PROPERTIES"};
          else if (sql.rfind("SELECT ROWIDTOCHAR(", 0) == 0)
            *columns = {"ROW_ID VARCHAR2(18)", "VYR_STATE_ID NUMBER(38,0)"};
          return true;
        },
        [this](vyr::oci::ScriptedCall& call) {
          if (call.describe_only) return;
          sent.push_back(call.sql);
          const std::string& s = call.sql;
          if (s.find(":kwx_from_date") != std::string::npos) bound[s] = call.value(":KWX_FROM_DATE");
          if (s.find(":max_date") != std::string::npos) bound[s] = call.value(":MAX_DATE");
          if (s.find("archive.archive_date") != std::string::npos) bound["archive_date"] = call.value(":ARCHIVE_DATE");
          if (s.find("CURSOR archiving_cursor") != std::string::npos) {
            bound["archiving_time"] = call.value(":ARCHIVING_TIME");
            bound["source"] = call.value(":SOURCE_STATE_ID") + "/" + call.value(":SOURCE_LINEAGE_NAME");
            bound["block"] = s;
          }
          if (s.find("layers_util.update_layer_extent") != std::string::npos)
            bound["extent"] = call.value(":NEW_MINX") + " " + call.value(":NEW_MAXY");
          if (s.find("st_geom_cols_util") != std::string::npos)
            bound["st"] = call.value(":TABLE_NAME") + " " + call.value(":SRID") + " " + call.value(":PROPERTIES");
          if (s.find("update_registered_column") != std::string::npos)
            bound["column"] = call.value(":COLUMN_NAME") + " " + call.value(":OBJECT_FLAGS") + " " +
                              call.value(":OBJECT_ID");
          if (s.rfind("DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name", 0) == 0)
            bound["sdo_delete"] = call.value(":TABLE_NAME") + " " + call.value(":COLUMN_NAME");
          if (s.find("registration.object_flags") != std::string::npos) {
            flags.push_back(call.value(":OBJECT_FLAGS"));
            bound["imv_view_name"] = call.value(":IMV_VIEW_NAME");
          }
          auto starts = [&](const char* p) { return s.rfind(p, 0) == 0; };
          // The table carries the archive columns once they are added, the catalogue its
          // row once it is written.
          if (starts("ALTER TABLE GIS.ROADS ADD (kwx_from_date")) archived = true;
          if (starts("SELECT archiving_regid") && catalogue_row) call.rows = {{"12", "12", "KWX_FROM_DATE", "KWX_TO_DATE", "0", "0"}};
          if (row_answer) row_answer(s, call);
          // A pipe the model holds is empty.
          if (s.find("DBMS_PIPE.RECEIVE_MESSAGE") != std::string::npos) call.output(":PIPE_RESULT", "1");
          if (s == fail_on || (!fail_prefix.empty() && s.rfind(fail_prefix, 0) == 0))
            call.error = fail_code, call.error_message = "ORA-" + std::to_string(fail_code) + ": scripted";
          else if (starts("SELECT ai.index_name")) call.rows = {{"ROADS_NAME_UK"}};
          else if (starts("SELECT aic.column_name")) call.rows = {{"NAME"}, {"KWX_TO_DATE"}};
          else if (starts("DROP index GIS.ROADS_NAME_UK")) call.error = 2429, call.error_message = "ORA-02429";
          else if (starts("select ac.constraint_name")) call.rows = {{"ROADS_NAME_UK", "1"}};
          else if (s == "ALTER TABLE GIS.ROADS DROP CONSTRAINT ROADS_NAME_UK")
            call.error = 2273, call.error_message = "ORA-02273: this unique/primary key is referenced";
          else if (starts("SELECT ac.owner")) call.rows = {{"GIS", "TRIPS", "TRIPS_ROAD_FK"}};
          else if (starts("select srid, properties from")) call.rows = {{"4326", "1"}};
          else if (starts("update GIS.ROADS set kwx_archive_oid = rownum")) call.row_count = 5;
          else if (s.find("insert_archive") != std::string::npos && catalogue_exists)
            call.output(":SQL_CODE", "-20218");
          else if (s.find(":sql_code") != std::string::npos || s.find(":SQL_CODE") != std::string::npos)
            call.output(":SQL_CODE", "0");
        },
        true);
  }
  // The statements sent, one a line, the long ones cut to their start.
  std::string sent_list() const {
    std::string out;
    for (const std::string& s : sent) out += (s.size() > 110 ? s.substr(0, 110) + "..." : s) + "\n";
    return out;
  }
  // The DBMS's clock, asked for the registry's change stamp.
  void clock() {
    script.expect("SELECT SYSDATE FROM DUAL ");
    script.column("SYSDATE", SQLT_DAT, 7);
    script.row({"2040-06-30 14:00:00"});
  }
  bool sent_has(const std::string& text) const {
    for (const std::string& s : sent)
      if (s == text) return true;
    return false;
  }
  std::vector<std::string> sent;
  std::map<std::string, std::string> bound;
  std::vector<std::string> flags;  // the object flags of each registration write
  std::string fail_on, fail_prefix;  // the statement that fails, or its start
  int fail_code = 0;
  bool catalogue_exists = false;
  // A case's own answers to the statements the model takes.
  std::function<void(const std::string&, vyr::oci::ScriptedCall&)> row_answer;
  std::vector<std::string> table_columns = {"OBJECTID", "NAME", "GLOBALID"};  // before archiving
  bool archived = false;       // the table holds the archive columns
  bool scripted_describe = false;  // the table's describe is the case's script, not the model's
  bool catalogue_row = false;  // the catalogue holds its row
};

// The conversion in order: leftovers of an earlier attempt removed, the archive columns,
// the rows stamped (UTC) and numbered under an exclusive lock, the id sequence and its
// trigger, the version indexes, every unique key with KWX_TO_DATE (a foreign key that a
// CASCADE drops named in the log), the global-id index, the catalogue row, the
// registration, the edit view with its triggers and exactly the table's grants. Every
// object the conversion makes is qualified with the table's owner.
TEST_F(OraNvArchiveTest, EnablingConvertsTheTableInOrder) {
  DB_REGINFO r = nv_roads();
  clock();
  ASSERT_EQ(DB_archive_create_history(&inst, &r, u"", nullptr, nullptr, 2224670400LL), 0);
  EXPECT_EQ(sent_list(),
            "SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM VYR.VYR_archive...\n"
            "ALTER TABLE GIS.ROADS DROP COLUMN kwx_from_date\n"
            "ALTER TABLE GIS.ROADS DROP COLUMN kwx_to_date\n"
            "ALTER TABLE GIS.ROADS DROP COLUMN kwx_archive_oid\n"
            "DROP SEQUENCE GIS.sync_id_seq_12\n"
            "DROP TRIGGER GIS.kwx_archive_tr12\n"
            "DROP INDEX GIS.R12_VYR_ROWID_UK\n"
            "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ reg_column.table_na...\n"
            "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ reg_column.table_na...\n"
            "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ reg_column.table_na...\n"
            "DROP TRIGGER GIS.NVV12_INSERT\n"
            "DROP TRIGGER GIS.NVV12_UPDATE\n"
            "DROP TRIGGER GIS.NVV12_DELETE\n"
            "DROP VIEW GIS.ROADS_EVW \n"
            "BEGIN /* Wendal plsql */ VYR.archive_util.delete_archive (:archiving_regid); :sql_code := VYR.vyr_util.QO_SUCC...\n"
            "ALTER TABLE GIS.ROADS ADD (kwx_from_date timestamp(6) default sys_extract_utc(systimestamp) not null,kwx_to_da...\n"
            "lock table GIS.ROADS in exclusive mode\n"
            "UPDATE GIS.ROADS SET kwx_from_date = :kwx_from_date \n"
            "update GIS.ROADS set kwx_archive_oid = rownum\n"
            "CREATE SEQUENCE GIS.sync_id_seq_12 START WITH 6 INCREMENT BY 1 NOCACHE NOCYCLE\n"
            "CREATE OR REPLACE TRIGGER GIS.kwx_archive_tr12 BEFORE INSERT ON GIS.ROADS FOR EACH ROW DECLARE BEGIN IF :NEW.k...\n"
            "ALTER TABLE GIS.ROADS MODIFY (KWX_ARCHIVE_OID INTEGER NOT NULL)\n"
            "create index GIS.kwx_ct1_12 on GIS.ROADS (kwx_from_date,kwx_to_date)\n"
            "create unique index GIS.kwx_ct2_12 on GIS.ROADS (OBJECTID,kwx_to_date)\n"
            "create unique index GIS.kwx_ct3_12 on GIS.ROADS (kwx_archive_oid)\n"
            "create index GIS.R12_VYR_ROWID_UK on GIS.ROADS (OBJECTID)\n"
            "SELECT ai.index_name FROM all_indexes ai WHERE ai.owner = :i_owner AND ai.table_name = :i_table AND ai.uniquen...\n"
            "SELECT aic.column_name FROM all_ind_columns aic WHERE aic.index_owner = :i_owner AND aic.index_name = :i_index...\n"
            "DROP index GIS.ROADS_NAME_UK\n"
            "select ac.constraint_name, decode(ac.constraint_type,'U',1,'P','2',3) from all_constraints ac where ac.owner =...\n"
            "ALTER TABLE GIS.ROADS DROP CONSTRAINT ROADS_NAME_UK\n"
            "SELECT ac.owner, ac.table_name, ac.constraint_name FROM all_constraints ac WHERE ac.constraint_type = 'R' AND ...\n"
            "ALTER TABLE GIS.ROADS DROP CONSTRAINT ROADS_NAME_UK CASCADE\n"
            "ALTER TABLE GIS.ROADS ADD CONSTRAINT ROADS_NAME_UK UNIQUE (NAME,KWX_TO_DATE)\n"
            "drop index GIS.UUID_12\n"
            "create unique index GIS.UUID_12 on GIS.ROADS(GLOBALID,KWX_TO_DATE) \n"
            "DECLARE archive  VYR.archive_util.archive_record_t; BEGIN /* Wendal plsql */ archive.archiving_regid := :archi...\n"
            "DECLARE registration  VYR.registry_util.registration_record_t; BEGIN /* Wendal plsql */ registration.registrat...\n"
            "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; tlm.time_last_mo...\n"
            "CREATE OR REPLACE VIEW GIS.ROADS_EVW AS SELECT OBJECTID,NAME,GLOBALID FROM GIS.ROADS WHERE KWX_TO_DATE = to_ti...\n"
            "CREATE OR REPLACE TRIGGER GIS.NVV12_INSERT INSTEAD OF INSERT ON GIS.ROADS_EVW REFERENCING NEW AS NEW DECLARE n...\n"
            "CREATE OR REPLACE TRIGGER GIS.NVV12_UPDATE INSTEAD OF UPDATE ON GIS.ROADS_EVW REFERENCING OLD AS OLD DECLARE c...\n"
            "CREATE OR REPLACE TRIGGER GIS.NVV12_DELETE INSTEAD OF DELETE ON GIS.ROADS_EVW REFERENCING OLD AS OLD DECLARE B...\n"
            "DECLARE registration  VYR.registry_util.registration_record_t; BEGIN /* Wendal plsql */ registration.registrat...\n"
            "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; tlm.time_last_mo...\n"
            "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY g...\n");
  EXPECT_EQ(bound["UPDATE GIS.ROADS SET kwx_from_date = :kwx_from_date "], "2040-06-30 12:00:00") << "UTC";
  EXPECT_EQ(bound["archive_date"], "2224670400");
  EXPECT_EQ(flags.size(), 2u);
  for (const std::string& f : flags) EXPECT_EQ(std::stoi(f) & DB_REG_ARCHIVING, DB_REG_ARCHIVING) << f;
  EXPECT_EQ(bound["imv_view_name"], "ROADS_EVW") << "the last write names the view";
  EXPECT_NE(log_text().find("drops foreign key GIS.TRIPS.TRIPS_ROAD_FK"), std::string::npos) << log_text();
  EXPECT_EQ(script.faults(), "");
}

// The view requests of a table archived in place go to the archive code: the edit view
// and its triggers made under the table's name and named in the registry; dropped with
// its triggers only when the registry's name is a view.
TEST_F(OraNvArchiveTest, TheViewRequestsMakeAndDropTheArchiveEditView) {
  DB_REGINFO r = nv_roads();
  r.object_flags |= DB_REG_ARCHIVING;
  clock();
  ASSERT_EQ(DB_registered_table_create_imv_view(&inst, &r), 0);
  EXPECT_EQ(sent_list(),
            "CREATE OR REPLACE VIEW GIS.ROADS_EVW AS SELECT OBJECTID,NAME,GLOBALID FROM GIS.ROADS WHERE KWX_TO_DATE = to_ti...\n"
            "CREATE OR REPLACE TRIGGER GIS.NVV12_INSERT INSTEAD OF INSERT ON GIS.ROADS_EVW REFERENCING NEW AS NEW DECLARE n...\n"
            "CREATE OR REPLACE TRIGGER GIS.NVV12_UPDATE INSTEAD OF UPDATE ON GIS.ROADS_EVW REFERENCING OLD AS OLD DECLARE c...\n"
            "CREATE OR REPLACE TRIGGER GIS.NVV12_DELETE INSTEAD OF DELETE ON GIS.ROADS_EVW REFERENCING OLD AS OLD DECLARE B...\n"
            "DECLARE registration  VYR.registry_util.registration_record_t; BEGIN /* Wendal plsql */ registration.registrat...\n"
            "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; tlm.time_last_mo...\n"
            "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY g...\n");
  EXPECT_EQ(bound["imv_view_name"], "ROADS_EVW");
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(std::stoi(flags[0]) & DB_REG_ARCHIVING, DB_REG_ARCHIVING);
  EXPECT_EQ(vyr::core::narrow(r.imv_view_name), "ROADS_EVW") << "the caller's record names the view";
  EXPECT_EQ(script.faults(), "");

  // Dropping: only a view of the name goes, with its triggers; -239 for anything else.
  const struct {
    const char* what;
    unsigned ptype;  // what the name describes as, 0 nothing
    int rc;
    const char* sent;
  } cases[] = {
      {"nothing of that name", 0, QO_VIEW_NOEXIST, ""},
      {"a table of that name", OCI_PTYPE_TABLE, QO_VIEW_NOEXIST, ""},
      {"the view", OCI_PTYPE_VIEW, 0,
       "DROP TRIGGER GIS.NVV12_INSERT\nDROP TRIGGER GIS.NVV12_UPDATE\nDROP TRIGGER GIS.NVV12_DELETE\n"
       "DROP VIEW GIS.ROADS_EVW \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script.reset();
    install_model();
    sent.clear();
    if (c.ptype) script.describe_object("GIS.ROADS_EVW", int(c.ptype), 99);
    EXPECT_EQ(DB_registered_table_delete_imv_view(&inst, &r), c.rc);
    EXPECT_EQ(sent_list(), c.sent);
    EXPECT_EQ(script.faults(), "");
  }
}

// A table that archives already, by its catalogue row or by its archive columns, is
// refused whatever its registration's flags say: the clean-up would drop its history.
TEST_F(OraNvArchiveTest, ATableThatArchivesAlreadyIsRefusedWithoutItsFlag) {
  const struct {
    const char* what;
    bool row, columns;
  } cases[] = {{"catalogue row", true, false}, {"archive columns", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    catalogue_row = c.row;
    archived = c.columns;
    DB_REGINFO r = nv_roads();
    EXPECT_EQ(DB_archive_create_history(&inst, &r, u"", nullptr, nullptr, 0), QO_ALREADY_ARCHIVING);
    EXPECT_EQ(sent_list(),
              "SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM VYR.VYR_archive...\n")
        << "nothing dropped";
    EXPECT_EQ(script.faults(), "");
  }
}

// Before Oracle 11.1 the trigger reads the sequence from DUAL.
TEST_F(OraNvArchiveTest, AnOlderReleaseSelectsTheNextId) {
  inst.dbms_release = 14;
  DB_REGINFO r = nv_roads();
  clock();
  ASSERT_EQ(DB_archive_create_history(&inst, &r, u"", nullptr, nullptr, 2224670400LL), 0);
  EXPECT_TRUE(sent_has("CREATE OR REPLACE TRIGGER GIS.kwx_archive_tr12 BEFORE INSERT ON GIS.ROADS FOR EACH ROW DECLARE "
                       "BEGIN IF :NEW.kwx_archive_oid IS NULL THEN SELECT GIS.sync_id_seq_12.NEXTVAL INTO "
                       ":NEW.kwx_archive_oid FROM DUAL; END IF; EXCEPTION WHEN OTHERS THEN RAISE; END;"));
  EXPECT_EQ(script.faults(), "");
}

// A table that archives already is refused before anything runs: enabling would begin
// with the clean-up, which drops the history the table holds. So are a multiversioned
// table without a history table and a table without a row-id column.
TEST_F(OraNvArchiveTest, RefusalsTouchNothing) {
  struct Case {
    const char* what;
    int32_t flags;
    int rc;
  } cases[] = {{"archiving already", DB_REG_ROWID_COLUMN | DB_REG_ARCHIVING, QO_ALREADY_ARCHIVING},
               {"multiversioned", DB_REG_ROWID_COLUMN | DB_REG_MULTIVERSION, QO_INVALID_PARAM_VALUE},
               {"no row-id column", 0, QO_NO_VYR_ROWID_COLUMN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DB_REGINFO r = nv_roads();
    r.object_flags = c.flags;
    EXPECT_EQ(DB_archive_create_history(&inst, &r, u"", nullptr, nullptr, 0), c.rc);
    EXPECT_TRUE(sent.empty());
  }
}

// A failure midway ends the conversion with it: the stamping and numbering go back
// together (rolled back, nothing after them runs); a failed DDL step leaves no
// catalogue row and no registration that says the table archives. A unique key whose
// new form is refused after the old one went is made again as the catalogue gave it
// (here it already held KWX_TO_DATE), the refusal's error kept.
TEST_F(OraNvArchiveTest, AFailureMidwayStopsBeforeTheTableArchives) {
  struct Case {
    const char* statement;
    int code;
    const char* message;  // the extended error's second text
    bool rolled_back;
    const char* put_back = nullptr;  // what follows the failure
  } cases[] = {
      {"ALTER TABLE GIS.ROADS ADD (kwx_from_date timestamp(6) default sys_extract_utc(systimestamp) not "
       "null,kwx_to_date timestamp(6) default to_timestamp('12.31.9999 23:59:59.000000','mm.dd.yyyy HH24:MI:SS.FF6') "
       "not null, kwx_archive_oid integer)",
       1430, "Unable to add the archive columns to GIS.ROADS", false},
      {"update GIS.ROADS set kwx_archive_oid = rownum", 1013, "", true},
      {"create unique index GIS.kwx_ct2_12 on GIS.ROADS (OBJECTID,kwx_to_date)", 1452,
       "Unable to create index kwx_ct2_12", false},
      {"ALTER TABLE GIS.ROADS ADD CONSTRAINT ROADS_NAME_UK UNIQUE (NAME,KWX_TO_DATE)", 2261,
       "Failed to re-create index GIS.ROADS_NAME_UK", false,
       "ALTER TABLE GIS.ROADS ADD CONSTRAINT ROADS_NAME_UK UNIQUE (NAME,KWX_TO_DATE)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    sent.clear();
    archived = false;  // each attempt starts from the plain table
    bound.clear();
    flags.clear();
    fail_on = c.statement;
    fail_code = c.code;
    vyr_xerr_clear(&inst.common.xerr);
    DB_REGINFO r = nv_roads();
    EXPECT_EQ(DB_archive_create_history(&inst, &r, u"", nullptr, nullptr, 2224670400LL), QO_DB_IO_ERROR);
    ASSERT_FALSE(sent.empty());
    if (c.put_back) {
      ASSERT_GE(sent.size(), 2u);
      EXPECT_EQ(sent[sent.size() - 2], c.statement);
      EXPECT_EQ(sent.back(), c.put_back) << "the old key made again, nothing else after the failure";
    } else {
      EXPECT_EQ(sent.back(), c.statement) << "nothing after the failure";
    }
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), c.message);
    EXPECT_EQ(script.transactions().find("rollback") != std::string::npos, c.rolled_back) << script.transactions();
    EXPECT_TRUE(flags.empty()) << "the registration never says the table archives";
    EXPECT_EQ(bound.count("archive_date"), 0u) << "no catalogue row";
    EXPECT_EQ(script.faults(), "");
    script.reset();
    install_model();
  }
}

// Turning archiving off keeps only the current versions, gives the unique keys back
// their own columns, removes the archive objects, puts the global-id index on its column
// alone, makes the row-id index unique again and then deletes the catalogue row.
TEST_F(OraNvArchiveTest, DisablingKeepsTheCurrentVersions) {
  g_registration.object_flags |= DB_REG_ARCHIVING;
  vyr::core::wcopy(g_registration.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  ASSERT_EQ(DB_archive_delete(&inst, 12, nullptr, 0), 0);
  EXPECT_EQ(sent_list(),
            "DELETE FROM GIS.ROADS WHERE kwx_to_date != :max_date\n"
            "SELECT ai.index_name FROM all_indexes ai WHERE ai.owner = :i_owner AND ai.table_name = :i_table AND ai.uniquen...\n"
            "SELECT aic.column_name FROM all_ind_columns aic WHERE aic.index_owner = :i_owner AND aic.index_name = :i_index...\n"
            "DROP index GIS.ROADS_NAME_UK\n"
            "select ac.constraint_name, decode(ac.constraint_type,'U',1,'P','2',3) from all_constraints ac where ac.owner =...\n"
            "ALTER TABLE GIS.ROADS DROP CONSTRAINT ROADS_NAME_UK\n"
            "SELECT ac.owner, ac.table_name, ac.constraint_name FROM all_constraints ac WHERE ac.constraint_type = 'R' AND ...\n"
            "ALTER TABLE GIS.ROADS DROP CONSTRAINT ROADS_NAME_UK CASCADE\n"
            "ALTER TABLE GIS.ROADS ADD CONSTRAINT ROADS_NAME_UK UNIQUE (NAME)\n"
            "ALTER TABLE GIS.ROADS DROP COLUMN kwx_from_date\n"
            "ALTER TABLE GIS.ROADS DROP COLUMN kwx_to_date\n"
            "ALTER TABLE GIS.ROADS DROP COLUMN kwx_archive_oid\n"
            "DROP SEQUENCE GIS.sync_id_seq_12\n"
            "DROP TRIGGER GIS.kwx_archive_tr12\n"
            "DROP INDEX GIS.R12_VYR_ROWID_UK\n"
            "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ reg_column.table_na...\n"
            "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ reg_column.table_na...\n"
            "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ reg_column.table_na...\n"
            "DROP TRIGGER GIS.NVV12_INSERT\n"
            "DROP TRIGGER GIS.NVV12_UPDATE\n"
            "DROP TRIGGER GIS.NVV12_DELETE\n"
            "DROP VIEW GIS.ROADS_EVW \n"
            "drop index GIS.UUID_12\n"
            "create index GIS.UUID_12 on GIS.ROADS(GLOBALID) \n"
            "CREATE UNIQUE INDEX GIS.R12_VYR_ROWID_UK ON GIS.ROADS (OBJECTID)\n"
            "BEGIN /* Wendal plsql */ VYR.archive_util.delete_archive (:archiving_regid); :sql_code := VYR.vyr_util.QO_SUCC...\n");
  EXPECT_EQ(bound["DELETE FROM GIS.ROADS WHERE kwx_to_date != :max_date"], "9999-12-31 23:59:59");
  EXPECT_EQ(script.faults(), "");
  script.reset();
  install_model();

  // A failed delete of the closed versions ends it there, rolled back.
  sent.clear();
  fail_on = "DELETE FROM GIS.ROADS WHERE kwx_to_date != :max_date";
  fail_code = 1013;
  EXPECT_EQ(DB_archive_delete(&inst, 12, nullptr, 0), QO_DB_IO_ERROR);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_NE(script.transactions().find("rollback"), std::string::npos);
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// The history table of a multiversioned table: its columns as the table has them (the
// row-id column NOT NULL) and the two date columns, in the name's owner's schema, with
// exactly the table's grants and its check constraints.
class OraHistoryTableTest : public OraNvArchiveTest {
 protected:
  OraHistoryTableTest() { scripted_describe = true; }
  void describe_roads() {
    script.expect("SELECT * FROM \"GIS\".\"ROADS\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, true);
    script.column("NAME", SQLT_CHR, 100, 0, 0, true);
  }
  DB_REGINFO versioned() {
    DB_REGINFO r = nv_roads();
    r.object_flags |= DB_REG_MULTIVERSION;
    return r;
  }
};

TEST_F(OraHistoryTableTest, TheHistoryTableRepeatsTheColumns) {
  describe_roads();
  DB_REGINFO r = versioned();
  ASSERT_EQ(DB_archive_create_history(&inst, &r, u"roads_h", u"VALID_FROM", u"VALID_TO", 0), 0);
  EXPECT_EQ(sent.at(0),
            "CREATE TABLE GIS.ROADS_H (OBJECTID NUMBER(38,0) NOT NULL, NAME VARCHAR2(100) NULL, VALID_FROM DATE NOT "
            "NULL, VALID_TO DATE NOT NULL) ");
  EXPECT_EQ(sent.size(), 3u) << sent_list();
  EXPECT_EQ(script.faults(), "");
}

// An SDO_GEOMETRY shape column takes the table's spatial metadata under the history's
// name, its first two dimensions named as a history's; when the grants cannot be copied
// that row goes with the table. An ST_GEOMETRY shape column is listed in its type's
// catalogue under the history's name with the table column's srid and properties.
TEST_F(OraHistoryTableTest, AnSdoShapeTakesTheMetadataUnderTheHistorysName) {
  auto describe = [&](const char* type) {
    script.expect("SELECT * FROM \"GIS\".\"ROADS\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, true);
    script.column("SHAPE", SQLT_NTY, 8);
    script.column_object(type, "MDSYS");
  };
  auto metadata = [&]() {
    script.expect(
        "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
        "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)");
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    script.row({"ROADS", "SHAPE",
                "MDSYS.SDO_DIM_ELEMENT('X', -400, 1000, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -300, 900, 0.5)", "4326"});
    script.expect(
        "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
        "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
    script.binds({"#1 5/16=ROADS_H", "#2 5/12=SHAPE", "#3 3/4=4326", "#4 5/42=_Wendal_Delta_Table_", "#5 4/8=-400",
                  "#6 4/8=1000", "#7 4/8=0.5", "#8 5/42=_Wendal_Delta_Table_", "#9 4/8=-300", "#10 4/8=900",
                  "#11 4/8=0.5"});
    script.row_count(1);
  };
  describe("SDO_GEOMETRY");
  metadata();
  DB_REGINFO r = versioned();
  ASSERT_EQ(DB_archive_create_history(&inst, &r, u"roads_h", u"VALID_FROM", u"VALID_TO", 0), 0);
  EXPECT_EQ(sent.at(0),
            "CREATE TABLE GIS.ROADS_H (OBJECTID NUMBER(38,0) NOT NULL, SHAPE MDSYS.SDO_GEOMETRY NULL, VALID_FROM DATE "
            "NOT NULL, VALID_TO DATE NOT NULL) ");
  EXPECT_EQ(script.faults(), "");
  script.reset();
  install_model();

  sent.clear();
  describe("SDO_GEOMETRY");
  metadata();
  script.describe_object("GIS.ROADS_H", OCI_PTYPE_TABLE, 7001);
  fail_on = "SELECT search_condition,constraint_name FROM user_constraints WHERE table_name = :table_name AND owner = "
            "USER AND constraint_type = 'C' AND status = 'ENABLED'";
  fail_code = 1013;
  EXPECT_EQ(DB_archive_create_history(&inst, &r, u"roads_h", u"VALID_FROM", u"VALID_TO", 0), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1013);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "drop table GIS.ROADS_H");
  EXPECT_EQ(sent.back(), "DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name");
  EXPECT_EQ(script.faults(), "");
  script.reset();
  install_model();

  sent.clear();
  fail_on.clear();
  script.expect("SELECT * FROM \"GIS\".\"ROADS\"");
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0, true);
  script.column("SHAPE", SQLT_NTY, 8);
  script.column_object("ST_GEOMETRY", "VYR");
  EXPECT_EQ(DB_archive_create_history(&inst, &r, u"roads_h", u"VALID_FROM", u"VALID_TO", 0), 0) << log_text();
  EXPECT_EQ(bound["st"], "ROADS_H 4326 1") << sent_list();
  EXPECT_EQ(script.faults(), "");
}

// Turning off a history that is no binary layer deletes only the catalogue row: the
// history table stays the client's.
TEST_F(OraHistoryTableTest, DisablingAHistoryKeepsItsTable) {
  DB_REGINFO history = versioned();
  history.registration_id = 13;
  history.object_flags = DB_REG_HISTORY | DB_REG_ROWID_COLUMN;
  ASSERT_EQ(DB_archive_delete(&inst, 12, &history, 0), 0);
  EXPECT_EQ(sent_list(),
            "BEGIN /* Wendal plsql */ VYR.archive_util.delete_archive (:archiving_regid); :sql_code := "
            "VYR.vyr_util.QO_SUCC...\n");
  EXPECT_EQ(script.faults(), "");
}

// A failed copy of the grants or check constraints drops the new table again and keeps
// its own error; what cannot be made right is refused before any table is made.
TEST_F(OraHistoryTableTest, FailuresLeaveNoHistoryTable) {
  describe_roads();
  fail_on = "SELECT search_condition,constraint_name FROM user_constraints WHERE table_name = :table_name AND owner = "
            "USER AND constraint_type = 'C' AND status = 'ENABLED'";
  fail_code = 1013;
  script.describe_object("GIS.ROADS_H", OCI_PTYPE_TABLE, 7001);
  DB_REGINFO r = versioned();
  EXPECT_NE(DB_archive_create_history(&inst, &r, u"GIS.ROADS_H", u"VALID_FROM", u"VALID_TO", 0), 0);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1013) << "the copy's error survives the drop";
  bool dropped = false;
  for (const std::string& s : sent) dropped |= s == "drop table GIS.ROADS_H";
  EXPECT_TRUE(dropped) << sent_list();
  script.reset();
  install_model();

  struct Case {
    const char* what;
    const char16_t* name;
    const char16_t* database;
    int32_t flags;
    int rc;
  } cases[] = {{"archiving already", u"GIS.ROADS_H", u"", DB_REG_MULTIVERSION | DB_REG_ARCHIVING, QO_ALREADY_ARCHIVING},
               {"another database", u"GIS.ROADS_H", u"OTHER", DB_REG_MULTIVERSION, QO_INVALID_DATABASE},
               {"a name with a statement", u"GIS.ROADS_H; DROP TABLE X", u"", DB_REG_MULTIVERSION, QO_INVALID_NAME},
               {"not multiversioned", u"GIS.ROADS_H", u"", 0, QO_INVALID_PARAM_VALUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent.clear();
    DB_REGINFO b = versioned();
    b.object_flags = c.flags | DB_REG_ROWID_COLUMN;
    vyr::core::wcopy(b.database_name, DB_REGINFO_NAME_LEN, c.database);
    EXPECT_EQ(DB_archive_create_history(&inst, &b, c.name, u"VALID_FROM", u"VALID_TO", 0), c.rc);
    EXPECT_EQ(script.statements(), "");
  }
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// The first filling of a history table: the business table described, the state read,
// the archives' stamp moved, the history's row-id sequence made again, one block that
// copies the state's rows in batches, the version indexes, the table's other indexes and
// last the catalogue row.
class OraHistoryInitTest : public OraHistoryTableTest {
 protected:
  void SetUp() override {
    OraHistoryTableTest::SetUp();
    business = versioned();
    history.registration_id = 13;
    vyr::core::wcopy(history.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(history.table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
    vyr::core::wcopy(history.rowid_column, DB_REGINFO_NAME_LEN, u"HID");
    history.object_flags = DB_REG_HISTORY | DB_REG_ROWID_COLUMN;
    vyr::core::wcopy(archive.from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
    vyr::core::wcopy(archive.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
    const char16_t* names[5] = {u"OBJECTID", u"NAME", u"VALID_FROM", u"VALID_TO", u"HID"};
    for (int i = 0; i < 5; ++i) vyr::core::wcopy(cols[i].name, DB_COLUMN_NAME_LEN, names[i]);
  }
  void TearDown() override {
    db_versioning_free(&inst);
    OraHistoryTableTest::TearDown();
  }
  void state_read() {
    script.expect(
        "SELECT /* TULO PLK_1 */ state_id,owner,creation_time,closing_time,lineage_name,parent_state_id FROM "
        "VYR.states WHERE state_id = :id");
    script.binds({":id 3/8=9"});
    script.row({"9", "EDITOR1", "2024-03-05 12:34:56", nullptr, "3", "5"});
  }
  int run() { return DB_archive_init_history(&inst, 5, cols, &business, &history, &archive, 9); }
  DB_REGINFO business{}, history{};
  DB_ARCHIVE_INFO archive{};
  DB_COLUMN_DEF cols[5] = {};
};

TEST_F(OraHistoryInitTest, TheFirstFillingCopiesTheStateInBatches) {
  describe_roads();
  state_read();
  clock();
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(sent_list(),
            "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; tlm.time_last_mo...\n"
            "DROP SEQUENCE GIS.R13\n"
            "CREATE SEQUENCE GIS.R13 START WITH 1 INCREMENT BY 1 NOCYCLE\n"
            "GRANT SELECT ON GIS.R13 TO PUBLIC\n"
            "DECLARE counter INTEGER DEFAULT 0;auto_commit INTEGER DEFAULT 0; CURSOR archiving_cursor IS SELECT OBJECTID,NA...\n"
            "CREATE UNIQUE INDEX GIS.R13_VYR_TODATE on GIS.ROADS_H (VALID_TO, OBJECTID)\n"
            "CREATE INDEX GIS.H13_VYR_ROWID_IDX on GIS.ROADS_H (OBJECTID)\n"
            "SELECT uic.index_name,uic.column_name,ui.uniqueness,ui.ityp_owner,ui.ityp_name, ui.parameters FROM user_ind_co...\n"
            "DECLARE archive  VYR.archive_util.archive_record_t; BEGIN /* Wendal plsql */ archive.archiving_regid := :archi...\n");
  const std::string& block = bound["block"];
  EXPECT_NE(block.find("CURSOR archiving_cursor IS SELECT OBJECTID,NAME,:archiving_time,TO_DATE('9999-12-31 "
                       "23:59:59','YYYY-MM-DD HH24:MI:SS'),(GIS.R13.nextval) FROM "),
            std::string::npos)
      << "the sequence named with its owner: " << block;
  EXPECT_NE(block.find("LIMIT 100;"), std::string::npos) << "the array size bounds the batch";
  EXPECT_NE(block.find("INSERT INTO GIS.ROADS_H VALUES history_record(i)"), std::string::npos);
  EXPECT_EQ(bound["source"], "9/3") << "the state and its lineage";
  EXPECT_EQ(bound["archiving_time"], "2040-06-30 14:00:00") << "the DBMS's now, local";
  EXPECT_EQ(script.faults(), "");
}

// The business table's own indexes are found by its name without the owner, as the
// catalogue keeps it, and copied plain under the history's names: a unique one too.
TEST_F(OraHistoryInitTest, TheTablesIndexesAreCopiedPlainOntoTheHistory) {
  describe_roads();
  state_read();
  clock();
  script.expect(
      "SELECT uic.index_name,uic.column_name,ui.uniqueness,ui.ityp_owner,ui.ityp_name, ui.parameters FROM "
      "user_ind_columns uic, user_indexes ui WHERE uic.index_name = ui.index_name AND uic.table_name = ui.table_name "
      "AND uic.table_name = :table_name AND (ui.ityp_name is NULL OR ui.ityp_name <> 'XMLINDEX') ORDER by "
      "uic.index_name,uic.column_position");
  script.binds({":table_name 1/10=ROADS"});
  script.row({"ROADS_NAME", "NAME", "NONUNIQUE", nullptr, nullptr, nullptr});
  script.row({"ROADS_UX", "NAME", "UNIQUE", nullptr, nullptr, nullptr});
  script.row({"ROADS_UX", "OBJECTID", "UNIQUE", nullptr, nullptr, nullptr});
  ASSERT_EQ(run(), 0) << sent_list();
  const std::string list = sent_list();
  EXPECT_NE(list.find("CREATE  INDEX H13_ROADS_NAME on GIS.ROADS_H (NAME )"), std::string::npos) << list;
  EXPECT_NE(list.find("CREATE  INDEX H13_ROADS_UX on GIS.ROADS_H (NAME,OBJECTID )"), std::string::npos) << list;
  EXPECT_EQ(script.faults(), "");
}

// The raster column's index is the history column's own, made with the history's
// raster column: the business table's is not copied beside it, its other indexes are.
TEST_F(OraHistoryInitTest, TheRasterColumnsIndexIsNotCopied) {
  business.object_flags |= DB_REG_RASTER;
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  QO_RASTERCOLUMN c{};
  c.rastercolumn_id = 5;
  vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
  vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
  c.rastercolumn_mask = 0x10000;
  ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
  describe_roads();
  state_read();
  clock();
  script.expect(
      "SELECT uic.index_name,uic.column_name,ui.uniqueness,ui.ityp_owner,ui.ityp_name, ui.parameters FROM "
      "user_ind_columns uic, user_indexes ui WHERE uic.index_name = ui.index_name AND uic.table_name = ui.table_name "
      "AND uic.table_name = :table_name AND (ui.ityp_name is NULL OR ui.ityp_name <> 'XMLINDEX') ORDER by "
      "uic.index_name,uic.column_position");
  script.binds({":table_name 1/10=ROADS"});
  script.row({"ROADS_NAME", "NAME", "NONUNIQUE", nullptr, nullptr, nullptr});
  script.row({"VYR_RIX_5", "IMG", "UNIQUE", nullptr, nullptr, nullptr});
  ASSERT_EQ(run(), 0) << sent_list();
  const std::string list = sent_list();
  EXPECT_NE(list.find("CREATE  INDEX H13_ROADS_NAME on GIS.ROADS_H (NAME )"), std::string::npos) << list;
  for (const std::string& text : sent) EXPECT_EQ(text.find("RIX_5"), std::string::npos) << text;
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
}

// A history whose row-id sequence was never drawn from: the drop finds no sequence and
// the filling goes on.
TEST_F(OraHistoryInitTest, ASequenceNeverMadeIsNoFailureOfItsDrop) {
  describe_roads();
  state_read();
  clock();
  fail_on = "DROP SEQUENCE GIS.R13";
  fail_code = 2289;
  ASSERT_EQ(run(), 0);
  EXPECT_TRUE(sent_has("CREATE SEQUENCE GIS.R13 START WITH 1 INCREMENT BY 1 NOCYCLE")) << sent_list();
  EXPECT_NE(bound["block"], "");
  EXPECT_EQ(script.faults(), "");
}

// An archive date before the DBMS's now is the moment of the first rows; the
// catalogue's -218 (the row is there) counts as success; a row wider than the attribute
// buffer is refused before anything changes.
TEST_F(OraHistoryInitTest, MomentRefusalsAndAnExistingCatalogueRow) {
  describe_roads();
  state_read();
  clock();
  archive.archive_date = 1704067200;  // 2024-01-01 00:00:00 UTC
  catalogue_exists = true;
  ASSERT_EQ(run(), 0);
  EXPECT_NE(bound["archiving_time"].find("2024-01-01"), std::string::npos) << bound["archiving_time"];
  EXPECT_EQ(script.faults(), "");
  script.reset();
  install_model();
  sent.clear();

  DB_SERVER_CONFIG config{};
  config.attrbufsize = 200;
  config.maxarraysize = 100;
  inst.config = &config;
  describe_roads();
  EXPECT_EQ(run(), QO_ATTRBUFFER_TOO_SMALL);
  EXPECT_NE(log_text().find("Requested row requires 232 bytes, ATTRBUFSIZE is only set to 200 bytes."),
            std::string::npos)
      << log_text();
  EXPECT_TRUE(sent.empty());
  inst.config = nullptr;
  EXPECT_EQ(script.faults(), "");
}

// A table with a LONG RAW column is copied row by row: the state's SELECT lists the
// other columns and each row's rowid and state id (Oracle refuses a LONG column in its
// UNION ALL); the history's id pipe is drained first, the row ids come from a block of
// 100, each row's values are copied from the table its state id names (0 the table,
// else its adds table) and its LONG RAW value is read whole in 60,000-byte pieces by the
// rowid and written bound; the ids left go back to the pipe. The history's sequence is
// not made again.
class OraHistoryLongRawTest : public OraHistoryInitTest {
 protected:
  void SetUp() override {
    OraHistoryInitTest::SetUp();
    const char16_t* names[5] = {u"OBJECTID", u"RAWDATA", u"VALID_FROM", u"VALID_TO", u"HID"};
    for (int i = 0; i < 5; ++i) vyr::core::wcopy(cols[i].name, DB_COLUMN_NAME_LEN, names[i]);
    row_answer = [this](const std::string& sql, vyr::oci::ScriptedCall& call) {
      if (sql.rfind("SELECT ROWIDTOCHAR(union_rowid),VYR_STATE_ID FROM ", 0) == 0) {
        source = sql + " | " + call.value(":SOURCE_LINEAGE_NAME") + "/" + call.value(":SOURCE_STATE_ID");
        call.rows = {{"AAAR1AAEAAAAFbAAA", "0"}, {"AAAR2AAEAAAAFbAAB", "7"}};
      }
      if (sql.rfind("INSERT INTO GIS.ROADS_H (", 0) == 0) {
        inserts += sql + " | " + call.value(":H_ROW_ID") + " " + call.value(":FROM_DATE") + " " +
                   call.value(":SOURCE_ROWID") + "\n";
        call.row_count = fail_second && inserts.size() > 300 ? 0 : 1;
      }
      if (sql.find("DBMS_PIPE.SEND_MESSAGE") != std::string::npos)
        returned = call.value(":ID_START") + "+" + call.value(":ID_COUNT");
    };
    script.expect("SELECT * FROM \"GIS\".\"ROADS\"");
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, true);
    script.column("RAWDATA", SQLT_LBI, 0);
    state_read();
    clock();
    // The drain takes one waiting range and finds the pipe empty; the draw finds it empty.
    for (int i = 0; i < 3; ++i) {
      script.expect(
          "DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ pipe_result := "
          "DBMS_PIPE.RECEIVE_MESSAGE (:pipe_name,0); :pipe_result := pipe_result;IF pipe_result = 0 THEN "
          "DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_start := temporary; DBMS_PIPE.UNPACK_MESSAGE (temporary); "
          ":id_count := temporary; END IF;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
          "DBMS_PIPE.RESET_BUFFER; :sql_code := SQLCODE; :error_string := SQLERRM; END;");
      script.binds({":pipe_name 5/32=Wendal_IdPipe13; :pipe_result 3/4=0; :id_start 3/8=0; :id_count 3/8=0; "
                    ":sql_code 3/4=0; :error_string 5/1024="});
      script.answer([this](vyr::oci::ScriptedCall& c) {
        c.output(":pipe_result", ++receives == 1 ? "0" : "1");
        c.output(":id_start", "900");
        c.output(":id_count", "16");
        c.output(":sql_code", "0");
      });
    }
    for (int i = 0; i < 7; ++i) {
      script.expect("SELECT GIS.R13.NEXTVAL FROM dual");
      script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
      script.row({std::to_string(501 + 16 * i).c_str()});
    }
  }
  // The LONG RAW value of a source row read in pieces and written to its history row.
  void long_raw(const char* table, const char* rowid, const std::string& value,
                const std::vector<std::string>& pieces, int64_t id) {
    script.expect(("SELECT RAWDATA,OBJECTID FROM " + std::string(table) +
                   " WHERE rowid = CHARTOROWID(:source_rowid)").c_str());
    script.column("RAWDATA", SQLT_LBI, 0);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
    script.binds({":source_rowid 5/36=" + std::string(rowid)});
    script.row({value.c_str(), "4"});
    script.pieces(pieces);
    script.expect(("UPDATE GIS.ROADS_H SET RAWDATA = :1 WHERE HID = " + std::to_string(id)).c_str());
    std::string hex;
    for (unsigned char ch : value) {
      static const char* digits = "0123456789abcdef";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    script.binds({"#1 24/" + std::to_string(value.size()) + "=x'" + hex + "'"});
    script.row_count(1);
  }
  std::string source, inserts, returned;
  bool fail_second = false;
  int receives = 0;
};

TEST_F(OraHistoryLongRawTest, RowsAreCopiedOneByOne) {
  long_raw("GIS.ROADS", "AAAR1AAEAAAAFbAAA", std::string(70000, 'r'), {"@1 first 60000", "@1 next 10000"}, 501);
  long_raw("GIS.A12", "AAAR2AAEAAAAFbAAB", "abc", {"@1 first 3"}, 502);
  ASSERT_EQ(run(), 0) << log_text();
  ASSERT_EQ(sent.size(), 9u) << sent_list();
  EXPECT_FALSE(sent_has("DROP SEQUENCE GIS.R13")) << "the registration's ids stay as they are";
  EXPECT_EQ(source.find("RAWDATA"), std::string::npos) << "no LONG column in the UNION ALL: " << source;
  EXPECT_NE(source.find("SELECT b.OBJECTID,b.rowid union_rowid,0 VYR_STATE_ID  FROM GIS.ROADS b"), std::string::npos)
      << source;
  EXPECT_NE(source.find("SELECT a.OBJECTID,a.rowid union_rowid,a.VYR_STATE_ID  FROM GIS.A12 a"), std::string::npos)
      << source;
  EXPECT_EQ(source.substr(source.size() - 6), " | 3/9") << "the state and its lineage, by name";
  const std::string insert = "INSERT INTO GIS.ROADS_H (OBJECTID,HID,VALID_FROM,VALID_TO) SELECT OBJECTID,:h_row_id,"
                             ":from_date,to_date('9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS') FROM ";
  EXPECT_EQ(inserts, insert + "GIS.ROADS WHERE rowid = CHARTOROWID(:source_rowid) | 501 2040-06-30 14:00:00 "
                              "AAAR1AAEAAAAFbAAA\n" +
                         insert + "GIS.A12 WHERE rowid = CHARTOROWID(:source_rowid) | 502 2040-06-30 14:00:00 "
                                  "AAAR2AAEAAAAFbAAB\n");
  EXPECT_EQ(returned, "503+110") << "the block's unused ids go back to the pipe";
  EXPECT_EQ(sent.back().rfind("DECLARE archive ", 0), 0u) << "the catalogue row comes last";
  EXPECT_EQ(script.faults(), "");
}

// A row whose copy finds nothing ends the filling with -51 before the indexes and the
// catalogue row, the ids left handed back; nothing commits, and the server drops the
// history table, so no half-filled history is left.
TEST_F(OraHistoryLongRawTest, AFailedRowEndsTheFillingWithItsIdsHandedBack) {
  long_raw("GIS.ROADS", "AAAR1AAEAAAAFbAAA", "abc", {"@1 first 3"}, 501);
  fail_second = true;
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("S_history_table_insert Error updating history table"), std::string::npos) << log_text();
  EXPECT_EQ(returned, "503+110");
  ASSERT_FALSE(sent.empty());
  EXPECT_NE(sent.back().find("DBMS_PIPE.SEND_MESSAGE"), std::string::npos) << sent_list();
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "");
}

int32_t history_columns_of(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* records = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  for (DB_COLUMN_REGINFO* r : {&records[0], &records[1]}) {
    vyr::core::wcopy(r->owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(r->table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
  }
  vyr::core::wcopy(records[0].column_name, DB_COLREG_COLUMN_LEN, u"HID");
  records[0].object_flags = DB_COLREG_ROWID;
  vyr::core::wcopy(records[1].column_name, DB_COLREG_COLUMN_LEN, u"SHAPE");
  records[1].vyr_type = 8;
  *out = records;
  *count = 2;
  return 0;
}

int32_t xml_history_columns_of(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* records = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  vyr::core::wcopy(records[0].column_name, DB_COLREG_COLUMN_LEN, u"HID");
  records[0].object_flags = DB_COLREG_ROWID;
  vyr::core::wcopy(records[1].column_name, DB_COLREG_COLUMN_LEN, u"DOC");
  records[1].vyr_type = kRegisteredXmlType;
  *out = records;
  *count = 2;
  return 0;
}

// The first filling of a history with a document-table XML column.
class OraHistoryDocumentsTest : public OraHistoryInitTest {
 protected:
  // The filling of a history whose DOC column is indexed on the business table (index 3)
  // and, on the history, by `history_index` (none when null): where the documents and
  // the index values went among the statements sent.
  void fill(const char* history_index) {
    inst.common.hooks.column_defs_hook = xml_history_columns_of;
    business.object_flags |= DB_REG_XML;
    history.object_flags |= DB_REG_XML;
    auto read = [&](const char* registration, const char* id, const char* index) {
      script.expect(
          "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM VYR.vyr_xml_columns WHERE "
          "registration_id = :registration_id AND column_name = :column_name ORDER BY column_id");
      script.binds({std::string(":registration_id 3/4=") + registration + "; :column_name 1/6=DOC"});
      script.row({id, "DOC", index, "1", nullptr, "0"});
    };
    describe_roads();
    state_read();
    read("12", "5", "3");
    read("13", "6", history_index);
    clock();
    read("12", "5", "3");
    ASSERT_EQ(run(), 0) << log_text();
    const std::string docs =
        "INSERT INTO GIS.vyr_xml_doc6 (VYR_XML_ID,doc_property,xml_doc,xml_doc_val) SELECT       "
        "VYR_XML_ID,doc_property,xml_doc,xml_doc_val FROM GIS.vyr_xml_doc5 WHERE VYR_XML_ID IN (SELECT DOC      FROM ";
    const std::string values =
        "INSERT INTO GIS.vyr_xml_idx6 (XML_KEY_COLUMN, VYR_XML_ID, tag_id, double_tag, text_tag) SELECT "
        "x.XML_KEY_COLUMN, x.VYR_XML_ID, ht.tag_id, x.double_tag, x.text_tag FROM GIS.vyr_xml_idx5 x INNER JOIN "
        "VYR.vyr_xml_index_tags bt ON bt.index_id = 3 AND bt.tag_id = x.tag_id INNER JOIN VYR.vyr_xml_index_tags ht "
        "ON ht.index_id = 4 AND ht.tag_name = bt.tag_name WHERE x.VYR_XML_ID IN (SELECT VYR_XML_ID FROM "
        "GIS.vyr_xml_doc6)";
    at_docs = at_values = at_rows = sent.size();
    for (size_t i = 0; i < sent.size(); ++i) {
      if (sent[i].rfind(docs, 0) == 0) at_docs = i;
      if (sent[i] == values) at_values = i;
      else if (sent[i].rfind("INSERT INTO GIS.vyr_xml_idx6 ", 0) == 0) ++other_values;
      if (sent[i].find("CURSOR archiving_cursor") != std::string::npos) at_rows = i;
    }
    EXPECT_EQ(script.faults(), "");
  }
  size_t at_docs = 0, at_values = 0, at_rows = 0, other_values = 0;
};

// A history with a document-table XML column: after the state's SELECT is built, the
// documents its rows name are copied into the history column's document table, and the
// index values of an indexed column after them, all before the rows. The history
// column's index is a definition of its own: the values move onto its tags of the same
// names, never stay under the business index's tag ids. A failed copy ends the filling
// before any row is copied (below).
TEST_F(OraHistoryDocumentsTest, TheStatesDocumentsTravelWithTheRows) {
  ASSERT_NO_FATAL_FAILURE(fill("4"));
  EXPECT_LT(at_docs, at_values) << sent_list();
  EXPECT_LT(at_values, at_rows) << sent_list();
  EXPECT_EQ(0u, other_values) << sent_list();
}

// A history column without an index of its own takes the documents and no index values.
TEST_F(OraHistoryDocumentsTest, AHistoryColumnWithoutAnIndexTakesNoIndexValues) {
  ASSERT_NO_FATAL_FAILURE(fill(nullptr));
  EXPECT_LT(at_docs, at_rows) << sent_list();
  EXPECT_EQ(sent.size(), at_values) << sent_list();
  EXPECT_EQ(0u, other_values) << sent_list();
}

// A block-table raster column: the rasters the state's rows name, with their bands,
// auxiliary objects and tiles, go into the history column's tables before the rows.
TEST_F(OraHistoryInitTest, TheStatesRastersGoBeforeTheRows) {
  business.object_flags |= DB_REG_RASTER;
  history.object_flags |= DB_REG_RASTER;
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  for (const auto& [id, table] : {std::pair{5, u"ROADS"}, std::pair{6, u"ROADS_H"}}) {
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = id;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, table);
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    c.rastercolumn_mask = 0x10000;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
  }
  describe_roads();
  state_read();
  clock();
  ASSERT_EQ(run(), 0) << log_text();
  std::vector<size_t> at;
  size_t rows = sent.size();
  for (const char* prefix : {"INSERT INTO GIS.VYR_RAS_6 SELECT * FROM GIS.VYR_RAS_5 WHERE raster_id IN (SELECT IMG FROM ",
                             "INSERT INTO GIS.VYR_BND_6 SELECT * FROM GIS.VYR_BND_5 WHERE raster_id IN (SELECT IMG FROM ",
                             "INSERT INTO GIS.VYR_AUX_6 SELECT * FROM GIS.VYR_AUX_5 WHERE rasterband_id IN (SELECT "
                             "rasterband_id FROM GIS.VYR_BND_5 WHERE raster_id IN (SELECT IMG FROM ",
                             "INSERT INTO GIS.VYR_BLK_6 SELECT * FROM GIS.VYR_BLK_5 WHERE rasterband_id IN (SELECT "
                             "rasterband_id FROM GIS.VYR_BND_5 WHERE raster_id IN (SELECT IMG FROM "}) {
    size_t found = sent.size();
    for (size_t i = 0; i < sent.size(); ++i)
      if (sent[i].rfind(prefix, 0) == 0) found = i;
    EXPECT_LT(found, sent.size()) << prefix << "\n" << sent_list();
    at.push_back(found);
  }
  for (size_t i = 0; i < sent.size(); ++i)
    if (sent[i].find("CURSOR archiving_cursor") != std::string::npos) rows = i;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << sent_list();
  EXPECT_LT(at.back(), rows) << sent_list();
  EXPECT_EQ(script.faults(), "");
  db_rastercolumn_cache_free(&inst);
}

TEST_F(OraHistoryInitTest, AFailedDocumentCopyEndsTheFillingBeforeTheRows) {
  inst.common.hooks.column_defs_hook = xml_history_columns_of;
  business.object_flags |= DB_REG_XML;
  history.object_flags |= DB_REG_XML;
  describe_roads();
  state_read();
  for (const char* registration : {"12", "13"}) {
    script.expect(
        "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM VYR.vyr_xml_columns WHERE "
        "registration_id = :registration_id AND column_name = :column_name ORDER BY column_id");
    script.binds({std::string(":registration_id 3/4=") + registration + "; :column_name 1/6=DOC"});
    script.row({registration[1] == '2' ? "5" : "6", "DOC", nullptr, "1", nullptr, "0"});
  }
  fail_prefix = "INSERT INTO GIS.vyr_xml_doc6 ";
  fail_code = 1653;
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1653);
  for (const std::string& text : sent)
    EXPECT_EQ(text.find("CURSOR archiving_cursor"), std::string::npos) << "no row copied";
  EXPECT_NE(log_text().find("S_populate_history_xmls: 1653 Error populating xmldoc table."), std::string::npos)
      << log_text();
  EXPECT_EQ(script.faults(), "");
}

// The layer cache with one layer of the given table, id and storage.
void cache_layer(DB_INSTANCE* inst, const char16_t* table, int32_t id, int32_t eflags) {
  QO_LAYER row{};
  row.layer_id = id;
  row.eflags = eflags;
  row.gsize1 = 100;
  // The table's layer's extent; the history's starts empty.
  if (std::u16string(table) == u"ROADS") row.minx = -5, row.miny = -5, row.maxx = 25, row.maxy = 25;
  vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, table);
  vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
  db_coordref_free_with_text(row.coordref);
}

// A history layer by its storage: one this back-end does not know is refused before
// anything is sent; an SDO_GEOMETRY layer's shapes travel in the rows, and its shape
// column's registry entry takes the layer's id and storage.
TEST_F(OraHistoryInitTest, AHistoryLayerByItsStorage) {
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.column_defs_hook = history_columns_of;
  history.object_flags |= DB_REG_LAYER;
  auto cache = [&](int32_t eflags) {
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    cache_layer(&inst, u"ROADS_H", 21, eflags);
  };
  ASSERT_NO_FATAL_FAILURE(cache(0));
  EXPECT_EQ(run(), QO_UNSUPPORTED_STORAGE);
  EXPECT_EQ(script.statements(), "");
  db_layer_cache_free(&inst);
  ASSERT_NO_FATAL_FAILURE(cache(0x8000000));
  describe_roads();
  state_read();
  clock();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(bound["column"], "SHAPE 131072 21") << sent_list();
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

// An ST_Geometry history layer takes the table's layer's extent, and its shape column's
// registry entry the layer's id and ST storage.
TEST_F(OraHistoryInitTest, AnStGeometryHistoryLayerTakesTheExtent) {
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.column_defs_hook = history_columns_of;
  business.object_flags |= DB_REG_LAYER;
  history.object_flags |= DB_REG_LAYER;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  ASSERT_NO_FATAL_FAILURE(cache_layer(&inst, u"ROADS", 7, 0x4000000));
  ASSERT_NO_FATAL_FAILURE(cache_layer(&inst, u"ROADS_H", 21, 0x4000000));
  describe_roads();
  state_read();
  clock();
  EXPECT_EQ(run(), 0) << log_text();
  EXPECT_EQ(bound["extent"], "-5 25") << sent_list();
  EXPECT_EQ(bound["column"], "SHAPE 32768 21") << sent_list();
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

// A binary history layer: the features the state's rows reference are copied into its
// feature table in one statement, its shape index made and the copied features' grid
// rows copied in batches, all before the rows; LONG RAW points go feature by feature
// through their values (below).
TEST_F(OraHistoryInitTest, ABinaryHistoryLayerTakesTheFeaturesOfTheState) {
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.column_defs_hook = history_columns_of;
  business.object_flags |= DB_REG_LAYER;
  history.object_flags |= DB_REG_LAYER;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  ASSERT_NO_FATAL_FAILURE(cache_layer(&inst, u"ROADS", 7, 0x10000000));
  ASSERT_NO_FATAL_FAILURE(cache_layer(&inst, u"ROADS_H", 21, 0x10000000));
  auto features = [&](int points) {
    script.expect("SELECT * FROM GIS.F21");
    script.column("FID", SQLT_NUM, 22, 38, 0, false);
    script.column("NUMOFPTS", SQLT_NUM, 22, 38, 0, false);
    script.column("POINTS", points, 4000);
  };
  features(113);
  describe_roads();
  state_read();
  clock();
  ASSERT_EQ(run(), 0) << log_text();
  const std::string copy =
      "INSERT INTO GIS.F21 ( FID, NUMOFPTS, POINTS ) SELECT FID, NUMOFPTS, POINTS FROM GIS.F7 WHERE fid IN (SELECT "
      "SHAPE FROM (";
  size_t at_copy = sent.size(), at_index = sent.size(), at_grid = sent.size(), at_rows = sent.size();
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].rfind(copy, 0) == 0) at_copy = i;
    if (sent[i] == "CREATE INDEX A21_IX1 on GIS.ROADS_H (SHAPE) ") at_index = i;
    if (sent[i].find("CURSOR archiving_cursor IS SELECT * FROM GIS.S7 WHERE sp_fid IN (SELECT SHAPE FROM (") !=
            std::string::npos &&
        sent[i].find(")              AND sp_fid NOT IN (SELECT sp_fid FROM GIS.S21); type t_history_record") !=
            std::string::npos &&
        sent[i].find("LIMIT 100; counter") != std::string::npos &&
        sent[i].find("INSERT INTO GIS.S21 VALUES history_record(i)") != std::string::npos)
      at_grid = i;
    if (sent[i].find("CURSOR archiving_cursor IS SELECT OBJECTID") != std::string::npos) at_rows = i;
  }
  EXPECT_LT(at_copy, at_index) << sent_list();
  EXPECT_LT(at_index, at_grid) << sent_list();
  EXPECT_LT(at_grid, at_rows) << sent_list();
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

TEST_F(OraHistoryInitTest, LongRawPointsGoFeatureByFeature) {
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  inst.common.hooks.column_defs_hook = history_columns_of;
  business.object_flags |= DB_REG_LAYER;
  history.object_flags |= DB_REG_LAYER;
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  ASSERT_NO_FATAL_FAILURE(cache_layer(&inst, u"ROADS", 7, 0x1000000));
  ASSERT_NO_FATAL_FAILURE(cache_layer(&inst, u"ROADS_H", 21, 0x1000000));
  script.expect("SELECT * FROM GIS.F21");
  script.column("FID", SQLT_NUM, 22, 38, 0, false);
  script.column("NUMOFPTS", SQLT_NUM, 22, 38, 0, false);
  script.column("POINTS", 24, 0);
  describe_roads();
  state_read();
  script.expect(
      "SELECT fid FROM GIS.F7 WHERE fid IN (SELECT SHAPE FROM (SELECT b.OBJECTID,b.NAME FROM GIS.ROADS b WHERE "
      "b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (SELECT "
      "l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND l.lineage_id <= "
      ":source_state_id) AND VYR_STATE_ID = 0) UNION ALL SELECT a.OBJECTID,a.NAME FROM GIS.A12 a WHERE (a.OBJECTID, "
      "a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM GIS.D12 WHERE DELETED_AT "
      "IN (SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND "
      "l.lineage_id <= :source_state_id) AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (SELECT l.lineage_id FROM "
      "VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND l.lineage_id <= :source_state_id) )  )");
  script.column("FID", SQLT_NUM, 22, 38, 0);
  script.binds({":source_lineage_name 6/22=3; :source_state_id 6/22=9"});
  script.row({"41"});
  script.expect("SELECT numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len FROM "
                "GIS.F7    WHERE fid = :fid");
  for (const char* c : {"NUMOFPTS", "ENTITY", "EMINX", "EMINY", "EMAXX", "EMAXY", "EMINZ", "EMAXZ", "MIN_MEASURE",
                        "MAX_MEASURE", "AREA", "LEN"})
    script.column(c, SQLT_NUM, 22);
  script.binds({":fid 3/8=41"});
  script.row({"1", "1", "0", "0", "0", "0", nullptr, nullptr, nullptr, nullptr, "0", "0"});
  script.expect("SELECT points FROM GIS.F7 WHERE fid = :fid");
  script.column("POINTS", SQLT_LBI, 0);
  script.binds({":fid 3/8=41"});
  script.row({"abc"});
  script.pieces({"@1 first 3"});
  clock();
  EXPECT_EQ(run(), 0) << log_text();
  bool copied = false;
  for (const std::string& text : sent)
    copied |= text.rfind("INSERT INTO GIS.F21 (fid,numofpts,entity,", 0) == 0;
  EXPECT_TRUE(copied) << sent_list();
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

}  // namespace
// The edit view of an SDO_GEOMETRY layer archived in place is a layer of its own to
// Oracle Spatial: its metadata row is the table's under the view's name (the first two
// dimensions marked as a view's) before the grants, a failed copy is answered, and the
// drop takes the row with the view. Layers of other storage send no metadata statement.
TEST_F(OraNvArchiveTest, AnSdoLayersEditViewTakesTheMetadataRow) {
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  DB_REGINFO r = nv_roads();
  r.object_flags |= DB_REG_ARCHIVING | DB_REG_LAYER;
  table_columns.push_back("SHAPE");
  auto metadata = [&](int fail) {
    script.expect(
        "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
        "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)");
    script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
    script.row({"ROADS", "SHAPE",
                "MDSYS.SDO_DIM_ELEMENT('X', -400, 1000, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -300, 900, 0.5)", "4326"});
    script.expect(
        "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
        "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
    script.binds({"#1 5/20=ROADS_EVW", "#2 5/12=SHAPE", "#3 3/4=4326", "#4 5/38=_Wendal_IMV_Table_", "#5 4/8=-400",
                  "#6 4/8=1000", "#7 4/8=0.5", "#8 5/38=_Wendal_IMV_Table_", "#9 4/8=-300", "#10 4/8=900",
                  "#11 4/8=0.5"});
    if (fail) script.fail(fail, "ORA-01013: user requested cancel of current operation");
    else script.row_count(1);
  };
  const char* grants =
      "SELECT DISTINCT grantee,privilege,grantable FROM user_tab_privs_made WHERE table_name = :table_name ORDER BY g...\n";
  const struct {
    const char* what;
    int32_t eflags;
    int fail;  // the metadata insert's ORA- code
    int rc;
    bool grants;
  } cases[] = {
      {"SDO_GEOMETRY layer", 0x8000000, 0, 0, true},
      {"SDO_GEOMETRY layer, the copy fails", 0x8000000, 1013, QO_DB_IO_ERROR, false},
      {"binary layer", 0x10000000, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script.reset();
    install_model();
    sent.clear();
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    ASSERT_NO_FATAL_FAILURE(cache_layer(&inst, u"ROADS", 7, c.eflags));
    if (&c == &cases[0]) clock();  // the connection keeps the DBMS clock's offset
    if (c.eflags == 0x8000000) metadata(c.fail);
    EXPECT_EQ(DB_registered_table_create_imv_view(&inst, &r), c.rc) << log_text() << sent_list();
    EXPECT_EQ(sent_list().find(grants) != std::string::npos, c.grants) << sent_list();
    EXPECT_EQ(script.faults(), "");

    script.reset();
    install_model();
    sent.clear();
    bound.erase("sdo_delete");
    script.describe_object("GIS.ROADS_EVW", OCI_PTYPE_VIEW, 99);
    EXPECT_EQ(DB_registered_table_delete_imv_view(&inst, &r), 0);
    EXPECT_EQ(bound["sdo_delete"], c.eflags == 0x8000000 ? "ROADS_EVW SHAPE" : "") << sent_list();
    EXPECT_EQ(script.faults(), "");
    db_layer_cache_free(&inst);
  }
}

}  // namespace vyr::ora
