/*
 * The rules an editor follows: the access level declared for its property and the test-report
 * period bound.
 */
#include "ui/editorrules.h"

#include "model/properties/propertydeclaration.h"

int RequiredAccessLevel(const QString& _key)
{
    const TPropertyDeclaration* declaration = FindPropertyDeclaration(_key);
    // An undeclared key needs level 0.
    return declaration ? declaration->AccessLevel : 0;
}

int MaxTestReportPeriod(bool _vmin31)
{
    return _vmin31 ? 24 : 168;
}
