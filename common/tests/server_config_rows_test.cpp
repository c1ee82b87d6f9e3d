// The SERVER_CONFIG rows every back-end reads and writes: which field each row sets, the
// TEMP rule, and that the rows written read back into the same record.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "vyr/common/server_config_rows.h"
#include "vyr/core/wstring.h"

namespace {

// A record whose every int32 slot holds its own index, so a row landing in the wrong
// field shows.
DB_SERVER_CONFIG numbered() {
  DB_SERVER_CONFIG c;
  std::memset(&c, 0, sizeof c);
  auto* slots = reinterpret_cast<int32_t*>(&c);
  const size_t before_logs = offsetof(DB_SERVER_CONFIG, logs) / sizeof(int32_t);
  // Numbering from 100 keeps these slots clear of 0 and 1, so a flag written by mistake is
  // visible. The slots from logs up to layerautolocking stay zero, so the text in logs reads as
  // empty.
  for (size_t i = 0; i < before_logs; ++i) slots[i] = int32_t(100 + i);
  const size_t after = offsetof(DB_SERVER_CONFIG, layerautolocking) / sizeof(int32_t);
  for (size_t i = after; i < sizeof c / sizeof(int32_t); ++i) slots[i] = int32_t(100 + i);
  return c;
}

TEST(ServerConfigRows, EachRowSetsItsOwnField) {
  // The row name and the field name need not agree: MAXBUFCOUNT lands in minbufobjects. Flags turn
  // any non-zero number into 1, so DISABLEDC with -3 gives 1, while TRIMLOCKINGTYPE keeps its 2.
  struct Case {
    const char* row;
    int32_t number;
    size_t offset;
    int32_t expected;
  } cases[] = {
      {"CONNECTIONS", 48, offsetof(DB_SERVER_CONFIG, connections), 48},
      {"connections", 49, offsetof(DB_SERVER_CONFIG, connections), 49},  // case ignored
      {"MAXBUFCOUNT", 77, offsetof(DB_SERVER_CONFIG, minbufobjects), 77},
      {"MINBUFOBJECTS", 78, offsetof(DB_SERVER_CONFIG, minbufobjects), 78},
      {"MAXBUFSIZE", 4096, offsetof(DB_SERVER_CONFIG, maxbufsize), 4096},
      {"READONLY", 5, offsetof(DB_SERVER_CONFIG, readonly), 1},  // flags read as 0 or 1
      {"STATECACHING", 0, offsetof(DB_SERVER_CONFIG, statecaching), 0},
      {"STATECACHING_OLD", 9, offsetof(DB_SERVER_CONFIG, statecaching), 1},  // a longer name matches
      {"MAXGRIDSPERFEAT", 2000, offsetof(DB_SERVER_CONFIG, maxgridsperfeat), 2000},
      {"DISABLEDC", -3, offsetof(DB_SERVER_CONFIG, disabledc), 1},
      {"PRECISION10", 2, offsetof(DB_SERVER_CONFIG, precision10), 1},
      {"precision10", 0, offsetof(DB_SERVER_CONFIG, precision10), 0},
      {"DETECT8XNULLSHAPE", 9, offsetof(DB_SERVER_CONFIG, detect8xnullshape), 1},
      {"TRIMLOCKINGTYPE", 2, offsetof(DB_SERVER_CONFIG, trimlockingtype), 2},  // a kind, not a flag
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.row);
    DB_SERVER_CONFIG before = numbered(), after = before;
    db_server_config_apply_row(&after, k.row, nullptr, k.number, false);
    int32_t got = 0;
    std::memcpy(&got, reinterpret_cast<const char*>(&after) + k.offset, sizeof got);
    EXPECT_EQ(k.expected, got);
    // The new value is copied into the untouched record at the expected place. The two records
    // must then be equal byte for byte, so a row that also changed a neighbouring field is caught.
    std::memcpy(reinterpret_cast<char*>(&before) + k.offset, &got, sizeof got);
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before)) << "another field changed";
  }
}

TEST(ServerConfigRows, UnknownRowsAndLogs) {
  DB_SERVER_CONFIG before = numbered(), after = before;
  // An unknown name, an empty one, a null one and a null record are all passed over without a
  // change.
  db_server_config_apply_row(&after, "NO_SUCH_PARAMETER", u"x", 5, false);
  db_server_config_apply_row(&after, "", u"x", 5, false);
  db_server_config_apply_row(&after, nullptr, u"x", 5, false);
  db_server_config_apply_row(nullptr, "CONNECTIONS", u"x", 5, false);
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));

  db_server_config_apply_row(&after, "LOGS", u"kept elsewhere", 1, false);
  // The stored text is ignored: whatever the LOGS row holds, the field reads "UNUSED".
  EXPECT_EQ(u"UNUSED", vyr::core::wstr(after.logs));
}

// With the check, a stored directory replaces only one that cannot be used.
TEST(ServerConfigRows, TempRow) {
  char dir[] = "/tmp/vyr_temp_row_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::u16string usable = vyr::core::widen(dir);
  // This path lies inside the new directory and is never created, which makes it the unusable one.
  const std::u16string missing = usable + u"/missing";
  struct Case {
    const char* name;
    bool check;
    const std::u16string* held;
    const char16_t* stored;
    const std::u16string* expected;
  } cases[] = {
      {"no check: the stored one", false, &usable, missing.c_str(), &missing},
      {"check, held usable: kept", true, &usable, missing.c_str(), &usable},
      {"check, held unusable: the stored one", true, &missing, usable.c_str(), &usable},
      {"NULL column: kept", false, &usable, nullptr, &usable},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DB_SERVER_CONFIG c = numbered();
    // The held directory must be in the record before the row is applied, as the check decides
    // between it and the stored one.
    vyr::core::wcopy(c.temp, DB_SERVER_CONFIG_TEMP_LEN, *k.held);
    db_server_config_apply_row(&c, "TEMP", k.stored, 0, k.check);
    EXPECT_EQ(*k.expected, vyr::core::wstr(c.temp));
  }
  // The directory is removed only after the loop, because the checked cases need it to exist.
  rmdir(dir);
}

TEST(ServerConfigRows, WrittenRowsReadBackIntoTheSameRecord) {
  // Every numbered slot is at least 100, so a flag not set by hand below is also non-zero and has
  // to go out as 1.
  DB_SERVER_CONFIG out = numbered();
  out.readonly = 7;  // a flag goes out as 1
  out.defaultprecision = 0;  // goes out as 64
  out.precision10 = 3;       // a flag
  out.trimlockingtype = 3;   // COMPRESS
  vyr::core::wcopy(out.temp, DB_SERVER_CONFIG_TEMP_LEN, u"/var/tmp/vyr");

  std::vector<std::string> names;
  DB_SERVER_CONFIG in;
  // The receiving record starts at zero, so a field whose row is missing or lands elsewhere cannot
  // match the numbered value sent.
  std::memset(&in, 0, sizeof in);
  SERVER_CONFIG_ROW row;
  // The writer answers false once the index is past the last row, which ends the loop. The count
  // function must agree with the number of rows seen.
  for (int32_t i = 0; db_server_config_write_row(&out, i, &row); ++i) {
    names.push_back(row.name);
    // TEMP is the one row that carries text, with its number left at 0. The other rows carry a
    // number and a null text.
    if (std::strcmp(row.name, "TEMP") == 0) {
      EXPECT_EQ(0, row.number);
      ASSERT_NE(nullptr, row.text);
    } else {
      EXPECT_EQ(nullptr, row.text) << row.name;
    }
    // The directory check is off, so the result does not depend on whether the path exists on the
    // machine running the test.
    db_server_config_apply_row(&in, row.name, row.text, row.number, false);
  }
  ASSERT_EQ(size_t(db_server_config_write_row_count()), names.size());
  EXPECT_FALSE(db_server_config_write_row(&out, -1, &row));
  EXPECT_EQ("CONNECTIONS", names.front());
  // The position is part of what is checked: counting from 0, TEMP is row 6, the seventh written.
  EXPECT_EQ("TEMP", names[6]);
  EXPECT_EQ("MAXGRIDSPERFEAT", names.back());
  ASSERT_EQ(39u, names.size());
  // The last ten names are compared in order, so a row added, dropped or moved near the end fails
  // here even if the total is still 39.
  const std::vector<std::string> tail(names.end() - 10, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"HOLDLOGPOOLTABLES", "LARGEIDBLOCK", "SMALLIDBLOCK", "ERRLOGMODE",
                                            "PROCSTATS", "PRECISION10", "DETECT8XNULLSHAPE", "DISABLEDC",
                                            "TRIMLOCKINGTYPE", "MAXGRIDSPERFEAT"}));
  // Both names are understood when read but are not written out. MAXBUFCOUNT would set the same
  // field as MINBUFOBJECTS, and LOGS carries no value of its own.
  for (const char* never : {"LOGS", "MAXBUFCOUNT"})
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), never)) << never;

  EXPECT_EQ(1, in.readonly);
  EXPECT_EQ(64, in.defaultprecision);
  EXPECT_EQ(1, in.precision10);
  // This flag still held its slot number, so it shows the change to 1 for a value not chosen by
  // hand.
  EXPECT_EQ(1, in.detect8xnullshape);
  // A 3 stays a 3 here, whereas the same number in precision10 came back as 1.
  EXPECT_EQ(3, in.trimlockingtype);
  EXPECT_EQ(u"/var/tmp/vyr", vyr::core::wstr(in.temp));
  // Every other written field carries its value across.
  for (size_t off : {offsetof(DB_SERVER_CONFIG, connections), offsetof(DB_SERVER_CONFIG, rasterbufsize),
                     offsetof(DB_SERVER_CONFIG, maxtimediff), offsetof(DB_SERVER_CONFIG, logfilepoolsize),
                     offsetof(DB_SERVER_CONFIG, smallidblock), offsetof(DB_SERVER_CONFIG, maxgridsperfeat)}) {
    // Each numbered slot holds a different value, so equality also shows that no two of these
    // fields were swapped.
    int32_t a = 0, b = 0;
    std::memcpy(&a, reinterpret_cast<const char*>(&out) + off, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&in) + off, sizeof b);
    EXPECT_EQ(a, b) << "field at " << off;
  }
}

}  // namespace
