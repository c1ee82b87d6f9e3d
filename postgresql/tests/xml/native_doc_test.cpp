// Documents for PostgreSQL's own XML type (no server): the text that goes to the DBMS
// is UTF-8 and names no encoding of its own, whatever the client's bytes declared.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "vyr/backend/xml.h"
#include "vyr/errors.h"
#include "xml/pg_xml.h"

using namespace vyr::pg;

namespace {

// Each row passes a document's bytes to db_xml_native_doc_convert and compares the UTF-8 text it
// gets back. With no encoding argument and no wide flag, the XML declaration picks the source
// encoding and is then blanked out of the text, so the Latin-1 byte E9 comes back as C3 A9 behind
// a declaration that names no encoding.
TEST(NativeXmlDocument, TakesTheDeclaredEncodingAndBlanksIt) {
  struct Case {
    const char* what;
    // Raw bytes, not characters. A hex escape runs on through any hex digits after it, so a row
    // with a letter from a to f right after one must split the literal.
    std::string doc;
    // Empty leaves the choice to the declaration. A given name overrides it: E9 is read as
    // ISO-8859-1 although that document says UTF-8, and its declaration stays unblanked.
    std::string_view encoding;
    int32_t flags;
    std::string text;
  } cases[] = {
      {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Caf\xE9</a>", "", 0,
       "<?xml version=\"1.0\"                      ?><a>Caf\xC3\xA9</a>"},
      {"single quotes, lower case", "<?xml version='1.0' encoding='iso-8859-1'?><a>\xFC</a>", "", 0,
       "<?xml version='1.0'                      ?><a>\xC3\xBC</a>"},
      {"UTF-8 declared is blanked and copied", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>", "", 0,
       "<?xml version=\"1.0\"                 ?><a>\xC3\xA9</a>"},
      {"no declaration is UTF-8", "<a enc=\"encoding='x'\">\xC3\xA9</a>", "", 0, "<a enc=\"encoding='x'\">\xC3\xA9</a>"},
      {"a name given wins and leaves the text", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE9</a>", "ISO-8859-1", 0,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>"},
      {"wide flag: no declaration is read", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "", DB_XML_DOC_WIDE,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"},
      {"an encoding word after the declaration stays", "<?xml version=\"1.0\"?><a>encoding=\"x\"</a>", "", 0,
       "<?xml version=\"1.0\"?><a>encoding=\"x\"</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Old content shows that the call replaces the string instead of appending to it.
    std::string out = "stale";
    ASSERT_EQ(0, db_xml_native_doc_convert(reinterpret_cast<const uint8_t*>(c.doc.data()), int32_t(c.doc.size()),
                                           c.encoding, c.flags, &out));
    EXPECT_EQ(c.text, out);
  }
}

TEST(NativeXmlDocument, RefusesWhatItCannotRead) {
  const std::string unknown = "<?xml version=\"1.0\" encoding=\"NO-SUCH-SET\"?><a/>";
  std::string out;
  EXPECT_EQ(QO_NO_CONVERTER, db_xml_native_doc_convert(reinterpret_cast<const uint8_t*>(unknown.data()),
                                                       int32_t(unknown.size()), "", 0, &out));
  // An empty document is no text at all; the caller binds NULL for it.
  out = "stale";
  // A null pointer goes with length 0 here; the call succeeds and must clear the old text.
  EXPECT_EQ(0, db_xml_native_doc_convert(nullptr, 0, "", 0, &out));
  EXPECT_EQ("", out);
}

}  // namespace
