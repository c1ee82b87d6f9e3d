// Raster and XML document ids of adds rows that are about to go, and the deletion of
// the ones no row names afterwards.
#include "versioning/pg_side_values.h"

#include <string>

#include "catalog/pg_systab_util.h"
#include "connection/pg_instance.h"
#include "connection/pg_text.h"
#include "raster_store/pg_raster_store.h"
#include "statement/pg_cursor.h"
#include "tables/pg_table_util.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"

namespace vyr::pg {
namespace {

std::string side_id_text(int64_t v) { return std::to_string(v); }

// Appends to the list without clearing it. Rows whose column is NULL hold no raster or document
// and are left out.
int side_distinct_ids(DB_INSTANCE* inst, const std::string& table, const std::string& column, const DeltaSql& where,
                      std::vector<int64_t>* out) {
  // The condition's markers come first in the statement: their numbers stand.
  DeltaSql s;
  // The parentheses around the condition are needed because it may hold an OR. Without them, a
  // condition such as state IN (3) OR state = 7 would have the IS NOT NULL test applied to its
  // second half alone.
  s << "SELECT DISTINCT " << column << " FROM " << table << " WHERE (" << where.text << ") AND " << column
    << " IS NOT NULL";
  s.params = where.params;
  return db_delta_select_rows(inst, s, 1, [&](const int64_t* v) { out->push_back(v[0]); });
}

// The ids of the list that no row of the business or the adds table names.
int side_unreferenced(DB_INSTANCE* inst, const DeltaNames& n, const std::string& column, const std::vector<int64_t>& ids,
                 std::vector<int64_t>* out) {
  // db_side_values_delete_orphans passes the same vector for each column, so the ids left from the
  // column before must go first.
  out->clear();
  if (ids.empty()) return 0;
  DeltaSql s;
  // Ids 5, 9 and 5 become (VALUES (5),(9),(5)). DISTINCT folds the repeats, which can arise when
  // base rows and adds rows were both collected. An empty list has to return earlier, since VALUES
  // needs at least one row.
  s << "SELECT DISTINCT v.id FROM (VALUES ";
  for (size_t i = 0; i < ids.size(); ++i) s << (i ? ",(" : "(") << side_id_text(ids[i]) << ")";
  // NOT EXISTS stays correct when other rows hold NULL in the column, where NOT IN would yield no
  // id at all.
  s << ") v(id) WHERE NOT EXISTS (SELECT 1 FROM " << n.base << " b WHERE b." << column
    << " = v.id) AND NOT EXISTS (SELECT 1 FROM " << n.adds << " a WHERE a." << column << " = v.id) ORDER BY v.id";
  return db_delta_select_rows(inst, s, 1, [&](const int64_t* v) { out->push_back(v[0]); });
}

int side_collect_rasters(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::string& table, const DeltaSql& where,
                         SideValueIds* out) {
  std::u16string business = std::u16string(reg.owner) + u"." + reg.table_name;
  QO_RASTERCOLUMN column{};
  int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, business.c_str(), nullptr, reg.owner, &column);
  // A registration flagged for rasters but without such a column is no error: the column id stays
  // 0, and the deletion later skips rasters.
  if (rc == QO_NO_RASTER_COLUMN) return 0;
  if (rc != 0) return rc;
  // A raster kept whole in its ST_Raster value goes with the row.
  if (db_raster_storage_kind(column) == kRasterStorageStRaster) return 0;
  out->rastercolumn_id = column.rastercolumn_id;
  out->raster_column = db_quote_ident(std::u16string(column.column_name));
  return side_distinct_ids(inst, table, out->raster_column, where, &out->rasters);
}

int side_collect_documents(DB_INSTANCE* inst, const DB_REGINFO& given, const std::string& table,
                           const DeltaSql& where, SideValueIds* out) {
  DB_REGINFO reg = given;
  if (inst->common.hooks.registration_by_id_hook) {
    if (int rc = db_xml_registration(inst, given.registration_id, &reg)) return rc;
  }
  // Built up locally and moved to the result at the end, so a failed query leaves the result's
  // list as it was.
  std::vector<SideValueIds::XmlColumn> columns;
  {
    DBCursor cur;
    static const PgParamDef defs[1] = {{PG_CT_INTEGER, 4}};
    // The order by column_id is relied on: db_side_values_collect joins two collections by
    // position.
    std::u16string sql = from_utf8("SELECT column_id, column_name, xflags FROM " +
                                   db_systab_name(inst, "vyr_xml_columns") + " WHERE registration_id = $1 ORDER BY column_id");
    int rc = cur.prepareWithParams(inst, nullptr, sql.c_str(), 1, defs);
    if (rc == 0) rc = cur.setInt(1, 0, reg.registration_id);
    if (rc == 0) rc = cur.executeDiscard();
    for (; rc == 0; rc = cur.fetch()) {
      int ind = 0;
      int32_t id = 0, xflags = 0;
      VYRWCHAR name[DB_XMLCOLUMN_NAME_LEN + 1] = {};
      cur.getInt(1, &ind, &id);
      cur.getWString(2, &ind, name, DB_XMLCOLUMN_NAME_LEN);
      cur.getInt(3, &ind, &xflags);
      // A native XML column keeps the document in the row itself.
      if (!(xflags & DB_XML_DOC_TABLE)) continue;
      columns.push_back({db_quote_ident(std::u16string(name)), db_xml_doc_table_name(reg, id), {}});
    }
    // The loop ends on a non-zero code, and QO_NO_MORE_ROWS is the one that means every column was
    // read.
    if (rc != QO_NO_MORE_ROWS) return rc;
  }
  for (SideValueIds::XmlColumn& c : columns)
    if (int rc = side_distinct_ids(inst, table, c.column, where, &c.docs)) return rc;
  out->xml = std::move(columns);
  return 0;
}

}  // namespace

bool SideValueIds::empty() const {
  if (!rasters.empty()) return false;
  for (const XmlColumn& c : xml)
    if (!c.docs.empty()) return false;
  return true;
}

// Gathers into a local collection first, so an error in either half leaves the ids the caller
// already holds untouched.
int db_side_values_collect(DB_INSTANCE* inst, const DB_REGINFO& reg, const DeltaNames& n, const DeltaSql& where,
                           SideValueIds* out, bool from_base) {
  SideValueIds got;
  const std::string& table = from_base ? n.base : n.adds;
  if (reg.object_flags & DB_REG_RASTER)
    if (int rc = side_collect_rasters(inst, reg, table, where, &got)) return rc;
  if (reg.object_flags & DB_REG_XML)
    if (int rc = side_collect_documents(inst, reg, table, where, &got)) return rc;
  if (out->rastercolumn_id == 0 && out->xml.empty()) {
    *out = std::move(got);
    return 0;
  }
  // A second collection over the same registration: the same columns in the same order.
  out->rasters.insert(out->rasters.end(), got.rasters.begin(), got.rasters.end());
  for (size_t i = 0; i < out->xml.size() && i < got.xml.size(); ++i)
    out->xml[i].docs.insert(out->xml[i].docs.end(), got.xml[i].docs.begin(), got.xml[i].docs.end());
  return 0;
}

// Must run after the rows are removed: until then those rows still name their ids, and
// side_unreferenced would report none of them. A failure midway returns at once and leaves it to
// the caller to undo the earlier deletions.
int db_side_values_delete_orphans(DB_INSTANCE* inst, const DeltaNames& n, const SideValueIds& ids) {
  std::vector<int64_t> gone;
  if (ids.rastercolumn_id > 0) {
    if (int rc = side_unreferenced(inst, n, ids.raster_column, ids.rasters, &gone)) return rc;
    for (int64_t id : gone)
      if (int rc = DB_raster_def_delete(inst, ids.rastercolumn_id, int32_t(id), 0)) return rc;
  }
  for (const SideValueIds::XmlColumn& c : ids.xml) {
    if (int rc = side_unreferenced(inst, n, c.column, c.docs, &gone)) return rc;
    // An empty list would produce IN (), which PostgreSQL rejects.
    if (gone.empty()) continue;
    // The index-values rows go with their document (ON DELETE CASCADE).
    DeltaSql del;
    del << "DELETE FROM " << c.doc_table << " WHERE vyr_xml_id IN (";
    for (size_t i = 0; i < gone.size(); ++i) del << (i ? "," : "") << side_id_text(gone[i]);
    del << ")";
    if (int rc = db_delta_exec(inst, del)) return rc;
  }
  return 0;
}

// Asks the business table only. A document named by nothing but an adds row would be deleted here,
// which is why the delta tables have to be gone first.
int db_side_documents_delete_unnamed(DB_INSTANCE* inst, const DB_REGINFO& reg, const DeltaNames& n) {
  if (!(reg.object_flags & DB_REG_XML)) return 0;
  // The columns alone: no row is collected.
  SideValueIds columns;
  DeltaSql none;
  // With FALSE as the condition the id queries return nothing, yet the column and document table
  // names are still filled in, and the loop below needs no more than those.
  none << "FALSE";
  if (int rc = side_collect_documents(inst, reg, n.base, none, &columns)) return rc;
  for (const SideValueIds::XmlColumn& c : columns.xml) {
    DeltaSql del;
    del << "DELETE FROM " << c.doc_table << " WHERE NOT EXISTS (SELECT 1 FROM " << n.base << " b WHERE b." << c.column
        << " = " << c.doc_table << ".vyr_xml_id)";
    if (int rc = db_delta_exec(inst, del)) return rc;
  }
  return 0;
}

}  // namespace vyr::pg
