#include <gtest/gtest.h>
TEST (HostLoad, Placeholder) { SUCCEED(); }
