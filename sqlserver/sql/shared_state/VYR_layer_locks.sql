-- Layer locks; the lock area's type is BIGINT from SQL Server 2000 on ({envelope_type}).
CREATE TABLE {db}.{owner}.VYR_layer_locks (
  vyr_id INTEGER NOT NULL,
  layer_id INTEGER NOT NULL,
  autolock CHAR(1) NOT NULL,
  lock_type CHAR(1) NOT NULL,
  lock_time DATETIME NOT NULL DEFAULT getdate(),
  minx {envelope_type} NULL,
  miny {envelope_type} NULL,
  maxx {envelope_type} NULL,
  maxy {envelope_type} NULL,
  CONSTRAINT layer_locks_pk PRIMARY KEY (vyr_id, layer_id, autolock, lock_type) {index_text}){table_text}
