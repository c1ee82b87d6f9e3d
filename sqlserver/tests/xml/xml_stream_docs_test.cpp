// Documents written through streams over the scripted driver: an insert writes each
// row's document (in its column's storage kind) and index values before the row, under an
// id from the server, and the row refers to it; what was bound reads back as the client's
// document. A versioned update changes a document in place only when no other row or
// state refers to it: a row of an older state, or a document another row shares, gets a
// new document and the old one stays as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../state_edits/state_fixture.h"
#include "connection/mss_instance.h"
#include "editing/mss_edit.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend/xml.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/xml_stored_doc.h"
#include "vyr/core/deflate.h"
#include "vyr/core/wstring.h"
#include "vyr/core/xml_doc.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"
#include "xml/mss_xml_documents.h"
#include "xml/mss_xml_stream_state.h"

namespace {

using msstest::column;
using msstest::registration;
namespace mss = vyr::sqlserver;

constexpr const char* xsd_kColumnRow =
    "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM gisdb.vyr.VYR_xml_columns WHERE "
    "registration_id = ? AND column_name = ?";
constexpr const char* xsd_kIndexRow =
    "SELECT index_id, owner, index_name,        index_type, description FROM gisdb.vyr.VYR_xml_indexes WHERE "
    "index_id = ?";
constexpr const char* xsd_kTagRows =
    "SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM gisdb.vyr.VYR_xml_index_tags  "
    "   WHERE index_id = ? ORDER BY tag_id";
constexpr const char* xsd_kCaseProbe = "SELECT 1 from gisdb.dbo.SYSOBJECTS WHERE 0 = 1";
constexpr const char* xsd_kDocInsert =
    "INSERT INTO [gisdb].[EDITOR1].[vyr_xml_doc3] (vyr_xml_id, doc_property, xml_doc, xml_doc_val)        VALUES "
    "(?,?,?,?)";
constexpr const char* xsd_kIdxInsert =
    "INSERT INTO [gisdb].[EDITOR1].[vyr_xml_idx3] (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)             "
    "VALUES (?,?,?,?,?)";
constexpr const char* xsd_kDocProperty =
    "UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET doc_property = ? WHERE vyr_xml_id = ?";

const std::string xsd_kDeed = "<deed><owner>Ann</owner><area>12</area></deed>";

int64_t g_next_id = 0;
std::u16string g_id_column;
int64_t next_doc_id(void*, int32_t registration_id, const VYRWCHAR* column, int32_t count) {
  if (registration_id != 12 || count != 1) return QO_INVALID_PARAM_VALUE;
  g_id_column = vyr::core::wstr(column);
  return g_next_id++;
}

// The catalogue rows of XML column 3 (DEED) with its index 9 of one string tag.
void script_column(vyr::odbc::ScriptedOdbc& odbc, int32_t xflags) {
  odbc.expect(xsd_kColumnRow);
  odbc.binds({"12", "DEED"});
  odbc.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, true);
  odbc.column("minimum_id", SQL_INTEGER, 10, 0, true);
  odbc.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
  odbc.column("xflags", SQL_INTEGER, 10, 0, false);
  const std::string flags = std::to_string(xflags);
  odbc.row({"3", "DEED", "9", "1000", nullptr, flags.c_str()});
  odbc.expect(xsd_kIndexRow);
  odbc.binds({"9"});
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc.column("owner", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_name", SQL_WVARCHAR, 32, 0, false);
  odbc.column("index_type", SQL_INTEGER, 10, 0, false);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc.row({"9", "EDITOR1", "deeds", "2", nullptr});
  odbc.expect(xsd_kTagRows);
  odbc.binds({"9"});
  odbc.column("tag_id", SQL_INTEGER, 10, 0, false);
  odbc.column("tag_name", SQL_WVARCHAR, 1024, 0, false);
  odbc.column("data_type", SQL_INTEGER, 10, 0, false);
  odbc.column("tag_alias", SQL_INTEGER, 10, 0, true);
  odbc.column("description", SQL_WVARCHAR, 64, 0, true);
  odbc.column("is_excluded", SQL_INTEGER, 10, 0, false);
  odbc.row({"90", "/deed/owner", "3", nullptr, nullptr, "0"});
  odbc.row({"91", "/deed/area", "2", nullptr, nullptr, "0"});
}

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The client's document from a transfer form: the plain payload, or the deflate stream
// inflated.
std::string client_doc(const std::vector<uint8_t>& transfer) {
  int32_t length = 0;
  bool plain = false;
  if (!vyr::core::xml_doc_header_read(transfer.data(), int64_t(transfer.size()), &length, &plain)) return "bad header";
  const uint8_t* payload = transfer.data() + vyr::core::kXmlDocHeaderSize;
  const int64_t size = int64_t(transfer.size()) - vyr::core::kXmlDocHeaderSize;
  if (plain) return std::string(payload, payload + size);
  std::string out(size_t(length), '\0');
  MUB_ZSTREAM* z = nullptr;
  if (MUB_inflate_init(&z) != 0) return "no inflate";
  int64_t got = 0;
  const int rc = MUB_inflate(z, payload, size, reinterpret_cast<uint8_t*>(out.data()), length, &got);
  MUB_inflate_end(z);
  return rc == 0 && got == length ? out : "inflate failed";
}

class MssXmlStreamDocs : public msstest::StateEditTest {
 protected:
  void open_xml() {
    open_stream();
    g_next_id = 501;
    g_id_column.clear();
    inst_->common.hooks.xml_id_range_get = &next_doc_id;
  }
};

// Each storage kind: the document row (id from the hook, doc_property NULL, the stored
// form, the text content), its index values, then the row with the document's id. The
// stored bytes, read back as a fetched row's document, are the client's document again.
TEST_F(MssXmlStreamDocs, InsertWritesTheDocumentBeforeItsRow) {
  MUB_ZSTREAM* z = nullptr;
  std::vector<uint8_t> compressed;
  ASSERT_EQ(db_xml_compress_doc(&z, reinterpret_cast<const uint8_t*>(xsd_kDeed.data()), int32_t(xsd_kDeed.size()), &compressed), 0);
  MUB_deflate_end(z);
  struct Case {
    const char* what;
    int32_t xflags;
    std::string stored;  // what xml_doc is bound with
    int fetched_type;    // the column's type when it is read back
  } cases[] = {
      {"compressed", DB_XML_DOC_TABLE, bytes_of(compressed), SQL_LONGVARBINARY},
      {"plain bytes", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA, xsd_kDeed, SQL_LONGVARBINARY},
      // Wide text: the driver logs it and hands it out as UTF-8.
      {"NVARCHAR", DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_WIDE, xsd_kDeed, SQL_WLONGVARCHAR},
  };
  open_xml();
  const DB_REGINFO reg = registration(12, DB_REG_XML);
  const VYRWCHAR* names[] = {u"OBJECTID", u"DEED"};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"DEED", DB_CT_XML, 0)};
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    g_next_id = 501;
    ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 2, names, nullptr), 0);
    script_column(odbc_, c.xflags);
    odbc_.expect(xsd_kDocInsert);
    odbc_.binds({"501", "<null>", c.stored, " ; Ann ; 12"});  // the document, its text content
    odbc_.expect(xsd_kIdxInsert);
    odbc_.binds({"501", "90", "<null>", "<null>", "Ann"});
    odbc_.binds({"501", "91", "12", "<null>", "<null>"});
    odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [DEED]) VALUES (?, ?)");
    odbc_.binds({"5", "501"});
    if (first) odbc_.expect(xsd_kCaseProbe);  // asked once a connection
    first = false;
    ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
    const size_t at = mark();
    int32_t id = 5;
    DB_BLOB_VALUE doc{int32_t(xsd_kDeed.size()), int32_t(xsd_kDeed.size()),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(xsd_kDeed.data()))};
    int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
    void* values[] = {&id, &doc};
    ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    const std::vector<std::string> want = {
        "1=501;2=<null>;3=" + c.stored + ";4= ; Ann ; 12;",  // the document, its text content
        "1=501;2=90;3=<null>;4=<null>;5=Ann;", "1=501;2=91;3=12;4=<null>;5=<null>;",  // its index values
        "1=5;2=501;",  // the row refers to it
    };
    std::vector<std::string> bound;
    for (const std::string& line : msstest::bound_values(odbc_))
      if (line.find("1=501;") == 0 || line.find("1=5;") == 0) bound.push_back(line);
    EXPECT_EQ(bound, want);
    EXPECT_EQ(params_since(at).find("1=9;"), std::string::npos) << "the catalogue is read once, at the set-up";
    EXPECT_EQ(vyr::core::narrow(g_id_column), "DEED");
    EXPECT_EQ(odbc_.faults(), "");
    DB_stream_close(stream_, 0, 0);

    // What was stored reads back as the client's document.
    const char* read = "SELECT vyr_xml_id, xml_doc FROM [gisdb].[EDITOR1].[vyr_xml_doc3]";
    odbc_.expect(read);
    odbc_.column("vyr_xml_id", SQL_INTEGER, 10, 0, true);
    odbc_.column("xml_doc", c.fetched_type, 0, 0, true);
    odbc_.row_bytes({"501", c.stored});
    vyr::odbc::CliCursor cursor;
    ASSERT_EQ(cursor.prepareAndExecute(inst_, nullptr, msstest::W(read), 1), 0);
    int32_t doc_id = 0;
    std::vector<uint8_t> transfer;
    bool none = true;
    ASSERT_EQ(mss::db_xml_fetch_doc(inst_, cursor, 1, 2, c.xflags, &doc_id, &transfer, &none), 0);
    EXPECT_EQ(doc_id, 501);
    EXPECT_EQ(client_doc(transfer), xsd_kDeed);
  }
}

// No document: no id is asked for and the row's column is NULL. A value that does not fit
// its tag leaves the index value out and marks the document. Without the server's hook
// nothing is written.
TEST_F(MssXmlStreamDocs, NullDocumentsConflictsAndNoHook) {
  open_xml();
  const DB_REGINFO reg = registration(12, DB_REG_XML);
  const VYRWCHAR* names[] = {u"OBJECTID", u"DEED"};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"DEED", DB_CT_XML, 0)};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 2, names, nullptr), 0);
  script_column(odbc_, DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA);
  odbc_.expect(xsd_kDocInsert);
  odbc_.binds({"501", "<null>", "<deed><owner>Bo</owner><area>wide</area></deed>", " ; Bo ; wide"});
  odbc_.expect(xsd_kIdxInsert);
  odbc_.binds({"501", "90", "<null>", "<null>", "Bo"});
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [DEED]) VALUES (?, ?)");
  odbc_.binds({"6", "<null>"});
  odbc_.binds({"7", "501"});
  odbc_.expect(xsd_kCaseProbe);
  odbc_.expect(xsd_kDocProperty);
  odbc_.binds({"1", "501"});
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  int32_t id = 6;
  int16_t ind[] = {DB_IND_VALUE, DB_IND_NULL};
  void* values[] = {&id, nullptr};
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  EXPECT_EQ(params_since(at), "1=6;2=<null>;\n");
  EXPECT_EQ(g_next_id, 501) << "no id asked for";

  const std::string odd = "<deed><owner>Bo</owner><area>wide</area></deed>";
  DB_BLOB_VALUE doc{int32_t(odd.size()), int32_t(odd.size()), reinterpret_cast<uint8_t*>(const_cast<char*>(odd.data()))};
  ind[1] = DB_IND_VALUE;
  values[1] = &doc;
  id = 7;
  at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  EXPECT_EQ(params_since(at), "\n1=501;2=<null>;3=" + odd + ";4= ; Bo ; wide;\n1=501;2=90;3=<null>;4=<null>;5=Bo;\n"
                              "1=1;2=501;\n1=7;2=501;\n");
  EXPECT_EQ(odbc_.faults(), "");

  inst_->common.hooks.xml_id_range_get = nullptr;
  id = 8;
  at = mark();
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), QO_FAILURE);
  EXPECT_EQ(params_since(at), "") << "neither document nor row";
}

// The server describes a document column with the size its registration gives it: the
// row's statement still takes the document's id, an integer.
TEST_F(MssXmlStreamDocs, ASizedDocumentColumnTakesTheDocumentsId) {
  open_xml();
  const DB_REGINFO reg = registration(12, DB_REG_XML);
  const VYRWCHAR* names[] = {u"OBJECTID", u"DEED"};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"DEED", DB_CT_XML, 10)};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 2, names, nullptr), 0);
  script_column(odbc_, DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA);
  odbc_.expect(xsd_kDocInsert);
  odbc_.binds({"501", "<null>", "<deed><owner>Ann</owner><area>12</area></deed>", " ; Ann ; 12"});
  odbc_.expect(xsd_kIdxInsert);
  odbc_.binds({"501", "90", "<null>", "<null>", "Ann"});
  odbc_.binds({"501", "91", "12", "<null>", "<null>"});
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [DEED]) VALUES (?, ?)");
  odbc_.binds({"5", "501"});
  odbc_.expect(xsd_kCaseProbe);
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  int32_t id = 5;
  DB_BLOB_VALUE doc{int32_t(xsd_kDeed.size()), int32_t(xsd_kDeed.size()),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(xsd_kDeed.data()))};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {&id, &doc};
  const size_t at = mark();
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0)
      << vyr::core::narrow(stream_->common.xerr.message);
  EXPECT_NE(params_since(at).find("\n1=5;2=501;\n"), std::string::npos) << params_since(at);
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace

namespace {

// The business table as the server's column cache knows it: OBJECTID, NAME, DEED.
int32_t deed_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[3] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"DEED"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_XML};
  const int32_t sizes[] = {4, 20, 0};
  for (int i = 0; i < 3; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
  }
  *out = cols;
  *count = 3;
  return 0;
}

constexpr const char* xsd_kUseTest =
    "SELECT [OBJECTID],0 as VYR_STATE_ID FROM gisdb.EDITOR1.PARCELS WHERE [DEED] = ? UNION ALL        SELECT "
    "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [DEED] = ?";
constexpr const char* xsd_kRowInPlace =
    "UPDATE [gisdb].[EDITOR1].[a12] SET [DEED] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?";
constexpr const char* xsd_kCopyFromBase =
    "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[DEED],VYR_STATE_ID) SELECT [OBJECTID],[NAME],?,? FROM "
    "[gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?";
constexpr const char* xsd_kStateDeletes =
    "INSERT INTO [gisdb].[EDITOR1].[d12] (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)";
constexpr const char* xsd_kDocUpdate =
    "UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3] SET xml_doc = ?, doc_property = ?, xml_doc_val = ? WHERE vyr_xml_id IN (?)";
constexpr const char* xsd_kDocDelete = "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3] WHERE vyr_xml_id IN (?)";
constexpr const char* xsd_kIdxUpdateInsert =
    "INSERT INTO [gisdb].[EDITOR1].[vyr_xml_idx3] (vyr_xml_id, tag_id, double_tag, text_tag, string_tag)            "
    "VALUES (?,?,?,?,?)";
constexpr const char* xsd_kIdxDelete = "DELETE FROM [gisdb].[EDITOR1].[vyr_xml_idx3] WHERE vyr_xml_id IN (?)";

class MssXmlStateDocs : public MssXmlStreamDocs {
 protected:
  void open_versioned() {
    open_xml();
    inst_->common.hooks.column_defs_hook = &deed_column_cache;
    inst_->common.hooks.column_defs_release = nullptr;
  }
  // The set-up of an update of DEED where AREA > 2, then the read of its rows (row id,
  // state, document id; the version's rows carrying the other business columns for the
  // condition) up to the catalogue of the column.
  void set_up_update(const DB_REGINFO& reg, const std::vector<std::vector<const char*>>& rows) {
    odbc_.expect("SELECT [DEED] FROM [gisdb].[EDITOR1].[a12] WHERE (AREA > 2)");
    ASSERT_EQ(DB_stream_update_state_init(stream_, &reg, 1, deed_.data(), u"AREA > 2"), 0);
    script_column(odbc_, DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA);
    odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID],[DEED] FROM " + from({u"OBJECTID", u"VYR_STATE_ID", u"DEED", u"NAME"}) +
                  " WHERE (AREA > 2)")
                     .c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    for (const auto& r : rows) odbc_.row(r);
    // Each row's documents stand or fall with the row: the row's savepoint comes first.
    odbc_.expect("IF @@TRANCOUNT > 0 SAVE TRANSACTION vyr_state_row");
  }
  void answer_use(int rows) {
    odbc_.expect(xsd_kUseTest);
    odbc_.binds({"40", "40"});
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    for (int i = 0; i < rows; ++i) odbc_.row({"1", i ? "4" : "5"});
  }
  // Row 1 (the edited state's, document 40) changed in place and row 2 (the base's,
  // document 41) copied into the state, both given the deed: the parameters sent.
  void update_shared_rows(const DB_REGINFO& reg, std::string* params) {
    set_up_update(reg, {{"1", "5", "40"}, {"2", "0", "41"}});
    answer_use(2);
    odbc_.expect(xsd_kDocInsert);
    odbc_.binds({"501", "<null>", "<deed><owner>Ann</owner><area>12</area></deed>", " ; Ann ; 12"});
    odbc_.binds({"502", "<null>", "<deed><owner>Ann</owner><area>12</area></deed>", " ; Ann ; 12"});
    odbc_.expect(xsd_kIdxInsert);
    odbc_.binds({"501", "90", "<null>", "<null>", "Ann"});
    odbc_.binds({"501", "91", "12", "<null>", "<null>"});
    odbc_.binds({"502", "90", "<null>", "<null>", "Ann"});
    odbc_.binds({"502", "91", "12", "<null>", "<null>"});
    odbc_.expect(xsd_kCaseProbe);
    odbc_.expect(xsd_kRowInPlace);
    odbc_.binds({"501", "1", "5"});
    odbc_.row_count(1);
    odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
    odbc_.binds({"1", "5"});
    odbc_.expect("IF @@TRANCOUNT > 0 SAVE TRANSACTION vyr_state_row");
    odbc_.expect(xsd_kCopyFromBase);
    odbc_.binds({"502", "5", "2"});
    odbc_.row_count(1);
    odbc_.expect(xsd_kStateDeletes);
    odbc_.binds({"2", "0", "5"});
    DB_BLOB_VALUE doc{int32_t(xsd_kDeed.size()), int32_t(xsd_kDeed.size()),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(xsd_kDeed.data()))};
    int16_t ind[] = {DB_IND_VALUE};
    void* values[] = {&doc};
    const size_t at = mark();
    ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0)
        << vyr::core::narrow(stream_->common.xerr.message);
    *params = params_since(at);
  }
  std::vector<DB_COLUMN_DEF> deed_ = {column(u"DEED", DB_CT_XML, 0)};
};

// Row 1 is the edited state's, but its document is another state's too; row 2 is the
// base's. Both get new documents under new ids: documents 40 and 41 are never written.
TEST_F(MssXmlStateDocs, SharedDocumentsAreWrittenNewAndTheOldOnesStay) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_XML);
  std::string params;
  ASSERT_NO_FATAL_FAILURE(update_shared_rows(reg, &params));
  EXPECT_NE(params.find("1=501;2=<null>;3=" + xsd_kDeed + ";"), std::string::npos) << params;
  EXPECT_NE(params.find("1=501;2=1;3=5;"), std::string::npos) << "row 1 refers to its new document: " << params;
  EXPECT_NE(params.find("1=502;2=<null>;3=" + xsd_kDeed + ";"), std::string::npos) << params;
  EXPECT_NE(params.find("1=502;2=5;3=2;"), std::string::npos) << "row 2's copy refers to its new document: " << params;
  const std::string sent = odbc_.statements();
  EXPECT_EQ(sent.find("UPDATE [gisdb].[EDITOR1].[vyr_xml_doc3]"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_doc3]"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("DELETE FROM [gisdb].[EDITOR1].[vyr_xml_idx3]"), std::string::npos) << sent;
  EXPECT_EQ(odbc_.faults(), "");
}

// The server describes a document column with the size its registration gives it: the
// copy into the state and the row changed in place still take the document's id.
TEST_F(MssXmlStateDocs, ASizedDocumentColumnTakesTheDocumentsIdInAState) {
  open_versioned();
  deed_ = {column(u"DEED", DB_CT_XML, 10)};
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_XML);
  std::string params;
  ASSERT_NO_FATAL_FAILURE(update_shared_rows(reg, &params));
  EXPECT_NE(params.find("1=501;2=1;3=5;"), std::string::npos) << "row 1 refers to its new document: " << params;
  EXPECT_NE(params.find("1=502;2=5;3=2;"), std::string::npos) << "row 2's copy refers to its new document: " << params;
  EXPECT_EQ(odbc_.faults(), "");
}

// A document only the edited state's row refers to changes in place under its id, its
// index values rebuilt; set NULL, it is deleted by id once the row no longer refers to it.
TEST_F(MssXmlStateDocs, UnsharedDocumentsChangeInPlace) {
  open_versioned();
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_XML);
  set_up_update(reg, {{"1", "5", "40"}});
  answer_use(1);
  odbc_.expect(xsd_kDocUpdate);
  odbc_.binds({"<deed><owner>Ann</owner><area>12</area></deed>", "<null>", " ; Ann ; 12", "40"});
  odbc_.expect(xsd_kIdxUpdateInsert);
  odbc_.binds({"40", "90", "<null>", "<null>", "Ann"});
  odbc_.binds({"40", "91", "12", "<null>", "<null>"});
  odbc_.expect(xsd_kIdxDelete);
  odbc_.binds({"40"});
  odbc_.expect(xsd_kRowInPlace);
  odbc_.binds({"40", "1", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"1", "5"});
  odbc_.expect(xsd_kCaseProbe);
  DB_BLOB_VALUE doc{int32_t(xsd_kDeed.size()), int32_t(xsd_kDeed.size()),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(xsd_kDeed.data()))};
  int16_t ind[] = {DB_IND_VALUE};
  void* values[] = {&doc};
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0)
      << vyr::core::narrow(stream_->common.xerr.message);
  std::string params = params_since(at);
  EXPECT_NE(params.find("1=40;2=1;3=5;\n"), std::string::npos) << "the row keeps its document: " << params;
  EXPECT_NE(params.find("\n1=40;\n1=40;2=90;3=<null>;4=<null>;5=Ann;\n1=40;2=91;3=12;4=<null>;5=<null>;\n1=" + xsd_kDeed +
                        ";2=<null>;3= ; Ann ; 12;4=40;"),
            std::string::npos)
      << "index values deleted and written again, then the document: " << params;
  EXPECT_EQ(g_next_id, 501) << "no new id";
  EXPECT_EQ(odbc_.faults(), "");
  DB_stream_close(stream_, 0, 0);

  odbc_.reset();
  set_up_update(reg, {{"1", "5", "40"}});
  answer_use(1);
  odbc_.expect(xsd_kDocDelete);
  odbc_.binds({"40"});
  odbc_.expect(xsd_kIdxUpdateInsert);
  odbc_.expect(xsd_kIdxDelete);
  odbc_.binds({"40"});
  odbc_.expect(xsd_kRowInPlace);
  odbc_.binds({"<null>", "1", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"1", "5"});
  ind[0] = DB_IND_NULL;
  values[0] = nullptr;
  at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0)
      << vyr::core::narrow(stream_->common.xerr.message);
  params = params_since(at);
  EXPECT_NE(params.find("1=<null>;2=1;3=5;\n1=1;2=5;\n1=40;\n1=40;"), std::string::npos)
      << "the row first (its mark as a kept copy after it), then its index values and document: " << params;
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace

namespace {

constexpr const char* xsd_kRegistrationColumns =
    "SELECT column_id, column_name FROM gisdb.vyr.VYR_xml_columns WHERE registration_id = 12";

// A document for a column without a document table has nowhere to go: it is refused, not
// bound as a number. A NULL still is.
TEST_F(MssXmlStreamDocs, ADocumentWithoutADocumentTableIsRefused) {
  open_xml();
  const DB_REGINFO reg = registration(12, 0);
  const VYRWCHAR* names[] = {u"OBJECTID", u"DEED"};
  const std::vector<DB_COLUMN_DEF> defs = {column(u"OBJECTID", DB_CT_INTEGER, 4), column(u"DEED", DB_CT_XML, 0)};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"parcels", &reg, 0, 2, names, nullptr), 0);
  odbc_.expect("INSERT INTO [GISDB].[EDITOR1].[PARCELS] ([OBJECTID], [DEED]) VALUES (?, ?)");
  odbc_.binds({"5", "<null>"});
  ASSERT_EQ(DB_stream_init_array_insert(stream_, 2, defs.data(), 0), 0);
  int32_t id = 5;
  DB_BLOB_VALUE doc{int32_t(xsd_kDeed.size()), int32_t(xsd_kDeed.size()),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(xsd_kDeed.data()))};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {&id, &doc};
  size_t at = mark();
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), QO_INVALID_COLUMN_KIND);
  EXPECT_EQ(params_since(at), "");
  EXPECT_EQ(g_next_id, 501);
  ind[1] = DB_IND_NULL;
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, ind, values, 0, 0), 0);
  EXPECT_EQ(params_since(at), "1=5;2=<null>;\n");
  EXPECT_EQ(odbc_.faults(), "");
}

// The row's document ids before it goes, one per XML column (-1 for NULL), the state made
// anew with all of the table's XML columns; none for a row that is not there, nor for a
// table without XML columns.
TEST_F(MssXmlStreamDocs, DocumentIdsOfARow) {
  open_xml();
  const DB_REGINFO reg = registration(12, DB_REG_XML);
  for (bool present : {true, false}) {
    SCOPED_TRACE(present ? "row present" : "no row");
    odbc_.reset();
    odbc_.expect(xsd_kRegistrationColumns);
    odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
    odbc_.row({"3", "DEED"});
    script_column(odbc_, DB_XML_DOC_TABLE);
    odbc_.expect("SELECT [DEED] FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
    odbc_.binds({"9"});
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    if (present) odbc_.row({"40"});
    std::vector<int32_t> ids = {7};
    bool found = !present;
    ASSERT_EQ(mss::db_xml_fetch_ids(stream_, reg, u"OBJECTID", 9, &ids, &found), 0);
    EXPECT_EQ(found, present);
    EXPECT_EQ(ids, present ? std::vector<int32_t>{40} : std::vector<int32_t>{});
    ASSERT_NE(mss::db_stream_xml(stream_), nullptr);
    EXPECT_EQ(mss::db_stream_xml(stream_)->columns.size(), 1u);
    EXPECT_EQ(odbc_.faults(), "");
  }
  // A NULL document reads -1.
  odbc_.reset();
  odbc_.expect(xsd_kRegistrationColumns);
  odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
  odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
  odbc_.row({"3", "DEED"});
  script_column(odbc_, DB_XML_DOC_TABLE);
  odbc_.expect("SELECT [DEED] FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
  odbc_.binds({"9"});
  odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
  odbc_.row({nullptr});
  std::vector<int32_t> ids;
  bool found = false;
  ASSERT_EQ(mss::db_xml_fetch_ids(stream_, reg, u"OBJECTID", 9, &ids, &found), 0);
  EXPECT_EQ(ids, std::vector<int32_t>{-1});
  // No XML columns: nothing is read and the stream has no state left.
  const size_t sent = odbc_.statements().size();
  const DB_REGINFO plain = registration(12, 0);
  ASSERT_EQ(mss::db_xml_fetch_ids(stream_, plain, u"OBJECTID", 9, &ids, &found), 0);
  EXPECT_FALSE(found);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(mss::db_stream_xml(stream_), nullptr);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

}  // namespace

namespace {

// A binary layer with an XML column: OBJECTID, NAME, SHAPE (the feature id), DEED.
int32_t layer_deed_column_cache(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  static DB_COLUMN_REGINFO cols[4] = {};
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"SHAPE", u"DEED"};
  const int32_t types[] = {DB_CT_INTEGER, DB_CT_NSTRING, DB_CT_INT64, DB_CT_XML};
  const int32_t sizes[] = {4, 20, 8, 0};
  for (int i = 0; i < 4; ++i) {
    std::copy_n(names[i], std::char_traits<char16_t>::length(names[i]) + 1, cols[i].column_name);
    cols[i].vyr_type = types[i];
    cols[i].column_size = sizes[i];
  }
  *out = cols;
  *count = 4;
  return 0;
}

constexpr const char* xsd_kFeatureUseTest =
    "SELECT [OBJECTID],0 as VYR_STATE_ID FROM [gisdb].[EDITOR1].[PARCELS] WHERE [SHAPE] = ? UNION ALL SELECT "
    "[OBJECTID],VYR_STATE_ID FROM [gisdb].[EDITOR1].[a12] WHERE [SHAPE] = ?";
constexpr const char* xsd_kFeatureRewrite =
    "UPDATE gisdb.EDITOR1.f5 SET numofpts = ?, entity = ?, eminx = ?, eminy = ?, emaxx = ?, emaxy = ?, area = ?, len = "
    "?, points = ? WHERE fid IN (  ?  ) ";
constexpr const char* xsd_kFeatureInsert =
    "INSERT INTO gisdb.EDITOR1.f5 (fid, numofpts, entity, eminx, eminy, emaxx, emaxy, area, len, points) VALUES (?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* xsd_kSavepoint = "IF @@TRANCOUNT > 0 SAVE TRANSACTION vyr_state_row";

int64_t g_next_fid = 0;
int64_t next_feature_ids(void*, int32_t, int32_t count, DB_INSTANCE*) {
  const int64_t id = g_next_fid;
  g_next_fid += count;
  return id;
}

class MssXmlLayerStateDocs : public MssXmlStreamDocs {
 protected:
  void SetUp() override {
    MssXmlStreamDocs::SetUp();
    ASSERT_EQ(KxCoordRefCreate(&ref_), 0);
    ASSERT_EQ(MUB_coordref_get_default_offsets_units(4326, 0, ref_), 0);
    ref_->srid = 4326;
    open_xml();
    inst_->common.hooks.column_defs_hook = &layer_deed_column_cache;
    inst_->common.hooks.column_defs_release = nullptr;
    inst_->common.hooks.layer_id_range_get = &next_feature_ids;
    inst_->server_version_level = 11;
    layer_ = msstest::shape_layer(0x1000000 | 0x100000);  // binary, load-only: no grid rows
    layer_.coordref = ref_;
    layer_.privileges = 2 | 4 | 8 | 16;
    stream_->common.layer = &layer_;
    ASSERT_EQ(KxShapeCreate(ref_, &shape_), 0);
    int32_t kind = -1;
    ASSERT_EQ(KxShapeFromText(0, "POINT (10 50)", &kind, shape_), 0);
  }
  void TearDown() override {
    if (stream_) stream_->common.layer = nullptr;
    MssXmlStreamDocs::TearDown();
    if (shape_) KxShapeFree(shape_);
    std::free(ref_->description);
    KxCoordRefFree(ref_);
  }
  // The read of row 7 takes its feature id third and its document id fourth.
  void expect_row(const char* state, const char* fid, const char* doc) {
    script_column(odbc_, DB_XML_DOC_TABLE | DB_XML_UNCOMPRESSED | DB_XML_DOC_BYTEA);
    odbc_.expect(("SELECT [OBJECTID],[VYR_STATE_ID],[SHAPE],[DEED] FROM " +
                  from({u"OBJECTID", u"VYR_STATE_ID", u"SHAPE", u"DEED"}) + " WHERE [OBJECTID] = 7")
                     .c_str());
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.column("SHAPE", SQL_BIGINT, 19, 0, true);
    odbc_.column("DEED", SQL_INTEGER, 10, 0, true);
    odbc_.row({"7", state, fid, doc});
  }
  void answer_one_user(const char* sql) {
    odbc_.expect(sql);
    odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
    odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
    odbc_.row({"7", "5"});
  }
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
  KxShape shape_ = nullptr;
  std::vector<DB_COLUMN_DEF> shape_and_deed_ = {column(u"SHAPE", DB_CT_SHAPE, 0), column(u"DEED", DB_CT_XML, 0)};
};

// A layer's row with a document, shape and document updated together. The edited state's
// row keeps its own feature (18) and its own document (40), both changed in place: the
// document's use test and its update go by the document id read after the feature id. A
// base row's copy gets a new feature and a new document, bound in table order.
TEST_F(MssXmlLayerStateDocs, ShapeAndDocumentOfOneRow) {
  const DB_REGINFO reg = registration(12, DB_REG_MULTIVERSION | DB_REG_LAYER | DB_REG_XML);
  DB_BLOB_VALUE doc{int32_t(xsd_kDeed.size()), int32_t(xsd_kDeed.size()),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(xsd_kDeed.data()))};
  int16_t ind[] = {DB_IND_VALUE, DB_IND_VALUE};
  void* values[] = {shape_, &doc};

  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 2, shape_and_deed_.data(), 7), 0);
  expect_row("5", "18", "40");
  odbc_.expect(xsd_kSavepoint);
  answer_one_user(xsd_kUseTest);
  odbc_.binds({"40", "40"});
  odbc_.expect(xsd_kDocUpdate);
  odbc_.binds({"<deed><owner>Ann</owner><area>12</area></deed>", "<null>", " ; Ann ; 12", "40"});
  odbc_.expect(xsd_kIdxUpdateInsert);
  odbc_.binds({"40", "90", "<null>", "<null>", "Ann"});
  odbc_.binds({"40", "91", "12", "<null>", "<null>"});
  odbc_.expect(xsd_kIdxDelete);
  odbc_.binds({"40"});
  answer_one_user(xsd_kFeatureUseTest);
  odbc_.binds({"18", "18"});
  odbc_.expect(xsd_kFeatureRewrite);
  odbc_.binds({"1", "1", "10", "50", "10", "50", "0", "0", std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\x90\xbc\xde\xee\x17\x80\xd0\xb8\xe1\x98\x1a", 26), "18"});
  odbc_.expect("UPDATE [gisdb].[EDITOR1].[a12] SET [SHAPE] = ?,[DEED] = ? WHERE [OBJECTID] = ? AND VYR_STATE_ID = ?");
  odbc_.binds({"18", "40", "7", "5"});
  odbc_.row_count(1);
  odbc_.expect("DELETE FROM [gisdb].[EDITOR1].[d12] WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = ? AND DELETED_AT = ?");
  odbc_.binds({"7", "5"});
  odbc_.expect(xsd_kCaseProbe);
  size_t at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0)
      << vyr::core::narrow(stream_->common.xerr.message) << odbc_.faults();
  std::string params = params_since(at);
  EXPECT_NE(params.find("1=40;2=40;\n"), std::string::npos) << "the document's use test: " << params;
  EXPECT_NE(params.find("1=18;2=40;3=7;4=5;\n"), std::string::npos) << "the row keeps both: " << params;
  EXPECT_NE(params.find("4=40;"), std::string::npos) << "the document rewritten under its id: " << params;
  EXPECT_EQ(g_next_id, 501) << "no new document id";
  EXPECT_EQ(odbc_.faults(), "");

  odbc_.reset();
  *stream_->edit = mss::MssEditState();  // the statements are prepared again
  g_next_fid = 60;
  ASSERT_EQ(DB_stream_set_row_state_init(stream_, &reg, 2, shape_and_deed_.data(), 7), 0);
  expect_row("0", "17", "41");
  odbc_.expect(xsd_kSavepoint);
  odbc_.expect(xsd_kDocInsert);
  odbc_.binds({"501", "<null>", "<deed><owner>Ann</owner><area>12</area></deed>", " ; Ann ; 12"});
  odbc_.expect(xsd_kIdxInsert);  // the case probe ran once for the connection
  odbc_.binds({"501", "90", "<null>", "<null>", "Ann"});
  odbc_.binds({"501", "91", "12", "<null>", "<null>"});
  odbc_.expect(
      "INSERT INTO [gisdb].[EDITOR1].[a12] ([OBJECTID],[NAME],[SHAPE],[DEED],VYR_STATE_ID) SELECT "
      "[OBJECTID],[NAME],?,?,? FROM [gisdb].[EDITOR1].[PARCELS] WHERE [OBJECTID] = ?");
  odbc_.binds({"60", "501", "5", "7"});
  odbc_.row_count(1);
  odbc_.expect(xsd_kFeatureInsert);
  odbc_.binds({"60", "1", "1", "10", "50", "10", "50", "0", "0", std::string("\x12\x00\x00\x00\x00\x00\x01\x00\x02\x02\x02\x02\x02\x02\x80\x90\xbc\xde\xee\x17\x80\xd0\xb8\xe1\x98\x1a", 26)});
  odbc_.expect(xsd_kStateDeletes);
  odbc_.binds({"7", "0", "5"});
  at = mark();
  ASSERT_EQ(DB_stream_execute_update_state(stream_, &reg, &ss_, ind, values, 0), 0)
      << vyr::core::narrow(stream_->common.xerr.message) << odbc_.faults();
  params = params_since(at);
  EXPECT_NE(params.find("1=501;2=<null>;3=" + xsd_kDeed + ";"), std::string::npos) << params;
  EXPECT_NE(params.find("1=60;2=501;3=5;4=7;\n"), std::string::npos) << "the copy in table order: " << params;
  EXPECT_NE(params.find("1=7;2=0;3=5;"), std::string::npos) << "the deletes row: " << params;
  EXPECT_EQ(odbc_.faults(), "");
}

}  // namespace
