/*
 * Reports this build's version by returning the VERIDAN_VERSION_* preprocessor macros, as three
 * numbers and as one text.
 */
#include "common/version.h"

int TBuildVersion::Major()
{
    return VERIDAN_VERSION_MAJOR;
}
int TBuildVersion::Minor()
{
    return VERIDAN_VERSION_MINOR;
}
int TBuildVersion::Patch()
{
    return VERIDAN_VERSION_PATCH;
}
QString TBuildVersion::Text()
{
    return QStringLiteral(VERIDAN_VERSION);
}
