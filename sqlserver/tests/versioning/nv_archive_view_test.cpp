// The archive view of an in-place archiving table and its INSTEAD OF triggers: the view
// and the DELETE trigger golden, the INSERT trigger's two multi-row forms, the UPDATE
// trigger's layer variants, names that are no identifiers refused, and every text
// through the T-SQL grammar.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "archive_rows.h"
#include "catalog/mss_layer_flags.h"
#include "trigger_text.h"
#include "versioning/mss_nv_archive_view.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using vyr::sqlserver::DB_HAS_GEOM_COL_MASK;
using vyr::sqlserver::kLayerCad;

using msstest::N;
using msstest::Scripted;
using msstest::script_column_types_query;
using msstest::statements_of;
using U = std::u16string;

// Asks the archive view and trigger generators for DDL built from a registration, a column list
// and an optional layer, and compares the text with whole literals or with fragments. The fixture
// holds those inputs; a test calls open_ready, changes what its case needs, then goes through
// view() or trigger(), which copy the returned text into a std::string and free it. Trigger kinds
// 0, 1 and 2 are INSERT, DELETE and UPDATE. The tests that expect an INSERT trigger script the
// column types first, since its text declares variables or a temporary table of those types.
constexpr int32_t kLayerBinary = 0x1000000;

class MssNvArchiveView : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    reg_ = msstest::parcels_registration();
    reg_.object_flags = DB_REG_ARCHIVING;
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_EVW");
    // The layer id ends up in the name of the CAD side table, so 3 here gives the VYR_GEOMETRY3
    // expected in the UPDATE cases.
    layer_.layer_id = 3;
    vyr::core::wcopy(layer_.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(layer_.owner, QO_LAYER_NAME_LEN, u"gis");
    vyr::core::wcopy(layer_.table_name, QO_LAYER_TABLE_LEN, u"parcels");
    vyr::core::wcopy(layer_.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  // The environment belongs to the whole process, so a setting left behind would change the layout
  // of texts in later tests. Clearing it here also covers a test that an ASSERT ended early.
  void TearDown() override {
    unsetenv("VYRPRETTYSQL");
    Scripted::TearDown();
  }
  // The pointers borrow the strings in columns_ and hold only until that list changes, so view()
  // and trigger() build them anew for each call.
  std::vector<const VYRWCHAR*> ptrs() {
    std::vector<const VYRWCHAR*> p;
    for (const U& c : columns_) p.push_back(c.c_str());
    return p;
  }
  // A null text and an empty one both come back as "", so callers tell a refusal by rc. Unlike
  // trigger(), this runs no grammar check; the caller does that itself.
  std::string view(int* rc) {
    VYRWCHAR* t = nullptr;
    std::vector<const VYRWCHAR*> p = ptrs();
    *rc = vyr::sqlserver::db_nv_archive_view_make_sql(inst_, &reg_, p.data(), int16_t(p.size()), &t);
    std::string out = t ? N(t) : "";
    std::free(t);
    return out;
  }
  // The trigger text of a kind; a written text goes through the grammar as one statement.
  std::string trigger(int32_t kind, const QO_LAYER* layer, int* rc) {
    VYRWCHAR* t = nullptr;
    std::vector<const VYRWCHAR*> p = ptrs();
    *rc = vyr::sqlserver::db_nv_archive_trigger_make_sql(inst_, &reg_, layer, p.data(), int16_t(p.size()), kind, &t);
    EXPECT_NE(t, nullptr) << "the trigger text is handed back in every case";
    std::string out = t ? N(t) : "";
    std::free(t);
    // A refused name or an unknown kind gives an empty text, which has no statement to parse.
    if (*rc == 0 && !out.empty()) {
      std::string why;
      EXPECT_TRUE(msstest::tsql_grammar_accepts(statements_of(out), dir_, &why)) << why << "\n" << out;
    }
    return out;
  }
  // The business table's types of the columns in columns_ (NAME's type given).
  void script_types(const char* name_type = "nvarchar", const char* name_length = "100") {
    script_column_types_query(odbc_);
    // The type query binds the table name first and the owner second, then expects one row for
    // each column, the archive columns included.
    odbc_.binds({"parcels", "gis"});
    for (const U& c : columns_) {
      const std::string n = vyr::core::narrow(c.c_str());
      // The length is in bytes and nvarchar takes two for a character, so the default 100 appears
      // as nvarchar(50) in the INSERT trigger's @col2.
      if (n == "NAME")
        odbc_.row({"NAME", name_type, name_length, "0", "0"});
      else if (n == "SHAPE")
        odbc_.row({"SHAPE", "geometry", "-1", "0", "0"});
      else if (n == "KWX_GEOMATTR_DATA")
        odbc_.row({"KWX_GEOMATTR_DATA", "varbinary", "-1", "0", "0"});
      else if (n == "KWX_FROM_DATE" || n == "KWX_TO_DATE")
        odbc_.row({n.c_str(), "datetime2", "8", "27", "7"});
      else
        odbc_.row({n.c_str(), "int", "4", "10", "0"});
    }
  }
  DB_REGINFO reg_{};
  QO_LAYER layer_{};
  // The three archive columns are passed in like the others; leaving them out of the view and
  // filling them in the triggers is the generator's work.
  std::vector<U> columns_{u"OBJECTID", u"NAME", u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"};
};

// The view selects the columns but the three archive ones, of the current versions only;
// under VYRPRETTYSQL only line ends change.
TEST_F(MssNvArchiveView, ViewShowsCurrentVersionsWithoutArchiveColumns) {
  open_ready();
  int rc = 0;
  const std::string text = view(&rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(text,
            "CREATE VIEW gis.parcels_EVW AS SELECT OBJECTID,NAME FROM gisdb.gis.parcels WHERE KWX_TO_DATE = "
            "CONVERT(datetime2,'9999-12-31 23:59:59.0000000')");
  setenv("VYRPRETTYSQL", "1", 1);
  std::string pretty = view(&rc);
  ASSERT_EQ(rc, 0);
  // Without this check the comparison below would also pass if the variable had no effect at all.
  EXPECT_NE(pretty, text);
  // Line ends are dropped with no blank put in their place, so the pretty layout may neither
  // swallow a blank at a line end nor add indentation.
  std::string flat;
  for (char c : pretty)
    if (c != '\n') flat += c;
  EXPECT_EQ(flat, text);
  std::string why;
  EXPECT_TRUE(msstest::tsql_grammar_accepts(text + "\n", dir_, &why)) << why;
}

// A delete closes the current version of each deleted row now (UTC); nothing goes.
TEST_F(MssNvArchiveView, DeleteTriggerClosesTheCurrentVersion) {
  open_ready();
  int rc = 0;
  // @@rowcount is tested first because later statements reset it. The row id alone would not do in
  // the WHERE: closed versions share it, and their end dates must stay. The literal is the same
  // moment as the one in the view, 9999-12-31 23:59:59, only written differently, so a version the
  // view shows is one the trigger can close.
  EXPECT_EQ(trigger(1, nullptr, &rc),
            "CREATE TRIGGER gis.NVV7_DELETE  ON gisdb.gis.parcels_EVW INSTEAD OF DELETE AS \n"
            "BEGIN\n"
            "IF @@rowcount = 0 RETURN\n"
            "UPDATE gisdb.gis.parcels SET KWX_TO_DATE = GETUTCDATE()  FROM gisdb.gis.parcels , deleted WHERE "
            "gisdb.gis.parcels.OBJECTID = deleted.OBJECTID AND gisdb.gis.parcels.KWX_TO_DATE = "
            "CONVERT(datetime2,'12-31-9999 23:59:59.000')\n"
            "END");
  EXPECT_EQ(rc, 0);
}

// One id is asked for, but the procedure may reserve a longer run, and the surplus is handed back.
// With @next_row_id 100 and @num_ids 4, the row takes 100, and the return call gets start 101 and
// count 3. The indentation fits both the one-row branch and the cursor loop.
constexpr const char* kAllocation =
    "    EXECUTE gisdb.gis.i7_get_ids 2, 1, @next_row_id OUTPUT, @num_ids OUTPUT\n"
    "    IF @num_ids > 1\n"
    "    BEGIN\n"
    "      SET @return_row_id = @next_row_id + 1\n"
    "      SET @num_return_ids = @num_ids - 1\n"
    "      EXECUTE gisdb.gis.i7_return_ids 2, @return_row_id, @num_return_ids\n"
    "    END\n";

// The INSERT trigger: one row keeps a given row id and takes a new archive object id (a
// given id may be one an update's version holds already), or takes one new id for both;
// many rows go through a cursor of variables, the archive columns left out of the FETCH
// list.
TEST_F(MssNvArchiveView, InsertTriggerThroughCursor) {
  open_ready();
  script_types();
  int rc = 0;
  const std::string text = trigger(0, nullptr, &rc);
  ASSERT_EQ(rc, 0);
  // @@rowcount is copied into @rowcount at once, since the SET itself resets it and the trigger
  // needs the count twice: to leave on zero and to choose between the branches. In the cursor
  // branch @col1 only takes up the fetched row id; VALUES uses @next_row_id for both the row id
  // and the archive object id, so the allocation has to run inside the loop, before each INSERT.
  EXPECT_EQ(text, std::string("CREATE TRIGGER gis.NVV7_INSERT ON gisdb.gis.parcels_EVW INSTEAD OF INSERT AS \n"
                              "BEGIN\n"
                              "DECLARE @rowcount INTEGER\n"
                              "SET @rowcount = @@rowcount\n"
                              "IF @rowcount = 0 RETURN\n"
                              "DECLARE @next_row_id INTEGER\n"
                              "DECLARE @num_ids INTEGER\n"
                              "DECLARE @return_row_id INTEGER\n"
                              "DECLARE @num_return_ids INTEGER\n"
                              "DECLARE @archive_oid INTEGER\n"
                              "IF @rowcount = 1\n"
                              "BEGIN\n"
                              "  SELECT @next_row_id = OBJECTID FROM inserted\n"
                              "  IF (@next_row_id IS NULL)\n"
                              "  BEGIN\n") +
                      kAllocation +
                      "    SET @archive_oid = @next_row_id\n"
                      "  END\n"
                      "  ELSE\n"
                      "  BEGIN\n"
                      "    EXECUTE gisdb.gis.i7_get_ids 2, 1, @archive_oid OUTPUT, @num_ids OUTPUT\n"
                      "    IF @num_ids > 1\n"
                      "    BEGIN\n"
                      "      SET @return_row_id = @archive_oid + 1\n"
                      "      SET @num_return_ids = @num_ids - 1\n"
                      "      EXECUTE gisdb.gis.i7_return_ids 2, @return_row_id, @num_return_ids\n"
                      "    END\n"
                      "  END\n\n"
                      "  INSERT INTO gisdb.gis.parcels\n"
                      "  (OBJECTID,NAME,KWX_FROM_DATE,KWX_ARCHIVE_OID)\n"
                      "  SELECT \n"
                      "  @next_row_id,i.NAME,GETUTCDATE() ,@archive_oid  FROM inserted i\n"
                      "END\n"
                      "ELSE\n"
                      "BEGIN\n"
                      "  --Multi-row insert, need to cursor through the changes.\n"
                      "  DECLARE ins_cursor CURSOR FOR\n"
                      "  SELECT OBJECTID,NAME\n"
                      "  FROM inserted\n"
                      "  DECLARE @col1 int\n"
                      "  DECLARE @col2 nvarchar(50) \n"
                      "  OPEN ins_cursor\n"
                      "  FETCH NEXT FROM ins_cursor INTO @col1,@col2\n"
                      "  WHILE @@FETCH_STATUS = 0\n"
                      "  BEGIN\n" +
                      kAllocation +
                      "    INSERT INTO gisdb.gis.parcels\n"
                      "      (OBJECTID,NAME,KWX_FROM_DATE,KWX_ARCHIVE_OID)\n"
                      "    VALUES (@next_row_id,@col2,GETUTCDATE() ,@next_row_id )\n"
                      "\n"
                      "    FETCH NEXT FROM ins_cursor INTO @col1,@col2\n"
                      "  END\n"
                      "  CLOSE ins_cursor\n"
                      "  DEALLOCATE ins_cursor\n"
                      "END\n"
                      "END");
  // The table and owner reach the type query as bound parameters, not as part of its text.
  EXPECT_EQ(msstest::bound_values(odbc_).back(), "1=parcels;2=gis;");
}

// A long column makes the multi-row insert go through #temp<n>: every row a new id that
// is its archive object id too, one moment for all. CAD data in the row is not copied.
TEST_F(MssNvArchiveView, InsertTriggerThroughTemporaryTable) {
  open_ready();
  columns_ = {u"OBJECTID", u"NAME", u"SHAPE", u"KWX_GEOMATTR_DATA", u"KWX_FROM_DATE", u"KWX_TO_DATE",
              u"KWX_ARCHIVE_OID"};
  layer_.eflags = QO_STORAGE_GEOMETRY_TYPE | kLayerCad;
  // This mask bit says the CAD data sits in a column of the row; the UPDATE case without it
  // expects the side table instead.
  layer_.layer_mask = DB_HAS_GEOM_COL_MASK;
  // T-SQL allows no local variable of type ntext, so NAME could not pass through a @col2 as it
  // does in the cursor form.
  script_types("ntext", "16");
  int rc = 0;
  const std::string text = trigger(0, &layer_, &rc);
  ASSERT_EQ(rc, 0);
  // Only the presence of the pieces is checked, not their order. The rows are first copied with
  // the given OBJECTID standing in KWX_ARCHIVE_OID as well; the cursor then overwrites both with a
  // new id, row by row, and one INSERT moves them all to the business table. @moment is read once,
  // before the copy, so the rows share one from date. The last piece is the column list of the
  // one-row branch.
  for (const char* piece :
       {"DECLARE @moment DATETIME2\nSET @moment = GETUTCDATE()\n\n",
        "CREATE TABLE #temp7(\nOBJECTID int\n,NAME ntext\n,SHAPE geometry\n,KWX_FROM_DATE datetime2\n,"
        "KWX_ARCHIVE_OID int\n)\n",
        "INSERT INTO #temp7(\nOBJECTID,NAME,SHAPE,KWX_FROM_DATE,KWX_ARCHIVE_OID) SELECT \n"
        "OBJECTID,NAME,SHAPE,@moment,OBJECTID FROM inserted\n",
        "DECLARE ins_cursor CURSOR FOR SELECT KWX_ARCHIVE_OID FROM #temp7 FOR UPDATE OF OBJECTID,KWX_ARCHIVE_OID\n",
        "  UPDATE #temp7 SET OBJECTID = @next_row_id,KWX_ARCHIVE_OID = @next_row_id WHERE CURRENT OF ins_cursor\n",
        "INSERT INTO gisdb.gis.parcels(\nOBJECTID,NAME,SHAPE,KWX_FROM_DATE,KWX_ARCHIVE_OID) SELECT \n"
        "t.OBJECTID,t.NAME,t.SHAPE,t.KWX_FROM_DATE,t.KWX_ARCHIVE_OID FROM #temp7 t \n",
        "CLOSE ins_cursor\nDEALLOCATE ins_cursor\nDROP TABLE #temp7\nEND\nEND",
        "  (OBJECTID,NAME,SHAPE,KWX_FROM_DATE,KWX_ARCHIVE_OID)\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n----\n" << text;
  EXPECT_EQ(text.find("KWX_GEOMATTR_DATA"), std::string::npos);
}

// The UPDATE trigger closes the current version and inserts the new one with the same
// row id and a new archive object id; the layer kinds add their spatial variables, the
// CAD branch or the CAD side-table copy.
TEST_F(MssNvArchiveView, UpdateTriggerByLayerKind) {
  open_ready();
  // Closing comes before the insert so that this UPDATE cannot touch the new version, which
  // carries the same row id. The four blanks at the end belong to the line on which the INSERT or
  // IF follows.
  const std::string close_current =
      "    UPDATE gisdb.gis.parcels SET KWX_TO_DATE = GETUTCDATE() WHERE OBJECTID = @old_row_id AND \n"
      "    KWX_TO_DATE = CONVERT(datetime2,'12-31-9999 23:59:59.000')\n    ";
  const std::string guard = "    RAISERROR ('Attempted update of VYR row id column.',16,-1)\n";
  // Each text must hold all of present and none of absent. UPDATE(SHAPE) is true when the
  // statement assigns SHAPE, so CAD data is carried over only while the shape stays as it was: in
  // the row by listing KWX_GEOMATTR_DATA in the INSERT, in the side table by copying the entry of
  // @old_archive_oid under @next_row_id.
  struct Case {
    const char* name;
    int32_t eflags, mask;
    bool layer, geomattr;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"plain table", 0, 0, false, false,
       {"DECLARE updt_cursor CURSOR FOR SELECT i.OBJECTID,d.OBJECTID,b.KWX_ARCHIVE_OID  FROM inserted i INNER JOIN "
        "deleted d ON i.OBJECTID = d.OBJECTID\n INNER JOIN gisdb.gis.parcels b ON d.OBJECTID = b.OBJECTID\n WHERE "
        "b.KWX_TO_DATE = CONVERT(datetime2,'12-31-9999 23:59:59.000')\n",
        "FETCH NEXT FROM updt_cursor INTO @new_row_id, @old_row_id, @old_archive_oid\nWHILE @@FETCH_STATUS = 0\n",
        close_current +
            "INSERT INTO gisdb.gis.parcels (\nOBJECTID,NAME,KWX_FROM_DATE,KWX_ARCHIVE_OID)\n"
            "        SELECT @old_row_id,i.NAME,GETUTCDATE() ,@next_row_id  FROM inserted i WHERE i.OBJECTID = "
            "@new_row_id\n\n"
            "    FETCH NEXT FROM updt_cursor INTO @new_row_id, @old_row_id, @old_archive_oid\nEND\n"
            "CLOSE updt_cursor\nDEALLOCATE updt_cursor\nEND",
        guard},
       {"spatial_column", "VYR_GEOMETRY"}},
      {"binary layer", kLayerBinary, 0, true, false,
       {"DECLARE @old_spatial_column INTEGER\nDECLARE @new_spatial_column INTEGER\n",
        ",i.SHAPE,d.SHAPE\n  FROM inserted i",
        "INTO @new_row_id, @old_row_id, @old_archive_oid, @new_spatial_column, @old_spatial_column\nWHILE",
        "SELECT @old_row_id,i.NAME,i.SHAPE,GETUTCDATE() ,@next_row_id "},
       {"VYR_GEOMETRY", "IF @old_spatial_column IS NOT NULL"}},
      {"geometry, CAD in the row", QO_STORAGE_GEOMETRY_TYPE | kLayerCad, DB_HAS_GEOM_COL_MASK, true, true,
       {"DECLARE @new_spatial_column geometry\nDECLARE @old_spatial_column geometry\n",
        close_current + "IF @old_spatial_column IS NOT NULL AND NOT UPDATE(SHAPE)\n      INSERT INTO "
                        "gisdb.gis.parcels (\nOBJECTID,NAME,SHAPE,KWX_GEOMATTR_DATA,KWX_FROM_DATE,KWX_ARCHIVE_OID)\n",
        "\n\n    ELSE\n      INSERT INTO gisdb.gis.parcels (\nOBJECTID,NAME,SHAPE,KWX_FROM_DATE,KWX_ARCHIVE_OID)\n"},
       {"VYR_GEOMETRY"}},
      {"geometry, CAD side table", QO_STORAGE_GEOMETRY_TYPE | kLayerCad, 0, true, true,
       {"    IF @old_spatial_column IS NOT NULL\n    BEGIN\n      IF NOT UPDATE(SHAPE)\n"
        "        INSERT INTO gisdb.gis.VYR_GEOMETRY3 (GEOMETRY_ID, CAD, GEOMETRY_ARCHIVE_OID) SELECT @next_row_id, \n"
        " CAD, GEOMETRY_ARCHIVE_OID FROM gisdb.gis.VYR_GEOMETRY3 WHERE GEOMETRY_ID = @old_archive_oid\n    END\n"},
       {"AND NOT UPDATE(SHAPE)"}},
  };
  for (const Case& c : cases) {
    columns_ = {u"OBJECTID", u"NAME", u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"};
    if (c.layer) columns_.insert(columns_.begin() + 2, u"SHAPE");
    // Index 3 is right only after SHAPE went in at index 2, so a case with geomattr must set layer
    // too. The list is then OBJECTID, NAME, SHAPE, KWX_GEOMATTR_DATA and the archive columns, the
    // order the expected INSERT lists have.
    if (c.geomattr) columns_.insert(columns_.begin() + 3, u"KWX_GEOMATTR_DATA");
    layer_.eflags = c.eflags;
    layer_.layer_mask = c.mask;
    int rc = 0;
    const std::string text = trigger(2, c.layer ? &layer_ : nullptr, &rc);
    ASSERT_EQ(rc, 0) << c.name;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("CREATE TRIGGER gis.NVV7_UPDATE  ON gisdb.gis.parcels_EVW INSTEAD OF UPDATE AS \n", 0), 0u)
        << c.name;
    for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.name << ": " << p << "\n" << text;
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": " << a;
  }
}

// Names go into DDL: one that is no identifier is refused before anything is written;
// another kind writes nothing.
TEST_F(MssNvArchiveView, NamesThatAreNoIdentifiersAreRefused) {
  open_ready();
  struct Case {
    const char* what;
    // Each function spoils one name and leaves the rest valid, so a refusal can only come from
    // that name.
    void (*spoil)(DB_REGINFO*, std::vector<U>*, QO_LAYER*);
  } cases[] = {
      {"owner", [](DB_REGINFO* r, std::vector<U>*, QO_LAYER*) { vyr::core::wcopy(r->owner, DB_REGINFO_NAME_LEN, u"gis]x"); }},
      {"table", [](DB_REGINFO* r, std::vector<U>*, QO_LAYER*) {
         vyr::core::wcopy(r->table_name, DB_REGINFO_TABLE_LEN, u"parcels;DROP TABLE x");
       }},
      {"view", [](DB_REGINFO* r, std::vector<U>*, QO_LAYER*) {
         // Two hyphens start a T-SQL comment, which would cut off the rest of the line.
         vyr::core::wcopy(r->imv_view_name, DB_REGINFO_TABLE_LEN, u"v--x");
       }},
      {"row id", [](DB_REGINFO* r, std::vector<U>*, QO_LAYER*) { vyr::core::wcopy(r->rowid_column, DB_REGINFO_NAME_LEN, u"a.b"); }},
      {"column", [](DB_REGINFO*, std::vector<U>* c, QO_LAYER*) { (*c)[1] = u"NAME) x"; }},
      {"shape", [](DB_REGINFO*, std::vector<U>*, QO_LAYER* l) { vyr::core::wcopy(l->spatial_column, QO_LAYER_NAME_LEN, u"S'"); }},
  };
  for (const Case& c : cases) {
    reg_ = msstest::parcels_registration();
    vyr::core::wcopy(reg_.imv_view_name, DB_REGINFO_TABLE_LEN, u"parcels_EVW");
    columns_ = {u"OBJECTID", u"NAME", u"KWX_FROM_DATE", u"KWX_TO_DATE", u"KWX_ARCHIVE_OID"};
    // A copy is spoiled, so layer_ stays valid for the cases that follow.
    QO_LAYER layer = layer_;
    c.spoil(&reg_, &columns_, &layer);
    int rc = 0;
    // The view generator takes no layer and so cannot see a bad shape name.
    if (std::string(c.what) != "shape") {
      EXPECT_EQ(view(&rc), "") << c.what;
      EXPECT_EQ(rc, QO_INVALID_NAME) << c.what;
    }
    // All kinds must refuse, even DELETE, whose text names neither the shape nor the ordinary
    // columns.
    for (int32_t kind : {0, 1, 2}) {
      EXPECT_EQ(trigger(kind, &layer, &rc), "") << c.what;
      EXPECT_EQ(rc, QO_INVALID_NAME) << c.what << " kind " << kind;
    }
  }
  // Starting at 1 shows that the call itself sets rc to 0. The last case above spoiled only its
  // layer copy, so reg_ and columns_ are valid here and the empty text is due to kind 3. A case
  // added at the end that spoils either of them would break this.
  int rc = 1;
  EXPECT_EQ(trigger(3, nullptr, &rc), "");
  EXPECT_EQ(rc, 0);
}

// Run as DDL, each trigger reaches the grammar as the driver's log holds it: one line,
// its statements one after another without semicolons, its line comment kept as a
// block comment. The fixture's end checks the texts seen; a body that does not part
// into its statements there fails it.
TEST_F(MssNvArchiveView, TriggersRunAsDdlParseAsTheDriverLogsThem) {
  open_ready();
  script_types();
  std::vector<std::string> texts;
  // All texts are built before the first one runs, which keeps the type query apart from the DDL
  // statements expected below.
  for (int32_t kind : {0, 2, 1}) {
    int rc = 0;
    texts.push_back(trigger(kind, nullptr, &rc));
    ASSERT_EQ(rc, 0) << kind;
  }
  for (const std::string& text : texts) {
    // The statement has to be announced to the scripted driver before the cursor runs it.
    odbc_.expect(text.c_str());
    vyr::odbc::CliCursor cursor;
    EXPECT_EQ(cursor.prepareAndExecute(inst_, nullptr, msstest::W(text), 1), 0) << odbc_.faults();
  }
  const std::string seen = odbc_.seen_statements();
  // The comment comes from the cursor branch of the INSERT trigger; the check for hyphens covers
  // the log of all three.
  EXPECT_NE(seen.find("/*Multi-row insert, need to cursor through the changes.*/"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("--"), std::string::npos) << "a line comment would hide the rest of the line";
}

}  // namespace
