// Row edits of a multiversioned table over the scripted client: the version each state of
// the versioning reference model's read tree sees of each row (the model answering the
// lookups by its rows), the base lookup kept for one table and prepared again for
// another lineage text, a second table through the statements of its own; the deletes
// row's insert prepared once; the state's own adds row removed with a layer's shape when
// no version uses it any more; the mark of a modified table; and the table-wide helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_stream.h"
#include "raster_store/ora_raster_column.h"
#include "versioning/ora_states.h"
#include "xml/ora_xml_stream_io.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_rows.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/testing/version_tree_model.h"

namespace vyr::ora {
vyr::common::BackendServices* services();

namespace ora_mv_edit_test {

using testing::OraInstanceTest;

int not_registered(void*, const VYRWCHAR*, DB_REGINFO*) { return QO_TABLE_NOREGISTERED; }

std::string lineage(char k) {
  return std::string("SELECT  /*+  INDEX(l LINEAGES_PK) */ l.lineage_id FROM VYR.state_lineages l WHERE ") +
         "l.lineage_name = :lineage_name" + k + " AND l.lineage_id <= :state_id" + k;
}

std::string deletes(const char* d) {
  return std::string("(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM ") + d + " WHERE DELETED_AT IN (" + lineage('1') +
         ") AND vyr_deletes_row_id = :row_id) d";
}

// The lookups of a table: the kept base one, the base one of its own, the adds one.
std::string cached_base(const char* t, const char* d, const char* items = "") {
  return std::string("SELECT /*+ NO_PUSH_PRED (d) */ 0") + items + " FROM " + t + " b," + deletes(d) +
         " WHERE b.OBJECTID = :row_id AND b.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL";
}
std::string own_base(const char* t, const char* d, const char* items = "") {
  return std::string("SELECT /*+ NO_PUSH_PRED (d) */ 0") + items + "  FROM " + t + " b," + deletes(d) +
         " WHERE b.OBJECTID = :row_id AND b.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL";
}
std::string adds(const char* a, const char* d, const char* items = "") {
  return std::string("SELECT /*+ NO_PUSH_PRED (d) */ b.VYR_STATE_ID") + items + " FROM " + a + " b," + deletes(d) +
         " WHERE b.OBJECTID = :row_id AND b.VYR_STATE_ID IN (" + lineage('2') +
         ") AND b.VYR_STATE_ID = d.VYR_STATE_ID(+) AND b.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS "
         "NULL";
}

// "rowid:state ..." as a map.
std::map<int64_t, int64_t> visible(const char* rows) {
  std::map<int64_t, int64_t> out;
  std::stringstream in(rows);
  for (std::string item; in >> item;) {
    const size_t colon = item.find(':');
    out[std::stoll(item.substr(0, colon))] = std::stoll(item.substr(colon + 1));
  }
  return out;
}

class OraMvEditTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.common.hooks.registration_by_name_hook = not_registered;
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    reg = registration(7, u"PARCELS");
    stream.common.instance = &inst;
    // The connection's cursor budget, asked for once.
    script.expect(
        "BEGIN /* Wendal plsql */   :rval:= dbms_utility.get_parameter_value(:nval,:ival,:sval);:sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":rval 3/4=0", ":nval 5/26=open_cursors", ":ival 3/4=0", ":sval 5/4000=", ":sql_code 3/4=0",
                 ":error_string 5/1024="});
    script.output(":ival", "300");
    ASSERT_EQ(SGA_Param(&inst), 0);
    script.discard();
  }
  void TearDown() override {
    for (DB_LINEAGE_SUBQUERY* q : {&l1, &l2}) std::free(q->text), q->text = nullptr;
    db_versioning_free(&inst);
    db_cache_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  static DB_REGINFO registration(int32_t id, const char16_t* table) {
    DB_REGINFO r{};
    r.registration_id = id;
    r.object_flags = 0x1 | 0x2 | 0x8;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    return r;
  }
  // The editing state's two bound lineage subqueries, as the lineage builder makes them.
  void lineages(int64_t state, int64_t lineage_name) {
    for (DB_LINEAGE_SUBQUERY* q : {&l1, &l2}) std::free(q->text), q->text = nullptr;
    DB_STATE_INFO s{};
    s.state_id = state;
    s.lineage_name = lineage_name;
    l1.identifier = '1';
    l2.identifier = '2';
    l1.bind = l2.bind = 1;
    ASSERT_EQ(DB_state_lineage_subquery(&inst, &s, &l1), 0);
    ASSERT_EQ(DB_state_lineage_subquery(&inst, &s, &l2), 0);
  }
  void cache_layer(int32_t eflags) {
    QO_LAYER l{};
    l.layer_id = 3;
    l.eflags = eflags;
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&l.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
  }
  int row_state(const DB_REGINFO& r, int64_t row, int64_t* state, int64_t* shape = nullptr) {
    int64_t fid = 0;
    int32_t* xml = nullptr;
    int32_t raster = 7;
    const int rc = DB_registered_table_get_row_state(&inst, &stream, &r, 0, nullptr, &l1, &l2, row, state,
                                                     shape ? shape : &fid, &xml, &raster);
    EXPECT_EQ(xml, nullptr);
    EXPECT_EQ(raster, 0);
    return rc;
  }
  size_t prepared(const std::string& sql) {
    size_t n = 0;
    std::stringstream in(script.statements());
    for (std::string line; std::getline(in, line);) n += line == sql;
    return n;
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  DB_REGINFO reg{};
  DB_STREAM stream{};
  DB_LINEAGE_SUBQUERY l1{}, l2{};
};

// Every state of the model's read tree, every row id it knows: the state the lookups
// find is the model's (0 the base row), -22 where the state sees no version. The model
// answers each lookup: the base one by the base rows the state sees, the adds one by the
// adds row it sees; each lookup must bind the state's lineage and the row.
TEST_F(OraMvEditTest, EachStateSeesTheModelsVersionOfEachRow) {
  const int64_t rows[] = {1, 2, 3, 4, 5, 10, 11, 12};
  const std::string base = cached_base("GIS.PARCELS", "GIS.D7"), add = adds("GIS.A7", "GIS.D7");
  const vyr::testing::ReadTreeView* view = nullptr;
  std::map<int64_t, int64_t> seen;
  int lookups = 0;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != base && sql != add) return false;
        columns->push_back("STATE");
        return true;
      },
      [&](vyr::oci::ScriptedCall& c) {
        ++lookups;
        EXPECT_EQ(c.value(":state_id1"), std::to_string(view->state));
        EXPECT_EQ(c.value(":lineage_name1"), std::to_string(view->lineage_name));
        const auto it = seen.find(std::stoll(c.value(":row_id")));
        if (c.sql == base) {
          EXPECT_EQ(c.value(":state_id2"), "");
          if (it != seen.end() && it->second == 0) c.rows.push_back({"0"});
          return;
        }
        EXPECT_EQ(c.value(":state_id2"), std::to_string(view->state));
        EXPECT_EQ(c.value(":lineage_name2"), std::to_string(view->lineage_name));
        if (it != seen.end() && it->second != 0) c.rows.push_back({std::to_string(it->second)});
      });
  for (const auto& v : vyr::testing::read_tree_views()) {
    SCOPED_TRACE("state " + std::to_string(v.state));
    view = &v;
    seen = visible(v.rows);
    lookups = 0;
    lineages(v.state, v.lineage_name);
    for (int64_t row : rows) {
      SCOPED_TRACE("row " + std::to_string(row));
      int64_t state = -5;
      const auto it = seen.find(row);
      EXPECT_EQ(row_state(reg, row, &state), it == seen.end() ? QO_ROW_NOEXIST : 0);
      EXPECT_EQ(state, it == seen.end() ? 0 : it->second);
    }
    // The adds lookup runs only for the rows the base one does not find.
    int base_rows = 0;
    for (const auto& [row, state] : seen) base_rows += state == 0;
    EXPECT_EQ(lookups, 8 + 8 - base_rows);
  }
  // The base lookup's text is the same for every state: prepared once, rebound.
  EXPECT_EQ(prepared(base), 1u);
  EXPECT_EQ(script.faults(), "");
  script.discard();
}

// Edits in the model's tree as the server makes them, through the exports: a state's
// own row deleted (its adds row goes), a base row and an ancestor's row deleted (a
// deletes row names the version), an ancestor's row updated (its version deleted, the
// new one an adds row of the editing state, written by the adds insert), a row the
// state does not see (-22, nothing written); each edit marks the table modified.
TEST_F(OraMvEditTest, EditsInTheModelsTree) {
  const std::string base = cached_base("GIS.PARCELS", "GIS.D7"), add = adds("GIS.A7", "GIS.D7");
  const vyr::testing::ReadTreeView* view = nullptr;
  std::map<int64_t, int64_t> seen;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != base && sql != add) return false;
        columns->push_back("STATE");
        return true;
      },
      [&](vyr::oci::ScriptedCall& c) {
        EXPECT_EQ(c.value(":state_id1"), std::to_string(view->state));
        const auto it = seen.find(std::stoll(c.value(":row_id")));
        if (it == seen.end() || (c.sql == base) != (it->second == 0)) return;
        c.rows.push_back({std::to_string(it->second)});
      });
  const char* mark =
      "BEGIN /* Wendal plsql */ VYR.version_util.flag_mvtable_modified (:mvtable_id, :state_id); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const char* insert_delete = "INSERT INTO GIS.D7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (:d1,:d2,:d3)";
  // The server's delete of one row in a state.
  auto remove = [&](const vyr::testing::ReadTreeView& v, int64_t row) {
    view = &v;
    seen = visible(v.rows);
    lineages(v.state, v.lineage_name);
    int64_t state = 0;
    if (int rc = row_state(reg, row, &state)) return rc;
    const int rc = state == v.state ? DB_registered_table_delete_adds_row(&stream, &reg, 0, row, state, -1, nullptr, 0)
                                    : DB_registered_table_insert_delete_row(&inst, &reg, row, state, v.state);
    if (rc) return rc;
    DB_STATE_INFO s{};
    s.state_id = v.state;
    return DB_registered_table_mark_modified(&inst, &reg, &s);
  };
  const auto& views = vyr::testing::read_tree_views();
  const auto& s2 = views[2];
  const auto& s3 = views[3];
  const auto& s4 = views[4];
  script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 5 AND VYR_STATE_ID = 3");
  script.expect(mark);
  script.binds({":mvtable_id 3/4=7; :state_id 6/22=3; :sql_code 3/4=0; :error_string 5/1024="});
  script.binds({":mvtable_id 3/4=7; :state_id 6/22=3; :sql_code 3/4=0; :error_string 5/1024="});
  script.binds({":mvtable_id 3/4=7; :state_id 6/22=4; :sql_code 3/4=0; :error_string 5/1024="});
  EXPECT_EQ(remove(s3, 5), 0);  // 5:3, the state's own
  script.expect(insert_delete);
  script.binds({":d1 6/22=0; :d2 3/8=4; :d3 6/22=3"});
  script.binds({":d1 6/22=1; :d2 3/8=10; :d3 6/22=4"});
  script.binds({":d1 6/22=1; :d2 3/8=10; :d3 6/22=4"});  // the update's below
  EXPECT_EQ(remove(s3, 4), 0);   // 4:0, a base row
  EXPECT_EQ(remove(s4, 10), 0);  // 10:1, the ancestor's version
  EXPECT_EQ(remove(s2, 2), QO_ROW_NOEXIST);  // deleted in state 2 already

  // An update of an ancestor's row in state 4: row 10's version of state 1 is deleted
  // there, and state 4 writes its own version through the adds insert.
  view = &s4;
  seen = visible(s4.rows);
  lineages(s4.state, s4.lineage_name);
  int64_t state = 0;
  EXPECT_EQ(row_state(reg, 10, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(DB_registered_table_insert_delete_row(&inst, &reg, 10, state, 4), 0);
  DB_STREAM* s = nullptr;
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 100;
  options.attrbufsize = 50000;
  const DB_STREAM_CALLER caller{u"GIS", "1_1"};
  ASSERT_EQ(DB_stream_init(&s, &inst, &caller, &options), 0);
  script.expect("SELECT NAME,OBJECTID FROM  GIS.PARCELS ");
  script.column("NAME", SQLT_CHR, 10);
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.expect("INSERT INTO GIS.A7 PARCELS (NAME,OBJECTID,VYR_STATE_ID) VALUES ( :a1, :a2,:s1)");
  script.binds({":a1 1/22=new 10; :a2 3/4=10; :s1 3/8=4"});
  const VYRWCHAR* names[2] = {u"NAME", u"OBJECTID"};
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"NAME");
  defs[0].type = DB_CT_STRING;
  defs[0].size = 10;
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"OBJECTID");
  defs[1].type = DB_CT_INTEGER;
  EXPECT_EQ(DB_stream_init_insert_table(s, u"PARCELS", &reg, 4, 2, names, nullptr), 0);
  EXPECT_EQ(DB_stream_init_array_insert(s, 2, defs, 0), 0);
  std::u16string name = u"new 10";
  int32_t id = 10;
  int16_t ind[2] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[2] = {name.data(), &id};
  EXPECT_EQ(DB_stream_execute_insert_table(s, ind, values, 0, 0), 0);
  DB_stream_free(s);
  std::free(s);
  EXPECT_EQ(script.faults(), "");
  script.discard();
}

// The kept base lookup serves one table: a second one takes the statements of its own
// (-1014 from the slot), alternating, with the first table's statement still kept. A
// layer's lookups read the shape column too, a NULL shape reading -1.
TEST_F(OraMvEditTest, TwoTablesAndALayer) {
  lineages(3, 1);
  const DB_REGINFO other = registration(8, u"LOTS");
  const std::string base7 = cached_base("GIS.PARCELS", "GIS.D7");
  const std::string base8 = own_base("GIS.LOTS", "GIS.D8"), adds8 = adds("GIS.A8", "GIS.D8");
  // The texts answered by a model of the two tables: PARCELS' row 4 is a base row, LOTS'
  // row 9 an adds row of state 2; every lookup binds the state's lineage.
  std::vector<std::string> order;
  script.model(
      [&](const std::string& sql, std::vector<std::string>* columns) {
        if (sql != base7 && sql != base8 && sql != adds8) return false;
        columns->push_back("STATE");
        return true;
      },
      [&](vyr::oci::ScriptedCall& c) {
        order.push_back(c.sql == base7 ? "base7" : c.sql == base8 ? "base8" : "adds8");
        EXPECT_EQ(c.value(":state_id1"), "3");
        EXPECT_EQ(c.value(":lineage_name1"), "1");
        EXPECT_EQ(c.value(":row_id"), c.sql == base7 ? "4" : "9");
        if (c.sql == base7) c.rows.push_back({"0"});
        if (c.sql == adds8) {
          EXPECT_EQ(c.value(":state_id2"), "3");
          EXPECT_EQ(c.value(":lineage_name2"), "1");
          c.rows.push_back({"2"});
        }
      });
  for (int round = 0; round < 2; ++round) {
    int64_t state = -5;
    EXPECT_EQ(row_state(reg, 4, &state), 0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(row_state(other, 9, &state), 0);
    EXPECT_EQ(state, 2);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"base7", "base8", "adds8", "base7", "base8", "adds8"}));
  EXPECT_EQ(prepared(base7), 1u);
  EXPECT_EQ(prepared(base8), 2u);
  EXPECT_EQ(script.faults(), "");
  script.discard();

  // A layer: the shape of the version found, the adds row's NULL shape -1.
  cache_layer(0x1000000);
  DB_REGINFO layer = registration(9, u"PARCELS");
  layer.object_flags |= 0x4;
  script.expect(own_base("GIS.PARCELS", "GIS.D9", ",b.SHAPE").c_str());
  script.binds({":state_id1 6/22=3; :lineage_name1 6/22=1; :row_id 3/8=5"});
  script.column("0", SQLT_NUM, 22);
  script.column("SHAPE", SQLT_NUM, 22);
  script.expect(adds("GIS.A9", "GIS.D9", ",b.SHAPE").c_str());
  script.binds({":state_id1 6/22=3; :lineage_name1 6/22=1; :row_id 3/8=5; :state_id2 6/22=3; :lineage_name2 6/22=1"});
  script.column("VYR_STATE_ID", SQLT_NUM, 22);
  script.column("SHAPE", SQLT_NUM, 22);
  script.row({"3", nullptr});
  int64_t state = -5, shape = 0;
  EXPECT_EQ(row_state(layer, 5, &state, &shape), 0);
  EXPECT_EQ(state, 3);
  EXPECT_EQ(shape, -1);
  next();

  // A refusal that sends nothing: inline lineages.
  DB_LINEAGE_SUBQUERY inline_one = l1;
  inline_one.bind = 0;
  int64_t fid = 0;
  int32_t* xml = nullptr;
  int32_t raster = 0;
  EXPECT_EQ(DB_registered_table_get_row_state(&inst, &stream, &reg, 0, nullptr, &inline_one, &l2, 1, &state, &fid,
                                              &xml, &raster),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(script.counts().executes, 0);
}

// A new lineage text for the same table prepares the kept lookup again, never running
// the old text with the new binds.
TEST_F(OraMvEditTest, AnotherLineageTextPreparesTheBaseLookupAgain) {
  lineages(3, 1);
  const std::string base = cached_base("GIS.PARCELS", "GIS.D7");
  script.expect(base.c_str());
  script.binds({":state_id1 6/22=3; :lineage_name1 6/22=1; :row_id 3/8=1"});
  script.column("0", SQLT_NUM, 22);
  script.row({"0"});
  int64_t state = 0;
  EXPECT_EQ(row_state(reg, 1, &state), 0);
  // Another text binding the same markers, as another lineage builder writes it.
  const std::string other =
      "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name1 AND l.lineage_id <= "
      ":state_id1 AND l.lineage_id > 0";
  std::free(l1.text);
  l1.text = static_cast<VYRWCHAR*>(std::calloc(other.size() + 1, sizeof(VYRWCHAR)));
  vyr::core::wcopy(l1.text, other.size() + 1, vyr::core::widen(other));
  const std::string again = std::string("SELECT /*+ NO_PUSH_PRED (d) */ 0 FROM GIS.PARCELS b,(SELECT ") +
                            "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE DELETED_AT IN (" + other +
                            ") AND vyr_deletes_row_id = :row_id) d WHERE b.OBJECTID = :row_id AND b.OBJECTID = "
                            "d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL";
  script.expect(again.c_str());
  script.binds({":state_id1 6/22=3; :lineage_name1 6/22=1; :row_id 3/8=1"});
  script.column("0", SQLT_NUM, 22);
  // No base row: the adds lookup, with the new text for the deletes.
  const std::string adds_again = std::string("SELECT /*+ NO_PUSH_PRED (d) */ b.VYR_STATE_ID FROM GIS.A7 b,(SELECT ") +
                                 "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D7 WHERE DELETED_AT IN (" + other +
                                 ") AND vyr_deletes_row_id = :row_id) d WHERE b.OBJECTID = :row_id AND "
                                 "b.VYR_STATE_ID IN (" + lineage('2') +
                                 ") AND b.VYR_STATE_ID = d.VYR_STATE_ID(+) AND b.OBJECTID = d.VYR_DELETES_ROW_ID(+) "
                                 "AND d.VYR_STATE_ID IS NULL";
  script.expect(adds_again.c_str());
  script.binds({":state_id1 6/22=3; :lineage_name1 6/22=1; :row_id 3/8=1; :state_id2 6/22=3; :lineage_name2 6/22=1"});
  script.column("VYR_STATE_ID", SQLT_NUM, 22);
  script.row({"3"});
  EXPECT_EQ(row_state(reg, 1, &state), 0);
  EXPECT_EQ(state, 3);
  next();
}

// The deletes row: one prepare for the registration, every call rebinding; a failed
// execution gives -51 with the DBMS error and keeps the statement.
TEST_F(OraMvEditTest, DeletesRowInsertPreparedOnce) {
  const char* sql = "INSERT INTO GIS.D7 (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (:d1,:d2,:d3)";
  script.expect(sql);
  script.binds({":d1 6/22=1; :d2 3/8=10; :d3 6/22=2"});
  script.binds({":d1 6/22=0; :d2 3/8=5000000000; :d3 6/22=4"});
  script.binds({":d1 6/22=3; :d2 3/8=12; :d3 6/22=4"});
  script.fail_execution(3, 1, "ORA-00001: unique constraint (GIS.D7_PK) violated");
  EXPECT_EQ(DB_registered_table_insert_delete_row(&inst, &reg, 10, 1, 2), 0);
  EXPECT_EQ(DB_registered_table_insert_delete_row(&inst, &reg, 5000000000LL, 0, 4), 0);
  EXPECT_EQ(DB_registered_table_insert_delete_row(&inst, &reg, 12, 3, 4), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1);
  EXPECT_NE(log_text().find("DB_registered_table_insert_delete_row OCI Execute error"), std::string::npos);
  EXPECT_EQ(prepared(sql), 1u);
  next();
}

// The state's own adds row; a binary layer's shape goes with it only when neither the
// base row nor another adds row uses it; a shape kept in the row has nothing more.
TEST_F(OraMvEditTest, OwnAddsRowRemoved) {
  script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 12 AND VYR_STATE_ID = 3");
  EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 0, 12, 3, -1, nullptr, 0), 0);
  next();
  script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 12 AND VYR_STATE_ID = 3");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 0, 12, 3, -1, nullptr, 0), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("SQL Stmt: <DELETE FROM GIS.A7"), std::string::npos);
  next();

  cache_layer(0x1000000);
  reg.object_flags |= 0x4;
  const char* count =
      "SELECT COUNT(*) FROM (SELECT OBJECTID,0 FROM GIS.PARCELS WHERE SHAPE = 77 UNION ALL SELECT "
      "OBJECTID,VYR_STATE_ID FROM GIS.A7 WHERE SHAPE = 77)";
  for (const char* users : {"1", "0"}) {
    SCOPED_TRACE(users);
    script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 12 AND VYR_STATE_ID = 3");
    script.expect(count);
    script.row({users});
    if (std::string(users) == "0") {
      script.expect("DELETE FROM F3 WHERE fid = 77");
      script.expect("DELETE FROM S3 WHERE sp_fid = 77");
    }
    EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 3, 12, 3, 77, nullptr, 0), 0);
    next();
  }
  db_layer_cache_free(&inst);
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  cache_layer(0x8000000);
  script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 12 AND VYR_STATE_ID = 3");
  EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 3, 12, 3, 12, nullptr, 0), 0);
  next();
}

int xml_parcels_registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table).find(u"PARCELS") == std::u16string::npos) return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 7;
  out->object_flags = 0x1 | 0x2 | 0x8 | DB_REG_XML;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
  return 0;
}

// A table with XML columns: the lookups read each column's document id (NULL as -1)
// without the kept base lookup, and the stream's XML record lists the columns. The
// delete of the state's own row then asks, while the row still holds them, whether
// another version holds each document, and deletes only those nobody else holds, after
// the row; a refused row delete deletes no document.
TEST_F(OraMvEditTest, AnXmlTablesRowVersionCarriesItsDocumentsAndTakesTheUnsharedOnesAlong) {
  inst.common.hooks.registration_by_name_hook = xml_parcels_registered;
  inst.common.hooks.xml_stamp_get = [](void*) -> int64_t { return 5; };
  XMLCOLUMN_CACHE_ENTRY* e = nullptr;
  for (const char16_t* name : {u"DEED", u"PLAN"}) {
    ASSERT_EQ(db_xml_cache_store(&inst, u"", u"GIS", u"PARCELS", name, name[0] == u'D' ? 3 : 4, 0, 7, 1, u"",
                                 DB_XML_DOC_TABLE, &e),
              0);
    e->stamp = 5;
  }
  reg.object_flags |= DB_REG_XML;
  lineages(5, 5);
  // The cache lists the column stored last first.
  const char* items = ",b.PLAN,b.DEED";
  struct Case {
    const char* what;
    std::vector<const char*> base;  // the base lookup's row, empty for none
    std::vector<const char*> adds;  // the adds lookup's row, empty for none
    int rc;
    int64_t state;
    std::vector<int32_t> ids;
  } cases[] = {
      {"the base row, one document NULL", {"0", nullptr, "11"}, {}, 0, 0, {-1, 11}},
      {"the state's own adds row", {}, {"5", "12", "11"}, 0, 5, {12, 11}},
      {"no version", {}, {}, QO_ROW_NOEXIST, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(cached_base("GIS.PARCELS", "GIS.D7", items).c_str());
    script.binds({":state_id1 6/22=5; :lineage_name1 6/22=5; :row_id 3/8=40"});
    if (!c.base.empty()) script.row(c.base);
    if (c.base.empty()) {
      script.expect(adds("GIS.A7", "GIS.D7", items).c_str());
      script.binds({":state_id1 6/22=5; :lineage_name1 6/22=5; :row_id 3/8=40; :state_id2 6/22=5; :lineage_name2 6/22=5"});
      if (!c.adds.empty()) script.row(c.adds);
    }
    int64_t state = -1, fid = 0;
    int32_t* xml = nullptr;
    int32_t raster = 9;
    EXPECT_EQ(DB_registered_table_get_row_state(&inst, &stream, &reg, 5, nullptr, &l1, &l2, 40, &state, &fid, &xml,
                                                &raster),
              c.rc);
    EXPECT_EQ(raster, 0);
    if (c.rc == 0) {
      EXPECT_EQ(state, c.state);
      ASSERT_NE(xml, nullptr);
      EXPECT_EQ(std::vector<int32_t>(xml, xml + 2), c.ids);
    }
    std::free(xml);
    ASSERT_NE(stream.xml_io, nullptr);
    ASSERT_EQ(stream.xml_io->columns.size(), 2u);
    EXPECT_EQ(vyr::core::narrow(stream.xml_io->columns[0].entry.column_name), "PLAN");
    next();
  }

  // The delete: PLAN's document 12 is this row's alone, DEED's 11 another version's too.
  const char* plan_used =
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM GIS.PARCELS WHERE PLAN = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM GIS.A7 WHERE PLAN = :adds_xml_id";
  const char* deed_used =
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM GIS.PARCELS WHERE DEED = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM GIS.A7 WHERE DEED = :adds_xml_id";
  const int32_t ids[] = {12, 11};
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the row's delete refused" : "the row goes");
    script.expect(plan_used);
    script.binds({":base_xml_id 3/4=12; :adds_xml_id 3/4=12"});
    script.row({"40", "5"});
    script.expect(deed_used);
    script.binds({":base_xml_id 3/4=11; :adds_xml_id 3/4=11"});
    script.row({"40", "5"});
    script.row({"40", "0"});
    script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 40 AND VYR_STATE_ID = 5");
    if (refused) script.fail(942, "ORA-00942: table or view does not exist");
    if (!refused) script.expect("DELETE FROM GIS.vyr_xml_doc4 WHERE VYR_XML_ID = 12");
    EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 0, 40, 5, -1, ids, 0), refused ? QO_TABLE_NOEXIST : 0);
    next();
  }
  db_xml_free_stream_io(stream.xml_io, &inst);
  stream.xml_io = nullptr;
  db_xml_cache_free(&inst);
}

// A table with a raster column: the lookups read the row's raster id (an ST_Raster
// value's raster_id attribute, a GeoRaster value's rasterid). The delete of the state's
// own row lets a raster in block tables go after the row only when no other version
// names it; a raster kept in the row's value goes with the row.
TEST_F(OraMvEditTest, ARasterTablesRowVersionCarriesItsRasterId) {
  reg.object_flags = 0x1 | 0x2 | 0x8 | DB_REG_RASTER;
  lineages(5, 5);
  const std::string catalogue =
      "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
      "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
      "VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name";
  auto column = [&](const char* mask) {
    db_rastercolumn_cache_free(&inst);
    script.expect(catalogue.c_str());
    for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
    script.binds({":owner 1/6=GIS; :table_name 1/14=PARCELS"});
    script.row({"9", nullptr, nullptr, "GIS", "PARCELS", "IMG", "1700000000", nullptr, nullptr, "0", mask, nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  };
  struct Case {
    const char* what;
    const char* mask;
    const char* item;
  } cases[] = {{"block tables", "65536", " ,b.IMG"},
               {"ST_Raster", "196608", " ,b.IMG.raster_id"},
               {"GeoRaster", "131072", " ,b.IMG.rasterid"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    column(c.mask);
    script.expect(cached_base("GIS.PARCELS", "GIS.D7", c.item).c_str());
    script.binds({":state_id1 6/22=5; :lineage_name1 6/22=5; :row_id 3/8=40"});
    script.row({"0", "44"});
    int64_t state = -1, fid = 0;
    int32_t* xml = nullptr;
    int32_t raster = 0;
    EXPECT_EQ(DB_registered_table_get_row_state(&inst, &stream, &reg, 5, nullptr, &l1, &l2, 40, &state, &fid, &xml,
                                                &raster),
              0);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(raster, 44);
    EXPECT_EQ(xml, nullptr);
    next();
  }

  const char* used =
      "SELECT OBJECTID, 0 as VYR_STATE_ID FROM GIS.PARCELS WHERE IMG = :base_raster_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM GIS.A7 WHERE IMG = :adds_raster_id";
  inst.raster_multiply_used = &db_raster_multiply_used_hook;
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "another version names it" : "this row's alone");
    column("65536");
    script.expect(used);
    script.binds({":base_raster_id 3/4=44; :adds_raster_id 3/4=44"});
    script.row({"40", "5"});
    if (shared) script.row({"40", "0"});
    script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 40 AND VYR_STATE_ID = 5");
    if (!shared) {
      // The raster's own delete follows the row's: its bands (none here), then its row.
      script.expect(
          "SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
          "band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM "
          "GIS.VYR_BND_9 WHERE raster_id = :raster_id ORDER BY rasterband_id");
      for (int i = 1; i <= 18; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
      script.binds({":raster_id 3/4=44"});
      script.expect("DELETE FROM GIS.VYR_RAS_9 WHERE raster_id = :raster_id");
      script.binds({":raster_id 3/4=44"});
    }
    EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 0, 40, 5, -1, nullptr, 44), 0);
    next();
  }
  for (const char* mask : {"196608", "131072"}) {
    SCOPED_TRACE(mask);
    column(mask);
    script.expect("DELETE FROM GIS.A7 WHERE OBJECTID = 40 AND VYR_STATE_ID = 5");
    EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 0, 40, 5, -1, nullptr, 44), 0);
    next();
  }
  // Without the raster code's test nothing goes.
  inst.raster_multiply_used = nullptr;
  column("65536");
  EXPECT_EQ(DB_registered_table_delete_adds_row(&stream, &reg, 0, 40, 5, -1, nullptr, 44), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(script.statements().find("DELETE"), std::string::npos);
  db_rastercolumn_cache_free(&inst);
  script.reset();
}

// The mark of a modified table: prepared once and rebound for every state, the
// package's code made a product code; a call without a state lets the statement go, so
// the next one prepares it again.
TEST_F(OraMvEditTest, MarkModified) {
  const char* block =
      "BEGIN /* Wendal plsql */ VYR.version_util.flag_mvtable_modified (:mvtable_id, :state_id); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  DB_STATE_INFO s{};
  script.expect(block);
  script.binds({":mvtable_id 3/4=7; :state_id 6/22=42; :sql_code 3/4=0; :error_string 5/1024="});
  script.binds({":mvtable_id 3/4=8; :state_id 6/22=43; :sql_code 3/4=0; :error_string 5/1024="});
  s.state_id = 42;
  EXPECT_EQ(DB_registered_table_mark_modified(&inst, &reg, &s), 0);
  const DB_REGINFO other = registration(8, u"LOTS");
  s.state_id = 43;
  EXPECT_EQ(DB_registered_table_mark_modified(&inst, &other, &s), 0);
  EXPECT_EQ(DB_registered_table_mark_modified(&inst, &reg, nullptr), 0);
  // Without a statement kept, a call without a state is 0 all the same.
  EXPECT_EQ(DB_registered_table_mark_modified(&inst, &reg, nullptr), 0);
  next();
  struct Case {
    const char* code;
    int rc;
    int dbms;
  } cases[] = {{"-20172", QO_STATE_NOEXIST, 0}, {"-1", QO_DB_IO_ERROR, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    script.expect(block);
    script.binds({":mvtable_id 3/4=7; :state_id 6/22=42; :sql_code 3/4=0; :error_string 5/1024="});
    script.output(":sql_code", c.code);
    script.output(":error_string", "ORA-20172: no such state");
    s.state_id = 42;
    EXPECT_EQ(DB_registered_table_mark_modified(&inst, &reg, &s), c.rc);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
              "Error executing stored procedure vyr.version_util.flag_mvtable_modified");
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20172: no such state");
    EXPECT_EQ(DB_registered_table_mark_modified(&inst, &reg, nullptr), 0);
    next();
  }
  // A failed execution lets the statement go as well.
  script.expect(block);
  script.binds({":mvtable_id 3/4=7; :state_id 6/22=42; :sql_code 3/4=0; :error_string 5/1024="});
  script.fail(3114, "ORA-03114: not connected to ORACLE");
  EXPECT_EQ(DB_registered_table_mark_modified(&inst, &reg, &s), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 3114);
  script.expect(block);
  script.binds({":mvtable_id 3/4=7; :state_id 6/22=42; :sql_code 3/4=0; :error_string 5/1024="});
  EXPECT_EQ(DB_registered_table_mark_modified(&inst, &reg, &s), 0);
  next();
}

// The highest row id: the adds pass capped only for 32-bit ids; NULL and no rows 0.
TEST_F(OraMvEditTest, MaxRowIdAndTruncate) {
  struct Case {
    const char* what;
    int32_t flags;
    const char* base;
    const char* adds;  // null: no adds pass
    const char* adds_sql;
    int64_t max;
  } cases[] = {
      {"not versioned: one pass", 0x3, "40", nullptr, nullptr, 40},
      {"the adds table's larger id counts", 0x3 | 0x8, "40", "2136997886",
       "SELECT MAX(OBJECTID) FROM GIS.A7 WHERE OBJECTID < 2136997887", 2136997886},
      {"NULL maxima read 0", 0x3 | 0x8, nullptr, nullptr, "SELECT MAX(OBJECTID) FROM GIS.A7 WHERE OBJECTID < 2136997887",
       0},
      {"64-bit ids: no cap", 0x3 | 0x8 | 0x10, "40", "5000000000", "SELECT MAX(OBJECTID) FROM GIS.A7", 5000000000LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reg.object_flags = c.flags;
    script.expect("SELECT MAX(OBJECTID) FROM GIS.PARCELS");
    script.row({c.base});
    if (c.adds_sql) {
      script.expect(c.adds_sql);
      script.row({c.adds});
    }
    int64_t max = -1;
    EXPECT_EQ(DB_registered_table_get_max_rowid(&inst, &reg, &max), 0);
    EXPECT_EQ(max, c.max);
    next();
  }
  reg.object_flags = 0x3 | 0x8;
  script.expect("SELECT MAX(OBJECTID) FROM GIS.PARCELS");
  script.fail(942, "ORA-00942: table or view does not exist");
  int64_t max = -1;
  EXPECT_EQ(DB_registered_table_get_max_rowid(&inst, &reg, &max), QO_DB_IO_ERROR);
  EXPECT_EQ(max, 0);
  next();

  // Emptying: owner-qualified, the adds table's failure the answer with its error.
  reg.object_flags = 0x3;
  EXPECT_EQ(DB_registered_table_truncate(&inst, &reg), 0);
  EXPECT_EQ(script.counts().executes, 0);
  reg.object_flags = 0x3 | 0x8;
  inst.current_user = u"EDITOR";
  script.expect("truncate table GIS.A7 drop storage");
  script.expect("truncate table GIS.D7 drop storage");
  EXPECT_EQ(DB_registered_table_truncate(&inst, &reg), 0);
  next();
  script.expect("truncate table GIS.A7 drop storage");
  script.fail(1031, "ORA-01031: insufficient privileges");
  script.expect("truncate table GIS.D7 drop storage");
  EXPECT_EQ(DB_registered_table_truncate(&inst, &reg), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  next();
}

// An archiving table's emptied companions end its open history rows at the archives'
// new stamp, the DBMS's time; rows already closed keep their end. A failure to empty
// leaves the history alone; the stamp's and the UPDATE's failures are the answer.
TEST_F(OraMvEditTest, TruncateOfAnArchivingTableClosesItsOpenHistoryRows) {
  static std::u16string asked;
  inst.common.hooks.archive_find_hook = [](void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
    asked = table;
    *out = DB_ARCHIVE_INFO{};
    vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.PARCELS_H");
    vyr::core::wcopy(out->from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
    vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
    return 0;
  };
  reg.object_flags = 0x3 | 0x8 | 0x40000;
  const char* touch =
      "DECLARE tlm VYR.vyr_util.tlm_record_t;BEGIN /* Wendal plsql */ tlm.table_name := :table_name; "
      "tlm.time_last_modified := :time_last_modified; VYR.vyr_util.set_table_last_modified(tlm); :sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  const char* close =
      "UPDATE GIS.PARCELS_H SET KWX_TO_DATE = :b1 WHERE KWX_TO_DATE = to_date('9999-12-31 "
      "23:59:59','YYYY-MM-DD HH24:MI:SS')";
  struct Case {
    const char* what;
    int empty_fails;   // ORA code of the adds table's truncate, 0 none
    int touch_code;    // the package's code for the stamp
    int update_fails;  // ORA code of the UPDATE, 0 none
    int rc;
  } cases[] = {
      {"open rows end at the DBMS's clock", 0, 0, 0, 0},
      {"emptying failed: the history untouched", 1031, 0, 0, QO_DB_IO_ERROR},
      {"the stamp refused: no UPDATE", 0, -20001, 0, -1},
      {"the UPDATE failed", 0, 0, 942, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    script.expect("truncate table GIS.A7 drop storage");
    if (c.empty_fails) script.fail(c.empty_fails, "ORA-01031: insufficient privileges");
    script.expect("truncate table GIS.D7 drop storage");
    if (!c.empty_fails) {
      script.expect("SELECT SYSDATE FROM DUAL ");
      script.row({"2026-12-31 18:30:00"});
      script.expect(touch);
      script.binds({":table_name 5/26=VYR_ARCHIVES; :time_last_modified 12/7=2026-12-31 18:30:00; "
                    ":sql_code 3/4=0; :error_string 5/1024="});
      script.output(":sql_code", std::to_string(c.touch_code).c_str());
      if (!c.touch_code) {
        script.expect(close);
        script.binds({":b1 12/7=2026-12-31 18:30:00"});
        if (c.update_fails) script.fail(c.update_fails, "ORA-00942: table or view does not exist");
      }
    }
    EXPECT_EQ(DB_registered_table_truncate(&inst, &reg), c.rc);
    if (c.update_fails) EXPECT_EQ(inst.common.xerr.dbms_code, c.update_fails);
    if (!c.empty_fails && !c.touch_code) EXPECT_EQ(vyr::core::narrow(asked), "PARCELS");
    inst.clock_offset = 0x7FFFFFFF;  // the DBMS's clock asked again
    next();
  }
}

// The column a row is asked for by: engine ids, a user's integer id, a layer's shape
// column, else -186.
TEST_F(OraMvEditTest, RowQueryColumn) {
  VYRWCHAR column[DB_REGINFO_NAME_LEN] = {};
  reg.object_flags = 0x3;
  EXPECT_EQ(DB_registered_table_get_row_query_column(&inst, &reg, column), 0);
  EXPECT_EQ(vyr::core::narrow(column), "OBJECTID");
  struct Case {
    const char* what;
    int type;
    int precision;
    int scale;
    int32_t flags;
    int rc;
    const char* column;
  } cases[] = {
      {"a user's integer id", SQLT_NUM, 10, 0, 0x1, 0, "OBJECTID"},
      {"a text id of a layer: the shape column", SQLT_CHR, 0, 0, 0x1 | 0x4, 0, "SHAPE"},
      {"a text id of a plain table", SQLT_CHR, 0, 0, 0x1, QO_LOG_NO_ROWID_COLUMN, ""},
  };
  cache_layer(0x1000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reg.object_flags = c.flags;
    script.expect("SELECT * FROM \"GIS\".\"PARCELS\"");
    script.column("OBJECTID", c.type, c.type == SQLT_CHR ? 38 : 22, c.precision, c.scale);
    script.column("NAME", SQLT_CHR, 40);
    column[0] = 0;
    EXPECT_EQ(DB_registered_table_get_row_query_column(&inst, &reg, column), c.rc);
    EXPECT_EQ(vyr::core::narrow(column), c.column);
    next();
  }
  // A raster column's table of no row id: the raster column; a table the catalogue holds
  // no raster column of is refused with the catalogue's code.
  reg.object_flags = 0x40;
  const std::string catalogue =
      "SELECT rastercolumn_id, a.description, database_name, owner, table_name, raster_column, cdate, config_keyword, "
      "minimum_id, base_rastercolumn_id, rastercolumn_mask, falsex, falsey, xyunits, falsez, zunits, falsem, munits, "
      "srtext, a.srid, xycluster_tol, zcluster_tol, mcluster_tol FROM VYR.RASTER_COLUMNS a LEFT OUTER JOIN "
      "VYR.spatial_references b ON a.srid = b.srid WHERE owner = :owner AND table_name = :table_name";
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held);
    script.expect(catalogue.c_str());
    script.binds({":owner 1/6=GIS; :table_name 1/14=PARCELS"});
    for (int i = 1; i <= 23; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 2048);
    if (held)
      script.row({"7", nullptr, nullptr, "GIS", "PARCELS", "IMG", "1700000000", nullptr, nullptr, "0", "65536", nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    column[0] = 0;
    EXPECT_EQ(DB_registered_table_get_row_query_column(&inst, &reg, column), held ? 0 : QO_NO_RASTER_COLUMN);
    EXPECT_EQ(vyr::core::narrow(column), held ? "IMG" : "");
    db_rastercolumn_cache_free(&inst);
    next();
  }
}

}  // namespace ora_mv_edit_test
}  // namespace vyr::ora
