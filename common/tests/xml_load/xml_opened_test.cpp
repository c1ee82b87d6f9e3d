// A program that does not link the XML library: Xerces is loaded by its first parse, not
// when it starts, and the parse works through the library it opened.
#include "fake_services.h"
#include <vyr/common/xml_library.h>
#include <vyr/common/xml_parse.h>
#include <vyr/core/wstring.h>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Whether a library whose file name holds `part` is loaded in this process.
bool xml_test_loaded(const char* part) {
  struct Search {
    const char* part;
    bool found;
  } s{part, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* x = static_cast<Search*>(data);
        if (info->dlpi_name && std::strstr(info->dlpi_name, x->part)) x->found = true;
        return 0;
      },
      &s);
  return s.found;
}

}  // namespace

// Checked in a new start of this program (no earlier case has parsed there).
TEST(XmlLibrary, XercesIsLoadedByTheFirstParseNotAtStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool at_start = xml_test_loaded("libxerces") || xml_test_loaded(VYR_XML_LIBRARY);
        DB_XML_TAG_VALUE_LIST values{};
        const std::string doc = "<doc><a>42</a><b>text</b></doc>";
        const int32_t rc =
            DB_xml_parse_doc(nullptr, doc.data(), doc.size(), nullptr, 1, &values, nullptr, nullptr, nullptr, nullptr);
        const bool parsed = rc == 0 && values.count == 2;
        DB_xml_free_tag_values(values.first, values.count);
        const bool after = xml_test_loaded("libxerces") && xml_test_loaded(VYR_XML_LIBRARY);
        std::exit(!at_start && parsed && after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A refused document's own code and message still reach the instance's extended error
// from the opened library.
TEST(XmlLibrary, ParserErrorsReachTheInstance) {
  fake_be_reset();  // the instance's state is the fake back-end's
  DB_INSTANCE inst{};
  DB_XML_TAG_VALUE_LIST values{};
  const std::string doc = "<doc><a>1</a><b>oops</c></doc>";
  EXPECT_EQ(DB_xml_parse_doc(&inst, doc.data(), doc.size(), nullptr, 1, &values, nullptr, nullptr, nullptr, nullptr),
            QO_XML_PARSE_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, -1);
  EXPECT_NE(vyr::core::narrow(inst.common.xerr.text).find(", tag: /doc/b"), std::string::npos);
  EXPECT_EQ(values.first, nullptr);
}
