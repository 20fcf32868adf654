#pragma once

#include <QString>

// Version of this build, as the module sees it in identification and as the
// logs and the about page show it.
struct TBuildVersion
{
    static int Major();
    static int Minor();
    static int Patch();
    static QString Text(); // "major.minor.patch"
};
