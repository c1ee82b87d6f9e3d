// The server suite's bed on the z/OS build: DB2's model of the DBMS answers the z/OS
// server's statements, which are DB2's where no variant of variants.list changes them.
#include "../../../db2/tests/test_bed/server_test_bed.cpp"
