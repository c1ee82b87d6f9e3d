// Row edits of a multiversioned table: the version of a row a state's lineage sees (the
// base row unless a delete of the lineage hides it, else the lineage's adds row no delete
// of the lineage names) with its documents and raster, the state's own adds row removed
// with what no other version holds, a deletes row recording that
// an older state's version went, and the table marked modified in the state. The
// per-row statements stay prepared: the deletes insert per registration, the base lookup
// for one table at a time, the mark until a call without a state.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "shared_state/ora_package_call.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "stream/ora_cursor_cache.h"
#include "stream/ora_raster_kind.h"
#include "stream/ora_stream.h"
#include "versioning/ora_states.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/state_rows.h"
#include "vyr/common/cursor_ids.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/xml_cache.h"
#include "xml/ora_xml_stream_io.h"
#include "xml/ora_xml_versioned.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// An answer kept inside this code: the base lookup was not run on the kept statement.
// DB_registered_table_get_row_state also starts from it for a table with XML or raster columns,
// and in both cases goes on to row_lookup, so callers never see it.
constexpr int32_t kSlotOtherTable = -1014;
// Counts the terminator too: a statement of 4095 units can still be kept, one of 4096 is run by
// row_lookup instead.
constexpr size_t kSlotTextUnits = 4096;

// Copies the statement's OCI error into the instance and answers with the one product code. It
// reads from the statement handle, so it has to run before db_vya_free on that handle.
int edit_dbms_failure(DB_INSTANCE* inst, DB_VYA* vya) {
  DB_OCI_ERROR e;
  db_vya_get_error(&e, vya);
  db_instance_set_dbms_error(inst, &e);
  return QO_DB_IO_ERROR;
}

// The bind names of a lineage subquery: its suffix after :state_id and :lineage_name.
Text lookup_suffix(const DB_LINEAGE_SUBQUERY* q) {
  // The identifier is used as a character and only from 1 to 126: 97 gives "a" and so the markers
  // :state_ida and :lineage_namea, while 0 gives the bare :state_id and :lineage_name. The adds
  // lookup holds two lineage texts in one statement, and the suffix is what tells their markers
  // apart.
  return q->identifier > 0 && q->identifier < 0x7f ? Text(1, char16_t(q->identifier)) : Text();
}

// Names that are pasted into SQL text rather than bound, which is why edit_names_of checks the
// parts they come from before filling them in.
struct EditNames {
  Text business, adds, deletes, rowid, shape;  // shape empty for a table that is no layer
};

// Builds the names from the registration. For a table that is a layer it also reads the layer,
// since the storage kind decides which column gives the shape id. A bad or empty name ends it
// before any statement is built.
int edit_names_of(DB_INSTANCE* inst, const DB_REGINFO* r, EditNames* n) {
  for (const VYRWCHAR* part : {r->owner, r->table_name, r->rowid_column})
    if (!part[0] || db_ddl_name_check(part) != 0) return QO_INVALID_NAME;
  n->business = Text(r->owner) + u"." + r->table_name;
  n->adds = db_make_adds_table_name(r->registration_id, r->owner);
  n->deletes = db_make_deletes_table_name(r->registration_id, r->owner);
  n->rowid = r->rowid_column;
  if (!(r->object_flags & DB_REG_LAYER)) return 0;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, n->business.c_str(), nullptr, r->owner, &layer))
    return rc;
  // Shapes kept in the table have the row's id as their id.
  const int32_t kind = db_storage_kind_of(layer->eflags);
  // With in-row geometry the lookups select the row-id column as the shape, so row 12 reports
  // shape 12. For the other kinds the spatial column itself holds the id.
  n->shape = (kind == kStorageStGeometry || kind == kStorageSdoGeometry) ? n->rowid : Text(layer->spatial_column);
  return db_ddl_name_check(n->shape) ? QO_INVALID_NAME : 0;
}

// What a lookup reads after the state and the shape: the document id of each XML column
// (in the XML cache's order), then the raster id.
struct RowSides {
  // These are copies of the cache's entries. Their order is the order of the select list, of the
  // ids handed to the caller and of the stream's XML record, so the three must change together.
  std::vector<XMLCOLUMN_CACHE_ENTRY> xml;
  bool raster = false;
  QO_RASTERCOLUMN raster_column{};
  int32_t raster_kind = 0;
  Text raster_id;  // the raster id's expression
  // The coordinate reference came with the raster column's description and is owned here. The
  // struct is therefore passed by reference or pointer; a copy would free the same reference a
  // second time.
  ~RowSides() {
    if (raster_column.coordref) KxCoordRefFree(raster_column.coordref);
  }
  // Must agree with the number of columns items() writes, because row_lookup sizes its buffers and
  // its define count from this.
  size_t count() const { return xml.size() + (raster ? 1 : 0); }
  // ",b.x,b.y" (" " without XML columns), then ",b.<raster id>".
  Text items() const {
    Text out = xml.empty() ? Text(u" ") : Text();
    for (const XMLCOLUMN_CACHE_ENTRY& c : xml) out += u",b." + Text(c.column_name);
    if (raster) out += u",b." + raster_id;
    return out;
  }
};

// The table's XML columns, all of them, as the XML cache lists them.
int row_xml_columns(DB_INSTANCE* inst, DB_STREAM* stream, const Text& business, std::vector<XMLCOLUMN_CACHE_ENTRY>* out) {
  // Asks the cache for column "*" of the one table, then copies what it lists.
  const VYRWCHAR* all = u"*";
  const VYRWCHAR* tables[] = {business.c_str()};
  int32_t found = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  const int rc = db_xml_cache_get_columns(inst, stream, 1, &all, 1, tables, &found, &entries);
  for (int32_t k = 0; rc == 0 && k < found; ++k) {
    out->push_back(*entries[k]);
    // The copy stands alone, so it must not keep a link into the cache's own chain.
    out->back().next = nullptr;
    if (db_ddl_name_check(out->back().column_name) != 0) {
      std::free(entries);
      return QO_INVALID_NAME;
    }
  }
  // Only the array of pointers is released; the entries it pointed at are left to the cache.
  std::free(entries);
  return rc;
}

// Fills in the XML columns first and the raster second, matching the select order. Either part
// stays empty when the registration's flag for it is not set, so a table with neither leaves
// count() at 0.
int row_sides_of(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO* r, const Text& business, RowSides* sides) {
  if (r->object_flags & DB_REG_XML)
    if (int rc = row_xml_columns(inst, stream, business, &sides->xml)) return rc;
  if (!(r->object_flags & DB_REG_RASTER)) return 0;
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, business.c_str(), nullptr, r->owner, &sides->raster_column))
    return rc;
  sides->raster = true;
  sides->raster_kind = db_raster_storage_kind(sides->raster_column);
  if (db_ddl_name_check(sides->raster_column.column_name) != 0) return QO_INVALID_NAME;
  // A GeoRaster value is read by its raster id attribute.
  sides->raster_id = sides->raster_kind == kRasterGeoRaster ? Text(sides->raster_column.column_name) + u".rasterid"
                                                            : db_raster_id_expression(sides->raster_column, nullptr);
  return 0;
}

// "(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM D WHERE DELETED_AT IN (<lineage>) AND
// vyr_deletes_row_id = :row_id) d": the lineage's deletes of the row.
Text lineage_deletes_of(const EditNames& n, const DB_LINEAGE_SUBQUERY* l1) {
  // The subquery's own columns are what the outer joins test. :row_id occurs here and again in the
  // outer WHERE, and one bind by name serves both places.
  return u"(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + n.deletes + u" WHERE DELETED_AT IN (" + Text(l1->text) +
         u") AND vyr_deletes_row_id = :row_id) d";
}

// An anti-join: the outer join to the lineage's deletes leaves d.VYR_STATE_ID NULL only when there
// are none for this row. The version a delete names is not compared, so any delete in the lineage
// hides the base row. The literal 0 in first place is the state reported for a base row.
Text row_base_text(const EditNames& n, const DB_LINEAGE_SUBQUERY* l1, const Text& items) {
  return u"SELECT /*+ NO_PUSH_PRED (d) */ 0" + (n.shape.empty() ? Text() : u",b." + n.shape) + items + u" FROM " +
         n.business + u" b," + lineage_deletes_of(n, l1) + u" WHERE b." + n.rowid + u" = :row_id AND b." + n.rowid +
         u" = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL";
}

// Here the join also compares the state, so a delete hides just the version it names. Say row 12
// has adds rows of states 5 and 8, and a delete of version 5 made at state 8. A lineage holding 5
// and 8 drops version 5 and returns 8; a lineage holding 5 but not 8 does not see that delete and
// returns 5.
Text row_adds_text(const EditNames& n, const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY* l2, const Text& items) {
  return u"SELECT /*+ NO_PUSH_PRED (d) */ b.VYR_STATE_ID" + (n.shape.empty() ? Text() : u",b." + n.shape) + items +
         u" FROM " + n.adds + u" b," + lineage_deletes_of(n, l1) + u" WHERE b." + n.rowid + u" = :row_id AND b.VYR_STATE_ID IN (" +
         Text(l2->text) + u") AND b.VYR_STATE_ID = d.VYR_STATE_ID(+) AND b." + n.rowid +
         u" = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL";
}

// The binds and defines of one lookup: the lineages' state and name, the row id, the
// state and the shape id read.
struct RowLookup {
  // OCI keeps the addresses of these members from bind and define time on. The struct must stay
  // where it is as long as its statement may be executed; new values are written in place.
  uint8_t state1[kOraNumberBytes], name1[kOraNumberBytes], state2[kOraNumberBytes], name2[kOraNumberBytes];
  int64_t row_id;
  uint8_t found[kOraNumberBytes];
  int64_t shape;
  int16_t shape_ind;
};

// Ties the statement to the members of `b`, without values yet. A null `l2` means the base lookup
// with three binds, otherwise there are five. Select position 2 is the shape only for a layer;
// without one the side columns start there.
int lookup_bind(DB_VYA* vya, RowLookup* b, const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY* l2, bool layer) {
  const std::string k1 = vyr::core::narrow(lookup_suffix(l1));
  int rc = db_vya_bind_by_name(vya, (":state_id" + k1).c_str(), b->state1, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0)
    rc = db_vya_bind_by_name(vya, (":lineage_name" + k1).c_str(), b->name1, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
  if (rc == 0) rc = db_vya_bind_by_name(vya, ":row_id", &b->row_id, sizeof b->row_id, SQLT_INT, nullptr, nullptr);
  if (rc == 0 && l2) {
    const std::string k2 = vyr::core::narrow(lookup_suffix(l2));
    rc = db_vya_bind_by_name(vya, (":state_id" + k2).c_str(), b->state2, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
    if (rc == 0)
      rc = db_vya_bind_by_name(vya, (":lineage_name" + k2).c_str(), b->name2, kOraNumberBytes, SQLT_VNU, nullptr,
                               nullptr);
  }
  if (rc == 0) rc = db_vya_define_by_pos(vya, 1, b->found, kOraNumberBytes, SQLT_VNU, nullptr, nullptr, nullptr);
  if (rc == 0 && layer)
    rc = db_vya_define_by_pos(vya, 2, &b->shape, sizeof b->shape, SQLT_INT, &b->shape_ind, nullptr, nullptr);
  return rc;
}

// Called before each execution. The shape and its indicator are reset so that nothing from an
// earlier run of a kept statement can be taken for this row's.
void lookup_set_values(RowLookup* b, const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY* l2, int64_t row_id) {
  db_int64_to_oracle_number(l1->high_id, b->state1);
  db_int64_to_oracle_number(l1->lineage_name, b->name1);
  if (l2) {
    db_int64_to_oracle_number(l2->high_id, b->state2);
    db_int64_to_oracle_number(l2->lineage_name, b->name2);
  }
  b->row_id = row_id;
  b->shape = -1;
  b->shape_ind = 0;
}

// One fetch: 0 with the row, -22 without one, -51 with the DBMS error.
int lookup_fetch_one(DB_INSTANCE* inst, DB_VYA* vya, RowLookup* b, int64_t* state, int64_t* shape) {
  // One iteration executes and fetches together, so Oracle's 1403 (no data found) arrives here as
  // the result of the execution and is an ordinary answer, not an error to record.
  const int32_t rc = db_vya_execute_stmt(vya, 1, kExecDefault);
  if (rc == 1403) return QO_ROW_NOEXIST;
  if (rc != 0) return edit_dbms_failure(inst, vya);
  db_oracle_number_to_int64(b->found, state);
  // An indicator of -1 is a NULL shape, reported as -1, the same value used for no shape.
  if (shape) *shape = b->shape_ind == -1 ? -1 : b->shape;
  return 0;
}

// The kept base lookup: its table and text with the binds it was prepared with.
struct RowStateSlot {
  // Lives in the cached cursor's buffer beside the prepared statement. Registration, flags and
  // text decide whether the statement may be reused; the binds are the memory it was prepared
  // against.
  int32_t registration_id;
  int32_t flags;
  VYRWCHAR text[kSlotTextUnits];
  RowLookup binds;
};

// Runs the base lookup on a statement kept between calls, for tables without XML or raster
// columns. It prepares when the slot is free or the lineage text has changed, and otherwise only
// writes new values and executes. When it answers kSlotOtherTable nothing was executed and the
// caller uses row_lookup.
int db_cached_get_row_state_from_base(DB_INSTANCE* inst, const DB_REGINFO* r, const EditNames& n,
                                      const DB_LINEAGE_SUBQUERY* l1, int64_t row_id, int64_t* state, int64_t* shape) {
  *state = 0;
  *shape = -1;
  DB_CACHED_CURSOR* e = db_cache_named_stmt(inst, OraNamedStatement::kGetRowStateBase);
  if (!e) return QO_OUT_OF_MEMORY;
  const Text sql = row_base_text(n, l1, Text());
  if (sql.size() >= kSlotTextUnits) return kSlotOtherTable;
  auto* slot = static_cast<RowStateSlot*>(e->buffer);
  if (e->prepared && slot) {
    // While a statement is kept for one registration, lookups on another do not evict it. Changed
    // flags count as another table too, because they decide whether the statement has a shape
    // column.
    if (slot->registration_id != r->registration_id || slot->flags != r->object_flags) return kSlotOtherTable;
    // Another lineage text is another statement: prepared again, never run with the old one.
    if (sql != slot->text) {
      // Only the statement is given up, and it comes off the count of open cached cursors. The
      // buffer stays and is filled again by the preparation below.
      db_vya_free(&e->statement);
      e->prepared = 0;
      e->uses = 0;
      if (inst->caches) --inst->caches->open_cached;
    }
  }
  if (!e->prepared) {
    if (!e->buffer) e->buffer = std::calloc(1, sizeof(RowStateSlot));
    slot = static_cast<RowStateSlot*>(e->buffer);
    if (!slot) return QO_OUT_OF_MEMORY;
    db_vya_init(inst, &e->statement);
    // State, lineage name and row id; the lookup reads the state and, for a layer, the shape.
    e->statement.bind_count = 3;
    e->statement.define_count = n.shape.empty() ? 1 : 2;
    if (int32_t rc = db_vya_prepare_stmt(&e->statement, sql.c_str())) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_cached_get_row_state_from_base OCI parse error (%d).\n", rc);
      edit_dbms_failure(inst, &e->statement);
      db_vya_free(&e->statement);
      return QO_DB_IO_ERROR;
    }
    if (lookup_bind(&e->statement, &slot->binds, l1, nullptr, !n.shape.empty()) != 0) {
      const int rc = edit_dbms_failure(inst, &e->statement);
      db_vya_free(&e->statement);
      return rc;
    }
    // The slot's key is written only after preparing and binding have both succeeded, so it
    // describes a statement that can be run.
    slot->registration_id = r->registration_id;
    slot->flags = r->object_flags;
    vyr::core::wcopy(slot->text, kSlotTextUnits, sql);
    db_cache_stmt_prepared(inst, e);
  }
  ++e->uses;
  lookup_set_values(&slot->binds, l1, nullptr, row_id);
  const int rc = lookup_fetch_one(inst, &e->statement, &slot->binds, state, shape);
  if (rc == QO_ROW_NOEXIST) *shape = -1;
  db_cache_stmt_release(inst, e);
  return rc;
}

// A lookup on a statement of its own; `side` gets the side columns read (XML ids -1
// and the raster id 0 where NULL).
int row_lookup(DB_INSTANCE* inst, const Text& sql, const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY* l2,
               bool layer, const RowSides& sides, int64_t row_id, int64_t* state, int64_t* shape,
               std::vector<int32_t>* side) {
  // Unlike the kept lookup this one prepares, runs and frees its statement within the call, which
  // lets it take any text length, both lineages and the side columns.
  DB_VYA vya;
  db_vya_init(inst, &vya);
  vya.bind_count = l2 ? 5 : 3;
  const int32_t first_side = layer ? 3 : 2;
  const size_t n = sides.count();
  // The state, the shape if there is one, then the sides. A layer with two XML columns and a
  // raster has first_side 3 and n 3, so 5 defines, with the sides at positions 3, 4 and 5.
  vya.define_count = first_side - 1 + int32_t(n);
  RowLookup b{};
  // Both vectors get their full size here because the defines below store the addresses of their
  // elements; growing them later would leave OCI writing to freed memory.
  std::vector<int32_t> values(n, -1);
  std::vector<int16_t> nulls(n, 0);
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_get_row_version_id OCI oparse error (%d).\n",
                     rc);
    rc = edit_dbms_failure(inst, &vya);
  } else {
    rc = lookup_bind(&vya, &b, l1, l2, layer);
    for (size_t k = 0; rc == 0 && k < n; ++k)
      rc = db_vya_define_by_pos(&vya, first_side + int32_t(k), &values[k], sizeof(int32_t), SQLT_INT, &nulls[k],
                                nullptr, nullptr);
    if (rc != 0) {
      rc = edit_dbms_failure(inst, &vya);
    } else {
      lookup_set_values(&b, l1, l2, row_id);
      rc = lookup_fetch_one(inst, &vya, &b, state, shape);
    }
  }
  db_vya_free(&vya);
  if (rc == 0 && side) {
    for (size_t k = 0; k < n; ++k)
      if (nulls[k] == -1) values[k] = k < sides.xml.size() ? -1 : 0;
    *side = std::move(values);
  }
  return rc;
}

// A binary layer's shape of a removed adds row: its feature and grid rows go when
// neither the base row nor another adds row uses it; a shape kept in the row went with it.
int adds_row_shape_release(DB_INSTANCE* inst, const DB_REGINFO* r, const EditNames& n, int64_t shape_id) {
  // Runs after the adds row has been deleted, so the count below no longer includes it and 0 means
  // that nothing uses the shape any more.
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, n.business.c_str(), nullptr, r->owner, &layer)) return rc;
  if (!(db_storage_kind_of(layer->eflags) & kStorageBinaryKinds)) return 0;
  OraCursor c;
  int rc =
      c.prepare(inst, nullptr,
                u"SELECT COUNT(*) FROM (SELECT " + n.rowid + u",0 FROM " + n.business + u" WHERE " + n.shape + u" = " +
                    vyr::common::db_decimal(shape_id) + u" UNION ALL SELECT " + n.rowid + u",VYR_STATE_ID FROM " +
                    n.adds + u" WHERE " + n.shape + u" = " + vyr::common::db_decimal(shape_id) + u")");
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_delete_adds_row OCI oparse error (%d).\n", rc);
    return rc;
  }
  int64_t users = 0;
  bool null = false;
  rc = vyr::common::db_first_column_value(c, c.execute(), &users, &null);
  c.close();
  if (rc != 0) return QO_DB_IO_ERROR;
  // An update that left the geometry alone can have several versions on one shape id. With the
  // base row and one adds row still on it the count is 2, and the feature and grid rows must stay.
  if (users > 0) return 0;
  const Text f = db_layer_feature_table(inst, *layer), sp = db_layer_spix_table(inst, *layer);
  for (const Text& del : {u"DELETE FROM " + f + u" WHERE fid = " + vyr::common::db_decimal(shape_id),
                          u"DELETE FROM " + sp + u" WHERE sp_fid = " + vyr::common::db_decimal(shape_id)})
    if (int rc2 = db_execute_immediate(inst, del.c_str(), 1, kExecDefault)) return rc2 > 0 ? QO_DB_IO_ERROR : rc2;
  return 0;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// Finds the version of a row that a lineage sees, trying the base table first and the adds table
// only when the base has no visible row. `l1` selects the deletes that apply, `l2` the states
// whose adds rows count. A state of 0 means the base row. The outputs get their empty values
// early, and a row found in neither place gives QO_ROW_NOEXIST.
int DB_registered_table_get_row_state(DB_INSTANCE* inst, DB_STREAM* stream, const DB_REGINFO* r, int64_t, const VYRWCHAR*,
                                      const DB_LINEAGE_SUBQUERY* l1, const DB_LINEAGE_SUBQUERY* l2, int64_t row_id,
                                      int64_t* state, int64_t* feature_id, int32_t** xml_ids, int32_t* raster_id) {
  if (!inst || !r || !l1 || !l2 || !state) return QO_INVALID_POINTER;
  *state = 0;
  if (feature_id) *feature_id = -1;
  if (xml_ids) *xml_ids = nullptr;
  if (raster_id) *raster_id = 0;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // The statements always bind the lineages' markers.
    if (!l1->text || !l2->text || !l1->bind || !l2->bind) return QO_INVALID_PARAM_VALUE;
    EditNames n;
    if (int rc = edit_names_of(inst, r, &n)) return rc;
    RowSides sides;
    if (int rc = row_sides_of(inst, stream, r, n.business, &sides)) return rc;
    // Side columns would change the select list, which the kept statement does not have, so only a
    // table without them may use it.
    const bool plain = !(r->object_flags & (DB_REG_XML | DB_REG_RASTER));
    // The stream's XML record lists the columns the ids pair with, for the delete after.
    if (!sides.xml.empty()) {
      if (!stream) return QO_INVALID_POINTER;
      auto* io = new OraXmlStreamIo;
      io->owner = r->owner;
      for (size_t k = 0; k < sides.xml.size(); ++k) {
        io->columns.emplace_back();
        io->columns.back().entry = sides.xml[k];
        io->columns.back().position = int32_t(k);
      }
      // The stream's earlier record is freed before the new one takes its place; from here on the
      // stream owns it. DB_registered_table_delete_adds_row reads its column order to pair the
      // ids.
      db_xml_free_stream_io(stream->xml_io, inst);
      stream->xml_io = io;
    }
    int64_t found = 0, shape = -1;
    std::vector<int32_t> side;
    // Three outcomes follow: 0 skips both lookups below, a missing row skips to the adds table,
    // and anything else, a failed kept statement included, repeats the base lookup on a statement
    // of its own.
    int rc = plain ? db_cached_get_row_state_from_base(inst, r, n, l1, row_id, &found, &shape) : kSlotOtherTable;
    if (rc != 0 && rc != QO_ROW_NOEXIST)
      rc = row_lookup(inst, row_base_text(n, l1, plain ? Text(u" ") : sides.items()), l1, nullptr, !n.shape.empty(),
                      sides, row_id, &found, &shape, &side);
    if (rc == QO_ROW_NOEXIST)
      rc = row_lookup(inst, row_adds_text(n, l1, l2, plain ? Text() : sides.items()), l1, l2, !n.shape.empty(), sides,
                      row_id, &found, &shape, &side);
    if (rc != 0) return rc;
    *state = found;
    if (feature_id) *feature_id = shape;
    // The array comes from malloc and passes to the caller, one id per XML column in the record's
    // order, with -1 for a NULL document.
    if (!sides.xml.empty() && xml_ids) {
      *xml_ids = static_cast<int32_t*>(std::malloc(sides.xml.size() * sizeof(int32_t)));
      if (!*xml_ids) return QO_OUT_OF_MEMORY;
      for (size_t k = 0; k < sides.xml.size(); ++k) (*xml_ids)[k] = k < side.size() ? side[k] : -1;
    }
    // The raster id is the last item selected, so it is the last side value; with two XML columns
    // it is the third.
    if (sides.raster && raster_id && side.size() == sides.count()) *raster_id = side.back();
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Removes one state's version of a row and then what hung on it. The order is fixed: find the
// documents and raster no other version holds, delete the adds row, then its shape, its raster and
// its documents. A failure stops at that step and returns, without undoing here the deletes
// already made.
int DB_registered_table_delete_adds_row(DB_STREAM* stream, const DB_REGINFO* r, int32_t layer_id, int64_t row_id,
                                        int64_t state, int32_t shape_id, const int32_t* xml_ids, int32_t raster_id) {
  if (!stream || !stream->common.instance || !r) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  std::vector<OraXmlDeletedDocs> docs;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    EditNames n;
    if (int rc = edit_names_of(inst, r, &n)) return rc;
    // Whether another version holds the row's documents and raster is asked while the
    // row still holds them; what nobody else holds goes once the row has gone.
    auto finish = [&](int rc) {
      // Each exit after the names are checked goes through here, apart from the out-of-memory one,
      // which frees the lists itself. Some helpers work on the stream, so an error left there is
      // copied to the instance, but only if the instance has no DBMS error of its own.
      db_xml_deleted_docs_free(&docs);
      if (rc != 0 && stream->common.xerr.dbms_code && !inst->common.xerr.dbms_code)
        inst->common.xerr = stream->common.xerr;
      return rc;
    };
    if ((r->object_flags & DB_REG_XML) && xml_ids) {
      std::vector<XMLCOLUMN_CACHE_ENTRY> listed;
      // The ids are matched to columns by position alone. The record left by the lookup has the
      // order they were read in; without a record the XML cache's listing is used.
      if (stream->xml_io && !stream->xml_io->columns.empty()) {
        for (const OraXmlIoColumn& c : stream->xml_io->columns) listed.push_back(c.entry);
      } else if (int rc = row_xml_columns(inst, stream, n.business, &listed)) {
        return finish(rc);
      }
      std::vector<int32_t> ids;
      for (size_t k = 0; k < listed.size(); ++k) {
        OraXmlDeletedDocs d;
        d.column_id = listed[k].column_id;
        d.column = listed[k].column_name;
        docs.push_back(std::move(d));
        // The lists stay the same length: a column without a document still takes its place, with
        // -1 for any id that is not positive.
        ids.push_back(xml_ids[k] > 0 ? xml_ids[k] : -1);
      }
      if (int rc = db_xml_collect_unshared_ids(stream, n.business, n.adds, n.rowid, &docs, ids)) return finish(rc);
    }
    RowSides sides;
    // True means the raster is left alone. It stays true when there is no raster id or the raster
    // lives in the row's value, and only the check below can turn it false.
    bool raster_shared = true;
    if ((r->object_flags & DB_REG_RASTER) && raster_id > 0) {
      if (int rc = row_sides_of(inst, stream, r, n.business, &sides)) return finish(rc);
      // A raster kept in the row's value (GeoRaster, ST_Raster) goes with the row:
      // nothing outside it is cleaned up.
      if (sides.raster_kind != kRasterStRaster && sides.raster_kind != kRasterGeoRaster) {
        if (!inst->raster_multiply_used) return finish(QO_OPERATION_NOT_AVAILABLE);
        if (int rc = inst->raster_multiply_used(inst, n.business.c_str(), n.adds.c_str(), n.rowid.c_str(),
                                                sides.raster_column.column_name, raster_id, &raster_shared))
          return finish(rc);
      }
    }
    const Text sql = u"DELETE FROM " + n.adds + u" WHERE " + n.rowid + u" = " + vyr::common::db_decimal(row_id) +
                     u" AND VYR_STATE_ID = " + vyr::common::db_decimal(state);
    // A positive result is Oracle's own code and becomes the product's I/O error; a negative one
    // is already a product code and passes through.
    if (int rc = db_execute_immediate(inst, sql.c_str(), 1, kExecDefault)) return finish(rc > 0 ? QO_DB_IO_ERROR : rc);
    // Both -1 and 0 stand for no shape, so neither is looked up.
    if ((r->object_flags & DB_REG_LAYER) && shape_id != -1 && shape_id != 0)
      if (int rc = adds_row_shape_release(inst, r, n, shape_id)) return finish(rc);
    (void)layer_id;
    if (!raster_shared)
      if (int rc = DB_raster_def_delete(inst, sides.raster_column.rastercolumn_id, raster_id, 1)) return finish(rc);
    for (const OraXmlDeletedDocs& d : docs)
      for (int32_t id : d.doomed) {
        const Text del = u"DELETE FROM " + db_make_xml_doc_table_name(d.column_id, r->owner) + u" WHERE VYR_XML_ID = " +
                         vyr::common::db_decimal(id);
        if (int rc = db_execute_immediate(inst, del.c_str(), 1, kExecDefault))
          return finish(rc > 0 ? QO_DB_IO_ERROR : rc);
      }
    return finish(0);
  } catch (const std::bad_alloc&) {
    db_xml_deleted_docs_free(&docs);
    return QO_OUT_OF_MEMORY;
  }
}

// Records that the version written by `creating_state` is gone as of `deleting_state`. Deleting
// the base row 12 at state 9 stores VYR_STATE_ID 0, VYR_DELETES_ROW_ID 12 and DELETED_AT 9, and
// from then on the lookups hide that row from lineages that contain 9.
int DB_registered_table_insert_delete_row(DB_INSTANCE* inst, const DB_REGINFO* r, int64_t row_id,
                                          int64_t creating_state, int64_t deleting_state) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    vyr_xerr_clear(&inst->common.xerr);
    // The owner is the only registered name in the statement; the rest of the table's name is made
    // from the registration id.
    if (db_ddl_name_check(r->owner) != 0) return QO_INVALID_NAME;
    DB_VERSIONED_CURSORS* v = nullptr;
    // The cursors are fetched by registration, so the statement text, which names one deletes
    // table, needs no comparison before it is reused.
    if (int rc = db_cache_versioned_cursors_get(inst, r->registration_id, &v)) return rc;
    // Memory the prepared insert reads from. It is allocated once in the cursor's buffer and
    // outlives the call, as the binds point into it.
    struct Binds {
      uint8_t d1[kOraNumberBytes];
      int64_t d2;
      uint8_t d3[kOraNumberBytes];
    };
    DB_CACHED_CURSOR& e = v->deletes_insert;
    if (!e.prepared) {
      if (!e.buffer) e.buffer = std::calloc(1, sizeof(Binds));
      if (!e.buffer) return QO_OUT_OF_MEMORY;
      auto* b = static_cast<Binds*>(e.buffer);
      const Text sql = u"INSERT INTO " + db_make_deletes_table_name(r->registration_id, r->owner) +
                       u" (VYR_STATE_ID,VYR_DELETES_ROW_ID,DELETED_AT) VALUES (:d1,:d2,:d3)";
      db_vya_init(inst, &e.statement);
      e.statement.bind_count = 3;
      int32_t rc = db_vya_prepare_stmt(&e.statement, sql.c_str());
      if (rc == 0) rc = db_vya_bind_by_name(&e.statement, ":d1", b->d1, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
      if (rc == 0) rc = db_vya_bind_by_name(&e.statement, ":d2", &b->d2, sizeof b->d2, SQLT_INT, nullptr, nullptr);
      if (rc == 0) rc = db_vya_bind_by_name(&e.statement, ":d3", b->d3, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
      if (rc != 0) {
        const int failed = edit_dbms_failure(inst, &e.statement);
        db_vya_free(&e.statement);
        return failed;
      }
      db_cache_stmt_prepared(inst, &e);
    }
    auto* b = static_cast<Binds*>(e.buffer);
    // The markers follow the column list, not the parameters: :d1 is the version's own state, :d3
    // the state that deletes it.
    db_int64_to_oracle_number(creating_state, b->d1);
    b->d2 = row_id;
    db_int64_to_oracle_number(deleting_state, b->d3);
    ++e.uses;
    const int32_t rc = db_vya_execute_stmt(&e.statement, 1, kExecDefault);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_registered_table_insert_delete_row OCI Execute error (%d).\n",
                       rc);
      return edit_dbms_failure(inst, &e.statement);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Flags the table as modified in a state through the stored procedure, on one statement shared by
// the instance's tables: the registration id is a bind, so another table needs no new preparation.
// A null `state` is the request to give the statement up.
int DB_registered_table_mark_modified(DB_INSTANCE* inst, const DB_REGINFO* r, const DB_STATE_INFO* state) {
  if (!inst || !r) return QO_INVALID_POINTER;
  try {
    OraVersioning* v = db_versioning(inst);
    if (!v) return QO_OUT_OF_MEMORY;
    OraKeptStmt& s = v->mark;
    // Without a state the kept statement goes.
    if (!state) {
      db_kept_release(&s);
      v->mark_uses = 0;
      return 0;
    }
    OraMarkBinds& b = v->mark_binds;
    if (!s.prepared) {
      s.text = db_package_call_text(inst->admin_schema, u"version_util", u"flag_mvtable_modified",
                                    u":mvtable_id, :state_id");
      db_vya_init(inst, &s.vya);
      // Two values go in, the table and the state; two come back, the procedure's code and its
      // message.
      s.vya.bind_count = 4;
      int32_t rc = db_vya_prepare_stmt(&s.vya, s.text.c_str());
      if (rc == 0) rc = db_vya_bind_by_name(&s.vya, ":mvtable_id", &b.table_id, sizeof b.table_id, SQLT_INT, nullptr, nullptr);
      if (rc == 0) rc = db_vya_bind_by_name(&s.vya, ":state_id", b.state, kOraNumberBytes, SQLT_VNU, nullptr, nullptr);
      if (rc == 0)
        rc = db_vya_bind_by_name(&s.vya, ":sql_code", &b.sql_code, sizeof b.sql_code, SQLT_INT, &b.code_ind, nullptr);
      if (rc == 0)
        rc = db_vya_bind_by_name(&s.vya, ":error_string", b.error, sizeof b.error, SQLT_STR, &b.error_ind, &b.error_len);
      // Set before the result is examined, so a statement that failed to prepare or bind is given
      // up by the same release as a working one, after its error has been read.
      s.prepared = 1;
      if (rc != 0) {
        const int failed = edit_dbms_failure(inst, &s.vya);
        db_kept_release(&s);
        return failed;
      }
      v->mark_uses = 0;
    }
    ++v->mark_uses;
    b.table_id = r->registration_id;
    db_int64_to_oracle_number(state->state_id, b.state);
    // The outputs are cleared on each call; otherwise a code or message left by the previous run
    // could be read as this one's.
    b.sql_code = 0;
    b.code_ind = b.error_ind = 0;
    b.error_len = 0;
    b.error[0] = 0;
    if (db_vya_execute(&s.vya, 1) != 0) {
      const int failed = edit_dbms_failure(inst, &s.vya);
      // After a failed execution the statement is not kept, and the next call prepares a new one.
      db_kept_release(&s);
      return failed;
    }
    // Two kinds of failure are kept apart: the execution itself failed above, while here the
    // procedure ran and reports its own code. A NULL code counts as 0, success.
    const int32_t code = b.code_ind == -1 ? 0 : b.sql_code;
    int32_t bytes = 0;
    // Measures the message in bytes, two for each unit up to the terminator and never past the
    // buffer: a message of three units gives 6, a NULL one 0.
    if (b.error_ind != -1)
      while (bytes / 2 < int32_t(sizeof b.error / 2) && b.error[bytes / 2]) bytes += 2;
    return db_stored_procedure_result(inst, code, "Error executing stored procedure vyr.version_util.flag_mvtable_modified",
                                      b.error, bytes);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
