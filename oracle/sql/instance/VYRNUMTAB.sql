create or replace type VYRNUMTAB is table of number
