// The ST_Geometry metadata schema: its statements with and without DBTUNE's clauses
// (checked with the grammar), a creation that fails midway and removes what it made,
// and the collection types and event triggers that are made only where missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_stgeom_metadata.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

std::string text_of(const std::u16string& s) { return vyr::core::narrow(s.c_str()); }

DB_SYSTAB_STORAGE_CONFIG storage(const char16_t* table, const char16_t* index) {
  DB_SYSTAB_STORAGE_CONFIG st{};
  st.state = DB_SYSTAB_STORAGE_FILLED;
  vyr::core::wcopy(st.text[DB_SYSTAB_B_STORAGE], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(table));
  vyr::core::wcopy(st.text[DB_SYSTAB_B_INDEX_USER], DB_SYSTAB_STORAGE_TEXT_LEN, std::u16string_view(index));
  return st;
}

class OraStgeomMetadataTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"VYR";
    inst.dbms_release = 17;
  }
  void TearDown() override {
    EXPECT_EQ(script.faults(), "");
    script.discard();
    OraInstanceTest::TearDown();
  }
  // Every statement succeeds but the one starting with `fail`; probes find `present`.
  void model(std::string fail = "", bool present = false) {
    script.model([](const std::string&, std::vector<std::string>* columns) {
                   *columns = {"X"};
                   return true;
                 },
                 [this, fail, present](vyr::oci::ScriptedCall& c) {
                   sent.push_back(c.sql);
                   if (!fail.empty() && c.sql.rfind(fail, 0) == 0) {
                     c.error = 1950;
                     c.error_message = "no privileges on tablespace 'USERS'";
                   } else if (present && c.sql.rfind("SELECT 1 FROM", 0) + c.sql.rfind("select 1 from", 0) !=
                                              2 * std::string::npos) {
                     c.rows.push_back({"1"});
                   }
                 });
  }
  std::vector<std::string> sent;
};

TEST_F(OraStgeomMetadataTest, TheClausesComeFromDbtuneEachOnItsOwn) {
  const DB_SYSTAB_STORAGE_CONFIG index_only = storage(u"", u"TABLESPACE st_idx");
  const std::vector<std::u16string> with = db_stgeom_metadata_statements(&inst, &index_only);
  const std::vector<std::u16string> built = db_stgeom_metadata_statements(&inst, nullptr);
  ASSERT_EQ(with.size(), built.size());
  EXPECT_EQ(text_of(with[0]),
            "CREATE TABLE ST_COORDINATE_SYSTEMS (name NVARCHAR2(128), type NVARCHAR2(128), definition VARCHAR2(2048), "
            "organization NVARCHAR2(128), id INTEGER, description NVARCHAR2(256), CONSTRAINT st_crdsys_pk PRIMARY KEY "
            "(id) USING INDEX TABLESPACE st_idx) PCTFREE 0 INITRANS 4");
  // The partition index ends with the index clause; the units take the table clause only.
  std::string all;
  for (size_t i = 0; i < built.size(); ++i) {
    const std::string b = text_of(built[i]);
    if (b.rfind("CREATE TABLE ST_PARTITION_INDEX", 0) == 0) {
      EXPECT_EQ(b.substr(b.size() - 32), ") PCTFREE 0 INITRANS 4 NOLOGGING");
      EXPECT_EQ(text_of(with[i]).substr(with[i].size() - 19), ") TABLESPACE st_idx");
    }
    if (b.rfind("CREATE TABLE ST_UNITS_OF_MEASURE", 0) == 0)
      EXPECT_EQ(b.find("USING INDEX"), std::string::npos);
    // PUBLIC reads; it never writes and never passes a right on.
    EXPECT_EQ(b.find("WITH GRANT OPTION"), std::string::npos) << b;
    if (b.rfind("GRANT ", 0) == 0) EXPECT_TRUE(b.rfind("GRANT SELECT ON", 0) == 0 || b.rfind("GRANT EXECUTE ON", 0) == 0) << b;
    all += b + "\n" + text_of(with[i]) + "\n";
  }
  std::string why;
  EXPECT_TRUE(testing::oracle_grammar_accepts(all, &why)) << why;
}

// A failure midway answers its code and drops everything made, its error kept; a
// missing synonym on the way is no failure.
TEST_F(OraStgeomMetadataTest, AFailureMidwayRemovesWhatWasMade) {
  model("CREATE TABLE ST_GEOMETRY_INDEX");
  EXPECT_EQ(db_stgeom_create_metadata_tables(&inst, nullptr), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1950);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "DROP TABLE ST_COORDINATE_SYSTEMS");
  const auto failed = std::find_if(sent.begin(), sent.end(), [](const std::string& s) {
    return s.rfind("CREATE TABLE ST_GEOMETRY_INDEX", 0) == 0;
  });
  ASSERT_NE(failed, sent.end());
  EXPECT_EQ(*(failed + 1), "DROP PUBLIC SYNONYM USER_ST_GEOM_INDEX");
  EXPECT_EQ(inst.st_owner, u"");

  sent.clear();
  script.discard();
  model("DROP PUBLIC SYNONYM");
  EXPECT_EQ(db_stgeom_create_metadata_tables(&inst, nullptr), 0);
  EXPECT_EQ(inst.st_owner, u"VYR");
  // The event triggers and the collection types follow the schema.
  int triggers = 0, types = 0;
  for (const std::string& s : sent) {
    triggers += s.rfind("CREATE OR REPLACE TRIGGER VYR.db_ev_", 0) == 0;
    types += s.rfind("create or replace type ", 0) == 0;
  }
  EXPECT_EQ(triggers, 3);
  EXPECT_EQ(types, 4);
}

// Present objects are left alone; before Oracle 10.1 there are no event triggers.
TEST_F(OraStgeomMetadataTest, TypesAndEventTriggersAreMadeOnlyWhereMissing) {
  model("", true);
  EXPECT_EQ(db_stgeom_create_array_types(&inst), 0);
  EXPECT_EQ(db_stgeom_create_event_triggers(&inst, true), 0);
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "select 1 from user_types where type_name = 'FLT_ARRAY_TAB'",
                      "SELECT 1 FROM user_triggers WHERE trigger_name = 'DB_EV_DROP_ST_METADATA'"}));
  sent.clear();
  inst.dbms_release = 12;
  EXPECT_EQ(db_stgeom_create_event_triggers(&inst, true), 0);
  EXPECT_EQ(sent, std::vector<std::string>{});

  // Strict, the first failing trigger is the answer; lenient, the rest are still made.
  inst.dbms_release = 17;
  script.discard();
  model("CREATE OR REPLACE TRIGGER VYR.db_ev_drop_st_metadata");
  EXPECT_EQ(db_stgeom_create_event_triggers(&inst, true), QO_DB_IO_ERROR);
  EXPECT_EQ(sent.size(), 2u);
  sent.clear();
  EXPECT_EQ(db_stgeom_create_event_triggers(&inst, false), 0);
  EXPECT_EQ(sent.size(), 4u);
}

// The event triggers find a new name only right after the renamed object's own name (a
// table named STORES holds the letters TO), and a renamed column changes column_name,
// never table_name; the index and partition rows are set aside around each change.
TEST_F(OraStgeomMetadataTest, TheEventTriggersNameWhatWasRenamed) {
  model();
  EXPECT_EQ(db_stgeom_create_event_triggers(&inst, true), 0);
  ASSERT_EQ(sent.size(), 4u);
  const std::string& alter = sent[2];
  const std::string& rename = sent[3];
  ASSERT_EQ(alter.rfind("CREATE OR REPLACE TRIGGER VYR.db_ev_alter_st_metadata AFTER ALTER ON DATABASE", 0), 0u);
  ASSERT_EQ(rename.rfind("CREATE OR REPLACE TRIGGER VYR.db_ev_rename_st_metadata AFTER RENAME ON DATABASE", 0), 0u);
  const struct {
    const std::string* trigger;
    const char* part;
    bool there;
  } parts[] = {
      {&rename, "pat := ' ' || UPPER(ora_dict_obj_name) || ' TO ';", true},
      {&rename, "UPDATE vyr.st_geometry_columns SET table_name = new_name", true},
      {&alter, "pat := ' RENAME COLUMN ' || UPPER(c.column_name) || ' TO ';", true},
      {&alter, "UPDATE vyr.st_geometry_columns SET column_name = new_name WHERE owner = ora_dict_obj_owner AND "
               "table_name = ora_dict_obj_name AND column_name = c.column_name;",
       true},
      {&alter, "UPDATE vyr.st_partition_index SET column_name = NULL", true},
      {&alter, "pat := ' RENAME TO ';", true},
      {&alter, "IF ora_is_drop_column(c.column_name) THEN DELETE FROM vyr.st_geometry_columns", true},
      // The words are whole: blanks folded, quotes gone, the name ends at a blank or ';'.
      {&rename, "REGEXP_REPLACE(stmt, '[[:space:]]+', ' ')", true},
      {&rename, "REGEXP_SUBSTR(SUBSTR(stmt, pos + LENGTH(pat)), '[^ ;]+')", true},
      {&alter, "INSTR(stmt, 'TO')", false},
      {&rename, "INSTR(stmt, ' TO ')", false},
  };
  for (const auto& p : parts)
    EXPECT_EQ(p.trigger->find(p.part) != std::string::npos, p.there) << p.part << "\n" << *p.trigger;
  // The column rename changes no table name before the table rename's own pattern.
  EXPECT_LT(alter.find("SET column_name = new_name"), alter.find("pat := ' RENAME TO ';"));
  EXPECT_GT(alter.find("SET table_name = new_name"), alter.find("pat := ' RENAME TO ';"));
}

// The check finds geom_id or adds it: ids from the index rows, the rest from a new
// sequence after the highest index id, this release's two triggers, then NOT NULL.
TEST_F(OraStgeomMetadataTest, AnOlderColumnsTableGetsItsGeomIdsAndTriggers) {
  inst.st_owner = u"VYR";
  const char* check = "SELECT geom_id FROM VYR.st_geometry_columns where rownum = 1";
  script.expect(check);
  script.column("GEOM_ID", SQLT_NUM, 22);
  EXPECT_EQ(DB_stgeom_check_metadata(&inst), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  std::string gcol, index;
  for (const std::u16string& sql : db_stgeom_metadata_statements(&inst, nullptr)) {
    const std::string t = text_of(sql);
    if (t.rfind("CREATE OR REPLACE TRIGGER TG_GCOL_NAME ", 0) == 0) gcol = t;
    if (t.rfind("CREATE OR REPLACE TRIGGER TG_ST_GEOMINDEX_NAME ", 0) == 0) index = t;
  }
  index.replace(index.find("FROM VYR.st_geometry_columns"), 28, "FROM st_geometry_columns");
  script.expect(check);
  script.fail(904, "invalid identifier");
  script.expect("SELECT max(index_id) FROM VYR.st_geometry_index");
  script.row({"7"});
  script.expect("alter table VYR.st_geometry_columns add geom_id integer");
  script.expect("update VYR.st_geometry_columns b set geom_id = (select a.index_id from VYR.st_geometry_index a where "
                "a.owner = b.owner and a.table_name = b.table_name and a.column_name = b.column_name) where "
                "(b.owner,b.table_name,b.column_name) IN (select owner,table_name,column_name from "
                "VYR.st_geometry_columns)");
  script.expect("drop trigger TG_ST_GEOMINDEX_NAME");
  script.expect("drop trigger TG_GCOL_NAME");
  script.expect("drop sequence ST_GEOM_INDEX_SEQ");
  script.expect("create sequence ST_GEOM_ID_SEQ INCREMENT BY 1 START WITH 8 NOCACHE NOCYCLE");
  script.expect(gcol.c_str());
  script.expect(index.c_str());
  script.expect("SELECT rowid FROM VYR.st_geometry_columns where geom_id IS NULL");
  script.column("ROWID", SQLT_CHR, 38);
  script.row({"AAAR3sAAEAAAACXAAA"});
  script.expect("select VYR.ST_GEOM_ID_SEQ.nextval from dual");
  script.row({"8"});
  script.expect("update VYR.st_geometry_columns set geom_id = :geom_id where rowid = :row_id");
  script.binds({":geom_id 3/8=8; :row_id 1/36=AAAR3sAAEAAAACXAAA"});
  script.expect("alter table VYR.st_geometry_columns modify geom_id not null");
  EXPECT_EQ(DB_stgeom_check_metadata(&inst), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
  script.reset();

  script.expect(check);
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_stgeom_check_metadata(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
}

// The older release's sequence may be gone already: its missing drop (ORA-2289) passes
// and the triggers dropped before it are made again; any other failure stops there.
TEST_F(OraStgeomMetadataTest, TheRepairPassesOverAMissingOldSequence) {
  inst.st_owner = u"VYR";
  std::string gcol, index;
  for (const std::u16string& sql : db_stgeom_metadata_statements(&inst, nullptr)) {
    const std::string t = text_of(sql);
    if (t.rfind("CREATE OR REPLACE TRIGGER TG_GCOL_NAME ", 0) == 0) gcol = t;
    if (t.rfind("CREATE OR REPLACE TRIGGER TG_ST_GEOMINDEX_NAME ", 0) == 0) index = t;
  }
  index.replace(index.find("FROM VYR.st_geometry_columns"), 28, "FROM st_geometry_columns");
  for (const int error : {2289, 1031}) {
    SCOPED_TRACE(error);
    script.expect("SELECT geom_id FROM VYR.st_geometry_columns where rownum = 1");
    script.fail(904, "invalid identifier");
    script.expect("SELECT max(index_id) FROM VYR.st_geometry_index");
    script.row({"0"});
    script.expect("alter table VYR.st_geometry_columns add geom_id integer");
    script.expect("update VYR.st_geometry_columns b set geom_id = (select a.index_id from VYR.st_geometry_index a "
                  "where a.owner = b.owner and a.table_name = b.table_name and a.column_name = b.column_name) where "
                  "(b.owner,b.table_name,b.column_name) IN (select owner,table_name,column_name from "
                  "VYR.st_geometry_columns)");
    script.expect("drop trigger TG_ST_GEOMINDEX_NAME");
    script.expect("drop trigger TG_GCOL_NAME");
    script.expect("drop sequence ST_GEOM_INDEX_SEQ");
    script.fail(error, error == 2289 ? "sequence does not exist" : "insufficient privileges");
    if (error == 2289) {
      script.expect("create sequence ST_GEOM_ID_SEQ INCREMENT BY 1 START WITH 1 NOCACHE NOCYCLE");
      script.expect(gcol.c_str());
      script.expect(index.c_str());
      script.expect("SELECT rowid FROM VYR.st_geometry_columns where geom_id IS NULL");
      script.column("ROWID", SQLT_CHR, 38);
      script.expect("alter table VYR.st_geometry_columns modify geom_id not null");
      EXPECT_EQ(DB_stgeom_check_metadata(&inst), 0) << log_text();
    } else {
      EXPECT_NE(DB_stgeom_check_metadata(&inst), 0);
      EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// The rename and the delete call the type owner's package with every name bound; the
// package's answer becomes the product code, 100 counting as success for the rename only.
TEST_F(OraStgeomMetadataTest, RenameAndDeleteCallThePackageAndMapItsAnswer) {
  std::string answer = "0";
  std::vector<std::map<std::string, std::string>> bound;
  script.model([](const std::string& sql, std::vector<std::string>*) {
                 return sql.find("st_geom_cols_util") != std::string::npos;
               },
               [&](vyr::oci::ScriptedCall& c) {
                 sent.push_back(c.sql);
                 bound.push_back(c.bound);
                 c.output(":SQL_CODE", answer);
                 if (answer != "0") c.output(":ERROR_STRING", "ORA-20042: no such column");
               });
  inst.st_owner = u"VYR";
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, std::u16string_view(u"GIS"));
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, std::u16string_view(u"ROADS"));
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, std::u16string_view(u"SHAPE"));
  const std::string tail =
      " :sql_code := VYR.st_type_user.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
      "SQLERRM; END;";
  EXPECT_EQ(db_stgeom_rename_gcol_table(&inst, &layer, u"ROADS_2"), 0);
  EXPECT_EQ(db_stgeom_delete_column_metadata(&inst, u"\"GIS\"", u"ROADS_2", u"SHAPE"), 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.update_gcol_table(:owner,:old_table, :colname, "
                     ":new_table);" + tail);
  EXPECT_EQ(sent[1], "BEGIN /* Wendal plsql */ VYR.st_geom_cols_util.delete_st_geom_metadata(:owner,:table, :column);" +
                         tail);
  EXPECT_EQ(bound[0].at(":OWNER"), "GIS");
  EXPECT_EQ(bound[0].at(":OLD_TABLE"), "ROADS");
  EXPECT_EQ(bound[0].at(":COLNAME"), "SHAPE");
  EXPECT_EQ(bound[0].at(":NEW_TABLE"), "ROADS_2");
  EXPECT_EQ(bound[1].at(":OWNER"), "GIS");  // without its quotes
  EXPECT_EQ(bound[1].at(":TABLE"), "ROADS_2");
  EXPECT_EQ(bound[1].at(":COLUMN"), "SHAPE");

  struct Case {
    const char* sql_code;
    int rename, remove;
  };
  for (const Case& k : {Case{"100", 0, QO_DB_IO_ERROR}, Case{"-20042", -42, -42}, Case{"-1", QO_DB_IO_ERROR,
                                                                                        QO_DB_IO_ERROR}}) {
    SCOPED_TRACE(k.sql_code);
    answer = k.sql_code;
    EXPECT_EQ(db_stgeom_rename_gcol_table(&inst, &layer, u"ROADS_2"), k.rename);
    EXPECT_EQ(db_stgeom_delete_column_metadata(&inst, u"GIS", u"ROADS_2", u"SHAPE"), k.remove);
    if (k.remove != 0) {
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message),
                "Error executing stored procedure vyr.st_geom_cols_util.delete_st_geom_metadata");
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-20042: no such column");
    }
  }
  // An owner that is no plain name never reaches the block's text.
  sent.clear();
  inst.st_owner = u"VYR.x; --";
  EXPECT_EQ(db_stgeom_rename_gcol_table(&inst, &layer, u"ROADS_2"), QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace vyr::ora
