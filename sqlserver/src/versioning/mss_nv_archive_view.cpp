// The archive view of an in-place archiving table and its three INSTEAD OF triggers.
// Unlike the multiversioned triggers these make no edit-session checks and record no
// modified table; their times are UTC. Every name they write is checked first: the
// texts are run as DDL.
#include "versioning/mss_nv_archive_view.h"

#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_object_names.h"
#include "stream/mss_sql_text.h"
#include "versioning/mss_mv_view.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;


constexpr const char* kNvFromDate = "KWX_FROM_DATE";
constexpr const char* kNvToDate = "KWX_TO_DATE";
constexpr const char* kNvArchiveOid = "KWX_ARCHIVE_OID";
constexpr const char* kNvGeomAttr = "KWX_GEOMATTR_DATA";
// The end of a version that is still current. The triggers look for it with `=`, so a current
// version is a row whose to-date holds exactly this moment, not a null.
constexpr const char* kNvOpenEnd = "CONVERT(datetime2,'12-31-9999 23:59:59.000')";

// Leaves the enclosing function with the first non-zero code. The do/while wrapper makes a use of
// it one statement, which the unbraced if/else chains below depend on.
#define NV_TRY(x)                  \
  do {                             \
    if (int rc_ = (x)) return rc_; \
  } while (0)

// What the trigger writers share: the borrowed input, the buffer they append to and the ready-made
// names. The names are filled in by db_nv_archive_trigger_make_sql alone; the view builder leaves
// them empty and uses just the append and compare helpers. `shape` and `cad` stay empty without a
// layer.
struct NvTrigger {
  DB_INSTANCE* inst;
  const DB_REGINFO* r;
  const QO_LAYER* layer;
  SQL_STRING* s;
  const VYRWCHAR* const* columns;
  int16_t count;
  Text owner, rowid, business, view, shape, cad, temp;

  int g(std::initializer_list<SqlPiece> p) { return db_sql_group(s, p); }
  int p(std::initializer_list<SqlPiece> p) { return db_sql_plain(s, p); }

  bool is(const VYRWCHAR* c, const char* name) const {
    return db_compare_names(inst, c, vyr::core::widen(name).c_str()) == 0;
  }
  bool is_rowid(const VYRWCHAR* c) const { return db_compare_names(inst, c, r->rowid_column) == 0; }
  bool cad_inline() const { return layer && (layer->layer_mask & DB_HAS_GEOM_COL_MASK); }
  // Cannot hold together with cad_inline, since the two test the same mask bit in opposite ways;
  // an update therefore carries CAD data over by one route at most.
  bool cad_side_table() const {
    return layer && (layer->eflags & kLayerNativeStorage) && (layer->eflags & kLayerCad) &&
           !(layer->layer_mask & DB_HAS_GEOM_COL_MASK);
  }
  // The columns an insert writes: all but the to-date (its default opens the version)
  // and, for CAD in the row, the geometry attributes.
  bool written(const VYRWCHAR* c) const { return !is(c, kNvToDate) && !(cad_inline() && is(c, kNvGeomAttr)); }
};

// A name that goes into the text: one identifier, no dot; `required` refuses empty.
int nv_check_part(DB_INSTANCE* inst, const VYRWCHAR* name, bool required) {
  if (required && (!name || !name[0])) return QO_INVALID_NAME;
  return db_check_table_name(inst, name);
}

int nv_check_names(DB_INSTANCE* inst, const DB_REGINFO* r, const QO_LAYER* layer, const VYRWCHAR* const* columns,
                int16_t count, bool with_view) {
  NV_TRY(nv_check_part(inst, r->database_name, false));
  NV_TRY(nv_check_part(inst, r->owner, true));
  NV_TRY(nv_check_part(inst, r->table_name, true));
  NV_TRY(nv_check_part(inst, r->rowid_column, true));
  if (with_view) NV_TRY(nv_check_part(inst, r->imv_view_name, true));
  if (layer) NV_TRY(nv_check_part(inst, layer->spatial_column, true));
  for (int16_t i = 0; i < count; ++i) NV_TRY(nv_check_part(inst, columns[i], true));
  return 0;
}

// `kind` indexes `actions`, so it must be 0, 1 or 2; db_nv_archive_trigger_make_sql tests the
// range first. The BEGIN written here is closed by the last END of the trigger writer.
int nv_header(NvTrigger& t, int32_t kind) {
  static const char* const actions[3] = {" INSTEAD OF INSERT AS \n", " INSTEAD OF DELETE AS \n",
                                         " INSTEAD OF UPDATE AS \n"};
  Text name;
  db_make_nvv_trigger_name(t.r->registration_id, kind, &name);
  NV_TRY(t.g({"CREATE TRIGGER ", t.owner, ".", name, kind == 0 ? "" : " "}));
  NV_TRY(t.g({" ON ", t.r->database_name, ".", t.owner, ".", t.view, actions[kind]}));
  return t.g({"BEGIN\n"});
}

// The written columns, "," between, every item and separator a group.
int nv_column_list(NvTrigger& t) {
  // nv_value_list walks the same columns with the same `written` test, so names and values pair up
  // by position. Skipping a column in just one of the two would shift the values.
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    if (!t.written(t.columns[i])) continue;
    if (!first) NV_TRY(t.g({","}));
    NV_TRY(t.g({t.columns[i]}));
    first = false;
  }
  return 0;
}

// Built from the column's position and not its name, so the variable is a valid T-SQL name
// whatever the column is called: callers pass index 2 as 3, which gives @col3.
Text nv_variable(int k) { return u"@col" + vyr::core::widen(std::to_string(k)); }

// The values of a new current version: the row id and its archive object id, now as
// its start, the inserted row's other values ("i." or the cursor's variables). The
// cursor's rows take a new id for both; the one row of the select form keeps a row id it
// was given and takes its archive object id apart (@archive_oid): a given row id may be
// an archive object id an update already handed out, and the archive ids are unique.
int nv_value_list(NvTrigger& t, bool variables) {
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    if (!t.written(c)) continue;
    if (!first) NV_TRY(t.g({","}));
    first = false;
    if (t.is(c, kNvArchiveOid))
      NV_TRY(t.g({variables ? "@next_row_id" : "@archive_oid"}));
    else if (t.is_rowid(c))
      NV_TRY(t.g({"@next_row_id"}));
    else if (t.is(c, kNvFromDate))
      NV_TRY(t.g({"GETUTCDATE() "}));
    else if (variables)
      NV_TRY(t.g({nv_variable(i + 1)}));
    else
      NV_TRY(t.g({"i.", c}));
  }
  return 0;
}

int nv_allocate(NvTrigger& t) { return db_mv_row_id_allocation(t.s, t.r, u"@next_row_id"); }

// Long values cannot sit in T-SQL variables: the rows pass through a temporary table,
// each given a new row id that is its archive object id too.
int nv_multirow_insert_temp(NvTrigger& t, const std::vector<Text>& types) {
  // One moment is taken for the whole statement, so the rows of this form share a start time; the
  // cursor form calls GETUTCDATE() for each row.
  NV_TRY(t.g({"DECLARE @moment DATETIME2\n"}));
  NV_TRY(t.g({"SET @moment = GETUTCDATE()\n\n"}));
  NV_TRY(t.g({"CREATE TABLE ", t.temp, "(\n"}));
  bool first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    if (!t.written(t.columns[i])) continue;
    if (!first) NV_TRY(t.p({","}));
    first = false;
    NV_TRY(t.g({t.columns[i], " ", types[size_t(i)], "\n"}));
  }
  NV_TRY(t.p({")\n"}));
  NV_TRY(t.g({"INSERT INTO ", t.temp, "(\n"}));
  NV_TRY(nv_column_list(t));
  NV_TRY(t.g({") SELECT \n"}));
  first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    if (!t.written(c)) continue;
    if (!first) NV_TRY(t.p({","}));
    first = false;
    // `inserted` has no archive object id, as the view leaves that column out, so the row id fills
    // the place until the loop below overwrites both.
    if (t.is(c, kNvArchiveOid))
      NV_TRY(t.g({t.rowid}));
    else if (t.is(c, kNvFromDate))
      NV_TRY(t.g({"@moment"}));
    else
      NV_TRY(t.g({c}));
  }
  NV_TRY(t.p({" FROM inserted\n"}));
  NV_TRY(t.g({"DECLARE ins_cursor CURSOR FOR SELECT ", kNvArchiveOid, " FROM "}));
  NV_TRY(t.g({t.temp, " FOR UPDATE OF "}));
  NV_TRY(t.g({t.rowid, ",", kNvArchiveOid, "\n"}));
  NV_TRY(t.g({"OPEN ins_cursor\n"}));
  NV_TRY(t.g({"DECLARE @rowid INTEGER\n"}));
  NV_TRY(t.g({"FETCH NEXT FROM ins_cursor INTO @rowid\n"}));
  NV_TRY(t.g({"WHILE @@FETCH_STATUS = 0\n"}));
  NV_TRY(t.g({"BEGIN\n"}));
  NV_TRY(nv_allocate(t));
  NV_TRY(t.g({"  UPDATE ", t.temp, " SET "}));
  // The row is found by cursor position, not by key, so rows that came with null or equal row ids
  // still get a new id each. Given row ids are replaced: 5 and 6 may become 41 and 42, in both
  // columns.
  NV_TRY(t.g({t.rowid, " = @next_row_id,", kNvArchiveOid, " = @next_row_id ", "WHERE CURRENT OF ins_cursor\n"}));
  NV_TRY(t.g({"  FETCH NEXT FROM ins_cursor INTO @rowid\n"}));
  NV_TRY(t.g({"END\n"}));
  NV_TRY(t.g({"INSERT INTO ", t.business, "(\n"}));
  NV_TRY(nv_column_list(t));
  NV_TRY(t.g({") SELECT \n"}));
  first = true;
  for (int16_t i = 0; i < t.count; ++i) {
    if (!t.written(t.columns[i])) continue;
    if (!first) NV_TRY(t.p({","}));
    first = false;
    NV_TRY(t.g({"t.", t.columns[i]}));
  }
  NV_TRY(t.g({" FROM ", t.temp, " t \n"}));
  NV_TRY(t.g({"CLOSE ins_cursor\n"}));
  NV_TRY(t.g({"DEALLOCATE ins_cursor\n"}));
  return t.g({"DROP TABLE ", t.temp, "\n"});
}

// The fetched columns' variables, "," between and a line end after the last; every
// variable and separator a group.
int nv_fetch_variables(NvTrigger& t, const std::vector<int16_t>& fetched) {
  // The cursor's select, the declarations and the FETCH all follow the one `fetched` list, so they
  // match by position. With columns 0, 2 and 3 fetched, the text is @col1,@col3,@col4 and a line
  // end.
  for (size_t k = 0; k < fetched.size(); ++k) {
    NV_TRY(t.g({nv_variable(fetched[k] + 1)}));
    NV_TRY(t.g({k + 1 < fetched.size() ? "," : "\n"}));
  }
  return 0;
}

// Rows pass through a cursor, one variable per fetched column, each a new version.
int nv_multirow_insert_cursor(NvTrigger& t, const std::vector<Text>& types) {
  std::vector<int16_t> fetched;
  for (int16_t i = 0; i < t.count; ++i) {
    const VYRWCHAR* c = t.columns[i];
    // The from-date and archive object id are written but not fetched, as nv_value_list supplies
    // them. The row id is fetched like an ordinary column, yet the VALUES list puts @next_row_id
    // in its place.
    if (t.written(c) && !t.is(c, kNvFromDate) && !t.is(c, kNvArchiveOid)) fetched.push_back(i);
  }
  NV_TRY(t.g({"  DECLARE ins_cursor CURSOR FOR\n  SELECT "}));
  for (size_t k = 0; k < fetched.size(); ++k) {
    if (k) NV_TRY(t.g({","}));
    NV_TRY(t.g({t.columns[fetched[k]]}));
  }
  NV_TRY(t.g({"\n  FROM inserted\n"}));
  for (int16_t i : fetched) {
    NV_TRY(t.g({"  DECLARE ", nv_variable(i + 1), " "}));
    NV_TRY(t.g({types[size_t(i)], "\n"}));
  }
  NV_TRY(t.g({"  OPEN ins_cursor\n"}));
  NV_TRY(t.g({"  FETCH NEXT FROM ins_cursor INTO "}));
  NV_TRY(nv_fetch_variables(t, fetched));
  NV_TRY(t.g({"  WHILE @@FETCH_STATUS = 0\n"}));
  NV_TRY(t.g({"  BEGIN\n"}));
  NV_TRY(nv_allocate(t));
  NV_TRY(t.g({"    INSERT INTO ", t.business, "\n      ("}));
  NV_TRY(nv_column_list(t));
  NV_TRY(t.p({")\n", "    VALUES ("}));
  NV_TRY(nv_value_list(t, true));
  NV_TRY(t.p({" )\n"}));
  NV_TRY(t.g({"\n    FETCH NEXT FROM ins_cursor INTO "}));
  NV_TRY(nv_fetch_variables(t, fetched));
  NV_TRY(t.g({"  END\n"}));
  NV_TRY(t.g({"  CLOSE ins_cursor\n"}));
  return t.g({"  DEALLOCATE ins_cursor\n"});
}

int nv_insert_trigger(NvTrigger& t) {
  NV_TRY(nv_header(t, 0));
  NV_TRY(t.g({"DECLARE @rowcount INTEGER\n"}));
  // Saved at once, since later statements reset @@rowcount and the choice between the one-row and
  // multi-row branches still needs it.
  NV_TRY(t.g({"SET @rowcount = @@rowcount\n"}));
  NV_TRY(t.g({"IF @rowcount = 0 RETURN\n"}));
  NV_TRY(t.g({"DECLARE @next_row_id INTEGER\n"}));
  NV_TRY(t.g({"DECLARE @num_ids INTEGER\n"}));
  NV_TRY(t.p({"DECLARE @return_row_id INTEGER\n"}));
  NV_TRY(t.p({"DECLARE @num_return_ids INTEGER\n"}));
  NV_TRY(t.g({"DECLARE @archive_oid INTEGER\n"}));
  // One row keeps a row id it was given; both ids are new without one.
  NV_TRY(t.g({"IF @rowcount = 1\n"}));
  NV_TRY(t.g({"BEGIN\n"}));
  NV_TRY(t.g({"  SELECT @next_row_id = ", t.rowid, " FROM inserted\n"}));
  NV_TRY(t.p({"  IF (@next_row_id IS NULL)\n"}));
  NV_TRY(t.p({"  BEGIN\n"}));
  NV_TRY(nv_allocate(t));
  NV_TRY(t.g({"    SET @archive_oid = @next_row_id\n"}));
  NV_TRY(t.p({"  END\n"}));
  NV_TRY(t.p({"  ELSE\n"}));
  NV_TRY(t.p({"  BEGIN\n"}));
  // The given row id stays in @next_row_id and just the archive object id is new: row id 5 with 12
  // granted is stored as (5, 12), while an insert without a row id gets (12, 12).
  NV_TRY(db_mv_row_id_allocation(t.s, t.r, u"@archive_oid"));
  NV_TRY(t.p({"  END\n\n"}));
  NV_TRY(t.g({"  INSERT INTO ", t.business, "\n  ("}));
  NV_TRY(nv_column_list(t));
  NV_TRY(t.p({")\n"}));
  NV_TRY(t.g({"  SELECT \n  "}));
  NV_TRY(nv_value_list(t, false));
  NV_TRY(t.g({"  FROM inserted i\n"}));
  NV_TRY(t.g({"END\n"}));
  NV_TRY(t.g({"ELSE\n"}));
  NV_TRY(t.g({"BEGIN\n"}));
  NV_TRY(t.p({"  --Multi-row insert, need to cursor through the changes.\n"}));
  std::vector<Text> types;
  // The types are read while the text is built, so the choice of form is fixed in the trigger: a
  // column later changed to a long type needs a newly made trigger. One varbinary(max) column
  // selects the temporary table; nvarchar(max) columns alone keep the cursor.
  NV_TRY(db_mv_column_types(t.inst, t.r, t.columns, t.count, false, &types));
  bool has_long = false;
  for (int16_t i = 0; i < t.count; ++i)
    if (!(t.cad_inline() && t.is(t.columns[i], kNvGeomAttr)))
      has_long = has_long || db_mv_column_is_long(t.inst, types[size_t(i)]);
  NV_TRY(has_long ? nv_multirow_insert_temp(t, types) : nv_multirow_insert_cursor(t, types));
  NV_TRY(t.g({"END\n"}));
  return t.g({"END"});
}

int nv_delete_trigger(NvTrigger& t) {
  NV_TRY(nv_header(t, 1));
  NV_TRY(t.g({"IF @@rowcount = 0 RETURN\n"}));
  // A delete through the view removes no row from the table; it ends the current version. Earlier
  // versions have the same row id, so without the to-date test their recorded ends would be
  // overwritten too. No new ids are needed, so one joined UPDATE serves any number of rows.
  NV_TRY(t.g({"UPDATE ", t.business}));
  NV_TRY(t.g({" SET ", kNvToDate, " = GETUTCDATE() "}));
  NV_TRY(t.g({" FROM ", t.business, " , deleted", " WHERE ", t.business, ".", t.rowid, " = deleted.", t.rowid, " AND ",
              t.business, ".", kNvToDate, " = "}));
  NV_TRY(t.p({kNvOpenEnd, "\n"}));
  return t.g({"END"});
}

// A new current version of an updated row: its row id, a new archive object id, from now.
int nv_version_insert(NvTrigger& t, bool without_geomattr) {
  // The to-date is left out so that its default opens the version. Leaving out the geometry
  // attributes as well keeps the old CAD data from passing to the new version. Updating row id 7
  // with 31 granted adds the row (7, 31).
  auto in_list = [&](const VYRWCHAR* c) { return !t.is(c, kNvToDate) && !(without_geomattr && t.is(c, kNvGeomAttr)); };
  NV_TRY(t.g({"INSERT INTO ", t.business, " (\n"}));
  std::vector<int16_t> listed;
  for (int16_t i = 0; i < t.count; ++i)
    if (in_list(t.columns[i])) listed.push_back(i);
  for (size_t k = 0; k < listed.size(); ++k) {
    NV_TRY(t.g({t.columns[listed[k]]}));
    NV_TRY(t.g({k + 1 < listed.size() ? "," : ")\n"}));
  }
  NV_TRY(t.p({"        SELECT "}));
  for (size_t k = 0; k < listed.size(); ++k) {
    const VYRWCHAR* c = t.columns[listed[k]];
    if (k) NV_TRY(t.g({","}));
    if (t.is(c, kNvArchiveOid))
      NV_TRY(t.g({"@next_row_id"}));
    else if (t.is_rowid(c))
      NV_TRY(t.g({"@old_row_id"}));
    else if (t.is(c, kNvFromDate))
      NV_TRY(t.g({"GETUTCDATE() "}));
    else
      NV_TRY(t.g({"i.", c}));
  }
  // `inserted` holds all the updated rows while the cursor handles one at a time; without this
  // test each pass would insert them all.
  return t.g({"  FROM inserted i WHERE i.", t.rowid, " = @new_row_id\n\n"});
}

// The CAD rows of a shape that was not updated follow the new version.
int nv_cad_copy(NvTrigger& t, const char* in) {
  // The CAD rows are keyed by archive object id, not row id: those of @old_archive_oid are copied
  // under @next_row_id, and the old ones stay with the closed version.
  NV_TRY(t.g({in, "IF @old_spatial_column IS NOT NULL\n"}));
  NV_TRY(t.g({in, "BEGIN\n"}));
  NV_TRY(t.g({in, "  IF NOT UPDATE(", t.shape, ")\n"}));
  NV_TRY(t.g({in, "    INSERT INTO ", t.cad, " (GEOMETRY_ID, CAD, GEOMETRY_ARCHIVE_OID) SELECT @next_row_id, \n"}));
  NV_TRY(t.g({" CAD, GEOMETRY_ARCHIVE_OID FROM ", t.cad, " WHERE GEOMETRY_ID = @old_archive_oid\n"}));
  return t.g({in, "END\n"});
}

int nv_update_fetch(NvTrigger& t, const char* lead, const char* last) {
  // Used before the loop and at its end. The order of the variables must match the select list of
  // updt_cursor, which has the two shape columns just when there is a layer.
  NV_TRY(t.g({lead, last}));
  if (t.layer) {
    NV_TRY(t.g({", @new_spatial_column"}));
    NV_TRY(t.g({", @old_spatial_column"}));
  }
  return 0;
}

int nv_update_trigger(NvTrigger& t) {
  NV_TRY(nv_header(t, 2));
  NV_TRY(t.g({"IF @@rowcount = 0 RETURN\n"}));
  // Comes before any write. The cursor pairs `inserted` with `deleted` by row id, which works only
  // while that id stays the same.
  NV_TRY(db_mv_rowid_guard(t.s, t.rowid));
  for (const char* d : {"DECLARE @new_row_id INTEGER\n", "DECLARE @old_row_id INTEGER\n",
                        "DECLARE @old_archive_oid INTEGER\n", "DECLARE @next_row_id INTEGER\n",
                        "DECLARE @num_ids INTEGER\n"})
    NV_TRY(t.g({d}));
  NV_TRY(t.p({"DECLARE @return_row_id INTEGER\n"}));
  NV_TRY(t.p({"DECLARE @num_return_ids INTEGER\n"}));
  NV_TRY(db_mv_spatial_declarations(t.s, t.layer));
  // The business table is joined in for the old archive object id, which the view, and so
  // `deleted`, does not have. The filter on the open end keeps past versions with the same row id
  // out of the cursor.
  NV_TRY(t.g({"DECLARE updt_cursor CURSOR FOR SELECT i.", t.rowid, ",d.", t.rowid, ",b.", kNvArchiveOid}));
  if (t.layer) {
    NV_TRY(t.g({",i.", t.shape}));
    NV_TRY(t.g({",d.", t.shape, "\n"}));
  }
  NV_TRY(t.g({"  FROM inserted i INNER JOIN deleted d"}));
  NV_TRY(t.g({" ON i.", t.rowid, " = d.", t.rowid, "\n"}));
  NV_TRY(t.g({" INNER JOIN ", t.business, " b "}));
  NV_TRY(t.g({"ON d.", t.rowid, " = b.", t.rowid, "\n"}));
  NV_TRY(t.g({" WHERE b.", kNvToDate, " = ", kNvOpenEnd, "\n"}));
  NV_TRY(t.g({"OPEN updt_cursor\n"}));
  NV_TRY(nv_update_fetch(t, "FETCH NEXT FROM updt_cursor INTO @new_row_id, @old_row_id, ", "@old_archive_oid"));
  NV_TRY(t.g({"\nWHILE @@FETCH_STATUS = 0\n"}));
  NV_TRY(t.g({"BEGIN\n"}));
  NV_TRY(nv_allocate(t));
  // The current version closes now.
  NV_TRY(t.g({"    UPDATE ", t.business}));
  // Closing comes before the insert: the new version has the same row id and an open end, so in
  // the reverse order this UPDATE would close it at once.
  NV_TRY(t.g({" SET ", kNvToDate, " = GETUTCDATE() WHERE ", t.rowid, " = @old_row_id AND \n", "    ", kNvToDate, " = ",
              kNvOpenEnd, "\n", "    "}));
  if (t.cad_inline()) {
    // The CAD data follows the new version only while its shape stays.
    NV_TRY(t.g({"IF @old_spatial_column IS NOT NULL AND NOT UPDATE(", t.shape, ")\n  "}));
    NV_TRY(t.g({"    "}));
    // Each branch of this IF/ELSE holds one INSERT without BEGIN and END, so nv_version_insert
    // must go on writing exactly one statement; a second would cut the ELSE off from its IF.
    NV_TRY(nv_version_insert(t, false));
    NV_TRY(t.g({"    ", "ELSE\n  ", "    "}));
    NV_TRY(nv_version_insert(t, true));
  } else {
    NV_TRY(nv_version_insert(t, false));
  }
  if (t.cad_side_table()) NV_TRY(nv_cad_copy(t, "    "));
  NV_TRY(nv_update_fetch(t, "    FETCH NEXT FROM updt_cursor INTO @new_row_id, @old_row_id, ", "@old_archive_oid"));
  NV_TRY(t.g({"\nEND\n"}));
  NV_TRY(t.g({"CLOSE updt_cursor\n"}));
  NV_TRY(t.g({"DEALLOCATE updt_cursor\n"}));
  return t.g({"END"});
}

}  // namespace

int db_nv_archive_view_make_sql(DB_INSTANCE* inst, const DB_REGINFO* r, const VYRWCHAR* const* columns,
                                int16_t count, VYRWCHAR** text) {
  if (!inst || !r || !text || (count > 0 && !columns)) return QO_INVALID_POINTER;
  *text = nullptr;
  // Returns directly because the buffer is not started yet; from there on errors are carried in
  // `rc`, so that db_sql_string_free is reached.
  NV_TRY(nv_check_names(inst, r, nullptr, columns, count, true));
  SQL_STRING s;
  db_sql_text_start(&s);
  NvTrigger t{inst, r, nullptr, &s, columns, count};
  const Text owner = vyr::core::wstr(r->owner);
  int rc = t.g({"CREATE VIEW ", owner, ".", r->imv_view_name, " AS "});
  if (rc == 0) rc = t.p({"SELECT "});
  bool first = true;
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const VYRWCHAR* c = columns[i];
    // The view hides the three archiving columns, so `inserted` and `deleted` lack them in its
    // triggers, which make these values or read them from the table. OBJECTID, KWX_FROM_DATE, NAME
    // comes out as OBJECTID,NAME.
    if (t.is(c, kNvToDate) || t.is(c, kNvFromDate) || t.is(c, kNvArchiveOid)) continue;
    rc = first ? t.g({c}) : t.g({",", c});
    first = false;
  }
  if (rc == 0) rc = t.g({" FROM ", r->database_name, ".", owner, ".", r->table_name});
  if (rc == 0) rc = t.g({" WHERE ", kNvToDate, " = "});
  if (rc == 0) rc = t.p({"CONVERT(datetime2,'9999-12-31 23:59:59.0000000')"});
  if (rc == 0) rc = db_sql_text_take(&s, text);
  db_sql_string_free(&s);
  return rc;
}

int db_nv_archive_trigger_make_sql(DB_INSTANCE* inst, const DB_REGINFO* r, const QO_LAYER* layer,
                                   const VYRWCHAR* const* columns, int16_t count, int32_t kind, VYRWCHAR** text) {
  if (!inst || !r || !text || (count > 0 && !columns)) return QO_INVALID_POINTER;
  *text = nullptr;
  SQL_STRING s;
  db_sql_text_start(&s);
  int rc = 0;
  if (kind >= 0 && kind <= 2) {
    rc = nv_check_names(inst, r, layer, columns, count, true);
    NvTrigger t{inst, r, layer, &s, columns, count};
    t.owner = vyr::core::wstr(r->owner);
    t.rowid = vyr::core::wstr(r->rowid_column);
    t.business = db_make_table_name(r->database_name, t.owner, vyr::core::wstr(r->table_name));
    t.view = vyr::core::wstr(r->imv_view_name);
    t.temp = u"#temp" + vyr::core::widen(std::to_string(r->registration_id));
    if (layer) {
      t.shape = vyr::core::wstr(layer->spatial_column);
      t.cad = db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner);
    }
    if (rc == 0) rc = kind == 0 ? nv_insert_trigger(t) : kind == 1 ? nv_delete_trigger(t) : nv_update_trigger(t);
  }
  const int taken = db_sql_text_take(&s, text);
  // The text is taken after a failed write too, so the caller may get a partial one and must go by
  // the code; an error from the checks or the writing outranks one from the taking.
  return rc != 0 ? rc : taken;
}

#undef NV_TRY

}  // namespace vyr::sqlserver
