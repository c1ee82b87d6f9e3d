create or replace type blob_array_tab as table of BLOB
