#pragma once

#include <QByteArray>

// A properties memory-table file with its columns in the order an import loads them: the common
// account code first, so that the receivers' own codes loaded after it are the ones that stay
// (the change handler of the common code hands it to every receiver while an import loads).
QByteArray PropertiesEntryForLoading(const QByteArray& _entry);
