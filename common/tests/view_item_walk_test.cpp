// The walk over a view's select list: expressions skipped but counted, qualifiers
// compared only where the item writes them, the FROM entries tried in order until one
// shows the column, the first failure returned.
#include "vyr/common/view_item_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace view_item_walk_test {

using vyr::core::narrow;
using Text = std::u16string;

// Runs db_view_find_spatial_columns against callbacks that answer from a table of FROM entries and
// write each call to a log. An Entry holds the qualifiers the comparison checks and the answer its
// look-up gives. Script keeps the entries and the log, and its walk() binds the callbacks to both.
// Each case then compares the return code and the whole log, so an extra, missing or reordered
// call fails it.
struct Entry {
  Text database, owner, alias;
  int answer;  // of a named column: 0 shown, -226 neither, or a failure
  bool stop = false;
};

struct Script {
  std::vector<Entry> from;
  std::vector<std::string> log;
  int match_rc = 0;  // answered by the comparison with the last entry

  // The callbacks capture `this`, so the Script must outlive the walk it returns.
  vyr::common::ViewItemWalk walk() {
    vyr::common::ViewItemWalk w;
    // "db.owner.table.column" from the right; left-out parts take defaults the walk
    // must drop (a default owner and database are no qualifiers).
    w.parse = [](const Text& item, vyr::common::ViewItemColumn* c) {
      // A parenthesis marks the item as an expression; false tells the walk that there is no
      // column to look for.
      if (item.find(u'(') != Text::npos) return false;
      std::vector<Text> parts{Text()};
      // Splits at the dots: "p.shape" becomes {"p", "shape"}, and an item without a dot gives one
      // part.
      for (char16_t ch : item) ch == u'.' ? parts.push_back(Text()) : parts.back().push_back(ch);
      Text* slots[] = {&c->column, &c->table, &c->owner, &c->database};
      c->owner = u"GIS", c->database = u"DB";
      // Fills from the last part backwards: for "p.shape" the column gets "shape" and the table
      // "p", while owner and database keep the defaults set above. The `i < 4` bound keeps the
      // index inside `slots`.
      for (size_t i = 0; i < parts.size() && i < 4; ++i) *slots[i] = parts[parts.size() - 1 - i];
      return true;
    };
    w.matches = [this](size_t j, const vyr::common::ViewItemColumn& c, bool* matches) {
      // Logged before any answer is chosen, so a comparison that fails still shows in the log.
      log.push_back("match " + std::to_string(j) + " " + narrow(c.database) + "|" + narrow(c.owner) + "|" +
                    narrow(c.table));
      // Only the last entry fails. With roads and parcels, entry 0 is compared normally and entry
      // 1 returns match_rc, which proves that the walk had got past the first entry.
      if (match_rc && j + 1 == from.size()) return match_rc;
      const Entry& e = from[j];
      *matches = (c.database.empty() || c.database == e.database) && (c.owner.empty() || c.owner == e.owner) &&
                 (c.table.empty() || c.table == e.alias);
      return 0;
    };
    w.star = [this](size_t j, int32_t* position) {
      log.push_back("star " + std::to_string(j) + " at " + std::to_string(*position));
      *position += 2;  // a two-column table
      return from[j].answer;
    };
    w.column = [this](size_t j, const Text& column, const Text& view_name, bool* stop) {
      log.push_back("column " + std::to_string(j) + " " + narrow(column) + " as " + narrow(view_name));
      *stop = from[j].stop;
      return from[j].answer;
    };
    w.found = [this](size_t j) { log.push_back("found " + std::to_string(j)); };
    return w;
  }
};

TEST(ViewItemWalk, EachColumnItemIsLookedForInTheEntriesInOrder) {
  struct Case {
    const char* what;
    std::vector<Text> items;
    std::vector<Entry> from;
    int match_rc, rc;
    std::vector<std::string> log;
  };
  // Its answer means the look-up worked but the column is not of the wanted sort, so the walk goes
  // on to the next entry instead of returning it.
  const Entry roads{u"DB", u"GIS", u"r", QO_NO_RASTER_COLUMN};
  const Entry parcels{u"DB", u"GIS", u"p", 0};
  const Case cases[] = {
      {"an expression is skipped but keeps its output column",
       {u"count(*)", u"shape"}, {parcels}, 0, 0,
       {"match 0 ||", "column 0 shape as V2", "found 0"}},
      {"a column that is neither passes to the next entry",
       {u"shape"}, {roads, parcels}, 0, 0,
       {"match 0 ||", "column 0 shape as V1", "match 1 ||", "column 1 shape as V1", "found 1"}},
      {"the table qualifier picks the entry; one dot keeps no owner",
       {u"p.shape"}, {roads, parcels}, 0, 0,
       {"match 0 ||p", "match 1 ||p", "column 1 shape as V1", "found 1"}},
      {"two dots compare the owner, three the database",
       {u"OTHER.p.shape", u"DB.GIS.p.shape"}, {parcels}, 0, 0,
       {"match 0 |OTHER|p", "match 0 DB|GIS|p", "column 0 shape as V2", "found 0"}},
      {"a star moves the output columns past its table's",
       {u"p.*", u"shape"}, {parcels}, 0, 0,
       {"match 0 ||p", "star 0 at 0", "found 0", "match 0 ||", "column 0 shape as V4", "found 0"}},
      {"a failed look-up ends the item's search, not the walk",
       {u"shape", u"geom"}, {{u"DB", u"GIS", u"r", 0, true}, parcels}, 0, 0,
       {"match 0 ||", "column 0 shape as V1", "match 0 ||", "column 0 geom as V2"}},
      {"another failure ends the walk",
       {u"shape", u"geom"}, {{u"DB", u"GIS", u"r", QO_MULTIPLE_SPATIAL_COLUMNS}}, 0, QO_MULTIPLE_SPATIAL_COLUMNS,
       {"match 0 ||", "column 0 shape as V1"}},
      {"a failed comparison ends the walk",
       {u"shape"}, {roads, parcels}, QO_INVALID_NAME, QO_INVALID_NAME,
       {"match 0 ||", "column 0 shape as V1", "match 1 ||"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.from = c.from;
    s.match_rc = c.match_rc;
    std::vector<const VYRWCHAR*> items;
    // Only pointers are kept; they stay valid because the case's strings live until the loop ends.
    for (const Text& t : c.items) items.push_back(t.c_str());
    // The count 5 passed below must match this array's length.
    const VYRWCHAR* names[] = {u"V1", u"V2", u"V3", u"V4", u"V5"};
    EXPECT_EQ(vyr::common::db_view_find_spatial_columns(int32_t(items.size()), items.data(), s.from.size(), 5, names,
                                                        s.walk()),
              c.rc);
    EXPECT_EQ(s.log, c.log);
  }
}

}  // namespace view_item_walk_test
