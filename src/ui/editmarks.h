#pragma once

class QWidget;

// The two marks an editor can carry, drawn by the window's style sheet (EditMarkStyleSheet):
// "edited" on an editor and its label while the value the user entered waits to be written, and
// "refused" on an editor whose entry a rule turned down, until it is corrected or given up.
enum TEditMark { emEdited, emRefused };

void SetEditMark(QWidget* _widget, TEditMark _mark, bool _on);
bool HasEditMark(const QWidget* _widget, TEditMark _mark);

// The style sheet rules that draw the marks; a window sets them once for all its editors.
const char* EditMarkStyleSheet();
