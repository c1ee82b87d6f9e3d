// What the DBMS answers an instance's open, scripted: the connected user, the release,
// the probe of the engine's tables, the read-only block and the ST_Geometry type's release, in the
// order the open asks.
#pragma once

#include <string>

#include "vyr/oci/scripted.h"

namespace vyr::ora::testing {

constexpr const char* kVersionBlock =
    "BEGIN /* Wendal plsql */ dbms_utility.db_version (:version,:compatibility); END;";
constexpr const char* kReadOnlyWithTables =
    "DECLARE table_id INTEGER; BEGIN /* Wendal plsql */ select VYR.TABLE_ID_GENERATOR.NEXTVAL into table_id from "
    "dual;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";
constexpr const char* kReadOnlyWithout =
    "BEGIN /* Wendal plsql */ execute immediate 'create table tst_tab(id integer)';execute immediate 'drop table "
    "tst_tab';:sql_code := 0; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
constexpr const char* kStReleaseQuery =
    "select text from ALL_TYPE_VERSIONS where owner = 'VYR' and type_name = upper(:type_name) and text like "
    "'%C_Type_Release%'";

// What the DBMS answers the open's statements.
struct OpenAnswers {
  const char* user = "VYR";
  const char* version = "19.0.0.0.0";
  int layers = 0;            // the probe of <admin>.LAYERS: 0 found, else the ORA- code
  const char* admin = "VYR";
  int vyr_layers = -1;       // then that of VYR.LAYERS (-1 not asked)
  const char* sql_code = "0";  // what the read-only block answers
  int block_fails = 0;
  // The DBMS's open_cursors (negative: the read fails with that ORA- code).
  int open_cursors = 300;
  // The ST_Geometry type's release line (null: no such type) and the probe of its
  // partition index table (0 found, else the ORA- code).
  const char* st_type_text = "C_Type_Release 1010";
  int st_partition = 942;
  // With VYRSERVERTRACE set: the session trace's tables are made and the DBMS clock read
  // at this time.
  const char* trace_clock = nullptr;
  // At level 2 an interval is open from the start: each statement after it writes its
  // SQL row before it runs.
  bool trace_sql = false;
};

// The open_cursors read that sizes the connection's cursor budget: the parameter block
// (with the engine's success constant where its tables are, under `admin`), answered with
// the value, or failed with that ORA- code when `value` is negative, and then the server
// configuration's row (under `schema`) is not there either.
inline void script_open_cursors(vyr::oci::ScriptedOci& s, const char* admin, int value, const char* schema = "VYR") {
  s.expect((std::string("BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);"
                        ":sql_code := ") +
            (admin ? std::string(admin) + ".vyr_util.QO_SUCCESS" : std::string("0")) +
            "; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;")
               .c_str());
  s.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
           ":error_string 5/1024="});
  if (value < 0) {
    s.fail(-value, "ORA-06550: line 1, column 7: PLS-00201");
    s.expect((std::string("SELECT NUM_PROP_VALUE FROM   ") + schema +
              ".server_config WHERE  PROP_NAME = 'OPEN_CURSORS' AND NUM_PROP_VALUE >= 300 ")
                 .c_str());
    s.column("NUM_PROP_VALUE", SQLT_INT, 4);
    return;
  }
  s.output(":ival", std::to_string(value).c_str());
}

// A SQL row's binds: interval, number, statement type and the text as the client binds
// it (UTF-16, two bytes a character).
inline std::string sql_row_binds(int interval, int number, int type, const std::string& text) {
  return ":1 3/4=" + std::to_string(interval) + "; :2 3/4=" + std::to_string(number) + "; :3 3/4=" +
         std::to_string(type) + "; :4 1/" + std::to_string(2 * text.size()) + "=" + text;
}

inline void script_open(vyr::oci::ScriptedOci& s, const OpenAnswers& a) {
  s.expect("SELECT USER FROM DUAL");
  s.row({a.user});
  s.expect(kVersionBlock);
  s.binds({":version 5/64=", ":compatibility 5/64="});
  s.output(":version", a.version);
  s.output(":compatibility", a.version);
  s.row_count(1);
  s.expect((std::string("SELECT * FROM ") + a.admin + ".LAYERS").c_str());
  if (a.layers) s.fail(a.layers, "ORA-00942: table or view does not exist");
  bool tables = a.layers == 0;
  if (a.vyr_layers >= 0) {
    s.expect("SELECT * FROM VYR.LAYERS");
    if (a.vyr_layers) s.fail(a.vyr_layers, "ORA-00942: table or view does not exist");
    tables = true;
  }
  if (a.vyr_layers >= 0) return;  // -416 and -434 end the open there
  s.expect(tables ? kReadOnlyWithTables : kReadOnlyWithout);
  s.binds({":sql_code 3/4=0", ":error_string 5/1024="});
  if (a.block_fails) {
    s.fail(a.block_fails, "ORA-06550: line 1, column 7: PLS-00201");
    return;
  }
  s.output(":sql_code", a.sql_code);
  script_open_cursors(s, tables ? a.admin : nullptr, a.open_cursors, tables ? a.admin : a.user);
  if (a.trace_clock) {
    s.expect(
        "CREATE TABLE WENDAL_TRACE_SESSION (session_id int, user_tag NVARCHAR2(32), user_id int, start_time date "
        "default sysdate,selects int, inserts int, updates int, deletes int,parse int, execute int, fetch int,"
        "rows_fetched int, commits int,describes int, desc_hits int, desc_misses int,desc_tables int, desc_columns "
        "int,desc_bytes int,spatial_selects int, sp_hits int, sp_misses int,sp_layers int, sp_cursors int, sp_bytes "
        "int,cursors_allocated int, cursors_free int,held_cursors int, elapsed_time int)");
    s.expect("CREATE TABLE WENDAL_SQL_TRACE (user_id int,sql_id int,sql_type int,text NVARCHAR2(4000))");
    s.expect("SELECT SYSDATE FROM DUAL ");
    s.row({a.trace_clock});
  }
  s.expect(kStReleaseQuery);
  s.binds({":type_name 1/22=ST_GEOMETRY"});
  if (!a.st_type_text) s.column("TEXT", SQLT_CHR, 128);
  else s.row({a.st_type_text});
  if (a.trace_sql) {
    s.expect("INSERT INTO WENDAL_SQL_TRACE (user_id,sql_id,sql_type,text) VALUES (:1,:2,:3,:4)");
    s.binds({sql_row_binds(0, 1, 1, kStReleaseQuery)});
    if (a.st_type_text) s.binds({sql_row_binds(0, 2, 1, "SELECT * FROM VYR.ST_PARTITION_INDEX")});
  }
  if (!a.st_type_text) return;
  s.expect("SELECT * FROM VYR.ST_PARTITION_INDEX");
  if (a.st_partition) s.fail(a.st_partition, "ORA-00942: table or view does not exist");
}

}  // namespace vyr::ora::testing
