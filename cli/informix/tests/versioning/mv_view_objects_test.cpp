// A multiversioned table's view objects on Informix over the scripted driver: the view,
// the procedures and the triggers made in order from what the driver tells of the adds
// table (a user-defined type by its extended name), the registry row and stamp, a
// failure at each step dropping exactly what was made, the drop in its order, and the
// refusals.
#include <sql.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "versioning/ifx_archive_view_texts.h"
#include "versioning/ifx_mv_procedure_texts.h"
#include "versioning/ifx_mv_view_texts.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using vyr::core::narrow;

constexpr const char* kDescribeAdds = " SELECT * FROM VYRSCRIPT:'editor1'.a12 ";
constexpr const char* kRegistryUpdate = "{call VYRSCRIPT:vyr.update_registration (?,?,?,?,?,?,?)}";
constexpr const char* kTouch = "{call vyr.update_last_modified (?,?)}";

DB_REGINFO lots(int32_t flags = DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW) {
  DB_REGINFO r{};
  r.registration_id = 12;
  r.object_flags = flags;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"lots");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return r;
}

// The adds table as the driver describes it: a point column typed SQLUDTVAR, whose
// extended name is what its procedure parameter must be declared as.
const std::vector<std::u16string> kColumns = {u"objectid", u"c1", u"shape", u"vyr_state_id"};
const std::vector<vyr::informix::MvColumnType> kTypes = {
    {u"INTEGER", SQL_INTEGER, 10, 0},
    {u"CHAR", SQL_CHAR, 10, 0},
    {u"st_point", SQL_VARBINARY, 2048, 0},
    {u"BIGINT", SQL_BIGINT, 19, 0},
};

int32_t grants_asked = 0;

class InformixMvViewObjects : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ifxtest::ScriptedEngine::SetUp();
    grants_asked = 0;
    inst_->common.hooks.copy_grants_hook = [](void*, DB_REGINFO* reg) -> int32_t {
      grants_asked = reg->registration_id;
      return 0;
    };
    inst_->common.hooks.registration_by_id_hook = [](void*, int64_t, DB_REGINFO* out) -> int32_t {
      *out = lots();
      vyr::core::wcopy(out->imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_view");
      return 0;
    };
  }
  void expect_describe() {
    expect(kDescribeAdds);
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("c1", SQL_CHAR, 10, 0, true);
    odbc_.column("shape", SQL_VARBINARY, 2048, 0, true);
    odbc_.column("vyr_state_id", SQL_BIGINT, 19, 0, false);
    odbc_.column_text_attribute("objectid", SQL_DESC_TYPE_NAME, "INTEGER");
    odbc_.column_text_attribute("c1", SQL_DESC_TYPE_NAME, "CHAR");
    odbc_.column_text_attribute("shape", SQL_DESC_TYPE_NAME, "SQLUDTVAR");
    odbc_.column_text_attribute("shape", 1902, "st_point");
    odbc_.column_text_attribute("vyr_state_id", SQL_DESC_TYPE_NAME, "BIGINT");
  }
  // The view, the procedures of kinds 0, 1, 2 and the triggers of kinds 0, 1, 2 of the
  // registration whose view is lots_view.
  std::vector<std::string> texts() {
    DB_REGINFO reg = lots();
    vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_view");
    std::vector<std::string> out;
    std::u16string text;
    EXPECT_EQ(vyr::informix::db_mv_view_make_sql(inst_, reg, kColumns, &text), 0);
    out.push_back(narrow(text));
    for (int kind = 0; kind < 3; ++kind) {
      EXPECT_EQ(vyr::informix::db_mv_procedure_make_sql(inst_, reg, kColumns, kTypes, kind, &text), 0);
      out.push_back(narrow(text));
    }
    for (int kind = 0; kind < 3; ++kind) {
      EXPECT_EQ(vyr::informix::db_mv_trigger_make_sql(inst_, reg, kColumns, kind, &text), 0);
      out.push_back(narrow(text));
    }
    return out;
  }
  void expect_ddl(const std::string& sql) { expect(sql.c_str()); }
  // The view dropped, then the stored registration's row rewritten without a view name.
  void expect_drop_view() {
    expect("DROP VIEW editor1.lots_view");
    expect(kRegistryUpdate);
    odbc_.binds({"12", "<null>", "<null>", "65544", "<null>", "<null>", "<null>"});
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({"0"});
  }
};

TEST_F(InformixMvViewObjects, CreatingMakesEveryObjectInOrderAndRecordsTheLowerCasedView) {
  const std::vector<std::string> made = texts();
  // The point's parameter is declared by the type's extended name, not as SQLUDTVAR.
  ASSERT_NE(made[1].find("new_shape_val st_point"), std::string::npos) << made[1];
  expect_describe();
  for (const std::string& sql : made) expect_ddl(sql);
  expect(kRegistryUpdate);
  odbc_.binds({"12", "<null>", "<null>", "65544", "<null>", "<null>", "lots_view"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.standing("SELECT CURRENT FROM sysmaster:informix.sysdual");
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2027-01-02 10:00:00.000"});
  odbc_.expect(kTouch);
  odbc_.on_connection(first_ + 1);
  odbc_.binds({"table_registry", "2027-01-02 10:00:00.0"});
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 19, 0, true);
  odbc_.row({"2027-01-02 10:00:00"});

  DB_REGINFO reg = lots();
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"Lots_View");
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &reg), 0) << odbc_.faults();
  EXPECT_EQ(grants_asked, 12) << "the server's hook grants on the new view";
  EXPECT_EQ(narrow(vyr::core::wstr(reg.imv_view_name)), "Lots_View") << "the caller's record is left as given";
}

// A statement that fails after the view drops the view (its triggers with it) and the
// procedures made before it, nothing else, and answers the failure; a failed view
// leaves nothing to drop.
TEST_F(InformixMvViewObjects, AFailedStepDropsExactlyWhatWasMade) {
  const std::vector<std::string> made = texts();
  const char* const messages[] = {
      "Unable to create IMV view lots_view for table editor1.lots",
      "Unable to create IMV procedure for INSERT trigger on view lots_view",
      "Unable to create IMV procedure for DELETE trigger on view lots_view",
      "Unable to create IMV procedure for UPDATE trigger on view lots_view",
      "Unable to create IMV INSERT trigger on view lots_view",
      "Unable to create IMV DELETE trigger on view lots_view",
      "Unable to create IMV UPDATE trigger on view lots_view",
  };
  const char* const procedures[] = {"v12_insert", "v12_delete", "v12_update"};
  for (size_t failing = 0; failing < made.size(); ++failing) {
    SCOPED_TRACE(messages[failing]);
    odbc_.reset();
    expect_describe();
    for (size_t i = 0; i <= failing; ++i) expect_ddl(made[i]);
    odbc_.fail("42000", -201, "A syntax error has occurred.");
    if (failing > 0) {
      expect("DROP VIEW editor1.lots_view");
      for (size_t kind = 0; kind < 3 && kind + 1 < failing; ++kind)
        expect_ddl(std::string("DROP PROCEDURE editor1.") + procedures[kind]);
    }
    DB_REGINFO reg = lots();
    vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_view");
    EXPECT_NE(DB_registered_table_create_imv_view(inst_, &reg), 0);
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(inst_->common.xerr.dbms_code, -201) << "the step's own failure is kept";
    EXPECT_NE(log_text().find(messages[failing]), std::string::npos);
    EXPECT_EQ(grants_asked, 0);
  }
}

TEST_F(InformixMvViewObjects, DroppingClearsTheRegistryNameThenDropsTheProceduresInOrder) {
  expect_drop_view();
  expect("DROP PROCEDURE editor1.v12_insert");
  expect("DROP PROCEDURE editor1.v12_update");
  expect("DROP PROCEDURE editor1.v12_delete");
  DB_REGINFO reg = lots();
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_view");
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg), 0) << odbc_.faults();

  // A procedure that cannot be dropped ends the drop with its failure, the later ones
  // left.
  odbc_.reset();
  expect_drop_view();
  expect("DROP PROCEDURE editor1.v12_insert");
  expect("DROP PROCEDURE editor1.v12_update");
  odbc_.fail("42000", -674, "Routine (v12_update) can not be resolved.");
  EXPECT_NE(DB_registered_table_delete_imv_view(inst_, &reg), 0);
  EXPECT_EQ(odbc_.faults(), "");
  EXPECT_NE(log_text().find("Unable to drop INSTEAD OF UPDATE procedure editor1.v12_update"), std::string::npos);
}

TEST_F(InformixMvViewObjects, RegistrationsWithoutAViewToMakeOrDropAreRefused) {
  DB_REGINFO plain = lots(0);
  vyr::core::wcopy(plain.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_view");
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &plain), QO_TABLE_NOT_VERSIONED);
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &plain), QO_TABLE_NOT_VERSIONED);

  // An archived table's view that is not there.
  DB_REGINFO archived = lots(DB_REG_ARCHIVING);
  vyr::core::wcopy(archived.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_evw");
  expect(" SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND st.tabname = ? ");
  odbc_.binds({"editor1", "lots_evw"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &archived), QO_VIEW_NOEXIST) << odbc_.faults();

  // A view name that could carry another statement reaches no DDL.
  DB_REGINFO hostile = lots();
  vyr::core::wcopy(hostile.imv_view_name, DB_REGINFO_TABLE_LEN, u"v; drop table lots");
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &hostile), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(odbc_.faults(), "");
}

// A table archived in place: its archive view "<table>_evw" made from the table's own
// columns (the archive columns left out by the generators), the procedures of kinds 0,
// 1, 2, then the triggers of kinds 0, 2, 1; the registry row names the view.
class InformixArchiveViewObjects : public InformixMvViewObjects {
 protected:
  void expect_describe_table() {
    expect(" SELECT * FROM editor1.lots ");
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("c1", SQL_CHAR, 10, 0, true);
    odbc_.column("kwx_from_date", SQL_TYPE_TIMESTAMP, 25, 5, false);
    odbc_.column("kwx_to_date", SQL_TYPE_TIMESTAMP, 25, 5, false);
    odbc_.column("kwx_archive_oid", SQL_INTEGER, 10, 0, false);
    odbc_.column_text_attribute("objectid", SQL_DESC_TYPE_NAME, "INTEGER");
    odbc_.column_text_attribute("c1", SQL_DESC_TYPE_NAME, "CHAR");
    odbc_.column_text_attribute("kwx_from_date", SQL_DESC_TYPE_NAME, "DATETIME YEAR TO FRACTION(5)");
    odbc_.column_text_attribute("kwx_to_date", SQL_DESC_TYPE_NAME, "DATETIME YEAR TO FRACTION(5)");
    odbc_.column_text_attribute("kwx_archive_oid", SQL_DESC_TYPE_NAME, "SERIAL");
  }
  std::vector<std::string> archive_texts() {
    DB_REGINFO reg = lots(DB_REG_ARCHIVING);
    vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_evw");
    const std::vector<std::u16string> columns = {u"objectid", u"c1", u"kwx_from_date", u"kwx_to_date",
                                                 u"kwx_archive_oid"};
    const std::vector<vyr::informix::MvColumnType> types = {
        {u"INTEGER", SQL_INTEGER, 10, 0},
        {u"CHAR", SQL_CHAR, 10, 0},
        {u"DATETIME YEAR TO FRACTION(5)", SQL_TYPE_TIMESTAMP, 25, 5},
        {u"DATETIME YEAR TO FRACTION(5)", SQL_TYPE_TIMESTAMP, 25, 5},
        {u"SERIAL", SQL_INTEGER, 10, 0}};
    std::vector<std::string> out;
    std::u16string text;
    EXPECT_EQ(vyr::informix::db_archive_view_make_sql(inst_, reg, columns, &text), 0);
    out.push_back(narrow(text));
    for (int kind = 0; kind < 3; ++kind) {
      EXPECT_EQ(vyr::informix::db_archive_procedure_make_sql(inst_, reg, columns, types, kind, &text), 0);
      out.push_back(narrow(text));
    }
    for (int kind : {0, 2, 1}) {
      EXPECT_EQ(vyr::informix::db_archive_trigger_make_sql(inst_, reg, columns, kind, &text), 0);
      out.push_back(narrow(text));
    }
    return out;
  }
};

TEST_F(InformixArchiveViewObjects, CreatingMakesTheArchiveViewsObjectsInOrder) {
  const std::vector<std::string> made = archive_texts();
  ASSERT_EQ(made[0].find("kwx_"), std::string::npos) << made[0];
  expect_describe_table();
  for (const std::string& sql : made) expect_ddl(sql);
  expect(kRegistryUpdate);
  odbc_.binds({"12", "<null>", "<null>", "262144", "<null>", "<null>", "lots_evw"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  odbc_.standing("SELECT CURRENT FROM sysmaster:informix.sysdual");
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
  odbc_.row({"2027-01-02 10:00:00.000"});
  odbc_.expect(kTouch);
  odbc_.on_connection(first_ + 1);
  odbc_.binds({"table_registry", "2027-01-02 10:00:00.0"});
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 19, 0, true);
  odbc_.row({"2027-01-02 10:00:00"});
  DB_REGINFO reg = lots(DB_REG_ARCHIVING);
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &reg), 0) << odbc_.faults();
  EXPECT_EQ(grants_asked, 12);
}

// A failure after the view drops the view and the procedures this call made; a failed
// view leaves nothing to drop.
TEST_F(InformixArchiveViewObjects, AFailedStepDropsWhatThisCallMade) {
  const std::vector<std::string> made = archive_texts();
  const char* const procedures[] = {"nvv12_insert", "nvv12_delete", "nvv12_update"};
  for (size_t failing : {size_t(0), size_t(2), size_t(5)}) {
    SCOPED_TRACE(failing);
    odbc_.reset();
    expect_describe_table();
    for (size_t i = 0; i <= failing; ++i) expect_ddl(made[i]);
    odbc_.fail("42000", -201, "A syntax error has occurred.");
    if (failing > 0) {
      expect("DROP VIEW editor1.lots_evw");
      for (size_t kind = 0; kind < 3 && kind + 1 < failing; ++kind)
        expect_ddl(std::string("DROP PROCEDURE editor1.") + procedures[kind]);
    }
    DB_REGINFO reg = lots(DB_REG_ARCHIVING);
    EXPECT_NE(DB_registered_table_create_imv_view(inst_, &reg), 0);
    EXPECT_EQ(odbc_.faults(), "");
    EXPECT_EQ(inst_->common.xerr.dbms_code, -201) << "the step's own failure is kept";
    EXPECT_EQ(grants_asked, 0);
  }
}

// Dropping the archive view succeeds when its procedures are already gone; afterwards
// no nvv procedure remains and the registry row names no view.
TEST_F(InformixArchiveViewObjects, DroppingSucceedsWhenTheProceduresAreGone) {
  expect(" SELECT COUNT(*)  FROM informix.systables st  WHERE st.tabtype = 'V'  AND st.owner = ?  AND st.tabname = ? ");
  odbc_.binds({"editor1", "lots_evw"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  expect("DROP VIEW editor1.lots_evw ");
  expect("DROP PROCEDURE editor1.nvv12_insert");
  odbc_.fail("HY000", -674, "Routine (nvv12_insert) can not be resolved.");
  expect("DROP PROCEDURE editor1.nvv12_update");
  odbc_.fail("HY000", -674, "Routine (nvv12_update) can not be resolved.");
  expect("DROP PROCEDURE editor1.nvv12_delete");
  expect(kRegistryUpdate);
  odbc_.binds({"12", "<null>", "<null>", "65544", "<null>", "<null>", "<null>"});
  odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
  odbc_.row({"0"});
  DB_REGINFO reg = lots(DB_REG_ARCHIVING);
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_evw");
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg), 0) << odbc_.faults();
}

}  // namespace
