// Every export the manifest answers with a fixed code, called through the table the
// generator wrote beside them, at each trace level: the code, and the EXIT line exactly
// when the level asks for it; null instances and streams only lose the line. Then the
// answers in which this build differs from the family's table, by name.
#include <cstdint>
#include <string>

#include "../hn_scripted.h"
#include "vyr/common/unsupported_exports.h"

namespace {

using hntest::Scripted;

// The stubs read none of their arguments: the first one (instance or stream) and nulls.
using Call = int64_t (*)(void*, void*, void*, void*, void*, void*, void*, void*);

int64_t call(const UnsupportedExport& e, void* first) {
  int64_t r = reinterpret_cast<Call>(e.function)(first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
  switch (e.result) {
    case UNSUPPORTED_RESULT_32: return static_cast<int32_t>(r);
    case UNSUPPORTED_RESULT_16: return static_cast<int16_t>(r);
    default: return r;
  }
}

std::string exit_line(const UnsupportedExport& e) {
  std::string head = e.result == UNSUPPORTED_RESULT_NONE ? "EXIT( ) " : "EXIT(" + std::to_string(e.code) + ") ";
  return head + e.name + " { .\\" + e.family + "[" + std::to_string(e.line) + "] }";
}

const UnsupportedExport* find(const char* name) {
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  for (size_t i = 0; i < count; ++i)
    if (std::string(table[i].name) == name) return &table[i];
  return nullptr;
}

class HnUnsupported : public Scripted, public ::testing::WithParamInterface<const char*> {};

TEST_P(HnUnsupported, EveryManifestExportAnswersItsCodeAndTracesByLevel) {
  const std::string level = GetParam();
  setenv("TDDBTRACELEVEL", level.c_str(), 1);
  open_ready();
  const bool on_error = level == "2" || level == "6", always = level == "4" || level == "6";
  DB_STREAM stream{};
  stream.common.instance = inst_;
  DB_STREAM orphan{};  // a stream without an instance: no line

  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  ASSERT_GT(count, 400u);
  for (size_t i = 0; i < count; ++i) {
    const UnsupportedExport& e = table[i];
    void* first = e.first == UNSUPPORTED_FIRST_INSTANCE ? static_cast<void*>(inst_)
                  : e.first == UNSUPPORTED_FIRST_STREAM ? static_cast<void*>(&stream)
                                                         : nullptr;
    const size_t before = log_size();
    int64_t r = call(e, first);
    if (e.result == UNSUPPORTED_RESULT_POINTER) {
      EXPECT_EQ(r, 0) << e.name;
    } else if (e.result != UNSUPPORTED_RESULT_NONE) {
      EXPECT_EQ(r, e.code) << e.name;
    }
    if (!e.family) continue;
    bool want = always || (on_error && e.result != UNSUPPORTED_RESULT_NONE && e.code != 0);
    EXPECT_EQ(count_in_log_since(before, exit_line(e)), want ? 1u : 0u) << e.name << " at level " << level;
    const size_t after = log_size();
    call(e, e.first == UNSUPPORTED_FIRST_STREAM ? static_cast<void*>(&orphan) : nullptr);
    EXPECT_EQ(count_in_log_since(after, exit_line(e)), 0u) << e.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, HnUnsupported, ::testing::Values("0", "2", "4", "6"));

// Where this build answers otherwise than the family's table, and where its stubs say
// they live.
TEST(HnUnsupportedAnswers, HanaAnswersAndFamilies) {
  struct Case {
    const char* name;
    int64_t code;
    const char* family;  // null: no trace line
  };
  const Case cases[] = {
      {"DB_stream_archive_import_edit", 0, nullptr},
      {"DB_stream_archive_import_error", QO_FAILURE, nullptr},
      {"DB_stream_archive_error_next", QO_NO_MORE_ROWS, nullptr},
      {"DB_table_rebuild_index", QO_FUNCTION_NOT_SUPPORTED, "dbtable_io"},
      {"DB_table_create_spatial_index", 0, "dbtable_io"},
      {"DB_table_create_spatial_index_with_info", 0, "dbtable_io"},
      {"DB_table_drop_spatial_index", 0, "dbtable_io"},
      {"DB_table_rebuild_spatial_index", 0, "dbtable_io"},
      {"DB_registration_get_permissions", QO_FUNCTION_NOT_SUPPORTED, "dbdummy_kwxfuncs"},
      {"DB_instance_set_isolation_level", QO_FUNCTION_NOT_SUPPORTED, "dbdummy_kwxfuncs"},
      {"DB_layer_create_tables", QO_FUNCTION_NOT_SUPPORTED, "dblayer_io"},
      {"DB_stream_init_query_layer", QO_FUNCTION_NOT_SUPPORTED, "dbspat_io"},
      // Administration entries: the stub families of one file, the others their own.
      {"DBS_registration_get_by_id", QO_FUNCTION_NOT_SUPPORTED, "dbdummy_kwxfuncs"},
      {"DBS_lock_and_process_tables_purge", QO_FUNCTION_NOT_SUPPORTED, "dbdummy_kwxfuncs"},
      {"DB_envelope_get_delete", QO_FUNCTION_NOT_SUPPORTED, "dbdummy_kwxfuncs"},
      {"DB_versions_def_update", QO_FUNCTION_NOT_SUPPORTED, "dbdummy_kwxfuncs"},
      {"DB_sql_append_constraint", QO_FUNCTION_NOT_SUPPORTED, nullptr},
      {"DB_instance_instancename_exists", 0, "dbinstance_io"},
      {"DB_layer_disable_spix_indices", QO_FUNCTION_NOT_SUPPORTED, "dblayer_io"},
      {"DB_stream_reset_reset_blob", 0, "dbsql_io"},
      {"DB_is_first_layer", 0, "dbtable_io"},
      // As the Teradata build answers.
      {"DB_archive_delete_metadata", 0, nullptr},
      {"DB_instance_set_schema_name", QO_FUNCTION_NOT_SUPPORTED, "dbinstance_io"},
  };
  for (const Case& c : cases) {
    const UnsupportedExport* e = find(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->code, c.code) << c.name;
    EXPECT_EQ(e->family ? std::string(e->family) : "", c.family ? c.family : "") << c.name;
  }
  // Built here: they answer from their own code.
  for (const char* built : {"DB_connection_get_pagination_support", "DB_connection_get_pagination_clause",
                            "DB_connection_get_spatial_filter_sql", "DB_dbms_get_reserved_keyword_list",
                            "DB_log_init", "DB_trans_user_start", "DB_instance_get_schema_name",
                            "DB_instance_get_admin_database", "DB_dbms_get_nlsenv"})
    EXPECT_EQ(find(built), nullptr) << built;
}

}  // namespace
