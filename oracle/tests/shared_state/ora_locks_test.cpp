// Lock rows through lock_util: the blocks and binds of every call, the letters of each
// kind, and the package's refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_sm_store.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

// The tail starts with a space because the block texts below end right at their last semicolon. It
// stores the package's success constant in :sql_code, and its handler turns a raised exception
// into outputs, so an error inside lock_util comes back through :sql_code and :error_string
// instead of failing the statement.
constexpr const char* kLockEnd =
    " :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

class OraLocksTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so nothing it assigns to inst can replace the schema name given
    // next. The expected texts spell out VYR, and a different value here would make them mismatch.
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
  }
  OraSharedStateStore store;
};

TEST_F(OraLocksTest, EveryCallSendsItsBlockAndBinds) {
  // The first four values come back in the binds as :vyr_id 31, :object_id 900, :object_type 3 and
  // :application_id 7. Both object lock cases use this one object, and the delete still binds
  // :autolock as N, so the trailing 1 alone does not make that letter Y.
  const SM_OBJECT_LOCK object{31, 900, 3, 7, 1};
  // One call and what it must send. A block is held without the common tail, and without the BEGIN
  // prefix unless it declares a record. A bind reads as name, Oracle type code, buffer size and
  // value: ":layer_id 3/4=5" is a 4-byte SQLT_INT holding 5, and type 5 is a null-terminated
  // string (SQLT_STR).
  struct Case {
    std::string block;
    std::vector<std::string> binds;
    // Held as a function so that the loop can script the answer before the store runs. The lambdas
    // capture the fixture and the object by reference, and both outlive the loop.
    std::function<int()> call;
  } cases[] = {
      {"DECLARE layer_lock  VYR.lock_util.layer_lock_t; BEGIN /* Wendal plsql */ layer_lock.vyr_id := :vyr_id; "
       "layer_lock.layer_id := :layer_id; layer_lock.autolock := :autolock; layer_lock.lock_type := :lock_type; "
       "layer_lock.minx := :minx; layer_lock.miny := :miny; layer_lock.maxx := :maxx; layer_lock.maxy := :maxy; "
       "VYR.lock_util.add_layer_lock (layer_lock);",
       // An update layer lock: no area.
       {":vyr_id 3/4=31", ":layer_id 3/4=5", ":autolock 5/4=N", ":lock_type 5/4=E", ":minx 3/8=<null>",
        ":miny 3/8=<null>", ":maxx 3/8=<null>", ":maxy 3/8=<null>"},
       [&] { return store.layer_lock_add(&inst, 31, 5, 1, 1, 2, 3, 4); }},
      {"DECLARE layer_lock  VYR.lock_util.layer_lock_t; BEGIN /* Wendal plsql */ layer_lock.vyr_id := :vyr_id; "
       "layer_lock.layer_id := :layer_id; layer_lock.autolock := :autolock; layer_lock.lock_type := :lock_type; "
       "layer_lock.minx := :minx; layer_lock.miny := :miny; layer_lock.maxx := :maxx; layer_lock.maxy := :maxy; "
       "VYR.lock_util.modify_layer_lock (layer_lock);",
       {":vyr_id 3/4=31", ":layer_id 3/4=5", ":autolock 5/4=Y", ":lock_type 5/4=E", ":minx 3/8=-5000000000",
        ":miny 3/8=2", ":maxx 3/8=3", ":maxy 3/8=5000000000"},
       [&] { return store.layer_lock_modify(&inst, 31, 5, 4, -5000000000, 2, 3, 5000000000); }},
      {"VYR.lock_util.delete_layer_lock (:vyr_id,:layer_id,:autolock);",
       {":vyr_id 3/4=31", ":layer_id 3/4=5", ":autolock 5/4=N"},
       [&] { return store.layer_lock_delete(&inst, 31, 5, 0); }},
      {"VYR.lock_util.delete_layer_locks_by_vyr_id (:vyr_id);", {":vyr_id 3/4=31"},
       [&] { return store.layer_locks_delete_user(&inst, 31); }},
      {"DECLARE state_lock  VYR.lock_util.state_lock_t; BEGIN /* Wendal plsql */ state_lock.vyr_id := :vyr_id; "
       "state_lock.state_id := :state_id; state_lock.autolock := :autolock; state_lock.lock_type := :lock_type; "
       "VYR.lock_util.add_state_lock (state_lock);",
       {":vyr_id 3/4=31", ":state_id 3/8=6000000000", ":autolock 5/4=Y", ":lock_type 5/4=M"},
       [&] { return store.state_lock_add(&inst, 31, 6000000000, 6); }},
      {"VYR.lock_util.delete_state_lock (:vyr_id,:state_id,:autolock);",
       {":vyr_id 3/4=31", ":state_id 3/8=12", ":autolock 5/4=Y"},
       [&] { return store.state_lock_delete(&inst, 31, 12, 1); }},
      {"VYR.lock_util.delete_state_locks_by_vyr_id (:vyr_id);", {":vyr_id 3/4=31"},
       [&] { return store.state_locks_delete_user(&inst, 31); }},
      {"DECLARE table_lock  VYR.lock_util.table_lock_t; BEGIN /* Wendal plsql */ table_lock.vyr_id := :vyr_id; "
       "table_lock.registration_id := :registration_id; table_lock.lock_type := :lock_type; "
       "VYR.lock_util.add_table_lock (table_lock);",
       {":vyr_id 3/4=31", ":registration_id 3/4=44", ":lock_type 5/4=S"},
       [&] { return store.table_lock_add(&inst, 31, 44, 1); }},
      {"VYR.lock_util.delete_table_lock (:vyr_id,:registration_id);", {":vyr_id 3/4=31", ":registration_id 3/4=44"},
       [&] { return store.table_lock_delete(&inst, 31, 44); }},
      {"VYR.lock_util.delete_table_locks_by_vyr_id (:vyr_id);", {":vyr_id 3/4=31"},
       [&] { return store.table_locks_delete_user(&inst, 31); }},
      {"DECLARE object_lock  VYR.lock_util.object_lock_t; BEGIN /* Wendal plsql */ object_lock.vyr_id := :vyr_id; "
       "object_lock.object_id := :object_id; object_lock.object_type := :object_type; object_lock.application_id := "
       ":application_id; object_lock.autolock := :autolock; object_lock.lock_type := :lock_type; "
       "VYR.lock_util.add_object_lock (object_lock);",
       {":vyr_id 3/4=31", ":object_id 3/4=900", ":object_type 3/4=3", ":application_id 3/4=7", ":autolock 5/4=Y",
        ":lock_type 5/4=E"},
       [&] { return store.object_lock_add(&inst, &object, 2); }},
      {"DECLARE object_lock  VYR.lock_util.object_lock_t; BEGIN /* Wendal plsql */ object_lock.vyr_id := :vyr_id; "
       "object_lock.object_id := :object_id; object_lock.object_type := :object_type; object_lock.application_id := "
       ":application_id; object_lock.autolock := :autolock; VYR.lock_util.delete_object_lock (object_lock);",
       {":vyr_id 3/4=31", ":object_id 3/4=900", ":object_type 3/4=3", ":application_id 3/4=7", ":autolock 5/4=N"},
       [&] { return store.object_lock_delete(&inst, &object, 0); }},
      {"VYR.lock_util.delete_object_locks_by_vyr_id (:vyr_id);", {":vyr_id 3/4=31"},
       [&] { return store.object_locks_delete_user(&inst, 31); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.block);
    // Tests for the word at position 0 only. A record block already has its BEGIN after the
    // declaration, so adding the prefix again would give a text that the store does not send.
    const bool record = c.block.rfind("DECLARE", 0) == 0;
    script.expect(((record ? "" : "BEGIN /* Wendal plsql */ ") + c.block + kLockEnd).c_str());
    // A copy is extended here, which leaves the table holding just the binds that belong to the
    // call itself.
    std::vector<std::string> binds = c.binds;
    // The two outputs follow the call's own binds, in this order. They show their values from
    // before execution: 0 and an empty string in a 1024-byte buffer.
    binds.push_back(":sql_code 3/4=0");
    binds.push_back(":error_string 5/1024=");
    script.binds(binds);
    script.output(":sql_code", "0");
    // The call has to come after the expectation, the binds and the output are in place, since the
    // scripted client answers from them.
    EXPECT_EQ(c.call(), 0);
    // The 0 above follows from the scripted :sql_code, so the script's own fault text is checked
    // as well.
    EXPECT_EQ(script.faults(), "");
    // Clears the script so that one case's statement and outputs do not carry over into the next.
    script.reset();
  }
}

// A conflict the package raises is its code; another error -51 with the procedure named;
// a kind no lock has sends nothing.
TEST_F(OraLocksTest, RefusalsAndUnknownKinds) {
  // Package refusals lie 20000 below the product code: -20049 + 20000 = -49, the lock conflict.
  // The plain Oracle error -1 is outside that range and becomes the general database error.
  struct Case {
    const char* sql_code;
    int32_t rc;
  } cases[] = {{"-20049", QO_LOCK_CONFLICT}, {"-20048", QO_NO_LOCKS}, {"-1", QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    // Written out in full because the three cases differ only in the answer; the statement and its
    // binds stay the same.
    script.expect((std::string("BEGIN /* Wendal plsql */ VYR.lock_util.delete_table_lock (:vyr_id,:registration_id);") +
                   kLockEnd).c_str());
    script.binds({":vyr_id 3/4=31", ":registration_id 3/4=44", ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", c.sql_code);
    EXPECT_EQ(store.table_lock_delete(&inst, 31, 44), c.rc);
    // The message is the same for a package refusal and for an Oracle error. It has the schema
    // part in lower case although admin_schema is VYR, so the text must not be compared with the
    // block's spelling.
    EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error executing stored procedure vyr.lock_util.delete_table_lock");
    script.reset();
  }
  // Kind 9 for a layer and kind 0 for a table have no letters to bind, so the calls are refused
  // before a block is sent. The zero area plays no part in the refusal.
  EXPECT_EQ(store.layer_lock_add(&inst, 31, 5, 9, 0, 0, 0, 0), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(store.table_lock_add(&inst, 31, 5, 0), QO_INVALID_PARAM_VALUE);
  // This relies on the reset at the end of the loop: the statements of the three earlier calls
  // must be gone for the list to be empty.
  EXPECT_EQ(script.statements(), "");
}

}  // namespace
}  // namespace vyr::ora
