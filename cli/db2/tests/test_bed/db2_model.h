// DB2 as the model of the scripted bed (vyr/testing/sql_model.h) sees it: the statement
// forms the DB2 build writes read as SQLite's (three-part names, the dummy table, FETCH
// FIRST, SYSFUN's functions, sequences), the engine's SQL PL procedures run as what they
// do to the tables with their result codes, the rights on users' tables kept as GRANT
// and REVOKE leave them and read through the catalogue view DB2 keeps of them
// (SYSCAT.TABAUTH). The engine's tables and first rows are those the install's
// transcript (tests/install/data) makes.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vyr/common/xml_doc_text.h"
#include "vyr/common/xml_parse.h"
#include "vyr/core/wstring.h"
#include "vyr/core/varint.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

#include "vyr/testing/model_install.h"
#include "vyr/testing/sql_model.h"
#include "vyr/testing/sql_model_checks.h"
#include "vyr/testing/sql_model_access.h"
#include "vyr/testing/sql_model_definition.h"
#include "vyr/testing/sql_model_retype.h"
#include "vyr/testing/transfer_form_shapes.h"
#include "vyr/testing/sql_model_grants.h"

namespace db2bed {

// SYSCAT.TABAUTH over the model's grants: a row a grantee of a table with Y (held), G
// (held with the grant option) or N for each right, and the owner's row of every table
// and view of a schema (CONTROL, every right grantable, granted by the system), names in
// upper case as DB2 keeps them.
inline std::string tabauth_view() {
  // DB2 names the column of the REFERENCES right REFAUTH.
  auto letter = [](const char* right, const char* column = nullptr) {
    return std::string("CASE MAX(CASE WHEN privilege = '") + right +
           "' THEN 1 + grantable ELSE 0 END) WHEN 2 THEN 'G' WHEN 1 THEN 'Y' ELSE 'N' END AS " +
           (column ? column : right) + "AUTH";
  };
  std::string owners;
  for (const char* schema : {"vyr", "editor1", "editor2"})
    owners += std::string(" UNION ALL SELECT 'SYSIBM', upper('") + schema + "'), 'U', upper('" + schema +
              "'), upper(name), 'Y', 'G', 'G', 'G', 'G', 'G', 'G', 'G' FROM " + schema +
              ".sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_db2_tabauth AS SELECT upper(schema_name_) AS GRANTOR, upper(grantee) AS GRANTEE, "
         "'U' AS GRANTEETYPE, upper(schema_name_) AS TABSCHEMA, upper(table_name) AS TABNAME, 'N' AS CONTROLAUTH, " +
         letter("ALTER") + ", " + letter("DELETE") + ", " + letter("INDEX") + ", " + letter("INSERT") + ", " +
         letter("SELECT") + ", " + letter("REFERENCES", "REF") + ", " + letter("UPDATE") +
         " FROM vyr_model_grants GROUP BY schema_name_, table_name, grantee" + owners;
}

// SYSCAT.VIEWS over the model's schemas: each view with its text (DB2 keeps the whole
// CREATE VIEW statement), valid, names in upper case as DB2 keeps them.
inline std::string views_view() {
  std::string rows;
  for (const char* schema : {"vyr", "editor1", "editor2"})
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT upper('" + schema +
            "') AS VIEWSCHEMA, upper(name) AS VIEWNAME, upper('" + schema + "') AS DEFINER, upper('" + schema +
            "') AS OWNER, sql AS TEXT, 'Y' AS VALID FROM " + schema +
            ".sqlite_master WHERE type = 'view' AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_db2_views AS " + rows;
}

// SYSCAT.TABLES over the model's schemas: each user's and the engine's tables (T) and
// views (V), names in upper case as DB2 keeps them.
inline std::string tables_view() {
  std::string rows;
  for (const char* schema : {"vyr", "editor1", "editor2"})
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT upper('" + schema +
            "') AS TABSCHEMA, upper(name) AS TABNAME, CASE type WHEN 'view' THEN 'V' ELSE 'T' END AS TYPE, upper('" +
            schema + "') AS DEFINER, upper('" + schema + "') AS OWNER FROM " + schema +
            ".sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_db2_tables AS " + rows;
}

// ---- Index catalogue (for the row-id column of registered tables and log files) ----
// SYSCAT.INDEXES and SYSCAT.INDEXCOLUSE over the indexes SQLite keeps of each user's
// and the engine's tables: a primary key 'P', a unique index 'U', another 'D'; each
// key column in its order, 'D' when descending. Names in upper case as DB2 keeps them.
inline std::string indexes_view() {
  std::string rows;
  for (const char* schema : {"vyr", "editor1", "editor2"})
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT upper('" + schema +
            "') AS INDSCHEMA, upper(il.name) AS INDNAME, upper('" + schema +
            "') AS TABSCHEMA, upper(m.name) AS TABNAME, CASE WHEN il.origin = 'pk' THEN 'P' WHEN il.\"unique\" "
            "THEN 'U' ELSE 'D' END AS UNIQUERULE, 'REG' AS INDEXTYPE, NULL AS IESCHEMA, NULL AS IENAME, NULL AS IEARGUMENTS, (SELECT count(*) FROM "
            "pragma_index_info(il.name, '" +
            schema + "')) AS COLCOUNT FROM " + schema + ".sqlite_master m, pragma_index_list(m.name, '" + schema +
            "') il WHERE m.type = 'table' AND m.name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_db2_indexes AS " + rows;
}
inline std::string indexcoluse_view() {
  std::string rows;
  for (const char* schema : {"vyr", "editor1", "editor2"})
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT upper('" + schema +
            "') AS INDSCHEMA, upper(il.name) AS INDNAME, upper(ix.name) AS COLNAME, ix.seqno + 1 AS COLSEQ, CASE "
            "ix.\"desc\" WHEN 1 THEN 'D' ELSE 'A' END AS COLORDER FROM " + schema +
            ".sqlite_master m, pragma_index_list(m.name, '" + schema + "') il, pragma_index_xinfo(il.name, '" +
            schema + "') ix WHERE m.type = 'table' AND ix.key = 1 AND m.name NOT LIKE 'vyr\\_model\\_%' ESCAPE "
            "'\\'";
  return "CREATE TEMP VIEW vyr_db2_indexcoluse AS " + rows;
}
// The rewrites they need: the views by their catalogue names, and an index named
// without a schema on a table of one, which SQLite makes in the table's schema.
inline std::vector<std::pair<std::string, std::string>> index_catalogue_rewrites() {
  return {{R"(\bSYSCAT\.INDEXES\b)", "vyr_db2_indexes"},
          {R"(\bSYSCAT\.INDEXCOLUSE\b)", "vyr_db2_indexcoluse"},
          {R"(^(\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+)(\w+)(\s+ON\s+)(\w+)\.)", "$1$4.$2$3"},
          // A log file's data table numbers its rows by insertion (its identity column
          // rowid): SQLite's own row number under that name.
          {R"(^(\s*CREATE\s+TABLE\s+[\w.]+\s*\(\s*rowid\s+INTEGER)\s+NOT\s+NULL\b)", "$1 PRIMARY KEY"},
          {R"(,\s*CONSTRAINT\s+\w+\s+PRIMARY\s+KEY\s*\(\s*rowid\s*\))", ""},
          // The parameters of an index without the extender (the grid indexes' block
          // reads those of a grid index before this).
          {R"(\b(?:DB2GSE\.)?ST_GetIndexParms\s*\([^()]*\))", "NULL"},
          // A correlation name of the table a DELETE removes from, written AS in SQLite.
          {R"(^(\s*DELETE\s+FROM\s+[\w.]+)\s+(?!WHERE\b)(\w+)(\s+WHERE\b))", "$1 AS $2$3"}};
}
// ---- end of the index catalogue ----

// ---- the Spatial Extender's shapes ----
// A shape column's value as the session's transform group hands it over and its
// constructors take it: the engine's transfer form (the points' count and kind as
// var-ints in 8 bytes, then the compressed shape in the reference's integer plane) and
// a trailer of z and m marks, the byte order ('1' little endian), the srid and the
// extent. The reference systems' origins and scales the model knows by srid: the
// catalogue's first rows, then those a case makes.
using vyr::testing::PlaneUnits;
inline void keep_reference_units(int32_t srid, const PlaneUnits& u) { vyr::testing::TransferReferences::keep(srid, u); }
inline bool units_of(int32_t srid, PlaneUnits* u) { return vyr::testing::TransferReferences::of(srid, u); }
// A reference of those units, or none.
inline KxCoordRef* plane_of(int32_t srid) { return vyr::testing::TransferReferences::plane(srid); }
constexpr size_t kTransferPrefix = vyr::testing::kTransferPrefixSize;

// WKB as the column's value in the reference `srid`; "" when it is no shape of it.
inline std::string db2_shape_of_wkb(const std::string& wkb, int64_t srid) {
  KxCoordRef* ref = plane_of(int32_t(srid));
  if (!ref) return "";
  KxShape shape = nullptr;
  std::string out;
  double extent[4] = {};
  if (KxShapeCreate(ref, &shape) == 0 &&
      KxShapeFromWkb(reinterpret_cast<const uint8_t*>(wkb.data()), int32_t(wkb.size()), nullptr, shape) == 0 &&
      MUB_feature_compress(shape, 0) == 0 && KxShapeGetExtent(shape, extent) == 0) {
    const int32_t size = MUB_get_compressed_buffer_size(shape);
    if (size > 0 && size <= shape->data_size) {
      out.assign(kTransferPrefix, '\0');
      auto* at = reinterpret_cast<uint8_t*>(out.data());
      const auto* end = at + kTransferPrefix;
      at = MUB_encode_varLONG(shape->numofpts, at, end);
      if (at) at = MUB_encode_varLONG(shape->entity, at, end);
      if (!at) out.clear();
      else out.append(reinterpret_cast<const char*>(shape->data), size_t(size));
    }
  }
  if (!out.empty()) {
    out += "001";
    const int32_t id = int32_t(srid);
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = char((uint32_t(id) >> (8 * i)) & 0xff);
    out.append(bytes, 4);
    for (double v : extent) out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  if (shape) KxShapeFree(shape);
  KxCoordRefFree(ref);
  return out;
}

// The transfer form's size in a value (prefix and compressed shape), 0 for none.
inline size_t db2_transfer_size(const std::string& value) { return vyr::testing::transfer_form_size(value); }
inline std::string db2_transfer_form(const std::string& value) { return value.substr(0, db2_transfer_size(value)); }
// The prefix's count of points (0) or kind (1); -1 for no such value.
inline int64_t db2_transfer_header(const std::string& value, int which) {
  return vyr::testing::transfer_form_header(value, which);
}
// The srid behind the transfer form; -1 for no such value.
inline int64_t db2_value_srid(const std::string& value) {
  const size_t at = db2_transfer_size(value);
  if (at == 0 || value.size() < at + 7 || value[at + 2] != '1') return -1;
  int32_t srid = 0;
  std::memcpy(&srid, value.data() + at + 3, 4);
  return srid;
}

// A shape column's value as DB2 for z/OS hands it over: a header of kind 1 (byte 4), the
// SRID big-endian at byte 8, and the transfer form from byte 112. The value kept stays
// DB2's (the model's spatial functions read that); bytes of no shape value of the
// extender (a whole value: transfer form, marks, SRID and extent) are handed as they are.
constexpr size_t kZosShapeStart = 112;
inline std::string zos_fetched_shape(const std::string& value) {
  const size_t size = db2_transfer_size(value);
  const int64_t srid = db2_value_srid(value);
  if (size == 0 || srid < 0 || value.size() != size + 3 + 4 + 4 * sizeof(double)) return value;
  std::string out(kZosShapeStart, '\0');
  out[4] = 1;
  for (int i = 0; i < 4; ++i) out[size_t(8 + i)] = char((uint32_t(srid) >> (8 * (3 - i))) & 0xff);
  return out + value.substr(0, size);
}

// The column's value as WKB, in the reference its trailer names; "" for bytes of no such
// value.
inline std::string db2_shape_to_wkb(const std::string& value) {
  const int64_t srid = db2_value_srid(value);
  return srid < 0 ? std::string() : vyr::testing::wkb_of_transfer_form(value, int32_t(srid));
}

// DB2GSE.ST_GEOMETRY_COLUMNS over the model's tables and views: every column of a spatial type
// (a type named ST_...), with the reference system its registration gave it (none
// before), names in upper case as DB2 keeps them.
inline std::string geometry_columns_view() {
  std::string rows;
  for (const char* schema : {"vyr", "editor1", "editor2"})
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT upper('" + schema +
            "') AS TABLE_SCHEMA, upper(m.name) AS TABLE_NAME, upper(p.name) AS COLUMN_NAME, 'DB2GSE' AS TYPE_SCHEMA, "
            "upper(p.type) AS TYPE_NAME, r.srs_name AS SRS_NAME, s.srs_id AS SRS_ID FROM " +
            schema + ".sqlite_master m JOIN pragma_table_info(m.name, '" + schema +
            "') p LEFT JOIN db2gse.vyr_model_registered_columns r ON r.table_schema = upper('" + schema +
            "') AND r.table_name = upper(m.name) AND r.column_name = upper(p.name) LEFT JOIN "
            "db2gse.ST_SPATIAL_REFERENCE_SYSTEMS s ON s.srs_name = r.srs_name WHERE m.type IN ('table', 'view') AND "
            "upper(p.type) "
            "LIKE 'ST\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_db2_geometry_columns AS " + rows;
}

using vyr::odbc::ScriptedAnswer;
using Values = std::vector<vyr::odbc::ScriptedValue>;
using Procedure = std::pair<std::string, vyr::testing::SqlDialect::Procedure>;

// The text of a call of the procedure `name` (<schema>.<name>, the engine's VYR by
// default) with `markers` markers.
inline std::string call_pattern(const std::string& name, int markers, const std::string& schema = "VYR") {
  std::string call = R"(^\s*call\s+)" + schema + R"(\.)" + name + R"(\s*\(\s*\?)";
  for (int i = 1; i < markers; ++i) call += R"(\s*,\s*\?)";
  return call + R"(\s*\)\s*$)";
}

// One of the engine's SQL PL procedures: its `inputs` values, then its result code and
// message as its outputs. What it does is statements of the model's own SQL (?N the
// call's input N); its code is 0, `none` when the last of them changed no row, the
// DBMS's code of a refusal (a duplicate key -803) as the procedure's handler passes it
// on, and -20025 for any user but the administrator where only the administrator may.
// A procedure whose text ends its work with COMMIT (`commits`) commits the caller's
// unit of work when it succeeds. `blanks` are the inputs (numbered from 1) a procedure
// tests first, in order, each refused with its code when NULL or blank.
enum class Caller { kAnyone, kAdministrator };
enum class Ends { kOpen, kCommits };
// `checks` follow: a query of the model's SQL whose rows (found or not, as `found`
// says it must) the procedure tests, refusing with its code otherwise.
using BlankTests = std::vector<std::pair<int, int>>;
struct Check {
  std::string query;
  bool found;
  int code;
};
inline Procedure db2_procedure(const std::string& name, int inputs, std::vector<std::string> steps, int none,
                               Caller caller, Ends ends, const std::string& schema = "VYR",
                               BlankTests blanks = {}, std::vector<Check> checks = {}) {
  const bool admin_only = caller == Caller::kAdministrator, commits = ends == Ends::kCommits;
  return {call_pattern(name, inputs + 2, schema),
          [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a;
            a.known = true;
            int code = 0;
            if (admin_only && vyr::testing::lower_text(m.user()) != "vyr") code = -20025;
            for (const auto& [input, refused] : blanks) {
              if (code != 0 || input < 1 || size_t(input) > v.size()) break;
              const vyr::odbc::ScriptedValue& x = v[size_t(input - 1)];
              if (x.null || x.bytes.find_first_not_of(" ") == std::string::npos) code = refused;
            }
            for (size_t i = 0; code == 0 && i < checks.size(); ++i) {
              const ScriptedAnswer rows = m.answer(checks[i].query, v, false);
              if (!rows.known || rows.fails) return rows;
              if (rows.rows.empty() == checks[i].found) code = checks[i].code;
            }
            for (size_t i = 0; code == 0 && i < steps.size(); ++i) {
              const ScriptedAnswer step = m.answer(steps[i], v, false);
              if (!step.known) return step;
              if (step.fails)
                code = step.native == -803     ? -803
                       : step.message.find("NOT NULL") != std::string::npos ? -407
                                                                            : -1;
              else if (i + 1 == steps.size() && none != 0 && step.row_count == 0)
                code = none;
            }
            if (code == 0 && commits) {
              const ScriptedAnswer committed = m.commit_in_procedure();
              if (committed.fails) return committed;
            }
            a.outputs[inputs + 1] = std::to_string(code);
            a.outputs[inputs + 2] = code == 0 ? "<null>" : "refused by " + name;
            return a;
          }};
}

// One of the engine's SQL PL procedures without result parameters: its `inputs` values,
// its statements of the model's own SQL (?N the call's input N), then its COMMIT; a
// failing statement fails the CALL as DB2's error, and where `missing` is set a last
// statement that changed no row fails it with the procedure's SQLSTATE 75020.
inline Procedure plain_procedure(const std::string& name, int inputs, std::vector<std::string> steps, bool missing) {
  return {call_pattern(name, inputs),
          [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a;
            for (size_t i = 0; i < steps.size(); ++i) {
              a = m.answer(steps[i], v, false);
              if (!a.known || a.fails) return a;
              if (missing && i + 1 == steps.size() && a.row_count == 0) {
                a.fails = true;
                a.sqlstate = "75020";
                a.native = -438;
                a.message = "SQL0438N  Application raised error or warning with diagnostic text: \"Raster column not "
                            "found.\".  SQLSTATE=75020";
                return a;
              }
            }
            ScriptedAnswer done;
            done.known = true;
            if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return committed;
            return done;
          }};
}

// A connection's shared state cleared as S_delete_pinfo clears it: its process row, its
// locks of every kind and its claims on the log-file pool (?1 its id). A process row of
// another user's stays unless the administrator asks (-20025 in `code`); an id without
// a process row is anyone's to clear. A failing read or removal answers the failure and
// keeps what is left. No commit: the calling procedure ends the unit of work.
inline ScriptedAnswer delete_pinfo(vyr::testing::SqlModel& m, const Values& id, int* code) {
  *code = 0;
  const ScriptedAnswer owner =
      m.answer("SELECT upper(trim(owner)) = upper(trim(?1)) FROM vyr.PROCESS_INFORMATION WHERE vyr_id = ?2",
               {vyr::odbc::ScriptedValue{1, false, m.user()}, id.at(0)});
  if (!owner.known || owner.fails) return owner;
  if (!owner.rows.empty() && owner.rows[0][0] != "1" && vyr::testing::lower_text(m.user()) != "vyr") {
    *code = -20025;
    ScriptedAnswer kept;
    kept.known = true;
    return kept;
  }
  ScriptedAnswer step;
  for (const char* change :
       {"DELETE FROM vyr.PROCESS_INFORMATION WHERE vyr_id = ?1", "DELETE FROM vyr.LAYER_LOCKS WHERE vyr_id = ?1",
        "DELETE FROM vyr.STATE_LOCKS WHERE vyr_id = ?1", "DELETE FROM vyr.TABLE_LOCKS WHERE vyr_id = ?1",
        "DELETE FROM vyr.OBJECT_LOCKS WHERE vyr_id = ?1",
        "UPDATE vyr.VYR_LOGFILE_POOL SET vyr_id = NULL WHERE vyr_id = ?1"}) {
    step = m.answer(change, {id.at(0)});
    if (!step.known || step.fails) return step;
  }
  return step;
}

// The purge of connections that are gone (vyr_purge_pinfo): every process row whose
// application id no connection of the database uses, and every id that holds locks or
// pool tables without a process row, cleared as S_delete_pinfo clears it (one that
// cannot be cleared stays, and the purge goes on); then its commit. The model's
// connections never leave the database without their server's end taking their row,
// so each application id of a process row counts as in use. A failing read of the
// candidates ends the purge with its code, nothing cleared.
inline Procedure purge_pinfo() {
  return {call_pattern("vyr_purge_pinfo", 3), [](vyr::testing::SqlModel& m, const std::string&, const Values&) {
            ScriptedAnswer a;
            a.known = true;
            const ScriptedAnswer gone = m.answer(
                "SELECT vyr_id FROM (SELECT vyr_id FROM vyr.LAYER_LOCKS UNION SELECT vyr_id FROM vyr.STATE_LOCKS "
                "UNION SELECT vyr_id FROM vyr.TABLE_LOCKS UNION SELECT vyr_id FROM vyr.OBJECT_LOCKS UNION SELECT "
                "vyr_id FROM vyr.VYR_LOGFILE_POOL WHERE vyr_id IS NOT NULL) l WHERE NOT EXISTS (SELECT 1 FROM "
                "vyr.PROCESS_INFORMATION p WHERE p.vyr_id = l.vyr_id) ORDER BY vyr_id",
                {});
            if (!gone.known) return gone;
            if (gone.fails) {
              a.outputs[2] = std::to_string(gone.native ? gone.native : -1);
              a.outputs[3] = "Unexpected error happened, Failed to get process info";
              return a;
            }
            for (const auto& row : gone.rows) {
              int code = 0;
              const ScriptedAnswer cleared = delete_pinfo(m, {vyr::odbc::ScriptedValue{4, false, row[0]}}, &code);
              if (!cleared.known) return cleared;
            }
            if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return committed;
            a.outputs[2] = "0";
            a.outputs[3] = "<null>";
            return a;
          }};
}

// A lock added as the lock procedures add one: the connection's own lock of the same
// kind goes first (`remove`; committed at once where `committed_removal` says so), then
// every lock `conflicts` finds is a conflict (-20049) while its connection lives; one of
// a connection that left goes with that connection's rows. The new row (`insert`) waits
// for the caller's commit; its code and message are the outputs after `inputs`.
struct LockSteps {
  std::string remove, conflicts, insert;
  std::function<bool(const Values&)> committed_removal;
};
inline Procedure lock_procedure(const std::string& name, int inputs, LockSteps steps) {
  return {call_pattern(name, inputs + 2), [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            auto done = [&](int code) {
              ScriptedAnswer a;
              a.known = true;
              a.outputs[inputs + 1] = std::to_string(code);
              a.outputs[inputs + 2] = code == 0 ? "<null>" : "refused by " + name;
              return a;
            };
            ScriptedAnswer step = m.answer(steps.remove, v, false);
            if (!step.known || step.fails) return step;
            if (steps.committed_removal && steps.committed_removal(v))
              if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return committed;
            const ScriptedAnswer held = m.answer(steps.conflicts, v, false);
            if (!held.known || held.fails) return held;
            for (const auto& row : held.rows) {
              const std::string id = row[0];
              const ScriptedAnswer alive =
                  m.answer("SELECT 1 FROM vyr.PROCESS_INFORMATION WHERE vyr_id = " + id, {}, false);
              if (!alive.known || alive.fails) return alive;
              if (!alive.rows.empty()) return done(-20049);
              int code = 0;
              const ScriptedAnswer cleared = delete_pinfo(m, {vyr::odbc::ScriptedValue{4, false, id}}, &code);
              if (!cleared.known) return cleared;
            }
            step = m.answer(steps.insert, v, false);
            if (!step.known) return step;
            return done(step.fails ? -803 : 0);
          }};
}

// Layer locks (vyr_add_layerLock, and vyr_upd_layerLock when `change`): the conflicts
// are the locks of another connection, or of the same kind, where either is exclusive
// ('E') and the areas meet (a lock or a request without one meets every area); a regular lock's
// removal is committed at once on an add.
inline Procedure layer_lock(const std::string& name, bool change) {
  LockSteps s;
  s.remove = "DELETE FROM vyr.LAYER_LOCKS WHERE vyr_id = ?1 AND layer_id = ?2 AND autolock = ?3";
  s.conflicts =
      "SELECT DISTINCT vyr_id FROM vyr.LAYER_LOCKS WHERE layer_id = ?2 AND (vyr_id <> ?1 OR autolock = ?3) AND "
      "(lock_type = 'E' OR ?4 = 'E') AND (minx IS NULL OR ?5 IS NULL OR (maxx >= ?5 AND maxy >= ?6 AND ?7 >= minx AND ?8 >= miny))";
  s.insert =
      "INSERT INTO vyr.LAYER_LOCKS (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy) VALUES (?1, ?2, "
      "?3, ?4, ?5, ?6, ?7, ?8)";
  if (!change) s.committed_removal = [](const Values& v) { return v.size() > 2 && (v[2].null || v[2].bytes != "Y"); };
  return lock_procedure(name, 8, s);
}

// Table locks: any lock of the registration where either is exclusive conflicts,
// whoever holds it.
inline Procedure table_lock() {
  LockSteps s;
  s.remove = "DELETE FROM vyr.TABLE_LOCKS WHERE vyr_id = ?1 AND registration_id = ?2";
  s.conflicts =
      "SELECT DISTINCT vyr_id FROM vyr.TABLE_LOCKS WHERE registration_id = ?2 AND (lock_type = 'E' OR ?3 = 'E')";
  s.insert = "INSERT INTO vyr.TABLE_LOCKS (vyr_id, registration_id, lock_type) VALUES (?1, ?2, ?3)";
  return lock_procedure("vyr_add_tableLock", 3, s);
}

// State locks: a marked lock ('M') is added as it comes; another is added as the other
// kinds are, its conflicts a lock on the state (another connection's, or one of the same
// kind) where either is exclusive, or any lock where either is exclusive to the tree ('X').
inline Procedure state_lock() {
  LockSteps s;
  s.remove =
      "DELETE FROM vyr.STATE_LOCKS WHERE vyr_id = ?1 AND state_id = ?2 AND autolock = substr(?3, 1, 1) AND "
      "lock_type <> 'M' AND substr(?4, 1, 1) <> 'M'";
  s.conflicts =
      "SELECT DISTINCT vyr_id FROM vyr.STATE_LOCKS WHERE substr(?4, 1, 1) <> 'M' AND lock_type <> 'M' AND "
      "((state_id = ?2 AND (vyr_id <> ?1 OR autolock = substr(?3, 1, 1)) AND (lock_type = 'E' OR substr(?4, 1, 1) = "
      "'E')) OR lock_type = 'X' OR substr(?4, 1, 1) = 'X')";
  s.insert =
      "INSERT INTO vyr.STATE_LOCKS (vyr_id, state_id, autolock, lock_type) VALUES (?1, ?2, substr(?3, 1, 1), "
      "substr(?4, 1, 1))";
  return lock_procedure("vyr_add_stateLock", 4, s);
}

// Object locks: a lock of the same object, type and application (another connection's, or
// one of the same kind) where either is exclusive conflicts.
inline Procedure object_lock() {
  LockSteps s;
  s.remove =
      "DELETE FROM vyr.OBJECT_LOCKS WHERE vyr_id = ?1 AND object_id = ?2 AND object_type = ?3 AND application_id = "
      "?4 AND autolock = substr(?5, 1, 1)";
  s.conflicts =
      "SELECT DISTINCT vyr_id FROM vyr.OBJECT_LOCKS WHERE object_id = ?2 AND object_type = ?3 AND application_id = "
      "?4 AND (vyr_id <> ?1 OR autolock = substr(?5, 1, 1)) AND (lock_type = 'E' OR substr(?6, 1, 1) = 'E')";
  s.insert =
      "INSERT INTO vyr.OBJECT_LOCKS (vyr_id, object_id, object_type, application_id, autolock, lock_type) VALUES "
      "(?1, ?2, ?3, ?4, substr(?5, 1, 1), substr(?6, 1, 1))";
  return lock_procedure("vyr_add_objLock", 6, s);
}

// DB2's sequences: made by CREATE SEQUENCE (its start and increment), NEXTVAL FOR one
// answering its next value and PREVVAL FOR the value the session took last, as one
// row of the dummy table. A sequence counts on whatever becomes of the transaction.
inline std::vector<Procedure> sequences() {
  auto made = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex name(R"(^\s*CREATE\s+SEQUENCE\s+(\w+)\.(\w+))", std::regex::icase);
    static const std::regex start(R"(\bSTART\s+WITH\s+(-?\d+))", std::regex::icase);
    static const std::regex step(R"(\bINCREMENT\s+BY\s+(-?\d+))", std::regex::icase);
    std::smatch n, s, k;
    std::regex_search(text, n, name);
    const std::string first = std::regex_search(text, s, start) ? s[1].str() : "1";
    const std::string by = std::regex_search(text, k, step) ? k[1].str() : "1";
    ScriptedAnswer a;
    m.untracked([&] {
      a = m.answer("INSERT INTO vyr_model_sequences VALUES ('" + vyr::testing::lower_text(n[1].str()) + "', '" +
                       vyr::testing::lower_text(n[2].str()) + "', " + first + ", " + by + ", NULL)",
                   {});
    });
    if (a.known && a.fails) a.sqlstate = "42710", a.native = -601;
    return a;
  };
  auto value = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex call(R"(^\s*SELECT\s+(NEXTVAL|PREVVAL)\s+FOR\s+(\w+)\.(\w+))", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, call);
    const std::string key = "schema_ = '" + vyr::testing::lower_text(g[2].str()) + "' AND name = '" +
                            vyr::testing::lower_text(g[3].str()) + "'";
    const bool next = vyr::testing::lower_text(g[1].str()) == "nextval";
    ScriptedAnswer a;
    m.untracked([&] {
      if (next) m.answer("UPDATE vyr_model_sequences SET last = next, next = next + step WHERE " + key, {});
      a = m.answer("SELECT last FROM vyr_model_sequences WHERE " + key, {});
    });
    if (!a.known || a.fails) return a;
    if (a.rows.empty()) {
      a.fails = true, a.sqlstate = "42704", a.native = -204;
      a.message = "SQL0204N  \"" + g[2].str() + "." + g[3].str() + "\" is an undefined name.";
      return a;
    }
    if (a.nulls[0][0]) {
      a.fails = true, a.sqlstate = "51035", a.native = -845;
      a.message = "SQL0845N  A PREVVAL expression cannot be used before the NEXTVAL expression.";
      return a;
    }
    a.columns = {{"1", -5, 19, 0, false, ""}};
    return a;
  };
  return {{R"(^\s*CREATE\s+SEQUENCE\s+\w+\.\w+\b[\s\S]*$)", made},
          {R"(^\s*SELECT\s+(NEXTVAL|PREVVAL)\s+FOR\s+\w+\.\w+\s+FROM\s+SYSIBM\.SYSDUMMY1\s*$)", value}};
}

// A table's change stamp: a second past the kept one when that is not older than the
// one given, else the one given; a table without a row gets one. The stamp kept is the
// procedure's first output, then its code and message; it commits.
inline Procedure last_modified() {
  return {call_pattern("vyr_upd_lastMod", 5), [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer step = m.answer(
                "UPDATE vyr.TABLES_MODIFIED SET time_last_modified = CASE WHEN time_last_modified >= ?2 THEN "
                "datetime(time_last_modified, '+1 second') ELSE ?2 END WHERE table_name = ?1",
                v, false);
            if (step.known && !step.fails && step.row_count == 0)
              step = m.answer("INSERT INTO vyr.TABLES_MODIFIED (table_name, time_last_modified) VALUES (?1, ?2)", v,
                              false);
            if (!step.known || step.fails) return step;
            ScriptedAnswer kept = m.answer(
                "SELECT strftime('%Y-%m-%d %H:%M:%S', time_last_modified) FROM vyr.TABLES_MODIFIED WHERE table_name = "
                "?1",
                v, false);
            if (!kept.known || kept.fails) return kept;
            if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return committed;
            ScriptedAnswer a;
            a.known = true;
            a.outputs[3] = kept.rows.empty() || kept.nulls[0][0] ? "<null>" : kept.rows[0][0];
            a.outputs[4] = "0";
            a.outputs[5] = "<null>";
            return a;
          }};
}

// A table or view named without its schema is made (or dropped) in the session's
// default schema, the user's; so is the table an index named without one is made on.
inline Procedure unqualified_create() {
  return {R"(^\s*(?:CREATE\s+(?:TABLE|VIEW)\s+\w+\s*\(|DROP\s+(?:TABLE|VIEW)\s+\w+\s*$|CREATE\s+(?:UNIQUE\s+)?INDEX\s+\w+\s+ON\s+\w+\s*\()[\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex head(
                R"(^(\s*(?:(?:CREATE|DROP)\s+(?:TABLE|VIEW)|CREATE\s+(?:UNIQUE\s+)?INDEX\s+\w+\s+ON)\s+)(\w+\s*(?:\(|$)))",
                std::regex::icase);
            const std::string qualified =
                std::regex_replace(text, head, "$1" + vyr::testing::lower_text(m.user()) + ".$2",
                                   std::regex_constants::format_first_only);
            return m.answer(m.rewritten(qualified), v, true);
          }};
}

// A table's row trigger in DB2's form (REFERENCING names, MODE DB2SQL, an optional WHEN,
// then a SIGNAL or one UPDATE, DELETE or INSERT): SQLite's trigger of the same event in
// the session's schema over its OLD and NEW rows, a SIGNAL a RAISE of its message.
inline Procedure row_trigger() {
  return {R"(^\s*CREATE\s+TRIGGER\s+\w+\s+(?:AFTER|BEFORE|NO\s+CASCADE\s+BEFORE)\s+[\s\S]*\bREFERENCING\b[\s\S]*\bMODE\s+DB2SQL\b[\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex parts(
                R"(^\s*CREATE\s+TRIGGER\s+(\w+)\s+(AFTER|BEFORE|NO\s+CASCADE\s+BEFORE)\s+(INSERT|DELETE|UPDATE(?:\s+OF\s+[\w\s,]+?)?)\s+ON\s+(\w+)\s+REFERENCING\s+([\s\S]*?)\s*FOR\s+EACH\s+ROW\s+MODE\s+DB2SQL\s+(?:WHEN\s*\(([\s\S]*)\)\s*)?(SIGNAL\s+SQLSTATE\s+'\w+'\s*\(\s*'([^']*)'\s*\)|(?:UPDATE|DELETE|INSERT)\b[\s\S]*?)\s*$)",
                std::regex::icase);
            std::smatch g;
            if (!std::regex_match(text, g, parts)) {
              ScriptedAnswer a;
              a.why = "a row trigger of a form the model does not take";
              return a;
            }
            std::string condition = g[6].str(), action = g[7].str();
            const bool signal = g[8].matched;
            auto own_terms = [&](std::string t) {
              static const std::regex old_name(R"(\bOLD\s+(?:ROW\s+)?AS\s+(\w+))", std::regex::icase);
              static const std::regex new_name(R"(\bNEW\s+(?:ROW\s+)?AS\s+(\w+))", std::regex::icase);
              const std::string referencing = g[5].str();
              std::smatch n;
              if (std::regex_search(referencing, n, old_name))
                t = std::regex_replace(t, std::regex("\\b" + n[1].str() + "\\.", std::regex::icase), "OLD.");
              if (std::regex_search(referencing, n, new_name))
                t = std::regex_replace(t, std::regex("\\b" + n[1].str() + "\\.", std::regex::icase), "NEW.");
              // A trigger reads and writes its own schema's tables by their bare names.
              return std::regex_replace(t, std::regex("\\b" + vyr::testing::lower_text(m.user()) + "\\.(?=\\w)",
                                                      std::regex::icase),
                                        "");
            };
            std::string timing = g[2].str();
            if (vyr::testing::lower_text(timing).find("before") != std::string::npos) timing = "BEFORE";
            const std::string body = signal ? "SELECT RAISE(ABORT, '" + g[8].str() + "')" : own_terms(action);
            const std::string sqlite = "CREATE TRIGGER " + vyr::testing::lower_text(m.user()) + "." + g[1].str() + " " +
                                       timing + " " + g[3].str() + " ON " + g[4].str() + " FOR EACH ROW" +
                                       (g[6].matched ? " WHEN (" + own_terms(condition) + ")" : std::string()) +
                                       " BEGIN " + body + "; END";
            return m.answer(sqlite, v, true);
          }};
}

// A view's INSTEAD OF trigger played by the model where its SQL PL body only writes rows
// (an archive view's): its UPDATE and INSERT statements, a SET variable's value written
// where the variable is read, the row id given kept (the id routine the body would call
// otherwise is not run) and DB2's UTC clock (CURRENT TIMESTAMP less CURRENT TIMEZONE)
// read as SQLite's, as an INSTEAD OF trigger of SQLite's on the view. A body that decides
// more (another IF, a CALL, a SIGNAL) is not played: a write through its view stays
// refused, as SQLite refuses one.
inline ScriptedAnswer played_view_trigger(vyr::testing::SqlModel& m, const std::string& text) {
  ScriptedAnswer none;
  none.known = true;
  static const std::regex head(
      R"(^\s*CREATE\s+TRIGGER\s+(\w+)\.(\w+)\s+INSTEAD\s+OF\s+(\w+)\s+ON\s+(\w+)\.(\w+)\b[\s\S]*?\bBEGIN\s+ATOMIC\b([\s\S]*)\bEND\s*$)",
      std::regex::icase);
  std::smatch g;
  if (!std::regex_search(text, g, head)) return none;
  static const std::regex comment(R"(/\*[\s\S]*?\*/)");
  std::string body = std::regex_replace(g[6].str(), comment, " ");
  static const std::regex declare(R"(\bDECLARE\s+\w+\s+[^;]*;)", std::regex::icase);
  body = std::regex_replace(body, declare, " ");
  static const std::regex given(
      R"(\bIF\s+((?:New|Old)\.\w+)\s*>\s*0\s+THEN\s+SET\s+(\w+)\s*=\s*\1\s*;\s*ELSE\b[\s\S]*?\bEND\s+IF\s*;)",
      std::regex::icase);
  static const std::regex given_checked(
      R"(\bIF\s+((?:New|Old)\.\w+)\s*>\s*0\s+THEN\s+SET\s+(\w+)\s*=\s*\1\s*;\s*ELSE\b[\s\S]*?\bEND\s+IF\s*;\s*END\s+IF\s*;)",
      std::regex::icase);
  body = std::regex_replace(body, given_checked, "SET $2 = $1 ;");
  body = std::regex_replace(body, given, "SET $2 = $1 ;");
  static const std::regex deciding(R"(\b(?:IF|CALL|SIGNAL|WHILE|FOR)\b)", std::regex::icase);
  if (std::regex_search(body, deciding)) return none;
  static const std::regex utc(R"(\bCURRENT\s+TIMESTAMP\s*-\s*CURRENT\s+TIMEZONE\b)", std::regex::icase);
  body = std::regex_replace(body, utc, "strftime('%Y-%m-%d %H:%M:%f', 'now')");
  // The body's statements in turn: a SET gives its variable's value, an UPDATE or INSERT
  // is played with the values read so far.
  std::vector<std::pair<std::string, std::string>> words;
  static const std::regex set(R"(^\s*SET\s+(\w+)\s*=\s*([\s\S]*?)\s*$)", std::regex::icase);
  static const std::regex write(R"(^\s*(?:UPDATE|INSERT\s+INTO)\s)", std::regex::icase);
  static const std::regex target(R"(^(\s*(?:UPDATE|INSERT\s+INTO)\s+)\w+\.(\w+))", std::regex::icase);
  static const std::regex new_row(R"(\bNew\.)", std::regex::icase), old_row(R"(\bOld\.)", std::regex::icase);
  std::string played;
  for (size_t at = 0; at < body.size();) {
    const size_t end = std::min(body.find(';', at), body.size());
    std::string one = body.substr(at, end - at);
    at = end + 1;
    std::smatch w;
    if (std::regex_match(one, w, set)) {
      words.push_back({w[1].str(), "(" + w[2].str() + ")"});
      continue;
    }
    if (!std::regex_search(one, write)) continue;
    for (const auto& [word, value] : words)
      one = std::regex_replace(one, std::regex("\\b" + word + "\\b", std::regex::icase), value);
    one = std::regex_replace(one, new_row, "NEW.");
    one = std::regex_replace(one, old_row, "OLD.");
    played += std::regex_replace(m.rewritten(one), target, "$1$2") + "; ";
  }
  if (played.empty()) return none;
  const std::string schema = vyr::testing::lower_text(g[4].str());
  (void)m.answer("DROP TRIGGER IF EXISTS " + schema + "." + g[2].str() + "_vyr_played", {}, false);
  return m.answer("CREATE TRIGGER " + schema + "." + g[2].str() + "_vyr_played INSTEAD OF " + g[3].str() + " ON " +
                      g[5].str() + " FOR EACH ROW BEGIN " + played + "END",
                  {}, false);
}

// A view's INSTEAD OF triggers, whose SQL PL bodies SQLite cannot run: each is kept as
// SYSCAT.TRIGGERS lists it, played where played_view_trigger can play it (else a write
// through the view stays refused, as SQLite refuses one), dropped by its name or with
// its view.
inline std::vector<Procedure> view_triggers() {
  auto key = [](const std::string& schema, const std::string& name, const char* schema_column,
                const char* name_column) {
    return std::string(schema_column) + " = upper('" + schema + "') AND " + name_column + " = upper('" + name + "')";
  };
  auto made = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex head(R"(^\s*CREATE\s+TRIGGER\s+(\w+)\.(\w+)\s+INSTEAD\s+OF\s+\w+\s+ON\s+(\w+)\.(\w+)\b)",
                                 std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, head);
    ScriptedAnswer a;
    m.untracked([&] {
      a = m.answer("SELECT 1 FROM vyr_db2_triggers WHERE TRIGSCHEMA = upper('" + g[1].str() + "') AND TRIGNAME = upper('" +
                       g[2].str() + "')",
                   {});
      if (!a.known || a.fails) return;
      if (!a.rows.empty()) {
        a = {};
        a.known = a.fails = true, a.sqlstate = "42710", a.native = -601;
        a.message = "SQL0601N  The name of the object to be created is identical to the existing name \"" +
                    g[1].str() + "." + g[2].str() + "\" of type \"TRIGGER\".";
        return;
      }
      a = m.answer("SELECT 1 FROM vyr_db2_tables WHERE TABSCHEMA = upper('" + g[3].str() + "') AND TABNAME = upper('" +
                       g[4].str() + "') AND TYPE = 'V'",
                   {});
      if (!a.known || a.fails) return;
      if (a.rows.empty()) {
        a = {};
        a.known = a.fails = true, a.sqlstate = "42704", a.native = -204;
        a.message = "SQL0204N  \"" + g[3].str() + "." + g[4].str() + "\" is an undefined name.";
        return;
      }
      a = m.answer("INSERT INTO vyr_db2_triggers VALUES (upper('" + g[1].str() + "'), upper('" + g[2].str() +
                       "'), upper('" + g[3].str() + "'), upper('" + g[4].str() + "'))",
                   {});
      if (!a.known || a.fails) return;
      if (const ScriptedAnswer played = played_view_trigger(m, text); !played.known || played.fails) a = played;
    });
    return a;
  };
  auto dropped = [key](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex head(R"(^\s*DROP\s+TRIGGER\s+(\w+)\.(\w+)\s*$)", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, head);
    const std::string where = key(g[1].str(), g[2].str(), "TRIGSCHEMA", "TRIGNAME");
    ScriptedAnswer kept, own;
    m.untracked([&] {
      kept = m.answer("SELECT 1 FROM vyr_db2_triggers WHERE " + where, {});
      own = m.answer("SELECT 1 FROM " + vyr::testing::lower_text(g[1].str()) +
                         ".sqlite_master WHERE type = 'trigger' AND upper(name) = upper('" + g[2].str() + "')",
                     {});
    });
    if (!kept.known || kept.fails) return kept;
    // A trigger SQLite made is SQLite's to drop; one of neither is no trigger (DB2 drops
    // a view's INSTEAD OF triggers with the view).
    if (kept.rows.empty()) {
      if (own.known && !own.fails && !own.rows.empty()) return m.answer(m.rewritten(text), v, true);
      ScriptedAnswer a;
      a.known = a.fails = true, a.sqlstate = "42704", a.native = -204;
      a.message = "SQL0204N  \"" + g[1].str() + "." + g[2].str() + "\" is an undefined name.";
      return a;
    }
    ScriptedAnswer a;
    m.untracked([&] { a = m.answer("DELETE FROM vyr_db2_triggers WHERE " + where, {}); });
    return a;
  };
  auto view_dropped = [key](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex head(R"(^\s*DROP\s+VIEW\s+(\w+)\.(\w+)\s*$)", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, head);
    ScriptedAnswer a = m.answer(m.rewritten(text), v, true);
    if (!a.known || a.fails) return a;
    ScriptedAnswer gone;
    m.untracked([&] {
      gone = m.answer("DELETE FROM vyr_db2_triggers WHERE " + key(g[1].str(), g[2].str(), "TABSCHEMA", "TABNAME"), {});
    });
    return gone.known && gone.fails ? gone : a;
  };
  return {{R"(^\s*CREATE\s+TRIGGER\s+\w+\.\w+\s+INSTEAD\s+OF\s+\w+\s+ON\s+\w+\.\w+\b[\s\S]*$)", made},
          {R"(^\s*DROP\s+TRIGGER\s+\w+\.\w+\s*$)", dropped},
          {R"(^\s*DROP\s+VIEW\s+\w+\.\w+\s*$)", view_dropped}};
}

// ---- db2gaps: a table's reorganisation counted (its indexes built anew), points, extents ----
// "REORG TABLE "O"."T"" adds a row for the table (names as DB2 keeps them); another
// command passes as it came.
inline ScriptedAnswer db2gaps_reorg_counted(vyr::testing::SqlModel& m, const std::string& command,
                                            const ScriptedAnswer& passed) {
  static const std::regex reorg(R"re(^\s*REORG\s+TABLE\s+"?(\w+)"?\s*\.\s*"?(\w+)"?\s*$)re", std::regex::icase);
  std::smatch g;
  if (!std::regex_match(command, g, reorg)) return passed;
  Values key(2);
  key[0].c_type = key[1].c_type = SQL_C_CHAR;
  key[0].bytes = g[1].str();
  key[1].bytes = g[2].str();
  const ScriptedAnswer counted = m.answer("INSERT INTO vyr_db2_reorgs VALUES (upper(?1), upper(?2))", key);
  return counted.known && !counted.fails ? passed : counted;
}
// A layer's extent widened by what a stream wrote, whoever owns the layer: x and y where
// the new extent reaches further, z and m where a new range is given; -20020 for no such
// layer; no commit (the caller's update transaction).
inline Procedure db2gaps_layer_extent_update() {
  return db2_procedure(
      "vyr_update_ly_ext", 9,
      {"UPDATE vyr.LAYERS SET minx = CASE WHEN minx > ?2 THEN ?2 ELSE minx END, miny = CASE WHEN miny > ?3 THEN ?3 "
       "ELSE miny END, maxx = CASE WHEN maxx < ?4 THEN ?4 ELSE maxx END, maxy = CASE WHEN maxy < ?5 THEN ?5 ELSE maxy "
       "END, minz = CASE WHEN ?6 IS NOT NULL AND (minz IS NULL OR minz > ?6) THEN ?6 ELSE minz END, minm = CASE WHEN "
       "?7 IS NOT NULL AND (minm IS NULL OR minm > ?7) THEN ?7 ELSE minm END, maxz = CASE WHEN ?8 IS NOT NULL AND "
       "(maxz IS NULL OR maxz < ?8) THEN ?8 ELSE maxz END, maxm = CASE WHEN ?9 IS NOT NULL AND (maxm IS NULL OR maxm "
       "< ?9) THEN ?9 ELSE maxm END WHERE layer_id = ?1"},
      -20020, Caller::kAnyone, Ends::kOpen);
}
// The table a refused INSERT or UPDATE writes, as DB2 names it in its messages.
inline std::string refused_statement_table(const std::string& statement) {
  static const std::regex target(R"re(^\s*(?:INSERT\s+INTO|UPDATE)\s+(?:\w+\.(?=\w+\.))?"?(\w+)"?\."?(\w+)"?)re",
                                 std::regex::icase);
  std::smatch g;
  std::string table = std::regex_search(statement, g, target) ? g[1].str() + "." + g[2].str() : "UNKNOWN.UNKNOWN";
  for (char& c : table) c = char(std::toupper(static_cast<unsigned char>(c)));
  return table;
}
// A row a CHECK constraint refuses is DB2's SQL0545N (-545), naming the constraint by the
// table it was made with; an unnamed one DB2 names SQL<moment>.
inline std::string db2gaps_check_refusal(const std::string& statement) {
  const std::string table = refused_statement_table(statement);
  return "[IBM][CLI Driver][DB2/LINUXX8664] SQL0545N  The requested operation is not allowed because a row does "
         "not satisfy the check constraint \"" + table + ".SQL250102231500000\".  SQLSTATE=23513";
}
// The extender's count of a shape's points, every part's: the model's own function.
inline void db2gaps_rules(vyr::testing::SqlDialect* d) {
  // Refusals another rule words keep its words.
  d->native_of = [earlier = d->native_of](vyr::testing::SqlModel& m, const std::string& sqlstate,
                                          const std::string& message) {
    if (message.find("CHECK constraint failed") != std::string::npos) return -545;
    return earlier ? earlier(m, sqlstate, message) : 0;
  };
  d->message_of = [earlier = d->message_of](vyr::testing::SqlModel& m, int native, const std::string& message,
                                            const std::string& statement) {
    if (native == -545) return db2gaps_check_refusal(statement);
    return earlier ? earlier(m, native, message, statement) : message;
  };
  d->seed.push_back("CREATE TEMP TABLE vyr_db2_reorgs (TABSCHEMA VARCHAR(128), TABNAME VARCHAR(128))");
  d->rewrites.push_back({R"(\b(?:DB2GSE\.)?ST_NumPoints\s*\()", "ST_NPoints("});
  d->procedures.push_back(db2gaps_layer_extent_update());
}
// ---- end of db2gaps' reorganisations, points and layer extents ----

// Rows DB2 refuses as a statement writes them: a text longer than its VARCHAR's width is
// SQL0302N (-302, a marker's value out of range for its target), a NULL where none may
// go -407, a duplicate key SQL0803N (-803), naming the table (the model numbers every
// key's index 1). The model's procedures tell a duplicate key by its code.
inline void refused_row_words(vyr::testing::SqlDialect* d) {
  d->rewrites.push_back(vyr::testing::text_width_ddl());
  d->check_functions["vyr_text_truncated"] = [](const std::string&) {
    return std::string("[IBM][CLI Driver][DB2/LINUXX8664] SQL0302N  The value of a host variable in the EXECUTE or "
                       "OPEN statement is out of range for its corresponding use.  SQLSTATE=22001");
  };
  d->native_of = [earlier = d->native_of](vyr::testing::SqlModel& m, const std::string& sqlstate,
                                          const std::string& message) {
    if (message.find("SQL0302N") != std::string::npos) return -302;
    if (message.rfind("NOT NULL constraint failed", 0) == 0) return -407;
    return earlier ? earlier(m, sqlstate, message) : 0;
  };
  d->message_of = [earlier = d->message_of](vyr::testing::SqlModel& m, int native, const std::string& message,
                                            const std::string& statement) {
    if (native == -803 && message.rfind("UNIQUE constraint failed", 0) == 0)
      return "[IBM][CLI Driver][DB2/LINUXX8664] SQL0803N  One or more values in the INSERT statement, UPDATE "
             "statement, or foreign key update caused by a DELETE statement are not valid because the primary key, "
             "unique constraint or unique index identified by \"1\" constrains table \"" +
             refused_statement_table(statement) + "\" from having duplicate values for the index key.  SQLSTATE=23505";
    return earlier ? earlier(m, native, message, statement) : message;
  };
}

// DB2's administrative command of a table's optimizer statistics or its reorganisation
// (RUNSTATS, REORG), which change no row; any other command the model does not run. A
// table's REORG builds its indexes anew: the model counts them (db2gaps_reorgs).
// A column given another type (ALTER TABLE t ALTER COLUMN c SET DATA TYPE type, a text
// widened): its declared type in the table's definition (vyr/testing/sql_model_retype.h),
// which the bed's column sizes read; the rows keep their values. DB2 refuses a table it
// does not have (SQL0204N) and a column the table lacks (SQL0205N).
inline Procedure column_retype() {
  return {R"re(^\s*ALTER\s+TABLE\s+[\w."]+\s+ALTER\s+COLUMN\s+"?\w+"?\s+SET\s+DATA\s+TYPE\s+\w+(\s*\(\s*\d+(\s*,\s*\d+)?\s*\))?\s*$)re",
          [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
            static const std::regex parts(
                R"re(^\s*ALTER\s+TABLE\s+([\w."]+)\s+ALTER\s+COLUMN\s+"?(\w+)"?\s+SET\s+DATA\s+TYPE\s+(\w+(\s*\([^)]*\))?))re",
                std::regex::icase);
            std::smatch g;
            std::regex_search(text, g, parts);
            vyr::testing::RetypeRefusals refusals;
            refusals.no_table = [](const std::string& name) {
              ScriptedAnswer a;
              a.known = true, a.fails = true, a.sqlstate = "42704", a.native = -204;
              a.message = "SQL0204N  \"" + name + "\" is an undefined name.";
              return a;
            };
            refusals.no_column = [](const std::string& table, const std::string& column) {
              ScriptedAnswer a;
              a.known = true, a.fails = true, a.sqlstate = "42703", a.native = -205;
              a.message = "SQL0205N  Column, attribute, or period \"" + column + "\" is not defined in \"" + table + "\".";
              return a;
            };
            std::string name = m.rewritten(g[1].str());
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            return vyr::testing::model_column_retyped(m, name, g[2].str(), g[3].str(), refusals);
          }};
}

inline Procedure admin_command() {
  return {R"(^\s*CALL\s+SYSPROC\.ADMIN_CMD\s*\(\s*\?\s*\)\s*$)",
          [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            static const std::regex kept(R"(^\s*(RUNSTATS|REORG)\s+ON\s+TABLE\b|^\s*(RUNSTATS|REORG)\s+TABLE\b)",
                                         std::regex::icase);
            ScriptedAnswer a;
            a.known = !v.empty() && !v[0].null && std::regex_search(v[0].bytes, kept);
            if (!a.known) a.why = "the model runs no such administrative command";
            if (a.known) return db2gaps_reorg_counted(m, v[0].bytes, a);
            return a;
          }};
}

// The engine's procedures the server's start-up, end and settings call: what each does
// to the tables, as its SQL PL text says.
// A log-file pool table claimed for connection ?1: the smallest free one; with none free
// and the orphan check asked (?2 = 1), first the tables of connections without a process
// row go back to the pool, and still none gives table 0 (NULL without the check). The
// claimed table's rows are emptied, then the procedure commits. Its outputs: the table,
// its code and message.
inline Procedure log_pool_claim() {
  return {call_pattern("vyr_log_pool_getid", 5), [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            const std::string free = "SELECT MIN(table_id) FROM vyr.VYR_LOGFILE_POOL WHERE vyr_id IS NULL";
            ScriptedAnswer found = m.answer(free, {});
            if (!found.known || found.fails) return found;
            const bool check = !v[1].null && v[1].bytes == "1";
            if (found.nulls[0][0] && check) {
              const ScriptedAnswer released = m.answer(
                  "UPDATE vyr.VYR_LOGFILE_POOL SET vyr_id = NULL WHERE vyr_id IS NOT NULL AND NOT EXISTS (SELECT 1 "
                  "FROM vyr.PROCESS_INFORMATION p WHERE p.vyr_id = vyr.VYR_LOGFILE_POOL.vyr_id)",
                  {});
              if (!released.known || released.fails) return released;
              found = m.answer(free, {});
              if (!found.known || found.fails) return found;
            }
            ScriptedAnswer a;
            a.known = true;
            std::string table = found.nulls[0][0] ? (check ? "0" : "<null>") : found.rows[0][0];
            if (!found.nulls[0][0]) {
              const ScriptedAnswer claimed = m.answer(
                  "UPDATE vyr.VYR_LOGFILE_POOL SET vyr_id = ?1 WHERE table_id = " + table + " AND vyr_id IS NULL", v,
                  false);
              if (!claimed.known || claimed.fails) return claimed;
              const ScriptedAnswer emptied = m.answer("DELETE FROM vyr.VYR_LOGPOOL_" + table, {});
              if (!emptied.known) return emptied;
              if (emptied.fails) {
                a.outputs[3] = "<null>";
                a.outputs[4] = std::to_string(emptied.native ? emptied.native : -1);
                a.outputs[5] = "Unexpected error happened, failed to empty the log pool table";
                return a;
              }
            }
            const ScriptedAnswer committed = m.commit_in_procedure();
            if (committed.fails) return committed;
            a.outputs[3] = table;
            a.outputs[4] = "0";
            a.outputs[5] = "<null>";
            return a;
          }};
}

// A table emptied IMMEDIATE: DB2 cannot undo it, so a later rollback of its unit of
// work (which the truncate starts) leaves the rows gone; the model commits it at once.
inline Procedure immediate_truncate() {
  return {R"(^\s*TRUNCATE\s+TABLE\s+[\w."]+[\s\S]*\bIMMEDIATE\s*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
            ScriptedAnswer a = m.answer(m.rewritten(text), {}, true);
            if (!a.known || a.fails) return a;
            if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return committed;
            return a;
          }};
}

inline std::vector<Procedure> procedures() {
  std::vector<Procedure> p = sequences();
  p.push_back(immediate_truncate());
  p.push_back(unqualified_create());
  p.push_back(row_trigger());
  for (Procedure& trigger : view_triggers()) p.push_back(std::move(trigger));
  p.push_back(admin_command());
  p.push_back(column_retype());
  p.push_back(last_modified());
  const Caller anyone = Caller::kAnyone, admin = Caller::kAdministrator;
  const Ends open = Ends::kOpen, commits = Ends::kCommits;
  // A connection's process row: a lingering row of the caller's under the id goes first;
  // another user's stays, whoever asks (-20025).
  p.push_back(db2_procedure(
      "vyr_insert_pinfo", 6,
      {"DELETE FROM vyr.PROCESS_INFORMATION WHERE vyr_id = ?1",
       "INSERT INTO vyr.PROCESS_INFORMATION (vyr_id, server_id, app_id, start_time, rcount, wcount, opcount, "
       "numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed) "
       "VALUES (?1, ?2, 'model.' || ?1, datetime('now', 'localtime'), 0, 0, 0, 0, 0, 0, 0, 0, "
       "upper(vyr_current_user()), ?3, ?4, ?5, ?6)"},
      0, anyone, commits, "VYR", {},
      {{"SELECT 1 FROM vyr.PROCESS_INFORMATION WHERE vyr_id = ?1 AND upper(trim(owner)) <> "
        "upper(trim(vyr_current_user()))",
        false, -20025}}));
  // A connection's row and all it holds; a connection already gone is no error, another
  // user's connection is the administrator's only (-20025).
  p.push_back({call_pattern("vyr_delete_pinfo", 3),
               [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                 int code = 0;
                 ScriptedAnswer a = delete_pinfo(m, v, &code);
                 if (!a.known) return a;
                 if (a.fails) code = a.native ? a.native : -1;
                 if (code == 0)
                   if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return committed;
                 ScriptedAnswer done;
                 done.known = true;
                 done.outputs[2] = std::to_string(code);
                 done.outputs[3] = code == 0 ? "<null>" : "refused by vyr_delete_pinfo";
                 return done;
               }});
  p.push_back(purge_pinfo());
  // A connection's layer locks: added, changed, and removed (-20048 when it holds none
  // of that kind, the removal committed).
  p.push_back(layer_lock("vyr_add_layerLock", false));
  p.push_back(layer_lock("vyr_upd_layerLock", true));
  p.push_back(db2_procedure("vyr_delete_lyrLk", 3,
                            {"DELETE FROM vyr.LAYER_LOCKS WHERE vyr_id = ?1 AND layer_id = ?2 AND autolock = ?3"},
                            -20048, anyone, commits));
  // A connection's table locks: added, and removed (-20048 when it holds none), the
  // caller ending the unit of work.
  p.push_back(table_lock());
  // A connection's state and object locks: added, and removed (-20048 when it holds none
  // of that kind; a marked state lock stays), the caller ending the unit of work.
  p.push_back(state_lock());
  p.push_back(db2_procedure(
      "vyr_del_stateLock", 3,
      {"DELETE FROM vyr.STATE_LOCKS WHERE vyr_id = ?1 AND state_id = ?2 AND autolock = substr(?3, 1, 1) AND "
       "lock_type <> 'M'"},
      -20048, anyone, open));
  p.push_back(object_lock());
  p.push_back(db2_procedure("vyr_del_objLock", 5,
                            {"DELETE FROM vyr.OBJECT_LOCKS WHERE vyr_id = ?1 AND object_id = ?2 AND object_type = ?3 "
                             "AND application_id = ?4 AND autolock = substr(?5, 1, 1)"},
                            -20048, anyone, open));
  p.push_back(db2_procedure("vyr_del_tableLock", 2,
                            {"DELETE FROM vyr.TABLE_LOCKS WHERE vyr_id = ?1 AND registration_id = ?2"}, -20048,
                            anyone, open));
  // A connection's locks of one kind; the caller ends the unit of work.
  for (const auto& [name, table] : std::vector<std::pair<std::string, std::string>>{
           {"vyr_del_lyrLkbyId", "LAYER_LOCKS"},
           {"vyr_del_stLk_byId", "STATE_LOCKS"},
           {"vyr_del_tabLkbyId", "TABLE_LOCKS"},
           {"vyr_del_objLkbyId", "OBJECT_LOCKS"}})
    p.push_back(db2_procedure(name, 1, {"DELETE FROM vyr." + table + " WHERE vyr_id = ?1"}, 0, anyone, open));
  p.push_back(db2_procedure("vyr_update_svrcfg", 3,
                            {"UPDATE vyr.SERVER_CONFIG SET char_prop_value = ?2, num_prop_value = ?3 WHERE "
                             "prop_name = ?1"},
                            100, admin, commits));
  p.push_back(db2_procedure("vyr_insert_svrcfg", 3,
                            {"INSERT INTO vyr.SERVER_CONFIG (prop_name, char_prop_value, num_prop_value) VALUES (?1, "
                             "?2, ?3)"},
                            0, admin, commits));
  p.push_back(db2_procedure("vyr_insert_dbtune", 3,
                            {"INSERT INTO vyr.DBTUNE (keyword, parameter_name, config_string) VALUES (?1, ?2, ?3)"}, 0,
                            admin, commits));
  p.push_back(db2_procedure("vyr_update_dbtune", 3,
                            {"UPDATE vyr.DBTUNE SET config_string = ?3 WHERE keyword = ?1 AND parameter_name = ?2"},
                            100, admin, commits));
  // A keyword's rows, or one of them; none there is -21002.
  p.push_back(db2_procedure("vyr_delete_dbtune", 2,
                            {"DELETE FROM vyr.DBTUNE WHERE keyword = ?1 AND (?2 IS NULL OR parameter_name = ?2)"},
                            -21002, admin, commits));
  p.push_back(db2_procedure("vyr_trunc_dbtune", 0, {"DELETE FROM vyr.DBTUNE"}, 0, admin, commits));
  // Procedures anyone may call that do their statements and commit: the engine's rows
  // beside a spatial reference system, locators and their properties (metadata rows;
  // the server checks the owner first), registered tables and their columns.
  struct Plain {
    const char* name;
    int inputs;
    std::vector<std::string> steps;
  };
  const Plain plain[] = {
      {"vyr_insert_sref_ax", 5,
       {"INSERT INTO vyr.SPATIAL_REFERENCE_AUX (srs_id, object_flags, xycluster_tol, zcluster_tol, mcluster_tol) "
        "VALUES (?1, ?2, ?3, ?4, ?5)"}},
      {"vyr_update_sref_ax", 5,
       {"UPDATE vyr.SPATIAL_REFERENCE_AUX SET object_flags = ?2, xycluster_tol = ?3, zcluster_tol = ?4, "
        "mcluster_tol = ?5 WHERE srs_id = ?1"}},
      {"vyr_delete_sref_ax", 1, {"DELETE FROM vyr.SPATIAL_REFERENCE_AUX WHERE srs_id = ?1"}},
      {"vyr_insert_locator", 6,
       {"INSERT INTO vyr.LOCATORS (locator_id, name, owner, category, type, description) VALUES (?1, ?2, ?6, ?3, "
        "?4, ?5)"}},
      {"vyr_update_locator", 5,
       {"UPDATE vyr.LOCATORS SET name = ?2, category = ?3, type = ?4, description = ?5 WHERE locator_id = ?1"}},
      {"vyr_delete_locator", 1, {"DELETE FROM vyr.LOCATORS WHERE locator_id = ?1"}},
      {"vyr_insert_metadata", 9,
       {"INSERT INTO vyr.METADATA (record_id, object_name, object_database, object_owner, object_type, class_name, "
        "property, prop_value, description, creation_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
        "CURRENT_TIMESTAMP)"}},
      {"vyr_delete_metadata", 10,
       {"DELETE FROM vyr.METADATA WHERE record_id IN (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"}},
      {"vyr_insert_registr", 11,
       {"INSERT INTO vyr.TABLE_REGISTRY (registration_id, database_name, table_name, owner, rowid_column, "
        "description, object_flags, registration_date, config_keyword, minimum_id, imv_view_name) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"}},
      {"vyr_update_registr", 7,
       {"UPDATE vyr.TABLE_REGISTRY SET rowid_column = ?2, description = ?3, object_flags = ?4, config_keyword = ?5, "
        "minimum_id = ?6, imv_view_name = ?7 WHERE registration_id = ?1"}},
      {"vyr_delete_registr", 1,
       {"DELETE FROM vyr.COLUMN_REGISTRY WHERE (database_name, owner, table_name) IN (SELECT database_name, owner, "
        "table_name FROM vyr.TABLE_REGISTRY WHERE registration_id = ?1)",
        "DELETE FROM vyr.TABLE_REGISTRY WHERE registration_id = ?1"}},
      {"vyr_insert_colreg", 10,
       {"INSERT INTO vyr.COLUMN_REGISTRY (database_name, table_name, owner, column_name, vyr_type, column_size, "
        "decimal_digits, description, object_flags, object_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"}},
      {"vyr_delete_colreg", 4,
       {"DELETE FROM vyr.COLUMN_REGISTRY WHERE database_name = ?1 AND table_name = ?2 AND owner = ?3 AND "
        "column_name = ?4"}},
  };
  for (const Plain& r : plain) p.push_back(db2_procedure(r.name, r.inputs, r.steps, 0, anyone, commits));
  // A registered column's row of its four keys: no row answers 100.
  p.push_back(db2_procedure("vyr_update_colreg", 10,
                            {"UPDATE vyr.COLUMN_REGISTRY SET vyr_type = ?5, column_size = ?6, decimal_digits = ?7, "
                             "description = ?8, object_flags = ?9, object_id = ?10 WHERE database_name = ?1 AND "
                             "table_name = ?2 AND owner = ?3 AND column_name = ?4"},
                            100, anyone, commits));
  // A metadata row's texts and its date, the update's time whatever the call gives; no
  // row of the id is -20020.
  p.push_back(db2_procedure("vyr_update_metadata", 6,
                            {"UPDATE vyr.METADATA SET class_name = ?2, property = ?3, prop_value = ?4, description = "
                             "?5, creation_date = CURRENT_TIMESTAMP WHERE record_id = ?1"},
                            -20020, anyone, commits));
  // The Spatial Extender's catalogue procedures; the caller ends the unit of work.
  const Plain extender[] = {
      {"ST_create_coordsys", 5,
       {"INSERT INTO db2gse.ST_COORDINATE_SYSTEMS (coordsys_name, definition, organization, organization_coordsys_id, "
        "description) VALUES (?1, ?2, ?3, ?4, ?5)"}},
      {"ST_create_srs", 12,
       {"INSERT INTO db2gse.ST_SPATIAL_REFERENCE_SYSTEMS (srs_name, srs_id, x_offset, x_scale, y_offset, y_scale, "
        "z_offset, z_scale, m_offset, m_scale, coordsys_name, description, organization, organization_coordsys_id, "
        "definition) SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, organization, "
        "organization_coordsys_id, definition FROM db2gse.ST_COORDINATE_SYSTEMS WHERE coordsys_name = ?11"}},
      {"ST_alter_srs", 12,
       {"UPDATE db2gse.ST_SPATIAL_REFERENCE_SYSTEMS SET x_offset = ?3, x_scale = ?4, y_offset = ?5, y_scale = ?6, "
        "z_offset = ?7, z_scale = ?8, m_offset = ?9, m_scale = ?10, coordsys_name = ?11, description = ?12, "
        "(organization, organization_coordsys_id, definition) = (SELECT organization, organization_coordsys_id, "
        "definition FROM db2gse.ST_COORDINATE_SYSTEMS WHERE coordsys_name = ?11) WHERE srs_name = ?1"}},
      {"ST_drop_srs", 1, {"DELETE FROM db2gse.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_name = ?1"}},
  };
  for (const Plain& r : extender) p.push_back(db2_procedure(r.name, r.inputs, r.steps, 0, anyone, open, "db2gse"));
  // The layers' rows: names tested first, the row's columns in the order the call gives
  // them; a layer's deletion and change find its row or answer -20020.
  p.push_back(db2_procedure(
      "vyr_insert_layer", 24,
      {"INSERT INTO vyr.LAYERS (layer_id, description, database_name, owner, table_name, spatial_column, eflags, "
       "layer_mask, minx, miny, maxx, maxy, minz, minm, maxz, maxm, cdate, layer_config, optimal_array_size, "
       "stats_date, minimum_id, srid, base_layer_id, secondary_srid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
       "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24)"},
      0, anyone, commits, "VYR", {{3, -20162}, {4, -20009}, {5, -20086}, {6, -20129}}));
  // A raster column's catalogue row made, removed, renamed and changed; the procedures
  // return no code: a failure is DB2's error, a row not found SQLSTATE 75020.
  p.push_back(plain_procedure(
      "vyr_insert_raster", 12,
      {"INSERT INTO vyr.RASTER_COLUMNS (rastercolumn_id, description, database_name, owner, table_name, "
       "raster_column, cdate, config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, srid) VALUES (?1, "
       "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"},
      false));
  p.push_back(plain_procedure("vyr_delete_raster", 1, {"DELETE FROM vyr.RASTER_COLUMNS WHERE rastercolumn_id = ?1"},
                              false));
  p.push_back(plain_procedure("vyr_rename_raster", 2,
                              {"UPDATE vyr.RASTER_COLUMNS SET table_name = ?2 WHERE rastercolumn_id = ?1"}, true));
  p.push_back(plain_procedure("vyr_update_raster", 5,
                              {"UPDATE vyr.RASTER_COLUMNS SET description = ?2, config_keyword = ?3, minimum_id = ?4, "
                               "rastercolumn_mask = ?5 WHERE rastercolumn_id = ?1"},
                              true));
  p.push_back(db2_procedure("vyr_delete_layer", 1, {"DELETE FROM vyr.LAYERS WHERE layer_id = ?1"}, -20020, anyone,
                            commits));
  p.push_back(db2_procedure(
      "vyr_update_layer", 17,
      {"UPDATE vyr.LAYERS SET description = ?2, eflags = ?3, layer_mask = ?4, minx = ?5, miny = ?6, maxx = ?7, maxy "
       "= ?8, minz = ?9, minm = ?10, maxz = ?11, maxm = ?12, layer_config = ?13, optimal_array_size = ?14, stats_date "
       "= ?15, minimum_id = ?16, secondary_srid = ?17 WHERE layer_id = ?1"},
      -20020, anyone, commits));
  // A layer moved to another reference system by its owner (or the administrator).
  p.push_back(db2_procedure("vyr_update_ly_srid", 2, {"UPDATE vyr.LAYERS SET srid = ?2 WHERE layer_id = ?1"}, -20020,
                            anyone, commits, "VYR", {},
                            {{"SELECT 1 FROM vyr.LAYERS WHERE layer_id = ?1 AND upper(owner) <> "
                              "upper(vyr_current_user()) AND lower(vyr_current_user()) <> 'vyr'",
                              false, -20025}}));
  // A reference system made or changed: its shapes' plane is known from then on.
  for (Procedure& made : p) {
    if (made.first != call_pattern("ST_create_srs", 14, "db2gse") &&
        made.first != call_pattern("ST_alter_srs", 14, "db2gse"))
      continue;
    made.second = [made_srs = made.second](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
      ScriptedAnswer a = made_srs(m, text, v);
      if (!a.known || a.fails || a.outputs[13] != "0") return a;
      const ScriptedAnswer row = m.answer(
          "SELECT x_offset, y_offset, x_scale, z_offset, z_scale, m_offset, m_scale, srs_id FROM "
          "db2gse.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_name = ?1",
          v, false);
      if (row.known && !row.fails && row.rows.size() == 1) {
        const auto& r = row.rows[0];
        auto n = [&](size_t i) { return std::strtod(r[i].c_str(), nullptr); };
        keep_reference_units(int32_t(std::atoi(r[7].c_str())), {n(0), n(1), n(2), n(3), n(4), n(5), n(6)});
      }
      return a;
    };
  }
  // A column of a spatial type takes a reference system that is there, once: the
  // extender's codes -8 (no such column), -7 (no such system) and -1003 (registered
  // already); its registration goes with unregister, -1006 for a column without one.
  const std::string column = "table_schema = upper(?1) AND table_name = upper(?2) AND column_name = upper(?3)";
  p.push_back(db2_procedure(
      "ST_register_spatial_column", 4,
      {"INSERT INTO db2gse.vyr_model_registered_columns VALUES (upper(?1), upper(?2), upper(?3), ?4)"}, 0, anyone,
      open, "db2gse", {},
      {{"SELECT 1 FROM vyr_db2_geometry_columns WHERE " + column, true, -8},
       {"SELECT 1 FROM db2gse.ST_SPATIAL_REFERENCE_SYSTEMS WHERE srs_name = ?4", true, -7},
       {"SELECT 1 FROM db2gse.vyr_model_registered_columns WHERE " + column, false, -1003}}));
  p.push_back(db2_procedure("ST_unregister_spatial_column", 3,
                            {"DELETE FROM db2gse.vyr_model_registered_columns WHERE " + column}, -1006, anyone, open,
                            "db2gse"));
  // The log-file pool: a table handed back (100 for one the pool does not have, left
  // uncommitted as the procedure's handler returns), and a table claimed.
  p.push_back(db2_procedure("vyr_log_pool_rlsid", 1,
                            {"UPDATE vyr.VYR_LOGFILE_POOL SET vyr_id = NULL WHERE table_id = ?1"}, 100, anyone,
                            commits));
  p.push_back(log_pool_claim());
  return p;
}

// ---- States and versions: the engine's state and version procedures ----
// Each as its SQL PL text does it to STATES, STATE_LINEAGES, STATE_LOCKS and VERSIONS:
// `body` answers the procedure's code (0, or the -20xxx it sets) and fills its outputs
// before the code and message; the procedure commits where its text does, on 0 only.
using StateBody = std::function<int(vyr::testing::SqlModel&, const Values&, std::map<int, std::string>*)>;
inline Procedure state_procedure(const std::string& name, int inputs, int outputs, Ends ends, StateBody body) {
  return {call_pattern(name, inputs + outputs + 2),
          [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a;
            a.known = true;
            std::map<int, std::string> out;
            const int code = body(m, v, &out);
            if (code == 0 && ends == Ends::kCommits)
              if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return committed;
            for (int i = 1; i <= outputs; ++i) {
              const auto o = out.find(i);
              a.outputs[inputs + i] = o == out.end() ? "<null>" : o->second;
            }
            a.outputs[inputs + outputs + 1] = std::to_string(code);
            a.outputs[inputs + outputs + 2] = code == 0 ? "<null>" : "refused by " + name;
            return a;
          }};
}
// One value of the model's SQL (?N the call's input N); `*found` whether a row came.
inline std::string state_value(vyr::testing::SqlModel& m, const std::string& sql, const Values& v,
                               bool* found = nullptr) {
  const ScriptedAnswer a = m.answer(sql, v, false);
  const bool row = a.known && !a.fails && !a.rows.empty() && !a.nulls[0][0];
  if (found) *found = a.known && !a.fails && !a.rows.empty();
  return row ? a.rows[0][0] : "";
}
// A step that must change rows or write: false on a refusal.
inline bool state_step(vyr::testing::SqlModel& m, const std::string& sql, const Values& v, int64_t* changed = nullptr) {
  const ScriptedAnswer a = m.answer(sql, v, false);
  if (changed) *changed = a.row_count;
  return a.known && !a.fails;
}
inline std::string next_state_id(vyr::testing::SqlModel& m) {
  std::string id;
  m.untracked([&] {
    m.answer("UPDATE vyr_model_sequences SET last = next, next = next + step WHERE schema_ = 'vyr' AND name = "
             "'state_id_generator'",
             {}, false);
    id = state_value(m, "SELECT last FROM vyr_model_sequences WHERE schema_ = 'vyr' AND name = 'state_id_generator'",
                     {});
  });
  return id;
}
inline bool is_administrator(vyr::testing::SqlModel& m) { return vyr::testing::lower_text(m.user()) == "vyr"; }
inline std::string state_time(vyr::testing::SqlModel& m) {
  return state_value(m, "SELECT datetime('now', 'localtime')", {});
}
// A new state under `parent` continuing `lineage` (its first child) or starting a new
// lineage of the parent's ids up to it; a lock on it of `lock` (kind, autolock) for the
// connection `vyr_id` when asked. Answers 0 with its id, lineage and time, or the code.
inline int insert_state(vyr::testing::SqlModel& m, const std::string& parent, const std::string& lineage,
                        bool closed, const std::string& vyr_id, const char* lock, const char* autolock,
                        std::map<int, std::string>* out) {
  std::string id, name = lineage;
  const std::string now = state_time(m);
  for (int attempt = 0; attempt < 10; ++attempt) {
    id = next_state_id(m);
    if (id.empty()) return -1;
    const bool taken = state_value(m, "SELECT 1 FROM vyr.STATES WHERE parent_state_id = " + parent +
                                          " AND lineage_name = " + name, {}) == "1";
    if (!taken) break;
    // The parent has its first child: the next id names the new state's lineage, and the
    // state takes the id after it.
    const std::string next = next_state_id(m);
    if (next.empty()) return -1;
    name = std::atoll(next.c_str()) > std::atoll(id.c_str()) ? next : id;
  }
  if (!state_step(m, "INSERT INTO vyr.STATES (state_id, owner, creation_time, closing_time, parent_state_id, "
                     "lineage_name) VALUES (" + id + ", upper(vyr_current_user()), '" + now + "', " +
                     (closed ? "'" + now + "'" : std::string("NULL")) + ", " + parent + ", " + name + ")", {}))
    return -803;
  if (name != lineage &&
      !state_step(m, "INSERT INTO vyr.STATE_LINEAGES (lineage_name, lineage_id) SELECT " + name +
                     ", lineage_id FROM vyr.STATE_LINEAGES WHERE lineage_name = " + lineage + " AND lineage_id <= " +
                     parent, {}))
    return -1;
  if (!state_step(m, "INSERT INTO vyr.STATE_LINEAGES (lineage_name, lineage_id) VALUES (" + name + ", " + id + ")", {}))
    return -1;
  if (lock && !state_step(m, "INSERT INTO vyr.STATE_LOCKS (vyr_id, state_id, autolock, lock_type) VALUES (" + vyr_id +
                             ", " + id + ", '" + autolock + "', '" + lock + "')", {}))
    return -803;
  (*out)[1] = id;
  (*out)[2] = name;
  (*out)[3] = now;
  return 0;
}
// The owner's or the administrator's state: -20172 when there is none, -20025 for
// another user; its closing time.
inline int state_of_user(vyr::testing::SqlModel& m, const std::string& state, std::string* closing) {
  bool found = false;
  const std::string owner = state_value(m, "SELECT owner FROM vyr.STATES WHERE state_id = " + state, {}, &found);
  if (!found) return -20172;
  if (!is_administrator(m) && vyr::testing::lower_text(owner) != vyr::testing::lower_text(m.user())) return -20025;
  if (closing) *closing = state_value(m, "SELECT closing_time FROM vyr.STATES WHERE state_id = " + state, {});
  return 0;
}
// An input as an integer of the model's SQL ("NULL" for none): ids only.
inline std::string id_input(const Values& v, size_t i) {
  if (i >= v.size() || v[i].null) return "NULL";
  const std::string& t = v[i].bytes;
  return t.empty() || t.find_first_not_of("-0123456789") != std::string::npos ? "NULL" : t;
}
// The ids of a list input (ids separated by commas, blanks around them), each of at most
// `digits` digits; false for an item that is no id.
inline bool id_list_input(const Values& v, size_t i, size_t digits, std::vector<std::string>* ids) {
  ids->clear();
  std::stringstream list(i >= v.size() || v[i].null ? std::string() : v[i].bytes);
  for (std::string item; std::getline(list, item, ',');) {
    item.erase(0, item.find_first_not_of(' '));
    item.erase(item.find_last_not_of(' ') + 1);
    if (item.empty()) continue;
    if (item.size() > digits || item.find_first_not_of("0123456789") != std::string::npos) return false;
    ids->push_back(item);
  }
  return true;
}
// The id pool a row-id procedure names (schema.table, a database before them left out):
// the model's name of it, "" for none.
inline std::string id_pool_table(const Values& v) {
  static const std::regex name(R"re(^\s*(?:"?\w+"?\.(?="?\w+"?\."?\w+"?\s*$))?"?(\w+)"?\."?(\w+)"?\s*$)re");
  std::smatch g;
  if (v.empty() || v[0].null || !std::regex_match(v[0].bytes, g, name)) return "";
  return vyr::testing::lower_text(g[1].str()) + "." + g[2].str();
}
inline std::vector<Procedure> state_procedures() {
  std::vector<Procedure> p;
  const Ends open = Ends::kOpen, commits = Ends::kCommits;
  // A state under a parent of the given lineage, open (1) or closed (2), its lock the
  // connection's mark.
  p.push_back(state_procedure("vyr_insert_state", 4, 3, commits, [](vyr::testing::SqlModel& m, const Values& v,
                                                                    std::map<int, std::string>* out) {
    return insert_state(m, id_input(v, 0), id_input(v, 1), id_input(v, 2) == "2", id_input(v, 3), "M", "Y", out);
  }));
  // An edit state: a closed parent of any user's, or an open one the user may close,
  // which is closed; an open child with the connection's exclusive lock.
  p.push_back(state_procedure("vyr_new_edit_state", 2, 3, commits, [](vyr::testing::SqlModel& m, const Values& v,
                                                                      std::map<int, std::string>* out) {
    const std::string parent = id_input(v, 0);
    bool found = false;
    const std::string closed =
        state_value(m, "SELECT closing_time FROM vyr.STATES WHERE state_id = " + parent, {}, &found);
    if (!found) return -20172;
    if (closed.empty()) {
      if (int code = state_of_user(m, parent, nullptr)) return code;
      if (!state_step(m, "UPDATE vyr.STATES SET closing_time = '" + state_time(m) + "' WHERE state_id = " + parent,
                      {}))
        return -20051;
    }
    const std::string lineage = state_value(m, "SELECT lineage_name FROM vyr.STATES WHERE state_id = " + parent, {});
    return insert_state(m, parent, lineage, false, id_input(v, 1), "E", "N", out);
  }));
  // A state closed or opened again by its owner or the administrator; the time it
  // answers.
  for (const bool closing : {true, false})
    p.push_back(state_procedure(closing ? "vyr_close_state" : "vyr_open_state", 1, 1, commits,
                                [closing](vyr::testing::SqlModel& m, const Values& v, std::map<int, std::string>* out) {
                                  const std::string state = id_input(v, 0);
                                  if (int code = state_of_user(m, state, nullptr)) return code;
                                  const std::string now = state_time(m);
                                  if (!state_step(m, "UPDATE vyr.STATES SET closing_time = " +
                                                         (closing ? "'" + now + "'" : std::string("NULL")) +
                                                         " WHERE state_id = " + state, {}))
                                    return -1;
                                  (*out)[1] = now;
                                  return 0;
                                }));
  // A version of the session user's (or any, by the administrator): a blank name
  // -20171; a name taken gets the first free counter after it, or -20177 under rule 2.
  p.push_back(state_procedure("vyr_insert_version", 10, 1, open, [](vyr::testing::SqlModel& m, const Values& v,
                                                                    std::map<int, std::string>* out) {
    if (v.size() < 10 || v[0].null || v[0].bytes.empty() || v[0].bytes[0] == ' ') return -20171;
    const bool own = !v[1].null && vyr::testing::lower_text(v[1].bytes) == vyr::testing::lower_text(m.user());
    if (!is_administrator(m) && !own) return -20025;
    for (int counter = 0;; ++counter) {
      const std::string name = counter == 0 ? "?1" : "rtrim(?1) || '" + std::to_string(counter) + "'";
      if (counter > 0 && std::atoi(state_value(m, "SELECT length(" + name + ")", v).c_str()) > 128) return -20171;
      const ScriptedAnswer a = m.answer(
          "INSERT INTO vyr.VERSIONS (name, owner, version_id, status, state_id, description, parent_name, "
          "parent_owner, parent_version_id, creation_time) VALUES (" + name + ", ?2, ?4, ?3, ?5, ?6, ?7, ?8, ?9, "
          "CURRENT_TIMESTAMP)", v, false);
      if (!a.known) return -1;
      if (!a.fails) {
        (*out)[1] = state_value(m, "SELECT " + name, v);
        return 0;
      }
      if (a.native != -803) return -1;
      if (id_input(v, 9) == "2") return -20177;
    }
  }));
  // A version moved from one state to another, by whoever the server let move it:
  // -20126 when there is no such version, -20174 when it is no longer at the old state.
  p.push_back(state_procedure("vyr_change_v_state", 3, 0, open, [](vyr::testing::SqlModel& m, const Values& v,
                                                                   std::map<int, std::string>*) {
    if (v.empty() || v[0].null || v[0].bytes.find_first_not_of(' ') == std::string::npos) return -20171;
    const std::string given = v[0].bytes;
    const size_t dot = given.find('.');
    const std::string owner = dot == std::string::npos ? m.user() : given.substr(0, dot);
    const std::string name = dot == std::string::npos ? given : given.substr(dot + 1);
    Values key = v;
    key.resize(3);
    vyr::odbc::ScriptedValue o, n;
    o.c_type = n.c_type = SQL_C_CHAR;
    o.bytes = owner;
    n.bytes = name;
    key.push_back(o);
    key.push_back(n);
    int64_t changed = 0;
    if (!state_step(m, "UPDATE vyr.VERSIONS SET state_id = ?3 WHERE owner = upper(?4) AND name = ?5 AND state_id = ?2",
                    key, &changed))
      return -1;
    if (changed > 0) return 0;
    return state_value(m, "SELECT 1 FROM vyr.VERSIONS WHERE owner = upper(?4) AND name = ?5", key) == "1" ? -20174
                                                                                                      : -20126;
  }));
  // A version renamed by its owner or the administrator, its children's parent name
  // with it: blank names -20171 and -20009, the DEFAULT version and another user's
  // -20025, none of the name -20126, a name taken -20177; it commits.
  p.push_back(state_procedure("vyr_rename_version", 3, 0, commits, [](vyr::testing::SqlModel& m, const Values& v,
                                                                      std::map<int, std::string>*) {
    auto blank = [&](size_t i) {
      return i >= v.size() || v[i].null || v[i].bytes.find_first_not_of(' ') == std::string::npos;
    };
    if (blank(1) || blank(2)) return -20171;
    if (blank(0)) return -20009;
    const std::string given = v[1].bytes;
    const size_t dot = given.find('.');
    const std::string name = dot == std::string::npos ? given : given.substr(dot + 1);
    const std::string owner = vyr::testing::lower_text(v[0].bytes);
    if (owner == "vyr" && vyr::testing::lower_text(name) == "default") return -20025;
    if (!is_administrator(m) && owner != vyr::testing::lower_text(m.user())) return -20025;
    if (state_value(m, "SELECT 1 FROM vyr.VERSIONS WHERE owner = upper(rtrim(?1)) AND name = ?2", v) != "1")
      return -20126;
    const ScriptedAnswer renamed =
        m.answer("UPDATE vyr.VERSIONS SET name = ?3 WHERE owner = upper(rtrim(?1)) AND name = ?2", v, false);
    if (!renamed.known || renamed.fails)
      return renamed.native == -803 ? -20177 : -1;
    return state_step(m, "UPDATE vyr.VERSIONS SET parent_name = ?3 WHERE parent_name = ?2 AND parent_owner = "
                         "upper(rtrim(?1))", v)
               ? 0
               : -1;
  }));
  // A lineage's change stamp: a second past the kept one when that is not older than the
  // one given (DB2's text of a timestamp), else the one given; stamps older than two
  // days go. It commits.
  p.push_back(state_procedure("vyr_ins_lastLnMod", 2, 0, commits, [](vyr::testing::SqlModel& m, const Values& v,
                                                                     std::map<int, std::string>*) {
    if (v.size() < 2 || v[1].null) return -180;
    static const std::regex db2_form(R"(^(\d{4}-\d{2}-\d{2})[- ](\d{2})[.:](\d{2})[.:](\d{2}).*$)");
    if (!std::regex_match(v[1].bytes, db2_form)) return -180;
    Values stamp = v;
    stamp.resize(2);
    stamp[1].bytes = std::regex_replace(v[1].bytes, db2_form, "$1 $2:$3:$4");
    int64_t changed = 0;
    if (!state_step(m, "UPDATE vyr.LINEAGES_MODIFIED SET time_last_modified = CASE WHEN time_last_modified >= ?2 "
                       "THEN datetime(time_last_modified, '+1 second') ELSE ?2 END WHERE lineage_name = ?1",
                    stamp, &changed))
      return -1;
    if (changed == 0 &&
        !state_step(m, "INSERT INTO vyr.LINEAGES_MODIFIED (lineage_name, time_last_modified) VALUES (?1, ?2)", stamp))
      return -1;
    return state_step(m, "DELETE FROM vyr.LINEAGES_MODIFIED WHERE julianday(date('now', 'localtime')) - "
                         "julianday(date(time_last_modified)) > 2", {})
               ? 0
               : -1;
  }));
  // A registered table flagged modified in a state: the table keeps no key, and a mark
  // already there is not written again.
  p.push_back(db2_procedure("vyr_flag_modified", 2,
                            {"INSERT INTO vyr.MVTABLES_MODIFIED (state_id, registration_id) SELECT ?2, ?1 WHERE NOT "
                             "EXISTS (SELECT 1 FROM vyr.MVTABLES_MODIFIED WHERE state_id = ?2 AND registration_id = ?1)"},
                            0, Caller::kAnyone, open));
  // An XML index definition and its tags: made with the ids the catalogue's identities
  // give (the next past the largest), changed (none of the id 100), and deleted, the
  // index by its owner or the administrator (-20025; none of the name -20334), the tags
  // by a list of ids (an item that is no id -20066). Each commits.
  auto inserted_id = [](vyr::testing::SqlModel& m, const std::string& table, const std::string& column,
                        const std::string& insert, const Values& v, size_t inputs, std::string* id) {
    // db2xml2: an identity gives no id twice, those of deleted rows included: the next
    // past the largest it gave, kept beside the model's sequences.
    const std::string mark = "schema_ = 'vyr_identity' AND name = '" + table + "." + column + "'";
    *id = state_value(m, "SELECT max(coalesce((SELECT max(" + column + ") FROM " + table + "), 0) + 1, coalesce((SELECT "
                      "next FROM vyr_model_sequences WHERE " + mark + "), 1))", {});
    Values with = v;
    with.resize(inputs);
    vyr::odbc::ScriptedValue next;
    next.c_type = SQL_C_CHAR;
    next.bytes = *id;
    with.push_back(next);
    const ScriptedAnswer a = m.answer(insert, with, false);
    if (!a.known || a.fails) return a.native == -803 ? -803 : -1;
    m.untracked([&] {
      m.answer("DELETE FROM vyr_model_sequences WHERE " + mark, {});
      m.answer("INSERT INTO vyr_model_sequences VALUES ('vyr_identity', '" + table + "." + column + "', " + *id +
                   " + 1, 1, " + *id + ")",
               {});
    });
    return 0;
  };
  p.push_back(state_procedure("vyr_xmlidx_ins", 4, 1, commits, [inserted_id](vyr::testing::SqlModel& m, const Values& v,
                                                                              std::map<int, std::string>* out) {
    std::string id;
    const int code = inserted_id(m, "vyr.VYR_XML_INDEXES", "index_id",
                                 "INSERT INTO vyr.VYR_XML_INDEXES (index_id, index_name, owner, index_type, description) "
                                 "VALUES (?5, ?2, ?1, ?3, ?4)",
                                 v, 4, &id);
    if (code == 0) (*out)[1] = id;
    return code;
  }));
  p.push_back(db2_procedure("vyr_xmlidx_upd", 3,
                            {"UPDATE vyr.VYR_XML_INDEXES SET index_name = ?2, description = ?3 WHERE index_id = ?1"},
                            100, Caller::kAnyone, commits));
  p.push_back(db2_procedure("vyr_xmlidx_del", 2,
                            {"DELETE FROM vyr.VYR_XML_INDEXES WHERE index_id = (SELECT min(index_id) FROM "
                             "vyr.VYR_XML_INDEXES WHERE owner = ?1 AND index_name = ?2)"},
                            -20334, Caller::kAnyone, commits, "VYR", {},
                            {{"SELECT 1 WHERE upper(rtrim(?1)) <> upper(vyr_current_user()) AND "
                              "lower(vyr_current_user()) <> 'vyr'",
                              false, -20025}}));
  p.push_back(state_procedure("vyr_xmlidxtag_ins", 6, 1, commits, [inserted_id](vyr::testing::SqlModel& m,
                                                                                 const Values& v,
                                                                                 std::map<int, std::string>* out) {
    std::string id;
    const int code = inserted_id(m, "vyr.VYR_XML_INDEX_TAGS", "tag_id",
                                 "INSERT INTO vyr.VYR_XML_INDEX_TAGS (index_id, tag_id, tag_name, data_type, tag_alias, "
                                 "description, is_excluded) VALUES (?1, ?7, ?2, ?3, ?4, ?5, ?6)",
                                 v, 6, &id);
    if (code == 0) (*out)[1] = id;
    return code;
  }));
  p.push_back(db2_procedure("vyr_xmlidxtag_upd", 5,
                            {"UPDATE vyr.VYR_XML_INDEX_TAGS SET description = ?4, tag_alias = ?3, is_excluded = ?5 "
                             "WHERE index_id = ?1 AND tag_name = ?2"},
                            100, Caller::kAnyone, commits));
  p.push_back(state_procedure("vyr_xmlidxtag_del", 2, 0, commits, [](vyr::testing::SqlModel& m, const Values& v,
                                                                      std::map<int, std::string>*) {
    std::vector<std::string> listed;
    const std::string index = id_input(v, 0);
    if (index == "NULL" || !id_list_input(v, 1, 10, &listed)) return -20066;
    for (const std::string& tag : listed)
      if (!state_step(m, "DELETE FROM vyr.VYR_XML_INDEX_TAGS WHERE index_id = " + index + " AND tag_id = " + tag, {}))
        return -1;
    return 0;
  }));
  // A version deleted by its owner or the administrator (-20025 for another user): a
  // blank name -20066, one with children -20175, none of the name -20126; it commits.
  p.push_back(state_procedure("vyr_delete_version", 1, 0, commits, [](vyr::testing::SqlModel& m, const Values& v,
                                                                      std::map<int, std::string>*) {
    if (v.empty() || v[0].null || v[0].bytes.find_first_not_of(' ') == std::string::npos) return -20066;
    const std::string given = v[0].bytes;
    const size_t dot = given.find('.');
    Values key(2);
    key[0].c_type = key[1].c_type = SQL_C_CHAR;
    key[0].bytes = dot == std::string::npos ? m.user() : given.substr(0, dot);
    key[1].bytes = dot == std::string::npos ? given : given.substr(dot + 1);
    if (!is_administrator(m) && vyr::testing::lower_text(key[0].bytes) != vyr::testing::lower_text(m.user()))
      return -20025;
    if (state_value(m, "SELECT count(*) FROM vyr.VERSIONS WHERE parent_name = ?2 AND upper(parent_owner) = upper(?1)",
                    key) != "0")
      return -20175;
    int64_t gone = 0;
    if (!state_step(m, "DELETE FROM vyr.VERSIONS WHERE name = ?2 AND owner = upper(?1)", key, &gone)) return -1;
    return gone > 0 ? 0 : -20126;
  }));
  // A trim's three calls: (0, -1) gives back the lineage names the others negated,
  // (-1, -high) negates the high state's; otherwise the high state, both states their
  // owner's or the administrator's (-20025), goes under the low state's parent, its
  // lineage name negated, or with a low state of 0 is folded into the base state (its
  // children and versions moved there). Nothing commits here.
  p.push_back(state_procedure("vyr_trim_state", 2, 0, open, [](vyr::testing::SqlModel& m, const Values& v,
                                                               std::map<int, std::string>*) {
    const std::string low = id_input(v, 0), high = id_input(v, 1);
    if (low == "NULL" || high == "NULL") return -20066;
    const int64_t lo = std::atoll(low.c_str()), hi = std::atoll(high.c_str());
    if (lo == 0 && hi < 0)
      return state_step(m, "UPDATE vyr.STATES SET lineage_name = -lineage_name WHERE lineage_name < 0", {}) ? 0 : -1;
    if (lo < 0 && hi < 0)
      return state_step(m, "UPDATE vyr.STATES SET lineage_name = -lineage_name WHERE state_id = " + std::to_string(-hi),
                        {})
                 ? 0
                 : -1;
    if (int code = state_of_user(m, high, nullptr)) return code;
    if (int code = state_of_user(m, low, nullptr)) return code;
    std::vector<std::string> steps;
    if (lo == 0) {
      steps = {"DELETE FROM vyr.MVTABLES_MODIFIED WHERE state_id = " + high,
               "DELETE FROM vyr.STATE_LINEAGES WHERE lineage_id = " + high,
               "INSERT OR IGNORE INTO vyr.STATE_LINEAGES (lineage_name, lineage_id) VALUES (0, 0)",
               "UPDATE vyr.STATES SET lineage_name = -lineage_name WHERE parent_state_id = " + high +
                   " AND state_id <> " + high,
               "UPDATE vyr.STATES SET parent_state_id = 0 WHERE parent_state_id = " + high + " AND state_id <> " + high,
               "UPDATE vyr.VERSIONS SET state_id = 0 WHERE state_id = " + high,
               "DELETE FROM vyr.STATES WHERE state_id = " + high};
    } else {
      steps = {"UPDATE vyr.STATES SET parent_state_id = (SELECT s.parent_state_id FROM vyr.STATES s WHERE s.state_id = " +
               low + "), lineage_name = -lineage_name WHERE state_id = " + high};
    }
    for (const std::string& sql : steps)
      if (!state_step(m, sql, {})) return -1;
    return 0;
  }));
  // The listed states (ids separated by commas) deleted, highest first, with their
  // modified-table marks, lineage rows and automatic exclusive locks; the base state
  // stays. Each state that exists must be its owner's or the administrator's (-20025),
  // an item that is no id -20066; it commits unless the commit action is 2.
  p.push_back(state_procedure("vyr_delete_state", 2, 0, open, [](vyr::testing::SqlModel& m, const Values& v,
                                                                 std::map<int, std::string>*) {
    std::vector<std::string> listed, ids;
    if (!id_list_input(v, 0, 19, &listed)) return -20066;
    for (const std::string& item : listed) {
      bool found = false;
      state_value(m, "SELECT 1 FROM vyr.STATES WHERE state_id = " + item, {}, &found);
      if (!found) continue;
      if (int code = state_of_user(m, item, nullptr)) return code;
      ids.insert(ids.begin(), item);
    }
    for (const std::string& id : ids) {
      if (id == "0") continue;
      for (const std::string& sql :
           {"DELETE FROM vyr.MVTABLES_MODIFIED WHERE state_id = " + id,
            "DELETE FROM vyr.STATE_LINEAGES WHERE lineage_id = " + id, "DELETE FROM vyr.STATES WHERE state_id = " + id,
            "DELETE FROM vyr.STATE_LOCKS WHERE state_id = " + id + " AND autolock = 'Y' AND lock_type = 'E'"})
        if (!state_step(m, sql, {})) return -1;
    }
    if (id_input(v, 1) != "2")
      if (ScriptedAnswer committed = m.commit_in_procedure(); committed.fails) return -1;
    return 0;
  }));
  // The modified-table marks of the listed registrations (ids separated by commas) on the
  // states of a lineage up to the high state, as a save to the base clears them; an item
  // that is no id -20066. The caller commits.
  // Whether a range of states may go, tested and nothing written: the start state and the
  // states under it, read by their parents in turn, must be one chain that ends at the end
  // state (a state with two children, or one past the end state, -20175), each its
  // owner's or the administrator's (-20025), none a version's (-20179); the start or the
  // end state not met -20179. It commits nothing.
  p.push_back(state_procedure("vyr_range_del_ok", 2, 0, open, [](vyr::testing::SqlModel& m, const Values& v,
                                                                 std::map<int, std::string>*) {
    const std::string start = id_input(v, 0), end = id_input(v, 1);
    if (start == "NULL" || end == "NULL") return -20179;
    const ScriptedAnswer tree = m.answer(
        "WITH RECURSIVE tree (state_id, parent_state_id, owner) AS (SELECT state_id, parent_state_id, owner FROM "
        "vyr.STATES WHERE state_id = " + start + " UNION ALL SELECT s.state_id, s.parent_state_id, s.owner FROM "
        "vyr.STATES s, tree t WHERE s.parent_state_id = t.state_id AND s.state_id <> s.parent_state_id) SELECT "
        "state_id, parent_state_id, owner FROM tree ORDER BY parent_state_id, state_id",
        {}, false);
    if (!tree.known || tree.fails) return -1;
    std::string prev_id, prev_parent;
    bool start_met = false, end_met = false;
    for (const std::vector<std::string>& row : tree.rows) {
      const std::string &id = row[0], &parent = row[1], &owner = row[2];
      if (!prev_id.empty() && (parent == prev_parent || prev_id == end)) return -20175;
      if (!is_administrator(m) && vyr::testing::lower_text(owner) != vyr::testing::lower_text(m.user()))
        return -20025;
      bool used = false;
      state_value(m, "SELECT 1 FROM vyr.VERSIONS WHERE state_id = " + id, {}, &used);
      if (used) return -20179;
      start_met = start_met || id == start;
      end_met = end_met || id == end;
      prev_id = id;
      prev_parent = parent;
    }
    return start_met && end_met ? 0 : -20179;
  }));
  p.push_back(state_procedure("vyr_del_mvmod_base", 3, 0, open, [](vyr::testing::SqlModel& m, const Values& v,
                                                                   std::map<int, std::string>*) {
    const std::string high = id_input(v, 1), lineage = id_input(v, 2);
    if (high == "NULL" || lineage == "NULL") return -20066;
    std::vector<std::string> listed;
    if (!id_list_input(v, 0, 10, &listed)) return -20066;
    for (const std::string& item : listed) {
      if (!state_step(m, "DELETE FROM vyr.MVTABLES_MODIFIED WHERE registration_id = " + item +
                             " AND state_id IN (SELECT state_id FROM vyr.STATES WHERE state_id > 0 AND state_id <= " +
                             high + " AND lineage_name = " + lineage + ")",
                      {}))
        return -1;
    }
    return 0;
  }));
  // A registration's modified-table rows cleared by its owner or the administrator
  // (-20025 for another user), none of them -20020; it commits.
  p.push_back(db2_procedure("vyr_clear_modified", 1, {"DELETE FROM vyr.MVTABLES_MODIFIED WHERE registration_id = ?1"},
                            -20020, Caller::kAnyone, commits, "VYR", {},
                            {{"SELECT 1 FROM vyr.TABLE_REGISTRY WHERE registration_id = ?1 AND upper(rtrim(owner)) <> "
                              "upper(vyr_current_user()) AND lower(vyr_current_user()) <> 'vyr'",
                              false, -20025}}));
  // A registration's table renamed with its registered columns by the owner or the
  // administrator (-20025 for another user); an empty name or one led by a blank -20086,
  // none of the id 100.
  p.push_back(db2_procedure(
      "vyr_rename_registr", 2,
      {"UPDATE vyr.COLUMN_REGISTRY SET table_name = ?1 WHERE (database_name, owner, table_name) IN (SELECT "
       "database_name, owner, table_name FROM vyr.TABLE_REGISTRY WHERE registration_id = ?2)",
       "UPDATE vyr.TABLE_REGISTRY SET table_name = ?1 WHERE registration_id = ?2"},
      100, Caller::kAnyone, commits, "VYR", {},
      {{"SELECT 1 WHERE length(?1) = 0 OR substr(?1, 1, 1) = ' '", false, -20086},
       {"SELECT 1 FROM vyr.TABLE_REGISTRY WHERE registration_id = ?2 AND upper(rtrim(owner)) <> "
        "upper(vyr_current_user()) AND lower(vyr_current_user()) <> 'vyr'",
        false, -20025}}));
  // An archive's catalogue row written and removed; the archive date comes as DB2's
  // timestamp text (YYYY-MM-DD-HH.MM.SS.ffffff), kept as the model keeps a moment. The
  // caller ends the unit of work.
  p.push_back(db2_procedure("vyr_archives_ins", 6,
                            {"INSERT INTO vyr.VYR_ARCHIVES (archiving_regid, history_regid, from_date, to_date, "
                             "archive_date, archive_flags) VALUES (?1, ?2, ?3, ?4, substr(?5, 1, 10) || ' ' || "
                             "replace(substr(?5, 12, 8), '.', ':') || substr(?5, 20), ?6)"},
                            0, Caller::kAnyone, Ends::kOpen));
  p.push_back(db2_procedure("vyr_archives_del", 1, {"DELETE FROM vyr.VYR_ARCHIVES WHERE archiving_regid = ?1"}, 0,
                            Caller::kAnyone, Ends::kOpen));
  // A layer's table renamed by the owner or the administrator (-20025 for another
  // user); an empty name or one led by a blank -20086, no layer of the id -20020.
  p.push_back(db2_procedure("vyr_rename_layer", 2, {"UPDATE vyr.LAYERS SET table_name = ?1 WHERE layer_id = ?2"},
                            -20020, Caller::kAnyone, commits, "VYR", {},
                            {{"SELECT 1 WHERE length(?1) = 0 OR substr(?1, 1, 1) = ' '", false, -20086},
                             {"SELECT 1 FROM vyr.LAYERS WHERE layer_id = ?2 AND upper(rtrim(owner)) <> "
                              "upper(vyr_current_user()) AND lower(vyr_current_user()) <> 'vyr'",
                              false, -20025}}));
  // A registered column renamed in the registry by the table's owner or the
  // administrator (-20025 for another user); none of the name 100. The caller commits.
  p.push_back(db2_procedure("vyr_update_colreg_name", 5,
                            {"UPDATE vyr.COLUMN_REGISTRY SET column_name = ?5 WHERE database_name = ?1 AND table_name "
                             "= ?3 AND owner = ?2 AND column_name = ?4"},
                            100, Caller::kAnyone, open, "VYR", {},
                            {{"SELECT 1 WHERE upper(rtrim(?2)) <> upper(vyr_current_user()) AND "
                              "lower(vyr_current_user()) <> 'vyr'",
                              false, -20025}}));
  // Row ids from a table's id pool (its I<n> table, named by the call): a positive count
  // takes a free range first, else the open range (num_ids -1) from its base; a negative
  // count moves the open range's base on and drops the free ranges (-20066 when that
  // would go below the last id handed out). No table -20037, no open range -20022; the
  // caller commits.
  p.push_back(state_procedure("vyr_get_rowids", 3, 2, open, [](vyr::testing::SqlModel& m, const Values& v,
                                                               std::map<int, std::string>* out) {
    const std::string t = id_pool_table(v);
    if (t.empty() || v.size() < 3) return -20037;
    const std::string type = id_input(v, 1), wanted = id_input(v, 2);
    if (type == "NULL" || wanted == "NULL") return -20066;
    const int64_t n = std::atoll(wanted.c_str());
    auto rows = [&](const std::string& sql) { return m.answer(sql, {}, false); };
    const std::string open_range = " WHERE id_type = " + type + " AND num_ids = -1";
    (*out)[1] = "0";
    (*out)[2] = "0";
    // db2state: the procedure's statements on the id table are dynamic and run with the
    // caller's rights (its outputs already 0): a user neither owner nor administrator
    // needs them granted (42501).
    if (!is_administrator(m) &&
        state_value(m, vyr::testing::model_table_right_sql(m.user(), t, n == 0 ? "SELECT" : "UPDATE"), {}) != "true")
      return -20025;
    if (n < 0) {
      const ScriptedAnswer r = rows("SELECT base_id, coalesce(last_id, base_id) FROM " + t + open_range);
      if (!r.known || r.fails) return -20037;
      if (r.rows.empty()) return -20022;
      if (std::atoll(r.rows[0][0].c_str()) + n < std::atoll(r.rows[0][1].c_str())) return -20066;
      if (!state_step(m, "UPDATE " + t + " SET base_id = base_id + " + wanted + open_range, {})) return -1;
      return state_step(m, "DELETE FROM " + t + " WHERE id_type = " + type + " AND num_ids <> -1", {}) ? 0 : -1;
    }
    const ScriptedAnswer free_ranges =
        rows("SELECT count(*) FROM " + t + " WHERE id_type = " + type + " AND num_ids <> -1");
    if (!free_ranges.known || free_ranges.fails) return -20037;
    const bool from_free = n > 0 && free_ranges.rows[0][0] != "0";
    const ScriptedAnswer r = rows("SELECT base_id, num_ids FROM " + t + " WHERE id_type = " + type +
                                  (from_free ? " AND num_ids <> -1" : " AND num_ids = -1") + " LIMIT 1");
    if (!r.known || r.fails) return -20037;
    if (r.rows.empty()) return -20022;
    const std::string base = r.rows[0][0], ids = r.rows[0][1];
    (*out)[1] = base;
    if (n == 0) return 0;
    const std::string range = " WHERE id_type = " + type + " AND num_ids = " + ids + " AND base_id = " + base;
    if (ids == "-1") {
      (*out)[2] = wanted;
      return state_step(m, "UPDATE " + t + " SET base_id = base_id + " + wanted + ", last_id = " + base + open_range,
                        {})
                 ? 0
                 : -1;
    }
    if (n == 1 && std::atoll(ids.c_str()) > 1) {
      (*out)[2] = "1";
      return state_step(m, "UPDATE " + t + " SET base_id = base_id + 1, num_ids = num_ids - 1" + range, {}) ? 0 : -1;
    }
    (*out)[2] = ids;
    return state_step(m, "DELETE FROM " + t + range, {}) ? 0 : -1;
  }));
  // Row ids given back to the pool: a range just below the open range's base, past the
  // last id handed out, moves that base back; another is kept as a free range. No open
  // range -20022, no table -20037; it commits.
  p.push_back(state_procedure("vyr_return_rowids", 4, 0, commits, [](vyr::testing::SqlModel& m, const Values& v,
                                                                     std::map<int, std::string>*) {
    const std::string t = id_pool_table(v);
    if (t.empty() || v.size() < 4) return -20037;
    const std::string type = id_input(v, 1), base = id_input(v, 2), count = id_input(v, 3);
    if (type == "NULL" || base == "NULL" || count == "NULL") return -20066;
    const ScriptedAnswer r = m.answer(
        "SELECT base_id, coalesce(last_id, " + base + ") FROM " + t + " WHERE id_type = " + type + " AND num_ids = -1",
        {}, false);
    if (!r.known || r.fails) return -20037;
    if (r.rows.empty()) return -20022;
    const bool below = std::atoll(base.c_str()) + std::atoll(count.c_str()) == std::atoll(r.rows[0][0].c_str()) &&
                       std::atoll(r.rows[0][1].c_str()) <= std::atoll(base.c_str());
    return state_step(m, below ? "UPDATE " + t + " SET base_id = " + base + " WHERE num_ids = -1 AND id_type = " + type
                               : "INSERT INTO " + t + " (base_id, num_ids, id_type) VALUES (" + base + ", " + count +
                                     ", " + type + ")",
                      {})
               ? 0
               : -1;
  }));
  return p;
}
// ---- end of the states and versions ----

// ---- Registered tables made multiversioned: the catalogue a switch reads ----
// Beside the index catalogue above: SYSCAT's view of the tables' columns with their
// defaults over SQLite's own lists; the CHECK constraints, triggers, XML pattern indexes
// and text-search indexes a switch asks for, which the model's tables never have;
// RUNSTATS through SYSPROC.ADMIN_CMD, which changes nothing the model keeps.
inline std::string catalogue_of_users(const std::string& select, const std::string& from) {
  std::string rows;
  for (const char* schema : {"editor1", "editor2"}) {
    const std::string sc = std::string("'") + schema + "'";
    std::string one = select + " FROM " + schema + ".sqlite_master m " + from +
                      " WHERE m.type = 'table' AND m.name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
    for (size_t at = one.find("$S"); at != std::string::npos; at = one.find("$S")) one.replace(at, 2, sc);
    for (size_t at = one.find("$N"); at != std::string::npos; at = one.find("$N")) one.replace(at, 2, schema);
    rows += (rows.empty() ? "" : " UNION ALL ") + one;
  }
  return rows;
}

inline void registered_table_catalogue(vyr::testing::SqlDialect* d) {
  // The index views are the index catalogue's (above).
  d->seed.push_back("CREATE TEMP VIEW vyr_db2_columns AS " +
                    catalogue_of_users("SELECT upper($S) AS TABSCHEMA, upper(m.name) AS TABNAME, upper(p.name) AS "
                                       "COLNAME, p.cid AS COLNO, p.dflt_value AS \"DEFAULT\", "
                                       // Whether the column takes NULLs (a key's never), its type's name
                                       // without its size, as DB2 names it, and its place in the key.
                                       "CASE WHEN p.\"notnull\" = 1 OR p.pk > 0 THEN 'N' ELSE 'Y' END AS NULLS, "
                                       "CASE WHEN upper(p.type) IN ('INT', 'INTEGER') THEN 'INTEGER' ELSE "
                                       "rtrim(substr(upper(p.type), 1, instr(upper(p.type) || '(', '(') - 1)) END AS "
                                       "TYPENAME, CASE WHEN p.pk > 0 THEN p.pk END AS KEYSEQ, "
                                       // An identity column is one the model's identity trigger numbers.
                                       "CASE WHEN EXISTS (SELECT 1 FROM $N.sqlite_master t WHERE t.type = 'trigger' "
                                       "AND upper(t.name) = upper('vyr_identity_' || m.name) AND "
                                       "instr(upper(t.sql), upper('SET \"' || p.name || '\"')) > 0) THEN 'Y' ELSE 'N' "
                                       "END AS IDENTITY",
                                       "JOIN pragma_table_info(m.name, $S) p"));
  d->seed.push_back(
      "CREATE TEMP TABLE vyr_db2_checks (CONSTNAME VARCHAR(128), TEXT VARCHAR(2048), TABSCHEMA VARCHAR(128), "
      "TABNAME VARCHAR(128), TYPE CHAR(1))");
  d->seed.push_back(
      "CREATE TEMP TABLE vyr_db2_triggers (TRIGSCHEMA VARCHAR(128), TRIGNAME VARCHAR(128), TABSCHEMA VARCHAR(128), "
      "TABNAME VARCHAR(128))");
  d->seed.push_back(
      "CREATE TEMP TABLE vyr_db2_tsindexes (INDSCHEMA VARCHAR(128), INDNAME VARCHAR(128), TABSCHEMA VARCHAR(128), "
      "TABNAME VARCHAR(128))");
  d->seed.push_back(
      "CREATE TEMP TABLE vyr_db2_indexxmlpatterns (INDSCHEMA VARCHAR(128), INDNAME VARCHAR(128), TYPEMODEL "
      "CHAR(1), DATATYPE VARCHAR(128), HASHED CHAR(1), LENGTH INTEGER, PATTERN VARCHAR(2048))");
  const std::pair<std::string, std::string> rewrites[] = {
      {R"(\bcolname,\s*default\s+FROM\s+syscat\.columns\b)", "colname, \"DEFAULT\" FROM vyr_db2_columns"},
      {R"(\bSYSCAT\.INDEXXMLPATTERNS\b)", "vyr_db2_indexxmlpatterns"},
      {R"(\bSYSCAT\.CHECKS\b)", "vyr_db2_checks"},
      {R"(\bSYSCAT\.TRIGGERS\b)", "vyr_db2_triggers"},
      {R"(\bSYSIBMTS\.TSINDEXES\b)", "vyr_db2_tsindexes"},
      // A table's columns asked by its schema and name (its NOT NULL integers, its key's).
      {R"(\bFROM\s+SYSCAT\.COLUMNS\s+WHERE\s+TABSCHEMA\b)", "FROM vyr_db2_columns WHERE TABSCHEMA"},
  };
  for (const auto& r : rewrites) d->rewrites.push_back(r);
  d->procedures.push_back({R"(^\s*CALL\s+SYSPROC\.ADMIN_CMD\s*\(\s*\?\s*\)\s*$)",
                           [](vyr::testing::SqlModel&, const std::string&, const Values&) {
                             ScriptedAnswer a;
                             a.known = true;
                             return a;
                           }});
}
// ---- end of the registered tables' catalogue ----

// ---- the Spatial Extender's grid indexes (a layer's spatial index and its I/O modes) ----
// A grid index (CREATE INDEX ... EXTEND USING db2gse.spatial_index (g1,g2,g3)) is an
// index of SQLite on its column in its table's schema, its grid sizes kept beside it:
// the index catalogue names its extension and its arguments, and ST_GetIndexParms reads
// its sizes back; DROP INDEX drops it as any index (the sizes a dropped index leaves
// behind reach no catalogue row, and a new index of the name replaces them).
inline void grid_index_catalogue(vyr::testing::SqlDialect* d) {
  d->seed.push_back(
      "CREATE TABLE db2gse.vyr_model_grid_indexes (indschema VARCHAR(128), indname VARCHAR(128), g1 DOUBLE, g2 "
      "DOUBLE, g3 DOUBLE, PRIMARY KEY (indschema, indname))");
  d->seed.push_back(
      "CREATE TEMP VIEW vyr_db2_grid_indexes AS SELECT i.INDSCHEMA, i.INDNAME, i.TABSCHEMA, i.TABNAME, i.UNIQUERULE, "
      "i.INDEXTYPE, CASE WHEN g.indname IS NULL THEN i.IESCHEMA ELSE 'DB2GSE' END AS IESCHEMA, CASE WHEN g.indname "
      "IS NULL THEN i.IENAME ELSE 'SPATIAL_INDEX' END AS IENAME, CASE WHEN g.indname IS NULL THEN i.IEARGUMENTS "
      "ELSE g.g1 || ',' || g.g2 || ',' || g.g3 END AS IEARGUMENTS, i.COLCOUNT FROM temp.vyr_db2_indexes i LEFT "
      "OUTER JOIN db2gse.vyr_model_grid_indexes g ON g.indschema = i.INDSCHEMA AND g.indname = i.INDNAME");
  // Every read of the index catalogue sees the extension's columns (read before the
  // index catalogue's own stand-in of the sizes).
  d->rewrites.push_back({R"((?<![.\w])(?<!VIEW )vyr_db2_indexes\b)", "vyr_db2_grid_indexes"});
  d->rewrites.insert(d->rewrites.begin(),
                     {R"(\b(?:DB2GSE\.)?ST_GetIndexParms\s*\(\s*([\w.]+)\s*,\s*([\w.]+)\s*,\s*([123])\s*\))",
                      "(SELECT gi.g$3 FROM db2gse.vyr_model_grid_indexes gi WHERE gi.indschema = $1 AND gi.indname = "
                      "$2)"});
  d->procedures.push_back(
      {R"(^\s*CREATE\s+INDEX\s+\w+\s+ON\s+\w+\.\w+\s*\(\s*\w+\s*\)\s*EXTEND\s+USING\s+db2gse\.spatial_index\s*\([^()]*\)[\s\S]*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(
             R"(^\s*CREATE\s+INDEX\s+(\w+)\s+ON\s+(\w+)\.(\w+)\s*\(\s*(\w+)\s*\)\s*EXTEND\s+USING\s+db2gse\.spatial_index\s*\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\)[\s\S]*$)",
             std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const std::string schema = vyr::testing::lower_text(g[2].str());
         ScriptedAnswer made =
             m.answer("CREATE INDEX " + schema + "." + g[1].str() + " ON " + g[3].str() + " (" + g[4].str() + ")", v);
         if (!made.known || made.fails) return made;
         for (int i = 5; i <= 7; ++i) {
           const std::string size = g[i].str();
           char* end = nullptr;
           (void)std::strtod(size.c_str(), &end);
           if (end != size.c_str() + size.size()) {
             made.fails = true;
             made.message = "the grid size " + g[i].str() + " is no number";
             return made;
           }
         }
         const ScriptedAnswer kept =
             m.answer("INSERT OR REPLACE INTO db2gse.vyr_model_grid_indexes VALUES (upper('" + schema + "'), upper('" +
                          g[1].str() + "'), " + g[5].str() + ", " + g[6].str() + ", " + g[7].str() + ")",
                      v);
         return kept.fails ? kept : made;
       }});
}
// ---- end of the Spatial Extender's grid indexes ----

constexpr const char* kWgs84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// ---- DB2 for z/OS's catalogue: its SYSIBM tables over the model's SYSCAT views ----
// (The z/OS build's statements run on this model too: its catalogue's names and
// columns, and the session's user named USER.)
inline void zos_catalogue(vyr::testing::SqlDialect* d) {
  const std::pair<std::string, std::string> rewrites[] = {
      {R"(\bRTRIM\s*\(\s*USER\s*\))", "rtrim(upper(vyr_current_user()))"},
      {R"(\bSYSIBM\.SYSTRIGGERS\b)",
       "(SELECT TRIGSCHEMA AS SCHEMA, TRIGNAME AS NAME, TABSCHEMA AS TBOWNER, TABNAME AS TBNAME FROM "
       "vyr_db2_triggers)"},
      {R"(\bSYSIBMTS\.SYSTEXTINDEXES\b)",
       "(SELECT INDSCHEMA AS INDEXSCHEMA, INDNAME AS INDEXNAME, TABNAME AS TABLENAME FROM vyr_db2_tsindexes)"},
      {R"(\bSYSIBM\.SYSCHECKS\b)",
       "(SELECT CONSTNAME AS CHECKNAME, TEXT AS CHECKCONDITION, TABSCHEMA AS TBOWNER, TABNAME AS TBNAME FROM "
       "vyr_db2_checks WHERE TYPE = 'C')"},
      // A column's default unquoted, and its mark: 'N' for none, 'Y' for one (the model's
      // tables have no identity column, which z/OS marks 'I' or 'J').
      {R"(\bSYSIBM\.SYSCOLUMNS\b)",
       "(SELECT TABSCHEMA AS TBCREATOR, TABNAME AS TBNAME, COLNAME AS NAME, COLNO, TYPENAME AS COLTYPE, CASE WHEN "
       "substr(\"DEFAULT\", 1, 1) = '''' THEN replace(substr(\"DEFAULT\", 2, length(\"DEFAULT\") - 2), '''''', '''') "
       "ELSE \"DEFAULT\" END AS DEFAULTVALUE, CASE WHEN \"DEFAULT\" IS NULL THEN 'N' ELSE 'Y' END AS \"DEFAULT\", "
       "NULLS, TYPENAME, KEYSEQ FROM vyr_db2_columns)"},
      // A table emptied at once without IMMEDIATE, as z/OS takes it.
      {R"(^\s*TRUNCATE\s+TABLE\s+([\w."]+)\s*$)", "DELETE FROM $1"},
      {R"(\bSYSIBM\.SYSTABAUTH\b)",
       "(SELECT GRANTOR, GRANTEE, CASE GRANTEETYPE WHEN 'U' THEN ' ' ELSE GRANTEETYPE END AS GRANTEETYPE, TABSCHEMA AS "
       "TCREATOR, TABNAME AS TTNAME, ALTERAUTH, DELETEAUTH, INDEXAUTH, INSERTAUTH, SELECTAUTH, REFAUTH AS "
       "REFERENCESAUTH, UPDATEAUTH FROM vyr_db2_tabauth)"},
      {R"(\bSYSIBM\.SYSDBAUTH\b)", "(SELECT GRANTEE, DBADMAUTH FROM vyr_db2_dbauth)"},
      // (An XML value index is extension type 'V'; every index is in the bed's database.)
      {R"(\bSYSIBM\.SYSINDEXES\b)",
       "(SELECT INDSCHEMA AS CREATOR, INDNAME AS NAME, TABSCHEMA AS TBCREATOR, TABNAME AS TBNAME, UNIQUERULE, "
       "INDEXTYPE, COLCOUNT, CASE WHEN INDEXTYPE = 'XVIL' THEN 'V' WHEN IESCHEMA IS NULL THEN ' ' ELSE 'T' END AS "
       "IX_EXTENSION_TYPE, 'GISDB' AS DBNAME FROM vyr_db2_indexes)"},
      // An XML value index's key target: its type, length and pattern.
      {R"(\bSYSIBM\.SYSKEYTARGETS\b)",
       "(SELECT INDSCHEMA AS IXSCHEMA, INDNAME AS IXNAME, DATATYPE AS TYPENAME, LENGTH, PATTERN AS DERIVED_FROM FROM "
       "vyr_db2_indexxmlpatterns)"},
      // A table's primary key as its constraint, and the key's columns. (Each read whole
      // before the query joins them: SQLite, flattening the join of the two over the pragma
      // lists into a query that orders its rows, finds none.)
      {R"(\bSYSIBM\.SYSTABCONST\b)",
       "(SELECT TABSCHEMA AS TBCREATOR, TABNAME AS TBNAME, INDNAME AS CONSTNAME, 'P' AS TYPE, COLCOUNT FROM "
       "vyr_db2_indexes WHERE UNIQUERULE = 'P' LIMIT -1)"},
      {R"(\bSYSIBM\.SYSKEYCOLUSE\b)",
       "(SELECT i.TABSCHEMA AS TBCREATOR, i.TABNAME AS TBNAME, c.INDNAME AS CONSTNAME, c.COLNAME, c.COLSEQ FROM "
       "vyr_db2_indexcoluse c JOIN vyr_db2_indexes i ON i.INDSCHEMA = c.INDSCHEMA AND i.INDNAME = c.INDNAME LIMIT -1)"},
      {R"(\bSYSIBM\.SYSKEYS\b)",
       "(SELECT INDSCHEMA AS IXCREATOR, INDNAME AS IXNAME, COLNAME, COLSEQ, COLORDER AS ORDERING FROM "
       "vyr_db2_indexcoluse)"},
      {R"(\bSYSIBM\.SYSVIEWS\b)", "(SELECT VIEWSCHEMA AS CREATOR, VIEWNAME AS NAME, 1 AS SEQNO, TEXT FROM vyr_db2_views)"},
  };
  for (const auto& r : rewrites) d->rewrites.push_back(r);
  // A grid index asked of the Spatial Extender's ST_create_index: made as CREATE INDEX ...
  // EXTEND USING makes one (an index of its column, its sizes kept beside it), the
  // procedure's code 0 its answer.
  d->procedures.push_back(
      {call_pattern("ST_create_index", 11, "sysproc"),
       [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         const ScriptedAnswer names = m.answer("SELECT lower(?1), ?2, ?3, ?5", v, false);
         if (!names.known || names.fails || names.rows.empty()) return names;
         const std::vector<std::string>& n = names.rows[0];
         ScriptedAnswer made = m.answer("CREATE INDEX " + n[0] + "." + n[3] + " ON " + n[1] + " (" + n[2] + ")", {});
         if (!made.known || made.fails) return made;
         const ScriptedAnswer kept = m.answer(
             "INSERT OR REPLACE INTO db2gse.vyr_model_grid_indexes VALUES (upper(?1), upper(?5), ?7, ?8, ?9)", v, false);
         if (!kept.known || kept.fails) return kept;
         ScriptedAnswer a;
         a.known = true;
         a.outputs[10] = "0";
         a.outputs[11] = "<null>";
         return a;
       }});
  // The Spatial Extender's procedures, which z/OS keeps in SYSPROC.
  const std::string gse = R"(call\s+db2gse\.)";
  const size_t made = d->procedures.size();
  for (size_t i = 0; i < made; ++i) {
    const std::string& pattern = d->procedures[i].first;
    if (const size_t at = pattern.find(gse); at != std::string::npos)
      d->procedures.push_back({pattern.substr(0, at) + R"(call\s+sysproc\.)" + pattern.substr(at + gse.size()),
                               d->procedures[i].second});
  }
}
// ---- end of DB2 for z/OS's catalogue ----

// ---- db2rast: the types DB2 describes of raster and extent columns ----
// The items of a SELECT's list, split at its top-level commas ("" for no SELECT).
inline std::vector<std::string> select_items(const std::string& text) {
  static const std::regex head(R"(^\s*SELECT\s+(?:DISTINCT\s+)?)", std::regex::icase);
  std::smatch g;
  std::vector<std::string> items;
  if (!std::regex_search(text, g, head)) return items;
  std::string item;
  int depth = 0;
  bool quoted = false;
  for (size_t i = size_t(g.length(0)); i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\'') quoted = !quoted;
    if (!quoted && ch == '(') ++depth;
    if (!quoted && ch == ')') --depth;
    const bool from = std::isspace(static_cast<unsigned char>(ch)) && i + 5 < text.size() &&
                      vyr::testing::lower_text(text.substr(i + 1, 4)) == "from" &&
                      std::isspace(static_cast<unsigned char>(text[i + 5]));
    if (!quoted && depth == 0 && (ch == ',' || from)) {
      items.push_back(item);
      item.clear();
      if (ch != ',') return items;
      continue;
    }
    item += ch;
  }
  items.push_back(item);
  return items;
}
// DB2's CLI describes a DOUBLE PRECISION column (a band's extent) as SQL_DOUBLE, and the
// extender's bounds of a shape (ST_MinX ... ST_MaxM, alone or in MIN and MAX) as DOUBLE
// also at prepare, where the model has no row to type them by.
// A column dropped as DB2 drops one (its default CASCADE): the indexes keyed on it and the
// triggers of its table that name it go with it (a raster column's RL_ triggers and its
// index among them), which SQLite would refuse the drop for.
inline std::string upper_ascii(std::string text);  // below
inline Procedure column_drop() {
  return {R"(^\s*ALTER\s+TABLE\s+(?:\w+\.)?\w+\.\w+\s+DROP\s+(?:COLUMN\s+)?\w+(?:\s+CASCADE)?\s*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex parts(R"(^\s*ALTER\s+TABLE\s+(?:\w+\.)?(\w+)\.(\w+)\s+DROP\s+(?:COLUMN\s+)?(\w+))",
                                          std::regex::icase);
            std::smatch g;
            std::regex_search(text, g, parts);
            const std::string schema = vyr::testing::lower_text(g[1].str()), table = g[2].str(), column = g[3].str();
            const std::string quoted_table = "'" + table + "'", quoted_column = "'" + column + "'";
            const ScriptedAnswer indexes = m.answer(
                "SELECT il.name FROM pragma_index_list(" + quoted_table + ", '" + schema + "') il WHERE il.origin = "
                "'c' AND EXISTS (SELECT 1 FROM pragma_index_info(il.name, '" + schema + "') ii WHERE upper(ii.name) "
                "= upper(" + quoted_column + "))",
                {}, false);
            const ScriptedAnswer triggers = m.answer("SELECT name, sql FROM " + schema + ".sqlite_master WHERE type = "
                                                     "'trigger' AND upper(tbl_name) = upper(" + quoted_table + ")",
                                                     {}, false);
            if (!indexes.known || indexes.fails) return indexes;
            if (!triggers.known || triggers.fails) return triggers;
            const std::regex named("\\b" + column + "\\b", std::regex::icase);
            for (const auto& row : indexes.rows)
              if (ScriptedAnswer a = m.answer("DROP INDEX " + schema + "." + row[0], {}, false); a.fails) return a;
            for (const auto& row : triggers.rows)
              if (std::regex_search(row[1], named))
                if (ScriptedAnswer a = m.answer("DROP TRIGGER " + schema + "." + row[0], {}, false); a.fails) return a;
            const ScriptedAnswer dropped = m.answer(m.rewritten(text), v, true);
            if (!dropped.known || dropped.fails) return dropped;
            // So do the column's foreign keys added later (added_keys).
            Values key(3);
            for (auto& x : key) x.c_type = SQL_C_CHAR;
            key[0].bytes = upper_ascii(schema), key[1].bytes = upper_ascii(table), key[2].bytes = upper_ascii(column);
            m.untracked([&] {
              (void)m.answer("DELETE FROM vyr_db2_keys WHERE TABSCHEMA = ?1 AND TABNAME = ?2 AND TYPE = 'F' AND "
                             "(',' || COLNAMES || ',') LIKE ('%,' || ?3 || ',%')",
                             key, false);
            });
            return dropped;
          }};
}
// A trigger dropped by its bare name: SQLite's in any schema; one of none is DB2's
// undefined name (42704), as after the column it named was dropped.
inline Procedure bare_trigger_drop() {
  return {R"(^\s*DROP\s+TRIGGER\s+\w+\s*$)", [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex head(R"(^\s*DROP\s+TRIGGER\s+(\w+))", std::regex::icase);
            std::smatch g;
            std::regex_search(text, g, head);
            const std::string name = g[1].str();
            for (const char* schema : {"vyr", "editor1", "editor2"}) {
              const ScriptedAnswer own = m.answer(std::string("SELECT 1 FROM ") + schema +
                                                      ".sqlite_master WHERE type = 'trigger' AND upper(name) = upper('" +
                                                      name + "')",
                                                  {}, false);
              if (own.known && !own.fails && !own.rows.empty()) return m.answer(m.rewritten(text), v, true);
            }
            ScriptedAnswer a;
            a.known = a.fails = true, a.sqlstate = "42704", a.native = -204;
            a.message = "SQL0204N  \"" + name + "\" is an undefined name.";
            return a;
          }};
}
// A view named without its schema and without a column list (CREATE VIEW v AS SELECT
// ...) is made in the session's default schema, the user's, as one with a list is.
inline Procedure unqualified_view() {
  return {R"(^\s*CREATE\s+VIEW\s+\w+\s+AS\b[\s\S]*$)", [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex head(R"(^(\s*CREATE\s+VIEW\s+)(\w+\s+AS\b))", std::regex::icase);
            const std::string qualified =
                std::regex_replace(text, head, "$1" + vyr::testing::lower_text(m.user()) + ".$2",
                                   std::regex_constants::format_first_only);
            return m.answer(m.rewritten(qualified), v, true);
          }};
}
// A check added to a table the model made, kept as the model's triggers
// (vyr/testing/sql_model_checks.h): a row it refuses is DB2's SQL0545N.
// SYSCAT.CHECKS lists it with its condition's text, which a copy of the table's checks
// reads; a check added without a name (ADD CHECK (...)) is named as DB2 names one,
// SQL<moment>.
inline Procedure table_check() {
  auto made = vyr::testing::table_check([](const std::string& name) {
    return "SQL0545N  The requested operation is not allowed because a row does not satisfy the check constraint \"" +
           name + "\".";
  });
  return {R"(^\s*ALTER\s+TABLE\s+(?:\w+\.)?\w+\s+ADD\s+(?:CONSTRAINT\s+\w+\s+)?CHECK\s*\([\s\S]*\)\s*$)",
          [made = made.second](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex parts(
                R"(^\s*ALTER\s+TABLE\s+(?:(\w+)\.)?(\w+)\s+ADD\s+(?:CONSTRAINT\s+(\w+)\s+)?CHECK\s*\(([\s\S]*)\)\s*$)",
                std::regex::icase);
            static int unnamed = 0;
            std::smatch g;
            std::regex_match(text, g, parts);
            char generated[32];
            std::snprintf(generated, sizeof generated, "SQL270103%06d", ++unnamed);
            const std::string name = g[3].matched ? g[3].str() : std::string(generated);
            // An unqualified table is the session user's.
            const std::string schema = g[1].matched ? g[1].str() : m.user();
            ScriptedAnswer a = made(m, "ALTER TABLE " + schema + "." + g[2].str() + " ADD CONSTRAINT " + name +
                                           " CHECK (" + g[4].str() + ")", v);
            if (!a.known || a.fails) return a;
            Values row(4);
            for (auto& x : row) x.c_type = SQL_C_CHAR;
            row[0].bytes = upper_ascii(name), row[1].bytes = g[4].str();
            row[2].bytes = upper_ascii(schema), row[3].bytes = upper_ascii(g[2].str());
            m.untracked([&] { a = m.answer("INSERT INTO vyr_db2_checks VALUES (?1, ?2, ?3, ?4, 'C')", row, false); });
            return a;
          }};
}
using vyr::testing::drop_table_check;
inline void db2rast_rules(vyr::testing::SqlDialect* d) {
  d->procedures.push_back(table_check());
  // A table's integrity checking switched off and back on unchecked, around a check added
  // for the rows written from then on: the model's checks read only new rows anyway.
  d->procedures.push_back({R"(^\s*SET\s+INTEGRITY\s+FOR\s+[\w.]+\s+(?:OFF|IMMEDIATE\s+UNCHECKED)\s*$)",
                           [](vyr::testing::SqlModel&, const std::string&, const Values&) {
                             ScriptedAnswer done;
                             done.known = true;
                             return done;
                           }});
  // A row refused by such a check is DB2's check violation (-545), no duplicate key.
  auto native_before = d->native_of;
  d->native_of = [native_before](vyr::testing::SqlModel& m, const std::string& state, const std::string& message) {
    if (message.find("SQL0545N") != std::string::npos) return -545;
    return native_before ? native_before(m, state, message) : 0;
  };
  // A table's columns read with their identity and generation marks and defaults: the
  // model's user tables have no generated column.
  for (const auto& r : std::vector<std::pair<std::string, std::string>>{
           {R"(\bSYSCAT\.COLUMNS\s+sc\b)", "vyr_db2_columns sc"},
           {R"(\bsc\.DEFAULT\b)", "sc.\"DEFAULT\""},
           {R"(\bCASE\s+sc\.GENERATED\b)", "CASE ' '"},
           // A case's binary column as PostgreSQL names it is DB2's BLOB.
           {R"(\bbytea\b)", "BLOB"}})
    d->rewrites.push_back(r);
  d->procedures.push_back(unqualified_view());
  d->types["DOUBLE PRECISION"] = 8;
  d->procedures.push_back(column_drop());
  d->procedures.push_back(bare_trigger_drop());
  auto before = d->result_types;
  d->result_types = [before](const std::string& text, std::vector<vyr::odbc::ScriptedColumnDesc>* columns) {
    if (before) before(text, columns);
    static const std::regex bound(R"(^\s*(?:(?:MIN|MAX)\s*\(\s*)?(?:DB2GSE\.)?ST_(?:Min|Max)[XYZM]\s*\()",
                                  std::regex::icase);
    const std::vector<std::string> items = select_items(text);
    // The function's head looked for first: the pattern ran over every select item.
    for (size_t i = 0; i < items.size() && i < columns->size(); ++i)
      if (vyr::testing::lower_text(items[i]).find("st_m") != std::string::npos && std::regex_search(items[i], bound)) {
        (*columns)[i].sql_type = 8;
        (*columns)[i].size = 15;
        (*columns)[i].digits = 0;
      }
  };
}
// ---- end of db2rast ----
// ---- db2xml: native XML columns' documents ----
// DB2 parses the bytes bound to an XML column in the encoding the document declares and
// refuses a document that is not well formed (SQL16110N, SQLSTATE 2200M): the model's XML
// columns carry a check that parses each stored value, after the column's storage words.
inline std::string db2_xml_refusal(const std::string& document) {
  if (document.empty()) return "";
  DB_XML_TAG_VALUE_LIST values{};
  char encoding[DB_XML_ENCODING_LEN] = {};
  const int32_t rc =
      DB_xml_parse_doc(nullptr, document.data(), document.size(), nullptr, 1, &values, nullptr, nullptr, nullptr, encoding);
  DB_xml_free_tag_values(values.first, values.count);
  return rc == 0 ? ""
                 : "[IBM][CLI Driver][DB2/LINUXX8664] SQL16110N  XML syntax error. Expected to find \"a well-formed "
                   "document\".  SQLSTATE=2200M";
}
// DB2 keeps the parsed document, not its bytes, and hands it back serialized as UTF-8
// without the declaration it came with: the model's stored bytes read in the encoding
// they declare (or their byte-order mark shows).
inline std::string db2_xml_fetched(const std::string& stored) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
  std::string encoding = "UTF-8";
  DbXmlEncodingAttr attr;
  if (const char* bom = db_xml_byte_order_mark(bytes, int32_t(stored.size()))) encoding = bom;
  else if (db_xml_find_encoding(stored, false, &attr)) encoding = db_xml_encoding_narrow(attr.name);
  std::u16string text;
  if (db_xml_bytes_to_text(encoding, bytes, int32_t(stored.size()), &text) != 0) return stored;
  if (!text.empty() && text[0] == u'\xFEFF') text.erase(0, 1);
  if (text.rfind(u"<?xml", 0) == 0)
    if (const size_t end = text.find(u"?>"); end != std::u16string::npos) text.erase(0, end + 2);
  return vyr::core::utf16_to_utf8(text);
}
inline void native_xml_documents(vyr::testing::SqlDialect* d) {
  d->fetched_forms[-370] = db2_xml_fetched;
  d->rewrites.push_back(
      {R"(([(,]\s*)("?\w+"?)(\s+xml\b(?:\s+INLINE\s+LENGTH\s+\d+|\s+COMPRESS\s+(?:YES|NO)\b)*)(?!\s*\())",
       "$1$2$3 CHECK (vyr_db2_xml_well_formed($2))"});
  d->check_functions["vyr_db2_xml_well_formed"] = db2_xml_refusal;
  d->native_of = [earlier = d->native_of](vyr::testing::SqlModel& m, const std::string& sqlstate,
                                          const std::string& message) {
    if (message.find("SQL16110N") != std::string::npos) return -16110;
    return earlier ? earlier(m, sqlstate, message) : 0;
  };
}
// ---- end of db2xml: native XML columns' documents ----
// ---- db2xml2: native XML columns' value indexes ----
// An XML pattern index (CREATE INDEX ... generate key using xmlpattern '...' as sql
// <type> ...) keeps the keys DB2 makes of each document's pattern; the model keeps a
// plain index of the column under the index's name, which a drop or rename finds.
inline void xml_value_indexes(vyr::testing::SqlDialect* d) {
  d->rewrites.push_back(
      {R"((?<=\))\s*generate\s+key\s+using\s+xmlpattern\s+'(?:[^']|'')*'\s+as\s+sql\b[^;]*$)", ""});
  // The schema repository's catalogue views, DB2's and z/OS's (their namespace and
  // location strings apart): no schema is registered on the model.
  d->seed.push_back("CREATE TEMP TABLE vyr_db2_xsrobjects (ObjectSchema VARCHAR(128), ObjectName VARCHAR(128), "
                    "ObjectID BIGINT, ObjectType CHAR(1), Owner VARCHAR(128), Decomposition CHAR(1), Status CHAR(1))");
  d->seed.push_back("CREATE TEMP TABLE vyr_db2_xsrobjectcomponents (ObjectID BIGINT, TargetNameSpace VARCHAR(1001), "
                    "SchemaLocation VARCHAR(1001))");
  // z/OS's views of the same objects: its namespace and location as ids of its strings.
  d->seed.push_back("CREATE TEMP VIEW vyr_db2zos_xsrobjects AS SELECT ObjectSchema AS XSRObjectSchema, ObjectName AS "
                    "XSRObjectName, ObjectID AS XSRObjectID, ObjectID * 2 AS TargetNameSpace, ObjectID * 2 + 1 AS "
                    "SchemaLocation, ObjectType, Owner AS CreatedBy, Decomposition, Status FROM vyr_db2_xsrobjects");
  d->seed.push_back("CREATE TEMP VIEW vyr_db2zos_sysxmlstrings AS SELECT ObjectID * 2 AS StringID, TargetNameSpace AS "
                    "String FROM vyr_db2_xsrobjectcomponents UNION ALL SELECT ObjectID * 2 + 1, SchemaLocation FROM "
                    "vyr_db2_xsrobjectcomponents");
  d->seed.push_back("CREATE TEMP VIEW vyr_db2zos_xsrobjectcomponents AS SELECT ObjectID AS XSRComponentID FROM "
                    "vyr_db2_xsrobjectcomponents");
  d->rewrites.push_back({R"(\bSYSCAT\.XSROBJECTS\b)", "vyr_db2_xsrobjects"});
  d->rewrites.push_back({R"(\bSYSCAT\.XSROBJECTCOMPONENTS\b)", "vyr_db2_xsrobjectcomponents"});
  d->rewrites.push_back({R"(\bSYSIBM\.XSROBJECTS\b)", "vyr_db2zos_xsrobjects"});
  d->rewrites.push_back({R"(\bSYSIBM\.SYSXMLSTRINGS\b)", "vyr_db2zos_sysxmlstrings"});
  d->rewrites.push_back({R"(\bSYSIBM\.XSROBJECTCOMPONENTS\b)", "vyr_db2zos_xsrobjectcomponents"});
  // The schema a native document was validated against: none (0) on the model.
  d->number_functions["XMLXSROBJECTID"] = [](const std::string&) { return int64_t(0); };
  native_xml_documents(d);
}
// ---- end of db2xml2 ----
// ---- db2xml: the schema repository's procedures ----
// An XSR object registered (XSR_REGISTER: incomplete, its document kept, a second of one
// schema and name refused as DB2 refuses it, -601), completed (XSR_COMPLETE: a document
// that is no XML schema refused, -16193; else complete with its target namespace as its
// one component), evolved (XSR_UPDATE: the old object takes the new one's documents, the
// new one dropped when asked; an old one not there -204), dropped (DROP XSROBJECT) and
// granted (GRANT USAGE ON XSROBJECT, which the model checks no use of). The owner is the
// session's user.
inline ScriptedAnswer xsr_refusal(const std::string& sqlstate, int native, const std::string& message) {
  ScriptedAnswer a;
  a.known = true;
  a.fails = true;
  a.sqlstate = sqlstate;
  a.native = native;
  a.message = "[IBM][CLI Driver][DB2/LINUXX8664] " + message + "  SQLSTATE=" + sqlstate;
  return a;
}
inline void xml_schema_repository(vyr::testing::SqlDialect* d) {
  d->seed.push_back("CREATE TEMP TABLE vyr_db2_xsrdocuments (ObjectID BIGINT, Document BLOB)");
  auto value = [](const Values& v, size_t i) { return i < v.size() && !v[i].null ? v[i].bytes : std::string(); };
  auto texts = [](std::initializer_list<std::string> items) {
    Values out;
    for (const std::string& t : items) {
      vyr::odbc::ScriptedValue x;
      x.c_type = SQL_C_CHAR;
      x.bytes = t;
      out.push_back(x);
    }
    return out;
  };
  // The object's id, empty when the repository holds none of that schema and name.
  auto object_id = [texts](vyr::testing::SqlModel& m, const std::string& schema, const std::string& name) {
    bool found = false;
    const std::string id = state_value(
        m, "SELECT ObjectID FROM vyr_db2_xsrobjects WHERE ObjectSchema = ?1 AND ObjectName = ?2 AND ObjectType = 'S'",
        texts({schema, name}), &found);
    return found ? id : std::string();
  };
  auto undefined = [](const std::string& schema, const std::string& name) {
    return xsr_refusal("42704", -204, "SQL0204N  \"" + schema + "." + name + "\" is an undefined name.");
  };
  d->procedures.push_back(
      {R"(^\s*CALL\s+SYSPROC\.XSR_REGISTER\s*\(\s*\?\s*,\s*\?\s*,\s*\?\s*,\s*\?\s*,\s*NULL\s*\)\s*$)",
       [value, texts, object_id](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         const std::string schema = value(v, 0), name = value(v, 1);
         if (!object_id(m, schema, name).empty())
           return xsr_refusal("42710", -601, "SQL0601N  The name of the object to be created is identical to the "
                                             "existing name \"" + schema + "." + name + "\" of type \"XSR object\".");
         const std::string id =
             state_value(m, "SELECT coalesce(max(ObjectID), 0) + 1 FROM vyr_db2_xsrobjects", {});
         ScriptedAnswer a = m.answer("INSERT INTO vyr_db2_xsrobjects VALUES (?1, ?2, ?3, 'S', ?4, 'N', 'I')",
                                     texts({schema, name, id, upper_ascii(m.user())}), false);
         if (!a.known || a.fails) return a;
         Values doc = texts({id});
         vyr::odbc::ScriptedValue bytes;
         bytes.c_type = SQL_C_BINARY;
         bytes.bytes = value(v, 3);
         doc.push_back(bytes);
         a = m.answer("INSERT INTO vyr_db2_xsrdocuments VALUES (?1, ?2)", doc, false);
         if (!a.known || a.fails) return a;
         Values location = texts({id, value(v, 2)});
         return m.answer("INSERT INTO vyr_db2_xsrobjectcomponents VALUES (?1, NULL, ?2)", location, false);
       }});
  d->procedures.push_back(
      {R"(^\s*CALL\s+SYSPROC\.XSR_COMPLETE\s*\(\s*\?\s*,\s*\?\s*,\s*NULL\s*,\s*\?\s*\)\s*$)",
       [value, texts, object_id, undefined](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         const std::string schema = value(v, 0), name = value(v, 1);
         const std::string id = object_id(m, schema, name);
         if (id.empty()) return undefined(schema, name);
         const std::string doc = state_value(m, "SELECT Document FROM vyr_db2_xsrdocuments WHERE ObjectID = ?1",
                                             texts({id}));
         static const std::regex root(R"(^\s*(?:<\?[^?]*\?>\s*)?<(?:\w+:)?schema\b[^>]*\bxmlns(?::\w+)?\s*=\s*"http://www\.w3\.org/2001/XMLSchema")");
         if (!std::regex_search(doc, root))
           return xsr_refusal("2200M", -16193, "SQL16193N  The XML document is not a valid XML schema.");
         static const std::regex target(R"re(\btargetNamespace\s*=\s*"([^"]*)")re");
         std::smatch g;
         const std::string ns = std::regex_search(doc, g, target) ? g[1].str() : std::string();
         const std::string decomposition = value(v, 2) == "1" ? "Y" : "N";
         ScriptedAnswer a = m.answer("UPDATE vyr_db2_xsrobjectcomponents SET TargetNameSpace = ?2 WHERE ObjectID = ?1",
                                     texts({id, ns}), false);
         if (!a.known || a.fails) return a;
         return m.answer("UPDATE vyr_db2_xsrobjects SET Status = 'C', Decomposition = ?2 WHERE ObjectID = ?1",
                         texts({id, decomposition}), false);
       }});
  d->procedures.push_back(
      {R"(^\s*CALL\s+SYSPROC\.XSR_UPDATE\s*\(\s*\?\s*,\s*\?\s*,\s*\?\s*,\s*\?\s*,\s*\?\s*\)\s*$)",
       [value, texts, object_id, undefined](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         const std::string old_id = object_id(m, value(v, 0), value(v, 1));
         if (old_id.empty()) return undefined(value(v, 0), value(v, 1));
         const std::string new_id = object_id(m, value(v, 2), value(v, 3));
         if (new_id.empty()) return undefined(value(v, 2), value(v, 3));
         for (const char* step :
              {"DELETE FROM vyr_db2_xsrobjectcomponents WHERE ObjectID = ?1",
               "INSERT INTO vyr_db2_xsrobjectcomponents SELECT ?1, TargetNameSpace, SchemaLocation FROM "
               "vyr_db2_xsrobjectcomponents WHERE ObjectID = ?2",
               "UPDATE vyr_db2_xsrdocuments SET Document = (SELECT Document FROM vyr_db2_xsrdocuments WHERE "
               "ObjectID = ?2) WHERE ObjectID = ?1"}) {
           const ScriptedAnswer a = m.answer(step, texts({old_id, new_id}), false);
           if (!a.known || a.fails) return a;
         }
         ScriptedAnswer a;
         a.known = true;
         if (value(v, 4) != "1") return a;
         for (const char* drop : {"DELETE FROM vyr_db2_xsrobjects WHERE ObjectID = ?1",
                                  "DELETE FROM vyr_db2_xsrobjectcomponents WHERE ObjectID = ?1",
                                  "DELETE FROM vyr_db2_xsrdocuments WHERE ObjectID = ?1"})
           if (a = m.answer(drop, texts({new_id}), false); !a.known || a.fails) return a;
         return a;
       }});
  d->procedures.push_back(
      {R"(^\s*DROP\s+XSROBJECT\s+(?:\w+\s*\.\s*)?\w+\s*$)",
       [texts, object_id, undefined](vyr::testing::SqlModel& m, const std::string& sql, const Values&) {
         static const std::regex named(R"(XSROBJECT\s+(?:(\w+)\s*\.\s*)?(\w+)\s*$)", std::regex::icase);
         std::smatch g;
         std::regex_search(sql, g, named);
         const std::string schema = g[1].matched ? upper_ascii(g[1].str()) : upper_ascii(m.user());
         const std::string name = upper_ascii(g[2].str());
         const std::string id = object_id(m, schema, name);
         if (id.empty()) return undefined(schema, name);
         ScriptedAnswer a;
         for (const char* drop : {"DELETE FROM vyr_db2_xsrobjects WHERE ObjectID = ?1",
                                  "DELETE FROM vyr_db2_xsrobjectcomponents WHERE ObjectID = ?1",
                                  "DELETE FROM vyr_db2_xsrdocuments WHERE ObjectID = ?1"})
           if (a = m.answer(drop, texts({id}), false); !a.known || a.fails) return a;
         return a;
       }});
  d->procedures.push_back({R"(^\s*GRANT\s+USAGE\s+ON\s+XSROBJECT\s+(?:\w+\s*\.\s*)?\w+\s+TO\s+PUBLIC\s*$)",
                           [](vyr::testing::SqlModel&, const std::string&, const Values&) {
                             ScriptedAnswer a;
                             a.known = true;
                             return a;
                           }});
}
// ---- end of db2xml ----
// ---- db2arch: XML columns' catalogue rows and DB2 Text Search ----
// VYR_XML_COLUMNS through its procedures as their SQL PL texts write it: a column made
// with the id its identity gives (the next past the largest, its output), changed and
// deleted by its id (none of it 100), each committing; a duplicate the DBMS's -803.
// DB2 Text Search's administration procedures on the text-search catalogue the switch's
// reads see (SYSIBMTS.TSINDEXES): SYSTS_CREATE adds the index of the source it names
// ("OWNER.TABLE(COLUMN)"), a second of one name refused; SYSTS_UPDATE and SYSTS_DROP of
// an index it does not know answer Text Search's CIE00316 as DB2 passes it on.
inline std::string upper_ascii(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
inline ScriptedAnswer text_search_refusal(const std::string& schema, const std::string& name) {
  ScriptedAnswer a;
  a.known = true;
  a.fails = true;
  a.sqlstate = "38H14";
  a.native = -20427;
  a.message = "[IBM][CLI Driver][DB2/LINUXX8664] SQL20427N  An error occurred during a text search administration "
              "procedure or command.  The error message is \"CIE00316 Text search index \"" +
              schema + "\".\"" + name + "\" does not exist. \".  SQLSTATE=38H14";
  return a;
}
inline void xml_column_catalogue(vyr::testing::SqlDialect* d) {
  // DB2 keeps a key's ON DELETE CASCADE (an index-values table's rows go with their
  // document, an index's tags with the index).
  d->delete_cascades = true;
  const Ends commits = Ends::kCommits;
  d->procedures.push_back(state_procedure(
      "vyr_xmlcols_ins", 6, 1, commits, [](vyr::testing::SqlModel& m, const Values& v, std::map<int, std::string>* out) {
        const std::string id = state_value(m, "SELECT coalesce(max(column_id), 0) + 1 FROM vyr.VYR_XML_COLUMNS", {});
        Values with(v.begin(), v.begin() + std::min<size_t>(v.size(), 6));
        with.resize(6);
        vyr::odbc::ScriptedValue next;
        next.c_type = SQL_C_CHAR;
        next.bytes = id;
        with.push_back(next);
        const ScriptedAnswer a = m.answer(
            "INSERT INTO vyr.VYR_XML_COLUMNS (column_id, registration_id, column_name, index_id, minimum_id, "
            "config_keyword, xflags) VALUES (?7, ?1, ?2, ?3, ?4, ?5, ?6)",
            with, false);
        if (!a.known || a.fails)
          return a.native == -803     ? -803
                 : a.message.find("NOT NULL") != std::string::npos ? -407
                                                                   : -1;
        (*out)[1] = id;
        return 0;
      }));
  d->procedures.push_back(db2_procedure("vyr_xmlcols_upd", 5,
                                        {"UPDATE vyr.VYR_XML_COLUMNS SET index_id = ?2, minimum_id = ?3, "
                                         "config_keyword = ?4, xflags = ?5 WHERE column_id = ?1"},
                                        100, Caller::kAnyone, commits));
  d->procedures.push_back(db2_procedure("vyr_xmlcols_del", 1, {"DELETE FROM vyr.VYR_XML_COLUMNS WHERE column_id = ?1"},
                                        100, Caller::kAnyone, commits));
  // A name as Text Search keeps it: in upper case.
  auto text = [](const Values& v, size_t i) {
    std::string out = i < v.size() && !v[i].null ? v[i].bytes : std::string();
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  auto index_key = [](const std::string& schema, const std::string& name) {
    Values key(2);
    key[0].c_type = key[1].c_type = SQL_C_CHAR;
    key[0].bytes = schema, key[1].bytes = name;
    return key;
  };
  auto known = [index_key](vyr::testing::SqlModel& m, const std::string& schema, const std::string& name) {
    bool found = false;
    (void)state_value(m, "SELECT 1 FROM vyr_db2_tsindexes WHERE INDSCHEMA = ?1 AND INDNAME = ?2",
                      index_key(schema, name), &found);
    return found;
  };
  d->procedures.push_back(
      {R"(^\s*CALL\s+SYSPROC\.SYSTS_CREATE\s*\(\s*\?\s*,\s*\?\s*,\s*\?\s*,\s*\?\s*,\s*''\s*,\s*\?\s*\)\s*$)",
       [text, known](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         static const std::regex source(R"(^\s*(\w+)\.(\w+)\s*\(\s*(\w+)\s*\)\s*$)");
         const std::string schema = text(v, 0), name = text(v, 1), from = text(v, 2);
         std::smatch g;
         ScriptedAnswer a;
         a.known = true;
         if (!std::regex_match(from, g, source) || name.empty() || known(m, schema, name)) {
           a.fails = true;
           a.sqlstate = "38H10";
           a.native = -20427;
           a.message = "[IBM][CLI Driver][DB2/LINUXX8664] SQL20427N  An error occurred during a text search "
                       "administration procedure or command.  The error message is \"CIE00201 Text search index \"" +
                       schema + "\".\"" + name + "\" cannot be created. \".  SQLSTATE=38H10";
           return a;
         }
         Values row(4);
         for (auto& x : row) x.c_type = SQL_C_CHAR;
         row[0].bytes = schema, row[1].bytes = name, row[2].bytes = g[1].str(), row[3].bytes = g[2].str();
         const ScriptedAnswer made = m.answer("INSERT INTO vyr_db2_tsindexes VALUES (?1, ?2, ?3, ?4)", row, false);
         return made.known && !made.fails ? a : made;
       }});
  d->procedures.push_back({R"(^\s*CALL\s+SYSPROC\.SYSTS_UPDATE\s*\(\s*\?\s*,\s*\?\s*,\s*''\s*,\s*''\s*,\s*\?\s*\)\s*$)",
                           [text, known](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
                             ScriptedAnswer a;
                             a.known = true;
                             return known(m, text(v, 0), text(v, 1)) ? a : text_search_refusal(text(v, 0), text(v, 1));
                           }});
  d->procedures.push_back(
      {R"(^\s*CALL\s+SYSPROC\.SYSTS_DROP\s*\(\s*\?\s*,\s*\?\s*,\s*''\s*,\s*\?\s*\)\s*$)",
       [text, known, index_key](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         const std::string schema = text(v, 0), name = text(v, 1);
         if (!known(m, schema, name)) return text_search_refusal(schema, name);
         return m.answer("DELETE FROM vyr_db2_tsindexes WHERE INDSCHEMA = ?1 AND INDNAME = ?2",
                         index_key(schema, name), false);
       }});
}

// Keys a table is given after it is made (ALTER TABLE ... ADD CONSTRAINT), which SQLite
// cannot add: a foreign key, whose columns and referenced columns must be there (a table
// named without its schema is the session user's), is kept in the model's list of keys
// and not checked, as the model checks no keys; ALTER TABLE ... DROP CONSTRAINT (or
// FOREIGN KEY) drops a key of the list, an unknown name refused as DB2 refuses it (-204).
inline ScriptedAnswer db2_refusal(const std::string& sqlstate, int native, const std::string& message) {
  ScriptedAnswer a;
  a.known = true;
  a.fails = true;
  a.sqlstate = sqlstate;
  a.native = native;
  a.message = "[IBM][CLI Driver][DB2/LINUXX8664] " + message;
  return a;
}
// A table's name as DB2 resolves it: schema (the session user's for none) and name, in
// upper case.
inline std::pair<std::string, std::string> db2_table_parts(vyr::testing::SqlModel& m, const std::string& name) {
  std::string text = name;
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) {
    std::string user = m.user();
    for (char& c : user) c = char(std::toupper(static_cast<unsigned char>(c)));
    return {user, text};
  }
  const size_t before = text.rfind('.', dot - 1);
  return {text.substr(before == std::string::npos ? 0 : before + 1, dot - (before == std::string::npos ? 0 : before + 1)),
          text.substr(dot + 1)};
}
// Identity columns of the tables a case's servers make (an engine table's ids are those
// its procedures give): SQLite keeps no identity, so the schema's vyr_model_identity row
// of the table keeps the next value, which a trigger after each insert that gives the
// column none (every insert for GENERATED ALWAYS) writes and counts on: rows bringing
// their own values do not move it, as they do not move DB2's. Its NOT NULL is the
// trigger's to keep. ALTER TABLE ... ALTER [COLUMN] c [DROP DEFAULT] SET GENERATED ... AS
// IDENTITY makes an existing column one; the DROP DEFAULTs before it change nothing the
// model keeps.
inline ScriptedAnswer identity_make(vyr::testing::SqlModel& m, const std::string& schema, const std::string& table,
                                    const std::string& column, bool always, const std::string& start) {
  const std::string t = "\"" + table + "\"", c = "\"" + column + "\"", key = "'" + upper_ascii(table) + "'";
  const std::string counter = "\"" + schema + "\".vyr_model_identity";
  for (const std::string& step :
       {"CREATE TABLE IF NOT EXISTS " + counter + " (tabname TEXT PRIMARY KEY, next INTEGER NOT NULL)",
        "INSERT OR REPLACE INTO " + counter + " VALUES (" + key + ", " + start + ")"}) {
    const ScriptedAnswer a = m.answer(step, {}, true);
    if (!a.known || a.fails) return a;
  }
  return m.answer("CREATE TRIGGER \"" + schema + "\".\"vyr_identity_" + table + "\" AFTER INSERT ON " + t +
                      (always ? "" : " WHEN NEW." + c + " IS NULL") + " BEGIN UPDATE " + t + " SET " + c +
                      " = (SELECT next FROM vyr_model_identity WHERE tabname = " + key +
                      ") WHERE rowid = NEW.rowid; UPDATE vyr_model_identity SET next = next + 1 WHERE tabname = " +
                      key + "; END",
                  {}, true);
}
// The START WITH of an identity clause at `at` (1 without one).
inline std::string identity_start(const std::string& text, size_t at) {
  static const std::regex start(R"(^\s*\(\s*START\s+WITH\s+(-?\d+))", std::regex::icase);
  std::smatch g;
  const std::string rest = text.substr(at);
  return std::regex_search(rest, g, start) ? g[1].str() : "1";
}
inline void identity_columns(vyr::testing::SqlDialect* d) {
  d->procedures.push_back(
      {R"(^\s*CREATE\s+TABLE\s+(?!(?:\w+\.)?VYR\.)\w+\.\w+\s*\([^;]*\bGENERATED\s+(?:BY\s+DEFAULT|ALWAYS)\s+AS\s+IDENTITY\b[^;]*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex head(R"(^\s*CREATE\s+TABLE\s+(?:\w+\.)?(\w+)\.(\w+)\s*\()", std::regex::icase);
         static const std::regex identity(R"(\bGENERATED\s+(BY\s+DEFAULT|ALWAYS)\s+AS\s+IDENTITY\b)", std::regex::icase);
         std::smatch h, g;
         std::regex_search(text, h, head);
         std::regex_search(text, g, identity);
         const size_t at = size_t(g.position(0));
         // The column's definition: from the list's delimiter before it to the next one
         // outside parentheses after it.
         const size_t from = text.find_last_of("(,", at) + 1;
         size_t to = at;
         for (int depth = 0; to < text.size(); ++to) {
           if (text[to] == '(') ++depth;
           else if (text[to] == ')' && depth-- == 0) break;
           else if (text[to] == ',' && depth == 0) break;
         }
         std::string definition = text.substr(from, to - from);
         static const std::regex not_null(R"(\bNOT\s+NULL\b)", std::regex::icase);
         definition = std::regex_replace(definition, not_null, "");
         std::istringstream words(definition);
         std::string column;
         words >> column;
         const std::string made = text.substr(0, from) + definition + text.substr(to);
         ScriptedAnswer a = m.answer(m.rewritten(made), v, true);
         if (!a.known || a.fails) return a;
         const ScriptedAnswer trigger =
             identity_make(m, vyr::testing::lower_text(h[1].str()), h[2].str(), column,
                           upper_ascii(g[1].str()) == "ALWAYS", identity_start(text, size_t(g.position(0) + g.length(0))));
         return trigger.known && !trigger.fails ? a : trigger;
       }});
  d->procedures.push_back(
      {R"(^\s*ALTER\s+TABLE\s+(?:\w+\.)?\w+\.\w+(?:\s+ALTER\s+(?:COLUMN\s+)?\w+\s+DROP\s+DEFAULT)*\s+ALTER\s+(?:COLUMN\s+)?\w+\s+(?:DROP\s+DEFAULT\s+)?SET\s+GENERATED\s+(?:BY\s+DEFAULT|ALWAYS)\s+AS\s+IDENTITY\s*(?:\([^()]*\))?\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(
             R"(^\s*ALTER\s+TABLE\s+(?:\w+\.)?(\w+)\.(\w+)[\s\S]*\bALTER\s+(?:COLUMN\s+)?(\w+)\s+(?:DROP\s+DEFAULT\s+)?SET\s+GENERATED\s+(BY\s+DEFAULT|ALWAYS)\s+AS\s+IDENTITY\s*([\s\S]*)$)",
             std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const std::string schema = vyr::testing::lower_text(g[1].str()), table = g[2].str(), column = g[3].str();
         // The column must be the table's.
         const ScriptedAnswer there = m.answer(
             "SELECT \"" + column + "\" FROM \"" + schema + "\".\"" + table + "\" WHERE 0 = 1", {}, true);
         if (!there.known || there.fails)
           return db2_refusal("42703", -205, "SQL0205N  Column, attribute, or period \"" + upper_ascii(column) +
                                                 "\" is not defined in \"" + upper_ascii(schema + "." + table) + "\".");
         (void)m.answer("DROP TRIGGER IF EXISTS \"" + schema + "\".\"vyr_identity_" + table + "\"", {}, true);
         return identity_make(m, schema, table, column, upper_ascii(g[4].str()) == "ALWAYS",
                              identity_start(g[5].str(), 0));
       }});
}
// ALTER TABLE t ALTER COLUMN c RESTART WITH n (the table named as its owner wrote it,
// or in the session's schema): the identity's next value becomes n. A column that is no
// identity column is refused as DB2 refuses the clause on it.
inline void identity_restart(vyr::testing::SqlDialect* d) {
  d->procedures.push_back(
      {R"(^\s*ALTER\s+TABLE\s+(?:\w+\.)?\w+\s+ALTER\s+(?:COLUMN\s+)?\w+\s+RESTART\s+WITH\s+-?\d+\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(
             R"(^\s*ALTER\s+TABLE\s+(?:(\w+)\.)?(\w+)\s+ALTER\s+(?:COLUMN\s+)?(\w+)\s+RESTART\s+WITH\s+(-?\d+)\s*$)",
             std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
         const std::string table = g[2].str(), column = g[3].str();
         const std::string object = upper_ascii(schema + "." + table);
         if (schema != "editor1" && schema != "editor2")
           return db2_refusal("42704", -204, "SQL0204N  \"" + object + "\" is an undefined name.");
         const ScriptedAnswer there =
             m.answer("SELECT \"" + column + "\" FROM \"" + schema + "\".\"" + table + "\" WHERE 0 = 1", {}, true);
         if (!there.known || there.fails)
           return db2_refusal("42703", -205, "SQL0205N  Column, attribute, or period \"" + upper_ascii(column) +
                                                 "\" is not defined in \"" + object + "\".");
         const ScriptedAnswer trigger =
             m.answer("SELECT name FROM \"" + schema + "\".sqlite_master WHERE type = 'trigger' AND upper(name) = "
                      "upper('vyr_identity_" + table + "') AND instr(upper(sql), upper('SET \"" + column + "\"')) > 0",
                      {}, false);
         if (!trigger.known || trigger.fails) return trigger;
         if (trigger.rows.empty())
           return db2_refusal("42837", -190, "SQL0190N  ALTER TABLE \"" + object +
                                                 "\" specified attributes for column \"" + upper_ascii(column) +
                                                 "\" that are not compatible with the existing column.");
         const std::string made_table = trigger.rows[0][0].substr(std::string("vyr_identity_").size());
         return m.answer("UPDATE \"" + schema + "\".vyr_model_identity SET next = " + g[4].str() +
                             " WHERE tabname = '" + upper_ascii(made_table) + "'",
                         {}, true);
       }});
}
// A savepoint of the connection's unit of work and the rollback to it (the latest of its
// name: DB2 replaces a savepoint set again); its release keeps the changes made since.
inline void savepoints(vyr::testing::SqlDialect* d) {
  d->procedures.push_back(
      {R"(^\s*(?:SAVEPOINT\s+\w+\s+ON\s+ROLLBACK\s+RETAIN\s+CURSORS|ROLLBACK\s+TO\s+SAVEPOINT\s+\w+|RELEASE\s+SAVEPOINT\s+\w+)\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex form(R"(^\s*(SAVEPOINT|ROLLBACK\s+TO\s+SAVEPOINT|RELEASE\s+SAVEPOINT)\s+(\w+)[\s\S]*$)",
                                      std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, form);
         const std::string kind = upper_ascii(g[1].str()), name = upper_ascii(g[2].str());
         if (kind == "SAVEPOINT") m.savepoint(name);
         else if (kind.rfind("ROLLBACK", 0) == 0) m.rollback_to_savepoint(name);
         ScriptedAnswer a;
         a.known = true;
         return a;
       }});
}
inline void added_keys(vyr::testing::SqlDialect* d) {
  d->seed.push_back(
      "CREATE TEMP TABLE vyr_db2_keys (TABSCHEMA VARCHAR(128), TABNAME VARCHAR(128), CONSTNAME VARCHAR(128), "
      "TYPE CHAR(1), COLNAMES VARCHAR(1024))");
  // A unique key or primary key added later is a unique index of the key's name in the
  // table's schema, which SYSCAT.CONSTDEP names as the index the constraint rests on.
  d->seed.push_back(
      "CREATE TEMP VIEW vyr_db2_constdep AS SELECT CONSTNAME, TABSCHEMA, TABNAME, 'I' AS BTYPE, TABSCHEMA AS "
      "BSCHEMA, CONSTNAME AS BNAME FROM vyr_db2_keys WHERE TYPE IN ('U', 'P')");
  d->rewrites.push_back({R"(\bSYSCAT\.CONSTDEP\b)", "vyr_db2_constdep"});
  d->procedures.push_back(
      {R"(^\s*ALTER\s+TABLE\s+[\w.]+\s+ADD\s+CONSTRAINT\s+\w+\s+(?:UNIQUE|PRIMARY\s+KEY)\s*\([^)]*\)\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(
             R"(^\s*ALTER\s+TABLE\s+([\w.]+)\s+ADD\s+CONSTRAINT\s+(\w+)\s+(UNIQUE|PRIMARY\s+KEY)\s*\(([^)]*)\)\s*$)",
             std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const auto [schema, table] = db2_table_parts(m, g[1].str());
         const std::string name = upper_ascii(g[2].str());
         Values key(3);
         for (auto& x : key) x.c_type = SQL_C_CHAR;
         key[0].bytes = schema, key[1].bytes = table, key[2].bytes = name;
         if (!state_value(m, "SELECT 1 FROM vyr_db2_keys WHERE TABSCHEMA = ?1 AND TABNAME = ?2 AND CONSTNAME = ?3", key)
                  .empty())
           return db2_refusal("42710", -601, "SQL0601N  The name of the object to be created is identical to the "
                                             "existing name \"" + name + "\" of type \"CONSTRAINT\".");
         const std::string lower_schema = vyr::testing::lower_text(schema);
         ScriptedAnswer made = m.answer("CREATE UNIQUE INDEX \"" + lower_schema + "\".\"" + name + "\" ON \"" + table +
                                            "\" (" + g[4].str() + ")",
                                        {}, true);
         if (!made.known || made.fails) {
           if (made.known && made.native == -803)
             return db2_refusal("23515", -603, "SQL0603N  A unique index cannot be created because the table "
                                               "contains data that would result in duplicate index entries.");
           return made;
         }
         key.push_back({});
         key[3].c_type = SQL_C_CHAR;
         key[3].bytes = upper_ascii(g[3].str()).substr(0, 1) == "U" ? "U" : "P";
         m.untracked([&] { made = m.answer("INSERT INTO vyr_db2_keys VALUES (?1, ?2, ?3, ?4, NULL)", key, false); });
         return made;
       }});
  d->procedures.push_back(
      {R"(^\s*ALTER\s+TABLE\s+[\w.]+\s+ADD\s+CONSTRAINT\s+\w+\s+FOREIGN\s+KEY\s*\([^)]*\)\s*REFERENCES\s+[\w.]+\s*\([^)]*\)[\w\s]*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(
             R"(^\s*ALTER\s+TABLE\s+([\w.]+)\s+ADD\s+CONSTRAINT\s+(\w+)\s+FOREIGN\s+KEY\s*\(([^)]*)\)\s*REFERENCES\s+([\w.]+)\s*\(([^)]*)\)\s*((?:ON\s+DELETE\s+(?:CASCADE|RESTRICT|NO\s+ACTION|SET\s+NULL))?)\s*$)",
             std::regex::icase);
         std::smatch g;
         if (!std::regex_match(text, g, parts)) return db2_refusal("42601", -104, "SQL0104N  An unexpected token was found.");
         const auto [schema, table] = db2_table_parts(m, g[1].str());
         const auto [ref_schema, ref_table] = db2_table_parts(m, g[4].str());
         // Both tables and their columns as the statement names them.
         for (const auto& [cols, s, t] : {std::tuple{g[3].str(), schema, table}, std::tuple{g[5].str(), ref_schema, ref_table}}) {
           const ScriptedAnswer there =
               m.answer(m.rewritten("SELECT " + cols + " FROM " + s + "." + t + " WHERE 0 = 1"), {}, true);
           if (!there.known || there.fails)
             return db2_refusal("42704", -204, "SQL0204N  \"" + s + "." + t + "\" or a column named is an undefined name.");
         }
         Values key(3);
         for (auto& x : key) x.c_type = SQL_C_CHAR;
         key[0].bytes = schema, key[1].bytes = table, key[2].bytes = upper_ascii(g[2].str());
         if (!state_value(m, "SELECT 1 FROM vyr_db2_keys WHERE TABSCHEMA = ?1 AND TABNAME = ?2 AND CONSTNAME = ?3", key)
                  .empty())
           return db2_refusal("42710", -601, "SQL0601N  The name of the object to be created is identical to the "
                                             "existing name \"" + key[2].bytes + "\" of type \"FOREIGN KEY\".");
         // Its columns, for a drop of one of them.
         key.push_back({});
         key[3].c_type = SQL_C_CHAR;
         for (char c : g[3].str())
           if (!std::isspace(static_cast<unsigned char>(c))) key[3].bytes += char(std::toupper(static_cast<unsigned char>(c)));
         ScriptedAnswer made;
         m.untracked([&] { made = m.answer("INSERT INTO vyr_db2_keys VALUES (?1, ?2, ?3, 'F', ?4)", key, false); });
         return made;
       }});
  d->procedures.push_back(
      {R"(^\s*ALTER\s+TABLE\s+[\w.]+\s+DROP\s+(?:CONSTRAINT|FOREIGN\s+KEY)\s+\w+\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(R"(^\s*ALTER\s+TABLE\s+([\w.]+)\s+DROP\s+(?:CONSTRAINT|FOREIGN\s+KEY)\s+(\w+)\s*$)",
                                       std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const auto [schema, table] = db2_table_parts(m, g[1].str());
         // A check added later (table_check) is dropped by its name too.
         if (ScriptedAnswer done; drop_table_check(m, vyr::testing::lower_text(schema), g[2].str(), &done)) {
           Values check(3);
           for (auto& x : check) x.c_type = SQL_C_CHAR;
           check[0].bytes = upper_ascii(schema), check[1].bytes = upper_ascii(table), check[2].bytes = upper_ascii(g[2].str());
           if (done.known && !done.fails)
             m.untracked([&] {
               (void)m.answer("DELETE FROM vyr_db2_checks WHERE TABSCHEMA = ?1 AND TABNAME = ?2 AND CONSTNAME = ?3",
                              check, false);
             });
           return done;
         }
         Values key(3);
         for (auto& x : key) x.c_type = SQL_C_CHAR;
         key[0].bytes = schema, key[1].bytes = table, key[2].bytes = upper_ascii(g[2].str());
         // A unique key or primary key takes its index along.
         const std::string type =
             state_value(m, "SELECT TYPE FROM vyr_db2_keys WHERE TABSCHEMA = ?1 AND TABNAME = ?2 AND CONSTNAME = ?3", key);
         ScriptedAnswer gone;
         m.untracked([&] {
           gone = m.answer("DELETE FROM vyr_db2_keys WHERE TABSCHEMA = ?1 AND TABNAME = ?2 AND CONSTNAME = ?3", key,
                           false);
         });
         if (gone.known && !gone.fails && gone.row_count == 0)
           return db2_refusal("42704", -204, "SQL0204N  \"" + key[2].bytes + "\" is an undefined name.");
         if (gone.known && !gone.fails && (type == "U" || type == "P"))
           return m.answer("DROP INDEX \"" + vyr::testing::lower_text(schema) + "\".\"" + key[2].bytes + "\"", {}, true);
         return gone;
       }});
}

// What archiving a table in place sends beside the keys and identities above: several
// columns added by one ALTER TABLE (each in turn; a default of the current time is the
// time the columns are added, which SQLite takes only as a constant), DB2's typed
// timestamp literals (TIMESTAMP '...', the text SQLite compares), a sequence dropped,
// and the rows numbered from a sequence by one UPDATE (<sequence>.NEXTVAL, in the rows'
// order, the sequence moved on past them).
inline std::string query_groups_as_selects(const std::string& sql);  // below
// DBTUNE's storage clauses of a table (its table space, IN <space>, behind its
// organisation) and of an index (its free space per page, PCTFREE <n>): the object made
// without them and the clause kept in vyr_db2_storage, which the bed's storage reads
// take as SYSCAT.TABLES.TBSPACE and SYSCAT.INDEXES.PCTFREE.
inline void storage_clauses(vyr::testing::SqlDialect* d) {
  d->seed.push_back(
      "CREATE TEMP TABLE vyr_db2_storage (SCHEMA_ VARCHAR(128), NAME VARCHAR(128), TBSPACE VARCHAR(128), PCTFREE "
      "INTEGER)");
  auto kept = [](vyr::testing::SqlModel& m, const std::string& name, const std::string& space,
                 const std::string& free) {
    const size_t dot = name.rfind('.');
    Values row(4);
    for (auto& x : row) x.c_type = SQL_C_CHAR;
    row[0].bytes = upper_ascii(dot == std::string::npos ? m.user() : name.substr(0, dot));
    row[1].bytes = upper_ascii(dot == std::string::npos ? name : name.substr(dot + 1));
    row[2].bytes = space, row[3].bytes = free;
    ScriptedAnswer a;
    m.untracked([&] {
      a = m.answer("INSERT INTO vyr_db2_storage VALUES (?1, ?2, nullif(?3, ''), CAST(nullif(?4, '') AS INTEGER))", row,
                   false);
    });
    return a;
  };
  // Ahead of the statements' other procedures (an unqualified name's), which run the
  // statement without its clause.
  d->procedures.insert(d->procedures.begin(),
      {R"(^\s*CREATE\s+TABLE\s+[\w.]+\s*\([\s\S]*\)\s*(?:ORGANIZE\s+BY\s+ROW\s+)?IN\s+\w+\s*$)",
       [kept](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(
             R"(^(\s*CREATE\s+TABLE\s+([\w.]+)\s*\([\s\S]*\))\s*(?:ORGANIZE\s+BY\s+ROW\s+)?IN\s+(\w+)\s*$)",
             std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         ScriptedAnswer a = m.execute(g[1].str(), v, m.user());
         if (!a.known || a.fails) return a;
         const ScriptedAnswer k = kept(m, g[2].str(), upper_ascii(g[3].str()), "");
         return k.known && k.fails ? k : a;
       }});
  d->procedures.insert(d->procedures.begin(),
      {R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+[\w.]+\s+ON\s+[\w.]+\s*\([^)]*\)\s*PCTFREE\s+\d+\s*$)",
       [kept](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(
             R"(^(\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+([\w.]+)\s+ON\s+[\w.]+\s*\([^)]*\))\s*PCTFREE\s+(\d+)\s*$)",
             std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         ScriptedAnswer a = m.execute(g[1].str(), v, m.user());
         if (!a.known || a.fails) return a;
         const ScriptedAnswer k = kept(m, g[2].str(), "", g[3].str());
         return k.known && k.fails ? k : a;
       }});
}
inline void in_place_archives(vyr::testing::SqlDialect* d) {
  // A typed moment as the model keeps moments (whole seconds without a fraction, else to
  // the millisecond), so that it compares as text with the moments bound or written.
  d->rewrites.push_back({R"(\bTIMESTAMP\s+'(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.000(?:000)?')", "'$1'"});
  d->rewrites.push_back({R"(\bTIMESTAMP\s+'(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\d*')", "'$1'"});
  d->rewrites.push_back({R"(\bTIMESTAMP\s+(?='))", ""});
  // The clock read as UTC and as local time, both to the millisecond and typed as
  // timestamps (CURRENT TIMESTAMP less the CURRENT TIMEZONE duration is UTC).
  d->rewrites.push_back({R"(^(\s*SELECT\s+)CURRENT_TIMESTAMP\s*-\s*CURRENT\s+TIMEZONE\s*,\s*CURRENT_TIMESTAMP(\s+FROM\b))",
                         "$1vyr_timestamp(strftime('%Y-%m-%d %H:%M:%f', 'now')), "
                         "vyr_timestamp(strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))$2"});
  d->rewrites.push_back(vyr::testing::ordered_text_aggregate());
  // The bed's reads of moments: a moment's text of its whole second, a local moment less
  // the zone's offset, and a moment's days since the year 1 and seconds since midnight.
  d->rewrites.push_back({R"(\bVARCHAR_FORMAT\s*\(((?:[^()',]|\([^()]*\))+),\s*'YYYY-MM-DD HH24:MI:SS'\s*\))",
                         "strftime('%Y-%m-%d %H:%M:%S', $1)"});
  d->rewrites.push_back({R"(\(\s*(?!CURRENT)([\w.]+)\s*-\s*CURRENT\s+TIMEZONE\s*\))", "datetime($1, 'utc')"});
  d->rewrites.push_back({R"(\bDAYS\s*\(\s*'1970-01-01'\s*\))", "719163"});
  d->rewrites.push_back({R"(\bDAYS\s*\(((?:[^()]|\([^()]*\))+)\))", "CAST(julianday(date($1)) - 1721424.5 AS INTEGER)"});
  d->rewrites.push_back(
      {R"(\bMIDNIGHT_SECONDS\s*\(((?:[^()]|\([^()]*\))+)\))", "(CAST(strftime('%s', $1) AS INTEGER) % 86400)"});
  // A session's own table (DECLARE GLOBAL TEMPORARY TABLE SESSION.<name> ... WITH
  // REPLACE): a temporary table of the model's, any made under the name before replaced.
  d->rewrites.push_back({R"(\bSESSION\.(\w+))", "temp.$1"});
  d->procedures.push_back(
      {R"(^\s*DECLARE\s+GLOBAL\s+TEMPORARY\s+TABLE\s+(?:SESSION|temp)\.\w+\s*\([\s\S]*\)\s*(?:NOT\s+LOGGED\s+)?ON\s+COMMIT\s+)"
       R"(PRESERVE\s+ROWS(?:\s+NOT\s+LOGGED)?\s+WITH\s+REPLACE\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(R"(^\s*DECLARE\s+GLOBAL\s+TEMPORARY\s+TABLE\s+(?:SESSION|temp)\.(\w+)\s*(\([\s\S]*\))\s*)"
                                       R"((?:NOT\s+LOGGED\s+)?ON\s+COMMIT\b)",
                                       std::regex::icase);
         std::smatch g;
         std::regex_search(text, g, parts);
         ScriptedAnswer a = m.answer("DROP TABLE IF EXISTS temp." + g[1].str(), {}, true);
         if (!a.known || a.fails) return a;
         return m.answer("CREATE TEMP TABLE " + g[1].str() + " " + g[2].str(), {}, true);
       }});
  // A column dropped takes its indexes, triggers and foreign keys along: column_drop.
  d->rewrite_text = query_groups_as_selects;
  // DB2 Text Search's CONTAINS of one word: the word among the text's blank-separated
  // words, without case (1 or 0, as the search answers).
  d->rewrites.push_back({R"re(\bCONTAINS\s*\(\s*([\w.]+)\s*,\s*'"([^"']*)"'\s*\))re",
                         "((' ' || lower($1) || ' ') LIKE ('% ' || lower('$2') || ' %'))"});
  // A view's INSTEAD OF trigger made again under its name (the archive view's): the one
  // kept before goes, the new one is made as any.
  d->procedures.push_back(
      {R"(^\s*CREATE\s+OR\s+REPLACE\s+TRIGGER\s+\w+\.\w+\s+INSTEAD\s+OF\s+\w+\s+ON\s+\w+\.\w+\b[\s\S]*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex head(R"(^(\s*CREATE)\s+OR\s+REPLACE(\s+TRIGGER\s+(\w+)\.(\w+)\b))", std::regex::icase);
         std::smatch g;
         std::regex_search(text, g, head);
         Values key(2);
         key[0].c_type = key[1].c_type = SQL_C_CHAR;
         key[0].bytes = upper_ascii(g[3].str()), key[1].bytes = upper_ascii(g[4].str());
         m.untracked([&] { (void)m.answer("DELETE FROM vyr_db2_triggers WHERE TRIGSCHEMA = ?1 AND TRIGNAME = ?2", key, false); });
         return m.execute(g[1].str() + g[2].str() + text.substr(size_t(g.length(0))), v, m.user());
       }});
  // The administrative command written as a literal (the reorganisation after the
  // archive columns are dropped): as the marker's form.
  d->procedures.push_back(
      {R"(^\s*CALL\s+SYSPROC\.ADMIN_CMD\s*\(\s*'[^']*'\s*\)\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         Values command(1);
         command[0].c_type = SQL_C_CHAR;
         command[0].bytes = text.substr(text.find('\'') + 1, text.rfind('\'') - text.find('\'') - 1);
         return admin_command().second(m, "CALL SYSPROC.ADMIN_CMD(?)", command);
       }});
  // Several columns dropped by one ALTER TABLE: each in turn.
  d->procedures.push_back(
      {R"(^\s*ALTER\s+TABLE\s+[\w.]+(?:\s+DROP\s+(?!CONSTRAINT\b)(?:COLUMN\s+)?\w+){2,}\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex head(R"(^\s*ALTER\s+TABLE\s+([\w.]+)\s+)", std::regex::icase);
         static const std::regex each(R"(\bDROP\s+(?:COLUMN\s+)?(\w+))", std::regex::icase);
         std::smatch h;
         std::regex_search(text, h, head);
         ScriptedAnswer a;
         a.known = true;
         const std::string rest = text.substr(size_t(h.length(0)));
         for (auto it = std::sregex_iterator(rest.begin(), rest.end(), each); it != std::sregex_iterator(); ++it) {
           a = m.answer(m.rewritten("ALTER TABLE " + h[1].str() + " DROP COLUMN " + (*it)[1].str()), {}, true);
           if (!a.known || a.fails) return a;
         }
         return a;
       }});
  d->procedures.push_back(
      {R"(^\s*ALTER\s+TABLE\s+[\w.]+(?:\s+ADD\s+(?!CONSTRAINT\b)(?:COLUMN\s+)?\w+\s+[^,]+?){2,}\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex head(R"(^\s*ALTER\s+TABLE\s+([\w.]+)\s+)", std::regex::icase);
         static const std::regex each(R"(\bADD\s+(?:COLUMN\s+)?(\w+\s+[\s\S]*?)(?=\s+ADD\s+|\s*$))", std::regex::icase);
         static const std::regex now(R"(\bDEFAULT\s+CURRENT[\s_]TIMESTAMP\b)", std::regex::icase);
         std::smatch h;
         std::regex_search(text, h, head);
         const std::string local = state_value(m, "SELECT datetime('now', 'localtime') || '.000000'", {});
         ScriptedAnswer a;
         a.known = true;
         const std::string rest = text.substr(size_t(h.length(0)));
         for (auto it = std::sregex_iterator(rest.begin(), rest.end(), each); it != std::sregex_iterator(); ++it) {
           const std::string column = std::regex_replace((*it)[1].str(), now, "DEFAULT '" + local + "'");
           a = m.answer(m.rewritten("ALTER TABLE " + h[1].str() + " ADD COLUMN " + column), {}, true);
           if (!a.known || a.fails) return a;
         }
         return a;
       }});
  d->procedures.push_back({R"(^\s*DROP\s+SEQUENCE\s+\w+\.\w+\s*$)",
                           [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
                             static const std::regex name(R"(^\s*DROP\s+SEQUENCE\s+(\w+)\.(\w+)\s*$)", std::regex::icase);
                             std::smatch n;
                             std::regex_match(text, n, name);
                             Values key(2);
                             key[0].c_type = key[1].c_type = SQL_C_CHAR;
                             key[0].bytes = vyr::testing::lower_text(n[1].str());
                             key[1].bytes = vyr::testing::lower_text(n[2].str());
                             ScriptedAnswer a;
                             m.untracked([&] {
                               a = m.answer("DELETE FROM vyr_model_sequences WHERE schema_ = ?1 AND name = ?2", key, false);
                             });
                             if (a.known && !a.fails && a.row_count == 0)
                               return db2_refusal("42704", -204, "SQL0204N  \"" + upper_ascii(n[1].str() + "." + n[2].str()) +
                                                                     "\" is an undefined name.");
                             return a;
                           }});
  d->procedures.push_back(
      {R"(^\s*UPDATE\s+\w+\.\w+\s+SET\s+[\s\S]*,\s*\w+\s*=\s*\w+\.\w+\.NEXTVAL\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(R"(^\s*UPDATE\s+(\w+)\.(\w+)\s+SET\s+([\s\S]*?)\s*,\s*(\w+)\s*=\s*(\w+)\.(\w+)\.NEXTVAL\s*$)",
                                       std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const std::string schema = vyr::testing::lower_text(g[1].str()), table = g[2].str(), column = g[4].str();
         Values key(2);
         key[0].c_type = key[1].c_type = SQL_C_CHAR;
         key[0].bytes = vyr::testing::lower_text(g[5].str());
         key[1].bytes = vyr::testing::lower_text(g[6].str());
         bool found = false;
         const std::string next =
             state_value(m, "SELECT next || ' ' || step FROM vyr_model_sequences WHERE schema_ = ?1 AND name = ?2", key, &found);
         if (!found)
           return db2_refusal("42704", -204, "SQL0204N  \"" + upper_ascii(g[5].str() + "." + g[6].str()) +
                                                 "\" is an undefined name.");
         const std::string first = next.substr(0, next.find(' ')), step = next.substr(next.find(' ') + 1);
         const std::string t = "\"" + schema + "\".\"" + table + "\"";
         ScriptedAnswer a = m.answer(m.rewritten("UPDATE " + g[1].str() + "." + table + " SET " + g[3].str()), v, false);
         if (!a.known || a.fails) return a;
         const ScriptedAnswer numbered = m.answer(
             "UPDATE " + t + " SET \"" + column + "\" = " + first + " + " + step + " * (SELECT count(*) FROM " + t +
                 " vyr_before WHERE vyr_before.rowid < \"" + table + "\".rowid)",
             {}, true);
         if (!numbered.known || numbered.fails) return numbered;
         const std::string rows = std::to_string(numbered.row_count > 0 ? numbered.row_count : 0);
         m.untracked([&] {
           (void)m.answer("UPDATE vyr_model_sequences SET last = CASE WHEN " + rows + " > 0 THEN next + step * (" + rows +
                              " - 1) ELSE last END, next = next + step * " + rows + " WHERE schema_ = ?1 AND name = ?2",
                          key, false);
         });
         a.row_count = numbered.row_count;
         a.no_data = numbered.row_count == 0;
         return a;
       }});
}

// The XPath searches' SQL: DB2 groups the operands of INTERSECT and UNION ALL in
// parentheses (and the whole in a second pair inside IN), which SQLite reads as scalar
// subqueries or not at all; each such group becomes SELECT * FROM ( ... ). Literals and
// quoted names are left as they are.
inline std::string query_groups_as_selects(const std::string& sql) {
  static const std::regex worth(R"(\)\s*(?:UNION|INTERSECT|EXCEPT)\b|\b(?:UNION(?:\s+ALL)?|INTERSECT|EXCEPT)\s*\(|\bIN\s*\(\s*\(\s*SELECT\b)",
                                std::regex::icase);
  if (!std::regex_search(sql, worth)) return sql;
  const size_t n = sql.size();
  std::vector<size_t> close(n, std::string::npos), stack;
  for (size_t i = 0; i < n; ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      const size_t end = sql.find(c, i + 1);
      if (end == std::string::npos) return sql;
      i = end;
    } else if (c == '(') {
      stack.push_back(i);
    } else if (c == ')') {
      if (stack.empty()) return sql;
      close[stack.back()] = i;
      stack.pop_back();
    }
  }
  if (!stack.empty()) return sql;
  auto skip = [&](size_t i) {
    while (i < n && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    return i;
  };
  auto back = [&](size_t i) {  // the last non-blank before i, npos for none
    while (i > 0 && std::isspace(static_cast<unsigned char>(sql[i - 1]))) --i;
    return i == 0 ? std::string::npos : i - 1;
  };
  auto word_at = [&](size_t i) {
    size_t e = i;
    while (e < n && (std::isalnum(static_cast<unsigned char>(sql[e])) || sql[e] == '_')) ++e;
    return upper_ascii(sql.substr(i, e - i));
  };
  auto word_before = [&](size_t i) {  // the word ending just before i
    const size_t last = back(i);
    if (last == std::string::npos || !(std::isalnum(static_cast<unsigned char>(sql[last])) || sql[last] == '_'))
      return std::string();
    size_t b = last;
    while (b > 0 && (std::isalnum(static_cast<unsigned char>(sql[b - 1])) || sql[b - 1] == '_')) --b;
    return upper_ascii(sql.substr(b, last + 1 - b));
  };
  auto is_set_operator = [](const std::string& w) { return w == "UNION" || w == "ALL" || w == "INTERSECT" || w == "EXCEPT"; };
  // Whether a group holds a query: it starts with SELECT, or with a group that does.
  std::vector<int> query(n, -1);
  std::function<bool(size_t)> holds_query = [&](size_t open) -> bool {
    if (query[open] >= 0) return query[open] == 1;
    const size_t first = skip(open + 1);
    const bool q = word_at(first) == "SELECT" || (first < n && sql[first] == '(' && holds_query(first));
    query[open] = q ? 1 : 0;
    return q;
  };
  std::vector<size_t> marked;
  for (size_t i = 0; i < n; ++i) {
    if (sql[i] != '(' || close[i] == std::string::npos || !holds_query(i)) continue;
    const size_t after = skip(close[i] + 1);
    const size_t before = back(i);
    // An operand follows a set operator, or opens a group (or the text) and is followed by
    // one; a subquery after IN, FROM or EXISTS is none.
    const bool opens = before == std::string::npos || sql[before] == '(';
    const bool operand = is_set_operator(word_before(i)) || (opens && is_set_operator(word_at(after)));
    // Alone inside another pair: ( ( query ) ).
    const bool alone = before != std::string::npos && sql[before] == '(' && close[before] != std::string::npos &&
                       skip(close[i] + 1) == close[before];
    if (operand || alone) marked.push_back(i);
  }
  std::string out = sql;
  for (auto it = marked.rbegin(); it != marked.rend(); ++it) out.insert(*it, "SELECT * FROM ");
  return out;
}
// ---- end of db2arch: XML columns and Text Search ----


// A result column of an expression without a name of its own (count(x), f(x) without
// AS) is named by its place in the select list, "1" the first, as DB2 names a derived
// column; SQLite names it by the expression's text. A list with a star keeps the names.
inline void derived_column_names(vyr::testing::SqlDialect* d) {
  auto before = d->result_types;
  d->result_types = [before](const std::string& text, std::vector<vyr::odbc::ScriptedColumnDesc>* columns) {
    if (before) before(text, columns);
    static const std::regex column(R"re(^\s*(?:"?\w+"?\s*\.\s*)*"?\w+"?\s*$)re");
    static const std::regex named(R"re((?:\)|"?\w+"?)\s+(?:AS\s+)?(?!END\s*$)"?\w+"?\s*$)re", std::regex::icase);
    static const std::regex star(R"(^\s*(?:[\w."]+\.)?\*\s*$)");
    const std::vector<std::string> items = select_items(text);
    if (items.size() != columns->size()) return;
    // Each pattern runs only where the text holds what it needs: a star; only names, dots
    // and quotes; a space before the name.
    const auto holds_space = [](const std::string& t) {
      return std::any_of(t.begin(), t.end(), [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
    };
    const auto names_only = [](const std::string& t) {
      return std::all_of(t.begin(), t.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || std::isspace(static_cast<unsigned char>(ch)) ||
               ch == '_' || ch == '"' || ch == '.';
      });
    };
    for (const std::string& item : items)
      if (item.find('*') != std::string::npos && std::regex_match(item, star)) return;
    for (size_t i = 0; i < items.size(); ++i)
      if (!(names_only(items[i]) && std::regex_match(items[i], column)) &&
          !(holds_space(items[i]) && std::regex_search(items[i], named)))
        (*columns)[i].name = std::to_string(i + 1);
  };
}

// A read or write the statement's user holds no right to (vyr/testing/sql_model_access.h),
// refused as DB2 refuses it (SQL0551N), its names as DB2 folds them.
inline std::string db2_access_refusal(vyr::testing::SqlModel& m, const std::vector<vyr::testing::SqlAccess>& made) {
  const std::optional<vyr::testing::SqlAccess> a = vyr::testing::model_refused_access(m, made);
  if (!a) return "";
  auto upper = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  return "SQL0551N  \"" + upper(m.user()) + "\" does not have the required authorization or privilege to perform "
         "operation \"" + a->right + "\" on object \"" + upper(a->schema) + "." + upper(a->table) + "\".";
}

inline vyr::testing::SqlDialect build_dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "DB2";
  d.schemas = {"vyr", "editor1", "editor2", "db2gse"};
  d.names_upper = true;
  d.expression_types = true;
  d.integer_type = "INTEGER";
  d.text_type = "VARCHAR(64)";
  d.bytes_type = "BLOB";
  // DB2's CLI describes a character large object as its own SQL type, not LONG VARCHAR.
  d.types["CLOB"] = -99;
  // db2xml2: and an XML column as its own SQL type, the documents' type.
  d.types["XML"] = -370;
  // The Spatial Extender's type, found on the session's function path; its columns
  // describe as the binary values the transform group makes of them, under its name.
  d.shape_type = "ST_GEOMETRY";
  for (const char* type : {"ST_GEOMETRY", "ST_POINT", "ST_CURVE", "ST_LINESTRING", "ST_SURFACE", "ST_POLYGON",
                           "ST_GEOMCOLLECTION", "ST_MULTIPOINT", "ST_MULTICURVE", "ST_MULTILINESTRING",
                           "ST_MULTISURFACE", "ST_MULTIPOLYGON"}) {
    d.types[type] = -98;
    d.named_types.insert(type);
  }
  d.srid = 4326;
  d.shape_from_wkb = [](const std::string& wkb) { return db2_shape_of_wkb(wkb, 4326); };
  d.shape_to_wkb = db2_shape_to_wkb;
  d.shape_of_reference = db2_shape_of_wkb;
  // The engine's functions of the extender's values: the transfer form alone (VyrPoints),
  // its count of points and kind, and the srid the value carries.
  d.value_functions["VyrPoints"] = [](const std::string& value, int64_t) { return db2_transfer_form(value); };
  // The engine's constructor of the extender's shape from the value the session hands
  // over (its annotation text beside it): the value kept as it came, when its transfer
  // form reads and it carries a reference system the model knows.
  d.value_functions["GeometryFromVyr"] = [](const std::string& value, int64_t) {
    PlaneUnits u;
    const int64_t srid = db2_value_srid(value);
    return srid >= 0 && units_of(int32_t(srid), &u) && !db2_shape_to_wkb(value).empty() ? value : std::string();
  };
  d.number_functions["VyrNumPoints"] = [](const std::string& value) { return db2_transfer_header(value, 0); };
  d.number_functions["VyrEntity"] = [](const std::string& value) { return db2_transfer_header(value, 1); };
  d.number_functions["vyr_db2_srid"] = [](const std::string& value) { return db2_value_srid(value); };
#ifdef VYR_DB2ZOS_TESTS
  // The z/OS build's statements run on this model too: a shape column read as it is
  // comes behind z/OS's header.
  d.fetched_forms[-98] = zos_fetched_shape;
#endif
  // An undefined name is -204, a duplicate key -803, a NULL where none may go -407, a
  // column added twice -612.
  d.natives = {{"42S02", -204}, {"42704", -204}, {"42S22", -206}, {"42S01", -601}, {"23000", -803}, {"42S21", -612},
               {"42501", -551}};
  d.access_check = db2_access_refusal;
  d.access_sqlstate = "42501";
  d.seed = {vyr::testing::model_grants_table(), tabauth_view(), tables_view(), views_view(),
            "CREATE TEMP TABLE vyr_model_sequences (schema_ VARCHAR(128), name VARCHAR(128), next INTEGER, step "
            "INTEGER, last INTEGER, PRIMARY KEY (schema_, name))",
            // The Spatial Extender's registrations of columns with their reference system.
            "CREATE TABLE db2gse.vyr_model_registered_columns (table_schema VARCHAR(128), table_name VARCHAR(128), "
            "column_name VARCHAR(128), srs_name VARCHAR(128), PRIMARY KEY (table_schema, table_name, column_name))",
            geometry_columns_view(),
            // Its coordinate and spatial reference systems: the default one.
            "CREATE TABLE db2gse.ST_COORDINATE_SYSTEMS (coordsys_name VARCHAR(128) NOT NULL PRIMARY KEY, definition "
            "VARCHAR(2048) NOT NULL, organization VARCHAR(128), organization_coordsys_id INTEGER, description "
            "VARCHAR(256))",
            "INSERT INTO db2gse.ST_COORDINATE_SYSTEMS VALUES ('UNSPECIFIED', 'UNSPECIFIED', NULL, NULL, NULL)",
            "CREATE TABLE db2gse.ST_SPATIAL_REFERENCE_SYSTEMS (srs_name VARCHAR(128) NOT NULL UNIQUE, srs_id INTEGER "
            "NOT NULL PRIMARY KEY, x_offset DOUBLE NOT NULL, x_scale DOUBLE NOT NULL, y_offset DOUBLE NOT NULL, y_scale "
            "DOUBLE NOT NULL, z_offset DOUBLE NOT NULL, z_scale DOUBLE NOT NULL, m_offset DOUBLE NOT NULL, m_scale "
            "DOUBLE NOT NULL, coordsys_name VARCHAR(128) NOT NULL, organization VARCHAR(128), "
            "organization_coordsys_id INTEGER, definition VARCHAR(2048) NOT NULL, description VARCHAR(256))",
            "INSERT INTO db2gse.ST_SPATIAL_REFERENCE_SYSTEMS VALUES ('DEFAULT_SRS', 0, 0, 1, 0, 1, 0, 1, 0, 1, "
            "'UNSPECIFIED', NULL, NULL, 'UNSPECIFIED', NULL)",
            // The geographic system the query cases' tables take.
            "INSERT INTO db2gse.ST_COORDINATE_SYSTEMS VALUES ('GCS_WGS_1984', '" + std::string(kWgs84) +
                "', 'EPSG', 4326, NULL)",
            "INSERT INTO db2gse.ST_SPATIAL_REFERENCE_SYSTEMS VALUES ('WGS84_SRS_4326', 4326, -400, 1000000000, -400, "
            "1000000000, -100000, 10000, -100000, 10000, 'GCS_WGS_1984', 'EPSG', 4326, '" +
                std::string(kWgs84) + "', NULL)"};
  d.procedures = procedures();
  d.procedure_results = {{R"(^\s*SELECT\s+(NEXTVAL|PREVVAL)\s+FOR\s+\w+\.\w+\s+FROM\s+SYSIBM\.SYSDUMMY1\s*$)",
                          {{"1", -5, 19, 0, false, ""}}}};
  d.rewrites = {
      // An object of the database named with it (GISDB.VYR.LAYERS): the model has one.
      {R"(\bGISDB\.(?=[\w"]+\.))", ""},
      // The install's definitions: an identity column takes the ids its inserts give, a
      // table's organisation and a default written WITH DEFAULT read as SQLite's, an
      // index and the table a key refers to are named in their table's schema.
      {R"(\s+GENERATED\s+(?:BY\s+DEFAULT|ALWAYS)\s+AS\s+IDENTITY\s*(?:\([^()]*\))?)", ""},
      {R"(\)\s*ORGANIZE\s+BY\s+ROW\s*$)", ")"},
      {R"(\bWITH\s+DEFAULT\s+CURRENT\s+TIMESTAMP\b)", "DEFAULT CURRENT_TIMESTAMP"},
      // The clock read as a value the driver gives as a timestamp, in local time as DB2's.
      {R"(^(\s*SELECT\s+)CURRENT\s+TIMESTAMP(\s+FROM\b))", "$1vyr_timestamp(datetime('now', 'localtime'))$2"},
      {R"(\bCURRENT\s+TIMESTAMP\b)", "CURRENT_TIMESTAMP"},
      {R"(^(\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+\w+\.\w+\s+ON\s+)\w+\.)", "$1"},
      {R"(\bREFERENCES\s+\w+\.(\w+))", "REFERENCES $1"},
      // The Spatial Extender's functions are the model's; the optimizer's hint of a
      // spatial predicate's selectivity changes no row.
      {R"(\bDB2GSE\.(?!ST_(?:GEOMETRY_COLUMNS|COORDINATE_SYSTEMS|SPATIAL_REFERENCE_SYSTEMS)\b|vyr_model_)(?=\w+\s*\())", ""},
      {R"(\s+SELECTIVITY\s+[0-9.]+)", " "},
      // The extender's readers of a shape's srid and envelope; the model's shapes have no
      // z or m.
      {R"(\bST_Srid\s*\()", "vyr_db2_srid("},
      // The engine's length of a shape (a surface's perimeter) is the model's.
      {R"(\bVyrLength\s*\()", "ST_Length("},
      {R"(\bST_MinX\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 0)"},
      {R"(\bST_MinY\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 1)"},
      {R"(\bST_MaxX\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 2)"},
      {R"(\bST_MaxY\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 3)"},
      {R"(\bST_(?:Min|Max)[ZM]\s*\(\s*[\w.]+\s*\))", "CAST(NULL AS DOUBLE)"},
      {R"(\bST_(?:Is3D|IsMeasured)\s*\(\s*[\w.]+\s*\))", "0"},
      // The extender's envelope test of a shape and a rectangle (its corners and srid
      // bound), and of two shapes.
      {R"(\bEnvelopesIntersect\s*\(\s*([\w.]+)\s*,\s*(cast\s*\(\s*\?\s*as\s+double\s*\))\s*,\s*(cast\s*\(\s*\?\s*as\s+double\s*\))\s*,\s*(cast\s*\(\s*\?\s*as\s+double\s*\))\s*,\s*(cast\s*\(\s*\?\s*as\s+double\s*\))\s*,\s*(cast\s*\(\s*\?\s*as\s+int\s*\))\s*\))",
       "(vyr_envelope_bound($1, 2) >= $2 AND vyr_envelope_bound($1, 3) >= $3 AND $4 >= vyr_envelope_bound($1, 0) AND "
       "$5 >= vyr_envelope_bound($1, 1) AND ($6 IS NULL OR 1 = 1))"},
      {R"(\bEnvelopesIntersect\s*\()", "vyr_envelopes_meet("},
      // A large object's length in DB2's units (BLOB(4M)): the model's types take none.
      {R"(\b(BLOB|CLOB|DBCLOB)\s*\(\s*\d+\s*[KMG]?\s*\))", "$1"},
      // Its logging and compaction options, which change no row.
      {R"(\s+(?:NOT\s+)?LOGGED(?:\s+(?:NOT\s+)?COMPACT)?(?=\s*[,)]))", ""},
      // A join nested in the standard's way (A LEFT JOIN B LEFT JOIN C ON b = c ON a = b)
      // in SQLite's parentheses.
      {R"(\bLEFT\s+OUTER\s+JOIN\s+([\w.]+\s+\w+)\s+LEFT\s+OUTER\s+JOIN\s+([\w.]+\s+\w+)\s+ON\s+([\w.]+\s*=\s*[\w.]+)\s+ON\b)",
       "LEFT OUTER JOIN ($1 LEFT OUTER JOIN $2 ON $3) ON"},
      {R"(\bDB2GSE\.ST_GEOMETRY_COLUMNS\b)", "vyr_db2_geometry_columns"},
      // A table emptied at once (TRUNCATE TABLE ... IMMEDIATE, its storage and delete
      // triggers' clauses in any of DB2's forms): SQLite deletes its rows.
      {R"(^\s*TRUNCATE\s+TABLE\s+([\w."]+)(?:\s+(?:DROP|REUSE)\s+STORAGE)?(?:\s+IGNORE\s+DELETE\s+TRIGGERS)?(?:\s+CONTINUE\s+IDENTITY)?\s+IMMEDIATE\s*$)",
       "DELETE FROM $1"},
      vyr::testing::update_correlation_name(),
      // A derived table named with its columns (( SELECT ... ) a ( c1, c2 )): SQLite names
      // them by the query's own, which the engine's queries give the same names.
      {R"(\)\s*(?!(?:AND|OR|IN|ON|EXISTS|NOT|VALUES|AS|WHERE|SELECT|FROM)\b)(\w+)\s*\(\s*\w+(?:\s*,\s*\w+)*\s*\)(?=\s*(?:,|WHERE\b|$)))",
       ") $1"},
      // Rows inserted from a query written in parentheses (INSERT INTO t ( SELECT ... )),
      // which SQLite takes bare.
      {R"(^(\s*INSERT\s+INTO\s+[\w."]+\s*)\(\s*(SELECT\b[\s\S]*)\)\s*$)", "$1$2"},
      {R"(\bSYSCAT\.TABAUTH\b)", "vyr_db2_tabauth"},
      {R"(\bSYSCAT\.TABLES\b)", "vyr_db2_tables"},
      {R"(\bSYSCAT\.VIEWS\b)", "vyr_db2_views"},
      {R"(\bSYSIBM\.SYSDUMMY1\b)", "(SELECT 'Y' AS IBMREQD)"},
      {R"(\bFETCH\s+FIRST\s+(\d+)\s+ROWS?\s+ONLY\b)", "LIMIT $1"},
      // A table of values named with its column (AS l (TABNAME)), which SQLite's names
      // column1: a select renames it.
      {R"(\(\s*(VALUES\s*\(\s*'[^']*'\s*\)(?:\s*,\s*\(\s*'[^']*'\s*\))*)\s*\)\s*AS\s+(\w+)\s*\(\s*(\w+)\s*\))",
       "(SELECT column1 AS $3 FROM ($1)) AS $2"},
      {R"(\bFETCH\s+FIRST\s+ROW\s+ONLY\b)", "LIMIT 1"},
      // A read that keeps its rows for an update: the model holds no row locks.
      {R"(\s+FOR\s+UPDATE(?:\s+OF\s+\w+(?:\s*,\s*\w+)*)?\s*$)", ""},
      {R"(\bCURRENT_USER\b)", "upper(vyr_current_user())"},
      {R"(\bSYSFUN\.MOD\s*\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\))", "(($1) % ($2))"},
      // DB2 for z/OS's modulo (its build's statements run on this model too).
      {R"(\bSYSIBM\.MOD\s*\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\))", "(($1) % ($2))"},
      // DB2 for z/OS's table catalogue: its creator and name columns over the model's.
      {R"(\bSYSIBM\.SYSTABLES\b)", "(SELECT TABSCHEMA AS CREATOR, TABNAME AS NAME, TYPE FROM vyr_db2_tables)"},
      // A grantee named with its kind (TO USER x, FROM ROLE x): the model keeps names.
      {R"(^(\s*(?:GRANT|REVOKE)\s[\s\S]*\s(?:TO|FROM))\s+(?:USER|ROLE|GROUP)\s+)", "$1 "},
  };
  for (auto& grant : vyr::testing::grant_rewrites()) d.rewrites.push_back(std::move(grant));
  // The index catalogue (its block above).
  d.seed.push_back(indexes_view());
  d.seed.push_back(indexcoluse_view());
  for (auto& r : index_catalogue_rewrites()) d.rewrites.push_back(std::move(r));
  // A schema's rights (the bed's set-up, written for PostgreSQL) and rights on the
  // database change nothing the model checks.
  d.session_settings = {R"(LOCK\s+TABLE\s+[\w.]+\s+IN\s+(?:SHARE|EXCLUSIVE)\s+MODE\s*)",
                        R"(set\s+CURRENT\s+FUNCTION\s+PATH\b[\s\S]*)", R"(SET\s+CURRENT\s+DEFAULT\s+TRANSFORM\s+GROUP\s+\w+)",
                        R"((GRANT|REVOKE) [\s\S]*\sON\s+SCHEMA\b[\s\S]*)", R"((GRANT|REVOKE) (?![\s\S]*\sON\s)[\s\S]*)"};
  registered_table_catalogue(&d);
  // The state and version procedures (their block above). The multiversioned view reads
  // the session's current state, which the model keeps none of: every session reads the
  // DEFAULT version's, as the function answers before a version is set.
  for (Procedure& made : state_procedures()) d.procedures.push_back(std::move(made));
  d.rewrites.push_back({R"(\bVYR\.vyr_current_state\s*\(\s*\))",
                        "(SELECT state_id FROM vyr.VERSIONS WHERE name = 'DEFAULT' AND owner = 'VYR')"});
  // The Spatial Extender's types named with their schema (an adds table's shape column)
  // and the engine's constructors of each kind, which keep a value of the transfer form
  // as GeometryFromVyr does.
  for (const char* type : {"ST_GEOMETRY", "ST_POINT", "ST_CURVE", "ST_LINESTRING", "ST_SURFACE", "ST_POLYGON",
                           "ST_GEOMCOLLECTION", "ST_MULTIPOINT", "ST_MULTICURVE", "ST_MULTILINESTRING",
                           "ST_MULTISURFACE", "ST_MULTIPOLYGON"})
    d.rewrites.push_back({std::string(R"(\bDB2GSE\.)") + type + R"(\b(?!\s*\())", type});
  for (const char* kind : {"PointFromVyr", "LineFromVyr", "PolyFromVyr", "MPointFromVyr", "MLineFromVyr", "MPolyFromVyr"})
    d.value_functions[kind] = d.value_functions["GeometryFromVyr"];
  // The engine's VyrPoints is declared to return a BLOB(4M): DB2 describes its result
  // column (named by the alias the select list gives it) as that, whatever its rows.
  d.result_types = [](const std::string& text, std::vector<vyr::odbc::ScriptedColumnDesc>* columns) {
    static const std::regex call(R"re(\bVyrPoints\s*\([^()]*\)\s+(?:AS\s+)?"?(\w+)"?)re", std::regex::icase);
    // The call's name looked for first: the pattern scanned every statement's whole text.
    if (vyr::testing::lower_text(text).find("vyrpoints") == std::string::npos) return;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), call); m != std::sregex_iterator(); ++m)
      for (vyr::odbc::ScriptedColumnDesc& c : *columns)
        if (vyr::testing::lower_text(c.name) == vyr::testing::lower_text((*m)[1].str())) {
          c.sql_type = -98;
          c.size = 4194304;
          c.digits = 0;
        }
  };
  // A table renamed in its schema (the session user's when it is named without one, the
  // database's name before the schema left out): the new name takes no schema.
  d.procedures.push_back(
      {R"(^\s*RENAME\s+TABLE\s+(?:\w+\.){0,2}\w+\s+TO\s+\w+\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(R"(^\s*RENAME\s+TABLE\s+(?:\w+\.(?=\w+\.))?(?:(\w+)\.)?(\w+)\s+TO\s+(\w+)\s*$)",
                                       std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const std::string schema = g[1].matched ? g[1].str() : m.user();
         ScriptedAnswer a = m.answer(m.rewritten("ALTER TABLE " + vyr::testing::lower_text(schema) + "." + g[2].str() +
                                                 " RENAME TO " + g[3].str()),
                                     v, true);
         if (!a.known || a.fails) return a;
         // The table's privileges, keys, checks and triggers stay with it under its new name.
         Values names(3);
         for (auto& n : names) n.c_type = SQL_C_CHAR;
         names[0].bytes = schema, names[1].bytes = g[2].str(), names[2].bytes = g[3].str();
         ScriptedAnswer moved = vyr::testing::model_grants_follow_rename(m, schema, g[2].str(), g[3].str());
         m.untracked([&] {
           for (const char* catalogue : {"vyr_db2_keys", "vyr_db2_checks", "vyr_db2_triggers"}) {
             if (moved.known && moved.fails) return;
             moved = m.answer(std::string("UPDATE ") + catalogue + " SET TABNAME = upper(?3) WHERE TABSCHEMA = "
                              "upper(?1) AND TABNAME = upper(?2)", names, false);
           }
         });
         return moved.known && moved.fails ? moved : a;
       }});
  // The database's authorities and roles, which a user's rights read beside its grants:
  // on the model nobody holds DBADM and no role is granted.
  d.seed.push_back("CREATE TEMP VIEW vyr_db2_dbauth AS SELECT '' AS GRANTOR, '' AS GRANTEE, 'U' AS GRANTEETYPE, "
                   "'N' AS DBADMAUTH WHERE 0");
  d.seed.push_back("CREATE TEMP VIEW vyr_db2_roleauth AS SELECT '' AS GRANTOR, '' AS GRANTEE, 'U' AS GRANTEETYPE, "
                   "'' AS ROLENAME, 'N' AS ADMIN WHERE 0");
  d.rewrites.push_back({R"(\bSYSCAT\.DBAUTH\b)", "vyr_db2_dbauth"});
  d.rewrites.push_back({R"(\bSYSCAT\.ROLEAUTH\b)", "vyr_db2_roleauth"});
  // The compress log numbers its runs by insertion (its identity column compress_id):
  // SQLite's own row number under that name.
  d.rewrites.push_back(
      {R"(^(\s*CREATE\s+TABLE\s+[\w.]*COMPRESS_LOG\s*\(\s*compress_id\s+INTEGER)\s+NOT\s+NULL\b)", "$1 PRIMARY KEY"});
  d.rewrites.push_back({R"(,\s*CONSTRAINT\s+compress_log_pk\s+PRIMARY\s+KEY\s*\(\s*compress_id\s*\))", ""});
  grid_index_catalogue(&d);
  zos_catalogue(&d);
  db2rast_rules(&d);
  // ---- db2state ----
  // The compress log's identity column numbers each run as DB2 does, the next past the
  // largest (the model's tables keep no identity: a column typed INTEGER there is no
  // row number).
  d.rewrites.push_back({R"(^(\s*INSERT\s+INTO\s+([\w.]*COMPRESS_LOG)\s*\()(\s*vyr_id\s*,[^()]*\)\s*VALUES\s*\())",
                        "$1compress_id, $3(SELECT coalesce(max(compress_id), 0) + 1 FROM $2), "});
  // DB2's one-column row list with its correlation and column names, "(VALUES 0,9) l (c)"
  // (a row each value), read as rows of one column c: before the derived tables' column
  // names go.
  d.rewrites.insert(d.rewrites.begin(), {R"(\(\s*VALUES\s+(-?\d+(?:\s*,\s*-?\d+)*)\s*\)\s*(\w+)\s*\(\s*(\w+)\s*\))",
                                         "(SELECT value AS $3 FROM json_each('[$1]')) $2"});
  // ---- end of db2state ----
  xml_column_catalogue(&d);  // db2arch
  xml_value_indexes(&d);  // db2xml2
  xml_schema_repository(&d);  // db2xml
  added_keys(&d);            // db2arch
  savepoints(&d);            // db2arch
  identity_columns(&d);      // db2arch
  identity_restart(&d);
  in_place_archives(&d);     // db2arch
  db2gaps_rules(&d);
  refused_row_words(&d);
  storage_clauses(&d);       // db2arch
  derived_column_names(&d);
  // A derived table's column list, after the rewrites above.
  auto before = d.rewrite_text;
  d.rewrite_text = [before](const std::string& text) {
    return vyr::testing::derived_table_column_lists(before ? before(text) : text);
  };
  return d;
}

// The statements of the install's transcript that make the engine's tables and rows,
// and the sequences' values it took for them. The set-up inserts a setting its update
// did not find (the update answers 100).
inline std::vector<vyr::testing::InstallStep> install_steps(const std::string& path, std::string* why) {
  const std::string update = "call VYR.vyr_update_svrcfg (?,?,?,?,?)";
  std::vector<vyr::testing::InstallStep> steps = vyr::testing::install_steps(
      path,
      {"CREATE TABLE GISDB.", "CREATE INDEX ", "CREATE UNIQUE INDEX ", "INSERT INTO GISDB.", "CREATE SEQUENCE ",
       "call VYR.vyr_insert_dbtune (", update, "SELECT NEXTVAL FOR "},
      why);
  std::vector<vyr::testing::InstallStep> out;
  for (vyr::testing::InstallStep& s : steps) {
    const bool settings = s.sql == update;
    out.push_back(s);
    if (settings) out.push_back({"call VYR.vyr_insert_svrcfg (?,?,?,?,?)", s.binds});
  }
  return out;
}

// Built once a program; each bed takes a copy.
inline vyr::testing::SqlDialect dialect() {
  static const vyr::testing::SqlDialect built = build_dialect();
  return built;
}

}  // namespace db2bed
