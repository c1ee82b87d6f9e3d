// Deleting an XML index definition on the real server: one any XML column still uses
// is refused as in use (-336) before the DBMS is asked, not by a failed statement; one
// no column uses goes. Altering one is refused while several columns use it (their
// index rows would no longer match it); the one column it belongs to may change it. A
// deletion the DBMS refuses undoes only itself.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine_db.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend/xml.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

class XmlIndexDelete : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ed_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(ed_->ok());
    ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (registration_id, database_name, owner, schema, table_name, "
                "object_flags, registration_date) VALUES (4, 'db', 'editor1', 'editor1', 'docs', 0, 0)"),
              "");
  }
  void TearDown() override {
    ed_.reset();
    EngineDbTest<1>::TearDown();
  }
  std::string ed(const std::string& sql) { return pq_exec(pq_conninfo(db_->name(), "editor1"), sql); }
  // A definition editor1 owns with `using_columns` XML columns on it; its id.
  std::string definition_used_by(int using_columns) {
    EXPECT_EQ(q("DELETE FROM vyr.vyr_xml_columns; DELETE FROM vyr.vyr_xml_indexes"), "");
    const std::string id = ed("SELECT vyr.VYR_xml_indexes_def_insert('ix_a', 'editor1', 1, 'd')");
    EXPECT_GT(std::atoi(id.c_str()), 0) << id;
    for (int i = 0; i < using_columns; ++i) {
      const std::string col = ed("SELECT vyr.VYR_xml_columns_def_insert(4, 'doc" + std::to_string(i) + "', " + id +
                                 ", 10, 'K', 3)");
      EXPECT_GT(std::atoi(col.c_str()), 0) << col;
    }
    return id;
  }
  std::unique_ptr<Session> ed_;
};

TEST_F(XmlIndexDelete, StaysWhileAnyColumnUsesIt) {
  struct Case {
    int using_columns;
    int rc;
    const char* left;  // definitions left
  } cases[] = {
      {0, 0, "0"},
      {1, QO_XML_INDEX_SHARED, "1"},
      {2, QO_XML_INDEX_SHARED, "1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.using_columns) + " using columns");
    definition_used_by(k.using_columns);
    EXPECT_EQ(k.rc, DB_xmlindex_delete(ed_->get(), u"ix_a"));
    // The deletion is seen, and its locks are given back, once the session commits.
    ASSERT_EQ(0, DB_trans_def_commit(ed_->get()));
    EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_xml_indexes"), k.left);
  }
}

TEST_F(XmlIndexDelete, AlterIsRefusedWhileSeveralColumnsUseIt) {
  struct Case {
    int using_columns;
    int rc;
    const char* description;  // stored afterwards
  } cases[] = {
      {0, 0, "new"},
      {1, 0, "new"},
      {2, QO_XML_INDEX_SHARED, "d"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.using_columns) + " using columns");
    const std::string id = definition_used_by(k.using_columns);
    DB_XMLINDEX_INFO index{};
    index.index_type = 1;
    std::memcpy(index.index_name, u"ix_a", sizeof u"ix_a");
    std::memcpy(index.description, u"new", sizeof u"new");
    EXPECT_EQ(k.rc, DB_xmlindex_alter(ed_->get(), &index));
    ASSERT_EQ(0, DB_trans_def_commit(ed_->get()));
    EXPECT_EQ(q("SELECT index_id || ' ' || description FROM vyr.vyr_xml_indexes"), id + " " + k.description);
  }
}

TEST_F(XmlIndexDelete, ADeletionTheDbmsRefusesKeepsTheTransactionsEarlierWork) {
  definition_used_by(0);
  ASSERT_EQ(q("CREATE FUNCTION vyr.refuse_index_delete() RETURNS trigger AS $$ BEGIN IF OLD.index_name = 'ix_a' "
              "THEN RAISE EXCEPTION 'refused'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql; "
              "CREATE TRIGGER refuse_index_delete BEFORE DELETE ON vyr.vyr_xml_indexes FOR EACH ROW "
              "EXECUTE FUNCTION vyr.refuse_index_delete()"),
            "");
  ASSERT_EQ(0, DB_trans_user_start(ed_->get()));
  DB_XMLINDEX_INFO kept{};
  kept.index_type = 1;
  std::memcpy(kept.index_name, u"ix_b", sizeof u"ix_b");
  ASSERT_EQ(0, DB_xmlindex_create(ed_->get(), &kept));
  EXPECT_NE(0, DB_xmlindex_delete(ed_->get(), u"ix_a"));
  EXPECT_EQ(0, DB_trans_user_commit(ed_->get()));
  EXPECT_EQ(q("SELECT string_agg(index_name, ',' ORDER BY index_name) FROM vyr.vyr_xml_indexes"), "ix_a,ix_b");
}

}  // namespace
}  // namespace vyr::pg::testing
