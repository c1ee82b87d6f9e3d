// The describe cache's steps that ask the DBMS and the server's column records.
#include "vyr/cli/stream/describe_columns.h"

#include <cstdlib>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/desc_column_records.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

// Room for a user name as the instance hands it out (a name and its end).
constexpr size_t kUserNameLen = QO_LAYER_NAME_LEN + 1;

bool equal_nocase(const std::u16string& a, const std::u16string& b) { return vyr::core::wequal_nocase(a, b); }

// Adds a column position to the entry's XML list at most once, so marking the same entry again
// leaves the list as it is. The array grows by one slot for each new position.
int append_xml(DESC_CACHE_ENTRY* e, int32_t position) {
  for (int32_t k = 0; k < e->xml_count; ++k)
    if (e->xml_columns[k] == position) return 0;
  // The result goes into a separate pointer because a failed realloc leaves the old block
  // allocated. The entry then still owns a valid list with its old count.
  auto* grown = static_cast<int32_t*>(std::realloc(e->xml_columns, size_t(e->xml_count + 1) * sizeof(int32_t)));
  if (!grown) return QO_OUT_OF_MEMORY;
  e->xml_columns = grown;
  e->xml_columns[e->xml_count++] = position;
  return 0;
}

// One described column against the registered columns of one table.
int mark_one(DB_INSTANCE* inst, DESC_CACHE_ENTRY* e, int32_t i, const DB_REGINFO& reg,
             const vyr::common::ColumnName& ref, const std::vector<vyr::common::DescColumn>& regs) {
  // A select name may leave out its owner or table; the registration fills the gap. With a
  // registration of GIS.ROADS, a bare "shape" is compared as GIS, ROADS, shape, while a name that
  // carries another table keeps it and so matches nothing here.
  const std::u16string owner = ref.table.owner.empty() ? vyr::core::wstr(reg.owner) : ref.table.owner;
  const std::u16string table = ref.table.table.empty() ? vyr::core::wstr(reg.table_name) : ref.table.table;
  for (const vyr::common::DescColumn& r : regs) {
    if (!equal_nocase(r.name, ref.column) || !equal_nocase(r.owner, owner) || !equal_nocase(r.table, table)) continue;
    DB_COLUMN_DEF& d = e->columns[i];
    // An integer column may be a plain number or the key of something stored elsewhere, and the
    // registered flags tell which. The row id is tested first, and a column flagged both raster
    // and layer falls through to the later tests.
    if (e->bind_types[i] == SQL_INTEGER) {
      if (r.flags & kColRowid) {
        const bool engine = reg.object_flags & kRegRowidEngine;
        const bool wide = reg.object_flags & kRegRowid64;
        // Engine row ids give 1, or 4 when 64 bits wide; the others give 2, or 5 when wide.
        d.rowid_kind = engine ? (wide ? 4 : 1) : (wide ? 5 : 2);
        e->rowid_column = i;
      } else if ((r.flags & kColRaster) && !(r.flags & kColLayer)) {
        d.type = DB_CT_RASTER;
        d.size = d.decimal_digits = 0;
        e->raster_column = i;
      } else if (r.type == DB_CT_XML) {
        d.type = DB_CT_XML;
        if (int rc = append_xml(e, i)) return rc;
      } else if (r.flags & kColLayer) {
        d.type = DB_CT_SHAPE;
        e->shape_column = i;
      }
      // A match ends the search even when no branch applied: a plain integer column stays as
      // described.
      return 1;
    }
    // A user-defined type: an ST_Raster column, or the layer's geometry or geography.
    if (r.type == DB_CT_RASTER && !(r.flags & kColLayer)) {
      d.type = DB_CT_RASTER;
      d.size = d.decimal_digits = 0;
      e->raster_column = i;
      return 1;
    }
    // The table has no layer, so the matched column keeps the DBMS's type.
    if (!(reg.object_flags & kRegLayer)) return 1;
    QO_LAYER* layer = nullptr;
    const std::u16string name = owner + u"." + table;
    VYRWCHAR user[kUserNameLen] = {};
    DB_instance_get_current_user(inst, user);
    // The column becomes the shape only if the layer names it as its spatial column. A failed
    // lookup is not an error here: the column just stays unmarked.
    if (DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, user, &layer) == 0 && layer &&
        equal_nocase(vyr::core::wstr(layer->spatial_column), ref.column)) {
      d.type = DB_CT_SHAPE;
      e->shape_column = i;
    }
    return 1;
  }
  // Zero tells the caller that this table has no such column and the next one may be tried.
  return 0;
}

}  // namespace

// Prepares the statement only to read its column definitions. The output is emptied first, so a
// failed call never leaves an earlier statement's columns in it.
int db_desc_describe_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out) {
  out->clear();
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, vyr::core::wstr(sql), vyr::odbc::kCursorDefault);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  int32_t* types = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&n, &defs, &sizes, &types);
  if (rc != 0) return rc;
  // The DBMS's own types stay with the columns: the marking step reads them.
  for (int16_t i = 0; i < n; ++i) {
    vyr::common::DescColumn d;
    d.name = vyr::core::wstr(defs[i].name);
    d.type = defs[i].type;
    d.size = defs[i].size;
    d.decimal_digits = static_cast<int16_t>(defs[i].decimal_digits);
    d.nullable = defs[i].nullable;
    // 3 is the starting kind, held by a column not matched to a registered row id; the matching
    // code elsewhere assigns 1, 2, 4 or 5.
    d.rowid_kind = 3;
    d.bind_size = sizes[i];
    d.bind_type = types[i];
    out->push_back(std::move(d));
  }
  // The three arrays run in parallel, one slot per column, and are this function's to free once
  // their values are copied out.
  std::free(defs);
  std::free(sizes);
  std::free(types);
  return 0;
}

int db_desc_column_lookup(const DescribePolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                          std::vector<vyr::common::DescColumn>* out) {
  out->clear();
  const DB_INSTANCE_HOOKS& hooks = ::common_state(inst)->hooks;
  // A missing hook is reported as unsupported, so it can't be mistaken for a table without
  // columns.
  if (!hooks.column_defs_hook) return QO_FUNCTION_NOT_SUPPORTED;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  int rc = hooks.column_defs_hook(hooks.server_context, table, &records, &n);
  if (rc != 0) return rc;
  for (int16_t i = 0; i < n; ++i) {
    const DB_COLUMN_REGINFO& r = records[i];
    vyr::common::DescColumn d = vyr::common::db_registered_column_desc(r);
    int32_t bind_size = 0, bind_type = 0;
    // A type the policy has no buffer for keeps the bind values from its record and is still
    // listed.
    if (policy.buffer_type(d.type, d.size, r.object_flags, &bind_size, &bind_type) == 0) {
      d.bind_size = bind_size;
      d.bind_type = bind_type;
    }
    out->push_back(std::move(d));
  }
  // The records belong to the server side, so they go back through its own release hook, and only
  // after the loop has read them.
  if (hooks.column_defs_release) hooks.column_defs_release(n, records);
  return 0;
}

// Goes through the described columns and, for each candidate, through the entry's tables until one
// claims it. Without an entry, the registration hook or a server context there is nothing to ask,
// and the entry stays untouched with a result of 0.
int db_desc_mark_columns(const DescribePolicy& policy, DB_INSTANCE* inst, DESC_CACHE_ENTRY* e) {
  const DB_INSTANCE_HOOKS& h = ::common_state(inst)->hooks;
  if (!e || !h.registration_by_id_hook || !h.server_context) return 0;
  vyr::common::BackendServices* root = ::common_state(inst)->backend;
  VYRWCHAR user[kUserNameLen] = {};
  for (int32_t i = 0; i < e->columns_described; ++i) {
    // Only integers and the policy's user-defined type can need marking. A policy value of 0 means
    // no such type, and is tested apart so that a bind type of 0 doesn't match it.
    if (e->bind_types[i] != SQL_INTEGER && (policy.udt_bind_type == 0 || e->bind_types[i] != policy.udt_bind_type))
      continue;
    // Names and columns are paired by index, so the counts must agree: with 3 names for 5 columns,
    // name i could belong to another column. The check waits for a candidate, so a statement
    // without one passes whatever its counts.
    if (e->select_count != e->columns_described) return -1;
    vyr::common::ColumnName ref;
    // A select item that doesn't parse as a column name can't be looked up, and is left as
    // described.
    if (root->parse_column_name(inst, e->select_names[i], user, &ref) != 0) continue;
    for (int32_t t = 0; t < e->table_count; ++t) {
      DB_REGINFO reg{};
      if (e->registration_ids[t] < 0) continue;  // the unregistered keyset table of a join
      if (int rc = h.registration_by_id_hook(h.server_context, e->registration_ids[t], &reg)) return rc;
      std::vector<vyr::common::DescColumn> regs;
      const std::u16string table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
      if (int rc = db_desc_column_lookup(policy, inst, table.c_str(), &regs)) return rc;
      int rc = mark_one(inst, e, i, reg, ref, regs);
      if (rc < 0) return rc;
      // The first table that claims the column wins, so an unqualified name found in two joined
      // tables takes its marking from the earlier one.
      if (rc == 1) break;
    }
  }
  return 0;
}

}  // namespace vyr::cli
