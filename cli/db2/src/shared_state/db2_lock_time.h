// The default of a lock table's lock_time column, as a literal the table texts join:
// DB2 names the current timestamp; the z/OS build has its own copy of this header.
#pragma once

#define VYR_DB2_LOCK_TIME_DEFAULT u"WITH DEFAULT CURRENT TIMESTAMP"
