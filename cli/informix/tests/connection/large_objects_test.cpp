// Smart large objects over a small store of them kept by the DBMS the test plays: an
// object written is read back, a NULL value makes no object and reads nothing, a read
// grows the buffer to the object and its terminator or clears a larger one, and a handle
// never opened closes without a call.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_lo_store.h"
#include "../ifx_scripted.h"
#include "connection/ifx_large_objects.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"

namespace {

using namespace vyr::informix;
using ifxtest::LoStore;

// Takes large object handles through their life: db_lo_handle_new, db_lo_init, db_lo_open,
// db_lo_close, db_lo_free. The driver calls are answered by store_, which keeps the objects and
// records each call as text. db_lo_open does the whole transfer: in kLoWrite mode it creates the
// object and writes it, in kLoRead mode it opens, sizes and reads it. The pointer that write()
// returns is what read() needs to find the object again.
class InformixLargeObjects : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    // The store takes over only once the connections are open, so store_.calls starts without
    // anything from the opening.
    ifxtest::use_lo_store(odbc_, &store_);
  }
  void TearDown() override {
    // The driver was given the address of store_, so it is detached before the base class tears
    // down.
    odbc_.model(nullptr);
    Scripted::TearDown();
  }
  // A value written through a new handle; its pointer and NULL indicator.
  std::pair<std::string, SQLLEN> write(const char* value) {
    DB_LO_HANDLE* h = db_lo_handle_new();
    // The column must be set before db_lo_init, which for an insert asks for the storage
    // descriptor of that column by name.
    h->column = u"ann.docs.body";
    EXPECT_EQ(db_lo_init(inst_, h, kLoForInsert), 0);
    h->mode = kLoWrite;
    std::string buffer = value ? value : "";
    // NULL is a null data pointer together with SQL_NULL_DATA as the length. An empty string is a
    // different value: its data pointer is set and its length is 0.
    h->data = value ? reinterpret_cast<unsigned char*>(buffer.data()) : nullptr;
    h->length = value ? SQLLEN(buffer.size()) : SQL_NULL_DATA;
    EXPECT_EQ(db_lo_open(h, kLoForInsert), 0);
    EXPECT_EQ(db_lo_close(h), 0);
    // The pointer is copied out before the handle is freed. A NULL indicator is negative and would
    // turn into a huge length if passed on, hence the test for more than 0.
    const std::string pointer(reinterpret_cast<const char*>(h->pointer.data()), h->pointer_ind > 0 ? h->pointer_ind : 0);
    const SQLLEN ind = h->pointer_ind;
    db_lo_free(h, false);  // the buffer is the caller's
    return {pointer, ind};
  }
  // Reads a pointer's object on the handle given (its pointer set from the column).
  int read(DB_LO_HANDLE* h, const std::string& pointer, SQLLEN ind) {
    // The handle gets eight zeroed bytes and the pointer is copied over their start, so a pointer
    // may be at most eight bytes long; "lo1" takes three.
    h->pointer.assign(8, 0);
    std::memcpy(h->pointer.data(), pointer.data(), pointer.size());
    h->pointer_ind = ind;
    h->mode = kLoRead;
    return db_lo_open(h, kLoForFetch);
  }
  LoStore store_;
};

TEST_F(InformixLargeObjects, AnObjectWrittenIsReadBackAndEveryCallIsOnThePrimary) {
  const auto [pointer, ind] = write("body");
  EXPECT_EQ(pointer, "lo1");
  EXPECT_EQ(ind, 3);
  EXPECT_EQ(store_.objects["lo1"], "body");
  // The first two calls come from db_lo_init, the create and the write from db_lo_open, the last
  // from db_lo_close.
  const std::vector<std::string> want = {
      std::string("{call ifx_lo_def_create_spec(?)} [") + std::string(16, '\0') + "]",
      "{call ifx_lo_col_info(?, ?)} [ann.docs.body] [spec]",
      "{call ifx_lo_create(?, ?, ?, ?)} [colspec] [8] [" + std::string(8, '\0') + "] [<out>]",
      "{call ifx_lo_write(?, ?)} [1] [body]",
      "{call ifx_lo_close(?)} [1]",
  };
  ASSERT_EQ(store_.calls.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(store_.calls[i], want[i]) << i;

  DB_LO_HANDLE* h = db_lo_handle_new();
  ASSERT_EQ(db_lo_init(inst_, h, kLoForFetch), 0);
  store_.calls.clear();
  ASSERT_EQ(read(h, pointer, ind), 0);
  EXPECT_EQ(h->size, 4);
  EXPECT_EQ(h->length, 4);
  EXPECT_GE(h->capacity, 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(h->data), "body");
  EXPECT_TRUE(h->open);
  EXPECT_EQ(db_lo_close(h), 0);
  EXPECT_FALSE(h->open);
  // Each call feeds the next: the descriptor 2 that the open returns goes to the stat, the read
  // and the close, and stat2 goes to the size call. The size is known before the read, so the
  // buffer can be made large enough first.
  const std::vector<std::string> reads = {
      "{? = call  ifx_lo_open(?, ?)} [<out>] [lo1] [4]",
      "{call ifx_lo_stat(?, ?)} [2] [" + std::string(12, '\0') + "]",
      "{call ifx_lo_stat_size(?, ?)} [stat2] [<out>]",
      "{call ifx_lo_read(?, ?)} [2] [<out>]",
      "{call ifx_lo_close(?)} [2]",
  };
  ASSERT_EQ(store_.calls.size(), reads.size());
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(store_.calls[i], reads[i]) << i;
  db_lo_free(h, true);
}

TEST_F(InformixLargeObjects, ANullValueMakesNoObjectAndANullPointerReadsNothing) {
  const auto [pointer, ind] = write(nullptr);
  EXPECT_EQ(ind, SQL_NULL_DATA);
  EXPECT_TRUE(store_.objects.empty()) << "no object for a NULL value";
  // These are the same two calls that start any insert; create, write and close never follow.
  ASSERT_EQ(store_.calls.size(), 2u) << "only the column's storage descriptor";

  store_.calls.clear();
  DB_LO_HANDLE* h = db_lo_handle_new();
  ASSERT_EQ(db_lo_init(inst_, h, kLoForFetch), 0);
  ASSERT_EQ(read(h, "", SQL_NULL_DATA), 0);
  // The list was cleared before db_lo_init, so this also shows that preparing a handle for a fetch
  // makes no driver call.
  EXPECT_TRUE(store_.calls.empty());
  EXPECT_EQ(h->length, 0);
  EXPECT_EQ(h->size, 0);
  ASSERT_NE(h->data, nullptr) << "a fresh handle gets room for the terminator";
  EXPECT_EQ(h->data[0], 0);
  EXPECT_EQ(db_lo_close(h), 0) << "never opened: nothing to close";
  EXPECT_TRUE(store_.calls.empty());
  db_lo_free(h, true);
}

TEST_F(InformixLargeObjects, AReadGrowsTheBufferOrClearsWhatALargerOneHeld) {
  const std::string long_text(300, 'x');
  const auto big = write(long_text.c_str());
  const auto small = write("ab");
  const auto empty = write("");
  DB_LO_HANDLE* h = db_lo_handle_new();
  ASSERT_EQ(db_lo_init(inst_, h, kLoForFetch), 0);
  // The handle takes this buffer over: the read may replace it with a larger one, and db_lo_free
  // with true releases it, so it comes from malloc.
  h->data = static_cast<unsigned char*>(std::malloc(10));
  h->capacity = 10;
  ASSERT_EQ(read(h, big.first, big.second), 0);
  // 300 bytes and one terminator make 301, so the buffer grows to exactly what is needed.
  EXPECT_EQ(h->capacity, 301u) << "the object and its terminator";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h->data)), long_text);
  ASSERT_EQ(db_lo_close(h), 0);
  ASSERT_EQ(read(h, small.first, small.second), 0);
  EXPECT_EQ(h->capacity, 301u);
  EXPECT_EQ(h->length, 2);
  // Indexes 2 to 300 must all be zero, or the x's of the earlier object would show behind "ab".
  for (size_t i = 2; i < h->capacity; ++i) ASSERT_EQ(h->data[i], 0) << "the old contents cleared at " << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h->data)), "ab");
  ASSERT_EQ(db_lo_close(h), 0);
  ASSERT_EQ(read(h, empty.first, empty.second), 0);
  EXPECT_EQ(h->length, 0);
  EXPECT_EQ(h->data[0], 0);
  ASSERT_EQ(db_lo_close(h), 0);
  db_lo_free(h, true);
}

TEST_F(InformixLargeObjects, AFailedCallStopsTheSequenceAndAnObjectCreatedStaysClosable) {
  struct Case {
    const char* refused;
    size_t calls;  // after the storage descriptor's two
    bool open;
  } cases[] = {{"ifx_lo_create", 1, false}, {"ifx_lo_write", 2, true}};
  // When the create is refused, one call was made and nothing is open. When the write is refused,
  // the create before it succeeded, so two calls were made and the object is open and still has to
  // be closed.
  for (const Case& c : cases) {
    store_.refuse = "";
    DB_LO_HANDLE* h = db_lo_handle_new();
    h->column = u"docs.body";
    ASSERT_EQ(db_lo_init(inst_, h, kLoForUpdate), 0);
    store_.calls.clear();
    // Set only after db_lo_init, so that the refusal falls within db_lo_open.
    store_.refuse = c.refused;
    std::string value = "text";
    h->mode = kLoWrite;
    h->data = reinterpret_cast<unsigned char*>(value.data());
    h->length = SQLLEN(value.size());
    // The result is the plain ODBC code, not a QO_ one; the details are left in h->error.
    EXPECT_EQ(db_lo_open(h, kLoForUpdate), SQL_ERROR) << c.refused;
    EXPECT_EQ(store_.calls.size(), c.calls) << c.refused;
    EXPECT_EQ(h->error.native, -9810) << "the driver's diagnostics stay in the handle";
    EXPECT_EQ(h->open, c.open) << c.refused;
    store_.refuse = "";
    store_.calls.clear();
    EXPECT_EQ(db_lo_close(h), 0);
    EXPECT_EQ(store_.calls.size(), c.open ? 1u : 0u) << "an object created is still closed";
    db_lo_free(h, false);
  }
}

}  // namespace
