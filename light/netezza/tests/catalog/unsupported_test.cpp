// The exports this build answers from its manifest, through the table the generator
// wrote beside them: each answers its code and writes its EXIT line at the error level
// when NZDBTRACELEVEL asks for it; and the answers in which this build differs from the
// Teradata build, by name.
#include <cstdint>
#include <string>

#include "../nz_scripted.h"
#include "vyr/common/unsupported_exports.h"

namespace {

using nztest::Scripted;

using Call = int64_t (*)(void*, void*, void*, void*, void*, void*, void*, void*);

// Searches by exact name and answers null for a name not in the table. The tests use both
// outcomes: a listed export must be found, a built one must not.
const UnsupportedExport* find(const char* name) {
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  for (size_t i = 0; i < count; ++i)
    if (std::string(table[i].name) == name) return &table[i];
  return nullptr;
}

class NzUnsupported : public Scripted {};

TEST_F(NzUnsupported, FailingAnswersTraceAtTheErrorLevelUnderLevelTwo) {
  // Set before the instance is opened, so the level is in place when the session starts.
  setenv("NZDBTRACELEVEL", "2", 1);
  open_ready();
  // A zeroed stream that knows only its instance is passed to the exports whose first argument is
  // a stream.
  DB_STREAM stream{};
  stream.common.instance = inst_;
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  // A floor on the table's size: with an empty table the loop below would check nothing and still
  // pass.
  ASSERT_GT(count, 400u);
  int traced = 0;
  for (size_t i = 0; i < count; ++i) {
    const UnsupportedExport& e = table[i];
    // Entries without a family have no source name for a trace line to show, and results of the
    // kinds none and pointer give no code to compare.
    if (!e.family || e.result == UNSUPPORTED_RESULT_NONE || e.result == UNSUPPORTED_RESULT_POINTER) continue;
    void* first = e.first == UNSUPPORTED_FIRST_INSTANCE ? static_cast<void*>(inst_)
                  : e.first == UNSUPPORTED_FIRST_STREAM ? static_cast<void*>(&stream)
                                                         : nullptr;
    // Only exports that take an instance or a stream first are called; the others are passed over.
    if (!first) continue;
    // The log grows over the whole loop, so the position before the call limits the counts to this
    // export's own lines.
    const size_t before = log_size();
    int64_t r = reinterpret_cast<Call>(e.function)(first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
    // The call is read as 64 bits wide, so a narrower result is cut to its own width and
    // sign-extended before the comparison. A 16-bit 0xFFFF, for example, becomes -1.
    if (e.result == UNSUPPORTED_RESULT_16) r = static_cast<int16_t>(r);
    if (e.result == UNSUPPORTED_RESULT_32) r = static_cast<int32_t>(r);
    EXPECT_EQ(r, e.code) << e.name;
    const std::string line = "ERROR [";
    // The line names the code, the export, its family and the line number the table holds, so a
    // wrong entry in one of these fields leaves the count at 0.
    const std::string exit = "EXIT(" + std::to_string(e.code) + ") " + e.name + " { .\\" + e.family + "[" +
                             std::to_string(e.line) + "] }";
    const size_t lines = count_in_log_since(before, exit);
    // At level 2 a failing code writes its line exactly once, while an answer of 0 writes none.
    EXPECT_EQ(lines, e.code != 0 ? 1u : 0u) << e.name;
    if (lines) {
      ++traced;
      EXPECT_EQ(count_in_log_since(before, line), 1u) << e.name << ": not at the error level";
    }
  }
  // Guards against the filters above passing over too much: more than 300 exports must really have
  // failed and left their line.
  EXPECT_GT(traced, 300);
}

// Reads the table only: no instance is opened and no export is called, so the fixture is not
// needed.
TEST(NzUnsupportedAnswers, WhereThisBuildDiffersFromTeradata) {
  struct Case {
    const char* name;
    int64_t code;
    const char* family;
  };
  const Case cases[] = {
      // Rows can be inserted, not updated or deleted.
      {"DB_stream_delete_where", QO_FUNCTION_NOT_SUPPORTED, "dbinsert"},
      {"DB_stream_delete_by_ids", QO_FUNCTION_NOT_SUPPORTED, "dbinsert"},
      {"DB_stream_execute_update_row", QO_FUNCTION_NOT_SUPPORTED, "dbinsert"},
      {"DB_stream_init_update_buffer", QO_FUNCTION_NOT_SUPPORTED, "dbinsert"},
      {"DB_stream_set_noreg_dml_mode", QO_FUNCTION_NOT_SUPPORTED, "dbmisc_io"},
      {"DB_view_drop", QO_FUNCTION_NOT_SUPPORTED, "dbtable_io"},
      // Index handling succeeds without doing anything.
      {"DB_table_create_index", 0, "dbtable_io"},
      {"DB_table_drop_spatial_index", 0, "dbtable_io"},
      {"DB_table_rebuild_spatial_index", 0, "dbtable_io"},
      {"DB_table_get_owner", 0, "dbtable_io"},
      {"DB_stream_get_blob_segment", QO_OPERATION_NOT_AVAILABLE, "dbsql_io"},
      {"DB_database_use", QO_FUNCTION_NOT_SUPPORTED, "dbmisc_io"},
      {"DB_stream_set_spatial_filter_shape", QO_FUNCTION_NOT_SUPPORTED, "dbsql_io"},
      {"DB_table_set_autoincrement", QO_FUNCTION_NOT_SUPPORTED, "dbtable_io"},
      {"DB_table_get_next_aincr_id", QO_FUNCTION_NOT_SUPPORTED, "dbtable_io"},
      {"DB_stream_get_last_aincr_id", QO_FUNCTION_NOT_SUPPORTED, "dbsql_io"},
      {"DB_is_mv_view", QO_FUNCTION_NOT_SUPPORTED, "dbtable_io"},
      // As the Teradata build answers.
      {"DB_stream_set_cursor_type", QO_OPERATION_NOT_AVAILABLE, "dbspat_io"},
      {"DB_stream_set_shape_dimension", 0, "dbsql_io"},
      {"DBS_shared_tables_purge_unused", QO_FUNCTION_NOT_SUPPORTED, "dbs_init"},
      {"DB_instance_get_instances_count", QO_FUNCTION_NOT_SUPPORTED, "dbinstance_io"},
      {"DB_table_is_support_table", 0, "dbmisc_io"},
      {"DB_xml_alter_index", QO_FUNCTION_NOT_SUPPORTED, "dbxml_io"},
      {"DB_instance_set_schema_name", QO_FUNCTION_NOT_SUPPORTED, "dbinstance_io"},
  };
  for (const Case& c : cases) {
    const UnsupportedExport* e = find(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->code, c.code) << c.name;
    // The family is checked for null first, because a std::string cannot be built from a null
    // pointer.
    ASSERT_NE(e->family, nullptr) << c.name;
    EXPECT_EQ(std::string(e->family), c.family) << c.name;
  }
  // An archive's metadata removal succeeds at once, as the Teradata build's does.
  const UnsupportedExport* metadata = find("DB_archive_delete_metadata");
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->code, 0);
  // With a null family this entry is also skipped by the loop that calls the exports, so its
  // answer is checked only here.
  EXPECT_EQ(metadata->family, nullptr) << "no trace line";
  // Built here: answered by code, not by the manifest.
  for (const char* built : {"DB_stream_init", "DB_stream_close", "DB_stream_free", "DB_instance_test_server",
                            "DB_database_list", "DB_database_get_current", "DB_table_describe_indexes",
                            "DB_check_identifier", "DB_connection_get_properties", "DB_instance_get_schema_name",
                            "DB_instance_get_admin_database", "DB_dbms_get_nlsenv"})
    EXPECT_EQ(find(built), nullptr) << built;
}

}  // namespace
