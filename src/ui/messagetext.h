#pragma once

#include <QString>

// Breaks a message into lines of at most _width characters, at blanks, hyphens or tabs (a blank or
// tab at the break is dropped, a hyphen stays at the line's end); a word longer than a line is cut.
// Lines are joined with CR LF; line breaks already in the text are kept.
QString WrapMessageText(const QString& _text, int _width = 100);
