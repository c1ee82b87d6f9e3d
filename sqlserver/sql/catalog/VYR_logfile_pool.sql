CREATE TABLE {db}.{owner}.VYR_logfile_pool (
  table_id INTEGER NOT NULL,
  vyr_id INTEGER NULL,
  CONSTRAINT logfile_pool_pk PRIMARY KEY CLUSTERED (table_id) {index_text}){table_text}
