// Coordinate references: system units and back, rounding, copies, equality, default
// origins of real systems and the channel round trip.
#include <cmath>
#include <cstring>

#include "fixtures.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"

// Checks how a coordinate reference turns plane values into whole system units and how its objects
// are copied, compared and rebuilt. A value is stored as its distance from the origin times the
// units, and comes back by the inverse with a rounding step derived from the units. The tests
// begin with that arithmetic on bare numbers, then move to whole references, whose text pointer is
// shared while the system object behind it is owned. The last tests cover default origins for real
// systems and the steps that take a reference across a channel.
TEST(CoordRef, PlaneValuesToSystemUnitsAndBack) {
  struct Case { double origin, units, value; int64_t system; int32_t rc; };
  // System units are (value - origin) * units: 1.5 * 1000 gives 1500, and -1000.001 gives -1,
  // below the grid. In the 2^53 row, 9.1e6 * 1e9 is 9.1e15, while doubles count whole numbers
  // exactly only up to about 9.007e15.
  const Case cases[] = {
      {0, 1000, 1.5, 1500, 0},
      {-1000, 1000, 0.0005, 1000000, 0},  // half a unit rounds to even
      {-1000, 1000, -1000, 0, 0},
      {-1000, 1000, -1000.001, 0, KX_COORD_OUT_OF_BOUNDS},  // below the origin
      {0, 1e9, 9.1e6, 0, KX_COORD_OUT_OF_BOUNDS},           // beyond 2^53
      {0, 0, 1, 0, KX_COORDREF_INACTIVE},
      {0, 1000, NAN, 0, KX_COORD_OUT_OF_BOUNDS},
      {0, 1000, INFINITY, 0, KX_COORD_OUT_OF_BOUNDS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // No valid row yields -7, so it reveals a write on the failure path.
    int64_t sys = -7;
    EXPECT_EQ(KxsValueToSystem(c.origin, c.units, c.value, &sys), c.rc);
    if (c.rc) {
      EXPECT_EQ(sys, -7);  // output untouched on failure
      continue;
    }
    EXPECT_EQ(sys, c.system);
    double round = KxsCalcCRound(c.units), back = 0;
    ASSERT_EQ(KxsValueToPlane(c.origin, c.units, round, KxsCalcHalfSU(round), sys, &back), 0);
    // The value returned is the grid point, not the input: 0.0005 was stored as 1000000 and comes
    // back as 1000000 / 1000 - 1000 = 0.
    EXPECT_EQ(back, static_cast<double>(c.system) / c.units + c.origin);
  }
}

TEST(CoordRef, RoundingValuesFollowTheUnits) {
  struct Case { double units, round, half; };
  // The rounding value is the units raised to a power of ten, so 3 becomes 10, and the half step
  // is 0.5 divided by it, here 0.05. Zero units give zero for both instead of a division by zero.
  for (const Case& c : {Case{1, 1, 0.5}, Case{1000, 1000, 0.0005}, Case{3, 10, 0.05},
                        Case{1e7, 1e7, 5e-8}, Case{0, 0, 0}}) {
    EXPECT_EQ(KxsCalcCRound(c.units), c.round) << c.units;
    EXPECT_DOUBLE_EQ(KxsCalcHalfSU(c.round), c.half) << c.units;
  }
  // Units that are not a power of ten still give back the values they stored.
  for (double v : {0.1, 0.2, 12.3456, 999.999}) {
    int64_t sys;
    ASSERT_EQ(KxsValueToSystem(0, 3, v, &sys), 0);
    double back, round = KxsCalcCRound(3);
    ASSERT_EQ(KxsValueToPlane(0, 3, round, KxsCalcHalfSU(round), sys, &back), 0);
    int64_t again;
    ASSERT_EQ(KxsValueToSystem(0, 3, back, &again), 0);
    // Stability is checked in system units, since the plane value itself may shift: 0.1 * 3 rounds
    // to 0 and 0.2 * 3 to 1, and each must map to the same unit again.
    EXPECT_EQ(again, sys) << v;
  }
}

// Shows who owns what after a copy. The description stays the caller's buffer, shared by both
// references, so it must outlive them, while the coordinate system is cloned.
TEST(CoordRef, DuplicateCopiesTheTextPointerAndClonesSystems) {
  KxCoordRef *a = nullptr, *b = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&a), 0);
  ASSERT_EQ(KxCoordRefCreate(&b), 0);
  EXPECT_EQ(KxsCoordRefIsActive(a), 0);
  EXPECT_EQ(a->state_flags & KX_CR_STATE_EMPTY, KX_CR_STATE_EMPTY);
  // NaN stands for a tolerance that was never set.
  EXPECT_TRUE(std::isnan(a->xy_cluster_tol));
  char text[64] = "EPSG:4326";
  a->description = text;
  // With a null argument the text already in the description field is used.
  ASSERT_EQ(KxCoordRefSetByDescription(a, nullptr), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(a, -400, -400, 1e9, -100000, 1e4, -100000, 1e4), 0);
  a->srid = 4326;
  ASSERT_EQ(KxCoordRefDuplicate(a, b), 0);
  // Compares addresses, not characters: the copy points at the same buffer.
  EXPECT_EQ(b->description, text);
  EXPECT_NE(b->coordsys, a->coordsys);
  EXPECT_EQ(KxCoordRefIsEqual(a, b), 1);
  EXPECT_EQ(b->srid, 4326);
  KxCoordRefFree(a);  // b keeps a working system of its own
  EXPECT_EQ(rq_factory_code(b->coordsys), 4326);
  ASSERT_EQ(KxsCoordRefReset(b), 0);
  EXPECT_EQ(b->description, text);
  // Reset empties the description in place and keeps the pointer, so it writes into the caller's
  // buffer. The text must therefore be writable, and anyone else sharing it sees it cleared.
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(b->coordsys, nullptr);
  EXPECT_EQ(KxsCoordRefIsActive(b), 0);
  KxCoordRefFree(b);
}

// Changes one property at a time and puts it back before the next, so that each inequality has a
// single cause.
TEST(CoordRef, EqualityLooksAtOriginsUnitsSystemAndOptionallyDimensions) {
  TestRef a, b;
  EXPECT_EQ(KxCoordRefIsEqual(a.ref, b.ref), 1);
  b.ref->object_flags |= KX_CR_HAS_Z;
  EXPECT_EQ(KxCoordRefIsEqual(a.ref, b.ref), 1);
  // Only the extended form with its last argument at 1 looks at the dimension flags.
  EXPECT_EQ(KxCoordRefIsEqualEx(a.ref, b.ref, 1), 0);
  b.ref->object_flags &= ~KX_CR_HAS_Z;
  ASSERT_EQ(KxCoordRefSetPrecision(b.ref, 32), 0);
  EXPECT_EQ(KxCoordRefIsEqualEx(a.ref, b.ref, 1), 0);
  // The refused value is followed by a valid 64, which restores the precision before the system is
  // changed.
  EXPECT_EQ(KxCoordRefSetPrecision(b.ref, 48), KX_INVALID_PRECISION);
  ASSERT_EQ(KxCoordRefSetPrecision(b.ref, 64), 0);
  ASSERT_EQ(KxCoordRefSetByDescription(b.ref, "EPSG:3857"), 0);
  EXPECT_EQ(KxCoordRefIsEqual(a.ref, b.ref), 0);
  EXPECT_EQ(KxCoordRefSetByDescription(b.ref, "no such system"), KX_UNKNOWN_COORDSYS);
  EXPECT_EQ(KxCoordRefSetOriginsUnits(b.ref, 0, 0, 0.5, 0, 1, 0, 1), KX_COORDREF_INACTIVE);
}

TEST(CoordRef, DefaultOriginsHoldTheSystemsHorizon) {
  struct Case { int32_t code; double lon, lat; };
  // A point near each system's edge of use, in its own coordinates after conversion.
  const Case cases[] = {{4326, -179.9, -89.9}, {3857, 0, 0}, {32633, 0, 0}, {2056, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    KxCoordRef* ref = nullptr;
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(MUB_coordref_get_default_offsets_units(c.code, 0x90080, ref), 0);
    EXPECT_EQ(KxsCoordRefIsActive(ref), 1);
    EXPECT_EQ(rq_factory_code(ref->coordsys), c.code);
    EXPECT_EQ(ref->object_flags & (KX_CR_HAS_Z | KX_CR_HAS_M), KX_CR_HAS_Z | KX_CR_HAS_M);
    RqPcsInfo info{};
    ASSERT_EQ(rq_pcsinfo_generate(ref->coordsys, &info), 0);
    const double env[4] = {info.minx, info.miny, info.maxx, info.maxy};
    int64_t sys[4];
    // The whole horizon of the system must fit the default grid; a corner below the origin or past
    // the upper limit would give an error here.
    EXPECT_EQ(KxsEnvelopeToSystem(ref, env, sys), 0);
    KxCoordRefFree(ref);
  }
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  EXPECT_EQ(MUB_coordref_get_default_offsets_units(999999, 0, ref), QO_COORDSYS_UNKNOWN);
  EXPECT_EQ(MUB_coordref_get_default_offsets_units_using_cs(nullptr, 0, ref), QO_COORDSYS_UNKNOWN);
  KxCoordRefFree(ref);
}

TEST(CoordRef, ChannelPreparationAndRebuild) {
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ASSERT_EQ(MUB_coordref_get_default_offsets_units(4326, 0, ref), 0);
  char text[RQ_TEXT_MAX];
  ASSERT_GT(rq_coordsys_to_string(ref->coordsys, text, sizeof text), 0);
  ref->description = text;
  ref->xy_cluster_tol = 1e-9;
  ASSERT_EQ(MUB_prepare_coordsys_for_transmission(ref), 0);
  // The unset tolerance travels as -1.0 in place of NaN, while the one that was set goes through
  // unchanged.
  EXPECT_EQ(ref->z_cluster_tol, -1.0);
  EXPECT_EQ(ref->xy_cluster_tol, 1e-9);
  // What arrives on the other side: the fields, the text, no objects, no rounding.
  KxCoordRef* got = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&got), 0);
  // The struct copy that follows overwrites every pointer. Keeping the receiver's own system
  // object and putting it back stops both references from holding, and later freeing, the same
  // one.
  RqObject* keep = got->coordsys;
  *got = *ref;
  got->coordsys = keep;
  got->vertcs = nullptr;
  // Cleared so that the 1e9 expected below can only come from the rebuild.
  got->xy_round = got->xy_half = 0;
  ASSERT_EQ(MUB_rebuild_transmitted_coordsys(got), 0);
  EXPECT_TRUE(std::isnan(got->z_cluster_tol));
  EXPECT_EQ(got->xy_cluster_tol, 1e-9);
  EXPECT_EQ(got->xy_round, 1e9);
  EXPECT_EQ(KxCoordRefIsEqual(got, ref), 1);
  // The received reference still points at this buffer, so changing the text changes what the next
  // rebuild parses.
  std::strcpy(text, "garbage");
  EXPECT_EQ(MUB_rebuild_transmitted_coordsys(got), QO_COORDSYS_UNKNOWN);
  KxCoordRefFree(got);
  KxCoordRefFree(ref);
}
