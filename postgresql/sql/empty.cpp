// The shared library is made of the back-end's static library, taken whole.
