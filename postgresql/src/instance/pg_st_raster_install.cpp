// Installation and upgrade of the ST_Raster type's SQL objects for the set-up driver. The
// native library behind them (kemorvin_pg) is not part of this system: where the server
// cannot load it the functions are refused, which is logged, and the set-up goes on.
//
// Current PostgreSQL takes no "opaque" I/O functions: each type is first made as a shell
// type, so that its input function returns it and its output function takes it, as the
// minor upgrade's type functions always do. The two owner-rights release functions pin
// their search path.
#include "instance/pg_st_raster_install.h"

#include <cstdint>

#include <string>
#include <vector>

#include "catalog/pg_function_install.h"
#include "catalog/pg_systab_util.h"
#include "instance/pg_stgeom_objects.h"
#include "connection/pg_text.h"
#include "statement/pg_names.h"
#include "statement/pg_session.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// A bare name without a directory, so the server itself looks for the library along its
// dynamic_library_path and adds the platform's file suffix.
const char* const kStRasterLibrary = "kemorvin_pg";
// STRICT makes the server answer null for a null argument without calling the native code. The
// immutable clause below has no STRICT, so a function made with it is called with nulls as well.
const char* const kClauseStable = "LANGUAGE 'c' SECURITY INVOKER STABLE STRICT";
const char* const kClauseImmutable = "LANGUAGE 'c' SECURITY INVOKER IMMUTABLE";

// Builds the CREATE text and the signature from the same name and arguments, so that the later
// grant, record or drop names exactly the overload made here. For schema s, the name raster_id and
// the arguments "IN st_raster", the signature is "s.raster_id(IN st_raster)". Only the function's
// own name is qualified: types inside the arguments are found through the search path, which must
// therefore lead to the admin schema before the statement runs.
StRasterStatement c_function(const std::string& schema, const std::string& name, const std::string& args,
                             const std::string& returns, const std::string& symbol,
                             const char* clause = kClauseStable) {
  StRasterStatement s;
  const std::string qualified = schema + "." + name;
  s.sql = "CREATE OR REPLACE FUNCTION " + qualified + "(" + args + ") \n  RETURNS " + returns + " AS '" +
          kStRasterLibrary + "', '" + symbol + "' \n  " + clause + " ";
  s.signature = qualified + "(" + args + ")";
  return s;
}

// A type statement carries no signature. The is_type mark makes straster_run_statement return
// before it would split one, so types are neither granted nor put on the list.
StRasterStatement type_statement(const std::string& sql) {
  StRasterStatement s;
  s.sql = sql;
  s.is_type = true;
  return s;
}

struct StRasterType {
  const char* name;    // the type
  const char* prefix;  // of its I/O functions
  const char* storage;
};

// The names go into the SQL unquoted, so the server folds them to lower case and QO_EXTENT here is
// the qo_extent of the function set. The fixed lengths must match the native layout: 32 bytes is
// the size of four float8 values, as many as qo_extent() takes, and 16 that of two. PLAIN storage
// keeps such values uncompressed and in the row.
const StRasterType kStRasterTypes[] = {
    {"st_raster", "ST_Raster_", "INTERNALLENGTH=VARIABLE, STORAGE=MAIN"},
    {"st_pixeldata", "ST_Pixeldata_", "INTERNALLENGTH=VARIABLE, STORAGE=MAIN"},
    {"QO_EXTENT", "ST_Extent_", "INTERNALLENGTH=32, STORAGE=PLAIN"},
    {"QO_COORD", "ST_Coord_", "INTERNALLENGTH=16, STORAGE=PLAIN"},
};

// One row of the function set: a name made once per argument text.
struct StRasterFunction {
  const char* name;
  // Each text becomes an overload of its own, and all of them share the row's return type and
  // native symbol.
  std::vector<const char*> args;
  const char* returns;
  const char* symbol;
};

// The table is built on the first call and then reused, for creating as well as for dropping. One
// row can give several statements: describe has two argument texts, so it yields two functions,
// both bound to ST_Raster_describe. Where overloads need different native code, the name has a
// second row, as mosaic has. The arguments refer to the four types, so those must exist before
// these statements run.
const std::vector<StRasterFunction>& function_set() {
  static const std::vector<StRasterFunction> set = {
      {"qo_coord", {"IN x FLOAT8, IN y FLOAT8"}, "qo_coord", "ST_Coord"},
      {"qo_extent", {"IN xmin FLOAT8, IN ymin FLOAT8, IN xmax FLOAT8, IN ymax FLOAT8"}, "qo_extent", "ST_Extent"},
      {"st_raster", {"IN filename text", "IN filename text, IN options text"}, "st_raster", "ST_Raster1"},
      {"st_raster", {"IN data st_pixeldata", "IN data st_pixeldata, IN options text"}, "st_raster", "ST_Raster2"},
      {"describe", {"IN st_raster", "IN st_raster, IN parameter text"}, "text", "ST_Raster_describe"},
      {"describeXML", {"IN st_raster", "IN st_raster, IN parameter text"}, "xml", "ST_Raster_describeXML"},
      {"buildPyramid", {"IN st_raster", "IN st_raster, IN parameter_list text"}, "st_raster", "ST_Raster_buildPyramid"},
      {"export", {"IN st_raster, IN filename text", "IN st_raster, IN filename text, IN parameter_list text"}, "text",
       "ST_Raster_export"},
      {"getPixelData", {"IN st_raster", "IN st_raster, IN parameter_list text"}, "st_pixeldata",
       "ST_Raster_getPixelData"},
      {"mosaic", {"IN st_raster, IN filename text", "IN st_raster, IN filename text, IN parameter_list text"},
       "st_raster", "ST_Raster_mosaic1"},
      {"mosaic",
       {"IN st_raster, IN data st_pixeldata", "IN st_raster, IN data st_pixeldata, IN parameter_list text"},
       "st_raster", "ST_Raster_mosaic2"},
      {"crop", {"IN st_raster, IN extent text", "IN st_raster, IN extent text, IN unit text"}, "st_raster",
       "ST_Raster_crop"},
      {"subset", {"IN st_raster, IN parameter_list text", "IN st_raster, IN parameter_list text, IN options text"},
       "st_raster", "ST_Raster_subset"},
      {"buildStats", {"IN st_raster", "IN st_raster, IN level int"}, "st_raster", "ST_Raster_buildStats"},
      {"deleteStats", {"IN st_raster"}, "st_raster", "ST_Raster_deleteStats"},
      {"deleteColormap", {"IN st_raster"}, "st_raster", "ST_Raster_deleteColormap"},
      {"setColormap", {"IN st_raster, IN filename text"}, "st_raster", "ST_Raster_setColormap"},
      {"getValue",
       {"IN st_raster, IN band int, IN level int, IN x int, IN y int",
        "IN st_raster, IN band int, IN level int, IN point QO_COORD"},
       "float8", "ST_Raster_getValue"},
      {"hasColormap", {"IN st_raster"}, "bool", "ST_Raster_hasColormap"},
      {"hasStats", {"IN st_raster"}, "bool", "ST_Raster_hasStats"},
      {"getCompressionType", {"IN st_raster"}, "text", "ST_Raster_getCompressionType"},
      {"getInterpolationType", {"IN st_raster"}, "text", "ST_Raster_getInterpolationType"},
      {"getInterleaveType", {"IN st_raster"}, "text", "ST_Raster_getInterleaveType"},
      {"getPixelType", {"IN st_raster"}, "text", "ST_Raster_getPixelType"},
      {"getPyramidLevel", {"IN st_raster"}, "int", "ST_Raster_getPyramidLevel"},
      {"st_pixeldata", {"", "IN width int, IN height int, IN numBands int, IN parameter_list text"}, "st_pixeldata",
       "ST_Pixeldata"},
      {"getValue", {"IN st_pixeldata, IN band int, IN x int, IN y int", "IN st_pixeldata, IN band int, IN point QO_COORD"},
       "float8", "ST_Pixeldata_getValue"},
      {"setValue",
       {"IN st_pixeldata, IN band int, IN x int, IN y int, IN value float8",
        "IN st_pixeldata, IN band int, IN point QO_COORD, IN value float8"},
       "st_pixeldata", "ST_Pixeldata_setValue"},
      {"setExtent", {"IN st_pixeldata, IN extent QO_EXTENT"}, "st_pixeldata", "ST_Pixeldata_setExtent"},
      {"getWidth", {"IN st_pixeldata"}, "int", "ST_Pixeldata_getWidth"},
      {"getHeight", {"IN st_pixeldata"}, "int", "ST_Pixeldata_getHeight"},
      {"getNumBands", {"IN st_pixeldata"}, "int", "ST_Pixeldata_getNumBands"},
      {"getTypes", {"IN st_pixeldata"}, "int", "ST_Pixeldata_getTypes"},
      {"getExtent", {"IN st_pixeldata"}, "QO_EXTENT", "ST_Pixeldata_getExtent"},
      {"getminx", {"IN st_pixeldata"}, "float8", "ST_Pixeldata_getminx"},
      {"getminy", {"IN st_pixeldata"}, "float8", "ST_Pixeldata_getminy"},
      {"getmaxx", {"IN st_pixeldata"}, "float8", "ST_Pixeldata_getmaxx"},
      {"getmaxy", {"IN st_pixeldata"}, "float8", "ST_Pixeldata_getmaxy"},
      {"getData", {"IN st_pixeldata"}, "BYTEA", "ST_Pixeldata_getData"},
      {"getMask", {"IN st_pixeldata"}, "BYTEA", "ST_Pixeldata_getMask"},
      {"st_raster_util_initialize",
       {"IN tableName text,IN columnName text,IN projectionId int",
        "IN tableName text,IN columnName text,IN projectionId int,IN keyword text"},
       "int", "ST_RASTER_UTIL_initialize1"},
      {"st_raster_util_initialize",
       {"IN tableName text,IN columnName text", "IN tableName text,IN columnName text,IN projectionFile text",
        "IN tableName text,IN columnName text,IN projectionFile text,IN keyword text"},
       "int", "ST_RASTER_UTIL_initialize2"},
      {"st_raster_util_isWindows", {""}, "bool", "ST_RASTER_UTIL_isWindows"},
      {"st_raster_util_getVersion", {""}, "int", "ST_RASTER_UTIL_getVersion"},
      {"st_raster_util_describe",
       {"", "IN param text", "IN tableName text, IN columnName text", "IN tableName text, IN columnName text, IN param text"},
       "text", "ST_RASTER_UTIL_describe"},
  };
  return set;
}

}  // namespace

// Gives the statements in the order they must run. A full installation has six per type (shell,
// four I/O functions, complete type) and four single functions, 4 * 6 + 4 = 28 in all; with
// functions_only the two type statements fall away and 4 * 4 + 4 = 20 remain. The short form
// serves the upgrade that keeps the types, and the dropping of functions.
std::vector<StRasterStatement> db_straster_type_statements(const std::string& schema, bool functions_only) {
  std::vector<StRasterStatement> out;
  for (const StRasterType& t : kStRasterTypes) {
    const std::string type = schema + "." + t.name, p = schema + "." + t.prefix;
    if (!functions_only) out.push_back(type_statement("CREATE TYPE " + type));
    out.push_back(c_function(schema, std::string(t.prefix) + "In", "cstring", type, std::string(t.prefix) + "In"));
    out.push_back(c_function(schema, std::string(t.prefix) + "Out", type, "cstring", std::string(t.prefix) + "Out"));
    out.push_back(c_function(schema, std::string(t.prefix) + "Recv", "internal", type, std::string(t.prefix) + "Recv"));
    out.push_back(c_function(schema, std::string(t.prefix) + "Send", type, "bytea", std::string(t.prefix) + "Send"));
    // This second CREATE TYPE fills in the shell, and the server accepts it only when the
    // functions it names exist, so it has to follow them. On a database that already has the type,
    // both type statements are refused as existing, which straster_run_statement takes as success.
    if (!functions_only)
      out.push_back(type_statement("CREATE TYPE " + type + " (INPUT=" + p + "In, OUTPUT=" + p + "Out, RECEIVE=" + p +
                                   "Recv, SEND=" + p + "Send, " + t.storage + ")"));
  }
  // The one function declared IMMUTABLE, which is what the server demands of a function used in an
  // index expression. db_straster_drop_all_functions finds it by its name in order to keep it.
  out.push_back(c_function(schema, "raster_id", "IN st_raster", "int", "ST_Raster_getRasterId",
                           kClauseImmutable));
  out.push_back(c_function(schema, "st_raster_util_trigger_delete", "", "trigger", "ST_RASTER_UTIL_triggerDelete"));
  out.push_back(c_function(schema, "st_raster_util_trigger_insert", "", "trigger", "ST_RASTER_UTIL_triggerInsert"));
  out.push_back(c_function(schema, "st_raster_util_trigger_update", "", "trigger", "ST_RASTER_UTIL_triggerUpdate"));
  return out;
}

// Flattens the table into one statement per argument text. Creating and dropping both go through
// this list, so a drop names just the overloads that this table holds.
std::vector<StRasterStatement> db_straster_function_statements(const std::string& schema) {
  std::vector<StRasterStatement> out;
  for (const StRasterFunction& f : function_set())
    for (const char* args : f.args) out.push_back(c_function(schema, f.name, args, f.returns, f.symbol));
  return out;
}

std::vector<StRasterStatement> db_straster_release_statements(const std::string& schema) {
  // Naming pg_temp last matters: left out, it would be searched first for tables and types. The
  // path also lets the bodies call each other without a schema, whatever path the calling session
  // has.
  const std::string pinned = " SET search_path = " + schema + ", pg_catalog, pg_temp";
  std::vector<StRasterStatement> out;
  StRasterStatement version;
  version.signature = schema + ".st_raster_getVersion()";
  // The release is written into the body as a constant, so the function keeps reporting the
  // release that installed it. That is the number straster_installed_release reads at the next
  // upgrade.
  version.sql = "CREATE OR REPLACE FUNCTION " + schema +
                ".st_raster_getVersion() \n  RETURNS int AS \n$BODY$\nDECLARE \n  l_release int; \nBEGIN \n  "
                "l_release := " +
                std::to_string(kStRasterRelease) +
                "; \n  RETURN l_release; \nEND; \n$BODY$\nLANGUAGE plpgsql SECURITY DEFINER " + pinned;
  out.push_back(version);
  out.push_back(c_function(schema, "st_raster_getVersionLib", "", "int", "ST_Raster_getVersionLib"));
  StRasterStatement check;
  check.signature = schema + ".st_raster_check_compatibility()";
  // The integer division by 1000 drops the last three digits of both releases before they are
  // compared. Releases 103200 and 103900 both become 103 and are compatible; 104000 becomes 104
  // and is not.
  check.sql = "CREATE OR REPLACE FUNCTION " + schema +
              ".st_raster_check_compatibility() \nRETURNS text AS \n$BODY$ \nDECLARE \n  l_release int; \n  "
              "l_release_lib int; \nBEGIN \n -- For compatibility, major.minor version numbers should match. \n   "
              "l_release := st_raster_getVersion() / 1000; \n  l_release_lib := st_raster_getVersionLib() / 1000; \n  "
              "IF (l_release = l_release_lib) THEN \n    RETURN 'COMPATIBLE'; \n  ELSE \n    RETURN 'NOT COMPATIBLE: "
              "st_raster type version ' || l_release ||  \n    ', st_raster library version ' || l_release_lib; \n  "
              "END IF; \nEND; \n$BODY$ \nLANGUAGE plpgsql SECURITY DEFINER" +
              pinned;
  out.push_back(check);
  return out;
}

namespace {

// Room for every function an installation or upgrade makes (90 of them).
constexpr int32_t kStRasterListCapacity = 153;

// The form must take an int for the code and then a UTF-16 string for the statement, in this
// order. The converted text is held in a local because the print call gets only a pointer into it.
void straster_log_statement(DB_INSTANCE* inst, const char* form, int rc, const std::string& sql) {
  std::u16string wide = from_utf8(sql);
  MUB_print_vyrerr(inst->common.log, 1, form, rc, wide.c_str());
}

// "schema.name(args)" split into the name and the argument text.
void straster_split(const std::string& signature, std::string* name, std::string* args) {
  // The argument text lies between the first parenthesis and the last character, which is taken to
  // be the closing one. In "s.raster_id(IN st_raster)" the parenthesis is at 11 and the length is
  // 25, so 25 - 11 - 2 = 12 characters are taken: "IN st_raster". Without a parenthesis the whole
  // text is the name.
  const size_t open = signature.find('(');
  *name = signature.substr(0, open);
  *args = open == std::string::npos ? std::string() : signature.substr(open + 1, signature.size() - open - 2);
}

// One statement of the lists: a type that exists is no failure; a function whose
// definition the DBMS keeps (42P13) counts as made. Every function made is granted and
// recorded on the installation's list (the ST_Geometry installation's).
int straster_run_statement(StgeomContext& c, const StRasterStatement& s) {
  int rc = c.run(c.inst, s.sql, 1, 3);
  if (s.is_type) {
    if (rc == 0 || rc == QO_DBMS_OBJECT_EXISTS) return 0;
    straster_log_statement(c.inst, "Error(%d): SQL_stmt: %U \n", rc, s.sql);
    return rc;
  }
  // 42P13 is PostgreSQL's code for an invalid function definition, raised for instance when CREATE
  // OR REPLACE would change the return type of an existing function. It is looked for in the
  // message text because the return code says only that the DBMS reported an error. The function
  // then keeps its old definition and is still granted and recorded below.
  if (rc == QO_DB_IO_ERROR && db_find_nocase(c.inst->common.xerr.text, u"42P13") != std::u16string::npos) rc = 0;
  if (rc != 0) {
    straster_log_statement(c.inst, "Error(%d): SQL_STMT: %U \n", rc, s.sql);
    return rc;
  }
  std::string name, args;
  straster_split(s.signature, &name, &args);
  // A failure to grant or record is returned like a failed statement, and so ends the run although
  // the function itself was made.
  return db_function_record_created(c, name, args.c_str());
}

// Stops at the first failure, since later statements build on earlier ones: a type cannot be
// completed without its I/O functions. What ran before stays for the caller to deal with.
int straster_run(StgeomContext& c, const std::vector<StRasterStatement>& list) {
  for (const StRasterStatement& s : list)
    if (int rc = straster_run_statement(c, s)) return rc;
  return 0;
}

}  // namespace

// Like the three functions after it, this expects the search path to have been set by
// db_straster_set_search_path, because the statements name the types without a schema.
int db_straster_create_types(StgeomContext& c) {
  return straster_run(c, db_straster_type_statements(db_admin_schema(c.inst), false));
}
// For an upgrade that keeps the types: CREATE OR REPLACE renews the I/O functions in place, so the
// types and the columns that use them are not disturbed.
int db_straster_create_type_functions(StgeomContext& c) {
  return straster_run(c, db_straster_type_statements(db_admin_schema(c.inst), true));
}
int db_straster_create_functions(StgeomContext& c) {
  return straster_run(c, db_straster_function_statements(db_admin_schema(c.inst)));
}
int db_straster_create_release_functions(StgeomContext& c) {
  return straster_run(c, db_straster_release_statements(db_admin_schema(c.inst)));
}

// The results of the drops are not looked at, so a function that is already gone does not stop the
// rest. The last argument asks for CASCADE, which also removes what depends on a function, such as
// a view that calls it.
void db_straster_drop_functions(StgeomContext& c) {
  std::string name, args;
  for (const StRasterStatement& s : db_straster_function_statements(db_admin_schema(c.inst))) {
    straster_split(s.signature, &name, &args);
    db_drop_function(c, name, args, 1);
  }
}

// Takes away the function set, the type functions and the release functions, but issues no drop
// for the types. The cascade argument governs the last two groups, while the function set goes
// with CASCADE in any case.
void db_straster_drop_all_functions(StgeomContext& c, int cascade) {
  db_straster_drop_functions(c);
  const std::string schema = db_admin_schema(c.inst);
  std::string name, args;
  for (const StRasterStatement& s : db_straster_type_statements(schema, true)) {
    // raster_id is passed over and stays in the database; a later creation replaces it in place.
    if (s.signature.find(".raster_id(") != std::string::npos) continue;
    straster_split(s.signature, &name, &args);
    // A type's I/O functions never go with CASCADE: that would take the type and every
    // column of it, and the rasters stored there, with them.
    const bool io = s.signature.find("_In(") != std::string::npos || s.signature.find("_Out(") != std::string::npos ||
                    s.signature.find("_Recv(") != std::string::npos || s.signature.find("_Send(") != std::string::npos;
    // Without CASCADE the server refuses to drop an I/O function while its type exists. Those
    // functions therefore normally survive this call and are replaced by the CREATE OR REPLACE
    // statements that follow in a reinstallation.
    db_drop_function(c, name, args, io ? 0 : cascade);
  }
  for (const StRasterStatement& s : db_straster_release_statements(schema)) {
    straster_split(s.signature, &name, &args);
    db_drop_function(c, name, args, cascade);
  }
}

// Changes the path for the session, not for one statement, which is why the entry points below
// call db_set_search_path once their statements have run.
int db_straster_set_search_path(DB_INSTANCE* inst) {
  const std::string sql = std::string("SET SEARCH_PATH TO ") + db_admin_schema(inst);
  int rc = db_sql_run(inst, sql, 1, 3);
  if (rc != 0) straster_log_statement(inst, "Error(%d): SQL_STMT: %U \n", rc, sql);
  return rc;
}

namespace {

// The installation's list, freed with the object.
struct StRasterRun {
  // The context below holds this same pointer, so it must not be used after the object is gone.
  // Keep the object as a single local: a copy would free the list a second time.
  DB_FUNCTION_LIST* list = nullptr;
  StgeomContext c{};
  int open(DB_INSTANCE* inst) {
    int rc = db_function_list_create(kStRasterListCapacity, &list);
    // The context is filled even when the list could not be made, so the caller has to test the
    // returned code before using it.
    c = StgeomContext{inst, db_stgeom_run_primary, list};
    return rc;
  }
  ~StRasterRun() { db_function_list_free(list); }
};

// The order is fixed by what each step needs. The function set uses the types, and the release
// functions come last, so a run that fails earlier does not leave the new release number behind as
// if it were complete.
int straster_create_all(StgeomContext& c) {
  int rc = db_straster_create_types(c);
  if (rc == 0) rc = db_straster_create_functions(c);
  if (rc == 0) rc = db_straster_create_release_functions(c);
  return rc;
}

// The installed release, 0 when the release function is not there.
int straster_installed_release(DB_INSTANCE* inst, int64_t* release) {
  *release = 0;
  const std::string schema = db_admin_schema(inst);
  int64_t present = 0;
  std::string probe = "SELECT count(*) FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = "
                      "p.pronamespace WHERE n.nspname = '" + schema + "' AND p.proname = 'st_raster_getversion'";
  // The catalogue is asked first because calling a function that does not exist would be an error,
  // whereas a database without ST_Raster should simply report release 0. The name is compared in
  // lower case since the server folded the unquoted st_raster_getVersion when it was created.
  if (int rc = db_sql_int64(inst, probe, &present)) return rc;
  if (present == 0) return 0;
  return db_sql_int64(inst, "SELECT " + schema + ".st_raster_getVersion()", release);
}

}  // namespace

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// A failed statement does not fail this call: it is logged and 0 is returned, so that the set-up
// goes on where the server lacks the native library. Only a null instance, a list that cannot be
// made or a refused search path gives an error code. The storage configuration is not used.
VYR_EXPORT int DB_instance_st_raster_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  StRasterRun run;
  if (int rc = run.open(inst)) return rc;
  MUB_print_vyrerr(inst->common.log, 0, "ST_RASTER support being installed...\n");
  if (int rc = db_straster_set_search_path(inst)) return rc;
  int rc = straster_create_all(run.c);
  if (rc == 0) {
    db_set_search_path(inst, nullptr);
    MUB_print_vyrerr(inst->common.log, 0, "ST_RASTER support installed...\n");
  } else {
    // What was made stays: the installation is not undone.
    MUB_print_vyrerr(inst->common.log, 0, "Error creating ST_RASTER TYPE and functions:%d.\n", rc);
    db_set_search_path(inst, nullptr);
  }
  return 0;
}

// Chooses between leaving things alone, installing from nothing, reinstalling and renewing the
// functions, according to the release found in the database and the one built in. Apart from a
// null instance every path returns 0, so the outcome can be read only in the log. The storage
// configuration is not used.
VYR_EXPORT int DB_instance_st_raster_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t reinstall) {
  if (!inst) return QO_INVALID_POINTER;
  StRasterRun run;
  if (run.open(inst) != 0) return 0;
  int64_t installed = 0;
  if (straster_installed_release(inst, &installed) != 0) {
    MUB_print_vyrerr(inst->common.log, 0, "DB_instance_st_raster_upgrade prepare error.\n");
    return 0;
  }
  // A release holds its major number above the last five digits and its minor number in the two
  // digits after that; the last three do not take part in the choice. 203500 gives major 2 and
  // minor 3500 / 1000 = 3.
  const int64_t major = installed / 100000, minor = (installed % 100000) / 1000;
  const int64_t built_major = kStRasterRelease / 100000, built_minor = (kStRasterRelease % 100000) / 1000;
  if (major >= built_major && minor >= built_minor) {
    MUB_print_vyrerr(inst->common.log, 0, "ST_RASTER is already at an acceptable release:%d.\n", int(installed));
    return 0;
  }
  if (db_straster_set_search_path(inst) != 0) return 0;
  MUB_print_vyrerr(inst->common.log, 0, "ST_RASTER support being upgraded...\n   Upgrade from release %d to %d \n",
                   int(installed), kStRasterRelease);
  // Major 0 is what a database without the release function gives, since its release reads as 0.
  // There is nothing to drop first then, so it goes straight to the full creation.
  bool create = major == 0;
  if (major != 0 && major < built_major) {
    // A change of major release drops functions with CASCADE, so it is done only when the caller
    // asks for it. Otherwise the old installation stays as it is, and the search path set above is
    // dealt with before leaving.
    if (!reinstall) {
      db_set_search_path(inst, nullptr);
      return 0;
    }
    db_straster_drop_all_functions(run.c, 1);
    create = true;
  }
  if (create) {
    if (int rc = straster_create_all(run.c)) {
      MUB_print_vyrerr(inst->common.log, 0, "Error creating ST_RASTER TYPE and functions:%d.\n", rc);
      // Unlike DB_instance_st_raster_create, which leaves what it made, a failed creation here
      // hands the list of recorded functions over to be dropped.
      db_function_list_drop_all(run.c);
    }
    db_set_search_path(inst, nullptr);
    return 0;
  }
  // A lower minor release: the function set, the type functions and the release
  // functions again; the types stay.
  db_straster_drop_functions(run.c);
  // The function set was dropped just before, so its functions can come back with other return
  // types, which CREATE OR REPLACE would refuse. The type functions cannot be dropped while the
  // types stay, so they are replaced in place. The release functions again come last, once the
  // rest has succeeded.
  int rc = db_straster_create_type_functions(run.c);
  if (rc == 0) rc = db_straster_create_functions(run.c);
  if (rc == 0) rc = db_straster_create_release_functions(run.c);
  if (rc == 0) {
    MUB_print_vyrerr(inst->common.log, 0, "ST_RASTER support upgraded...\n");
  } else {
    MUB_print_vyrerr(inst->common.log, 0, "Error upgrading ST_RASTER TYPE and functions:%d.\n", rc);
    db_function_list_drop_all(run.c);
  }
  // Reached after success and failure alike, because the path set for the statements outlasts them
  // in the session.
  db_set_search_path(inst, nullptr);
  return 0;
}

}  // extern "C"
