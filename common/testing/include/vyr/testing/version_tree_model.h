// Two hand-built state trees with the rows each versioned read must give, written down
// once for every back-end whose versioned-read SQL runs on the PostgreSQL test bed. The
// tables live in the schema vyr; rows read as "rowid:state" sorted, duplicates kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vyr::testing {

// Reads. Base rows 1..5 of vyr.parcels (registration 7, row id pid). Lineage 1: states
// 0, 1, 2, 3; lineage 4: states 0, 1, 4 (state 4 branches off state 1).
//   state 1: insert 10; update 1
//   state 2: delete 2; delete 10 (an added row)
//   state 3: restore 2; update 1 again; insert 12; update 5
//   state 4: update 3; delete 4; insert 11; update 1; delete 5
inline const std::vector<const char*>& read_tree_setup() {
  static const std::vector<const char*> setup = {
      // The process's database is shared by the suite's cases: each builds its own.
      "DROP SCHEMA IF EXISTS vyr CASCADE",
      "CREATE SCHEMA vyr",
      "CREATE TABLE vyr.vyr_state_lineages (lineage_name bigint, lineage_id bigint)",
      "INSERT INTO vyr.vyr_state_lineages VALUES (1,0),(1,1),(1,2),(1,3),(4,0),(4,1),(4,4)",
      "CREATE TABLE vyr.parcels (pid integer, name text)",
      "INSERT INTO vyr.parcels SELECT g, 'base ' || g FROM generate_series(1,5) g",
      "CREATE TABLE vyr.a7 (pid integer, name text, vyr_state_id bigint)",
      "INSERT INTO vyr.a7 VALUES (10,'new 10',1),(1,'v1 1',1),"
      "(2,'back 2',3),(1,'v3 1',3),(12,'new 12',3),(5,'v3 5',3),"
      "(3,'v4 3',4),(11,'new 11',4),(1,'v4 1',4)",
      "CREATE TABLE vyr.d7 (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint)",
      "INSERT INTO vyr.d7 VALUES (0,1,1),(0,2,2),(1,10,2),(1,1,3),(0,5,3),(0,3,4),(0,4,4),(1,1,4),(0,5,4)",
  };
  return setup;
}

struct ReadTreeView {
  int64_t state, lineage_name;
  std::vector<int64_t> ancestors;
  const char* rows;
};

inline const std::vector<ReadTreeView>& read_tree_views() {
  static const std::vector<ReadTreeView> views = {
      {0, 1, {}, "1:0 2:0 3:0 4:0 5:0"},
      {1, 1, {0}, "1:1 2:0 3:0 4:0 5:0 10:1"},
      {2, 1, {0, 1}, "1:1 3:0 4:0 5:0"},
      {3, 1, {0, 1, 2}, "1:3 2:3 3:0 4:0 5:3 12:3"},
      {4, 4, {0, 1}, "1:4 2:0 3:4 10:1 11:4"},
  };
  return views;
}

// A text whose "?" markers are (lineage name, state) pairs, filled with the state's.
inline std::string with_lineage_pairs(const std::string& text, const ReadTreeView& at) {
  std::string out;
  bool name = true;
  for (char ch : text) {
    if (ch != '?') {
      out += ch;
      continue;
    }
    out += std::to_string(name ? at.lineage_name : at.state);
    name = !name;
  }
  return out;
}

// The rows a state of the read tree sees, straight from its tables on the test bed: one
// column "pid:state", in the order the views write them.
inline std::string read_tree_view_sql(const ReadTreeView& v) {
  const std::string lineage = "SELECT lineage_id FROM vyr.vyr_state_lineages WHERE lineage_name = " +
                              std::to_string(v.lineage_name) + " AND lineage_id <= " + std::to_string(v.state);
  return "SELECT pid || ':' || s FROM (SELECT b.pid, 0 AS s FROM vyr.parcels b WHERE NOT EXISTS (SELECT 1 FROM vyr.d7 d "
         "WHERE d.vyr_deletes_row_id = b.pid AND d.vyr_state_id = 0 AND d.deleted_at IN (" +
         lineage + ")) UNION ALL SELECT a.pid, a.vyr_state_id FROM vyr.a7 a WHERE a.vyr_state_id IN (" + lineage +
         ") AND NOT EXISTS (SELECT 1 FROM vyr.d7 d WHERE d.vyr_deletes_row_id = a.pid AND d.vyr_state_id = "
         "a.vyr_state_id AND d.deleted_at IN (" +
         lineage + "))) v ORDER BY pid, s";
}

// Differences. vyr.lots (registration 8, row id lid), base rows 1..10.
//   state 1 (the common ancestor, lineages 1 and 4): update 8; delete 9; insert 20 to 23
//   source side, lineage 1 (0, 1, 2, 3):
//     state 2: update 3, 4, 5, 20, 10; delete 6, 8 (its version of state 1); insert 30, 31, 32
//     state 3: update 3 again, 31, 22; delete 7, 10 (its version of state 2), 32; add 9
//              again (a restore)
//   difference side, lineage 4 (0, 1, 4, 5):
//     state 4: update 1, 4; delete 2, 5
//     state 5: update 6, 21; delete 20, 8, 23; insert 40
inline const std::vector<const char*>& difference_tree_setup() {
  static const std::vector<const char*> setup = {
      "DROP SCHEMA IF EXISTS vyr CASCADE",
      "CREATE SCHEMA vyr",
      "CREATE TABLE vyr.vyr_state_lineages (lineage_name bigint, lineage_id bigint)",
      "INSERT INTO vyr.vyr_state_lineages VALUES (0,0),(1,0),(1,1),(1,2),(1,3),(4,0),(4,1),(4,4),(4,5)",
      "CREATE TABLE vyr.lots (lid integer, name text)",
      "INSERT INTO vyr.lots SELECT g, 'base ' || g FROM generate_series(1,10) g",
      "CREATE TABLE vyr.a8 (lid integer, name text, vyr_state_id bigint)",
      "INSERT INTO vyr.a8 VALUES (8,'c8',1),(20,'c20',1),(21,'c21',1),(22,'c22',1),(23,'c23',1),"
      "(3,'s3',2),(4,'s4',2),(5,'s5',2),(20,'s20',2),(30,'s30',2),(31,'s31',2),(10,'s10',2),(32,'s32',2),"
      "(3,'s3b',3),(31,'s31b',3),(22,'s22',3),(9,'s9',3),"
      "(1,'d1',4),(4,'d4',4),(6,'d6',5),(21,'d21',5),(40,'d40',5)",
      "CREATE TABLE vyr.d8 (vyr_state_id bigint, vyr_deletes_row_id integer, deleted_at bigint)",
      "INSERT INTO vyr.d8 VALUES (0,8,1),(0,9,1),"
      "(0,3,2),(0,4,2),(0,5,2),(1,20,2),(0,6,2),(1,8,2),(0,10,2),"
      "(2,3,3),(2,31,3),(1,22,3),(0,7,3),(2,10,3),(2,32,3),"
      "(0,1,4),(0,4,4),(0,2,4),(0,5,4),"
      "(0,6,5),(1,21,5),(1,20,5),(1,8,5),(1,23,5)",
  };
  return setup;
}

struct DifferenceTreeState {
  int64_t id, lineage_name;
  std::vector<int64_t> ancestors;
};

// The states the cases compare: 3 and 5 on either side of 1, 1 itself and the base.
inline const std::vector<DifferenceTreeState>& difference_tree_states() {
  static const std::vector<DifferenceTreeState> states = {
      {3, 1, {0, 1, 2}}, {5, 4, {0, 1, 4}}, {1, 1, {0}}, {0, 0, {}}};
  return states;
}

// What kind `kind` reads of state a against state b. A kind whose sublineage is empty is
// run as kind 17 (no rows), as the server does. Each state's own view, for reading the
// cases: 3 sees 1:0 2:0 3:3 4:2 5:2 9:3 20:2 21:1 22:3 23:1 30:2 31:3; 5 sees 1:4 3:0 4:4
// 6:5 7:0 10:0 21:5 22:1 40:5; 1 sees 1..7:0 8:1 10:0 20:1 21:1 22:1 23:1; 0 sees 1..10:0.
struct DifferenceTreeCase {
  const char* what;
  int32_t kind;
  int64_t a, b;
  const char* rows;
};

inline const std::vector<DifferenceTreeCase>& difference_tree_cases() {
  static const std::vector<DifferenceTreeCase> cases = {
      {"unchanged here, updated there (a base row and a row of the ancestor)", 6, 3, 5, "1:0 21:1"},
      {"unchanged here, deleted there (a base row and a row of the ancestor)", 7, 3, 5, "2:0 23:1"},
      {"updated here, unchanged there", 8, 3, 5, "3:3 22:3"},
      {"updated on both sides", 9, 3, 5, "4:2"},
      {"updated here, deleted there", 10, 3, 5, "5:2 20:2"},
      {"inserted here, in the version the state sees", 11, 3, 5, "30:2 31:3"},
      // 31, inserted on this side and updated there again, is an insert only.
      {"new versions of rows", 12, 3, 5, "3:3 4:2 5:2 20:2 22:3"},
      // Deletes: base rows (6, 7), a row the ancestor updated (8), a base row updated on
      // this side first (10); 32, inserted and deleted on this side, never existed there.
      {"deleted here, in their last version", 13, 3, 5, "6:0 7:0 8:1 10:2"},
      {"restored here", 14, 3, 5, "9:3"},
      {"inserted or restored here", 15, 3, 5, "9:3 30:2 31:3"},
      {"the kind that cannot differ", 17, 3, 5, ""},
      // The other way round.
      {"unchanged there, updated here", 6, 5, 3, "3:0 22:1"},
      {"unchanged there, deleted here", 7, 5, 3, "7:0 10:0"},
      {"updated there, unchanged here", 8, 5, 3, "1:4 21:5"},
      {"updated on both sides, the other's version", 9, 5, 3, "4:4"},
      {"updated there, deleted here", 10, 5, 3, "6:5"},
      {"inserted there", 11, 5, 3, "40:5"},
      {"new versions of rows there", 12, 5, 3, "1:4 4:4 6:5 21:5"},
      {"deleted there", 13, 5, 3, "2:0 5:0 8:1 20:1 23:1"},
      {"nothing restored there", 14, 5, 3, ""},
      // The common ancestor against a descendant: it has no part of its own.
      {"the ancestor's rows the descendant updated", 6, 1, 5, "1:0 4:0 6:0 21:1"},
      {"the ancestor's rows the descendant deleted", 7, 1, 5, "2:0 5:0 8:1 20:1 23:1"},
      {"the ancestor inserted nothing since itself", 11, 1, 5, ""},
      {"the ancestor deleted nothing since itself", 13, 1, 5, ""},
      // A descendant against its ancestor: the ancestor has no part of its own.
      {"rows updated since the ancestor", 8, 3, 1, "3:3 4:2 5:2 20:2 22:3"},
      {"nothing changed on the ancestor's side", 6, 3, 1, ""},
      {"rows deleted since the ancestor", 13, 3, 1, "6:0 7:0 8:1 10:2"},
      {"rows of the ancestor updated since it", 12, 3, 1, "3:3 4:2 5:2 20:2 22:3"},
      // A state against the base state: everything since the base is its own.
      {"base rows updated since the base", 8, 3, 0, "3:3 4:2 5:2 9:3"},
      {"rows inserted since the base, as the state sees them", 11, 3, 0, "20:2 21:1 22:3 23:1 30:2 31:3"},
      {"base rows deleted since the base, in their last version", 13, 3, 0, "6:0 7:0 8:1 10:2"},
      {"base rows with new versions; rows inserted since the base are not updates", 12, 3, 0, "3:3 4:2 5:2 9:3"},
  };
  return cases;
}

}  // namespace vyr::testing
