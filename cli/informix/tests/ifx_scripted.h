// Test helpers of the Informix back-end: the scripted ODBC driver registered under the
// Informix driver name in a private folder for the whole program, and the statements an
// open sends after its connects, answered.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/odbc/scripted.h"
#include "vyr/shape/coordref.h"

namespace ifxtest {

inline std::string make_temp_dir() {
  char pattern[] = "/tmp/vyr_ifx_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

// The driver manager reads driver names from the first folder of the process: one for
// the whole program.
inline const std::string& odbc_dir() {
  struct Folder {
    std::string path = make_temp_dir();
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  };
  static Folder folder;
  return folder.path;
}

inline std::vector<std::string> registered_drivers() { return {"IBM INFORMIX ODBC DRIVER"}; }

constexpr const char* kLockWait = "SET LOCK MODE TO WAIT";
constexpr const char* kRealUserSql = "SELECT RTRIM(USER) FROM sysmaster:informix.sysdual";
// A user's grants on a table: its own, PUBLIC's, its roles' and the administrator's row.
constexpr const char* kTableGrants =
    " SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND "
    "tab.owner = ?  AND tab.tabname = ?  AND ( au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      "
    "SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  sr.grantee = ? ) )  UNION  SELECT "
    "'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
    "'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
    "sr.grantee = ? ) ) ";
// The srid of a stored reference equal to a coordinate reference.
constexpr const char* kSridFind =
    " SELECT srid  FROM VYRSCRIPT:vyr.spatial_references  WHERE ABS( falsex  - ? ) <= ABS( falsex  / POW(10.0,15) ) "
    "AND ABS( falsey  - ? ) <= ABS( falsey  / POW(10.0,15) ) AND ABS( xyunits  - ? ) <= ABS( xyunits  / POW(10.0,15) "
    ") AND ABS( falsez  - ? ) <= ABS( falsez  / POW(10.0,15) ) AND ABS( zunits  - ? ) <= ABS( zunits  / POW(10.0,15) "
    ") AND ABS( falsem  - ? ) <= ABS( falsem  / POW(10.0,15) ) AND ABS( munits  - ? ) <= ABS( munits  / POW(10.0,15) "
    ") AND srtext = ? AND object_flags = ? AND NVL(xycluster_tol,0.0::float) = ? AND NVL(zcluster_tol,0.0::float) = ? "
    "AND NVL(mcluster_tol,0.0::float) = ?";

// How an open looks for the engine's tables in `database`: its layers table prepared,
// never run.
inline std::string layers_probe(const std::string& database = "VYRSCRIPT") {
  return "SELECT * FROM " + database + ":vyr.layers";
}

// The spatial tables of `database` that no layer names, which the layer count adds.
inline std::string unregistered_spatial_tables(const std::string& database = "VYRSCRIPT") {
  const std::string types =
      "('st_geometry', 'st_curve', 'st_multicurve', 'st_surface', 'st_multisurface', 'st_point', 'st_multipoint', "
      "'st_linestring', 'st_multilinestring', 'st_polygon', 'st_multipolygon', 'st_geomcollection')";
  return "SELECT t.owner, t.tabname FROM informix.systables t, informix.syscolumns c, informix.sysxtdtypes x WHERE "
         "t.tabtype = 'T' AND c.tabid = t.tabid AND x.extended_id = c.extended_id AND x.name IN " +
         types +
         " AND NOT EXISTS (SELECT 1 FROM informix.syscolumns c2, informix.sysxtdtypes x2 WHERE c2.tabid = t.tabid AND "
         "c2.colno <> c.colno AND x2.extended_id = c2.extended_id AND x2.name IN " +
         types + ") AND NOT EXISTS (SELECT 1 FROM " + database +
         ":vyr.layers l WHERE l.owner = t.owner AND l.table_name = t.tabname)";
}

// Both connections wait for locks, the primary first; then the user is read on the
// primary. `first` is the number the scripted driver gives the primary connection.
inline void script_open_to_user(vyr::odbc::ScriptedOdbc& odbc, int first, const char* user) {
  odbc.expect(kLockWait);
  odbc.on_connection(first);
  odbc.expect(kLockWait);
  odbc.on_connection(first + 1);
  odbc.expect(kRealUserSql);
  odbc.on_connection(first);
  odbc.column("(expression)", SQL_WVARCHAR, 32, 0, true);
  odbc.row({user});
}

// A whole open: the connections and the user, then the layers table looked for on the
// primary: found when `tables`, else not there. `database` is the admin database the
// open works in.
inline void script_open(vyr::odbc::ScriptedOdbc& odbc, int first, const char* user, bool tables = false,
                        const std::string& database = "VYRSCRIPT") {
  script_open_to_user(odbc, first, user);
  odbc.expect(layers_probe(database).c_str());
  odbc.on_connection(first);
  if (!tables) odbc.fail_prepare("S0002", -206, "The specified table (vyr.layers) is not in the database.");
}

// A coordinate reference with a text buffer of the size the server gives one.
struct TextCoordRef {
  TextCoordRef() {
    if (KxCoordRefCreate(&ref) == 0) ref->description = text;
  }
  ~TextCoordRef() {
    if (!ref) return;
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
  TextCoordRef(const TextCoordRef&) = delete;
  TextCoordRef& operator=(const TextCoordRef&) = delete;
  KxCoordRef* ref = nullptr;
  char text[1024] = {};
};

// The SRID geometry_columns keeps for ann.parcels.shape, read on connection `on` (no row
// without one).
inline void expect_geocol_srid(vyr::odbc::ScriptedOdbc& odbc, int on, const char* srid) {
  odbc.expect(
      " SELECT srid  FROM VYRSCRIPT:vyr.geometry_columns  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
      "f_geometry_column = ?  AND srid IS NOT NULL ");
  odbc.on_connection(on);
  odbc.binds({"ann", "parcels", "shape"});
  odbc.column("srid", SQL_INTEGER, 10, 0, false);
  if (srid) odbc.row({srid});
}

// The stored values of a spatial reference read on connection `on`: a geographic
// system's origins and units, the authority SRID and text given (no row without text).
inline void expect_srid_params(vyr::odbc::ScriptedOdbc& odbc, int on, const char* srid, const char* auth_srid,
                               const char* text) {
  odbc.expect(
      " SELECT auth_srid,         falsex,         falsey,         xyunits,         falsez,         zunits,         "
      "falsem,         munits,         RTRIM(srtext)  FROM VYRSCRIPT:vyr.spatial_references  WHERE srid = ? ");
  odbc.on_connection(on);
  odbc.binds({srid});
  odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  for (const char* c : {"falsex", "falsey", "xyunits", "falsez", "zunits", "falsem", "munits"})
    odbc.column(c, SQL_DOUBLE, 15, 0, false);
  odbc.column("(expression)", SQL_WVARCHAR, 1024, 0, true);
  if (text) odbc.row({auth_srid, "-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", text});
}

// An Informix instance over the scripted driver, with an error log to read back.
class Scripted : public ::testing::Test {
 protected:
  Scripted() : dir_(make_temp_dir()), odbc_(odbc_dir(), registered_drivers()) {}
  ~Scripted() override {
    if (inst_) DB_instance_close(inst_);
    if (log_) MUB_errlog_close(log_);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void SetUp() override {
    ASSERT_TRUE(odbc_.ok()) << odbc_.why();
    unsetenv("VYR_DATABASE");
    log_path_ = dir_ + "/vyr_ifx.log";
    ASSERT_EQ(MUB_errlog_open_path(log_path_.c_str(), "a+", &log_), 0);
  }
  void TearDown() override { EXPECT_EQ(odbc_.faults(), "") << "the scripted driver saw faults"; }

  // Opens through the driver manager: `database` as DB_instance_open takes it, the admin
  // database from the hooks; direct_connect 0 is a server started by the listener.
  int open(const char16_t* database, const char16_t* user = u"editor1", const char16_t* password = u"secret",
           const char16_t* admin = u"VYRSCRIPT", int32_t direct_connect = 1) {
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    hooks.default_database = admin;
    // A layer a case caches stays current for the whole case (see the DB2 fixture).
    hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    return DB_instance_open(nullptr, nullptr, database, user, password, &hooks, direct_connect, &inst_, log_);
  }
  // An instance open on the data source VYRSCRIPT as editor1; its database holds the
  // engine's tables when `tables`.
  void open_ready(const char* user = "editor1", bool tables = false) {
    script_open(odbc_, odbc_.last_connection() + 1, user, tables);
    ASSERT_EQ(open(u"VYRSCRIPT"), 0);
    first_ = odbc_.last_connection() - 1;
  }
  void close() {
    if (inst_) DB_instance_close(inst_);
    inst_ = nullptr;
  }
  std::string log_text() {
    std::ifstream in(log_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_;
  vyr::odbc::ScriptedOdbc odbc_;
  std::string log_path_;
  VYR_ERRLOG* log_ = nullptr;
  DB_INSTANCE* inst_ = nullptr;
  int first_ = 0;  // the primary connection's number; the secondary's is the next
};

// An instance open as editor1 in a database holding the engine's tables, its open's
// statements checked; expect() scripts a statement on the primary connection.
class ScriptedEngine : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready("editor1", true);
    odbc_.reset();
  }
  void expect(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_);
  }
  // The registry's stamp moved after a registered table's columns changed: the DBMS's
  // clock (an instance reads it once, then follows its own) and the stamp's routine on
  // the secondary connection, which commits there (registry_stamp_committed()).
  void expect_registry_stamp() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char now[32];
    std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
    odbc_.standing("SELECT CURRENT FROM sysmaster:informix.sysdual");
    odbc_.on_connection(first_);
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({(std::string(now) + ".000").c_str()});
    odbc_.expect("{call vyr.update_last_modified (?,?)}");
    odbc_.on_connection(first_ + 1);
    odbc_.binds({"table_registry", "<now>"});
    odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 19, 0, true);
    odbc_.row({now});
  }
  std::string registry_stamp_committed() const { return "commit " + std::to_string(first_ + 1) + ";"; }
};

// The moment a stream's edits close and open archived rows at: 2026-03-29 02:30:00, as a
// client sets it.
inline void set_archive_time(DB_STREAM* stream) {
  SQL_TIMESTAMP_STRUCT at{};
  at.year = 2026, at.month = 3, at.day = 29, at.hour = 2, at.minute = 30;
  std::memcpy(stream->archive_time, &at, sizeof at);
}

// A stream of editor1's on an instance open as editor1, freed at the end.
class ScriptedStream : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    const DB_STREAM_CALLER caller{u"editor1", "1_1"};
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = max_array_size_;
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream_) {
      EXPECT_EQ(DB_stream_free(stream_), 0);
      std::free(stream_);
    }
    Scripted::TearDown();
  }
  int32_t max_array_size_ = 0;
  DB_STREAM* stream_ = nullptr;
};

}  // namespace ifxtest
