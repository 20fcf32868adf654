#pragma once

#include <QString>

// The access level a property's editor needs to be editable (0 everyone, 1 administrator, 2 super
// administrator), as declared with the property; below it the editor is read-only.
int RequiredAccessLevel(const QString& _key);

// The largest test-report period in hours: 24 on modules with per-channel codes, else 168.
int MaxTestReportPeriod(bool _vmin31);
