/*
 * Checks that the test program links with qorTmp() and zlib.
 */
#include <gtest/gtest.h>
#include <zlib.h>
int qorTmp();
TEST(Smoke, Links) { EXPECT_EQ(qorTmp(), 1); EXPECT_NE(zlibVersion(), nullptr); }
