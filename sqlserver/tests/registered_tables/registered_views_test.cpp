// The view of a registered table: a multiversioned table's view made over its adds
// table with three triggers in order, the registry and its stamp following, the grants
// left to the server's hook; a failing trigger takes the view away again; the tables a
// view cannot carry are refused before any statement; the archive view's name held by
// another kind of object; the drop and its registry row.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioning/archive_rows.h"
#include "../versioning/trigger_text.h"
#include "catalog/mss_dbms.h"
#include "registered_tables/mss_registered_views.h"
#include "versioning/mss_mv_view.h"
#include "versioning/mss_nv_archive_view.h"
#include "vyr/backend/registration.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using msstest::N;
using msstest::Scripted;
using U = std::u16string;

constexpr const char* kCatalogColumns =
    "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c INNER JOIN "
    "sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_id = c.object_id     "
    "LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.name = ? and  "
    "schema_name(o.schema_id) = ?     ORDER BY c.column_id";
constexpr const char* kObjectType = "SELECT type FROM sys.objects where name = ? and schema_id = schema_id (?)";
constexpr const char* kRegistryUpdate = "{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }";

// Hooks the tests set: the grants copied onto a new view, the registration read by id,
// the registered columns of a table with a raster column.
struct HookLog {
  static HookLog& get() {
    static HookLog h;
    return h;
  }
  int copy_grants_calls = 0;
  int copy_grants_rc = 0;
  std::string copied_view;
  int by_id_rc = 0;
  int32_t raster_flags = 0;
};

class MssRegisteredViews : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    HookLog::get() = HookLog();
    reg_ = msstest::parcels_registration();
    reg_.object_flags = DB_REG_MULTIVERSION;
    reg_.imv_view_name[0] = 0;
  }
  void open_with_hooks() {
    open_ready();
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    h.copy_grants_hook = [](void*, DB_REGINFO* r) -> int32_t {
      HookLog::get().copy_grants_calls++;
      HookLog::get().copied_view = N(r->imv_view_name);
      return HookLog::get().copy_grants_rc;
    };
    h.registration_by_id_hook = [](void*, int64_t id, DB_REGINFO* out) -> int32_t {
      if (HookLog::get().by_id_rc) return HookLog::get().by_id_rc;
      *out = msstest::parcels_registration();
      out->registration_id = int32_t(id);
      out->object_flags = DB_REG_MULTIVERSION;
      return 0;
    };
    h.column_defs_hook = [](void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) -> int32_t {
      auto* rows = static_cast<DB_COLUMN_REGINFO*>(std::calloc(1, sizeof(DB_COLUMN_REGINFO)));
      vyr::core::wcopy(rows[0].column_name, DB_COLREG_COLUMN_LEN, u"PHOTO");
      rows[0].vyr_type = 9;
      rows[0].object_flags = HookLog::get().raster_flags;
      *out = rows;
      *count = 1;
      return 0;
    };
    h.column_defs_release = [](int16_t, DB_COLUMN_REGINFO* r) { std::free(r); };
  }
  // The adds table a7: OBJECTID, NAME, VYR_STATE_ID.
  void expect_adds_columns() {
    odbc_.expect(kCatalogColumns);
    odbc_.binds({"A7", "GIS"});
    for (const char* c : {"name", "type"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
    for (const char* c : {"is_nullable", "max_length", "precision", "scale"})
      odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", "int"});
    odbc_.row({"NAME", "nvarchar", "1", "100", "0", "0", "nvarchar"});
    odbc_.row({"VYR_STATE_ID", "bigint", "0", "8", "19", "0", "bigint"});
  }
  void expect_adds_types() {
    msstest::script_column_types_query(odbc_);
    odbc_.binds({"a7", "gis"});
    odbc_.row({"OBJECTID", "int", "4", "10", "0"});
    odbc_.row({"NAME", "nvarchar", "100", "50", "0"});
    odbc_.row({"VYR_STATE_ID", "bigint", "8", "19", "0"});
  }
  // The view's and triggers' texts as the generators write them for parcels_EVW.
  std::vector<std::string> expected_texts() {
    DB_REGINFO r = reg_;
    vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_EVW");
    const std::vector<U> cols{u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
    std::vector<const VYRWCHAR*> p;
    for (const U& c : cols) p.push_back(c.c_str());
    std::vector<std::string> out;
    VYRWCHAR* t = nullptr;
    EXPECT_EQ(vyr::sqlserver::db_imv_view_make_sql(inst_, &r, p.data(), 3, 0, &t), 0);
    out.push_back(N(t));
    std::free(t);
    for (int32_t kind : {0, 1, 2}) {
      if (kind != 1) expect_adds_types();
      t = nullptr;
      EXPECT_EQ(vyr::sqlserver::db_imv_trigger_make_sql(inst_, &r, nullptr, p.data(), 3, kind, 0, &t), 0);
      out.push_back(N(t));
      triggers_.push_back(N(t));
      std::free(t);
    }
    return out;
  }
  // The trigger texts run as one statement each: the grammar reads them as the trigger
  // tests do, one line with the statements their line ends separate.
  void TearDown() override {
    EXPECT_EQ(odbc_.faults(), "") << "the scripted driver saw faults";
    std::string all = odbc_.statements();
    for (const std::string& t : triggers_) {
      std::string line = msstest::statements_of(t);
      line.pop_back();
      // The driver logs a text on one line, its line breaks as blanks.
      std::string logged = t;
      for (char& c : logged)
        if (c == '\n' || c == '\r') c = ' ';
      for (size_t at = all.find(logged); at != std::string::npos; at = all.find(logged, at + line.size()))
        all.replace(at, logged.size(), line);
    }
    std::string why;
    EXPECT_TRUE(msstest::tsql_grammar_accepts(all, dir_, &why)) << why;
  }
  // The registry row with the registration's flags and view name (null: NULL), and its
  // change stamp.
  void expect_registry_update(const char* flags, const char* view) {
    odbc_.expect(kRegistryUpdate);
    odbc_.binds({"OBJECTID", "<null>", flags, "<null>", "0", "7", view ? view : "<null>"});
  }
  void expect_registry_stamp() {
    odbc_.expect("SELECT GETDATE() ");
    odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({"2040-07-04 05:06:07"});
    odbc_.expect("{call gisdb.vyr.VYR_last_modified_def_update (?, ?)}");
    odbc_.binds({"VYR_table_registry", "2040-07-04 05:06:07.0"});
    odbc_.output(2, "2040-07-04 05:06:07");
  }
  void expect_object_type() {
    odbc_.expect(kObjectType);
    odbc_.binds({"parcels_EVW", "gis"});
    odbc_.column("type", SQL_CHAR, 2, 0, false);
  }
  DB_REGINFO reg_{};
  std::vector<std::string> triggers_;
};

// The view of a versioned table without a view name takes <table>_EVW; view, then the
// insert, delete and update triggers, each committed; the registry row is rewritten
// with the name, its stamp set, and the server's hook copies the grants.
TEST_F(MssRegisteredViews, MultiversionedViewAndTriggersInOrder) {
  open_with_hooks();
  const std::vector<std::string> texts = expected_texts();
  msstest::expect_version(odbc_, inst_);
  expect_adds_columns();
  odbc_.expect(texts[0].c_str());
  expect_adds_types();
  odbc_.expect(texts[1].c_str());
  odbc_.expect(texts[2].c_str());
  expect_adds_types();
  odbc_.expect(texts[3].c_str());
  expect_registry_update("8", "parcels_EVW");
  expect_registry_stamp();
  HookLog::get().copy_grants_rc = QO_NO_PERMISSIONS;
  const int commits = odbc_.counts().commits;
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &reg_), QO_NO_PERMISSIONS) << "the hook's answer";
  EXPECT_EQ(N(reg_.imv_view_name), "parcels_EVW");
  EXPECT_EQ(HookLog::get().copy_grants_calls, 1);
  EXPECT_EQ(HookLog::get().copied_view, "parcels_EVW");
  EXPECT_GE(odbc_.counts().commits - commits, 5) << "the view and each trigger committed, then the registry row";
  const std::vector<std::string> bound = msstest::bound_values(odbc_);
  bool registry_written = false;
  for (const std::string& b : bound) registry_written = registry_written || b.find("7=parcels_EVW;") != std::string::npos;
  EXPECT_TRUE(registry_written);
}

// A trigger that does not run drops the half-made view and leaves no view name; the
// registry row is not rewritten when the registration cannot be read again.
TEST_F(MssRegisteredViews, FailingUpdateTriggerLeavesNoView) {
  open_with_hooks();
  const std::vector<std::string> texts = expected_texts();
  msstest::expect_version(odbc_, inst_);
  expect_adds_columns();
  odbc_.expect(texts[0].c_str());
  expect_adds_types();
  odbc_.expect(texts[1].c_str());
  odbc_.expect(texts[2].c_str());
  expect_adds_types();
  odbc_.expect(texts[3].c_str());
  odbc_.fail("42000", 2714, "There is already an object named 'v7_update' in the database.");
  odbc_.expect("DROP VIEW gis.parcels_EVW");
  HookLog::get().by_id_rc = QO_TABLE_NOREGISTERED;
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &reg_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 2714) << "the trigger's error, not the drop's";
  EXPECT_EQ(N(reg_.imv_view_name), "");
  EXPECT_EQ(HookLog::get().copy_grants_calls, 0);
  EXPECT_NE(log_text().find("Unable to create IMV update trigger for view parcels_EVW for table gis.parcels"),
            std::string::npos)
      << log_text();
}

// Refusals before any statement of the view: Azure with a versioned table, an engine
// XML column, a raster column in binary block tables, a table neither versioned nor
// archived, a name that is no identifier; and the drop of such a table.
TEST_F(MssRegisteredViews, RefusalsBeforeAnyStatement) {
  open_with_hooks();
  msstest::expect_version(odbc_, inst_);
  int32_t level = 0;
  struct Case {
    const char* what;
    int32_t flags;
    bool azure;
    int32_t raster_flags;
    const char16_t* view;
    int create_rc, delete_rc;
  } cases[] = {
      {"versioned on Azure", DB_REG_MULTIVERSION, true, 0, u"", QO_REDUCED_BUILD, -1},
      {"engine XML column", DB_REG_MULTIVERSION | DB_REG_XML, false, 0, u"", QO_MVV_UNSUPPORTED_COLUMN, -1},
      {"raster in block tables", DB_REG_MULTIVERSION | DB_REG_RASTER, false, 0x80000, u"",
       QO_MVV_UNSUPPORTED_COLUMN, -1},
      {"neither versioned nor archived", 0, false, 0, u"parcels_mv", QO_TABLE_NOT_VERSIONED, QO_TABLE_NOT_VERSIONED},
      {"view name no identifier", DB_REG_MULTIVERSION, false, 0, u"v;DROP TABLE x", QO_INVALID_NAME,
       QO_INVALID_NAME},
  };
  vyr::sqlserver::db_get_server_version_level(inst_, &level);
  const std::string before = odbc_.statements();
  for (const Case& c : cases) {
    reg_.object_flags = c.flags;
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, c.view);
    inst_->azure = c.azure ? 1 : 0;
    HookLog::get().raster_flags = c.raster_flags;
    DB_REGINFO r = reg_;
    EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &r), c.create_rc) << c.what;
    if (c.delete_rc != -1) {
      r = reg_;
      EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &r), c.delete_rc) << c.what;
    }
  }
  inst_->azure = 0;
  EXPECT_EQ(odbc_.statements(), before) << "no statement ran";
}

// The archive view's default name held by a table: -452, the look-up binding the name
// and the owner. A view of that name is dropped only when it carries the registration's
// NVV<n>_INSERT trigger: a user's own view stays (-452, logged, no DROP); the engine's
// view that cannot be dropped ends the work with its failure.
TEST_F(MssRegisteredViews, ArchiveViewNameHeldByAnotherObject) {
  open_with_hooks();
  msstest::expect_version(odbc_, inst_);
  reg_.object_flags = DB_REG_ARCHIVING;
  expect_object_type();
  odbc_.row({"U "});
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &reg_), QO_DBMS_OBJECT_EXISTS);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=parcels_EVW;2=gis;");

  auto view_named_like_ours = [&](const char* own_triggers) {
    expect_object_type();
    odbc_.row({"V "});
    odbc_.expect(
        "SELECT COUNT(*) FROM sys.triggers t JOIN sys.objects o ON o.object_id = t.parent_id WHERE o.type = 'V' AND "
        "o.name = ? AND o.schema_id = SCHEMA_ID(?) AND t.name = ?");
    odbc_.binds({"parcels_EVW", "gis", "NVV7_INSERT"});
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({own_triggers});
  };
  const std::string before = odbc_.statements();
  view_named_like_ours("0");
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &reg_), QO_DBMS_OBJECT_EXISTS);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=parcels_EVW;2=gis;3=NVV7_INSERT;");
  EXPECT_EQ(odbc_.statements().find("DROP VIEW", before.size()), std::string::npos) << "the user's view stays";
  EXPECT_NE(log_text().find("An object named parcels_EVW already exists."), std::string::npos) << log_text();

  view_named_like_ours("1");
  odbc_.expect("DROP VIEW gis.parcels_EVW");
  odbc_.fail("42000", 3701, "Cannot drop the view 'parcels_EVW', because you do not have permission.");
  EXPECT_EQ(DB_registered_table_create_imv_view(inst_, &reg_), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 3701);
}

// The archive view of a table archived in place: no object of its name, the business
// table's columns, the view, then the insert, update and delete triggers, the table's
// grants copied onto the view, one commit; the registry row takes the view's name.
TEST_F(MssRegisteredViews, ArchiveViewOfATableArchivedInPlace) {
  open_with_hooks();
  msstest::expect_version(odbc_, inst_);
  reg_.object_flags = DB_REG_ARCHIVING;
  DB_REGINFO r = reg_;
  vyr::core::wcopy(r.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_EVW");
  const std::vector<U> cols{u"OBJECTID", u"NAME", u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"};
  std::vector<const VYRWCHAR*> p;
  for (const U& c : cols) p.push_back(c.c_str());
  auto business_types = [&] {
    msstest::script_column_types_query(odbc_);
    odbc_.binds({"parcels", "gis"});
    odbc_.row({"OBJECTID", "int", "4", "10", "0"});
    odbc_.row({"NAME", "nvarchar", "100", "50", "0"});
    odbc_.row({"KWX_FROM_DATE", "datetime2", "8", "27", "7"});
    odbc_.row({"KWX_TO_DATE", "datetime2", "8", "27", "7"});
    odbc_.row({"KWX_ARCHIVE_OID", "int", "4", "10", "0"});
  };
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(vyr::sqlserver::db_nv_archive_view_make_sql(inst_, &r, p.data(), 5, &t), 0);
  const std::string view = N(t);
  std::free(t);
  std::vector<std::string> trig;
  for (int32_t kind : {0, 2, 1}) {
    if (kind == 0) business_types();
    t = nullptr;
    ASSERT_EQ(vyr::sqlserver::db_nv_archive_trigger_make_sql(inst_, &r, nullptr, p.data(), 5, kind, &t), 0);
    trig.push_back(N(t));
    triggers_.push_back(N(t));
    std::free(t);
  }
  expect_object_type();
  odbc_.expect(kCatalogColumns);
  odbc_.binds({"PARCELS", "GIS"});
  for (const char* c : {"name", "type"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"is_nullable", "max_length", "precision", "scale"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.column("base", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"OBJECTID", "int", "0", "4", "10", "0", "int"});
  odbc_.row({"NAME", "nvarchar", "1", "100", "0", "0", "nvarchar"});
  odbc_.row({"KWX_FROM_DATE", "datetime2", "0", "8", "27", "7", "datetime2"});
  odbc_.row({"KWX_TO_DATE", "datetime2", "0", "8", "27", "7", "datetime2"});
  odbc_.row({"KWX_ARCHIVE_OID", "int", "0", "4", "10", "0", "int"});
  odbc_.expect(view.c_str());
  business_types();
  for (const std::string& text : trig) odbc_.expect(text.c_str());
  odbc_.expect(
      "SELECT GRANTEE, PRIVILEGE_TYPE,  case when IS_GRANTABLE = 'NO' then 0 else 1 end FROM  "
      "INFORMATION_SCHEMA.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = ? AND  TABLE_NAME = ? ORDER BY GRANTEE");
  odbc_.binds({"gis", "parcels"});
  for (const char* c : {"g", "p", "w"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  expect_registry_update("262144", "parcels_EVW");
  expect_registry_stamp();
  const int commits = odbc_.counts().commits;
  ASSERT_EQ(DB_registered_table_create_imv_view(inst_, &reg_), 0);
  EXPECT_EQ(N(reg_.imv_view_name), "parcels_EVW");
  EXPECT_EQ(HookLog::get().copy_grants_calls, 0) << "the archive view's grants are copied here";
  EXPECT_GE(odbc_.counts().commits - commits, 2) << "the view's work, then the registry row";
}

// The drop runs DROP VIEW owner.view and clears the name in the registry row it reads
// again; a failed drop is logged and returned with the registry untouched.
TEST_F(MssRegisteredViews, DropClearsTheRegistryName) {
  open_with_hooks();
  msstest::expect_version(odbc_, inst_);
  vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_mv");
  odbc_.expect("DROP VIEW gis.parcels_mv");
  expect_registry_update("8", nullptr);
  ASSERT_EQ(DB_registered_table_delete_imv_view(inst_, &reg_), 0);
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=OBJECTID;2=<null>;3=8;4=<null>;5=0;6=7;7=<null>;") << "the view name bound as NULL";

  odbc_.expect("DROP VIEW gis.parcels_mv");
  odbc_.fail("42000", 3701, "Cannot drop the view 'parcels_mv'.");
  EXPECT_EQ(DB_registered_table_delete_imv_view(inst_, &reg_), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Unable to drop IMV view parcels_mv on table gis.parcels"), std::string::npos);
}

}  // namespace
