// A table's name parsed into the caller's fields: cleared first, filled from the
// back-end's parse, a null database field left alone, the parse's failure returned with
// the fields empty.
#include "vyr/common/table_name_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "vyr/errors.h"

namespace table_name_answer_test {

using Text = std::u16string;

// Has no database member, so the answer must also work with a parse result that can't name one.
struct TwoParts {
  Text owner, table;
};
struct ThreeParts {
  Text database, owner, table;
};

TEST(TableNameAnswer, FieldsClearedFirstThenFilledFromTheParse) {
  // The sizes in units of the database, owner and table fields, in that order, matching the arrays
  // below.
  constexpr vyr::common::TableNameFieldUnits units{8, 8, 8};
  struct Case {
    const char* what;
    int parse_rc;
    bool database_field;
    int rc;
    Text database, owner, table;
  };
  const Case cases[] = {
      {"parsed", 0, true, 0, u"gisdb", u"gis", u"parcels"},
      {"a null database field", 0, false, 0, u"", u"gis", u"parcels"},
      {"the parse fails", QO_INVALID_NAME, true, QO_INVALID_NAME, u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old text tells a field that was cleared from one that was never touched.
    VYRWCHAR database[8] = u"old", owner[8] = u"old", table[8] = u"old";
    const int rc = vyr::common::db_table_parse_name_answer_of<ThreeParts>(
        u"gisdb.gis.parcels", c.database_field ? database : nullptr, owner, table, units, [&](ThreeParts* p) {
          // The parts are filled even when the parse then reports failure, so the third case shows
          // that the parts of a failed parse don't reach the caller's fields.
          p->database = u"gisdb", p->owner = u"gis", p->table = u"parcels";
          return c.parse_rc;
        });
    EXPECT_EQ(rc, c.rc);
    // With a null database field the array was never passed, so it still holds its old text.
    EXPECT_EQ(Text(database), c.database_field ? c.database : Text(u"old"));
    EXPECT_EQ(Text(owner), c.owner);
    EXPECT_EQ(Text(table), c.table);
  }
}

TEST(TableNameAnswer, ANameWithoutDatabaseLeavesItsFieldEmptyAndFieldsAreCut) {
  // Four units hold three letters and the terminator: "gis" just fits, while "parcels" is cut to
  // "par" without an error.
  VYRWCHAR database[4] = u"old", owner[4] = {}, table[4] = {};
  // The database field is declared as one unit, enough for the terminator alone; that is all an
  // empty name needs.
  EXPECT_EQ(vyr::common::db_table_parse_name_answer_of<TwoParts>(u"gis.parcels", database, owner, table, {1, 4, 4},
                                                                 [](TwoParts* p) {
                                                                   p->owner = u"gis", p->table = u"parcels";
                                                                   return 0;
                                                                 }),
            0);
  EXPECT_EQ(Text(database), u"");
  EXPECT_EQ(Text(owner), u"gis");
  EXPECT_EQ(Text(table), u"par");
}

// Name, owner and table are required, and each call leaves out one of them. The database field is
// null in all three, which by itself is no reason to refuse, as the first test shows.
TEST(TableNameAnswer, MissingArgumentsAreRefusedBeforeTheParse) {
  VYRWCHAR owner[8] = u"old", table[8] = u"old";
  int parses = 0;
  // Counts its calls and reports success, so a parse made in spite of a missing argument would
  // show in the count.
  auto parse = [&](TwoParts*) { return ++parses, 0; };
  EXPECT_EQ(vyr::common::db_table_parse_name_answer_of<TwoParts>(nullptr, nullptr, owner, table, {1, 8, 8}, parse),
            QO_INVALID_POINTER);
  EXPECT_EQ(Text(owner), u"") << "cleared even when refused";
  EXPECT_EQ(vyr::common::db_table_parse_name_answer_of<TwoParts>(u"t", nullptr, nullptr, table, {1, 8, 8}, parse),
            QO_INVALID_POINTER);
  EXPECT_EQ(vyr::common::db_table_parse_name_answer_of<TwoParts>(u"t", nullptr, owner, nullptr, {1, 8, 8}, parse),
            QO_INVALID_POINTER);
  EXPECT_EQ(parses, 0);
}

}  // namespace table_name_answer_test
