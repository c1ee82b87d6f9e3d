#include "catalog/ora_column_sync.h"

namespace vyr::ora {

namespace {

bool numeric(int32_t t) { return t == 1 || t == 2 || t == 3 || t == 4 || t == 11; }

// Sets and clears flag bits; whether that changed them.
bool set_bits(DB_COLUMN_REGINFO* row, int32_t set, int32_t clear) {
  const int32_t before = row->object_flags;
  row->object_flags = (row->object_flags | set) & ~clear;
  return row->object_flags != before;
}

}  // namespace

OraColumnSync db_column_registry_sync_row(const OraDescribedColumn& d, DB_COLUMN_REGINFO* row, int32_t caller_type,
                                          bool unicode_rule, const OraRowIdRule& rowid) {
  OraColumnSync out;
  // 12 is the engine's identifier type: the DBMS never describes it, so it stays.
  const bool fixed = row->vyr_type == 12;
  if (d.vyr_type != row->vyr_type && !(numeric(d.vyr_type) && numeric(row->vyr_type)) && !fixed) {
    row->vyr_type = d.vyr_type;
    out.reclassify = out.changed = true;
  }
  // A small integer column described as the other integer type follows only below 10
  // digits; numeric pairs otherwise keep what the client registered.
  if (d.vyr_type != row->vyr_type && !fixed &&
      ((d.vyr_type == 1 && row->vyr_type == 2) || (d.vyr_type == 2 && row->vyr_type == 1)) &&
      d.size != row->column_size && d.size < 10) {
    row->vyr_type = d.vyr_type;
    row->column_size = d.size;
    out.changed = true;
  }
  if (d.vyr_type == 6) {
    if (d.ora_type == 24 && !(row->object_flags & kColLongRaw)) out.changed |= set_bits(row, kColLongRaw, kColBlob);
    if (d.ora_type == 113 && !(row->object_flags & kColBlob)) out.changed |= set_bits(row, kColBlob, kColLongRaw);
  }
  if (rowid.is_rowid_column) {
    if (rowid.kind == 1 || rowid.kind == 4) out.changed |= set_bits(row, kColRowId | kColEngineIds, 0);
    else if (rowid.kind == 2 || rowid.kind == 5) out.changed |= set_bits(row, kColRowId, kColEngineIds);
    else if (rowid.kind == 3 && (row->object_flags & kColRowId))
      out.changed |= set_bits(row, 0, kColRowId | kColEngineIds);
  }
  // Without a row-id column no row may claim to be one.
  if (rowid.kind == 3 && (row->object_flags & kColRowId)) out.changed |= set_bits(row, 0, kColRowId);
  out.changed |= set_bits(row, d.nullable ? kColNullable : 0, d.nullable ? 0 : kColNullable);
  if (d.vyr_type == 10) out.changed |= set_bits(row, kColXml, 0);
  if ((d.vyr_type == 5 || d.vyr_type == 14) && row->column_size != d.size) {
    row->column_size = d.size;
    out.changed = true;
  }
  if (caller_type != 0 && caller_type != row->vyr_type) {
    // Under the Unicode rule a national column registered so is not narrowed.
    const bool narrowing = (row->vyr_type == 14 && caller_type == 5) || (row->vyr_type == 15 && caller_type == 13);
    if (!(unicode_rule && narrowing)) {
      row->vyr_type = caller_type;
      out.changed = true;
    }
  }
  return out;
}

}  // namespace vyr::ora
