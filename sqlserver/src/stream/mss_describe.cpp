/*
 * Supplies SQL Server's part of the describe cache. It maps client column types to bind buffers,
 * makes column records for shape attributes and row-id names, and respells select items and FROM
 * lists so that the DBMS can describe them. The buffer mapping goes to the shared describe code as
 * a policy, and the column look-up and the marking of an entry run through it. The reuse test
 * reads a table's columns by that same look-up. Both respelling steps find layer tables through
 * one helper, which asks the registration hook before the layer look-up.
 */
#include "stream/mss_describe.h"

#include <cstdlib>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "vyr/common/backend.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_driver_attrs.h"
#include "stream/mss_column_defs.h"
#include "vyr/cli/stream/describe_columns.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/server_config.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/desc_column_records.h"
#include "vyr/backend_api.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kShapeInRow = 0x20000;

// `buffer` and `odbc` become the bind size and bind type of the column record as they stand,
// without passing through the type mapping below.
struct PseudoColumn {
  const char16_t* name;
  int32_t type, buffer, odbc;
  int32_t nullable;
};

// The z and measure limits are the nullable ones, since a shape need not carry them.
const PseudoColumn kPseudoColumns[] = {
    {u"area", DB_CT_DOUBLE, 8, SQL_DOUBLE, 0},        {u"len", DB_CT_DOUBLE, 8, SQL_DOUBLE, 0},
    {u"eminx", DB_CT_DOUBLE, 8, SQL_DOUBLE, 0},       {u"emaxx", DB_CT_DOUBLE, 8, SQL_DOUBLE, 0},
    {u"eminy", DB_CT_DOUBLE, 8, SQL_DOUBLE, 0},       {u"emaxy", DB_CT_DOUBLE, 8, SQL_DOUBLE, 0},
    {u"eminz", DB_CT_DOUBLE, 8, SQL_DOUBLE, 1},       {u"emaxz", DB_CT_DOUBLE, 8, SQL_DOUBLE, 1},
    {u"min_measure", DB_CT_DOUBLE, 8, SQL_DOUBLE, 1}, {u"max_measure", DB_CT_DOUBLE, 8, SQL_DOUBLE, 1},
    {u"fid", DB_CT_INTEGER, 4, SQL_INTEGER, 0},       {u"numofpts", DB_CT_INTEGER, 4, SQL_INTEGER, 0},
    {u"entity", DB_CT_SMALLINT, 2, SQL_SMALLINT, 0},  {u"anno_text", DB_CT_NSTRING, 255, SQL_WVARCHAR, 0},
};

// The cast is needed because db_compare_names takes a non-const instance while the callers here
// hold a const one.
bool same(const DB_INSTANCE* inst, const std::u16string& a, const char16_t* b) {
  return db_compare_names(const_cast<DB_INSTANCE*>(inst), a.c_str(), b) == 0;
}

}  // namespace

// An unknown type returns before either output is written, so the caller must test the result
// before using them.
int db_desc_column_buffer_type(int32_t client_type, int32_t size, int32_t shape_flags, int32_t* buffer_size,
                               int32_t* odbc_type) {
  switch (client_type) {
    case DB_CT_SMALLINT: *buffer_size = 2, *odbc_type = SQL_SMALLINT; return 0;
    case DB_CT_FLOAT: *buffer_size = 4, *odbc_type = SQL_REAL; return 0;
    case DB_CT_DOUBLE: *buffer_size = 8, *odbc_type = SQL_DOUBLE; return 0;
    // The extra one is for the terminator that ODBC puts behind character data: a column of size
    // 30 gets 31.
    case DB_CT_STRING: *buffer_size = size + 1, *odbc_type = SQL_VARCHAR; return 0;
    // 16 bytes is ODBC's timestamp struct: six 2-byte fields from year to second and a 4-byte
    // fraction.
    case DB_CT_DATE: *buffer_size = 16, *odbc_type = SQL_TYPE_TIMESTAMP; return 0;
    case DB_CT_SHAPE:
      // The comma keeps both assignments in one statement under the `if`; a semicolon in its place
      // would cut off the `else`.
      if (shape_flags & kShapeInRow) *buffer_size = 8, *odbc_type = SQL_VARBINARY;
      else *buffer_size = 4, *odbc_type = SQL_INTEGER;
      return 0;
    case DB_CT_INTEGER:
    case DB_CT_RASTER: *buffer_size = 4, *odbc_type = SQL_INTEGER; return 0;
    case DB_CT_XML:
      // A sized XML column is the document itself; without a size its id.
      if (size) *buffer_size = 2147483647, *odbc_type = -152;
      else *buffer_size = 4, *odbc_type = SQL_INTEGER;
      return 0;
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: *buffer_size = 8, *odbc_type = SQL_VARBINARY; return 0;
    case DB_CT_INT64: *buffer_size = 8, *odbc_type = SQL_BIGINT; return 0;
    // A GUID is bound as text: 36 characters, or 38 with braces, fit in 40 with a terminator.
    case DB_CT_UUID: *buffer_size = 40, *odbc_type = SQL_VARCHAR; return 0;
    case DB_CT_NSTRING: *buffer_size = size + 1, *odbc_type = SQL_WVARCHAR; return 0;
    default: return QO_INVALID_COLUMN_TYPE;
  }
}

// The record is reset before it is filled, so nothing of an earlier column remains in it. For an
// unknown name it is left untouched.
int db_desc_pseudo_column_def(const DB_INSTANCE* inst, const std::u16string& name, vyr::common::DescColumn* out) {
  for (const PseudoColumn& p : kPseudoColumns) {
    if (!same(inst, name, p.name)) continue;
    *out = vyr::common::DescColumn{};
    // The caller's spelling is kept, not the table's, as the two may differ in case.
    out->name = name;
    out->type = p.type;
    out->size = p.type == DB_CT_NSTRING ? 255 : 0;
    out->nullable = p.nullable;
    out->rowid_kind = 3;
    out->bind_size = p.buffer;
    out->bind_type = p.odbc;
    return 0;
  }
  return -1;
}

int db_desc_rowid_column_def(const DB_INSTANCE* inst, const std::u16string& name, vyr::common::DescColumn* out) {
  if (!same(inst, name, u"QO_ROW_ID") && !same(inst, name, u"VYR_STATE_ID")) return 1;
  *out = vyr::common::db_rowid_column_desc(name, 4, SQL_INTEGER);
  return 0;
}

// 0 also stands for a null instance or one without a server configuration.
int32_t db_get_max_array_size(const DB_INSTANCE* inst) {
  return inst && inst->server_config ? inst->server_config->maxarraysize : 0;
}

namespace {

// The shared code gets the same mapping function as above, so the columns it describes are bound
// by the same rules.
const vyr::cli::DescribePolicy kDescribe{db_desc_column_buffer_type, driver::kSqlUdt};

}  // namespace

int db_desc_column_lookup(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<vyr::common::DescColumn>* out) {
  return vyr::cli::db_desc_column_lookup(kDescribe, inst, table, out);
}

int db_desc_mark_columns(DB_INSTANCE* inst, DESC_CACHE_ENTRY* e) { return vyr::cli::db_desc_mark_columns(kDescribe, inst, e); }

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {

namespace {

// A null text counts as blank, like an empty one.
bool blank(const VYRWCHAR* t) {
  for (; t && *t; ++t)
    if (*t != u' ' && *t != u'\t' && *t != u'\n' && *t != u'\r') return false;
  return true;
}

// Each character is replaced by exactly one, so a position found in the result also holds in the
// original text.
std::u16string upper(std::u16string t) {
  for (char16_t& c : t) c = vyr::core::ascii_upper(c);
  return t;
}

// The layer of a query table, or null. A table the server does not know as registered
// is not looked up.
QO_LAYER* layer_of(DB_INSTANCE* inst, const VYRWCHAR* table) {
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (hooks.registration_by_name_hook) {
    DB_REGINFO reg{};
    // Just this one code ends the search. After any other result of the hook, or without a hook,
    // the layer look-up decides.
    if (hooks.registration_by_name_hook(hooks.server_context, table, &reg) == QO_TABLE_NOREGISTERED) return nullptr;
  }
  VYRWCHAR user[MSS_NAME_LEN] = {};
  DB_instance_get_current_user(inst, user);
  QO_LAYER* layer = nullptr;
  // A failed look-up gives null as well, so callers cannot tell an error from a table that is no
  // layer.
  if (DB_layer_get_info_by_table_name(inst, nullptr, table, nullptr, user, &layer) != 0) return nullptr;
  return layer;
}

}  // namespace

// The result is read from both the return code and `out`: 0 with an empty `out` means that the
// item can be used as it is.
int db_desc_resolve_attribute(DB_INSTANCE* inst, const DESC_QUERY* query, const VYRWCHAR* item, std::u16string* out) {
  out->clear();
  if (!item) return 0;
  const std::u16string text = vyr::core::wstr(item);
  // The split is at the last dot: "gis.bob.roads.QO_ROW_ID" gives the table "gis.bob.roads" and
  // the column "QO_ROW_ID". With the spatial column "shape" the result is "gis.bob.roads.shape
  // QO_ROW_ID ".
  const size_t dot = text.rfind(u'.');
  const std::u16string column = dot == std::u16string::npos ? text : text.substr(dot + 1);
  const std::u16string table = dot == std::u16string::npos ? std::u16string() : text.substr(0, dot);
  const std::u16string folded = upper(column);
  if (folded.find(u"QO_ROW_ID") != std::u16string::npos) {
    vyr::common::BackendServices* root = &vyr::common::backend();
    // An item without a table part takes the first layer in the list. A null query skips the loop
    // and ends in the error below it.
    for (int32_t t = 0; query && t < query->table_count; ++t) {
      if (!table.empty()) {
        // Both names are parsed with the same current user, so they are compared on equal terms. A
        // name that does not parse rules out this table, not the whole search.
        vyr::common::ObjectName named, listed;
        if (root->parse_table_name(inst, table.c_str(), inst->current_user, &named) != 0 ||
            root->parse_table_name(inst, query->tables[t], inst->current_user, &listed) != 0)
          continue;
        if (db_compare_names(inst, named.table.c_str(), listed.table.c_str()) != 0 ||
            db_compare_names(inst, named.owner.c_str(), listed.owner.c_str()) != 0)
          continue;
      }
      const QO_LAYER* l = layer_of(inst, query->tables[t]);
      if (!l) continue;
      // The item's own column part is the alias: a qualified alias is no T-SQL.
      *out = vyr::core::wstr(l->database_name) + u"." + vyr::core::wstr(l->owner) + u"." +
             vyr::core::wstr(l->table_name) + u"." + vyr::core::wstr(l->spatial_column) + u" " + column + u" ";
      return 0;
    }
    return QO_NO_OUTPUT_BUFFER;  // no layer table of the query holds the row id
  }
  struct Method {
    const char16_t* folded;
    const char16_t* written;
  };
  // Method names of SQL Server's spatial types are case-sensitive, so the upper-case spelling
  // would not be found.
  static const Method kMethods[] = {
      {u"STAREA()", u"STArea()"}, {u"STLENGTH()", u"STLength()"}, {u"STNUMPOINTS()", u"STNumPoints()"}};
  for (const Method& m : kMethods) {
    // For "SUM(SHAPE.STAREA())" the table part is "SUM(SHAPE" and the column "STAREA())". The
    // match is at 0 and 8 long, so the last parenthesis is kept and the result is
    // "SUM(SHAPE.STArea())".
    const size_t at = folded.find(m.folded);
    if (at == std::u16string::npos) continue;
    // A method needs a column to be called on, and that column is the table part here.
    if (table.empty()) return QO_COLUMN_NOEXIST;
    // What stands around the method (an aggregate's parenthesis) stays as written.
    const size_t length = std::char_traits<char16_t>::length(m.folded);
    *out = table + u"." + column.substr(0, at) + m.written + column.substr(at + length);
    return 0;
  }
  return 0;
}

// The caller keeps *position between calls. With -1 and a list whose second table is the only
// layer, the first call appends that table and sets 1; the next starts at 2 and returns 1 with
// *position unchanged.
int db_desc_add_layer_column(DB_INSTANCE* inst, const DESC_QUERY* query, int32_t* position, std::u16string* text) {
  // This happens before the search, so the comma is gone even when no further layer is found.
  if (*position >= 0 && !text->empty() && text->back() == u',') text->pop_back();
  for (int32_t t = *position + 1; query && t < query->table_count; ++t) {
    const QO_LAYER* l = layer_of(inst, query->tables[t]);
    if (!l) continue;
    *text += u"," + db_make_feature_table_name(*l) + u" " + vyr::core::wstr(l->spatial_column);
    *position = t;
    return 0;
  }
  return 1;
}

int db_desc_can_reuse(DB_INSTANCE* inst, const DESC_QUERY* query, const DESC_CACHE_ENTRY* entry) {
  if (!query || !entry || query->table_count < 1) return 0;
  std::vector<vyr::common::DescColumn> regs;
  // A failed look-up is not reported; it merely means that the description is not reused.
  if (db_desc_column_lookup(inst, query->tables[0], &regs) != 0) return 0;
  const bool has_where = !blank(query->where);
  // -1 stays when the table has no shape column, which keeps that case apart from a shape column
  // that the where text does not qualify (0).
  int named = -1;
  for (const vyr::common::DescColumn& r : regs) {
    if (r.type != DB_CT_SHAPE) continue;
    // With a shape column "shape", the where text "shape.len > 5" gives 1, while "id = 3" or a
    // blank one gives 0. The first shape column settles it.
    named = has_where && db_sql_find_qualifier(inst, r.name, vyr::core::wstr(query->where)).has_value() ? 1 : 0;
    break;
  }
  return db_desc_entry_serves_where(entry, has_where, named);
}

int db_desc_no_extra(int32_t* count) {
  if (count) *count = 0;
  return 0;
}

}  // namespace vyr::sqlserver
