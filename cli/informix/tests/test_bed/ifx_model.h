// Informix as the model of the scripted bed (vyr/testing/sql_model.h) sees it: the
// statement forms the Informix build writes read as SQLite's (names qualified with
// their database, db:owner.table and db:"owner".table; the one-row table of the system
// database; SELECT FIRST n; MOD, NVL, USER and CURRENT; a constraint's name after it),
// names folded to lower case as Informix folds unquoted ones; its sequences and SERIAL
// columns; the engine's SPL routines in the call and EXECUTE forms the build sends, each
// answering its result code; the catalogue tables the build reads (systables,
// syscolumns, sysxtdtypes, systabauth) kept over the model's own tables, the rights a
// GRANT gives and a REVOKE takes being the model's grants (vyr/testing/sql_model_grants.h);
// its users (sysusers: the engine's administrator a DBA, the editors resource users) and
// no roles (sysroleauth); a column defined anew by MODIFY, the spatial extension's R-tree
// indexes and the engine's readers of a shape's extent.
// The engine's tables the cases' requests read are made in the build's own forms: the
// Informix build installs no tables of its own yet, so there is no install to replay.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "vyr/testing/sql_model.h"
#include "vyr/testing/sql_model_access.h"
#include "vyr/testing/sql_model_checks.h"
#include "vyr/testing/sql_model_definition.h"
#include "vyr/testing/sql_model_grants.h"
#include "vyr/testing/transfer_form_shapes.h"

namespace ifxbed {

// The users whose tables the model keeps, each in a schema of its name.
inline const std::vector<std::string>& user_schemas() {
  static const std::vector<std::string> users = {"editor1", "editor2"};
  return users;
}

// systables over the model's schemas: each table (T) and view (V) of the engine's and
// the users' schemas, owner and name as Informix keeps them (lower case), numbered in the
// order the model made them (tabid from 100, as a database's own tables are).
inline std::string systables_view() {
  std::string rows;
  std::vector<std::string> schemas = {"vyr"};
  schemas.insert(schemas.end(), user_schemas().begin(), user_schemas().end());
  for (const std::string& schema : schemas)
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT '" + schema +
            "' AS owner, lower(name) AS tabname, CASE type WHEN 'view' THEN 'V' ELSE 'T' END AS tabtype, rowid AS "
            "seq FROM " +
            schema + ".sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_ifx_systables AS SELECT owner, tabname, tabtype, 99 + row_number() OVER (ORDER BY "
         "owner, seq) AS tabid FROM (" +
         rows + ")";
}

// The spatial extension's types, each an extended type of the database.
inline const std::vector<std::string>& spatial_types() {
  static const std::vector<std::string> types = {
      "st_geometry",   "st_curve",           "st_multicurve", "st_surface",     "st_multisurface", "st_point",
      "st_multipoint", "st_linestring",      "st_multilinestring", "st_polygon", "st_multipolygon",
      "st_geomcollection"};
  return types;
}

// sysxtdtypes: the extended types, numbered from 1 in the order above.
inline std::string sysxtdtypes_view() {
  std::string rows;
  for (size_t i = 0; i < spatial_types().size(); ++i)
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT " + std::to_string(i + 1) + " AS extended_id, '" +
            spatial_types()[i] + "' AS name";
  return "CREATE TEMP VIEW vyr_ifx_sysxtdtypes AS " + rows;
}

// syscolumns over the model's tables: each column of each table systables lists, by the
// table's tabid and its place (colno from 1); a column of an extended type names it by
// extended_id (0 for a built-in type); coltype Informix's code of its declared type, 256
// added for NOT NULL (a SERIAL column, one the model's serial trigger numbers, as SERIAL
// or BIGSERIAL).
inline std::string syscolumns_view() {
  const std::string coltype =
      "CASE WHEN c.type_name LIKE 'st\\_%' ESCAPE '\\' THEN 40 WHEN c.type_name LIKE 'varchar%' THEN 13 WHEN "
      "c.type_name LIKE 'char%' THEN 0 WHEN c.type_name LIKE 'smallint%' THEN 1 WHEN c.type_name LIKE 'bigint%' THEN "
      "52 WHEN c.type_name LIKE 'int%' THEN 2 WHEN c.type_name LIKE 'smallfloat%' OR c.type_name LIKE 'real%' THEN 4 "
      "WHEN c.type_name LIKE 'float%' OR c.type_name LIKE 'double%' THEN 3 WHEN c.type_name LIKE 'decimal%' OR "
      "c.type_name LIKE 'numeric%' THEN 5 WHEN c.type_name LIKE 'datetime%' THEN 10 WHEN c.type_name LIKE 'date%' "
      "THEN 7 WHEN c.type_name LIKE 'byte%' OR c.type_name LIKE 'blob%' THEN 11 WHEN c.type_name LIKE 'text%' THEN 12 "
      "ELSE 13 END";
  std::string rows;
  std::vector<std::string> schemas = {"vyr"};
  schemas.insert(schemas.end(), user_schemas().begin(), user_schemas().end());
  for (const std::string& schema : schemas)
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT '" + schema +
            "' AS owner, lower(m.name) AS tabname, lower(c.name) AS colname, c.cid + 1 AS colno, lower(c.type) AS "
            "type_name, c.\"notnull\" AS not_null, c.dflt_value AS default_value, EXISTS (SELECT 1 FROM " + schema +
            ".sqlite_master s WHERE s.type = 'trigger' AND lower(s.name) = lower('vyr_serial_' || m.name) AND "
            "instr(lower(s.sql), ' when new.' || lower(c.name) || ' = 0 ') > 0) AS serial FROM " +
            schema + ".sqlite_master m, pragma_table_info(m.name, '" + schema +
            "') c WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_ifx_syscolumns AS SELECT t.tabid, c.colname, c.colno, coalesce((SELECT x.extended_id "
         "FROM vyr_ifx_sysxtdtypes x WHERE x.name = c.type_name), 0) AS extended_id, CASE WHEN c.serial THEN CASE "
         "WHEN c.type_name LIKE 'bigint%' THEN 53 ELSE 6 END ELSE " + coltype +
         " END + 256 * c.not_null AS coltype, CASE WHEN instr(c.type_name, '(') > 0 THEN CAST(substr(c.type_name, "
         "instr(c.type_name, '(') + 1) AS INTEGER) ELSE 4 END AS collength, c.default_value FROM (" +
         rows + ") c JOIN vyr_ifx_systables t ON t.owner = c.owner AND t.tabname = c.tabname";
}

// The key and unique indexes of the users' tables as sysindexes keeps them: per index its
// table, name, kind ('U') and the column numbers of its parts (part1 to part16, 0 past
// the last). A primary key's index is named as the DBMS names its own (" <tabid>_pk"),
// unique indexes by their names.
inline std::vector<std::string> sysindexes_views() {
  std::string rows;
  std::vector<std::string> schemas = {"vyr"};
  schemas.insert(schemas.end(), user_schemas().begin(), user_schemas().end());
  const std::string own = " AND m.name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  for (const std::string& schema : schemas) {
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT '" + schema +
            "' AS owner, lower(m.name) AS tabname, 'P' AS kind, '' AS idxname, c.pk AS seq, c.cid + 1 AS colno FROM " +
            schema + ".sqlite_master m, pragma_table_info(m.name, '" + schema +
            "') c WHERE m.type = 'table' AND c.pk > 0" + own;
    rows += " UNION ALL SELECT '" + schema + "', lower(m.name), 'U', lower(il.name), ii.seqno + 1, ii.cid + 1 FROM " +
            schema + ".sqlite_master m, pragma_index_list(m.name, '" + schema + "') il, pragma_index_info(il.name, '" +
            schema + "') ii WHERE m.type = 'table' AND il.\"unique\" = 1 AND il.origin <> 'pk'" + own;
  }
  std::string parts;
  for (int i = 1; i <= 16; ++i)
    parts += ", max(CASE p.seq WHEN " + std::to_string(i) + " THEN p.colno ELSE 0 END) AS part" + std::to_string(i);
  return {"CREATE TEMP VIEW vyr_ifx_sysindexes AS SELECT t.tabid, t.owner, CASE p.kind WHEN 'P' THEN ' ' || t.tabid "
          "|| '_pk' ELSE p.idxname END AS idxname, 'U' AS idxtype" + parts + " FROM (" + rows +
          ") p JOIN vyr_ifx_systables t ON t.owner = p.owner AND t.tabname = p.tabname GROUP BY t.tabid, t.owner, "
          "p.kind, p.idxname"};
}

// sysdefaults over syscolumns: a column's literal default ('L'), as the catalogue keeps
// its text (a quoted one without its quotes). sysconstraints lists the tables' primary
// keys over their indexes and the checks the model keeps (vyr_ifx_checks), whose texts
// syschecks holds.
inline std::vector<std::string> sysdefaults_views() {
  return {"CREATE TEMP VIEW vyr_ifx_sysdefaults AS SELECT tabid, colno, CASE WHEN default_value LIKE '''%' THEN "
          "replace(substr(default_value, 2, length(default_value) - 2), '''''', '''') ELSE default_value END AS "
          "\"default\", 'L' AS type FROM vyr_ifx_syscolumns WHERE default_value IS NOT NULL",
          "CREATE TEMP VIEW vyr_ifx_sysconstraints AS SELECT 'u' || tabid || '_pk' AS constrname, tabid AS constrid, "
          "tabid, owner, 'P' AS constrtype, idxname FROM vyr_ifx_sysindexes WHERE substr(idxname, 1, 1) = ' ' UNION "
          "ALL SELECT c.name, 1000000 + c.id, t.tabid, c.owner, 'C', NULL FROM vyr_ifx_checks c JOIN vyr_ifx_systables "
          "t ON t.owner = c.owner AND t.tabname = c.tabname",
          // A check's text in pieces of 32 characters, by their sequence.
          "CREATE TEMP VIEW vyr_ifx_syschecks AS WITH RECURSIVE p(constrid, seqno, rest) AS (SELECT 1000000 + id, 0, "
          "checktext FROM vyr_ifx_checks UNION ALL SELECT constrid, seqno + 1, substr(rest, 33) FROM p WHERE "
          "length(rest) > 32) SELECT constrid, 'T' AS type, seqno, substr(rest, 1, 32) AS checktext FROM p"};
}

// sysindices over the indexes the model's tables were given by name (those SQLite makes
// for a table's own keys left out, as sysconstraints lists no constraint): each index's
// table, name and kind (U unique, D duplicates allowed).
inline std::string sysindices_view() {
  std::string rows;
  std::vector<std::string> schemas = {"vyr"};
  schemas.insert(schemas.end(), user_schemas().begin(), user_schemas().end());
  for (const std::string& schema : schemas)
    rows += std::string(rows.empty() ? "" : " UNION ALL ") + "SELECT '" + schema +
            "' AS owner, lower(m.name) AS tabname, lower(il.name) AS idxname, CASE il.\"unique\" WHEN 1 THEN 'U' ELSE "
            "'D' END AS idxtype FROM " + schema + ".sqlite_master m, pragma_index_list(m.name, '" + schema +
            "') il WHERE m.type = 'table' AND il.origin = 'c'";
  return "CREATE TEMP VIEW vyr_ifx_sysindices AS SELECT t.tabid, i.idxname, i.idxtype FROM (" + rows +
         ") i JOIN vyr_ifx_systables t ON t.owner = i.owner AND t.tabname = i.tabname";
}

// systabauth over the model's grants: a row a table and grantee, tabauth its eight
// letters (select, update, the column-level mark, insert, delete, index, alter,
// references: the letter upper case when grantable, '-' when not held), the owner's row
// of each user's table and view holding every right grantably.
inline std::string systabauth_view() {
  auto letter = [](const char* right, const char* held) {
    return std::string("CASE MAX(CASE WHEN privilege = '") + right +
           "' THEN 1 + grantable ELSE 0 END) WHEN 2 THEN upper('" + held + "') WHEN 1 THEN '" + held +
           "' ELSE '-' END";
  };
  std::string owners;
  for (const std::string& schema : user_schemas())
    owners += " UNION ALL SELECT '" + schema + "', '" + schema + "', '" + schema + "', lower(name), 'SU-IDXAR' FROM " +
              schema +
              ".sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'vyr\\_model\\_%' ESCAPE '\\'";
  return "CREATE TEMP VIEW vyr_ifx_systabauth_named AS SELECT lower(schema_name_) AS grantor, lower(grantee) AS "
         "grantee, lower(schema_name_) AS owner, lower(table_name) AS tabname, " +
         letter("SELECT", "s") + " || " + letter("UPDATE", "u") + " || '-' || " + letter("INSERT", "i") + " || " +
         letter("DELETE", "d") + " || " + letter("INDEX", "x") + " || " + letter("ALTER", "a") + " || " +
         letter("REFERENCES", "r") +
         " AS tabauth FROM vyr_model_grants GROUP BY schema_name_, table_name, grantee" + owners;
}
// The rows by the table's tabid too, as the catalogue joins them.
inline std::string systabauth_tabid_view() {
  return "CREATE TEMP VIEW vyr_ifx_systabauth_rows AS SELECT a.grantor, a.grantee, a.tabauth, t.tabid FROM vyr_ifx_systabauth_named a LEFT OUTER JOIN vyr_ifx_systables t ON t.owner = a.owner AND "
         "t.tabname = a.tabname";
}

// A shape column's value as the model keeps it: the engine's transfer form in its
// reference's integer plane (which QO_AsVyr hands out and the QO_...FromVyr constructors
// take), then the reference's srid in 4 bytes, little endian.
inline std::string ifx_shape_of_wkb(const std::string& wkb, int64_t srid) {
  std::string value = vyr::testing::transfer_form_of_wkb(wkb, int32_t(srid));
  if (value.empty()) return "";
  for (int i = 0; i < 4; ++i) value += char((uint32_t(int32_t(srid)) >> (8 * i)) & 0xff);
  return value;
}
// The srid behind the transfer form; -1 for no such value.
inline int64_t ifx_value_srid(const std::string& value) {
  const size_t at = vyr::testing::transfer_form_size(value);
  if (at == 0 || value.size() < at + 4) return -1;
  uint32_t srid = 0;
  for (int i = 0; i < 4; ++i) srid |= uint32_t(static_cast<unsigned char>(value[at + size_t(i)])) << (8 * i);
  return int32_t(srid);
}
inline std::string ifx_shape_to_wkb(const std::string& value) {
  const int64_t srid = ifx_value_srid(value);
  return srid < 0 ? "" : vyr::testing::wkb_of_transfer_form(value, int32_t(srid));
}
// A constructor's value: the transfer form a statement binds, in the reference `srid`,
// when it reads as a shape of that reference.
inline std::string ifx_shape_of_transfer_form(const std::string& transfer, int64_t srid) {
  const std::string wkb = vyr::testing::wkb_of_transfer_form(transfer, int32_t(srid));
  return wkb.empty() ? "" : ifx_shape_of_wkb(wkb, srid);
}

// A shape column's value as the driver hands it to a statement that selects the column
// itself (not through QO_AsVyr): the spatial type's binary form, four 32-bit integers in
// the machine's byte order (flags, srid, number of points, number of parts), 16 bytes
// more of header (no flag adds to it), then the transfer form. Other values stay.
inline std::string ifx_spatial_binary_of(const std::string& value) {
  const size_t transfer = vyr::testing::transfer_form_size(value);
  if (transfer == 0 || value.size() != transfer + 4) return value;
  const int64_t srid = ifx_value_srid(value), points = vyr::testing::transfer_form_header(value, 0);
  if (srid < 0 || points < 0) return value;
  std::string out;
  for (uint32_t field : {0u, uint32_t(int32_t(srid)), uint32_t(points), points > 0 ? 1u : 0u}) {
    const auto* b = reinterpret_cast<const char*>(&field);
    out.append(b, 4);
  }
  out.append(16, '\0');
  return out + value.substr(0, transfer);
}

// A shape bound in the spatial type's binary form (a value fetched from a shape column
// itself, inserted again): the form the model keeps. Other values stay.
inline std::string ifx_stored_of_spatial_binary(const std::string& value) {
  if (value.size() <= 32) return value;
  uint32_t field[4] = {};
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 4; ++i) field[f] |= uint32_t(static_cast<unsigned char>(value[size_t(4 * f + i)])) << (8 * i);
  if (field[0] != 0 || value.find_first_not_of('\0', 16) < 32) return value;
  const std::string transfer = value.substr(32);
  if (vyr::testing::transfer_form_size(transfer) != transfer.size() ||
      vyr::testing::transfer_form_header(transfer, 0) != int64_t(field[2]))
    return value;
  std::string out = transfer;
  for (int i = 0; i < 4; ++i) out += char((field[1] >> (8 * i)) & 0xff);
  return out;
}

// The engine's tables the cases' requests read, in the forms the Informix build makes
// them (its system tables and shared-state tables), with the rows a fresh installation
// leaves: a change stamp of each stamped catalogue table. The server's start-up and end,
// which the bed scripts, read and write the others.
inline std::vector<std::string> engine_tables() {
  std::vector<std::string> made = {
      "CREATE TABLE vyr:vyr.tables_modified (table_name VARCHAR(32) NOT NULL, time_last_modified DATETIME YEAR TO "
      "SECOND NOT NULL, PRIMARY KEY (table_name) CONSTRAINT tables_modified_pk)",
      "CREATE TABLE vyr:vyr.table_registry (registration_id INTEGER NOT NULL, database_name VARCHAR(32) NOT NULL, "
      "owner VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, rowid_column VARCHAR(32), description "
      "VARCHAR(65), object_flags INTEGER NOT NULL, registration_date INTEGER NOT NULL, config_keyword VARCHAR(32), "
      "minimum_id BIGINT, imv_view_name VARCHAR(128), PRIMARY KEY (registration_id) CONSTRAINT registry_pk, UNIQUE "
      "(database_name,table_name,owner) CONSTRAINT registry_uk2)",
      // The storage keywords: every object takes the DBMS's own storage; the installation's
      // DEFAULTS keyword names the text search DataBlade of the XML columns' full-text
      // indexes.
      "CREATE TABLE vyr:vyr.dbtune (keyword VARCHAR(32) NOT NULL, parameter_name VARCHAR(32) NOT NULL, "
      "config_string CHAR(2048), UNIQUE (keyword,parameter_name) CONSTRAINT dbtune_uk)",
      "INSERT INTO vyr:vyr.dbtune VALUES ('DEFAULTS', 'XML_IDX_FULLTEXT_TYPE', 'bts')",
      "CREATE TABLE vyr:vyr.column_registry (database_name VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, "
      "owner VARCHAR(32) NOT NULL, column_name VARCHAR(32) NOT NULL, vyr_type INTEGER NOT NULL, column_size INTEGER, "
      "decimal_digits INTEGER, description VARCHAR(65), object_flags INTEGER NOT NULL, object_id INTEGER, PRIMARY "
      "KEY (database_name, table_name, owner, column_name) CONSTRAINT colregistry_pk)",
      "CREATE TABLE vyr:vyr.process_information (vyr_id INTEGER NOT NULL, spid INTEGER NOT NULL, server_id INTEGER "
      "NOT NULL, start_time DATETIME YEAR TO SECOND NOT NULL, rcount INTEGER NOT NULL, wcount INTEGER NOT NULL, "
      "opcount INTEGER NOT NULL, numlocks INTEGER NOT NULL, fb_partial INTEGER NOT NULL, fb_count INTEGER NOT NULL, "
      "fb_fcount INTEGER NOT NULL, fb_kbytes INTEGER NOT NULL, owner VARCHAR(30) NOT NULL, direct_connect "
      "VARCHAR(1) NOT NULL, sysname VARCHAR(32) NOT NULL, nodename VARCHAR(255) NOT NULL, xdr_needed VARCHAR(1) NOT "
      "NULL, PRIMARY KEY (vyr_id) CONSTRAINT process_pk)",
      "CREATE TABLE vyr:vyr.layer_locks (vyr_id INTEGER NOT NULL, layer_id INTEGER NOT NULL, autolock CHAR(1) NOT "
      "NULL, lock_type CHAR(1) NOT NULL, minx INTEGER, miny INTEGER, maxx INTEGER, maxy INTEGER, lock_time DATETIME "
      "YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND NOT NULL)",
      "CREATE TABLE vyr:vyr.table_locks (vyr_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, lock_type "
      "CHAR(1) NOT NULL, lock_time DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND NOT NULL, PRIMARY KEY "
      "(vyr_id, registration_id, lock_type) CONSTRAINT table_locks_pk)",
      "CREATE TABLE vyr:vyr.state_locks (vyr_id INTEGER NOT NULL, state_id BIGINT NOT NULL, autolock CHAR(1) NOT "
      "NULL, lock_type CHAR(1) NOT NULL, lock_time DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND NOT NULL, "
      "PRIMARY KEY (vyr_id, state_id, autolock, lock_type) CONSTRAINT state_locks_pk)",
      "CREATE TABLE vyr:vyr.object_locks (vyr_id INTEGER NOT NULL, object_id INTEGER NOT NULL, object_type INTEGER "
      "NOT NULL, application_id INTEGER NOT NULL, autolock CHAR(1) NOT NULL, lock_type CHAR(1) NOT NULL, lock_time "
      "DATETIME YEAR TO SECOND DEFAULT CURRENT YEAR TO SECOND NOT NULL, PRIMARY KEY (vyr_id, object_id, object_type, "
      "application_id, autolock, lock_type) CONSTRAINT object_locks_pk)",
      // The spatial references of the spatial extension, with the engine's own columns,
      // its geometry columns and the engine's layers.
      "CREATE TABLE vyr:vyr.spatial_references (srid INTEGER NOT NULL, description VARCHAR(64), auth_name "
      "VARCHAR(255), auth_srid INTEGER, falsex FLOAT NOT NULL, falsey FLOAT NOT NULL, xyunits FLOAT NOT NULL, falsez "
      "FLOAT NOT NULL, zunits FLOAT NOT NULL, falsem FLOAT NOT NULL, munits FLOAT NOT NULL, srtext CHAR(2048) NOT "
      "NULL, object_flags INTEGER, xycluster_tol FLOAT, zcluster_tol FLOAT, mcluster_tol FLOAT, PRIMARY KEY (srid) "
      "CONSTRAINT sp_ref_pk)",
      "CREATE TABLE vyr:vyr.geometry_columns (f_table_catalog VARCHAR(32) NOT NULL, f_table_schema VARCHAR(32) NOT "
      "NULL, f_table_name VARCHAR(128) NOT NULL, f_geometry_column VARCHAR(128) NOT NULL, storage_type INTEGER, "
      "geometry_type INTEGER NOT NULL, coord_dimension INTEGER, max_ppr INTEGER, srid INTEGER NOT NULL, PRIMARY KEY "
      "(f_table_catalog, f_table_schema, f_table_name, f_geometry_column) CONSTRAINT geocol_pk)",
      "CREATE TABLE vyr:vyr.layers (layer_id INTEGER NOT NULL, description VARCHAR (65), database_name VARCHAR (32) "
      "NOT NULL, owner VARCHAR (32) NOT NULL, table_name VARCHAR (128) NOT NULL, spatial_column VARCHAR (128) NOT "
      "NULL, eflags INTEGER NOT NULL, layer_mask INTEGER NOT NULL, minx FLOAT NOT NULL, miny FLOAT NOT NULL, maxx "
      "FLOAT NOT NULL, maxy FLOAT NOT NULL, minz FLOAT DEFAULT NULL, maxz FLOAT DEFAULT NULL, minm FLOAT DEFAULT "
      "NULL, maxm FLOAT DEFAULT NULL, cdate INTEGER NOT NULL, layer_config VARCHAR (32), optimal_array_size INTEGER, "
      "stats_date INTEGER, minimum_id INT8, srid INTEGER NOT NULL, base_layer_id INTEGER NOT NULL, secondary_srid "
      "INTEGER, PRIMARY KEY (database_name,owner,table_name,spatial_column) CONSTRAINT layers_pk, UNIQUE (layer_id) "
      "CONSTRAINT layers_uk1, UNIQUE (database_name, owner, table_name) CONSTRAINT layers_uk2)",
      "CREATE TABLE vyr:vyr.raster_columns (rastercolumn_id INTEGER NOT NULL, description VARCHAR(65), "
      "database_name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT NULL, table_name VARCHAR(128) NOT NULL, "
      "raster_column VARCHAR(128) NOT NULL, cdate INTEGER NOT NULL, config_keyword VARCHAR(32), minimum_id INTEGER, "
      "base_rastercolumn_id INTEGER NOT NULL, rastercolumn_mask INTEGER NOT NULL, srid INTEGER, UNIQUE "
      "(rastercolumn_id) CONSTRAINT rascol_uk, PRIMARY KEY (owner, table_name, raster_column) CONSTRAINT rascol_pk)",
      // The XML catalogue: index definitions, their tags and the XML columns (their ids
      // the catalogue routines' to give, a definition's tags deleted with it by its
      // routine).
      "CREATE TABLE vyr:vyr.vyr_xml_indexes (index_id INTEGER NOT NULL, index_name VARCHAR (32) NOT NULL, owner "
      "VARCHAR (32) NOT NULL, index_type INTEGER NOT NULL, description VARCHAR (64), PRIMARY KEY (index_id) "
      "CONSTRAINT xml_indexes_pk)",
      "CREATE TABLE vyr:vyr.vyr_xml_index_tags (index_id INTEGER NOT NULL, tag_id INTEGER NOT NULL, tag_name "
      "VARCHAR(255) NOT NULL, data_type INTEGER NOT NULL, tag_alias INTEGER, description VARCHAR(64), is_excluded "
      "INTEGER NOT NULL, PRIMARY KEY (index_id,tag_id) CONSTRAINT xml_indextags_pk)",
      "CREATE TABLE vyr:vyr.vyr_xml_columns (column_id INTEGER NOT NULL, registration_id INTEGER NOT NULL, "
      "column_name VARCHAR (32) NOT NULL, index_id INTEGER, minimum_id INTEGER, config_keyword VARCHAR (32), xflags "
      "INTEGER DEFAULT 0, PRIMARY KEY (column_id) CONSTRAINT xml_columns_pk)",
      // The connection ids' sequence.
      "INSERT INTO vyr_model_sequences VALUES ('vyr', 'connection_id_generator', 1, 1, NULL)",
      // The object ids' sequences the listener's set-up makes, each starting at 1 over the
      // empty tables (the versions' past the DEFAULT version's 1).
      "INSERT INTO vyr_model_sequences VALUES ('vyr', 'layer_id_generator', 1, 1, NULL), ('vyr', "
      "'table_id_generator', 1, 1, NULL), ('vyr', 'rastercolumn_id_generator', 1, 1, NULL), ('vyr', "
      "'state_id_generator', 1, 1, NULL), ('vyr', 'version_id_generator', 2, 1, NULL), ('vyr', "
      "'metadata_id_generator', 1, 1, NULL), ('vyr', 'locator_id_generator', 1, 1, NULL)",
      // The versions and the state tree a fresh installation leaves: the base state 0 (its
      // one lineage row) and the DEFAULT version on it.
      "CREATE TABLE vyr:vyr.versions (name VARCHAR(64) NOT NULL, owner VARCHAR(32) NOT NULL, version_id integer NOT "
      "NULL, status INTEGER NOT NULL, state_id BIGINT NOT NULL, description VARCHAR(65), parent_name VARCHAR(64), "
      "parent_owner VARCHAR(32), parent_version_id INTEGER, creation_time DATETIME YEAR TO SECOND NOT NULL, UNIQUE "
      "(name,owner) CONSTRAINT versions_uk, UNIQUE (version_id) CONSTRAINT versions_uk2)",
      "INSERT INTO vyr:vyr.versions VALUES ('DEFAULT', 'vyr', 1, 1, 0, 'Instance default version.', '', '', 0, "
      "CURRENT)",
      "CREATE TABLE vyr:vyr.states (state_id BIGINT NOT NULL, owner VARCHAR(32) NOT NULL, creation_time DATETIME "
      "YEAR TO SECOND NOT NULL, closing_time DATETIME YEAR TO SECOND, parent_state_id BIGINT NOT NULL, lineage_name "
      "BIGINT NOT NULL, UNIQUE (parent_state_id,lineage_name) CONSTRAINT states_cuk, PRIMARY KEY (state_id) "
      "CONSTRAINT states_pk)",
      "INSERT INTO vyr:vyr.states VALUES (0, 'vyr', CURRENT, CURRENT, 0, 0)",
      "CREATE TABLE vyr:vyr.state_lineages (lineage_name BIGINT NOT NULL, lineage_id BIGINT NOT NULL, PRIMARY KEY "
      "(lineage_name,lineage_id) CONSTRAINT lineage_pks)",
      "INSERT INTO vyr:vyr.state_lineages VALUES (0, 0)",
      "CREATE TABLE vyr:vyr.mvtables_modified (state_id BIGINT NOT NULL, registration_id INTEGER NOT NULL)",
      "CREATE TABLE vyr:vyr.lineages_modified (lineage_name BIGINT NOT NULL, time_last_modified DATETIME YEAR TO "
      "SECOND NOT NULL, PRIMARY KEY (lineage_name) CONSTRAINT lineages_mod_pk)",
      // The server's settings: the instance open (STATUS 1), state caching on, the other
      // settings at their defaults, which a case may change before its servers start.
      "CREATE TABLE vyr:vyr.server_config (prop_name VARCHAR(32) NOT NULL, char_prop_value VARCHAR(512), "
      "num_prop_value INTEGER, PRIMARY KEY (prop_name) CONSTRAINT server_config_pk)",
      "INSERT INTO vyr:vyr.server_config VALUES ('STATUS', NULL, 1), ('STATECACHING', NULL, 5), "
      "('LAYERAUTOLOCKING', NULL, 0)",
      // Metadata records (a table's drop reads its own) and locators, written through their
      // routines.
      "CREATE TABLE vyr:vyr.metadata (record_id integer NOT NULL, object_name VARCHAR(160) NOT NULL, "
      "object_database VARCHAR(32), object_owner VARCHAR(32) NOT NULL, object_type INTEGER NOT NULL, class_name "
      "VARCHAR(32), property VARCHAR(32), prop_value VARCHAR(255), description VARCHAR(65), creation_date DATETIME "
      "YEAR TO SECOND NOT NULL, PRIMARY KEY (record_id) CONSTRAINT metadata_pk)",
      "CREATE TABLE vyr:vyr.locators (locator_id INTEGER NOT NULL, name VARCHAR(32) NOT NULL, owner VARCHAR(32) NOT "
      "NULL, category VARCHAR(32) NOT NULL, type INTEGER NOT NULL, description VARCHAR(64) NOT NULL, PRIMARY KEY "
      "(locator_id) CONSTRAINT locators_pk, UNIQUE (name,owner) CONSTRAINT locators_uk)",
      // The release the installation recorded, which a client asks after the start-up read it.
      "CREATE TABLE vyr:vyr.version (major INTEGER NOT NULL, minor INTEGER NOT NULL, bugfix INTEGER NOT NULL, "
      "description VARCHAR(96) NOT NULL, release INTEGER NOT NULL, vyrsvr_rel_low INTEGER NOT NULL)",
      "INSERT INTO vyr:vyr.version VALUES (10, 3, 0, 'Release 10.3', 103006, 93001)",
      // The archives catalogue.
      "CREATE TABLE vyr:vyr.vyr_archives (archiving_regid INTEGER NOT NULL, history_regid INTEGER NOT NULL, "
      "from_date VARCHAR(32) NOT NULL, to_date VARCHAR(32) NOT NULL, archive_date DATETIME YEAR TO SECOND NOT NULL, "
      "archive_flags BIGINT NOT NULL, PRIMARY KEY (archiving_regid) CONSTRAINT archives_pk, UNIQUE (history_regid) "
      "CONSTRAINT archives_uk)",
      // The SPL routines and the views' INSTEAD OF triggers the database holds (the
      // model keeps their texts; see spl_objects).
      "CREATE TABLE vyr:vyr.vyr_model_spl (kind CHAR(1) NOT NULL, owner VARCHAR(32) NOT NULL, name VARCHAR(128) NOT "
      "NULL, on_view VARCHAR(128), event VARCHAR(8), body TEXT NOT NULL, PRIMARY KEY (kind, owner, name))",
  };
  for (const char* stamped :
       {"layers", "table_registry", "vyr_xml_columns", "raster_columns", "historical_archives", "vyr_archives"})
    made.push_back(std::string("INSERT INTO vyr:vyr.tables_modified VALUES ('") + stamped + "',CURRENT)");
  return made;
}

// A table named without its owner belongs to the session's user.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> owned_create() {
  return {R"(^\s*CREATE\s+TABLE\s+(?:[A-Za-z_]\w*:)?\w+\s*\([\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
            static const std::regex head(R"(^(\s*CREATE\s+TABLE\s+)(?:[A-Za-z_]\w*:)?(\w+\s*\())", std::regex::icase);
            const std::string owned = std::regex_replace(text, head, "$1" + vyr::testing::lower_text(m.user()) + ".$2",
                                                         std::regex_constants::format_first_only);
            return m.answer(m.rewritten(owned), v, true);
          }};
}

// A view named without its owner belongs to the session's user too.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> owned_view() {
  return {R"(^\s*CREATE\s+VIEW\s+(?:[A-Za-z_]\w*:)?\w+\s*(?:\(|AS\b)[\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
            static const std::regex head(R"(^(\s*CREATE\s+VIEW\s+)(?:[A-Za-z_]\w*:)?(\w+\s*(?:\(|AS\b)))",
                                         std::regex::icase);
            const std::string owned = std::regex_replace(text, head, "$1" + vyr::testing::lower_text(m.user()) + ".$2",
                                                         std::regex_constants::format_first_only);
            return m.answer(m.rewritten(owned), v, true);
          }};
}

// An index made on a table named without its owner: the session user's table, the index
// beside it (SQLite keeps an index in its table's schema).
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> owned_index() {
  return {R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+\w+\s+ON\s+(?:[A-Za-z_]\w*:)?\w+\s*\([\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
            static const std::regex head(R"(^(\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+)(\w+\s+ON\s+(?:[A-Za-z_]\w*:)?\w+))",
                                         std::regex::icase);
            std::string owned = std::regex_replace(text, head, "$1" + vyr::testing::lower_text(m.user()) + ".$2",
                                                   std::regex_constants::format_first_only);
            return m.answer(m.rewritten(owned), v, true);
          }};
}

// An index made on a table named with its owner (db:owner.table, the owner quoted or
// not, the index's name qualified or not): the index beside its table, in the owner's
// schema, as SQLite names it.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> qualified_index() {
  return {R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(?:\w+:)?(?:['"]?\w+['"]?\.)?\w+\s+ON\s+(?:\w+:)?['"]?\w+['"]?\.\w+\s*\((?![\s\S]*\bUSING\b)[\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
            static const std::regex head(
                R"re(^(\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+)(?:\w+:)?(?:['"]?\w+['"]?\.)?(\w+)\s+ON\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+))re",
                                         std::regex::icase);
            std::smatch g;
            std::regex_search(text, g, head);
            const std::string owned = g[1].str() + vyr::testing::lower_text(g[3].str()) + "." + g[2].str() + " ON " +
                                      g[4].str() + text.substr(size_t(g.position(0) + g.length(0)));
            return m.answer(m.rewritten(owned), v, true);
          }};
}

// An index of an extension's access method (CREATE INDEX i ON t (c opclass) USING ...):
// an index of SQLite of that name on the column, beside its table, so that the catalogue
// lists it and DROP INDEX drops it as Informix does.
inline vyr::testing::SqlDialect::Procedure extension_index() {
  return [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
    static const std::regex parts(
        R"re(^\s*CREATE\s+INDEX\s+(\w+)\s+ON\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+)\s*\(\s*(\w+))re", std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, parts);
    const std::string schema = vyr::testing::lower_text(g[2].matched ? g[2].str() : m.user());
    return m.answer("CREATE INDEX " + schema + "." + g[1].str() + " ON " + g[3].str() + " (" + g[4].str() + ")", v,
                    true);
  };
}

// An R-tree index of the spatial extension (CREATE INDEX i ON t (c opclass) USING RTree):
// an index of SQLite of that name on the column, beside its table, so that the catalogue
// lists it and DROP INDEX drops it as Informix does.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> rtree_index() {
  return {R"(^\s*CREATE\s+INDEX\s+\w+\s+ON\s+(?:\w+:)?(?:['"]?\w+['"]?\.)?\w+\s*\(\s*\w+\s+\w+\s*\)\s*USING\s+RTREE\s*$)",
          extension_index()};
}

// ifxroad4: a column added (ALTER TABLE t ADD ( c type )), one column of a plain type,
// as an added column of the model's table.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> column_added() {
  return {R"(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:"?\w+"?\.)?\w+\s+ADD\s*\(\s*\w+\s+\w+\s*\)\s*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
            static const std::regex parts(
                R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:"?(\w+)"?\.)?(\w+)\s+ADD\s*\(\s*(\w+)\s+(\w+))re",
                std::regex::icase);
            std::smatch g;
            std::regex_search(text, g, parts);
            const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
            return m.answer("ALTER TABLE " + schema + "." + g[2].str() + " ADD COLUMN " + g[3].str() + " " + g[4].str(),
                            v, true);
          }};
}

// The play of a raster column's delete trigger (raster_column_routines) that reads a
// column about to be dropped goes first: SQLite keeps a column a trigger reads from being
// dropped, and the engine drops the trigger after the column (a drop of one that is not
// there runs through).
inline vyr::odbc::ScriptedAnswer played_raster_triggers_dropped(vyr::testing::SqlModel& m, const std::string& schema,
                                                                const std::string& table, const std::string& column) {
  vyr::odbc::ScriptedAnswer a = m.answer(
      "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'trigger' AND lower(tbl_name) = lower('" + table +
          "') AND lower(name) LIKE 'raster\\_layer\\_del\\_%' ESCAPE '\\' AND lower(sql) LIKE lower('% WHEN OLD." +
          column + " IS NOT NULL %')",
      {}, false);
  if (!a.known || a.fails) return a;
  const auto names = a.rows;
  vyr::odbc::ScriptedAnswer done;
  done.known = true;
  for (const auto& row : names) {
    done = m.answer("DROP TRIGGER " + schema + "." + row[0], {}, true);
    if (!done.known || done.fails) return done;
  }
  return done;
}

// A column dropped (ALTER TABLE t DROP (c)): Informix drops the indexes over it along
// with it, which the model's tables would refuse, so they go first.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> column_dropped() {
  return {R"(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:"?\w+"?\.)?\w+\s+DROP\s*\(\s*\w+\s*\)\s*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
            static const std::regex parts(
                R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:"?(\w+)"?\.)?(\w+)\s+DROP\s*\(\s*(\w+))re", std::regex::icase);
            std::smatch g;
            std::regex_search(text, g, parts);
            const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
            const std::string table = vyr::testing::lower_text(g[2].str());
            const std::string column = vyr::testing::lower_text(g[3].str());
            const vyr::odbc::ScriptedAnswer indexes = m.answer(
                "SELECT DISTINCT i.name FROM " + schema + ".sqlite_master i, pragma_index_info(i.name, '" + schema +
                    "') c WHERE i.type = 'index' AND lower(i.tbl_name) = '" + table + "' AND lower(c.name) = '" +
                    column + "'",
                {}, false);
            if (indexes.known && !indexes.fails)
              for (const auto& row : indexes.rows) m.answer("DROP INDEX " + schema + "." + row[0], {}, false);
            const vyr::odbc::ScriptedAnswer triggers = played_raster_triggers_dropped(m, schema, table, column);
            if (!triggers.known || triggers.fails) return triggers;
            return m.answer("ALTER TABLE " + schema + "." + g[2].str() + " DROP COLUMN " + g[3].str(), v, true);
          }};
}

// A table renamed in its owner's schema (RENAME TABLE [db:][owner.]old TO new, the new
// name bare), and a column renamed (RENAME COLUMN [owner.]table.old TO new).
inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> renames() {
  return {
      {R"(^\s*RENAME\s+TABLE\s+(?:\w+:)?(?:"?\w+"?\.)?\w+\s+TO\s+\w+\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
         static const std::regex parts(R"re(^\s*RENAME\s+TABLE\s+(?:\w+:)?(?:"?(\w+)"?\.)?(\w+)\s+TO\s+(\w+))re",
                                       std::regex::icase);
         std::smatch g;
         std::regex_search(text, g, parts);
         const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
         const vyr::odbc::ScriptedAnswer a =
             m.answer(m.rewritten("ALTER TABLE " + schema + "." + g[2].str() + " RENAME TO " + g[3].str()), v, true);
         if (!a.known || a.fails) return a;
         // Its rights stay with the table (the catalogue keeps them by its tabid).
         const vyr::odbc::ScriptedAnswer moved = vyr::testing::model_grants_follow_rename(m, schema, g[2].str(), g[3].str());
         return moved.known && moved.fails ? moved : a;
       }},
      {R"(^\s*RENAME\s+COLUMN\s+(?:\w+:)?(?:"?\w+"?\.)?\w+\.\w+\s+TO\s+\w+\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>& v) {
         static const std::regex parts(
             R"re(^\s*RENAME\s+COLUMN\s+(?:\w+:)?(?:"?(\w+)"?\.)?(\w+)\.(\w+)\s+TO\s+(\w+))re", std::regex::icase);
         std::smatch g;
         std::regex_search(text, g, parts);
         const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
         return m.answer(m.rewritten("ALTER TABLE " + schema + "." + g[2].str() + " RENAME COLUMN " + g[3].str() +
                                     " TO " + g[4].str()),
                         v, true);
       }},
  };
}

// A column defined anew (ALTER TABLE t MODIFY (c type [DEFAULT v] [NOT NULL] [PRIMARY KEY])), as
// Informix's MODIFY does: the column's whole declaration replaced by the one given (a
// default or NOT NULL left out is gone), its values kept. A column made NOT NULL over a
// NULL it holds is a refusal whose code the model does not know; an unknown column -217.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> column_modified() {
  return {R"(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:"?\w+"?\.)?\w+\s+MODIFY\s*\(\s*\w+\s+\w+(?:\s*\(\s*\d+\s*(?:,\s*\d+\s*)?\))?(?:\s+DEFAULT\s+(?:'[^']*'|-?[\w.]+))?(?:\s+NOT\s+NULL)?(?:\s+PRIMARY\s+KEY)?\s*\)\s*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const std::vector<vyr::odbc::ScriptedValue>&) {
            static const std::regex parts(
                R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:"?(\w+)"?\.)?(\w+)\s+MODIFY\s*\(\s*(\w+)\s+(\w+(?:\s*\(\s*\d+\s*(?:,\s*\d+\s*)?\))?)((?:\s+DEFAULT\s+(?:'[^']*'|-?[\w.]+))?)(\s+NOT\s+NULL)?(\s+PRIMARY\s+KEY)?)re",
                std::regex::icase);
            std::smatch g;
            std::regex_search(text, g, parts);
            const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
            const std::string table = vyr::testing::lower_text(g[2].str()), column = vyr::testing::lower_text(g[3].str());
            vyr::odbc::ScriptedAnswer a;
            const std::string definition = vyr::testing::model_table_definition(m, schema, table);
            if (definition.empty()) {
              a.known = true, a.fails = true, a.sqlstate = "42S02", a.native = -206;
              a.message = "The specified table (" + table + ") is not in the database.";
              return a;
            }
            // The column's declaration: the item of the outer list that names it.
            const size_t open = definition.find('(');
            size_t from = std::string::npos, to = std::string::npos;
            for (size_t i = open + 1, item = i, depth = 0; i < definition.size(); ++i) {
              const char c = definition[i];
              if (c == '(') ++depth;
              if (depth == 0 && (c == ',' || c == ')')) {
                static const std::regex first(R"re(^\s*["`\[]?(\w+))re");
                std::smatch n;
                const std::string declared = definition.substr(item, i - item);
                if (std::regex_search(declared, n, first) && vyr::testing::lower_text(n[1].str()) == column) {
                  from = item, to = i;
                  break;
                }
                if (c == ')') break;
                item = i + 1;
              }
              if (c == ')' && depth > 0) --depth;
            }
            if (from == std::string::npos) {
              a.known = true, a.fails = true, a.sqlstate = "42S22", a.native = -217;
              a.message = "Column (" + column + ") not found in any table in the query (or SLV is undefined).";
              return a;
            }
            if (g[6].matched) {
              const vyr::odbc::ScriptedAnswer nulls = m.answer(
                  "SELECT COUNT(*) FROM " + schema + "." + table + " WHERE " + column + " IS NULL", {}, false);
              if (!nulls.known || nulls.fails) return nulls;
              if (!nulls.rows.empty() && nulls.rows[0][0] != "0") {
                a.why = "the column holds NULLs: the model does not know Informix's refusal of NOT NULL over them";
                return a;
              }
            }
            // A column made a serial keeps its numbers and numbers the rows inserted
            // later without one (or with 0): the start given, or one past the highest the
            // table holds when that is higher. A PRIMARY KEY given is the column's key.
            static const std::regex serial(R"(^(?:SERIAL8|BIGSERIAL|SERIAL)\b)", std::regex::icase);
            std::smatch kind;
            const std::string given = g[4].str();
            const bool serial_column = std::regex_search(given, kind, serial);
            const std::string as_type =
                !serial_column ? given : vyr::testing::lower_text(kind[0].str()) == "serial" ? "INTEGER" : "BIGINT";
            // The type as the model makes its tables' types (an INTEGER as INT, never
            // SQLite's row id).
            std::string type = m.rewritten("CREATE TABLE t (c " + as_type + ")");
            type = type.substr(type.find('(') + 3);
            type = type.substr(0, type.size() - 1);
            const std::string declared = " " + column + " " + type +
                                         (serial_column ? " NOT NULL DEFAULT 0"
                                                        : g[5].str() + (g[6].matched ? " NOT NULL" : "")) +
                                         "";
            static const std::regex keyed(R"(\bPRIMARY\s+KEY\b)", std::regex::icase);
            const bool keep_key = g[7].matched || std::regex_search(definition.substr(from, to - from), keyed);
            std::string why;
            if (serial_column || g[7].matched) {
              // A serial or a key changes how SQLite keeps the rows (a key of the row id, an
              // index of the key): the table made anew under its name, its rows copied. The
              // key a MODIFY leaves out the model keeps.
              const std::string made = definition.substr(0, from) + declared + (keep_key ? " PRIMARY KEY" : "") +
                                       definition.substr(to);
              const std::string t = schema + ".\"" + table + "\"", rebuilt = schema + ".vyr_model_rebuilt";
              // Values that are no integers do not become a serial's numbers.
              if (serial_column) {
                const vyr::odbc::ScriptedAnswer text_values =
                    m.answer("SELECT COUNT(*) FROM " + t + " WHERE \"" + column + "\" IS NOT NULL AND typeof(\"" + column +
                                 "\") NOT IN ('integer', 'null') AND CAST(\"" + column + "\" AS INTEGER) || '' != \"" +
                                 column + "\" || ''",
                             {}, false);
                if (!text_values.known || text_values.fails) return text_values;
                if (!text_values.rows.empty() && text_values.rows[0][0] != "0") {
                  a.known = true, a.fails = true, a.sqlstate = "22018", a.native = -1213;
                  a.message = "A character to numeric conversion process failed";
                  return a;
                }
              }
              m.untracked([&] {
                auto run = [&](const std::string& step) {
                  const vyr::odbc::ScriptedAnswer done = m.answer(step, {}, true);
                  if ((!done.known || done.fails) && why.empty()) why = done.known ? done.message : done.why;
                  return why.empty();
                };
                if (!run("CREATE TABLE " + rebuilt + " " + made.substr(made.find('('))) ||
                    !run("INSERT INTO " + rebuilt + " SELECT * FROM " + t)) {
                  (void)m.answer("DROP TABLE IF EXISTS " + rebuilt, {}, true);
                  return;
                }
                // Its indexes and triggers (the serial's own made below) made again; other
                // objects that name the table keep naming it.
                const vyr::odbc::ScriptedAnswer kept = m.answer(
                    "SELECT sql FROM " + schema + ".sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL "
                    "AND lower(tbl_name) = lower('" + table + "') AND lower(name) != lower('vyr_serial_" + table + "')",
                    {}, false);
                run("DROP TABLE " + t);
                run("PRAGMA legacy_alter_table = ON");
                run("ALTER TABLE " + rebuilt + " RENAME TO \"" + table + "\"");
                run("PRAGMA legacy_alter_table = OFF");
                if (kept.known && !kept.fails)
                  for (const auto& row : kept.rows) {
                    // Made in the table's schema, as they were.
                    static const std::regex head(R"(^(\s*CREATE\s+(?:UNIQUE\s+)?(?:INDEX|TRIGGER)\s+)(?:IF\s+NOT\s+EXISTS\s+)?)",
                                                 std::regex::icase);
                    std::smatch h;
                    const std::string& sql = row[0];
                    if (std::regex_search(sql, h, head)) run(h[1].str() + schema + "." + h.suffix().str());
                  }
              });
            } else {
              why = vyr::testing::model_redefine_table(m, schema, table,
                                                       definition.substr(0, from) + declared + definition.substr(to));
            }
            if (!why.empty()) {
              a.why = "the model could not define " + table + "." + column + " anew: " + why;
              return a;
            }
            a.known = true;
            // The column's numbering so far goes: a serial given anew numbers afresh, a
            // plain type numbers no more.
            const vyr::odbc::ScriptedAnswer numbered = m.answer(
                "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'trigger' AND lower(name) = lower('vyr_serial_" +
                    table + "') AND instr(lower(sql), ' when new." + column + " = 0 ') > 0",
                {}, false);
            if (numbered.known && !numbered.fails && !numbered.rows.empty())
              (void)m.answer("DROP TRIGGER " + schema + ".\"" + numbered.rows[0][0] + "\"", {}, true);
            if (!serial_column) return a;
            // The start given (SERIAL(n)) is the next number, unless a row holds one as
            // high: the counter a row's own larger number moves on too.
            static const std::regex start(R"(\(\s*(\d+)\s*\))");
            std::smatch n;
            const std::string first = std::regex_search(given, n, start) ? n[1].str() : "1";
            const std::string key = "'" + table + "'";
            for (const std::string& step :
                 {"CREATE TABLE IF NOT EXISTS " + schema + ".vyr_model_serial (tabname TEXT PRIMARY KEY, next INTEGER)",
                  "INSERT OR REPLACE INTO " + schema + ".vyr_model_serial VALUES (" + key + ", " + first + ")",
                  "CREATE TRIGGER " + schema + ".vyr_serial_" + table + " AFTER INSERT ON " + table + " WHEN NEW." +
                      column + " = 0 BEGIN UPDATE " + table + " SET " + column + " = (SELECT MAX(COALESCE(MAX(" +
                      column + "), 0) + 1, COALESCE((SELECT next FROM vyr_model_serial WHERE tabname = " + key +
                      "), 1)) FROM " + table + ") WHERE rowid = NEW.rowid; UPDATE vyr_model_serial SET next = (SELECT " +
                      "MAX(" + column + ") + 1 FROM " + table + ") WHERE tabname = " + key + "; END"}) {
              const vyr::odbc::ScriptedAnswer made = m.answer(step, {}, true);
              if (!made.known || made.fails) return made;
            }
            return a;
          }};
}

// The name Informix's driver gives a column's type (SQL_DESC_TYPE_NAME), by its SQL type.
inline std::string ifx_type_name(int sql_type) {
  switch (sql_type) {
    case 1: return "CHAR";
    case 12: return "VARCHAR";
    case -9: return "NVARCHAR";
    case 4: return "INTEGER";
    case 5: return "SMALLINT";
    case -5: return "INT8";
    case 2:
    case 3: return "DECIMAL";
    case 6:
    case 8: return "FLOAT";
    case 7: return "SMALLFLOAT";
    case 91: return "DATE";
    case 93: return "DATETIME YEAR TO FRACTION(5)";
    case -1: return "TEXT";
    case -3:
    case -4: return "BYTE";
    default: return "";
  }
}

using vyr::odbc::ScriptedAnswer;
using Values = std::vector<vyr::odbc::ScriptedValue>;
using Procedure = std::pair<std::string, vyr::testing::SqlDialect::Procedure>;

// A document or index-values row written with a smart large object's pointer holds the
// object's bytes, as a reader that takes objects as their bytes (the driver's
// large-object mode) reads them; the objects are those the large-object routines below keep.
inline std::vector<Procedure> large_object_rows() {
  return {
      // A document or index-values row: each object's pointer stands for its bytes.
      {R"(^\s*(?:INSERT\s+INTO|UPDATE)\s+(?:\w+:)?(?:['"]?\w+['"]?\.)?vyr_xml_(?:doc|idx)\d+\b[\s\S]*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex pointer(R"(^lo\d{6}$)");
         Values with = v;
         for (vyr::odbc::ScriptedValue& x : with) {
           if (x.null || !std::regex_match(x.bytes, pointer)) continue;
           ScriptedAnswer a;
           m.untracked([&] { a = m.answer("SELECT data FROM vyr_model_smart_lo WHERE pointer = ?1", {{-2, false, x.bytes}}, false); });
           if (!a.known || a.fails || a.rows.empty()) continue;
           x.bytes = a.rows[0][0];
           x.c_type = SQL_C_BINARY;
         }
         return m.answer(m.rewritten(text), with, true);
       }},
  };
}

// ifxxml: a full-text index of the text search DataBlade (CREATE INDEX i ON t (c
// bts_clob_ops) USING bts (...) [IN space]): an index of SQLite of that name on the
// column, beside its table, as the R-tree index above.
inline std::pair<std::string, vyr::testing::SqlDialect::Procedure> fulltext_index() {
  return {R"(^\s*CREATE\s+INDEX\s+\w+\s+ON\s+(?:\w+:)?(?:['"]?\w+['"]?\.)?\w+\s*\(\s*\w+\s+(?:bts|etx)_clob_ops\s*\)\s*USING\s+(?:bts|etx)\b[\s\S]*$)",
          extension_index()};
}

// ifxxml: a foreign key a table is given after it is made (ALTER TABLE t ADD CONSTRAINT
// (FOREIGN KEY (c) REFERENCES r (k) [ON DELETE CASCADE] CONSTRAINT name)), which SQLite
// cannot add: both tables and their columns must be there; the key is kept by its name in
// the model's list and not checked, as the model checks no keys. DROP CONSTRAINT drops a
// key of the list; an unknown name is refused as Informix refuses it (-623).
inline ScriptedAnswer informix_refusal(const std::string& sqlstate, int native, const std::string& message) {
  ScriptedAnswer a;
  a.known = true;
  a.fails = true;
  a.sqlstate = sqlstate;
  a.native = native;
  a.message = "[Informix][Informix ODBC Driver][Informix]" + message;
  return a;
}
inline std::string ifx_table_of(vyr::testing::SqlModel& m, const std::string& owner, const std::string& table) {
  return vyr::testing::lower_text(owner.empty() ? m.user() : owner) + "." + vyr::testing::lower_text(table);
}
// A constraint dropped that is no foreign key: a table's check, or the unique index a
// unique constraint made; -623 when the table has none of that name.
inline ScriptedAnswer other_constraint_dropped(vyr::testing::SqlModel& m, const std::string& schema,
                                               const std::string& name, const Values& v) {
  if (ScriptedAnswer done; vyr::testing::drop_table_check(m, schema, name, &done)) {
    if (done.known && !done.fails)
      m.untracked([&] {
        done = m.answer("DELETE FROM vyr_ifx_checks WHERE owner = '" + schema + "' AND lower(name) = lower('" + name +
                            "')",
                        {}, false);
      });
    return done;
  }
  const ScriptedAnswer held = m.answer("SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'index' AND lower(name) = "
                                       "lower('" + name + "')",
                                       {}, false);
  if (!held.known || held.fails) return held;
  if (held.rows.empty())
    return informix_refusal("S0000", -623, "Unable to find CONSTRAINT (" + vyr::testing::lower_text(name) + ").");
  return m.answer("DROP INDEX " + schema + "." + name, v, false);
}
inline std::vector<std::pair<std::string, vyr::testing::SqlDialect::Procedure>> foreign_keys() {
  static const std::string table = R"((?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+))";
  return {
      {R"(^\s*ALTER\s+TABLE\s+[\w:.'"]+\s+ADD\s+CONSTRAINT\s*\(\s*FOREIGN\s+KEY\s*\([^()]*\)\s*REFERENCES\s+[\w:.'"]+\s*\([^()]*\)(?:\s+ON\s+DELETE\s+CASCADE)?\s+CONSTRAINT\s+\w+\s*\)\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(R"(^\s*ALTER\s+TABLE\s+)" + table +
                                           R"(\s+ADD\s+CONSTRAINT\s*\(\s*FOREIGN\s+KEY\s*\(([^()]*)\)\s*REFERENCES\s+)" +
                                           table + R"(\s*\(([^()]*)\)(?:\s+ON\s+DELETE\s+CASCADE)?\s+CONSTRAINT\s+(\w+)\s*\)\s*$)",
                                       std::regex::icase);
         std::smatch g;
         if (!std::regex_match(text, g, parts)) return informix_refusal("42000", -201, "A syntax error has occurred.");
         const std::string from = ifx_table_of(m, g[1].str(), g[2].str());
         const std::string to = ifx_table_of(m, g[4].str(), g[5].str());
         for (const auto& [cols, t] : {std::pair{g[3].str(), from}, std::pair{g[6].str(), to}}) {
           const ScriptedAnswer there = m.answer("SELECT " + cols + " FROM " + t + " WHERE 0 = 1", {}, false);
           if (!there.known || there.fails) return informix_refusal("42S02", -206, "The specified table (" + t + ") is not in the database.");
         }
         Values key(2);
         for (auto& x : key) x.c_type = SQL_C_CHAR;
         key[0].bytes = vyr::testing::lower_text(g[7].str()), key[1].bytes = from;
         ScriptedAnswer known;
         m.untracked([&] { known = m.answer("SELECT 1 FROM vyr_ifx_keys WHERE name = ?1", key, false); });
         if (known.known && !known.fails && !known.rows.empty())
           return informix_refusal("23000", -350, "Index already exists on column.");
         ScriptedAnswer made;
         m.untracked([&] { made = m.answer("INSERT INTO vyr_ifx_keys VALUES (?1, ?2)", key, false); });
         return made;
       }},
      {R"(^\s*ALTER\s+TABLE\s+[\w:.'"]+\s+DROP\s+CONSTRAINT\s+\w+\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(R"(^\s*ALTER\s+TABLE\s+)" + table + R"(\s+DROP\s+CONSTRAINT\s+(\w+)\s*$)",
                                       std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         Values key(1);
         key[0].c_type = SQL_C_CHAR;
         key[0].bytes = vyr::testing::lower_text(g[3].str());
         ScriptedAnswer gone;
         m.untracked([&] { gone = m.answer("DELETE FROM vyr_ifx_keys WHERE name = ?1", key, false); });
         if (gone.known && !gone.fails && gone.row_count == 0)
           return other_constraint_dropped(m, vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user()),
                                           g[3].str(), v);
         return gone;
       }},
  };
}


// A call of the engine's routine `name` (in the engine's schema, the database named or
// not) with `markers` markers, in each form the build sends: the driver's call escape,
// and SPL's EXECUTE PROCEDURE and EXECUTE FUNCTION.
inline std::string routine_pattern(const std::string& name, int markers) {
  std::string list = markers > 0 ? R"(\s*\?)" : "";
  for (int i = 1; i < markers; ++i) list += R"(\s*,\s*\?)";
  const std::string routine = R"((?:\w+:)?vyr\.)" + name + R"(\s*\()" + list + R"(\s*\))";
  return R"(^\s*(?:\{\s*call\s+)" + routine + R"(\s*\}|EXECUTE\s+(?:PROCEDURE|FUNCTION)\s+)" + routine +
         R"()\s*$)";
}

// The smart large objects of the spatial type's BLOB and CLOB columns as the DBMS keeps
// them: a column holds an object's pointer (the driver's pointer size, 8 bytes here), the
// object its bytes, written and read through the large-object routines over a descriptor
// of its own. An object's status is "stat" and its descriptor.
inline std::vector<std::string> smart_lo_tables() {
  return {"CREATE TEMP TABLE vyr_model_smart_lo (pointer BLOB PRIMARY KEY, data BLOB)",
          "CREATE TEMP TABLE vyr_model_smart_lo_open (descriptor INTEGER PRIMARY KEY, pointer BLOB)"};
}
// The object of a pointer a column holds: its bytes, or the column's own where it holds
// none (a value the case wrote without the routines).
inline std::string smart_lo_data(const std::string& column) {
  return "coalesce((SELECT o.data FROM vyr_model_smart_lo o WHERE o.pointer = CAST(" + column + " AS BLOB)), " +
         column + ")";
}
inline std::vector<Procedure> smart_lo_routines() {
  using vyr::testing::SqlModel;
  const auto call = [](const std::string& name, int markers, bool returns = false) {
    std::string list = markers > 0 ? R"(\s*\?)" : "";
    for (int i = 1; i < markers; ++i) list += R"(\s*,\s*\?)";
    return std::string(R"(^\s*\{\s*)") + (returns ? R"(\?\s*=\s*)" : "") + R"(call\s+)" + name + R"(\s*\()" + list +
           R"(\s*\)\s*\}\s*$)";
  };
  const auto done = [] {
    ScriptedAnswer a;
    a.known = true;
    return a;
  };
  // The descriptor's object; "" for a descriptor not open.
  const auto pointer_of = [](SqlModel& m, const std::string& descriptor) {
    const ScriptedAnswer a = m.answer("SELECT pointer FROM vyr_model_smart_lo_open WHERE descriptor = ?1",
                                      {{4, false, descriptor}}, false);
    return a.rows.empty() || a.rows[0].empty() ? std::string() : a.rows[0][0];
  };
  const auto refused = [](const std::string& why) {
    ScriptedAnswer a;
    a.known = true;
    a.fails = true;
    a.sqlstate = "HY000";
    a.native = -9810;
    a.message = why;
    return a;
  };
  const auto opened = [](SqlModel& m, const std::string& pointer) {
    m.answer("INSERT INTO vyr_model_smart_lo_open (descriptor, pointer) VALUES ((SELECT coalesce(max(descriptor), 0) "
             "+ 1 FROM vyr_model_smart_lo_open), ?1)",
             {{-2, false, pointer}}, false);
    return m.answer("SELECT max(descriptor) FROM vyr_model_smart_lo_open", {}, false).rows[0][0];
  };
  return {
      {call("ifx_lo_def_create_spec", 1), [=](SqlModel&, const std::string&, const Values& v) {
         ScriptedAnswer a = done();
         a.outputs[1] = v.empty() ? std::string() : v[0].bytes;
         return a;
       }},
      {call("ifx_lo_col_info", 2), [=](SqlModel&, const std::string&, const Values& v) {
         ScriptedAnswer a = done();
         a.outputs[2] = v.size() > 1 ? v[1].bytes : std::string();
         return a;
       }},
      {call("ifx_lo_create", 4), [=](SqlModel& m, const std::string&, const Values&) {
         const ScriptedAnswer n = m.answer("SELECT count(*) + 1 FROM vyr_model_smart_lo", {}, false);
         char pointer[16];
         std::snprintf(pointer, sizeof pointer, "lo%06lld", std::atoll(n.rows[0][0].c_str()));
         m.answer("INSERT INTO vyr_model_smart_lo (pointer, data) VALUES (?1, X'')", {{-2, false, pointer}}, false);
         ScriptedAnswer a = done();
         a.outputs[3] = pointer;
         a.outputs[4] = opened(m, pointer);
         return a;
       }},
      {call("ifx_lo_open", 2, true), [=](SqlModel& m, const std::string&, const Values& v) {
         if (v.size() < 2) return refused("no object to open");
         ScriptedAnswer a = done();
         a.outputs[1] = opened(m, v[1].bytes);
         return a;
       }},
      {call("ifx_lo_write", 2), [=](SqlModel& m, const std::string&, const Values& v) {
         const std::string pointer = v.size() < 2 ? std::string() : pointer_of(m, v[0].bytes);
         if (pointer.empty()) return refused("the descriptor is not open");
         m.answer("UPDATE vyr_model_smart_lo SET data = data || ?2 WHERE pointer = ?1",
                  {{-2, false, pointer}, {-2, false, v[1].bytes}}, false);
         return done();
       }},
      {call("ifx_lo_stat", 2), [=](SqlModel& m, const std::string&, const Values& v) {
         if (v.empty() || pointer_of(m, v[0].bytes).empty()) return refused("the descriptor is not open");
         ScriptedAnswer a = done();
         a.outputs[2] = "stat" + v[0].bytes;
         return a;
       }},
      {call("ifx_lo_stat_size", 2), [=](SqlModel& m, const std::string&, const Values& v) {
         const std::string status = v.empty() ? std::string() : v[0].bytes.substr(0, v[0].bytes.find('\0'));
         const std::string pointer = status.rfind("stat", 0) == 0 ? pointer_of(m, status.substr(4)) : std::string();
         if (pointer.empty()) return refused("no status of an open object");
         ScriptedAnswer a = done();
         a.outputs[2] = m.answer("SELECT length(data) FROM vyr_model_smart_lo WHERE pointer = ?1", {{-2, false, pointer}},
                                 false)
                            .rows[0][0];
         return a;
       }},
      {call("ifx_lo_read", 2), [=](SqlModel& m, const std::string&, const Values& v) {
         const std::string pointer = v.empty() ? std::string() : pointer_of(m, v[0].bytes);
         if (pointer.empty()) return refused("the descriptor is not open");
         ScriptedAnswer a = done();
         const ScriptedAnswer d =
             m.answer("SELECT data FROM vyr_model_smart_lo WHERE pointer = ?1", {{-2, false, pointer}}, false);
         a.outputs[2] = d.rows.empty() ? std::string() : d.rows[0][0];
         return a;
       }},
      {call("ifx_lo_close", 1), [=](SqlModel& m, const std::string&, const Values& v) {
         if (!v.empty())
           m.answer("DELETE FROM vyr_model_smart_lo_open WHERE descriptor = ?1", {{4, false, v[0].bytes}}, false);
         return done();
       }},
  };
}

// One of the engine's SPL routines as the model runs it: its statements (?N the call's
// input N) in one unit, and its answer the one row of its result code: 0, or `none` when
// the last statement changed no row. A statement the DBMS refuses fails the call with
// that refusal, as a routine without a handler for it does.
// A routine's one row: its result code.
inline ScriptedAnswer routine_code_answer(int code) {
  ScriptedAnswer a;
  a.known = true;
  a.columns = {{"(expression)", 4, 10, 0, true, ""}};
  a.rows = {{std::to_string(code)}};
  a.nulls = {{false}};
  return a;
}
inline Procedure engine_routine(const std::string& name, int inputs, std::vector<std::string> steps, int none = 0) {
  return {routine_pattern(name, inputs), [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            int code = 0;
            for (size_t i = 0; i < steps.size(); ++i) {
              const ScriptedAnswer step = m.answer(steps[i], v, false);
              if (!step.known || step.fails) return step;
              if (i + 1 == steps.size() && none != 0 && step.row_count == 0) code = none;
            }
            return routine_code_answer(code);
          }};
}

// The DBTUNE, SERVER_CONFIG and spatial-reference routines, which catch their
// statement's refusal and answer its code: an insert of a row that stands answers -100
// (its ISAM code); `none` is the answer when the last statement touched no row. Who may
// change these tables the server decides before it calls them.
inline Procedure config_routine(const std::string& name, int inputs, std::vector<std::string> steps, int none = 0) {
  return {routine_pattern(name, inputs), [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            int code = 0;
            for (size_t i = 0; i < steps.size() && code == 0; ++i) {
              const ScriptedAnswer step = m.answer(steps[i], v, false);
              if (!step.known) return step;
              if (step.fails) code = step.native == -268 || step.native == -239 ? -100 : step.native;
              else if (i + 1 == steps.size() && none != 0 && step.row_count == 0) code = none;
            }
            return routine_code_answer(code);
          }};
}
inline std::vector<Procedure> config_routines() {
  return {
      config_routine("truncate_dbtune", 0, {"DELETE FROM vyr.dbtune"}),
      config_routine("insert_dbtune", 3,
                     {"INSERT INTO vyr.dbtune (keyword, parameter_name, config_string) VALUES (?1, ?2, ?3)"}),
      config_routine("update_dbtune", 3,
                     {"UPDATE vyr.dbtune SET config_string = ?3 WHERE keyword = ?1 AND parameter_name = ?2"}),
      config_routine("delete_dbtune", 2,
                     {"DELETE FROM vyr.dbtune WHERE keyword = ?1 AND (?2 IS NULL OR parameter_name = ?2)"}, -21002),
      config_routine("truncate_server_config", 0, {"DELETE FROM vyr.server_config"}),
      config_routine("insert_server_config", 3,
                     {"INSERT INTO vyr.server_config (prop_name, char_prop_value, num_prop_value) VALUES (?1, ?2, ?3)"}),
      config_routine("update_server_config", 3,
                     {"UPDATE vyr.server_config SET prop_name = ?1, char_prop_value = ?2, num_prop_value = ?3 WHERE "
                      "prop_name = ?1"}),
      config_routine("delete_server_config", 1, {"DELETE FROM vyr.server_config WHERE prop_name = ?1"}),
      // The spatial references, which every user reads and the administrator writes.
      config_routine("insert_spatial_references", 16,
                     {"INSERT INTO vyr.spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, "
                      "munits, xycluster_tol, zcluster_tol, mcluster_tol, srtext, description, auth_name, auth_srid, "
                      "object_flags) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"}),
      config_routine("alter_spatial_references", 16,
                     {"UPDATE vyr.spatial_references SET falsex = ?2, falsey = ?3, xyunits = ?4, falsez = ?5, "
                      "zunits = ?6, falsem = ?7, munits = ?8, xycluster_tol = ?9, zcluster_tol = ?10, mcluster_tol = "
                      "?11, srtext = ?12, description = ?13, auth_name = ?14, auth_srid = ?15, object_flags = ?16 "
                      "WHERE srid = ?1"}),
      config_routine("delete_spatial_references", 1, {"DELETE FROM vyr.spatial_references WHERE srid = ?1"}),
  };
}

// The SPL function a log file's sort makes for its data table (<table>_setdelete, or
// <table>_setdelete_sa for a table without data ids, made again for each use), as its
// body says: a call deletes every row whose rowid is above the smallest of its row id's
// rows (of the log file's data id, where the table keeps them) and answers 0. The model
// keeps the functions made by name; a second create answers -673, a drop of one not made
// -674.
inline std::vector<Procedure> log_setdelete_routines() {
  const auto bare = [](std::string name) {
    if (size_t colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
    return vyr::testing::lower_text(name);
  };
  return {
      {R"(^\s*CREATE\s+FUNCTION\s+(?:\w+:)?\w+_setdelete(?:_sa)?\s*\([\s\S]*$)",
       [bare](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         std::smatch name, table;
         if (!std::regex_search(text, name, std::regex(R"(FUNCTION\s+((?:\w+:)?\w+)\s*\()", std::regex::icase)) ||
             !std::regex_search(text, table, std::regex(R"(FROM\s+(\S+)\s+LF1_)", std::regex::icase)))
           return informix_refusal("42000", -201, "A syntax error has occurred.");
         const std::string function = bare(name[1].str());
         const bool standalone = function.size() > 3 && function.compare(function.size() - 3, 3, "_sa") == 0;
         ScriptedAnswer made;
         m.untracked([&] {
           made = m.answer("INSERT INTO vyr_ifx_functions VALUES ('" + function + "', '" + bare(table[1].str()) + "', " +
                               (standalone ? "1" : "0") + ")",
                           {}, false);
         });
         if (!made.known) return made;
         if (made.fails) return informix_refusal("HY000", -673, "Function (" + function + ") already exists in database.");
         ScriptedAnswer done;
         done.known = true;
         return done;
       }},
      {R"(^\s*DROP\s+FUNCTION\s+(?:\w+:)?\w+_setdelete(?:_sa)?\s*\(\s*integer\s*\)\s*$)",
       [bare](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         std::smatch name;
         std::regex_search(text, name, std::regex(R"(FUNCTION\s+((?:\w+:)?\w+))", std::regex::icase));
         ScriptedAnswer gone;
         m.untracked([&] {
           gone = m.answer("DELETE FROM vyr_ifx_functions WHERE name = '" + bare(name[1].str()) + "'", {}, false);
         });
         if (!gone.known) return gone;
         if (gone.row_count == 0)
           return informix_refusal("HY000", -674, "Routine (" + bare(name[1].str()) + ") can not be resolved.");
         ScriptedAnswer done;
         done.known = true;
         return done;
       }},
      {R"(^\s*\{\s*call\s+(?:\w+:)?\w+_setdelete(?:_sa)?\s*\(\s*\?\s*\)\s*\}\s*$)",
       [bare](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         std::smatch name;
         std::regex_search(text, name, std::regex(R"(call\s+((?:\w+:)?\w+))", std::regex::icase));
         ScriptedAnswer made;
         m.untracked([&] {
           made = m.answer("SELECT table_, standalone FROM vyr_ifx_functions WHERE name = '" + bare(name[1].str()) + "'",
                           {}, false);
         });
         if (!made.known) return made;
         if (made.fails || made.rows.empty())
           return informix_refusal("HY000", -674, "Routine (" + bare(name[1].str()) + ") can not be resolved.");
         const std::string& t = made.rows[0][0];
         const std::string of_log = made.rows[0][1] == "1" ? "" : " AND logfile_data_id = ?1";
         const std::string of_log2 = made.rows[0][1] == "1" ? "" : " AND t2.logfile_data_id = ?1";
         const ScriptedAnswer step = m.answer("DELETE FROM " + t + " WHERE rowid > (SELECT MIN(t2.rowid) FROM " + t +
                                                  " t2 WHERE t2.vyr_row_id = " + t + ".vyr_row_id" + of_log2 + ")" +
                                                  of_log,
                                              v, false);
         if (!step.known) return step;
         return routine_code_answer(step.fails ? step.native : 0);
       }},
  };
}

// The metadata and locator routines: a duplicate locator answers -20276.
inline Procedure catalogue_row_routine(const std::string& name, int inputs, std::string step) {
  return {routine_pattern(name, inputs), [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            const ScriptedAnswer a = m.answer(step, v, false);
            if (!a.known) return a;
            if (!a.fails) return routine_code_answer(0);
            if (a.native == -268 || a.native == -239)
              return routine_code_answer(name.find("locator") != std::string::npos ? -20276 : a.native);
            return routine_code_answer(a.native);
          }};
}
inline std::vector<Procedure> metadata_locator_routines() {
  return {
      catalogue_row_routine("insert_metadata", 9,
                            "INSERT INTO vyr.metadata (record_id, object_name, object_database, object_owner, "
                            "object_type, class_name, property, prop_value, description, creation_date) VALUES (?1, "
                            "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, vyr_timestamp(datetime('now', 'localtime')))"),
      catalogue_row_routine("update_metadata", 6,
                            "UPDATE vyr.metadata SET class_name = ?2, property = ?3, prop_value = ?4, description = "
                            "?5, creation_date = ?6 WHERE record_id = ?1"),
      catalogue_row_routine("delete_metadata", 10,
                            "DELETE FROM vyr.metadata WHERE record_id IN (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
      catalogue_row_routine("insert_locator", 6,
                            "INSERT INTO vyr.locators (locator_id, name, owner, category, type, description) VALUES "
                            "(?1, ?2, ?6, ?3, ?4, ?5)"),
      catalogue_row_routine("update_locator", 5,
                            "UPDATE vyr.locators SET name = ?2, category = ?3, type = ?4, description = ?5 WHERE "
                            "locator_id = ?1"),
      catalogue_row_routine("delete_locator", 1, "DELETE FROM vyr.locators WHERE locator_id = ?1"),
      // The delete as the build sends it: the id written into the call.
      {R"(^\s*\{\s*call\s+(?:\w+:)?vyr\.delete_locator\s*\(\s*(-?\d+)\s*\)\s*\}\s*$)",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         std::smatch id;
         std::regex_search(text, id, std::regex(R"(\(\s*(-?\d+)\s*\))"));
         const ScriptedAnswer a = m.answer("DELETE FROM vyr.locators WHERE locator_id = " + id[1].str(), {}, false);
         if (!a.known) return a;
         return routine_code_answer(a.fails ? a.native : 0);
       }},
  };
}

// ifxrast2: the raster-column catalogue's procedures, which return nothing: their
// statements in one unit, the call answering no row.
inline Procedure raster_column_routine(const std::string& name, int inputs, std::string step) {
  return {routine_pattern(name, inputs), [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a = m.answer(step, v, false);
            if (!a.known || a.fails) return a;
            ScriptedAnswer done;
            done.known = true;
            done.row_count = a.row_count;
            return done;
          }};
}

inline std::vector<Procedure> raster_column_routines() {
  return {
      raster_column_routine(
          "insert_rastercolumn", 12,
          "INSERT INTO vyr.raster_columns (rastercolumn_id, description, database_name, owner, table_name, "
          "raster_column, cdate, config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, srid) VALUES "
          "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"),
      raster_column_routine("delete_rastercolumn", 1, "DELETE FROM vyr.raster_columns WHERE rastercolumn_id = ?1"),
      raster_column_routine("rename_rastercolumn", 2,
                            "UPDATE vyr.raster_columns SET table_name = ?2 WHERE rastercolumn_id = ?1"),
      raster_column_routine("update_rastercolumn", 5,
                            "UPDATE vyr.raster_columns SET description = ?2, config_keyword = ?3, minimum_id = ?4, "
                            "rastercolumn_mask = ?5 WHERE rastercolumn_id = ?1"),
      raster_column_routine("update_rastercolumn_srid", 2,
                            "UPDATE vyr.raster_columns SET srid = ?2 WHERE rastercolumn_id = ?1"),
      raster_column_routine("update_rastercolumn_spatial_ref", 2,
                            "UPDATE vyr.spatial_references SET srtext = ?2 WHERE srid = (SELECT srid FROM "
                            "vyr.raster_columns WHERE rastercolumn_id = ?1)"),
      // A raster column's delete trigger, played as the procedure it runs plays it: a
      // deleted row's raster marked orphaned (its flags set to its id) in the column's
      // raster table, beside the business table in its owner's schema.
      {R"re(^\s*CREATE\s+TRIGGER\s+RASTER_LAYER_del_\d+\s+DELETE\s+ON\s+[\s\S]*$)re",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(
             R"re(^\s*CREATE\s+TRIGGER\s+(RASTER_LAYER_del_(\d+))\s+DELETE\s+ON\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+)\s+REFERENCING\s+OLD\s+AS\s+pre\s+FOR\s+EACH\s+ROW\s*\(\s*EXECUTE\s+PROCEDURE\s+RASTER_LAYER_sp_\d+\s*\(\s*NULL\s*,\s*pre\.(\w+)\s*,\s*'DELETE'\s*\)\s*\)\s*$)re",
             std::regex::icase);
         std::smatch g;
         if (!std::regex_match(text, g, parts)) return informix_refusal("42000", -201, "A syntax error has occurred.");
         const std::string schema = vyr::testing::lower_text(g[3].matched ? g[3].str() : m.user());
         const std::string trigger = vyr::testing::lower_text(g[1].str()), column = g[5].str();
         ScriptedAnswer there;
         m.untracked([&] {
           there = m.answer("SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'trigger' AND lower(name) = '" +
                                trigger + "'",
                            {}, false);
         });
         if (there.known && !there.fails && !there.rows.empty())
           return informix_refusal("42000", -605, "Trigger (" + trigger + ") already exists.");
         return m.answer("CREATE TRIGGER " + schema + "." + trigger + " AFTER DELETE ON " + g[4].str() +
                             " FOR EACH ROW WHEN OLD." + column + " IS NOT NULL BEGIN UPDATE vyr_ras_" + g[2].str() +
                             " SET raster_flags = raster_id WHERE raster_id = OLD." + column + "; END",
                         {}, false);
       }},
      // Its drop, in whichever schema holds it; none held is no failure to the drops,
      // which run whether the trigger is there or not.
      {R"re(^\s*DROP\s+TRIGGER\s+RASTER_LAYER_del_\d+\s*$)re",
       [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
         static const std::regex parts(R"re(^\s*DROP\s+TRIGGER\s+(RASTER_LAYER_del_\d+)\s*$)re", std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         const std::string trigger = vyr::testing::lower_text(g[1].str());
         ScriptedAnswer schemas;
         m.untracked([&] { schemas = m.answer("SELECT name FROM pragma_database_list", {}, false); });
         for (const auto& row : schemas.rows) {
           ScriptedAnswer held;
           m.untracked([&] {
             held = m.answer("SELECT name FROM " + row[0] + ".sqlite_master WHERE type = 'trigger' AND lower(name) = '" +
                                 trigger + "'",
                             {}, false);
           });
           if (held.known && !held.fails && !held.rows.empty())
             return m.answer("DROP TRIGGER " + row[0] + "." + held.rows[0][0], {}, false);
         }
         ScriptedAnswer done;
         done.known = true;
         return done;
       }},
      // The procedure the triggers run and the insert and update triggers, which check an
      // id against the raster table: the model runs no SPL, so they are taken and kept
      // nowhere (the ids a case writes are its own).
      {R"(^\s*(?:CREATE|DROP)\s+(?:PROCEDURE|TRIGGER)\s+RASTER_LAYER_(?:sp|upd|ins)_\d+\b[\s\S]*$)",
       [](vyr::testing::SqlModel&, const std::string&, const Values&) {
         ScriptedAnswer done;
         done.known = true;
         return done;
       }},
  };
}

// A registration's id table i<n> and its two SPL routines: the model runs no SPL, so the
// routines' texts are taken and their calls answered here over the table (the routines
// are there while the table is; a call without it is a routine not found, -674).
inline std::string id_routine_head() { return R"re((?:\w+:)?(?:"?(\w+)"?\.)?(i\d+)_(get|return)_ids)re"; }
inline ScriptedAnswer id_routine_missing(const std::string& name) {
  ScriptedAnswer a;
  a.known = true, a.fails = true, a.sqlstate = "42000", a.native = -674;
  a.message = "Routine (" + name + ") can not be resolved.";
  return a;
}
inline std::vector<Procedure> id_table_routines() {
  auto made_or_dropped = [](vyr::testing::SqlModel&, const std::string&, const Values&) {
    ScriptedAnswer done;
    done.known = true;
    return done;
  };
  auto call = [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex head(R"(\{\s*call\s+)" + id_routine_head(), std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, head);
    const std::string owner = g[1].matched ? vyr::testing::lower_text(g[1].str()) : vyr::testing::lower_text(m.user());
    const std::string table = owner + "." + vyr::testing::lower_text(g[2].str());
    const bool get = vyr::testing::lower_text(g[3].str()) == "get";
    // The routine runs with its owner's rights, whoever calls it.
    auto one = [&](const std::string& sql) { return m.as_user(owner, [&] { return m.answer(sql, v, false); }); };
    if (ScriptedAnswer there = one("SELECT COUNT(*) FROM " + table); !there.known || there.fails)
      return id_routine_missing(g[2].str() + "_" + g[3].str() + "_ids");
    const std::string type = " WHERE id_type = ?1";
    const std::string open = type + " AND num_ids = -1";
    ScriptedAnswer a;
    a.known = true;
    if (!get) {
      // The unused tail of the newest block moves the open-ended row back; an older range
      // is kept as a row.
      const ScriptedAnswer last = one("SELECT last_id FROM " + table + open + " AND last_id < ?2");
      if (!last.known || last.fails) return last;
      const ScriptedAnswer w = last.rows.empty()
                                   ? one("INSERT INTO " + table + " (base_id, num_ids, id_type) VALUES (?2, ?3, ?1)")
                                   : one("UPDATE " + table + " SET base_id = ?2" + open);
      if (!w.known || w.fails) return w;
      return a;
    }
    a.columns = {{"(expression)", -5, 19, 0, false, ""}, {"(expression)", -5, 19, 0, false, ""}};
    a.nulls = {{false, false}};
    auto answer = [&](const std::string& first, const std::string& count) {
      a.rows = {{first, count}};
      return a;
    };
    const ScriptedAnswer asked = one("SELECT ?2");
    if (!asked.known || asked.fails || asked.rows.empty()) return asked;
    const long long n = std::stoll(asked.rows[0][0]);
    if (n < 0) {
      const ScriptedAnswer u = one("UPDATE " + table + " SET base_id = base_id + ?2" + open);
      if (!u.known || u.fails) return u;
      const ScriptedAnswer d = one("DELETE FROM " + table + type + " AND num_ids <> -1");
      if (!d.known || d.fails) return d;
      return answer("0", "0");
    }
    // Returned ranges (the longest, then the highest) go before the open-ended row.
    const ScriptedAnswer row = one("SELECT base_id, num_ids FROM " + table + (n == 0 ? open : type) +
                                   " ORDER BY num_ids DESC, base_id DESC LIMIT 1");
    if (!row.known || row.fails) return row;
    if (row.rows.empty()) return answer("0", "0");
    const std::string base = row.rows[0][0];
    const long long length = std::stoll(row.rows[0][1]);
    if (n == 0) return answer(base, "0");
    const std::string key = type + " AND num_ids = " + row.rows[0][1] + " AND base_id = " + base;
    ScriptedAnswer w;
    if (length == -1) {
      w = one("UPDATE " + table + " SET last_id = base_id, base_id = base_id + ?2" + key);
      if (!w.known || w.fails) return w;
      return answer(base, std::to_string(n));
    }
    if (n == 1 && length > 1) {
      w = one("UPDATE " + table + " SET base_id = base_id + 1, num_ids = num_ids - 1" + key);
      if (!w.known || w.fails) return w;
      return answer(base, "1");
    }
    w = one("DELETE FROM " + table + key);
    if (!w.known || w.fails) return w;
    return answer(base, row.rows[0][1]);
  };
  return {
      {R"(^\s*CREATE\s+(?:FUNCTION|PROCEDURE)\s+)" + id_routine_head() + R"(\b[\s\S]*$)", made_or_dropped},
      {R"(^\s*DROP\s+(?:FUNCTION|PROCEDURE)\s+)" + id_routine_head() + R"(\s*$)", made_or_dropped},
      {R"(^\s*\{\s*call\s+)" + id_routine_head() + R"(\s*\(\s*\?\s*(?:,\s*\?\s*)+\)\s*\}\s*$)", call},
  };
}

// Informix's sequences: CREATE SEQUENCE (its start and increment), <sequence>.NEXTVAL its
// next value and <sequence>.CURRVAL the one the session took last, read from the system
// database's one-row table. A sequence named without its owner is the session user's.
// CURRVAL before any NEXTVAL is refused (-8315); an unknown sequence is not in the
// database (-206). The values the model keeps are the user's, not a session's.
inline std::string sequence_key(vyr::testing::SqlModel& m, const std::string& owner, const std::string& name) {
  return "schema_ = '" + vyr::testing::lower_text(owner.empty() ? m.user() : owner) + "' AND name = '" +
         vyr::testing::lower_text(name) + "'";
}
inline std::vector<Procedure> sequences() {
  auto made = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex head(R"re(^\s*CREATE\s+SEQUENCE\s+(?:\w+:)?(?:"?(\w+)"?\.)?(\w+))re", std::regex::icase);
    static const std::regex start(R"(\bSTART\s+WITH\s+(-?\d+))", std::regex::icase);
    static const std::regex step(R"(\bINCREMENT\s+BY\s+(-?\d+))", std::regex::icase);
    std::smatch n, f, k;
    std::regex_search(text, n, head);
    const std::string first = std::regex_search(text, f, start) ? f[1].str() : "1";
    const std::string by = std::regex_search(text, k, step) ? k[1].str() : "1";
    const std::string owner = vyr::testing::lower_text(n[1].matched ? n[1].str() : m.user());
    ScriptedAnswer a;
    m.untracked([&] {
      a = m.answer("INSERT INTO vyr_model_sequences VALUES ('" + owner + "', '" + vyr::testing::lower_text(n[2].str()) +
                       "', " + first + ", " + by + ", NULL)",
                   {});
    });
    // A sequence made twice: its name is taken.
    if (a.known && a.fails) a.sqlstate = "42S01", a.native = -310;
    return a;
  };
  auto value = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex call(R"re(^\s*SELECT\s+(?:\w+:)?(?:"?(\w+)"?\.)?(\w+)\.(NEXTVAL|CURRVAL)\b)re",
                                 std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, call);
    const std::string key = sequence_key(m, g[1].matched ? g[1].str() : "", g[2].str());
    const bool next = vyr::testing::lower_text(g[3].str()) == "nextval";
    ScriptedAnswer a;
    m.untracked([&] {
      if (next) m.answer("UPDATE vyr_model_sequences SET last = next, next = next + step WHERE " + key, {});
      a = m.answer("SELECT last FROM vyr_model_sequences WHERE " + key, {});
    });
    if (!a.known || a.fails) return a;
    if (a.rows.empty()) {
      a.fails = true, a.sqlstate = "42S02", a.native = -206;
      a.message = "The specified table (" + g[2].str() + ") is not in the database.";
      return a;
    }
    if (a.nulls[0][0]) {
      a.fails = true, a.sqlstate = "IX000", a.native = -8315;
      a.message = "Sequence (" + g[2].str() + ") CURRVAL is not yet defined in this session.";
      return a;
    }
    a.columns = {{"(expression)", -5, 19, 0, false, ""}};
    return a;
  };
  const std::string dual = R"(\s+FROM\s+sysmaster:informix\.sysdual\s*$)";
  return {{R"(^\s*CREATE\s+SEQUENCE\s+[\w:."]+[\s\S]*$)", made},
          {R"(^\s*SELECT\s+(?:\w+:)?(?:"?\w+"?\.)?\w+\.(?:NEXTVAL|CURRVAL))" + dual, value}};
}

// A SERIAL column takes the next number where an insert gives none: the table's key in
// the model, where the table declares no other.
// PUBLIC's rights on a user's table: Informix grants PUBLIC the four on a table its
// creator makes (a database without ANSI rules), which the model holds without a grant
// row until a REVOKE from PUBLIC names the table. That revoke keeps them as grant rows
// first, so that it takes back only those it names.
constexpr const char* kPublicTakenTable =
    "CREATE TEMP TABLE vyr_ifx_public_taken (schema_ VARCHAR(128) COLLATE NOCASE, table_name VARCHAR(128) COLLATE "
    "NOCASE, PRIMARY KEY (schema_, table_name))";
inline bool public_holds_by_default(vyr::testing::SqlModel& m, const std::string& schema, const std::string& table,
                                    const std::string& right) {
  if (right != "SELECT" && right != "INSERT" && right != "UPDATE" && right != "DELETE") return false;
  bool taken = false;
  m.untracked([&] {
    const ScriptedAnswer a = m.answer("SELECT 1 FROM vyr_ifx_public_taken WHERE schema_ = ?1 AND table_name = ?2",
                                      {{1, false, schema}, {1, false, table}}, false);
    taken = !a.known || a.fails || !a.rows.empty();
  });
  return !taken;
}
inline Procedure public_revoke() {
  return {R"(^\s*REVOKE\s+(?!GRANT\s+OPTION\b)[\w\s,]+?\s+ON\s+([\w.:'"]+)\s+FROM\s+(?=[\w\s,"]*\bPUBLIC\b)[\w\s,"]+?)"
          R"((?:\s+CASCADE|\s+RESTRICT)?\s*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex on(R"re(\bON\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?['"]?(\w+)['"]?\s+FROM\b)re",
                                       std::regex::icase);
            std::smatch o;
            if (!std::regex_search(text, o, on)) {
              ScriptedAnswer unknown;
              unknown.why = "no table in \"" + text + "\"";
              return unknown;
            }
            const std::string schema = vyr::testing::lower_text(o[1].matched ? o[1].str() : m.user());
            const Values key = {{1, false, schema}, {1, false, vyr::testing::lower_text(o[2].str())}};
            for (const char* step :
                 {"INSERT INTO vyr_model_grants SELECT ?1, ?2, 'public', r.value, 0 FROM json_each('[\"SELECT\", "
                  "\"INSERT\", \"UPDATE\", \"DELETE\"]') r WHERE NOT EXISTS (SELECT 1 FROM vyr_ifx_public_taken WHERE "
                  "schema_ = ?1 AND table_name = ?2) AND NOT EXISTS (SELECT 1 FROM vyr_model_grants WHERE schema_name_ "
                  "= ?1 AND table_name = ?2 AND grantee = 'public' AND privilege = r.value)",
                  "INSERT OR IGNORE INTO vyr_ifx_public_taken VALUES (?1, ?2)"}) {
              const ScriptedAnswer a = m.answer(step, key, true);
              if (!a.known || a.fails) return a;
            }
            return m.answer(m.rewritten(text), v, true);
          }};
}

inline Procedure serial_create() {
  return {R"(^\s*CREATE\s+TABLE\s+[\w:."]+\s*\([\s\S]*\bSERIAL8?\b[\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
            static const std::regex serial(R"(\bSERIAL8?(?:\s*\(\s*\d+\s*\))?(?:\s+NOT\s+NULL)?)", std::regex::icase);
            static const std::regex keyed(R"(\bPRIMARY\s+KEY\b)", std::regex::icase);
            static const std::regex serial_column(R"((\w+)\s+SERIAL8?\b)", std::regex::icase);
            // A key of the serial column alone is the serial column's own key.
            std::string keyless = text;
            std::smatch serial_named;
            if (std::regex_search(text, serial_named, serial_column)) {
              const std::regex its_key(R"(\s*,\s*PRIMARY\s+KEY\s*\(\s*)" + serial_named[1].str() +
                                           R"(\s*\)(?:\s+CONSTRAINT\s+\w+)?)",
                                       std::regex::icase);
              keyless = std::regex_replace(text, its_key, "", std::regex_constants::format_first_only);
            }
            // The key is SQLite's row id, which the model's own rewrites of a table's
            // integers would otherwise take from it: marked until they ran.
            const bool own_key = !std::regex_search(keyless, keyed);
            std::string made = std::regex_replace(keyless, serial, own_key ? "vyr_serial_key" : "INTEGER NOT NULL DEFAULT 0",
                                                  std::regex_constants::format_first_only);
            static const std::regex head(R"(^(\s*CREATE\s+TABLE\s+)(?:[A-Za-z_]\w*:)?(\w+\s*\())", std::regex::icase);
            made = std::regex_replace(made, head, "$1" + vyr::testing::lower_text(m.user()) + ".$2",
                                      std::regex_constants::format_first_only);
            made = std::regex_replace(m.rewritten(made), std::regex(R"(\bvyr_serial_key\b)"), "INTEGER PRIMARY KEY");
            const ScriptedAnswer a = m.answer(made, v, true);
            if (!a.known || a.fails) return a;
            // A 0 given for the column (or none, on a column that is not the model's row id)
            // is Informix's ask for the next number: the row takes one past the highest
            // the table holds.
            static const std::regex column(R"((\w+)\s+SERIAL8?\b)", std::regex::icase);
            static const std::regex named(R"re(^\s*CREATE\s+TABLE\s+"?(\w+)"?\s*\.\s*"?(\w+)"?\s*\()re",
                                          std::regex::icase);
            std::smatch c, t;
            if (!std::regex_search(text, c, column) || !std::regex_search(made, t, named)) return a;
            const std::string col = c[1].str(), table = t[2].str();
            const ScriptedAnswer next = m.answer("CREATE TRIGGER " + t[1].str() + ".vyr_serial_" + table +
                                                     " AFTER INSERT ON " + table + " WHEN NEW." + col +
                                                     " = 0 BEGIN UPDATE " + table + " SET " + col +
                                                     " = (SELECT COALESCE(MAX(" + col + "), 0) + 1 FROM " + table +
                                                     ") WHERE rowid = NEW.rowid; END",
                                                 {}, true);
            return next.known && !next.fails ? a : next;
          }};
}

// A layer of the caller's own (any for the administrator) with its geometry-columns row,
// as the engine's insert_layer does: -20025 for another user's, -20019 for a layer that
// exists (its geometry-columns row, when this call wrote it, taken back).
inline Procedure insert_layer() {
  return {routine_pattern("insert_layer", 25), [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a;
            a.known = true;
            a.columns = {{"(expression)", 4, 10, 0, true, ""}};
            a.nulls = {{false}};
            const std::string user = vyr::testing::lower_text(m.user());
            if (user != "vyr" && (v.size() < 4 || v[3].null || vyr::testing::lower_text(v[3].bytes) != user)) {
              a.rows = {{"-20025"}};
              return a;
            }
            const ScriptedAnswer geocol = m.answer(
                "INSERT INTO vyr.geometry_columns (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, "
                "geometry_type, srid) VALUES (?3, ?4, ?5, ?6, ?25, ?22)",
                v, false);
            if (!geocol.known) return geocol;
            if (geocol.fails && geocol.native != -268) return geocol;
            const ScriptedAnswer layer = m.answer(
                "INSERT INTO vyr.layers (layer_id, description, database_name, owner, table_name, spatial_column, "
                "eflags, layer_mask, minx, miny, maxx, maxy, minz, maxz, minm, maxm, cdate, layer_config, "
                "optimal_array_size, stats_date, minimum_id, srid, base_layer_id, secondary_srid) VALUES (?1, ?2, ?3, "
                "?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?15, ?14, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24)",
                v, false);
            if (!layer.known) return layer;
            const int code = !layer.fails ? 0 : layer.native == -268 ? -20019 : layer.native;
            if (code != 0 && !geocol.fails)
              m.answer("DELETE FROM vyr.geometry_columns WHERE f_table_catalog = ?3 AND f_table_schema = ?4 AND "
                       "f_table_name = ?5 AND f_geometry_column = ?6",
                       v, false);
            a.rows = {{std::to_string(code)}};
            return a;
          }};
}

// One of the engine's SPL routines over a user's own rows (any for the administrator):
// -20025 when `refused` (?N the call's input N) counts a row for another user; else its
// statements in one unit, a refusal of one answered as its code, as the routine's handler
// answers it (-268 for a row that exists).
inline Procedure owned_routine(const std::string& name, int inputs, const std::string& refused,
                               std::vector<std::string> steps) {
  return {routine_pattern(name, inputs), [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a;
            a.known = true;
            a.columns = {{"(expression)", 4, 10, 0, true, ""}};
            a.nulls = {{false}};
            int code = 0;
            if (vyr::testing::lower_text(m.user()) != "vyr") {
              const ScriptedAnswer other = m.answer(refused, v, false);
              if (!other.known || other.fails) return other;
              if (!other.rows.empty() && other.rows[0][0] != "0") code = -20025;
            }
            for (size_t i = 0; code == 0 && i < steps.size(); ++i) {
              const ScriptedAnswer step = m.answer(steps[i], v, false);
              if (!step.known) return step;
              if (step.fails) code = step.native ? step.native : -1;
            }
            a.rows = {{std::to_string(code)}};
            return a;
          }};
}

// ifxxml: the XML catalogue's routines, each a unit whose one row is its result code,
// with the new row's id before it where the routine makes one (the next past the
// table's largest). A row that exists is -20063; a definition of another user's
// (not the administrator's) -20025.
inline Procedure xml_catalogue_routine(const std::string& name, int inputs, std::vector<std::string> steps,
                                       const std::string& exists = "", const std::string& new_id = "",
                                       const std::string& refused = "") {
  return {routine_pattern(name, inputs), [=](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a;
            a.known = true;
            if (!new_id.empty()) a.columns.push_back({"(expression)", 4, 10, 0, true, ""});
            a.columns.push_back({"(expression)", 4, 10, 0, true, ""});
            int code = 0;
            const auto counts = [&](const std::string& sql, const Values& with) {
              const ScriptedAnswer c = m.answer(sql, with, false);
              return c.known && !c.fails && !c.rows.empty() && c.rows[0][0] != "0";
            };
            if (!refused.empty() && vyr::testing::lower_text(m.user()) != "vyr" && counts(refused, v)) code = -20025;
            if (code == 0 && !exists.empty() && counts(exists, v)) code = -20063;
            Values with = v;
            with.resize(size_t(inputs));
            std::string id;
            if (code == 0 && !new_id.empty()) {
              const ScriptedAnswer next = m.answer(new_id, {}, false);
              if (!next.known || next.fails) return next;
              id = next.rows.empty() ? "1" : next.rows[0][0];
              vyr::odbc::ScriptedValue x;
              x.c_type = SQL_C_CHAR;
              x.bytes = id;
              with.push_back(x);
            }
            for (size_t i = 0; code == 0 && i < steps.size(); ++i) {
              const ScriptedAnswer step = m.answer(steps[i], with, false);
              if (!step.known) return step;
              if (step.fails) code = step.native ? step.native : -1;
            }
            if (new_id.empty()) {
              a.rows = {{std::to_string(code)}};
              a.nulls = {{false}};
            } else {
              a.rows = {{code == 0 ? id : "", std::to_string(code)}};
              a.nulls = {{code != 0, false}};
            }
            return a;
          }};
}
inline std::vector<Procedure> xml_catalogue_routines() {
  const std::string next_index = "SELECT coalesce(max(index_id), 0) + 1 FROM vyr.vyr_xml_indexes";
  return {
      xml_catalogue_routine("vyr_xmlidx_ins", 4,
                            {"INSERT INTO vyr.vyr_xml_indexes (index_id, index_name, owner, index_type, description) "
                             "VALUES (?5, ?2, ?1, ?3, ?4)"},
                            "SELECT count(*) FROM vyr.vyr_xml_indexes WHERE lower(owner) = lower(?1) AND "
                            "lower(index_name) = lower(?2)",
                            next_index),
      xml_catalogue_routine("vyr_xmlidx_upd", 3,
                            {"UPDATE vyr.vyr_xml_indexes SET index_name = ?2, description = ?3 WHERE index_id = ?1"}),
      xml_catalogue_routine("vyr_xmlidx_del", 2,
                            {"DELETE FROM vyr.vyr_xml_index_tags WHERE index_id IN (SELECT index_id FROM "
                             "vyr.vyr_xml_indexes WHERE lower(owner) = lower(?1) AND lower(index_name) = lower(?2))",
                             "DELETE FROM vyr.vyr_xml_indexes WHERE lower(owner) = lower(?1) AND lower(index_name) = "
                             "lower(?2)"},
                            "", "", "SELECT lower(?1) <> lower(vyr_current_user())"),
      xml_catalogue_routine("vyr_xmlidxtag_ins", 6,
                            {"INSERT INTO vyr.vyr_xml_index_tags (index_id, tag_id, tag_name, data_type, tag_alias, "
                             "description, is_excluded) VALUES (?1, ?7, ?2, ?3, ?4, ?5, coalesce(?6, 0))"},
                            "SELECT count(*) FROM vyr.vyr_xml_index_tags WHERE index_id = ?1 AND tag_name = ?2",
                            "SELECT coalesce(max(tag_id), 0) + 1 FROM vyr.vyr_xml_index_tags"),
      xml_catalogue_routine("vyr_xmlidxtag_upd", 5,
                            {"UPDATE vyr.vyr_xml_index_tags SET tag_alias = ?3, description = ?4, is_excluded = "
                             "coalesce(?5, 0) WHERE index_id = ?1 AND tag_name = ?2"}),
      // A definition's tags by a list of their ids ("3,5"): an item that is no id is -20066.
      {routine_pattern("vyr_xmlidxtag_del", 2),
       [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         const std::string list = v.size() > 1 && !v[1].null ? v[1].bytes : "";
         const bool ids = !list.empty() && list.find_first_not_of("0123456789,") == std::string::npos &&
                          list.front() != ',' && list.back() != ',' && list.find(",,") == std::string::npos;
         int code = ids ? 0 : -20066;
         if (ids) {
           const ScriptedAnswer a =
               m.answer("DELETE FROM vyr.vyr_xml_index_tags WHERE index_id = ?1 AND tag_id IN (" + list + ")", v, false);
           if (!a.known) return a;
           if (a.fails) code = a.native ? a.native : -1;
         }
         return routine_code_answer(code);
       }},
      xml_catalogue_routine("vyr_xmlcols_ins", 6,
                            {"INSERT INTO vyr.vyr_xml_columns (column_id, registration_id, column_name, index_id, "
                             "minimum_id, config_keyword, xflags) VALUES (?7, ?1, ?2, ?3, ?4, ?5, ?6)"},
                            "SELECT count(*) FROM vyr.vyr_xml_columns WHERE registration_id = ?1 AND "
                            "lower(column_name) = lower(?2)",
                            "SELECT coalesce(max(column_id), 0) + 1 FROM vyr.vyr_xml_columns"),
      xml_catalogue_routine("vyr_xmlcols_upd", 5,
                            {"UPDATE vyr.vyr_xml_columns SET index_id = ?2, minimum_id = ?3, config_keyword = ?4, "
                             "xflags = ?5 WHERE column_id = ?1"}),
      xml_catalogue_routine("vyr_xmlcols_del", 1, {"DELETE FROM vyr.vyr_xml_columns WHERE column_id = ?1"}),
  };
}

// The archives catalogue's rows as its routines write them, by the archiving
// registration's owner (any for the administrator): a definition made twice is -20276.
inline std::vector<Procedure> archive_catalogue_routines() {
  const std::string not_own =
      "SELECT NOT EXISTS (SELECT 1 FROM vyr.table_registry WHERE registration_id = ?1 AND owner = vyr_current_user())";
  auto duplicate_is_own_code = [](Procedure p) {
    return Procedure{p.first, [body = p.second](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
                       ScriptedAnswer a = body(m, text, v);
                       if (a.known && !a.fails && !a.rows.empty() && a.rows[0][0] == "-268") a.rows[0][0] = "-20276";
                       return a;
                     }};
  };
  return {duplicate_is_own_code(owned_routine("vyr_archives_def_insert", 6, not_own,
                                              {"INSERT INTO vyr.vyr_archives (archiving_regid, history_regid, from_date, "
                                               "to_date, archive_date, archive_flags) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"})),
          owned_routine("vyr_archives_def_delete", 1, not_own,
                        {"DELETE FROM vyr.vyr_archives WHERE archiving_regid = ?1"})};
}

// The registry's rows as the engine's routines write them: a registration, its column
// rows, a registration rewritten, and a registration removed with its columns.
inline std::vector<Procedure> registry_routines() {
  const std::string not_own = "SELECT ?4 IS NULL OR ?4 <> vyr_current_user()";
  const std::string not_own_column = "SELECT ?3 IS NULL OR ?3 <> vyr_current_user()";
  const std::string of_registration = "(SELECT %s FROM vyr.table_registry WHERE registration_id = ?1)";
  auto of = [&](const char* column) {
    std::string t = of_registration;
    return t.replace(t.find("%s"), 2, column);
  };
  return {
      owned_routine("insert_registration", 11, not_own,
                    {"INSERT INTO vyr.table_registry (registration_id, database_name, table_name, owner, rowid_column, "
                     "description, object_flags, registration_date, config_keyword, minimum_id, imv_view_name) VALUES "
                     "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"}),
      owned_routine("vyr_insert_colreg", 10, not_own_column,
                    {"INSERT INTO vyr.column_registry (database_name, table_name, owner, column_name, vyr_type, "
                     "column_size, decimal_digits, description, object_flags, object_id) VALUES (?1, ?2, ?3, ?4, ?5, "
                     "?6, ?7, ?8, ?9, ?10)"}),
      // ifxroad4: a column row's description changed by its table's owner.
      owned_routine("vyr_update_colreg", 10, not_own_column,
                    {"UPDATE vyr.column_registry SET vyr_type = ?5, column_size = ?6, decimal_digits = ?7, "
                     "description = ?8, object_flags = ?9, object_id = ?10 WHERE database_name = ?1 AND table_name = "
                     "?2 AND owner = ?3 AND column_name = ?4"}),
      // ifxxml: a column's registry row removed (every column's without a name).
      owned_routine("vyr_delete_colreg", 4, not_own_column,
                    {"DELETE FROM vyr.column_registry WHERE database_name = ?1 AND table_name = ?2 AND owner = ?3 AND "
                     "(?4 IS NULL OR column_name = ?4)"}),
      // A column's registry row under its new name (database, owner, table, old, new).
      owned_routine("vyr_update_colreg_name", 5, "SELECT ?2 IS NULL OR ?2 <> vyr_current_user()",
                    {"UPDATE vyr.column_registry SET column_name = ?5 WHERE database_name = ?1 AND owner = ?2 AND "
                     "table_name = ?3 AND column_name = ?4"}),
      // A registration's table renamed: its column rows first, then its own row (the model
      // keeps no metadata rows, the routine's middle block).
      owned_routine("change_registration_table_name", 2,
                    "SELECT COUNT(*) FROM vyr.table_registry WHERE registration_id = ?2 AND owner <> "
                    "vyr_current_user()",
                    {"UPDATE vyr.column_registry SET table_name = ?1 WHERE database_name = (SELECT database_name FROM "
                     "vyr.table_registry WHERE registration_id = ?2) AND owner = (SELECT owner FROM vyr.table_registry "
                     "WHERE registration_id = ?2) AND table_name = (SELECT table_name FROM vyr.table_registry WHERE "
                     "registration_id = ?2)",
                     "UPDATE vyr.table_registry SET table_name = ?1 WHERE registration_id = ?2"}),
      owned_routine("clear_registration_modified", 1,
                    "SELECT COUNT(*) FROM vyr.table_registry WHERE registration_id = ?1 AND owner <> "
                    "vyr_current_user()",
                    {"DELETE FROM vyr.mvtables_modified WHERE registration_id = ?1"}),
      owned_routine("update_registration", 7,
                    "SELECT COUNT(*) FROM vyr.table_registry WHERE registration_id = ?1 AND owner <> "
                    "vyr_current_user()",
                    {"UPDATE vyr.table_registry SET rowid_column = ?2, description = ?3, object_flags = ?4, "
                     "config_keyword = ?5, minimum_id = ?6, imv_view_name = ?7 WHERE registration_id = ?1"}),
      engine_routine("clear_registration_modified", 1,
                     {"DELETE FROM vyr.mvtables_modified WHERE registration_id = ?1"}),
      owned_routine("delete_registration", 1,
                    "SELECT COUNT(*) FROM vyr.table_registry WHERE registration_id = ?1 AND owner <> "
                    "vyr_current_user()",
                    {"DELETE FROM vyr.column_registry WHERE database_name = " + of("database_name") +
                         " AND owner = " + of("owner") + " AND table_name = " + of("table_name"),
                     "DELETE FROM vyr.table_registry WHERE registration_id = ?1"}),
  };
}

// A layer's rows changed as the engine's layer routines change them, the layer's owner's
// (any for the administrator): the layer and its geometry-columns row removed, its
// definition rewritten (a z or m range whose low end passes its high one kept as none),
// its reference changed or its reference's text and tolerances rewritten. Its extent is
// grown to take another whoever calls: the routine checks no owner, and a stream that
// wrote into another user's layer grows its extent as it closes.
inline std::vector<Procedure> layer_routines() {
  const std::string not_own = "SELECT COUNT(*) FROM vyr.layers WHERE layer_id = ?1 AND owner <> vyr_current_user()";
  auto grown = [](const char* bound, const char* value, const char* beyond) {
    return std::string(bound) + " = CASE WHEN " + value + " IS NOT NULL AND (" + bound + " IS NULL OR " + bound +
           " " + beyond + " " + value + ") THEN " + value + " ELSE " + bound + " END";
  };
  return {
      owned_routine("delete_layer", 1, not_own,
                    {"DELETE FROM vyr.geometry_columns WHERE EXISTS (SELECT 1 FROM vyr.layers l WHERE l.layer_id = ?1 "
                     "AND l.owner = f_table_schema AND l.table_name = f_table_name AND l.spatial_column = "
                     "f_geometry_column)",
                     "DELETE FROM vyr.layers WHERE layer_id = ?1"}),
      // The layer's table renamed, its geometry-columns row along.
      owned_routine("change_layer_table_name", 2,
                    "SELECT COUNT(*) FROM vyr.layers WHERE layer_id = ?2 AND owner <> vyr_current_user()",
                    {"UPDATE vyr.geometry_columns SET f_table_name = ?1 WHERE EXISTS (SELECT 1 FROM vyr.layers l "
                     "WHERE l.layer_id = ?2 AND l.owner = f_table_schema AND l.table_name = f_table_name AND "
                     "l.spatial_column = f_geometry_column)",
                     "UPDATE vyr.layers SET table_name = ?1 WHERE layer_id = ?2"}),
      owned_routine("update_layer", 17, not_own,
                    {"UPDATE vyr.layers SET description = ?2, eflags = ?3, layer_mask = ?4, minx = ?5, miny = ?6, maxx "
                     "= ?7, maxy = ?8, minz = CASE WHEN ?9 > ?11 THEN NULL ELSE ?9 END, maxz = CASE WHEN ?9 > ?11 "
                     "THEN NULL ELSE ?11 END, minm = CASE WHEN ?10 > ?12 THEN NULL ELSE ?10 END, maxm = CASE WHEN "
                     "?10 > ?12 THEN NULL ELSE ?12 END, layer_config = ?13, optimal_array_size = ?14, stats_date = "
                     "?15, minimum_id = ?16, secondary_srid = ?17 WHERE layer_id = ?1"}),
      owned_routine("update_layer_extent", 9, "SELECT 0",
                    {"UPDATE vyr.layers SET " + grown("minx", "?2", ">") + ", " + grown("miny", "?3", ">") + ", " +
                     grown("maxx", "?4", "<") + ", " + grown("maxy", "?5", "<") + ", " + grown("minz", "?6", ">") +
                     ", " + grown("minm", "?7", ">") + ", " + grown("maxz", "?8", "<") + ", " +
                     grown("maxm", "?9", "<") + " WHERE layer_id = ?1"}),
      owned_routine("update_layer_srid", 2, not_own, {"UPDATE vyr.layers SET srid = ?2 WHERE layer_id = ?1"}),
      owned_routine("update_spatial_references", 5, not_own,
                    {"UPDATE vyr.spatial_references SET srtext = ?2, xycluster_tol = ?3, zcluster_tol = ?4, "
                     "mcluster_tol = ?5 WHERE srid = (SELECT srid FROM vyr.layers WHERE layer_id = ?1)"}),
  };
}

// A lock routine of the engine's as the model runs it: each check a count of the
// model's SQL (?N the call's input N) that answers its code when it is not 0 (or, with
// `when_none`, when it is), then its steps, `none` when the last changed no row.
struct LockCheck {
  std::string count;
  int code;
  bool when_none = false;
};
inline Procedure lock_routine(const std::string& name, int inputs, std::vector<LockCheck> checks,
                              std::vector<std::string> steps, int none = 0) {
  Procedure run = engine_routine(name, inputs, std::move(steps), none);
  return {run.first, [checks, body = run.second](vyr::testing::SqlModel& m, const std::string& text,
                                                 const Values& v) {
            for (const LockCheck& check : checks) {
              const ScriptedAnswer n = m.answer(check.count, v, false);
              if (!n.known || n.fails) return n;
              const bool found = !n.rows.empty() && n.rows[0][0] != "0";
              if (found != check.when_none) return routine_code_answer(check.code);
            }
            return body(m, text, v);
          }};
}

// Layer locks as the engine's routines keep them: only the caller's own connection may
// lock (-20025); an exclusive lock meeting another live connection's lock of the layer
// on an area they share (a whole-layer lock meets every area), or the connection's own
// automatic one, is a conflict (-49), and the locks of a connection whose process row is
// gone go; a change or removal of a lock not held answers -48.
inline std::vector<Procedure> layer_lock_routines() {
  const LockCheck own{"SELECT COUNT(*) FROM vyr.process_information WHERE vyr_id = ?1", -20025, true};
  const std::string meets =
      "l.layer_id = ?2 AND (l.lock_type = 'E' OR ?4 = 'E') AND (l.minx IS NULL OR ?5 IS NULL OR (l.maxx >= ?5 AND "
      "l.maxy >= ?6 AND ?7 >= l.minx AND ?8 >= l.miny)) AND EXISTS (SELECT 1 FROM vyr.process_information p WHERE "
      "p.vyr_id = l.vyr_id)";
  const std::string gone =
      "DELETE FROM vyr.layer_locks WHERE layer_id = ?2 AND vyr_id NOT IN (SELECT vyr_id FROM vyr.process_information)";
  const std::string held =
      "SELECT COUNT(*) FROM vyr.layer_locks WHERE vyr_id = ?1 AND layer_id = ?2 AND autolock = ?3";
  const std::string insert =
      "INSERT INTO vyr.layer_locks (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy) VALUES (?1, ?2, "
      "?3, ?4, ?5, ?6, ?7, ?8)";
  return {
      lock_routine("insert_layer_lock", 8,
                   {own, {"SELECT COUNT(*) FROM vyr.layer_locks l WHERE (l.vyr_id <> ?1 OR (l.autolock = ?3 AND ?3 = "
                          "'Y')) AND " + meets,
                          -49}},
                   {gone,
                    "DELETE FROM vyr.layer_locks WHERE ?3 <> 'Y' AND vyr_id = ?1 AND layer_id = ?2 AND autolock = ?3",
                    insert}),
      lock_routine("update_layer_lock", 8,
                   {own, {held, -48, true},
                    {"SELECT COUNT(*) FROM vyr.layer_locks l WHERE l.vyr_id <> ?1 AND " + meets, -49}},
                   {gone, "DELETE FROM vyr.layer_locks WHERE vyr_id = ?1 AND layer_id = ?2 AND autolock = ?3", insert}),
      lock_routine("delete_layer_lock", 3, {own},
                   {"DELETE FROM vyr.layer_locks WHERE vyr_id = ?1 AND layer_id = ?2 AND autolock = ?3"}, -48),
  };
}

// State, table and object locks as the engine's routines keep them (a live holder is one
// whose process row stands; the rows of a holder whose row is gone go when they are met):
// each insert first removes the caller's own lock on the same item, then a live holder's
// conflicting lock answers -49 and nothing is written; a removal of no row answers -48;
// a connection's own removal of all its locks answers nothing. A state lock meets a lock
// on the same state, another connection's or of the same automatic kind, where one of
// the two is exclusive, or any lock where one of the two is 'X'; a held mark ('M') meets
// nothing and no removal of one lock takes it. A table lock meets any lock on the
// registration where one of the two is exclusive; an object lock one on the same object,
// another connection's or of the same automatic kind, where one is exclusive.
inline std::vector<Procedure> state_table_object_lock_routines() {
  const std::string live = "EXISTS (SELECT 1 FROM vyr.process_information p WHERE p.vyr_id = l.vyr_id)";
  const std::string gone = " AND vyr_id NOT IN (SELECT vyr_id FROM vyr.process_information)";
  const std::string state_own = "DELETE FROM vyr.state_locks WHERE vyr_id = ?1 AND state_id = ?2 AND autolock = ?3 AND "
                                "lock_type <> 'M'";
  const std::string state_meets =
      "l.lock_type <> 'M' AND ((l.state_id = ?2 AND (l.vyr_id <> ?1 OR l.autolock = ?3) AND (l.lock_type = 'E' OR ?4 "
      "= 'E')) OR l.lock_type = 'X' OR ?4 = 'X')";
  const std::string table_own = "DELETE FROM vyr.table_locks WHERE vyr_id = ?1 AND registration_id = ?2";
  const std::string object_own = "DELETE FROM vyr.object_locks WHERE vyr_id = ?1 AND object_id = ?2 AND object_type = "
                                 "?3 AND application_id = ?4 AND autolock = ?5";
  const std::string object_meets =
      "l.object_id = ?2 AND l.object_type = ?3 AND l.application_id = ?4 AND (l.vyr_id <> ?1 OR l.autolock = ?5) AND "
      "(l.lock_type = 'E' OR ?6 = 'E')";
  auto insert = [&](const std::string& name, int inputs, const std::string& own, const std::string& table,
                    const std::string& meets, const std::string& cleanup, const std::string& row) {
    Procedure run = engine_routine(name, inputs, {row});
    const std::string count = "SELECT COUNT(*) FROM vyr." + table + " l WHERE " + meets + " AND " + live;
    const std::string dead = "DELETE FROM vyr." + table + " WHERE " + cleanup + gone;
    return Procedure{run.first, [own, count, dead, body = run.second](vyr::testing::SqlModel& m,
                                                                       const std::string& text, const Values& v) {
                       for (const std::string& step : {own, dead}) {
                         const ScriptedAnswer a = m.answer(step, v, false);
                         if (!a.known || a.fails) return a;
                       }
                       const ScriptedAnswer n = m.answer(count, v, false);
                       if (!n.known || n.fails) return n;
                       if (!n.rows.empty() && n.rows[0][0] != "0") return routine_code_answer(-49);
                       return body(m, text, v);
                     }};
  };
  return {
      insert("insert_state_lock", 4, state_own, "state_locks", state_meets, "1 = 1",
             "INSERT INTO vyr.state_locks (vyr_id, state_id, autolock, lock_type) VALUES (?1, ?2, ?3, ?4)"),
      engine_routine("delete_state_lock", 3, {state_own}, -48),
      engine_routine("delete_user_state_lock", 1, {"DELETE FROM vyr.state_locks WHERE vyr_id = ?1"}),
      insert("insert_table_lock", 3, table_own, "table_locks",
             "l.registration_id = ?2 AND (l.lock_type = 'E' OR ?3 = 'E')", "registration_id = ?2",
             "INSERT INTO vyr.table_locks (vyr_id, registration_id, lock_type) VALUES (?1, ?2, ?3)"),
      engine_routine("delete_table_lock", 2, {table_own}, -48),
      insert("insert_object_lock", 6, object_own, "object_locks", object_meets,
             "object_id = ?2 AND object_type = ?3 AND application_id = ?4",
             "INSERT INTO vyr.object_locks (vyr_id, object_id, object_type, application_id, autolock, lock_type) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
      engine_routine("delete_object_lock", 5, {object_own}, -48),
      engine_routine("delete_user_object_lock", 1, {"DELETE FROM vyr.object_locks WHERE vyr_id = ?1"}),
      engine_routine("delete_user_layer_lock", 1, {"DELETE FROM vyr.layer_locks WHERE vyr_id = ?1"}),
  };
}

// The state routines as their SPL text keeps the state tree (the states table and each
// leaf's lineage rows): insert_state makes a child of ?1 in its lineage ?2 (born closed
// for ?3 = 2), a parent's second child starting a lineage of its own id that copies the
// parent's lineage rows up to the parent, and marks the new state against compression;
// new_edit_state makes a child of any state the caller reads (-20172 for none), closes
// the parent when open and the caller's (any for the administrator), and gives the
// child, owned by ?1, the caller's exclusive lock; open_state and close_state reopen or
// close a state of the caller's. Each answers the routine's values in its order.
inline ScriptedAnswer state_values(std::vector<vyr::odbc::ScriptedColumnDesc> columns,
                                   std::vector<std::string> row, std::vector<bool> nulls) {
  ScriptedAnswer a;
  a.known = true;
  a.columns = std::move(columns);
  a.rows = {std::move(row)};
  a.nulls = {std::move(nulls)};
  return a;
}
// The state's owner check: 0, -20172 for no such state, -20025 for another user's.
inline int state_modifiable(vyr::testing::SqlModel& m, const std::string& state) {
  const ScriptedAnswer o = m.answer("SELECT owner FROM vyr.states WHERE state_id = " + state, {}, false);
  if (!o.known || o.fails || o.rows.empty()) return -20172;
  const std::string user = vyr::testing::lower_text(m.user());
  return user == "vyr" || vyr::testing::lower_text(o.rows[0][0]) == user ? 0 : -20025;
}
// A new state under `parent` in `lineage`: its id, its lineage name (the parent's, or its
// own when the parent has a child in that lineage already), its creation time.
inline ScriptedAnswer state_made(vyr::testing::SqlModel& m, const std::string& owner, const std::string& parent,
                                 const std::string& lineage, bool closed, std::string* id, std::string* name,
                                 std::string* now) {
  ScriptedAnswer a = m.answer("SELECT vyr_timestamp(datetime('now', 'localtime'))", {}, false);
  if (!a.known || a.fails) return a;
  *now = a.rows[0][0];
  m.untracked([&] {
    m.answer("UPDATE vyr_model_sequences SET last = next, next = next + step WHERE schema_ = 'vyr' AND name = "
             "'state_id_generator'",
             {});
    a = m.answer("SELECT last FROM vyr_model_sequences WHERE schema_ = 'vyr' AND name = 'state_id_generator'", {});
  });
  if (!a.known || a.fails || a.rows.empty()) return a;
  *id = a.rows[0][0];
  auto insert = [&](const std::string& in) {
    return m.answer("INSERT INTO vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, "
                    "lineage_name) VALUES (" + *id + ", '" + owner + "', '" + *now + "', " +
                        (closed ? "'" + *now + "'" : std::string("NULL")) + ", " + parent + ", " + in + ")",
                    {}, false);
  };
  *name = lineage;
  a = insert(lineage);
  if (a.known && a.fails && a.native == -268) {
    *name = *id;
    a = insert(*id);
    if (a.known && !a.fails)
      a = m.answer("INSERT INTO vyr.state_lineages (lineage_name, lineage_id) SELECT " + *id +
                       ", lineage_id FROM vyr.state_lineages WHERE lineage_name = " + lineage + " AND lineage_id <= " +
                       parent,
                   {}, false);
  }
  if (!a.known || a.fails) return a;
  return m.answer("INSERT INTO vyr.state_lineages (lineage_name, lineage_id) VALUES (" + *name + ", " + *id + ")", {},
                  false);
}
inline std::vector<Procedure> state_routines() {
  const std::vector<vyr::odbc::ScriptedColumnDesc> code = {{"ret_code", 4, 10, 0, true, ""},
                                                           {"err_msg", -9, 255, 0, true, ""}};
  auto number = [](const vyr::odbc::ScriptedValue& v) { return std::to_string(std::atoll(v.bytes.c_str())); };
  Procedure insert = {routine_pattern("insert_state", 4), [=](vyr::testing::SqlModel& m, const std::string&,
                                                               const Values& v) {
    std::vector<vyr::odbc::ScriptedColumnDesc> columns = code;
    for (const char* c : {"new_state_id", "new_lineage_name"}) columns.push_back({c, -5, 19, 0, true, ""});
    columns.push_back({"creation_time", -9, 255, 0, true, ""});
    if (v.size() < 4) return ScriptedAnswer{};
    std::string id, name, now;
    ScriptedAnswer a = state_made(m, vyr::testing::lower_text(m.user()), number(v[0]), number(v[1]),
                                  number(v[2]) == "2", &id, &name, &now);
    if (!a.known || a.fails) return a;
    a = m.answer("INSERT INTO vyr.state_locks (vyr_id, state_id, autolock, lock_type) VALUES (" + number(v[3]) + ", " +
                     id + ", 'Y', 'M')",
                 {}, false);
    if (!a.known || a.fails) return a;
    return state_values(columns, {"0", "", id, name, now}, {false, true, false, false, false});
  }};
  Procedure edit = {routine_pattern("new_edit_state", 4), [=](vyr::testing::SqlModel& m, const std::string&,
                                                               const Values& v) {
    std::vector<vyr::odbc::ScriptedColumnDesc> columns;
    for (const char* c : {"new_state_id", "new_lineage_name"}) columns.push_back({c, -5, 19, 0, true, ""});
    columns.push_back({"creation_time", -9, 255, 0, true, ""});
    columns.insert(columns.end(), code.begin(), code.end());
    if (v.size() < 4) return ScriptedAnswer{};
    const std::string parent = number(v[1]);
    const int owned = state_modifiable(m, parent);
    if (owned != 0 && owned != -20025)
      return state_values(columns, {"", "", "", std::to_string(owned), ""}, {true, true, true, false, true});
    std::string id, name, now;
    ScriptedAnswer a = state_made(m, vyr::testing::lower_text(v[0].bytes), parent, number(v[2]), false, &id, &name,
                                  &now);
    if (!a.known || a.fails) return a;
    std::vector<std::string> steps;
    if (owned == 0)
      steps.push_back("UPDATE vyr.states SET closing_time = '" + now + "' WHERE state_id = " + parent +
                      " AND closing_time IS NULL");
    steps.push_back("INSERT INTO vyr.state_locks (vyr_id, state_id, autolock, lock_type) VALUES (" + number(v[3]) +
                    ", " + id + ", 'N', 'E')");
    for (const std::string& step : steps) {
      a = m.answer(step, {}, false);
      if (!a.known || a.fails) return a;
    }
    return state_values(columns, {id, name, now, "0", ""}, {false, false, false, false, true});
  }};
  auto switched = [=](const char* routine, bool close) {
    return Procedure{routine_pattern(routine, 1), [=](vyr::testing::SqlModel& m, const std::string&,
                                                       const Values& v) {
      std::vector<vyr::odbc::ScriptedColumnDesc> columns = code;
      if (v.empty()) return ScriptedAnswer{};
      const std::string state = number(v[0]);
      if (int refused = state_modifiable(m, state))
        return state_values(columns, {std::to_string(refused), ""}, {false, true});
      ScriptedAnswer a = m.answer("SELECT vyr_timestamp(datetime('now', 'localtime'))", {}, false);
      if (!a.known || a.fails) return a;
      const std::string now = a.rows[0][0];
      a = m.answer("UPDATE vyr.states SET closing_time = " + (close ? "'" + now + "'" : std::string("NULL")) +
                       " WHERE state_id = " + state,
                   {}, false);
      if (!a.known || a.fails) return a;
      return state_values(columns, {"0", now}, {false, false});
    }};
  };
  return {insert, edit, switched("close_state", true), switched("open_state", false)};
}

// The version routines as their SPL text keeps the versions table: insert_version
// writes a version (name rule 1 numbers the name on until it is free, 2 refuses a taken
// one, -20177), answering the name written; change_version_state moves a version from
// the state ?2 to ?3 only while it still is on ?2 (-20174, -20126 for no such version);
// flag_mvtable_modified marks a table modified in a state (once); ins_last_lineage_mod
// stamps a lineage as update_last_modified stamps a table, and forgets stamps older
// than two days.
// "owner.name" or a bare name (the caller's), as the routines parse a version's name.
inline std::pair<std::string, std::string> version_parts(vyr::testing::SqlModel& m, const std::string& text) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return {vyr::testing::lower_text(m.user()), text};
  std::string owner = text.substr(0, dot);
  if (const size_t colon = owner.find(':'); colon != std::string::npos) owner = owner.substr(colon + 1);
  return {vyr::testing::lower_text(owner), text.substr(dot + 1)};
}
inline std::vector<Procedure> version_routines() {
  const std::vector<vyr::odbc::ScriptedColumnDesc> code = {{"ret_code", 4, 10, 0, true, ""},
                                                           {"err_msg", -9, 255, 0, true, ""}};
  Procedure insert = {routine_pattern("insert_version", 10), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                  const Values& v) {
    std::vector<vyr::odbc::ScriptedColumnDesc> columns = code;
    columns.push_back({"new_version_name", -9, 128, 0, true, ""});
    if (v.size() < 10) return ScriptedAnswer{};
    std::string given = v[0].bytes;
    while (!given.empty() && given.back() == ' ') given.pop_back();
    const bool numbered = std::atoi(v[9].bytes.c_str()) == 1;
    std::string name = given;
    for (int suffix = 1;; ++suffix) {
      Values with = v;
      with[0].bytes = name;
      with[0].null = false;
      const ScriptedAnswer a = m.answer(
          "INSERT INTO vyr.versions (name, owner, version_id, status, state_id, description, parent_name, "
          "parent_owner, parent_version_id, creation_time) VALUES (?1, ?2, ?4, ?3, ?5, ?6, ?7, ?8, ?9, "
          "vyr_timestamp(datetime('now', 'localtime')))",
          with, false);
      if (!a.known) return a;
      if (!a.fails) return state_values(columns, {"0", "", name}, {false, true, false});
      // Only a taken name is numbered on; any other refusal is the routine's answer.
      if (a.native != -268 || a.message.find("versions.name") == std::string::npos)
        return state_values(columns, {std::to_string(a.native ? a.native : -1), a.message, ""}, {false, false, true});
      name = given + std::to_string(suffix);
      if (!numbered || name.size() > 64)
        return state_values(columns, {"-20177", "Version ( " + given + " ) already exists.", ""}, {false, false, true});
    }
  }};
  Procedure change = {routine_pattern("change_version_state", 3), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                       const Values& v) {
    if (v.size() < 3) return ScriptedAnswer{};
    const auto [owner, name] = version_parts(m, v[0].bytes);
    Values with = v;
    with[0].bytes = owner;
    with.push_back(v[0]);
    with.back().bytes = name;
    const ScriptedAnswer a =
        m.answer("UPDATE vyr.versions SET state_id = ?3 WHERE owner = ?1 AND name = ?4 AND state_id = ?2", with, false);
    if (!a.known || a.fails) return a;
    if (a.row_count > 0) return state_values(code, {"0", ""}, {false, true});
    const ScriptedAnswer found = m.answer("SELECT COUNT(*) FROM vyr.versions WHERE owner = ?1 AND name = ?4", with, false);
    if (!found.known || found.fails) return found;
    const bool none = found.rows.empty() || found.rows[0][0] == "0";
    return state_values(code, {none ? "-20126" : "-20174", "Version ( " + v[0].bytes + " ) " +
                                                              (none ? "does not exist." : "is no longer its state.")},
                        {false, false});
  }};
  Procedure flag = {routine_pattern("flag_mvtable_modified", 2), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                      const Values& v) {
    const ScriptedAnswer a = m.answer(
        "INSERT INTO vyr.mvtables_modified (state_id, registration_id) SELECT ?2, ?1 WHERE NOT EXISTS (SELECT 1 FROM "
        "vyr.mvtables_modified WHERE state_id = ?2 AND registration_id = ?1)",
        v, false);
    if (!a.known || a.fails) return a;
    return state_values(code, {"0", ""}, {false, true});
  }};
  return {insert, change, flag,
          engine_routine("ins_last_lineage_mod", 2,
                         {"UPDATE vyr.lineages_modified SET time_last_modified = CASE WHEN time_last_modified >= ?2 "
                          "THEN datetime(time_last_modified, '+1 second') ELSE ?2 END WHERE lineage_name = ?1",
                          "INSERT INTO vyr.lineages_modified (lineage_name, time_last_modified) SELECT ?1, ?2 WHERE "
                          "NOT EXISTS (SELECT 1 FROM vyr.lineages_modified WHERE lineage_name = ?1)",
                          "DELETE FROM vyr.lineages_modified WHERE julianday(date('now', 'localtime')) - "
                          "julianday(time_last_modified) > 2"})};
}

// ifxvq: the routines of a save to base and a trim as their SPL texts keep the tables.
// vyr_del_mvmod_base_save forgets the listed registrations' marks for the lineage's states
// above the base state up to the high one; trim_state_lineage, called twice, moves the
// high state onto the low state's parent with its lineage name negated, then turns it
// positive again (for the base state: the high state's children onto the base state, the
// high state gone with its marks and lineage row).
inline std::vector<Procedure> save_trim_routines() {
  const std::vector<vyr::odbc::ScriptedColumnDesc> code = {{"ret_code", 4, 10, 0, true, ""},
                                                           {"err_msg", -9, 255, 0, true, ""}};
  auto answer = [code](int rc, const std::string& message) {
    return state_values(code, {std::to_string(rc), message}, {false, rc == 0});
  };
  auto number = [](const vyr::odbc::ScriptedValue& v) { return std::to_string(std::atoll(v.bytes.c_str())); };
  Procedure marks = {routine_pattern("vyr_del_mvmod_base_save", 3), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                         const Values& v) {
    if (v.size() < 3) return ScriptedAnswer{};
    static const std::regex id(R"(-?\d+)");
    std::string ids;
    for (auto it = std::sregex_iterator(v[0].bytes.begin(), v[0].bytes.end(), id); it != std::sregex_iterator(); ++it)
      ids += (ids.empty() ? "" : ",") + it->str();
    if (ids.empty()) return answer(0, "");
    const ScriptedAnswer a = m.answer("DELETE FROM vyr.mvtables_modified WHERE registration_id IN (" + ids +
                                          ") AND state_id IN (SELECT lineage_id FROM vyr.state_lineages WHERE "
                                          "lineage_name = " + number(v[2]) + " AND lineage_id > 0 AND lineage_id <= " +
                                          number(v[1]) + ")",
                                      {}, false);
    if (!a.known || a.fails) return a;
    return answer(0, "");
  }};
  Procedure trim = {routine_pattern("trim_state_lineage", 2), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                   const Values& v) {
    if (v.size() < 2) return ScriptedAnswer{};
    const long long high = std::atoll(v[0].bytes.c_str()), low = std::atoll(v[1].bytes.c_str());
    auto run = [&](const std::vector<std::string>& steps) {
      for (const std::string& step : steps) {
        const ScriptedAnswer a = m.answer(step, {}, false);
        if (!a.known || a.fails) return a;
      }
      return answer(0, "");
    };
    if (low == 0 && high < 0) return run({"UPDATE vyr.states SET lineage_name = lineage_name * -1 WHERE lineage_name < 0"});
    if (low < 0 && high < 0)
      return run({"UPDATE vyr.states SET lineage_name = lineage_name * -1 WHERE state_id = " + std::to_string(-high)});
    const std::string h = std::to_string(high);
    if (int refused = state_modifiable(m, h)) return answer(refused, "");
    if (low == 0)
      return run({"DELETE FROM vyr.mvtables_modified WHERE state_id = " + h,
                  "DELETE FROM vyr.state_lineages WHERE lineage_id = " + h,
                  "INSERT INTO vyr.state_lineages (lineage_name, lineage_id) SELECT 0, 0 WHERE NOT EXISTS (SELECT 1 "
                  "FROM vyr.state_lineages WHERE lineage_name = 0 AND lineage_id = 0)",
                  "UPDATE vyr.states SET parent_state_id = 0, owner = 'vyr', closing_time = "
                  "vyr_timestamp(datetime('now', 'localtime')), lineage_name = 0 WHERE state_id = 0",
                  "UPDATE vyr.states SET lineage_name = lineage_name * -1 WHERE parent_state_id = " + h,
                  "UPDATE vyr.states SET parent_state_id = 0 WHERE parent_state_id = " + h,
                  "UPDATE vyr.versions SET state_id = 0 WHERE state_id = " + h,
                  "DELETE FROM vyr.states WHERE state_id = " + h});
    return run({"UPDATE vyr.states SET parent_state_id = (SELECT parent_state_id FROM vyr.states WHERE state_id = " +
                    std::to_string(low) + "), lineage_name = lineage_name * -1 WHERE state_id = " + h});
  }};
  return {marks, trim};
}

// delete_version: a version of the caller's (any for the administrator but vyr's DEFAULT,
// -20025) without children (-20285), -20126 for none; delete_state: the listed states,
// each the caller's (any for the administrator; the first refusal deletes nothing),
// highest first and never the base state, with their lineage rows, modified marks and
// automatic exclusive locks. Each answers its code and message.
inline std::vector<Procedure> deleting_routines() {
  const std::vector<vyr::odbc::ScriptedColumnDesc> code = {{"ret_code", 4, 10, 0, true, ""},
                                                           {"err_msg", -9, 255, 0, true, ""}};
  auto answer = [code](int rc, const std::string& message) {
    return state_values(code, {std::to_string(rc), message}, {false, rc == 0});
  };
  Procedure version = {routine_pattern("delete_version", 1), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                   const Values& v) {
    if (v.empty() || v[0].null) return answer(-20066, "Version name cannot be NULL.");
    const auto [owner, name] = version_parts(m, v[0].bytes);
    Values with = v;
    with[0].bytes = owner;
    with.push_back(v[0]);
    with.back().bytes = name;
    const std::string user = vyr::testing::lower_text(m.user());
    if (owner == "vyr" && name == "DEFAULT") return answer(-20025, "The default version may not be deleted or renamed.");
    if (user != "vyr" && user != owner) return answer(-20025, "Not a DBA or the owner of the specified version.");
    ScriptedAnswer a = m.answer("SELECT COUNT(*) FROM vyr.versions WHERE owner = ?1 AND name = ?2", with, false);
    if (!a.known || a.fails) return a;
    if (a.rows.empty() || a.rows[0][0] == "0") return answer(-20126, "Version ( " + v[0].bytes + " ) does not exist.");
    a = m.answer("SELECT COUNT(*) FROM vyr.versions WHERE parent_owner = ?1 AND parent_name = ?2", with, false);
    if (!a.known || a.fails) return a;
    if (!a.rows.empty() && a.rows[0][0] != "0") return answer(-20285, "Version cannot be deleted as it has children");
    a = m.answer("DELETE FROM vyr.versions WHERE owner = ?1 AND name = ?2", with, false);
    if (!a.known || a.fails) return a;
    return answer(0, "");
  }};
  Procedure states = {R"(^\s*EXECUTE\s+FUNCTION\s+(?:\w+:)?vyr\.delete_state\s*\(\s*'LIST\s*\{[\d,\s]*\}'\s*\)\s*$)",
                      [=](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex id(R"(\d+)");
    const std::string list = text.substr(text.find('{'), text.find('}') - text.find('{'));
    std::vector<long long> ids;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), id); it != std::sregex_iterator(); ++it)
      ids.push_back(std::atoll(it->str().c_str()));
    for (long long s : ids)
      if (int refused = state_modifiable(m, std::to_string(s))) return answer(refused, "");
    std::sort(ids.rbegin(), ids.rend());
    for (long long s : ids) {
      if (s == 0) continue;
      const std::string n = std::to_string(s);
      for (const std::string& step :
           {"DELETE FROM vyr.state_lineages WHERE lineage_id = " + n, "DELETE FROM vyr.mvtables_modified WHERE state_id = " + n,
            "DELETE FROM vyr.state_locks WHERE state_id = " + n + " AND autolock = 'Y' AND lock_type = 'E'",
            "DELETE FROM vyr.states WHERE state_id = " + n}) {
        const ScriptedAnswer a = m.answer(step, {}, false);
        if (!a.known || a.fails) return a;
      }
    }
    return answer(0, "");
  }};
  // range_delete_ok: the chain from ?1 down its only children to ?2, each state of it of
  // the caller's (any for the administrator), none with a second child or a version on
  // it, and the end without children; the start is left before the end is looked for.
  Procedure range = {routine_pattern("range_delete_ok", 2), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                 const Values& v) {
    if (v.size() < 2) return ScriptedAnswer{};
    const std::string start = std::to_string(std::atoll(v[0].bytes.c_str()));
    const std::string end = std::to_string(std::atoll(v[1].bytes.c_str()));
    auto count = [&](const std::string& sql, int64_t* n) {
      const ScriptedAnswer a = m.answer(sql, {}, false);
      *n = a.known && !a.fails && !a.rows.empty() ? std::atoll(a.rows[0][0].c_str()) : -1;
      return a;
    };
    int64_t n = 0;
    if (ScriptedAnswer a = count("SELECT COUNT(*) FROM vyr.states WHERE state_id = " + start, &n); n < 0) return a;
    if (n == 0) return answer(-20172, "Start state ( " + start + " ) does not exist.");
    const std::string user = vyr::testing::lower_text(m.user());
    for (std::string state = start;;) {
      const std::string children = "FROM vyr.states WHERE parent_state_id = " + state + " AND state_id <> " + state;
      if (ScriptedAnswer a = count("SELECT COUNT(*) " + children, &n); n < 0) return a;
      if (n > 1) return answer(-20175, "State ( " + state + " ) in range has too many children.");
      if (state == end && n > 0) return answer(-20175, "End state ( " + state + " ) may not have children.");
      if (user != "vyr" && state_modifiable(m, state) != 0) return answer(-20025, "Not owner of state ( " + state + " ) .");
      int64_t used = 0;
      if (ScriptedAnswer a = count("SELECT COUNT(*) FROM vyr.versions WHERE state_id = " + state, &used); used < 0)
        return a;
      if (used > 0) return answer(-20179, "State ( " + state + " ) is used by a version.");
      if (state == end && state != start) return answer(0, "");
      if (n == 0) return answer(-20172, "End state ( " + end + " ) not found.");
      const ScriptedAnswer child = m.answer("SELECT state_id " + children, {}, false);
      if (!child.known || child.fails || child.rows.empty()) return child;
      state = child.rows[0][0];
    }
  }};
  // ifxroad4: rename_version: the owner's (?1) version ?2 named ?3, its children's parent
  // name with it; the owner check as delete_version's, a taken name -20177.
  Procedure rename = {routine_pattern("rename_version", 3), [=](vyr::testing::SqlModel& m, const std::string&,
                                                                 const Values& v) {
    if (v.size() < 3 || v[1].null || v[2].null) return answer(-20066, "Version name cannot be NULL.");
    Values with = v;
    with[0].bytes = vyr::testing::lower_text(v[0].bytes);
    with[1].bytes = version_parts(m, v[1].bytes).second;
    const std::string user = vyr::testing::lower_text(m.user());
    if (with[0].bytes == "vyr" && with[1].bytes == "DEFAULT")
      return answer(-20025, "The default version may not be deleted or renamed.");
    if (user != "vyr" && user != with[0].bytes) return answer(-20025, "Not a DBA or the owner of the specified version.");
    ScriptedAnswer a = m.answer("SELECT COUNT(*) FROM vyr.versions WHERE owner = ?1 AND name = ?2", with, false);
    if (!a.known || a.fails) return a;
    if (a.rows.empty() || a.rows[0][0] == "0") return answer(-20126, "Version ( " + v[1].bytes + " ) does not exist.");
    a = m.answer("SELECT COUNT(*) FROM vyr.versions WHERE owner = ?1 AND name = ?3", with, false);
    if (!a.known || a.fails) return a;
    if (!a.rows.empty() && a.rows[0][0] != "0")
      return answer(-20177, "A version named ( " + v[2].bytes + " ) already exists.");
    for (const char* step : {"UPDATE vyr.versions SET name = ?3 WHERE owner = ?1 AND name = ?2",
                             "UPDATE vyr.versions SET parent_name = ?3 WHERE parent_owner = ?1 AND parent_name = ?2"}) {
      a = m.answer(step, with, false);
      if (!a.known || a.fails) return a;
    }
    return answer(0, "");
  }};
  return {version, states, range, rename};
}

// A system table's change stamp, as the engine's update_last_modified keeps it: the time
// given, or one second past the stamp recorded when that is not earlier; the stamp
// recorded is the answer.
inline Procedure update_last_modified() {
  return {routine_pattern("update_last_modified", 2),
          [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            for (const char* step :
                 {"UPDATE vyr.tables_modified SET time_last_modified = CASE WHEN time_last_modified >= ?2 THEN "
                  "datetime(time_last_modified, '+1 second') ELSE ?2 END WHERE table_name = ?1",
                  "INSERT INTO vyr.tables_modified (table_name, time_last_modified) SELECT ?1, ?2 WHERE NOT EXISTS "
                  "(SELECT 1 FROM vyr.tables_modified WHERE table_name = ?1)"}) {
              const ScriptedAnswer a = m.answer(step, v, false);
              if (!a.known || a.fails) return a;
            }
            return m.answer("SELECT vyr_timestamp(time_last_modified) FROM vyr.tables_modified WHERE table_name = ?1",
                            v, false);
          }};
}

// A table's indexes as the build reads them from the catalogue (sysindices over the key
// positions, the R-tree indexes by their operator class), answered from the indexes
// SQLite keeps of the owner's table: each key column in its order, by index name. The
// model makes no R-tree indexes, so none are listed.
inline std::vector<vyr::odbc::ScriptedColumnDesc> table_index_columns() {
  return {{"idx_name", -9, 128, 0, false, ""}, {"col_name", -9, 128, 0, false, ""}, {"is_unique", 4, 10, 0, false, ""},
          {"is_descending", 4, 10, 0, false, ""}, {"(constant)", 4, 10, 0, false, ""}};
}
inline Procedure table_indexes() {
  return {R"(^\s*SELECT\s+idx_name,\s*col_name,\s*is_unique,\s*is_descending,\s*0\s+FROM\s*\(\s*SELECT\s+si\.idxname\b[\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a = m.answer(
                "SELECT il.name AS idx_name, ix.name AS col_name, il.\"unique\" AS is_unique, ix.\"desc\" AS "
                "is_descending, 0 AS kind FROM pragma_index_list(lower(?2), lower(?1)) il, pragma_index_xinfo(il.name, "
                "lower(?1)) ix WHERE ix.key = 1 ORDER BY il.name, ix.seqno",
                v, false);
            // The catalogue's columns as the driver describes them.
            if (a.known && !a.fails) a.columns = table_index_columns();
            return a;
          }};
}

// A table's B-tree indexes key part by key part as the multiversion switch reads them
// (sysindices over the key positions, ?1 the owner, ?2 the table): each index's name, 'U'
// unique or 'D', the column and its place from 0, by name and place. The R-tree indexes
// the model makes over a spatial column are not B-trees.
inline std::vector<vyr::odbc::ScriptedColumnDesc> btree_index_part_columns() {
  return {{"idxname", -9, 128, 0, false, ""}, {"idxtype", -9, 1, 0, false, ""}, {"colname", -9, 128, 0, false, ""},
          {"indexpart", 4, 10, 0, false, ""}};
}
inline Procedure btree_index_parts() {
  return {R"(^\s*SELECT\s+si\.idxname,\s*si\.idxtype,\s*sc\.colname,\s*i\.indexpart\s+FROM\b[\s\S]*\bsysindices\b[\s\S]*$)",
          [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
            ScriptedAnswer a = m.answer(
                "SELECT il.name, CASE il.\"unique\" WHEN 1 THEN 'U' ELSE 'D' END, ix.name, ix.seqno FROM "
                "pragma_index_list(lower(?2), lower(?1)) il, pragma_index_xinfo(il.name, lower(?1)) ix, "
                "pragma_table_info(lower(?2), lower(?1)) c WHERE ix.key = 1 AND c.name = ix.name AND lower(c.type) NOT "
                "LIKE 'st\\_%' ESCAPE '\\' AND il.name NOT LIKE 'sqlite%' ORDER BY 1, 4",
                v, false);
            // The catalogue's columns as the driver describes them.
            if (a.known && !a.fails) a.columns = btree_index_part_columns();
            return a;
          }};
}

// Informix's outer join of its own form (FROM a, b, OUTER c x WHERE ...) as the
// standard's: each subservient table, plain or derived, joins the dominant ones with
// every condition of the WHERE clause that names it (its join, as Informix reads them),
// the others staying the query's filters. Literals are off the text by now.
namespace outer_join {

inline bool word_at(const std::string& s, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (at + n > s.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
  const bool before = at == 0 || !vyr::testing::word_char(s[at - 1]);
  const bool after = at + n == s.size() || !vyr::testing::word_char(s[at + n]);
  return before && after;
}

// Where the clause that starts at `from` ends: its group's closing parenthesis, the
// text's end, or one of `stops` at its own depth.
inline size_t clause_end(const std::string& s, size_t from, const std::vector<const char*>& stops) {
  int depth = 0;
  for (size_t i = from; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    else if (s[i] == ')' && --depth < 0) return i;
    else if (depth == 0)
      for (const char* w : stops)
        if (word_at(s, i, w)) return i;
  }
  return s.size();
}

inline std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The parts of `s` between the separators at its own depth: commas, or the word AND
// (not the one of a BETWEEN).
inline std::vector<std::string> split(const std::string& s, bool on_and) {
  std::vector<std::string> parts;
  int depth = 0;
  bool between = false;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    else if (s[i] == ')') --depth;
    else if (depth == 0 && !on_and && s[i] == ',') {
      parts.push_back(trimmed(s.substr(start, i - start)));
      start = i + 1;
    } else if (depth == 0 && on_and && word_at(s, i, "between")) {
      between = true;
    } else if (depth == 0 && on_and && word_at(s, i, "and")) {
      if (between) {
        between = false;
        continue;
      }
      parts.push_back(trimmed(s.substr(start, i - start)));
      start = i + 3;
    }
  }
  parts.push_back(trimmed(s.substr(start)));
  return parts;
}

// A condition wrapped whole in one pair of parentheses, without them.
inline std::string unwrapped(std::string c) {
  while (c.size() > 1 && c.front() == '(' && c.back() == ')') {
    int depth = 0;
    size_t i = 0;
    for (; i < c.size(); ++i) {
      if (c[i] == '(') ++depth;
      else if (c[i] == ')' && --depth == 0) break;
    }
    if (i != c.size() - 1) break;
    c = trimmed(c.substr(1, c.size() - 2));
  }
  return c;
}

inline bool names(const std::string& condition, const std::string& alias) {
  const std::string lower = vyr::testing::lower_text(condition), a = vyr::testing::lower_text(alias) + ".";
  for (size_t at = lower.find(a); at != std::string::npos; at = lower.find(a, at + 1))
    if (at == 0 || !vyr::testing::word_char(lower[at - 1])) return true;
  return false;
}

// One FROM clause holding an outer table rewritten; false when there is none left.
inline bool rewrite_one(std::string& s) {
  static const std::regex outer(R"(,\s*OUTER\b)", std::regex::icase);
  std::smatch m;
  for (auto it = s.cbegin(); std::regex_search(it, s.cend(), m, outer); it = m[0].second) {
    const size_t comma = size_t(m[0].first - s.cbegin());
    // The FROM of the clause, at the comma's depth.
    size_t from = std::string::npos;
    int depth = 0;
    for (size_t i = comma; i-- > 0;) {
      if (s[i] == ')') ++depth;
      else if (s[i] == '(' && --depth < 0) break;
      else if (depth == 0 && word_at(s, i, "from")) {
        from = i;
        break;
      }
    }
    if (from == std::string::npos) continue;
    const size_t items_at = from + 4;
    const size_t items_end = clause_end(s, items_at, {"where", "group", "order", "having", "union"});
    size_t where_end = items_end;
    std::vector<std::string> conditions;
    if (items_end < s.size() && word_at(s, items_end, "where")) {
      where_end = clause_end(s, items_end + 5, {"group", "order", "having", "union"});
      for (const std::string& c : split(unwrapped(trimmed(s.substr(items_end + 5, where_end - items_end - 5))), true))
        if (!c.empty()) conditions.push_back(c);
    }
    std::vector<std::string> dominant, joins;
    for (const std::string& item : split(s.substr(items_at, items_end - items_at), false)) {
      if (!word_at(item, 0, "outer")) {
        dominant.push_back(item);
        continue;
      }
      const std::string source = trimmed(item.substr(5));
      size_t name = source.size();
      while (name > 0 && vyr::testing::word_char(source[name - 1])) --name;
      const std::string alias = source.substr(name);
      std::vector<std::string> on, rest;
      for (const std::string& c : conditions) (names(c, alias) ? on : rest).push_back(c);
      conditions = rest;
      std::string join = "LEFT OUTER JOIN " + source + " ON ";
      for (size_t k = 0; k < on.size(); ++k) join += (k ? " AND " : "") + on[k];
      if (on.empty()) join += "1 = 1";
      joins.push_back(join);
    }
    std::string clause = "FROM ";
    for (size_t k = 0; k < dominant.size(); ++k) clause += (k ? ", " : "") + dominant[k];
    for (const std::string& j : joins) clause += " " + j;
    if (!conditions.empty()) {
      clause += " WHERE ";
      for (size_t k = 0; k < conditions.size(); ++k) clause += (k ? " AND " : "") + conditions[k];
    }
    s.replace(from, where_end - from, clause + " ");
    return true;
  }
  return false;
}

inline std::string joins(const std::string& sql) {
  std::string s = sql;
  for (int n = 0; n < 16 && rewrite_one(s); ++n) {
  }
  return s;
}

}  // namespace outer_join
// SPL routines and a view's INSTEAD OF triggers, whose bodies SQLite cannot run: each
// text is kept under its owner and name (in the open transaction, as Informix's DDL is),
// a name made twice refused as Informix refuses it (-673 a routine, -605 a trigger), a
// trigger on no view of its owner -206; DROP PROCEDURE of none is -674, and a dropped
// view takes its triggers along.
inline ScriptedAnswer ifx_refusal(const char* state, int native, const std::string& message) {
  ScriptedAnswer a;
  a.known = a.fails = true;
  a.sqlstate = state;
  a.native = native;
  a.message = "[Informix][Informix ODBC Driver][Informix]" + message;
  return a;
}
inline Values spl_key(const std::string& kind, const std::string& owner, const std::string& name) {
  Values key(3);
  for (auto& k : key) k.c_type = SQL_C_CHAR;
  key[0].bytes = kind;
  key[1].bytes = vyr::testing::lower_text(owner);
  key[2].bytes = vyr::testing::lower_text(name);
  return key;
}
inline bool spl_held(vyr::testing::SqlModel& m, const Values& key) {
  const ScriptedAnswer a = m.answer("SELECT 1 FROM vyr.vyr_model_spl WHERE kind = ?1 AND owner = ?2 AND name = ?3", key, false);
  return a.known && !a.fails && !a.rows.empty();
}
// The items of a list at its outer level (commas inside parentheses kept).
inline std::vector<std::string> outer_items(const std::string& list) {
  std::vector<std::string> items;
  int depth = 0;
  std::string item;
  for (char c : list) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.push_back(item);
      item.clear();
      continue;
    }
    item += c;
  }
  if (!item.empty()) items.push_back(item);
  return items;
}
// A view's INSTEAD OF trigger played by the model: the statements of the procedure it
// executes (each UPDATE and INSERT, a LET's value written where its variable is read,
// the procedure's parameters read from the trigger's arguments) as an INSTEAD OF trigger
// of SQLite's on the view. A procedure that decides more than the row id it stores (an
// IF or a call besides that) is not played: a write through its view stays refused, as
// SQLite refuses one. A row id left NULL would take the registration's id routine, which
// the model does not run: the write then stores the NULL, which the table refuses.
inline ScriptedAnswer played_trigger(vyr::testing::SqlModel& m, const std::string& text) {
  ScriptedAnswer none;
  none.known = true;
  static const std::regex head(
      R"re(^\s*CREATE\s+TRIGGER\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\s+INSTEAD\s+OF\s+(\w+)\s+ON\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\b[\s\S]*?EXECUTE\s+PROCEDURE\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\s*\(([^()]*)\))re",
      std::regex::icase);
  std::smatch g;
  if (!std::regex_search(text, g, head)) return none;
  const ScriptedAnswer body = m.answer("SELECT body FROM vyr.vyr_model_spl WHERE kind = 'P' AND owner = ?2 AND name = ?3",
                                       spl_key("P", g[6].str(), g[7].str()), false);
  if (!body.known || body.fails || body.rows.empty()) return none;
  std::string routine = body.rows[0][0];
  static const std::regex comment(R"(/\*[\s\S]*?\*/)");
  routine = std::regex_replace(routine, comment, " ");
  // The parameters: the names of the outer list after the routine's name.
  const size_t open = routine.find('(');
  size_t close = open;
  for (int depth = 0; close < routine.size(); ++close) {
    if (routine[close] == '(') ++depth;
    if (routine[close] == ')' && --depth == 0) break;
  }
  std::vector<std::pair<std::string, std::string>> words;  // word -> its SQLite expression
  const std::vector<std::string> params = outer_items(routine.substr(open + 1, close - open - 1));
  const std::vector<std::string> args = outer_items(g[8].str());
  if (params.size() != args.size()) return none;
  static const std::regex first_word(R"(^\s*(\w+))");
  static const std::regex argument(R"(^\s*(new|old)\s*\.\s*(\w+)\s*$)", std::regex::icase);
  for (size_t i = 0; i < params.size(); ++i) {
    std::smatch p, a;
    if (!std::regex_search(params[i], p, first_word) || !std::regex_match(args[i], a, argument)) return none;
    words.push_back({p[1].str(), std::string(vyr::testing::lower_text(a[1].str()) == "new" ? "NEW." : "OLD.") + a[2].str()});
  }
  std::string rest = routine.substr(close + 1);
  // The row id given, or the one the routine would draw: the one given.
  static const std::regex given(
      R"(\bIF\s+(\w+)\s+IS\s+NOT\s+NULL\s+THEN\s+LET\s+(\w+)\s*=\s*\1\s*;\s*ELSE\b[\s\S]*?\bEND\s+IF\s*;)",
      std::regex::icase);
  rest = std::regex_replace(rest, given, "LET $2 = $1 ;");
  static const std::regex deciding(R"(\b(?:IF|EXECUTE|FOREACH|WHILE|CALL)\b)", std::regex::icase);
  if (std::regex_search(rest, deciding)) return none;
  static const std::regex let(R"(\bLET\s+(\w+)\s*=\s*([^;]*);)", std::regex::icase);
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), let); it != std::sregex_iterator(); ++it)
    words.push_back({(*it)[1].str(), "(" + (*it)[2].str() + ")"});
  static const std::regex statement(R"(\b((?:UPDATE|INSERT\s+INTO)\s[^;]*);)", std::regex::icase);
  static const std::regex target(R"(^((?:UPDATE|INSERT\s+INTO)\s+)(?:\w+:)?['"]?\w+['"]?\.(\w+))", std::regex::icase);
  std::string played;
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), statement); it != std::sregex_iterator(); ++it) {
    std::string one = (*it)[1].str();
    // LET values first (they may read parameters), then the parameters.
    for (int round = 0; round < 2; ++round)
      for (size_t w = 0; w < words.size(); ++w) {
        const bool is_param = w < params.size();
        if ((round == 0) == is_param) continue;
        one = std::regex_replace(one, std::regex("\\b" + words[w].first + "\\b", std::regex::icase), words[w].second);
      }
    one = std::regex_replace(m.rewritten(one), target, "$1$2");
    played += one + "; ";
  }
  if (played.empty()) return none;
  const std::string schema = vyr::testing::lower_text(g[4].str());
  return m.answer("CREATE TRIGGER " + schema + "." + g[2].str() + "_vyr_played INSTEAD OF " + g[3].str() + " ON " +
                      g[5].str() + " FOR EACH ROW BEGIN " + played + "END",
                  {}, false);
}

inline std::vector<Procedure> spl_objects() {
  auto routine = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex head(R"re(^\s*CREATE\s+(?:PROCEDURE|FUNCTION)\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\s*\()re",
                                 std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, head);
    Values key = spl_key("P", g[1].str(), g[2].str());
    if (spl_held(m, key))
      return ifx_refusal("42000", -673, "Function (" + vyr::testing::lower_text(g[2].str()) + ") already exists in database.");
    key.resize(4);
    key[3].c_type = SQL_C_CHAR;
    key[3].bytes = text;
    return m.answer("INSERT INTO vyr.vyr_model_spl (kind, owner, name, body) VALUES (?1, ?2, ?3, ?4)", key, false);
  };
  auto routine_dropped = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex head(R"re(^\s*DROP\s+(?:PROCEDURE|FUNCTION)\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\s*$)re",
                                 std::regex::icase);
    std::smatch g;
    std::regex_match(text, g, head);
    const Values key = spl_key("P", g[1].str(), g[2].str());
    if (!spl_held(m, key))
      return ifx_refusal("42000", -674, "Routine (" + vyr::testing::lower_text(g[2].str()) + ") can not be resolved.");
    return m.answer("DELETE FROM vyr.vyr_model_spl WHERE kind = ?1 AND owner = ?2 AND name = ?3", key, false);
  };
  auto trigger = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex head(
        R"re(^\s*CREATE\s+TRIGGER\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\s+INSTEAD\s+OF\s+(\w+)\s+ON\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\b)re",
        std::regex::icase);
    std::smatch g;
    std::regex_search(text, g, head);
    Values key = spl_key("T", g[1].str(), g[2].str());
    if (spl_held(m, key))
      return ifx_refusal("42000", -605, "Trigger (" + vyr::testing::lower_text(g[2].str()) + ") already exists.");
    const std::string schema = vyr::testing::lower_text(g[4].str());
    const ScriptedAnswer view = m.answer("SELECT 1 FROM " + schema + ".sqlite_master WHERE type = 'view' AND lower(name) = lower('" +
                                             g[5].str() + "')",
                                         {}, false);
    if (!view.known || view.fails || view.rows.empty())
      return ifx_refusal("42S02", -206, "The specified table (" + vyr::testing::lower_text(g[5].str()) +
                                            ") is not in the database.");
    key.resize(6);
    for (auto& k : key) k.c_type = SQL_C_CHAR;
    key[3].bytes = vyr::testing::lower_text(g[5].str());
    key[4].bytes = vyr::testing::lower_text(g[3].str());
    key[5].bytes = text;
    const ScriptedAnswer kept = m.answer(
        "INSERT INTO vyr.vyr_model_spl (kind, owner, name, on_view, event, body) VALUES (?1, ?2, ?3, ?4, ?5, ?6)", key, false);
    if (!kept.known || kept.fails) return kept;
    const ScriptedAnswer played = played_trigger(m, text);
    return played.known && !played.fails ? kept : played;
  };
  auto view_dropped = [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex head(R"re(^\s*DROP\s+VIEW\s+(?:\w+:)?['"]?(\w+)['"]?\.(\w+)\s*$)re", std::regex::icase);
    std::smatch g;
    std::regex_match(text, g, head);
    ScriptedAnswer a = m.answer(m.rewritten(text), v, true);
    if (!a.known || a.fails) return a;
    Values key = spl_key("T", g[1].str(), g[2].str());
    const ScriptedAnswer gone =
        m.answer("DELETE FROM vyr.vyr_model_spl WHERE kind = ?1 AND owner = ?2 AND on_view = ?3", key, false);
    return gone.known && gone.fails ? gone : a;
  };
  return {{R"re(^\s*CREATE\s+(?:PROCEDURE|FUNCTION)\s+(?:\w+:)?['"]?\w+['"]?\.\w+\s*\([\s\S]*$)re", routine},
          {R"re(^\s*DROP\s+(?:PROCEDURE|FUNCTION)\s+(?:\w+:)?['"]?\w+['"]?\.\w+\s*$)re", routine_dropped},
          {R"re(^\s*CREATE\s+TRIGGER\s+(?:\w+:)?['"]?\w+['"]?\.\w+\s+INSTEAD\s+OF\s+\w+\s+ON\s+[\s\S]*$)re", trigger},
          {R"re(^\s*DROP\s+VIEW\s+(?:\w+:)?['"]?\w+['"]?\.\w+\s*$)re", view_dropped}};
}

// ifxarch: what archiving a table in place sends beside the forms above. Several
// columns added, defined anew or dropped by one ALTER TABLE (each in turn: a default of
// the clock is the moment they are added, which SQLite takes only as a constant; a
// column dropped that is not there -217); a sequence dropped (-8300 for none); the rows
// numbered from a sequence by one UPDATE (<sequence>.NEXTVAL, in the rows' order, the
// sequence moved on past them); a unique constraint named after it kept as a unique
// index of its name, dropped by that name.
inline std::vector<Procedure> in_place_archiving() {
  static const std::string table = R"re((?:\w+:)?(?:['"]?\w+['"]?\.)?\w+)re";
  auto each_item = [](const char* verb) {
    return [verb](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
      static const std::regex head(R"re(^\s*ALTER\s+TABLE\s+((?:\w+:)?(?:['"]?\w+['"]?\.)?\w+)\s+\w+\s*\(([\s\S]*)\)\s*$)re",
                                   std::regex::icase);
      static const std::regex clock(R"(\bDEFAULT\s+CURRENT(?:\s+YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?))?)",
                                    std::regex::icase);
      static const std::regex dated(R"(\bDATETIME\s+YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?))", std::regex::icase);
      std::smatch g;
      std::regex_match(text, g, head);
      ScriptedAnswer a;
      a.known = true;
      std::string now;
      for (std::string item : outer_items(g[2].str())) {
        if (std::string(verb) == "ADD" && std::regex_search(item, clock)) {
          if (now.empty()) {
            const ScriptedAnswer t = m.answer("SELECT vyr_timestamp(datetime('now', 'localtime'))", {}, false);
            if (!t.known || t.fails) return t;
            now = t.rows[0][0];
          }
          item = std::regex_replace(item, clock, "DEFAULT '" + now + "'");
        }
        item = std::regex_replace(item, dated, "DATETIME");
        a = std::string(verb) == "ADD"
                ? m.answer(m.rewritten("ALTER TABLE " + g[1].str() + " ADD COLUMN " + item), v, false)
                : m.execute("ALTER TABLE " + g[1].str() + " MODIFY ( " + item + " )", v, m.user());
        if (!a.known || a.fails) return a;
      }
      return a;
    };
  };
  auto dropped = [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex head(R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+)\s+DROP\s*\(([\s\S]*)\)\s*$)re",
                                 std::regex::icase);
    std::smatch g;
    std::regex_match(text, g, head);
    const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user()), name = g[2].str();
    ScriptedAnswer a;
    a.known = true;
    for (std::string column : outer_items(g[3].str())) {
      column.erase(0, column.find_first_not_of(" "));
      column.erase(column.find_last_not_of(" ") + 1);
      const ScriptedAnswer held = m.answer("SELECT 1 FROM pragma_table_info('" + vyr::testing::lower_text(name) + "', '" +
                                               schema + "') WHERE lower(name) = lower('" + column + "')",
                                           {}, false);
      if (!held.known || held.fails) return held;
      if (held.rows.empty())
        return ifx_refusal("42S22", -217, "Column (" + vyr::testing::lower_text(column) +
                                              ") not found in any table in the query (or SLV is undefined).");
      // A serial column's numbering goes with it.
      const ScriptedAnswer numbering = m.answer(
          "SELECT name FROM " + schema + ".sqlite_master WHERE type = 'trigger' AND lower(tbl_name) = lower('" + name +
              "') AND name LIKE 'vyr\\_serial\\_%' ESCAPE '\\' AND lower(sql) LIKE lower('% WHEN NEW." + column +
              " = 0 %')",
          {}, false);
      if (!numbering.known || numbering.fails) return numbering;
      if (!numbering.rows.empty()) {
        a = m.answer("DROP TRIGGER " + schema + "." + numbering.rows[0][0], {}, true);
        if (!a.known || a.fails) return a;
      }
      a = played_raster_triggers_dropped(m, schema, name, column);
      if (!a.known || a.fails) return a;
      a = m.answer("ALTER TABLE " + schema + "." + name + " DROP COLUMN " + column, v, false);
      if (!a.known || a.fails) return a;
    }
    return a;
  };
  auto sequence_dropped = [](vyr::testing::SqlModel& m, const std::string& text, const Values&) {
    static const std::regex head(R"re(^\s*DROP\s+SEQUENCE\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+)\s*$)re", std::regex::icase);
    std::smatch g;
    std::regex_match(text, g, head);
    ScriptedAnswer a;
    m.untracked([&] {
      a = m.answer("DELETE FROM vyr_model_sequences WHERE " + sequence_key(m, g[1].matched ? g[1].str() : "", g[2].str()),
                   {}, false);
    });
    if (a.known && !a.fails && a.row_count == 0)
      return ifx_refusal("IX000", -8300, "Sequence (" + vyr::testing::lower_text(g[2].str()) + ") not found.");
    return a;
  };
  auto numbered = [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex parts(
        R"re(^\s*UPDATE\s+((?:\w+:)?(?:['"]?\w+['"]?\.)?\w+)\s+SET\s+([\s\S]*?)\s*,\s*(\w+)\s*=\s*(?:(\w+)\.)?(\w+)\.NEXTVAL\s*$)re",
        std::regex::icase);
    std::smatch g;
    std::regex_match(text, g, parts);
    const std::string key = sequence_key(m, g[4].matched ? g[4].str() : "", g[5].str());
    ScriptedAnswer seq;
    m.untracked([&] { seq = m.answer("SELECT next, step FROM vyr_model_sequences WHERE " + key, {}, false); });
    if (!seq.known || seq.fails) return seq;
    if (seq.rows.empty())
      return ifx_refusal("42S02", -206, "The specified table (" + g[5].str() + ") is not in the database.");
    const std::string next = seq.rows[0][0], step = seq.rows[0][1];
    const std::string target = m.rewritten("SELECT 1 FROM " + g[1].str()).substr(14);
    ScriptedAnswer a = m.answer(m.rewritten("UPDATE " + g[1].str() + " SET " + g[2].str() + " , " + g[3].str() + " = " +
                                            next + " + " + step + " * (SELECT COUNT(*) FROM " + target +
                                            " x WHERE x.rowid < " + target.substr(target.find('.') + 1) + ".rowid)"),
                                v, false);
    if (!a.known || a.fails) return a;
    const int64_t rows = a.row_count;
    m.untracked([&] {
      (void)m.answer("UPDATE vyr_model_sequences SET last = CASE WHEN " + std::to_string(rows) + " > 0 THEN next + step * (" +
                         std::to_string(rows) + " - 1) ELSE last END, next = next + step * " + std::to_string(rows) +
                         " WHERE " + key,
                     {}, false);
    });
    return a;
  };
  auto unique_added = [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex parts(
        R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+)\s+ADD\s+CONSTRAINT\s+UNIQUE\s*\(([^()]*)\)\s*CONSTRAINT\s+(\w+)\s*$)re",
        std::regex::icase);
    std::smatch g;
    std::regex_match(text, g, parts);
    const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
    return m.answer("CREATE UNIQUE INDEX " + schema + "." + g[4].str() + " ON " + g[2].str() + " (" + g[3].str() + ")", v,
                    false);
  };
  auto constraint_dropped = [](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
    static const std::regex parts(
        R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+)\s+DROP\s+CONSTRAINT\s+(\w+)\s*$)re", std::regex::icase);
    std::smatch g;
    std::regex_match(text, g, parts);
    const std::string schema = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
    return other_constraint_dropped(m, schema, g[3].str(), v);
  };
  return {{R"re(^\s*ALTER\s+TABLE\s+)re" + table + R"re(\s+ADD\s*\([\s\S]*,[\s\S]*\)\s*$)re", each_item("ADD")},
          {R"re(^\s*ALTER\s+TABLE\s+)re" + table + R"re(\s+MODIFY\s*\([\s\S]*,[\s\S]*\)\s*$)re", each_item("MODIFY")},
          {R"re(^\s*ALTER\s+TABLE\s+)re" + table + R"re(\s+DROP\s*\([\s\S]*\)\s*$)re", dropped},
          {R"re(^\s*DROP\s+SEQUENCE\s+)re" + table + R"re(\s*$)re", sequence_dropped},
          {R"re(^\s*UPDATE\s+)re" + table + R"re(\s+SET\s+[\s\S]*,\s*\w+\s*=\s*(?:\w+\.)?\w+\.NEXTVAL\s*$)re", numbered},
          {R"re(^\s*ALTER\s+TABLE\s+)re" + table + R"re(\s+ADD\s+CONSTRAINT\s+UNIQUE\s*\([^()]*\)\s*CONSTRAINT\s+\w+\s*$)re",
           unique_added},
          {R"re(^\s*ALTER\s+TABLE\s+)re" + table + R"re(\s+DROP\s+CONSTRAINT\s+\w+\s*$)re", constraint_dropped}};
}


// ifxxml: the text search DataBlade's bts_contains(column, query) over a CLOB column (the
// model keeps an object's bytes in the row): the query's quoted phrases joined by && or
// || (a lone phrase, quoted or not), each found among the text's words without case
// (markup and punctuation part words), as the search matches them.
namespace text_search {

inline std::string words_of(const std::string& column) {
  std::string text = "lower(CAST(" + column + " AS TEXT))";
  for (const char* c : {"<", ">", "/", "\"", "=", ",", ".", ";", ":", "!", "?", "(", ")", "char(10)", "char(13)",
                        "char(9)"}) {
    const std::string part = std::strncmp(c, "char(", 5) == 0 ? c : "'" + std::string(c) + "'";
    text = "replace(" + text + ", " + part + ", ' ')";
  }
  return "(' ' || " + text + " || ' ')";
}

inline std::string phrase_test(const std::string& words, std::string phrase) {
  const size_t first = phrase.find_first_not_of(" \"");
  const size_t last = phrase.find_last_not_of(" \"");
  phrase = first == std::string::npos ? "" : phrase.substr(first, last - first + 1);
  return "(" + words + " LIKE '% ' || lower('" + phrase + "') || ' %')";
}

inline std::string query_test(const std::string& column, const std::string& query) {
  const std::string words = words_of(column);
  std::string out = "(";
  size_t at = 0;
  for (;;) {
    const size_t both = query.find("&&", at), either = query.find("||", at);
    const size_t next = std::min(both, either);
    out += phrase_test(words, query.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    out += next == both ? " AND " : " OR ";
    at = next + 2;
  }
  return out + ")";
}

inline std::string rewrite(const std::string& sql) {
  if (vyr::testing::lower_text(sql).find("bts_contains") == std::string::npos) return sql;
  static const std::regex call(R"(\bbts_contains\s*\(\s*([\w.]+)\s*,\s*'((?:[^']|'')*)'\s*\))", std::regex::icase);
  std::string out;
  auto from = sql.cbegin();
  for (std::sregex_iterator i(sql.begin(), sql.end(), call), end; i != end; ++i) {
    out.append(from, (*i)[0].first);
    out += query_test((*i)[1].str(), (*i)[2].str());
    from = (*i)[0].second;
  }
  out.append(from, sql.cend());
  return out;
}

}  // namespace text_search

// ifxhist: DBTUNE's storage clauses of a table (its extents and lock mode behind its
// column list) and of an index (its fill factor): the object made without them and the
// clause kept in vyr_ifx_storage, which the bed's storage reads take as the catalogue's
// first extent size (systables.fextsize) and the index's fill factor.
inline void storage_clauses(vyr::testing::SqlDialect* d) {
  d->seed.push_back("CREATE TEMP TABLE vyr_ifx_storage (owner VARCHAR(32), name VARCHAR(128), fextsize INTEGER, "
                    "fillfactor INTEGER)");
  auto kept = [](vyr::testing::SqlModel& m, const std::string& owner, const std::string& name,
                 const std::string& extent, const std::string& fill) {
    Values row(4);
    for (auto& x : row) x.c_type = SQL_C_CHAR;
    row[0].bytes = vyr::testing::lower_text(owner.empty() ? m.user() : owner);
    row[1].bytes = vyr::testing::lower_text(name), row[2].bytes = extent, row[3].bytes = fill;
    ScriptedAnswer a;
    // An object made again (after its drop) takes the storage it is made with now.
    m.untracked([&] {
      a = m.answer("DELETE FROM vyr_ifx_storage WHERE owner = ?1 AND name = ?2", {row[0], row[1]}, false);
      if (a.known && !a.fails)
        a = m.answer("INSERT INTO vyr_ifx_storage VALUES (?1, ?2, CAST(nullif(?3, '') AS INTEGER), "
                   "CAST(nullif(?4, '') AS INTEGER))",
                   row, false);
    });
    return a;
  };
  static const std::string table = R"((?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+))";
  static const std::string extents =
      R"((?:EXTENT\s+SIZE\s+(\d+)\s*)?(?:NEXT\s+SIZE\s+\d+\s*)?(?:LOCK\s+MODE\s+(?:ROW|PAGE|TABLE)\s*)?)";
  // Ahead of the statements' other procedures, which run the statement without its clause.
  d->procedures.insert(
      d->procedures.begin(),
      {R"(^\s*CREATE\s+TABLE\s+[\w:.'"]+\s*\([\s\S]*\)\s*(?=EXTENT\b|NEXT\b|LOCK\b))" + extents + "$",
       [kept](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(R"(^(\s*CREATE\s+TABLE\s+)" + table + R"(\s*\([\s\S]*\))\s*)" + extents + "$",
                                       std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         ScriptedAnswer a = m.execute(g[1].str(), v, m.user());
         if (!a.known || a.fails) return a;
         const ScriptedAnswer k = kept(m, g[2].str(), g[3].str(), g[4].str(), "");
         return k.known && k.fails ? k : a;
       }});
  d->procedures.insert(
      d->procedures.begin(),
      {R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+[\w:.'"]+\s+ON\s+[\w:.'"]+\s*\([^()]*\)\s*FILLFACTOR\s+\d+\s*$)",
       [kept](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
         static const std::regex parts(R"(^(\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(?:\w+:)?(?:['"]?\w+['"]?\.)?(\w+)\s+ON\s+)" +
                                           table + R"(\s*\([^()]*\))\s*FILLFACTOR\s+(\d+)\s*$)",
                                       std::regex::icase);
         std::smatch g;
         std::regex_match(text, g, parts);
         ScriptedAnswer a = m.execute(g[1].str(), v, m.user());
         if (!a.known || a.fails) return a;
         // The index stands in its table's owner's schema.
         const ScriptedAnswer k = kept(m, g[3].str(), g[2].str(), "", g[5].str());
         return k.known && k.fails ? k : a;
       }});
}

inline vyr::testing::SqlDialect build_dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "Informix";
  d.schemas = {"vyr", "editor1", "editor2"};
  // Unquoted names fold to lower case, and the driver describes them so.
  d.names_upper = false;
  // An object is its creator's: a view named without its owner is the session user's.
  d.views_owned_by_user = true;
  d.expression_types = true;
  d.integer_type = "INTEGER";
  d.text_type = "VARCHAR(64)";
  d.bytes_type = "BYTE";
  // Informix keeps a key's ON DELETE CASCADE: an index-values table's rows go with their
  // document.
  d.delete_cascades = true;
  // The bed's shapes are the spatial extension's; the driver names a column's type so.
  d.shape_type = "ST_Geometry";
  for (std::string type : spatial_types()) {
    for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
    d.named_types.insert(type);
  }
  d.types = {{"SERIAL", 4}, {"SERIAL8", -5}, {"INT8", -5}, {"LVARCHAR", 12}, {"BYTE", -4}, {"TEXT", -1},
             {"DATETIME", 93},
             // The driver's own type of a character large object.
             {"CLOB", -103}};
  // The driver hands a spatial column's value as a long binary one.
  for (const std::string& type : d.named_types) d.types[type] = -4;
  // The bed's shapes are made in the transfer form of their reference; the engine's
  // functions of the spatial type read and make it.
  d.srid = 4326;
  d.shape_from_wkb = [](const std::string& wkb) { return ifx_shape_of_wkb(wkb, 4326); };
  d.shape_to_wkb = ifx_shape_to_wkb;
  d.shape_of_reference = ifx_shape_of_wkb;
  d.value_functions["QO_AsVyr"] = [](const std::string& value, int64_t) {
    return value.substr(0, vyr::testing::transfer_form_size(value));
  };
  d.value_functions["vyr_ifx_from_vyr"] = ifx_shape_of_transfer_form;
  // Binary values as the driver hands them: a shape column's in the spatial type's
  // binary form.
  d.fetched_forms[-4] = ifx_spatial_binary_of;
  d.bound_binary_form = ifx_stored_of_spatial_binary;
  d.number_functions["QO_VyrEntity"] = [](const std::string& value) {
    return vyr::testing::transfer_form_header(value, 1);
  };
  // QO_AsVyr is declared to return a BLOB: the driver describes its result column (named
  // by the alias the select list gives it) as a long binary value, whatever its rows.
  d.result_types = [](const std::string& text, std::vector<vyr::odbc::ScriptedColumnDesc>* columns) {
    // A column the select list names by no alias is named by Informix as "(count(*))",
    // "(<aggregate>)" or "(expression)", never by its expression's text.
    static const std::regex aggregate(R"re(^\s*(count|sum|min|max|avg)\s*\()re", std::regex::icase);
    // The plain name read by hand, as the pattern reads it: the pattern ran on every
    // column of every description.
    const auto is_plain = [](const std::string& name) {
      const auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '$'; };
      size_t i = name.size() > 0 && name[0] == '"' ? 1 : 0;
      if (i >= name.size() || !word(name[i]) || std::isdigit(static_cast<unsigned char>(name[i]))) return false;
      while (i < name.size() && word(name[i])) ++i;
      if (i < name.size() && name[i] == '"') ++i;
      return i == name.size();
    };
    for (vyr::odbc::ScriptedColumnDesc& c : *columns) {
      if (is_plain(c.name)) continue;
      std::smatch m;
      std::string compact;
      for (char ch : c.name)
        if (ch != ' ') compact += char(std::tolower(static_cast<unsigned char>(ch)));
      if (compact == "count(*)") c.name = "(count(*))";
      else if (std::regex_search(c.name, m, aggregate)) c.name = "(" + vyr::testing::lower_text(m[1].str()) + ")";
      else if (c.name.empty() || c.name.front() != '(') c.name = "(expression)";
    }
    static const std::regex call(R"re(\bQO_AsVyr\s*\([^()]*\)\s+(?:AS\s+)?"?(\w+)"?)re", std::regex::icase);
    // The call's name looked for first: the pattern scanned every statement's whole text.
    if (vyr::testing::lower_text(text).find("qo_asvyr") != std::string::npos)
      for (auto m = std::sregex_iterator(text.begin(), text.end(), call); m != std::sregex_iterator(); ++m)
        for (vyr::odbc::ScriptedColumnDesc& c : *columns)
          if (vyr::testing::lower_text(c.name) == vyr::testing::lower_text((*m)[1].str())) {
            c.sql_type = -4;
            c.size = 0;
            c.digits = 0;
          }
    // The driver names each column's type as Informix does (a spatial column keeps its
    // type's own name).
    for (vyr::odbc::ScriptedColumnDesc& c : *columns)
      if (c.type_name.empty()) c.type_name = ifx_type_name(c.sql_type);
  };
  // A missing table is -206, a missing column -217, a table made twice -310, a
  // duplicate key -268, a NULL where none may go -391, a row a check refuses -530.
  d.natives = {{"42S02", -206}, {"42S22", -217}, {"42S01", -310}, {"23000", -268}, {"42000", -272}};
  // A read or write of another user's table without the right: Informix's refusal of
  // that right (-272 to -275, SQLSTATE 42000).
  d.access_check = [](vyr::testing::SqlModel& m, const std::vector<vyr::testing::SqlAccess>& made) -> std::string {
    const std::optional<vyr::testing::SqlAccess> a = vyr::testing::model_refused_access(m, made, public_holds_by_default);
    return a ? "No " + a->right + " permission. (" + a->schema + "." + a->table + ")" : "";
  };
  d.access_native = [](const std::string& refusal) {
    static const std::pair<const char*, int> codes[] = {
        {"No SELECT", -272}, {"No UPDATE", -273}, {"No DELETE", -274}, {"No INSERT", -275}};
    for (const auto& [words, code] : codes)
      if (refusal.rfind(words, 0) == 0) return code;
    return 0;
  };
  // A NULL where none may go is -391, a refused check -530, which names the check by its
  // owner and name (an unnamed one "c<tabid>_<constrid>"), as -268 names the unique
  // constraint a duplicate key breaks ("u<tabid>_<constrid>").
  d.native_of = [](vyr::testing::SqlModel&, const std::string& sqlstate, const std::string& message) {
    if (sqlstate != "23000") return 0;
    if (message.find("NOT NULL") != std::string::npos) return -391;
    return message.find("CHECK constraint failed") != std::string::npos ||
                   message.find("Check constraint (") != std::string::npos
               ? -530
               : 0;
  };
  // A refused check names the check by its owner and table ("c<tabid>_1"); a duplicate
  // key the unique constraint it breaks: the unique index of that name the table was
  // given, else the key's own "u<tabid>_1". The model's own words stay behind, as the
  // ISAM error follows Informix's.
  d.message_of = [](vyr::testing::SqlModel& m, int native, const std::string& message, const std::string& statement) {
    if (native != -530 && native != -268) return message;
    static const std::regex target(R"re(^\s*(?:INSERT\s+INTO|UPDATE(?:\s+/\*.*?\*/)?)\s+(?:\w+:)?(?:"?(\w+)"?\.)?"?(\w+)"?)re",
                                   std::regex::icase);
    static const std::regex unique(R"(UNIQUE constraint failed: (\w+)\.(\w+))");
    std::smatch t, g;
    if (native == -268 && std::regex_search(message, g, unique)) {
      const std::string table = vyr::testing::lower_text(g[1].str()), column = vyr::testing::lower_text(g[2].str());
      std::smatch o;
      const std::regex owned("\\b(\\w+)\\." + table + "\\b", std::regex::icase);
      const std::string schema = vyr::testing::lower_text(std::regex_search(statement, o, owned) ? o[1].str() : m.user());
      ScriptedAnswer named;
      m.untracked([&] {
        named = m.answer("SELECT name FROM " + schema + ".sqlite_master WHERE type = 'index' AND lower(tbl_name) = '" +
                             table + "' AND sql LIKE 'CREATE UNIQUE%' AND lower(sql) LIKE '%" + column + "%' ORDER BY name",
                         {}, false);
      });
      if (named.known && !named.fails && !named.rows.empty())
        return "Unique constraint (" + schema + "." + vyr::testing::lower_text(named.rows[0][0]) + ") violated. (" +
               message + ")";
    }
    if (!std::regex_search(statement, t, target)) return message;
    const std::string owner = t[1].matched ? vyr::testing::lower_text(t[1].str()) : m.user();
    const std::string table = vyr::testing::lower_text(t[2].str());
    const vyr::odbc::ScriptedAnswer id = m.answer("SELECT tabid FROM vyr_ifx_systables WHERE owner = ?1 AND tabname = ?2",
                                                  {{1, false, owner}, {1, false, table}}, false);
    const std::string tabid = id.rows.empty() || id.rows[0].empty() ? "0" : id.rows[0][0];
    if (native == -268) return "Unique constraint (" + owner + ".u" + tabid + "_1) violated. (" + message + ")";
    return "Check constraint (" + owner + ".c" + tabid + "_1) failed.";
  };
  // A sequence's value is described at prepare, as the DBMS describes the select.
  d.procedure_results = {{R"(^\s*SELECT\s+(?:\w+:)?(?:"?\w+"?\.)?\w+\.(?:NEXTVAL|CURRVAL)\s+FROM\s+)"
                          R"(sysmaster:informix\.sysdual\s*$)",
                          {{"(expression)", -5, 19, 0, false, ""}}},
                         // A table's B-tree index parts (btree_index_parts), described at prepare.
                         {btree_index_parts().first, btree_index_part_columns()},
                         // A table's indexes (table_indexes), described at prepare.
                         {table_indexes().first, table_index_columns()},
                         // The routine a table's end of versioning calls on a statement it
                         // prepares first: its INTEGER code, described at prepare.
                         {routine_pattern("clear_registration_modified", 1), {{"(expression)", 4, 10, 0, true, ""}}},
                         // DBTUNE's writers, which an import and a load prepare first.
                         {routine_pattern("truncate_dbtune", 0), {{"(expression)", 4, 10, 0, true, ""}}},
                         {routine_pattern("insert_dbtune", 3), {{"(expression)", 4, 10, 0, true, ""}}},
                         {routine_pattern("update_dbtune", 3), {{"(expression)", 4, 10, 0, true, ""}}}};
  d.seed = {vyr::testing::model_grants_table(), kPublicTakenTable, systables_view(), systabauth_view(), systabauth_tabid_view(), sysxtdtypes_view(),
            syscolumns_view(),
            sysindexes_views()[0],
            // ifxhist: the checks tables were given after they were made, with their texts.
            "CREATE TEMP TABLE vyr_ifx_checks (id INTEGER PRIMARY KEY AUTOINCREMENT, owner VARCHAR(32), tabname "
            "VARCHAR(128), name VARCHAR(128), checktext TEXT)",
            sysdefaults_views()[0], sysdefaults_views()[1], sysdefaults_views()[2], sysindices_view(),
            "CREATE TEMP TABLE vyr_model_sequences (schema_ VARCHAR(128), name VARCHAR(128), next INTEGER, step "
            "INTEGER, last INTEGER, PRIMARY KEY (schema_, name))"};
  d.seed.push_back("CREATE TEMP VIEW vyr_ifx_sysusers AS SELECT 'vyr' AS username, 'D' AS usertype UNION ALL SELECT "
                   "'editor1', 'R' UNION ALL SELECT 'editor2', 'R'");
  // ifxxml: the foreign keys tables were given after they were made, by name.
  d.seed.push_back("CREATE TEMP TABLE vyr_ifx_keys (name VARCHAR(128), table_ VARCHAR(260))");
  // The log files' set-delete functions made, by name.
  d.seed.push_back("CREATE TEMP TABLE vyr_ifx_functions (name VARCHAR(160) PRIMARY KEY, table_ VARCHAR(260), "
                   "standalone INT)");
  // ifxxml: the smart large objects and their open descriptors.
  d.seed.push_back("CREATE TEMP VIEW vyr_ifx_sysroleauth AS SELECT '' AS rolename, '' AS grantee, 'N' AS is_grantable "
                   "WHERE 0");
  for (std::string& made : engine_tables()) d.seed.push_back(std::move(made));
  // The spatial extension's own geographic system, which an installed database holds
  // under its EPSG code (the shapes of the bed's plain SQL name it), in the plane the
  // transfer forms of 4326 take.
  d.seed.push_back(
      "INSERT INTO vyr.spatial_references (srid, description, auth_name, auth_srid, falsex, falsey, xyunits, falsez, "
      "zunits, falsem, munits, srtext) VALUES (4326, 'WGS 84', 'EPSG', 4326, -400, -400, 1000000000, -100000, 10000, "
      "-100000, 10000, 'GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
      "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]')");
  // The install's DEFAULTS keyword, whose business-table storage an id table takes (the
  // text the built-in default gives).
  d.seed.push_back("INSERT INTO vyr.dbtune (keyword, parameter_name, config_string) VALUES ('DEFAULTS', "
                   "'B_STORAGE', 'EXTENT SIZE 16 NEXT SIZE 16 LOCK MODE ROW')");
  for (std::string& made : smart_lo_tables()) d.seed.push_back(std::move(made));
  d.procedures = sequences();
  d.procedures.push_back(public_revoke());
  d.procedures.push_back(serial_create());
  for (auto& lo : large_object_rows()) d.procedures.push_back(std::move(lo));
  for (Procedure& routine : smart_lo_routines()) d.procedures.push_back(std::move(routine));
  d.procedures.push_back(owned_create());
  d.procedures.push_back(owned_view());
  d.procedures.push_back(owned_index());
  d.procedures.push_back(qualified_index());
  d.procedures.push_back(column_modified());
  d.procedures.push_back(column_added());
  d.procedures.push_back(column_dropped());
  for (auto& rename : renames()) d.procedures.push_back(std::move(rename));
  d.procedures.push_back(rtree_index());
  d.procedures.push_back(fulltext_index());
  for (auto& key : foreign_keys()) d.procedures.push_back(std::move(key));
  // A registration's id routines before the SPL objects the model only records.
  for (Procedure& routine : id_table_routines()) d.procedures.push_back(std::move(routine));
  // The process row of a connection and its table locks, as the engine's routines keep
  // them. A row under the id that stands refuses the insert (-268) unless it is one the
  // caller's own session left, which goes with its locks before the insert is made again.
  // The model keeps no sessions apart: its connections are session 0, a bed's held rows
  // another's.
  d.procedures.push_back(
      {routine_pattern("insert_pinfo", 6), [](vyr::testing::SqlModel& m, const std::string&, const Values& v) {
         const std::string insert =
             "INSERT INTO vyr.process_information (vyr_id, spid, server_id, start_time, rcount, wcount, opcount, "
             "numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, "
             "xdr_needed) VALUES (?1, 0, ?2, datetime('now', 'localtime'), 0, 0, 0, 0, 0, 0, 0, 0, "
             "vyr_current_user(), ?3, ?4, ?5, ?6)";
         const ScriptedAnswer first = m.answer(insert, v, false);
         if (!first.known) return first;
         if (!first.fails) return routine_code_answer(0);
         if (first.native != -268) return first;
         const ScriptedAnswer own = m.answer("SELECT vyr_id FROM vyr.process_information WHERE spid = 0", {}, false);
         if (!own.known || own.fails) return own;
         if (own.rows.empty()) return first;
         const Values old{vyr::odbc::ScriptedValue{4, false, own.rows[0][0]}};
         for (const char* step :
              {"DELETE FROM vyr.layer_locks WHERE vyr_id = ?1", "DELETE FROM vyr.state_locks WHERE vyr_id = ?1",
               "DELETE FROM vyr.table_locks WHERE vyr_id = ?1", "DELETE FROM vyr.object_locks WHERE vyr_id = ?1",
               "DELETE FROM vyr.process_information WHERE vyr_id = ?1"}) {
           const ScriptedAnswer gone = m.answer(step, old, false);
           if (!gone.known || gone.fails) return gone;
         }
         const ScriptedAnswer again = m.answer(insert, v, false);
         if (!again.known || again.fails) return again;
         return routine_code_answer(0);
       }});
  // A connection's row goes with every lock it holds.
  d.procedures.push_back(engine_routine(
      "delete_pinfo", 1,
      {"DELETE FROM vyr.layer_locks WHERE vyr_id = ?1", "DELETE FROM vyr.state_locks WHERE vyr_id = ?1",
       "DELETE FROM vyr.table_locks WHERE vyr_id = ?1", "DELETE FROM vyr.object_locks WHERE vyr_id = ?1",
       "DELETE FROM vyr.process_information WHERE vyr_id = ?1"}));
  d.procedures.push_back(
      engine_routine("delete_user_table_lock", 1, {"DELETE FROM vyr.table_locks WHERE vyr_id = ?1"}));
  // The model keeps no DBMS sessions: a connection whose process row stands is live, and
  // a connection gone took its row along at its end, so the purge finds nothing.
  d.procedures.push_back(engine_routine("purge_processes", 0, {}));
  for (Procedure& routine : state_table_object_lock_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : state_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : version_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : deleting_routines()) d.procedures.push_back(std::move(routine));
  // ifxvq: the save's and the trim's routines.
  for (Procedure& routine : save_trim_routines()) d.procedures.push_back(std::move(routine));
  // A spatial reference made for a new layer, under the table's lock (which the model's
  // one session at a time needs not take), and the layer's row.
  d.procedures.push_back(engine_routine("lock_spatial_references", 0, {}));
  // The reference's origins and scales are the ones its shapes' transfer forms take.
  Procedure spatial_ref = engine_routine(
      "insert_spatial_ref", 13,
      {"INSERT INTO vyr.spatial_references (srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
       "xycluster_tol, zcluster_tol, mcluster_tol, srtext, object_flags) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
       "?10, ?11, ?12, ?13)"});
  d.procedures.push_back({spatial_ref.first, [insert = spatial_ref.second](vyr::testing::SqlModel& m,
                                                                           const std::string& text, const Values& v) {
                            ScriptedAnswer a = insert(m, text, v);
                            if (!a.known || a.fails) return a;
                            const ScriptedAnswer u = m.answer(
                                "SELECT srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits FROM "
                                "vyr.spatial_references WHERE srid = ?1",
                                v, false);
                            if (u.known && !u.fails && !u.rows.empty()) {
                              const auto& r = u.rows[0];
                              vyr::testing::TransferReferences::keep(
                                  std::stoi(r[0]), {std::stod(r[1]), std::stod(r[2]), std::stod(r[3]),
                                                    std::stod(r[4]), std::stod(r[5]), std::stod(r[6]),
                                                    std::stod(r[7])});
                            }
                            return a;
                          }});
  d.procedures.push_back(insert_layer());
  for (Procedure& routine : registry_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : layer_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : layer_lock_routines()) d.procedures.push_back(std::move(routine));
  d.procedures.push_back(update_last_modified());
  for (Procedure& object : spl_objects()) d.procedures.push_back(std::move(object));
  for (Procedure& form : in_place_archiving()) d.procedures.push_back(std::move(form));
  for (Procedure& routine : archive_catalogue_routines()) d.procedures.push_back(std::move(routine));
  // A check added to a table the model made; a row it refuses is Informix's -530. The
  // engine's tables named as the cases name them (vyr.vyr_raster_columns) are the model's
  // own (vyr.raster_columns), as in any other statement.
  {
    auto check = vyr::testing::table_check(
        [](const std::string& name) { return "Check constraint (" + vyr::testing::lower_text(name) + ") failed."; });
    d.procedures.push_back(
        {check.first, [pattern = std::regex(check.first, std::regex::icase), run = check.second](
                          vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
           const std::string named = m.rewritten(text);
           return run(m, std::regex_match(named, pattern) ? named : text, v);
         }});
  }
  // ifxhist: Informix's own form of a check added to a table (ADD CONSTRAINT CHECK (...)
  // [CONSTRAINT name] [NOVALIDATE]), named as Informix names an unnamed one; the model's
  // checks read only the rows written from then on, and sysconstraints and syschecks list
  // it with its condition's text in parentheses, as the catalogue keeps it.
  {
    auto check = vyr::testing::table_check(
        [](const std::string& name) { return "Check constraint (" + vyr::testing::lower_text(name) + ") failed."; });
    d.procedures.push_back(
        {R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:['"]?\w+['"]?\.)?\w+\s+ADD\s+CONSTRAINT\s+CHECK\s*\([\s\S]*\)\s*(?:CONSTRAINT\s+\w+\s*)?(?:NOVALIDATE\s*)?$)re",
         [run = check.second](vyr::testing::SqlModel& m, const std::string& text, const Values& v) {
           static const std::regex parts(
               R"re(^\s*ALTER\s+TABLE\s+(?:\w+:)?(?:['"]?(\w+)['"]?\.)?(\w+)\s+ADD\s+CONSTRAINT\s+CHECK\s*\(([\s\S]*)\)\s*(?:CONSTRAINT\s+(\w+)\s*)?(?:NOVALIDATE\s*)?$)re",
               std::regex::icase);
           std::smatch g;
           std::regex_match(text, g, parts);
           const std::string owner = vyr::testing::lower_text(g[1].matched ? g[1].str() : m.user());
           const std::string table = vyr::testing::lower_text(g[2].str()), condition = g[3].str();
           std::string name = g[4].matched ? vyr::testing::lower_text(g[4].str()) : "";
           if (name.empty()) {
             ScriptedAnswer next;
             m.untracked([&] { next = m.answer("SELECT coalesce(max(id), 0) + 1 FROM vyr_ifx_checks", {}, false); });
             if (!next.known || next.fails || next.rows.empty()) return next;
             name = "c" + next.rows[0][0] + "_vyr";
           }
           ScriptedAnswer a = run(m, "ALTER TABLE " + owner + "." + table + " ADD CONSTRAINT " + name + " CHECK (" +
                                         condition + ")",
                                  v);
           if (!a.known || a.fails) return a;
           Values row(4);
           for (auto& x : row) x.c_type = SQL_C_CHAR;
           row[0].bytes = owner, row[1].bytes = table, row[2].bytes = name, row[3].bytes = "(" + condition + ")";
           m.untracked([&] {
             a = m.answer("INSERT INTO vyr_ifx_checks (owner, tabname, name, checktext) VALUES (?1, ?2, ?3, ?4)", row,
                          false);
           });
           return a;
         }});
  }
  d.procedures.push_back(table_indexes());
  d.procedures.push_back(btree_index_parts());
  // ifxrast2: the raster-column catalogue's procedures.
  for (Procedure& routine : raster_column_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : xml_catalogue_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : config_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : metadata_locator_routines()) d.procedures.push_back(std::move(routine));
  for (Procedure& routine : log_setdelete_routines()) d.procedures.push_back(std::move(routine));
  d.rewrites = {
      // A time's literal: its text, a fraction of none left out as the model's own times
      // leave it (first: its
      // text is no name qualified with its database).
      {R"(\bDATETIME\s*\(([^().]*)(?:\.0*)?\)\s*YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?))", "'$1'"},
      {R"(\bDATETIME\s*\(([^()]*)\)\s*YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?))", "'$1'"},
      // The system database's one-row table.
      {R"(\bsysmaster:informix\.sysdual\b)", "(SELECT 1 AS dummy)"},
      // A statement of one query in parentheses (the shapes a layer's table holds counted
      // over its adds table and itself): the query, which SQLite does not take so written.
      {R"(^\s*\((\s*SELECT\b[^()]*(?:\([^()]*\)[^()]*)*)\)\s*$)", "$1"},
      // A temporary table without logging: the model logs nothing of its temporary tables.
      {R"(\)\s*WITH\s+NO\s+LOG\s*$)", ")"},
      // An object named with its database (vyr:vyr.layers, vyr:"editor1".towns): the
      // model has one database. A name starts with a letter: a time's "06:29:59.999" is none.
      {R"(\b[A-Za-z_]\w*:(?=("?)\w+\1\.))", ""},
      // An owner quoted as a string (db:'owner'.table, as ANSI databases take it).
      {R"((?:\b\w+:)?'(\w+)'\.(?=\w))", "$1."},
      // A table named with its database alone (vyr:editor1_vyr_logfiles): names are
      // unique in an Informix database whatever their owner, as unqualified ones are in
      // the model's schemas.
      {R"(\b[A-Za-z_]\w*:(?=[A-Za-z_]\w*\b(?!\s*\.)))", ""},
      // The catalogue named without its owner, as a session of the database finds it.
      {R"((?<![.\w])(systables|syscolumns|systabauth)\b(?!\s*\.))", "informix.$1"},
      {R"(\binformix\.systables\b)", "vyr_ifx_systables"},
      {R"(\binformix\.systabauth\b)", "vyr_ifx_systabauth_rows"},
      {R"(\binformix\.syscolumns\b)", "vyr_ifx_syscolumns"},
      {R"(\binformix\.sysxtdtypes\b)", "vyr_ifx_sysxtdtypes"},
      {R"(\binformix\.(sysdefaults|sysconstraints|syschecks|sysindices|sysindexes)\b)", "vyr_ifx_$1"},
      // The catalogue's column named as SQLite's keyword.
      {R"(\b(\w+)\.default\b)", "$1.\"default\""},
      {R"(\binformix\.sysusers\b)", "vyr_ifx_sysusers"},
      {R"(\binformix\.sysroleauth\b)", "vyr_ifx_sysroleauth"},
      {R"(^(\s*SELECT\s+)FIRST\s+(\d+)\s+([\s\S]*)$)", "$1$3 LIMIT $2"},
      // A column's characters from the first position to the second (tabauth[1,5]).
      {R"(\b([A-Za-z_][\w.]*)\[\s*(\d+)\s*,\s*(\d+)\s*\])", "substr($1, $2, $3 - $2 + 1)"},
      // A table emptied at once: its rows go as a delete of them all takes them.
      {R"(^\s*TRUNCATE\s+(?:TABLE\s+)?([\w."]+)\s*$)", "DELETE FROM $1"},
      // Informix's outer joins are the standard's by the dialect's text rewrite
      // (outer_join::joins).
      // ifxxml: a key's referenced table is named in SQLite's form, without its owner (a
      // table keys only tables of its own schema), and its name follows its ON DELETE.
      {R"(\bREFERENCES\s+(?:\w+:)?['"]?\w+['"]?\.(\w+)\s*\()", "REFERENCES $1 ("},
      {R"((\bREFERENCES\s+[\w.]+\s*\([^()]*\)\s+ON\s+DELETE\s+CASCADE)\s+CONSTRAINT\s+\w+)", "$1"},
      // A constraint's name follows it; a time's fields are named; the clock is CURRENT.
      {R"((\b(?:PRIMARY\s+KEY|UNIQUE|FOREIGN\s+KEY)\s*\([^()]*\)(?:\s+REFERENCES\s+[\w.:]+\s*\([^()]*\))?)\s+CONSTRAINT\s+\w+)",
       "$1"},
      {R"(\bDATETIME\s+YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?)\b)", "DATETIME"},
      // A table's storage (its extents, its lock mode) and an index's fill factor change
      // nothing the model checks.
      {R"(\s+FILLFACTOR\s+\d+\s*$)", ""},
      {R"(\)\s*(?=(?:EXTENT|NEXT|LOCK)\b)(?:EXTENT\s+SIZE\s+\d+\s*)?(?:NEXT\s+SIZE\s+\d+\s*)?(?:LOCK\s+MODE\s+(?:ROW|PAGE|TABLE)\s*)?$)",
       ")"},
      {R"(\bDEFAULT\s+CURRENT\s+YEAR\s+TO\s+SECOND\b)", "DEFAULT CURRENT_TIMESTAMP"},
      // The bed's plain SQL takes the clock as PostgreSQL's LOCALTIMESTAMP.
      {R"(\bLOCALTIMESTAMP\b)", "vyr_timestamp(datetime('now', 'localtime'))"},
      {R"(\bCURRENT(?:\s+YEAR\s+TO\s+(?:SECOND|FRACTION(?:\s*\(\s*\d\s*\))?))?\b(?!_))",
       "vyr_timestamp(datetime('now', 'localtime'))"},
      // The bed's plain SQL names the engine's tables as PostgreSQL's build makes them:
      // Informix's build names them without the prefix.
      {R"(\bvyr\.vyr_(layers|table_registry|column_registry|spatial_references|geometry_columns|process_information|table_locks|layer_locks|state_locks|object_locks|dbtune|version|versions|states|state_lineages|mvtables_modified|lineages_modified|server_config|tables_modified|compress_log|metadata|locators)\b)",
       "vyr.$1"},
      // The bed's plain SQL names PostgreSQL's types: Informix's in their place.
      {R"(\bbytea\b)", "BYTE"},
      {R"(\bINT8\b)", "BIGINT"},
      {R"(\bLVARCHAR\b)", "VARCHAR"},
      // A PostGIS column type of the bed's plain SQL: the spatial extension's type of
      // that kind (any kind for a bare geometry).
      {R"(\bgeometry\s*\(\s*(Point|LineString|Polygon|MultiPoint|MultiLineString|MultiPolygon)\s*,\s*\d+\s*\))",
       "ST_$1"},
      {R"((\w\s+)geometry(?=\s*[,)]))", "$1ST_Geometry"},
      // A shape's text of a reference, which PostgreSQL takes for a shape where a column
      // wants one: the spatial type's value of that shape.
      {R"('SRID=(\d+);([^']*)')", "ST_GeomFromText('$2', $1)"},
      // PostgreSQL's list of views, which the bed's plain SQL reads: Informix's catalogue.
      {R"(\bpg_views\b)",
       "(SELECT owner AS schemaname, tabname AS viewname FROM vyr_ifx_systables WHERE tabtype = 'V')"},
      // The spatial type's constructors from the transfer form (its annotation text
      // beside it, which the model keeps no more of than its marker) and its envelope
      // test; the model's shapes have no z or m.
      {R"(\bQO_\w+FromVyr\s*\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\))",
       "vyr_ifx_from_vyr($1, $3 + 0 * coalesce(length($2), 0))"},
      {R"(\bQO_EnvelopesIntersect\s*\()", "vyr_envelopes_meet("},
      {R"(\bQO_(?:Is3D|IsMeasured)\s*\(\s*[\w.]+\s*\))", "'f'"},
      // The engine's readers of a shape's extent; the model's shapes have no z or m.
      {R"(\bQO_XMin\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 0)"},
      {R"(\bQO_YMin\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 1)"},
      {R"(\bQO_XMax\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 2)"},
      {R"(\bQO_YMax\s*\(\s*([\w.]+)\s*\))", "vyr_envelope_bound($1, 3)"},
      {R"(\bQO_[ZM](?:Min|Max)\s*\(\s*[\w.]+\s*\))", "CAST(NULL AS DOUBLE)"},
      // The spatial type's count of points, and the engine's area and length readers.
      {R"(\bST_NumPoints\s*\()", "ST_NPoints("},
      {R"(\bQO_Area\s*\()", "ST_Area("},
      {R"(\bQO_Length\s*\()", "ST_Length("},
      // The reference search's arithmetic: Informix's NVL, POW and casts.
      {R"(\bNVL\s*\()", "ifnull("},
      {R"(\bPOW\s*\(\s*10\.0\s*,\s*15\s*\))", "1e15"},
      {R"((\d)::float\b)", "$1"},
      // A PostgreSQL cast of the bed's plain SQL: the standard's.
      {R"(\b([\w.]+)::(integer|bigint|text)\b)", "CAST($1 AS $2)"},
      {R"(\)::text\b)", ") || ''"},
      {R"(\bMOD\s*\(\s*([^,()]+?)\s*,\s*([^,()]+?)\s*\))", "(($1) % ($2))"},
      // The owner and the database are off the table's name by now.
      vyr::testing::update_correlation_name(),
      // A select's rows locked for update: the model serves one statement at a time.
      {R"(\s+FOR\s+UPDATE(?:\s+OF\s+\w+(?:\s*,\s*\w+)*)?\s*$)", ""},
      // The engine's clock in UTC, beside the DBMS's local CURRENT, to the millisecond (its
      // Java routine's resolution), so that versions closed one after another differ.
      {R"(\bvyr\.current_UTC_time\s*\(\s*\))", "vyr_timestamp(strftime('%Y-%m-%d %H:%M:%f', 'now'))"},
      // The session's current state: the model keeps no session's version, so every
      // session reads in the state of the administrator's DEFAULT.
      {R"(\bvyr\.current_state\s*\(\s*\))",
       "(SELECT state_id FROM vyr.versions WHERE name = 'DEFAULT' AND owner = 'vyr')"},
      {R"(\bRTRIM\s*\(\s*USER\s*\))", "vyr_current_user()"},
      {R"(\bUSER\b(?!\s*\())", "vyr_current_user()"},
  };
  for (auto& grant : vyr::testing::grant_rewrites()) d.rewrites.push_back(std::move(grant));
  d.rewrite_text = [](const std::string& sql) {
    return vyr::testing::derived_table_column_lists(text_search::rewrite(outer_join::joins(sql)));
  };
  // The bed's own ordered aggregate of texts, written as for PostgreSQL.
  d.rewrites.push_back(vyr::testing::ordered_text_aggregate());
  // ifxrast2: the bed's plain SQL names the raster-column catalogue as PostgreSQL's build
  // makes it.
  d.rewrites.push_back({R"(\bvyr\.vyr_raster_columns\b)", "vyr.raster_columns"});
  // A session's lock mode and isolation, a table lock (the model serves one session at a
  // time), rights on the database and the optimizer's statistics change nothing the model
  // checks.
  d.session_settings = {R"(SET\s+LOCK\s+MODE\s+TO\s+(?:NOT\s+)?WAIT(?:\s+\d+)?\s*)",
                        R"(LOCK\s+TABLE\s+[\w:."']+\s+IN\s+(?:SHARE|EXCLUSIVE)\s+MODE\s*)",
                        R"(SET\s+ISOLATION\s+TO\s+[\w\s]+)", R"((GRANT|REVOKE) (?![\s\S]*\sON\s)[\s\S]*)",
                        R"(UPDATE\s+STATISTICS(?:\s+(?:LOW|MEDIUM|HIGH))?(?:\s+FOR\s+TABLE\s+[\w:."']+)?\s*)"};
  storage_clauses(&d);  // ifxhist
  return d;
}

// Built once a program; each bed takes a copy.
inline vyr::testing::SqlDialect dialect() {
  static const vyr::testing::SqlDialect built = build_dialect();
  return built;
}

}  // namespace ifxbed
