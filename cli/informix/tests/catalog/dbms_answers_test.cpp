// The DBMS services Informix answers without a statement (paging, version, databases,
// binary conversions, the first layer, the fixed answers of its manifest) and the
// expressions of the shape pseudo-columns, which look the layer up first.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../layers/layer_rows_fixture.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

// Checks what the Informix backend answers about the DBMS without sending SQL, and the expressions
// it builds for the attributes of a shape column. The first test queues no statement at all, so
// its calls have to be answered from constants or from the instance itself. The attribute tests
// start with a layer cache: the first resolution reads the layer's row and the user's grants
// through the scripted connection, and later ones are served from the cache. The row-id attribute
// also needs the registration hook, which a test installs on the instance.
class InformixDbmsAnswers : public ifxtest::ScriptedEngine {};

TEST_F(InformixDbmsAnswers, NoPagingOneDatabaseAndNothingAskedOfTheDbms) {
  // Starts at 7, as the clause below starts with text, so that the clearing of the outputs on
  // refusal can be seen.
  int32_t support = 7;
  EXPECT_EQ(DB_connection_get_pagination_support(inst_, &support), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(support, 0);
  VYRWCHAR clause[64] = u"left";
  EXPECT_EQ(DB_connection_get_pagination_clause(inst_, u"SELECT * FROM ann.parcels", clause, 64),
            QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(clause[0], 0);
  EXPECT_EQ(DB_connection_is_dbms_ver_supported(inst_), 0);
  EXPECT_EQ(DB_database_use(inst_, u"other"), 0);
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_database_list(inst_, &count, &names), 0);
  ASSERT_EQ(count, 1) << "the database the instance opened, and no other";
  EXPECT_EQ(vyr::core::wstr(names[0]), vyr::core::wstr(inst_->current_database));
  EXPECT_FALSE(vyr::core::wstr(names[0]).empty());
  // The caller owns the list: each name is freed first, then the array that holds them.
  std::free(names[0]);
  std::free(names);
  EXPECT_EQ(DB_database_list(nullptr, &count, &names), QO_INVALID_POINTER);
  EXPECT_EQ(DB_database_list(inst_, &count, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_convert_binary_layer(inst_, nullptr, 1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DB_convert_binary_table(inst_, nullptr, 1, nullptr), 0);
  EXPECT_EQ(DB_is_first_layer(inst_), 1);
  EXPECT_EQ(DB_table_migrate_attribute_binary_storage(inst_, u"ann.parcels", u"note", u"DEFAULTS"),
            QO_FUNCTION_NOT_SUPPORTED);
  // The manifest's fixed answers.
  EXPECT_EQ(DB_stgeom_check_metadata(inst_), 0);
  EXPECT_EQ(DB_stgeom_create_index(inst_, nullptr), 0);
  // From here on the instance or stream may be null: these answers are fixed, so the calls must
  // not read through the pointer.
  EXPECT_EQ(DB_table_is_support_table(nullptr, u"parcels", u"ann"), 0);
  EXPECT_EQ(DB_stream_set_invalidshape_mode(nullptr, 1), 0);
  EXPECT_EQ(DB_stream_reset_reset_blob(nullptr, 1), 0);
  EXPECT_EQ(DB_stream_set_shape_dimension(nullptr, 1, 3), 0);
  EXPECT_EQ(DB_stream_get_last_aincr_id(nullptr, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(DB_stream_set_cursor_type(nullptr, 2), QO_OPERATION_NOT_AVAILABLE);
  // A search shape of the stream's own: the client binds its shape in its own text.
  EXPECT_EQ(DB_stream_set_spatial_filter_shape(nullptr, 1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr), QO_FUNCTION_NOT_SUPPORTED);
}

// Takes the place of the server's registration look-up. It knows ann.parcels alone and refuses
// another name before the output is touched; the context argument is not used.
int32_t parcels_registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"ann.parcels") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 12;
  // The registration has a row-id column, named below, and is a layer's.
  out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_LAYER;
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

class InformixShapeAttr : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    // A resolution looks the layer up through this cache, so it has to exist before the first
    // call.
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  }
  // The look-up of ann.parcels.shape's layer row.
  void expect_layer_read() {
    expect(ifxtest::layer_select(
               "ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND spatial_column = ? AND "
               "ly.owner = ?")
               .c_str());
    // The owner comes last although the table is passed as ann.parcels: the values follow the
    // markers, which are database, table, column and owner.
    odbc_.binds({"VYRSCRIPT", "parcels", "shape", "ann"});
    ifxtest::declare_layer_columns(odbc_);
  }
  // The layer row read once into the cache.
  void expect_layer() {
    expect_layer_read();
    odbc_.row(ifxtest::listed_row("7", "ann", "134479888"));
    // Reading the layer is followed by reading the user's grants on its table, so both statements
    // belong to one look-up.
    expect(ifxtest::kTableGrants);
    odbc_.binds({"ann", "parcels", "editor1", "editor1", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
    // In tabauth an s in first place is the select privilege and a dash is one not held; select
    // alone is enough to resolve the attributes.
    odbc_.row({"s--------"});
  }
  std::u16string resolve(int32_t attribute, int expected_rc = 0) {
    // Filled with x, so an empty result proves that the call ended the string itself, on failure
    // too.
    std::vector<VYRWCHAR> out(DB_TEXT_OUT_LEN, u'x');
    EXPECT_EQ(DB_dbms_shape_attr_name_resolve(inst_, u"ann.parcels", u"shape", attribute, out.data()), expected_rc)
        << attribute;
    return vyr::core::wstr(out.data());
  }
};

TEST_F(InformixShapeAttr, EachAttributeIsTheExtensionsFunctionOverTheColumnWithoutASchema) {
  // Queued once for all the calls below: the first resolution fills the cache and the others send
  // nothing.
  expect_layer();
  const char16_t* expected[] = {u"ST_NumPoints(shape)", u"QO_VyrEntity(shape)", u"QO_Xmin(shape)",
                                u"QO_Xmax(shape)",      u"QO_Ymin(shape)",      u"QO_Ymax(shape)",
                                u"QO_Zmin(shape)",      u"QO_Zmax(shape)",      u"QO_Mmin(shape)",
                                u"QO_Mmax(shape)",      u"QO_Area(shape)",      u"QO_Length(shape)",
                                u"QO_Anno_Text(shape)"};
  // Attributes 0 to 12 are functions over the column, and the index in the array is the
  // attribute's number.
  for (int32_t a = 0; a < 13; ++a) EXPECT_EQ(resolve(a), expected[a]);
  // The feature id is the registration's row-id column; without the server's look-up it
  // is refused and nothing is written.
  EXPECT_EQ(resolve(13, QO_TABLE_NOREGISTERED), u"");
  // The hook is read at the time of the call, so installing it after the layer was cached is
  // enough.
  inst_->common.hooks.registration_by_name_hook = parcels_registered;
  EXPECT_EQ(resolve(13), u"objectid");
}

TEST_F(InformixShapeAttr, ArgumentsAndTheLayerLookUpAreCheckedFirst) {
  std::vector<VYRWCHAR> out(DB_TEXT_OUT_LEN, u'x');
  // Even with a null instance the output is emptied before the refusal.
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(nullptr, u"ann.parcels", u"shape", 0, out.data()), QO_INVALID_POINTER);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(DB_dbms_shape_attr_name_resolve(inst_, u"ann.parcels", nullptr, 0, out.data()), QO_INVALID_POINTER);
  // 14 and -1 lie just outside the range 0 to 13. No layer read is queued yet, so the range is
  // checked before the look-up.
  EXPECT_EQ(resolve(14, QO_INVALID_PARAM_VALUE), u"");
  EXPECT_EQ(resolve(-1, QO_INVALID_PARAM_VALUE), u"");
  // A column that is no layer's: the look-up's failure, nothing written.
  expect_layer_read();
  const std::u16string none = resolve(0, QO_LAYER_NOEXIST);
  EXPECT_EQ(none, u"");
}

}  // namespace
