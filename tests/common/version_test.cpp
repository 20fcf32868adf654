/*
 * Checks that the version text is major, minor and patch joined by dots, and that the major number
 * is 3.
 */
#include "common/version.h"

#include <gtest/gtest.h>

TEST(BuildVersion, TextMatchesNumbers)
{
    EXPECT_EQ(TBuildVersion::Text(),
        QStringLiteral("%1.%2.%3")
            .arg(TBuildVersion::Major())
            .arg(TBuildVersion::Minor())
            .arg(TBuildVersion::Patch()));
    EXPECT_EQ(TBuildVersion::Major(), 3);
}
