/*
 * Binds the shared column-definition code in vyr::cli to SQL Server. Most functions here only
 * forward their arguments together with one policy table of callbacks, through which the shared
 * code gets SQL Server's name comparison, name parsing and layer tests, so changing a callback can
 * affect any of the forwarders. The test for a usable database and the search for a qualifier hold
 * logic of their own. The former is also one of the callbacks, where it judges by the table name
 * alone.
 */
#include "stream/mss_column_defs.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_primary_calls.h"
#include "vyr/backend/describe.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::sqlserver {

namespace {

bool same_name(DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b) == 0; }

}  // namespace

// The name to test starts as `database`, and a table name that parses replaces it, even when its
// database part is empty. An empty name counts as the current database.
int db_database_is_usable(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* database) {
  std::u16string name = vyr::core::wstr(database);
  if (table && table[0]) {
    TableNameParts parts;
    // A table name that does not parse is not an error here: the test goes on with `database`.
    if (db_parse_table_name(vyr::core::wstr(table), db_current_user_name(inst), &parts) == 0) name = parts.database;
  }
  // This must come before the two refusals: the connection's own database stays usable even when
  // single_database is set, which bars just the others.
  if (name.empty() || same_name(inst, name.c_str(), inst->current_database)) return 1;
  if (inst->single_database) return 0;
  // Of the two refusals, this is the one that also writes to the log.
  if (db_database_is_standalone(inst, name)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Database %U is a instance admin db.\n", name.c_str());
    return 0;
  }
  return 1;
}

int db_stream_is_spatial_column(DB_STREAM* stream, const VYRWCHAR* reference) {
  return vyr::cli::db_stream_is_spatial_column(db_column_defs_policy(), stream, reference);
}

int db_table_describe_columns(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* reg,
                              int16_t count, const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                              QO_LAYER*** layers, int16_t* described) {
  return vyr::cli::db_table_describe_columns(db_column_defs_policy(), inst, stream, table, reg, count, columns,
                                             definitions, layers, described);
}

int db_stream_insert_param_types(DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* reg, int32_t extra_id,
                                 int16_t count, const VYRWCHAR* const* columns, int16_t* out_count, int32_t** pairs) {
  return vyr::cli::db_stream_insert_param_types(db_column_defs_policy(), stream, table, reg, extra_id, count, columns,
                                                out_count, pairs);
}

// The dot is part of what is sought, so "shape" is found in "a.shape.len > 5" at 2 but not in
// "shape > 5". The position counts in the folded text.
std::optional<size_t> db_sql_find_qualifier(const DB_INSTANCE* inst, std::u16string_view qualifier,
                                            std::u16string_view sql) {
  // Folded whole: a qualifier deep in a long text is found as well as one near its start.
  const std::u16string wanted = db_name_fold_case(inst, std::u16string(qualifier) + u".");
  const std::u16string text = db_name_fold_case(inst, sql);
  const size_t at = text.find(wanted);
  if (at == std::u16string::npos) return std::nullopt;
  return at;
}

int db_stream_set_query_layer(DB_STREAM* stream, int32_t count, const VYRWCHAR* const* tables) {
  return vyr::cli::db_stream_set_query_layer(db_column_defs_policy(), stream, count, tables);
}

// The table is built at the first call and lives until the program ends, so callers may keep the
// reference.
const vyr::cli::ColumnDefsPolicy& db_column_defs_policy() {
  // The entries are matched to the policy's members by position, so their order must follow the
  // struct's declaration. The lambdas capture nothing, which lets them serve as plain function
  // pointers.
  static const vyr::cli::ColumnDefsPolicy policy = {
      [](DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b); },
      [](const VYRWCHAR* table, std::u16string* out) {
        TableNameParts p;
        // The owner given is empty because just the table part is used. On failure `out` keeps its
        // value.
        const int rc = db_parse_table_name(vyr::core::wstr(table), u"", &p);
        if (rc == 0) *out = p.table;
        return rc;
      },
      [](const std::u16string& part) { return db_bare_part(part); },
      [](DB_INSTANCE* inst, const std::u16string& part) { return db_is_keyset_table(inst, part); },
      [](const QO_LAYER& l) { return (l.eflags & kLayerNativeStorage) != 0; },
      db_current_user_name,
      &db_primary_calls(),
      [](DB_INSTANCE* inst) { return db_make_layer_table_name(inst); },
      [](DB_INSTANCE* inst, const VYRWCHAR* table, std::u16string* database, std::u16string* owner,
         std::u16string* name) {
        TableNameParts p;
        // A failed parse returns before the three outputs are touched. The callback further down
        // that takes an owner instead of an instance differs: it fills its outputs whatever the
        // parse returned, and leaves the parts as parsed.
        if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), db_current_user_name(inst), true, &p)) return rc;
        *database = db_bare_part(p.database), *owner = db_bare_part(p.owner), *name = db_bare_part(p.table);
        return 0;
      },
      [](DB_STREAM* s) { return db_stream_record(s); },
      [](const std::u16string& name, const std::u16string& owner, std::u16string* database, std::u16string* own,
         std::u16string* table) {
        TableNameParts parts;
        const int rc = db_parse_table_name(name, owner, &parts);
        *database = parts.database, *own = parts.owner, *table = parts.table;
        return rc;
      },
      [](DB_INSTANCE* inst, const VYRWCHAR* table) { return db_database_is_usable(inst, table, nullptr) != 0; },
      [](const QO_LAYER& l) { return db_make_feature_table_name(l); },
      nullptr,
      nullptr,
  };
  return policy;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                        const DB_REGINFO* registration, int16_t count,
                                        const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                                        QO_LAYER*** layers) {
  return vyr::cli::db_table_get_column_defs(db_column_defs_policy(), inst, stream, table, registration, count, columns,
                                            definitions, layers);
}
