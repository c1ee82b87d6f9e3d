create or replace type flt_array_tab as table of float(64)
