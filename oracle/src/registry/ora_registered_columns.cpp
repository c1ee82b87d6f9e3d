// A registered table's column list: its column-registry rows read, brought in line with
// the table as the DBMS describes it, and handed out in the table's column order.
#include "registry/ora_registered_columns.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_column_sync.h"
#include "catalog/ora_dbtune.h"
#include "catalog/ora_names.h"
#include "layers/ora_layer_accessors.h"
#include "registry/ora_registered_schema.h"
#include "registry/ora_registry_writes.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "tables/ora_spatial_column.h"
#include "tables/ora_table_describe.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "stream/ora_query_support.h"

namespace vyr::ora {
namespace {

using vyr::common::kCursorNull;

// These bits are tested on a registration's object_flags, not on a column's. The same values mean
// other things on a column row: lob_storage_flags sets 0x8 and S_classify_registered_column sets
// 0x40000 there. Only kListRowId and kListEngineIds are copied from the registration to its row-id
// column.
constexpr int32_t kListRowId = 0x1, kListEngineIds = 0x2, kListArchived = 0x40000, kListVersioned = 0x8;
// Values of vyr_type, compared with a column's type and never combined as bits.
constexpr int32_t kListShape = 8, kListBlob = 6, kListClob = 13, kListNclob = 15, kListXml = 10;
constexpr int32_t kListDbmsSpatial = 31;
constexpr const char16_t* kArchiveColumns[] = {u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"};

// Names are compared without case because the registry can hold them in another case than the
// DBMS: DB_registered_column_metadata_view stores lower-case names. An exact comparison would make
// the sync take such a column for a new one and its row for a dropped one.
bool same_name(const VYRWCHAR* a, const VYRWCHAR* b) {
  return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b));
}

// True for the three columns archiving keeps on the table itself. They are hidden from the column
// list only when the table is archived and not multiversioned; with both bits set, or neither, a
// column of that name is an ordinary one.
bool archive_column(const DB_REGINFO& reg, const VYRWCHAR* name) {
  if (!(reg.object_flags & kListArchived) || (reg.object_flags & kListVersioned)) return false;
  for (const char16_t* c : kArchiveColumns)
    if (same_name(name, c)) return true;
  return false;
}

// A column's row with the id of what it belongs to, which the record does not carry.
struct RegisteredRow {
  DB_COLUMN_REGINFO row{};
  // 0 when the column belongs to no layer; a NULL in the registry is read as 0 too.
  int32_t object_id = 0;
};

// Tells how a large-object column is stored, from the Oracle type the describe gave. A kListBlob
// column with ora_type 113 gets 0x10, with 24 it gets 0x8; another ora_type, or a column of
// another vyr_type, gets 0.
int32_t lob_storage_flags(int32_t type, int32_t ora_type) {
  if (type != kListBlob && type != kListClob && type != kListNclob) return 0;
  return ora_type == 24 ? 0x8 : ora_type == 113 ? 0x10 : ora_type == 112 ? 0x20 : 0;
}

// Sets the row's object id and storage flags, and an empty description from its layer.
int S_classify_registered_column(DB_INSTANCE* inst, DB_COLUMN_REGINFO* c, int32_t* object_id) {
  *object_id = 0;
  // The type must be set in the row before this is called, as must the owner, table and column
  // names, since the layer and the storage kind are looked up by them.
  if (c->vyr_type == kListShape) {
    QO_LAYER* layer = nullptr;
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, c->table_name, c->column_name, c->owner, &layer);
    if (rc == 0 && layer) {
      *object_id = layer->layer_id;
      // A description the row already has wins over the layer's.
      if (!c->description[0]) vyr::core::wcopy(c->description, DB_COLREG_DESCRIPTION_LEN, layer->description);
      const int32_t e = layer->eflags;
      // The first matching bit decides, so the order of the tests matters: eflags 0x5000000 holds
      // both 0x1000000 and 0x4000000 and gives 0x10000. The result is added to the flags; bits set
      // earlier stay.
      c->object_flags |= (e & 0x1000000)              ? 0x10000
                         : (e & 0x4000000)            ? 0x8000
                         : (e & (0x8000000 | 0x800000)) ? 0x20000
                         : (e & 0x10000000)           ? 0x40000
                                                      : 0;
      return 0;
    }
    // Only a missing layer goes on to the storage kind below; another code is the answer for this
    // column.
    if (rc != QO_LAYER_NOEXIST) return rc;
  }
  // A DBMS spatial column, and a shape column outside a layer, by its described type.
  if (c->vyr_type == kListDbmsSpatial || c->vyr_type == kListShape) {
    int32_t kind = 0;
    const int rc = db_geometry_storage_kind(inst, c->owner, c->table_name, c->column_name, &kind);
    // A storage kind that cannot be handled is reported under its own code, with both codes of the
    // extended error set alike and a message for the user.
    if (rc == QO_INVALID_COLUMN_KIND) {
      inst->common.xerr.code = inst->common.xerr.dbms_code = QO_UNSUPPORTED_STORAGE;
      vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN, u"Invalid Geometry Storage type");
      return QO_UNSUPPORTED_STORAGE;
    }
    if (rc != 0) return rc;
    // Kind 3 gives the same flag as layer bit 0x4000000, other kinds the same as 0x8000000, so a
    // column is marked alike with or without a layer.
    c->object_flags |= kind == 3 ? 0x8000 : 0x20000;
  }
  return 0;
}

// The table's rows, one a round trip.
int S_fetch_registered_columns(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<RegisteredRow>* out) {
  // Cleared first because DB_registered_columns_get_list reads into the same vector a second time
  // after a sync that added or removed rows.
  out->clear();
  OraTableName name;
  if (int rc = db_parse_table_name(table, db_connected_user(inst), &name)) return rc;
  OraCursor c;
  // The schema is part of the statement text, as an identifier cannot be a bind variable; the
  // owner and table are bound by position.
  int rc = c.prepare(inst, nullptr,
                     u"SELECT /* TULO PLK_8 */ column_name,vyr_type,column_size,decimal_digits,object_flags,object_id,"
                     u"description FROM   " +
                         inst->admin_schema + u".column_registry WHERE  owner = :owner AND table_name = :table_name");
  if (rc == 0) rc = c.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = c.setWString(2, 0, name.table.c_str());
  if (rc == 0) rc = c.execute();
  // The first row is read straight after execute and fetch moves to the later ones, so a table
  // without rows ends the loop through the same QO_NO_MORE_ROWS as a full read.
  for (; rc == 0; rc = c.fetch()) {
    RegisteredRow r;
    // The query does not select owner and table name, since they are its search keys; they come
    // from the parsed name.
    vyr::core::wcopy(r.row.owner, DB_REGINFO_NAME_LEN, name.owner.c_str());
    vyr::core::wcopy(r.row.table_name, DB_REGINFO_TABLE_LEN, name.table.c_str());
    int ind = 0;
    rc = c.getWString(1, &ind, r.row.column_name, DB_COLREG_COLUMN_LEN);
    if (rc == 0) rc = c.getInt(2, &ind, &r.row.vyr_type);
    // A NULL is reported through ind, not as an error, so size, digits and object id are set to 0
    // by hand, and the description below to empty.
    if (rc == 0 && (rc = c.getInt(3, &ind, &r.row.column_size)) == 0 && ind == kCursorNull) r.row.column_size = 0;
    if (rc == 0 && (rc = c.getInt(4, &ind, &r.row.decimal_digits)) == 0 && ind == kCursorNull) r.row.decimal_digits = 0;
    if (rc == 0) rc = c.getInt(5, &ind, &r.row.object_flags);
    if (rc == 0 && (rc = c.getInt(6, &ind, &r.object_id)) == 0 && ind == kCursorNull) r.object_id = 0;
    if (rc == 0 && (rc = c.getWString(7, &ind, r.row.description, DB_COLREG_DESCRIPTION_LEN)) == 0 && ind == kCursorNull)
      r.row.description[0] = 0;
    // A row whose columns could not all be read is not added, and the code falls to the error
    // return below.
    if (rc != 0) break;
    out->push_back(r);
  }
  // Running out of rows is the normal end. Other codes are logged and become QO_DB_IO_ERROR, so
  // the QO_NO_PERMISSIONS that DB_registered_columns_get_list looks for comes from the sync, not
  // from this read.
  if (rc == QO_NO_MORE_ROWS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error in S_fetch_registered_columns() \n");
  return QO_DB_IO_ERROR;
}

// Brings the rows in line with the table: each row's corrections by the one decision
// function, a row for each new column, none for a dropped one. *changed says whether
// rows were added or removed.
int S_sync_registered_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, const DB_COLUMN_REGINFO* caller,
                              const VYRWCHAR* table, std::vector<RegisteredRow>& rows, int32_t* changed,
                              std::vector<DB_COLUMN_DEF>* described) {
  // Strings count as Unicode unless the table's configuration keyword sets the parameter to FALSE.
  // No keyword, a keyword that cannot be read or a missing parameter all leave it true.
  bool unicode = true;
  if (reg.config_keyword[0]) {
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (vyr::common::db_dbtune_get_keyword(inst, 0, reg.config_keyword, &k) == 0 && k) {
      const VYRWCHAR* v = vyr::common::db_dbtune_param_get_string(k, kUNICODE_STRING);
      if (v && same_name(v, u"FALSE")) unicode = false;
    }
  }
  *changed = 0;
  std::vector<int32_t> ora_types;
  // The describe comes before the first registry write: if it fails, the rows must not be compared
  // with an empty list, which would delete them all.
  if (int rc = db_table_describe_columns(inst, table, &reg, described, &ora_types)) return rc;
  const bool has_rowid = reg.object_flags & kListRowId;
  for (size_t i = 0; i < described->size(); ++i) {
    const DB_COLUMN_DEF& d = (*described)[i];
    if (archive_column(reg, d.name)) continue;
    // The caller's type counts only for the column it names; 0 means the described type stands.
    const int32_t caller_type = caller && same_name(caller->column_name, d.name) ? caller->vyr_type : 0;
    const int32_t ora_type = i < ora_types.size() ? ora_types[i] : 0;
    // The pointer is used only within this pass of the loop, since the push_back further down may
    // move the rows.
    RegisteredRow* found = nullptr;
    for (RegisteredRow& r : rows)
      if (same_name(r.row.column_name, d.name)) found = &r;
    if (found) {
      const OraDescribedColumn dc{d.type, d.size, ora_type, d.nullable != 0};
      const OraRowIdRule rule{has_rowid && same_name(reg.rowid_column, d.name), d.rowid_kind};
      const OraColumnSync s = db_column_registry_sync_row(dc, &found->row, caller_type, unicode, rule);
      // Reclassifying comes before the update so that the storage flags it adds are written with
      // the other corrections.
      if (s.reclassify)
        if (int rc = S_classify_registered_column(inst, &found->row, &found->object_id)) return rc;
      // A corrected row does not set *changed: it was corrected in place in rows, so the caller
      // need not read the registry again.
      if (!s.changed) continue;
      if (int rc = DB_column_registry_def_update(inst, &found->row)) return rc;
      // The cached description of the table was built from the old row, so it is dropped after
      // each write.
      db_desc_cache_invalidate(inst, reg.registration_id);
      continue;
    }
    *changed = 1;
    RegisteredRow n;
    vyr::core::wcopy(n.row.owner, DB_REGINFO_NAME_LEN, reg.owner);
    vyr::core::wcopy(n.row.table_name, DB_REGINFO_TABLE_LEN, reg.table_name);
    vyr::core::wcopy(n.row.column_name, DB_COLREG_COLUMN_LEN, d.name);
    // The type is settled first because the classification and the large-object flags below both
    // depend on it.
    n.row.vyr_type = caller_type ? caller_type : d.type;
    n.row.column_size = d.size;
    n.row.decimal_digits = d.decimal_digits;
    // The row-id column takes both row-id bits as the registration has them: object_flags 0x40003
    // gives the column 0x3, without the archiving bit.
    if (has_rowid && same_name(reg.rowid_column, d.name)) n.row.object_flags |= reg.object_flags & (kListRowId | kListEngineIds);
    if (d.nullable) n.row.object_flags |= kColNullable;
    if (int rc = S_classify_registered_column(inst, &n.row, &n.object_id)) return rc;
    n.row.object_flags |= lob_storage_flags(n.row.vyr_type, ora_type);
    if (n.row.vyr_type == kListXml) n.row.object_flags |= kColXml;
    if (int rc = DB_column_registry_def_insert(inst, &n.row, 1)) return rc;
    db_desc_cache_invalidate(inst, reg.registration_id);
    rows.push_back(n);
  }
  for (const RegisteredRow& r : rows) {
    bool kept = false;
    // The comparison uses the full description, archive columns included. A registry row for such
    // a column is therefore left alone, although the loop above never adds one.
    for (const DB_COLUMN_DEF& d : *described) kept |= same_name(r.row.column_name, d.name);
    if (kept) continue;
    if (int rc = DB_column_registry_def_delete(inst, &r.row)) return rc;
    *changed = 1;
    db_desc_cache_invalidate(inst, reg.registration_id);
  }
  return 0;
}

}  // namespace

// Builds the rows for a table without writing them; DB_registered_column_metadata_create does the
// insert. The table's description decides which rows there are and their order, so a given column
// the table lacks yields no row. Archive columns are not left out here, unlike in the sync.
int db_registered_column_rows(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns, int16_t count,
                              std::vector<DB_COLUMN_REGINFO>* out) {
  // No given columns is allowed, even with a null pointer; the rows then follow the description
  // alone.
  if (!inst || !reg || !out || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    const std::u16string table = std::u16string(reg->owner) + u"." + std::u16string(reg->table_name);
    std::vector<DB_COLUMN_DEF> described;
    std::vector<int32_t> ora_types;
    if (int rc = db_table_describe_columns(inst, table.c_str(), reg, &described, &ora_types)) return rc;
    const bool wide = inst->config && inst->config->int64types == 1;
    std::vector<DB_COLUMN_REGINFO>& rows = *out;
    rows.clear();
    for (size_t i = 0; i < described.size(); ++i) {
      const DB_COLUMN_DEF& d = described[i];
      const DB_COLUMN_DEF* given = nullptr;
      for (int16_t c = 0; c < count; ++c)
        if (same_name(columns[c].name, d.name)) given = &columns[c];
      DB_COLUMN_REGINFO r{};
      vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, reg->owner);
      vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, reg->table_name);
      vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, d.name);
      vyr::core::wcopy(r.description, DB_COLREG_DESCRIPTION_LEN, reg->description);
      r.vyr_type = d.type;
      // A 32-bit column the DBMS keeps as a 64-bit one keeps the caller's size.
      r.column_size = wide && given && given->type == DB_CT_INTEGER && d.type == DB_CT_INT64 ? given->size : d.size;
      r.decimal_digits = d.decimal_digits;
      if (given) {
        r.vyr_type = given->type;
        // Runs after the size was chosen, so it fills only a size still at 0: a given DB_CT_INT64
        // described with size 0 is registered with 18, one described with size 10 keeps 10.
        if (given->type == DB_CT_INT64 && r.column_size == 0) r.column_size = 18;
      }
      if ((reg->object_flags & kListRowId) && same_name(reg->rowid_column, d.name))
        r.object_flags |= reg->object_flags & (kListRowId | kListEngineIds);
      if (d.nullable) r.object_flags |= kColNullable;
      // Uses the type after the caller's has replaced the described one, so the flag is set only
      // if the final type is a large object.
      r.object_flags |= lob_storage_flags(r.vyr_type, i < ora_types.size() ? ora_types[i] : 0);
      if (r.vyr_type == kListXml) r.object_flags |= kColXml;
      int32_t object_id = 0;
      if (int rc = S_classify_registered_column(inst, &r, &object_id)) return rc;
      rows.push_back(r);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_registered_column_metadata_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                                         int16_t count) {
  if (!inst || !reg || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    std::vector<DB_COLUMN_REGINFO> rows;
    if (int rc = db_registered_column_rows(inst, reg, columns, count, &rows)) return rc;
    return DB_column_registry_def_insert(inst, rows.data(), int16_t(rows.size()));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_registered_column_metadata_view(DB_INSTANCE* inst, const VYRWCHAR* view, const DB_COLUMN_REGINFO* columns,
                                       int16_t count) {
  if (!inst || !view || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    DB_REGINFO reg{};
    // The view must be registered already; its registration supplies the owner, the table name and
    // the layer bit.
    if (int rc = db_registration_get_by_name(inst, view, &reg)) return rc;
    // Works on a copy, as the rows may be corrected or replaced below. A count of 0 or less gives
    // an empty list without touching the pointer.
    std::vector<DB_COLUMN_REGINFO> rows(columns, columns + (count > 0 ? count : 0));
    // kViewOfLayer is tested on the registration's object_flags, the other two on the layer's
    // eflags.
    constexpr int32_t kViewOfLayer = 0x4, kViewSdo = 0x8000000, kViewSt = 0x4000000;
    if (reg.object_flags & kViewOfLayer) {
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, view, nullptr, reg.owner, &layer)) return rc;
      const int32_t native = layer->eflags & (kViewSdo | kViewSt);
      // With only kViewSdo set the shape gets 0x20004; with kViewSt, alone or beside it, 0x8004.
      // That is the order S_classify_registered_column follows, with 0x4 added.
      if (native) {
        // The view's shape column is stored as its layer's type, whatever the caller said.
        const int32_t shape_flags = native == kViewSdo ? 0x20004 : 0x8004;
        std::vector<DB_COLUMN_DEF> described;
        if (int rc = db_table_describe_columns(inst, view, &reg, &described)) return rc;
        // When the caller gave fewer columns than the view has, say 2 of 3, its rows are dropped
        // and all 3 are built from the description. With equal counts only the shape's flags are
        // replaced, and with more given than described the rows stay as they came.
        if (described.size() > rows.size()) {
          rows.clear();
          for (const DB_COLUMN_DEF& d : described) {
            DB_COLUMN_REGINFO r{};
            vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, reg.owner);
            vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, reg.table_name);
            std::u16string lower(d.name);
            for (char16_t& c : lower)
              if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, lower.c_str());
            r.vyr_type = d.type, r.column_size = d.size, r.decimal_digits = d.decimal_digits;
            // For other columns the flags follow the description: rowid_kind 1 or 4 on a NOT NULL
            // column gives 0x3, a nullable column of another kind gives 0x4.
            if (d.type == kListShape) r.object_flags = shape_flags;
            else if (std::u16string_view(d.name) == u"QO_ANNO_CAD_DATA") r.object_flags = 0x14;
            else r.object_flags = (d.rowid_kind == 1 || d.rowid_kind == 4 ? 0x3 : 0) | (d.nullable ? 0x4 : 0);
            rows.push_back(r);
          }
        } else if (described.size() == rows.size()) {
          for (DB_COLUMN_REGINFO& r : rows)
            if (r.vyr_type == kListShape) r.object_flags = shape_flags;
        }
      }
    }
    return DB_column_registry_def_insert(inst, rows.data(), int16_t(rows.size()));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Reading the list can write to the registry: the stored rows are synced with the table before
// they are handed out. On success the caller owns the array and releases it with std::free, as
// global_id_exception does.
int DB_registered_columns_get_list(DB_INSTANCE* inst, const VYRWCHAR* table, DB_COLUMN_REGINFO** list,
                                   int16_t* count) {
  if (!inst || !table || !list || !count) return QO_INVALID_POINTER;
  *list = nullptr;
  *count = 0;
  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, table, &reg)) return rc;
  std::vector<RegisteredRow> rows;
  if (int rc = S_fetch_registered_columns(inst, table, &rows)) return rc;
  std::vector<DB_COLUMN_DEF> described;
  int32_t changed = 0;
  int rc = S_sync_registered_columns(inst, reg, nullptr, table, rows, &changed, &described);
  if (rc == QO_NO_PERMISSIONS) {
    // A user who may not correct the registry is told to ask its owner.
    vyr_xerr_clear(&inst->common.xerr);
    // The permission error is cleared first, so the user sees only the advice to retry and not the
    // failed write behind it.
    inst->common.xerr.code = QO_SCHEMA_OUT_OF_DATE;
    vyr::core::wcopy(inst->common.xerr.message, DB_XERR_MSG_LEN,
                     u"Schema metadata is out of date Retry operation as Owner or Vyradmin");
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "Column metadata is out of date for %s Retry operation as Owner or Vyradmin. \n\n",
                     vyr::core::narrow(table).c_str());
    return QO_SCHEMA_OUT_OF_DATE;
  }
  if (rc != 0) return rc;
  // After rows were added or removed, the vector still holds the deleted ones, and the new ones as
  // built here, so the registry is read again.
  if (changed && (rc = S_fetch_registered_columns(inst, table, &rows)) != 0) return rc;
  std::vector<DB_COLUMN_REGINFO> out;
  for (const DB_COLUMN_DEF& d : described) {
    if (archive_column(reg, d.name)) continue;
    const RegisteredRow* found = nullptr;
    for (const RegisteredRow& r : rows)
      if (same_name(r.row.column_name, d.name)) found = &r;
    // After the sync each column that is not an archive column should have its row; one without
    // fails the call instead of giving a list with a gap.
    if (!found) return QO_FAILURE;
    out.push_back(found->row);
  }
  *list = static_cast<DB_COLUMN_REGINFO*>(std::calloc(std::max<size_t>(out.size(), 1), sizeof(DB_COLUMN_REGINFO)));
  // At least one element is allocated, so an empty list is a non-null pointer with count 0 and
  // null here means only that memory ran out.
  if (!*list) return QO_OUT_OF_MEMORY;
  if (!out.empty()) std::memcpy(*list, out.data(), out.size() * sizeof(DB_COLUMN_REGINFO));
  *count = int16_t(out.size());
  return 0;
}

// The column registry brought in line with the table, a given column written with its
// own description. Only the owner or the admin schema corrects it.
int DB_registered_column_metadata_update(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_REGINFO* column) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  try {
    // Checked before anything is read, since the sync below writes to the registry.
    if (int rc = db_registered_owner_check(inst, reg, true)) return rc;
    const std::u16string table = std::u16string(reg->owner) + u"." + reg->table_name;
    // The registered columns as the server keeps them; without a server, as stored.
    std::vector<RegisteredRow> rows;
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    if (hooks.column_defs_hook) {
      DB_COLUMN_REGINFO* records = nullptr;
      int16_t n = 0;
      const int32_t rc = db_get_table_column_defs_hook(inst, table.c_str(), &records, &n);
      if (rc != 0) return rc;
      for (int16_t i = 0; i < n; ++i) {
        RegisteredRow r;
        // The hook's records carry no object id, so it stays 0 until a reclassification finds the
        // layer.
        r.row = records[i];
        rows.push_back(r);
      }
      // The records were copied into rows, so the hook's array can go back before the sync changes
      // anything.
      if (hooks.column_defs_release) hooks.column_defs_release(n, records);
    } else if (int rc = S_fetch_registered_columns(inst, table.c_str(), &rows)) {
      return rc;
    }
    std::vector<DB_COLUMN_DEF> described;
    int32_t changed = 0;
    // The column may be null, in which case the described types apply throughout. The changed mark
    // and the description are not needed here, as no list is handed out.
    return S_sync_registered_columns(inst, *reg, column, table.c_str(), rows, &changed, &described);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
