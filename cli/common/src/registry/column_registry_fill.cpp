/*
 * Walks the table registrations one at a time, builds a column registry row for each column of the
 * table and inserts the rows one table per call. The policy supplies the flag bits and may replace
 * both the describe step and the row id comparison; without those hooks the defaults here are
 * used. A table's rows are inserted only once all its columns have been built, so a failed lookup
 * leaves none of that table's rows behind, while tables scanned earlier have already had theirs
 * inserted. The first failure ends the walk.
 */
#include "vyr/cli/registry/column_registry_fill.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/tables.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

constexpr int32_t kRegRowidByEngine = 2;
constexpr int32_t kRasterMaskBoth = 0x30000;

std::u16string three_part(const DB_REGINFO& reg) {
  return vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." +
         vyr::core::wstr(reg.table_name);
}

// Cuts text that is too long and always terminates it: with a capacity of 33, a 40-character text
// leaves 32 characters and a 0 in out[32]. The capacity must be at least 1, since 0 would wrap in
// the subtraction.
void copy_field(VYRWCHAR* out, size_t capacity, std::u16string_view text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  text.copy(out, n);
  out[n] = 0;
}

// The rows of one registered table; 0 or the failing lookup's code.
int column_rows(const ColumnFillPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg,
                std::vector<DB_COLUMN_REGINFO>* rows) {
  const std::u16string name = three_part(reg);
  int16_t count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  std::vector<int32_t> marks;
  int rc = p.describe ? p.describe(inst, reg, name.c_str(), &count, &columns, &marks)
                      : DB_table_describe_from_dbms(inst, name.c_str(), &reg, &count, &columns);
  if (rc != 0) {
    MUB_print_vyrerr(db_instance_get_log(inst), 0,
                     "Table %U either does not exist or cannot be accessed by the VYR user account.\nIf the table "
                     "exists, grant select privileges on the table to the VYR user.\nIf the table does not exist, "
                     "either recreate it or remove the references from VYR.TABLE_REGISTRY using the vyrtable -o "
                     "delete administration tool.\nThe upgrade process can not continue until you have resolved "
                     "this problem.\n",
                     name.c_str());
    return rc;
  }
  // The default describe leaves marks empty and a hook may fill fewer than count, so the missing
  // entries become 0 and marks[i] below stays in range.
  marks.resize(size_t(count > 0 ? count : 0), 0);
  for (int16_t i = 0; i < count && rc == 0; ++i) {
    const DB_COLUMN_DEF& c = columns[i];
    DB_COLUMN_REGINFO row{};
    copy_field(row.database_name, DB_REGINFO_NAME_LEN, vyr::core::wstr(reg.database_name));
    copy_field(row.owner, DB_REGINFO_NAME_LEN, vyr::core::wstr(reg.owner));
    copy_field(row.table_name, DB_REGINFO_TABLE_LEN, vyr::core::wstr(reg.table_name));
    copy_field(row.column_name, DB_COLREG_COLUMN_LEN, vyr::core::wstr(c.name));
    row.vyr_type = c.type;
    row.column_size = c.size;
    row.decimal_digits = c.decimal_digits;
    // The hook answers like a comparison, 0 for a match, whereas wequal_nocase answers true.
    const bool rowid = p.rowid_match ? p.rowid_match(c.name, reg.rowid_column) == 0
                                     : vyr::core::wequal_nocase(vyr::core::wstr(c.name), vyr::core::wstr(reg.rowid_column));
    if (reg.rowid_column[0] && rowid)
      row.object_flags |= (reg.object_flags & kRegRowidByEngine) ? p.rowid_by_engine : p.rowid;
    if (c.nullable) row.object_flags |= p.nullable;
    row.object_flags |= marks[size_t(i)];
    if (c.type == DB_CT_SHAPE) {
      row.object_flags |= p.shape;
      QO_LAYER* layer = nullptr;
      rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), c.name, reg.owner, &layer);
      if (rc == 0 && layer) copy_field(row.description, DB_COLREG_DESCRIPTION_LEN, vyr::core::wstr(layer->description));
    } else if (c.type == DB_CT_RASTER) {
      QO_RASTERCOLUMN raster{};
      rc = DB_rastercolumn_get_info_by_name(inst, nullptr, name.c_str(), c.name, reg.owner, &raster);
      if (rc == 0) {
        // Both mask bits must be set and the policy must have a raster_both value: 0x30000 then
        // gives raster_both, while 0x10000 alone, or a raster_both of 0, gives the plain raster
        // flag.
        row.object_flags |=
            (raster.rastercolumn_mask & kRasterMaskBoth) == kRasterMaskBoth && p.raster_both ? p.raster_both : p.raster;
        copy_field(row.description, DB_COLREG_DESCRIPTION_LEN, vyr::core::wstr(raster.description));
      }
    } else if (c.type == DB_CT_XML) {
      row.object_flags |= p.xml;
    }
    if (rc == 0) rows->push_back(row);
  }
  std::free(columns);
  return rc;
}

}  // namespace

int column_registry_fill(DB_INSTANCE* inst) { return column_registry_fill(inst, ColumnFillPolicy{}); }

int column_registry_fill(DB_INSTANCE* inst, const ColumnFillPolicy& p) {
  DB_REGINFO reg{};
  int rc = 0;
  // Only the first call passes 1, which starts the scan; the later ones pass 0 to move on from
  // there.
  for (int first = 1; (rc = DB_registration_scan(inst, first, &reg)) == 0; first = 0) {
    std::vector<DB_COLUMN_REGINFO> rows;
    if ((rc = column_rows(p, inst, reg, &rows)) != 0) break;
    if (!rows.empty() && (rc = DB_column_registry_def_direct_insert(inst, rows.data(), int32_t(rows.size()))) != 0)
      break;
  }
  // Running out of registrations is the normal end of the scan, so it is reported as success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::cli
