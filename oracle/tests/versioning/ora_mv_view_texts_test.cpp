// The multiversioned view's text and its triggers' texts over the shapes a registration
// takes (no layer, a binary layer, an SDO_GEOMETRY layer, row locking, archiving, move
// edits to base): which form each gets, the package members and binds each calls, names
// checked and literals escaped, the refusals; and the row-range block's ranges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "versioning/ora_mv_view_texts.h"
#include "registry/ora_row_range_block.h"
#include "vyr/archive_record.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Declared by hand so that SetUp can give the instance the Oracle backend's service table.
vyr::common::BackendServices* services();
}

namespace ora_mv_view_texts_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using U = std::u16string;

// Bits for reg.object_flags. The cases OR them together: kMv | kToBase is 0x10008, for example.
constexpr int32_t kLayer = 0x4, kMv = 0x8, kLocks = 0x20, kRaster = 0x40, kXml = 0x2000, kToBase = 0x10000,
                  kArchiving = 0x40000;
// Bits for the layer's eflags, kept apart from the registration's flags above. Both are nonzero,
// so the case table can use a storage of 0 to mean that no layer is passed.
constexpr int32_t kBinary = 0x1000000, kSdo = 0x8000000;

// The order matters, because the insert triggers write VALUES without a column list. The row id
// comes first and is replaced by next_rowid; the state comes last and becomes current_state in the
// adds table, or a literal 0 in the base half of the view.
const U kColumns[] = {u"OBJECTID", u"NAME", u"SHAPE", u"VYR_STATE_ID"};

// Answers alike for whatever table is asked about. The date column names given here come back in
// the expected history statements, which shows that the generator reads them from this record.
int history_hook(void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) {
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS_H");
  vyr::core::wcopy(out->from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
  vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  return 0;
}
// The id 13 differs from the base table's 12 on purpose: GIS.R13.nextval in the expected text
// proves that the history row's own id, OBJECTID_H, is drawn from the history table's sequence,
// while its OBJECTID column takes the edited row's id.
int history_registration(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 13;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID_H");
  return 0;
}
// Global because the hook is a plain function pointer and can capture nothing. A test sets it
// before each generation that reads the column definitions.
int g_raster_flags = 0;
// Hands over one raster column. The block comes from calloc, so the fields not set here are zero,
// and the caller owns it until it passes it to the release hook.
int raster_defs(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* d = static_cast<DB_COLUMN_REGINFO*>(std::calloc(1, sizeof(DB_COLUMN_REGINFO)));
  vyr::core::wcopy(d->column_name, DB_COLREG_COLUMN_LEN, u"IMAGE");
  d->vyr_type = 9;
  d->object_flags = g_raster_flags;
  *out = d;
  *count = 1;
  return 0;
}
// The definitions are a single block, so one free is enough and the count is not needed. It must
// stay the counterpart of the calloc in raster_defs.
void release_defs(int16_t, DB_COLUMN_REGINFO* d) { std::free(d); }

// Holds a registration and a layer that each test may change freely, since GoogleTest builds a new
// fixture for every test.
class OraMvViewTextsTest : public OraInstanceTest {
 protected:
  // The ids chosen here shape the expected names: registration 12 gives A12, D12, L12 and
  // V12_INSERT, and layer 3 gives F3 and S3. Changing either id, the owner or the admin schema
  // changes nearly every text compared below.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    reg.registration_id = 12;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
    layer.layer_id = 3;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    // Only pointers are kept. They stay valid because the strings in kColumns live as long as the
    // program.
    for (const U& c : kColumns) names.push_back(c.c_str());
  }
  void TearDown() override {
    // Cleared before the base class tears down, so that nothing there can call back into this
    // file's functions.
    inst.common.hooks = DB_INSTANCE_HOOKS{};
    OraInstanceTest::TearDown();
  }
  // The text of one kind, or "rc=<code>".
  std::string trigger(int32_t kind, const QO_LAYER* l) {
    // Starts as null and goes in with a size of 0, which has the generator allocate the text.
    // Freeing is then right on both paths, as free accepts null.
    VYRWCHAR* text = nullptr;
    const int rc = db_imv_trigger_generate_sql(&inst, &reg, l, names.data(), int32_t(names.size()), kind, 0, &text);
    // Success without a text becomes an empty string, so a kind that writes nothing can be told
    // from a refusal.
    std::string out = rc ? "rc=" + std::to_string(rc) : text ? vyr::core::narrow(text) : "";
    std::free(text);
    return out;
  }
  DB_REGINFO reg{};
  QO_LAYER layer{};
  std::vector<const VYRWCHAR*> names;
};

// Both halves hide deleted rows by an outer join to the deletes table, keeping rows for which no
// match was found (d.VYR_STATE_ID IS NULL). The base half looks at deletes recorded against state
// 0 only. The adds half joins on row id and state together, so a delete of row 5 as added in state
// 7 leaves row 5 as added in state 9 visible.
TEST_F(OraMvViewTextsTest, TheViewUnitesUndeletedBaseRowsWithTheLineagesAddsRows) {
  VYRWCHAR* text = nullptr;
  ASSERT_EQ(db_imv_view_generate_sql(&inst, &reg, names.data(), int32_t(names.size()), 0, &text), 0);
  const std::string got = vyr::core::narrow(text);
  std::free(text);
  EXPECT_EQ(got,
            "CREATE OR REPLACE VIEW GIS.ROADS_EVW AS SELECT b.OBJECTID,b.NAME,b.SHAPE,0 VYR_STATE_ID FROM GIS.ROADS b,"
            "(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D12 WHERE VYR_STATE_ID = 0 AND "
            "VYR.version_util.in_current_lineage (DELETED_AT) > 0) d WHERE b.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND "
            "d.VYR_STATE_ID IS NULL  AND VYR.version_util.get_lineage_list > 0 UNION ALL SELECT "
            "a.OBJECTID,a.NAME,a.SHAPE,a.VYR_STATE_ID FROM GIS.A12 a,(SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM "
            "GIS.D12 WHERE VYR.version_util.in_current_lineage (DELETED_AT) > 0) d WHERE a.OBJECTID = "
            "d.VYR_DELETES_ROW_ID(+) AND a.VYR_STATE_ID = d.VYR_STATE_ID(+) AND "
            "VYR.version_util.in_current_lineage (a.VYR_STATE_ID) > 0 AND d.VYR_STATE_ID IS NULL ");
  // A name that could change the statement never reaches it.
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"V; DROP TABLE X");
  // The old text has been freed. Without this reset, a call that fails before writing the pointer
  // would lead to a second free of the same block.
  text = nullptr;
  EXPECT_EQ(db_imv_view_generate_sql(&inst, &reg, names.data(), int32_t(names.size()), 0, &text), QO_INVALID_NAME);
  std::free(text);
  // A caller's buffer too small for the text.
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"ROADS_EVW");
  VYRWCHAR small[64];
  // Here the caller supplies the memory and a nonzero size. The buffer is on the stack, so this
  // text must not be freed.
  text = small;
  EXPECT_EQ(db_imv_view_generate_sql(&inst, &reg, names.data(), int32_t(names.size()), sizeof(small), &text),
            QO_SQL_BUFFER_FULL);
}

// The standard insert trigger in full: the text every other shape is a variation of.
TEST_F(OraMvViewTextsTest, TheStandardInsertTriggerInFull) {
  // There is no layer, so kToBase alone brings the standard form; kMv by itself gives the default
  // editing form, as the case table below shows.
  reg.object_flags = kMv | kToBase;
  // An exact comparison, so spacing counts, even where words run together as in "INTEGER;BEGIN". A
  // row id given by the user is kept, and a null one is drawn from next_row_id before the row is
  // written.
  EXPECT_EQ(trigger(kImvInsertTrigger, nullptr),
            "CREATE OR REPLACE TRIGGER GIS.V12_INSERT INSTEAD OF INSERT ON GIS.ROADS_EVW FOR EACH ROW DECLARE "
            "current_state VYR.version_util.state_id_t := VYR.version_util.current_state; next_rowid INTEGER;"
            "BEGIN /* Wendal plsql */ IF VYR.version_util.G_edit_state != VYR.version_util.C_edit_state_start Then "
            "raise_application_error (VYR.vyr_util.QO_MVV_NOT_STD_EDIT_MODE,'Editing the DEFAULT version is not "
            "supported because the spatial attribute is not a spatial type or the table is registered as versioned "
            "with the option to move edits to base. The session must call edit_version to start an edit session "
            "before editing the view.'); End If;If :new.OBJECTID IS NOT NULL Then next_rowid := :new.OBJECTID; "
            "Else next_rowid := VYR.version_user_ddl.next_row_id ('GIS',12); End If; "
            "VYR.version_util.current_version_writable; INSERT INTO GIS.A12 VALUES "
            "(next_rowid,:new.NAME,:new.SHAPE,current_state); VYR.version_util.flag_mvtable_modified "
            "(12,current_state); END;");
}

// Each shape of registration: the form it gets and what its triggers must and must not
// say.
TEST_F(OraMvViewTextsTest, TriggerTextsOverTheShapesOfARegistration) {
  // The history hooks stay in place for every case, including those without kArchiving. A text
  // that leaves out GIS.ROADS_H therefore does so because of the flag and not because no history
  // could be found.
  inst.common.hooks.archive_find_hook = history_hook;
  inst.common.hooks.registration_by_name_hook = history_registration;
  // One registration and one trigger kind per case. The default editing form, marked by
  // G_edit_mode_default, is expected with no layer or an SDO layer; a binary layer or kToBase
  // leads to the standard row trigger.
  struct Case {
    const char* what;
    int32_t flags;
    int32_t storage;  // the layer's, 0 without a layer
    int32_t kind;
    // Fragments that must appear, and fragments that must not. Each is searched for on its own, so
    // the order between fragments is not checked; where order matters, it has to lie within one
    // fragment. Either list may be empty.
    std::vector<const char*> has, lacks;
  } cases[] = {
      {"no layer: default editing insert", kMv, 0, kImvInsertTrigger,
       {"REFERENCING NEW AS NEW DECLARE current_state VYR.version_util.state_id_t;next_rowid INTEGER;BEGIN",
        "Else next_rowid := VYR.version_user_ddl.next_row_id ('GIS',12); End If; ",
        "IF VYR.version_util.G_edit_mode_default = FALSE THEN ", "'User must call edit_version before editing the view.'",
        "current_state := VYR.version_util.current_state; ",
        "SELECT state_id INTO current_state FROM VYR.versions WHERE name = 'DEFAULT' AND owner = 'VYR'; ",
        "IF current_state = 0 THEN  INSERT INTO GIS.ROADS VALUES (next_rowid,:new.NAME,:new.SHAPE); ",
        " ELSE INSERT INTO GIS.A12  VALUES (next_rowid,:new.NAME,:new.SHAPE,current_state);  END IF;",
        "IF current_state != 0 THEN  VYR.version_util.flag_mvtable_modified (12,current_state);  END IF;END;"},
       {"FOR EACH ROW", "current_version_not_default", "archive_moment", "QO_INVALID_SPATIAL_COLUMN"}},
      {"no layer: default editing delete", kMv, 0, kImvDeleteTrigger,
       {"REFERENCING OLD as OLD ", "ret INTEGER := -1;next_rowid INTEGER;",
        "SELECT state_id, lineage_name INTO current_state, current_lineage FROM VYR.states WHERE state_id = "
        "(SELECT state_id FROM VYR.versions WHERE name = 'DEFAULT' AND owner = 'VYR'); ",
        "LOCK TABLE GIS.d12 IN EXCLUSIVE MODE;",
        "(SELECT deleted_at FROM GIS.d12 WHERE vyr_deletes_row_id = :OLD.OBJECTID AND deleted_at > current_state)));",
        "ret := VYR.version_user_ddl.new_branch_state (current_state,current_lineage,new_state);",
        "IF ret != VYR.vyr_util.QO_SUCCESS Then raise_application_error (VYR.vyr_util.QO_VERSION_HAS_MOVED,",
        "AND vyr_state_id = :old.vyr_state_id; DELETE FROM GIS.D12 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = "
        ":old.OBJECTID AND DELETED_AT = :old.vyr_state_id; END IF; ",
        "Else DELETE FROM GIS.ROADS WHERE OBJECTID = :old.OBJECTID;",
        "IF current_state != 0 THEN  VYR.version_util.flag_mvtable_modified (12,current_state); END IF;END;"},
       {"lock_check_cursor", "shape_ref_cursor", "GIS.ROADS_H"}},
      {"no layer: default editing update", kMv, 0, kImvUpdateTrigger,
       {"ret INTEGER := -1; next_rowid INTEGER;",
        "IF :NEW.OBJECTID <> :OLD.OBJECTID THEN raise_application_error (VYR.vyr_util.QO_MVV_ROWID_UPDATE, "
        "'Cannot update multiversion view ROWID.'); END IF; IF VYR.version_util.G_edit_mode_default",
        "UPDATE GIS.ROADS SET NAME = :new.NAME,SHAPE = :new.SHAPE WHERE OBJECTID = :old.OBJECTID;",
        "INSERT INTO GIS.A12 VALUES (:old.OBJECTID,:new.NAME,:new.SHAPE,current_state); ",
        "AND vyr_state_id = :old.vyr_state_id; DELETE FROM GIS.D12 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = "
        ":old.OBJECTID AND DELETED_AT = :old.vyr_state_id; END IF; ",
        " END IF; IF current_state != 0 THEN  VYR.version_util.flag_mvtable_modified (12,current_state);  END IF; "
        "END;"},
       {"FOR EACH ROW"}},
      {"binary layer: standard delete cleans up features", kMv | kLayer, kBinary, kImvDeleteTrigger,
       {"FOR EACH ROW ", "spatial_id GIS.ROADS.SHAPE%TYPE; ",
        "CURSOR shape_ref_cursor IS SELECT SHAPE FROM GIS.ROADS WHERE SHAPE = :old.SHAPE UNION ALL SELECT SHAPE "
        "FROM GIS.A12 WHERE SHAPE = :old.SHAPE; ",
        "IF :old.vyr_state_id != current_state THEN INSERT INTO GIS.D12 (DELETED_AT,VYR_DELETES_ROW_ID,"
        "VYR_STATE_ID) VALUES (current_state, :old.OBJECTID,:old.vyr_state_id); ELSE DELETE FROM GIS.A12 WHERE "
        "OBJECTID = :old.OBJECTID AND vyr_state_id = :old.vyr_state_id; DELETE FROM GIS.D12 WHERE VYR_STATE_ID = -1 "
        "AND VYR_DELETES_ROW_ID = :old.OBJECTID AND DELETED_AT = :old.vyr_state_id; IF :old.SHAPE IS NOT NULL THEN ",
        "DELETE FROM GIS.F3 WHERE  fid = :old.SHAPE; DELETE FROM GIS.S3 WHERE  sp_fid = :old.SHAPE; END IF; END IF; "
        "END IF; VYR.version_util.flag_mvtable_modified (12,current_state); END;"},
       {"G_edit_mode_default", "lock_check_cursor"}},
      {"binary layer: standard update refuses a new shape", kMv | kLayer, kBinary, kImvUpdateTrigger,
       {"IF :new.SHAPE IS NOT NULL AND :new.SHAPE <> :old.SHAPE THEN raise_application_error "
        "(VYR.vyr_util.QO_INVALID_SPATIAL_COLUMN,'Attempted insert of non-NULL value into ' || 'spatial column'); ",
        "UPDATE GIS.A12 SET NAME = :new.NAME,SHAPE = :new.SHAPE WHERE OBJECTID = :old.OBJECTID AND vyr_state_id = "
        ":old.vyr_state_id; DELETE FROM GIS.D12 WHERE VYR_STATE_ID = -1 AND VYR_DELETES_ROW_ID = :old.OBJECTID AND "
        "DELETED_AT = :old.vyr_state_id; "},
       {"G_edit_mode_default"}},
      {"binary layer: standard insert", kMv | kLayer, kBinary, kImvInsertTrigger,
       {"IF :new.SHAPE IS NOT NULL THEN raise_application_error (VYR.vyr_util.QO_INVALID_SPATIAL_COLUMN,"},
       {"G_edit_mode_default"}},
      {"SDO layer: default editing, no feature tables", kMv | kLayer, kSdo, kImvDeleteTrigger,
       {"G_edit_mode_default"}, {"shape_ref_cursor", "GIS.F3", "QO_INVALID_SPATIAL_COLUMN"}},
      {"row locking: the lock cursor and test", kMv | kLocks | kToBase, 0, kImvUpdateTrigger,
       {"lock_owner GIS.L12.user_name%TYPE; lock_found BOOLEAN; CURSOR lock_check_cursor IS SELECT user_name FROM "
        "GIS.L12 WHERE row_id = :old.OBJECTID AND user_name <> VYR.vyr_util.vyr_user; ",
        "IF lock_found THEN raise_application_error (VYR.vyr_util.QO_LOCK_CONFLICT,'Row ' || TO_CHAR "
        "(:old.OBJECTID) || ' locked by ' || lock_owner); END IF; "},
       {}},
      {"row locking: inserts take no lock", kMv | kLocks | kToBase, 0, kImvInsertTrigger, {}, {"lock_check_cursor"}},
      {"archiving: history insert", kMv | kArchiving, 0, kImvInsertTrigger,
       {"next_rowid INTEGER;archive_moment DATE;BEGIN", "VYR.version_util.current_version_not_default; ",
        "archive_moment := SYSDATE; INSERT INTO GIS.ROADS_H  VALUES (GIS.R13.nextval,next_rowid,:new.NAME,"
        "archive_moment,to_date('9999/12/31 23:59:59 6:365','YYYY/MM/DD HH24:MI:SS D:DDD')); "},
       {}},
      {"archiving: history delete", kMv | kArchiving, 0, kImvDeleteTrigger,
       {"IF :old.vyr_state_id = current_state THEN DELETE FROM GIS.ROADS_H WHERE OBJECTID = :old.OBJECTID AND "
        "KWX_TO_DATE = to_date('9999/12/31 23:59:59 6:365','YYYY/MM/DD HH24:MI:SS D:DDD'); ELSE UPDATE "
        "GIS.ROADS_H SET KWX_TO_DATE = SYSDATE WHERE OBJECTID = :old.OBJECTID AND "},
       {"archive_moment"}},
      {"archiving: history update", kMv | kArchiving, 0, kImvUpdateTrigger,
       {"UPDATE GIS.ROADS_H SET NAME = :new.NAME,SHAPE = :new.SHAPE WHERE OBJECTID = :new.OBJECTID AND KWX_TO_DATE",
        "archive_moment := SYSDATE; UPDATE GIS.ROADS_H SET KWX_TO_DATE = archive_moment WHERE OBJECTID = "
        ":old.OBJECTID AND ",
        " next_rowid := :old.OBJECTID;INSERT INTO GIS.ROADS_H  VALUES (GIS.R13.nextval,"},
       {}},
      {"move edits to base: standard form", kMv | kToBase, 0, kImvDeleteTrigger,
       {"FOR EACH ROW ", "'Editing the DEFAULT version is not supported"}, {"G_edit_mode_default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flags and storage are set afresh for each case, so no case depends on the one before it.
    reg.object_flags = c.flags;
    layer.eflags = c.storage;
    if (c.flags & kArchiving) {
      // The history table's columns, described at each generation that needs them.
      if (c.kind != kImvDeleteTrigger) {
        // The history insert has no column list either, so its values must follow the order
        // described here: OBJECTID_H takes the sequence, OBJECTID next_rowid, NAME the new value,
        // and the two dates archive_moment and the far end date. SHAPE is not described, and the
        // expected insert leaves it out. The delete names its columns itself and needs no
        // description.
        script.expect("SELECT * FROM \"GIS\".\"ROADS_H\"");
        for (const char* k : {"OBJECTID_H", "OBJECTID", "NAME", "KWX_FROM_DATE", "KWX_TO_DATE"})
          script.column(k, SQLT_CHR, 40);
      }
    }
    const std::string got = trigger(c.kind, c.storage ? &layer : nullptr);
    for (const char* h : c.has) EXPECT_NE(got.find(h), std::string::npos) << h << "\n in " << got;
    for (const char* l : c.lacks) EXPECT_EQ(got.find(l), std::string::npos) << l << "\n in " << got;
    // Read before the reset, so that a script fault is reported under the name of the case that
    // caused it.
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

TEST_F(OraMvViewTextsTest, RefusalsAndNamesThatCannotBeWritten) {
  reg.object_flags = kMv | kXml;
  EXPECT_EQ(trigger(kImvInsertTrigger, nullptr), "rc=" + std::to_string(QO_MVV_UNSUPPORTED_COLUMN));
  // A raster column kept in block tables refuses the table; another raster does not.
  inst.common.hooks.column_defs_hook = raster_defs;
  // Must be set together with column_defs_hook, since the definitions it releases were allocated
  // there.
  inst.common.hooks.column_defs_release = release_defs;
  reg.object_flags = kMv | kRaster | kToBase;
  g_raster_flags = 0x80000;
  EXPECT_EQ(trigger(kImvInsertTrigger, nullptr), "rc=" + std::to_string(QO_MVV_UNSUPPORTED_COLUMN));
  g_raster_flags = 0x1;
  // Finding the header also proves success, because a failure would have come back as "rc=" and a
  // code.
  EXPECT_NE(trigger(kImvInsertTrigger, nullptr).find("CREATE OR REPLACE TRIGGER GIS.V12_INSERT"), std::string::npos);
  // Another kind writes nothing.
  EXPECT_EQ(trigger(7, nullptr), "");
  // An owner in quotes reaches the PL/SQL literal escaped; a name with a statement in it
  // is refused.
  reg.object_flags = kMv | kToBase;
  // The double quotes belong to the identifier and are kept in the literal; only the apostrophe is
  // doubled. Left single, it would end the PL/SQL string after the O.
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"\"O'NEIL\"");
  EXPECT_NE(trigger(kImvInsertTrigger, nullptr).find("next_row_id ('\"O''NEIL\"',12)"), std::string::npos);
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"ID) || x; --");
  // The update trigger writes the row id column into its statements, so the name has to be refused
  // before any text is returned.
  EXPECT_EQ(trigger(kImvUpdateTrigger, nullptr), "rc=" + std::to_string(QO_INVALID_NAME));
  // The history of an archiving table that cannot be read fails the generation.
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  reg.object_flags = kMv | kArchiving;
  // The rowid column was put right just before, so the failure can only come from this hook. Its
  // code must reach the caller unchanged.
  inst.common.hooks.archive_find_hook = [](void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO*) { return -414; };
  EXPECT_EQ(trigger(kImvInsertTrigger, nullptr), "rc=-414");
  // No statement was scripted in this test: each refusal has to come before the database is asked
  // anything.
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraMvViewTextsTest, TheRowRangeBlockCommitsEveryRangeAndNumbersUnderALock) {
  // With a base of zero or less the interval falls back to a default, 100000 for row ids and 1000
  // for uuids. A positive base is scaled for row ids, but not by one fixed factor (100 gives 2500,
  // 1000 gives 10000), while the uuid case takes its 500 as it is.
  const struct {
    int32_t base;
    bool uuid;
    const char* interval;
  } cases[] = {{0, false, "100000"}, {100, false, "2500"}, {1000, false, "10000"}, {-5, false, "100000"},
               {0, true, "1000"},    {500, true, "500"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + (c.uuid ? " uuid" : ""));
    VYRWCHAR* text = nullptr;
    // A column name selects the uuid form; null selects the numbering of the row id column.
    ASSERT_EQ(db_make_row_range_update_block(&inst, &reg, c.base, 0, c.uuid ? u"GLOBALID" : nullptr,
                                             kRangeBlockTable, &text),
              0);
    const std::string got = vyr::core::narrow(text);
    std::free(text);
    EXPECT_NE(got.find(std::string("commit_interval INTEGER := ") + c.interval + "; "), std::string::npos) << got;
    // PLS_INTEGER ends at 2147483647, and a row id counter of that type would raise an error
    // beyond it. INTEGER has no such limit.
    EXPECT_EQ(got.find("PLS_INTEGER"), std::string::npos) << got;
    // One comparison covers both forms: the counter must be missing when uuids are written and
    // present when rows are numbered.
    EXPECT_EQ(got.find("new_row_id") == std::string::npos, c.uuid) << got;
    // Numbering carries a counter from one range to the next and so shuts out other writers. Uuids
    // depend on no counter and take no table lock.
    EXPECT_EQ(got.find("LOCK TABLE GIS.ROADS IN EXCLUSIVE MODE; ") == std::string::npos, c.uuid) << got;
    if (c.uuid) {
      EXPECT_NE(got.find("SET    GLOBALID = '{' || REGEXP_REPLACE (RAWTOHEX (SYS_GUID ())"), std::string::npos);
      EXPECT_EQ(got.find("00000000-0000"), std::string::npos);
    } else {
      // With new_row_id at 1 and a range of 3 rows, ROWNUM gives the ids 1, 2 and 3, the row count
      // moves new_row_id to 4, and the next range carries on from there. The count has to be added
      // before COMMIT, because SQL%ROWCOUNT speaks of the latest SQL statement.
      EXPECT_NE(got.find("SET    OBJECTID = (new_row_id - 1) + ROWNUM WHERE  ROWID >= start_rowid AND ROWID <= "
                         "end_rowid; new_row_id := new_row_id + SQL%ROWCOUNT; COMMIT; "),
                std::string::npos)
          << got;
    }
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // without scanning the whole text.
    EXPECT_EQ(got.rfind("DECLARE TYPE row_range_t IS RECORD (start_rowid   ROWID, ", 0), 0u);
    // The expected ending is 15 characters long, counting its trailing space; the two must be
    // changed together.
    EXPECT_EQ(got.substr(got.size() - 15), "END LOOP; END; ") << got;
  }
  VYRWCHAR* text = nullptr;
  // The adds table's name comes from the registration id. Reading it in ROWID order matters
  // because each update picks its rows by a start and an end ROWID, and unordered ranges could
  // overlap.
  ASSERT_EQ(db_make_row_range_update_block(&inst, &reg, 0, 0, nullptr, kRangeBlockAdds, &text), 0);
  EXPECT_NE(vyr::core::narrow(text).find("FROM GIS.A12 ORDER BY ROWID; "), std::string::npos);
  std::free(text);
  text = nullptr;
  // A target that is neither the table nor its adds table is refused, not taken as one of the two.
  EXPECT_EQ(db_make_row_range_update_block(&inst, &reg, 0, 0, nullptr, 2, &text), QO_INVALID_PARAM_VALUE);
  std::free(text);
}

}  // namespace ora_mv_view_texts_test
