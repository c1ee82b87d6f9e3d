create or replace type int_array_tab as table of integer
