// LOB locators and reads over the scripted Oracle client.
#include <string>
#include <vector>

#include "ora_test_instance.h"
#include "statement/ora_lob.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_lob_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

using OraLobTest = OraInstanceTest;

OCILobLocator* as_lob(void* p) { return static_cast<OCILobLocator*>(p); }

// A whole array of locators is made and freed by one call each. Freeing a null array or a pointer
// to a null locator answers 0, while a null pointer in place of the locator's address answers
// QO_INVALID_POINTER.
TEST_F(OraLobTest, LocatorsAreMadeEmptyAndFreed) {
  OCILobLocator** locators = nullptr;
  ASSERT_EQ(db_lob_locators_alloc(&inst, 3, &locators), 0);
  EXPECT_EQ(script.counts().handles, 5 + 3);  // the fixture's five handles and the locators
  // Starts at a value no empty LOB has, so the 0 below must have been written by the call.
  uint32_t length = 7;
  ASSERT_EQ(db_lob_get_length(&inst, locators[1], &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(db_lob_locators_free(locators, 3), 0);
  EXPECT_EQ(db_lob_locators_free(nullptr, 3), 0);
  EXPECT_EQ(db_lob_locator_free(nullptr), QO_INVALID_POINTER);
  OCILobLocator* none = nullptr;
  EXPECT_EQ(db_lob_locator_free(&none), 0);
  EXPECT_EQ(script.faults(), "");
}

// A length comes back in the LOB's own unit, characters for the CLOB and bytes for the BLOB. A
// read takes its offset in that same unit, counted from 1, but its capacity and its result are in
// bytes.
TEST_F(OraLobTest, LengthsAndSingleReads) {
  const std::string text(100, 'x');
  OCILobLocator* clob = as_lob(script.lob_locator(text, true));
  OCILobLocator* blob = as_lob(script.lob_locator("\x01\x02\x03\x04\x05", false));
  uint32_t length = 0;
  ASSERT_EQ(db_lob_get_length(&inst, clob, &length), 0);
  EXPECT_EQ(length, 100u) << "characters";
  ASSERT_EQ(db_lob_get_length(&inst, blob, &length), 0);
  EXPECT_EQ(length, 5u);

  // Offset 51 of the 100 characters leaves 50, at two bytes each 100 bytes; offset 4 of the
  // five-byte BLOB leaves bytes 4 and 5. In the last row the buffer, not the LOB, ends the read: 3
  // of 5 bytes.
  struct Case {
    OCILobLocator* lob;
    int32_t kind;
    uint64_t offset, capacity;
    uint64_t bytes;
  } cases[] = {
      {clob, kLobCharacter, 1, 400, 200},  // 100 characters are 200 bytes
      {clob, kLobNational, 51, 400, 100},
      {blob, kLobBinary, 1, 16, 5},
      {blob, kLobBinary, 4, 16, 2},
      {blob, kLobBinary, 1, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " from " + std::to_string(c.offset));
    std::vector<uint8_t> buffer(size_t(c.capacity));
    uint64_t bytes = 0;
    // The answer is 0 in the last row too, so a full buffer with more content behind it is no
    // error here; only the byte count tells how much arrived.
    ASSERT_EQ(db_vya_lob_read(&vya, c.lob, c.kind, c.offset, buffer.data(), c.capacity, &bytes), 0);
    EXPECT_EQ(bytes, c.bytes);
  }
  db_lob_locator_free(&clob);
  db_lob_locator_free(&blob);
}

// The 25 letters read in pieces of 10 come as 10, 10 and 5, which makes piece 3 the last one. A
// failure at any piece must leave no partial content behind.
TEST_F(OraLobTest, PiecewiseReadsAndAFailureHalfWay) {
  std::string content;
  for (int k = 0; k < 25; ++k) content += char('a' + k);
  struct Case {
    const char* what;
    int fail_piece;
    int rc;
    size_t size;
  } cases[] = {
      {"every piece", 0, 0, 25},
      {"the second piece fails", 2, QO_DB_IO_ERROR, 0},
      {"the last piece fails", 3, QO_DB_IO_ERROR, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has to earn its own Oracle code: without the clear, the third could pass on the
    // 1555 left by the second.
    vyr_xerr_clear(&inst.common.xerr);
    OCILobLocator* lob = as_lob(script.lob_locator(content));
    if (c.fail_piece) script.lob_read_fails(c.fail_piece, 1555, "snapshot too old");
    // The old content shows what happens to the caller's vector: success replaces it, giving 25
    // bytes and not 29, and failure empties it.
    std::vector<uint8_t> out = {'k', 'e', 'p', 't'};
    EXPECT_EQ(db_vya_lob_read_all(&vya, lob, kLobBinary, 10, &out), c.rc);
    EXPECT_EQ(out.size(), c.size);
    if (c.rc == 0) {
      EXPECT_EQ(std::string(out.begin(), out.end()), content);
    }
    EXPECT_EQ(inst.common.xerr.dbms_code, c.fail_piece ? 1555 : 0);
    db_lob_locator_free(&lob);
  }

  // Piece by piece: 99 while more follow, then 0; a failing piece answers its error, not
  // a short success of length 0.
  OCILobLocator* lob = as_lob(script.lob_locator(content));
  script.lob_read_fails(2, 1555, "snapshot too old");
  uint8_t piece[10];
  uint64_t n = 0;
  // The flag is true for the call that starts the read and false for the one that continues it.
  EXPECT_EQ(db_vya_lob_read_piece(&vya, lob, kLobBinary, true, piece, sizeof piece, &n), OCI_NEED_DATA);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(db_vya_lob_read_piece(&vya, lob, kLobBinary, false, piece, sizeof piece, &n), QO_DB_IO_ERROR);
  EXPECT_EQ(n, 0u);
  db_lob_locator_free(&lob);
  EXPECT_EQ(script.faults(), "");
}

// Temporary LOBs written, copied, assigned and read back at once: character amounts
// counted in characters by OCI and in bytes by the callers; a temporary value freed only
// where there is one; a write on a lost session -51 with Oracle's code kept.
TEST_F(OraLobTest, TemporaryLobsWrittenCopiedAndReadAtOnce) {
  OCILobLocator *text = nullptr, *part = nullptr, *bytes = nullptr, *copy = nullptr;
  ASSERT_EQ(db_lob_locator_alloc(&inst, &text), 0);
  ASSERT_EQ(db_lob_locator_alloc(&inst, &part), 0);
  ASSERT_EQ(db_lob_locator_alloc(&inst, &bytes), 0);
  ASSERT_EQ(db_lob_locator_alloc(&inst, &copy), 0);
  EXPECT_EQ(db_vya_lob_create_temporary(&vya, text, kLobCharacter), OCI_SUCCESS);
  EXPECT_EQ(db_vya_lob_create_temporary(&vya, part, kLobCharacter), OCI_SUCCESS);
  EXPECT_EQ(db_vya_lob_create_temporary(&vya, bytes, kLobBinary), OCI_SUCCESS);
  // Three, not four: copy has only an empty locator so far and gets its value from the assign
  // below.
  EXPECT_EQ(script.temporary_lobs_live(), 3);

  const std::u16string hello = u"h\u00e9llo";
  uint32_t written = 0;
  // Five characters of UTF-16 are passed as 10 bytes, and the written count is in bytes as well.
  EXPECT_EQ(db_vya_lob_write(&vya, text, kLobCharacter, 1, hello.data(), uint32_t(hello.size() * 2), &written), 0);
  EXPECT_EQ(written, 10u);
  const unsigned char raw[] = {0, 1, 2, 0xff};
  EXPECT_EQ(db_vya_lob_write(&vya, bytes, kLobBinary, 1, raw, 4, &written), 0);
  EXPECT_EQ(written, 4u);
  // Three characters from character 2 of the source go to character 1 of the target, so "héllo"
  // gives "éll". The script shows character content as UTF-8, where é is the two bytes c3 a9.
  EXPECT_EQ(db_lob_copy(&inst, text, part, 3, 2, 1), OCI_SUCCESS);
  EXPECT_EQ(script.lob_content(part), "\xc3\xa9ll");
  EXPECT_EQ(db_lob_locator_assign(&inst, bytes, &copy), OCI_SUCCESS);
  // The explicit length is needed because the content starts with a zero byte, which would
  // otherwise end the string at once.
  EXPECT_EQ(script.lob_content(copy), std::string("\0\1\2\xff", 4));

  // Zero-filled so that the five characters read into the first buffer are followed by a
  // terminator when it is compared as a string.
  char16_t first[16] = {}, second[16] = {};
  OCILobLocator* both[] = {text, part};
  void* buffers[] = {first, second};
  uint64_t room[] = {sizeof first, sizeof second}, got[2] = {};
  EXPECT_EQ(db_lob_array_read(&vya, 2, both, kLobCharacter, buffers, room, got), 0);
  EXPECT_EQ(got[0], 10u);
  EXPECT_EQ(got[1], 6u);
  EXPECT_EQ(std::u16string(first), hello);

  // This frees the temporary values only; the locators stay allocated, and bytes is used again for
  // the failing write before all four are freed at the end.
  for (OCILobLocator* l : {text, part, bytes, copy}) EXPECT_EQ(db_lob_free_temporary(&inst, l), 0);
  EXPECT_EQ(script.temporary_lobs_live(), 0);

  // The session is lost only after the temporary values are freed and counted, since those calls
  // need it working.
  script.lose_session(script.last_session(), 3113, "end-of-file on communication channel");
  EXPECT_EQ(db_vya_lob_write(&vya, bytes, kLobBinary, 1, raw, 4, &written), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 3113);
  for (OCILobLocator** l : {&text, &part, &bytes, &copy}) db_lob_locator_free(l);
}

// National character-set attributes of a bind (by name or slot) and a define, and LOB
// prefetch only from Oracle 11.1 on.
TEST_F(OraLobTest, CharacterSetAndPrefetchAttributes) {
  script.expect("SELECT doc FROM GIS.DOCS WHERE name = :name");
  script.column("DOC", SQLT_CLOB, 4000);
  vya.bind_count = 1;
  vya.define_count = 1;
  ASSERT_EQ(prepare("SELECT doc FROM GIS.DOCS WHERE name = :name"), 0);
  char16_t name[] = u"a";
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":name", name, sizeof name, SQLT_STR, nullptr, nullptr), 0);
  OCILobLocator* doc = nullptr;
  ASSERT_EQ(db_lob_locator_alloc(&inst, &doc), 0);
  ASSERT_EQ(db_vya_define_by_pos(&vya, 1, &doc, sizeof doc, SQLT_CLOB, nullptr, nullptr, nullptr), 0);

  // The bind was made as ":name" and is found as ":NAME", so case does not matter. Slot -1 goes
  // with a name; a null name with slot 0 picks the first bind instead.
  EXPECT_EQ(db_vya_bind_set_charset(&vya, ":NAME", -1, SQLCS_NCHAR, 400), OCI_SUCCESS);
  EXPECT_EQ(script.handle_attributes(vya.binds[0]), "form=2 csid=1000 max=400");
  EXPECT_EQ(db_vya_bind_set_charset(&vya, ":other", -1, SQLCS_NCHAR, 400), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_vya_bind_set_charset(&vya, nullptr, 0, SQLCS_IMPLICIT, 100), OCI_SUCCESS);
  // The script appends every attribute set to the handle's text, so earlier settings stay visible
  // and the latest ones stand at the end.
  EXPECT_EQ(script.handle_attributes(vya.binds[0]), "form=2 csid=1000 max=400 form=1 csid=1000 max=100");
  EXPECT_EQ(db_vya_define_set_charset(&vya, 1), OCI_SUCCESS);
  // At 14 the prefetch call still answers 0 but sets nothing on the define; at 15 it adds the
  // prefetch size and the length flag.
  inst.dbms_release = 14;
  EXPECT_EQ(db_vya_define_lob_prefetch(&vya, 1, 4000), 0);
  EXPECT_EQ(script.handle_attributes(vya.defines[0]), "form=2 csid=1000");
  inst.dbms_release = 15;
  EXPECT_EQ(db_vya_define_lob_prefetch(&vya, 1, 4000), OCI_SUCCESS);
  EXPECT_EQ(script.handle_attributes(vya.defines[0]), "form=2 csid=1000 prefetch=4000 length=1");
  // The instance's national character set names them; set, it is UTF-16's again.
  inst.national_charset_id = 2000;
  EXPECT_EQ(db_vya_define_set_charset(&vya, 1), OCI_SUCCESS);
  EXPECT_EQ(script.handle_attributes(vya.defines[0]), "form=2 csid=1000 prefetch=4000 length=1 form=2 csid=2000");
  db_instance_set_ncharset(&inst);
  EXPECT_EQ(inst.national_charset_id, 1000);
  EXPECT_EQ(db_vya_bind_set_charset(&vya, ":NAME", -1, SQLCS_NCHAR, 400), OCI_SUCCESS);
  EXPECT_EQ(script.handle_attributes(vya.binds[0]),
            "form=2 csid=1000 max=400 form=1 csid=1000 max=100 form=2 csid=1000 max=400");
  inst.national_charset_id = 0;

  // A null value of length 0 is answered with 0. The call names a handle type and no handle, and
  // the text length is in bytes, 6 for "GIS".
  EXPECT_EQ(db_attr_set(&inst, OCI_HTYPE_STMT, nullptr, 0, OCI_ATTR_USERNAME), 0);
  std::u16string user = u"GIS";
  EXPECT_EQ(db_attr_set(&inst, OCI_HTYPE_SESSION, user.data(), uint32_t(user.size() * 2), OCI_ATTR_USERNAME),
            OCI_SUCCESS);
  db_lob_locator_free(&doc);
  script.discard();  // the statement was never executed
}

}  // namespace ora_lob_test
