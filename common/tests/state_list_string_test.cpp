// DB_state_list_string of the back-ends that write every list as text: the pointers
// checked before anything is written, the default list, the caller's formatter, and the
// release of the text.
#include "vyr/common/lineage_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fake_services.h"
#include "vyr/backend/state_tree.h"
#include "vyr/errors.h"

namespace {

// Ignores the ids and writes only their count, as one digit between brackets, so three ids give
// "(3)". The digit is made by adding to '0', which holds for counts 0 to 9.
int32_t formatted(const int64_t*, int32_t count, VYRWCHAR** out) {
  const std::u16string text = u"(" + std::u16string(1, char16_t(u'0' + count)) + u")";
  *out = static_cast<VYRWCHAR*>(std::calloc(text.size() + 1, sizeof(VYRWCHAR)));
  // copy() adds no terminator; the spare unit that calloc zeroed ends the text.
  text.copy(*out, text.size());
  return 0;
}

TEST(StateListString, RefusedBeforeAnyTextAndWrittenOtherwise) {
  fake::FakeConnection conn;
  DB_INSTANCE* inst = &conn.instance;
  const int64_t ids[] = {0, 7, 12};
  VYRWCHAR* text = nullptr;
  struct Refused {
    DB_INSTANCE* inst;
    const int64_t* ids;
    int32_t count;
    VYRWCHAR** text;
  };
  // Each row spoils one argument and leaves the others valid. They share one text pointer, which
  // has to stay null through all four calls.
  for (const Refused& r : {Refused{nullptr, ids, 3, &text}, Refused{inst, ids, 3, nullptr},
                           Refused{inst, ids, -1, &text}, Refused{inst, nullptr, 2, &text}}) {
    EXPECT_EQ(vyr::common::db_state_list_string_export(r.inst, r.ids, r.count, nullptr, r.text), QO_INVALID_POINTER);
    EXPECT_EQ(text, nullptr);
  }

  ASSERT_EQ(vyr::common::db_state_list_string_export(inst, ids, 3, nullptr, &text), 0);
  EXPECT_EQ(std::u16string(text), u"0,7,12");
  EXPECT_EQ(vyr::common::db_state_list_string_release(text), 0);

  // The formatter is passed as an untyped pointer, so the compiler can't check its signature;
  // formatted() has to keep the parameters the callee calls it with.
  ASSERT_EQ(vyr::common::db_state_list_string_export(inst, ids, 3, reinterpret_cast<void*>(&formatted), &text), 0);
  EXPECT_EQ(std::u16string(text), u"(3)") << "the caller's formatter writes the list";
  EXPECT_EQ(vyr::common::db_state_list_string_release(text), 0);
  EXPECT_EQ(vyr::common::db_state_list_string_release(nullptr), 0);
}

}  // namespace
