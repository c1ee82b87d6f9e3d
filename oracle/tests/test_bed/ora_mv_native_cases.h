// The version cases on a layer whose shapes are SDO_GEOMETRY values of its table:
// editor1's PARCELS made, loaded, registered and multiversioned through the server, its
// rows, layer and state tree on the road's model.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_bed/ora_layer_cases.h"
#include "test_bed/ora_logfile_model.h"
#include "test_bed/ora_layer_native_cases.h"
#include "test_bed/ora_mv_road_model.h"
#include "test_bed/ora_server_cases.h"
#include "test_bed/ora_state_edit_cases.h"
#include "vyr/oci/scripted.h"
#include "vyr/testing/sql_model.h"

namespace vyr::ora::testing {

// The catalogue of a model that keeps no domain indexes: a column's domain index and
// its Oracle Spatial index table are not there.
inline bool no_domain_index_forms(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall*) {
  if (sql.rfind("select ai.index_name from all_indexes ai,all_ind_columns aic where ", 0) == 0 &&
      sql.find("ai.index_type = :index_type") != std::string::npos) {
    *cols = {"INDEX_NAME"};
    return true;
  }
  if (sql.rfind("SELECT sdo_index_table FROM all_sdo_index_metadata asim, all_ind_columns aic WHERE ", 0) == 0) {
    *cols = {"SDO_INDEX_TABLE"};
    return true;
  }
  return false;
}

// The admin's METADATA holds no rows of the case's tables: no locator, no record.
inline bool no_table_metadata_forms(const std::string& sql, std::vector<std::string>* cols, vyr::oci::ScriptedCall*) {
  if (sql == "SELECT TO_NUMBER(prop_value) FROM VYR.METADATA WHERE object_name = :object_name AND object_owner = "
             ":object_owner AND object_type = 1 AND class_name = 'VYR internal' AND property = 'Locator ID'") {
    *cols = {"TO_NUMBER(PROP_VALUE)"};
    return true;
  }
  if (sql == "SELECT m.record_id FROM VYR.METADATA m WHERE m.object_type = 1 AND m.object_owner = :owner AND "
             "m.object_name = :table_name") {
    *cols = {"RECORD_ID"};
    return true;
  }
  return false;
}

// The DDL of editor1's SDO_GEOMETRY layer PARCELS (layer 5) made multiversioned under
// registration 1, in the order the back-end sends it. The grant on the layer's S5, which
// an SDO_GEOMETRY layer does not have, fails in the grants' forms and is passed over.
inline std::deque<std::string> native_parcels_versioned_ddl() {
  return {"CREATE UNIQUE INDEX R1_vyr_rowid_uk on EDITOR1.PARCELS (objectid) PCTFREE 0 INITRANS 4 NOLOGGING",
          "CREATE TABLE EDITOR1.A1 (OBJECTID NUMBER(38,0) NOT NULL, DESCR VARCHAR2(20) NULL, SHAPE MDSYS.SDO_GEOMETRY "
          "NULL, VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
          "CREATE INDEX A1_stateid_ix1 on EDITOR1.A1 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
          "ALTER TABLE EDITOR1.A1 ADD CONSTRAINT A1_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
          "INITRANS 4 NOLOGGING",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.A1 TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
          "CREATE TABLE EDITOR1.D1 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
          "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
          "CREATE INDEX D1_idx1 on EDITOR1.D1 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
          "ALTER TABLE EDITOR1.D1 ADD CONSTRAINT D1_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) USING "
          "INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.D1 TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
          "GRANT SELECT,DELETE,UPDATE,INSERT ON EDITOR1.PARCELS TO VYR",
          "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"};
}
// Then the grants of `rights` on the table to each user, which reach its companions.
inline std::deque<std::string> native_parcels_grants(const std::string& rights, const std::vector<std::string>& users) {
  std::deque<std::string> out;
  for (const std::string& user : users) {
    out.push_back("GRANT " + rights + " ON EDITOR1.PARCELS to  " + user);
    for (const char* companion : {"A1", "D1"})
      out.push_back("GRANT " + rights + " ON EDITOR1." + companion + " to  " + MvRoadModel::upper(user));
  }
  return out;
}

// The servers the case starts (user, id) in their order, those of `before` ahead of the
// bed's own connection and those of `after` behind it; `grants` the DDL of the case's
// grants after the layer's.
using NativeStarts = std::vector<std::pair<std::string, std::string>>;
// A registered table's base row deleted or updated by its row id as a literal, as the
// edits a registration moves to the base table are sent.
inline bool base_row_by_id_forms(MvRoadModel* road, const std::string& sql, std::vector<std::string>* cols,
                                 vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern erase(R"(DELETE FROM (\w+\.\w+) WHERE (\w+) = (\d+))", vyr::testing::TextCase::kept);
  static const vyr::testing::TextPattern update(R"(UPDATE (\w+\.\w+) SET (.+) WHERE \1\.(\w+) = (\d+))", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  const bool erasing = vyr::testing::text_match(sql, m, erase);
  if (!erasing && !vyr::testing::text_match(sql, m, update)) return false;
  const std::string table = m[1];
  const MvRoadModel::Registration* r = road->of_table(table);
  const std::string key = erasing ? m[2].str() : m[3].str(), id = erasing ? m[3].str() : m[4].str();
  if (!r || !road->made->rows.count(table) || MvRoadModel::upper(key) != MvRoadModel::upper(r->rowid)) return false;
  cols->clear();
  if (!c) return true;
  auto& rows = road->made->rows[table];
  const std::string rowid = MvRoadModel::upper(r->rowid);
  long n = 0;
  for (auto it = rows.begin(); it != rows.end();) {
    if (it->count(rowid) == 0 || it->at(rowid) != id) {
      ++it;
      continue;
    }
    ++n;
    if (erasing) {
      it = rows.erase(it);
      continue;
    }
    // "column = :bind, ...".
    const std::string sets = m[2].str() + ",";
    for (size_t p = 0; p < sets.size();) {
      const size_t comma = sets.find(',', p);
      const std::string item = sets.substr(p, comma - p);
      const size_t eq = item.find(" = ");
      std::string name = item.substr(0, eq);
      name.erase(0, name.find_first_not_of(' '));
      (*it)[MvRoadModel::upper(name)] = c->value(MvRoadModel::upper(item.substr(eq + 3)).c_str());
      p = comma + 1;
    }
    ++it;
  }
  c->row_count = n;
  return true;
}

// With `logs`, the users' log files are kept too.
inline void script_native_parcels_versioned(vyr::oci::ScriptedOci& s, const NativeStarts& before,
                                            const NativeStarts& after, const std::deque<std::string>& grants,
                                            bool logs = false) {
  std::map<std::string, std::string> ends;
  for (const auto* starts : {&before, &after})
    for (const auto& [user, id] : *starts) ends[id] = user;
  auto road = road_model(s, ends);
  case_plain_sql_road() = road;
  auto layers = parcels_layer_rows(road);
  // The companions' DDL makes the tables it names, the row-id index included.
  companions_follow_ddl(road.get());
  road->ddl = native_parcels_versioned_ddl();
  road->ddl.insert(road->ddl.end(), grants.begin(), grants.end());
  auto tree = state_tree_forms(road.get());
  // The grants' rights are kept, so that the grantees may edit.
  auto rights = view_and_grant_forms(road.get());
  std::shared_ptr<LogfileRows> files;
  if (logs) {
    files = std::make_shared<LogfileRows>();
    files->road = road.get();
    // A versioned read may join a log file's ids.
    case_read_tables() = logfile_data_tables(files);
    // The case counts editor1's catalogue back.
    road->user_texts[{"editor1", "SELECT count(*) FROM editor1.vyr_logfiles"}] = [files] {
      return files->count("EDITOR1");
    };
  }
  road->case_forms = [road = road.get(), layers, tree, rights, files](const std::string& sql,
                                                                      std::vector<std::string>* cols,
                                                                      vyr::oci::ScriptedCall* c) {
    return rights(sql, cols, c) || base_row_by_id_forms(road, sql, cols, c) || layers->route(sql, cols, c) ||
           tree(sql, cols, c) || (files && files->route(sql, cols, c)) ||
           no_domain_index_forms(sql, cols, c) || no_table_metadata_forms(sql, cols, c);
  };
  for (const auto& [user, id] : before) script_thread_start(s, user.c_str(), id.c_str());
  OpenAnswers open;
  script_open(s, open);
  for (const auto& [user, id] : after) script_thread_start(s, user.c_str(), id.c_str());
  road->install(s);
}
// editor1 alone; the administrator after editor1's first edits; both from the start;
// editor1, editor2 and the administrator from the start.
// The state edits' layer is read by the administrator; the versioned reads' is edited
// by editor2 and the administrator.
inline std::deque<std::string> state_edit_grants() { return native_parcels_grants("SELECT", {"vyr"}); }
inline std::deque<std::string> versioned_read_grants() {
  return native_parcels_grants("UPDATE, INSERT, DELETE, SELECT", {"editor2", "vyr"});
}
inline void script_native_parcels_editor(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}}, {}, state_edit_grants());
}
inline void script_native_parcels_editor_with_logs(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}}, {}, state_edit_grants(), true);
}
inline void script_native_parcels_then_admin(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}}, {{"VYR", "2"}}, state_edit_grants());
}
inline void script_native_parcels_and_admin(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}, {"VYR", "2"}}, {}, state_edit_grants());
  // Another connection counts the adds rows that were committed.
  const std::shared_ptr<MvRoadModel> road = case_mv_road();
  for (int id = 1; id < 20; ++id)
    case_admin_reads()["SELECT count(*) FROM editor1.a1 WHERE objectid = " + std::to_string(id)] = [road, id] {
      road->settle();
      int n = 0;
      for (const auto& row : road->committed->rows["EDITOR1.A1"])
        n += row.count("OBJECTID") && row.at("OBJECTID") == std::to_string(id);
      return std::to_string(n);
    };
}
// editor1's box query kept in log files; a second server of editor1's after the first
// ended, beside the administrator's instance for the layer's row.
inline void script_native_parcels_selection_sets(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}}, {{"EDITOR1", "2"}}, {}, true);
}
inline void script_native_reads_editor(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}}, {}, versioned_read_grants());
}
inline void script_native_reads_two_editors(vyr::oci::ScriptedOci& s) {
  script_native_parcels_versioned(s, {{"EDITOR1", "1"}, {"EDITOR2", "2"}, {"VYR", "3"}}, {}, versioned_read_grants());
}

// A base table's rows whose shape's envelope meets the bound window's, as Oracle
// Spatial's window filter reads them: "SELECT <columns> FROM OWNER.T WHERE
// mdsys.sdo_filter(OWNER.T.C, MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,
// :ordinates1), 'querytype=window') = 'TRUE'". A shape's envelope is read from its
// point or its ordinates.
inline bool window_read(MvRoadModel& road, const std::string& sql, std::vector<std::string>* cols,
                        vyr::oci::ScriptedCall* c) {
  static const vyr::testing::TextPattern form(
      R"(SELECT ([\w, ]+) FROM (\w+\.\w+) WHERE mdsys\.sdo_filter\(\2\.(\w+), MDSYS\.SDO_GEOMETRY\(:gtype1,:srid1,NULL,)"
      R"(:elem_info1,:ordinates1\), 'querytype=window'\) = 'TRUE')", vyr::testing::TextCase::kept);
  vyr::testing::TextMatch m;
  if (!vyr::testing::text_match(sql, m, form) || !road.made->rows.count(m[2])) return false;
  const std::string table = m[2], shape = MvRoadModel::upper(m[3]);
  std::vector<std::string> names;
  const std::string list = m[1].str() + ",";
  cols->clear();
  for (size_t at = 0; at < list.size();) {
    const size_t comma = list.find(',', at);
    std::string name = list.substr(at, comma - at);
    name.erase(0, name.find_first_not_of(' '));
    name = MvRoadModel::upper(name);
    names.push_back(name);
    for (const MvRoadModel::Column& column : road.columns[table])
      if (column.name == name) cols->push_back(column.name + " " + column.type);
    at = comma + 1;
  }
  if (cols->size() != names.size()) return false;
  if (!c || c->describe_only) return true;
  if (!road.binds(*c, {{":GTYPE1", "2003"}, {":SRID1", "#int?"}, {":ELEM_INFO1", "#free"}, {":ORDINATES1", "#free"}}))
    return true;
  double window[4];
  if (!sdo_numbers_envelope(c->value(":ORDINATES1"), window)) {
    road.faults += "the window read: no window in " + c->value(":ORDINATES1") + "\n";
    return true;
  }
  for (const auto& row : road.made->rows[table]) {
    const auto value = row.find(shape);
    if (value == row.end() || value->second == "<null>") continue;
    const std::string& v = value->second;
    double box[4];
    if (!sdo_shape_envelope(v, box)) {
      road.faults += "the window read: no envelope of " + v + "\n";
      continue;
    }
    if (box[0] > window[2] || box[2] < window[0] || box[1] > window[3] || box[3] < window[1]) continue;
    std::vector<std::string> out;
    for (const std::string& name : names) out.push_back(row.count(name) ? row.at(name) : "<null>");
    c->rows.push_back(out);
  }
  return true;
}

// An SDO_GEOMETRY layer's road of editor1's table over the road's model: the table and
// the layer made by the forms the back-end sends, `ddl` the case's DDL in its order, the
// rows loaded and read through the window filter.
// `extra` answers what a layer of another storage sends besides, ahead of the rest.
using RoadForms =
    std::function<bool(MvRoadModel&, const std::string&, std::vector<std::string>*, vyr::oci::ScriptedCall*)>;
inline void script_sdo_layer_road(vyr::oci::ScriptedOci& s, std::deque<std::string> ddl, bool main_road,
                                  RoadForms extra = nullptr) {
  auto road = main_road ? road_model(s, {{"1", "EDITOR1"}, {"2", "VYR"}}) : road_model(s, {{"1", "EDITOR1"}});
  case_plain_sql_road() = road;
  auto layers = std::make_shared<LayerRowsModel>();
  layers->road = road.get();
  case_layer_rows() = layers;
  companions_follow_ddl(road.get());
  road->ddl = std::move(ddl);
  auto tree = state_tree_forms(road.get());
  // A probe of a table's columns, described only: a table the model does not hold is
  // not there (942), a column it lacks is no identifier (904).
  const auto refused = [road = road.get()](const std::string& sql, int* code, std::string* message) {
    static const vyr::testing::TextPattern probe(R"(SELECT ([\w, ]+) FROM (\w+(?:\.\w+)?) ?)", vyr::testing::TextCase::kept);
    // Quoted upper-case names are the plain ones.
    std::string plain = sql;
    std::erase(plain, '"');
    vyr::testing::TextMatch m;
    if (!vyr::testing::text_match(plain, m, probe)) return false;
    std::string table = MvRoadModel::upper(m[2]);
    if (table.find('.') == std::string::npos) table = road->tree->session_user() + "." + table;
    const size_t dot = table.find('.');
    if (!road->made->tables.count({table.substr(0, dot), table.substr(dot + 1)})) {
      *code = 942;
      *message = "ORA-00942: table or view does not exist";
      return true;
    }
    const std::string list = m[1].str() + ",";
    for (size_t at = 0; at < list.size();) {
      const size_t comma = list.find(',', at);
      std::string name = list.substr(at, comma - at);
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      bool held = false;
      for (const MvRoadModel::Column& column : road->columns[table]) held = held || column.name == MvRoadModel::upper(name);
      if (!held) {
        *code = 904;
        *message = "ORA-00904: \"" + MvRoadModel::upper(name) + "\": invalid identifier";
        return true;
      }
      at = comma + 1;
    }
    return false;
  };
  road->case_describes = [refused, extra, road = road.get()](vyr::oci::ScriptedCall& c) {
    // A text the extra forms read is theirs to describe.
    std::vector<std::string> theirs;
    if (extra && extra(*road, c.sql, &theirs, nullptr)) return true;
    int code = 0;
    std::string message;
    if (!refused(c.sql, &code, &message)) return false;
    c.error = code;
    c.error_message = message;
    return true;
  };
  road->case_forms = [road = road.get(), layers, tree, grants = view_and_grant_forms(road.get()),
                      ddl = layer_table_ddl_forms(road.get()), refused, extra](const std::string& sql,
                                                                        std::vector<std::string>* cols,
                                                                        vyr::oci::ScriptedCall* c) {
    int code = 0;
    std::string message;
    if (!c && refused(sql, &code, &message)) {
      cols->clear();
      return true;
    }
    if (extra && extra(*road, sql, cols, c)) return true;
    if (window_read(*road, sql, cols, c)) return true;
    return grants(sql, cols, c) || base_row_by_id_forms(road, sql, cols, c) || layers->route(sql, cols, c) ||
           ddl(sql, cols, c) || tree(sql, cols, c) || no_domain_index_forms(sql, cols, c) ||
           no_table_metadata_forms(sql, cols, c);
  };
  // The main road's login with a wrong password is refused by the DBMS.
  if (main_road) s.session_fails_next(1, 1017, "ORA-01017: invalid username/password; logon denied");
  script_thread_start(s, "EDITOR1", "1");
  if (main_road) script_thread_start(s, "VYR", "2");
  road->install(s);
}

// The main road: editor1 makes WELLS and its SDO_GEOMETRY layer, loads, reads, makes
// the table versioned and edits it in a version; the administrator (after editor1)
// saves the version's state to the base.
inline void script_main_road(vyr::oci::ScriptedOci& s) {
  script_sdo_layer_road(s, {"CREATE TABLE EDITOR1.A1 (OBJECTID NUMBER(38,0) NOT NULL, SHAPE MDSYS.SDO_GEOMETRY NULL, VYR_STATE_ID "
               "NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX A1_stateid_ix1 on EDITOR1.A1 (VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.A1 ADD CONSTRAINT A1_PK PRIMARY KEY (OBJECTID,VYR_STATE_ID) USING INDEX PCTFREE 0 "
               "INITRANS 4 NOLOGGING",
               "CREATE INDEX A1_IX1_a ON A1 (SHAPE) INDEXTYPE IS MDSYS.SPATIAL_INDEX",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "CREATE TABLE EDITOR1.D1 (DELETED_AT NUMBER(38,0) NOT NULL, VYR_DELETES_ROW_ID NUMBER(38,0) NOT NULL, "
               "VYR_STATE_ID NUMBER(38,0) NOT NULL) PCTFREE 0 INITRANS 4",
               "CREATE INDEX D1_idx1 on EDITOR1.D1 (VYR_DELETES_ROW_ID,VYR_STATE_ID) PCTFREE 0 INITRANS 4 NOLOGGING",
               "ALTER TABLE EDITOR1.D1 ADD CONSTRAINT D1_PK PRIMARY KEY (DELETED_AT,VYR_DELETES_ROW_ID,VYR_STATE_ID) "
               "USING INDEX PCTFREE 0 INITRANS 4 NOLOGGING",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;",
               "BEGIN DBMS_STATS.gather_table_stats (:owner, :table_name); END;"}, true);
}

// Polygons with holes and lines loaded into an SDO_GEOMETRY layer and read back.
inline void script_sdo_shapes_road(vyr::oci::ScriptedOci& s) { script_sdo_layer_road(s, {}, false); }

inline const std::map<std::string, CaseScript>& mv_native_case_scripts() {
  static const std::map<std::string, CaseScript> table = {
      {"ServerMainRoadOnOracle.ConnectLayerLoadBoxVersionEditReadsSaveAndDisconnect", script_main_road},
      {"SdoShapesRoadOnOracle.PolygonsWithHolesAndLinesReadBackEqualByGeos", script_sdo_shapes_road},
      {"VersionedRoadOnOracle.EveryStateReadsWhatTheModelHoldsBeforeAndAfterTheSave", script_main_road},
      {"StateEditsOnOracle.AnInsertInAStateIsSeenByOtherConnectionsOnceCommitted", script_native_parcels_and_admin},
      {"StateEditsOnOracle.EditsMovedToTheBaseTableGoIntoAClosedState", script_native_parcels_editor},
      {"StateEditsOnOracle.EditsWithoutAStateOrInStateZeroAreRefusedAndChangeNoRow", script_native_parcels_editor},
      {"StateEditsOnOracle.RowUpdatesByIdChangeTheRowOnlyInTheVersion", script_native_parcels_then_admin},
      {"StateEditsOnOracle.RowsCopiedFromTheDifferenceStateReplaceTheStatesOwn", script_native_parcels_editor_with_logs},
      {"SelectionSetsOnOracle.ABoxQuerysRowsKeptInATemporaryLogFileGoWithTheSession",
       script_native_parcels_selection_sets},
      {"VersionedReadsOnOracle.AStateReadsExactlyItsLineagesRows", script_native_reads_two_editors},
      {"VersionedReadsOnOracle.AWhereUpdateInAStateMovesShapes", script_native_reads_editor},
      {"VersionedReadsOnOracle.OneQueryExecutedAgainFollowsItsStateAndLineage", script_native_reads_editor},
  };
  return table;
}

}  // namespace vyr::ora::testing
