#pragma once

#include <QString>

// Replaces with "***" the secrets that travel inside command and reply texts,
// so that no log file (in any mode) holds them in clear:
//   property form  PERM:AP1=, PERM:AP2=, PERM:APC1=, PERM:APC2=, SRCAUTH=,
//                  GPRS:APNk.PW=, GPRS:APNk.PIN=, IPCn:CFG.CRK=
//   table rows     group GPRS:APNk with pairs PW^value and PIN^value,
//                  group IPCn:CFG with the pair CRK^value (pairs split by "~",
//                  a row ends at CR or LF)
// A value ends at CR, LF, "~", "#", "|", ">" or the end of the text; an empty
// value stays empty.
QString MaskLogSecrets(const QString& _text);
