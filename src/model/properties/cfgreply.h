#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The module's configuration table CFG as the paged select returns it: one row per property group,
// each ending with CR. Once every ">" is removed a row reads
//   <index "<" group "<" {pairs}
// (one leading character, the index, the group such as "IPC1:CFG", and the pair list enclosed in
// one character on each side). Pairs are separated by "~"; a pair is a key part and a value
// separated by the first "^". A pair names the property group "." key part.
struct TCfgValue
{
    QString Key;
    QString Value;
};

struct TCfgReply
{
    std::vector<TCfgValue> Values;
    // Rows that do not have the three parts, as given, for the log.
    QStringList MalformedRows;
};

TCfgReply ParseCfgReply(const QString& _result);
