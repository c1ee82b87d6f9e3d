create or replace type bnd_rowid_tab IS TABLE OF VARCHAR2(64)
