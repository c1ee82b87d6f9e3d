// A registered table readied for SQL Server's XML indexes over the scripted driver: the
// row-id key and the XML indexes the keyword asks for, an unknown keyword (-87), a
// keyword without primary XML indexes (nothing runs), a clustered spatial-column index
// giving way for the key and another clustered index kept, SQL Azure (key only), and a
// history table taking its archived table's XML indexes under history names.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "layer_fixture.h"
#include "catalog/mss_admin_names.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/xml.h"
#include "vyr/common/layer_cache.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;

constexpr const char* kXpDbtuneRows =
    "SELECT keyword, parameter_name, config_string FROM gisdb.vyr.VYR_dbtune where keyword = ? OR keyword = ? ORDER "
    "BY parameter_name";
constexpr const char* kXpPrimaryKey =
    "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
    "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
    "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA = ? "
    "AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'";
constexpr const char* kXpClusteredOfKey =
    "SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'";
constexpr const char* kXpClustered = "SELECT name from sys.indexes where object_id = object_id(?) AND type = 1";
constexpr const char* kXpAddKey =
    "ALTER TABLE [editor1].[parcels] ADD CONSTRAINT [R7_pk] PRIMARY KEY CLUSTERED ([objectid]) WITH FILLFACTOR = 75";
const std::string kXpUsing(33, ' ');

class MssXmlPkCluster : public Scripted {
 protected:
  void ready() {
    open_ready();
    config_ = DB_SERVER_CONFIG{};
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
  }
  void cache_layer(const QO_LAYER& l) {
    QO_LAYER copy = l;
    db_coordref_create_with_text(&copy.coordref, 1024);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(inst_, nullptr, &copy, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(copy.coordref);
  }
  void keyword(const std::vector<std::vector<const char*>>& rows) {
    odbc_.expect(kXpDbtuneRows);
    odbc_.column("keyword", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("parameter_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.column("config_string", SQL_WVARCHAR, 2048, 0, true);
    for (const auto& r : rows) odbc_.row({r[0], r[1], r[2]});
  }
  // One catalogue question answered by one name, or by no row.
  void name_answer(const char* sql, const char* answer) {
    odbc_.expect(sql);
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    if (answer) odbc_.row({answer});
  }
  // The row-id key made where there was none; the unique row-id index it replaces goes.
  void expect_new_key(bool schema_asked) {
    name_answer(kXpPrimaryKey, nullptr);
    odbc_.binds({"editor1", "parcels"});
    name_answer(kXpClusteredOfKey, nullptr);
    odbc_.binds({"editor1.parcels"});
    odbc_.expect(kXpAddKey);
    if (!schema_asked) {
      odbc_.expect("SELECT SCHEMA_NAME()");
      odbc_.row({"editor1"});
    }
    odbc_.expect("DROP INDEX [R7_VYR_ROWID_UK] ON [EDITOR1].[PARCELS]");
  }
  // The key refused because another index is the clustered one (-296).
  void expect_key_refused(const char* clustered) {
    name_answer(kXpPrimaryKey, nullptr);
    odbc_.binds({"editor1", "parcels"});
    name_answer(kXpClusteredOfKey, clustered);
    odbc_.binds({"editor1.parcels"});
    odbc_.expect(kXpAddKey);
    odbc_.fail("42000", 1902, "Cannot create more than one clustered index on table 'parcels'.");
  }
  void expect_xml_indexes(const char* table, const char* column, bool path, bool property) {
    const std::string t = std::string("[gisdb].[editor1].[") + table + "]";
    const std::string on = " on " + t + "([" + column + "])";
    const std::string primary = std::string("[xmlprim_") + table + "_" + column + "]";
    odbc_.expect(("CREATE PRIMARY XML INDEX " + primary + on).c_str());
    auto secondary = [&](const char* prefix, const char* kind) {
      odbc_.expect(("CREATE XML INDEX [" + std::string(prefix) + "_" + table + "_" + column + "]" + on + kXpUsing +
                    "USING XML INDEX " + primary + " FOR " + kind)
                       .c_str());
    };
    if (path) secondary("xmlpath", "PATH");
    if (property) secondary("xmlprop", "PROPERTY");
    secondary("xmlval", "VALUE");
  }
  static DB_REGINFO registration(int32_t flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_NATIVE_XML) {
    return msstest::parcels_registration(flags);
  }
  // The instance reads its settings for as long as it is open.
  DB_SERVER_CONFIG config_{};
};

constexpr const VYRWCHAR* kXmlColumns[] = {u"doc", u"plan"};

// The key, then per column the primary XML index and the secondary ones the keyword
// names (path off, property on, value by the defaults), on the registration's table.
TEST_F(MssXmlPkCluster, KeyAndXmlIndexesOfEachColumn) {
  ready();
  DB_REGINFO reg = registration();
  keyword({{"XMLKW", "XML_COLUMN_PATH_IDX", "0"}, {"XMLKW", "XML_COLUMN_PROPERTY_IDX", "1"}});
  odbc_.binds({"XMLKW", "DEFAULTS"});
  expect_new_key(false);
  expect_xml_indexes("parcels", "doc", false, true);
  expect_xml_indexes("parcels", "plan", false, true);
  EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(inst_, &reg, u"XMLKW", 2, kXmlColumns, nullptr), 0);
}

// A keyword the DBTUNE table does not hold is -87 with its line, and a keyword that
// turns primary XML indexes off leaves the table as it is: neither runs any DDL.
TEST_F(MssXmlPkCluster, UnknownKeywordOrNoPrimaryIndexRunsNothing) {
  ready();
  DB_REGINFO reg = registration();
  keyword({{"DEFAULTS", "XML_COLUMN_STORAGE", "DB_XML"}});
  odbc_.binds({"NOSUCH", "DEFAULTS"});
  EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(inst_, &reg, u"nosuch", 1, kXmlColumns, nullptr),
            QO_DBTUNE_KEYWORD_NOTFOUND);
  EXPECT_NE(log_text().find("DB_add_objectid_pkcluster_xmlindex() Invalid Layer Configuration keyword 'nosuch'."),
            std::string::npos);
  keyword({{"NOXML", "XML_COLUMN_PRIMARY_IDX", "0"}});
  odbc_.binds({"NOXML", "DEFAULTS"});
  EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(inst_, &reg, u"NOXML", 1, kXmlColumns, nullptr), 0);
  // (an unexpected statement would be a fault of the scripted driver)
}

// A clustered a<n>_ix1 of the layer's spatial column gives way: dropped, the key made,
// the attribute index made again (non-clustered now). Any other clustered index stays
// and the key is left as it is; the XML indexes follow in both cases.
TEST_F(MssXmlPkCluster, ClusteredIndexGivesWayOnlyForTheSpatialColumn) {
  struct Case {
    const char* clustered;
    bool gives_way;
  };
  for (const Case& c : {Case{"a12_ix1", true}, Case{"parcels_cx", false}}) {
    SCOPED_TRACE(c.clustered);
    ready();
    cache_layer(msstest::parcels_layer(0x1000000 | 0x10));
    DB_REGINFO reg = registration(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER | DB_REG_NATIVE_XML);
    keyword({{"XMLKW", "XML_COLUMN_PATH_IDX", "1"}});
    odbc_.binds({"XMLKW", "DEFAULTS"});
    expect_key_refused(c.clustered);
    name_answer(kXpClustered, c.clustered);
    odbc_.binds({"gisdb.editor1.parcels"});
    if (c.gives_way) {
      odbc_.expect("SELECT SCHEMA_NAME()");
      odbc_.row({"editor1"});
      odbc_.expect("DROP INDEX [a12_ix1] ON [EDITOR1].[PARCELS]");
      expect_new_key(true);
      name_answer(kXpClustered, "R7_pk");
      odbc_.binds({"[gisdb].[editor1].[parcels]"});
      odbc_.expect("CREATE CLUSTERED INDEX a12_ix1 on [gisdb].[editor1].[parcels] ([shape]) ");
      odbc_.fail("42000", 1902, "Cannot create more than one clustered index on table");
      odbc_.expect("CREATE INDEX a12_ix1 on [gisdb].[editor1].[parcels] ([shape]) ");
    }
    expect_xml_indexes("parcels", "doc", true, false);
    EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(inst_, &reg, u"XMLKW", 1, kXmlColumns, nullptr), 0);
    EXPECT_EQ(odbc_.faults(), "");
    close();
    odbc_.reset();
  }
}

// A key that fails for another reason is logged and returned; nothing follows it.
TEST_F(MssXmlPkCluster, KeyFailureStopsBeforeTheIndexes) {
  ready();
  DB_REGINFO reg = registration();
  keyword({{"XMLKW", "XML_COLUMN_PATH_IDX", "1"}});
  odbc_.binds({"XMLKW", "DEFAULTS"});
  name_answer(kXpPrimaryKey, "parcels_pk");
  odbc_.binds({"editor1", "parcels"});
  name_answer(kXpClusteredOfKey, "parcels_cx");
  odbc_.binds({"editor1.parcels"});
  EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(inst_, &reg, u"XMLKW", 1, kXmlColumns, nullptr), QO_INDEX_EXISTS);
  EXPECT_NE(log_text().find("DB_add_objectid_pkcluster_xmlindex, Error (-63), unable to create clustered primary key."),
            std::string::npos);
}

// On SQL Azure the key is made and no XML index is; a history table copies the XML
// indexes of its archived table (primary before secondary) under history names.
TEST_F(MssXmlPkCluster, AzureKeyOnlyAndHistoryCopies) {
  ready();
  DB_REGINFO reg = registration();
  keyword({{"XMLKW", "XML_COLUMN_PATH_IDX", "1"}});
  odbc_.binds({"XMLKW", "DEFAULTS"});
  inst_->azure = 1;
  name_answer(kXpPrimaryKey, "R7_pk");
  odbc_.binds({"editor1", "parcels"});
  name_answer(kXpClusteredOfKey, "R7_pk");
  odbc_.binds({"editor1.parcels"});
  EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(inst_, &reg, u"XMLKW", 1, kXmlColumns, nullptr), 0);
  inst_->azure = 0;
  EXPECT_EQ(odbc_.faults(), "");

  DB_REGINFO history = registration(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_HISTORY);
  vyr::core::wcopy(history.table_name, DB_REGINFO_TABLE_LEN, u"parcels_h");
  history.registration_id = 8;
  // the history's own <keyword>_ARCHIVE is preferred
  odbc_.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_dbtune WHERE keyword = ?");
  odbc_.binds({"XMLKW_ARCHIVE"});
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  keyword({{"XMLKW_ARCHIVE", "XML_COLUMN_PRIMARY_IDX", "0"}});
  odbc_.binds({"XMLKW_ARCHIVE", "DEFAULTS"});
  name_answer(kXpPrimaryKey, "R8_pk");
  odbc_.binds({"editor1", "parcels_h"});
  name_answer(kXpClusteredOfKey, "R8_pk");
  odbc_.binds({"editor1.parcels_h"});
  odbc_.expect(
      "SELECT xi.index_id,xi.name,c.name ,xi.secondary_type,using_xml_index_id FROM sys.xml_indexes xi INNER JOIN "
      "sys.index_columns i ON i.index_id = xi.index_id AND i.object_id = xi.object_id INNER JOIN sys.tables t ON "
      "t.object_id = i.object_id INNER JOIN sys.columns c ON i.object_id = c.object_id  AND i.column_id = c.column_id "
      "WHERE xi.type = 3 AND  t.object_id = OBJECT_ID(?) ORDER BY c.name,index_id");
  odbc_.binds({"gisdb.editor1.parcels"});
  odbc_.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("column", SQL_WVARCHAR, 128, 0, false);
  odbc_.column("secondary_type", SQL_WVARCHAR, 1, 0, true);
  odbc_.column("using", SQL_INTEGER, 10, 0, true);
  odbc_.row({"32000", "xmlprim_parcels_doc", "doc", nullptr, nullptr});
  odbc_.row({"32001", "xmlpath_parcels_doc", "doc", "P", "32000"});
  odbc_.expect("CREATE PRIMARY XML INDEX [xmlprim_parcels_doc_h] on [gisdb].[editor1].[parcels_h]([doc])");
  odbc_.expect(
      "CREATE XML INDEX [xmlpath_parcels_doc_h] on [gisdb].[editor1].[parcels_h]([doc]) USING XML INDEX "
      "[xmlprim_parcels_doc_h] for PATH");
  EXPECT_EQ(DB_add_objectid_pkcluster_xmlindex(inst_, &history, u"XMLKW", 0, nullptr, u"gisdb.editor1.parcels"), 0)
      << "a history table's indexes do not wait for XML_COLUMN_PRIMARY_IDX";
}

}  // namespace
