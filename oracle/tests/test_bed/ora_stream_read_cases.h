// The cases whose query streams read a multiversioned table in a state, or against
// another state, over the road's model.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "test_bed/ora_mv_road_model.h"

namespace vyr::ora::testing {

// The admin's LOTS of rows 1 "a", 2 "b" and 3 "c" made versioned, edited and read in
// states of DEFAULT and of versions of his.
inline void script_lots_abc_read_in_states(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  lots_made_versioned(road,
                      "CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                      "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c')",
                      {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

// The admin's LOTS of rows 1 "a" to 7 "g" made versioned, edited in two versions and
// read kind by kind of one against the other.
inline void script_lots_of_seven_read_by_kind(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  lots_made_versioned(road,
                      "CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                      "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e'), (6, 'f'), "
                      "(7, 'g')",
                      {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"6", "f"}, {"7", "g"}});
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

// The admin's LOTS of rows 1 "a", 2 "b" and 3 "c" made versioned beside his plain
// OWNERS of rows 1 "x" and 3 "z", which a join reads with it.
inline void script_lots_joined_to_owners(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "VYR"}});
  const std::string setup = "CREATE TABLE vyr.lots (objectid integer NOT NULL, descr varchar(20)); "
                            "INSERT INTO vyr.lots VALUES (1, 'a'), (2, 'b'), (3, 'c'); "
                            "CREATE TABLE vyr.owners (objectid integer NOT NULL, oname varchar(20)); "
                            "INSERT INTO vyr.owners VALUES (1, 'x'), (3, 'z')";
  lots_made_versioned(road, setup, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  auto& reads = case_admin_reads();
  reads[setup] = [lots = reads[setup], road = road.get()] {
    road->made->tables.emplace("VYR", "OWNERS");
    road->columns["VYR.OWNERS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"ONAME", "VARCHAR2(20)"}};
    for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{{"1", "x"}, {"3", "z"}})
      road->made->rows["VYR.OWNERS"].push_back({{"OBJECTID", id}, {"ONAME", name}});
    return lots();
  };
  script_thread_start(s, "VYR", "1");
  road->install(s);
}

// The DDL an owner's table of registration 1 with row ids in OBJECTID and one text
// column NAME of 20 is made multiversioned by, in the order the back-end sends it.
inline std::deque<std::string> registration_one_versioned_ddl(const std::string& owner, const std::string& table) {
  const std::string o = owner + ".";
  return {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on " + o + table + " (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
          "CREATE TABLE " + o + "A1 (OBJECTID NUMBER(38,0) NOT NULL, NAME VARCHAR2(20) NULL, VYR_STATE_ID NUMBER(38,0) "
          "NOT NULL) PCTFREE 0 INITRANS 4",
          "CREATE INDEX A1_stateid_ix1 on " + o + "A1 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
          "ALTER TABLE " + o + "A1 ADD CONSTRAINT A1_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
          "INITRANS 4 NOLOGGING",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON " + o + "A1 TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
          "CREATE TABLE " + o + "D1 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
          "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
          "CREATE INDEX D1_idx1 on " + o + "D1 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
          "ALTER TABLE " + o + "D1 ADD CONSTRAINT D1_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
          "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON " + o + "D1 TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON " + o + table + " TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
}

// editor1's PARCELS of rows 1 "a" and 2 "b", made versioned by editor1 and granted to
// editor2 with its adds and deletes tables; each edits and reads in a version of its own.
inline void script_parcels_of_two_editors(vyr::oci::ScriptedOci& s) {
  auto road = road_model(s, {{"1", "EDITOR1"}, {"2", "EDITOR2"}});
  road->user_texts[{"editor1", "CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                               "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b')"}] = [road = road.get()] {
    road->made->tables.emplace("EDITOR1", "PARCELS");
    road->columns["EDITOR1.PARCELS"] = {{"OBJECTID", "NUMBER(38,0) NOT NULL"}, {"NAME", "VARCHAR2(20)"}};
    for (const auto& [id, name] : std::vector<std::pair<const char*, const char*>>{{"1", "a"}, {"2", "b"}})
      road->made->rows["EDITOR1.PARCELS"].push_back({{"OBJECTID", id}, {"NAME", name}});
    return std::string();
  };
  road->user_texts[{"editor1", "GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT, INSERT, UPDATE, DELETE ON "
                               "editor1.parcels, editor1.a1, editor1.d1 TO editor2"}] = [road = road.get()] {
    for (const char* table : {"EDITOR1.PARCELS", "EDITOR1.A1", "EDITOR1.D1"})
      for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"}) road->made->grants.emplace("EDITOR2", table, right);
    return std::string();
  };
  road->on_ddl = [road = road.get()](const std::string& sql) {
    if (sql.rfind("CREATE UNIQUE INDEX R1_vyr_rowid_uk", 0) == 0)
      road->indexes["EDITOR1.PARCELS"].emplace_back("R1_VYR_ROWID_UK", true, "OBJECTID");
    for (const char* made : {"A1", "D1"})
      if (sql.rfind(std::string("CREATE TABLE EDITOR1.") + made, 0) == 0) {
        road->made->tables.emplace("EDITOR1", made);
        road->made->rows[std::string("EDITOR1.") + made];
      }
  };
  road->ddl = registration_one_versioned_ddl("EDITOR1", "PARCELS");
  script_thread_start(s, "EDITOR1", "1");
  script_thread_start(s, "EDITOR2", "2");
  road->install(s);
}

// The cases that read versioned tables over the road's model, by "Suite.Case".
inline const std::map<std::string, CaseScript>& stream_read_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"StreamDifferencesOnOracle.AQueryExecutedAgainReadsTheStateChosenSince", script_lots_abc_read_in_states},
      {"StreamDifferencesOnOracle.AStreamInItsFirstStateFollowsTheDefaultVersion", script_lots_abc_read_in_states},
      {"StreamDifferencesOnOracle.AVersionedTableNamedOnlyInAJoinIsReadInTheStreamsState",
       script_lots_joined_to_owners},
      {"StreamDifferencesOnOracle.EachKindReadsExactlyTheRowsThatChangedThatWay", script_lots_of_seven_read_by_kind},
      {"StreamDifferencesOnOracle.EditsOfAStreamThatFollowsDefaultGoIntoItsCurrentState",
       script_lots_abc_read_in_states},
      {"StreamVersionsOnOracle.EachUserReadsItsOwnVersionThroughAQueryStream", script_parcels_of_two_editors},
  };
  return table;
}

}  // namespace vyr::ora::testing
