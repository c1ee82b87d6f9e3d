// Splitting of log-file names: separators, defaults and the owner rule that keeps a
// schema name out of SQL unless it is a plain identifier.
#include <string>

#include <gtest/gtest.h>

#include "logfile/pg_log.h"
#include "connection/pg_text.h"

using namespace vyr::pg;

namespace {

TEST(LogFileNames, SplitIntoDatabaseOwnerAndName) {
  struct Case {
    const char16_t* text;
    int rc;
    const char16_t *database, *owner, *name;
  } cases[] = {
      {u"sel", 0, u"", u"editor1", u"sel"},
      {u"Editor2.Sel", 0, u"", u"editor2", u"Sel"},  // owner folded, name kept
      {u"gis.editor2.sel", 0, u"gis", u"editor2", u"sel"},
      {u"editor2|sel", 0, u"", u"editor2", u"sel"},
      {u"editor2:sel", 0, u"", u"editor2", u"sel"},
      {u"editor2 sel", 0, u"", u"editor2", u"sel"},
      {u"a_b;c", 0, u"", u"a_b", u"c"},
      {u"a,b;c", -66, u"", u"", u""},  // only the last separator counts: owner "a,b" is refused
      {u"", -66, u"", u"", u""},
      {u".sel", -66, u"", u"", u""},
      {u"editor2.", -66, u"", u"", u""},
      {u"gis.editor2.sel.more", -66, u"", u"", u""},
      {u"bad-owner.sel", -66, u"", u"", u""},
      {u"\"x\"\"; drop\".sel", -66, u"", u"", u""},
  };
  for (const Case& c : cases) {
    PgLogName n;
    int rc = db_log_parse_name(nullptr, c.text, u"Editor1", &n);
    EXPECT_EQ(rc, c.rc) << ascii_of(c.text);
    if (rc != 0 || c.rc != 0) continue;
    EXPECT_EQ(n.database, c.database) << ascii_of(c.text);
    EXPECT_EQ(n.owner, c.owner) << ascii_of(c.text);
    EXPECT_EQ(n.name, c.name) << ascii_of(c.text);
  }
  PgLogName n;
  EXPECT_EQ(db_log_parse_name(nullptr, std::u16string(256, u'x').c_str(), u"o", &n), -66);
}

}  // namespace
