// The E57 test writer, built into this test program as well.
#include "e57/e57_writer.cpp"
