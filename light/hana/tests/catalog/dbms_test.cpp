// What the HANA build says of its DBMS: identity, function names and reserved words,
// pagination, the DBMS clock, the spatial predicates and the connection's wide slots.
#include <cstdlib>
#include <string>
#include <vector>

#include "../hn_scripted.h"

namespace {

using hntest::N;
using hntest::Scripted;

std::vector<std::string> take_list(int32_t count, VYRWCHAR** list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(N(list[i]));
    std::free(list[i]);
  }
  std::free(list);
  return out;
}

TEST(HnDbms, IdentityFunctionNamesAndKeywords) {
  char name[64] = {};
  EXPECT_EQ(DB_dbms_get_id(), 16);
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "Hana");
  EXPECT_EQ(DB_dbms_get_properties(), 0x140002F);
  int32_t rules = 0;
  VYRWCHAR separators[4] = {};
  EXPECT_EQ(DB_dbms_get_qualify_rules(&rules, separators), 0);
  EXPECT_EQ(rules, 53);
  EXPECT_EQ(N(separators), " ..");

  int32_t count = 0;
  VYRWCHAR** list = nullptr;
  ASSERT_EQ(DB_dbms_get_function_name(&count, &list), 0);
  std::vector<std::string> functions = take_list(count, list);
  ASSERT_EQ(functions.size(), 66u);
  EXPECT_EQ(functions[0], "UPPER");
  EXPECT_EQ(functions[37], "ABS");
  EXPECT_EQ(functions[38], "VAR");
  EXPECT_EQ(functions[39], "STDDEV");
  EXPECT_EQ(functions[40], "AVG");

  ASSERT_EQ(DB_dbms_get_reserved_keyword_list(&count, &list), 0);
  std::vector<std::string> words = take_list(count, list);
  ASSERT_EQ(words.size(), 83u);
  EXPECT_EQ(words.front(), "ALL");
  EXPECT_EQ(words[12], "CURRENT_CONNECTION");
  EXPECT_EQ(words.back(), "WITH");
}

using HnSession = Scripted;

TEST_F(HnSession, PaginationClockAndIdentifiers) {
  open_ready();
  int32_t support = 0;
  EXPECT_EQ(DB_connection_get_pagination_support(inst_, &support), 0);
  EXPECT_EQ(support, 6);
  VYRWCHAR clause[128] = {};
  EXPECT_EQ(DB_connection_get_pagination_clause(inst_, u"SELECT a FROM t ORDER BY a", clause, 0), 0);
  EXPECT_EQ(N(clause), "SELECT a FROM t ORDER BY a LIMIT ? OFFSET ?");
  // A query that leaves no room for the clause in the caller's buffer is refused, and
  // nothing is written past the buffer's end (the sanitizer build sees an overrun).
  std::vector<VYRWCHAR> full(DB_TEXT_OUT_LEN, u'x');
  const std::u16string longest = u"SELECT " + std::u16string(DB_TEXT_OUT_LEN - 24, u'a');
  EXPECT_EQ(DB_connection_get_pagination_clause(inst_, longest.c_str(), full.data(), 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(full[0], 0);
  const std::u16string fits = u"SELECT " + std::u16string(DB_TEXT_OUT_LEN - 25, u'a');
  EXPECT_EQ(DB_connection_get_pagination_clause(inst_, fits.c_str(), full.data(), 0), 0);
  EXPECT_EQ(std::u16string(full.data()).size(), size_t(DB_TEXT_OUT_LEN - 1));

  odbc_.expect("SELECT CURRENT_TIMESTAMP from dummy");
  odbc_.row({"2026-03-04 05:06:07"});
  int64_t now = 0;
  EXPECT_EQ(DB_dbms_current_time(inst_, &now), 0);
  EXPECT_GT(now, 1700000000);

  struct Case {
    const char16_t* name;
    int rc;
  };
  for (const Case& c : {Case{u"PARCELS", 0}, Case{u"owner.t_1", 0}, Case{u"1abc", QO_INVALID_NAME},
                        Case{u"a b", QO_INVALID_NAME}, Case{u"a;drop", QO_INVALID_NAME}})
    EXPECT_EQ(DB_check_identifier(inst_, c.name), c.rc) << N(c.name);
}

// The predicate texts of every method, golden; the refusals leave the text as the
// method's step left it.
TEST_F(HnSession, SpatialFilterTexts) {
  open_ready();
  struct Case {
    int32_t kind, method;
    const char16_t* column;
    const char16_t* matrix;
    int rc;
    const char* text;
  };
  const Case cases[] = {
      {12, 0, u"SHAPE", nullptr, 0, " SHAPE.ST_IntersectsRect(ST_GeomFromEWKT(?), ST_GeomFromEWKT(?)) = 1 "},
      {12, 2, u"SHAPE", nullptr, 0, " SHAPE.ST_Intersects(ST_GeomFromWKB(?)) = 1 "},
      {12, 3, u"SHAPE", nullptr, 0, " SHAPE.ST_Touches(ST_GeomFromWKB(?)) = 1 "},
      {12, 4, u"SHAPE", nullptr, 0, " SHAPE.ST_Overlaps(ST_GeomFromWKB(?)) = 1 "},
      {12, 5, u"SHAPE", nullptr, 0, " SHAPE.ST_Crosses(ST_GeomFromWKB(?)) = 1 "},
      {12, 6, u"t.SHAPE", nullptr, 0, " t.SHAPE.ST_Contains(ST_GeomFromWKB(?)) = 1 "},
      {12, 7, u"SHAPE", nullptr, 0, " SHAPE.ST_Within(ST_GeomFromWKB(?)) = 1 "},
      {12, 8, u"SHAPE", u"T*F**F***", 0, " SHAPE.ST_Relate(ST_GeomFromWKB(?), 'T*F**F***') = 1 "},
      {10, 2, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE, ""},
      {12, 1, u"SHAPE", nullptr, QO_OPERATION_NOT_AVAILABLE, ""},
      {12, 9, u"SHAPE", nullptr, QO_INVALID_PARAM_VALUE, " SHAPE."},
      // The matrix stands between quotes and the column bare: neither may carry SQL.
      {12, 8, u"SHAPE", u"T*F') OR ('1'='1", QO_INVALID_PARAM_VALUE, ""},
      {12, 8, u"SHAPE", u"T*F**F**", QO_INVALID_PARAM_VALUE, ""},
      {12, 2, u"SHAPE) = 1 OR (1", nullptr, QO_INVALID_NAME, ""},
  };
  for (const Case& c : cases) {
    VYRWCHAR sql[DB_TEXT_OUT_LEN];
    sql[0] = u'x';
    EXPECT_EQ(DB_connection_get_spatial_filter_sql(inst_, c.column, c.kind, c.method, c.matrix, sql), c.rc)
        << c.method << " " << N(c.column);
    EXPECT_EQ(N(sql), c.text) << c.method << " " << N(c.column);
  }
}

TEST_F(HnSession, WideSlotsGrowAndKeepTheirNumbers) {
  open_ready();
  const VYRWCHAR* one = vyr::hana::db_wstr_from_ascii(inst_, "DELETE FROM ", 1);
  EXPECT_EQ(N(one), "DELETE FROM ");
  const VYRWCHAR* three = vyr::hana::db_wstr_from_ascii(inst_, " WHERE ", 3);
  EXPECT_EQ(N(three), " WHERE ");
  EXPECT_EQ(inst_->wide_slot_count, 3);
  // A longer text in slot 1 grows it; slot 3 keeps its own.
  EXPECT_EQ(N(vyr::hana::db_wstr_from_ascii(inst_, "DELETE FROM EDITOR1.PARCELS", 1)), "DELETE FROM EDITOR1.PARCELS");
  EXPECT_EQ(N(inst_->wide_slots[2]), " WHERE ");
  EXPECT_EQ(N(vyr::hana::db_wstr_from_ascii(inst_, "x", 0)), "?");
}

// The schema is the connection's own, as the open found its user.
TEST_F(HnSession, SchemaNameIsTheConnectedUsers) {
  open_ready();
  VYRWCHAR name[33] = {};
  EXPECT_EQ(DB_instance_get_schema_name(inst_, name), 0);
  EXPECT_EQ(N(name), "EDITOR1");
  EXPECT_EQ(DB_instance_get_schema_name(inst_, nullptr), QO_INVALID_POINTER);
}

}  // namespace
