// A fresh engine database in which editor1 registers tables through the installed
// registry function, as a client would.
#pragma once

#include <memory>
#include <string>

#include "engine_db.h"
#include "plain_sql_session.h"

namespace vyr::pg::testing {

class EditorRegistry : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    editor_ = std::make_unique<PlainSqlSession>(db_->name(), "editor1");
    ASSERT_TRUE(editor_->ok());
  }
  // Registers editor1.<table>; the texts are SQL literals or NULL.
  void reg(int id, const char* table, int flags, const char* rowid = "'objectid'", const char* description = "NULL",
           const char* keyword = "NULL", const char* minimum = "NULL", const char* view = "NULL") {
    std::string sql = draw_first(db_->name(), 6, id) + "SELECT vyr.VYR_registry_def_insert(" + std::to_string(id) + ", '" + db_->name() + "', '" +
                      table + "', 'editor1', 'editor1', " + rowid + ", " + description + ", " +
                      std::to_string(flags) + ", 1700000000, " + keyword + ", " + minimum + ", " + view + ")";
    ASSERT_EQ(editor_->value(sql), "0") << sql;
  }

  // Layer `id` of editor1 on table.column, with the layer table's key columns only.
  void add_layer(int id, const char* table, const char* column, const char* description) {
    ASSERT_EQ(q("DO $$ DECLARE c record; BEGIN FOR c IN SELECT column_name FROM information_schema.columns WHERE "
                "table_schema = 'vyr' AND table_name = 'vyr_layers' AND is_nullable = 'NO' AND column_name NOT IN "
                "('layer_id', 'owner') LOOP BEGIN EXECUTE format('ALTER TABLE vyr.vyr_layers ALTER %I DROP NOT "
                "NULL', c.column_name); EXCEPTION WHEN others THEN NULL; END; END LOOP; END $$"),
              "");
    ASSERT_EQ(q("INSERT INTO vyr.vyr_layers (layer_id, owner, database_name, table_name, schema, spatial_column, "
                "description) VALUES (" + std::to_string(id) + ", 'editor1', '" + db_->name() + "', '" + table +
                "', 'editor1', '" + column + "', '" + description + "')"),
              "");
  }

  std::unique_ptr<PlainSqlSession> editor_;
};

}  // namespace vyr::pg::testing
