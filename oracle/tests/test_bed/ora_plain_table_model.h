// What the back-end asks the catalogue of a plain table the road's model keeps (made by
// a case's plain SQL, never registered): its columns' defaults (none), its primary key
// and unique one-column indexes, its identity columns and key triggers (none), answered
// from the table's columns, keys and indexes as the model holds them.
#pragma once

#include <string>
#include <vector>

#include "test_bed/ora_mv_road_model.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

struct PlainTableCatalogForms {
  MvRoadModel* road = nullptr;

  bool route(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall* c) {
    const auto table_of = [](const vyr::oci::ScriptedCall& call) {
      return call.value(":OWNER_NAME") + "." + call.value(":TABLE_NAME");
    };
    // Columns with a default: the model's tables have none.
    if (sql == "select column_name,default_length, decode(virtual_column,'YES',1,0),data_default from all_tab_cols "
               "where owner = :owner_name and table_name = :table_name and hidden_column = :hidden and "
               "default_length > 0") {
      *cols = {"COLUMN_NAME", "DEFAULT_LENGTH NUMBER", "VIRTUAL NUMBER", "DATA_DEFAULT"};
      if (c) road->binds(*c, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}, {":HIDDEN", "NO"}});
      return true;
    }
    // The primary key's columns.
    if (sql == "SELECT ac.constraint_name, acc.column_name FROM all_constraints ac,all_cons_columns acc WHERE "
               "ac.owner = :owner_name AND ac.table_name = :table_name AND ac.constraint_type = :cons_type AND "
               "ac.owner = acc.owner AND ac.table_name = acc.table_name AND ac.constraint_name = "
               "acc.constraint_name") {
      *cols = {"CONSTRAINT_NAME", "COLUMN_NAME"};
      if (!c || !road->binds(*c, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}, {":CONS_TYPE", "P"}}))
        return true;
      if (const auto key = road->primary_keys.find(table_of(*c)); key != road->primary_keys.end())
        for (const std::string& column : key->second.second) c->rows.push_back({key->second.first, column});
      return true;
    }
    // The columns of the table's unique one-column indexes.
    if (sql == "SELECT column_name FROM (SELECT aic.column_name, COUNT (aic.column_name) OVER (PARTITION BY "
               "aic.index_name) cnt FROM all_indexes ai, all_ind_columns aic WHERE ai.owner = :owner_name AND "
               "ai.table_name = :table_name AND ai.uniqueness = 'UNIQUE' AND ai.index_name = aic.index_name AND "
               "ai.owner = aic.index_owner AND ai.table_name = aic.table_name) WHERE cnt = 1") {
      *cols = {"COLUMN_NAME"};
      if (!c || !road->binds(*c, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}})) return true;
      for (const auto& [name, unique, column] : road->indexes[table_of(*c)])
        if (unique) c->rows.push_back({column});
      return true;
    }
    // The table's identity column, where its plain SQL made one.
    if (sql == "SELECT column_name FROM ALL_TAB_COLUMNS WHERE owner = :owner_name AND table_name = :table_name AND "
               "identity_column = :id_col") {
      *cols = {"COLUMN_NAME"};
      if (!c || !road->binds(*c, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}, {":ID_COL", "YES"}}))
        return true;
      if (const auto identity = road->identities.find(table_of(*c)); identity != road->identities.end())
        c->rows.push_back({identity->second.first});
      return true;
    }
    // An insert trigger filling a column from a sequence: none.
    if (sql.rfind("SELECT atc.column_name FROM ALL_TRIGGERS at, ALL_TRIGGER_COLS atc WHERE ", 0) == 0) {
      *cols = {"COLUMN_NAME"};
      return true;
    }
    // A shape column's first value with a type: the first row's.
    static const vyr::testing::TextPattern sample(R"(select (\w+) from (\w+)\.(\w+) x where x\.\1\.SDO_GTYPE is not null and ROWNUM = 1)", vyr::testing::TextCase::kept);
    vyr::testing::TextMatch m;
    if (vyr::testing::text_match(sql, m, sample)) {
      *cols = {m[1].str() + " SDO_GEOMETRY"};
      if (!c || !road->binds(*c, {})) return true;
      for (const auto& row : road->made->rows[m[2].str() + "." + m[3].str()])
        if (const auto shape = row.find(m[1].str()); shape != row.end() && shape->second != "<null>") {
          c->rows.push_back({shape->second});
          break;
        }
      return true;
    }
    // The dimensions of a column's spatial index, and the column's spatial metadata: a
    // plain table has neither.
    if (sql == "select sdo_index_dims from all_sdo_index_metadata where sdo_index_owner = :owner_name and "
               "sdo_index_name = (select index_name from all_ind_columns where table_owner = :owner_name and "
               "table_name = :table_name and column_name = :column_name )") {
      *cols = {"SDO_INDEX_DIMS NUMBER"};
      if (c) road->binds(*c, {{":OWNER_NAME", "#name"}, {":TABLE_NAME", "#name"}, {":COLUMN_NAME", "#name"}});
      return true;
    }
    if (sql == "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE "
               "TABLE_NAME = UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)") {
      *cols = {"TABLE_NAME", "COLUMN_NAME", "DIMINFO SDO_DIM_ARRAY", "SRID NUMBER"};
      if (c) road->binds(*c, {{":TABLE_NAME", "#name"}, {":COLUMN_NAME", "#name"}});
      return true;
    }
    // The spatial columns of tables of no registration (nor a registration's view), in the
    // one instance's registry, of the geometry types the instance asks for.
    static const std::string kSpatialHead =
        "WITH TR0 AS (select owner,table_name,imv_view_name from VYR.TABLE_REGISTRY) SELECT /*+ NO_CPU_COSTING */ "
        "atc.owner,atc.table_name,atc.column_name,decode(atc.data_type,'ST_GEOMETRY',3,4) spatial_type FROM(SELECT "
        "rownum, iatc.owner, iatc.table_name, iatc.column_name, iatc.data_type FROM all_tab_columns iatc WHERE  ";
    static const std::string kSpatialTail =
        ") atc  WHERE  NOT EXISTS (select 1 from TR0 where atc.table_name = TR0.table_name AND atc.owner = "
        "REPLACE(TR0.owner,'\"'))  AND NOT EXISTS (select 1 from TR0 where atc.table_name = TR0.imv_view_name AND "
        "atc.owner = REPLACE(TR0.owner,'\"') AND TR0.imv_view_name is not null)  ORDER BY 1,2 ";
    if (sql.size() > kSpatialHead.size() + kSpatialTail.size() && sql.rfind(kSpatialHead, 0) == 0 &&
        sql.compare(sql.size() - kSpatialTail.size(), kSpatialTail.size(), kSpatialTail) == 0) {
      const std::string types = sql.substr(kSpatialHead.size(), sql.size() - kSpatialHead.size() - kSpatialTail.size());
      *cols = {"OWNER", "TABLE_NAME", "COLUMN_NAME", "SPATIAL_TYPE NUMBER"};
      if (!c || !road->binds(*c, {})) return true;
      for (const auto& [name, columns] : road->columns) {
        const std::string owner = name.substr(0, name.find('.')), table = name.substr(name.find('.') + 1);
        bool registered = false;
        for (const auto& [id, r] : road->registry)
          registered = registered || (r.owner == owner && (r.table == table || r.imv_view == table));
        if (registered) continue;
        for (const MvRoadModel::Column& column : columns)
          if (types.find("'" + column.type + "'") != std::string::npos)
            c->rows.push_back({owner, table, column.name, column.type == "ST_GEOMETRY" ? "3" : "4"});
      }
      return true;
    }
    // A client's text of two statements: the DBMS takes one at a time.
    if (sql.rfind("select ", 0) == 0 && sql.find(';') != std::string::npos) {
      cols->clear();
      if (c) {
        c->error = 911;
        c->error_message = "ORA-00911: invalid character";
      }
      return true;
    }
    // A query's shape column's first value with a type, over a client's query of one
    // table's columns.
    static const vyr::testing::TextPattern query_sample(
        R"re(SELECT q\."(\w+)" FROM \(select ([\w, ]+) from (\w+)\.(\w+)\) q WHERE q\."\1"\.SDO_GTYPE IS NOT NULL AND ROWNUM = 1)re", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, query_sample)) {
      *cols = {m[1].str() + " SDO_GEOMETRY"};
      if (!c || !road->binds(*c, {})) return true;
      const std::string table = MvRoadModel::upper(m[3]) + "." + MvRoadModel::upper(m[4]);
      for (const auto& row : road->made->rows[table])
        if (const auto shape = row.find(m[1].str()); shape != row.end() && shape->second != "<null>") {
          c->rows.push_back({shape->second});
          break;
        }
      return true;
    }
    // The indexes of a table, by its owner and name (bound).
    if (sql == "SELECT index_name FROM all_indexes WHERE table_owner = :table_owner AND table_name = :table_name") {
      *cols = {"INDEX_NAME"};
      if (!c || !road->binds(*c, {{":TABLE_OWNER", "#name"}, {":TABLE_NAME", "#name"}})) return true;
      const std::string table = c->bound.at(":TABLE_OWNER") + "." + c->bound.at(":TABLE_NAME");
      for (const auto& [name, unique, column] : road->indexes[table]) c->rows.push_back({name});
      return true;
    }
    // A table emptied: its rows go, committed at once as DDL is.
    static const vyr::testing::TextPattern truncated(R"(truncate table (\w+)\.(\w+) drop storage)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, truncated)) {
      cols->clear();
      if (!c) return true;
      const std::string table = m[1].str() + "." + m[2].str();
      if (!road->made->tables.count({m[1], m[2]})) {
        c->error = 942;
        c->error_message = "ORA-00942: table or view does not exist";
        return true;
      }
      road->made->rows[table].clear();
      if (road->committed) road->committed->rows[table].clear();
      return true;
    }
    // The DBMS's statistics of a table or of an index the model holds, the names bound.
    static const vyr::testing::TextPattern stats(
        R"(BEGIN DBMS_STATS\.gather_(table|index)_stats\(ownname => :o, (tabname => :t|indname => :i)\); END;)", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, stats)) {
      cols->clear();
      if (!c) return true;
      const bool table = m[1] == "table";
      const char* name_bind = table ? ":T" : ":I";
      if (!road->binds(*c, {{":O", "#name"}, {name_bind, MvRoadModel::kind_of(name_bind)}})) return true;
      const std::string owner = c->bound.at(":O"), name = c->bound.at(name_bind);
      bool found = false;
      if (table) {
        found = road->made->tables.count({owner, name}) > 0;
      } else {
        for (const auto& [t, list] : road->indexes)
          for (const auto& [index, unique, column] : list)
            found = found || (t.rfind(owner + ".", 0) == 0 && index == name);
      }
      if (!found) {
        c->error = table ? 942 : 1418;
        c->error_message = table ? "ORA-00942: table or view does not exist"
                                 : "ORA-01418: specified index does not exist";
      }
      return true;
    }
    // A table's triggers: the model's tables have none.
    static const vyr::testing::TextPattern trigger(R"(alter trigger (\w+)\.(\w+) (disable|enable|compile))", vyr::testing::TextCase::kept);
    if (vyr::testing::text_match(sql, m, trigger)) {
      cols->clear();
      if (c) {
        c->error = 4080;
        c->error_message = "ORA-04080: trigger '" + m[2].str() + "' does not exist";
      }
      return true;
    }
    // The engine's one instance, under the admin schema.
    if (sql == "select instance_name from VYR.instances where instance_name in (select username from all_users)") {
      *cols = {"INSTANCE_NAME"};
      if (c) c->rows.push_back({"VYR"});
      return true;
    }
    return false;
  }
};

}  // namespace vyr::ora::testing
