#pragma once

class QAction;
class QLineEdit;
class TCaptions;

// Makes the line edit echo as a password and gives it a checkable eye button at its end that
// shows the text while it is down. Returns the button's action.
QAction* AddRevealToggle(QLineEdit* _editor, TCaptions& _captions);
