#pragma once

#include "core/logstartfacts.h"

#include <QStringList>

// The lines every log file starts a run with: a picture that stands out when
// scrolling through a long file, then the facts support staff ask for first.
QStringList LogStartBanner(const TLogStartFacts& _facts);
