// The tag lists of an XML index alteration as a table: which old tags leave, which new
// ones are defined, which kept ones are rewritten, and whether the documents must be
// indexed again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/common/xml_index_diff.h"
#include "vyr/core/wstring.h"

namespace {

// Builds an old and a new tag list from short literals, runs db_xml_index_tag_diff on them and
// checks the index lists it returns. `removed` holds positions in the old list and `inserted`
// positions in the new one. In these cases a new indexing is wanted exactly when one of those two
// is not empty; a tag that is only updated does not call for it.
struct Tag {
  const char16_t* name;
  int type;
  int excluded = 0;
  int alias = 0;
  const char16_t* description = u"";
};

std::vector<DB_XMLINDEX_TAG> make(const std::vector<Tag>& tags) {
  std::vector<DB_XMLINDEX_TAG> out(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    out[i] = DB_XMLINDEX_TAG{};
    vyr::core::wcopy(out[i].tag_name, DB_XMLINDEX_TAG_NAME_LEN, tags[i].name);
    vyr::core::wcopy(out[i].description, DB_XMLINDEX_DESCRIPTION_LEN, tags[i].description);
    out[i].data_type = tags[i].type;
    out[i].is_excluded = tags[i].excluded;
    out[i].tag_alias = tags[i].alias;
    // Ids follow the position, so a kept tag can have another id in each list: "/b" is 11 before
    // and 10 after when "/a" leaves. It must still count as unchanged, so tags are paired by name.
    out[i].tag_id = int32_t(10 + i);
  }
  return out;
}

bool nocase(const VYRWCHAR* a, const VYRWCHAR* b) {
  return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b));
}

TEST(XmlIndexTagDiff, ListsByCase) {
  struct Case {
    const char* name;
    std::vector<Tag> before, now;
    // Forces kept tags to be replaced. With /a, /b before and /b, /a now, `removed` is {1, 0}: the
    // old positions in the order of the new list.
    bool redo;
    std::vector<size_t> removed, inserted, updated;
    bool reindex;
  } cases[] = {
      {"only a description changes", {{u"/a", 1}, {u"/b", 2}}, {{u"/a", 1}, {u"/b", 2, 0, 0, u"new"}}, false, {}, {}, {1},
       false},
      {"an alias changes", {{u"/a", 1, 0, 3}}, {{u"/a", 1, 0, 4}}, false, {}, {}, {0}, false},
      {"a data type changes", {{u"/a", 1}, {u"/b", 2}}, {{u"/a", 2}, {u"/b", 2}}, false, {0}, {0}, {}, true},
      {"an exclusion changes", {{u"/a", 1}}, {{u"/a", 1, 1}}, false, {0}, {0}, {}, true},
      {"names match without regard to case", {{u"/Doc/A", 1}}, {{u"/doc/a", 1}}, false, {}, {}, {}, false},
      {"a tag added and one removed", {{u"/a", 1}, {u"/b", 2}}, {{u"/b", 2}, {u"/c", 3}}, false, {0}, {1}, {}, true},
      {"every tag removed", {{u"/a", 1}, {u"/b", 2}}, {}, false, {0, 1}, {}, {}, true},
      {"redo replaces every kept tag", {{u"/a", 1}, {u"/b", 2}}, {{u"/b", 2}, {u"/a", 1}}, true, {1, 0}, {0, 1}, {},
       true},
      {"nothing changes", {{u"/a", 1}}, {{u"/a", 1}}, false, {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DB_XMLINDEX_TAG> before = make(c.before), now = make(c.now);
    DB_XMLINDEX_INFO b{}, n{};
    b.tag_count = int32_t(before.size());
    // An empty list is given as a null pointer with count 0, which the case that removes every tag
    // relies on.
    b.tags = before.empty() ? nullptr : before.data();
    n.tag_count = int32_t(now.size());
    n.tags = now.empty() ? nullptr : now.data();
    // The new definition goes first and the old one second; swapping them would exchange removed
    // and inserted. Both borrow their tags from the vectors above.
    const vyr::common::XmlIndexTagDiff d = vyr::common::db_xml_index_tag_diff(n, b, c.redo, nocase, nocase);
    EXPECT_EQ(d.removed, c.removed);
    EXPECT_EQ(d.inserted, c.inserted);
    EXPECT_EQ(d.updated, c.updated);
    EXPECT_EQ(d.reindex(), c.reindex);
  }
}

}  // namespace
