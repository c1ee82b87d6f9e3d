CREATE TABLE {db}.{owner}.VYR_states (
  state_id BIGINT NOT NULL,
  owner NVARCHAR(32) NOT NULL,
  creation_time DATETIME NOT NULL,
  closing_time DATETIME NULL,
  parent_state_id BIGINT NOT NULL,
  lineage_name BIGINT NOT NULL,
  CONSTRAINT states_cuk UNIQUE (parent_state_id, lineage_name) {index_text},
  CONSTRAINT states_pk PRIMARY KEY (state_id) {index_text}){table_text}
