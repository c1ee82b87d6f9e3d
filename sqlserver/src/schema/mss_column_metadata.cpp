// A table's columns as the DBMS describes them, for the client's table metadata: the
// client type of each column with its identity, computed, numeric and spatial marks, and,
// when asked for, its default text and whether the user may update it; a spatial column's
// entity mask from a sampled shape.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "connection/mss_cursor_values.h"
#include "schema/mss_privileges.h"
#include "schema/mss_shape_type.h"
#include "schema/mss_table_describe.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

// Either bit switches on both extras: a request with only 0x4 also gets the update rights, and one
// with only 0x10 also the default texts.
constexpr int32_t kAskDefaultsAndRights = 0x4 | 0x10;

bool metadata_named(DB_INSTANCE* inst, const Text& a, const char16_t* b) {
  return db_compare_names(inst, a.c_str(), b) == 0;
}

// calloc zeroes one unit more than the text, which ends the string. Empty text still gives a
// non-null pointer, so null means only that memory ran out. The result is released with free().
VYRWCHAR* heap_text(const Text& text) {
  auto* out = static_cast<VYRWCHAR*>(std::calloc(text.size() + 1, sizeof(VYRWCHAR)));
  if (out) std::memcpy(out, text.data(), text.size() * sizeof(VYRWCHAR));
  return out;
}

// The entries hold default_text as a raw pointer that the vector won't release, so each failing
// exit after the rows are read must come through here.
void free_metadata(std::vector<DB_COLUMN_METADATA>& columns) {
  for (DB_COLUMN_METADATA& c : columns) std::free(c.default_text);
  columns.clear();
}

}  // namespace

// On success the caller owns the array and each default_text in it, all from the C heap. On
// failure *count is 0 and *columns null, though *is_view may already be set.
int db_table_describe_column_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t request_flags,
                                      bool skip_attribute_column, int32_t* count, DB_COLUMN_METADATA** columns,
                                      int32_t* is_view) {
  *count = 0;
  *columns = nullptr;
  *is_view = 0;
  TableNameParts p;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), db_current_user_name(inst), true, &p)) return rc;
  const Text bare_table = db_bare_part(p.table);
  // A global temporary table lives in tempdb, owned by dbo.
  const bool temporary = bare_table.size() >= 2 && bare_table.compare(0, 2, u"##") == 0;
  const Text prefix = temporary ? u"tempdb." : u"";
  const Text owner = temporary ? Text(u"dbo") : db_bare_part(p.owner);
  const bool extended = (request_flags & kAskDefaultsAndRights) != 0;

  // Ten fixed columns come first; the optional two follow as 11 and 12, so the positions read
  // below hold for both forms. t2 is the system type beneath a user type, outer joined so that a
  // column without such a row is still listed.
  Text sql = u"SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,    t2.name,c.is_identity,"
             u"c.is_computed,o.type";
  // This marker stands in the select list, ahead of those in the WHERE clause, so it is bound
  // first.
  if (extended) sql += u",d.definition,has_perms_by_name (?,'OBJECT','UPDATE', c.name,'COLUMN')";
  sql += u" FROM " + prefix + u"sys.columns c INNER JOIN " + prefix +
         u"sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN " + prefix +
         u"sys.objects o ON o.object_id = c.object_id     LEFT OUTER JOIN " + prefix +
         u"sys.types t2 on t.system_type_id = t2.user_type_id";
  // An outer join, since most columns have no default constraint and must still appear, with a
  // NULL definition.
  if (extended)
    sql += u" LEFT JOIN " + prefix +
           u"sys.default_constraints d      ON d.parent_object_id = c.object_id      AND c.column_id = "
           u"d.parent_column_id";
  sql += u" WHERE o.name = ? and  schema_name(o.schema_id) = ?     ORDER BY c.column_id";

  std::vector<vyr::common::CursorParam> params;
  if (extended) params.push_back({DB_CT_NSTRING, 226});
  params.push_back({DB_CT_NSTRING, 160});
  params.push_back({DB_CT_NSTRING, 32});
  vyr::odbc::CliCursor st;
  int rc = db_cursor_prepare(st, inst, sql, params);
  // The counter covers both forms: table, bare name and owner take markers 1, 2, 3 when extended;
  // otherwise bare name and owner take 1 and 2.
  int marker = 1;
  // The permission function resolves an object name itself, so it gets the table name as the
  // caller gave it, not the bare part.
  if (rc == 0 && extended) rc = db_cursor_set_text(st, marker++, vyr::core::wstr(table));
  if (rc == 0) rc = db_cursor_set_text(st, marker++, bare_table);
  if (rc == 0) rc = db_cursor_set_text(st, marker++, owner);
  if (rc == 0) rc = st.execute();
  // No row at all is reported as a missing table.
  if (rc == QO_NO_MORE_ROWS) return QO_TABLE_NOEXIST;

  std::vector<DB_COLUMN_METADATA> out;
  for (; rc == 0; rc = st.fetch()) {
    DB_COLUMN_DEF def{};
    Text type, object_type, definition;
    if ((rc = db_map_catalog_column_row(inst, st, &def, &type)) != 0) break;
    // may_update starts at 1, so without the extended query only computed columns come out as
    // read-only.
    bool null = false, definition_null = true;
    int64_t identity = 0, computed = 0, may_update = 1;
    db_cursor_int64(st, 8, &null, &identity);
    db_cursor_int64(st, 9, &null, &computed);
    db_cursor_text(st, 10, &null, &object_type);
    if (extended) {
      if ((rc = db_cursor_text(st, 11, &definition_null, &definition)) != 0) break;
      bool rights_null = false;
      db_cursor_int64(st, 12, &rights_null, &may_update);
      // A NULL answer to the rights question counts as permission; only an explicit 0 marks the
      // column read-only.
      if (rights_null) may_update = 1;
    }
    // Type code V marks a view. The test stands before the skip below, so a skipped column still
    // counts for it.
    if (object_type.size() >= 1 && object_type.front() == u'V') *is_view = 1;
    if (skip_attribute_column && metadata_named(inst, vyr::core::wstr(def.name), u"KWX_GEOMATTR_DATA")) continue;
    DB_COLUMN_METADATA m{};
    vyr::core::wcopy(m.name, DB_METADATA_NAME_LEN, vyr::core::wstr(def.name));
    m.column_type = def.type;
    m.size = def.size;
    m.decimal_digits = def.decimal_digits;
    m.nullable = def.nullable;
    m.spatial_kind = metadata_named(inst, type, u"geography") ? 1 : metadata_named(inst, type, u"geometry") ? 2 : 0;
    m.serial = identity != 0 ? 1 : 0;
    m.readonly = computed != 0 || may_update == 0 ? 1 : 0;
    m.has_decimals = metadata_named(inst, type, u"money") || metadata_named(inst, type, u"smallmoney") ||
                             metadata_named(inst, type, u"numeric") || metadata_named(inst, type, u"decimal")
                         ? 1
                         : 0;
    // The entry goes into the vector before its default text is allocated, so free_metadata
    // reaches every text if a later row fails.
    out.push_back(m);
    if (extended && !definition_null) {
      out.back().default_text = heap_text(definition);
      if (!out.back().default_text) {
        rc = QO_OUT_OF_MEMORY;
        break;
      }
    }
  }
  // The loop ends well only with QO_NO_MORE_ROWS; any other code drops what was gathered.
  if (rc != QO_NO_MORE_ROWS) {
    free_metadata(out);
    return rc;
  }
  // Sampled once the column rows are all read: the sample runs statements of its own.
  for (DB_COLUMN_METADATA& m : out) {
    if (m.spatial_kind != 1 && m.spatial_kind != 2) continue;
    int32_t mask = 0, zm = 0;
    if ((rc = S_table_get_entity_mask(inst, table, m.name, &mask, &zm)) != 0) {
      free_metadata(out);
      return rc;
    }
    // The sampled bits are added to those already set. The second mask is kept for geometry (2)
    // only; for geography (1) it is read and dropped.
    m.shape_flags |= mask;
    if (m.spatial_kind == 2) m.shape_flags |= zm;
  }
  // Reached when the only column was the skipped attribute column: success with count 0 and a null
  // array.
  if (out.empty()) return 0;
  *columns = static_cast<DB_COLUMN_METADATA*>(std::malloc(out.size() * sizeof(DB_COLUMN_METADATA)));
  if (!*columns) {
    free_metadata(out);
    return QO_OUT_OF_MEMORY;
  }
  // The byte copy hands the default_text pointers to the caller's array. The vector's own end does
  // not free them, and free_metadata must not run after this point.
  std::memcpy(*columns, out.data(), out.size() * sizeof(DB_COLUMN_METADATA));
  *count = int32_t(out.size());
  return 0;
}

}  // namespace vyr::sqlserver
