// The back-end conformance suite's bed on the z/OS build: DB2's bed, whose scripted
// statements are the z/OS build's too where no variant of variants.list changes them.
#include "../../../db2/tests/test_bed/conformance_bed.cpp"
