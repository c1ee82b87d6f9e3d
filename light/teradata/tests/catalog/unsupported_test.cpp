// Every export the manifest answers with a fixed code, called through the table the
// generator wrote beside them, at each trace level: the code, and the EXIT line exactly
// when the level asks for it; null instances and streams only lose the line.
#include <cstdint>
#include <string>

#include "../td_scripted.h"
#include "vyr/common/unsupported_exports.h"

namespace {

using tdtest::Scripted;

// The stubs read none of their arguments: the first one (instance or stream) and nulls.
using Call = int64_t (*)(void*, void*, void*, void*, void*, void*, void*, void*);

int64_t call(const UnsupportedExport& e, void* first) {
  int64_t r = reinterpret_cast<Call>(e.function)(first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
  switch (e.result) {
    case UNSUPPORTED_RESULT_32: return static_cast<int32_t>(r);
    case UNSUPPORTED_RESULT_16: return static_cast<int16_t>(r);
    case UNSUPPORTED_RESULT_POINTER: return r;
    default: return r;
  }
}

std::string exit_line(const UnsupportedExport& e) {
  std::string head = e.result == UNSUPPORTED_RESULT_NONE ? "EXIT( ) " : "EXIT(" + std::to_string(e.code) + ") ";
  return head + e.name + " { .\\" + e.family + "[" + std::to_string(e.line) + "] }";
}

class TdUnsupported : public Scripted, public ::testing::WithParamInterface<const char*> {};

TEST_P(TdUnsupported, EveryManifestExportAnswersItsCodeAndTracesByLevel) {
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
  int traced = 0;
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
    ++traced;
    bool want = always || (on_error && e.result != UNSUPPORTED_RESULT_NONE && e.code != 0);
    EXPECT_EQ(count_in_log_since(before, exit_line(e)), want ? 1u : 0u) << e.name << " at level " << level;
    // Without an instance (or a stream's) the answer stands and no line is written.
    const size_t after = log_size();
    int64_t bare = call(e, e.first == UNSUPPORTED_FIRST_STREAM ? static_cast<void*>(&orphan) : nullptr);
    if (e.result != UNSUPPORTED_RESULT_NONE && e.result != UNSUPPORTED_RESULT_POINTER) {
      EXPECT_EQ(bare, e.code) << e.name;
    }
    EXPECT_EQ(count_in_log_since(after, exit_line(e)), 0u) << e.name;
  }
  EXPECT_GT(traced, 300);
}

INSTANTIATE_TEST_SUITE_P(Levels, TdUnsupported, ::testing::Values("0", "2", "4", "6"));

// The answers the light family's callers rely on, by name.
TEST(TdUnsupportedAnswers, CodesCallersRelyOn) {
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  struct Case {
    const char* name;
    int64_t code;
    bool traced;
  };
  const Case cases[] = {
      {"DB_stream_init_query_layer", QO_FUNCTION_NOT_SUPPORTED, true},
      {"DB_stream_set_spatial_constraints", QO_FUNCTION_NOT_SUPPORTED, true},
      {"DB_table_get_grantinfo_list", QO_OPERATION_NOT_AVAILABLE, true},
      {"DB_table_reset_autoincrement", QO_OPERATION_NOT_AVAILABLE, true},
      {"DB_trans_def_start", 0, true},
      {"DB_cache_all_layers", 0, true},
      {"DB_instance_open_as_dba", QO_FUNCTION_NOT_SUPPORTED, false},
      {"DB_instance_check_password", QO_FUNCTION_NOT_SUPPORTED, false},
      // Archiving: the stream's edit imports are not available, its archive moment and
      // the history metadata's removal have nothing to do.
      {"DB_stream_archive_error_next", QO_OPERATION_NOT_AVAILABLE, true},
      {"DB_stream_archive_import_edit", QO_OPERATION_NOT_AVAILABLE, true},
      {"DB_stream_archive_import_error", QO_OPERATION_NOT_AVAILABLE, true},
      {"DB_stream_query_archive_differences", QO_OPERATION_NOT_AVAILABLE, true},
      {"DB_stream_get_archive_time", 0, false},
      {"DB_stream_set_archive_time", 0, false},
      {"DB_archive_delete_metadata", 0, false},
      {"DB_archive_get_info", QO_FUNCTION_NOT_SUPPORTED, true},
      // Stream settings of this build.
      {"DB_stream_set_schema_edit_mode", QO_FUNCTION_NOT_SUPPORTED, true},
      {"DB_stream_set_cursor_type", QO_OPERATION_NOT_AVAILABLE, true},
      {"DB_stream_set_shape_dimension", 0, true},
      {"DB_stream_set_spatial_filter_shape", QO_OPERATION_NOT_AVAILABLE, true},
  };
  for (const Case& c : cases) {
    const UnsupportedExport* found = nullptr;
    for (size_t i = 0; i < count; ++i)
      if (std::string(table[i].name) == c.name) found = &table[i];
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->code, c.code) << c.name;
    EXPECT_EQ(found->family != nullptr, c.traced) << c.name;
  }
}


// The query road, row editing, the table catalogue and the table DDL are built: none of
// their exports answers from the manifest.
TEST(TdUnsupportedAnswers, QueryEditingCatalogueAndDdlAreBuilt) {
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  const char* built[] = {
      "DB_stream_init", "DB_stream_free", "DB_stream_close", "DB_stream_set_noreg_dml_mode",
      "DB_stream_prepare_sql", "DB_stream_describe_sql", "DB_stream_set_parameter_info",
      "DB_stream_execute_query", "DB_stream_fetch_row", "DB_stream_get_blob_segment", "DB_stream_set_srid_filter",
      "DB_stream_set_coordref", "DB_connection_get_spatial_filter_sql", "DB_connection_get_srtext",
      "DB_connection_get_valid_srid",
      "DB_stream_init_insert_noreg_table", "DB_stream_init_array_insert", "DB_stream_execute_insert_table",
      "DB_stream_flush_buffered_inserts", "DB_stream_init_set_noreg_row", "DB_stream_init_update_buffer",
      "DB_stream_execute_update_row", "DB_stream_delete_where", "DB_stream_delete_by_ids",
      "DB_stream_init_delete_table", "DB_stream_execute_delete_table", "DB_table_get_shape_type",
      "DB_query_get_shape_type", "DB_table_get_spatial_extent", "DB_table_list", "DB_table_list_tables",
      "DB_table_describe", "DB_table_describe_from_dbms", "DB_table_describe_indexes",
      "DB_table_describe_spatial_index", "DB_table_get_owner", "DB_table_get_view_definition",
      "DB_table_get_permissions", "DB_table_get_user_permissions", "DB_table_get_dbms_metadata",
      "DB_dbms_table_create_with_metadata", "DB_table_add_column_with_metadata",
      "DB_table_alter_column_with_metadata", "DB_table_rename_column", "DB_table_drop_column",
      "DB_table_create_index", "DB_table_create_indexes", "DB_table_drop_index", "DB_table_create_spatial_index",
      "DB_table_create_spatial_index_with_info", "DB_table_drop_spatial_index", "DB_table_rebuild_spatial_index",
      "DB_table_grant_access", "DB_table_revoke_access", "DB_view_drop", "DB_table_rename", "DB_table_drop",
      "DB_table_truncate", "DB_table_update_dbms_stats",
  };
  for (const char* name : built)
    for (size_t i = 0; i < count; ++i) EXPECT_NE(std::string(table[i].name), name) << "still a manifest answer";
}

// The entries an administration program binds beside the server's: each answers its code
// from the family its source file names, or at once where it writes no line.
TEST(TdUnsupportedAnswers, AdministrationEntriesAnswerFromTheirFamilies) {
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  struct Case {
    const char* name;
    int64_t code;
    const char* family;  // null: no trace line
  };
  const Case cases[] = {
      {"DBS_lock_and_process_tables_purge", QO_FUNCTION_NOT_SUPPORTED, "dbs_init"},
      {"DBS_shared_tables_purge_unused", QO_FUNCTION_NOT_SUPPORTED, "dbs_init"},
      {"DBS_registration_get_by_id", QO_FUNCTION_NOT_SUPPORTED, "dbs_registry"},
      {"DB_envelope_get_insert", QO_FUNCTION_NOT_SUPPORTED, "dbenvp_io"},
      {"DB_envelope_readjust", QO_FUNCTION_NOT_SUPPORTED, "dbenvp_io"},
      {"DB_layers_table_migrate", QO_FUNCTION_NOT_SUPPORTED, "dbget_layer"},
      {"DB_instance_has_connections", QO_FUNCTION_NOT_SUPPORTED, "dbinstance_io"},
      {"DB_instance_instancename_exists", 0, "dbinstance_io"},
      {"DB_instance_dependent_instances_exist", 0, "dbinstance_io"},
      {"DB_stream_reset_previous_blob", 0, "dbinstance_io"},
      {"DB_layer_enable_feat_indices", QO_FUNCTION_NOT_SUPPORTED, "dblayer_io"},
      {"DB_initialize_new_thread", 0, "dbmisc_io"},
      {"DB_table_is_support_table", 0, "dbmisc_io"},
      {"DB_stream_set_layer", QO_FUNCTION_NOT_SUPPORTED, "dbmisc_io"},
      {"DB_get_qualify_table_name", 0, nullptr},
      {"DB_geor_update_pyramid", QO_FUNCTION_NOT_SUPPORTED, "dbrascol_io"},
      {"DB_sp_check_table_registry_conflicts", QO_FUNCTION_NOT_SUPPORTED, "dbregistry_io"},
      {"DB_stream_reset_reset_blob", 0, "dbsql_io"},
      {"DB_stream_set_auto_log", QO_FUNCTION_NOT_SUPPORTED, "dbsql_io"},
      {"DB_is_first_layer", 0, "dbtable_io"},
      {"DB_table_get_grantee_permissions", QO_FUNCTION_NOT_SUPPORTED, "dbtable_io"},
      {"DB_versions_def_rename", QO_FUNCTION_NOT_SUPPORTED, "dbversions_io"},
      {"DB_state_unflag_modified_mvtables", QO_FUNCTION_NOT_SUPPORTED, "dbversions_io"},
      {"DB_xml_redo_alter_index", QO_FUNCTION_NOT_SUPPORTED, "dbxml_io"},
      {"DB_sql_append_constraint", QO_FUNCTION_NOT_SUPPORTED, nullptr},
  };
  for (const Case& c : cases) {
    const UnsupportedExport* found = nullptr;
    for (size_t i = 0; i < count; ++i)
      if (std::string(table[i].name) == c.name) found = &table[i];
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->code, c.code) << c.name;
    EXPECT_EQ(found->family ? std::string(found->family) : "", c.family ? c.family : "") << c.name;
  }
  // The schema name is the connection's, answered by code.
  for (size_t i = 0; i < count; ++i) EXPECT_NE(std::string(table[i].name), "DB_instance_get_schema_name");
}

}  // namespace
