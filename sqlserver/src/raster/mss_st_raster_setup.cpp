// The ST_Raster type's installation and upgrade: the CLR library as an UNSAFE assembly
// (through an asymmetric key and a login made in master from the library file), the
// types ST_Raster and ST_Pixeldata, the trigger procedures and utility routines, each
// granted to PUBLIC. It runs only from the two explicit exports, logs each step, and
// leaves the connection in its own database on every way out.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "catalog/mss_database_visit.h"
#include "vyr/backend_api.h"
#include "vyr/core/env.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Server error numbers, down to kAssemblyDataToCheck, that are compared with dbms_code. They mark
// failures the setup expects and turns into a branch: a missing type, for instance, means that
// everything has to be installed.
constexpr int32_t kTypeMissing = 243;
constexpr int32_t kFunctionMissing = 4121;
constexpr int32_t kNoClrPermission = 15247;
constexpr int32_t kTypeExists = 219;
constexpr int32_t kAssemblyExists = 6246;
constexpr int32_t kAssemblyUnchanged = 6285;
constexpr int32_t kAssemblyDataToCheck = 6288;
constexpr int32_t kExpressEdition = 4;
constexpr int32_t kUtilVersion = 1000;

// These names are used both to create the objects and to look them up, so after a change the
// lookups would miss what an earlier run made. They go into the statements without brackets and
// must stay plain identifiers.
constexpr const char16_t* kAssembly = u"tulo_raster";
constexpr const char16_t* kKey = u"WendalSTRasterKey";
constexpr const char16_t* kLogin = u"WendalSTRasterLogin";

using Text = std::u16string;

// A text as the content of a T-SQL string literal: every single quote doubled.
Text quoted_literal(const Text& s) { return db_sql_literal(s); }

// One run of the setup on a connection it does not own. checkVersion decides where the chain is
// entered: a missing type leads through installAssembly, createTypes and createRoutines, a
// differing library version through upgradeAssembly, and missing routines to createRoutines.
class ST_RasterSetup {
 public:
  explicit ST_RasterSetup(DB_INSTANCE* inst) : inst_(inst), schema_(vyr::core::wstr(inst->admin_schema)) {}
  virtual ~ST_RasterSetup() = default;

  int install() {
    bool upgrade = false;
    // r is either a plan (0, 1 or 5) or an error, and a negative r stops the run even if upgrade
    // was set. When the version differs and the routines are missing too, the assembly is reloaded
    // first, so the routines are created against the new library.
    const int r = checkVersion(&upgrade);
    if (r == 5) return installAssembly();
    if (r < 0) return r;
    if (upgrade)
      if (int rc = upgradeAssembly()) return rc;
    return r == 1 ? createRoutines() : r;
  }

 private:
  // Holds the code of the latest failure, so it must be read before another statement runs on the
  // instance.
  int32_t native() const { return inst_->common.xerr.dbms_code; }
  void step(const char* what) { MUB_print_vyrerr(inst_->common.log, VYR_LOG_DIAG, "ST_RasterSetup: %s\n", what); }
  int run(const Text& sql) { return db_execute_immediate(inst_, sql, true, 0); }

  // 0, 1 the routines are missing, 5 the type is missing, or an error; *upgrade when the
  // library installed is older than this release's.
  int checkVersion(bool* upgrade) {
    *upgrade = false;
    int32_t level = 0;
    if (int rc = db_get_server_version_level(inst_, &level)) return rc;
    // On a server below level 5, or without the single-database setting, nothing is installed and
    // the result is still success. The same goes for the Express edition below, while a failed
    // edition query just lets the check go on.
    if (level < 5 || !inst_->single_database) return 0;
    int32_t edition = 0;
    if (db_fetch_int(inst_, u"SELECT CONVERT(INTEGER,SERVERPROPERTY('EngineEdition'))", &edition) == 0 &&
        edition == kExpressEdition)
      return 0;
    // Calling the type's own static method tests presence and version in one query: error 243
    // means there is no type, hence 5.
    Text version;
    bool null = false;
    int rc = db_query_text(inst_, nullptr, u"SELECT " + db_bracket_identifier(schema_) + u".ST_Raster::getVersion()",
                           &version, &null);
    if (rc != 0) return native() == kTypeMissing ? 5 : rc;
    if (version != u"1.0.0") *upgrade = true;
    int32_t util = 0;
    // The two versions are tested separately and by plain inequality. A type at 1.0.0 with a
    // utility version of 900 gives 0 with *upgrade set; a missing function gives 1.
    rc = db_fetch_int(inst_, u"SELECT " + db_bracket_identifier(schema_) + u".ST_RASTER_UTIL_getVersion()", &util);
    if (rc == 0) {
      if (util != kUtilVersion) *upgrade = true;
      return 0;
    }
    return native() == kFunctionMissing ? 1 : rc;
  }

  // The library file: DIZUVEV/bin/kemorvin_sql.dll. It must exist and its name hold no
  // control character before any statement names it.
  int libraryPath(Text* out) {
    char path[4096] = {};
    if (int rc = get_home_path(path, int32_t(sizeof path))) {
      MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "ST_RasterSetup: DIZUVEV is not set\n");
      return rc;
    }
    if (int rc = MUB_pathcat(path, int32_t(sizeof path), "bin")) return rc;
    if (int rc = MUB_pathcat(path, int32_t(sizeof path), "kemorvin_sql.dll")) return rc;
    for (const char* p = path; *p; ++p)
      if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return QO_INVALID_PARAM_VALUE;
    // A directory of that name is refused too. stat looks from this process, while the server
    // opens the same path itself in the FROM clause, so the path has to be valid for both.
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "ST_RasterSetup: library %s not found\n", path);
      return QO_FAILURE;
    }
    *out = vyr::core::widen(path);
    return 0;
  }

  // 0 with *found for a row, or the failure.
  int exists(const Text& sql, bool* found) {
    // Only the presence of a row counts and the value is dropped. No row is an answer and not a
    // failure: the result is 0 with *found false.
    Text value;
    bool null = false;
    const int rc = db_query_text(inst_, nullptr, sql, &value, &null);
    *found = rc == 0;
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }

  // A statement that cannot run in a transaction, on the autonomous connection.
  int runAutonomous(const Text& sql) {
    vyr::odbc::CliCursor c;
    int rc = c.prepare(inst_, nullptr, sql, kCursorAutonomous);
    if (rc == 0) rc = c.execute();
    return rc == QO_NO_MORE_ROWS ? 0 : rc;
  }

  int installAssembly() {
    Text path;
    if (int rc = libraryPath(&path)) return rc;
    const Text file = quoted_literal(path);
    bool assembly = false;
    if (int rc = exists(u"select name from sys.assemblies where name = '" + Text(kAssembly) + u"'", &assembly)) return rc;
    if (!assembly) {
      step("enabling CLR integration");
      // sp_configure only records the new value and RECONFIGURE puts it in force. RECONFIGURE
      // cannot run inside a transaction, hence the autonomous connection.
      if (int rc = runAutonomous(u"sp_configure 'clr enabled',1"))
        return native() == kNoClrPermission ? int(QO_NO_PERMISSIONS) : rc;
      if (int rc = runAutonomous(u"RECONFIGURE WITH OVERRIDE")) return rc;
      {
        // The key and the login live in master; the visit goes back on every way out.
        MssDatabaseVisit master(inst_);
        if (int rc = master.enter(u"master")) return rc;
        bool key = false, login = false;
        if (int rc = exists(u"SELECT principal_id from sys.asymmetric_keys WHERE name = '" + Text(kKey) + u"'", &key))
          return rc;
        if (int rc = exists(u"SELECT sid from sys.server_principals WHERE name = '" + Text(kLogin) + u"'", &login))
          return rc;
        // The key comes first because the login is created from it, and the login carries the
        // permission the server asks for before it loads an UNSAFE assembly signed with that key.
        // Each is looked up on its own, so a run that got only as far as the key goes on with the
        // login.
        if (!key) {
          step("creating the asymmetric key of the library");
          if (int rc = run(u"CREATE ASYMMETRIC KEY " + Text(kKey) + u" FROM EXECUTABLE FILE = '" + file + u"'"))
            return rc;
        }
        if (!login) {
          step("creating the login of the library's key, granted UNSAFE ASSEMBLY");
          if (int rc = run(u"CREATE LOGIN " + Text(kLogin) + u" FROM ASYMMETRIC KEY " + Text(kKey))) return rc;
          if (int rc = run(u"GRANT UNSAFE ASSEMBLY TO " + Text(kLogin))) return rc;
        }
        // The assembly belongs in the instance's own database, so the visit must end before it is
        // created. Leaving explicitly also lets a failure to go back be reported.
        if (int rc = master.leave()) return rc;
      }
      step("creating the assembly");
      if (int rc = run(u"CREATE ASSEMBLY " + Text(kAssembly) + u" FROM '" + file + u"' WITH permission_set=UNSAFE")) {
        // If the server reports the assembly as existing although the lookup found none, it is
        // altered in place. A library identical to the loaded one then counts as success.
        if (native() != kAssemblyExists) return rc;
        rc = run(u"ALTER ASSEMBLY " + Text(kAssembly) + u" FROM '" + file +
                 u"' WITH permission_set=UNSAFE, UNCHECKED DATA");
        if (rc != 0 && native() != kAssemblyUnchanged) return rc;
      }
    }
    if (int rc = createTypes()) return rc;
    return db_trans_commit_or_restart(inst_);
  }

  // A clean reload is committed and an identical library returns 0 at once. If the server reports
  // data to check, the tables with ST_Raster columns are checked before the commit; other errors
  // are returned.
  int upgradeAssembly() {
    Text path;
    if (int rc = libraryPath(&path)) return rc;
    step("reloading the assembly");
    int rc = run(u"ALTER ASSEMBLY " + Text(kAssembly) + u" FROM '" + quoted_literal(path) +
                 u"' WITH permission_set=UNSAFE, UNCHECKED DATA");
    if (rc == 0) return db_trans_commit_or_restart(inst_);
    if (native() == kAssemblyUnchanged) return 0;
    if (native() != kAssemblyDataToCheck) return rc;
    // The tables whose ST_Raster values the new assembly must check.
    vyr::odbc::CliCursor c;
    rc = c.prepareAndExecute(inst_, nullptr,
                             u"SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.COLUMNS  WHERE DOMAIN_NAME = "
                             u"'ST_Raster'",
                             kCursorPrimaryDefault);
    struct Table {
      Text schema, name;
    };
    std::vector<Table> tables;
    // The execute already stands on the first row, so the body reads before it fetches. The loop
    // ends well only with QO_NO_MORE_ROWS; a failed column read breaks out with its own code,
    // which is returned after the reset.
    for (; rc == 0; rc = c.fetch()) {
      VYRWCHAR schema[MSS_NAME_LEN] = {}, name[161] = {};
      int null = 0;
      if ((rc = c.getWString(1, &null, schema, MSS_NAME_LEN)) || (rc = c.getWString(2, &null, name, 161))) break;
      tables.push_back({vyr::core::wstr(schema), vyr::core::wstr(name)});
    }
    // The names are collected first and the cursor is released here, so that no result set is open
    // while the DBCC statements run.
    c.reset();
    if (rc != QO_NO_MORE_ROWS) return rc;
    for (const Table& t : tables) {
      // Brackets are applied first and quotes doubled second, because the bracketed name sits
      // inside a string literal: table o'x in schema dbo becomes '[dbo].[o''x]'.
      const Text name = db_bracket_identifier(t.schema) + u"." + db_bracket_identifier(t.name);
      if (int r = run(u"DBCC CHECKTABLE('" + quoted_literal(name) + u"')")) return r;
    }
    return db_trans_commit_or_restart(inst_);
  }

  Text object(const char16_t* name) const { return db_bracket_identifier(schema_) + u"." + db_bracket_identifier(name); }

  int createTypes() {
    // A session schema of its own names the objects.
    const Text session = inst_->schema_name;
    // The change lasts for the rest of the run: object() reads schema_ at each call, so the
    // routines created afterwards land in the same schema as the types.
    if (!session.empty() && db_compare_names(inst_, session.c_str(), schema_.c_str()) != 0) schema_ = session;
    // The types must exist before the routines, whose parameters are declared with ST_Raster. A
    // type that already exists is kept and its grant is repeated.
    for (const char16_t* type : {u"ST_Raster", u"ST_Pixeldata"}) {
      step("creating a type of the library");
      int rc = run(u"CREATE TYPE " + object(type) + u" EXTERNAL NAME " + Text(kAssembly) +
                   u".[TULO_Wendal.STRasterType." + type + u"]");
      if (rc != 0 && native() != kTypeExists) return rc;
      if ((rc = run(u"GRANT EXECUTE,REFERENCES ON TYPE::" + object(type) + u" TO PUBLIC")) != 0) return rc;
    }
    return createRoutines();
  }

  int createRoutines() {
    const Text type = u"[" + schema_ + u"].[ST_Raster]";
    // name serves both as the SQL object and as the method in the library, so the two must match.
    // For a function, parameters also carries the parentheses and the RETURNS clause; for a
    // procedure it is the bare list.
    struct Routine {
      const char16_t* name;
      bool procedure;
      Text parameters;
    } const routines[] = {
        {u"st_raster_util_initialize", true,
         u" @database [nvarchar](128),@owner [nvarchar](128),@table [nvarchar](128),@columnName [nvarchar](128),"
         u"@projectID [int],@projectionFile [nvarchar](4000),@dbtuneKeyword [nvarchar](128)"},
        {u"st_raster_triggerInsert", true, u" @img " + type + u" OUTPUT,@rastercolumnID [int]"},
        {u"st_raster_triggerUpdate", true, u" @img " + type + u" OUTPUT,@imgOld " + type + u",@rastercolumnID [int]"},
        {u"st_raster_triggerDelete", true, u" @img " + type + u" "},
        {u"st_raster_util_describe", false,
         u"(@database [nvarchar](128),@owner [nvarchar](128),@table [nvarchar](128),@columnName [nvarchar](128),"
         u"@param [nvarchar](128) )  RETURNS NVARCHAR(MAX) "},
        {u"st_raster_util_getVersion", false, u"() RETURNS int "},
    };
    for (const Routine& r : routines) {
      step("creating a routine of the library");
      const Text sql = Text(r.procedure ? u"CREATE PROCEDURE " : u"CREATE FUNCTION ") + object(r.name) +
                       r.parameters + (r.procedure ? u" WITH EXECUTE AS CALLER " : u"") + u"AS EXTERNAL NAME " +
                       kAssembly + u".[TULO_Wendal.STRasterUtil.StoredProcedures]." + r.name;
      int rc = run(sql);
      if (rc != 0 && rc != QO_OBJECT_EXISTS) return rc;
      if ((rc = grantToPublic(r.name, u"EXECUTE")) != 0) return rc;
    }
    return db_trans_commit_or_restart(inst_);
  }

  int grantToPublic(const char16_t* name, const char16_t* privilege) {
    return run(u"GRANT " + Text(privilege) + u" ON " + object(name) + u" TO PUBLIC");
  }

  DB_INSTANCE* inst_;
  Text schema_;
};

int st_raster_setup(DB_INSTANCE* inst, const char* message) {
  if (!inst) return QO_INVALID_POINTER;
  // Clears any code left by an earlier call, which native() could otherwise take for the outcome
  // of this run.
  vyr_xerr_clear(&inst->common.xerr);
  int rc = 0;
  // An exception must not leave through the C exports, so running out of memory becomes a return
  // code.
  try {
    rc = ST_RasterSetup(inst).install();
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc) MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, message, rc);
  return rc;
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" {

int DB_instance_st_raster_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return vyr::sqlserver::st_raster_setup(inst, "DB_instance_st_raster_create error %d\n");
}

// Takes the same way as the create export: the state found in the database, not the export called,
// decides between installing and upgrading.
int DB_instance_st_raster_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) {
  return vyr::sqlserver::st_raster_setup(inst, "DB_instance_st_raster_upgrade error %d\n");
}

}  // extern "C"
