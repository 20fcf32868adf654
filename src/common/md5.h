#pragma once

#include <QString>

// MD5 of the text's ANSI bytes as 32 upper-case hexadecimal digits: the form in
// which passwords travel to the module and the services.
QString Md5Hex(const QString& _text);
