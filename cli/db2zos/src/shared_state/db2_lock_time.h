// DB2 for z/OS writes a timestamp's default as WITH DEFAULT alone.
#pragma once

#define VYR_DB2_LOCK_TIME_DEFAULT u"WITH DEFAULT"
