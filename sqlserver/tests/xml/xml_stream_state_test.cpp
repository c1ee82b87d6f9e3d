// The XML pieces of a stream without documents: exist() terms of native XML columns in
// a where clause (quotes of the expression doubled), and document ids and the change
// stamp from the server's hooks, -1 without them.
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "xml/mss_xml_stream_state.h"

namespace {

using msstest::Scripted;
namespace mss = vyr::sqlserver;

using MssXmlStreamState = Scripted;

TEST_F(MssXmlStreamState, NativeExistTermsJoinTheWhereClause) {
  open_ready();
  struct Case {
    std::u16string where;
    std::vector<mss::XmlNativeXpath> entries;
    std::u16string result;
  } cases[] = {
      {u"a = 1",
       {{u"gis.t", u"c", u"/x"}, {u"t", u"d", u"/y"}},
       u"a = 1 AND t.c.exist('/x') = 1  AND t.d.exist('/y') = 1 "},
      {u"", {{u"gisdb.gis.parcels", u"deed", u"/deed[owner = \"O'Neil\"]"}},
       u"  parcels.deed.exist('/deed[owner = \"O''Neil\"]') = 1 "},
      {u"a = 1", {}, u"a = 1"},
  };
  for (Case& c : cases) {
    std::u16string where = c.where;
    ASSERT_EQ(mss::db_xml_native_xpath_predicate(inst_, c.entries, &where), 0);
    EXPECT_EQ(where, c.result) << vyr::core::narrow(c.result);
  }
}

int64_t xs_ids(void*, int32_t registration_id, const VYRWCHAR*, int32_t count) { return registration_id * 100 + count; }
int64_t xs_stamp(void*) { return 77; }

TEST_F(MssXmlStreamState, IdsAndStampFromTheServer) {
  open_ready();
  EXPECT_EQ(mss::db_xml_get_next_id(inst_, 12, u"deed", 3), -1) << "no hook";
  EXPECT_EQ(mss::db_xml_get_stamp(inst_, nullptr, nullptr), -1);
  inst_->common.hooks.xml_id_range_get = xs_ids;
  inst_->common.hooks.xml_stamp_get = xs_stamp;
  EXPECT_EQ(mss::db_xml_get_next_id(inst_, 12, u"deed", 3), 1203);
  EXPECT_EQ(mss::db_xml_get_stamp(inst_, nullptr, nullptr), 77);
  EXPECT_EQ(mss::db_xml_cache_get_head(inst_), &inst_->common.xml_cache);
  inst_->common.hooks.xml_id_range_get = nullptr;
  inst_->common.hooks.xml_stamp_get = nullptr;
}

}  // namespace
