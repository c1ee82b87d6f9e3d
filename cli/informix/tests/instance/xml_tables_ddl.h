// The XML tables' statements as a zeroed storage record writes them, shared by the cases
// that make them on their own and within an installation's run.
#pragma once

namespace ifxtest {

constexpr const char* kXmlIndexesCreate =
    "CREATE TABLE VYRSCRIPT:vyr.vyr_xml_indexes (index_id SERIAL NOT NULL, index_name VARCHAR (32) NOT NULL, owner "
    "VARCHAR (32) NOT NULL, index_type INTEGER NOT NULL, description VARCHAR (64), PRIMARY KEY (index_id) "
    "CONSTRAINT xml_indexes_pk) ";
constexpr const char* kXmlTagsCreate =
    "CREATE TABLE VYRSCRIPT:vyr.vyr_xml_index_tags (index_id INTEGER NOT NULL, tag_id SERIAL NOT NULL, tag_name "
    "VARCHAR(255) NOT NULL, data_type INTEGER NOT NULL, tag_alias INTEGER, description VARCHAR(64), is_excluded "
    "INTEGER NOT NULL, PRIMARY KEY (index_id,tag_id) CONSTRAINT xml_indextags_pk, FOREIGN KEY (index_id) "
    "REFERENCES VYRSCRIPT:vyr.vyr_xml_indexes (index_id) ON DELETE CASCADE CONSTRAINT xml_indextags_fk1) ";
constexpr const char* kXmlColumnsCreate =
    "CREATE TABLE VYRSCRIPT:vyr.vyr_xml_columns (column_id SERIAL NOT NULL, registration_id INTEGER NOT NULL, "
    "column_name VARCHAR (32) NOT NULL, index_id INTEGER, minimum_id INTEGER, config_keyword VARCHAR (32), xflags "
    "INTEGER DEFAULT 0, PRIMARY KEY (column_id) CONSTRAINT xml_columns_pk, FOREIGN KEY (registration_id) "
    "REFERENCES VYRSCRIPT:vyr.table_registry (registration_id) CONSTRAINT xml_columns_fk1, FOREIGN KEY (index_id) "
    "REFERENCES VYRSCRIPT:vyr.vyr_xml_indexes (index_id) CONSTRAINT xml_columns_fk2) ";

}  // namespace ifxtest
