// The XML parse built to open a library that is not there: it answers a code of its own,
// leaves the caller's lists empty and says why, instead of crashing or reporting the
// document as wrong.
#include "fake_services.h"
#include <vyr/common/xml_library.h>
#include <vyr/common/xml_parse.h>
#include <vyr/core/wstring.h>

#include <gtest/gtest.h>
#include <vyr/errors.h>

#include <cstdlib>
#include <string>

TEST(XmlWithoutLibrary, ParseAnswersNotSupportedWithEmptyLists) {
  fake_be_reset();  // the instance's state is the fake back-end's
  const std::string doc = "<doc><a>42</a></doc>";
  DB_XML_TAG_VALUE stale{};
  for (int k = 0; k < 2; ++k) {  // the second call meets the failure remembered
    SCOPED_TRACE(k);
    DB_INSTANCE inst{};
    DB_XML_TAG_VALUE_LIST values{}, conflicts{};
    values.first = conflicts.first = &stale, values.count = 7, conflicts.count = 3;
    EXPECT_EQ(DB_xml_parse_doc(&inst, doc.data(), doc.size(), nullptr, 1, &values, &conflicts, nullptr, nullptr,
                               nullptr),
              QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(values.first, nullptr);
    EXPECT_EQ(values.count, 0);
    EXPECT_EQ(conflicts.first, nullptr);
    EXPECT_EQ(conflicts.count, 0);
    EXPECT_EQ(inst.common.xerr.code, QO_FUNCTION_NOT_SUPPORTED);
    EXPECT_NE(vyr::core::narrow(inst.common.xerr.message).find("XML library"), std::string::npos);
  }
  // Without an instance too; the argument checks come first as before.
  DB_XML_TAG_VALUE_LIST values{};
  EXPECT_EQ(DB_xml_parse_doc(nullptr, doc.data(), doc.size(), nullptr, 1, &values, nullptr, nullptr, nullptr, nullptr),
            QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_xml_parse_doc(nullptr, nullptr, 5, nullptr, 1, &values, nullptr, nullptr, nullptr, nullptr),
            QO_INVALID_POINTER);
}

// What needs no parser still works: copying tags into an index definition.
TEST(XmlWithoutLibrary, TagListsStillCopyAndFree) {
  DB_XML_TAG_VALUE_LIST none{};
  DB_XMLINDEX_INFO index{};
  EXPECT_EQ(DB_xml_copy_xmlindexinfo_from_tags(&index, 1, &none), 0);
  EXPECT_EQ(index.tag_count, 0);
  std::free(index.tags);
  DB_xml_free_tag_values(nullptr, 0);
}
