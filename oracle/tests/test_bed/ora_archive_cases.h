// The archive cases of the server suite over the road's model: the registrations and
// tables a case's owner archives, answered from the forms the back-end sends.
#pragma once

#include <algorithm>
#include <map>
#include <regex>
#include <string>

#include "test_bed/ora_mv_road_model.h"

namespace vyr::ora::testing {

// The parcels of the archive cases' set-up: editor1's, rows 1 and 2, all four rights
// given to editor2.
inline void archive_parcels_made(MvRoadModel* road) {
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                               "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'); "
                               "GRANT USAGE ON SCHEMA editor1 TO editor2; "
                               "GRANT SELECT, INSERT, UPDATE, DELETE ON editor1.parcels TO editor2"}] = [road] {
    road->made->tables.emplace("EDITOR1", "PARCELS");
    road->columns["EDITOR1.PARCELS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"NAME", "VARCHAR2(20)"}};
    for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{{"1", "a"}, {"2", "b"}})
      road->made->rows["EDITOR1.PARCELS"].push_back({{"OBJECTID", id}, {"NAME", name}});
    for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"})
      road->made->grants.emplace("EDITOR2", "EDITOR1.PARCELS", right);
    return std::string();
  };
}

// archive_util's writes of the archive records, kept as the rows of VYR.ARCHIVES.
inline bool archive_catalogue_forms(MvRoadModel* road, const std::string& sql, std::vector<std::string>* cols,
                                    vyr::oci::ScriptedCall* c) {
  auto& archives = road->made->rows["VYR.ARCHIVES"];
  if (MvRoadModel::has(sql, "VYR.archive_util.insert_archive (archive);")) {
    cols->clear();
    if (c && road->binds(*c, {{":ARCHIVING_REGID", "*"}, {":HISTORY_REGID", "*"}, {":FROM_DATE", "*"},
                              {":TO_DATE", "*"}, {":ARCHIVE_DATE", "*"}, {":ARCHIVE_FLAGS", "0"}})) {
      for (const auto& row : archives)
        if (row.at("ARCHIVING_REGID") == c->value(":ARCHIVING_REGID")) {
          c->output(":sql_code", "-1");
          c->output(":error_string", "ORA-00001: unique constraint (VYR.ARCHIVES_PK) violated");
          return true;
        }
      archives.push_back({{"ARCHIVING_REGID", c->value(":ARCHIVING_REGID")},
                          {"HISTORY_REGID", c->value(":HISTORY_REGID")},
                          {"FROM_DATE", c->value(":FROM_DATE")},
                          {"TO_DATE", c->value(":TO_DATE")},
                          {"ARCHIVE_DATE", c->value(":ARCHIVE_DATE")},
                          {"ARCHIVE_FLAGS", "0"}});
      road->stamps["VYR_ARCHIVES"] = road->tree->now;
      c->output(":sql_code", "0");
    }
    return true;
  }
  if (MvRoadModel::has(sql, "VYR.archive_util.delete_archive (:archiving_regid);")) {
    cols->clear();
    if (c && road->binds(*c, {{":ARCHIVING_REGID", "*"}})) {
      archives.erase(std::remove_if(archives.begin(), archives.end(),
                                    [&](const auto& row) { return row.at("ARCHIVING_REGID") == c->value(":ARCHIVING_REGID"); }),
                     archives.end());
      c->output(":sql_code", "0");
    }
    return true;
  }
  return false;
}

// editor1 registers PARCELS, VERSIONED (multiversioned) and PLAIN (ids of its own) and
// asks for archiving that each is refused; TAKEN stays unregistered.
inline void script_archive_enable_refusals(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}});
  archive_parcels_made(road.get());
  road->user_texts[{"editor1", "CREATE TABLE editor1.versioned (objectid integer NOT NULL, name varchar(20)); "
                               "CREATE TABLE editor1.plain (objectid integer NOT NULL); "
                               "CREATE TABLE editor1.taken (x integer)"}] = [road = road.get()] {
    road->made->tables.emplace("EDITOR1", "VERSIONED");
    road->columns["EDITOR1.VERSIONED"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"NAME", "VARCHAR2(20)"}};
    road->made->tables.emplace("EDITOR1", "PLAIN");
    road->columns["EDITOR1.PLAIN"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}};
    road->made->tables.emplace("EDITOR1", "TAKEN");
    road->columns["EDITOR1.TAKEN"] = {{"X", "NUMBER(38,0)"}};
    for (const char* t : {"EDITOR1.VERSIONED", "EDITOR1.PLAIN", "EDITOR1.TAKEN"}) road->made->rows[t];
    return std::string();
  };
  // A refused request that wrote an archive record anyway shows in the case's count.
  road->case_forms = [road = road.get()](const std::string& sql, std::vector<std::string>* cols,
                                         vyr::oci::ScriptedCall* c) { return archive_catalogue_forms(road, sql, cols, c); };
  road->on_ddl = [road = road.get()](const std::string& sql) {
    static const std::regex index("CREATE UNIQUE INDEX (R[0-9]+)_vyr_rowid_uk on EDITOR1\\.([A-Z]+) .*");
    static const std::regex made("CREATE TABLE EDITOR1\\.([AD][0-9]+) .*");
    std::smatch m;
    if (std::regex_match(sql, m, index))
      road->indexes["EDITOR1." + m[2].str()].emplace_back(m[1].str() + "_VYR_ROWID_UK", true, "OBJECTID");
    if (std::regex_match(sql, m, made)) {
      road->made->tables.emplace("EDITOR1", m[1].str());
      road->made->rows["EDITOR1." + m[1].str()];
    }
  };
  // PARCELS and VERSIONED take engine row ids, VERSIONED its adds and deletes tables;
  // no refused request sends any.
  road->ddl = {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE UNIQUE INDEX R2_vyr_rowid_uk on EDITOR1.VERSIONED (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
               "CREATE TABLE EDITOR1.A2 (OBJECTID NUMBER(38,0) NOT NULL, NAME VARCHAR2(20) NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A2_stateid_ix1 on EDITOR1.A2 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A2 ADD CONSTRAINT A2_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
               "INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A2 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE EDITOR1.D2 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
               "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D2_idx1 on EDITOR1.D2 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.D2 ADD CONSTRAINT D2_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
               "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D2 TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.VERSIONED TO VYR",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
  script_thread_start(s, "EDITOR1", "1");
  road->install(s);
}

// The archive cases that run over the road's model, by "Suite.Case".
inline const std::map<std::string, CaseScript>& archive_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"ArchivesOnOracle.EnableRefusalsLeaveTheTableAlone", script_archive_enable_refusals},
  };
  return table;
}

}  // namespace vyr::ora::testing
