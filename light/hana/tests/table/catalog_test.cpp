// The table catalogue over the scripted driver: the statements sent to HANA's catalogue
// views, the rows they answer turned into listings, index descriptions, owners, view
// texts and privilege masks, and every refusal.
#include <cstdlib>
#include <string>
#include <vector>

#include "../hn_scripted.h"

namespace {

using hntest::N;

// The adjacent literals join into one string, so their runs of blanks are part of the statement.
// Tables and views come from the two halves of a UNION, each leaving out system schemas and names
// that contain a dot. A listing entry is the schema, a dot and the name, which a dotted name would
// make ambiguous.
constexpr const char* kTableList =
    " SELECT DISTINCT t.schema_name, t.table_name  FROM public.tables t  WHERE (t.schema_name NOT LIKE '_SYS%' AND  "
    "      t.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN',        'SAP_REST_API', "
    "'HANA_XS_BASE') AND t.table_name NOT LIKE '%.%')  UNION  SELECT DISTINCT v.schema_name, v.view_name  FROM "
    "public.views v  WHERE (v.schema_name NOT LIKE '_SYS%' AND         v.schema_name  NOT IN ('SYS', 'SAP_XS_LM', "
    "'UIS', 'SAP_HANA_ADMIN',         'SAP_REST_API', 'HANA_XS_BASE') AND v.view_name NOT LIKE '%.%')";
// The outer join keeps a table without an ST_ column as one row whose column and type are null,
// while a table with two such columns gives two rows. The text stops after the join, so that a
// filter on column_name or a bare ORDER BY can be appended.
constexpr const char* kSpatialList =
    " SELECT vt1.schema_name, vt1.table_name, vt2.column_name, vt2.data_type_name  FROM ( (SELECT DISTINCT "
    "t.schema_name, t.table_name          FROM public.tables t          WHERE (t.schema_name NOT LIKE '_SYS%' AND  "
    "               t.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN', 'SAP_REST_API', "
    "'HANA_XS_BASE') AND                 t.table_name NOT LIKE '%.%')          UNION          SELECT DISTINCT "
    "v.schema_name, v.view_name          FROM public.views v          WHERE (v.schema_name NOT LIKE '_SYS%' AND    "
    "             v.schema_name  NOT IN ('SYS', 'SAP_XS_LM', 'UIS', 'SAP_HANA_ADMIN', 'SAP_REST_API', "
    "'HANA_XS_BASE') AND                 v.view_name NOT LIKE '%.%'))          AS vt1         LEFT OUTER JOIN     "
    "    (SELECT DISTINCT tc.schema_name, tc.table_name, tc.column_name, tc.data_type_name          FROM "
    "public.table_columns tc          WHERE (tc.data_type_name LIKE 'ST_%')          UNION          SELECT "
    "DISTINCT vc.schema_name, vc.view_name, vc.column_name, vc.data_type_name          FROM public.view_columns vc "
    "         WHERE (vc.data_type_name LIKE 'ST_%'))          AS vt2         ON ( vt1.schema_name = vt2.schema_name "
    "AND              vt1.table_name = vt2.table_name ) ) ";
// One row comes back per index column. The COALESCE gives every unnamed index the same name, so
// only index_oid can tell them apart, and the ORDER BY keeps the rows of one index together in key
// order.
constexpr const char* kIndexSql =
    " SELECT    index_oid,   COALESCE(index_name,'(Unnamed Index)') AS idx_name ,   column_name,   constraint,    "
    "ascending_order  FROM index_columns  WHERE schema_name = ? AND        table_name = ?  ORDER BY "
    "index_oid,position ";
constexpr const char* kOwnerSql = " SELECT owner_name FROM   ownership  WHERE  schema_name = ? AND object_name = ?";
constexpr const char* kViewSql = " SELECT definition FROM views  WHERE schema_name = ? AND view_name = ?";
// Each right adds its own bit: SELECT 2, UPDATE 4, INSERT 8, DELETE 16. MAX instead of a sum
// counts a right once even when several grantors gave it. As an aggregate it answers one row even
// when no grant matches, and the mask is then null. The WHERE clause is appended by the test.
constexpr const char* kMaskHead =
    " SELECT MAX (CASE privilege WHEN 'SELECT' THEN 2 ELSE 0 END) +        MAX (CASE privilege WHEN 'INSERT' THEN 8 "
    "ELSE 0 END) +        MAX (CASE privilege WHEN 'UPDATE' THEN 4 ELSE 0 END) +        MAX (CASE privilege WHEN "
    "'DELETE' THEN 16 ELSE 0 END) AS mask  FROM   PUBLIC.GRANTED_PRIVILEGES ";

class HnCatalog : public hntest::Scripted {
 protected:
  // Length of the driver's parameter log at the last call of new_params, and so the offset where
  // the unread part begins.
  size_t params_before_ = 0;
  // The parameters the driver received since the last call of this.
  std::string new_params() {
    // The log must not become shorter between two calls: substr throws std::out_of_range when the
    // offset lies past the end.
    std::string all = odbc_.params_log();
    std::string out = all.substr(params_before_);
    params_before_ = all.size();
    return out;
  }
};

// Takes ownership of a returned list: each string is copied and freed, then the array itself, so
// the caller must not touch the list afterwards. A null entry is kept as "<null>", which lets a
// test tell a missing column from an empty name.
std::vector<std::string> take(int32_t count, VYRWCHAR** list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(list[i] ? N(list[i]) : "<null>");
    std::free(list[i]);
  }
  // Also reached with a count of 0; freeing a null list does nothing.
  std::free(list);
  return out;
}

TEST_F(HnCatalog, TableListSendsOnePercentPerPattern) {
  open_ready();
  odbc_.expect(kTableList);
  odbc_.row({"EDITOR1", "PARCELS"});
  odbc_.row({"EDITOR1", "ROADS_V"});
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_table_list(inst_, 0, nullptr, &count, &names), 0);
  EXPECT_EQ(take(count, names), (std::vector<std::string>{"EDITOR1.PARCELS", "EDITOR1.ROADS_V"}));

  // The count is still 2 and names still holds the freed pointer of the first call, so the 0 and
  // the null checked below must have been written by the failing call.
  odbc_.expect(kTableList);
  odbc_.fail("HY000", 258, "insufficient privilege");
  EXPECT_EQ(DB_table_list(inst_, 0, nullptr, &count, &names), QO_DB_IO_ERROR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
}

// One row per spatial column, the kind from the column's type name; a table without
// one has no column and kind -1. The flags choose the suffix.
TEST_F(HnCatalog, SpatialListingOneRowPerColumn) {
  open_ready();
  struct Case {
    int32_t flags;
    const char* suffix;
  };
  // Bit 0x8 asks for tables with a spatial column and 0x4 for those without. Both together need no
  // filter, and 0x28 shows that 0x20 beside 0x8 lifts the filter as well.
  const Case cases[] = {
      {0x8, " WHERE column_name IS NOT NULL  ORDER BY 1,2,3 "},
      {0x4, " WHERE column_name IS NULL  ORDER BY 1,2,3 "},
      {0xC, " ORDER BY 1,2,3 "},
      {0x28, " ORDER BY 1,2,3 "},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    odbc_.info(18, "2.00.045.00");
    odbc_.expect((std::string(kSpatialList) + c.suffix).c_str());
    // The scripted rows are the same for each case, whatever the WHERE clause says; what tells the
    // cases apart is the expected statement. The lower-case st_point shows that the type name is
    // matched without regard to case.
    odbc_.row({"EDITOR1", "PLACES", "HOME", "ST_POINT"});
    odbc_.row({"EDITOR1", "PLACES", "WORK", "st_point"});
    odbc_.row({"EDITOR1", "ARCS", "ARC", "ST_CIRCULARSTRING"});
    odbc_.row({"EDITOR1", "PLAIN", nullptr, nullptr});
    int32_t count = 0;
    VYRWCHAR **names = nullptr, **columns = nullptr;
    int32_t* kinds = nullptr;
    ASSERT_EQ(DB_table_list_tables(inst_, c.flags, &count, &names, &columns, &kinds), 0) << c.flags;
    ASSERT_EQ(count, 4);
    // The three arrays run in parallel, one entry per row. ST_POINT gives 12 in either case,
    // ST_CIRCULARSTRING gives 0, and only the row without a column gives -1.
    EXPECT_EQ((std::vector<int32_t>(kinds, kinds + 4)), (std::vector<int32_t>{12, 12, 0, -1}));
    std::free(kinds);
    EXPECT_EQ(take(count, columns), (std::vector<std::string>{"HOME", "WORK", "ARC", "<null>"}));
    EXPECT_EQ(take(count, names),
              (std::vector<std::string>{"EDITOR1.PLACES", "EDITOR1.PLACES", "EDITOR1.ARCS", "EDITOR1.PLAIN"}));
  }
  // Neither tables with nor without spatial columns asked for: nothing is read.
  int32_t count = 7;
  VYRWCHAR **names = nullptr, **columns = nullptr;
  int32_t* kinds = nullptr;
  // 0x1 holds neither 0x4 nor 0x8. The call still succeeds and replaces the 7 in count with 0, and
  // no statement is scripted for it.
  EXPECT_EQ(DB_table_list_tables(inst_, 0x1, &count, &names, &columns, &kinds), 0);
  EXPECT_EQ(count, 0);
}

// The names of one index are a single block of fixed-width rows, so one free releases them all.
// The comma joins both frees into the loop body; the descriptor array must go last because the
// loop reads the pointers from it.
void free_indexes(int32_t count, DB_INDEX_DESC* d) {
  for (int32_t i = 0; i < count; ++i) std::free(d[i].column_names), std::free(d[i].sort_orders);
  std::free(d);
}

// Rows come grouped by the index's id and ordered by position: two unnamed indexes stay
// two records, a composite index keeps its order, the ascending flag is read per column
// and the constraint decides uniqueness.
TEST_F(HnCatalog, IndexesByIdWithTheirColumnOrder) {
  open_ready();
  // Discards whatever was logged while the session was opened, so that the next call returns this
  // test's parameters alone.
  new_params();
  odbc_.expect(kIndexSql);
  // The call below passes only "parcels": the schema is filled in from the session's user and the
  // unquoted name is put in upper case before both are bound.
  odbc_.binds({"EDITOR1", "PARCELS"});
  // Five rows make four records. 102 and 103 share a name but not an id, and the two rows of 104
  // become one record with the columns AREA, NAME and the orders 1, 0. PRIMARY KEY and
  // NOT_NULL_UNIQUE give unique 1, a null constraint gives 0.
  odbc_.row({"101", "PARCELS_PK", "ID", "PRIMARY KEY", "TRUE"});
  odbc_.row({"102", "(Unnamed Index)", "CODE", "NOT_NULL_UNIQUE", "TRUE"});
  odbc_.row({"103", "(Unnamed Index)", "ZONE", nullptr, "TRUE"});
  odbc_.row({"104", "BY_AREA", "AREA", nullptr, "TRUE"});
  odbc_.row({"104", "BY_AREA", "NAME", nullptr, "FALSE"});
  int32_t count = 0;
  DB_INDEX_DESC* d = nullptr;
  ASSERT_EQ(DB_table_describe_indexes(inst_, u"parcels", &count, &d), 0);
  EXPECT_EQ(new_params(), "1=EDITOR1;2=PARCELS;\n");
  ASSERT_EQ(count, 4);
  struct Want {
    const char* name;
    int32_t unique;
    std::vector<std::string> columns;
    std::vector<int32_t> orders;
  };
  const Want want[] = {
      {"PARCELS_PK", 1, {"ID"}, {1}},
      {"(Unnamed Index)", 1, {"CODE"}, {1}},
      {"(Unnamed Index)", 0, {"ZONE"}, {1}},
      {"BY_AREA", 0, {"AREA", "NAME"}, {1, 0}},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(N(d[i].index_name), want[i].name) << i;
    EXPECT_EQ(d[i].unique, want[i].unique) << i;
    // This has to be an ASSERT: with a wrong count the loop below could read past the end of the
    // arrays.
    ASSERT_EQ(d[i].column_count, int16_t(want[i].columns.size())) << i;
    for (size_t k = 0; k < want[i].columns.size(); ++k) {
      EXPECT_EQ(N(d[i].column_names[k]), want[i].columns[k]) << i;
      EXPECT_EQ(d[i].sort_orders[k], want[i].orders[k]) << i;
    }
  }
  free_indexes(count, d);

  odbc_.expect(kIndexSql);
  odbc_.binds({"EDITOR1", "PARCELS"});
  odbc_.fail("HY000", 1, "no");
  // d still holds the address freed above, so the null expected next shows that a failing call
  // clears the output.
  EXPECT_EQ(DB_table_describe_indexes(inst_, u"parcels", &count, &d), QO_DB_IO_ERROR);
  EXPECT_EQ(d, nullptr);

  SPATIAL_INDEX_INFO info;
  // The fill pattern makes sure that the values checked below were written by the call. The
  // minimum of 9.999e35 lies above the maximum of -9.999e35, an inverted envelope that stands for
  // no extent.
  std::memset(&info, 0x55, sizeof info);
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"parcels", u"shape", &info), QO_INDEX_NOEXIST);
  EXPECT_EQ(info.minx, 9.999e35);
  EXPECT_EQ(info.maxy, -9.999e35);
  EXPECT_EQ(info.index_name[0], 0);
}

TEST_F(HnCatalog, OwnerAndViewText) {
  open_ready();
  new_params();
  struct Case {
    std::vector<const char*> row;  // empty: no row
    int rc;
    const char* owner;
  };
  // A missing row and a null owner are different answers: the first means that the table does not
  // exist, the second is a plain failure. Both leave an empty owner.
  const Case cases[] = {
      {{"SYSTEM"}, 0, "SYSTEM"},
      {{}, QO_TABLE_NOEXIST, ""},
      {{nullptr}, QO_FAILURE, ""},
  };
  for (const Case& c : cases) {
    odbc_.expect(kOwnerSql);
    // The unquoted schema is bound in upper case, while the quoted name keeps its case and loses
    // its quotes.
    odbc_.binds({"OTHER", "Mixed"});
    if (!c.row.empty()) odbc_.row(c.row);
    // The leading x would survive if a refusal left the buffer alone, so the empty string expected
    // in those cases must have been written.
    VYRWCHAR owner[33] = {u'x'};
    EXPECT_EQ(DB_table_get_owner(inst_, u"other.\"Mixed\"", owner), c.rc);
    EXPECT_EQ(N(owner), c.owner);
    EXPECT_EQ(new_params(), "1=OTHER;2=Mixed;\n");
  }

  odbc_.expect(kViewSql);
  odbc_.binds({"EDITOR1", "BIG_PARCELS"});
  odbc_.row({"SELECT id FROM EDITOR1.PARCELS WHERE area > 10"});
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(DB_table_get_view_definition(inst_, u"big_parcels", &text), 0);
  EXPECT_EQ(N(text), "SELECT id FROM EDITOR1.PARCELS WHERE area > 10");
  std::free(text);
  EXPECT_EQ(new_params(), "1=EDITOR1;2=BIG_PARCELS;\n");
  // No row is scripted, which is how a missing view looks. text still holds the freed pointer, so
  // the null below is the call's own work.
  odbc_.expect(kViewSql);
  odbc_.binds({"EDITOR1", "GONE"});
  EXPECT_EQ(DB_table_get_view_definition(inst_, u"gone", &text), QO_VIEW_NOEXIST);
  EXPECT_EQ(text, nullptr);
}

// The owner holds every right without a question; anyone else gets what is granted to
// that user on that schema's table, each right once however often it was granted. A
// user's name alone grants nothing.
TEST_F(HnCatalog, PrivilegesOfTheGranteeOnTheOwnersTable) {
  open_ready();
  new_params();
  int32_t mask = -1;
  EXPECT_EQ(DB_table_get_permissions(inst_, nullptr, u"editor1.parcels", &mask), 0);
  // All four rights together: 2 + 4 + 8 + 16 = 30.
  EXPECT_EQ(mask, 30);
  EXPECT_EQ(odbc_.statements().find("GRANTED_PRIVILEGES"), std::string::npos);

  // CURRENT_USER stands in the statement itself, so the schema is the first parameter and the
  // table the second. The answer 6 is SELECT 2 plus UPDATE 4.
  odbc_.expect((std::string(kMaskHead) + " WHERE  GRANTEE = CURRENT_USER AND SCHEMA_NAME = ? AND OBJECT_NAME = ?").c_str());
  odbc_.binds({"OTHER", "PARCELS"});
  odbc_.row({"6"});
  EXPECT_EQ(DB_table_get_permissions(inst_, nullptr, u"other.parcels", &mask), 0);
  EXPECT_EQ(mask, 6);
  EXPECT_EQ(new_params(), "1=OTHER;2=PARCELS;\n");

  // With a named user the grantee becomes parameter 1, and the schema and the table move to 2 and
  // 3.
  odbc_.expect((std::string(kMaskHead) + " WHERE  GRANTEE = ? AND SCHEMA_NAME = ? AND OBJECT_NAME = ?").c_str());
  odbc_.binds({"SYSTEM", "OTHER", "PARCELS"});
  // The aggregate over no grants is one row holding null. It has to be read as 0, not as an error,
  // and it replaces the 6 left by the call before.
  odbc_.row({nullptr});
  EXPECT_EQ(DB_table_get_user_permissions(inst_, u"SYSTEM", u"other.parcels", &mask), 0);
  EXPECT_EQ(mask, 0) << "no grant row: no right, whatever the user's name";
  EXPECT_EQ(new_params(), "1=SYSTEM;2=OTHER;3=PARCELS;\n");

  odbc_.expect((std::string(kMaskHead) + " WHERE  GRANTEE = ? AND SCHEMA_NAME = ? AND OBJECT_NAME = ?").c_str());
  odbc_.binds({"EDITOR2", "OTHER", "PARCELS"});
  odbc_.fail("HY000", 1, "no");
  EXPECT_EQ(DB_table_get_user_permissions(inst_, u"EDITOR2", u"other.parcels", &mask), QO_DB_IO_ERROR);
  EXPECT_EQ(mask, 0);
}

}  // namespace
