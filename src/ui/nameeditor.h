#pragma once

class QLineEdit;
class TCaptions;

// A name that goes to the module: the characters its command syntax uses (~ < > = | & $ % " , ^ ?
// and the apostrophe) cannot be typed, and the editor's hint lists them.
void SetUpNameEditor(QLineEdit* _editor, TCaptions& _captions);
